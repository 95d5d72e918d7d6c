import QtQuick
import QtTest
import Kvrd.Vovezero

// AppSpinBox: width from the range, the verdict on typed text, commits and
// steps with their valueModified() signals, the auto-repeat of the step
// buttons, and the colours by state.
TestCase {
    id: testCase
    name: "SpinBox"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 400
    height: 300

    Component {
        id: spinComponent
        AppSpinBox {
            x: 20
            y: 20
            locale: Qt.locale("C")
        }
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "valueModified"
        }
    }

    Component {
        id: metricsComponent
        TextMetrics {
            renderType: Text.NativeRendering
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.densityMode = "normal"
        mouseMove(testCase, 390, 290)
    }

    function name(value) {
        return String(Qt.color(value))
    }

    function makeSpin(properties) {
        const spin = createTemporaryObject(spinComponent, testCase, properties || {})
        verify(spin !== null)
        return spin
    }

    function spyOn(spin) {
        return createTemporaryObject(spyComponent, testCase, { target: spin })
    }

    function up(spin) {
        return findChild(spin, "upIndicator")
    }

    function down(spin) {
        return findChild(spin, "downIndicator")
    }

    // Types over the whole text without committing it.
    function typeText(spin, text) {
        spin.contentItem.forceActiveFocus()
        spin.contentItem.selectAll()
        keyClick(Qt.Key_Backspace)
        for (const c of text)
            keyClick(c)
        compare(spin.contentItem.text, text)
    }

    function advance(spin, text) {
        const m = createTemporaryObject(metricsComponent, testCase, { font: spin.font, text: text })
        return m.advanceWidth
    }

    function test_implicit_width_data() {
        return [
            { tag: "default range", from: 0, to: 99, value: 0 },
            { tag: "-1000 to 1000 at 0", from: -1000, to: 1000, value: 0 },
            { tag: "-1000 to 1000 at -1000", from: -1000, to: 1000, value: -1000 },
            { tag: "wide range", from: -2000000000, to: 2000000000, value: 5 }
        ]
    }

    function test_implicit_width(row) {
        const spin = makeSpin({ from: row.from, to: row.to, value: row.value })
        const s = spin.applicationStyle
        compare(spin.leftPadding, s.controlHorizontalPadding)
        compare(spin.rightPadding, s.smallControlHeight)
        const texts = Math.ceil(Math.max(advance(spin, spin.textFromValue(row.from, spin.locale)),
                                         advance(spin, spin.textFromValue(row.to, spin.locale))))
        compare(spin.implicitWidth, Math.max(Theme.scaled(100), texts + spin.leftPadding + spin.rightPadding))
        if (row.tag === "default range")
            compare(spin.implicitWidth, 100)
        if (row.tag === "wide range")
            verify(spin.implicitWidth > 100)
        // The value's own text never changes the width.
        const width = spin.implicitWidth
        spin.value = row.from
        spin.value = Math.round((row.from + row.to) / 2)
        compare(spin.implicitWidth, width)
        compare(spin.implicitHeight, s.controlHeight)
    }

    function test_interface() {
        compare(testTools.declaredProperties(makeSpin(), ""),
                ["densityMode", "touchMode", "applicationStyle", "inputAcceptable", "pendingValue", "canIncrease",
                 "canDecrease"])
    }

    function test_settings() {
        const spin = makeSpin({ from: -5, to: 7 })
        verify(spin.editable)
        compare(spin.validator.bottom, -5)
        compare(spin.validator.top, 7)
        compare(spin.validator.locale, "C")
        compare(spin.contentItem.validator, spin.validator)
        compare(spin.contentItem.inputMethodHints, Qt.ImhFormattedNumbersOnly)
        spin.from = 0
        compare(spin.contentItem.inputMethodHints, Qt.ImhDigitsOnly)
        spin.from = 10
        spin.to = 1
        compare(spin.validator.bottom, 1)
        compare(spin.validator.top, 10)
        compare(spin.font.family, Theme.fontFamily)
        compare(spin.font.pixelSize, spin.applicationStyle.fontSizeControl)
        compare(spin.contentItem.horizontalAlignment, Text.AlignHCenter)
        compare(spin.contentItem.verticalAlignment, Text.AlignVCenter)
        compare(spin.contentItem.renderType, Text.NativeRendering)
        verify(spin.contentItem.clip)
        const u = up(spin), d = down(spin)
        compare(u.x, spin.width - u.width)
        compare(u.y, 0)
        compare(u.height, spin.height / 2)
        compare(d.y, spin.height / 2)
        compare(d.height, spin.height / 2)
        compare(u.z, 1)
        compare(u.children[0].text, "\u25B2")
        compare(d.children[0].text, "\u25BC")
        compare(u.children[0].font.pixelSize, spin.applicationStyle.fontSizeTiny)
        verify(u.area.preventStealing)
        compare(u.area.acceptedButtons, Qt.LeftButton)
    }

    // The arrows follow the typed text before it is committed.
    function test_pending_value_data() {
        return [
            { tag: "typed 99 at 98", from: 0, to: 99, value: 98, typed: "99", acceptable: true, pending: 99,
              inc: false, dec: true },
            { tag: "typed 0 at 50", from: 0, to: 99, value: 50, typed: "0", acceptable: true, pending: 0,
              inc: true, dec: false },
            { tag: "unfinished 5 in 10..99 at 99", from: 10, to: 99, value: 99, typed: "5", acceptable: false,
              pending: 99, inc: false, dec: true },
            { tag: "empty at 10", from: 10, to: 99, value: 10, typed: "", acceptable: false, pending: 10,
              inc: true, dec: false },
            { tag: "lone minus", from: -10, to: 10, value: 3, typed: "-", acceptable: false, pending: 3,
              inc: true, dec: true }
        ]
    }

    function test_pending_value(row) {
        const spin = makeSpin({ from: row.from, to: row.to, value: row.value })
        const spy = spyOn(spin)
        typeText(spin, row.typed)
        compare(spin.inputAcceptable, row.acceptable)
        compare(spin.pendingValue, row.pending)
        compare(spin.canIncrease, row.inc)
        compare(spin.canDecrease, row.dec)
        compare(spin.value, row.value)
        compare(name(spin.background.border.color),
                name(row.acceptable ? spin.applicationStyle.focusColor : Theme.errorColor))
        if (!row.acceptable) {
            // Neither a commit, the step functions nor leaving the field take the text.
            verify(!spin.commitInput())
            spin.stepFromIndicator(true)
            spin.stepFromIndicator(false)
            spin.focus = false
            testCase.forceActiveFocus()
            compare(spin.value, row.value)
            compare(spin.contentItem.text, row.typed)
            compare(spy.count, 0)
        }
    }

    function test_commit_then_step() {
        const spin = makeSpin({ from: 0, to: 99, value: 10 })
        const spy = spyOn(spin)
        typeText(spin, "50")
        compare(spin.value, 10)
        mouseMove(up(spin), up(spin).width / 2, up(spin).height / 2)
        mousePress(up(spin), up(spin).width / 2, up(spin).height / 2)
        compare(spin.value, 51)
        compare(spy.count, 2)
        mouseRelease(up(spin), up(spin).width / 2, up(spin).height / 2)
        compare(spin.value, 51)
        compare(spy.count, 2)
        compare(spin.contentItem.text, "51")
        verify(spin.activeFocus)
    }

    function test_commit_input() {
        const spin = makeSpin({ from: 0, to: 99, value: 10 })
        const spy = spyOn(spin)
        verify(spin.commitInput())
        compare(spy.count, 0)
        typeText(spin, "42")
        verify(spin.commitInput())
        compare(spin.value, 42)
        compare(spy.count, 1)
        verify(spin.commitInput())
        compare(spy.count, 1)
        // Enter commits through editingFinished, once.
        typeText(spin, "43")
        keyClick(Qt.Key_Return)
        compare(spin.value, 43)
        compare(spy.count, 2)
        // Leaving the field commits an acceptable text once.
        typeText(spin, "44")
        testCase.forceActiveFocus()
        compare(spin.value, 44)
        compare(spy.count, 3)
        // Not editable: always acceptable, nothing read from the text.
        spin.editable = false
        verify(spin.inputAcceptable)
        compare(spin.pendingValue, 44)
        verify(spin.commitInput())
        compare(spy.count, 3)
    }

    // Held from 0 in 0..10: 1 at once (on the press itself), 2 after the first delay, then one per
    // repeat interval until 10, where the button is disabled and stops.
    function test_auto_repeat() {
        const spin = makeSpin({ from: 0, to: 10, value: 0 })
        const values = []
        const intervals = []
        const u = up(spin)
        spin.valueModified.connect(() => {
            values.push(spin.value)
            intervals.push(u.repeatTimer.interval)
        })
        mouseMove(u, u.width / 2, u.height / 2)
        mousePress(u, u.width / 2, u.height / 2)
        compare(spin.value, 1)
        verify(u.repeatTimer.running)
        compare(u.repeatTimer.interval, 400)
        tryCompare(spin, "value", 10, 30000)
        compare(values, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
        // The interval each step left behind: the first delay before the
        // first repetition, the repeat interval from then on (the last step
        // disables the button, which resets the timer).
        compare(intervals.slice(0, 9), [400, 75, 75, 75, 75, 75, 75, 75, 75])
        verify(!spin.canIncrease)
        verify(!u.area.enabled)
        tryVerify(() => !u.repeatTimer.running)
        verify(!u.repeatTimer.repeating)
        compare(u.repeatTimer.interval, 400)
        compare(name(u.color), name(spin.applicationStyle.disabledControlColor))
        wait(200)
        compare(spin.value, 10)
        compare(values.length, 10)
        mouseRelease(u, u.width / 2, u.height / 2)
    }

    // Dragging out of the button pauses the repetition, coming back restarts
    // it from the first delay.
    function test_auto_repeat_pauses_outside() {
        const spin = makeSpin({ from: 0, to: 99, value: 0 })
        const d = down(spin), u = up(spin)
        mouseMove(u, u.width / 2, u.height / 2)
        mousePress(u, u.width / 2, u.height / 2)
        compare(spin.value, 1)
        mouseMove(u, -30, u.height / 2)
        verify(!u.repeatTimer.running)
        wait(500)
        compare(spin.value, 1)
        mouseMove(u, u.width / 2, u.height / 2)
        verify(u.repeatTimer.running)
        compare(u.repeatTimer.interval, 400)
        tryCompare(spin, "value", 2, 30000)
        compare(u.repeatTimer.interval, 75)
        mouseRelease(u, u.width / 2, u.height / 2)
        verify(!u.repeatTimer.running)
        compare(u.repeatTimer.interval, 400)
        const value = spin.value
        wait(200)
        compare(spin.value, value)
        verify(d.area.enabled)
    }

    function test_ranges_data() {
        const min = -2147483648, max = 2147483647
        return [
            // tag, from, to, value, wrap, [inc, dec] enabled, value after one step up, after one step down
            { tag: "wrap at to", from: 0, to: 10, value: 10, wrap: true, inc: true, dec: true, up: 0, down: 9 },
            { tag: "wrap at from", from: 0, to: 10, value: 0, wrap: true, inc: true, dec: true, up: 1, down: 10 },
            { tag: "from equals to", from: 5, to: 5, value: 5, wrap: false, inc: false, dec: false, up: 5, down: 5 },
            { tag: "from equals to, wrap", from: 5, to: 5, value: 5, wrap: true, inc: false, dec: false, up: 5,
              down: 5 },
            { tag: "reversed", from: 10, to: 0, value: 5, wrap: false, inc: true, dec: true, up: 4, down: 6 },
            { tag: "reversed at to", from: 10, to: 0, value: 0, wrap: false, inc: false, dec: true, up: 0, down: 1 },
            { tag: "int limits, wrap at to", from: min, to: max, value: max, wrap: true, inc: true, dec: true,
              up: min, down: max - 1 },
            { tag: "int limits, wrap at from", from: min, to: max, value: min, wrap: true, inc: true, dec: true,
              up: min + 1, down: max },
            { tag: "int limits, at to", from: min, to: max, value: max, wrap: false, inc: false, dec: true,
              up: max, down: max - 1 },
            { tag: "int limits, step 10 near to", from: min, to: max, value: max - 3, wrap: false, step: 10,
              inc: true, dec: true, up: max, down: max - 13 },
            { tag: "int limits, step 10 near from, wrap", from: min, to: max, value: min + 3, wrap: true, step: 10,
              inc: true, dec: true, up: min + 13, down: max }
        ]
    }

    function test_ranges(row) {
        const spin = makeSpin({ from: row.from, to: row.to, value: row.value, wrap: row.wrap,
                                stepSize: row.step || 1 })
        compare(spin.canIncrease, row.inc)
        compare(spin.canDecrease, row.dec)
        compare(up(spin).area.enabled, row.inc)
        compare(down(spin).area.enabled, row.dec)
        spin.stepFromIndicator(true)
        compare(spin.value, row.up)
        spin.value = row.value
        spin.stepFromIndicator(false)
        compare(spin.value, row.down)
    }

    // The template's keys and wheel would sum the step in int; near the int
    // limits they clamp (or wrap) like the step buttons.
    function test_keys_and_wheel_at_int_limits_data() {
        const min = -2147483648, max = 2147483647
        return [
            { tag: "near to", value: max - 7, wrap: false, upward: true, expected: max },
            { tag: "near from", value: min + 8, wrap: false, upward: false, expected: min },
            { tag: "near to, wrap", value: max - 7, wrap: true, upward: true, expected: min },
            { tag: "near from, wrap", value: min + 8, wrap: true, upward: false, expected: max }
        ]
    }

    function test_keys_and_wheel_at_int_limits(row) {
        const spin = makeSpin({ from: -2147483648, to: 2147483647, stepSize: 10, value: row.value,
                                wrap: row.wrap, wheelEnabled: true })
        const spy = spyOn(spin)
        spin.contentItem.forceActiveFocus()
        keyPress(row.upward ? Qt.Key_Up : Qt.Key_Down)
        compare(spin.value, row.expected)
        compare(spy.count, 1)
        verify(row.upward ? spin.up.pressed : spin.down.pressed)
        keyRelease(row.upward ? Qt.Key_Up : Qt.Key_Down)
        verify(!spin.up.pressed && !spin.down.pressed)
        spin.value = row.value
        mouseWheel(spin, spin.width / 3, spin.height / 2, 0, row.upward ? 120 : -120)
        compare(spin.value, row.expected)
        compare(spy.count, 2)
        // Away from the limits the steps are the template's.
        spin.value = 0
        keyClick(row.upward ? Qt.Key_Up : Qt.Key_Down)
        compare(spin.value, row.upward ? 10 : -10)
        mouseWheel(spin, spin.width / 3, spin.height / 2, 0, row.upward ? 240 : -240)
        compare(spin.value, row.upward ? 30 : -30)
        compare(spy.count, 4)
    }

    function test_touch_mode() {
        Theme.densityMode = "compact"
        const spin = makeSpin({ touchMode: true })
        compare(spin.applicationStyle, Theme.compactStyle)
        compare(spin.implicitHeight, 48)
        compare(up(spin).width, 48)
        compare(down(spin).width, 48)
        compare(spin.rightPadding, 48)
        spin.touchMode = false
        compare(spin.implicitHeight, 30)
        compare(up(spin).width, 26)
    }

    function test_colors_data() {
        const rows = []
        for (const mode of ["light", "dark"])
            for (const state of ["rest", "hovered", "pressed", "disabled", "at the end"])
                rows.push({ tag: mode + ", " + state, mode: mode, state: state })
        return rows
    }

    function test_colors(row) {
        Theme.setThemeMode(row.mode)
        const spin = makeSpin({ from: 0, to: 10, value: row.state === "at the end" ? 10 : 5,
                                enabled: row.state !== "disabled" })
        const s = spin.applicationStyle
        const u = up(spin), d = down(spin)
        if (row.state === "hovered")
            mouseMove(u, u.width / 2, u.height / 2)
        if (row.state === "pressed") {
            mouseMove(u, u.width / 2, u.height / 2)
            mousePress(u, u.width / 2, u.height / 2)
        }
        const off = row.state === "disabled"
        compare(name(spin.background.color), name(off ? s.disabledControlColor : s.panelColor))
        const border = off ? s.disabledBorderColor
                           : row.state === "pressed" ? s.focusColor
                                                     : row.state === "hovered" ? s.borderColor : s.controlBorderColor
        compare(name(spin.background.border.color), name(border))
        compare(name(spin.contentItem.color), name(off ? s.disabledTextColor : s.textColor))
        const upFill = off || row.state === "at the end" ? s.disabledControlColor
                     : row.state === "pressed" ? s.controlPressedColor
                     : row.state === "hovered" ? s.controlHoverColor : s.controlColor
        compare(name(u.color), name(upFill))
        compare(name(d.color), name(off ? s.disabledControlColor : s.controlColor))
        compare(name(u.children[0].color), name(off || row.state === "at the end" ? s.disabledTextColor
                                                                                   : s.mutedTextColor))
        compare(name(d.children[0].color), name(off ? s.disabledTextColor : s.mutedTextColor))
        compare(name(u.border.color), name(s.controlBorderColor))
        compare(u.border.width, 1)
        if (row.state === "pressed")
            mouseRelease(u, u.width / 2, u.height / 2)
        compare(spin.hovered, row.state === "hovered" || row.state === "pressed")
    }

    // The template's locale-aware text round-trips through the validator and
    // the reading, group separators included (a no-break space in ru_RU).
    function test_locale_round_trip_data() {
        return [
            { tag: "ru_RU", locale: "ru_RU", text: "12\u00A0345", stepped: "12\u00A0344", typed: "1\u00A0234" },
            { tag: "en_US", locale: "en_US", text: "12,345", stepped: "12,344", typed: "1,234" }
        ]
    }

    function test_locale_round_trip(row) {
        const spin = makeSpin({ locale: Qt.locale(row.locale), from: -100000, to: 100000, value: 12345 })
        compare(spin.validator.locale, row.locale)
        compare(spin.contentItem.text, row.text)
        verify(spin.inputAcceptable)
        compare(spin.pendingValue, 12345)
        const spy = spyOn(spin)
        verify(spin.commitInput())
        compare(spin.value, 12345)
        compare(spy.count, 0)
        spin.stepFromIndicator(false)
        compare(spin.contentItem.text, row.stepped)
        compare(spy.count, 1)
        // A grouped text set into the input commits as its number.
        spin.contentItem.text = row.typed
        verify(spin.inputAcceptable)
        compare(spin.pendingValue, 1234)
        verify(spin.commitInput())
        compare(spin.value, 1234)
        compare(spy.count, 2)
    }
}
