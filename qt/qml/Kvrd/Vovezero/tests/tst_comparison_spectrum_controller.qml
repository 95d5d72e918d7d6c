import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// Comparison spectra of an analysis controller: adding, colours, the drag to
// registered targets, visibility, detaching, removal and the sessions kept
// per primary record.
TestCase {
    name: "ComparisonSpectrumController"

    Component {
        id: controllerComponent
        AnalysisController {}
    }
    Component {
        id: adapterComponent
        FakeResultAdapter {}
    }

    SignalSpy {
        id: requestedSpy
        signalName: "comparisonSpectrumRequested"
    }
    SignalSpy {
        id: addedSpy
        signalName: "comparisonSpectrumAdded"
    }

    property var controller: null
    property var comparison: null
    property var adapter: null

    function init() {
        failOnWarning(/.*/)
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
        controller = createTemporaryObject(controllerComponent, this)
        comparison = controller.comparisonControllerObject
        adapter = createTemporaryObject(adapterComponent, this)
        controller.resultAdapter = adapter
        for (const spy of [requestedSpy, addedSpy]) {
            spy.clear()
            spy.target = controller
        }
        controller.setRecord(record("main"))
    }

    function cleanup() {
        kvrdProfiler.enabled = false
    }

    function points(xs) {
        return xs.map(x => ({ x: x, y: 1 }))
    }

    function record(key, fields) {
        const result = { key: key, pointName: "P-" + key, recordTime: "10:00", spectrumPoints: points([1, 2, 3]) }
        for (const name of Object.keys(fields || {}))
            result[name] = fields[name]
        return result
    }

    function keys() {
        return controller.comparisonSpectra.map(spectrum => spectrum.key)
    }

    function test_display_label_data() {
        return [
            { tag: "no record", record: null, label: "Основной спектр" },
            { tag: "point and time", record: { pointName: " P1 ", recordTime: "12:00" }, label: "P1 · 12:00" },
            { tag: "point only", record: { pointName: "P1", recordTime: "-" }, label: "P1" },
            { tag: "time only", record: { pointName: "", recordTime: "12:00" }, label: "12:00" },
            { tag: "file name", record: { pointName: "-", recordTime: "-", recordFileName: " a.wav " }, label: "a.wav" },
            { tag: "nothing", record: { pointName: "-", recordTime: "-", recordFileName: "-" }, label: "Спектр" },
            { tag: "markup kept as text", record: { pointName: "<b>x</b>" }, label: "<b>x</b>" }
        ]
    }

    function test_display_label(data) {
        compare(controller.recordDisplayLabel(data.record), data.label)
    }

    function test_append_and_its_refusals_data() {
        return [
            { tag: "primary", record: () => record("main"), points: points([1, 2]),
              status: "Эта запись уже показана как основной спектр" },
            { tag: "twice", record: () => record("a"), points: points([1, 2]),
              status: "Эта запись уже добавлена на график" },
            { tag: "no spectrum", record: () => record("b"), points: points([1]), status: "В записи отсутствует массив спектра" },
            { tag: "not a list", record: () => record("b"), points: "1,2", status: "В записи отсутствует массив спектра" },
            { tag: "added", record: () => record("b"), points: points([1, 2]), status: "Добавлен спектр: P-b · 10:00" }
        ]
    }

    function test_append_and_its_refusals(data) {
        verify(controller.appendComparisonRecord(record("a"), points([1, 2])))
        addedSpy.clear()
        const before = controller.comparisonSpectra
        const added = controller.appendComparisonRecord(data.record(), data.points)
        compare(controller.statusMessage, data.status)
        compare(added, data.tag === "added")
        compare(addedSpy.count, added ? 1 : 0)
        if (!added)
            verify(controller.comparisonSpectra === before)
        else
            compare(keys(), ["key\u001fa", "key\u001fb"])
    }

    function test_limits_data() {
        return [
            { tag: "default limit of 8", limit: 8 },
            { tag: "comparison pane", limit: 128 }
        ]
    }

    function test_limits(data) {
        controller.maximumComparisonSpectra = data.limit
        for (let i = 0; i < data.limit; ++i)
            verify(controller.appendComparisonRecord(record("c" + i), points([1, 2])))
        compare(controller.appendComparisonRecord(record("extra"), points([1, 2])), false)
        compare(controller.statusMessage, "Можно одновременно сравнить не более " + data.limit + " дополнительных спектров")
        compare(controller.comparisonSpectra.length, data.limit)
    }

    function test_created_spectrum_fields() {
        const given = record("f", { recordFileName: "f.wav", tag: "T1", measurementType: "m", spectrumBaseVisible: 1,
                                    amplitudeReference: "2", plotAxisIndex: 3, spectrumMinimumFrequency: "5",
                                    hasExceedance: 1, spectrumExceedanceColor: "#010203", rmsValue: "1.5",
                                    legacyMarkerStorageKey: "key\u001fold" })
        const spectrum = comparison.createComparisonSpectrum(given, points([1, 2]), "#ABCDEF")
        compare(spectrum.key, "key\u001ff")
        compare(spectrum.spectrumReferenceKey, "key\u001ff")
        compare(spectrum.label, "P-f · 10:00")
        compare(spectrum.fileName, "f.wav")
        compare(spectrum.color, "#ABCDEF")
        compare(spectrum.calculatedHarmonics, [])
        compare(spectrum.spectrumBaseVisible, false)
        compare(spectrum.amplitudeReference, 2)
        compare(spectrum.plotAxisIndex, 3)
        compare(spectrum.spectrumMinimumFrequency, 5)
        verify(isNaN(spectrum.spectrumMaximumFrequency))
        compare(spectrum.hasExceedance, true)
        compare(spectrum.exceedanceColor, "#010203")
        compare(spectrum.rmsValue, 1.5)
        compare(spectrum.legacyMarkerStorageKey, "key\u001fold")
        compare(spectrum.visible, true)
        compare(spectrum.detached, false)
        compare(comparison.createComparisonSpectrum({}, [], "").exceedanceColor, String(Theme.dataAlarmColor))
    }

    function test_palette_order_skips_primary_and_used_colours() {
        controller.primarySpectrumColor = "#6f42c1"
        verify(controller.appendComparisonRecord(record("a"), points([1, 2])))
        controller.setComparisonSpectrumColor(0, "#f59e0b")
        verify(controller.appendComparisonRecord(record("b"), points([1, 2])))
        verify(controller.appendComparisonRecord(record("c"), points([1, 2])))
        compare(controller.comparisonSpectra.map(spectrum => spectrum.color), ["#f59e0b", "#22C55E", "#06B6D4"])
    }

    function test_colour_from_the_hash_when_all_are_taken_data() {
        // FNV-1a of the key modulo the nine colours left beside the primary one.
        return [
            { tag: "key", key: "key\u001fc10", colour: "#EC4899" },
            { tag: "other key", key: "key\u001fextra", colour: "#D946EF" },
            { tag: "empty key", key: "", colour: "#D946EF" }
        ]
    }

    function test_colour_from_the_hash_when_all_are_taken(data) {
        controller.primarySpectrumColor = "#6F42C1"
        const used = Theme.comparisonColors.slice(1).map(colour => ({ color: String(colour).toLowerCase() }))
        compare(comparison.comparisonColor(data.key, used), data.colour)
        compare(comparison.comparisonColor(data.key, used.slice().reverse()), data.colour)
    }

    function test_colour_without_a_palette() {
        controller.comparisonColorPalette = []
        compare(controller.comparisonColor("a"), controller.defaultComparisonSpectrumColor)
        controller.comparisonColorPalette = ["#111111"]
        controller.primarySpectrumColor = "#111111"
        compare(controller.comparisonColor("a"), "#111111")
    }

    function test_embedded_records() {
        verify(controller.appendComparisonRecord(record("a"), points([1, 2])))
        addedSpy.clear()
        const records = [
            record("main"), record("a"), record("short", { spectrumPoints: points([1]) }),
            record("b", { comparisonColor: "#123456", comparisonVisible: false }),
            { length: 1 }, null, record("c", { spectrumPoints: { length: 2, 0: { x: 1, y: 1 }, 1: { x: 2, y: 1 } } }),
            record("b")
        ]
        compare(controller.appendEmbeddedComparisonRecords(records), 2)
        compare(keys(), ["key\u001fa", "key\u001fb", "key\u001fc"])
        compare(controller.comparisonSpectra[1].color, "#123456")
        compare(controller.comparisonSpectra[1].visible, false)
        compare(controller.comparisonSpectra[2].color, "#22C55E")
        compare(addedSpy.count, 1)
        compare(controller.appendEmbeddedComparisonRecords("none"), 0)
        compare(addedSpy.count, 1)
    }

    function test_embedded_records_stop_at_the_limit() {
        controller.maximumComparisonSpectra = 2
        const status = controller.statusMessage
        compare(controller.appendEmbeddedComparisonRecords([record("a"), record("b")]), 2)
        compare(controller.statusMessage, status)
        compare(controller.appendEmbeddedComparisonRecords([record("c")]), 0)
        compare(controller.statusMessage, "Можно одновременно сравнить не более 2 дополнительных спектров")
    }

    function test_raw_result_refusals_data() {
        return [
            { tag: "no adapter", adapter: false, raw: { key: "x" }, status: "Не удалось получить данные перетаскиваемой записи" },
            { tag: "no result", adapter: true, raw: null, status: "Не удалось получить данные перетаскиваемой записи" },
            { tag: "refused", adapter: true, raw: { refuse: true }, status: "Не удалось разобрать перетаскиваемую запись" },
            { tag: "throws", adapter: true, raw: { fail: true }, status: "Не удалось разобрать перетаскиваемую запись" },
            { tag: "primary", adapter: true, raw: { key: "main" }, status: "Эта запись уже показана как основной спектр" },
            { tag: "twice", adapter: true, raw: { key: "a" }, status: "Эта запись уже добавлена на график" }
        ]
    }

    function test_raw_result_refusals(data) {
        verify(controller.appendComparisonRecord(record("a"), points([1, 2])))
        if (!data.adapter)
            controller.resultAdapter = null
        compare(controller.addComparisonResult(data.raw, "P"), false)
        compare(controller.statusMessage, data.status)
        compare(controller.comparisonSpectra.length, 1)
        compare(controller.pendingComparisonRecord, null)
        compare(requestedSpy.count, 0)
    }

    function test_raw_result_with_its_spectrum() {
        const raw = { key: "r", recordTime: "09:00", spectrumPoints: points([1, 50, 2000]),
                      spectrumMinimumFrequency: 1, spectrumMaximumFrequency: 100 }
        verify(controller.addComparisonResult(raw, "Точка"))
        compare(adapter.calls[0].args, [raw, "Точка", true, false])
        compare(keys(), ["key\u001fr"])
        compare(controller.comparisonSpectra[0].points.map(p => p.x), [1, 50])
        compare(controller.statusMessage, "Добавлен спектр: Точка · 09:00")
    }

    function test_raw_result_loads_its_spectrum() {
        const raw = { key: "r", pointName: "P9", spectrumMinimumFrequency: 10, spectrumMaximumFrequency: "500" }
        verify(controller.addComparisonResult(raw, ""))
        compare(controller.pendingComparisonRecord.key, "r")
        compare(controller.statusMessage, "Загрузка спектра для сравнения: P9")
        compare(requestedSpy.count, 1)
        verify(requestedSpy.signalArguments[0][0] === raw)
        compare(requestedSpy.signalArguments[0][1], "P9")
        compare(requestedSpy.signalArguments[0][2], 500)
        compare(comparison.applyComparisonSpectrumPreview(points([1, 20, 30, 900]), {}), true)
        compare(controller.comparisonSpectra[0].points.map(p => p.x), [20, 30])
        compare(controller.pendingComparisonRecord, null)
        compare(comparison.applyComparisonSpectrumPreview(points([20, 30]), {}), false)
        compare(controller.comparisonSpectra.length, 1)
    }

    function test_loaded_preview_answers_data() {
        return [
            { tag: "empty preview", act: c => c.applyComparisonSpectrumPreview(points([1]), {}),
              status: "KVRd вернул пустой спектр для выбранной записи" },
            { tag: "failure", act: c => c.failComparisonSpectrumPreview("нет связи"), status: "нет связи" },
            { tag: "failure without text", act: c => c.failComparisonSpectrumPreview(""),
              status: "Не удалось загрузить спектр для сравнения" }
        ]
    }

    function test_loaded_preview_answers(data) {
        verify(controller.addComparisonResult({ key: "r" }, "P"))
        data.act(controller)
        compare(controller.statusMessage, data.status)
        compare(controller.pendingComparisonRecord, null)
        compare(controller.comparisonSpectra, [])
    }

    function test_loaded_preview_after_a_record_change_adds_nothing() {
        verify(controller.addComparisonResult({ key: "r" }, "P"))
        controller.setRecord(record("other"))
        compare(comparison.applyComparisonSpectrumPreview(points([1, 2, 3]), {}), false)
        compare(controller.comparisonSpectra, [])
        compare(addedSpy.count, 0)
    }

    // A drop target that logs its questions; it accepts where told, or throws.
    function target(name, log, accepts, takes) {
        return {
            acceptsGlobalComparisonDrop: function (x, y) {
                log.push(name + ":accepts:" + x + "," + y)
                if (accepts === "throw")
                    throw new Error("gone")
                return accepts
            },
            acceptPendingComparisonDrop: function () {
                log.push(name + ":take")
                return takes
            }
        }
    }

    function test_drag_asks_the_last_registered_first_data() {
        return [
            { tag: "last accepts", behaviour: [[true, true], [true, true], [true, true]], result: true,
              log: ["c:accepts:5,6", "c:take"] },
            { tag: "throwing target skipped", behaviour: [[false, true], [true, true], ["throw", true]], result: true,
              log: ["c:accepts:5,6", "b:accepts:5,6", "b:take"] },
            { tag: "a target that does not take", behaviour: [[true, true], [false, true], [true, false]], result: true,
              log: ["c:accepts:5,6", "c:take", "b:accepts:5,6", "a:accepts:5,6", "a:take"] },
            { tag: "released outside", behaviour: [[false, true], ["throw", true], [false, true]], result: false,
              log: ["c:accepts:5,6", "b:accepts:5,6", "a:accepts:5,6"] }
        ]
    }

    function test_drag_asks_the_last_registered_first(data) {
        const log = []
        const targets = ["a", "b", "c"].map((name, i) => target(name, log, data.behaviour[i][0], data.behaviour[i][1]))
        for (const t of targets)
            controller.registerSpectrumDropTarget(t)
        controller.prepareComparisonDrag({ key: "d" }, 7)
        compare(controller.pendingComparisonPointName, "7")
        controller.beginComparisonDrag()
        compare(controller.comparisonDragActive, true)
        const status = controller.statusMessage
        compare(controller.finishComparisonDragAt(5, 6), data.result)
        compare(log, data.log)
        compare(controller.comparisonDragActive, false)
        if (data.result) {
            compare(controller.statusMessage, status)
            compare(controller.pendingComparisonResult.key, "d")
        } else {
            compare(controller.statusMessage, "Запись отпущена вне области спектра")
            compare(controller.pendingComparisonResult, null)
            compare(controller.pendingComparisonPointName, "")
            compare(controller.pendingComparisonResults, [])
        }
    }

    function test_drop_targets_registered_once() {
        const log = []
        const a = target("a", log, false, false)
        const b = target("b", log, false, false)
        controller.registerSpectrumDropTarget(a)
        controller.registerSpectrumDropTarget(b)
        controller.registerSpectrumDropTarget(a)
        controller.registerSpectrumDropTarget(null)
        controller.registerSpectrumDropTarget(undefined)
        compare(controller.spectrumDropTargets.length, 2)
        verify(controller.spectrumDropTargets[0] === a)
        controller.unregisterSpectrumDropTarget(a)
        controller.unregisterSpectrumDropTarget(a)
        compare(controller.spectrumDropTargets.length, 1)
        verify(controller.spectrumDropTargets[0] === b)
    }

    function test_drag_states() {
        controller.beginComparisonDrag()
        compare(controller.comparisonDragActive, false)
        controller.pendingComparisonResults = [{ rawResult: {}, pointName: "" }]
        controller.beginComparisonDrag()
        compare(controller.comparisonDragActive, true)
        controller.cancelComparisonDrag()
        compare(controller.comparisonDragActive, false)
        compare(controller.pendingComparisonResults, [])
        controller.prepareComparisonDrag({ key: "p", spectrumPoints: points([1, 2]) }, "Q")
        verify(controller.addPendingComparisonResult())
        compare(controller.pendingComparisonResult, null)
        compare(controller.pendingComparisonPointName, "")
        compare(keys(), ["key\u001fp"])
        // A record change cancels a prepared drag.
        controller.prepareComparisonDrag({ key: "q" }, "Q")
        controller.beginComparisonDrag()
        controller.setRecord(record("other"))
        compare(controller.comparisonDragActive, false)
        compare(controller.pendingComparisonResult, null)
    }

    function addThree() {
        for (const key of ["a", "b", "c"])
            verify(controller.appendComparisonRecord(record(key), points([1, 2])))
    }

    function test_visibility() {
        addThree()
        verify(controller.detachComparisonSpectrum(2) !== null)
        const before = controller.comparisonSpectra
        controller.setComparisonSpectrumVisible(0, false)
        verify(controller.comparisonSpectra !== before)
        verify(before[0].visible === true, "the old spectrum is not changed in place")
        compare(controller.comparisonSpectra.map(s => s.visible), [false, true, false])
        const unchanged = controller.comparisonSpectra
        controller.setComparisonSpectrumVisible(0, 0)
        controller.setComparisonSpectrumVisible(2, true)
        controller.setComparisonSpectrumVisible(7, true)
        controller.setComparisonSpectrumVisible(-1, true)
        verify(controller.comparisonSpectra === unchanged)
        controller.setAllSpectraVisible(false)
        compare(controller.comparisonSpectra.map(s => s.visible), [false, false, false])
        compare(controller.primarySpectrumVisible, false)
        controller.setAllSpectraVisible(true)
        compare(controller.comparisonSpectra.map(s => s.visible), [true, true, false])
        compare(controller.comparisonSpectra[2].detached, true)
        compare(controller.primarySpectrumVisible, true)
        controller.setPrimarySpectrumVisible(0)
        compare(controller.primarySpectrumVisible, false)
    }

    function test_visibility_is_timed_when_profiling() {
        addThree()
        kvrdProfiler.enabled = true
        controller.setComparisonSpectrumVisible(0, false)
        controller.setAllSpectraVisible(true)
        compare(kvrdProfiler.stages(), ["mark:visibility.spectrum.single", "end:visibility.spectrum.single",
                                        "mark:visibility.spectrum.all", "end:visibility.spectrum.all"])
        compare(kvrdProfiler.callsOf("begin").length, 2)
    }

    function test_visibility_timing_ends_when_the_work_fails() {
        const broken = { key: "x", visible: true }
        Object.defineProperty(broken, "label", { enumerable: true, get: function () { throw new Error("broken") } })
        controller.comparisonSpectra = [broken]
        kvrdProfiler.enabled = true
        let failed = false
        try {
            controller.setComparisonSpectrumVisible(0, false)
        } catch (error) {
            failed = true
        }
        verify(failed)
        compare(kvrdProfiler.stages(), ["mark:visibility.spectrum.single", "end:visibility.spectrum.single"])
    }

    function test_visibility_untimed_when_off() {
        addThree()
        controller.setComparisonSpectrumVisible(0, false)
        compare(kvrdProfiler.calls, [])
    }

    function test_colour_change() {
        addThree()
        controller.setComparisonSpectrumColor(1, "#ABCDEF")
        compare(controller.comparisonSpectra[1].color, "#ABCDEF")
        controller.setComparisonSpectrumColor(1, "")
        compare(controller.comparisonSpectra[1].color, controller.defaultComparisonSpectrumColor)
        controller.setComparisonSpectrumColor(3, "#000000")
        compare(controller.comparisonSpectra.length, 3)
    }

    function test_detach_and_restore_data() {
        return [
            { tag: "visible", hiddenFirst: false, visibleAfter: true },
            { tag: "hidden stays hidden", hiddenFirst: true, visibleAfter: false }
        ]
    }

    function test_detach_and_restore(data) {
        addThree()
        if (data.hiddenFirst)
            controller.setComparisonSpectrumVisible(1, false)
        const copy = controller.detachComparisonSpectrum(1)
        compare(copy.key, "key\u001fb")
        compare(copy.detached, false)
        compare(copy.visible, !data.hiddenFirst)
        compare(controller.comparisonSpectra[1].detached, true)
        compare(controller.comparisonSpectra[1].visible, false)
        compare(controller.statusMessage, "Спектр открыт в отдельном окне: P-b · 10:00")
        compare(controller.detachComparisonSpectrum(1), null)
        compare(controller.detachComparisonSpectrum(5), null)
        verify(controller.restoreDetachedComparisonSpectrum("key\u001fb"))
        compare(controller.comparisonSpectra[1].detached, false)
        compare(controller.comparisonSpectra[1].visible, data.visibleAfter)
        compare(controller.statusMessage, "Спектр возвращён в сравнение: P-b · 10:00")
        compare(controller.restoreDetachedComparisonSpectrum("key\u001fb"), false)
        compare(controller.restoreDetachedComparisonSpectrum("key\u001fnone"), false)
    }

    function test_restore_inside_a_saved_session() {
        addThree()
        controller.setComparisonSpectrumVisible(0, false)
        controller.detachComparisonSpectrum(0)
        controller.detachComparisonSpectrum(1)
        controller.setRecord(record("other"))
        compare(controller.comparisonSpectra, [])
        // The window of a spectrum of the record left behind closes.
        compare(controller.restoreDetachedComparisonSpectrum("key\u001fa"), true)
        compare(controller.restoreDetachedComparisonSpectrum("key\u001fa"), false)
        controller.setRecord(record("main"))
        compare(controller.comparisonSpectra.map(s => [s.detached, s.visible]),
                [[false, false], [true, false], [false, true]])
    }

    function test_removal_data() {
        return [
            { tag: "enabled", enabled: true },
            { tag: "disabled", enabled: false }
        ]
    }

    function test_removal(data) {
        addThree()
        controller.comparisonOrder = ["key\u001fc", "key\u001fa"]
        controller.primarySpectrumVisible = false
        controller.comparisonRemovalEnabled = data.enabled
        const status = controller.statusMessage
        controller.removeComparisonSpectrum(1)
        compare(keys(), data.enabled ? ["key\u001fa", "key\u001fc"] : ["key\u001fa", "key\u001fb", "key\u001fc"])
        compare(controller.statusMessage, data.enabled ? "Дополнительный спектр удалён" : status)
        controller.removeComparisonSpectrum(9)
        controller.clearComparisonSpectra(true)
        compare(controller.comparisonSpectra.length, data.enabled ? 0 : 3)
        compare(controller.comparisonOrder.length, data.enabled ? 0 : 2)
        compare(controller.primarySpectrumVisible, data.enabled)
        compare(controller.statusMessage, data.enabled ? "Дополнительные спектры очищены" : status)
    }

    function test_clear_forgets_the_session() {
        addThree()
        controller.setRecord(record("other"))
        controller.setRecord(record("main"))
        compare(controller.comparisonSpectra.length, 3)
        controller.statusMessage = "x"
        controller.clearComparisonSpectra(false)
        compare(controller.statusMessage, "x")
        controller.setRecord(record("other"))
        controller.setRecord(record("main"))
        compare(controller.comparisonSpectra, [])
    }

    function test_order_rank() {
        controller.comparisonOrder = ["b", "a"]
        compare(controller.comparisonOrderRank("a"), 1)
        compare(controller.comparisonOrderRank("b"), 0)
        compare(controller.comparisonOrderRank("z"), 2)
        compare(controller.comparisonOrderRank(undefined), 2)
    }

    function test_switching_records_restores_each_session() {
        const views = []
        controller.comparisonSessionSaving.connect(() => views.push(controller.currentRecordKey))
        addThree()
        controller.comparisonOrder = ["key\u001fc", "key\u001fa", "key\u001fb"]
        controller.primarySpectrumVisible = false
        controller.primarySpectrumColor = "#010101"
        controller.comparisonViewState = { zoom: 2 }
        const spectraA = controller.comparisonSpectra
        controller.setRecord(record("b-record"))
        compare(controller.comparisonSpectra, [])
        compare(controller.comparisonOrder, [])
        compare(controller.primarySpectrumVisible, true)
        compare(controller.primarySpectrumColor, String(Theme.defaultMarkerColor))
        compare(controller.comparisonViewState, null)
        verify(controller.appendComparisonRecord(record("x"), points([1, 2])))
        controller.setRecord(record("main"))
        compare(keys(), ["key\u001fa", "key\u001fb", "key\u001fc"])
        verify(controller.comparisonSpectra !== spectraA, "the session holds a copy")
        compare(controller.comparisonOrder, ["key\u001fc", "key\u001fa", "key\u001fb"])
        compare(controller.primarySpectrumVisible, false)
        compare(controller.primarySpectrumColor, "#010101")
        compare(controller.comparisonViewState, { zoom: 2 })
        compare(controller.activeMarkerSpectrumKey, "key\u001fmain")
        controller.setRecord(record("b-record"))
        compare(keys(), ["key\u001fx"])
        compare(views, ["key\u001fmain", "key\u001fb-record", "key\u001fmain"])
        // The colours of B's spectra come from its own list.
        compare(controller.comparisonSpectra[0].color, String(Theme.comparisonColors[0]))
    }

    // Keys from project data such as "__proto__" stay data in every map.
    function test_hostile_record_keys() {
        controller.setRecord(record("main", { markerStorageKey: "__proto__" }))
        compare(controller.currentRecordKey, "__proto__")
        verify(controller.appendComparisonRecord(record("a", { markerStorageKey: "constructor" }), points([1, 2])))
        compare(controller.appendEmbeddedComparisonRecords([record("p", { markerStorageKey: "__proto__" }),
                                                            record("t", { markerStorageKey: "toString" })]), 1)
        compare(keys(), ["constructor", "toString"])
        controller.setRecord(record("other"))
        const sessions = controller.comparisonSessions
        verify(Object.prototype.hasOwnProperty.call(sessions, "__proto__"))
        compare(Object.keys(sessions), ["__proto__"])
        compare(sessions.constructor, undefined)
        compare(controller.comparisonSpectra, [])
        verify(controller.restoreDetachedComparisonSpectrum("toString") === false)
        controller.setRecord(record("main", { markerStorageKey: "__proto__" }))
        compare(keys(), ["constructor", "toString"])
        controller.setRecord(record("c", { markerStorageKey: "constructor" }))
        compare(controller.comparisonSpectra, [])
    }
}
