import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The spectrum marker facade: every function reaches the function of the
// same name on its service (or, for the callbacks, on the analysis
// controller) with the same arguments and answers its result; and a marker
// selection on the facade reaches the analysis controller's handlers.
TestCase {
    id: testCase
    name: "SpectrumMarkerController"

    Component {
        id: facadeComponent
        SpectrumMarkerController {}
    }

    AnalysisController {
        id: analysis
        markerStore: null
    }

    SignalSpy {
        id: selectedSpy
        target: analysis
        signalName: "markerSelected"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_services_are_wired() {
        const facade = analysis.spectrumMarkerController
        verify(analysis.markerControllerObject === facade)
        verify(facade.calculationObject === facade.calculationService)
        verify(facade.persistenceObject === facade.persistenceController)
        verify(facade.editingObject === facade.editingController)
        verify(facade.calculationService.analysis === analysis)
        verify(facade.persistenceController.analysis === analysis)
        verify(facade.editingController.calculation === facade.calculationService)
        verify(facade.editingController.persistence === facade.persistenceController)
    }

    function test_routing_data() {
        return [
            ["visibleSpectrumRange", 0, "analysis"],
            ["visibleSpectrumSeries", 0, "analysis"],
            ["nearestPeakInPoints", 4, "analysis"],
            ["nearestIndexInPoints", 2, "analysis"],
            ["filterSpectrumPointsForRecord", 2, "analysis"],
            ["spectrumRangeForPoints", 1, "analysis"],
            ["markerSelected", 2, "analysis"],
            ["markersUpdated", 0, "analysis"],
            ["nextMarkerColor", 0, "editing"],
            ["addBand", 0, "editing"],
            ["addBandRange", 2, "editing"],
            ["updateBand", 3, "editing"],
            ["addHarmonic", 2, "editing"],
            ["addNextHarmonic", 1, "editing"],
            ["removeHarmonicOrder", 2, "editing"],
            ["setHarmonicCount", 2, "editing"],
            ["hasHarmonicAtMaximum", 0, "editing"],
            ["addHarmonicModulation", 2, "editing"],
            ["updateHarmonicModulation", 4, "editing"],
            ["removeHarmonicModulation", 2, "editing"],
            ["updateHarmonicFrequency", 4, "editing"],
            ["selectMarker", 2, "editing"],
            ["removeBand", 1, "editing"],
            ["removeHarmonic", 1, "editing"],
            ["clearMarkers", 1, "editing"],
            ["applySingleHarmonicMarkersToExceedances", 2, "editing"],
            ["applySingleHarmonicMarkerToRecordMaximum", 1, "editing"],
            ["applySingleHarmonicMarkerToRecordRange", 3, "editing"],
            ["applySingleHarmonicMarkerToRecordExceedance", 1, "editing"],
            ["applySingleBandMarkerToRecordRange", 3, "editing"],
            ["clearMarkersForRecord", 1, "editing"],
            ["applyMarkerToRecords", 5, "editing"],
            ["spectrumMaximumAmplitudeFrequency", 0, "calculation"],
            ["dominantSpectrumPeak", 0, "calculation"],
            ["nearestSpectrumPeak", 3, "calculation"],
            ["peakSearchTolerance", 1, "calculation"],
            ["harmonicPeakFrequency", 2, "calculation"],
            ["rmsForPoints", 3, "calculation"],
            ["calculateBandRms", 2, "calculation"],
            ["spectrumCursorMetrics", 1, "calculation"],
            ["spectrumSeriesMetrics", 1, "calculation"],
            ["spectrumSeriesMetricsForFrequencies", 1, "calculation"],
            ["bandSeriesMetrics", 3, "calculation"],
            ["localCursorHalfWindowForPoints", 2, "calculation"],
            ["localCursorHalfWindow", 1, "calculation"],
            ["spectrumMinimumX", 0, "calculation"],
            ["spectrumMaximumX", 0, "calculation"],
            ["markerFrequencyExists", 2, "calculation"],
            ["bandRangeExists", 3, "calculation"],
            ["maximumSpectrumPoint", 1, "calculation"],
            ["recordKey", 1, "persistence"],
            ["firstNonEmpty", 2, "persistence"],
            ["modelToArray", 1, "persistence"],
            ["copyMarkerArray", 1, "persistence"],
            ["markerStateForRecordKey", 1, "persistence"],
            ["replaceMarkerStateForRecordKey", 2, "persistence"],
            ["cloneAnalysisStates", 1, "persistence"],
            ["markerWorkingStates", 0, "persistence"],
            ["publishMarkerStates", 2, "persistence"],
            ["beginMarkerBatch", 0, "persistence"],
            ["commitMarkerBatch", 0, "persistence"],
            ["rollbackMarkerBatch", 0, "persistence"],
            ["undoLastMarkerApplication", 0, "persistence"],
            ["saveCurrentMarkers", 0, "persistence"],
            ["setSpectrumVisibility", 4, "persistence"],
            ["setHarmonicVisibility", 3, "persistence"],
            ["restoreCurrentMarkers", 1, "persistence"],
            ["restoreCalculatedHarmonics", 0, "persistence"]
        ].map(row => ({ tag: row[2] + " " + row[0], name: row[0], arity: row[1], target: row[2] }))
    }

    function recorder(name, calls) {
        const target = {}
        target[name] = function () {
            calls.push({ name: name, args: Array.prototype.slice.call(arguments) })
            return "answer:" + name
        }
        return target
    }

    function test_routing(data) {
        const calls = []
        const target = recorder(data.name, calls)
        const facade = createTemporaryObject(facadeComponent, testCase,
                                             { analysis: data.target === "analysis" ? target : analysis })
        if (data.target === "editing")
            facade.editingObject = target
        else if (data.target === "calculation")
            facade.calculationObject = target
        else if (data.target === "persistence")
            facade.persistenceObject = target
        const args = []
        for (let i = 0; i < data.arity; ++i)
            args.push({ argument: i })
        const result = facade[data.name].apply(facade, args)
        compare(calls.length, 1)
        compare(calls[0].args.length, data.arity)
        for (let i = 0; i < data.arity; ++i)
            verify(calls[0].args[i] === args[i], "argument " + i)
        const silent = data.name === "markerSelected" || data.name === "markersUpdated"
        compare(result, silent ? undefined : "answer:" + data.name)
    }

    function test_marker_selected_reaches_the_analysis_controller() {
        selectedSpy.clear()
        analysis.spectrumMarkerController.markerSelected("band", 2)
        compare(selectedSpy.count, 1)
        compare(selectedSpy.signalArguments[0][0], "band")
        compare(selectedSpy.signalArguments[0][1], 2)
    }
}
