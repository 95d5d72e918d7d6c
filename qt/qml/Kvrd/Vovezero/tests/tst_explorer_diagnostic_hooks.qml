import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's diagnostic hooks over the scripted bridge: the builder's
// channel options, the refresh after a diagnostic batch and the classifier
// result opener in each layout state. The 48 ms timer is read as a property;
// where its steps matter it is stopped and fired by hand.
ExplorerHooksFixture {
    id: testCase
    name: "ExplorerDiagnosticHooks"

    Component {
        id: listModelComponent
        ListModel {}
    }

    function choosePoint(index) {
        const loads = recordsRequests().length
        verify(find("routeController").activateNode(points[index], true, "tree"))
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => !find("recordsController").loading, 5000)
        verify(explorer.pointSelected)
    }

    function selectedOptionsRecord(options) {
        const made = record("d")
        made.rawResult.recordOptions = options
        find("analysisController").setRecord(made)
        return explorer.diagnosticChannelOptions
    }

    // Channel options -------------------------------------------------------------

    function test_channel_options_data() {
        const three = [{ label: "Вход А", direction: "X", unit: "мм/с" },
                       { name: "Вход Б", units: "g" },
                       { axis: "Z", dimension: "м/с²" }]
        const fallback = [{ text: "Первый сигнал выбранной записи", value: 0 }]
        const expected = [{ text: "Вход А · X · мм/с", value: 0 }, { text: "Вход Б · g", value: 1 },
                          { text: "Сигнал 3 · Z · м/с²", value: 2 }]
        return [
            { tag: "options and list as JSON text",
              options: JSON.stringify({ signalsModel: JSON.stringify(three) }), expected: expected },
            { tag: "options as an object, signals as an array", options: { signals: three }, expected: expected },
            { tag: "signalsModel before signals",
              options: { signalsModel: [{ title: "Первый" }], signals: three },
              expected: [{ text: "Первый", value: 0 }] },
            { tag: "later names and directions, blanks skipped",
              options: { signals: [{ label: "  ", name: " ", title: "", signalName: "Ось", orientation: "Y",
                                     direction: " " },
                                   { channelName: "Канал 7", unit: "  " }] },
              expected: [{ text: "Ось · Y", value: 0 }, { text: "Канал 7", value: 1 }] },
            { tag: "entries that are not records", options: { signals: [null, 5] },
              expected: [{ text: "Сигнал 1", value: 0 }, { text: "Сигнал 2", value: 1 }] },
            { tag: "malformed options", options: "{\"signals\": [", expected: fallback },
            { tag: "malformed list", options: { signalsModel: "[{\"name\": " }, expected: fallback },
            { tag: "options not an object", options: "[1, 2]", expected: fallback },
            { tag: "list not a list", options: { signals: { count: 1000000000 } }, expected: fallback },
            { tag: "empty list", options: { signals: [] }, expected: fallback },
            { tag: "no options", options: undefined, expected: fallback }
        ]
    }

    function test_channel_options(row) {
        compare(selectedOptionsRecord(row.options), row.expected)
    }

    // A list model counts by `count` and reads by `get`; the options follow
    // the selected record and fall back without one.
    function test_channel_options_follow_the_record() {
        const model = createTemporaryObject(listModelComponent, testCase)
        model.append({ name: "Опора", direction: "Осевое", unit: "мм/с" })
        model.append({ name: "", direction: "", unit: "" })
        compare(selectedOptionsRecord({ signalsModel: model }),
                [{ text: "Опора · Осевое · мм/с", value: 0 }, { text: "Сигнал 2", value: 1 }])
        find("analysisController").setRecord(null)
        compare(explorer.diagnosticChannelOptions, [{ text: "Первый сигнал выбранной записи", value: 0 }])
        compare(explorer.parseDiagnosticOption("{bad"), null)
        const value = { a: 1 }
        verify(explorer.parseDiagnosticOption(value) === value, "not text: unchanged")
    }

    // Diagnostic batch refresh -----------------------------------------------------

    // The node reloads with the full limit and its selected tag filters, the
    // new tag becomes known and the route's states follow the tag that was
    // current before.
    function test_batch_refresh() {
        answerRecords()
        choosePoint(0)
        const records = find("recordsController")
        records.resultTag = "A"
        const routes = find("routeController")
        routes.stopScan()
        routes.allPointExceedancesTag = ""
        const loads = recordsRequests().length
        explorer.refreshDiagnosticResults("Новый")
        verify(records.availableTags.indexOf("Новый") >= 0, "the batch's tag is known")
        compare(routes.allPointExceedancesTag, "A", "the states recalculated for the tag that was current")
        tryVerify(() => recordsRequests().length > loads, 5000)
        const request = recordsRequests()[loads]
        verify(request.args[0] === points[0])
        compare(request.args[2], records.loadLimit)
    }

    // A node waiting for its debounced load is the one refreshed, at once.
    function test_batch_refresh_takes_the_pending_node() {
        answerRecords()
        choosePoint(0)
        verify(find("routeController").activateNode(points[1], true, "tree"))
        verify(explorer.nodeRecordsTimerObject.running)
        const loads = recordsRequests().length
        explorer.refreshDiagnosticResults("A")
        verify(!explorer.nodeRecordsTimerObject.running)
        compare(explorer.pendingRecordsNode, null)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        verify(recordsRequests()[loads].args[0] === points[1])
        compare(recordsRequests()[loads].args[2], find("recordsController").loadLimit)
        wait(100)
        compare(recordsRequests().length, loads + 1, "no second load from the debounce")
    }

    // Classifier results -------------------------------------------------------------

    function test_classifier_result_refused_data() {
        return [
            { tag: "no result", result: null },
            { tag: "no result_id", result: { plots: [] } },
            { tag: "empty result_id", result: { result_id: null } }
        ]
    }

    function test_classifier_result_refused(row) {
        explorer.openClassifierResultInMainWindow(row.result)
        compare(noticeSpy.count, 1, "at once")
        compare(lastNotice(), ["classifier-open-error", "Не удалось открыть результат",
                               "Не найден сохранённый расчёт CSV", "error"])
        compare(explorer.pendingClassifierResult, null)
        verify(!explorer.classifierResultOpenTimerObject.running)
    }

    // Runs the opener's step by hand, as its 48 ms timer would; true when
    // the step started the timer again (which is stopped here).
    function fireClassifierTimer() {
        const timer = explorer.classifierResultOpenTimerObject
        timer.stop()
        timer.triggered()
        const again = timer.running
        timer.stop()
        return again
    }

    function openedInGraphs() {
        const graphs = find("spectrumWorkspace")
        return !!graphs.externalPlotSource && explorer.workspacePanelOpen("spectrum")
    }

    function test_classifier_result_restores_a_maximised_panel() {
        explorer.togglePanelMaximized("markers")
        tryCompare(explorer, "maximizedPanel", "markers", 5000)
        settle()
        explorer.openClassifierResultInMainWindow(savedCheck())
        compare(explorer.classifierResultOpenTimerObject.interval, 48)
        verify(explorer.classifierResultOpenTimerObject.running)
        verify(fireClassifierTimer(), "the next run is due")
        tryCompare(explorer, "maximizedPanel", "", 5000)
        verify(explorer.pendingClassifierResult !== null, "the result waits for the next run")
        verify(!find("spectrumWorkspace").externalPlotSource)
        settle()
        verify(!fireClassifierTimer())
        compare(explorer.pendingClassifierResult, null)
        verify(openedInGraphs())
        compare(noticeSpy.count, 0)
    }

    function test_classifier_result_docks_the_graphs_back() {
        explorer.setPanelLocked("spectrum", false)
        tryVerify(() => explorer.panelDetached("spectrum"), 5000)
        settle()
        verify(explorer.dockingController.owner("spectrum"))
        explorer.openClassifierResultInMainWindow(savedCheck())
        verify(fireClassifierTimer(), "the next run is due")
        tryVerify(() => !explorer.panelDetached("spectrum"), 5000)
        verify(explorer.pendingClassifierResult !== null)
        verify(!find("spectrumWorkspace").externalPlotSource)
        settle()
        verify(!explorer.dockingController.owner("spectrum"))
        verify(!fireClassifierTimer())
        verify(openedInGraphs())
        verify(explorer.workspaceDockLayoutObject.collectPanels(explorer.workspaceDockTree).indexOf("spectrum") >= 0)
    }

    // In the plain layout it hides the scheme and the settings window and
    // opens the graphs panel.
    function test_classifier_result_opens_in_the_graphs() {
        explorer.showObject3DWorkspace(objectNode, true)
        tryVerify(() => explorer.workspacePanelOpen("mnemonic"), 5000)
        explorer.closeWorkspacePanel("spectrum")
        settle()
        const settings = find("trafficLightSettingsWindow")
        settings.openSettings()
        tryVerify(() => settings.visible, 5000)
        settle()
        explorer.openClassifierResultInMainWindow(savedCheck())
        verify(!fireClassifierTimer(), "opened in one run")
        verify(find("spectrumWorkspace").externalPlotSource, "the check is shown")
        tryVerify(() => explorer.workspacePanelOpen("spectrum"), 5000)
        verify(!settings.visible)
        verify(!explorer.object3DActive)
        tryVerify(() => !explorer.workspacePanelOpen("mnemonic"), 5000)
        compare(noticeSpy.count, 0)
    }

    function test_classifier_result_without_plots_data() {
        return [
            { tag: "the pane's reason", shutDown: false, message: "В сохранённой проверке отсутствуют данные графиков" },
            { tag: "no reason given", shutDown: true, message: "В расчёте нет графиков" }
        ]
    }

    function test_classifier_result_without_plots(row) {
        const graphs = find("spectrumWorkspace")
        const check = savedCheck()
        if (row.shutDown)
            graphs.shutdown()
        else
            check.plots = [{ name: "Пусто", series: [{ name: "dev", result_field: "metrics.missing" }] }]
        graphs.storageError = ""
        explorer.openClassifierResultInMainWindow(check)
        verify(!fireClassifierTimer())
        compare(explorer.pendingClassifierResult, null)
        compare(lastNotice(), ["classifier-open-error", "Не удалось открыть результат", row.message, "error"])
    }

    // Waits while records load, and does nothing while inactive until the
    // resume starts it again.
    function test_classifier_result_waits() {
        const records = find("recordsController")
        explorer.openClassifierResultInMainWindow(savedCheck())
        records.loading = true
        verify(fireClassifierTimer(), "put off while records load")
        verify(explorer.pendingClassifierResult !== null)
        records.loading = false
        explorer.classifierResultOpenTimerObject.restart()
        explorer.workspaceActive = false
        verify(!explorer.classifierResultOpenTimerObject.running, "stopped by the suspension")
        verify(!fireClassifierTimer())
        verify(explorer.pendingClassifierResult !== null, "inactive: kept")
        explorer.workspaceActive = true
        verify(explorer.classifierResultOpenTimerObject.running, "restarted by the resume")
        settle()
        verify(!fireClassifierTimer())
        verify(openedInGraphs())
    }
}
