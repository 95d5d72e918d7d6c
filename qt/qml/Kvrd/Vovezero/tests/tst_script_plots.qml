import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The script plots of the graphs panel over the results fixture with the
// program's own session, its real bridge and the real result adapter:
// plot tabs and the deferred display, lazily stored plots read through the
// bridge, plot windows, remembered plot views, drops resolved against the
// shown plot, the classifier check and the deck's empty states. An adapter
// double stands in only where a failure must be forced.
TestCase {
    id: testCase
    name: "ScriptPlots"
    width: 900
    height: 600
    visible: true
    when: windowShown

    // Shadows the root-context fake for the components created here.
    RealProjectSession {
        id: projectSession
    }

    ResultAdapter {
        id: realResults
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    Component {
        id: adapterComponent
        KvrdAdapter {
            bridge: projectSession.bridge
        }
    }

    // Answers plot loads as the test says: `startId` ("" refuses to start),
    // replies by reply(); the rest goes to the real adapter.
    Component {
        id: failingAdapterComponent
        QtObject {
            property var real: null
            property string startId: "plot-1"
            property int cancels: 0
            signal plotDetailsReady(string requestId, var response)
            function requestPlotDetails(reference, plotIndex) { return startId }
            function cancelPlotDetailsRequest() { ++cancels }
            function loadPlotDetails(reference, plotIndex) { return real.loadPlotDetails(reference, plotIndex) }
            function reply(response) { plotDetailsReady(startId, response) }
        }
    }

    Component {
        id: analysisComponent
        AnalysisController {
            resultAdapter: realResults
        }
    }

    Component {
        id: panelComponent
        SpectrumWorkspaceView {
            width: 800
            height: 500
            resultAdapter: realResults
        }
    }

    Component {
        id: recordsDouble
        QtObject {
            property bool detailsLoading: false
            property var selectedResultTags: []
            property string diagnosticTagPrompt: "Выберите тег результата"
            property string missingDiagnosticResultMessage: "Нет результата с тегом T9"
        }
    }

    Component {
        id: lookComponent
        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api
            width: 820
            height: 520
            visible: true
            color: Theme.backgroundColor
            title: "Script plots"
            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    SignalSpy {
        id: recordsSpy
        target: projectSession.bridge
        signalName: "recordsReady"
    }

    property var made: null
    property var rowsP0: []
    property var rowsP1: []
    property var recordingsP0: []
    property var adapter: null
    property var analysis: null
    property var view: null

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

    function rowsOf(point, tag) {
        verify(projectSession.selectNode(point))
        const reply = replyOf(recordsSpy, projectSession.bridge.requestRecords(projectSession.bridge.node, tag, 10))
        verify(reply.ok)
        return reply.data.results
    }

    function initTestCase() {
        made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        rowsP0 = rowsOf(made.points.P0, "T1")
        rowsP1 = rowsOf(made.points.P1, "T2")
        recordingsP0 = rowsOf(made.points.P0, "none")
        compare(rowsP0.length, 2)
    }

    function init() {
        // The offscreen platform cannot raise a window; everything else fails.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        Theme.setThemeMode("light")
        verify(TestFiles.write(sidecar(), "{}"))
        adapter = createTemporaryObject(adapterComponent, testCase)
        analysis = createTemporaryObject(analysisComponent, testCase)
    }

    function sidecar() {
        return String(projectSession.filePath).replace(/\.[^./]*$/, "") + ".spectra.json"
    }

    function makePanel(properties, parentItem) {
        const values = { analysis: analysis, kvrdAdapter: adapter }
        for (const name in properties)
            values[name] = properties[name]
        view = createTemporaryObject(panelComponent, parentItem || testCase, values)
        verify(view)
        // The error line also reports saves: a save that succeeds meanwhile
        // would clear a plot's error before the test reads it.
        view.saveTimer.interval = 3600000
        return view
    }

    // The details of a result: its stored plot described lazily.
    function lazyRow(row) {
        const details = projectSession.bridge.loadRecordDetails(row)
        verify(details.ok, JSON.stringify(details))
        return details.data.results[0]
    }

    // The details with the stored plot in place: a complete plot.
    function completeRow(row) {
        const detail = lazyRow(row)
        const reply = projectSession.bridge.loadPlotDetails(row, 0)
        verify(reply.ok, JSON.stringify(reply))
        const loaded = {}
        for (const name of Object.keys(detail)) {
            if (name !== "plotDescriptors")
                loaded[name] = detail[name]
        }
        loaded.debugJSON = { plots: [reply.data.plot], specs: reply.data.plot._vovezeroSpecs }
        return loaded
    }

    function recordOf(raw, point) {
        return realResults.normalize(raw, point || "P0", true, false)
    }

    function tabTexts() {
        const tabs = []
        const strip = view.tabStrip.contentItem.children[0]
        for (let i = 0; i < strip.children.length; ++i) {
            const child = strip.children[i]
            if (child.rightClicked !== undefined && child.visible)
                tabs.push(child.text)
        }
        return tabs
    }

    // ---- selection and loads ----

    function test_complete_plot_one_tick_after_the_switch() {
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        compare(view.scriptPlots.length, 1)
        compare(view.scriptPlots[0].title, "Spectrum")
        compare(tabTexts(), ["Spectrum"])
        compare(view.activeId, "script")
        compare(view.activeScriptIndex, 0)
        // Deferred: nothing is built before the timer fires.
        compare(view.graphPane, null)
        verify(view.scriptPlotTimer.running)
        tryVerify(() => view.graphPane !== null)
        const pane = view.graphPane
        verify(!pane.comparisonMode)
        verify(pane.visible)
        compare(pane.parent, view.chartHost)
        compare(view.markerPane, pane)
        compare(pane.localAnalysis.spectrumPoints.length, 5)
        compare(pane.localAnalysis.selectedRecord.plotTitle, "Spectrum")
        compare(view.graphPaneViewKey, JSON.stringify([0, "Spectrum"]))
        compare(view.panelHelpText, pane.helpText)

        // Another record: the old pane is gone at once, the new one a tick later.
        analysis.setRecord(recordOf(completeRow(rowsP0[1])))
        compare(view.graphPane, null)
        verify(!pane.visible)
        tryVerify(() => view.graphPane !== null)
        verify(view.graphPane !== pane)
    }

    function test_new_record_returns_to_the_first_plot_from_a_comparison_tab() {
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        tryVerify(() => view.graphPane !== null)
        const primary = view.graphPane.localAnalysis.selectedRecord
        verify(view.createComparison(primary, view.graphPane.localAnalysis.spectrumPoints,
                                     [{ rawResult: completeRow(rowsP0[1]), pointName: "P0" }]))
        compare(view.activeId, "comparison-1")
        analysis.setRecord(recordOf(completeRow(rowsP1[0]), "P1"))
        compare(view.activeId, "script")
        compare(view.activeScriptIndex, 0)
        tryVerify(() => view.graphPane !== null)
    }

    function test_lazy_plot_shows_the_loading_text_until_its_reply() {
        makePanel()
        analysis.setRecord(recordOf(lazyRow(rowsP0[0])))
        compare(view.scriptPlots[0].lazy, true)
        // The timer's work, now: the request runs until the reply's turn.
        view.scriptPlotTimer.stop()
        view.prepareSelectedScriptPlot()
        verify(view.plotRequestId !== "")
        verify(view.loadingLabel.visible)
        compare(view.loadingLabel.text, "Загрузка выбранного графика…")
        compare(view.loadingLabel.font.bold, true)
        verify(!view.emptyLabel.visible)
        tryVerify(() => view.graphPane !== null, 30000)
        compare(view.plotRequestId, "")
        verify(!view.loadingLabel.visible)
        compare(view.graphPane.localAnalysis.spectrumPoints.length, 5)
        compare(view.storageError, "")
    }

    function test_another_record_mid_load_cancels() {
        const stub = createTemporaryObject(failingAdapterComponent, testCase, { real: adapter })
        makePanel({ kvrdAdapter: stub })
        analysis.setRecord(recordOf(lazyRow(rowsP0[0])))
        tryVerify(() => view.plotRequestId === "plot-1")
        const cancels = stub.cancels
        analysis.setRecord(recordOf(completeRow(rowsP1[0]), "P1"))
        verify(stub.cancels > cancels)
        compare(view.plotRequestId, "")
        tryVerify(() => view.graphPane !== null)
        const pane = view.graphPane
        const key = pane.localAnalysis.currentRecordKey
        // The late reply of the old request changes nothing.
        stub.reply(projectSession.bridge.loadPlotDetails(rowsP0[0], 0))
        compare(view.graphPane, pane)
        compare(pane.localAnalysis.currentRecordKey, key)
        compare(view.storageError, "")
    }

    function test_reply_while_hidden_data() {
        return [{ tag: "same record", change: false }, { tag: "record changed", change: true }]
    }

    function test_reply_while_hidden(data) {
        const stub = createTemporaryObject(failingAdapterComponent, testCase, { real: adapter })
        makePanel({ kvrdAdapter: stub })
        analysis.setRecord(recordOf(lazyRow(rowsP0[0])))
        tryVerify(() => view.plotRequestId === "plot-1")
        view.workspaceActive = false
        stub.reply(projectSession.bridge.loadPlotDetails(rowsP0[0], 0))
        verify(view.pausedPlotDetails !== null)
        compare(view.graphPane, null)
        if (data.change)
            analysis.setRecord(recordOf(completeRow(rowsP1[0]), "P1"))
        verify(view.scriptPlotsRefreshPending === data.change)
        view.workspaceActive = true
        if (!data.change) {
            // Shown on return, from the parked reply.
            verify(view.graphPane !== null)
            compare(view.graphPane.localAnalysis.selectedRecord.pointName, "ch0")
        } else {
            tryVerify(() => view.graphPane !== null)
            compare(view.scriptPlotSource.pointName, "P1")
        }
        compare(view.pausedPlotDetails, null)
    }

    function test_load_failures_data() {
        return [
            { tag: "not started", startId: "", text: "Не удалось начать загрузку графика" },
            { tag: "failure reply", reply: { ok: false, errorMessage: "Запись удалена" },
              text: "Ошибка загрузки графика: Запись удалена" },
            { tag: "failure without text", reply: { ok: false }, text: "Ошибка загрузки графика: нет данных" },
            { tag: "no plot", reply: { ok: true, data: { plotIndex: 0 } }, text: "Ошибка загрузки графика: нет данных" },
            { tag: "plot without data", reply: { ok: true, data: { plot: 5 } }, text: "График не содержит корректных данных" }
        ]
    }

    // Each failure in the error line, cleared by the next success.
    function test_load_failures(data) {
        const stub = createTemporaryObject(failingAdapterComponent, testCase, { real: adapter })
        if (data.startId !== undefined)
            stub.startId = data.startId
        makePanel({ kvrdAdapter: stub })
        analysis.setRecord(recordOf(lazyRow(rowsP0[0])))
        if (data.reply !== undefined) {
            tryVerify(() => view.plotRequestId === "plot-1")
            stub.reply(data.reply)
        }
        tryCompare(view, "storageError", data.text)
        verify(view.errorLine.visible)
        compare(view.graphPane, null)
        compare(view.plotRequestId, "")
        analysis.setRecord(recordOf(completeRow(rowsP0[1])))
        tryVerify(() => view.graphPane !== null)
        compare(view.storageError, "")
    }

    // The real adapter drops such lines already; a stand-in hands one over.
    Component {
        id: shortLinesAdapter
        QtObject {
            property var real: null
            function plotDescriptors(row) { return [{ title: "Пусто", lines: [{ name: "a" }] }] }
            function preparePlot(descriptor) {
                return { title: "Пусто", points: [{ x: 1, y: 1 }], series: [{ name: "a", points: [{ x: 1, y: 1 }] }] }
            }
            function spectrumPlotRecord(sourceRecord, plot, seriesIndex, key) {
                return real.spectrumPlotRecord(sourceRecord, plot, seriesIndex, key)
            }
        }
    }

    function test_plot_without_usable_lines_shows_nothing() {
        const stand = createTemporaryObject(shortLinesAdapter, testCase, { real: realResults })
        makePanel({ resultAdapter: stand })
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        compare(view.scriptPlots.length, 1)
        compare(view.activeId, "script")
        tryVerify(() => !view.scriptPlotTimer.running && view.pendingScriptPlot === null)
        compare(view.graphPane, null)
        compare(view.storageError, "")
        verify(!view.emptyLabel.visible)
    }

    // ---- windows ----

    function windowWhen() {
        tryVerify(() => view.plotWindows.length === 1, 30000)
        const win = view.plotWindows[0]
        tryCompare(win, "visible", true)
        return win
    }

    function test_window_of_the_deck_plot_copies_lines_colours_and_mode() {
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        tryVerify(() => view.graphPane !== null)
        const deck = view.graphPane
        deck.chart.comparisonMode = "isometry"
        deck.localAnalysis.primarySpectrumColor = "#aa3300"
        verify(view.openScriptPlotWindow(0))
        // Made on the next turn.
        compare(view.plotWindows.length, 0)
        const win = windowWhen()
        compare(win.title, "Spectrum")
        compare(win.transientParent, null)
        compare(win.viewKey, view.graphPaneViewKey)
        compare(win.pane.chart.comparisonMode, "isometry")
        compare(String(win.pane.localAnalysis.primarySpectrumColor), "#aa3300")
        compare(win.pane.localAnalysis.spectrumPoints, deck.localAnalysis.spectrumPoints)
        verify(!win.pane.comparisonMode)

        // A mode changed in the window reaches the deck and is remembered.
        win.pane.chart.comparisonMode = "overlay"
        compare(deck.chart.comparisonMode, "overlay")
        win.pane.chart.comparisonMode = "isometry"
        compare(deck.chart.comparisonMode, "isometry")
        compare(view.scriptPlotViews[view.graphPaneViewKey].mode, "isometry")

        // Closing it gives the markers back to the deck.
        view.markerPane = win.pane
        win.close()
        compare(view.markerPane, deck)
        verify(!win.visible)
        tryVerify(() => view.plotWindows.length === 0)

        // After the project is reopened the plot shows in the remembered mode.
        view.shutdown()
        view.destroy()
        wait(0)
        analysis.setRecord(null)
        const path = projectSession.filePath
        projectSession.closeProject()
        verify(projectSession.openProject(TestFiles.url(path)))
        tryVerify(() => projectSession.loaded && projectSession.filePath === path, 30000)
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        tryVerify(() => view.graphPane !== null)
        compare(view.graphPane.chart.comparisonMode, "isometry")
    }

    function test_window_of_a_lazy_plot_opens_when_its_data_arrive() {
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP1[0]), "P1"))
        tryVerify(() => view.graphPane !== null)
        // Right on another record's lazy plot, as a fresh list.
        analysis.setRecord(recordOf(lazyRow(rowsP0[0])))
        view.scriptPlotTimer.stop()
        // What the right click runs on the next turn.
        verify(view.createScriptPlotWindow(0, view.scriptPlotRevision, view.scriptPlotSource))
        verify(view.plotRequestId !== "")
        compare(view.plotWindows.length, 0)
        verify(view.loadingLabel.visible)
        const win = windowWhen()
        compare(win.title, "Spectrum")
        compare(win.pane.localAnalysis.spectrumPoints.length, 5)
    }

    function test_series_window_and_its_failure() {
        makePanel()
        const record = { key: "s", pointName: "Насос", spectrumPoints: [{ x: 0, y: 1 }, { x: 1, y: 2 }] }
        verify(!view.openSpectrumSeriesWindow({ key: "t", spectrumPoints: [{ x: 0, y: 1 }] }, "", ""))
        verify(view.openSpectrumSeriesWindow(record, "", ""))
        const win = windowWhen()
        compare(win.title, "Насос")
        compare(String(win.pane.localAnalysis.primarySpectrumColor), String(Theme.accentColor))
        compare(win.viewKey, "")
        win.close()
        tryVerify(() => view.plotWindows.length === 0)
        view.plotWindowFactory = () => null
        verify(!view.openSpectrumSeriesWindow(record, "Один", "#112233"))
        compare(view.storageError, "Не удалось создать отдельное окно графика")
    }

    // ---- views ----

    Component {
        id: viewPaneDouble
        QtObject {
            property bool initialized: true
            property string mode: "isometry"
            function viewSettings() { return { mode: mode, seriesVisibility: { "0": false } } }
        }
    }

    function test_views_keep_the_newest_128() {
        makePanel()
        const pane = createTemporaryObject(viewPaneDouble, testCase)
        const keys = [JSON.stringify([0, "10"]), JSON.stringify([0, "__proto__"])]
        for (let i = 0; i < 127; ++i)
            keys.push(JSON.stringify([i, "График " + i]))
        for (let j = 0; j < keys.length; ++j)
            view.rememberScriptPlotView(pane, keys[j])
        const stored = Object.keys(view.scriptPlotViews)
        compare(stored.length, 128)
        // The oldest went first; insertion order holds for a numeric title.
        compare(stored.indexOf(keys[0]), -1)
        compare(stored[0], keys[1])
        compare(stored[127], keys[128])
        compare(view.scriptPlotViews[keys[1]].mode, "isometry")
        // Remembering an old key again makes it the newest.
        view.rememberScriptPlotView(pane, keys[1])
        compare(Object.keys(view.scriptPlotViews)[127], keys[1])
        // An uninitialised pane or an empty key changes nothing.
        pane.initialized = false
        view.rememberScriptPlotView(pane, keys[0])
        pane.initialized = true
        view.rememberScriptPlotView(pane, "")
        compare(Object.keys(view.scriptPlotViews).length, 128)
    }

    function test_stored_views() {
        const views = {}
        // The session's map sorts its keys: these come first.
        for (let i = 0; i < 200; ++i)
            views[JSON.stringify([-1 - i, "f"])] = { mode: "isometry" }
        views[JSON.stringify([0, "Spectrum"])] = { cascade: true, seriesVisibility: { "0": true, "1": "yes" } }
        views[JSON.stringify([1, "Другой"])] = { mode: "spiral" }
        verify(TestFiles.write(sidecar(), JSON.stringify({ version: 1, scriptPlotViews: views })))
        makePanel()
        const keys = Object.keys(view.scriptPlotViews)
        compare(keys.length, 128)
        const spectrum = view.scriptPlotViews[JSON.stringify([0, "Spectrum"])]
        compare(spectrum.mode, "isometry")
        compare(Object.keys(spectrum.seriesVisibility), ["0"])
        compare(view.scriptPlotViews[JSON.stringify([1, "Другой"])].mode, "overlay")
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        tryVerify(() => view.graphPane !== null)
        compare(view.graphPane.chart.comparisonMode, "isometry")
        view.shutdown()
        const saved = JSON.parse(TestFiles.read(sidecar()).text)
        compare(Object.keys(saved.scriptPlotViews).length, 128)
    }

    // ---- drops ----

    function test_drops_resolved_against_the_plot() {
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        tryVerify(() => view.graphPane !== null)
        const target = view.graphPane.localAnalysis.selectedRecord
        const carried = { key: "carried", pointName: "Свой", spectrumPoints: [{ x: 0, y: 1 }, { x: 5, y: 3 }] }
        const resolved = view.resolvePlotRecords([{ rawResult: completeRow(rowsP0[1]), pointName: "P0" },
                                                  { rawResult: lazyRow(rowsP1[0]), pointName: "P1" },
                                                  { rawResult: recordingsP0[0], pointName: "P0" }, carried], target)
        compare(analysis.statusMessage, "В перетаскиваемой записи нет графика «Spectrum»")
        compare(resolved.length, 3)
        compare(resolved.map(record => record.plotTitle), ["Spectrum", "Spectrum", undefined])
        compare(resolved[0].spectrumPoints.length, 5)
        compare(resolved[1].spectrumPoints.length, 5)
        compare(resolved[1].pointName, "ch0")
        compare(resolved[2], carried)
        // Without a plot title on the target, everything passes unchanged.
        const plain = [{ rawResult: recordingsP0[0] }]
        compare(view.resolvePlotRecords(plain, { key: "x" }), plain)

        // A drop on the plot starts a session with the plot's line and the
        // same plot of the dropped result.
        verify(view.graphPane.acceptRecords([{ rawResult: lazyRow(rowsP1[0]), pointName: "P1" }]))
        compare(view.sessions.length, 1)
        const pane = view.sessions[0].pane
        compare(pane.localAnalysis.comparisonSpectra.length, 1)
        compare(pane.localAnalysis.comparisonSpectra[0].points.length, 5)
    }

    // ---- the classifier check ----

    function check(extra) {
        const saved = { result_id: "r1", tag: "После ремонта", node_name: "Насос", node_uuid: "{n1}", sample_count: 3,
                        test_file: "/data/check.csv", scores: [0.5, 1.5, 0.25],
                        plots: [{ title: "Оценка", series: [{ name: "Класс", result_field: "scores" }] }] }
        for (const name in extra)
            saved[name] = extra[name]
        return saved
    }

    function test_classifier_check() {
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        tryVerify(() => view.graphPane !== null)
        verify(view.openClassifierResult(check()))
        compare(view.titleBar.title, "CSV-проверка · После ремонта")
        compare(tabTexts(), ["Оценка"])
        const close = findChild(view, "closeClassifierButton")
        verify(close.visible)
        compare(close.toolTipText, "Закрыть CSV-проверку")
        tryVerify(() => view.graphPane !== null && view.graphPane.localAnalysis.selectedRecord.plotTitle === "Оценка")
        compare(view.graphPane.chart.xAxisTitle, "Строка CSV")

        mouseClick(close)
        compare(view.externalPlotSource, null)
        compare(view.titleBar.title, "Графики")
        compare(tabTexts(), ["Spectrum"])
        verify(!close.visible)
        tryVerify(() => view.graphPane !== null && view.graphPane.localAnalysis.selectedRecord.plotTitle === "Spectrum")
    }

    // The legend of a check with problem points names each line by its
    // series; no line carries a spectrum's RMS exceedance.
    function test_classifier_check_legend() {
        makePanel()
        const saved = check({ problem_point_count: 2, created_utc: "2026-03-10T08:00:00.000Z", class_limit: 1,
                              general_signals: [0, 1, 0],
                              plots: [{ title: "Классификация по расстоянию",
                                        series: [{ name: "Расстояние до центра модели", result_field: "scores" },
                                                 { name: "Граница класса", constant: 1 },
                                                 { name: "Общий сигнал отклонения",
                                                   result_field: "general_signals" }] }] })
        verify(view.openClassifierResult(saved))
        tryVerify(() => view.graphPane !== null && view.graphPane.localAnalysis.comparisonSpectra.length === 2)
        const legend = findChild(view.graphPane, "spectrumLegendPanel")
        verify(legend)
        const items = legend.seriesItems()
        compare(items.map(item => item.label),
                ["Расстояние до центра модели", "Граница класса", "Общий сигнал отклонения"])
        compare(items.map(item => item.hasExceedance), [false, false, false])
        verify(!view.graphPane.localAnalysis.pointHasExceedance)
    }

    function test_classifier_check_failures() {
        makePanel()
        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        tryVerify(() => view.graphPane !== null)
        // No usable plot: the record's plots stay, with the text.
        verify(!view.openClassifierResult(check({ plots: [{ title: "Оценка",
                                                            series: [{ name: "a", result_field: "missing" }] }] })))
        compare(view.storageError, "В сохранённой проверке отсутствуют данные графиков")
        compare(view.externalPlotSource, null)
        compare(tabTexts(), ["Spectrum"])
        verify(!view.openClassifierResult({ result_id: "r2", sample_count: 0, plots: [] }))
        // A plot with no finite line.
        // A plot with no finite line: listed, but nothing to draw.
        verify(view.openClassifierResult(check({ scores: [NaN, Infinity, NaN] })))
        compare(tabTexts(), ["Оценка"])
        tryCompare(view, "storageError",
                   "Для выбранного графика недостаточно конечных значений. Корреляция постоянных данных не определена.")
        compare(view.graphPane, null)
    }

    // ---- empty states ----

    function test_empty_states_data() {
        return [
            { tag: "no record", text: "Запись не выбрана" },
            { tag: "details loading", record: true, records: { detailsLoading: true }, text: "Загрузка выбранной записи…" },
            { tag: "no result, no records panel", record: true, unavailable: true, text: "Результат диагностики не загружен" },
            { tag: "no result, no tag", record: true, unavailable: true, records: {}, text: "Выберите тег результата" },
            { tag: "no result with the tag", record: true, unavailable: true, records: { selectedResultTags: ["T9"] },
              text: "Нет результата с тегом T9" },
            { tag: "no plots", record: true, text: "В результате диагностики нет сохранённых графиков" }
        ]
    }

    function test_empty_states(data) {
        const values = {}
        if (data.records !== undefined)
            values.recordsController = createTemporaryObject(recordsDouble, testCase, data.records)
        makePanel(values)
        if (data.record)
            analysis.setRecord(recordOf(data.unavailable ? recordingsP0[0]
                                                         : { recordUUID: "{r-none}", resultID: 7, tag: "T1" }))
        compare(view.scriptPlots.length, 0)
        compare(view.emptyPlotMessage, data.text)
        verify(view.emptyLabel.visible)
        compare(view.emptyLabel.text, data.text)
        compare(view.emptyLabel.textFormat, Text.PlainText)
        verify(!view.loadingLabel.visible)
        tryVerify(() => view.emptyChart.item !== null)
        verify(!view.emptyChart.item.enabled)
        compare(view.emptyChart.item.points.length, 0)
    }

    function test_empty_state_of_a_classifier_check() {
        makePanel()
        view.externalPlotSource = { tag: "x" }
        compare(view.emptyPlotMessage, "В результате CSV-проверки нет сохранённых графиков")
    }

    // ---- the look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_script_plots_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Plot tabs with the check's close button and its plot, a plot window,
    // and the empty deck.
    function test_look_script_plots(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const win = createTemporaryObject(lookComponent, testCase)
        makePanel({ x: 10, y: 10, width: 800, height: 500 }, win.content)
        testTools.waitForFrame(win.contentItem, 5000)
        tryVerify(() => view.emptyChart.item !== null)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(win, "script-plots-empty-" + data.mode + ".png"))
        const label = view.emptyLabel
        let ink = 0
        for (let x = 0; x < label.width; x += 2) {
            for (let y = 0; y < label.height; y += 1) {
                const p = label.mapToItem(win.contentItem, x, y)
                if (distance(testTools.grabbedPixel(p.x, p.y), Theme.secondaryTextColor) <= 50)
                    ++ink
            }
        }
        verify(ink > 10, "empty label drew " + ink + " samples")

        analysis.setRecord(recordOf(completeRow(rowsP0[0])))
        // A check with problem points and a second line: the legend names
        // both lines by their series.
        verify(view.openClassifierResult(check({ problem_point_count: 1, created_utc: "2026-03-10T08:00:00.000Z",
                                                 plots: [{ title: "Оценка",
                                                           series: [{ name: "Класс", result_field: "scores" },
                                                                    { name: "Граница класса", constant: 1 }] }] })))
        tryVerify(() => view.graphPane !== null && view.graphPane.chart.renderReady, 5000)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "script-plots-check-" + data.mode + ".png"))
        const close = findChild(view, "closeClassifierButton")
        verify(close.visible)
        // The legend open: one card per line, named by its series.
        const legend = findChild(view.graphPane, "spectrumLegendPanel")
        legend.expanded = true
        tryVerify(() => legend.width > 100)
        wait(100)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "script-plots-check-legend-" + data.mode + ".png"))
        legend.expanded = false

        verify(view.openScriptPlotWindow(0))
        const plotWindow = windowWhen()
        tryVerify(() => plotWindow.pane.chart.renderReady, 5000)
        testTools.waitForFrame(plotWindow.contentItem, 5000)
        verify(testTools.grabWindow(plotWindow, "script-plots-window-" + data.mode + ".png"))
        verify(distance(testTools.grabbedPixel(4, plotWindow.height - 4), Theme.backgroundColor) <= 12,
               "window background " + testTools.grabbedPixel(4, plotWindow.height - 4))
        Theme.setThemeMode("light")
    }
}
