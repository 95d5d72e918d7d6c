import QtQuick
import QtTest
import Kvrd.Vovezero

// AppLabel, AppProgressBar and AppBusyIndicator: the colours that their Basic
// items draw with, enabled, disabled and under a disabled ancestor.
TestCase {
    id: testCase
    name: "Indicators"

    Item {
        id: host
        width: 400
        height: 300

        AppLabel {
            id: label
            text: "Вибрация"
        }
        AppLabel {
            id: richLabel
            textFormat: Text.RichText
            text: "<a href=\"https://example.invalid\">ссылка</a>"
        }
        AppProgressBar {
            id: bar
            value: 0.5
        }
        AppBusyIndicator {
            id: busy
            running: true
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        host.enabled = true
        for (const item of [label, richLabel, bar, busy])
            item.enabled = true
        bar.indeterminate = false
        Theme.setThemeMode("system")
    }

    function name(value) {
        return String(Qt.color(value))
    }

    // How the item is switched off: its own flag or an ancestor's.
    function test_colors_data() {
        const rows = []
        for (const mode of ["light", "dark"])
            for (const state of ["enabled", "disabled", "disabled ancestor"])
                rows.push({ tag: mode + ", " + state, mode: mode, state: state })
        return rows
    }

    function test_colors(row) {
        Theme.setThemeMode(row.mode)
        const off = row.state !== "enabled"
        for (const item of [label, richLabel, bar, busy])
            item.enabled = row.state !== "disabled"
        host.enabled = row.state !== "disabled ancestor"
        compare(label.enabled, !off)

        compare(name(label.color), name(off ? Theme.disabledTextColor : Theme.textColor))
        compare(name(label.linkColor), name(Theme.accentColor))
        compare(name(richLabel.linkColor), name(Theme.accentColor))

        const fill = name(off ? Theme.disabledTextColor : Theme.progressFillColor)
        compare(name(bar.contentItem.color), fill)
        compare(name(bar.background.color), name(Theme.progressTrackColor))
        bar.indeterminate = true
        compare(name(bar.contentItem.color), fill)
        compare(name(bar.background.color), name(Theme.progressTrackColor))

        verify(busy.running)
        compare(name(busy.contentItem.pen), fill)
        compare(name(busy.contentItem.fill), fill)
    }

    // The tokens behind the colours differ between the modes, so the check
    // above cannot pass with one fixed colour.
    function test_colors_change_with_mode() {
        Theme.setThemeMode("light")
        const light = [name(label.color), name(bar.contentItem.color), name(bar.background.color)]
        Theme.setThemeMode("dark")
        const dark = [name(label.color), name(bar.contentItem.color), name(bar.background.color)]
        compare(light, ["#1c2732", "#5b3fa3", "#dde2e7"])
        compare(dark, ["#f0f3f5", "#765fc2", "#11171d"])
    }

    // The three are thin wrappers: no property of their own, and the label's
    // font is the one it inherits.
    function test_thin_wrappers() {
        for (const item of [label, bar, busy])
            compare(testTools.declaredProperties(item, ""), [])
        const probe = createTemporaryQmlObject("import QtQuick.Controls.Basic; import Kvrd.Vovezero;"
                                               + " Control { font.pixelSize: 21; font.italic: true;"
                                               + " contentItem: AppLabel { text: 'x' } }", testCase)
        compare(probe.contentItem.font.pixelSize, 21)
        compare(probe.contentItem.font.italic, true)
    }

    // Text from data is never parsed as markup unless the caller asks for it.
    function test_label_is_plain_text_by_default() {
        compare(label.textFormat, Text.PlainText)
        const probe = createTemporaryQmlObject("import Kvrd.Vovezero; AppLabel { text: '<b>x</b><img src=\"x.png\">' }",
                                               testCase)
        compare(probe.textFormat, Text.PlainText)
        verify(probe.implicitWidth > 0)
    }
}
