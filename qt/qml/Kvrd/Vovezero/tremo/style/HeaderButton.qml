import QtQuick
import QtQuick.Controls.Basic

// The navigation button of the shell header, drawn with the shell colours.
// A disabled one keeps its colours at rest and fades to disabledOpacity.
AbstractButton {
    id: control

    property bool dangerAction: false
    // No border unless the button has keyboard focus.
    property bool navigationItem: false
    // The "touch" style whatever densityMode says, at least 48 px high, with
    // the subtitle font size.
    property bool touchMode: false
    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(touchMode ? "touch" : densityMode)

    hoverEnabled: enabled
    opacity: enabled ? 1 : applicationStyle.disabledOpacity
    leftPadding: applicationStyle.buttonHorizontalPadding
    rightPadding: applicationStyle.buttonHorizontalPadding
    topPadding: applicationStyle.controlVerticalPadding
    bottomPadding: applicationStyle.controlVerticalPadding
    font.family: applicationStyle.fontFamily
    font.pixelSize: touchMode ? applicationStyle.fontSizeSubtitle : applicationStyle.fontSizeControl
    font.weight: checked ? Font.DemiBold : Font.Medium

    implicitWidth: Math.max(Theme.scaled(88), Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
    implicitHeight: Math.max(touchMode ? Theme.scaled(48) : applicationStyle.controlHeight,
                             contentItem.implicitHeight + topPadding + bottomPadding)

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        renderType: Text.NativeRendering
        color: control.dangerAction && control.hovered ? control.applicationStyle.shellDangerTextColor
                                                       : control.applicationStyle.inverseTextColor
    }

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: control.down ? (control.dangerAction ? control.applicationStyle.shellDangerPressedColor
                                                    : control.applicationStyle.shellControlPressedColor)
             : control.hovered ? (control.dangerAction ? control.applicationStyle.shellDangerHoverColor
                                                       : control.applicationStyle.shellControlHoverColor)
             : control.checked ? Theme.navigationFillColor
             : "transparent"
        border.width: control.visualFocus ? control.applicationStyle.focusBorderWidth
                    : control.navigationItem ? 0
                    : control.applicationStyle.borderWidth
        border.color: control.visualFocus || control.checked ? control.applicationStyle.focusColor
                    : control.hovered ? (control.dangerAction ? control.applicationStyle.shellDangerBorderColor
                                                              : control.applicationStyle.shellBorderColor)
                    : control.applicationStyle.shellControlBorderColor

        Behavior on color {
            ColorAnimation { duration: control.applicationStyle.hoverAnimationDuration }
        }
    }
}
