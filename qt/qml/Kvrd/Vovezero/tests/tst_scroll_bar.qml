import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero

// AppScrollBar: when it shows (the one-pixel travel rule and the policy), the
// thumb's colours and minimum size, and the sizes that follow the scale.
TestCase {
    id: testCase
    name: "ScrollBar"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 400
    height: 400

    Component {
        id: barComponent
        AppScrollBar {
            x: 20
            y: 20
            height: 200
            width: 200
        }
    }

    Component {
        id: listComponent
        ListView {
            x: 240
            y: 20
            width: 120
            height: 200
            property int rows: 3
            model: rows
            delegate: Rectangle {
                required property int index
                width: ListView.view.width
                height: 30
            }
            ScrollBar.vertical: AppScrollBar {}
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.setThemeMode("system")
        mouseMove(testCase, 390, 390)
    }

    function name(value) {
        return String(Qt.color(value))
    }

    function makeBar(properties) {
        const bar = createTemporaryObject(barComponent, testCase, properties || {})
        verify(bar !== null)
        return bar
    }

    // Travel (1 - size) x length must exceed one pixel; the length is the
    // height when vertical, the width when horizontal.
    function test_overflow_rule_data() {
        return [
            { tag: "vertical, 0.8 px", orientation: Qt.Vertical, width: 10, height: 200, size: 0.996, overflow: false },
            { tag: "vertical, 2 px", orientation: Qt.Vertical, width: 10, height: 200, size: 0.99, overflow: true },
            { tag: "vertical, 0.98 px", orientation: Qt.Vertical, width: 10, height: 200, size: 0.9951,
              overflow: false },
            { tag: "vertical, 1.02 px", orientation: Qt.Vertical, width: 10, height: 200, size: 0.9949,
              overflow: true },
            { tag: "vertical, all fits", orientation: Qt.Vertical, width: 10, height: 200, size: 1, overflow: false },
            { tag: "vertical, long but thin", orientation: Qt.Vertical, width: 500, height: 100, size: 0.996,
              overflow: false },
            { tag: "horizontal, 0.8 px", orientation: Qt.Horizontal, width: 200, height: 10, size: 0.996,
              overflow: false },
            { tag: "horizontal, 2 px", orientation: Qt.Horizontal, width: 200, height: 10, size: 0.99, overflow: true },
            { tag: "horizontal, tall", orientation: Qt.Horizontal, width: 100, height: 500, size: 0.996,
              overflow: false },
            { tag: "zero length", orientation: Qt.Vertical, width: 10, height: 0, size: 0.5, overflow: false }
        ]
    }

    function test_overflow_rule(row) {
        const bar = makeBar({ orientation: row.orientation, width: row.width, height: row.height, size: row.size })
        compare(bar.hasOverflow, row.overflow)
        compare(bar.showForContent, row.overflow)
        compare(bar.visible, row.overflow)
        compare(bar.contentItem.opacity, row.overflow ? 1 : 0)
    }

    function test_policy_data() {
        return [
            { tag: "as needed, overflow", policy: ScrollBar.AsNeeded, size: 0.5, shown: true, thumb: 1 },
            { tag: "as needed, no overflow", policy: ScrollBar.AsNeeded, size: 1, shown: false, thumb: 0 },
            { tag: "always on, overflow", policy: ScrollBar.AlwaysOn, size: 0.5, shown: true, thumb: 1 },
            { tag: "always on, no overflow", policy: ScrollBar.AlwaysOn, size: 1, shown: true, thumb: 0 },
            { tag: "always off, overflow", policy: ScrollBar.AlwaysOff, size: 0.5, shown: false, thumb: 1 },
            { tag: "always off, no overflow", policy: ScrollBar.AlwaysOff, size: 1, shown: false, thumb: 0 }
        ]
    }

    function test_policy(row) {
        const bar = makeBar({ width: 10, policy: row.policy, size: row.size })
        compare(bar.showForContent, row.shown)
        compare(bar.visible, row.shown)
        compare(bar.background.visible, row.shown)
        compare(bar.contentItem.opacity, row.thumb)
    }

    function test_interface() {
        compare(testTools.declaredProperties(makeBar(), ""), ["hasOverflow", "showForContent"])
    }

    function test_default_policy_and_settings() {
        const bar = makeBar({ width: 10, size: 0.5 })
        compare(bar.policy, ScrollBar.AsNeeded)
        compare(bar.minimumSize, 0.06)
        compare(bar.implicitWidth, 10)
        compare(bar.implicitHeight, 10)
        compare(bar.leftPadding, 2)
        compare(bar.topPadding, 2)
        compare(bar.contentItem.implicitWidth, 6)
        compare(bar.contentItem.radius, bar.contentItem.width / 2)
        compare(bar.background.radius, 5)
        compare(name(bar.background.color), name(Theme.scrollTrackColor))
        verify(bar.interactive)
        compare(bar.orientation, Qt.Vertical)
    }

    // A list follows its rows at once: hidden while they fit, shown when they
    // do not, hidden again when they fit once more.
    function test_list_view() {
        const list = createTemporaryObject(listComponent, testCase)
        const bar = list.ScrollBar.vertical
        verify(!bar.hasOverflow)
        verify(!bar.visible)
        verify(!bar.background.visible)
        list.rows = 20
        tryVerify(() => bar.visible)
        verify(bar.hasOverflow)
        compare(bar.contentItem.opacity, 1)
        list.height = 600
        tryVerify(() => !bar.visible)
        list.height = 200
        list.rows = 1000
        tryVerify(() => bar.visible)
        // A very long content still gives a thumb of 6 % of the track.
        verify(bar.size < 0.06)
        fuzzyCompare(bar.visualSize, 0.06, 1e-9)
        fuzzyCompare(bar.contentItem.height, 0.06 * (bar.height - bar.topPadding - bar.bottomPadding), 0.5)
    }

    // The thumb never fades with activity: its opacity follows the overflow
    // alone, before and after the bar was active.
    function test_thumb_does_not_fade() {
        const bar = makeBar({ width: 10, size: 0.5 })
        const thumb = bar.contentItem
        compare(thumb.opacity, 1)
        bar.active = true
        wait(50)
        bar.active = false
        wait(1000)
        compare(thumb.opacity, 1)
        bar.policy = ScrollBar.AlwaysOn
        bar.size = 1
        compare(thumb.opacity, 0)
        bar.size = 0.5
        compare(thumb.opacity, 1)
    }

    function test_thumb_colors_data() {
        return [
            { tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }
        ]
    }

    function test_thumb_colors(row) {
        Theme.setThemeMode(row.mode)
        const bar = makeBar({ width: 10, size: 0.3 })
        const thumb = bar.contentItem
        tryCompare(thumb, "color", Theme.scrollThumbColor)
        mouseMove(bar, 5, thumb.y + thumb.height / 2)
        verify(bar.hovered)
        tryCompare(thumb, "color", Theme.scrollHoverColor)
        mousePress(bar, 5, thumb.y + thumb.height / 2)
        verify(bar.pressed)
        tryCompare(thumb, "color", Theme.scrollPressedColor)
        mouseRelease(bar, 5, thumb.y + thumb.height / 2)
        tryCompare(thumb, "color", Theme.scrollHoverColor)
        bar.enabled = false
        verify(!bar.hoverEnabled)
        tryCompare(thumb, "color", Theme.disabledTextColor)
        // Once disabled, the pointer coming back does not hover it.
        mouseMove(testCase, 390, 390)
        mouseMove(bar, 5, thumb.y + thumb.height / 2)
        verify(!bar.hovered)
        compare(name(thumb.color), name(Theme.disabledTextColor))
    }

    // The colour change is animated over the theme's hover duration.
    function test_thumb_color_animation() {
        const bar = makeBar({ width: 10, size: 0.3 })
        const thumb = bar.contentItem
        tryCompare(thumb, "color", Theme.scrollThumbColor)
        bar.enabled = false
        verify(name(thumb.color) !== name(Theme.disabledTextColor), "the change is animated")
        tryCompare(thumb, "color", Theme.disabledTextColor, 10000)
    }

    function test_scale_data() {
        return [{ tag: "1", scale: 1, size: 10, padding: 2 }, { tag: "1.5", scale: 1.5, size: 15, padding: 3 },
                { tag: "2", scale: 2, size: 20, padding: 4 }]
    }

    function test_scale(row) {
        Theme.uiScale = row.scale
        const bar = makeBar({ size: 0.5 })
        compare(bar.implicitWidth, row.size)
        compare(bar.implicitHeight, row.size)
        compare(bar.leftPadding, row.padding)
        compare(bar.rightPadding, row.padding)
        compare(bar.contentItem.implicitWidth, row.size - 4)
        compare(bar.contentItem.implicitHeight, row.size - 4)
        compare(bar.background.radius, row.size / 2)
    }
}
