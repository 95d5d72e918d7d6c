import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The marker editing controller over a real analysis controller, real marker
// models and the real calculation service, with a persistence double that
// logs the saves and holds the marker-state map: placement of bands and
// harmonic markers, drags, colours, selection, the commit order, refusals,
// and bulk application to records.
TestCase {
    name: "MarkerEditingController"

    BandMarkersModel {
        id: bands
    }

    HarmonicMarkersModel {
        id: harmonics
    }

    // Without a marker side of its own: the editor under test is the only
    // one that changes the models, and the double the only persistence.
    AnalysisController {
        id: controller
        bandModel: bands
        harmonicModel: harmonics
        markerControllerObject: null
        markerStore: null
    }

    MarkerCalculationService {
        id: service
        analysis: controller
    }

    FakeMarkerPersistence {
        id: persistence
    }

    MarkerEditingController {
        id: editor
        analysis: controller
        calculation: service
        persistence: persistence
    }

    Component {
        id: editorComponent
        MarkerEditingController {}
    }

    property var events: []

    Connections {
        target: controller
        function onMarkerSelected(markerType, index) {
            events = events.concat(["selected " + markerType + " " + index])
        }
        function onMarkersUpdated() {
            events = events.concat(["updated"])
        }
    }

    Connections {
        target: persistence
        function onSaved() {
            events = events.concat(["save"])
        }
    }

    function init() {
        failOnWarning(/.?/)
        controller.setRecord(null)
        bands.clear()
        harmonics.clear()
        persistence.reset()
        controller.selectedBandIndex = -1
        controller.selectedHarmonicIndex = -1
        controller.statusMessage = ""
        controller.markerCreationMode = "harmonic"
        events = []
    }

    // 0..1000 Hz in 1 Hz lines on a slowly rising floor (no local maxima of
    // its own), with lines standing out at 200 Hz (the maximum) and 300 Hz.
    function spectrum() {
        const points = []
        for (let i = 0; i <= 1000; ++i)
            points.push({ x: i, y: 0.1 + 1e-4 * i })
        points[200] = { x: 200, y: 5 }
        points[300] = { x: 300, y: 2 }
        return points
    }

    function showSpectrum() {
        controller.setRecord({ key: "edited", spectrumPoints: spectrum() })
        persistence.reset()
        events = []
    }

    function saves() {
        return persistence.answers.callsOf("saveCurrentMarkers").length
    }

    function publications() {
        return persistence.answers.callsOf("publishMarkerStates")
    }

    function snapshot() {
        const rows = model => {
            const result = []
            for (let i = 0; i < model.count; ++i)
                result.push(JSON.stringify(model.get(i)) + JSON.stringify(i < harmonics.count && model === harmonics
                                                                           ? harmonics.modulationArray(i) : []))
            return result
        }
        return JSON.stringify({ bands: rows(bands), harmonics: rows(harmonics), band: controller.selectedBandIndex,
                                harmonic: controller.selectedHarmonicIndex })
    }

    // ---- bands ----

    function test_band_placement_data() {
        return [
            { tag: "middle of the range", left: undefined, right: undefined, index: 0, edges: [350, 650] },
            { tag: "clamped", left: -50, right: 20, index: 0, edges: [0, 20] },
            { tag: "swapped", left: 700, right: 600, index: 0, edges: [600, 700] },
            { tag: "text numbers", left: "10", right: "30", index: 0, edges: [10, 30] },
            { tag: "narrower than 1 Hz", left: 500, right: 500.5, index: -1 },
            { tag: "both above the range", left: 2000, right: 3000, index: -1 },
            { tag: "NaN edge", left: NaN, right: 20, index: -1 },
            { tag: "missing edge", left: null, right: 20, index: -1 }
        ]
    }

    function test_band_placement(data) {
        showSpectrum()
        controller.selectedHarmonicIndex = 4
        const index = data.left === undefined ? editor.addBand() : editor.addBandRange(data.left, data.right)
        compare(index, data.index)
        if (index < 0) {
            compare(bands.count, 0)
            compare(controller.selectedHarmonicIndex, 4)
            compare(persistence.answers.calls.length, 0)
            compare(events, [])
            return
        }
        const row = bands.get(index)
        fuzzyCompare(row.leftFrequency, data.edges[0], 1e-9)
        fuzzyCompare(row.rightFrequency, data.edges[1], 1e-9)
        fuzzyCompare(row.rmsValue, service.bandValueForPoints(spectrum(), data.edges[0], data.edges[1], "rms"), 1e-12)
        compare(row.colorValue, String(controller.markerColorCycle[0]))
        compare([controller.selectedBandIndex, controller.selectedHarmonicIndex], [0, -1])
        compare(events, ["save", "selected band 0", "updated"])
    }

    function test_update_band_widens() {
        showSpectrum()
        verify(!editor.updateBand(0, 1, 2))
        compare(editor.addBandRange(100, 200), 0)
        events = []
        controller.selectedHarmonicIndex = 2
        verify(editor.updateBand(0, 500, 500.5))
        compare([bands.get(0).leftFrequency, bands.get(0).rightFrequency], [500, 501])
        fuzzyCompare(bands.get(0).rmsValue, service.calculateBandRms(500, 501), 1e-12)
        compare([controller.selectedBandIndex, controller.selectedHarmonicIndex], [0, -1])
        compare(events, ["save", "updated"])
        // At the top of the range the band cannot grow beyond it.
        verify(editor.updateBand(0, 1000, 999.8))
        compare([bands.get(0).leftFrequency, bands.get(0).rightFrequency], [999.8, 1000])
        verify(!editor.updateBand(1, 10, 20))
        verify(!editor.updateBand(0, NaN, 20))
        compare(saves(), 3)
    }

    // ---- harmonic markers ----

    function test_add_harmonic_at_maximum() {
        compare(editor.addHarmonic(), -1)
        compare(controller.statusMessage, "")
        showSpectrum()
        controller.selectedBandIndex = 3
        compare(editor.addHarmonic(), 0)
        compare(harmonics.get(0).frequency, 200)
        compare(harmonics.get(0).snapToMaximum, true)
        compare([controller.selectedBandIndex, controller.selectedHarmonicIndex], [-1, 0])
        compare(events, ["save", "selected harmonic 0", "updated"])
        verify(editor.hasHarmonicAtMaximum())
        const before = snapshot()
        compare(editor.addHarmonic(undefined, false), -1)
        compare(controller.statusMessage, "Маркер по максимуму уже установлен")
        compare(snapshot(), before)
        compare(saves(), 1)
        // Near a requested frequency the peak within three lines is taken.
        compare(editor.addHarmonic(298), 1)
        compare(harmonics.get(1).frequency, 300)
        // Moved off the maximum, the first marker no longer blocks it.
        verify(editor.updateHarmonicFrequency(0, 600, false, true))
        verify(!editor.hasHarmonicAtMaximum())
        compare(editor.addHarmonic(), 2)
        compare(harmonics.get(2).frequency, 200)
    }

    // A calculation that finds nothing: the no-peak status, and no change.
    function test_no_peak_status() {
        showSpectrum()
        const blind = {
            nearestSpectrumPeak: () => NaN,
            peakSearchTolerance: () => 3,
            spectrumMaximumAmplitudeFrequency: () => NaN,
            calculateBandRms: () => NaN
        }
        const other = createTemporaryObject(editorComponent, this, {
            analysis: controller, calculation: blind, persistence: persistence })
        compare(other.addHarmonic(250), -1)
        compare(controller.statusMessage, "Рядом с выбранным X выраженный пик не найден")
        controller.statusMessage = ""
        compare(other.addHarmonic(), -1)
        compare(controller.statusMessage, "Рядом с выбранным X выраженный пик не найден")
        compare(harmonics.count, 0)
        compare(editor.addHarmonic(), 0)
        persistence.reset()
        controller.statusMessage = ""
        verify(!other.updateHarmonicFrequency(0, 400))
        compare(controller.statusMessage, "Рядом с выбранным X выраженный пик не найден")
        compare(harmonics.get(0).frequency, 200)
        compare(persistence.answers.calls.length, 0)
    }

    function test_drag_writes_once() {
        showSpectrum()
        compare(editor.addHarmonic(), 0)
        persistence.reset()
        events = []
        for (let f = 201; f <= 260; f += 3)
            verify(editor.updateHarmonicFrequency(0, f + 0.4, false, false))
        compare(harmonics.get(0).frequency, 258.4)
        compare(saves(), 0)
        // Release: snapped (no peak within three lines: the nearest line) and written.
        verify(editor.updateHarmonicFrequency(0, 258.4, true, true))
        compare(harmonics.get(0).frequency, 258)
        compare(saves(), 1)
        // A cancelled drag returns to its start, snapping, and writes once.
        verify(editor.updateHarmonicFrequency(0, 201, false, false))
        verify(editor.updateHarmonicFrequency(0, 200))
        compare(harmonics.get(0).frequency, 200)
        compare(saves(), 2)
        compare(events.filter(e => e === "updated").length, 2)
    }

    function test_update_harmonic_frequency_data() {
        return [
            { tag: "snaps to the peak", snap: true, f: 298, flag: undefined, expected: 300, accepted: true },
            { tag: "no snap asked", snap: true, f: 298.5, flag: false, expected: 298.5, accepted: true },
            { tag: "marker does not snap", snap: false, f: 298, flag: true, expected: 298, accepted: true },
            { tag: "clamped above", snap: false, f: 5000, flag: true, expected: 1000, accepted: true },
            { tag: "clamped below", snap: false, f: -5, flag: true, expected: 0, accepted: true },
            { tag: "text number", snap: false, f: "12.5", flag: true, expected: 12.5, accepted: true },
            { tag: "NaN", snap: true, f: NaN, flag: true, expected: 200, accepted: false },
            { tag: "missing", snap: true, f: null, flag: true, expected: 200, accepted: false }
        ]
    }

    function test_update_harmonic_frequency(data) {
        showSpectrum()
        compare(editor.addHarmonic(), 0)
        harmonics.setProperty(0, "snapToMaximum", data.snap)
        persistence.reset()
        compare(editor.updateHarmonicFrequency(0, data.f, data.flag), data.accepted)
        compare(harmonics.get(0).frequency, data.expected)
        compare(saves(), data.accepted ? 1 : 0)
        verify(!editor.updateHarmonicFrequency(1, 100, false))
    }

    function test_orders_and_modulations_commit() {
        showSpectrum()
        compare(editor.addHarmonic(), 0)
        controller.selectedHarmonicIndex = -1
        controller.selectedBandIndex = 5
        events = []
        verify(editor.addNextHarmonic(0))
        compare(harmonics.ordersAt(0), [1, 2])
        compare(events, ["selected harmonic 0", "save", "updated"])
        compare(controller.selectedBandIndex, -1)
        verify(editor.setHarmonicCount(0, 4))
        compare(harmonics.ordersAt(0), [1, 2, 3, 4])
        verify(editor.removeHarmonicOrder(0, 3))
        compare(harmonics.ordersAt(0), [1, 2, 4])
        compare(editor.addHarmonicModulation(0, 4), 0)
        verify(editor.updateHarmonicModulation(0, 0, "count", 3))
        compare(harmonics.modulationArray(0)[0].count, 3)
        verify(editor.removeHarmonicModulation(0, 0))
        compare(saves(), 7)
        verify(editor.setHarmonicCount(0, 100))
        verify(!editor.addNextHarmonic(0))
        compare(saves(), 8)
    }

    // Each refusal leaves models, selection and store as they were.
    function test_refusals_change_nothing_data() {
        return [
            { tag: "updateBand outside", act: () => editor.updateBand(5, 1, 2), result: false },
            { tag: "removeBand outside", act: () => editor.removeBand(5), result: undefined },
            { tag: "removeHarmonic outside", act: () => editor.removeHarmonic(-1), result: undefined },
            { tag: "addNextHarmonic outside", act: () => editor.addNextHarmonic(9), result: false },
            { tag: "removeHarmonicOrder missing", act: () => editor.removeHarmonicOrder(0, 7), result: false },
            { tag: "setHarmonicCount text", act: () => editor.setHarmonicCount(0, "abc"), result: false },
            { tag: "modulation on a missing order", act: () => editor.addHarmonicModulation(0, 4), result: -1 },
            { tag: "update missing modulation", act: () => editor.updateHarmonicModulation(0, 3, "count", 1),
              result: false },
            { tag: "remove missing modulation", act: () => editor.removeHarmonicModulation(0, 0), result: false },
            { tag: "frequency NaN", act: () => editor.updateHarmonicFrequency(0, NaN), result: false },
            { tag: "narrow band", act: () => editor.addBandRange(500, 500.5), result: -1 },
            { tag: "unknown bulk kind", act: () => editor.applyMarkerToRecords([{ key: "r" }], "cursor", 1, 2, 1).applied,
              result: 0 }
        ]
    }

    function test_refusals_change_nothing(data) {
        showSpectrum()
        compare(editor.addBandRange(100, 150), 0)
        compare(editor.addHarmonic(), 0)
        controller.selectedBandIndex = -1
        controller.selectedHarmonicIndex = 0
        persistence.reset()
        events = []
        const before = snapshot()
        compare(data.act(), data.result)
        compare(snapshot(), before)
        compare(persistence.answers.calls.filter(c => c.name !== "recordKey" && c.name !== "markerWorkingStates"), [])
        compare(events, [])
    }

    // Rows of an older state with missing fields and text numbers.
    function test_rows_with_missing_fields() {
        showSpectrum()
        harmonics.append({ frequency: "abc" })
        harmonics.append({ frequency: "200", harmonicCount: "2" })
        bands.append({ leftFrequency: 1 })
        harmonics.renumber()
        bands.renumber()
        compare(harmonics.ordersAt(0), [1])
        compare(harmonics.ordersAt(1), [1, 2])
        verify(editor.hasHarmonicAtMaximum())
        compare(editor.addHarmonic(), -1)
        // Rows without a colour use none of the cycle.
        compare(editor.nextMarkerColor(), String(controller.markerColorCycle[0]))
        verify(editor.addNextHarmonic(0))
        compare(harmonics.ordersAt(0), [1, 2])
        compare(editor.addHarmonicModulation(1, 2), 0)
        compare(harmonics.modulationArray(1)[0].harmonicOrder, 2)
        verify(editor.updateBand(0, 10, 40))
        compare([bands.get(0).leftFrequency, bands.get(0).rightFrequency], [10, 40])
    }

    // ---- colours, selection, removal and clearing ----

    function test_colour_cycle_exhaustion() {
        showSpectrum()
        const cycle = controller.markerColorCycle.map(c => String(c))
        compare(cycle.length, 12)
        compare(editor.nextMarkerColor(), cycle[0])
        const colours = []
        for (let i = 0; i < 6; ++i) {
            compare(editor.addBandRange(i * 100 + 10, i * 100 + 60), i)
            compare(controller.selectedHarmonicIndex, -1)
            colours.push(bands.get(i).colorValue)
            compare(editor.addHarmonic(i * 100 + 50.2), i)
            compare(controller.selectedBandIndex, -1)
            colours.push(harmonics.get(i).colorValue)
        }
        compare(colours, cycle)
        compare(editor.nextMarkerColor(), cycle[0])
        // Letter case does not make a colour free.
        harmonics.clear()
        bands.setProperty(0, "colorValue", cycle[0].toLowerCase())
        compare(editor.nextMarkerColor(), cycle[1])
    }

    function test_selection_and_removal() {
        showSpectrum()
        compare(editor.addBandRange(100, 150), 0)
        compare(editor.addHarmonic(), 0)
        persistence.reset()
        events = []
        editor.selectMarker("band", 0)
        compare([controller.selectedBandIndex, controller.selectedHarmonicIndex], [0, -1])
        editor.selectMarker("harmonic", 0)
        compare([controller.selectedBandIndex, controller.selectedHarmonicIndex], [-1, 0])
        editor.selectMarker("cursor", 2)
        compare([controller.selectedBandIndex, controller.selectedHarmonicIndex], [-1, -1])
        compare(events, ["selected band 0", "selected harmonic 0", "selected cursor 2"])
        compare(saves(), 0)
        editor.selectMarker("harmonic", 0)
        editor.removeHarmonic(0)
        compare(harmonics.count, 0)
        compare(controller.selectedHarmonicIndex, -1)
        editor.selectMarker("band", 0)
        editor.removeBand(0)
        compare([bands.count, controller.selectedBandIndex], [0, -1])
        compare(saves(), 2)
    }

    function test_clear_markers_data() {
        return [
            { tag: "by mode", kind: "", mode: "band", cleared: "band" },
            { tag: "band", kind: "band", mode: "harmonic", cleared: "band" },
            { tag: "harmonic", kind: "harmonic", mode: "band", cleared: "harmonic" },
            { tag: "other kind", kind: "cursor", mode: "band", cleared: "harmonic" }
        ]
    }

    function test_clear_markers(data) {
        showSpectrum()
        compare(editor.addBandRange(100, 150), 0)
        compare(editor.addHarmonic(), 0)
        controller.markerCreationMode = data.mode
        persistence.reset()
        editor.selectMarker(data.cleared, 0)
        editor.clearMarkers(data.kind)
        compare(bands.count, data.cleared === "band" ? 0 : 1)
        compare(harmonics.count, data.cleared === "band" ? 1 : 0)
        compare(data.cleared === "band" ? controller.selectedBandIndex : controller.selectedHarmonicIndex, -1)
        compare(saves(), 1)
        editor.clearMarkers(data.kind)
        compare(saves(), 1)
    }

    // ---- bulk application ----

    function points(first, last) {
        const result = []
        for (let x = first; x <= last; x += 10)
            result.push({ x: x, y: x / 100 })
        return result
    }

    function stored(key) {
        return persistence.entry("key\u001f" + key)
    }

    function test_apply_marker_to_three_records() {
        const kept = { tools: { base: false }, bands: [], harmonics: [{ frequency: 50.00004, colorValue: "#111111" }] }
        const untouched = { tools: {}, bands: [{ leftFrequency: 1, rightFrequency: 2 }], harmonics: [] }
        persistence.states["key\u001fduplicate"] = kept
        persistence.states["key\u001fother"] = untouched
        const records = [
            { key: "duplicate", spectrumPoints: points(0, 100) },
            { key: "short", spectrumPoints: points(0, 40) },
            { key: "fresh", spectrumMinimumFrequency: "0", spectrumMaximumFrequency: "500" }
        ]
        const summary = editor.applyMarkerToRecords(records, "", 50, NaN, 2.7)
        compare(summary, { applied: 1, duplicates: 1, outsideRange: 1, invalidRecords: 0 })
        compare(publications().length, 1)
        compare(publications()[0].args[1], false)
        // Unchanged keys keep their very objects; the duplicate was not replaced.
        verify(stored("duplicate") === kept)
        verify(stored("other") === untouched)
        compare(kept.harmonics.length, 1)
        const entry = stored("fresh")
        compare(entry.tools, {})
        compare(entry.bands, [])
        compare(entry.harmonics.length, 1)
        const marker = entry.harmonics[0]
        compare([marker.frequency, marker.harmonicCount, marker.itemId, marker.markerName, marker.snapToMaximum,
                 marker.markerNameCustomized, marker.lineWidth, marker.colorValue],
                [50, 2, 1, "H1", false, false, 1, String(controller.markerColorCycle[0])])
        compare(marker.modulations, [])
        verify(String(marker.markerUuid).length > 0)
        // A second run finds duplicates only and publishes nothing.
        const again = editor.applyMarkerToRecords(records, "harmonic", 50, NaN, 1)
        compare([again.applied, again.duplicates, again.outsideRange], [0, 2, 1])
        compare(publications().length, 1)
    }

    function test_apply_marker_harmonic_counts_data() {
        return [
            { tag: "0", count: 0, orders: 1 },
            { tag: "NaN", count: NaN, orders: 1 },
            { tag: "2.7", count: 2.7, orders: 2 },
            { tag: "text", count: "3", orders: 3 },
            { tag: "negative", count: -4, orders: 1 },
            { tag: "missing", count: undefined, orders: 1 }
        ]
    }

    function test_apply_marker_harmonic_counts(data) {
        const summary = editor.applyMarkerToRecords([{ key: "r", spectrumPoints: points(0, 100) }], "harmonic", 20, NaN,
                                                    data.count)
        compare(summary.applied, 1)
        compare(stored("r").harmonics[0].harmonicCount, data.orders)
        // What the model makes of such an entry: orders 1..n.
        harmonics.append(stored("r").harmonics[0])
        harmonics.renumber()
        compare(harmonics.ordersAt(0).length, data.orders)
    }

    function test_apply_band_to_records() {
        persistence.states["key\u001fr"] = { tools: { peaks: true }, bands: [{ leftFrequency: 0, rightFrequency: 5 }],
                                             harmonics: [{ frequency: 7 }] }
        const record = { key: "r", spectrumPoints: points(0, 100) }
        const summary = editor.applyMarkerToRecords([record, null, { spectrumPoints: [] }], "band", 30, 10, 1)
        compare(summary, { applied: 1, duplicates: 0, outsideRange: 0, invalidRecords: 2 })
        const band = stored("r").bands[1]
        compare([band.leftFrequency, band.rightFrequency, band.itemId, band.markerName], [10, 30, 2, "B2"])
        // A true mean over the lines 10, 20 and 30 Hz.
        fuzzyCompare(band.rmsValue, Math.sqrt((0.01 + 0.04 + 0.09) / 3), 1e-12)
        // Two entries already: the third cycle colour.
        compare(band.colorValue, String(controller.markerColorCycle[2]))
        compare(stored("r").tools, { peaks: true })
        compare(editor.applyMarkerToRecords([record], "band", 10.000001, 30, 1).duplicates, 1)
        compare(editor.applyMarkerToRecords([record], "band", 10, NaN, 1).applied, 0)
        compare(editor.applyMarkerToRecords([record], "harmonic", "abc", 1, 1).applied, 0)
        compare(publications().length, 1)
    }

    function test_publication_flag_for_the_edited_record() {
        controller.setRecord({ key: "edited", spectrumPoints: points(0, 100) })
        persistence.reset()
        compare(editor.applyMarkerToRecords([{ key: "other", spectrumPoints: points(0, 100) }], "harmonic", 20, NaN, 1)
                .applied, 1)
        compare(editor.applyMarkerToRecords([{ key: "other", spectrumPoints: points(0, 100) },
                                             { key: "edited", spectrumPoints: points(0, 100) }], "harmonic", 30, NaN, 1)
                .applied, 2)
        compare(publications().map(call => call.args[1]), [false, true])
        compare(saves(), 0)
    }

    function test_clear_markers_for_record() {
        persistence.states["key\u001fr"] = { tools: { base: true, peaks: false }, bands: [{}, {}],
                                             harmonics: [{ frequency: 5 }] }
        compare(editor.clearMarkersForRecord(null), { cleared: 0, invalidRecords: 1 })
        compare(editor.clearMarkersForRecord({ key: "none" }), { cleared: 0, invalidRecords: 0 })
        compare(publications().length, 0)
        compare(editor.clearMarkersForRecord({ key: "r" }), { cleared: 3, invalidRecords: 0 })
        compare(stored("r"), { tools: { base: true, peaks: false }, bands: [], harmonics: [] })
        compare(editor.clearMarkersForRecord({ key: "r" }), { cleared: 0, invalidRecords: 0 })
        compare(publications().length, 2)
    }

    function test_single_record_functions_data() {
        return [
            { tag: "range 100..100", act: r => editor.applySingleHarmonicMarkerToRecordRange(r, 100, 100),
              summary: { applied: 0, duplicates: 0, invalidPoints: 1, missingSpectrum: false }, frequencies: [] },
            { tag: "range below 0", act: r => editor.applySingleHarmonicMarkerToRecordRange(r, -1, 50),
              summary: { applied: 0, duplicates: 0, invalidPoints: 1, missingSpectrum: false }, frequencies: [] },
            { tag: "range without lines", act: r => editor.applySingleHarmonicMarkerToRecordRange(r, 11, 19),
              summary: { applied: 0, duplicates: 0, invalidPoints: 1, missingSpectrum: false }, frequencies: [] },
            { tag: "range maximum", act: r => editor.applySingleHarmonicMarkerToRecordRange(r, 15, 45),
              summary: { applied: 1, duplicates: 0, invalidPoints: 0, missingSpectrum: false }, frequencies: [40] },
            { tag: "record maximum", act: r => editor.applySingleHarmonicMarkerToRecordMaximum(r),
              summary: { applied: 1, duplicates: 0, invalidPoints: 0, missingSpectrum: false }, frequencies: [80] },
            { tag: "exceedance", act: r => editor.applySingleHarmonicMarkerToRecordExceedance(r),
              summary: { applied: 1, duplicates: 0, invalidPoints: 0, missingSpectrum: false }, frequencies: [80] },
            { tag: "no spectrum", act: r => editor.applySingleHarmonicMarkerToRecordMaximum({ key: "r" }),
              summary: { applied: 0, duplicates: 0, invalidPoints: 0, missingSpectrum: true }, frequencies: [] },
            { tag: "points", act: r => editor.applySingleHarmonicMarkersToExceedances(r, [{ x: 5 }, { x: NaN }, null,
                                                                                          { x: "5.000001" }, { x: 9 }]),
              summary: { applied: 2, duplicates: 1, invalidPoints: 2 }, frequencies: [5, 9] },
            { tag: "band range", act: r => editor.applySingleBandMarkerToRecordRange(r, 20, 30),
              summary: { applied: 1, duplicates: 0, invalidPoints: 0, missingSpectrum: false }, frequencies: [] },
            { tag: "band outside", act: r => editor.applySingleBandMarkerToRecordRange(r, 20, 300),
              summary: { applied: 0, duplicates: 0, invalidPoints: 1, missingSpectrum: false }, frequencies: [] },
            { tag: "band reversed", act: r => editor.applySingleBandMarkerToRecordRange(r, 30, 20),
              summary: { applied: 0, duplicates: 0, invalidPoints: 1, missingSpectrum: false }, frequencies: [] }
        ]
    }

    function test_single_record_functions(data) {
        // The record's own band limits the points: 0..80 Hz of 0..100 Hz.
        const record = { key: "r", spectrumPoints: points(0, 100), spectrumMinimumFrequency: 0,
                         spectrumMaximumFrequency: 80 }
        compare(data.act(record), data.summary)
        const entry = stored("r")
        compare(entry === null ? [] : entry.harmonics.map(marker => marker.frequency), data.frequencies)
        compare(publications().length, data.summary.applied > 0 ? 1 : 0)
    }

    // Keys come from project data: "__proto__" stays an own entry of the
    // working map, prototype-free or not, and reaches no other key or object.
    function test_proto_record_key_stays_own_data() {
        return [
            { tag: "prototype-free map", plain: false },
            { tag: "ordinary map", plain: true }
        ]
    }

    function test_proto_record_key_stays_own(data) {
        persistence.plainWorkingMap = data.plain
        const records = [{ markerStorageKey: "__proto__", spectrumPoints: points(0, 100) },
                         { markerStorageKey: "constructor", spectrumPoints: points(0, 100) }]
        compare(editor.applyMarkerToRecords(records, "harmonic", "50", NaN, 1).applied, 2)
        const states = persistence.states
        compare(Object.keys(states).sort(), ["__proto__", "constructor"])
        verify(Object.getPrototypeOf(states) === (data.plain ? Object.prototype : null))
        compare(states.harmonics, undefined)
        compare(states["__proto__"].harmonics[0].frequency, 50)
        compare(({}).harmonics, undefined)
        compare(editor.clearMarkersForRecord(records[0]).cleared, 1)
        compare(states["constructor"].harmonics.length, 1)
        compare(editor.applySingleHarmonicMarkersToExceedances({ markerStorageKey: "toString" }, [{ x: 1 }]).applied, 1)
        compare(Object.keys(persistence.states).length, 3)
    }

    // ---- over a real spectrum preview ----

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

    function test_real_spectrum_preview() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const records = replyOf(recordsSpy, realSession.bridge.requestRecords(realSession.bridge.node, "T1", 10))
        verify(records.ok)
        const row = records.data.results[0]
        controller.setRecord(adapter.normalize(row, "P0", true, false))
        const reply = replyOf(spectrumSpy, realSession.bridge.requestSpectrumPreview(row, {
            channel: 0, maxPoints: controller.spectrumPointBudget }))
        verify(reply.ok, JSON.stringify(reply))
        const shown = reply.data.frequencies.map((frequency, i) => ({ x: frequency, y: reply.data.amplitudes[i] }))
        controller.applySpectrumPreview(shown, reply.data)
        verify(controller.hasSpectrum)

        // The peak by hand over the shown points.
        const list = controller.spectrumPoints
        let peak = 0
        for (let i = 1; i < list.length; ++i) {
            if (list[i].y > list[peak].y)
                peak = i
        }
        const index = editor.addHarmonic()
        compare(index, 0)
        compare(harmonics.get(0).frequency, list[peak].x)

        const left = list[Math.max(0, peak - 3)].x
        const right = list[Math.min(list.length - 1, peak + 3)].x
        compare(editor.addBandRange(left, right), 0)
        let squares = 0
        for (const point of list) {
            if (point.x >= left && point.x <= right)
                squares += point.y * point.y
        }
        fuzzyCompare(bands.get(0).rmsValue, Math.sqrt(squares / 2), 1e-9 * Math.max(1, squares))
        compare(saves(), 2)
    }
}
