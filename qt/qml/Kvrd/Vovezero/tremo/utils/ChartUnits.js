.pragma library

// Measurement units of chart values, shared by the analysis controller, the
// chart cursor and the trend chart, and the stable text hash that keeps a
// comparison spectrum's colour once the palette is used up.

// An RMS word, an optional letter, then a unit in brackets: "СКЗ v (мм/с)".
var rmsUnitPattern = /(?:скз|rms)\s*[A-Za-zА-Яа-я]?\s*\(([^)]+)\)/i
// Any letter directly before a bracketed unit: "a (м/с²)".
var letterUnitPattern = /[A-Za-zА-Яа-я]\s*\(([^)]+)\)/

function textOf(value) {
    return value === undefined || value === null ? "" : String(value)
}

// The unit in brackets of a value's caption, or "".
function unitFromText(value) {
    var text = textOf(value)
    var match = rmsUnitPattern.exec(text) || letterUnitPattern.exec(text)
    return match ? match[1].trim() : ""
}

function isRmsName(name) {
    var lower = name.toLowerCase()
    return lower.indexOf("скз") >= 0 || lower.indexOf("rms") >= 0
}

// The amplitude unit of a record: from its first RMS scalar value with a unit,
// else from the record's measurement type.
function resolveMeasurementUnit(values, record) {
    var list = values && typeof values.length === "number" ? values : []
    for (var i = 0; i < list.length; ++i) {
        var value = list[i]
        if (value === null || typeof value !== "object")
            continue
        var name = textOf(value.name !== undefined && value.name !== null ? value.name : value.key)
        if (!isRmsName(name))
            continue
        var unit = textOf(value.unit).trim()
        if (unit.length > 0) {
            var bracketed = unitFromText(unit)
            return bracketed.length > 0 ? bracketed : unit
        }
        var fromName = unitFromText(name)
        if (fromName.length > 0)
            return fromName
    }
    if (record === null || record === undefined || typeof record !== "object")
        return ""
    return unitFromText(record.measurementType)
}

// 32-bit FNV-1a over the UTF-16 code units of the text.
function stableHash(value) {
    var text = textOf(value)
    var hash = 2166136261
    for (var i = 0; i < text.length; ++i) {
        hash ^= text.charCodeAt(i)
        hash = Math.imul(hash, 16777619) >>> 0
    }
    return hash >>> 0
}
