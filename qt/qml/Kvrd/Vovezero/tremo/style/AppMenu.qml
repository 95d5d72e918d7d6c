import QtQuick
import QtQuick.Controls.Basic

// The popup menu of the UI: panel colours, the application-wide density, and
// a short fade in and out (none while reduced motion is set). Items created
// for actions and sub-menus are AppMenuItems; entries declared by a user must
// be AppMenuItems themselves.
Menu {
    id: control

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    padding: applicationStyle.controlVerticalPadding
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl

    delegate: AppMenuItem {}

    background: Rectangle {
        implicitWidth: Theme.scaled(210)
        color: Theme.panelColor
        border.width: Theme.borderWidth
        border.color: Theme.controlBorderColor
        radius: control.applicationStyle.popupRadius
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: Theme.popupAnimationDuration
        }
    }

    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: Theme.popupAnimationDuration
        }
    }
}
