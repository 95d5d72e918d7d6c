import QtQuick

// Page "Структура" of the project editor window; empty so far.
Item {
    objectName: "structurePage"
}
