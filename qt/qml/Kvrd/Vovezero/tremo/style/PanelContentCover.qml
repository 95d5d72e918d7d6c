import QtQuick

// Covers a panel's body below its header while the panel has nothing to show,
// with an empty state, and takes every mouse press and wheel turn over it so
// nothing below can be operated. The header above headerBottom stays free; the
// owner binds visible.
Rectangle {
    id: cover

    required property real headerBottom
    property string message: "Точка объекта не выбрана"

    anchors.fill: parent
    anchors.leftMargin: Theme.borderWidth
    anchors.rightMargin: Theme.borderWidth
    anchors.bottomMargin: Theme.borderWidth
    // Never over the header's last, partly covered pixel row.
    anchors.topMargin: Math.ceil(headerBottom)
    z: 1000
    color: Theme.panelColor

    MouseArea {
        objectName: "coverInputBlocker"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    WheelHandler {
        onWheel: event => { event.accepted = true }
    }

    EmptyState {
        objectName: "coverEmptyState"
        anchors.fill: parent
        title: cover.message
        detail: "Выберите точку измерения в маршруте или нажмите на её метку на мнемосхеме."
    }
}
