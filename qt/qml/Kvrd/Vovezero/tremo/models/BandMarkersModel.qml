import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style"
import "../utils/IdUtils.js" as IdUtils

// The band markers of the spectrum being edited: one row per band (a
// frequency interval with the value computed over it). Rows carry no declared
// roles, so a row keeps every further field it was appended with. Unnamed rows
// are numbered "B1", "B2", … by position; a name the user gave is kept.
ListModel {
    id: model

    dynamicRoles: true

    readonly property string namePrefix: "B"

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function validIndex(index) {
        var i = Number(index)
        return i >= 0 && i < count && i === Math.floor(i)
    }

    // The old number of a row: its itemId, or its position + 1 without one.
    function oldNumber(row, i) {
        var stored = row.itemId
        if (stored === undefined || stored === null || stored === "")
            return i + 1
        var number = Number(stored)
        return isFinite(number) ? number : i + 1
    }

    // A stored row counts as customised when its flag says so; a row from an
    // older state without the flag when its name is not the default one.
    function isCustomized(row, i) {
        var flag = row.markerNameCustomized
        if (flag !== undefined && flag !== null)
            return flag === true
        var name = textOf(row.markerName).trim()
        return name !== "" && name !== namePrefix + oldNumber(row, i)
    }

    function renumber() {
        for (var i = 0; i < count; ++i) {
            var row = get(i)
            var valueType = textOf(row.valueType)
            var customized = isCustomized(row, i)
            var update = {
                markerUuid: IdUtils.ensureUuid(row.markerUuid, "band"), // qmllint disable type
                itemId: i + 1,
                markerNameCustomized: customized
            }
            if (valueType !== "peak" && valueType !== "power density")
                update.valueType = "rms"
            if (!customized)
                update.markerName = namePrefix + (i + 1)
            set(i, update)
        }
    }

    function add(leftFrequency, rightFrequency, colorValue, rmsValue) {
        renumber()
        var left = Number(leftFrequency)
        var right = Number(rightFrequency)
        var colour = textOf(colorValue)
        var number = count + 1
        append({
            markerUuid: IdUtils.createUuid("band"), // qmllint disable type
            itemId: number,
            markerName: namePrefix + number,
            markerNameCustomized: false,
            leftFrequency: Math.min(left, right),
            rightFrequency: Math.max(left, right),
            rmsValue: Number(rmsValue),
            valueType: "rms",
            colorValue: colour !== "" ? colour : String(Theme.defaultMarkerColor),
            labelVisible: true,
            markerVisible: true
        })
        return count - 1
    }

    function updateRange(index, leftFrequency, rightFrequency, rmsValue) {
        if (!validIndex(index))
            return false
        var left = Number(leftFrequency)
        var right = Number(rightFrequency)
        set(index, {
            leftFrequency: Math.min(left, right),
            rightFrequency: Math.max(left, right),
            rmsValue: Number(rmsValue)
        })
        return true
    }

    function removeAt(index) {
        if (!validIndex(index))
            return false
        remove(Number(index))
        renumber()
        return true
    }

    function indexByUuid(markerUuid) {
        var wanted = textOf(markerUuid)
        if (wanted === "")
            return -1
        for (var i = 0; i < count; ++i) {
            if (textOf(get(i).markerUuid) === wanted)
                return i
        }
        return -1
    }

    function removeByUuid(markerUuid) {
        return removeAt(indexByUuid(markerUuid))
    }

    // An empty name, or the default one, returns the row to numbering.
    function setMarkerName(index, markerName) {
        if (!validIndex(index))
            return false
        var fallback = namePrefix + (Number(index) + 1)
        var name = textOf(markerName).trim()
        var customized = name !== "" && name !== fallback
        set(index, { markerNameCustomized: customized, markerName: customized ? name : fallback })
        return true
    }
}
