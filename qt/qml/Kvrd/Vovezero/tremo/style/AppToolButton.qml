import QtQuick
import QtQuick.Controls.Basic

// The small tool button of panel headers and toolbars. It shows a text glyph;
// a user that wants an icon sets its own content item. With compactIcon it is
// a fixed square of smallToolButtonSize whose equal padding centres a
// smallToolIconSize icon.
ToolButton {
    id: control

    property string densityMode: Theme.densityMode
    property string toolTipText: ""
    property bool compactIcon: false
    property int hoverAnimationDuration: applicationStyle.hoverAnimationDuration
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)

    hoverEnabled: enabled
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl
    font.weight: checked ? Font.Medium : Font.Normal
    padding: compactIcon ? (applicationStyle.smallToolButtonSize - applicationStyle.smallToolIconSize) / 2
                         : applicationStyle.controlVerticalPadding

    implicitWidth: compactIcon ? applicationStyle.smallToolButtonSize
                               : Math.max(applicationStyle.toolButtonSize,
                                          Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
    implicitHeight: compactIcon ? applicationStyle.smallToolButtonSize
                                : Math.max(applicationStyle.toolButtonSize,
                                           contentItem.implicitHeight + topPadding + bottomPadding)

    AppToolTip {
        objectName: "toolTip"
        target: control
        text: control.toolTipText
        densityMode: control.densityMode
    }

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        renderType: Text.NativeRendering
        color: !control.enabled ? control.applicationStyle.stronglyDisabledTextColor
             : control.checked ? Theme.actionTextColor
             : control.applicationStyle.controlTextColor
    }

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: !control.enabled ? control.applicationStyle.disabledControlColor
             : control.checked && control.down ? control.applicationStyle.primaryActionPressedColor
             : control.checked && control.hovered ? control.applicationStyle.primaryActionHoverColor
             : control.checked ? control.applicationStyle.primaryActionColor
             : control.down ? control.applicationStyle.controlPressedColor
             : control.hovered ? control.applicationStyle.controlHoverColor
             : control.applicationStyle.controlColor
        border.width: control.visualFocus ? control.applicationStyle.focusBorderWidth
                                          : control.applicationStyle.borderWidth
        border.color: !control.enabled ? control.applicationStyle.disabledBorderColor
                    : control.visualFocus || control.checked ? control.applicationStyle.focusColor
                    : control.applicationStyle.controlBorderColor

        Behavior on color {
            ColorAnimation { duration: control.hoverAnimationDuration }
        }
    }
}
