import QtQml

// Stand-in of the result adapter for the analysis tests: normalize() builds
// a record from a raw result of the test's own shape, deterministically, and
// logs every call in `calls` as {name, args}. A raw result {refuse: true}
// gives null and {fail: true} throws, as a malformed row would. The record
// takes the raw result's fields, with a key from its recording UUID and
// result id when it has none; its spectrum points unless series are refused
// (`includeSeries` false), its signal points unless the signal is refused
// too, as the real adapter reads the two switches. Its members keep the real
// adapter's names (tst_result_adapter holds them against it); `calls` is the
// fake's own log.
QtObject {
    property var calls: []

    function normalize(rawResult, fallbackPointName, includeSeries, includeSignalSeries) {
        calls = calls.concat([{ name: "normalize", args: [rawResult, fallbackPointName, includeSeries,
                                                          includeSignalSeries] }])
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
        const withSpectrum = includeSeries !== false
        const withSignal = withSpectrum && includeSignalSeries !== false
        record.spectrumPoints = withSpectrum && rawResult.spectrumPoints !== undefined ? rawResult.spectrumPoints : []
        record.signalPoints = withSignal && rawResult.signalPoints !== undefined ? rawResult.signalPoints : []
        record.rawResult = rawResult
        return record
    }
}
