import QtQuick
import QtQuick.Controls.Basic

// One entry of an AppMenu: its text only (plain, elided), a check mark for a
// checkable entry, a drawn chevron for an entry that opens a sub-menu, and a
// taller row in touch mode. A hidden entry takes no height.
MenuItem {
    id: control

    property string densityMode: Theme.densityMode
    property bool touchMode: false
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property color foregroundColor: enabled ? applicationStyle.textColor
                                                     : applicationStyle.disabledTextColor

    implicitWidth: Math.max(Theme.scaled(210), Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding)
    implicitHeight: !visible ? 0
                             : Math.max(touchMode ? Theme.scaled(44) : applicationStyle.menuItemHeight,
                                        contentItem.implicitHeight + topPadding + bottomPadding)

    leftPadding: checkable ? applicationStyle.toolButtonSize : applicationStyle.menuHorizontalPadding
    rightPadding: applicationStyle.menuHorizontalPadding
                  + (subMenu ? Theme.scaled(8) + applicationStyle.controlSpacing : 0)
    topPadding: applicationStyle.controlVerticalPadding
    bottomPadding: applicationStyle.controlVerticalPadding
    hoverEnabled: enabled
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
        color: control.foregroundColor
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: AppCheckIndicator {
        x: control.applicationStyle.controlHorizontalPadding
        y: Math.round((control.height - height) / 2)
        visible: control.checkable
        checked: control.checked
        strokeColor: control.enabled ? control.applicationStyle.accentColor
                                     : control.applicationStyle.disabledTextColor
    }

    arrow: Canvas {
        readonly property color strokeColor: control.foregroundColor

        implicitWidth: Theme.scaled(8)
        implicitHeight: Theme.scaled(12)
        x: control.mirrored ? control.applicationStyle.menuHorizontalPadding
                            : control.width - width - control.applicationStyle.menuHorizontalPadding
        y: Math.round((control.height - height) / 2)
        visible: control.subMenu !== null
        scale: control.mirrored ? -1 : 1
        antialiasing: true

        onStrokeColorChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = width
            const h = height
            ctx.strokeStyle = String(strokeColor)
            ctx.lineWidth = Math.max(1, Theme.scaled(2))
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.beginPath()
            ctx.moveTo(0.2 * w, 0.15 * h)
            ctx.lineTo(0.8 * w, 0.5 * h)
            ctx.lineTo(0.2 * w, 0.85 * h)
            ctx.stroke()
        }
    }

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: !control.enabled ? control.applicationStyle.panelAlternativeColor
             : control.down ? control.applicationStyle.controlPressedColor
             : control.highlighted || control.hovered ? control.applicationStyle.controlHoverColor
             : control.applicationStyle.panelColor
        border.width: control.activeFocus ? control.applicationStyle.focusBorderWidth : 0
        border.color: control.applicationStyle.focusColor
    }
}
