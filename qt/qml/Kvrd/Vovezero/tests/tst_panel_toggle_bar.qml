import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// The explorer's panel toggle bar: one button per panel in screen order, its
// width rule, checked state from the map it is given, tooltips and the badge
// of unread errors, clicks reported without changing the button, and its look.
TestCase {
    id: testCase
    name: "PanelToggleBar"
    when: windowShown
    visible: true
    width: 600
    height: 120

    Component {
        id: barComponent
        PanelToggleBar {}
    }

    Component {
        id: lookComponent
        Window {
            property alias bar: lookBar
            width: 520
            height: 70
            visible: true
            color: Theme.panelColor

            PanelToggleBar {
                id: lookBar
                x: 10
                y: 10
                panelStates: ({ route: true, records: true, markers: true })
                messageCount: 3
            }
        }
    }

    readonly property var screenOrder: ["route", "mnemonic", "pointTable", "records", "signal", "oscilloscope",
        "liveSpectrum", "spectrum", "trends", "markers", "messages"]

    function init() {
        failOnWarning(/.?/)
        Theme.densityMode = "normal"
        Theme.uiScale = 1
    }

    function cleanup() {
        Theme.densityMode = "normal"
        Theme.uiScale = 1
        Theme.setThemeMode("light")
    }

    function button(bar, panel) {
        const found = findChild(bar, "panelToggle_" + panel)
        verify(found, "button of " + panel)
        return found
    }

    function test_buttons_in_screen_order() {
        const bar = createTemporaryObject(barComponent, testCase)
        const xs = screenOrder.map(panel => button(bar, panel).x)
        for (let i = 1; i < xs.length; ++i)
            verify(xs[i] > xs[i - 1], screenOrder[i] + " right of " + screenOrder[i - 1])
        compare(bar.widthForButtonSize(36), 444)
        compare(bar.buttonSize, 36)
        compare(bar.implicitHeight, 36)
        tryCompare(bar, "implicitWidth", 444)
        // The three groups start after their gap.
        const route = button(bar, "route")
        const signal = button(bar, "signal")
        const oscilloscope = button(bar, "oscilloscope")
        compare(oscilloscope.x - signal.x, 36 + 3)
        compare(signal.x - button(bar, "records").x, 36 + 3 + 6)
        compare(route.width, 36)
        compare(route.height, 36)
    }

    function test_button_size_data() {
        return [
            { tag: "normal", density: "normal", scale: 1, size: 36 },
            { tag: "normal scaled", density: "normal", scale: 1.5, size: 54 },
            { tag: "compact below the floor", density: "compact", scale: 0.9, size: 36 },
            { tag: "touch", density: "touch", scale: 1, size: 44 }
        ]
    }

    function test_button_size(row) {
        Theme.uiScale = row.scale
        const bar = createTemporaryObject(barComponent, testCase, { densityMode: row.density })
        compare(bar.buttonSize, row.size)
        tryCompare(button(bar, "messages"), "width", row.size)
    }

    function test_checked_and_tooltips_data() {
        return [
            { tag: "empty map", states: ({}), count: 0, panel: "messages", checked: false, badge: false,
              tip: "Сообщения – показать панель" },
            { tag: "unread errors", states: ({}), count: 5, panel: "messages", checked: false, badge: true,
              tip: "Сообщения · новых ошибок: 5 – показать панель" },
            { tag: "open messages with errors", states: ({ messages: true }), count: 2, panel: "messages",
              checked: true, badge: true, tip: "Сообщения · новых ошибок: 2 – скрыть панель" },
            { tag: "errors do not mark another panel", states: ({ route: true }), count: 5, panel: "route",
              checked: true, badge: false, tip: "Маршрут – скрыть панель" },
            { tag: "the bar's own records title", states: ({ records: false }), count: 0, panel: "records",
              checked: false, badge: false, tip: "Записи – показать панель" },
            { tag: "the bar's own signal title", states: ({ signal: true }), count: 0, panel: "signal",
              checked: true, badge: false, tip: "Временной сигнал записи – скрыть панель" }
        ]
    }

    function test_checked_and_tooltips(row) {
        const bar = createTemporaryObject(barComponent, testCase, { panelStates: row.states, messageCount: row.count })
        const b = button(bar, row.panel)
        compare(b.checked, row.checked)
        compare(b.toolTipText, row.tip)
        compare(b.badge.visible, row.badge)
        compare(b.Accessible.description, row.checked ? "Скрыть панель" : "Показать панель")
        compare(b.Accessible.name, b.title)
        if (row.tag === "empty map") {
            for (const panel of screenOrder) {
                verify(!button(bar, panel).checked, panel)
                verify(button(bar, panel).toolTipText.endsWith("показать панель"), panel)
            }
        }
    }

    // A click reports its panel and leaves the checked state to the map; a
    // disabled button reports nothing and drops its pulse.
    function test_click() {
        const bar = createTemporaryObject(barComponent, testCase, { panelStates: ({ trends: true }) })
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"panelToggled\" }", testCase)
        spy.target = bar
        const trends = button(bar, "trends")
        tryVerify(() => trends.width === 36)
        mouseClick(trends)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "trends")
        verify(trends.checked, "the button follows the map only")
        verify(trends.pulseAnimation.running, "the click pulse runs")
        bar.panelStates = { trends: false }
        verify(!trends.checked)

        trends.enabled = false
        verify(!trends.pulseAnimation.running, "disabling stops the pulse")
        compare(trends.pulseDisc.opacity, 0)
        mouseClick(trends)
        compare(spy.count, 1, "a disabled button emits nothing")
        compare(trends.glyph.opacity, Theme.disabledOpacity)
        compare(trends.focusPolicy, Qt.TabFocus)
    }

    // Look ----------------------------------------------------------------------

    function test_look_toggle_bar_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(win, item, x, y, colour, label) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(p.x, p.y)
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function grab(win, name) {
        wait(300)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, name))
    }

    // Checked, unchecked, pressed and the badge.
    function test_look_toggle_bar(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const win = createTemporaryObject(lookComponent, null)
        verify(win)
        win.requestActivate()
        tryCompare(win, "active", true)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const bar = win.bar
        const route = button(bar, "route")
        const mnemonic = button(bar, "mnemonic")
        const messages = button(bar, "messages")
        const spectrum = button(bar, "spectrum")
        mouseMove(win.contentItem, 515, 65)
        mousePress(spectrum)
        tryVerify(() => spectrum.down)
        grab(win, "panel-toggle-bar-" + row.mode + ".png")
        expectAt(win, route, 3, route.height / 2, Theme.selectedColor, "checked fill")
        expectAt(win, mnemonic, 3, mnemonic.height / 2, Theme.controlColor, "unchecked fill")
        expectAt(win, spectrum, 3, spectrum.height / 2, Theme.selectedPressedColor, "pressed fill")
        const badge = messages.badge
        expectAt(win, badge, badge.width / 2, badge.height / 2, Theme.errorColor, "error badge")
        expectAt(win, route, route.width / 2, 0, Theme.controlBorderColor, "button border")
        mouseRelease(spectrum)
    }
}
