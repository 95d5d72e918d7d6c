import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The comparison pane inside the graphs panel, over the program's own
// session (a project made by its editor) with the real analysis controllers
// and a preview adapter double that the test answers by request id: stored
// spectra shown at once and the others loaded one by one, suspension,
// loading failures with their texts and retry, the spectrum limit, primary
// removal, plot mode, the axis titles and the snapshot.
TestCase {
    id: testCase
    name: "ComparisonPane"
    width: 900
    height: 600
    visible: true
    when: windowShown

    // Shadows the root-context fake for the components created here.
    RealProjectSession {
        id: projectSession
    }

    FakeResultAdapter {
        id: results
    }

    FakePreviewAdapter {
        id: previews
    }

    Component {
        id: explorerComponent
        AnalysisController {
            resultAdapter: results
        }
    }

    Component {
        id: panelComponent
        SpectrumWorkspaceView {
            width: 800
            height: 500
            resultAdapter: results
            kvrdAdapter: previews
        }
    }

    Component {
        id: plotPaneComponent
        SpectrumComparisonPane {
            width: 600
            height: 400
            comparisonMode: false
        }
    }

    property int projects: 0
    property var explorer: null
    property var view: null

    function init() {
        failOnWarning(/.*/)
        previews.reset()
        results.calls = []
        ++projects
        const folder = TestFiles.folder + "/pane-" + projects
        verify(TestFiles.write(folder + "/keep", ""))
        projectSession.closeProject()
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        explorer = createTemporaryObject(explorerComponent, testCase)
    }

    function sidecar() {
        return String(projectSession.filePath).replace(/\.[^./]*$/, "") + ".spectra.json"
    }

    function points(scale, count) {
        const list = []
        for (let i = 0; i < (count === undefined ? 6 : count); ++i)
            list.push({ x: i * 10, y: scale * (1 + (i % 3)) })
        return list
    }

    function shown(key, scale) {
        return { key: key, pointName: "Точка " + key, spectrumPoints: points(scale) }
    }

    function waiting(key) {
        return { key: key, pointName: "Точка " + key, spectrumPoints: [],
                 rawResult: { key: key, pointUUID: "{p-" + key + "}", recordOptions: { fileName: key + ".wav" } } }
    }

    // A panel restored with one session of these records.
    function panelWith(records, extra) {
        const state = { records: records }
        for (const name in extra)
            state[name] = extra[name]
        verify(TestFiles.write(sidecar(), JSON.stringify({
            version: 1, nextId: 2, activeId: "comparison-1",
            comparisons: [{ id: "comparison-1", title: "Сравнение 1", separate: false, state: state,
                            returnToWorkspaceOnClose: false, geometry: null }] })))
        view = createTemporaryObject(panelComponent, testCase, { analysis: explorer })
        verify(view)
        compare(view.sessions.length, 1)
        compare(view.activeId, "comparison-1")
        return view.sessions[0].pane
    }

    function shownKeys(pane) {
        return pane.localAnalysis.comparisonSpectra.map(entry => entry.key)
    }

    function test_stored_spectra_at_once_others_one_by_one() {
        const pane = panelWith([shown("a", 1), shown("b", 2), waiting("c"), waiting("d")])
        // The stored points are drawn without a request.
        compare(pane.localAnalysis.currentRecordKey, "key\u001fa")
        compare(pane.localAnalysis.spectrumPoints.length, 6)
        compare(shownKeys(pane), ["key\u001fb"])
        compare(pane.chart.comparisonSpectra.length, 1)
        tryVerify(() => previews.requests.length === 1)
        compare(previews.requests[0].rawResult.pointUUID, "{p-c}")
        compare(previews.requests[0].pointLimit, pane.localAnalysis.spectrumPointBudget)
        compare(pane.loadingRecord.key, "c")

        previews.answer("spectrum-1", points(3))
        compare(shownKeys(pane), ["key\u001fb", "key\u001fc"])
        // The next record is asked for on a later turn, one at a time.
        compare(previews.requests.length, 1)
        tryVerify(() => previews.requests.length === 2)
        compare(previews.requests[1].rawResult.pointUUID, "{p-d}")
        previews.answer("spectrum-2", points(4))
        compare(shownKeys(pane), ["key\u001fb", "key\u001fc", "key\u001fd"])
        wait(20)
        compare(previews.requests.length, 2)
        // A reply for another id changes nothing.
        previews.answer("spectrum-9", points(5))
        compare(pane.localAnalysis.comparisonSpectra.length, 3)
    }

    function test_hiding_cancels_and_showing_reloads_that_record_first() {
        const pane = panelWith([shown("a", 1), waiting("c"), waiting("d")])
        tryVerify(() => previews.requests.length === 1)
        view.workspaceActive = false
        compare(previews.cancelled, ["spectrum-1"])
        verify(pane.suspended)
        compare(pane.requestId, null)
        compare(pane.queue.map(record => record.key), ["c", "d"])
        // A late reply of the cancelled request is not taken.
        previews.answer("spectrum-1", points(3))
        compare(pane.localAnalysis.comparisonSpectra.length, 0)
        wait(20)
        compare(previews.requests.length, 1)

        view.workspaceActive = true
        compare(previews.requests.length, 2)
        compare(previews.requests[1].rawResult.pointUUID, "{p-c}")
        previews.answer("spectrum-2", points(3))
        compare(shownKeys(pane), ["key\u001fc"])
    }

    function test_loading_failures_data() {
        return [
            { tag: "no stored result", record: { key: "c", pointName: "Насос", spectrumPoints: [] },
              text: "Исходная запись недоступна: Насос" },
            { tag: "no stored result, no name", record: { key: "c", spectrumPoints: [] },
              text: "Исходная запись недоступна: c" },
            { tag: "adapter refuses", refusing: true, text: "Метод requestSpectrumPreview недоступен" },
            { tag: "preview fails", failure: "Не удалось построить спектр", text: "Не удалось построить спектр" },
            { tag: "one point left", reply: [{ x: 1, y: 1 }], text: "В записи отсутствует спектр: Точка c" },
            { tag: "points outside the record's band", reply: [{ x: 1, y: 1 }, { x: 2, y: 1 }, { x: 900, y: 1 }],
              band: true, text: "В записи отсутствует спектр: Точка c" }
        ]
    }

    function test_loading_failures(data) {
        previews.refusing = data.refusing === true
        const record = data.record !== undefined ? data.record : waiting("c")
        if (data.band) {
            record.spectrumMinimumFrequency = 100
            record.spectrumMaximumFrequency = 200
        }
        const pane = panelWith([shown("a", 1), record, shown("e", 2)])
        if (data.failure !== undefined || data.reply !== undefined) {
            tryVerify(() => previews.requests.length === 1)
            if (data.band) {
                compare(previews.requests[0].minimumFrequency, 100)
                compare(previews.requests[0].maximumFrequency, 200)
            }
            verify(!pane.statusLine.visible)
            verify(!pane.retryButton.visible)
            if (data.failure !== undefined)
                previews.fail("spectrum-1", data.failure)
            else
                previews.answer("spectrum-1", data.reply)
        }
        tryCompare(pane, "loadError", data.text)
        // The loading goes on with the next record.
        tryVerify(() => pane.localAnalysis.comparisonSpectra.length === 1)
        compare(shownKeys(pane), ["key\u001fe"])
        tryVerify(() => pane.statusLine.visible)
        compare(pane.statusLine.text, data.text)
        compare(pane.statusLine.textFormat, Text.PlainText)
        verify(pane.retryButton.visible)
        // The failed record stays in the session, without points.
        const failed = pane.snapshot().records.filter(copy => copy.key === "c")
        compare(failed.length, 1)
        compare(failed[0].spectrumPoints, [])
    }

    function test_retry() {
        const pane = panelWith([shown("a", 1), waiting("c")])
        tryVerify(() => previews.requests.length === 1)
        previews.fail("spectrum-1", "Не удалось построить спектр")
        tryVerify(() => pane.retryButton.visible)
        mouseClick(pane.retryButton)
        compare(pane.loadError, "")
        compare(previews.requests.length, 2)
        compare(previews.requests[1].rawResult.pointUUID, "{p-c}")
        verify(!pane.retryButton.visible)
        previews.answer("spectrum-2", points(2))
        compare(shownKeys(pane), ["key\u001fc"])
        // Nothing is left to retry.
        pane.retryFailed()
        compare(previews.requests.length, 2)
    }

    function test_spectrum_beyond_the_limit_refused() {
        const records = [shown("primary", 1)]
        for (let i = 0; i < 129; ++i)
            records.push(shown("r" + i, 1 + i / 100))
        const pane = panelWith(records)
        compare(pane.localAnalysis.comparisonSpectra.length, 128)
        compare(pane.localAnalysis.statusMessage, "Можно одновременно сравнить не более 128 дополнительных спектров")
        verify(shownKeys(pane).indexOf("key\u001fr128") < 0)
        // One batch: the chart's layout was held off meanwhile and runs again.
        verify(!pane.appendingEmbeddedRecords)
        verify(!pane.chart.layoutTransitionActive)
    }

    function test_primary_removal() {
        const pane = panelWith([shown("a", 1), shown("b", 2), shown("c", 3)],
                               { primaryColor: "#112233", mode: "isometry" })
        pane.localAnalysis.setComparisonSpectrumColor(0, "#aa0000")
        pane.localAnalysis.setComparisonSpectrumColor(1, "#00bb00")
        pane.localAnalysis.setComparisonSpectrumVisible(1, false)
        compare(pane.chart.comparisonMode, "isometry")
        const spy = createTemporaryObject(spyComponent, testCase, { target: pane, signalName: "changed" })

        pane.removePrimary()
        compare(pane.localAnalysis.currentRecordKey, "key\u001fb")
        compare(pane.localAnalysis.spectrumPoints.length, 6)
        compare(String(pane.localAnalysis.primarySpectrumColor), "#aa0000")
        compare(shownKeys(pane), ["key\u001fc"])
        compare(String(pane.localAnalysis.comparisonSpectra[0].color), "#00bb00")
        compare(pane.localAnalysis.comparisonSpectra[0].visible, false)
        compare(pane.descriptors.map(record => record.key), ["b", "c"])
        compare(pane.chart.comparisonMode, "isometry")
        compare(spy.count, 1)
        // The points came from the session: nothing was loaded.
        compare(previews.requests.length, 0)

        pane.removePrimary()
        compare(pane.localAnalysis.currentRecordKey, "key\u001fc")
        compare(pane.localAnalysis.comparisonSpectra.length, 0)
        // The last spectrum ends the session.
        pane.removePrimary()
        compare(view.sessions.length, 0)
        compare(view.activeId, "")
    }

    // Display of a stored plot: no removal of lines or of the primary, and a
    // drop starts a new comparison session from the plot's first line.
    function test_plot_mode() {
        view = createTemporaryObject(panelComponent, testCase, { analysis: explorer })
        const line = shown("line0", 1)
        line.plotTitle = "Огибающая"
        line.plotXAxis = "x"
        line.plotYAxis = " Уровень "
        line.plotSeriesIndex = 0
        const second = shown("line1", 2)
        second.plotSeriesIndex = 1
        second.comparisonVisible = false
        const pane = createTemporaryObject(plotPaneComponent, testCase, {
            workspace: view, initialState: { records: [line, second], mode: "isometry" } })
        verify(pane)
        verify(!pane.chart.primarySpectrumRemovalEnabled)
        verify(!pane.localAnalysis.comparisonRemovalEnabled)
        compare(pane.chart.comparisonMode, "isometry")
        compare(pane.chart.xAxisTitle, "")
        compare(pane.chart.yAxisTitle, "Уровень")
        compare(pane.viewSettings(), { mode: "isometry", seriesVisibility: { "0": true, "1": false } })
        pane.removePrimary()
        compare(pane.localAnalysis.currentRecordKey, "key\u001fline0")

        verify(pane.acceptRecords([shown("dropped", 4)]))
        compare(view.sessions.length, 1)
        const created = view.sessions[0].pane
        compare(created.localAnalysis.currentRecordKey, "key\u001fline0")
        compare(shownKeys(created), ["key\u001fdropped"])
        // The plot itself is unchanged.
        compare(pane.localAnalysis.comparisonSpectra.length, 1)
    }

    // The pane's chart shows the markers of the pane's own analysis state:
    // a harmonic added there is drawn and counts for the marker menu.
    function test_markers_on_the_chart() {
        const pane = panelWith([shown("a", 1), shown("b", 2)])
        const chart = pane.chart
        verify(chart.markersEnabled)
        verify(chart.bandModel === pane.bands)
        verify(chart.harmonicModel === pane.harmonics)
        verify(pane.localAnalysis.addHarmonic(20, false) >= 0, pane.localAnalysis.statusMessage)
        compare(pane.harmonics.count, 1)
        const layer = findChild(chart, "ordinaryHarmonicMarkers")
        verify(layer)
        verify(layer.visible)
        verify(chart.markerCreationMenu)
        verify(chart.markerCreationMenu.markersPresent)
    }

    function test_axis_titles_data() {
        return [
            { tag: "ordinary spectrum", fields: {}, x: "Частота, Гц", y: "Амплитуда" },
            { tag: "bare letters", fields: { plotXAxis: "x", plotYAxis: "Y" }, x: "", y: "" },
            { tag: "upper-case letter", fields: { plotXAxis: " X ", plotYAxis: "y " }, x: "", y: "" },
            { tag: "stored titles", fields: { plotXAxis: " Время, с ", plotYAxis: "Ускорение" }, x: "Время, с",
              y: "Ускорение" },
            { tag: "empty stored title", fields: { plotXAxis: "" }, x: "", y: "Амплитуда" },
            { tag: "longer text with x", fields: { plotXAxis: "xx" }, x: "xx", y: "Амплитуда" }
        ]
    }

    function test_axis_titles(data) {
        const primary = shown("a", 1)
        for (const name in data.fields)
            primary[name] = data.fields[name]
        const pane = panelWith([primary, shown("b", 2)])
        compare(pane.chart.xAxisTitle, data.x)
        compare(pane.chart.yAxisTitle, data.y)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Snapshot copies: no stored result or signal, no number JSON cannot
    // hold, the reduced stored result of a waiting record, colours as text.
    function test_snapshot_drops_non_finite_numbers() {
        const primary = shown("a", 1)
        primary.rmsValue = NaN
        primary.peak = Infinity
        primary.level = 2.5
        primary.signalPoints = [{ x: 0, y: 1 }]
        primary.rawResult = { key: "a", pointUUID: "{p-a}" }
        // Made at run time: a stored file could not hold these numbers.
        view = createTemporaryObject(panelComponent, testCase, { analysis: explorer })
        verify(view.createComparison(primary, primary.spectrumPoints, [shown("b", 2), waiting("c")]))
        const pane = view.sessions[0].pane
        tryVerify(() => previews.requests.length === 1)
        const snapshot = pane.snapshot()
        compare(snapshot.records.map(copy => copy.key), ["a", "b", "c"])
        const first = snapshot.records[0]
        verify(!("rmsValue" in first))
        verify(!("peak" in first))
        verify(!("signalPoints" in first))
        verify(!("rawResult" in first))
        compare(first.level, 2.5)
        compare(first.amplitudeReference, 1)
        compare(first.spectrumPoints.length, 6)
        compare(typeof snapshot.records[1].comparisonColor, "string")
        compare(snapshot.records[1].comparisonVisible, true)
        // The waiting record keeps what reloads it.
        compare(snapshot.records[2].spectrumPoints, [])
        compare(snapshot.records[2].rawResult, { pointUUID: "{p-c}", recordOptions: { fileName: "c.wav" } })
        compare(typeof snapshot.primaryColor, "string")
        compare(snapshot.mode, "overlay")
        compare(snapshot.cascade, false)

        // Through the session: the file is valid JSON and reads back the same.
        view.shutdown()
        const text = TestFiles.read(sidecar()).text
        const stored = JSON.parse(text)
        const records = stored.comparisons[0].state.records
        compare(records[0].level, 2.5)
        verify(!("rmsValue" in records[0]))
    }
}
