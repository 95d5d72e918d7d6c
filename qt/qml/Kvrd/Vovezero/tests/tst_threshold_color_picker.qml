import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// ThresholdColorPicker: own colours and the theme's defaults, the dialog per
// level, the edited map (only the edited level added, the others kept as they
// were), a colour with transparency, and hiding with the dialog open; the
// swatches' look in light and dark.
TestCase {
    id: testCase
    name: "ThresholdColorPicker"
    when: windowShown
    visible: true
    width: 600
    height: 600

    Component {
        id: pickerComponent
        ThresholdColorPicker {
            width: 400
        }
    }

    SignalSpy {
        id: editedSpy
        signalName: "edited"
    }

    property var picker: null

    function init() {
        failOnWarning(/.?/)
        picker = createTemporaryObject(pickerComponent, testCase)
        editedSpy.target = picker
        editedSpy.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        editedSpy.target = null
        picker = null
    }

    function button(letter) {
        const found = findChild(picker, "thresholdColor" + letter)
        verify(found, letter)
        return found
    }

    function swatch(letter) {
        return findChild(button(letter), "thresholdSwatch")
    }

    function test_shown_colours() {
        picker.colors = { b: "#112233", c: "" }
        compare(String(swatch("A").color), Theme.thresholdLevelColors.a)
        compare(String(swatch("B").color), "#112233")
        compare(String(swatch("C").color), Theme.thresholdLevelColors.c, "an empty entry shows the default")
        compare(String(swatch("D").color), Theme.thresholdLevelColors.d)
        compare(button("D").Accessible.name, "Цвет уровня D")
        verify(Math.abs(button("A").width - button("D").width) <= 1, "equal widths")
        verify(button("A").x < button("B").x && button("B").x < button("C").x && button("C").x < button("D").x)
    }

    function test_edit_level_data() {
        return [
            { tag: "no own colours", colors: {}, level: "B", color: "#112233", result: { b: "#112233" } },
            { tag: "others kept", colors: { a: "#aabbcc", d: "" }, level: "C", color: "#445566",
              result: { a: "#aabbcc", d: "", c: "#445566" } },
            { tag: "replaced", colors: { a: "#aabbcc" }, level: "A", color: "#000000", result: { a: "#000000" } }
        ]
    }

    function test_edit_level(data) {
        picker.colors = data.colors
        mouseClick(button(data.level))
        const dialog = picker.dialog
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Цвет уровня " + data.level)
        compare(dialog.levelKey, data.level.toLowerCase())
        compare(String(dialog.initialColor), picker.levelColor(data.level.toLowerCase()))
        dialog.setColor(data.color)
        dialog.accept()
        compare(editedSpy.count, 1)
        compare(editedSpy.signalArguments[0][0], data.result)
        compare(picker.colors, data.colors, "the picker never writes its colours")
    }

    function test_transparent_colour() {
        picker.colors = { a: "#80112233" }
        mouseClick(button("A"))
        tryCompare(picker.dialog, "opened", true)
        picker.dialog.accept()
        const text = editedSpy.signalArguments[0][0].a
        verify(/^#[0-9a-f]{8}$/.test(text), text)
        compare(text.slice(-6), "112233")
        verify(text.slice(1, 3) !== "ff", "alpha first")
    }

    function test_hiding_closes_without_edit() {
        mouseClick(button("C"))
        tryCompare(picker.dialog, "opened", true)
        picker.visible = false
        tryCompare(picker.dialog, "visible", false)
        compare(editedSpy.count, 0)
        picker.visible = true
        picker.closeDialog()
        compare(editedSpy.count, 0)
    }

    Component {
        id: lookComponent

        Window {
            property alias picker: lookPicker
            readonly property int graphicsApi: lookPicker.GraphicsInfo.api

            width: 480
            height: 120
            visible: true
            color: Theme.backgroundColor
            title: "Threshold colours"

            ThresholdColorPicker {
                id: lookPicker

                x: 20
                y: 40
                width: 440
                colors: ({ b: "#7c3aed" })
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_swatches_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_swatches(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "threshold-colors-" + data.mode + ".png"))
        const expected = { A: Theme.thresholdLevelColors.a, B: "#7c3aed", C: Theme.thresholdLevelColors.c,
                           D: Theme.thresholdLevelColors.d }
        for (const letter of ["A", "B", "C", "D"]) {
            const dot = findChild(findChild(window.picker, "thresholdColor" + letter), "thresholdSwatch")
            const p = dot.mapToItem(window.contentItem, dot.width / 2, dot.height / 2)
            const pixel = testTools.grabbedPixel(p.x, p.y)
            verify(distance(pixel, expected[letter]) <= 8, letter + " " + pixel)
        }
    }
}
