import QtQuick

// Page "Обмен с устройством" of the project editor window; empty so far.
Item {
    objectName: "exchangePage"
}
