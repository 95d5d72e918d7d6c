import QtQuick
import QtQuick.Controls.Basic

// A tab of AppTabBar, or a stand-alone toggle that then draws its own accent
// underline while checked. An elided caption shows its full text as a tool
// tip below the tab.
TabButton {
    id: control

    property string densityMode: Theme.densityMode
    readonly property bool inTabBar: TabBar.tabBar !== null
    // The caption wraps instead of being elided.
    property bool wrapText: false
    property string toolTipText: ""
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)

    hoverEnabled: enabled
    focusPolicy: Qt.StrongFocus
    leftPadding: applicationStyle.menuHorizontalPadding
    rightPadding: applicationStyle.menuHorizontalPadding
    topPadding: Theme.scaled(2)
    bottomPadding: Theme.scaled(2)
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl
    font.weight: checked ? Font.Medium : Font.Normal

    implicitWidth: Math.max(Theme.scaled(56), caption.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(applicationStyle.titleBarHeight, caption.implicitHeight + topPadding + bottomPadding)

    AppToolTip {
        objectName: "toolTip"
        target: control
        densityMode: control.densityMode
        text: control.toolTipText !== "" ? control.toolTipText : caption.truncated ? control.text : ""
        // Centred below the tab; Math.round takes halves upward.
        x: Math.round((control.width - width) / 2)
        y: control.height + Theme.scaled(4)
    }

    contentItem: caption

    Text {
        id: caption
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: control.wrapText ? Text.Wrap : Text.NoWrap
        elide: control.wrapText ? Text.ElideNone : Text.ElideRight
        renderType: Text.QtRendering
        color: !control.enabled ? control.applicationStyle.stronglyDisabledTextColor
             : control.checked ? control.applicationStyle.accentColor
             : control.applicationStyle.controlTextColor
    }

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: !control.enabled ? control.applicationStyle.disabledControlColor
             : control.checked && control.down ? control.applicationStyle.selectedPressedColor
             : control.checked && control.hovered ? control.applicationStyle.selectedHoverColor
             : control.checked ? control.applicationStyle.selectedColor
             : control.down ? control.applicationStyle.controlPressedColor
             : control.hovered ? control.applicationStyle.controlHoverColor
             : "transparent"
        border.width: control.visualFocus ? control.applicationStyle.focusBorderWidth : 0
        border.color: control.applicationStyle.focusColor

        Behavior on color {
            ColorAnimation { duration: control.applicationStyle.hoverAnimationDuration }
        }

        // The tab bar draws its own indicator; a stand-alone tab marks itself.
        Rectangle {
            objectName: "underline"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(0, parent.width - 2 * control.applicationStyle.menuHorizontalPadding)
            height: Math.max(2, Theme.scaled(2))
            radius: height / 2
            color: control.applicationStyle.accentColor
            visible: control.checked && !control.inTabBar
        }
    }
}
