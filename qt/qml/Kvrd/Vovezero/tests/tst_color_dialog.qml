import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// AppColorDialog: opening colours, the code field's validator and its
// completeness rule, normal form, dragging past the field's edges, the
// marker border, the size on small overlays and the kept opacity.
TestCase {
    id: testCase
    name: "ColorDialog"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            property alias dialog: dialog
            width: 800
            height: 700
            visible: true
            AppColorDialog { id: dialog }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    property var window: null

    function init() {
        failOnWarning(/.?/)
        window = createTemporaryObject(windowComponent, null)
        window.requestActivate()
        tryCompare(window, "active", true)
    }

    function part(name) {
        return findChild(window.dialog.contentItem, name)
    }

    function openWith(colour) {
        const dialog = window.dialog
        dialog.openWithColor(colour)
        tryCompare(dialog, "opened", true)
        testTools.waitForFrame(window.contentItem)
        return dialog
    }

    function near(actual, expected, label) {
        verify(Math.abs(actual - expected) < 0.003, label + ": " + actual + ", expected " + expected)
    }

    function test_open_with_colour_data() {
        return [
            { tag: "saturated blue", colour: "#0074ff", code: "#0074ff", s: 1, v: 1, alpha: 1 },
            { tag: "white", colour: "white", code: "#ffffff", hue: 0, s: 0, v: 1, alpha: 1 },
            { tag: "black", colour: "black", code: "#000000", hue: 0, s: 0, v: 0, alpha: 1 },
            { tag: "grey", colour: "#808080", code: "#808080", hue: 0, s: 0, v: 128 / 255, alpha: 1 },
            { tag: "half transparent", colour: "#800074ff", code: "#0074ff", s: 1, v: 1, alpha: 128 / 255 }
        ]
    }

    // Code, swatch, marker position and strip handle from the opening colour.
    function test_open_with_colour(row) {
        const dialog = openWith(row.colour)
        compare(dialog.title, "Выбор цвета")
        const code = part("colorCode")
        const plane = part("colorPlane")
        const marker = part("colorMarker")
        const slider = part("hueSlider")
        compare(code.text, row.code)
        verify(dialog.validCode)
        const expectedHue = row.hue !== undefined ? row.hue : Qt.color(row.colour).hsvHue
        near(dialog.hue, expectedHue, "hue")
        near(slider.value, expectedHue, "strip")
        near(dialog.saturation, row.s, "saturation")
        near(dialog.brightness, row.v, "brightness")
        near(dialog.alphaValue, row.alpha, "alpha")
        compare(String(part("colorSwatch").color), String(Qt.color(row.colour)))
        compare(marker.x + 6, row.s * plane.width)
        near(marker.y + 6, (1 - dialog.brightness) * plane.height, "marker y")
        compare(String(plane.color), String(Qt.hsva(dialog.hue, 1, 1, 1)))
    }

    function test_validator_refusals_data() {
        return [
            { tag: "a letter into an empty field", start: "", keys: [Qt.Key_G], text: "" },
            { tag: "a digit without the #", start: "", keys: [Qt.Key_1], text: "" },
            { tag: "a non-hex letter", start: "#12", keys: [Qt.Key_Z], text: "#12" },
            { tag: "an eighth character", start: "#123456", keys: [Qt.Key_7], text: "#123456" },
            { tag: "the # accepted", start: "", keys: [Qt.Key_NumberSign], text: "#" },
            { tag: "hex letters of both cases", start: "#", keys: [Qt.Key_A, Qt.Key_B], text: "#ab" }
        ]
    }

    // Keystrokes that would make a text other than "#" and up to six hex
    // digits are refused.
    function test_validator_refusals(row) {
        openWith("#0074ff")
        const code = part("colorCode")
        code.forceActiveFocus()
        code.selectAll()
        keyClick(Qt.Key_Backspace)
        for (const ch of row.start)
            keyClick(ch)
        compare(code.text, row.start)
        for (const key of row.keys)
            keyClick(key)
        compare(code.text, row.text)
    }

    function test_paste_refused_data() {
        return [
            { tag: "no #", clip: "0074ff", text: "" },
            { tag: "non-hex", clip: "#00zz00", text: "" },
            { tag: "an eighth character dropped", clip: "#00ff001", text: "#00ff00" },
            { tag: "a complete code", clip: "#00ff00", text: "#00ff00" }
        ]
    }

    // A paste is held to the same rule.
    function test_paste_refused(row) {
        openWith("#0074ff")
        const code = part("colorCode")
        code.forceActiveFocus()
        code.selectAll()
        keyClick(Qt.Key_Backspace)
        const source = createTemporaryQmlObject("import QtQuick; TextEdit {}", testCase)
        source.text = row.clip
        source.selectAll()
        source.copy()
        code.forceActiveFocus()
        code.paste()
        compare(code.text, row.text)
    }

    // An incomplete code: marked invalid, "Выбрать" disabled, Return and
    // leaving the field change nothing; "Отмена" still closes.
    function test_incomplete_code() {
        const dialog = openWith("#0074ff")
        const code = part("colorCode")
        const choose = part("chooseButton")
        const cancel = part("cancelButton")
        const accepted = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "accepted" })
        const rejected = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "rejected" })
        verify(choose.enabled)
        verify(!code.invalidInput)
        code.forceActiveFocus()
        code.selectAll()
        keyClick(Qt.Key_Backspace)
        for (const ch of "#1234")
            keyClick(ch)
        verify(!dialog.validCode)
        verify(code.invalidInput)
        verify(!choose.enabled)
        verify(!dialog.acceptEnabled)
        keyClick(Qt.Key_Return)
        verify(dialog.opened)
        compare(accepted.count, 0)
        dialog.acceptColor()
        compare(accepted.count, 0)
        cancel.forceActiveFocus()
        compare(code.text, "#1234")
        compare(String(dialog.selectedColor), "#0074ff")
        mouseClick(cancel)
        compare(rejected.count, 1)
        tryCompare(dialog, "visible", false)
    }

    // Capital letters become lower case when the field is left, and the
    // marker and strip move to the colour.
    function test_upper_case_rewritten() {
        const dialog = openWith("#0074ff")
        const code = part("colorCode")
        code.forceActiveFocus()
        code.selectAll()
        keyClick(Qt.Key_Backspace)
        for (const ch of "#FF8000")
            keyClick(ch)
        compare(code.text, "#FF8000")
        part("cancelButton").forceActiveFocus()
        compare(code.text, "#ff8000")
        near(dialog.hue, Qt.color("#ff8000").hsvHue, "hue")
        near(part("hueSlider").value, dialog.hue, "strip")
        near(dialog.saturation, 1, "saturation")
        near(dialog.brightness, 1, "brightness")
        const plane = part("colorPlane")
        compare(part("colorMarker").x + 6, plane.width)
        compare(part("colorMarker").y + 6, 0)
        verify(dialog.opened)
    }

    function test_drag_beyond_edges_data() {
        return [
            { tag: "right", to: [1.5, 0.5], s: 1, code: null },
            { tag: "left", to: [-0.5, 0.5], s: 0, code: null },
            { tag: "top", to: [0.5, -0.5], v: 1, code: null },
            { tag: "bottom", to: [0.5, 1.5], v: 0, code: "#000000" }
        ]
    }

    // Values pinned to the edge the pointer passed, hue left alone.
    function test_drag_beyond_edges(row) {
        const dialog = openWith("#0074ff")
        const area = findChild(part("colorPlane"), "colorPlaneArea")
        const hue = dialog.hue
        mousePress(area, area.width / 2, area.height / 2)
        near(dialog.saturation, 0.5, "press picks saturation")
        near(dialog.brightness, 0.5, "press picks brightness")
        mouseMove(area, area.width * (row.to[0] + 0.5) / 2, area.height * (row.to[1] + 0.5) / 2)
        mouseMove(area, area.width * row.to[0], area.height * row.to[1])
        mouseRelease(area, area.width * row.to[0], area.height * row.to[1])
        if (row.s !== undefined)
            compare(dialog.saturation, row.s)
        if (row.v !== undefined)
            compare(dialog.brightness, row.v)
        if (row.code)
            compare(part("colorCode").text, row.code)
        compare(dialog.hue, hue)
        compare(dialog.alphaValue, 1)
    }

    // Dragging the strip sets the hue and the field's colour.
    function test_hue_strip() {
        const dialog = openWith("#0074ff")
        const slider = part("hueSlider")
        const background = slider.background
        compare(background.height, 12)
        compare(background.width, slider.availableWidth)
        const stops = background.gradient.stops
        compare(stops.length, 7)
        compare(String(stops[0].color), "#ff0000")
        compare(String(stops[3].color), "#00ffff")
        compare(String(stops[6].color), "#ff0000")
        mousePress(slider, slider.leftPadding + 1, slider.height / 2)
        mouseMove(slider, slider.leftPadding + slider.availableWidth / 3, slider.height / 2)
        mouseRelease(slider, slider.leftPadding + slider.availableWidth / 3, slider.height / 2)
        near(dialog.hue, slider.value, "hue")
        verify(dialog.hue > 0.25 && dialog.hue < 0.4, "hue " + dialog.hue)
        compare(dialog.saturation, 1)
        compare(String(part("colorPlane").color), String(Qt.hsva(dialog.hue, 1, 1, 1)))
    }

    function test_marker_border_data() {
        return [
            { tag: "0.51", v: 0.51, border: "#000000" },
            { tag: "0.5", v: 0.5, border: "#ffffff" },
            { tag: "0", v: 0, border: "#ffffff" }
        ]
    }

    function test_marker_border(row) {
        const dialog = openWith("#0074ff")
        dialog.brightness = row.v
        compare(String(part("colorMarker").border.color), row.border)
    }

    function test_size_on_overlays_data() {
        return [
            { tag: "large", w: 800, h: 700, dw: 460, dh: 540 },
            { tag: "exactly fitting", w: 492, h: 572, dw: 460, dh: 540 },
            { tag: "narrow", w: 400, h: 700, dw: 368, dh: 540 },
            { tag: "low", w: 800, h: 500, dw: 460, dh: 468 }
        ]
    }

    function test_size_on_overlays(row) {
        const dialog = openWith("#0074ff")
        window.width = row.w
        window.height = row.h
        tryCompare(dialog, "width", row.dw)
        tryCompare(dialog, "height", row.dh)
        tryCompare(dialog, "x", Math.round((row.w - row.dw) / 2))
    }

    // Accepting takes a typed code not yet applied and keeps the opacity
    // that came in; Return on a complete code accepts.
    function test_accept_keeps_alpha_data() {
        return [
            { tag: "button", byReturn: false },
            { tag: "return", byReturn: true }
        ]
    }

    function test_accept_keeps_alpha(row) {
        const dialog = openWith("#800074ff")
        const accepted = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "accepted" })
        const code = part("colorCode")
        code.forceActiveFocus()
        code.selectAll()
        keyClick(Qt.Key_Backspace)
        for (const ch of "#00FF00")
            keyClick(ch)
        if (row.byReturn)
            keyClick(Qt.Key_Return)
        else
            mouseClick(part("chooseButton"))
        compare(accepted.count, 1)
        tryCompare(dialog, "visible", false)
        compare(String(dialog.selectedColor), "#8000ff00")
        compare(dialog.rgbCode(dialog.selectedColor), "#00ff00")
    }
}
