import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The cascade display hosted by the real spectrum chart over the real
// analysis controller, result adapter and session with the results fixture:
// a record's spectrum and a compared record's make two planes in rank order,
// a zoom window kept by the chart comes back in a new cascade after leaving
// and re-entering the mode, and the cursor marker's state reaches the
// project's marker file and comes back after reopening the project.
TestCase {
    id: testCase

    name: "SpectrumCascadeReal"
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

    AnalysisController {
        id: controller
        resultAdapter: adapter
        markerStore: realSession
    }

    SpectrumChart {
        id: chart
        width: 598
        height: 400
        analysisController: controller
        points: controller.spectrumPoints
    }

    SignalSpy {
        id: recordsSpy
        target: realSession.bridge
        signalName: "recordsReady"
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

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        chart.comparisonMode = "overlay"
        chart.spectrumLegend.expanded = false
        chart.width = 598
        Theme.uiScale = 1
        chart.parent = testCase
        Theme.setThemeMode("light")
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

    // The fixture's first record of "P0" as the primary spectrum and its
    // second one compared; answers both.
    function showTwoRecords() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const rows = records.data.results
        compare(rows.length, 2)
        const first = adapter.normalize(rows[0], "P0", true, false)
        const details = realSession.bridge.loadComparisonDetails(rows[1])
        verify(details.ok, JSON.stringify(details))
        const raw = details.data.results !== undefined ? details.data.results[0] : details.data
        showRecords(first, raw)
        return { first: first, raw: raw }
    }

    // The record's remembered comparison session may bring the compared one back.
    function showRecords(first, raw) {
        controller.setRecord(first)
        controller.useEmbeddedSpectrum(first.spectrumPoints)
        if (controller.comparisonSpectra.length === 0)
            verify(controller.addComparisonResult(raw, "P0"))
        compare(controller.comparisonSpectra.length, 1)
    }

    function entry(map, key) {
        return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined
    }

    function test_two_records_and_the_kept_window() {
        showTwoRecords()
        const comparedKey = chart.comparisonSpectra[0].key

        chart.comparisonMode = "isometry"
        verify(chart.cascadeVisible)
        let cascade = chart.cascadeLoader.item
        verify(cascade && cascade.objectName === "spectrumCascade")
        tryVerify(() => cascade.series.length === 2 && cascade.drawingSeries.length === 2, 5000)
        const keys = cascade.series.map(entry => entry.key)
        compare(keys.slice().sort(), ["comparison:" + comparedKey, "primary:" + controller.currentRecordKey].sort())
        const ranks = keys.map(key => controller.comparisonOrderRank(key.slice(key.indexOf(":") + 1)))
        verify(ranks[0] <= ranks[1], JSON.stringify(ranks))
        compare(cascade.selectedKey, "primary:" + controller.currentRecordKey)

        // A wheel notch over the middle of the front plane zooms; the chart keeps the window.
        const base = cascade.canvas.position(cascade.viewMinimumFrequency, cascade.viewMinimumAmplitude, 0)
        cascade.zoomAt(base.x + cascade.canvas.graphWidth / 2, 0, 120, 0)
        const kept = chart.cascadeViewport
        verify(kept !== null)
        fuzzyCompare(kept.x1 - kept.x0, 0.8 * (cascade.maximumFrequency - cascade.minimumFrequency), 1e-6)

        chart.comparisonMode = "overlay"
        compare(chart.cascadeLoader.item, null)
        chart.comparisonMode = "isometry"
        cascade = chart.cascadeLoader.item
        verify(cascade)
        tryVerify(() => cascade.dataRebuildCount > 0, 5000)
        compare(cascade.viewMinimumFrequency, kept.x0)
        compare(cascade.viewMaximumFrequency, kept.x1)
        compare(cascade.viewMinimumAmplitude, kept.y0)
        compare(cascade.viewMaximumAmplitude, kept.y1)
    }

    // The legend opened by its toggle before the cascade is shown: the
    // cascade keeps the legend's room as the chart is resized, the scale
    // changes and the legend closes, with no binding loop (any warning fails).
    function test_cascade_beside_the_open_legend() {
        showTwoRecords()
        const legend = chart.spectrumLegend
        const toggle = findChild(legend, "spectrumLegendToggle")
        verify(toggle)
        mouseClick(toggle)
        tryVerify(() => legend.expanded)
        chart.comparisonMode = "isometry"
        const cascade = chart.cascadeLoader.item
        verify(cascade && cascade.objectName === "spectrumCascade")
        compare(cascade.legendInset, legend.width + 8)
        chart.width = 760
        compare(cascade.legendInset, legend.width + 8)
        Theme.uiScale = 1.5
        compare(cascade.legendInset, legend.width + 8)
        mouseClick(toggle)
        tryVerify(() => !legend.expanded)
        compare(cascade.legendInset, 0)
    }

    // Placed by value, coloured from the toolbar: the state lands in the
    // group "cascade" of the marker file under the recording key, with the
    // colour as text, and a new cascade takes it after reopening.
    function test_marker_state_through_the_session() {
        const shown = showTwoRecords()
        realSession.saveMarkersEnabled = true
        chart.comparisonMode = "isometry"
        let cascade = chart.cascadeLoader.item
        verify(cascade)
        tryVerify(() => cascade.series.length === 2, 5000)
        const key = controller.currentRecordKey
        verify(key.length > 0)
        const points = cascade.series[cascade.selectedSeriesIndex].rawPoints
        const frequency = Number(points[Math.floor(points.length / 3)].x)
        verify(cascade.placeCursorAtFrequency(String(frequency)))
        const toolbar = chart.cascadeToolbar.item
        verify(toolbar)
        const selector = findChild(toolbar, "cascadeMarkerColorSelector")
        verify(selector)
        selector.colorSelected(Qt.color("#DC2626"))
        const expected = { enabled: true, placed: true, frequency: frequency, fixed: true, color: "#dc2626" }
        compare(entry(controller.cascadeMarkersByRecord, key), expected)
        tryVerify(() => entry(realSession.markerStates("cascade"), key) !== undefined)
        compare(entry(realSession.markerStates("cascade"), key), expected)

        verify(realSession.flushMarkers())
        const projectPath = String(realSession.filePath)
        const file = TestFiles.read(projectPath.slice(0, projectPath.lastIndexOf(".")) + ".markers.json")
        verify(file.exists, projectPath)
        const stored = JSON.parse(file.text)
        compare(entry(stored.states.cascade, key), expected)

        chart.comparisonMode = "overlay"
        realSession.closeProject()
        verify(realSession.openProject(TestFiles.url(projectPath)), realSession.errorMessage)
        tryVerify(() => entry(controller.cascadeMarkersByRecord, key) !== undefined)
        compare(entry(controller.cascadeMarkersByRecord, key), expected)
        showRecords(shown.first, shown.raw)
        compare(controller.currentRecordKey, key)
        chart.comparisonMode = "isometry"
        cascade = chart.cascadeLoader.item
        verify(cascade)
        tryVerify(() => cascade.series.length === 2, 5000)
        verify(cascade.cursorPlaced)
        compare(cascade.cursorFrequency, frequency)
        compare(cascade.cursorMarkerColor, Qt.color("#dc2626"))
        chart.comparisonMode = "overlay"
    }

    function test_look_amplitude_title_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The compared record's plane active: "… · спектр 2" left of the tick
    // labels of the fixture's amplitudes, none over another.
    function test_look_amplitude_title(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        chart.parent = window.content
        showTwoRecords()
        chart.comparisonMode = "isometry"
        const cascade = chart.cascadeLoader.item
        tryVerify(() => cascade && cascade.series.length === 2 && cascade.drawingSeries.length === 2, 5000)
        controller.activeMarkerSpectrumKey = chart.comparisonSpectra[0].key
        const title = findChild(cascade, "cascadeYTitle")
        tryVerify(() => title.text.endsWith(" · спектр 2"), 5000, title.text)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(window, "spectrum-cascade-title-" + data.mode + ".png"))
        let left = Infinity
        for (let k = 0; k < 5; ++k)
            left = Math.min(left, findChild(cascade, "cascadeAmplitudeTick" + k).x)
        verify(title.x >= 0 && title.x + title.height <= left, "title " + title.x + " + " + title.height + ", labels from " + left)
    }
}
