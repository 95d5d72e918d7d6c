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
//
// For the records list: normalizeSummary() builds the light record of the
// same rows (null for {refuse: true}, a throw for {fail: true}) and logs its
// calls by appending to `calls` in place, without a change signal, so that
// lists of thousands of rows stay cheap; recordTime(), resultKey() and
// toArray() follow the real adapter's rules.
QtObject {
    property var calls: []

    readonly property var recordTimeKeys: ["recordDate", "calcDate", "time", "dateTime", "createdAt", "timestamp",
                                           "date", "recordTime"]

    function toArray(value) {
        if (Array.isArray(value))
            return value.slice()
        if (value === null || value === undefined || typeof value !== "object" || typeof value.length !== "number")
            return []
        const copy = []
        for (let i = 0; i < value.length; ++i)
            copy.push(value[i])
        return copy
    }

    function recordTime(rawResult) {
        if (rawResult === null || typeof rawResult !== "object")
            return "-"
        for (const name of recordTimeKeys) {
            const value = rawResult[name]
            if (value !== null && value !== undefined)
                return String(value)
        }
        return "-"
    }

    function resultKey(rawResult, pointName) {
        if (rawResult === null || typeof rawResult !== "object")
            return ""
        const textOf = value => value === null || value === undefined ? "" : String(value)
        return [rawResult.recordUUID, rawResult.resultID, pointName, rawResult.objectUUID, rawResult.pointUUID,
                rawResult.tag, recordTime(rawResult), rawResult.recordFileName].map(textOf).join("\u001f")
    }

    function normalizeSummary(rawResult, fallbackPointName) {
        calls.push({ name: "normalizeSummary", args: [rawResult, fallbackPointName] })
        if (rawResult === null || typeof rawResult !== "object" || rawResult.refuse === true)
            return null
        if (rawResult.fail === true)
            throw new Error("unreadable result")
        const textOf = value => value === null || value === undefined ? "" : String(value)
        const pointName = rawResult.pointName !== undefined ? textOf(rawResult.pointName) : textOf(fallbackPointName)
        return {
            key: rawResult.key !== undefined ? textOf(rawResult.key) : resultKey(rawResult, pointName),
            recordUuid: textOf(rawResult.recordUUID),
            tag: textOf(rawResult.tag),
            pointName: pointName,
            measurementType: textOf(rawResult.measurementType),
            recordTime: recordTime(rawResult),
            recordFileName: textOf(rawResult.recordFileName),
            recordDuration: 0,
            channelCount: 0,
            channelNames: "",
            recordComment: "",
            recordAvailable: rawResult.recordAvailable !== false,
            diagnosticResultAvailable: rawResult.rawRecord !== true,
            hasExceedance: rawResult.hasExceedance === true,
            stateColor: "",
            statePriority: NaN,
            stateKnown: false,
            rawResult: rawResult
        }
    }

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

    // The stored plots of a raw result: its `plots` list as given.
    function extractAllPlots(rawResult) {
        return rawResult && Array.isArray(rawResult.plots) ? rawResult.plots : []
    }

    // A record per plot series, keyed as the real adapter keys it; null
    // without a source record or for a series with fewer than 2 points.
    function spectrumPlotRecord(sourceRecord, plot, seriesIndex, sourceRecordKey) {
        if (!sourceRecord || !plot)
            return null
        const lines = Array.isArray(plot.series) && plot.series.length > 0 ? plot.series : [{ points: plot.points }]
        const line = seriesIndex >= 0 && seriesIndex < lines.length ? lines[seriesIndex] : null
        if (!line || !Array.isArray(line.points) || line.points.length < 2)
            return null
        const out = {}
        for (const name of Object.keys(sourceRecord)) {
            if (name !== "rawResult" && name !== "signalPoints")
                out[name] = sourceRecord[name]
        }
        const suffix = ":plot:" + encodeURIComponent(String(plot.title === undefined ? "" : plot.title))
                       + ":series:" + seriesIndex
        out.spectrumPoints = line.points
        out.sourceRecordKey = sourceRecordKey === undefined || sourceRecordKey === null ? "" : String(sourceRecordKey)
        out.key = String(sourceRecord.key) + suffix
        out.markerStorageKey = "plot\u001f" + String(sourceRecord.key) + suffix
        return out
    }
}
