.pragma library

// Row-range texts of the classifier page and the summary of a test result's
// correlation block. A range text is pieces split at runs of ";" and ",", each
// one row number or two joined by "-" or an en dash; row numbers start at 1 and
// both bounds are included. Range records hold 0-based indices {start, end}.
// Pure functions; they never throw.

const largestRowNumber = 2147483646
const piecePattern = /^\s*(\d+)(?:\s*[-\u2013]\s*(\d+))?\s*$/

// The records of a range text: the empty list for a blank text, null for a
// text that is not a range text.
function parseRanges(text) {
    const source = text === undefined || text === null ? "" : String(text)
    if (source.trim().length === 0)
        return []
    const pieces = source.split(/[;,]+/)
    const ranges = []
    for (let i = 0; i < pieces.length; ++i) {
        const match = piecePattern.exec(pieces[i])
        if (!match)
            return null
        const first = Number(match[1])
        const last = match[2] === undefined ? first : Number(match[2])
        if (first < 1 || last < first || last > largestRowNumber)
            return null
        ranges.push({ start: first - 1, end: last - 1 })
    }
    return ranges
}

// The range text of records; a one-row range is written "5-5".
function formatRanges(ranges) {
    if (!Array.isArray(ranges))
        return ""
    return ranges.map(range => String(Number(range.start) + 1) + "-" + String(Number(range.end) + 1)).join("; ")
}

function parameterName(parameters, index) {
    if (index >= 0 && index < parameters.length) {
        const entry = parameters[index]
        const name = entry && entry.parameterName !== undefined && entry.parameterName !== null
                ? entry.parameterName : ""
        return String(name)
    }
    return "Параметр " + String(index + 1)
}

function correlationList(parameters, entries) {
    if (!Array.isArray(entries) || entries.length === 0)
        return "не запрошены"
    return entries.map(entry => {
        const item = entry || {}
        const value = Number(item.value)
        const valueText = isFinite(value) ? (value * 100).toFixed(2) + "%" : "нет данных"
        return parameterName(parameters, Number(item.parameter_index)) + ": " + valueText
    }).join("; ")
}

// The one-paragraph summary of `result.correlations`; empty without it.
function correlationSummary(result) {
    if (!result || typeof result !== "object")
        return ""
    const c = result.correlations
    if (!c || typeof c !== "object")
        return ""
    const parameters = Array.isArray(result.parameters) ? result.parameters : []
    return "Корреляции: выбран «" + parameterName(parameters, Number(c.param1_forPCC) - 1) + "», окно "
            + String(c.window_size) + ", шаг " + String(c.step) + ".\nС выбранным параметром: "
            + correlationList(parameters, c.top_selected) + ".\nС расстоянием до модели: "
            + correlationList(parameters, c.top_distance) + "."
}
