import QtQuick

// Page "Устройства" of the project editor window; empty so far.
Item {
    objectName: "devicesPage"
}
