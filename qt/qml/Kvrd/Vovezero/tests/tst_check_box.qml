import QtQuick
import QtTest
import Kvrd.Vovezero

// AppCheckBox and AppCheckIndicator: the box's fill and border by state, which
// mark shows, what a click changes, the label's geometry, and the tick's
// drawing alone and inside the box.
TestCase {
    id: testCase
    name: "CheckBox"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 400
    height: 300

    Component {
        id: boxComponent
        AppCheckBox {
            x: 20
            y: 20
        }
    }

    Component {
        id: indicatorComponent
        AppCheckIndicator {
            x: 20
            y: 120
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.densityMode = "normal"
        Theme.setThemeMode("system")
        mouseMove(testCase, 390, 290)
    }

    function name(value) {
        return String(Qt.color(value))
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function makeBox(properties) {
        const box = createTemporaryObject(boxComponent, testCase, properties || {})
        verify(box !== null)
        return box
    }

    function parts(box) {
        return {
            box: findChild(box, "box"),
            bar: findChild(box, "partialBar"),
            mark: findChild(box, "checkMark"),
            label: findChild(box, "label")
        }
    }

    // One row per state; fill and border are token names of the style object.
    function test_box_by_state_data() {
        const rows = [
            ["disabled, checked", false, false, false, false, true, false, "borderColor", "disabledBorderColor"],
            ["disabled, partial", false, false, false, false, false, true, "borderColor", "disabledBorderColor"],
            ["disabled, hovered, unmarked", false, true, false, false, false, false, "disabledControlColor",
             "disabledBorderColor"],
            ["marked, down", true, true, true, false, true, false, "accentPressedColor", "focusColor"],
            ["partial, hovered", true, true, false, false, false, true, "accentHoverColor", "focusColor"],
            ["checked", true, false, false, false, true, false, "accentColor", "focusColor"],
            ["checked and partial", true, false, false, false, true, true, "accentColor", "focusColor"],
            ["down", true, true, true, false, false, false, "controlPressedColor", "borderColor"],
            ["hovered", true, true, false, false, false, false, "controlColor", "borderColor"],
            ["rest", true, false, false, false, false, false, "panelColor", "controlBorderColor"],
            ["focused", true, false, false, true, false, false, "panelColor", "focusColor"],
            ["focused, hovered", true, true, false, true, false, false, "controlColor", "focusColor"]
        ]
        const data = []
        for (const mode of ["light", "dark"])
            for (const r of rows)
                data.push({ tag: mode + ": " + r[0], mode: mode, enabled: r[1], hovered: r[2], down: r[3],
                            focus: r[4], checked: r[5], partial: r[6], fill: r[7], border: r[8] })
        return data
    }

    function test_box_by_state(row) {
        Theme.setThemeMode(row.mode)
        const box = makeBox({ text: "Канал 1", checked: row.checked, partiallyChecked: row.partial,
                              enabled: row.enabled })
        const p = parts(box)
        if (row.focus)
            box.forceActiveFocus(Qt.TabFocusReason)
        if (row.hovered)
            mouseMove(box, 2, box.height / 2)
        if (row.down)
            box.down = true
        compare(box.hovered, row.hovered && row.enabled)
        compare(box.activeFocus, row.focus)
        const s = box.applicationStyle
        compare(name(p.box.color), name(s[row.fill]))
        compare(name(p.box.border.color), name(s[row.border]))
        compare(p.box.border.width, row.focus ? s.focusBorderWidth : s.borderWidth)
        compare(name(p.label.color), name(row.enabled ? s.controlTextColor : s.disabledTextColor))
        compare(name(p.mark.strokeColor), name(Theme.accentTextColor))
    }

    // checked, partiallyChecked: bar visible, tick visible (mark layer visible
    // only when marked).
    function test_which_mark_data() {
        return [
            { tag: "unmarked", checked: false, partial: false, layer: false },
            { tag: "partial", checked: false, partial: true, layer: true, bar: true, tick: false },
            { tag: "checked", checked: true, partial: false, layer: true, bar: false, tick: true },
            { tag: "checked and partial", checked: true, partial: true, layer: true, bar: false, tick: true }
        ]
    }

    function test_which_mark(row) {
        const box = makeBox({ checked: row.checked, partiallyChecked: row.partial })
        const p = parts(box)
        compare(p.mark.parent.visible, row.layer)
        if (row.layer) {
            compare(p.bar.visible, row.bar)
            compare(p.mark.visible, row.tick)
        }
        compare(p.mark.checked, row.checked)
        const size = box.applicationStyle.checkIndicatorSize
        // The bar lies centred across 56 % of the box; the tick is centred at 72 % by 56 %.
        fuzzyCompare(p.bar.x, 0.22 * size, 1e-9)
        fuzzyCompare(p.bar.width, 0.56 * size, 1e-9)
        compare(p.bar.height, 2)
        fuzzyCompare(p.bar.y + p.bar.height / 2, size / 2, 1e-9)
        compare(name(p.bar.color), name(Theme.accentTextColor))
        fuzzyCompare(p.mark.width, 0.72 * size, 1e-9)
        fuzzyCompare(p.mark.height, 0.56 * size, 1e-9)
        fuzzyCompare(p.mark.x + p.mark.width / 2, size / 2, 1e-9)
        fuzzyCompare(p.mark.y + p.mark.height / 2, size / 2, 1e-9)
    }

    // A click toggles checked and never touches partiallyChecked; the box keeps
    // the focus frame afterwards.
    function test_click_toggles_checked_only() {
        const box = makeBox({ text: "Гармоники", partiallyChecked: true })
        const p = parts(box)
        const toggled = createTemporaryObject(signalSpyComponent, testCase, { target: box, signalName: "toggled" })
        mouseClick(box, 4, box.height / 2)
        compare(box.checked, true)
        compare(box.partiallyChecked, true)
        compare(toggled.count, 1)
        verify(p.mark.visible && !p.bar.visible)
        verify(box.activeFocus)
        compare(p.box.border.width, box.applicationStyle.focusBorderWidth)
        compare(name(p.box.border.color), name(box.applicationStyle.focusColor))

        mouseClick(box, 4, box.height / 2)
        compare(box.checked, false)
        compare(box.partiallyChecked, true)
        verify(p.bar.visible && !p.mark.visible)
        compare(p.box.border.width, box.applicationStyle.focusBorderWidth)
        compare(name(p.box.border.color), name(box.applicationStyle.focusColor))

        keyClick(Qt.Key_Space)
        compare(box.checked, true)
        compare(box.partiallyChecked, true)
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    function test_focus_ring_data() {
        return [{ tag: "unmarked", checked: false, partial: false }, { tag: "checked", checked: true, partial: false },
                { tag: "partially checked", checked: false, partial: true }]
    }

    // Reached by the keyboard, the box shows the focus ring around it, also
    // where its fill has the focus border's colour; the focus of a click
    // shows as the border alone.
    function test_focus_ring(row) {
        const box = makeBox({ text: "Все графики", checked: row.checked, partiallyChecked: row.partial })
        const p = parts(box)
        const onRing = p.box.mapToItem(testCase, -Theme.scaled(2), p.box.height / 2)
        const ring = () => grabImage(testCase).pixel(onRing.x, onRing.y)
        verify(distance(ring(), Theme.focusColor) > 24, "none at rest: " + ring())
        box.forceActiveFocus(Qt.TabFocusReason)
        verify(box.visualFocus)
        verify(distance(ring(), Theme.focusColor) <= 24, "focused by the keyboard: " + ring())
        box.focus = false
        mouseClick(box, 4, box.height / 2)
        verify(box.activeFocus && !box.visualFocus)
        verify(distance(ring(), Theme.focusColor) > 24, "focused by a click: " + ring())
    }

    // What the two components add to their base types, in order.
    function test_interface() {
        compare(testTools.declaredProperties(makeBox(), ""),
                ["partiallyChecked", "densityMode", "wrapText", "textRenderType", "applicationStyle"])
        compare(testTools.declaredProperties(createTemporaryObject(indicatorComponent, testCase), ""),
                ["checked", "strokeColor"])
    }

    function test_base_settings() {
        const box = makeBox({ text: "x" })
        const s = box.applicationStyle
        verify(box.checkable)
        compare(box.focusPolicy, Qt.StrongFocus)
        compare(box.padding, 0)
        compare(box.spacing, s.controlSpacing)
        compare(box.font.pixelSize, s.fontSizeControl)
        compare(box.textRenderType, Text.NativeRendering)
        compare(parts(box).label.renderType, Text.NativeRendering)
        compare(parts(box).label.textFormat, Text.PlainText)
        compare(parts(box).label.elide, Text.ElideRight)
        compare(parts(box).box.radius, Theme.scaled(2))
        box.enabled = false
        verify(!box.hoverEnabled)
        box.densityMode = "touch"
        compare(box.applicationStyle, Theme.touchStyle)
        compare(parts(box).box.width, 24)
    }

    // Empty text: no label and no spacing. Otherwise the row holds box,
    // spacing and the label's one-line width.
    function test_size_data() {
        return [
            { tag: "normal, empty", density: "normal", text: "" },
            { tag: "compact, empty", density: "compact", text: "" },
            { tag: "touch, empty", density: "touch", text: "" },
            { tag: "normal, text", density: "normal", text: "Огибающая" },
            { tag: "compact, text", density: "compact", text: "Огибающая" }
        ]
    }

    function test_size(row) {
        const box = makeBox({ text: row.text, densityMode: row.density })
        const s = box.applicationStyle
        const p = parts(box)
        compare(p.label.visible, row.text !== "")
        if (row.text === "") {
            compare(box.contentItem.spacing, 0)
            compare(box.implicitWidth, s.checkIndicatorSize)
        } else {
            compare(box.contentItem.spacing, s.controlSpacing)
            verify(p.label.implicitWidth > 0)
            compare(box.implicitWidth, s.checkIndicatorSize + s.controlSpacing + p.label.implicitWidth)
            compare(p.label.width, p.label.implicitWidth)
            compare(p.label.wrapMode, Text.NoWrap)
        }
        compare(box.implicitHeight, Math.max(s.smallControlHeight, s.checkIndicatorSize))
        compare(p.box.y, (box.height - p.box.height) / 2)
    }

    function test_wrapped_label_data() {
        return [{ tag: "width 160", width: 160 }, { tag: "width 10", width: 10 }, { tag: "width 0", width: 0 }]
    }

    function test_wrapped_label(row) {
        const box = makeBox({ text: "Показывать гармоники подшипника на спектре огибающей", wrapText: true,
                              width: row.width })
        const s = box.applicationStyle
        const p = parts(box)
        compare(p.label.width, Math.max(0, row.width - s.checkIndicatorSize - s.controlSpacing))
        compare(p.label.wrapMode, Text.WordWrap)
        if (row.width === 160) {
            verify(p.label.lineCount > 1)
            verify(p.label.contentWidth <= p.label.width)
        }
    }

    // The label never renders markup from data.
    function test_label_plain_text() {
        const box = makeBox({ text: "<b>x</b><img src=\"x.png\">" })
        compare(parts(box).label.text, "<b>x</b><img src=\"x.png\">")
        compare(parts(box).label.textFormat, Text.PlainText)
    }

    function waitForPaint(canvas) {
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: canvas, signalName: "painted" })
        canvas.requestPaint()
        spy.wait(3000)
    }

    // The stroke width the tick was last painted with.
    function test_tick_stroke_width_data() {
        return [{ tag: "scale 1", scale: 1, width: 2 }, { tag: "scale 1.5", scale: 1.5, width: 4 },
                { tag: "scale 0.5", scale: 0.5, width: 2 }]
    }

    function test_tick_stroke_width(row) {
        Theme.uiScale = row.scale
        const box = makeBox({ checked: true })
        const mark = parts(box).mark
        waitForPaint(mark)
        const ctx = mark.getContext("2d")
        compare(ctx.lineWidth, row.width)
        compare(ctx.lineCap, "round")
        compare(ctx.lineJoin, "round")
        compare(name(ctx.strokeStyle), name(Theme.accentTextColor))
    }

    // Pixels of the indicator alone: the accent tick where the polyline runs,
    // nothing after checked turns false, new proportions after a resize.
    function test_indicator_alone() {
        const indicator = createTemporaryObject(indicatorComponent, testCase)
        compare(indicator.checked, true)
        compare(name(indicator.strokeColor), name(Theme.accentColor))
        compare(indicator.implicitWidth, 16)
        compare(indicator.implicitHeight, 12)
        verify(indicator.antialiasing)
        indicator.width = 64
        indicator.height = 48
        waitForPaint(indicator)
        let image = grabImage(indicator)
        // The corner (0.39 w, 0.78 h) lies on both strokes; the far corner is empty.
        verify(distance(image.pixel(0.39 * 64, 0.78 * 48 - 1), Theme.accentColor) <= 24)
        verify(name(image.pixel(2, 46)) !== name(Theme.accentColor))

        indicator.checked = false
        waitForPaint(indicator)
        image = grabImage(indicator)
        verify(name(image.pixel(0.39 * 64, 0.78 * 48 - 1)) !== name(Theme.accentColor))

        indicator.checked = true
        indicator.width = 128
        waitForPaint(indicator)
        image = grabImage(indicator)
        verify(distance(image.pixel(0.39 * 128, 0.78 * 48 - 1), Theme.accentColor) <= 24)
        verify(distance(image.pixel(0.86 * 128 - 1, 0.20 * 48 + 1), Theme.accentColor) <= 24)
    }

    // Size, colour and checked changes ask for a repaint.
    function test_indicator_repaints_on_change() {
        const indicator = createTemporaryObject(indicatorComponent, testCase)
        waitForPaint(indicator)
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: indicator, signalName: "painted" })
        for (const change of [() => indicator.checked = false, () => indicator.strokeColor = "#00ff00",
                              () => indicator.width = 40, () => indicator.height = 30]) {
            const before = spy.count
            change()
            tryVerify(() => spy.count > before, 10000)
        }
    }
}
