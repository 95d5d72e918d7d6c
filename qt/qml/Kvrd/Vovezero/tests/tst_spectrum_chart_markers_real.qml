import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// Markers on the spectrum chart over the real analysis controller, result
// adapter and marker store of the program's own session with the results
// fixture: a harmonic marker dragged on a fixture record's spectrum is
// written to the store once and comes back after switching records. The
// look check draws a band (selected), a harmonic marker with a modulation
// and a band placement in light and dark, and the labels of a harmonic
// marker whose orders, set by "Кол-во" in the harmonic panel, lie close
// together, at two window sizes.
TestCase {
    id: testCase

    name: "SpectrumChartMarkersReal"
    when: windowShown
    visible: true
    width: 800
    height: 600

    RealProjectSession {
        id: realSession
    }

    ResultAdapter {
        id: adapter
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    BandMarkersModel {
        id: bands
    }

    HarmonicMarkersModel {
        id: harmonics
    }

    AnalysisController {
        id: controller
        resultAdapter: adapter
        markerStore: realSession
        bandModel: bands
        harmonicModel: harmonics
    }

    SpectrumChart {
        id: chart
        width: 598
        height: 400
        analysisController: controller
        points: controller.spectrumPoints
        markersEnabled: true
        previewStateEnabled: false
        bandModel: bands
        harmonicModel: harmonics
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
    }

    SignalSpy {
        id: spectrumSpy
        target: realSession.bridge
        signalName: "spectrumPreviewReady"
    }

    SignalSpy {
        id: storeSpy
        target: realSession
        signalName: "markerStateChanged"
    }

    Component {
        id: lookComponent
        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 640
            height: 440
            visible: true
            color: Theme.panelColor

            Item {
                id: lookContent

                anchors.fill: parent
            }
        }
    }

    // The chart beside the harmonic panel, as the explorer shows them.
    Component {
        id: panelLookComponent
        Window {
            property alias content: chartArea
            property alias panel: harmonicPanel
            readonly property int graphicsApi: chartArea.GraphicsInfo.api

            visible: true
            color: Theme.panelColor

            Item {
                id: chartArea

                x: 10
                y: 10
                width: parent.width - panelHost.width - 30
                height: parent.height - 20
            }

            Flickable {
                id: panelHost

                x: parent.width - width - 10
                y: 10
                width: 520
                height: parent.height - 20
                contentWidth: width
                contentHeight: harmonicPanel.implicitHeight
                clip: true

                HarmonicAnalysisPanel {
                    id: harmonicPanel

                    width: panelHost.width
                    height: implicitHeight
                    scrollViewport: panelHost
                    analysisController: controller
                    harmonicModel: harmonics
                }
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        chart.cancelBandPlacement()
        chart.parent = testCase
        chart.x = 0
        chart.y = 0
        chart.width = 598
        chart.height = 400
    }

    function replyOf(spy, id) {
        tryVerify(() => {
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === id)
                    return true
            }
            return false
        }, 30000)
        for (let i = 0; i < spy.count; ++i) {
            if (spy.signalArguments[i][0] === id)
                return spy.signalArguments[i][1]
        }
        return null
    }

    property var fixtureRows: null

    function fixtureRecords() {
        if (fixtureRows)
            return fixtureRows
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        compare(records.data.results.length, 2)
        fixtureRaw = records.data.results
        fixtureRows = records.data.results.map(row => adapter.normalize(row, "P0", true, false))
        return fixtureRows
    }

    property var fixtureRaw: null

    // The first record with the spectrum the bridge computes from its
    // recording, as the explorer shows a record.
    function showComputedSpectrum() {
        const rows = fixtureRecords()
        controller.setRecord(rows[0])
        const id = realSession.bridge.requestSpectrumPreview(fixtureRaw[0], { channel: 0,
                                                              maxPoints: controller.spectrumPointBudget })
        const spectrum = replyOf(spectrumSpy, id)
        verify(spectrum.ok, JSON.stringify(spectrum))
        controller.applySpectrumPreview(spectrum.data.frequencies.map((x, i) => ({ x: x, y: spectrum.data.amplitudes[i] })),
                                        spectrum.data)
        tryVerify(() => chart.pointCount > 100, 5000, "points " + chart.pointCount)
        tryVerify(() => chart.maximumX > chart.minimumX)
    }

    function showRecord(record) {
        controller.setRecord(record)
        controller.useEmbeddedSpectrum(record.spectrumPoints)
        tryVerify(() => chart.pointCount > 1)
        tryVerify(() => chart.maximumX > chart.minimumX)
    }

    function middleY() {
        return chart.plotTop + chart.plotHeight / 2
    }

    function test_harmonic_drag_reaches_the_store() {
        const rows = fixtureRecords()
        showRecord(rows[0])
        const points = controller.spectrumPoints
        verify(points.length > 4)
        const target = points[points.length - 1].x
        const index = controller.addHarmonic(points[1].x, false)
        verify(index >= 0)
        const layer = chart.ordinaryHarmonicMarkers
        // Placed on the nearest peak; the drag below is not snapped again.
        const placed = harmonics.get(index).frequency
        harmonics.setProperty(index, "snapToMaximum", false)
        tryVerify(() => layer.lines.length > 0 && layer.lines[0].frequency === placed)
        storeSpy.clear()
        const y = middleY()
        mousePress(chart, chart.frequencyToPixel(placed), y)
        verify(layer.dragLine !== null)
        mouseMove(chart, (chart.frequencyToPixel(placed) + chart.frequencyToPixel(target)) / 2, y, -1, Qt.LeftButton)
        mouseMove(chart, chart.frequencyToPixel(target), y, -1, Qt.LeftButton)
        compare(storeSpy.count, 0)
        mouseRelease(chart, chart.frequencyToPixel(target), y)
        compare(harmonics.get(0).frequency, target)
        compare(storeSpy.count, 1)
        const stored = storeSpy.signalArguments[0][2]
        verify(JSON.stringify(stored).indexOf(String(target)) >= 0, JSON.stringify(stored))

        // Another record has no marker; the first brings it back.
        showRecord(rows[1])
        compare(harmonics.count, 0)
        tryVerify(() => layer.lines.length === 0)
        showRecord(rows[0])
        compare(harmonics.count, 1)
        compare(harmonics.get(0).frequency, target)
        tryVerify(() => layer.lines.length > 0 && layer.lines[0].frequency === target)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function blend(colour, alpha, over) {
        const c = Qt.color(colour), o = Qt.color(over)
        return Qt.rgba(c.r * alpha + o.r * (1 - alpha), c.g * alpha + o.g * (1 - alpha),
                       c.b * alpha + o.b * (1 - alpha), 1)
    }

    function pixelAt(window, x, y) {
        const p = chart.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
    }

    // The nearest of the pixels in a row around x to the colour.
    function nearestInRow(window, x, y, colour) {
        return nearestAround(window, x, y, colour, 2, 0)
    }

    // The nearest to the colour of the pixels around (x, y): grid lines and
    // dash gaps cover some of them, never all.
    function nearestAround(window, x, y, colour, rx, ry) {
        let best = 255
        for (let dy = -ry; dy <= ry; ++dy) {
            for (let dx = -rx; dx <= rx; ++dx)
                best = Math.min(best, distance(pixelAt(window, x + dx, y + dy), colour))
        }
        return best
    }

    function test_look_markers_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_markers(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const rows = fixtureRecords()
        const window = createTemporaryObject(lookComponent, testCase)
        chart.parent = window.content
        chart.x = 10
        chart.y = 10
        showRecord(rows[0])
        controller.clearMarkers("band")
        controller.clearMarkers("harmonic")
        const low = chart.minimumX, high = chart.maximumX, span = high - low
        const added = controller.addBandRange(low + span * 0.15, low + span * 0.35)
        verify(added >= 0, controller.statusMessage + " " + low + " " + high + " " + bands.count)
        const index = controller.addHarmonic(low + span * 0.5, false)
        verify(index >= 0)
        controller.selectMarker("band", 0)
        harmonics.setOrders(index, [1, 2])
        harmonics.storeModulations(index, [{ modulationUuid: "m1", harmonicOrder: 1, frequency: span * 0.06,
                                             count: 1, lineWidth: 1, colorValue: "#d04000", label: "",
                                             labelVisible: true, markerVisible: true }])
        chart.beginBandPlacement(low + span * 0.7)
        chart.bandCreationArea.currentX = chart.frequencyToPixel(low + span * 0.85) - chart.plotLeft
        const layer = chart.ordinaryHarmonicMarkers
        tryVerify(() => layer.lines.length === 4)
        testTools.waitForFrame(window.contentItem, 5000)
        wait(100)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "spectrum-markers-" + data.mode + ".png"))
        const background = chart.color
        const band = chart.ordinaryBandMarkers.itemAt(0).marker
        const bandColour = band.markerColor
        verify(band.selected)
        // The selected band's fill at 0.18, away from the curve and labels.
        const fillX = band.x + band.width * 0.5
        const fillY = chart.plotTop + chart.plotHeight * 0.35
        const expectedFill = blend(bandColour, 0.18, background)
        verify(nearestAround(window, fillX, fillY, expectedFill, 4, 4) <= 8, "band fill at 0.18")
        // Not the unselected opacity.
        verify(nearestAround(window, fillX, fillY, blend(bandColour, 0.1, background), 4, 4) > 8, "unselected fill")
        // Both edge lines in the band's colour.
        verify(nearestAround(window, band.x + 0.5, fillY, bandColour, 2, 5) <= 40, "left edge")
        verify(nearestAround(window, band.x + band.width - 0.5, fillY, bandColour, 2, 5) <= 40, "right edge")
        // The order lines in the marker's colour.
        const harmonicColour = harmonics.get(index).colorValue
        for (const order of [1, 2]) {
            const x = chart.frequencyToPixel(harmonics.get(index).frequency * order)
            if (x <= chart.plotLeft + chart.plotWidth) {
                // A one-pixel line off the pixel grid splits between two
                // columns: the stronger holds at least 40 % of it.
                const full = blend(harmonicColour, order === 1 ? 0.95 : 0.7, background)
                const reach = distance(full, background)
                const best = nearestAround(window, x, fillY, full, 2, 5)
                verify(best <= reach * 0.6, "order " + order + ": " + best + " of " + reach)
            }
        }
        // The placement preview in the selection colour, its dashed edge in the primary colour.
        const preview = chart.bandPreview
        verify(preview.visible && preview.width > 10)
        const selection = chart.applicationStyle.chartPrimarySelectionColor
        const previewColour = blend(Qt.rgba(selection.r, selection.g, selection.b, 1), selection.a, background)
        verify(nearestAround(window, preview.x + preview.width / 2, fillY, previewColour, 4, 4) <= 8, "preview fill")
        // Dashes 8 on, 2 off: most rows of the edge carry the line, some not
        // (40 rows about the middle, clear of the legend over the top corner).
        const primary = chart.applicationStyle.chartPrimaryColor
        const edgeReach = distance(primary, previewColour)
        let dashed = 0
        const firstRow = Math.round(chart.plotTop + chart.plotHeight / 2 - 20)
        for (let y = firstRow; y < firstRow + 40; ++y) {
            if (nearestInRow(window, preview.x + preview.width - 0.5, y, primary) <= edgeReach * 0.6)
                ++dashed
        }
        verify(dashed >= 20 && dashed < 40, "dashed edge " + dashed)
    }

    function test_look_harmonic_labels_data() {
        const rows = []
        for (const mode of ["light", "dark"]) {
            rows.push({ tag: mode + " 1100x720", mode: mode, width: 1100, height: 720 })
            rows.push({ tag: mode + " 1920x1080", mode: mode, width: 1920, height: 1080 })
        }
        return rows
    }

    // A marker typed into the harmonic panel low on the spectrum, then three
    // lines above the fundamental by its "Кол-во": the labels of the orders
    // that would overlap an earlier one give way, and a pointer on such a
    // line shows its label.
    function test_look_harmonic_labels(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(panelLookComponent, testCase, { width: data.width, height: data.height })
        chart.parent = window.content
        chart.width = Qt.binding(() => window.content.width)
        chart.height = Qt.binding(() => window.content.height)
        // A window of the X server takes keys once it is active.
        window.requestActivate()
        tryCompare(window, "active", true)
        showComputedSpectrum()
        controller.clearMarkers("band")
        controller.clearMarkers("harmonic")
        tryVerify(() => chart.width === window.content.width && chart.plotWidth > 0)
        const panel = window.panel
        const add = findChild(panel, "addHarmonicButton")
        tryVerify(() => add.enabled && add.width > 0 && add.height > 0, 5000, "«Добавить по максимуму» enabled")
        testTools.waitForFrame(window.contentItem, 5000)
        mouseClick(add)
        compare(harmonics.count, 1)
        const row = () => {
            const repeater = findChild(panel, "harmonicRowRepeater")
            for (let i = 0; repeater && i < repeater.count; ++i) {
                const item = repeater.itemAt(i)
                if (item && findChild(item, "harmonicFrequencyField"))
                    return item
            }
            return null
        }
        tryVerify(() => !findChild(panel, "rowRefresh").running && row() !== null, 5000, "the marker's row")
        // A fundamental on a spectrum line a few pixels into the plot, so
        // that its orders lie closer together than their labels are wide.
        const points = controller.spectrumPoints
        const wanted = chart.minimumX + (chart.maximumX - chart.minimumX) * 0.012
        let base = NaN
        for (const point of points) {
            if (point.x > 0 && (!isFinite(base) || Math.abs(point.x - wanted) < Math.abs(base - wanted)))
                base = point.x
        }
        verify(isFinite(base) && chart.frequencyToPixel(4 * base) < chart.plotLeft + chart.plotWidth * 0.2,
               "a line low on the spectrum: " + base)
        // The field takes three decimals, with a decimal comma.
        const typed = base.toFixed(3)
        typeInto(findChild(row(), "harmonicFrequencyField"), typed.replace(".", ","))
        tryVerify(() => Math.abs(harmonics.get(0).frequency - Number(typed)) < 1e-6, 5000,
                  "fundamental " + harmonics.get(0).frequency + " for " + typed)
        typeInto(findChild(row(), "superharmonicCountField"), "3")
        const layer = chart.ordinaryHarmonicMarkers
        tryVerify(() => layer.lines.length === 4, 5000, "lines " + layer.lines.length)
        compare(layer.lines.map(line => line.label), ["H1", "H1 ×2", "H1 ×3", "H1 ×4"])
        // The row typed in is the selected marker: every order is labelled.
        tryCompare(layer, "selectedIndex", 0)
        const labels = () => {
            const items = []
            const visit = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    if (item.children[i].objectName === "harmonicLabel")
                        items.push(item.children[i])
                    visit(item.children[i])
                }
            }
            visit(layer.staticSurface)
            return items.sort((a, b) => a.drawingIndex - b.drawingIndex)
        }
        tryVerify(() => labels().length === 4, 5000, "labels " + labels().length)
        testTools.waitForFrame(window.contentItem, 5000)
        wait(100)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const file = "harmonic-labels-" + data.tag.replace(/ /g, "-")
        verify(testTools.grabWindow(window, file + ".png"))
        const apart = list => {
            for (let i = 0; i < list.length; ++i) {
                for (let j = i + 1; j < list.length; ++j)
                    verify(list[i].x + list[i].width <= list[j].x || list[j].x + list[j].width <= list[i].x,
                           list[i].text + " over " + list[j].text)
            }
        }
        const shown = labels().filter(item => item.visible)
        const hidden = labels().filter(item => !item.visible)
        compare(shown[0].text, "H1")
        verify(hidden.length > 0, "close orders give way")
        apart(shown)
        // The first label in the marker's colour on the chart.
        const colour = harmonics.get(0).colorValue
        const first = shown[0].mapToItem(chart, 0, 0)
        verify(nearestAround(window, first.x + shown[0].width / 2, first.y + shown[0].height / 2, colour,
                             Math.floor(shown[0].width / 2), 3) <= 60, "the label in the marker's colour")

        // On the line of a label that gave way, that label shows.
        const quiet = hidden[0]
        const order = layer.staticDrawing[quiet.drawingIndex].source.order
        mouseMove(chart, chart.frequencyToPixel(harmonics.get(0).frequency * order), middleY())
        tryVerify(() => quiet.visible, 3000, quiet.text + " on hover")
        apart(labels().filter(item => item.visible))
        testTools.waitForFrame(window.contentItem, 5000)
        wait(100)
        verify(testTools.grabWindow(window, file + "-hover.png"))
        const at = quiet.mapToItem(chart, 0, 0)
        verify(nearestAround(window, at.x + quiet.width / 2, at.y + quiet.height / 2, colour,
                             Math.floor(quiet.width / 2), 3) <= 60, "the hovered label in the marker's colour")
        mouseMove(chart, chart.plotLeft + chart.plotWidth - 2, middleY())
        tryVerify(() => !quiet.visible, 3000)
    }

    function typeInto(field, keys) {
        verify(field)
        mouseClick(field)
        tryVerify(() => field.activeFocus, 3000, "the field takes the keys")
        field.selectAll()
        for (const ch of keys)
            keyClick(ch)
        keyClick(Qt.Key_Return)
    }
}
