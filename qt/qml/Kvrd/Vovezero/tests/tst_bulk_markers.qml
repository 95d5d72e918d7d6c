import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/reach.js" as Reach

// The bulk marker run of the bulk marker window over shared doubles of the
// bridge adapter, the result adapter and the analysis controller: starting
// and its refusals, the non-blocking point reads and the previews with their
// deadline, the per-tab markers, the slices of the step timer, cancelling,
// the window's buttons, header and dock area; then the run over the real
// adapters, analysis controller and marker store of the results fixture.
TestCase {
    id: testCase

    name: "BulkMarkers"
    when: windowShown
    visible: true
    width: 400
    height: 300

    readonly property string dot: " \u00b7 "

    Component {
        id: routeComponent
        QtObject {
            property var allRows: []
            property bool exceedancesOnly: false
        }
    }

    Component {
        id: adapterComponent
        FakeBulkMarkerAdapter {}
    }

    Component {
        id: resultsComponent
        FakeResultAdapter {}
    }

    Component {
        id: analysisComponent
        FakeAnalysisController {
            selectedResultTag: "T1"
        }
    }

    Component {
        id: windowComponent
        MarkersWindow {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Every warning fails, except the offscreen platform's note on raise().
    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    // ---- fixture ----

    // Rows of a nested tree {name, point, children}; a row's key is its
    // parent's key, "/" and its name; every group starts expanded.
    function rowsOf(tree) {
        const rows = []
        function walk(node, parentKey) {
            const key = parentKey === "" ? node.name : parentKey + "/" + node.name
            rows.push({ key: key, parentKey: parentKey, name: node.name, expanded: true,
                        sourceNode: { name: node.name, isPoint: node.point === true } })
            for (const child of node.children || [])
                walk(child, key)
        }
        for (const root of tree)
            walk(root, "")
        return rows
    }

    // Plant > Pump (P1, P2), Fan (F1).
    function plant() {
        return [{ name: "Plant", children: [
            { name: "Pump", children: [{ name: "P1", point: true }, { name: "P2", point: true }] },
            { name: "Fan", children: [{ name: "F1", point: true }] }] }]
    }

    function spectrum(peak) {
        const points = []
        for (let i = 0; i <= 20; ++i)
            points.push({ x: i * 5, y: i === peak ? 3 : 0.1 })
        return points
    }

    // `count` raw results of a point, each with a spectrum unless `bare`.
    function records(point, count, bare) {
        const out = []
        for (let i = 0; i < count; ++i) {
            const raw = { key: point + "-" + i, recordUUID: point + "-" + i, recordFileName: point + i + ".wav",
                          recordTime: "2026-01-0" + (i + 1), hasExceedance: i === 0,
                          spectrumMaximumFrequency: 100 }
            if (!bare)
                raw.spectrumPoints = spectrum(i + 2)
            out.push(raw)
        }
        return out
    }

    // The window over fresh doubles, opened, with the records of P1, P2 and
    // F1 (two each); the route is the options' `rows`, else the rows of their
    // `tree` (else the plant).
    function makeWindow(options) {
        const opts = options || {}
        const route = createTemporaryObject(routeComponent, testCase,
                                            { allRows: opts.rows || rowsOf(opts.tree || plant()) })
        const adapter = createTemporaryObject(adapterComponent, testCase)
        adapter.recordsByNode = opts.recordsByNode || { P1: records("P1", 2), P2: records("P2", 2),
                                                        F1: records("F1", 2) }
        const window = createTemporaryObject(windowComponent, testCase, {
            routeModel: route,
            kvrdAdapter: adapter,
            resultAdapter: createTemporaryObject(resultsComponent, testCase),
            analysisController: createTemporaryObject(analysisComponent, testCase)
        })
        window.openMarkers()
        return window
    }

    function stats(window, names) {
        const out = {}
        for (const name of names)
            out[name] = window.applyStatistics[name]
        return out
    }

    function callsOf(window, name) {
        return window.analysisController.answers.callsOf(name)
    }

    function adapterCalls(window, name) {
        return window.kvrdAdapter.answers.callsOf(name)
    }

    function finish(window) {
        tryCompare(window, "applyInProgress", false, 10000)
    }

    function applyFeedback(applied, errors, duplicates, invalid, records) {
        return "Добавлено: " + applied + dot + "ошибок: " + errors + dot + "дубликатов: " + duplicates + dot
            + "вне диапазона: " + invalid + dot + "записей: " + records
    }

    // ---- starting ----

    function test_refused_starts_data() {
        const ranges = "Укажите границы полосы «От» и «До» для всех выбранных точек или их групп"
        return [
            { tag: "no tick", mode: "apply", tick: false, feedback: "", status: "Запись не выбрана" },
            { tag: "no tick, clear", mode: "clear", tick: false, feedback: "", status: "Запись не выбрана" },
            { tag: "no tag", mode: "apply", resultTag: "  ", feedback: "Выберите тег результатов" },
            { tag: "no tag, clear", mode: "clear", resultTag: "", feedback: "Выберите тег результатов" },
            { tag: "missing range", mode: "apply", band: true, feedback: ranges },
            { tag: "invalid range", mode: "apply", band: true, range: ["20", "20"], feedback: ranges },
            { tag: "batch refused", mode: "apply", begin: false,
              feedback: "Не удалось начать операцию с маркерами" },
            { tag: "batch refused, clear", mode: "clear", band: true, begin: false,
              feedback: "Не удалось начать операцию с маркерами" }
        ]
    }

    function test_refused_starts(data) {
        const window = makeWindow()
        const analysis = window.analysisController
        if (data.resultTag !== undefined)
            analysis.selectedResultTag = data.resultTag
        if (data.begin === false)
            analysis.answers.replies.beginMarkerBatch = false
        if (data.tick !== false)
            window.setRowSelected("Plant/Pump/P1", true, data.band ? "band" : "harmonic")
        if (data.range) {
            verify(window.setRangeBoundary("Plant/Pump", "from", data.range[0], "band"))
            verify(window.setRangeBoundary("Plant/Pump", "to", data.range[1], "band"))
        }
        window.operationFeedback = "старый итог"
        if (data.mode === "clear")
            window.startMarkerClearing()
        else
            window.startMarkerApplication()
        verify(!window.applyInProgress)
        verify(!window.markerApplyTimerObject.running)
        compare(window.operationFeedback, data.feedback)
        compare(window.operationFeedbackError, data.feedback !== "")
        compare(analysis.statusMessage, data.status !== undefined ? data.status : data.feedback)
        if (data.feedback !== "") {
            compare(window.statusLabel.text, data.feedback)
            compare(window.statusLabel.color, Theme.errorColor)
        }
        compare(adapterCalls(window, "requestPointResults").length, 0)
        if (data.begin !== false)
            compare(callsOf(window, "beginMarkerBatch").length, 0)
    }

    // ---- the run ----

    // A point ticked in two tabs is read once, without the synchronous read;
    // each of its records gains one marker per tab, in the tabs' order.
    function test_point_in_two_tabs() {
        const window = makeWindow()
        const analysis = window.analysisController
        const requested = spyOn(window, "applyRequested")
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.setRowSelected("Plant/Pump/P1", true, "band")
        window.setRowSelected("Plant/Fan", true, "harmonicBand")
        verify(window.setRangeBoundary("Plant/Pump", "from", "10", "band"))
        verify(window.setRangeBoundary("Plant/Pump", "to", "40", "band"))
        verify(window.setRangeBoundary("Plant", "from", "5", "harmonicBand"))
        verify(window.setRangeBoundary("Plant", "to", "50", "harmonicBand"))
        verify(window.applyButton.enabled)
        window.applyButton.clicked()
        verify(window.applyInProgress)
        compare(window.applyButton.text.indexOf("Применение "), 0)
        finish(window)

        const reads = adapterCalls(window, "requestPointResults")
        compare(reads.map(call => call.args[0].name), ["P1", "F1"])
        compare(reads.map(call => [call.args[1], call.args[2]]), [["T1", 5000], ["T1", 5000]])
        compare(adapterCalls(window, "selectPointResults").length, 0)
        const marked = analysis.answers.calls.filter(call => call.name.indexOf("applySingle") === 0)
        compare(marked.map(call => call.name.replace("applySingle", "") + " " + call.args[0].key), [
            "HarmonicMarkerToRecordMaximum P1-0", "BandMarkerToRecordRange P1-0",
            "HarmonicMarkerToRecordMaximum P1-1", "BandMarkerToRecordRange P1-1",
            "HarmonicMarkerToRecordRange F1-0", "HarmonicMarkerToRecordRange F1-1"])
        compare(marked[1].args.slice(1), [10, 40])
        compare(marked[4].args.slice(1), [5, 50])
        compare(stats(window, ["harmonicPoints", "harmonicBandPoints", "bandPoints", "processedPoints",
                               "processedRecords", "recordsFound", "recordsMissing", "withExceedances",
                               "withoutExceedances", "applied", "replaced", "errors"]),
                { harmonicPoints: 1, harmonicBandPoints: 1, bandPoints: 1, processedPoints: 2, processedRecords: 4,
                  recordsFound: 4, recordsMissing: 0, withExceedances: 2, withoutExceedances: 2, applied: 6,
                  replaced: 0, errors: 0 })
        // The opening drops a batch left open; the run opens and commits one.
        compare(analysis.answers.calls.filter(call => call.name.indexOf("MarkerBatch") > 0).map(call => call.name),
                ["rollbackMarkerBatch", "beginMarkerBatch", "commitMarkerBatch"])
        compare(window.operationFeedback, applyFeedback(6, 0, 0, 0, 4))
        verify(!window.operationFeedbackError)
        compare(window.statusLabel.text, window.operationFeedback)
        compare(window.statusLabel.color, Theme.mutedTextColor)
        compare(analysis.statusMessage, "Маркеры: добавлено 6" + dot + "обработано точек: 2" + dot
                + "обработано всех записей: 4" + dot + "без записей: 0" + dot + "ошибок: 0")
        compare(requested.count, 1)
        compare(requested.signalArguments[0][0].map(row => row.key), ["Plant/Pump/P1", "Plant/Fan/F1"])
        compare(Object.keys(window.bandSelectionSnapshot), ["Plant/Pump/P1"])
        compare(Object.keys(window.harmonicBandSelectionSnapshot), ["Plant/Fan/F1"])
        compare(window.cancelButton.text, "Закрыть")
        compare(window.pendingPointRows, [])
        // Ticking again turns the header back to its title.
        window.setRowSelected("Plant/Pump/P2", true, "harmonic")
        compare(window.cancelButton.text, "Отмена")
        compare(window.statusLabel.text, "Маркеры")
    }

    // A point under two objects has a row under each, with the point's id;
    // a run reads it once, and the ticks of both rows apply to its records.
    function test_point_under_two_objects_read_once() {
        const rows = rowsOf([{ name: "Plant", children: [
            { name: "Pump", children: [{ name: "P1", point: true }] },
            { name: "Fan", children: [{ name: "P1", point: true }, { name: "F1", point: true }] }] }])
        compare(rows.map(row => row.key), ["Plant", "Plant/Pump", "Plant/Pump/P1", "Plant/Fan", "Plant/Fan/P1",
                                           "Plant/Fan/F1"])
        rows.forEach(row => row.nodeId = "{" + row.name + "}")
        const window = makeWindow({ rows: rows })
        const analysis = window.analysisController
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.setRowSelected("Plant/Fan", true, "band")
        verify(window.setRangeBoundary("Plant/Fan", "from", "10", "band"))
        verify(window.setRangeBoundary("Plant/Fan", "to", "40", "band"))
        window.startMarkerApplication()
        finish(window)

        compare(adapterCalls(window, "requestPointResults").map(call => call.args[0].name), ["P1", "F1"])
        const marked = analysis.answers.calls.filter(call => call.name.indexOf("applySingle") === 0)
        compare(marked.map(call => call.name.replace("applySingle", "") + " " + call.args[0].key), [
            "HarmonicMarkerToRecordMaximum P1-0", "BandMarkerToRecordRange P1-0",
            "HarmonicMarkerToRecordMaximum P1-1", "BandMarkerToRecordRange P1-1",
            "BandMarkerToRecordRange F1-0", "BandMarkerToRecordRange F1-1"])
        compare(stats(window, ["processedPoints", "processedRecords", "recordsFound", "errors"]),
                { processedPoints: 2, processedRecords: 4, recordsFound: 4, errors: 0 })
    }

    // Spectrum plots are marked per series and the record's own spectrum is
    // left alone; a clear run clears the record and each plot series.
    function test_spectrum_plots() {
        const series = base => [0, 1, 2].map(i => ({ points: spectrum(base + i) }))
        const raw = records("P1", 1)[0]
        raw.plots = [{ title: "Спектр вибрации", series: series(1) },
                     { title: "Канал 2", xAxisTitle: "Frequency, Hz", series: series(5) },
                     { title: "Тренд СКЗ", xAxisTitle: "Время", series: series(9) },
                     { title: "FFT", points: [{ x: 1, y: 1 }] }]
        const window = makeWindow({ recordsByNode: { P1: [raw] } })
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.startMarkerApplication()
        finish(window)
        const marked = callsOf(window, "applySingleHarmonicMarkerToRecordMaximum").map(call => call.args[0].key)
        const plotKey = (title, i) => "P1-0:plot:" + encodeURIComponent(title) + ":series:" + i
        compare(marked, [0, 1, 2].map(i => plotKey("Спектр вибрации", i))
                                 .concat([0, 1, 2].map(i => plotKey("Канал 2", i))))
        compare(window.applyStatistics.applied, 6)
        compare(window.applyStatistics.processedRecords, 1)
        compare(adapterCalls(window, "requestSpectrumPreview").length, 0)

        window.startMarkerClearing()
        finish(window)
        compare(callsOf(window, "clearMarkersForRecord").map(call => call.args[0].key.replace(/:plot:.*:series:/, "#")),
                ["P1-0", "P1-0#0", "P1-0#1", "P1-0#2", "P1-0#0", "P1-0#1", "P1-0#2"])
        compare(window.operationFeedback, "Удалено: 14" + dot + "ошибок: 0" + dot + "записей: 1")
        verify(!window.operationFeedbackError)
        compare(window.analysisController.statusMessage, "Очистка маркеров: удалено 14" + dot
                + "обработано точек: 1" + dot + "обработано записей: 1" + dot + "без записей: 0" + dot + "ошибок: 0")
        compare(stats(window, ["withExceedances", "withoutExceedances", "applied", "duplicates", "invalidPoints"]),
                { withExceedances: 0, withoutExceedances: 0, applied: 0, duplicates: 0, invalidPoints: 0 })
    }

    // The record shown in the workspace chart is marked on its loaded
    // spectrum without a preview; another record waits for one.
    function test_displayed_record_data() {
        return [
            { tag: "same key", selected: { key: "P1-0", label: "shown" }, currentKey: "key\u001fP1-0", preview: false },
            { tag: "same file and time", selected: { key: "other", recordFileName: "P10.wav",
                                                     recordTime: "2026-01-01", label: "shown" },
              currentKey: "key\u001fother", preview: false },
            { tag: "same file, other time", selected: { key: "other", recordFileName: "P10.wav",
                                                        recordTime: "2026-01-09", label: "shown" },
              currentKey: "key\u001fother", preview: true },
            { tag: "key without a selected record", selected: null, currentKey: "key\u001fP1-0", preview: false }
        ]
    }

    function test_displayed_record(data) {
        const window = makeWindow({ recordsByNode: { P1: records("P1", 1, true) } })
        const analysis = window.analysisController
        analysis.selectedRecord = data.selected
        analysis.currentRecordKey = data.currentKey
        analysis.spectrumPoints = spectrum(7)
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.startMarkerApplication()
        finish(window)
        compare(adapterCalls(window, "requestSpectrumPreview").length, data.preview ? 1 : 0)
        const marked = callsOf(window, "applySingleHarmonicMarkerToRecordMaximum")
        compare(marked.length, 1)
        compare(marked[0].args[0].spectrumPoints.length, data.preview ? 3 : 21)
        if (data.selected && !data.preview)
            compare(marked[0].args[0].label, "shown")
        compare(window.applyStatistics.errors, 0)
    }

    // Every row of the failure table that a run meets counts and goes on.
    function test_run_failures_data() {
        return [
            { tag: "point read refused", setup: w => { w.kvrdAdapter.refused = { requestPointResults: true } },
              expect: { recordsMissing: 2, errors: 0, processedPoints: 2, applied: 0 } },
            { tag: "point read throws", setup: w => { w.kvrdAdapter.throwing = { requestPointResults: true } },
              expect: { recordsMissing: 0, errors: 2, processedPoints: 2, applied: 0 } },
            { tag: "point read fails", setup: w => {
                w.kvrdAdapter.answers.replies.requestPointResults = { ok: false, errorCode: "io", errorMessage: "x" }
            }, expect: { recordsMissing: 2, errors: 0, applied: 0 } },
            { tag: "no records", recordsByNode: { P1: [], P2: records("P2", 1) },
              expect: { recordsMissing: 1, recordsFound: 1, applied: 1, errors: 0 } },
            { tag: "summary refused", recordsByNode: { P1: [{ refuse: true }], P2: records("P2", 1) },
              expect: { processedRecords: 1, applied: 1, errors: 1 } },
            { tag: "unreadable record", recordsByNode: { P1: [{ fail: true }], P2: records("P2", 1) },
              expect: { processedRecords: 1, applied: 1, errors: 1 } },
            { tag: "preview refused", bare: true,
              setup: w => { w.kvrdAdapter.refused = { requestSpectrumPreview: true } },
              expect: { processedRecords: 3, applied: 0, errors: 3 } },
            { tag: "preview throws", bare: true,
              setup: w => { w.kvrdAdapter.throwing = { requestSpectrumPreview: true } },
              expect: { processedRecords: 3, applied: 0, errors: 3 } },
            { tag: "preview of one point", bare: true, setup: w => { w.kvrdAdapter.previewPoints = [{ x: 1, y: 1 }] },
              expect: { processedRecords: 3, applied: 0, errors: 3 } },
            { tag: "preview failed", bare: true, setup: w => {
                w.kvrdAdapter.answers.replies.requestSpectrumPreview = { ok: false, errorCode: "x",
                                                                         errorMessage: "нет" }
            }, expect: { processedRecords: 3, applied: 0, errors: 3 } },
            { tag: "missing spectrum", setup: w => {
                w.analysisController.answers.replies.applySingleHarmonicMarkerToRecordMaximum = {
                    missingSpectrum: true }
            }, expect: { processedRecords: 3, applied: 0, errors: 3 } },
            { tag: "marker function throws", setup: w => {
                w.analysisController.answers.replies.applySingleHarmonicMarkerToRecordMaximum = () => {
                    throw new Error("broken")
                }
            }, expect: { processedRecords: 3, applied: 0, errors: 3 } },
            { tag: "clearing without identity", mode: "clear", setup: w => {
                w.analysisController.answers.replies.clearMarkersForRecord = { cleared: 0, invalidRecords: 1 }
            }, expect: { processedRecords: 3, cleared: 0, errors: 3 } }
        ]
    }

    function test_run_failures(data) {
        const window = makeWindow({ recordsByNode: data.recordsByNode
                                    || { P1: records("P1", 2, data.bare), P2: records("P2", 1, data.bare) } })
        if (data.setup)
            data.setup(window)
        window.setRowSelected("Plant/Pump", true, "harmonic")
        if (data.mode === "clear")
            window.startMarkerClearing()
        else
            window.startMarkerApplication()
        finish(window)
        compare(stats(window, Object.keys(data.expect)), data.expect)
        compare(callsOf(window, "commitMarkerBatch").length, 1)
        const s = window.applyStatistics
        const status = window.analysisController.statusMessage
        if (data.mode === "clear") {
            compare(window.operationFeedback, "Удалено: " + s.cleared + dot + "ошибок: " + s.errors + dot
                    + "записей: " + s.processedRecords)
            compare(status, "Очистка маркеров: удалено " + s.cleared + dot + "обработано точек: " + s.processedPoints
                    + dot + "обработано записей: " + s.processedRecords + dot + "без записей: " + s.recordsMissing
                    + dot + "ошибок: " + s.errors)
        } else {
            compare(window.operationFeedback, applyFeedback(s.applied, s.errors, 0, 0, s.processedRecords))
            compare(status, "Маркеры: добавлено " + s.applied + dot + "обработано точек: " + s.processedPoints
                    + dot + "обработано всех записей: " + s.processedRecords + dot + "без записей: "
                    + s.recordsMissing + dot + "ошибок: " + s.errors)
        }
        compare(window.statusLabel.text, window.operationFeedback)
        compare(window.operationFeedbackError, s.errors > 0 || (data.mode !== "clear" && s.applied === 0))
        compare(window.statusLabel.color, window.operationFeedbackError ? Theme.errorColor : Theme.mutedTextColor)
        verify(!window.markerApplyTimerObject.running && !window.previewTimeoutTimerObject.running)
    }

    function test_commit_refused() {
        const window = makeWindow()
        const requested = spyOn(window, "applyRequested")
        window.analysisController.answers.replies.commitMarkerBatch = false
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.startMarkerApplication()
        finish(window)
        compare(window.operationFeedback, "Не удалось сохранить изменения маркеров")
        verify(window.operationFeedbackError)
        compare(window.analysisController.statusMessage, "Не удалось сохранить изменения маркеров")
        compare(window.statusLabel.text, "Не удалось сохранить изменения маркеров")
        compare(requested.count, 0)
        compare(window.pendingPointRows, [])
        compare(Object.keys(window.selectionSnapshot), ["Plant/Pump/P1"])
    }

    // Only duplicates: nothing added, no error, shown in the error colour.
    function test_only_duplicates() {
        const window = makeWindow()
        window.analysisController.answers.replies.applySingleHarmonicMarkerToRecordMaximum = { applied: 0,
                                                                                              duplicates: 1 }
        window.setRowSelected("Plant/Pump", true, "harmonic")
        window.startMarkerApplication()
        finish(window)
        compare(window.operationFeedback, applyFeedback(0, 0, 4, 0, 4))
        verify(window.operationFeedbackError)
        compare(window.statusLabel.color, Theme.errorColor)
        compare(window.cancelButton.text, "Закрыть")
    }

    // ---- waits ----

    // Records without a spectrum are previewed one at a time, in any order of
    // answers; a preview that never answers costs one error at the deadline
    // and its late answer changes nothing.
    function test_previews_one_at_a_time() {
        const window = makeWindow({ recordsByNode: { P1: records("P1", 3, true) } })
        const adapter = window.kvrdAdapter
        adapter.answers.held = { requestSpectrumPreview: true }
        window.previewTimeoutTimerObject.interval = 100
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.startMarkerApplication()
        tryVerify(() => adapter.answers.pending.length === 1)
        const first = adapter.answers.pending[0]
        compare(first.args[1], 4096)
        compare(first.args[2], 100)
        verify(!window.markerApplyTimerObject.running)
        verify(window.previewTimeoutTimerObject.running)
        compare(String(window.pendingPreviewRequestId), first.requestId)
        // An answer for another id is ignored.
        adapter.spectrumPreviewLoaded("other", null, spectrum(3), {})
        compare(String(window.pendingPreviewRequestId), first.requestId)
        // The first is never answered: the deadline moves on to the second.
        tryVerify(() => adapter.answers.requestsOf("requestSpectrumPreview").length === 2, 5000)
        compare(window.applyStatistics.errors, 1)
        compare(adapterCalls(window, "cancelPreview").map(call => call.args),
                [["spectrum", first.requestId]])
        compare(adapter.answers.pending.length, 1)
        const second = adapter.answers.pending[0]
        adapter.answers.answer(second.requestId)
        tryVerify(() => adapter.answers.requestsOf("requestSpectrumPreview").length === 3)
        // The late answer of the first changes nothing.
        const loaded = spyOn(adapter, "spectrumPreviewLoaded")
        adapter.answers.answer(first.requestId)
        tryCompare(loaded, "count", 1)
        compare(stats(window, ["applied", "errors"]), { applied: 1, errors: 1 })
        adapter.answers.answer(adapter.answers.lastRequest("requestSpectrumPreview").requestId)
        finish(window)
        compare(stats(window, ["applied", "errors", "processedRecords"]),
                { applied: 2, errors: 1, processedRecords: 3 })
        compare(callsOf(window, "applySingleHarmonicMarkerToRecordMaximum").map(call => call.args[0].key),
                ["P1-1", "P1-2"])
    }

    // A point read that never answers costs one error at the deadline, the
    // read is cancelled at the adapter and the run goes on; answers for other
    // ids, late answers and "cancelled" answers change nothing.
    function test_point_read_deadline() {
        const window = makeWindow()
        const adapter = window.kvrdAdapter
        adapter.answers.held = { requestPointResults: true }
        window.previewTimeoutTimerObject.interval = 100
        window.setRowSelected("Plant/Pump", true, "harmonic")
        window.startMarkerApplication()
        tryVerify(() => adapter.answers.pending.length === 1)
        const first = adapter.answers.pending[0]
        verify(!window.markerApplyTimerObject.running)
        adapter.pointResultsReady("other", { ok: true, data: { results: records("X", 1), count: 1 } })
        adapter.pointResultsReady(first.requestId, adapter.cancelledReply())
        compare(window.pendingPointRequestId, first.requestId)
        tryVerify(() => adapter.answers.requestsOf("requestPointResults").length === 2, 5000)
        compare(window.applyStatistics.errors, 1)
        compare(adapterCalls(window, "cancelPointResultsRequest").map(call => call.args), [[first.requestId]])
        const second = adapter.answers.lastRequest("requestPointResults")
        compare(second.args[0].name, "P2")
        adapter.answers.answer(first.requestId, { ok: true, data: { results: records("P1", 2), count: 2 } })
        adapter.answers.answer(second.requestId)
        finish(window)
        compare(stats(window, ["processedPoints", "recordsFound", "applied", "errors"]),
                { processedPoints: 2, recordsFound: 2, applied: 2, errors: 1 })
        compare(callsOf(window, "applySingleHarmonicMarkerToRecordMaximum").map(call => call.args[0].key),
                ["P2-0", "P2-1"])
    }

    // Cancelling while a point read or a preview is awaited cancels it at the
    // adapter, rolls the batch back, and its late answer changes nothing.
    function test_cancel_while_waiting_data() {
        return [{ tag: "point read", kind: "requestPointResults", cancel: "cancelPointResultsRequest" },
                { tag: "preview", kind: "requestSpectrumPreview", cancel: "cancelPreview" }]
    }

    function test_cancel_while_waiting(data) {
        const window = makeWindow({ recordsByNode: { P1: records("P1", 2, true) } })
        const adapter = window.kvrdAdapter
        const analysis = window.analysisController
        adapter.answers.held = { [data.kind]: true }
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.startMarkerApplication()
        tryVerify(() => adapter.answers.pending.length === 1)
        const waiting = adapter.answers.pending[0]
        const before = JSON.stringify(window.applyStatistics)
        compare(window.cancelButton.text, "Отменить")
        window.cancelButton.clicked()
        verify(!window.applyInProgress)
        const cancels = adapterCalls(window, data.cancel)
        compare(cancels.length, 1)
        compare(cancels[0].args, data.cancel === "cancelPreview" ? ["spectrum", waiting.requestId]
                                                                 : [waiting.requestId])
        // One from the opening, one from the cancel.
        compare(callsOf(window, "rollbackMarkerBatch").length, 2)
        compare(callsOf(window, "commitMarkerBatch").length, 0)
        verify(!analysis.markerBatchActive)
        compare(analysis.statusMessage, "Операция с маркерами отменена. Изменения не сохранены.")
        compare(window.operationFeedback, "")
        compare(window.pendingPreviewRequestId, null)
        compare(window.pendingPointRequestId, null)
        verify(!window.markerApplyTimerObject.running && !window.previewTimeoutTimerObject.running)
        // The adapter's "cancelled" reply to the point read comes first.
        if (data.kind === "requestPointResults")
            tryVerify(() => adapter.answers.due.length === 0)
        const delivered = spyOn(adapter, data.kind === "requestPointResults" ? "pointResultsReady"
                                                                             : "spectrumPreviewLoaded")
        adapter.answers.answer(waiting.requestId, data.kind === "requestPointResults"
                               ? { ok: true, data: { results: records("P1", 2), count: 2 } }
                               : { ok: true, data: { points: spectrum(4) } })
        tryCompare(delivered, "count", 1)
        compare(JSON.stringify(window.applyStatistics), before)
        compare(callsOf(window, "applySingleHarmonicMarkerToRecordMaximum").length, 0)
        compare(window.statusLabel.text, "Маркеры")
    }

    // Closing during a run cancels it and keeps the window; closing again
    // hides it. A tag change or new route rows during a run cancel it too;
    // while idle a tag change only clears the feedback.
    function test_interruptions_data() {
        return [{ tag: "close" }, { tag: "tag change" }, { tag: "route rows" }]
    }

    function test_interruptions(data) {
        const window = makeWindow()
        const adapter = window.kvrdAdapter
        adapter.answers.held = { requestPointResults: true }
        window.setRowSelected("Plant/Pump", true, "harmonic")
        window.startMarkerApplication()
        tryVerify(() => adapter.answers.pending.length === 1)
        const rowsBefore = window.routeRows
        if (data.tag === "close")
            window.close()
        else if (data.tag === "tag change")
            window.analysisController.selectedResultTag = "T2"
        else
            window.routeModel.allRows = rowsOf([{ name: "Other", children: [{ name: "O1", point: true }] }])
        verify(!window.applyInProgress)
        compare(callsOf(window, "rollbackMarkerBatch").length, 2)
        compare(adapterCalls(window, "cancelPointResultsRequest").length, 1)
        compare(window.analysisController.statusMessage, "Операция с маркерами отменена. Изменения не сохранены.")
        verify(window.visible)
        // The trees keep their rows until the next change or opening.
        compare(window.routeRows, rowsBefore)
        if (data.tag === "close") {
            window.close()
            verify(!window.visible)
            return
        }
        window.operationFeedback = "итог"
        window.analysisController.selectedResultTag = "T3"
        compare(window.operationFeedback, "")
        compare(callsOf(window, "rollbackMarkerBatch").length, 2)
    }

    // During a clear run both buttons show the points taken.
    function test_clear_run_button_texts() {
        const children = []
        for (let i = 1; i <= 10; ++i)
            children.push({ name: "Q" + i, point: true })
        const window = makeWindow({ tree: [{ name: "Line", children: children }], recordsByNode: {} })
        const adapter = window.kvrdAdapter
        adapter.answers.held = { requestPointResults: true }
        window.setRowSelected("Line", true, "band")
        compare(window.clearButton.text, "Очистить выбранные")
        verify(window.clearButton.enabled && !window.applyButton.enabled)
        window.clearButton.clicked()
        for (let i = 1; i < 3; ++i) {
            tryVerify(() => adapter.answers.pending.length === 1)
            adapter.answers.answer(adapter.answers.pending[0].requestId)
            tryVerify(() => adapter.answers.requestsOf("requestPointResults").length === i + 1)
        }
        compare(window.pendingPointIndex, 3)
        compare(window.clearButton.text, "Очистка 3/10")
        compare(window.applyButton.text, "Применение 3/10")
        compare(window.cancelButton.text, "Отменить")
        verify(!window.clearButton.enabled && !window.applyButton.enabled && window.cancelButton.enabled)
        verify(window.progressBar.visible)
        compare(window.progressBar.to, 10)
        compare(window.progressBar.value, 3)
        compare(window.statusLabel.text, "Точки: 3/10" + dot + "записи: 0" + dot + "удалено: 0" + dot + "ошибки: 0")
        compare(window.statusLabel.color, Theme.mutedTextColor)
        window.cancelMarkerOperation()
        compare(window.clearButton.text, "Очистить выбранные")
        verify(!window.progressBar.visible)
    }

    // ---- slices ----

    // A tick does at most 32 steps; with a clock that passes the 6 ms
    // deadline during a step, the tick ends after that step. The header's
    // progress text follows each tick.
    function test_slices_data() {
        return [{ tag: "steady clock", step: 0, perTick: 32, records: 5000 },
                { tag: "4 ms a step", step: 4, perTick: 2, records: 300 }]
    }

    // Lean stand-ins for thousands of records: the shared doubles log every
    // call, which would dominate the run.
    Component {
        id: leanResultsComponent
        QtObject {
            function normalizeSummary(raw) { return { key: raw.key, hasExceedance: false } }
            function normalize(raw) { return { key: raw.key, spectrumPoints: raw.spectrumPoints } }
            function extractAllPlots() { return [] }
            function spectrumPlotRecord() { return null }
        }
    }

    Component {
        id: leanAnalysisComponent
        QtObject {
            property string selectedResultTag: "T1"
            property string statusMessage: ""
            property var selectedRecord: null
            property string currentRecordKey: ""
            property var spectrumPoints: []
            property var onMarker: null
            function beginMarkerBatch() { return true }
            function commitMarkerBatch() { return true }
            function rollbackMarkerBatch() { return true }
            function recordKey(record) { return "key\u001f" + record.key }
            function applySingleHarmonicMarkerToRecordMaximum() { return onMarker() }
        }
    }

    function test_slices(data) {
        const window = makeWindow({ recordsByNode: { P1: records("P1", data.records) } })
        window.resultAdapter = createTemporaryObject(leanResultsComponent, testCase)
        window.analysisController = createTemporaryObject(leanAnalysisComponent, testCase)
        let now = 1000
        window.sliceClock = () => {
            now += data.step
            return now
        }
        let sinceTick = 0, largest = 0, ticks = 0
        window.analysisController.onMarker = () => {
            ++sinceTick
            return { applied: 1 }
        }
        const texts = []
        window.progressRevisionChanged.connect(() => {
            largest = Math.max(largest, sinceTick)
            if (sinceTick > 0)
                ++ticks
            sinceTick = 0
        })
        window.statusLabel.textChanged.connect(() => texts.push(window.statusLabel.text))
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.startMarkerApplication()
        finish(window)
        compare(largest, data.perTick)
        verify(ticks >= Math.ceil(data.records / data.perTick))
        compare(stats(window, ["processedRecords", "recordsFound", "applied", "errors"]),
                { processedRecords: data.records, recordsFound: data.records, applied: data.records, errors: 0 })
        const sample = "Точки: 1/1" + dot + "записи: " + (2 * data.perTick) + dot + "добавлено: "
                       + (2 * data.perTick) + dot + "ошибки: 0"
        verify(texts.indexOf(sample) >= 0, sample + " in " + texts.slice(0, 6).join(" / "))
    }

    // ---- the window ----

    // Every opening starts without ticks and feedback; ranges and expansion
    // remain, and a batch left open is rolled back.
    function test_opening() {
        const window = makeWindow()
        window.setRowSelected("Plant", true, "band")
        verify(window.setRangeBoundary("Plant/Pump", "from", "10", "band"))
        verify(window.setRangeBoundary("Plant/Pump", "to", "20", "band"))
        window.toggleRouteViewExpanded("band", 1)
        compare(window.bandExpandedByKey["Plant/Pump"], false)
        window.operationFeedback = "итог"
        window.openMarkers()
        compare(window.bandSelectedPointCount, 0)
        compare(window.selectedOperationPointCount, 0)
        compare(window.operationFeedback, "")
        compare(window.effectiveRange("Plant/Pump/P1", "band"), { from: 10, to: 20 })
        compare(window.bandExpandedByKey["Plant/Pump"], false)
        compare(callsOf(window, "rollbackMarkerBatch").length, 2)
        verify(window.visible)
        verify(!window.applyButton.enabled && !window.clearButton.enabled)
    }

    // "Отмена" restores the snapshot of the opening or of the last run's end
    // and hides; the window's close button hides without restoring.
    function test_cancel_and_close() {
        const window = makeWindow()
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        compare(window.cancelButton.text, "Отмена")
        window.cancelButton.clicked()
        verify(!window.visible)
        compare(window.selectedPointCount, 0)

        window.openMarkers()
        window.setRowSelected("Plant/Pump/P1", true, "harmonic")
        window.startMarkerApplication()
        finish(window)
        window.setRowSelected("Plant/Fan/F1", true, "harmonic")
        window.cancelChanges()
        verify(!window.visible)
        compare(Object.keys(window.selectedPointKeys), ["Plant/Pump/P1"])

        window.openMarkers()
        window.setRowSelected("Plant/Fan/F1", true, "harmonic")
        window.close()
        verify(!window.visible)
        compare(Object.keys(window.selectedPointKeys), ["Plant/Fan/F1"])
    }

    function test_apply_enabled_data() {
        return [
            { tag: "harmonic only", ticks: [["P1", "harmonic"]], apply: true, header: "Маркеры" },
            { tag: "band without range", ticks: [["P1", "harmonic"], ["P2", "band"]], apply: false,
              header: "Некорректные границы «От» и «До» у выбранных точек или групп." },
            { tag: "band with range", ticks: [["P1", "harmonic"], ["P2", "band"]], range: "band", apply: true,
              header: "Маркеры" },
            { tag: "harmonic band range elsewhere", ticks: [["P2", "harmonicBand"]], range: "band", apply: false,
              header: "Некорректные границы «От» и «До» у выбранных точек или групп." }
        ]
    }

    function test_apply_enabled(data) {
        const window = makeWindow()
        for (const tick of data.ticks)
            window.setRowSelected("Plant/Pump/" + tick[0], true, tick[1])
        if (data.range) {
            verify(window.setRangeBoundary("Plant", "from", "1", data.range))
            verify(window.setRangeBoundary("Plant", "to", "9", data.range))
        }
        compare(window.applyButton.enabled, data.apply)
        verify(window.clearButton.enabled)
        compare(window.statusLabel.text, data.header)
        compare(window.statusLabel.color, data.apply ? Theme.textColor : Theme.errorColor)
    }

    // The dock area: titles, counters, minimum widths, equal default widths,
    // and no rearranging during a run.
    function test_workspace() {
        const window = makeWindow()
        const ws = window.workspace
        tryVerify(() => ws.ready)
        compare(ws.objectName, "automaticMarkersWorkspace")
        compare(ws.settingsKey, "AutomaticMarkers")
        compare(ws.panelTitles, ["Гармонические", "Гармонические в полосе", "Полосовые"])
        compare(ws.panelMinimumWidths, [260, 300, 300])
        window.setRowSelected("Plant/Pump", true, "harmonicBand")
        window.setRowSelected("Plant/Fan", true, "band")
        compare(ws.panelCounters, ["Выбрано: 0", "Выбрано: 2", "Выбрано: 1"])
        const frames = ["panel0", "panel1", "panel2"].map(key => ws.frameFor(key))
        compare(frames.map(frame => findChild(frame, "panelTitle").text), ws.panelTitles)
        compare(frames.map(frame => frame.counterItem.text), ws.panelCounters)
        tryVerify(() => Math.abs(frames[0].width - frames[2].width) <= 2 && frames[0].width > 0)
        const trees = ["harmonicTree", "harmonicBandTree", "bandTree"].map(name => findChild(ws, name))
        compare(trees.map(tree => tree.selectionKind), ["harmonic", "harmonicBand", "band"])
        compare(trees.map(tree => tree.rangeEnabled), [false, true, true])
        verify(trees.every(tree => !tree.headerTitleVisible && !tree.framed))
        verify(ws.interactive)
        window.kvrdAdapter.answers.held = { requestPointResults: true }
        window.startMarkerClearing()
        verify(!ws.interactive)
        verify(trees.every(tree => !tree.enabled))
        window.cancelMarkerOperation()
        verify(ws.interactive)
    }

    // A stored layout that does not parse opens the default layout and tells
    // the user once.
    function test_malformed_layout() {
        testTools.setSetting("CustomWorkspace/AutomaticMarkers/stateJson", "{ not a layout")
        applicationLog.levelFilter = "all"
        applicationLog.searchText = "«AutomaticMarkers»"
        const window = createTemporaryObject(windowComponent, testCase)
        const spy = spyOn(window.workspace, "storedLayoutRejected")
        window.openMarkers()
        tryVerify(() => window.workspace.ready)
        compare(spy.count, 1)
        compare(window.workspace.savedTree, window.workspace.defaultTree())
        tryCompare(applicationLog, "count", 1, 5000)
        tryVerify(() => testTools.setting("CustomWorkspace/AutomaticMarkers", "stateJson") !== "{ not a layout",
                  5000)
        compare(spy.count, 1)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectPixel(window, item, x, y, color, what) {
        const p = item.mapToItem(window.contentItem, x, y)
        const sample = testTools.grabbedPixel(p.x, p.y)
        verify(distance(sample, color) <= 10, what + ": " + sample + " against " + color)
    }

    // Some pixel of the item's middle line is drawn in the colour (text).
    function expectInk(window, item, color, what) {
        let best = 255
        for (let x = 0; x < Math.min(item.width, 400); x += 1) {
            const p = item.mapToItem(window.contentItem, x, item.height / 2)
            best = Math.min(best, distance(testTools.grabbedPixel(p.x, p.y), color))
        }
        verify(best <= 24, what + ": nearest " + best)
    }

    // Waits out the controls' colour transitions, then grabs.
    function grab(window, name) {
        wait(Theme.hoverAnimationDuration + 200)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, name))
    }

    function test_look_window_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Idle with ticks and ranges, during a run (progress, disabled trees,
    // "Отменить") and with an error feedback.
    function test_look_window(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = makeWindow()
        const api = window.contentItem.GraphicsInfo.api
        verify(api !== GraphicsInfo.Software && api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        window.setRowSelected("Plant/Pump", true, "harmonic")
        window.setRowSelected("Plant/Pump/P1", true, "harmonicBand")
        window.setRowSelected("Plant/Fan", true, "band")
        verify(window.setRangeBoundary("Plant", "from", "10", "harmonicBand"))
        verify(window.setRangeBoundary("Plant", "to", "60", "harmonicBand"))
        verify(window.setRangeBoundary("Plant/Fan", "from", "5", "band"))
        verify(window.setRangeBoundary("Plant/Fan", "to", "35,5", "band"))
        tryVerify(() => window.workspace.ready)
        const ws = window.workspace
        tryVerify(() => ws.frameFor("panel2") && ws.frameFor("panel2").width > 0)
        grab(window, "bulk-markers-idle-" + data.mode + ".png")
        const footer = findChild(window.contentItem, "markersFooter")
        expectPixel(window, footer, 20, footer.height / 2, Theme.panelColor, "footer")
        expectPixel(window, window.applyButton, 6, window.applyButton.height / 2, Theme.positiveActionColor,
                    "apply button")
        expectPixel(window, window.cancelButton, 6, window.cancelButton.height / 2, Theme.secondaryAccentColor,
                    "cancel button")
        expectPixel(window, window.clearButton, 6, window.clearButton.height / 2, Theme.controlColor, "clear button")
        expectInk(window, window.statusLabel, Theme.textColor, "title")
        compare(window.statusLabel.text, "Маркеры")
        compare(findChild(ws, "bandTree").list.count, 6)

        window.kvrdAdapter.answers.held = { requestPointResults: true }
        window.startMarkerApplication()
        tryVerify(() => window.kvrdAdapter.answers.pending.length === 1)
        window.kvrdAdapter.answers.answer(window.kvrdAdapter.answers.pending[0].requestId)
        tryVerify(() => window.kvrdAdapter.answers.requestsOf("requestPointResults").length === 2)
        compare(window.progressBar.value, 2)
        compare(window.progressBar.to, 3)
        grab(window, "bulk-markers-running-" + data.mode + ".png")
        expectPixel(window, window.cancelButton, 6, window.cancelButton.height / 2, Theme.dangerActionColor,
                    "cancel button during a run")
        expectPixel(window, window.progressBar, 4, window.progressBar.height / 2, Theme.progressFillColor,
                    "progress fill")
        expectPixel(window, window.progressBar, window.progressBar.width - 4, window.progressBar.height / 2,
                    Theme.progressTrackColor, "progress track")
        expectPixel(window, window.applyButton, 6, window.applyButton.height / 2, Theme.disabledControlColor,
                    "apply button during a run")
        expectInk(window, window.statusLabel, Theme.mutedTextColor, "progress text")
        compare(window.cancelButton.text, "Отменить")
        verify(findChild(ws, "bandTree").opacity < 1)

        window.cancelMarkerOperation()
        window.analysisController.selectedResultTag = ""
        window.startMarkerApplication()
        grab(window, "bulk-markers-error-" + data.mode + ".png")
        compare(window.statusLabel.text, "Выберите тег результатов")
        expectInk(window, window.statusLabel, Theme.errorColor, "error feedback")
        compare(window.cancelButton.text, "Закрыть")
    }

    // ---- the real peers ----

    RealProjectSession {
        id: realSession
    }

    // The workspace's real objects over the session's real bridge: the
    // route panel's chain, the result adapter and the analysis controller on
    // the session's marker store.
    Component {
        id: realSetComponent
        QtObject {
            readonly property KvrdAdapter adapter: KvrdAdapter {
                id: realAdapter
                bridge: realSession.bridge
            }
            readonly property ResultAdapter results: ResultAdapter {
                id: realResults
            }
            readonly property MasterValuesAdapter masterValues: MasterValuesAdapter {
                id: realMasterValues
                kvrdFallbackEnabled: false
            }
            readonly property RouteAdapter builder: RouteAdapter {
                id: realBuilder
            }
            readonly property SelectionController selection: SelectionController {
                id: realSelection
            }
            readonly property RouteTreeModel model: RouteTreeModel {
                id: realModel
            }
            readonly property RouteController controller: RouteController {
                kvrdAdapter: realAdapter
                routeAdapter: realBuilder
                masterValuesAdapter: realMasterValues
                selectionController: realSelection
                model: realModel
            }
            readonly property AnalysisController analysis: AnalysisController {
                resultAdapter: realResults
                markerStore: realSession
                selectedResultTag: "T1"
                bandModel: BandMarkersModel {}
                harmonicModel: HarmonicMarkersModel {}
            }
        }
    }

    function markerFile() {
        const path = realSession.filePath
        const slash = path.lastIndexOf("/")
        const dot = path.lastIndexOf(".")
        return (dot > slash ? path.substring(0, dot) : path) + ".markers.json"
    }

    function storedSpectrumStates() {
        verify(realSession.flushMarkers())
        const file = TestFiles.read(markerFile())
        return file.exists ? JSON.parse(file.text).states.spectrum : {}
    }

    // The results fixture opened, its route read and the window over the real
    // peers, opened, with the step timer held: the test ticks it.
    function openReal() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        realSession.saveMarkersEnabled = true
        verify(realSession.selectNode(made.points.P0))
        const real = createTemporaryObject(realSetComponent, testCase)
        real.adapter.refresh()
        verify(real.controller.refresh(real.adapter.currentNode()))
        const window = createTemporaryObject(windowComponent, testCase, {
            routeModel: real.model, kvrdAdapter: real.adapter, resultAdapter: real.results,
            analysisController: real.analysis
        })
        window.openMarkers()
        window.markerApplyTimerObject.interval = 1000000
        const keyOf = name => real.model.allRows.filter(row => row.name === name)[0].key
        return { made: made, real: real, window: window, keyOf: keyOf }
    }

    // Steps the run until it has taken `points` points and worked their
    // records, waiting for the point reads; without `points`, to its end.
    function runUntil(window, points) {
        const done = () => !window.applyInProgress
            || (points !== undefined && window.pendingPointIndex >= points && window.pendingRecords.length === 0
                && window.pendingPointRequestId === null)
        tryVerify(() => {
            while (!done() && window.pendingPointRequestId === null && window.pendingPreviewRequestId === null)
                window.processNextPoint()
            return done()
        }, 20000, "run state: " + JSON.stringify({ index: window.pendingPointIndex,
                                                   read: window.pendingPointRequestId,
                                                   records: window.pendingRecords.length }))
    }

    // The marker keys of a point's plot series, as the run makes them.
    function plotKeys(set, pointName) {
        const node = set.real.model.allRows.filter(row => row.name === pointName)[0].sourceNode
        const keys = []
        for (const raw of set.real.adapter.selectPointResults(node, "T1", 5000)) {
            const record = set.real.results.normalize(raw, pointName, true, false)
            for (const plot of set.window.markerController.spectrumPlotRecords(raw, record))
                keys.push(set.real.analysis.recordKey(plot))
        }
        return keys
    }

    function test_real_apply_and_clear() {
        const set = openReal()
        const window = set.window
        window.setRowSelected(set.keyOf("Station"), true, "harmonic")
        window.setRowSelected(set.keyOf("P1"), true, "band")
        verify(window.setRangeBoundary(set.keyOf("Pump"), "from", "5", "band"))
        verify(window.setRangeBoundary(set.keyOf("Pump"), "to", "35", "band"))
        window.startMarkerApplication()
        runUntil(window)
        compare(stats(window, ["processedPoints", "processedRecords", "recordsFound", "applied", "errors"]),
                { processedPoints: 2, processedRecords: 4, recordsFound: 4, applied: 6, errors: 0 })
        const p0 = plotKeys(set, "P0"), p1 = plotKeys(set, "P1")
        compare(p0.length, 2)
        compare(p1.length, 2)
        verify(p0.concat(p1).every(key => /:plot:Spectrum:series:0$/.test(key)), p0.concat(p1).join(" "))
        const stored = storedSpectrumStates()
        compare(Object.keys(stored).sort(), p0.concat(p1).sort())
        for (const key of p0) {
            compare(stored[key].harmonics.map(marker => marker.frequency), [20])
            compare(stored[key].bands, [])
        }
        for (const key of p1) {
            compare(stored[key].harmonics.map(marker => marker.frequency), [20])
            compare(stored[key].bands.map(band => [band.leftFrequency, band.rightFrequency]), [[5, 35]])
        }

        // Clearing keeps the tool settings of a record.
        const withTools = set.real.analysis.markerStateForRecordKey(p1[0])
        withTools.tools = { baseVisible: true }
        verify(set.real.analysis.replaceMarkerStateForRecordKey(p1[0], withTools))
        window.startMarkerClearing()
        runUntil(window)
        compare(stats(window, ["processedRecords", "cleared", "errors"]),
                { processedRecords: 4, cleared: 6, errors: 0 })
        const cleared = storedSpectrumStates()
        for (const key of p0.concat(p1)) {
            compare(cleared[key].harmonics, [])
            compare(cleared[key].bands, [])
        }
        compare(cleared[p1[0]].tools, { baseVisible: true })

        // The dock area keeps its layout under its settings key.
        const ws = window.workspace
        ws.collapsePanels(["panel2"], Qt.RightEdge)
        ws.save(true)
        const layout = JSON.parse(testTools.setting("CustomWorkspace/AutomaticMarkers", "stateJson"))
        compare(layout.hidden, { panel2: true })
        compare(layout.edges, { panel2: Qt.RightEdge })
    }

    function test_real_names_readable_data() {
        return [
            { tag: "1100 x 720 screen", width: 876, height: 440, inline: false },
            { tag: "reference size", width: 1180, height: 700, inline: true },
            // Widths at which some rows have room beside the fields and some
            // have not: the nested rows' indent counts.
            { tag: "between", widths: [920, 960, 1000, 1040, 1080, 1120], height: 700 }
        ]
    }

    // Where a row's fields stand beside its name, the name has at least the
    // room kept for names.
    function expectNameRoom(trees, what) {
        for (const tree of trees) {
            const list = tree.list
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                let row = null
                tryVerify(() => (row = list.itemAtIndex(i)) !== null)
                const label = findChild(row, "rowName")
                const fields = findChild(row, "rangeFields")
                const labelLeft = label.mapToItem(null, 0, 0).x
                const fieldsLeft = fields.mapToItem(null, 0, 0).x
                const sameLine = Math.round(label.mapToItem(null, 0, label.height / 2).y)
                                 === Math.round(fields.mapToItem(null, 0, fields.height / 2).y)
                if (sameLine)
                    verify(fieldsLeft - labelLeft >= tree.minimumNameRoom - 1,
                           what + " " + tree.objectName + " " + label.text + " (depth " + row.nodeDepth + "): "
                           + (fieldsLeft - labelLeft) + " px for the name beside the fields")
            }
        }
    }

    // Every name of the two range tabs shows whole, or at least a readable
    // part of a long one, beside or above the range fields; the fields stand
    // under their column header, and a tick and a range still work.
    function test_real_names_readable(data) {
        // The default layout: the three tabs side by side.
        testTools.removeSetting("CustomWorkspace/AutomaticMarkers")
        const set = openReal()
        const window = set.window
        tryVerify(() => window.workspace.ready)
        const trees = ["harmonicBandTree", "bandTree"].map(name => findChild(window.workspace, name))
        if (data.widths) {
            window.height = data.height
            for (const width of data.widths) {
                window.width = width
                tryVerify(() => trees.every(tree => tree.width > 200))
                testTools.waitForFrame(window.contentItem, 5000)
                expectNameRoom(trees, width + " px")
            }
            return
        }
        window.width = data.width
        window.height = data.height
        // The dock area shares out the new width.
        tryVerify(() => trees.every(tree => tree.width > 200))
        testTools.waitForFrame(window.contentItem, 5000)
        for (const tree of trees) {
            const name = tree.objectName
            const list = tree.list
            const header = findChild(tree, "rangeHeader")
            compare(list.count, set.real.model.allRows.length, name)
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                let row = null
                tryVerify(() => (row = list.itemAtIndex(i)) !== null)
                const label = findChild(row, "rowName")
                const fields = findChild(row, "rangeFields")
                const what = name + " " + label.text
                // A name that needs no more than the room kept for names,
                // nested ones included, shows whole ("Подшипник 1" and
                // "Подшипник 2" read alike once cut).
                tryVerify(() => label.width >= Math.min(label.implicitWidth, tree.minimumNameRoom), 2000,
                          what + ": " + label.width + " of " + label.implicitWidth)
                if (label.implicitWidth <= tree.minimumNameRoom)
                    verify(!label.truncated, what)
                verify(Reach.wholeInView(fields, window), Reach.describe(fields, window))
                const fieldsRight = fields.mapToItem(null, fields.width, 0).x
                const headerRight = header.mapToItem(null, header.width, 0).x
                verify(Math.abs(fieldsRight - headerRight) <= 1, what + ": fields end at " + fieldsRight
                       + ", the header at " + headerRight)
                // Beside the fields where the column has room, else above
                // them; at the reference size a top-level row has room.
                if (data.inline && row.nodeDepth === 0) {
                    verify(label.mapToItem(null, label.width, 0).x <= fields.mapToItem(null, 0, 0).x + 0.5, what)
                    compare(Math.round(label.mapToItem(null, 0, label.height / 2).y),
                            Math.round(fields.mapToItem(null, 0, fields.height / 2).y), what + ": one line")
                } else if (!data.inline) {
                    verify(label.mapToItem(null, 0, label.height).y <= fields.mapToItem(null, 0, 0).y + 0.5,
                           what + ": the name above the fields")
                }
            }
        }
        // The user's road: tick a point and type its range.
        const tree = findChild(window.workspace, "bandTree")
        const index = set.real.model.allRows.findIndex(row => row.name === "P0")
        tree.list.positionViewAtIndex(index, ListView.Contain)
        const row = tree.list.itemAtIndex(index)
        mouseClick(findChild(row, "rowCheck"))
        compare(window.bandSelectedPointCount, 1)
        const from = findChild(row, "fromField"), to = findChild(row, "toField")
        mouseClick(from)
        keyClick("5")
        mouseClick(to)
        keyClick("9")
        keyClick(Qt.Key_Return)
        compare(window.effectiveRange(set.keyOf("P0"), "band"), { from: 5, to: 9 })
    }

    function test_real_cancel_leaves_the_file() {
        const set = openReal()
        const window = set.window
        // A committed run first, so that the file holds markers.
        window.setRowSelected(set.keyOf("P0"), true, "harmonic")
        window.startMarkerApplication()
        runUntil(window)
        verify(realSession.flushMarkers())
        const before = TestFiles.read(markerFile())
        verify(before.exists && before.text.indexOf("harmonics") > 0)
        window.setRowSelected(set.keyOf("Station"), true, "band")
        verify(window.setRangeBoundary(set.keyOf("Station"), "from", "5", "band"))
        verify(window.setRangeBoundary(set.keyOf("Station"), "to", "35", "band"))
        window.startMarkerApplication()
        runUntil(window, 1)
        verify(window.applyInProgress)
        compare(stats(window, ["applied", "duplicates"]), { applied: 2, duplicates: 2 })
        window.cancelButton.clicked()
        verify(!window.applyInProgress)
        verify(realSession.flushMarkers())
        const after = TestFiles.read(markerFile())
        compare(after.exists, before.exists)
        compare(after.text, before.text)
    }

    // Markers edited elsewhere during a run, on a record the run has changed
    // and on one it has not reached, survive a cancel and a commit; the run's
    // other entries revert or commit.
    function test_real_edits_during_a_run_data() {
        return [{ tag: "cancel", commit: false }, { tag: "commit", commit: true }]
    }

    function test_real_edits_during_a_run(data) {
        const set = openReal()
        const window = set.window
        const analysis = set.real.analysis
        const p0 = plotKeys(set, "P0"), p1 = plotKeys(set, "P1")
        window.setRowSelected(set.keyOf("Station"), true, "harmonic")
        window.startMarkerApplication()
        runUntil(window, 1)
        verify(window.applyInProgress)
        const edit = { tools: {}, bands: [], harmonics: [{ frequency: 33, markerName: "E" }] }
        verify(analysis.replaceMarkerStateForRecordKey(p0[0], edit))
        verify(analysis.replaceMarkerStateForRecordKey(p1[0], edit))
        if (data.commit)
            runUntil(window)
        else
            window.cancelMarkerOperation()
        verify(!window.applyInProgress)
        const stored = storedSpectrumStates()
        compare(stored[p0[0]].harmonics.map(marker => marker.frequency), [33])
        compare(stored[p1[0]].harmonics.map(marker => marker.frequency), [33])
        const others = [p0[1], p1[1]]
        for (const key of others) {
            if (data.commit)
                compare(stored[key].harmonics.map(marker => marker.frequency), [20])
            else
                verify(stored[key] === undefined, key)
        }
    }
}
