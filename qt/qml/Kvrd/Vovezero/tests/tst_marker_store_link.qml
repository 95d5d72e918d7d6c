import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// Two analysis controllers on one fake marker store: what each publishes,
// what it receives, the project check, the syncing flag after a failure, the
// marker spectrum and the band markers of time signals.
TestCase {
    id: testCase
    name: "MarkerStoreLink"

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

    property var first: null
    property var second: null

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
        store.switchProject("/projects/a.kvr", {})
        first = makeAnalysis()
        second = makeAnalysis()
        store.markerCalls = []
    }

    function points(count, step) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ x: i * step, y: Math.sin(i) })
        return list
    }

    function record(key, fields) {
        return Object.assign({ key: key, spectrumPoints: points(101, 1) }, fields || {})
    }

    function writes() {
        return store.markerCallsOf("setMarkerState").map(call => call.args[0] + ":" + call.args[1])
    }

    function entry(map, key) {
        return Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined
    }

    function withEntry(map, key, value) {
        const next = Object.assign(Object.create(null), map)
        if (value === undefined)
            delete next[key]
        else
            next[key] = value
        return next
    }

    function state(frequency) {
        return { tools: {}, bands: [], harmonics: [{ frequency: frequency, harmonicCount: 1 }] }
    }

    // ---- publishing ----

    function test_only_changed_entries_are_written() {
        first.analysisByRecord = withEntry(withEntry(first.analysisByRecord, "a", state(1)), "b", state(2))
        compare(writes(), ["spectrum:a", "spectrum:b"])
        store.markerCalls = []
        first.analysisByRecord = withEntry(first.analysisByRecord, "b", state(3))
        compare(writes(), ["spectrum:b"])
        store.markerCalls = []
        first.analysisByRecord = withEntry(first.analysisByRecord, "c", undefined)
        compare(writes(), [])
    }

    function test_removals_data() {
        return [
            { tag: "spectrum", group: "spectrum", written: ["spectrum:a"] },
            { tag: "signal", group: "signal", written: [] },
            { tag: "cascade", group: "cascade", written: [] }
        ]
    }

    function test_removals(data) {
        const read = () => data.group === "spectrum" ? first.analysisByRecord
                         : data.group === "signal" ? first.signalBandController.bandsByRecord
                         : first.cascadeMarkersByRecord
        const write = map => {
            if (data.group === "spectrum")
                first.analysisByRecord = map
            else if (data.group === "signal")
                first.signalBandController.bandsByRecord = map
            else
                first.cascadeMarkersByRecord = map
        }
        write(withEntry(read(), "a", data.group === "signal" ? [] : state(1)))
        store.markerCalls = []
        write(withEntry(read(), "a", undefined))
        compare(writes(), data.written)
        if (data.group === "spectrum")
            compare(store.markerCallsOf("setMarkerState")[0].args[2], { bands: [], harmonics: [] })
    }

    function test_signal_entries_are_wrapped() {
        first.signalBandController.bandsByRecord = withEntry(first.signalBandController.bandsByRecord, "s",
                                                             [{ leftFrequency: 1, rightFrequency: 2 }])
        compare(store.markerCallsOf("setMarkerState")[0].args,
                ["signal", "s", { bands: [{ leftFrequency: 1, rightFrequency: 2 }] }])
    }

    function test_cascade_state() {
        first.setCascadeMarkerState("", { enabled: true })
        first.setCascadeMarkerState("c", { enabled: true, placed: true, frequency: 12, fixed: false,
                                           color: Qt.rgba(1, 0, 0, 1) })
        compare(writes(), ["cascade:c"])
        compare(typeof entry(first.cascadeMarkersByRecord, "c").color, "string")
        const stored = entry(first.cascadeMarkersByRecord, "c")
        first.setCascadeMarkerState("c", JSON.parse(JSON.stringify(stored)))
        verify(entry(first.cascadeMarkersByRecord, "c") === stored)
        compare(writes(), ["cascade:c"])
        compare(entry(second.cascadeMarkersByRecord, "c").frequency, 12)
    }

    // ---- receiving ----

    function test_own_publication_does_not_return() {
        const own = state(5)
        first.analysisByRecord = withEntry(first.analysisByRecord, "k", own)
        verify(entry(first.analysisByRecord, "k") === own)
        verify(entry(second.analysisByRecord, "k") !== own)
        compare(entry(second.analysisByRecord, "k").harmonics[0].frequency, 5)
        verify(second.publishedMarkerStates.spectrum === second.analysisByRecord)
        // The receiver's own change handler published nothing back.
        compare(writes(), ["spectrum:k"])
    }

    function test_received_change_for_the_shown_record() {
        second.setRecord(record("shown"))
        first.replaceMarkerStateForRecordKey("key\u001fshown", state(30))
        compare(second.harmonicModel.count, 1)
        compare(second.harmonicModel.get(0).frequency, 30)
        first.replaceMarkerStateForRecordKey("key\u001fother", state(40))
        compare(second.harmonicModel.get(0).frequency, 30)
        compare(entry(second.analysisByRecord, "key\u001fother").harmonics[0].frequency, 40)
    }

    function test_received_bands_for_the_shown_signal() {
        const signal = { signalPoints: points(1001, 0.01) }
        first.setRecord(record("s", signal))
        second.setRecord(record("s", signal))
        compare(first.signalBandController.addBandRange(1, 2), 0)
        compare(second.signalBandController.bandModel.count, 1)
        compare(second.signalBandController.bandModel.get(0).rightFrequency, 2)
        second.setRecord(record("t", signal))
        compare(first.signalBandController.addBandRange(3, 4), 1)
        compare(second.signalBandController.bandModel.count, 0)
        compare(entry(second.signalBandController.bandsByRecord, "key\u001fs").length, 2)
    }

    function test_another_project_blocks_both_directions() {
        store.filePath = "/projects/b.kvr"
        first.analysisByRecord = withEntry(first.analysisByRecord, "x", state(1))
        compare(writes(), [])
        store.markerStateChanged("spectrum", "y", state(2))
        compare(entry(first.analysisByRecord, "y"), undefined)
        store.projectChanged()
        compare(entry(first.analysisByRecord, "x"), undefined)
        first.analysisByRecord = withEntry(first.analysisByRecord, "x", state(1))
        compare(writes(), ["spectrum:x"])
        compare(entry(second.analysisByRecord, "x").harmonics[0].frequency, 1)
    }

    function test_without_a_store() {
        const alone = createTemporaryObject(analysisComponent, testCase, {
            harmonicModel: createTemporaryObject(harmonicComponent, testCase), markerStore: null })
        compare(alone.markerStoreReady, true)
        compare(alone.saveMarkersEnabled, false)
        compare(alone.markerStorageError, "")
        alone.setRecord(record("a"))
        alone.harmonicModel.add(10, "#112233", false)
        alone.saveCurrentMarkers()
        compare(entry(alone.analysisByRecord, "key\u001fa").harmonics.length, 1)
        store.failMarkerStorage("Файл не будет перезаписан.")
        compare(first.markerStorageError, "Файл не будет перезаписан.")
    }

    // A throwing store call reaches the caller and leaves the controller
    // able to sync afterwards.
    function test_syncing_flag_after_a_failure() {
        store.markerFailure = "setMarkerState"
        first.markerStoreReady = false
        first.analysisByRecord = withEntry(first.analysisByRecord, "a", state(1))
        first.markerStoreReady = true
        let thrown = ""
        try {
            first.publishProjectMarkers("spectrum", first.analysisByRecord)
        } catch (error) {
            thrown = error.message
        }
        compare(thrown, "setMarkerState failed")
        compare(first.syncingMarkerStore, false)
        store.markerFailure = ""
        first.publishProjectMarkers("spectrum", first.analysisByRecord)
        compare(entry(second.analysisByRecord, "a").harmonics[0].frequency, 1)

        store.markerFailure = "markerStates"
        thrown = ""
        try {
            first.loadProjectMarkers()
        } catch (error) {
            thrown = error.message
        }
        compare(thrown, "markerStates failed")
        compare(first.syncingMarkerStore, false)
        store.markerFailure = ""

        const cyclic = {}
        cyclic.self = cyclic
        thrown = ""
        try {
            second.receiveProjectMarkerState("spectrum", "z", cyclic)
        } catch (error) {
            thrown = String(error)
        }
        verify(thrown.length > 0)
        compare(second.syncingMarkerStore, false)
    }

    // ---- the marker spectrum ----

    function comparison() {
        return { key: "cmp", label: "Сравнение", points: points(101, 1) }
    }

    function test_activate_marker_spectrum() {
        first.setRecord(record("a"))
        first.comparisonSpectra = [comparison()]
        first.analysisByRecord = withEntry(first.analysisByRecord, "cmp", state(70))
        first.harmonicModel.add(20, "#112233", false)
        let updates = 0
        first.markersUpdated.connect(() => ++updates)
        const before = first.analysisByRecord

        compare(first.activateMarkerSpectrum("unknown"), false)
        compare(first.activateMarkerSpectrum("key\u001fa"), true)
        compare(first.activateMarkerSpectrum(""), true)
        verify(first.analysisByRecord === before)
        compare(updates, 0)
        compare(first.harmonicModel.get(0).frequency, 20)

        compare(first.activateMarkerSpectrum("cmp"), true)
        compare(first.activeMarkerRecordKey(), "cmp")
        compare(first.harmonicModel.get(0).frequency, 70)
        compare(entry(first.analysisByRecord, "key\u001fa").harmonics[0].frequency, 20)
        compare(first.statusMessage, "Активный спектр для маркеров: "
                                     + first.recordDisplayLabel(first.comparisonSpectra[0]))
        compare(first.activeMarkerSpectrumSeries()[0].primary, false)
        compare(first.switchingMarkerSpectrum, false)
    }

    function test_switching_flag_after_a_failure() {
        first.setRecord(record("a"))
        first.comparisonSpectra = [comparison()]
        first.markerControllerObject = {
            saveCurrentMarkers: () => {},
            restoreCurrentMarkers: () => { throw new Error("restore failed") }
        }
        let thrown = ""
        try {
            first.activateMarkerSpectrum("cmp")
        } catch (error) {
            thrown = error.message
        }
        compare(thrown, "restore failed")
        compare(first.switchingMarkerSpectrum, false)
    }

    function test_harmonic_sources() {
        first.setRecord(record("a", { calculatedHarmonics: [{ frequency: 5, harmonicCount: 1 }] }))
        first.comparisonSpectra = [comparison(), { key: "short", label: "", points: [{ x: 1, y: 1 }] },
                                   { key: "cmp2", label: "", points: points(10, 1), visible: false,
                                     calculatedHarmonics: [{ frequency: 3 }, { frequency: 4 }] }]
        const sources = first.plotHarmonicSources()
        compare(sources.map(source => source.key), ["key\u001fa", "cmp", "cmp2"])
        compare(sources[0].markers, null)
        compare(sources[0].count, 1)
        compare(sources[2].label, "Спектр")
        compare(sources[2].count, 2)
        compare(sources[2].spectrumVisible, false)
        compare(first.spectraWithHarmonicMarkers().map(source => source.key), ["key\u001fa", "cmp2"])
        const tools = first.visibleSpectrumTools()
        compare(tools.map(entry => entry.key), ["key\u001fa", "cmp", "short"])
        compare(tools.map(entry => entry.active), [true, false, false])
        compare(tools[0].harmonics, [])
        verify(tools[1].record === first.comparisonSpectra[0])
        compare(first.selectInitialScriptMarkerSpectrum(), false)
        // With the models empty only the hidden comparison has markers.
        first.harmonicModel.clear()
        compare(first.selectInitialScriptMarkerSpectrum(), true)
        compare(first.activeMarkerRecordKey(), "cmp2")
    }

    // ---- band markers of time signals ----

    function test_signal_bands() {
        const signal = points(1001, 0.01)
        const bands = first.signalBandController
        first.setRecord(record("s", { signalPoints: signal }))
        compare(bands.activeRecordKey, "key\u001fs")
        compare(bands.signalRange(), { minimum: 0, maximum: 10 })
        compare(bands.addBandRange(5, 5.005), -1)
        compare(bands.addBandRange(NaN, 2), -1)
        compare(bands.addBandRange(3, -5), 0)
        compare([bands.bandModel.get(0).leftFrequency, bands.bandModel.get(0).rightFrequency], [0, 3])
        verify(bands.bandModel.get(0).rmsValue > 0)
        compare(bands.updateBand(0, 5, 5.005), true)
        fuzzyCompare(bands.bandModel.get(0).rightFrequency, 5.01, 1e-9)
        compare(bands.updateBand(0, 9.998, 12), true)
        compare([bands.bandModel.get(0).leftFrequency, bands.bandModel.get(0).rightFrequency], [9.998, 10])
        compare(bands.updateBand(1, 1, 2), false)
        compare(bands.removeBand(3), false)
        compare(bands.clearMarkers("harmonic"), false)
        verify(bands.removeBand(0))
        compare(bands.clearMarkers("band"), false)

        // Colours follow the cycle by the number of bands, then start again.
        const cycle = Theme.markerCycle
        for (let i = 0; i <= cycle.length; ++i)
            bands.addBandRange(i * 0.1, i * 0.1 + 0.05)
        for (let i = 0; i <= cycle.length; ++i)
            compare(bands.bandModel.get(i).colorValue, String(cycle[i % cycle.length]), "band " + i)

        // Bands belong to their record.
        first.setRecord(record("t", { signalPoints: signal }))
        compare(bands.bandModel.count, 0)
        compare(entry(bands.bandsByRecord, "key\u001fs").length, cycle.length + 1)
        first.setRecord(record("s", { signalPoints: signal }))
        compare(bands.bandModel.count, cycle.length + 1)
        verify(bands.clearMarkers("band"))
        compare(entry(bands.bandsByRecord, "key\u001fs"), [])
        compare(entry(second.signalBandController.bandsByRecord, "key\u001fs"), [])

        // Without a signal nothing is placed.
        first.setRecord(record("u"))
        compare(bands.signalRange(), null)
        compare(bands.addBandRange(1, 2), -1)
    }
}
