import QtQml

// Stand-in of the result adapter for the analysis tests: normalize() builds
// a record from a raw result of the test's own shape, deterministically, and
// logs every call in `calls` as {name, args}. A raw result {refuse: true}
// gives null and {fail: true} throws, as a malformed row would. The record
// takes the raw result's fields, with a key from its recording UUID and
// result id when it has none; its spectrum points only when asked for
// spectrum series, its signal points only when asked for signal series.
QtObject {
    property var calls: []

    function normalize(rawResult, fallbackPointName, withSpectrum, withSignal) {
        calls = calls.concat([{ name: "normalize", args: [rawResult, fallbackPointName, withSpectrum, withSignal] }])
        if (rawResult === null || typeof rawResult !== "object" || rawResult.refuse === true)
            return null
        if (rawResult.fail === true)
            throw new Error("unreadable result")
        const record = {}
        for (const name of Object.keys(rawResult)) {
            if (name !== "spectrumPoints" && name !== "signalPoints")
                record[name] = rawResult[name]
        }
        if (record.key === undefined)
            record.key = String(rawResult.recordUUID !== undefined ? rawResult.recordUUID : "") + ":"
                + String(rawResult.resultID !== undefined ? rawResult.resultID : "")
        if (record.pointName === undefined)
            record.pointName = fallbackPointName === undefined ? "" : String(fallbackPointName)
        record.spectrumPoints = withSpectrum === true && rawResult.spectrumPoints !== undefined
            ? rawResult.spectrumPoints : []
        record.signalPoints = withSignal === true && rawResult.signalPoints !== undefined ? rawResult.signalPoints : []
        record.rawResult = rawResult
        return record
    }
}
