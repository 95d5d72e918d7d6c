import QtQuick

// Page "Точки измерения" of the project editor window; empty so far.
Item {
    objectName: "pointsPage"
}
