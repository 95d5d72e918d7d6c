import QtQml
import Kvrd.Charts 1.0 // qmllint disable import
import "../models"
import "../utils/StateMaps.js" as StateMaps

// The band markers placed on the time signal of an analysis controller's
// records: the bands of the shown record in its own band model, and every
// record's bands in `bandsByRecord` (record key to a list of band rows),
// which the analysis controller mirrors into the marker store's "signal"
// group. Positions are on the signal's x axis (seconds); the value of a band
// is the RMS of the signal samples between its edges. Refusals change
// nothing.
QtObject {
    id: bands

    // The owning analysis controller.
    required property var controller

    property BandMarkersModel bandModel: BandMarkersModel {}
    property var harmonicModel: null
    // Never changed in place: every change assigns a copy, so that the
    // publication can tell changed entries by identity.
    property var bandsByRecord: StateMaps.create() // qmllint disable type
    property string activeRecordKey: ""
    property string markerCreationMode: "band"
    property int selectedBandIndex: -1
    readonly property string amplitudeUnit: isObject(controller) ? String(controller.amplitudeUnit) : ""

    signal markersUpdated
    signal markerSelected(string markerType, int index)

    onBandsByRecordChanged: {
        if (isObject(controller))
            controller.publishProjectMarkers("signal", bandsByRecord)
    }

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function switchRecord(recordKey) {
        saveCurrentMarkers()
        activeRecordKey = textOf(recordKey)
        bandModel.clear()
        selectedBandIndex = -1
        var list = StateMaps.get(bandsByRecord, activeRecordKey) // qmllint disable type
        if (Array.isArray(list)) {
            for (var i = 0; i < list.length; ++i) {
                if (isObject(list[i]))
                    bandModel.append(rowOf(list[i]))
            }
        }
        bandModel.renumber()
        markersUpdated()
    }

    // The role values of a stored band: texts, numbers and flags.
    function rowOf(entry) {
        var row = {}
        var names = Object.keys(entry)
        for (var i = 0; i < names.length; ++i) {
            var value = entry[names[i]]
            var type = typeof value
            if (type === "string" || type === "boolean" || (type === "number" && !isNaN(value)))
                row[names[i]] = value
        }
        return row
    }

    function saveCurrentMarkers() {
        if (activeRecordKey === "")
            return
        bandsByRecord = StateMaps.withEntry(bandsByRecord, activeRecordKey, copyBands()) // qmllint disable type
    }

    function copyBands() {
        var result = []
        for (var i = 0; i < bandModel.count; ++i) {
            var row = bandModel.get(i)
            var copy = {}
            var names = Object.keys(row)
            for (var k = 0; k < names.length; ++k) {
                if (names[k] !== "objectName")
                    copy[names[k]] = row[names[k]]
            }
            result.push(copy) // qmllint disable type
        }
        return result
    }

    function signalRange() {
        var given = isObject(controller) ? controller.signalPoints : null
        var points = Array.isArray(given) || SeriesTools.isPacked(given) ? given : [] // qmllint disable unqualified
        if (points.length < 2 || !isObject(points[0]) || !isObject(points[points.length - 1]))
            return null
        var first = Number(points[0].x)
        var last = Number(points[points.length - 1].x)
        if (!isFinite(first) || !isFinite(last) || first === last)
            return null
        return { minimum: Math.min(first, last), maximum: Math.max(first, last) }
    }

    function minimumWidth(range) {
        return Math.max(1e-6, 0.001 * (range.maximum - range.minimum))
    }

    // The requested edges clamped into the range and in order; null when
    // either is not a number.
    function edges(range, requestedLeft, requestedRight) {
        var left = Math.min(range.maximum, Math.max(range.minimum, Number(requestedLeft)))
        var right = Math.min(range.maximum, Math.max(range.minimum, Number(requestedRight)))
        if (requestedLeft === null || requestedRight === null || !isFinite(left) || !isFinite(right))
            return null
        return right < left ? { left: right, right: left } : { left: left, right: right }
    }

    function rmsOf(left, right) {
        return Number(controller.rmsForPoints(controller.signalPoints, left, right))
    }

    function addBandRange(requestedLeft, requestedRight) {
        var range = signalRange()
        if (activeRecordKey === "" || range === null)
            return -1
        var band = edges(range, requestedLeft, requestedRight)
        if (band === null || band.right - band.left < minimumWidth(range))
            return -1
        var cycle = isObject(controller) && controller.markerColorCycle ? controller.markerColorCycle : []
        var colour = cycle.length > 0 ? String(cycle[bandModel.count % cycle.length]) : ""
        selectedBandIndex = bandModel.add(band.left, band.right, colour, rmsOf(band.left, band.right))
        saveCurrentMarkers()
        markerSelected("band", selectedBandIndex)
        markersUpdated()
        return selectedBandIndex
    }

    function updateBand(index, requestedLeft, requestedRight) {
        var range = signalRange()
        var i = Number(index)
        if (range === null || !(i >= 0 && i < bandModel.count && i === Math.floor(i)))
            return false
        var band = edges(range, requestedLeft, requestedRight)
        if (band === null)
            return false
        var width = minimumWidth(range)
        if (band.right - band.left < width)
            band.right = Math.min(range.maximum, band.left + width)
        if (!bandModel.updateRange(i, band.left, band.right, rmsOf(band.left, band.right)))
            return false
        selectedBandIndex = i
        saveCurrentMarkers()
        markersUpdated()
        return true
    }

    function selectMarker(type, index) {
        selectedBandIndex = textOf(type) === "band" ? Number(index) : -1
        markerSelected(textOf(type), Number(index))
    }

    function removeBand(index) {
        if (!bandModel.removeAt(index))
            return false
        selectedBandIndex = -1
        saveCurrentMarkers()
        markersUpdated()
        return true
    }

    function clearMarkers(markerType) {
        if (textOf(markerType) !== "band" || bandModel.count === 0)
            return false
        bandModel.clear()
        selectedBandIndex = -1
        saveCurrentMarkers()
        markersUpdated()
        return true
    }
}
