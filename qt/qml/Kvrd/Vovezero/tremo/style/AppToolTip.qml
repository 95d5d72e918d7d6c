import QtQuick
import QtQuick.Controls.Basic

// The UI's tool tip, bound to a target item: it shows while the target is
// hovered or has keyboard focus, after Theme.tooltipDelay, hides after
// Theme.tooltipTimeout, and wraps a text wider than maximumWidth. The text is
// always plain, so markup from data is never rendered.
ToolTip {
    id: control

    property Item target: parent
    property string densityMode: Theme.densityMode
    property bool active: target !== null && (isSet(target, "hovered") || isSet(target, "visualFocus"))
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    // The tip stays `margins` away from both edges of the target's window.
    readonly property real maximumWidth: {
        const targetWindow = target ? target.Window.window : null
        const limit = targetWindow ? Math.min(Theme.scaled(420), targetWindow.width - 2 * margins)
                                   : Theme.scaled(420)
        return Math.max(1, limit)
    }

    visible: target !== null && target.enabled && target.visible && active && String(text) !== ""
    width: Math.min(textMetrics.advanceWidth + leftPadding + rightPadding, maximumWidth)
    margins: Theme.scaled(8)
    delay: Theme.tooltipDelay
    timeout: Theme.tooltipTimeout
    padding: applicationStyle.tooltipPadding
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl

    // The style the tip's own items read; as in AppButton, Theme's style of
    // the density stands in while the tip is torn down.
    function currentStyle() {
        return applicationStyle !== null ? applicationStyle : Theme.forDensity(densityMode)
    }

    // A flag of any item: one without it (a plain Item) counts as unset.
    function isSet(item, name) {
        return item[name] === true
    }

    // Measured with native rendering, as the text is drawn.
    TextMetrics {
        id: textMetrics
        font: control.font
        text: control.text
        renderType: Text.NativeRendering
    }

    contentItem: Text {
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        renderType: Text.NativeRendering
        color: control.currentStyle().controlTextColor
    }

    background: Rectangle {
        color: control.currentStyle().panelColor
        border.width: control.currentStyle().borderWidth
        border.color: control.currentStyle().controlBorderColor
        radius: control.currentStyle().popupRadius
    }
}
