import QtQml

// The marker facade of an analysis controller: it owns the calculation,
// persistence and editing services and passes every marker call, with its
// arguments unchanged, to the service that implements it, answering that
// service's result. The services reach the analysis controller back through
// the functions of the first group. No state or behaviour of its own.
QtObject {
    id: root

    // The owning analysis controller.
    required property var analysis

    readonly property MarkerCalculationService calculationService: MarkerCalculationService {
        analysis: root.analysis
    }
    readonly property MarkerPersistenceController persistenceController: MarkerPersistenceController {
        analysis: root.analysis
    }
    readonly property MarkerEditingController editingController: MarkerEditingController {
        analysis: root.analysis
        calculation: root.calculationService
        persistence: root.persistenceController
    }
    property var calculationObject: calculationService
    property var persistenceObject: persistenceController
    property var editingObject: editingController

    function route(target, name, args) {
        if (target === null || typeof target !== "object" || typeof target[name] !== "function")
            return undefined
        return target[name].apply(target, args)
    }

    // ---- back to the analysis controller ----

    function visibleSpectrumRange() {
        return route(analysis, "visibleSpectrumRange", [])
    }
    function visibleSpectrumSeries() {
        return route(analysis, "visibleSpectrumSeries", [])
    }
    function nearestPeakInPoints(points, target, window, requireSignificant) {
        return route(analysis, "nearestPeakInPoints", [points, target, window, requireSignificant])
    }
    function nearestIndexInPoints(points, frequency) {
        return route(analysis, "nearestIndexInPoints", [points, frequency])
    }
    function filterSpectrumPointsForRecord(points, record) {
        return route(analysis, "filterSpectrumPointsForRecord", [points, record])
    }
    function spectrumRangeForPoints(points) {
        return route(analysis, "spectrumRangeForPoints", [points])
    }
    function markerSelected(type, index) {
        route(analysis, "markerSelected", [type, index])
    }
    function markersUpdated() {
        route(analysis, "markersUpdated", [])
    }

    // ---- editing ----

    function nextMarkerColor() {
        return route(editingObject, "nextMarkerColor", [])
    }
    function addBand() {
        return route(editingObject, "addBand", [])
    }
    function addBandRange(requestedLeft, requestedRight) {
        return route(editingObject, "addBandRange", [requestedLeft, requestedRight])
    }
    function updateBand(index, left, right) {
        return route(editingObject, "updateBand", [index, left, right])
    }
    function addHarmonic(requestedFrequency, snapToMaximum) {
        return route(editingObject, "addHarmonic", [requestedFrequency, snapToMaximum])
    }
    function addNextHarmonic(index) {
        return route(editingObject, "addNextHarmonic", [index])
    }
    function removeHarmonicOrder(index, order) {
        return route(editingObject, "removeHarmonicOrder", [index, order])
    }
    function setHarmonicCount(index, count) {
        return route(editingObject, "setHarmonicCount", [index, count])
    }
    function hasHarmonicAtMaximum() {
        return route(editingObject, "hasHarmonicAtMaximum", [])
    }
    function addHarmonicModulation(index, harmonicOrder) {
        return route(editingObject, "addHarmonicModulation", [index, harmonicOrder])
    }
    function updateHarmonicModulation(index, modulationIndex, propertyName, value) {
        return route(editingObject, "updateHarmonicModulation", [index, modulationIndex, propertyName, value])
    }
    function removeHarmonicModulation(index, modulationIndex) {
        return route(editingObject, "removeHarmonicModulation", [index, modulationIndex])
    }
    function updateHarmonicFrequency(index, frequency, snapToPeak, persistChanges) {
        return route(editingObject, "updateHarmonicFrequency", [index, frequency, snapToPeak, persistChanges])
    }
    function selectMarker(type, index) {
        return route(editingObject, "selectMarker", [type, index])
    }
    function removeBand(index) {
        return route(editingObject, "removeBand", [index])
    }
    function removeHarmonic(index) {
        return route(editingObject, "removeHarmonic", [index])
    }
    function clearMarkers(markerType) {
        return route(editingObject, "clearMarkers", [markerType])
    }
    function applySingleHarmonicMarkersToExceedances(record, exceedancePoints) {
        return route(editingObject, "applySingleHarmonicMarkersToExceedances", [record, exceedancePoints])
    }
    function applySingleHarmonicMarkerToRecordMaximum(record) {
        return route(editingObject, "applySingleHarmonicMarkerToRecordMaximum", [record])
    }
    function applySingleHarmonicMarkerToRecordRange(record, rangeFrom, rangeTo) {
        return route(editingObject, "applySingleHarmonicMarkerToRecordRange", [record, rangeFrom, rangeTo])
    }
    function applySingleHarmonicMarkerToRecordExceedance(record) {
        return route(editingObject, "applySingleHarmonicMarkerToRecordExceedance", [record])
    }
    function applySingleBandMarkerToRecordRange(record, rangeFrom, rangeTo) {
        return route(editingObject, "applySingleBandMarkerToRecordRange", [record, rangeFrom, rangeTo])
    }
    function clearMarkersForRecord(record) {
        return route(editingObject, "clearMarkersForRecord", [record])
    }
    function applyMarkerToRecords(records, markerType, firstFrequency, secondFrequency, harmonicCount) {
        return route(editingObject, "applyMarkerToRecords", [records, markerType, firstFrequency, secondFrequency, harmonicCount])
    }

    // ---- calculations ----

    function spectrumMaximumAmplitudeFrequency() {
        return route(calculationObject, "spectrumMaximumAmplitudeFrequency", [])
    }
    function dominantSpectrumPeak() {
        return route(calculationObject, "dominantSpectrumPeak", [])
    }
    function nearestSpectrumPeak(targetFrequency, tolerance, requireSignificantPeak) {
        return route(calculationObject, "nearestSpectrumPeak", [targetFrequency, tolerance, requireSignificantPeak])
    }
    function peakSearchTolerance(targetFrequency) {
        return route(calculationObject, "peakSearchTolerance", [targetFrequency])
    }
    function harmonicPeakFrequency(baseFrequency, order) {
        return route(calculationObject, "harmonicPeakFrequency", [baseFrequency, order])
    }
    function rmsForPoints(points, left, right) {
        return route(calculationObject, "rmsForPoints", [points, left, right])
    }
    function calculateBandRms(left, right) {
        return route(calculationObject, "calculateBandRms", [left, right])
    }
    function spectrumCursorMetrics(frequency) {
        return route(calculationObject, "spectrumCursorMetrics", [frequency])
    }
    function spectrumSeriesMetrics(frequency) {
        return route(calculationObject, "spectrumSeriesMetrics", [frequency])
    }
    function spectrumSeriesMetricsForFrequencies(frequencies) {
        return route(calculationObject, "spectrumSeriesMetricsForFrequencies", [frequencies])
    }
    function bandSeriesMetrics(left, right, valueType) {
        return route(calculationObject, "bandSeriesMetrics", [left, right, valueType])
    }
    function localCursorHalfWindowForPoints(points, index) {
        return route(calculationObject, "localCursorHalfWindowForPoints", [points, index])
    }
    function localCursorHalfWindow(index) {
        return route(calculationObject, "localCursorHalfWindow", [index])
    }
    function spectrumMinimumX() {
        return route(calculationObject, "spectrumMinimumX", [])
    }
    function spectrumMaximumX() {
        return route(calculationObject, "spectrumMaximumX", [])
    }
    function markerFrequencyExists(markers, frequency) {
        return route(calculationObject, "markerFrequencyExists", [markers, frequency])
    }
    function bandRangeExists(markers, left, right) {
        return route(calculationObject, "bandRangeExists", [markers, left, right])
    }
    function maximumSpectrumPoint(points) {
        return route(calculationObject, "maximumSpectrumPoint", [points])
    }

    // ---- persistence, batches and visibility ----

    function recordKey(record) {
        return route(persistenceObject, "recordKey", [record])
    }
    function firstNonEmpty(object, keys) {
        return route(persistenceObject, "firstNonEmpty", [object, keys])
    }
    function modelToArray(model) {
        return route(persistenceObject, "modelToArray", [model])
    }
    function copyMarkerArray(source) {
        return route(persistenceObject, "copyMarkerArray", [source])
    }
    function markerStateForRecordKey(recordKey) {
        return route(persistenceObject, "markerStateForRecordKey", [recordKey])
    }
    function replaceMarkerStateForRecordKey(recordKey, state) {
        return route(persistenceObject, "replaceMarkerStateForRecordKey", [recordKey, state])
    }
    function cloneAnalysisStates(sourceStates) {
        return route(persistenceObject, "cloneAnalysisStates", [sourceStates])
    }
    function markerWorkingStates() {
        return route(persistenceObject, "markerWorkingStates", [])
    }
    function publishMarkerStates(states, currentRecordUpdated) {
        return route(persistenceObject, "publishMarkerStates", [states, currentRecordUpdated])
    }
    function beginMarkerBatch() {
        return route(persistenceObject, "beginMarkerBatch", [])
    }
    function commitMarkerBatch() {
        return route(persistenceObject, "commitMarkerBatch", [])
    }
    function rollbackMarkerBatch() {
        return route(persistenceObject, "rollbackMarkerBatch", [])
    }
    function undoLastMarkerApplication() {
        return route(persistenceObject, "undoLastMarkerApplication", [])
    }
    function saveCurrentMarkers() {
        return route(persistenceObject, "saveCurrentMarkers", [])
    }
    function setSpectrumVisibility(key, index, visible, tool) {
        return route(persistenceObject, "setSpectrumVisibility", [key, index, visible, tool])
    }
    function setHarmonicVisibility(index, visible, includeBaseAndPeaks) {
        return route(persistenceObject, "setHarmonicVisibility", [index, visible, includeBaseAndPeaks])
    }
    function restoreCurrentMarkers(importCalculated) {
        return route(persistenceObject, "restoreCurrentMarkers", [importCalculated])
    }
    function restoreCalculatedHarmonics() {
        return route(persistenceObject, "restoreCalculatedHarmonics", [])
    }
}
