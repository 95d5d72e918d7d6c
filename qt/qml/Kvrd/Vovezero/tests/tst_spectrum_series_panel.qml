import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token

// The spectrum series panel over the analysis controller's fake: the count,
// the primary card, the comparison rows with their exceedance lines and
// colours, the removal switch and the empty text; the look in light and dark.
TestCase {
    id: testCase

    name: "SpectrumSeriesPanel"
    when: windowShown
    visible: true
    width: 480
    height: 640

    FakeAnalysisController {
        id: fake
    }

    Component {
        id: panelComponent

        SpectrumSeriesPanel {
            x: 10
            y: 10
            width: 320
            height: 520
        }
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    function init() {
        failOnWarning(/.*/)
        fake.reset()
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function makePanel(properties) {
        const panel = createTemporaryObject(panelComponent, testCase, properties || {})
        verify(panel)
        testTools.waitForFrame(panel)
        return panel
    }

    function rowAt(panel, index) {
        const list = part(panel, "spectraList")
        list.positionViewAtIndex(index, ListView.Contain)
        const row = list.itemAtIndex(index)
        verify(row, "row " + index)
        return row
    }

    function entry(fields) {
        return Object.assign({ key: "k", label: "Спектр", fileName: "a.wav", color: "#22C55E", visible: true,
                               hasExceedance: false }, fields)
    }

    function test_without_controller() {
        const panel = makePanel()
        compare(panel.visibleSeriesCount, 0)
        compare(part(panel, "seriesCount").text, "0")
        verify(!part(panel, "primaryCard").visible)
        verify(part(panel, "emptyText").visible)
        compare(part(panel, "emptyText").text, "Дополнительные спектры пока не добавлены")
        verify(!part(panel, "clearComparison").visible)
        compare(panel.primaryLabel(), "Основной спектр")
        compare(panel.primaryFileName(), "")
        verify(Qt.colorEqual(panel.primaryColor, panel.applicationStyle.chartPrimaryColor))
    }

    function test_record_alone() {
        fake.selectedRecord = { label: "P0 · 12:00", recordFileName: "rec.wav" }
        const panel = makePanel({ analysisController: fake })
        compare(part(panel, "seriesCount").text, "1")
        verify(part(panel, "primaryCard").visible)
        compare(part(panel, "primaryLabel").text, "P0 · 12:00")
        compare(part(panel, "primaryFileName").text, "rec.wav")
        const clear = part(panel, "clearComparison")
        verify(clear.visible)
        verify(!clear.enabled)
        verify(part(panel, "emptyText").visible)
    }

    // Hidden spectra still count; the entries' texts and the actions reach
    // the controller with the row's index.
    function test_comparison_rows() {
        fake.selectedRecord = { label: "P0" }
        fake.comparisonSpectra = [entry({ key: "a", label: "A" }), entry({ key: "b", label: "B", visible: false })]
        const panel = makePanel({ analysisController: fake })
        compare(part(panel, "seriesCount").text, "3")
        verify(!part(panel, "emptyText").visible)
        const second = rowAt(panel, 1)
        compare(part(second, "spectrumLabel").text, "B")
        compare(part(second, "spectrumFileName").text, "a.wav")
        compare(part(second, "spectrumVisibility").checked, false)
        mouseClick(part(second, "spectrumVisibility"))
        compare(fake.answers.callsOf("setComparisonSpectrumVisible").map(call => call.args), [[1, true]])
        // The controller replaced the list: the rows are made again.
        compare(part(rowAt(panel, 1), "spectrumVisibility").checked, true)
        part(rowAt(panel, 1), "spectrumColorSelector").colorSelected(Qt.color("#DC2626"))
        compare(fake.comparisonSpectra[1].color, "#dc2626")
        mouseClick(part(rowAt(panel, 0), "spectrumRemove"))
        compare(fake.answers.callsOf("removeComparisonSpectrum").map(call => call.args), [[0]])
        compare(part(panel, "seriesCount").text, "2")
        const clear = part(panel, "clearComparison")
        verify(clear.enabled)
        mouseClick(clear)
        compare(fake.answers.callsOf("clearComparisonSpectra").map(call => call.args), [[true]])
        verify(part(panel, "emptyText").visible)
    }

    // Only false hides a spectrum (the controller's rule): a box over an
    // entry without the field would otherwise show it hidden while it is
    // drawn, and its click would ask for no change.
    function test_visibility_box_data() {
        return [
            { tag: "visible", fields: { visible: true }, checked: true },
            { tag: "hidden", fields: { visible: false }, checked: false },
            { tag: "no field", fields: {}, checked: true }
        ]
    }

    function test_visibility_box(data) {
        const shown = entry({})
        delete shown.visible
        fake.comparisonSpectra = [Object.assign(shown, data.fields)]
        const panel = makePanel({ analysisController: fake })
        const box = part(rowAt(panel, 0), "spectrumVisibility")
        compare(box.checked, data.checked)
        mouseClick(box)
        compare(fake.answers.callsOf("setComparisonSpectrumVisible").map(call => call.args), [[0, !data.checked]])
    }

    function test_primary_writes() {
        fake.selectedRecord = { label: "P0" }
        const panel = makePanel({ analysisController: fake })
        const box = part(panel, "primaryVisibility")
        verify(box.checked)
        mouseClick(box)
        compare(fake.primarySpectrumVisible, false)
        part(panel, "primaryColorSelector").colorSelected(Qt.color("#F59E0B"))
        // Written as a colour text.
        compare(fake.primarySpectrumColor, "#f59e0b")
        compare(typeof fake.primarySpectrumColor, "string")
        verify(Qt.colorEqual(panel.primaryColor, "#F59E0B"))
    }

    function test_exceedance_line_data() {
        return [
            { tag: "both", rms: 1.23456, threshold: 1, text: "СКЗ 1.235 > 1.000" },
            { tag: "unknown rms", rms: NaN, threshold: 0.5, text: "СКЗ - > 0.500" },
            { tag: "no values", text: "СКЗ - > -" }
        ]
    }

    function test_exceedance_line(data) {
        fake.comparisonSpectra = [entry({ hasExceedance: true, rmsValue: data.rms,
                                          exceedanceThreshold: data.threshold })]
        const panel = makePanel({ analysisController: fake })
        const line = part(rowAt(panel, 0), "spectrumExceedance")
        verify(line.visible)
        compare(line.text, data.text)
    }

    function test_removal_disabled() {
        fake.comparisonRemovalEnabled = false
        fake.selectedRecord = { label: "P0" }
        fake.comparisonSpectra = [entry({ key: "a" })]
        const panel = makePanel({ analysisController: fake })
        const row = rowAt(panel, 0)
        verify(!part(row, "spectrumRemove").visible)
        verify(!part(panel, "clearComparison").visible)
        verify(part(row, "spectrumVisibility").enabled)
        mouseClick(part(row, "spectrumVisibility"))
        compare(fake.answers.callsOf("setComparisonSpectrumVisible").length, 1)
        part(rowAt(panel, 0), "spectrumColorSelector").colorSelected(Qt.color("#DC2626"))
        compare(fake.answers.callsOf("setComparisonSpectrumColor").length, 1)
    }

    function test_card_colours_data() {
        return [
            { tag: "no exceedance", exceedance: false, priority: 3, height: 58, primaryHeight: 54,
              fill: "panelAlternativeColor", border: "disabledBorderColor" },
            { tag: "warning", exceedance: true, priority: 1, height: 72, primaryHeight: 68,
              fill: "warningSurfaceColor", border: "#F97316" },
            { tag: "error", exceedance: true, priority: 2, height: 72, primaryHeight: 68,
              fill: "errorSurfaceColor", border: "#F97316" },
            { tag: "no own colour", exceedance: true, priority: 2, colour: "", height: 72, primaryHeight: 68,
              fill: "errorSurfaceColor", border: "chartExceedanceColor" }
        ]
    }

    function test_card_colours(data) {
        const colour = data.colour !== undefined ? data.colour : "#F97316"
        fake.selectedRecord = { label: "P0" }
        fake.pointHasExceedance = data.exceedance
        fake.pointStatePriority = data.priority
        fake.spectrumExceedanceColor = colour
        fake.comparisonSpectra = [entry({ hasExceedance: data.exceedance, statePriority: data.priority,
                                          exceedanceColor: colour })]
        const panel = makePanel({ analysisController: fake })
        const s = panel.applicationStyle
        const row = rowAt(panel, 0)
        const card = part(panel, "primaryCard")
        compare(row.height, data.height)
        compare(card.height, data.primaryHeight)
        compare(Token.name(row.color), Token.resolve(Theme, s, data.fill))
        compare(Token.name(row.border.color), Token.resolve(Theme, s, data.border))
        compare(Token.name(card.color), Token.resolve(Theme, s, data.fill))
        compare(Token.name(card.border.color), Token.resolve(Theme, s, data.border))
        compare(part(card, "primaryExceedance").visible, data.exceedance)
    }

    // Names and file names from the project are shown as they stand and
    // fetch nothing.
    function test_markup_literal() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const image = "<img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        fake.selectedRecord = { label: image, recordFileName: "<b>" + image }
        fake.comparisonSpectra = [entry({ label: image, fileName: image })]
        const panel = makePanel({ analysisController: fake })
        compare(part(panel, "primaryLabel").text, image)
        compare(part(panel, "primaryFileName").text, "<b>" + image)
        const row = rowAt(panel, 0)
        compare(part(row, "spectrumLabel").text, image)
        compare(part(row, "spectrumFileName").textFormat, Text.PlainText)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 700
            height: 460
            visible: true
            color: Theme.backgroundColor
            title: "Spectrum series"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function near(window, item, x, y, expected, what) {
        const p = item.mapToItem(window.contentItem, x, y)
        const sample = testTools.grabbedPixel(p.x, p.y)
        verify(distance(sample, expected) <= 12, what + ": " + sample + " against " + Token.name(expected))
    }

    // A one-pixel line at a position that may fall between two pixel rows
    // (or columns): the closer of the pixels on either side.
    function nearLine(window, item, x, y, vertical, expected, what) {
        let best = ""
        let bestDistance = 256
        for (const offset of [-0.5, 0, 0.5]) {
            const p = item.mapToItem(window.contentItem, vertical ? x + offset : x, vertical ? y : y + offset)
            const sample = testTools.grabbedPixel(p.x, p.y)
            if (distance(sample, expected) < bestDistance) {
                bestDistance = distance(sample, expected)
                best = sample
            }
        }
        verify(bestDistance <= 12, what + ": " + best + " against " + Token.name(expected))
    }

    function lookWindow(mode) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        return window
    }

    function test_look_panel_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A panel with a warning primary card, an error, a warning and a plain
    // comparison row, beside an empty panel without a controller.
    function test_look_panel(data) {
        const window = lookWindow(data.mode)
        fake.selectedRecord = { label: "P0 · 12:00", recordFileName: "record_2026.wav" }
        fake.pointHasExceedance = true
        fake.pointStatePriority = 1
        fake.pointRmsValue = 2.5
        fake.spectrumExceedanceThreshold = 2
        fake.spectrumExceedanceColor = "#F59E0B"
        fake.comparisonSpectra = [
            entry({ key: "a", label: "P1 · 12:10", hasExceedance: true, statePriority: 2, rmsValue: 4,
                    exceedanceThreshold: 2, exceedanceColor: "#DC2626", color: "#2563EB" }),
            entry({ key: "b", label: "P1 · 12:20", hasExceedance: true, statePriority: 1, rmsValue: NaN,
                    exceedanceThreshold: 2, exceedanceColor: "" }),
            entry({ key: "c", label: "P1 · 12:30", visible: false })
        ]
        const panel = createTemporaryObject(panelComponent, window.content, { x: 10, y: 10, width: 330, height: 440,
                                                                             analysisController: fake })
        const empty = createTemporaryObject(panelComponent, window.content, { x: 360, y: 10, width: 330, height: 220 })
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "spectrum-series-" + data.mode + ".png"))
        const s = panel.applicationStyle
        const card = part(panel, "primaryCard")
        near(window, card, card.width - 8, card.height / 2, s.warningSurfaceColor, "warning card")
        nearLine(window, card, card.width / 2, 0.5, false, "#F59E0B", "card border")
        const rows = [0, 1, 2].map(i => rowAt(panel, i))
        near(window, rows[0], rows[0].width - 50, rows[0].height / 2, s.errorSurfaceColor, "error row")
        nearLine(window, rows[0], rows[0].width / 2, 0.5, false, "#DC2626", "error row border")
        near(window, rows[1], rows[1].width - 50, rows[1].height / 2, s.warningSurfaceColor, "warning row")
        nearLine(window, rows[1], rows[1].width / 2, 0.5, false, s.chartExceedanceColor, "default exceedance border")
        near(window, rows[2], rows[2].width - 50, rows[2].height / 2, s.panelAlternativeColor, "plain row")
        near(window, part(rows[0], "colorFace"), 11, 11, "#2563EB", "row colour")
        near(window, empty, 5, empty.height / 2, s.panelColor, "empty panel")
        const text = part(empty, "emptyText")
        verify(text.visible)
        let inked = false
        for (let x = 0; x < text.width && !inked; x += 1) {
            for (let y = 0; y < text.height && !inked; y += 1) {
                const p = text.mapToItem(window.contentItem, x, y)
                inked = distance(testTools.grabbedPixel(p.x, p.y), s.borderColor) <= 24
            }
        }
        verify(inked, "the empty text is drawn in the border colour")
    }
}
