import QtQml
import Kvrd.Vovezero

// The one place where a diagnostic result row of the bridge becomes what the
// panels show: the light record summary of a list row, the full record of the
// charts (scalar values, spectrum and signal points, spectrum tools, threshold,
// leading value, frequency ranges, amplitude scale), the stable record key, the
// records of saved classifier checks, and the plots a diagnostic script stored
// with its result (listed, prepared for drawing, and turned into spectrum
// records with their own record and marker keys).
//
// Rows are read tolerantly: every field is the first present member of a fixed
// list of names and nothing throws; a result JSON text that does not parse is
// reported once per call through `errorMessage` and `parsingWarning`. Parsed
// result values are kept for the last `resultMapCacheLimit` row objects, by
// identity. The series parser is owned here and reached under its own names.
QtObject {
    id: resultAdapter

    property var seriesParserObject: ResultSeriesParser {
        id: resultSeriesParser
        adapter: resultAdapter
    }
    property var masterValuesAdapter: null
    property string errorMessage: ""
    property real defaultExceedanceThreshold: 10
    // Cache of parsed result values: row objects, oldest first, and their values.
    property var resultMapCacheObjects: []
    property var resultMapCacheValues: []
    property int resultMapCacheLimit: 64

    // Emitted with every warning that setWarning stores.
    signal parsingWarning(string message)

    readonly property string unitSeparator: "\u001f"
    readonly property string resultWarningPrefix: "Не удалось разобрать resultJSON: "
    readonly property string unknownPointName: "Неизвестная точка"
    readonly property string classifierName: "Классификатор"
    // A non-list value that claims more elements than this is read only as far
    // as it has members, so that {"length": 4e9} cannot hang the GUI thread.
    readonly property int largeListLength: 1048576
    readonly property int rangeListLimit: 64

    readonly property var recordTimeKeys: ["recordDate", "calcDate", "time", "dateTime", "createdAt", "timestamp",
                                           "date", "recordTime"]
    readonly property var recordUuidKeys: ["recordUUID", "recordUuid", "uuid", "_id"]
    readonly property var resultIdKeys: ["resultID", "resultId", "id"]
    readonly property var valuePointKeys: ["INFO / Точка", "INFO / Полное имя точки", "Точка", "Метка точки",
                                           "Ключ точки", "point", "label"]
    readonly property var rangeLabelKeys: ["name", "title", "label", "key", "tag", "tags"]
    readonly property var rangeContainerKeys: ["debugJSON", "resultJSON", "plots", "plotData", "spectra",
                                               "spectrum", "series"]
    // Top-level members that the program itself adds to a stored result (the
    // signal ranges the run applied): its own state, not values of the result.
    readonly property var programResultKeys: ["__vovezeroSignalSelection"]
    readonly property var spectrumWords: ["спектр", "spectrum", "fft", "частот", "frequency", "гц", "hz"]

    // ---- record summary and full record

    function normalizeSummary(row, fallbackPointName) {
        if (!row)
            return null
        if (row.classifierArchive)
            return classifierArchiveSummary(row, fallbackPointName)
        var name = pointName(row, fallbackPointName)
        var state = masterValuesAdapter ? masterValuesAdapter.resultState(row) : null
        var exceeded = state && state.known ? !!state.hasExceedance : hasRmsExceedance(row, state)
        return {
            key: resultKey(row, name),
            recordUuid: immutableRecordUuid(row),
            tag: resultTag(row),
            pointName: name,
            measurementType: measurementType(row),
            recordTime: recordTime(row),
            recordFileName: recordFileName(row),
            recordDuration: recordDuration(row),
            channelCount: recordChannelCount(row),
            channelNames: recordChannelNames(row),
            recordComment: recordComment(row),
            recordAvailable: recordAvailable(row),
            diagnosticResultAvailable: diagnosticResultAvailable(row),
            hasExceedance: exceeded,
            stateColor: state ? text(state.color) : "",
            statePriority: state ? state.priority : NaN,
            stateKnown: state ? !!state.known : false,
            rawResult: row
        }
    }

    // The options under which a records read builds in C++ the summaries that
    // normalizeSummary answers (ResultSummaryBuilder), or null where the
    // rules or settings would not reach it unchanged.
    function summaryOptions() {
        if (!masterValuesAdapter || masterValuesAdapter.stateSettings === undefined)
            return null
        return ResultSummaryTools.requestOptions(masterValuesAdapter.localRules, masterValuesAdapter.stateSettings,
                                                 defaultExceedanceThreshold, largeListLength)
    }

    function normalize(row, fallbackPointName, includeSeries, includeSignalSeries) {
        errorMessage = ""
        if (!row)
            return null
        if (row.classifierResult)
            return classifierResultRecord(row.classifierResult)
        var name = pointName(row, fallbackPointName)
        var type = measurementType(row)
        var withSeries = includeSeries !== false
        var withSignal = withSeries && includeSignalSeries !== false
        var spectrum = withSeries ? extractSpectrum(row) || [] : []
        var signal = withSignal ? extractSignal(row) || [] : []
        var scalars = extractScalarValues(row)
        var tools = withSeries ? extractSpectrumTools(row) : noSpectrumTools()
        var threshold = number(tools.threshold)
        var state = masterValuesAdapter ? masterValuesAdapter.resultState(row) : null
        var disabled = !!state && state.disabled === true
        if (disabled)
            threshold = NaN
        else if (!isFinite(threshold))
            threshold = exceedanceThreshold(row, state)
        var value = rmsValueFromScalars(scalars)
        var known = !!state && !!state.known
        if (known && state.source) {
            value = number(state.source.value)
            threshold = crossedBoundary(state.source, state.priority)
        }
        var exceeded = known ? !!state.hasExceedance : isFinite(value) && isFinite(threshold) && value > threshold
        var ranges = diagnosticFrequencyRanges(row, scalars, type)
        var metadata = savedSpectrumMetadata(row, spectrum)
        var record = {
            key: resultKey(row, name),
            recordUuid: immutableRecordUuid(row),
            tag: resultTag(row),
            pointName: name,
            measurementType: type,
            amplitudeReference: metadata.reference,
            amplitudeScale: metadata.scale,
            recordTime: recordTime(row),
            recordFileName: recordFileName(row),
            recordDuration: recordDuration(row),
            channelCount: recordChannelCount(row),
            channelNames: recordChannelNames(row),
            recordComment: recordComment(row),
            recordAvailable: recordAvailable(row),
            diagnosticResultAvailable: diagnosticResultAvailable(row),
            scalarValues: scalars,
            spectrumPoints: spectrum,
            spectrumBasePoints: tools.basePoints,
            spectrumExceedancePoints: tools.exceedancePoints,
            spectrumBaseVisible: tools.baseVisible,
            spectrumExceedancesVisible: disabled ? false : tools.exceedancesVisible,
            spectrumBaseColor: tools.baseColor,
            spectrumExceedanceColor: known ? text(state.color) : tools.exceedanceColor,
            spectrumExceedanceThreshold: threshold,
            rmsValue: value,
            hasExceedance: exceeded,
            stateColor: state ? text(state.color) : "",
            statePriority: state ? state.priority : NaN,
            stateKnown: known,
            signalPoints: signal,
            rmsMinimumFrequency: ranges.rmsMinimum,
            rmsMaximumFrequency: ranges.rmsMaximum,
            spectrumMinimumFrequency: ranges.spectrumMinimum,
            spectrumMaximumFrequency: ranges.spectrumMaximum,
            hasSpectrum: spectrum.length > 1,
            hasSignal: signal.length > 1,
            rawResult: row
        }
        if (withSeries)
            takeScriptSpectrum(record, primaryScriptSpectrumRecord(record))
        return record
    }

    // A spectrum plot stored by the diagnostic script replaces the spectrum
    // found in the result values.
    function takeScriptSpectrum(record, script) {
        if (!script)
            return
        var names = ["spectrumPoints", "calculatedHarmonics", "spectrumBasePoints", "spectrumExceedancePoints",
                     "spectrumBaseVisible", "spectrumExceedancesVisible", "spectrumBaseColor",
                     "spectrumExceedanceColor", "markerStorageKey", "amplitudeScale", "amplitudeReference",
                     "plotTitle", "plotSeriesIndex", "plotAxisIndex", "plotXAxis", "plotYAxis"]
        for (var i = 0; i < names.length; ++i)
            record[names[i]] = script[names[i]]
        record.legacyMarkerStorageKey = record.recordUuid !== "" ? "record" + unitSeparator + record.recordUuid
                                                                 : "key" + unitSeparator + record.key
        record.spectrumMinimumFrequency = NaN
        record.spectrumMaximumFrequency = NaN
        record.hasSpectrum = toArray(record.spectrumPoints).length > 1
    }

    function noSpectrumTools() {
        return {
            basePoints: [],
            exceedancePoints: [],
            baseVisible: false,
            exceedancesVisible: false,
            baseColor: "",
            exceedanceColor: "",
            threshold: NaN
        }
    }

    function diagnosticResultAvailable(row) {
        return row.rawRecord !== true && number(row.resultID) >= 0
    }

    // ---- result values

    function resultMap(row) {
        if (!row)
            return {}
        var objects = resultMapCacheObjects
        for (var i = objects.length - 1; i >= 0; --i) {
            if (objects[i] === row)
                return resultMapCacheValues[i]
        }
        var stored = row.resultJSON
        if (stored !== undefined && stored !== null) {
            var parsed = stored
            if (typeof stored === "string") {
                try {
                    parsed = JSON.parse(stored)
                } catch (error) {
                    setWarning(resultWarningPrefix + errorText(error))
                    return {}
                }
            }
            var values = parsed && typeof parsed === "object" ? parsed : row
            if (typeof stored === "string")
                rememberResult(row, values)
            return values
        }
        if (row.results && typeof row.results === "object")
            return row.results
        if (row.values && typeof row.values === "object" && !Array.isArray(row.values))
            return row.values
        if (row.data && typeof row.data === "object" && !Array.isArray(row.data))
            return row.data
        return row
    }

    function rememberResult(row, values) {
        var objects = resultMapCacheObjects
        var cached = resultMapCacheValues
        objects.push(row)
        cached.push(values)
        while (objects.length > Math.max(0, resultMapCacheLimit)) {
            objects.shift()
            cached.shift()
        }
    }

    // ---- field readers

    function recordTime(row) {
        return safeText(firstDefined(row, recordTimeKeys), "-")
    }

    function recordFileName(row) {
        if (!row)
            return "-"
        if (row.recordOptions) {
            var stored = firstDefined(row.recordOptions, ["recordFileName", "fileName", "filename", "recordPath",
                                                          "filePath"])
            if (stored !== undefined)
                return safeText(stored, "-")
        }
        return safeText(firstDefined(row, ["recordFileName", "fileName", "filename", "recordName"]), "-")
    }

    function recordDuration(row) {
        return recordCount(row, ["playerTime", "duration", "recordTimeSeconds"])
    }

    function recordChannelCount(row) {
        return recordCount(row, ["playerChannelsCount", "channelCount", "channelsCount"])
    }

    function recordCount(row, keys) {
        if (!row || !row.recordOptions)
            return 0
        var stored = firstDefined(row.recordOptions, keys)
        var value = stored ? number(stored) : 0
        return value > 0 ? value : 0
    }

    function recordChannelNames(row) {
        if (!row || !row.recordOptions)
            return ""
        var channels = toArray(row.recordOptions.channelsInfo)
        var names = []
        for (var i = 0; i < channels.length; ++i) {
            var channel = channels[i]
            names.push(channel && channel.name ? text(channel.name) : "Канал " + (i + 1))
        }
        return names.join(", ")
    }

    function recordComment(row) {
        if (!row || !row.recordOptions)
            return ""
        return safeText(firstDefined(row.recordOptions, ["playerComment", "comment", "description"]), "")
    }

    function recordAvailable(row) {
        if (!row || !row.recordOptions)
            return true
        var options = row.recordOptions
        if (options.fileExists === false)
            return false
        if (options.fileReadable === undefined)
            return true
        return !!options.fileReadable
    }

    function resultTag(row) {
        var own = firstDefined(row, ["tag", "resultTag"])
        if (own)
            return safeText(own, "-")
        return safeText(firstDefined(resultMap(row), ["tag", "INFO / Тег"]), "-")
    }

    function pointName(row, fallbackPointName) {
        var found = firstDefined(resultMap(row), valuePointKeys)
        if (found === undefined && row)
            found = firstDefined(row.pointOptions, ["name", "label", "title", "displayName"])
        if (found === undefined)
            found = firstDefined(row, ["pointName", "nodeName", "point", "label"])
        if (found === undefined && fallbackPointName !== undefined && fallbackPointName !== null
                && text(fallbackPointName) !== "")
            found = fallbackPointName
        return safeText(found, unknownPointName)
    }

    function measurementType(row) {
        var found = firstDefined(resultMap(row), ["INFO / Тип измерения", "Тип измерения", "measurementType",
                                                  "type"])
        if (found === undefined)
            found = firstDefined(row, ["measurementType", "type"])
        return safeText(found, "-")
    }

    // ---- record keys

    function immutableRecordUuid(row) {
        if (!row)
            return ""
        return text(firstDefined(row, recordUuidKeys))
    }

    // Eight parts joined by the unit separator: one result of one recording
    // under one tag, recognised across reloads.
    function resultKey(row, resolvedPointName) {
        if (!row)
            return ""
        return [
            resolvedPointName ? text(resolvedPointName) : pointName(row, ""),
            row.objectUUID ? text(row.objectUUID) : "",
            row.pointUUID ? text(row.pointUUID) : "",
            resultTag(row),
            text(firstDefined(row, recordUuidKeys)),
            text(firstDefined(row, resultIdKeys)),
            recordTime(row),
            recordFileName(row)
        ].join(unitSeparator)
    }

    // ---- scalar and master values

    // The entries that collectScalarValues finds, through its C++ road.
    function extractScalarValues(row) {
        var values = resultMap(row)
        var collected = ScalarValueTools.collectScalarValues(values, "", 5, programResultKeys)
        if (Array.isArray(collected))
            return collected
        var output = []
        collectScalarValues(values, "", output, 5)
        return output
    }

    // The same entries packed in C++ (ScalarValueTools.packScalarValues):
    // scalarValueEntries makes their records, TrendTools reads their numbers.
    // Undefined where the C++ road is not at hand.
    function packedScalarValues(row) {
        return ScalarValueTools.packScalarValues(resultMap(row), "", 5, programResultKeys)
    }

    // The script road of the scalar values, kept beside the C++ one that
    // answers the same.
    function collectScalarValues(value, path, output, depth) {
        if (value === undefined || value === null || depth < 0)
            return
        if (typeof value !== "object") {
            output.push({ key: path, name: path, value: value })
            return
        }
        if (Array.isArray(value))
            return
        var inner = value.value
        if (inner !== undefined && inner !== null && typeof inner !== "object") {
            output.push({
                key: path,
                name: safeText(firstDefined(value, ["name", "label", "title", "key"]), path),
                value: inner,
                unit: safeText(firstDefined(value, ["unit", "units", "dimension"]), ""),
                comment: safeText(firstDefined(value, ["comment", "description", "note"]), "")
            })
            return
        }
        var names = ownNames(value)
        for (var i = 0; i < names.length; ++i) {
            if (path === "" && programResultKeys.indexOf(names[i]) >= 0)
                continue
            collectScalarValues(ownMember(value, names[i]), path === "" ? names[i] : path + " / " + names[i],
                                output, depth - 1)
        }
    }

    function extractMasterValues(row) {
        if (!row)
            return []
        if (row.masterValues !== undefined && row.masterValues !== null)
            return row.masterValues
        var values = resultMap(row)
        if (values.masterValues !== undefined && values.masterValues !== null)
            return values.masterValues
        return withoutProgramKeys(values)
    }

    // The values as they are, or a copy without the program's own members
    // when they hold any (prototype-free: the names come from the result).
    function withoutProgramKeys(values) {
        var names = ownNames(values)
        if (!names.some(function (name) { return programResultKeys.indexOf(name) >= 0 }))
            return values
        var copy = Object.create(null)
        for (var i = 0; i < names.length; ++i) {
            if (programResultKeys.indexOf(names[i]) < 0)
                copy[names[i]] = ownMember(values, names[i])
        }
        return copy
    }

    function rmsValueFromScalars(values) {
        var list = toArray(values)
        var best = NaN
        for (var i = 0; i < list.length; ++i) {
            var value = list[i] ? number(list[i].value) : NaN
            if (isFinite(value) && !(value <= best))
                best = value
        }
        return best
    }

    function rmsValue(row) {
        return rmsValueFromScalars(extractScalarValues(row))
    }

    // ---- threshold and exceedance

    function exceedanceThreshold(row, resolvedState) {
        if (masterValuesAdapter) {
            var state = resolvedState === undefined ? masterValuesAdapter.resultState(row) : resolvedState
            if (state && state.disabled === true)
                return NaN
            if (state && state.known && state.source)
                return crossedBoundary(state.source, state.priority)
        }
        var peak = findSpectrumThreshold(row, 5)
        if (isFinite(peak))
            return peak
        var configured = configuredThreshold(row)
        if (isFinite(configured))
            return configured
        return defaultExceedanceThreshold
    }

    // The boundary that the state's level crossed.
    function crossedBoundary(source, priority) {
        if (priority >= 3)
            return number(source.cd)
        if (priority >= 2)
            return number(source.bc)
        var ab = number(source.ab)
        return isFinite(ab) ? ab : number(source.bc)
    }

    function hasRmsExceedance(row, resolvedState) {
        var state = resolvedState
        if (masterValuesAdapter) {
            if (state === undefined)
                state = masterValuesAdapter.resultState(row)
            if (state && state.disabled === true)
                return false
            if (state && state.known)
                return !!state.hasExceedance
        }
        var value = rmsValue(row)
        var threshold = exceedanceThreshold(row, state)
        return isFinite(value) && isFinite(threshold) && value > threshold
    }

    // A threshold set in the custom, object or point options; an option that
    // is null or blank sets none.
    function configuredThreshold(row) {
        if (!row || typeof row !== "object")
            return NaN
        var names = ["customOptions", "objectOptions", "pointOptions"]
        for (var i = 0; i < names.length; ++i) {
            var options = parseObject(row[names[i]])
            if (!options || typeof options !== "object")
                continue
            var custom = parseObject(options.customOptionsString)
            if (custom && typeof custom === "object") {
                var customThreshold = storedNumber(custom.threshold)
                if (isFinite(customThreshold))
                    return customThreshold
            }
            var threshold = storedNumber(options.threshold)
            if (isFinite(threshold))
                return threshold
        }
        return NaN
    }

    // ---- frequency ranges

    function diagnosticFrequencyRanges(row, scalarValues, measurementName) {
        var rms = rmsBand(scalarValues)
        var spectrum = spectrumRangeFromResult(row, 6)
        if (!spectrum)
            spectrum = frequencyRangeFromText(measurementName)
        return {
            rmsMinimum: rms ? rms.minimum : NaN,
            rmsMaximum: rms ? rms.maximum : NaN,
            spectrumMinimum: spectrum ? spectrum.minimum : NaN,
            spectrumMaximum: spectrum ? spectrum.maximum : NaN
        }
    }

    // The band in the label of the first RMS scalar that names one.
    function rmsBand(scalarValues) {
        var scalars = toArray(scalarValues)
        for (var i = 0; i < scalars.length; ++i) {
            var scalar = scalars[i]
            if (!scalar)
                continue
            var label = text(firstDefined(scalar, ["name", "key"]))
            var lower = label.toLowerCase()
            if (lower.indexOf("скз") < 0 && lower.indexOf("rms") < 0)
                continue
            var range = frequencyRangeFromText(label)
            if (range)
                return range
        }
        return null
    }

    // "10-1000 Гц", "2,5 – 5 Hz": two numbers, a dash, then Hz or гц.
    function frequencyRangeFromText(value) {
        var source = value ? text(value).toLowerCase() : ""
        var match = /(\d+(?:[.,]\d+)?)\s*[-\u2013\u2014]\s*(\d+(?:[.,]\d+)?)\s*(?:гц|hz)/.exec(source)
        if (!match)
            return null
        var minimum = Number(match[1].replace(",", "."))
        var maximum = Number(match[2].replace(",", "."))
        if (!isFinite(minimum) || !isFinite(maximum) || !(maximum > minimum))
            return null
        return { minimum: minimum, maximum: maximum }
    }

    function spectrumRangeFromResult(value, depth) {
        if (value === undefined || value === null || depth < 0)
            return null
        if (typeof value === "string") {
            var trimmed = value.trim()
            if (trimmed.length <= 1 || (trimmed[0] !== "{" && trimmed[0] !== "["))
                return null
            var parsed
            try {
                parsed = JSON.parse(trimmed)
            } catch (error) {
                return null
            }
            return spectrumRangeFromResult(parsed, depth - 1)
        }
        if (typeof value !== "object")
            return null
        var found
        var i
        if (Array.isArray(value)) {
            if (value.length === 0 || value[0] === null || typeof value[0] !== "object")
                return null
            for (i = 0; i < Math.min(value.length, rangeListLimit); ++i) {
                found = spectrumRangeFromResult(value[i], depth - 1)
                if (found)
                    return found
            }
            return null
        }
        var label = ""
        for (i = 0; i < rangeLabelKeys.length; ++i) {
            var part = ownMember(value, rangeLabelKeys[i])
            if (part !== undefined && part !== null)
                label += " " + text(part)
        }
        var lower = label.toLowerCase()
        if (lower.indexOf("спектр") >= 0 || lower.indexOf("spectrum") >= 0 || lower.indexOf("fft") >= 0) {
            found = frequencyRangeFromText(label)
            if (found)
                return found
        }
        for (i = 0; i < rangeContainerKeys.length; ++i) {
            var container = ownMember(value, rangeContainerKeys[i])
            if (container === undefined || container === null)
                continue
            found = spectrumRangeFromResult(container, depth - 1)
            if (found)
                return found
        }
        var names = ownNames(value)
        for (i = 0; i < names.length; ++i) {
            if (rangeContainerKeys.indexOf(names[i]) >= 0)
                continue
            found = spectrumRangeFromResult(ownMember(value, names[i]), depth - 1)
            if (found)
                return found
        }
        return null
    }

    // ---- classifier records

    function classifierSequence(value) {
        return value !== null && value !== undefined && typeof value !== "string" && typeof value.length === "number"
    }

    function classifierResultRecord(saved) {
        if (!saved || !saved.result_id || number(saved.sample_count) < 1)
            return null
        if (!classifierSequence(saved.plots) || saved.plots.length === 0)
            return null
        var file = saved.test_file ? text(saved.test_file) : ""
        file = file.slice(Math.max(file.lastIndexOf("/"), file.lastIndexOf("\\")) + 1)
        return classifierArchiveSummary({
            classifierResult: saved,
            key: "classifier:" + text(saved.node_uuid) + ":" + text(saved.result_id),
            recordUUID: "classifier:" + text(saved.result_id),
            tag: saved.tag ? text(saved.tag) : "",
            recordDate: saved.created_utc ? text(saved.created_utc) : "",
            pointName: saved.node_name ? text(saved.node_name) : classifierName,
            recordFileName: file,
            problemPointCount: saved.problem_point_count ? number(saved.problem_point_count) : 0
        }, undefined)
    }

    // A classifier check shows as an alarm when it found problem points.
    function classifierArchiveSummary(entry, fallbackPointName) {
        var archive = entry ? entry : {}
        var problems = archive.problemPointCount ? number(archive.problemPointCount) : 0
        var name = archive.pointName ? text(archive.pointName) : fallbackPointName ? text(fallbackPointName)
                                                                                  : classifierName
        return {
            key: text(archive.key),
            recordUuid: text(archive.recordUUID),
            tag: archive.tag ? text(archive.tag) : "",
            pointName: name,
            measurementType: classifierName,
            recordTime: archive.recordDate ? text(archive.recordDate) : "",
            recordFileName: archive.recordFileName ? text(archive.recordFileName) : "CSV",
            recordDuration: 0,
            channelCount: 0,
            channelNames: "",
            recordComment: "Проверка CSV",
            recordAvailable: false,
            diagnosticResultAvailable: true,
            hasExceedance: problems > 0,
            stateColor: "",
            statePriority: problems > 0 ? 3 : 0,
            stateKnown: true,
            rawResult: archive
        }
    }

    // The plots of a saved check: each series against the CSV row numbers
    // (1-based), its own x field, or a constant drawn as a horizontal line.
    function classifierPlotDescriptors(saved) {
        var check = saved ? saved : {}
        var count = check.sample_count ? number(check.sample_count) : 0
        var rows = classifierSequence(check.source_rows) ? check.source_rows : []
        // The default x of sample i: its CSV row counted from 1. Built only as
        // long as a line's values are, so a stored count far beyond the stored
        // values costs nothing.
        var defaultX = {
            at: function (i) {
                return i < rows.length ? number(rows[i]) + 1 : i + 1
            },
            list: function (length) {
                var values = []
                for (var i = 0; i < length; ++i)
                    values.push(this.at(i))
                return values
            }
        }
        var plots = toArray(check.plots)
        var descriptors = []
        for (var k = 0; k < plots.length; ++k) {
            var plot = plots[k]
            if (!plot)
                continue
            var series = toArray(plot.series)
            var lines = []
            for (var j = 0; j < series.length; ++j) {
                var source = classifierLineSource(check, series[j], defaultX, count)
                if (!source)
                    continue
                lines.push({
                    name: series[j].name ? text(series[j].name) : "Линия " + (j + 1),
                    source: source,
                    step: 1,
                    color: colorText(series[j].color, ""),
                    visible: series[j].visible !== false
                })
            }
            if (lines.length === 0)
                continue
            descriptors.push({
                title: firstText(plot, ["title", "name"]) || "График " + (k + 1),
                lines: lines,
                xAxisTitle: firstText(plot, ["xAxisTitle"]) || "Строка CSV",
                yAxisTitle: firstText(plot, ["yAxisTitle"]),
                classifier: true
            })
        }
        return descriptors
    }

    function classifierLineSource(check, series, defaultX, count) {
        if (!series)
            return null
        var y = classifierField(check, series.result_field)
        // As many default x values as whole samples up to the stored count.
        var samples = count > 0 ? Math.ceil(count) : 0
        var x = null
        if (series.x_field) {
            var field = classifierField(check, series.x_field)
            if (!classifierSequence(field))
                return null
            x = toArray(field).map(function (element) {
                return number(element) + 1
            })
        }
        if (series.constant !== undefined && series.constant !== null) {
            var constant = number(series.constant)
            if (!isFinite(constant))
                return null
            var first = samples >= 1 ? defaultX.at(0) : undefined
            var last = count <= 1 ? first : samples >= 1 ? defaultX.at(samples - 1) : undefined
            return { x: [first, last], y: [constant, constant], finiteOnly: true }
        }
        if (series.parameter_index !== undefined && y)
            y = ownMember(y, series.parameter_index)
        if (!classifierSequence(y))
            return null
        if (x === null) {
            if (y.length !== samples)
                return null
            x = defaultX.list(samples)
        }
        if (y.length !== x.length)
            return null
        return { x: x, y: y, finiteOnly: true }
    }

    // The member at a dotted path of the saved check.
    function classifierField(check, path) {
        var parts = text(path).split(".")
        var current = check
        for (var i = 0; i < parts.length && current !== undefined && current !== null; ++i)
            current = ownMember(current, parts[i])
        return current
    }

    // ---- stored plots

    function plotDescriptors(row) {
        if (!row)
            return []
        if (row.classifierResult)
            return classifierPlotDescriptors(row.classifierResult)
        if (Array.isArray(row.plotDescriptors) && row.plotDescriptors.length > 0)
            return row.plotDescriptors.map(lazyDescriptor)
        var values = resultMap(row)
        var debug = parseObject(row.debugJSON)
        if (!debug)
            debug = parseObject(values.debugJSON)
        if (!debug || typeof debug !== "object")
            debug = {}
        var specs = debug.specs ? debug.specs : []
        var candidates = [debug.plots, row.plots, values.plots]
        var names = ["spectrumData", "spectrum", "spectra", "plotData", "series"]
        for (var n = 0; n < names.length; ++n)
            candidates.push(row[names[n]], values[names[n]])
        for (var i = 0; i < candidates.length; ++i) {
            var plots = []
            visitPlots(candidates[i], "", 0, plots, specs)
            if (plots.length > 0)
                return plots
        }
        return []
    }

    // A stored plot named by index, without its series: the bridge reads it
    // on demand.
    function lazyDescriptor(stored) {
        var descriptor = stored ? stored : {}
        var index = number(descriptor.plotIndex)
        return {
            lazy: true,
            plotIndex: index,
            title: firstText(descriptor, ["title", "name", "label"]) || "График " + (index + 1),
            xAxisTitle: savedPlotXAxisTitle(descriptor),
            yAxisTitle: savedPlotYAxisTitle(descriptor),
            seriesCount: descriptor.seriesCount ? number(descriptor.seriesCount) : 0
        }
    }

    function visitPlots(candidate, label, depth, plots, specs) {
        var value = parseObject(candidate)
        if (!value || depth > 8)
            return
        var title = firstText(value, ["title", "name", "label"]) || text(label)
        var i
        if (Array.isArray(value.series)) {
            var lines = []
            for (i = 0; i < value.series.length; ++i) {
                var series = parseObject(value.series[i])
                if (!series)
                    continue
                var line = plotLine(value, series, firstText(series, ["name", "title"]) || "Линия " + (i + 1), specs)
                if (line)
                    appendTo(lines, line)
            }
            if (lines.length > 0)
                plots.push(plotDescriptor(value, title, lines, plots))
            return
        }
        var single = plotLine(value, value, title, specs)
        if (single) {
            plots.push(plotDescriptor(value, title, [single], plots))
            return
        }
        if (Array.isArray(value)) {
            for (i = 0; i < value.length; ++i)
                visitPlots(value[i], "", depth + 1, plots, specs)
            return
        }
        if (typeof value !== "object")
            return
        var members = ["plots", "plotData", "spectra", "spectrum", "series"]
        for (i = 0; i < members.length; ++i) {
            var member = ownMember(value, members[i])
            if (member)
                visitPlots(member, title, depth + 1, plots, specs)
        }
    }

    function plotDescriptor(plot, title, lines, plots) {
        return {
            title: title !== "" ? title : "График " + (plots.length + 1),
            lines: lines,
            xAxisTitle: savedPlotXAxisTitle(plot),
            yAxisTitle: savedPlotYAxisTitle(plot)
        }
    }

    // A line of a stored series with two points or more (only two are read
    // here), else null.
    function plotLine(plot, series, name, specs) {
        var step = seriesStep(series)
        if (normalizeSeries(series, step, 2).length < 2)
            return null
        var axis = savedPlotSeriesAxis(plot, series)
        var metadata = seriesSpectrumMetadata(series, axis, plot._vovezeroSpecs ? plot._vovezeroSpecs : specs)
        return {
            name: name,
            source: series,
            step: step,
            color: colorText(series.color, ""),
            axisIndex: axis.index,
            yAxisTitle: axis.title,
            amplitudeScale: metadata.scale,
            amplitudeReference: metadata.reference,
            visible: series.is_visible !== false && series.visible !== false
        }
    }

    function seriesStep(series) {
        var step = series ? number(series.resolution) : NaN
        return step === 0 || isNaN(step) ? 1 : step
    }

    function savedPlotXAxisTitle(plot) {
        return firstText(plot, ["x_title", "xAxisTitle", "xLabel"])
    }

    function savedPlotYAxisTitle(plot) {
        var title = firstText(plot, ["yAxisTitle", "yLabel"])
        if (title !== "" || !plot || !Array.isArray(plot.axes) || plot.axes.length === 0 || !plot.axes[0])
            return title
        return text(plot.axes[0].title)
    }

    function savedPlotSeriesAxis(plot, series) {
        var axes = plot && Array.isArray(plot.axes) ? plot.axes : []
        var named = !!series && series.axis !== undefined && series.axis !== null
        var index = named ? number(series.axis) : 0
        if (isFinite(index) && Math.floor(index) === index && index >= 0 && index < axes.length) {
            var axis = axes[index]
            var record = axis && typeof axis === "object" ? axis : {}
            return { index: index, title: record.title ? text(record.title) : "", metadata: record }
        }
        return { index: -1, title: named ? "" : firstText(plot, ["yAxisTitle", "yLabel"]), metadata: {} }
    }

    function preparePlot(descriptor) {
        if (!descriptor)
            return null
        if (descriptor.prepared)
            return descriptor.prepared
        var classifier = descriptor.classifier === true
        var out = { title: descriptor.title, points: [] }
        if (descriptor.lines) {
            var lines = toArray(descriptor.lines)
            var prepared = []
            for (var i = 0; i < lines.length; ++i) {
                var line = lines[i]
                if (!line)
                    continue
                var points = normalizeSeries(line.source, line.step)
                if (classifier && points.length === 1)
                    points = [points[0], { x: points[0].x, y: points[0].y }]
                if (classifier && points.length < 2)
                    continue
                var tools = line.source ? line.source.spec_tools : undefined
                prepared.push({
                    name: line.name,
                    points: points,
                    spectrumTools: line.source ? normalizeSpectrumTools(tools) : null,
                    calculatedHarmonics: resultSeriesParser.calculatedHarmonics(tools),
                    axisIndex: line.axisIndex,
                    yAxisTitle: line.yAxisTitle,
                    amplitudeScale: line.amplitudeScale,
                    amplitudeReference: line.amplitudeReference,
                    color: line.color,
                    visible: line.visible
                })
            }
            if (prepared.length === 0)
                return null
            out.series = prepared
            out.points = prepared[0].points
        } else {
            var source = descriptor.source
            var sourceTools = source ? source.spec_tools : undefined
            out.points = normalizeSeries(source, descriptor.step)
            out.spectrumTools = source ? normalizeSpectrumTools(sourceTools) : null
            out.calculatedHarmonics = resultSeriesParser.calculatedHarmonics(sourceTools)
        }
        out.xAxisTitle = descriptor.xAxisTitle
        out.yAxisTitle = descriptor.yAxisTitle
        out.classifier = classifier
        if (!classifier)
            descriptor.prepared = out
        return out
    }

    function extractAllPlots(row) {
        var descriptors = plotDescriptors(row)
        var plots = []
        for (var i = 0; i < descriptors.length; ++i) {
            var plot = preparePlot(descriptors[i])
            if (plot)
                appendTo(plots, plot)
        }
        return plots
    }

    function isSpectrumPlot(plot) {
        if (!plot)
            return false
        var words = [plot.title ? text(plot.title) : "", plot.xAxisTitle ? text(plot.xAxisTitle) : "",
                     plot.yAxisTitle ? text(plot.yAxisTitle) : ""].join(" ").toLowerCase()
        return spectrumWords.some(function (word) {
            return words.indexOf(word) >= 0
        })
    }

    // The lines of a prepared plot, or the plot itself as its one line.
    function preparedLines(plot, visible) {
        if (Array.isArray(plot.series) && plot.series.length > 0)
            return plot.series
        var line = { points: plot.points, name: plot.title, spectrumTools: plot.spectrumTools,
                     calculatedHarmonics: plot.calculatedHarmonics ? plot.calculatedHarmonics : [] }
        if (visible)
            line.visible = true
        return [line]
    }

    // One line of a prepared plot as a spectrum record, with a record key and
    // marker storage keys of its own.
    function spectrumPlotRecord(sourceRecord, plot, seriesIndex, sourceRecordKey) {
        if (!sourceRecord || !plot)
            return null
        var lines = preparedLines(plot, false)
        var index = number(seriesIndex)
        var line = Math.floor(index) === index && index >= 0 && index < lines.length ? lines[index] : null
        if (!line || toArray(line.points).length < 2)
            return null
        var out = {}
        var names = ownNames(sourceRecord)
        for (var i = 0; i < names.length; ++i) {
            if (names[i] !== "rawResult" && names[i] !== "signalPoints")
                out[names[i]] = sourceRecord[names[i]]
        }
        var tools = line.spectrumTools ? line.spectrumTools : {}
        out.spectrumPoints = line.points
        out.calculatedHarmonics = line.calculatedHarmonics ? line.calculatedHarmonics : []
        out.spectrumBasePoints = tools.basePoints ? tools.basePoints : []
        out.spectrumExceedancePoints = tools.exceedancePoints ? tools.exceedancePoints : []
        out.spectrumBaseVisible = tools.baseVisible === true
        out.spectrumExceedancesVisible = tools.exceedancesVisible === true
        out.spectrumBaseColor = tools.baseColor ? tools.baseColor : ""
        out.spectrumExceedanceColor = tools.exceedanceColor ? tools.exceedanceColor : ""
        out.sourceRecordKey = sourceRecordKey ? text(sourceRecordKey) : ""
        var title = text(plot.title)
        var suffix = ":plot:" + uriComponent(title) + ":series:" + index
        out.recordUuid = (sourceRecord.recordUuid ? text(sourceRecord.recordUuid) : text(sourceRecord.key)) + suffix
        out.key = text(sourceRecord.key) + suffix
        out.legacyMarkerStorageKey = "record" + unitSeparator + out.recordUuid
        out.markerStorageKey = "plot" + unitSeparator + text(sourceRecord.key) + suffix
        out.pointName = line.name ? text(line.name) : title
        out.measurementType = title
        out.plotTitle = title
        out.plotSeriesIndex = index
        out.plotXAxis = plot.xAxisTitle ? text(plot.xAxisTitle) : ""
        out.plotYAxis = line.yAxisTitle !== undefined ? line.yAxisTitle : plot.yAxisTitle ? text(plot.yAxisTitle) : ""
        out.plotAxisIndex = line.axisIndex === undefined ? -1 : line.axisIndex
        out.amplitudeScale = line.amplitudeScale ? line.amplitudeScale : ""
        out.amplitudeReference = positiveReference(line.amplitudeReference)
        out.comparisonColor = line.color ? line.color : ""
        out.comparisonVisible = line.visible !== false
        out.spectrumMinimumFrequency = NaN
        out.spectrumMaximumFrequency = NaN
        if (plot.classifier === true) {
            // A line of a CSV check: the check's problem points are no
            // spectrum exceedance of the line, and its lines share the
            // check's time, so a line is named by its series alone.
            out.hasExceedance = false
            out.statePriority = 0
            out.stateColor = ""
            out.recordTime = ""
        }
        return out
    }

    // The script spectrum that represents a record: monitoring plots first
    // (a stable partition), within a plot the visible lines before the hidden.
    function primaryScriptSpectrumRecord(sourceRecord) {
        if (!sourceRecord || !sourceRecord.rawResult)
            return null
        var descriptors = plotDescriptors(sourceRecord.rawResult)
        var monitoring = []
        var others = []
        for (var i = 0; i < descriptors.length; ++i) {
            var plot = preparePlot(descriptors[i])
            if (!plot || !isSpectrumPlot(plot))
                continue
            var title = plot.title ? text(plot.title).toLowerCase() : ""
            if (title.indexOf("мониторинг") >= 0 || title.indexOf("monitoring") >= 0)
                monitoring.push(plot)
            else
                others.push(plot)
        }
        var ordered = monitoring.concat(others)
        for (var p = 0; p < ordered.length; ++p) {
            var lines = preparedLines(ordered[p], true)
            for (var pass = 0; pass < 2; ++pass) {
                for (var l = 0; l < lines.length; ++l) {
                    var hidden = lines[l].visible === false
                    if (hidden !== (pass === 1))
                        continue
                    var record = spectrumPlotRecord(sourceRecord, ordered[p], l, sourceRecord.key)
                    if (record)
                        return record
                }
            }
        }
        return null
    }

    // ---- spectrum metadata

    function positiveReference(value) {
        if (value === undefined || value === null || value === "")
            return NaN
        var reference = number(value)
        return isFinite(reference) && reference > 0 ? reference : NaN
    }

    function spectrumScale(value) {
        if (value === undefined || value === null || value === "")
            return ""
        switch (text(value).trim().toLowerCase()) {
        case "db":
        case "дб":
        case "decibel":
        case "1":
            return "decibel"
        case "unit":
        case "units":
        case "linear":
        case "0":
            return "linear"
        case "phase":
        case "rad":
        case "deg":
            return "phase"
        case "rms":
        case "2":
            return "rms"
        default:
            return ""
        }
    }

    function explicitSpectrumMetadata(value) {
        var source = value ? value : {}
        var saved = source.vovezeroSpectrum && typeof source.vovezeroSpectrum === "object" ? source.vovezeroSpectrum
                                                                                            : {}
        var scale = spectrumScale(firstDefined(saved, ["unit", "scale"]))
        if (scale === "")
            scale = spectrumScale(firstDefined(source, ["amplitudeScale", "valueScale", "unitsView", "unit"]))
        var reference = positiveReference(saved.reference)
        if (!isFinite(reference))
            reference = positiveReference(firstDefined(source, ["amplitudeReference", "reference", "ref"]))
        return { scale: scale, reference: reference }
    }

    // Recognises a spectrum among saved vovezero spectra: equal amplitudes bin
    // by bin at the spec's bin spacing.
    function matchedSpectrumMetadata(points, specs) {
        var answer = { scale: "", reference: NaN, matched: false, referenceConflict: false }
        if (!Array.isArray(points) || points.length < 2 || !classifierSequence(specs) || specs.length === 0)
            return answer
        var scaleConflict = false
        for (var s = 0; s < specs.length; ++s) {
            var spec = specs[s]
            if (!spectrumMatches(points, spec))
                continue
            var metadata = explicitSpectrumMetadata(spec)
            if (!answer.matched) {
                answer.matched = true
                answer.scale = metadata.scale
                answer.reference = metadata.reference
                continue
            }
            if (metadata.scale !== answer.scale)
                scaleConflict = true
            if (isFinite(metadata.reference) !== isFinite(answer.reference)
                    || (isFinite(metadata.reference) && metadata.reference !== answer.reference))
                answer.referenceConflict = true
        }
        if (scaleConflict)
            answer.scale = ""
        if (answer.referenceConflict)
            answer.reference = NaN
        return answer
    }

    function spectrumMatches(points, spec) {
        var data = spec && spec.spec ? spec.spec.data : undefined
        var resolution = spec ? number(spec.res) : NaN
        if (!classifierSequence(data) || data.length !== points.length || !(resolution > 0))
            return false
        var tolerance = resolution * 1e-8
        for (var i = 0; i < points.length; ++i) {
            var point = points[i]
            if (!point || number(point.y) !== number(data[i]) || !(Math.abs(number(point.x) - i * resolution)
                                                                    <= tolerance))
                return false
        }
        return true
    }

    function isPhaseAxis(title) {
        var lower = text(title).toLowerCase()
        var words = ["phase", "фаз", "degree", "deg", "град"]
        for (var i = 0; i < words.length; ++i) {
            if (lower.indexOf(words[i]) >= 0)
                return true
        }
        return /(^|[^a-zа-я])(rad|рад)(?![a-zа-я])/.test(lower)
    }

    function seriesSpectrumMetadata(series, axis, specs) {
        var own = explicitSpectrumMetadata(series)
        var axisRecord = axis ? axis : {}
        var axisMetadata = explicitSpectrumMetadata(axisRecord.metadata)
        var phase = isPhaseAxis(axisRecord.title)
        var matched = null
        if (!phase && classifierSequence(specs) && specs.length > 0 && (own.scale === "" || !isFinite(own.reference)))
            matched = matchedSpectrumMetadata(normalizeSeries(series, seriesStep(series)), specs)
        var scale = own.scale
        if (scale === "")
            scale = phase ? "phase" : matched && matched.scale !== "" ? matched.scale : axisMetadata.scale
        var reference = own.reference
        if (!isFinite(reference))
            reference = matched && isFinite(matched.reference) ? matched.reference : axisMetadata.reference
        return { scale: scale, reference: reference }
    }

    function savedSpectrumMetadata(row, points) {
        var own = explicitSpectrumMetadata(row)
        var values = explicitSpectrumMetadata(resultMap(row))
        var debug = row ? parseObject(row.debugJSON) : null
        var specs = debug && typeof debug === "object" && debug.specs ? debug.specs : []
        var matched = matchedSpectrumMetadata(points, specs)
        var scale = own.scale !== "" ? own.scale : values.scale !== "" ? values.scale : matched.scale
        var reference = isFinite(own.reference) ? own.reference
                                                : isFinite(values.reference) ? values.reference : matched.reference
        return { scale: scale, reference: reference }
    }

    // ---- utilities

    function safeText(value, fallback) {
        var empty = fallback === undefined ? "-" : fallback
        if (value === undefined || value === null)
            return empty
        var converted = text(value)
        return converted === "" ? empty : converted
    }

    function safeNumber(value, fallback) {
        var converted = number(value)
        if (!isNaN(converted))
            return converted
        return fallback === undefined ? NaN : fallback
    }

    function isArray(value) {
        return Array.isArray(value)
    }

    // A new list of the elements; a non-empty text gives its characters.
    function toArray(value) {
        if (!value || value.length === undefined)
            return []
        if (Array.isArray(value))
            return value.slice()
        var length = Math.floor(number(value.length))
        if (!(length > 0))
            return []
        if (length > largeListLength && typeof value !== "string")
            length = Math.min(length, ownNames(value).length)
        var list = []
        for (var i = 0; i < length; ++i)
            list.push(value[i])
        return list
    }

    function firstDefined(object, keys) {
        if (!object)
            return undefined
        for (var i = 0; i < keys.length; ++i) {
            var value = object[keys[i]]
            if (value !== undefined && value !== null)
                return value
        }
        return undefined
    }

    function formatNumber(value, digits) {
        var converted = number(value)
        if (isNaN(converted))
            return "-"
        var places = digits === undefined ? 3 : Math.floor(number(digits))
        return converted.toFixed(Math.min(100, Math.max(0, isNaN(places) ? 3 : places)))
    }

    function setWarning(message) {
        errorMessage = text(message)
        console.warn(errorMessage)
        parsingWarning(errorMessage)
    }

    // A push that the linter of Qt 6.4 does not mistype.
    function appendTo(list, value) {
        list.push(value)
    }

    // The text of a value, the empty text for undefined, null or a value
    // whose conversion throws.
    function text(value) {
        if (value === undefined || value === null)
            return ""
        try {
            return String(value)
        } catch (error) {
            return ""
        }
    }

    function number(value) {
        try {
            return Number(value)
        } catch (error) {
            return NaN
        }
    }

    // A number stored in options; null and blank texts are none.
    function storedNumber(value) {
        if (value === undefined || value === null || (typeof value === "string" && value.trim() === ""))
            return NaN
        return number(value)
    }

    // The first of the members whose text is not empty.
    function firstText(object, keys) {
        if (!object)
            return ""
        for (var i = 0; i < keys.length; ++i) {
            var value = text(object[keys[i]])
            if (value !== "")
                return value
        }
        return ""
    }

    function errorText(error) {
        return error && error.message !== undefined ? text(error.message) : text(error)
    }

    // encodeURIComponent, with a lone surrogate (which it refuses) read as U+FFFD.
    function uriComponent(value) {
        try {
            return encodeURIComponent(value)
        } catch (error) {
            var repaired = ""
            for (var i = 0; i < value.length; ++i) {
                var code = value.charCodeAt(i)
                var next = i + 1 < value.length ? value.charCodeAt(i + 1) : 0
                if (code >= 0xd800 && code <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
                    repaired += value[i] + value[i + 1]
                    ++i
                } else if (code >= 0xd800 && code <= 0xdfff) {
                    repaired += "\ufffd"
                } else {
                    repaired += value[i]
                }
            }
            return encodeURIComponent(repaired)
        }
    }

    function ownNames(object) {
        try {
            return Object.keys(object)
        } catch (error) {
            return []
        }
    }

    function ownMember(object, name) {
        try {
            return Object.getOwnPropertyDescriptor(object, name) !== undefined ? object[name] : undefined
        } catch (error) {
            return undefined
        }
    }

    // ---- the series parser, under its own names

    function normalizeSeries(candidate, defaultStep, maximumPoints) {
        return resultSeriesParser.normalizeSeries(candidate, defaultStep, maximumPoints)
    }

    function normalizePlotCollection(candidate, defaultStep) {
        return resultSeriesParser.normalizePlotCollection(candidate, defaultStep)
    }

    function parseObject(value) {
        return resultSeriesParser.parseObject(value)
    }

    function spectrumThresholdCandidate(candidate) {
        return resultSeriesParser.spectrumThresholdCandidate(candidate)
    }

    function findSpectrumThreshold(value, depth) {
        return resultSeriesParser.findSpectrumThreshold(value, depth)
    }

    function colorText(value, fallback) {
        return resultSeriesParser.colorText(value, fallback)
    }

    function normalizeSpectrumTools(candidate) {
        return resultSeriesParser.normalizeSpectrumTools(candidate)
    }

    function findSpectrumTools(value, depth) {
        return resultSeriesParser.findSpectrumTools(value, depth)
    }

    function extractSpectrumTools(result) {
        return resultSeriesParser.extractSpectrumTools(result)
    }

    function searchNamedSeries(object, words, depth) {
        return resultSeriesParser.searchNamedSeries(object, words, depth)
    }

    function extractSpectrum(result) {
        return resultSeriesParser.extractSpectrum(result)
    }

    function extractSignal(result) {
        return resultSeriesParser.extractSignal(result)
    }
}
