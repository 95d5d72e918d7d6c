import QtQuick
import QtQuick.Controls.Basic

// The command button: plain, checkable, or filled as the primary
// (accentButton) or destructive (dangerButton) action of its place. Colours
// follow the button's state through the style object of its density; the
// focus ring lies outside the button while it has keyboard focus.
AbstractButton {
    id: control

    property string densityMode: Theme.densityMode
    property string toolTipText: ""
    property int hoverAnimationDuration: applicationStyle.hoverAnimationDuration
    property bool accentButton: false
    property bool dangerButton: false
    property color accentColor: applicationStyle.primaryActionColor
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property bool emphasized: accentButton || dangerButton
    // Danger wins over accent.
    readonly property color actionColor: dangerButton ? applicationStyle.dangerActionColor : accentColor

    hoverEnabled: enabled
    focusPolicy: Qt.StrongFocus
    opacity: 1
    leftPadding: applicationStyle.buttonHorizontalPadding
    rightPadding: applicationStyle.buttonHorizontalPadding
    topPadding: applicationStyle.controlVerticalPadding
    bottomPadding: applicationStyle.controlVerticalPadding
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl
    font.weight: emphasized ? Font.Medium : Font.Normal

    implicitWidth: Math.max(Theme.scaled(80), Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
    implicitHeight: Math.max(applicationStyle.controlHeight,
                             contentItem.implicitHeight + topPadding + bottomPadding)

    AppToolTip {
        objectName: "toolTip"
        target: control
        text: control.toolTipText
        densityMode: control.densityMode
    }

    Rectangle {
        objectName: "focusRing"
        x: -Theme.scaled(3)
        y: -Theme.scaled(3)
        width: control.width + Theme.scaled(6)
        height: control.height + Theme.scaled(6)
        radius: control.applicationStyle.controlRadius + Theme.scaled(3)
        color: "transparent"
        border.width: Theme.focusBorderWidth
        border.color: Theme.focusColor
        visible: control.visualFocus
    }

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        renderType: Text.QtRendering
        color: !control.enabled ? control.applicationStyle.stronglyDisabledTextColor
             : control.emphasized ? Theme.actionTextFor(control.actionColor)
             : control.checked ? control.applicationStyle.accentPressedColor
             : control.applicationStyle.controlTextColor
    }

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: !control.enabled ? control.applicationStyle.disabledControlColor
             : control.emphasized ? (Theme.highContrast ? Theme.accentColor : control.actionColor)
             : control.checked && control.down ? control.applicationStyle.selectedPressedColor
             : control.checked && control.hovered ? control.applicationStyle.selectedHoverColor
             : control.checked ? control.applicationStyle.selectedColor
             : control.down ? control.applicationStyle.controlPressedColor
             : control.hovered ? control.applicationStyle.controlHoverColor
             : control.applicationStyle.controlColor
        border.width: control.visualFocus ? control.applicationStyle.focusBorderWidth
                                          : control.applicationStyle.borderWidth
        border.color: !control.enabled ? control.applicationStyle.disabledBorderColor
                    : control.visualFocus ? control.applicationStyle.focusColor
                    : control.emphasized ? (Theme.highContrast ? Theme.accentColor : control.actionColor)
                    : control.checked ? control.applicationStyle.accentColor
                    : control.applicationStyle.controlBorderColor

        Behavior on color {
            ColorAnimation { duration: control.hoverAnimationDuration }
        }

        // Shades an emphasized fill on hover and press instead of changing it.
        Rectangle {
            objectName: "pressOverlay"
            anchors.fill: parent
            radius: parent.radius
            color: control.applicationStyle.pressedOverlayColor
            visible: control.emphasized && control.enabled
            opacity: control.down ? 0.16 : control.hovered ? 0.08 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: control.hoverAnimationDuration
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
