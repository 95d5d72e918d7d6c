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

    // The style the button's own items read. While the button is torn down,
    // a binding of theirs can run once more after its style property reads
    // null; the style of its density through Theme then stands in.
    function currentStyle() {
        return applicationStyle !== null ? applicationStyle : Theme.forDensity(densityMode)
    }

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
        radius: control.currentStyle().controlRadius + Theme.scaled(3)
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
        color: !control.enabled ? control.currentStyle().stronglyDisabledTextColor
             : control.emphasized ? Theme.actionTextFor(control.actionColor)
             : control.checked ? control.currentStyle().accentPressedColor
             : control.currentStyle().controlTextColor
    }

    background: Rectangle {
        radius: control.currentStyle().controlRadius
        color: !control.enabled ? control.currentStyle().disabledControlColor
             : control.emphasized ? (Theme.highContrast ? Theme.accentColor : control.actionColor)
             : control.checked && control.down ? control.currentStyle().selectedPressedColor
             : control.checked && control.hovered ? control.currentStyle().selectedHoverColor
             : control.checked ? control.currentStyle().selectedColor
             : control.down ? control.currentStyle().controlPressedColor
             : control.hovered ? control.currentStyle().controlHoverColor
             : control.currentStyle().controlColor
        border.width: control.visualFocus ? control.currentStyle().focusBorderWidth
                                          : control.currentStyle().borderWidth
        border.color: !control.enabled ? control.currentStyle().disabledBorderColor
                    : control.visualFocus ? control.currentStyle().focusColor
                    : control.emphasized ? (Theme.highContrast ? Theme.accentColor : control.actionColor)
                    : control.checked ? control.currentStyle().accentColor
                    : control.currentStyle().controlBorderColor

        Behavior on color {
            ColorAnimation { duration: control.hoverAnimationDuration }
        }

        // Shades an emphasized fill on hover and press instead of changing it.
        Rectangle {
            objectName: "pressOverlay"
            anchors.fill: parent
            radius: parent.radius
            color: control.currentStyle().pressedOverlayColor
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
