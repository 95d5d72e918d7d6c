import QtQuick
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// The trend chart's point marker: plain-pixel sizes, the dot's animated growth
// inside an item that jumps, clicks only while enabled, and the default colour
// of each palette.
TestCase {
    id: testCase
    name: "TrendPointDelegate"
    when: windowShown
    visible: true
    width: 200
    height: 100

    Component {
        id: markerComponent

        TrendPointDelegate {
            x: 40
            y: 40
        }
    }

    SignalSpy {
        id: activatedSpy
        signalName: "activated"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        activatedSpy.clear()
    }

    function createMarker(properties) {
        const marker = createTemporaryObject(markerComponent, testCase, properties || {})
        verify(marker)
        activatedSpy.target = marker
        return marker
    }

    function test_sizes_data() {
        return [
            { tag: "small", selected: false, item: 10, dot: 8 },
            { tag: "large", selected: true, item: 16, dot: 14 },
            { tag: "large at scale 2", selected: true, item: 16, dot: 14, scale: 2 }
        ]
    }

    function test_sizes(row) {
        Theme.uiScale = row.scale || 1
        const marker = createMarker({ selected: row.selected })
        const dot = findChild(marker, "dot")
        compare([marker.implicitWidth, marker.implicitHeight], [row.item, row.item])
        compare([marker.width, marker.height], [row.item, row.item])
        compare([dot.width, dot.height, dot.radius], [row.dot, row.dot, row.dot / 2])
        compare(dot.border.width, 2)
        compare(Token.name(dot.border.color), Token.name(Theme.panelColor))
        const centre = dot.mapToItem(marker, dot.width / 2, dot.height / 2)
        compare([centre.x, centre.y], [row.item / 2, row.item / 2])
    }

    // The item jumps at once; the dot passes through sizes between, as a
    // circle, over Theme.hoverAnimationDuration.
    function test_dot_grows_smoothly() {
        const marker = createMarker()
        const dot = findChild(marker, "dot")
        marker.selected = true
        compare(marker.width, 16, "the item's size changes at once")
        verify(dot.width < 14, "the dot starts from its small size: " + dot.width)
        let between = false
        for (let i = 0; i < 50 && dot.width < 14; ++i) {
            wait(5)
            if (dot.width > 8 && dot.width < 14) {
                between = true
                compare(dot.height, dot.width)
                compare(dot.radius, dot.width / 2)
            }
        }
        verify(between, "no size between 8 and 14 was seen")
        tryCompare(dot, "width", 14)
        marker.selected = false
        compare(marker.width, 10)
        tryCompare(dot, "width", 8)
        // Reduced motion (a constant off) makes the duration 0, so the dot jumps.
        const animation = findChild(marker, "dotAnimation")
        verify(animation)
        compare(animation.duration, Theme.hoverAnimationDuration)
        compare(Theme.hoverAnimationDuration, Theme.reducedMotion ? 0 : 100)
    }

    function test_clicks_data() {
        return [
            { tag: "enabled left", enabled: true, button: Qt.LeftButton, count: 1 },
            { tag: "enabled right", enabled: true, button: Qt.RightButton, count: 0 },
            { tag: "disabled", enabled: false, button: Qt.LeftButton, count: 0 }
        ]
    }

    function test_clicks(row) {
        const marker = createMarker({ enabled: row.enabled })
        mouseClick(marker, marker.width / 2, marker.height / 2, row.button)
        compare(activatedSpy.count, row.count)
        compare(findChild(marker, "markerArea").hoverEnabled, false)
    }

    function test_default_colour_follows_palette_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_default_colour_follows_palette(row) {
        const marker = createMarker()
        const dot = findChild(marker, "dot")
        Theme.setThemeMode(row.mode)
        compare(Token.name(dot.color), Token.name(Theme.accentColor))
        compare(Token.name(dot.border.color), Token.name(Theme.panelColor))
        marker.pointColor = Theme.dataAlarmColor
        compare(Token.name(dot.color), Token.name(Theme.dataAlarmColor))
    }
}
