import QtQuick
import QtQuick.Layouts

// A row of a leading item (a label, a chooser or a button) in column 0 and
// buttons: on one line while the row holds the item at `leadWidth` beside
// the buttons' `buttonsWidth`, else the item across the row and the buttons
// on the line below, from the left. The children place themselves by
// `oneLine`.
GridLayout {
    property real leadWidth: 0
    property real buttonsWidth: 0
    readonly property bool oneLine: leadWidth + columnSpacing + buttonsWidth <= width

    Layout.fillWidth: true
    columns: 3
    columnSpacing: 8
    rowSpacing: 8
}
