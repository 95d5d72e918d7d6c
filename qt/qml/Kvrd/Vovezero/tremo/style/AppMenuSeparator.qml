import QtQuick
import QtQuick.Controls.Basic

// The line between groups of an AppMenu, in the application-wide density.
// A hidden separator takes no height.
MenuSeparator {
    id: control

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    implicitHeight: visible ? Theme.scaled(9) : 0
    topPadding: Theme.scaled(4)
    bottomPadding: Theme.scaled(4)

    contentItem: Rectangle {
        implicitWidth: Theme.scaled(190)
        implicitHeight: control.applicationStyle.borderWidth
        color: control.applicationStyle.subtleBorderColor
    }
}
