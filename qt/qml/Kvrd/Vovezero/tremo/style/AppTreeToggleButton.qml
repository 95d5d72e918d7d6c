import QtQuick

// The expand/collapse button of a tree row: an accent chevron on a tool
// button. It never changes `expanded` itself; the row binds it and handles
// `clicked`. A row without children keeps the square but shows nothing and
// takes no clicks.
AppToolButton {
    id: control

    property bool expanded: false
    property bool hasChildren: true

    implicitWidth: Theme.metric("smallControlHeight", densityMode)
    implicitHeight: implicitWidth
    padding: Theme.scaled(4)
    enabled: hasChildren
    opacity: hasChildren ? 1 : 0
    focusPolicy: Qt.StrongFocus
    Accessible.name: expanded ? "Свернуть ветку" : "Развернуть ветку"

    contentItem: Item {
        implicitWidth: Theme.scaled(14)
        implicitHeight: Theme.scaled(14)

        AppChevronIcon {
            objectName: "chevron"
            anchors.centerIn: parent
            width: Theme.scaled(12)
            height: Theme.scaled(8)
            expanded: control.expanded
            strokeColor: control.enabled ? Theme.accentColor : control.applicationStyle.stronglyDisabledTextColor
        }
    }
}
