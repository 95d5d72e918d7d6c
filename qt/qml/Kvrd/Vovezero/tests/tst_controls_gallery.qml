import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero

// The gallery of the form controls: check boxes in every mark and state, text
// fields with and without the error frame, spin boxes and a scroll bar on an
// overflowing list. Offscreen it must build; the look check (Xvfb, OpenGL)
// grabs it in light and dark and samples the named items against the tokens.
TestCase {
    id: testCase
    name: "ControlsGallery"
    when: windowShown

    Component {
        id: galleryComponent

        Window {
            id: gallery
            width: 720
            height: 420
            visible: true
            color: Theme.backgroundColor
            title: "Controls gallery"

            readonly property int graphicsApi: column.GraphicsInfo.api
            readonly property alias boxes: boxRepeater
            readonly property alias disabledBoxes: disabledBoxRepeater
            readonly property alias errorField: errorField
            readonly property alias plainField: plainField
            readonly property alias spinBox: spinBox
            readonly property alias list: list

            // [text, checked, partiallyChecked]
            readonly property var marks: [["Нет", false, false], ["Частично", false, true], ["Да", true, false],
                                          ["Да и частично", true, true]]

            Column {
                id: column
                x: 16
                y: 16
                spacing: 16

                Row {
                    spacing: 24
                    Repeater {
                        id: boxRepeater
                        model: gallery.marks
                        AppCheckBox {
                            required property var modelData
                            text: modelData[0]
                            checked: modelData[1]
                            partiallyChecked: modelData[2]
                            textRenderType: Text.QtRendering
                        }
                    }
                }
                Row {
                    spacing: 24
                    enabled: false
                    Repeater {
                        id: disabledBoxRepeater
                        model: gallery.marks
                        AppCheckBox {
                            required property var modelData
                            text: modelData[0]
                            checked: modelData[1]
                            partiallyChecked: modelData[2]
                            textRenderType: Text.QtRendering
                        }
                    }
                }
                Row {
                    spacing: 24
                    AppTextField {
                        id: plainField
                        width: 180
                        numericInput: true
                        text: "12,5"
                    }
                    AppTextField {
                        id: errorField
                        width: 180
                        numericInput: true
                        text: "1,5e-"
                    }
                    AppTextField {
                        width: 180
                        placeholderText: "Название"
                    }
                }
                Row {
                    spacing: 24
                    AppSpinBox {
                        id: spinBox
                        from: 0
                        to: 1000
                        value: 250
                        locale: Qt.locale("C")
                    }
                    AppSpinBox {
                        enabled: false
                        value: 5
                        locale: Qt.locale("C")
                    }
                    ListView {
                        id: list
                        width: 200
                        height: 140
                        clip: true
                        model: 40
                        delegate: AppLabel {
                            required property int index
                            text: "Строка " + (index + 1)
                            height: 24
                        }
                        ScrollBar.vertical: AppScrollBar {}
                    }
                }
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function createGallery(mode) {
        Theme.setThemeMode(mode)
        const gallery = createTemporaryObject(galleryComponent, null)
        verify(gallery !== null)
        return gallery
    }

    function test_gallery_builds() {
        const gallery = createGallery("light")
        compare(gallery.boxes.count, 4)
        compare(gallery.disabledBoxes.count, 4)
        verify(!gallery.errorField.numericAcceptableInput)
        verify(gallery.plainField.numericAcceptableInput)
        verify(gallery.list.ScrollBar.vertical.visible)
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(gallery, item, x, y) {
        const p = item.mapToItem(gallery.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function closestIn(gallery, item, target) {
        let best = 255
        for (let y = 0; y < item.height; y += 1)
            for (let x = 0; x < item.width; x += 1)
                best = Math.min(best, distance(pixelAt(gallery, item, x + 0.5, y + 0.5), target))
        return best
    }

    function expectPixel(gallery, item, x, y, colour, what, tolerance) {
        const actual = pixelAt(gallery, item, x, y)
        verify(distance(actual, colour) <= (tolerance || 1), what + ": " + actual + " drawn, " + colour + " expected")
    }

    // A one-pixel top border, on whichever pixel row the edge's rounding puts it.
    function expectTopEdge(gallery, item, colour, what) {
        let best = 255
        for (const y of [-0.5, 0.5, 1.5])
            best = Math.min(best, distance(pixelAt(gallery, item, item.width / 2, y), colour))
        verify(best <= 2, what + ": " + colour + " not drawn on the top edge")
    }

    function test_look_controls_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_controls(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        const gallery = createGallery(row.mode)
        testTools.waitForFrame(gallery.contentItem, 5000)
        verify(gallery.graphicsApi !== GraphicsInfo.Software && gallery.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        // The canvases paint asynchronously; grab once every tick is drawn.
        wait(300)
        testTools.waitForFrame(gallery.contentItem, 5000)
        verify(testTools.grabWindow(gallery, "controls-gallery-" + row.mode + ".png"))

        const style = Theme.forDensity("normal")
        const fills = [style.panelColor, style.accentColor, style.accentColor, style.accentColor]
        const disabledFills = [style.disabledControlColor, style.borderColor, style.borderColor, style.borderColor]
        for (let i = 0; i < 4; ++i) {
            for (const [repeater, expected, off] of [[gallery.boxes, fills, false],
                                                     [gallery.disabledBoxes, disabledFills, true]]) {
                const box = findChild(repeater.itemAt(i), "box")
                const what = (off ? "disabled " : "") + gallery.marks[i][0]
                // Inside the border, in the corner that no mark reaches.
                expectPixel(gallery, box, 3.5, 3.5, expected[i], what + " fill")
                expectTopEdge(gallery, box,
                              off ? style.disabledBorderColor : i === 0 ? style.controlBorderColor : style.focusColor,
                              what + " border")
                const label = findChild(repeater.itemAt(i), "label")
                verify(closestIn(gallery, label, off ? style.disabledTextColor : style.controlTextColor) <= 8,
                       what + " label colour")
                if (i === 0)
                    expectPixel(gallery, box, box.width / 2, box.height / 2, expected[i], what + ": no mark")
                else
                    verify(closestIn(gallery, box, Theme.accentTextColor) <= 4, what + ": the mark in accentTextColor")
            }
        }
        // The tick itself: its corner point lies on both strokes.
        const tick = findChild(gallery.boxes.itemAt(2), "checkMark")
        expectPixel(gallery, tick, 0.39 * tick.width, 0.78 * tick.height - 0.5, Theme.accentTextColor, "tick corner", 24)
        // The partial bar's middle.
        const bar = findChild(gallery.boxes.itemAt(1), "partialBar")
        expectPixel(gallery, bar, bar.width / 2, bar.height / 2, Theme.accentTextColor, "partial bar")

        // The text fields' frames: the error colour on the unfinished number.
        expectTopEdge(gallery, gallery.errorField, Theme.errorColor, "error frame")
        expectTopEdge(gallery, gallery.plainField, style.controlBorderColor, "normal frame")
        expectPixel(gallery, gallery.errorField, 4, gallery.errorField.height / 2, style.panelColor, "field fill")
        verify(closestIn(gallery, gallery.plainField, style.textColor) <= 8, "field text colour")

        // The spin box: its buttons, their arrows and the frame.
        const spin = gallery.spinBox
        const up = findChild(spin, "upIndicator"), down = findChild(spin, "downIndicator")
        expectPixel(gallery, up, 3.5, 3.5, style.controlColor, "up button")
        expectPixel(gallery, down, 3.5, down.height - 3.5, style.controlColor, "down button")
        verify(closestIn(gallery, up, style.mutedTextColor) <= 16, "up arrow colour")
        verify(closestIn(gallery, down, style.mutedTextColor) <= 16, "down arrow colour")
        expectPixel(gallery, spin, 4, spin.height / 2, style.panelColor, "spin box fill")
        verify(closestIn(gallery, spin.contentItem, style.textColor) <= 8, "spin box text colour")

        // The scroll bar: the thumb at the top, the track below it.
        const scroll = gallery.list.ScrollBar.vertical
        const thumb = scroll.contentItem
        expectPixel(gallery, thumb, thumb.width / 2, thumb.height / 2, Theme.scrollThumbColor, "thumb")
        expectPixel(gallery, scroll, scroll.width / 2, scroll.height - 8, Theme.scrollTrackColor, "track")
    }
}
