import QtQuick
import QtQuick.Controls.Basic

// The popup menu of the UI: panel colours, the application-wide density, and
// a short fade in and out (none while reduced motion is set). Items created
// for actions and sub-menus are AppMenuItems; entries declared by a user must
// be AppMenuItems themselves. Unless a user sets its width, the menu is as
// wide as its widest entry needs (at least its background's width), so no
// entry is cut; the window keeps it inside (the style's zero margins).
Menu {
    id: control

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    // The width an entry needs on one line: its text and paddings for a menu
    // item (whose own implicit width has a floor), else its implicit width.
    function entryWidth(item) {
        if (!item)
            return 0
        if (item.contentItem && typeof item.leftPadding === "number")
            return Math.ceil(item.contentItem.implicitWidth) + item.leftPadding + item.rightPadding
        return Number(item.implicitWidth) || 0
    }

    contentWidth: {
        let widest = 0
        for (let i = 0; i < count; ++i)
            widest = Math.max(widest, entryWidth(itemAt(i)))
        return widest
    }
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
