import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The marker persistence of an analysis controller over real marker models
// and a fake marker store: storage keys, saving and restoring the edited
// spectrum, calculated markers, batches with their undo, visibility, and
// hostile marker files.
TestCase {
    id: testCase
    name: "MarkerPersistence"

    FakeProjectSession {
        id: store
    }

    Component {
        id: bandComponent
        BandMarkersModel {}
    }

    Component {
        id: harmonicComponent
        HarmonicMarkersModel {}
    }

    Component {
        id: analysisComponent
        AnalysisController {}
    }

    property var analysis: null
    property var persistence: null

    function makeAnalysis() {
        return createTemporaryObject(analysisComponent, testCase, {
            bandModel: createTemporaryObject(bandComponent, testCase),
            harmonicModel: createTemporaryObject(harmonicComponent, testCase),
            markerStore: store
        })
    }

    function init() {
        failOnWarning(/.?/)
        store.resetMarkers()
        store.filePath = ""
        store.switchProject("/projects/a.kvr", {})
        analysis = makeAnalysis()
        persistence = analysis.spectrumMarkerController.persistenceController
        store.markerCalls = []
    }

    function points() {
        const list = []
        for (let i = 0; i <= 100; ++i)
            list.push({ x: i, y: i === 40 ? 5 : 0.1 })
        return list
    }

    function record(key, fields) {
        return Object.assign({ key: key, spectrumPoints: points() }, fields || {})
    }

    function harmonic(frequency, fields) {
        return Object.assign({ frequency: frequency, harmonicCount: 1, markerName: "", markerVisible: true }, fields
                             || {})
    }

    function stateOf(key) {
        const map = analysis.analysisByRecord
        return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined
    }

    function put(key, state) {
        const next = Object.create(null)
        for (const name of Object.keys(analysis.analysisByRecord))
            next[name] = analysis.analysisByRecord[name]
        next[key] = state
        analysis.analysisByRecord = next
    }

    function frequencies(model) {
        const result = []
        for (let i = 0; i < model.count; ++i)
            result.push(model.get(i).frequency)
        return result
    }

    function writes(key) {
        return store.markerCallsOf("setMarkerState").filter(call => key === undefined || call.args[1] === key)
    }

    // ---- storage keys ----

    function test_record_key_data() {
        const self = { key: "" }
        self.rawResult = self
        return [
            { tag: "no record", record: null, key: "" },
            { tag: "own storage key", record: { markerStorageKey: "plot\u001fk:plot:A%20B:series:0", recordUuid: "u" },
              key: "plot\u001fk:plot:A%20B:series:0" },
            { tag: "channel key", record: { markerStorageKey: "record\u001fu\u001fsignal-channel\u001f1", key: "k" },
              key: "record\u001fu\u001fsignal-channel\u001f1" },
            { tag: "UUID before key", record: { recordUuid: "u1", key: "k" }, key: "record\u001fu1" },
            { tag: "first non-empty UUID field", record: { recordUuid: "", recordUUID: null, uuid: "u3", _id: "i" },
              key: "record\u001fu3" },
            { tag: "UUID only in the raw result", record: { key: "k", rawResult: { recordUUID: "R" } },
              key: "record\u001fR" },
            { tag: "key form", record: { key: "k", pointName: "P" }, key: "key\u001fk" },
            { tag: "fallback with two empty parts", record: { pointName: "P", resultId: 7 },
              key: "fallback\u001fP\u001f7\u001f\u001f" },
            { tag: "fallback from the raw result", record: { rawResult: { pointUUID: "pu", resultID: "r", calcDate: "d",
                                                                          recordOptions: { recordPath: "/x.wav" } } },
              key: "fallback\u001fpu\u001fr\u001fd\u001f/x.wav" },
            { tag: "record fields before the raw result", record: { nodeName: "N", fileName: "f.wav",
                                                                    rawResult: { pointId: "p", filename: "g" } },
              key: "fallback\u001fN\u001f\u001f\u001ff.wav" },
            { tag: "raw result is the record", record: self, key: "fallback\u001f\u001f\u001f\u001f" }
        ]
    }

    function test_record_key(data) {
        compare(analysis.recordKey(data.record), data.key)
        compare(persistence.recordKey(data.record), data.key)
    }

    // ---- save and restore ----

    function test_restore_fills_defaults() {
        put("key\u001fa", {
            bands: [{ leftFrequency: 10, rightFrequency: 20, valueType: "dB", markerName: "" },
                    { leftFrequency: 30, rightFrequency: 40, valueType: "peak", markerName: "Зона" }],
            harmonics: [harmonic(50, { harmonicCount: 3, markerName: "  " }),
                        harmonic(70, { harmonicOrders: [{ order: 2 }, { order: 4 }], markerName: "Мой",
                                       modulations: [{ frequency: 5, count: 1 }] })]
        })
        analysis.setRecord(record("a"))
        const bands = analysis.bandModel
        const harmonics = analysis.harmonicModel
        compare(bands.count, 2)
        compare(bands.get(0).valueType, "rms")
        compare(bands.get(0).markerName, "B1")
        compare(bands.get(1).valueType, "peak")
        compare(bands.get(1).markerName, "Зона")
        compare(harmonics.count, 2)
        compare(harmonics.ordersAt(0), [1, 2, 3])
        compare(harmonics.get(0).harmonicCount, 3)
        compare(harmonics.get(0).markerName, "H1")
        compare(harmonics.ordersAt(1), [2, 4])
        compare(harmonics.get(1).markerName, "Мой")
        verify(harmonics.get(1).markerUuid.length > 0)
        compare(harmonics.modulationArray(1).length, 2)
    }

    function test_save_writes_the_models_under_the_active_key() {
        put("key\u001fa", { tools: { base: false }, bands: [], harmonics: [] })
        analysis.setRecord(record("a"))
        analysis.harmonicModel.add(40, "#112233", false)
        const before = analysis.analysisByRecord
        analysis.saveCurrentMarkers()
        verify(analysis.analysisByRecord !== before)
        const state = stateOf("key\u001fa")
        compare(state.tools, { base: false })
        compare(state.harmonics.length, 1)
        compare(state.harmonics[0].frequency, 40)
        compare(JSON.stringify(state.harmonics[0].harmonicOrders), JSON.stringify([{ order: 1 }]))
        verify(persistence.liveSnapshot === state)
        // Only fields are saved: a list row's signals and hidden members
        // would reach the project's markers file as meaningless null keys.
        analysis.harmonicModel.addModulation(0, 1)
        analysis.saveCurrentMarkers()
        const saved = stateOf("key\u001fa").harmonics[0]
        const functions = entry => Object.keys(entry).filter(name => typeof entry[name] === "function")
        compare(functions(saved), [])
        compare(Object.keys(saved.harmonicOrders[0]), ["order"])
        compare(saved.modulations.length, 1)
        compare(functions(saved.modulations[0]), [])
        compare(saved.modulations[0].frequency, 10)
        compare(persistence.liveMarkersDirty, false)
        analysis.harmonicModel.setProperty(0, "lineWidth", 3)
        compare(persistence.liveMarkersDirty, true)
    }

    function test_legacy_key_is_copied() {
        const legacy = { tools: {}, bands: [], harmonics: [harmonic(20)] }
        put("key\u001fx", legacy)
        analysis.setRecord(record("x", { markerStorageKey: "plot\u001fx:plot:S:series:0",
                                         legacyMarkerStorageKey: "key\u001fx" }))
        compare(frequencies(analysis.harmonicModel), [20])
        verify(stateOf("key\u001fx") === legacy)
        compare(stateOf("plot\u001fx:plot:S:series:0").harmonics[0].frequency, 20)
        compare(writes("plot\u001fx:plot:S:series:0").length, 1)
    }

    function calculated() {
        return [harmonic(25, { calculatedSourceId: "row:0", markerName: "1X", markerNameCustomized: true,
                               harmonicOrders: [{ order: 1 }, { order: 2 }], harmonicCount: 2, colorValue: "#ff0000",
                               modulations: [{ modulationUuid: "m", harmonicOrder: 1, frequency: 3, count: 1 }] }),
                harmonic(60, { calculatedSourceId: "row:1", markerName: "2X", markerNameCustomized: true })]
    }

    function test_calculated_markers_on_first_view_only() {
        const given = record("c", { calculatedHarmonics: calculated() })
        analysis.setRecord(given)
        compare(frequencies(analysis.harmonicModel), [25, 60])
        compare(analysis.harmonicModel.get(0).markerName, "1X")
        compare(analysis.hasCalculatedHarmonics, true)
        const stored = stateOf("key\u001fc")
        compare(stored.harmonics.map(m => m.calculatedSourceId), ["row:0", "row:1"])
        verify(stored.harmonics[0].markerUuid !== stored.harmonics[1].markerUuid)
        verify(stored.harmonics[0].modulations[0].modulationUuid !== "m")
        compare(writes("key\u001fc").length, 1)

        // Loading another project fills the models without importing.
        store.markerCalls = []
        store.switchProject("/projects/b.kvr", {})
        compare(analysis.harmonicModel.count, 0)
        compare(stateOf("key\u001fc"), undefined)
        compare(writes().length, 0)
    }

    function test_restore_calculated_harmonics_keeps_user_markers() {
        analysis.setRecord(record("c"))
        compare(analysis.restoreCalculatedHarmonics(), false)
        analysis.setRecord(record("d", { calculatedHarmonics: calculated() }))
        analysis.harmonicModel.setMarkerName(0, "Правка")
        analysis.harmonicModel.removeAt(1)
        analysis.harmonicModel.add(40, "#00ff00", false)
        analysis.saveCurrentMarkers()
        analysis.statusMessage = ""
        compare(analysis.restoreCalculatedHarmonics(), true)
        compare(frequencies(analysis.harmonicModel), [40, 25, 60])
        compare(analysis.harmonicModel.get(0).markerName, "H1")
        compare(analysis.harmonicModel.get(1).markerName, "1X")
        compare([0, 1, 2].map(i => analysis.harmonicModel.get(i).itemId), [1, 2, 3])
        compare(analysis.statusMessage, "Расчётные маркеры восстановлены из результата")
    }

    function test_replace_state_of_another_record() {
        analysis.setRecord(record("a"))
        let updates = 0
        analysis.markersUpdated.connect(() => ++updates)
        compare(analysis.replaceMarkerStateForRecordKey("", {}), false)
        compare(analysis.replaceMarkerStateForRecordKey("key\u001fb", { harmonics: [harmonic(5)] }), true)
        compare(stateOf("key\u001fb").bands, [])
        compare(stateOf("key\u001fb").tools, {})
        compare(analysis.harmonicModel.count, 0)
        compare(updates, 1)
        compare(analysis.replaceMarkerStateForRecordKey("key\u001fa", { harmonics: [harmonic(7)] }), true)
        compare(frequencies(analysis.harmonicModel), [7])
    }

    // ---- batches ----

    function apply(keys, frequency) {
        return analysis.applyMarkerToRecords(keys.map(key => record(key)), "harmonic", frequency, 0, 1)
    }

    function harmonicsOf(key) {
        const state = stateOf(key)
        return state === undefined ? null : state.harmonics.map(m => m.frequency)
    }

    function test_commit_without_changes_keeps_the_undo() {
        analysis.setRecord(record("a"))
        verify(analysis.beginMarkerBatch())
        compare(analysis.beginMarkerBatch(), false)
        apply(["b"], 10)
        compare(harmonicsOf("key\u001fb"), null)
        verify(analysis.commitMarkerBatch())
        compare(harmonicsOf("key\u001fb"), [10])
        compare(analysis.canUndoLastMarkerApplication, true)
        verify(analysis.beginMarkerBatch())
        verify(analysis.commitMarkerBatch())
        compare(analysis.commitMarkerBatch(), false)
        compare(analysis.canUndoLastMarkerApplication, true)
        verify(analysis.undoLastMarkerApplication())
        compare(harmonicsOf("key\u001fb"), null)
        compare(analysis.statusMessage, "Последнее применение маркеров отменено")
        compare(analysis.undoLastMarkerApplication(), false)
        // The record that had no entry before the batch gets empty lists.
        const last = writes("key\u001fb").pop()
        compare(last.args[2], { bands: [], harmonics: [] })
    }

    function test_two_commits_undo_to_before_the_second() {
        analysis.setRecord(record("a"))
        analysis.beginMarkerBatch()
        apply(["a", "b"], 10)
        analysis.commitMarkerBatch()
        compare(frequencies(analysis.harmonicModel), [10])
        analysis.beginMarkerBatch()
        apply(["a", "b"], 20)
        compare(analysis.beginMarkerBatch(), false)
        compare(analysis.undoLastMarkerApplication(), false)
        analysis.commitMarkerBatch()
        compare(harmonicsOf("key\u001fb"), [10, 20])
        compare(frequencies(analysis.harmonicModel), [10, 20])
        verify(analysis.undoLastMarkerApplication())
        compare(harmonicsOf("key\u001fa"), [10])
        compare(harmonicsOf("key\u001fb"), [10])
        compare(frequencies(analysis.harmonicModel), [10])
    }

    function test_rollback_leaves_the_models() {
        analysis.setRecord(record("a"))
        analysis.harmonicModel.add(40, "#112233", false)
        analysis.saveCurrentMarkers()
        analysis.beginMarkerBatch()
        const before = analysis.analysisByRecord
        apply(["a", "b"], 10)
        compare(frequencies(analysis.harmonicModel), [40])
        verify(persistence.rollbackMarkerBatch())
        compare(persistence.rollbackMarkerBatch(), false)
        compare(frequencies(analysis.harmonicModel), [40])
        compare(harmonicsOf("key\u001fa"), [40])
        compare(harmonicsOf("key\u001fb"), null)
        compare(analysis.canUndoLastMarkerApplication, false)
        verify(analysis.analysisByRecord === before)
    }

    // An edit of a record after the commit survives the undo; the records the
    // batch changed and nobody touched since go back.
    function test_undo_keeps_later_edits() {
        analysis.setRecord(record("a"))
        analysis.beginMarkerBatch()
        apply(["b", "c"], 10)
        analysis.commitMarkerBatch()
        analysis.replaceMarkerStateForRecordKey("key\u001fc", { harmonics: [harmonic(10), harmonic(77)] })
        verify(analysis.undoLastMarkerApplication())
        compare(harmonicsOf("key\u001fb"), null)
        compare(harmonicsOf("key\u001fc"), [10, 77])
    }

    // Edits made elsewhere while a batch is open survive its commit and its
    // rollback, on a record the batch changed too (skipped and counted) and
    // on one it did not touch.
    function test_edits_during_an_open_batch_data() {
        return [{ tag: "commit", commit: true }, { tag: "rollback", commit: false }]
    }

    function test_edits_during_an_open_batch(data) {
        analysis.setRecord(record("a"))
        put("key\u001fb", { tools: {}, bands: [], harmonics: [harmonic(1)] })
        analysis.beginMarkerBatch()
        apply(["b", "c"], 10)
        analysis.replaceMarkerStateForRecordKey("key\u001fb", { harmonics: [harmonic(2)] })
        analysis.replaceMarkerStateForRecordKey("key\u001fd", { harmonics: [harmonic(3)] })
        if (data.commit)
            verify(analysis.commitMarkerBatch())
        else
            verify(persistence.rollbackMarkerBatch())
        compare(harmonicsOf("key\u001fb"), [2])
        compare(harmonicsOf("key\u001fd"), [3])
        compare(harmonicsOf("key\u001fc"), data.commit ? [10] : null)
        if (data.commit) {
            compare(analysis.statusMessage, "Маркеры не применены к записям, изменённым во время применения: 1")
            verify(analysis.undoLastMarkerApplication())
            compare(harmonicsOf("key\u001fb"), [2])
            compare(harmonicsOf("key\u001fc"), null)
        }
    }

    // A save of unchanged models during the batch is no edit of that record.
    function test_resave_during_a_batch_is_no_edit() {
        analysis.setRecord(record("a"))
        analysis.beginMarkerBatch()
        apply(["a"], 10)
        analysis.saveCurrentMarkers()
        analysis.commitMarkerBatch()
        compare(frequencies(analysis.harmonicModel), [10])
    }

    function test_undo_refused_after_a_project_switch() {
        analysis.setRecord(record("a"))
        analysis.beginMarkerBatch()
        apply(["b"], 10)
        analysis.commitMarkerBatch()
        // An edit of the same project reloads the maps and keeps the undo.
        store.projectChanged()
        compare(analysis.canUndoLastMarkerApplication, true)
        store.switchProject("/projects/b.kvr", {})
        store.markerCalls = []
        compare(analysis.canUndoLastMarkerApplication, false)
        compare(analysis.undoLastMarkerApplication(), false)
        compare(writes().length, 0)
        // A batch open across the switch is rolled back by the load.
        analysis.beginMarkerBatch()
        apply(["b"], 10)
        store.switchProject("/projects/c.kvr", {})
        compare(analysis.markerBatchActive, false)
        compare(analysis.commitMarkerBatch(), false)
        compare(harmonicsOf("key\u001fb"), null)
    }

    // ---- visibility ----

    function toolRecord(key, fields) {
        return record(key, Object.assign({ spectrumBasePoints: [{ x: 1, y: 1 }, { x: 2, y: 1 }],
                                           spectrumExceedancePoints: [{ x: 40, y: 5 }] }, fields || {}))
    }

    function test_hiding_all_with_the_tools() {
        put("key\u001fa", { tools: {}, bands: [], harmonics: [harmonic(10, { markerVisible: false }),
                                                             harmonic(20, { markerVisible: false })] })
        analysis.setRecord(toolRecord("a"))
        compare(analysis.spectrumToolOptions("key\u001fa").baseVisible, true)
        compare(analysis.setHarmonicVisibility(-1, false, false), false)
        compare(analysis.setHarmonicVisibility(-1, false, true), true)
        const state = stateOf("key\u001fa")
        compare(state.tools, { base: false, peaks: false })
        compare(analysis.spectrumToolOptions("key\u001fa").baseVisible, false)
        compare(analysis.spectrumToolOptions("key\u001fa").peaksVisible, false)
        verify(persistence.liveSnapshot === state)
    }

    function test_harmonic_visibility_of_one_marker() {
        put("key\u001fa", { tools: {}, bands: [], harmonics: [harmonic(10), harmonic(20)] })
        analysis.setRecord(record("a"))
        compare(analysis.setHarmonicVisibility(1, false, false), true)
        compare(analysis.harmonicModel.get(1).markerVisible, false)
        compare(stateOf("key\u001fa").harmonics.map(m => m.markerVisible), [true, false])
        // The second call finds the snapshot current and reuses its entries.
        const first = stateOf("key\u001fa").harmonics[0]
        compare(analysis.setHarmonicVisibility(1, true, false), true)
        verify(stateOf("key\u001fa").harmonics[0] === first)
    }

    function test_harmonic_visibility_refusals_data() {
        return [
            { tag: "below -1", index: -2 }, { tag: "past the rows", index: 2 }, { tag: "not an integer", index: 0.5 },
            { tag: "nothing to change", index: 0, visible: true }
        ]
    }

    function test_harmonic_visibility_refusals(data) {
        put("key\u001fa", { tools: {}, bands: [], harmonics: [harmonic(10), harmonic(20)] })
        analysis.setRecord(record("a"))
        const before = analysis.analysisByRecord
        compare(analysis.setHarmonicVisibility(data.index, data.visible === true, false), false)
        verify(analysis.analysisByRecord === before)
    }

    function comparison(fields) {
        return Object.assign({ key: "cmp", label: "Сравнение", points: points(), calculatedHarmonics: calculated() },
                             fields || {})
    }

    function test_spectrum_visibility_refusals_data() {
        return [
            { tag: "all tools with -2", key: "cmp", index: -2, tool: "all" },
            { tag: "no tool with -2", key: "cmp", index: -2, tool: "" },
            { tag: "unknown tool", key: "cmp", index: 0, tool: "lines" },
            { tag: "index below -2", key: "cmp", index: -3, tool: "" },
            { tag: "fractional index", key: "cmp", index: 0.5, tool: "" },
            { tag: "index past the markers", key: "cmp", index: 2, tool: "" },
            { tag: "no spectrum with the key", key: "other", index: 0, tool: "" },
            { tag: "empty key", key: "", index: 0, tool: "" },
            { tag: "nothing to change", key: "cmp", index: 0, tool: "", visible: true }
        ]
    }

    function test_spectrum_visibility_refusals(data) {
        analysis.setRecord(record("a"))
        analysis.comparisonSpectra = [comparison()]
        const before = analysis.analysisByRecord
        compare(analysis.setSpectrumVisibility(data.key, data.index, data.visible === true, data.tool), false)
        verify(analysis.analysisByRecord === before)
    }

    function test_comparison_without_state_gets_its_calculated_markers() {
        analysis.setRecord(record("a"))
        analysis.comparisonSpectra = [comparison()]
        compare(analysis.setSpectrumHarmonicVisible("cmp", -1, false), false)
        compare(analysis.setSpectrumHarmonicVisible("cmp", 0, false), true)
        const state = stateOf("cmp")
        compare(state.harmonics.map(m => m.calculatedSourceId), ["row:0", "row:1"])
        compare(state.harmonics.map(m => m.markerVisible), [false, true])
        compare(state.bands, [])
        compare(analysis.harmonicModel.count, 0)
        compare(analysis.spectrumHarmonicsForKey("cmp").map(m => m.markerVisible), [false, true])
    }

    function test_tool_visibility_moves_a_legacy_state() {
        analysis.setRecord(record("a"))
        const legacy = { tools: { base: true }, bands: [], harmonics: [harmonic(5)] }
        put("key\u001fold", legacy)
        analysis.comparisonSpectra = [comparison({ legacyMarkerStorageKey: "key\u001fold",
                                                   spectrumBasePoints: [{ x: 1, y: 1 }] })]
        compare(analysis.setSpectrumToolVisible("cmp", "all", false), false)
        compare(analysis.setSpectrumToolVisible("cmp", "base", false), true)
        compare(stateOf("cmp").tools, { base: false })
        compare(stateOf("cmp").harmonics.map(m => m.frequency), [5])
        verify(stateOf("key\u001fold") === legacy)
        compare(analysis.setSpectrumToolGroupVisible("cmp", true, true), true)
        compare(stateOf("cmp").tools, { base: true, peaks: true })
    }

    function test_tool_visibility_of_the_marker_spectrum() {
        put("key\u001fa", { tools: {}, bands: [], harmonics: [harmonic(10)] })
        analysis.setRecord(toolRecord("a"))
        compare(analysis.setSpectrumToolVisible("key\u001fa", "peaks", false), true)
        compare(stateOf("key\u001fa").tools, { peaks: false })
        compare(stateOf("key\u001fa").harmonics.map(m => m.frequency), [10])
        compare(analysis.setSpectrumHarmonicVisible("key\u001fa", 0, false), true)
        compare(analysis.harmonicModel.get(0).markerVisible, false)
    }

    // ---- profiling ----

    function test_profiled_stages() {
        put("key\u001fa", { tools: {}, bands: [], harmonics: [harmonic(10)] })
        analysis.setRecord(toolRecord("a"))
        kvrdProfiler.enabled = true
        kvrdProfiler.reset()
        try {
            analysis.saveCurrentMarkers()
            analysis.restoreCurrentMarkers()
            analysis.publishMarkerStates(analysis.markerWorkingStates(), false)
            analysis.setHarmonicVisibility(0, false, false)
            analysis.setSpectrumToolVisible("key\u001fa", "base", false)
            compare(kvrdProfiler.stages(), [
                "end:models.markers.save", "end:models.markers.restore", "end:models.markers.publish",
                "mark:visibility.harmonics", "end:visibility.harmonics", "mark:visibility.tools",
                "end:visibility.tools"
            ])
        } finally {
            kvrdProfiler.enabled = false
            kvrdProfiler.reset()
        }
    }

    // ---- hostile marker files ----

    function test_hostile_store_content() {
        const spectrum = JSON.parse('{"__proto__": {"harmonics": [{"frequency": 5}]}, "constructor": 5,'
                                    + ' "toString": {"bands": "x", "tools": [], "harmonics": [1,'
                                    + ' {"frequency": 7, "harmonicOrders": "x", "harmonicCount": 2}]},'
                                    + ' "hasOwnProperty": {"bands": [{"leftFrequency": "a", "rightFrequency": {}}]}}')
        for (let i = 0; i < 10000; ++i)
            spectrum["r" + i] = { bands: [], harmonics: [] }
        const signal = JSON.parse('{"__proto__": {"bands": 3}, "valueOf": "x"}')
        store.switchProject("/projects/h.kvr", { spectrum: spectrum, signal: signal, cascade: { x: 1 } })
        const map = analysis.analysisByRecord
        compare(Object.getPrototypeOf(map), null)
        verify(Object.prototype.hasOwnProperty.call(map, "__proto__"))
        compare(Object.keys(map).length, 10004)
        compare(({}).harmonics, undefined)
        compare(map.constructor, { tools: {}, bands: [], harmonics: [] })
        compare(map.toString.tools, {})
        const signalMap = analysis.signalBandController.bandsByRecord
        compare(signalMap.__proto__, [])
        compare(signalMap.valueOf, [])
        compare(Object.keys(analysis.cascadeMarkersByRecord), [])

        analysis.setRecord(record("h", { markerStorageKey: "__proto__" }))
        compare(frequencies(analysis.harmonicModel), [5])
        compare(analysis.harmonicModel.get(0).markerName, "H1")
        analysis.setRecord(record("h", { markerStorageKey: "toString" }))
        compare(frequencies(analysis.harmonicModel), [7])
        compare(analysis.harmonicModel.ordersAt(0), [1, 2])
        compare(analysis.bandModel.count, 0)
        analysis.setRecord(record("h", { markerStorageKey: "hasOwnProperty" }))
        compare(analysis.bandModel.count, 1)
        compare(analysis.bandModel.get(0).markerName, "B1")

        // One changed entry among 10 000 gives one write.
        store.markerCalls = []
        analysis.replaceMarkerStateForRecordKey("r17", { harmonics: [harmonic(9)] })
        compare(writes().map(call => call.args[1]), ["r17"])
    }
}
