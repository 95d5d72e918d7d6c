import QtQuick
import QtQuick.Controls.Basic

// The scroll bar of the UI's lists and panels. It shows only while the content
// overflows the view by more than one pixel of thumb travel (or always, or
// never, by `policy`); the thumb keeps at least 6 % of the track.
ScrollBar {
    id: control

    readonly property bool hasOverflow: (1 - size) * Math.max(0, orientation === Qt.Vertical ? height : width) > 1
    readonly property bool showForContent: policy === ScrollBar.AlwaysOn
                                           || (policy === ScrollBar.AsNeeded && hasOverflow)

    policy: ScrollBar.AsNeeded
    visible: showForContent
    hoverEnabled: enabled
    padding: Theme.scaled(2)
    minimumSize: 0.06
    implicitWidth: Theme.scrollBarSize
    implicitHeight: Theme.scrollBarSize

    contentItem: Rectangle {
        implicitWidth: Theme.scrollBarSize - 4
        implicitHeight: Theme.scrollBarSize - 4
        radius: Theme.highContrast ? 0 : width / 2
        opacity: control.hasOverflow ? 1 : 0
        color: !control.enabled ? Theme.disabledTextColor
                                : control.pressed ? Theme.scrollPressedColor
                                                  : control.hovered ? Theme.scrollHoverColor : Theme.scrollThumbColor

        Behavior on color {
            ColorAnimation {
                duration: Theme.hoverAnimationDuration
            }
        }
    }

    background: Rectangle {
        visible: control.showForContent
        color: Theme.scrollTrackColor
        radius: Theme.highContrast ? 0 : Theme.scrollBarSize / 2
    }
}
