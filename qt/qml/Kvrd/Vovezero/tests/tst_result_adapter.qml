import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// Result rows as record summaries and full records: the parse cache, the field
// readers with their fallbacks, record keys, states and thresholds with a real
// master-value evaluator, scalar values and frequency bands, classifier checks,
// and the utilities.
TestCase {
    id: testCase
    name: "ResultAdapter"

    readonly property string us: "\u001f"
    readonly property string parseWarning: "Не удалось разобрать resultJSON: "

    ResultAdapter {
        id: adapter
    }

    ResultAdapter {
        id: rated
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    FakeResultAdapter {
        id: fake
    }

    QtObject {
        id: plain
    }

    SignalSpy {
        id: warnings
        target: adapter
        signalName: "parsingWarning"
    }

    function init() {
        failOnWarning(/.?/)
        warnings.clear()
        adapter.errorMessage = ""
        adapter.resultMapCacheObjects = []
        adapter.resultMapCacheValues = []
        masterValues.localRules = {}
    }

    function expectParseWarning() {
        ignoreWarning(new RegExp("^" + parseWarning))
    }

    // ---- result values and cache

    function test_text_values_parsed_once_per_row_object() {
        const row = { tag: "T", resultJSON: '{"rms": 2.5, "INFO / Точка": "P7"}' }
        const values = adapter.resultMap(row)
        compare(values.rms, 2.5)
        verify(adapter.resultMap(row) === values, "the same row object is answered from the cache")
        compare(adapter.pointName(row), "P7")
        compare(adapter.resultMapCacheObjects.length, 1)
        // An equal row that is another object is parsed again.
        const copy = { tag: "T", resultJSON: row.resultJSON }
        verify(adapter.resultMap(copy) !== values)

        for (let i = 0; i < 63; ++i)
            adapter.resultMap({ resultJSON: '{"i": ' + i + "}" })
        compare(adapter.resultMapCacheObjects.length, 64)
        compare(adapter.resultMapCacheValues.length, 64)
        verify(adapter.resultMap(copy) !== values, "still cached after 63 newer rows")
        verify(adapter.resultMapCacheObjects.indexOf(row) < 0, "the oldest row left the cache")
        const again = adapter.resultMap(row)
        verify(again !== values)
        compare(again.rms, 2.5)
        compare(adapter.resultMapCacheObjects.length, 64)
        verify(adapter.resultMapCacheObjects[63] === row)
    }

    function test_values_given_as_records_are_not_cached() {
        const values = { rms: 1 }
        const row = { resultJSON: values }
        verify(adapter.resultMap(row) === values)
        compare(adapter.resultMapCacheObjects.length, 0)
        // A text that holds no record leaves the row itself, and is cached.
        const scalar = { resultJSON: "5", tag: "T" }
        verify(adapter.resultMap(scalar) === scalar)
        compare(adapter.resultMapCacheObjects.length, 1)
        compare(adapter.resultMap(null), {})
        compare(adapter.resultMapCacheObjects.length, 1)
    }

    function test_values_without_result_json_data() {
        const list = [1, 2]
        return [
            { tag: "results record", row: { results: { a: 1 }, values: { b: 1 } }, member: "results" },
            { tag: "results list", row: { results: list, values: { b: 1 } }, member: "results" },
            { tag: "values record", row: { results: 3, values: { b: 1 }, data: { c: 1 } }, member: "values" },
            { tag: "values list skipped", row: { values: [1], data: { c: 1 } }, member: "data" },
            { tag: "data list skipped", row: { data: [1] }, member: "" },
            { tag: "nothing", row: { rms: 1 }, member: "" }
        ]
    }

    function test_values_without_result_json(data) {
        const values = adapter.resultMap(data.row)
        verify(values === (data.member === "" ? data.row : data.row[data.member]))
        compare(adapter.resultMapCacheObjects.length, 0)
    }

    function test_broken_text_warns_and_falls_back() {
        const row = { tag: "T9", resultJSON: "{broken", pointOptions: { label: "Опора" } }
        expectParseWarning()
        compare(adapter.resultMap(row), {})
        compare(warnings.count, 1)
        verify(adapter.errorMessage.startsWith(parseWarning), adapter.errorMessage)
        verify(adapter.errorMessage.length > parseWarning.length, "the parser's own text follows")
        compare(warnings.signalArguments[0][0], adapter.errorMessage)
        compare(adapter.resultMapCacheObjects.length, 0)

        // The row's own tag needs no values; the point name reads them and warns
        // again, then takes the point's options.
        compare(adapter.resultTag(row), "T9")
        compare(warnings.count, 1)
        expectParseWarning()
        compare(adapter.pointName(row, "P"), "Опора")
        compare(warnings.count, 2)
        // normalize clears the last warning before it reads.
        compare(adapter.normalize({ resultJSON: {} }, "P").pointName, "P")
        compare(adapter.errorMessage, "")
    }

    // ---- field readers

    function test_field_readers_data() {
        const options = (o) => ({ recordOptions: o })
        return [
            { tag: "time: record date", reader: "recordTime", row: { recordDate: "2026-01-02T03:04:05", calcDate: "x" },
              expected: "2026-01-02T03:04:05" },
            { tag: "time: calc date", reader: "recordTime", row: { recordDate: null, calcDate: "c" }, expected: "c" },
            { tag: "time: late alternative", reader: "recordTime", row: { recordTime: 17 }, expected: "17" },
            { tag: "time: empty first", reader: "recordTime", row: { recordDate: "", calcDate: "c" }, expected: "-" },
            { tag: "time: none", reader: "recordTime", row: {}, expected: "-" },
            { tag: "time: no row", reader: "recordTime", row: null, expected: "-" },

            { tag: "file: options", reader: "recordFileName",
              row: { recordOptions: { fileName: "a.wav", recordPath: "/p" }, recordFileName: "b.wav" },
              expected: "a.wav" },
            { tag: "file: path stays", reader: "recordFileName", row: options({ filePath: "/d/r.wav" }),
              expected: "/d/r.wav" },
            { tag: "file: empty in options", reader: "recordFileName",
              row: { recordOptions: { recordFileName: "" }, fileName: "b.wav" }, expected: "-" },
            { tag: "file: row", reader: "recordFileName", row: { recordOptions: {}, recordName: "n" }, expected: "n" },
            { tag: "file: none", reader: "recordFileName", row: {}, expected: "-" },
            { tag: "file: no row", reader: "recordFileName", row: null, expected: "-" },

            { tag: "duration", reader: "recordDuration", row: options({ playerTime: "2.5", duration: 9 }), expected: 2.5 },
            { tag: "duration: alternative", reader: "recordDuration", row: options({ recordTimeSeconds: 4 }), expected: 4 },
            { tag: "duration: negative", reader: "recordDuration", row: options({ duration: -3 }), expected: 0 },
            { tag: "duration: text", reader: "recordDuration", row: options({ duration: "long" }), expected: 0 },
            { tag: "duration: no options", reader: "recordDuration", row: { duration: 5 }, expected: 0 },
            { tag: "channels", reader: "recordChannelCount", row: options({ channelsCount: 3 }), expected: 3 },
            { tag: "channels: none", reader: "recordChannelCount", row: options({}), expected: 0 },

            { tag: "names", reader: "recordChannelNames",
              row: options({ channelsInfo: [{ name: "X" }, {}, { name: "Z" }] }), expected: "X, Канал 2, Z" },
            { tag: "names: null element", reader: "recordChannelNames", row: options({ channelsInfo: [null, { name: "" }] }),
              expected: "Канал 1, Канал 2" },
            { tag: "names: none", reader: "recordChannelNames", row: options({}), expected: "" },
            { tag: "names: no options", reader: "recordChannelNames", row: {}, expected: "" },

            { tag: "comment", reader: "recordComment", row: options({ comment: "c", description: "d" }), expected: "c" },
            { tag: "comment: player", reader: "recordComment", row: options({ playerComment: "p", comment: "c" }),
              expected: "p" },
            { tag: "comment: none", reader: "recordComment", row: options({}), expected: "" },
            { tag: "comment: no row", reader: "recordComment", row: null, expected: "" },

            { tag: "available: no options", reader: "recordAvailable", row: {}, expected: true },
            { tag: "available: missing file", reader: "recordAvailable",
              row: options({ fileExists: false, fileReadable: true }), expected: false },
            { tag: "available: readable unknown", reader: "recordAvailable", row: options({ fileExists: true }),
              expected: true },
            { tag: "available: unreadable", reader: "recordAvailable", row: options({ fileReadable: false }),
              expected: false },
            { tag: "available: readable", reader: "recordAvailable", row: options({ fileReadable: 1 }), expected: true },

            { tag: "tag: row", reader: "resultTag", row: { tag: "T1", resultJSON: { tag: "V" } }, expected: "T1" },
            { tag: "tag: result tag", reader: "resultTag", row: { resultTag: "R" }, expected: "R" },
            { tag: "tag: empty row tag", reader: "resultTag", row: { tag: "", resultJSON: { "INFO / Тег": "V" } },
              expected: "V" },
            { tag: "tag: none", reader: "resultTag", row: { resultJSON: {} }, expected: "-" },

            { tag: "point: values", reader: "pointName",
              row: { resultJSON: { "Метка точки": "M", label: "L" }, pointOptions: { name: "O" } }, expected: "M" },
            { tag: "point: full name", reader: "pointName",
              row: { resultJSON: { "INFO / Полное имя точки": "F", "Точка": "T" } }, expected: "F" },
            { tag: "point: options", reader: "pointName",
              row: { resultJSON: {}, pointOptions: { title: "O" }, pointName: "R" }, expected: "O" },
            { tag: "point: row", reader: "pointName", row: { resultJSON: {}, nodeName: "N" }, expected: "N" },
            { tag: "point: fallback", reader: "pointName", row: { resultJSON: {} }, fallback: "F", expected: "F" },
            { tag: "point: empty fallback", reader: "pointName", row: { resultJSON: {} }, fallback: "",
              expected: "Неизвестная точка" },
            { tag: "point: empty value", reader: "pointName", row: { resultJSON: { point: "" } }, fallback: "F",
              expected: "Неизвестная точка" },

            { tag: "type: values", reader: "measurementType",
              row: { resultJSON: { "INFO / Тип измерения": "Вибрация" }, type: "row" }, expected: "Вибрация" },
            { tag: "type: row", reader: "measurementType", row: { resultJSON: {}, measurementType: "M" }, expected: "M" },
            { tag: "type: none", reader: "measurementType", row: { resultJSON: {} }, expected: "-" }
        ]
    }

    function test_field_readers(data) {
        compare(adapter[data.reader](data.row, data.fallback), data.expected)
    }

    // ---- keys and summaries

    function test_record_keys() {
        const row = { objectUUID: "o", pointUUID: "p", tag: "T", recordUUID: "r", resultID: 4,
                      recordDate: "d", recordOptions: { recordFileName: "f.wav" }, resultJSON: { point: "P" } }
        compare(adapter.resultKey(row), ["P", "o", "p", "T", "r", "4", "d", "f.wav"].join(us))
        compare(adapter.resultKey(row, "Given"), ["Given", "o", "p", "T", "r", "4", "d", "f.wav"].join(us))
        const other = JSON.parse(JSON.stringify(row))
        other.resultID = 5
        verify(adapter.resultKey(other) !== adapter.resultKey(row))

        const bare = { resultJSON: {}, uuid: "u", id: 0 }
        compare(adapter.resultKey(bare), ["Неизвестная точка", "", "", "-", "u", "0", "-", "-"].join(us))
        verify(adapter.resultKey(bare).startsWith("Неизвестная точка" + us))
        compare(adapter.resultKey(null), "")

        compare(adapter.immutableRecordUuid({ recordUuid: "a", _id: "b" }), "a")
        compare(adapter.immutableRecordUuid({ _id: 7 }), "7")
        compare(adapter.immutableRecordUuid({}), "")
        compare(adapter.immutableRecordUuid(null), "")
    }

    function test_summary_fields() {
        const row = { objectUUID: "o", pointUUID: "p", recordUUID: "r", tag: "T", resultID: 0, recordDate: "d",
                      resultJSON: { rms: 12, "INFO / Тип измерения": "Виброскорость" },
                      recordOptions: { recordFileName: "a.wav", playerTime: 2, playerChannelsCount: 1,
                                       channelsInfo: [{ name: "X" }], comment: "c", fileExists: true } }
        const summary = adapter.normalizeSummary(row, "P")
        compare(Object.keys(summary), ["key", "recordUuid", "tag", "pointName", "measurementType", "recordTime",
                                       "recordFileName", "recordDuration", "channelCount", "channelNames",
                                       "recordComment", "recordAvailable", "diagnosticResultAvailable",
                                       "hasExceedance", "stateColor", "statePriority", "stateKnown", "rawResult"])
        compare(summary.key, adapter.resultKey(row, "P"))
        compare(summary.pointName, "P")
        compare(summary.measurementType, "Виброскорость")
        compare(summary.recordDuration, 2)
        compare(summary.channelNames, "X")
        verify(summary.diagnosticResultAvailable, "result id 0 is a result")
        verify(summary.hasExceedance, "12 is above the default threshold")
        compare(summary.stateColor, "")
        verify(isNaN(summary.statePriority))
        compare(summary.stateKnown, false)
        verify(summary.rawResult === row)
        compare(adapter.normalizeSummary(null), null)

        const raw = { rawRecord: true, resultID: -1, resultJSON: {}, recordOptions: { fileExists: false } }
        const rawSummary = adapter.normalizeSummary(raw, "P")
        compare(rawSummary.diagnosticResultAvailable, false)
        compare(rawSummary.recordAvailable, false)
        compare(rawSummary.hasExceedance, false)
        compare(adapter.normalizeSummary({ rawRecord: true, resultID: 3, resultJSON: {} }).diagnosticResultAvailable,
                false)
        compare(adapter.normalizeSummary({ resultJSON: {} }).diagnosticResultAvailable, false)
    }

    // ---- states and thresholds

    // A row whose point defines one master value at rms with boundaries
    // 1 (a/b), 4.5 (b/c) and 9 (c/d).
    function ratedRow(rms, extra) {
        const row = { tag: "T", resultJSON: { rms: rms, peak: 20 },
                      pointOptions: { masterValueModel: [{ key: "rms", address: ["rms"], ab: 1, bc: 4.5, cd: 9 }] } }
        for (const name in extra)
            row[name] = extra[name]
        return row
    }

    function test_known_state_decides() {
        const row = ratedRow(5)
        const record = rated.normalize(row, "P")
        compare(record.rmsValue, 5, "the master value, not the largest scalar")
        compare(record.spectrumExceedanceThreshold, 4.5)
        compare(record.hasExceedance, true)
        compare(record.spectrumExceedanceColor, String(Theme.dataWarningColor))
        compare(record.stateColor, String(Theme.dataWarningColor))
        compare(record.statePriority, 2)
        compare(record.stateKnown, true)
        const summary = rated.normalizeSummary(row, "P")
        compare(summary.hasExceedance, true)
        compare(summary.statePriority, 2)

        const table = [[0.5, 1, false], [2, 1, true], [9.5, 9, true]]
        for (const [rms, threshold, exceeded] of table) {
            const r = ratedRow(rms)
            compare(rated.exceedanceThreshold(r), threshold, "rms " + rms)
            compare(rated.hasRmsExceedance(r), exceeded, "rms " + rms)
            compare(rated.normalize(r, "P").spectrumExceedanceThreshold, threshold, "rms " + rms)
        }
    }

    function test_disabled_state() {
        masterValues.localRules = { T: { disabled: true } }
        const row = ratedRow(50, { debugJSON: { spec_tools: { peaks: { level: 3, visible: true,
                                                                        data: [{ freq: 1, ampl: 5 }] } } } })
        const record = rated.normalize(row, "P")
        verify(isNaN(record.spectrumExceedanceThreshold))
        compare(record.spectrumExceedancesVisible, false)
        compare(record.hasExceedance, false)
        compare(record.stateKnown, false)
        compare(record.rmsValue, 50)
        verify(isNaN(rated.exceedanceThreshold(row)))
        compare(rated.hasRmsExceedance(row), false)
        compare(rated.normalizeSummary(row).hasExceedance, false)
    }

    function test_threshold_sources_data() {
        return [
            { tag: "default", row: { resultJSON: { rms: 10 } }, threshold: 10, exceeded: false },
            { tag: "default exceeded", row: { resultJSON: { rms: 10.5 } }, threshold: 10, exceeded: true },
            { tag: "peak level", row: { resultJSON: { rms: 4, spec_tools: { peaks: { level: 3 } } },
                                        pointOptions: { threshold: 8 } }, threshold: 3, exceeded: true },
            { tag: "custom options text", row: { resultJSON: { rms: 4 }, pointOptions: { threshold: 2 },
                                                 customOptions: '{"customOptionsString": "{\\"threshold\\": 6}"}' },
              threshold: 6, exceeded: false },
            { tag: "object before point", row: { resultJSON: { rms: 4 }, objectOptions: { threshold: "5" },
                                                 pointOptions: { threshold: 2 } }, threshold: 5, exceeded: false },
            { tag: "point options", row: { resultJSON: { rms: 4 }, pointOptions: { threshold: 2 } }, threshold: 2,
              exceeded: true },
            { tag: "null threshold is none", row: { resultJSON: { rms: 4 }, pointOptions: { threshold: null } },
              threshold: 10, exceeded: false },
            { tag: "no scalars", row: { resultJSON: { name: "text" } }, threshold: 10, exceeded: false }
        ]
    }

    function test_threshold_sources(data) {
        compare(adapter.exceedanceThreshold(data.row), data.threshold)
        compare(adapter.hasRmsExceedance(data.row), data.exceeded)
        const record = adapter.normalize(data.row, "P")
        compare(record.spectrumExceedanceThreshold, data.threshold)
        compare(record.hasExceedance, data.exceeded)
        // A master-value evaluator without definitions knows no state: the same rules apply.
        compare(rated.normalize(data.row, "P").hasExceedance, data.exceeded)
        compare(rated.normalize(data.row, "P").stateKnown, false)
    }

    // ---- scalar values and frequency ranges

    function test_scalar_values() {
        const row = { resultJSON: {
            "СКЗ 10-1000 Гц": 2.5,
            "Пик": 7,
            flag: true,
            list: [100, 200],
            block: { level: { value: "3.5", name: "Уровень", units: "мм/с", note: "n", extra: 99 } },
            a: { b: { c: { d: { e: 1, f: { g: 500 } } } } }
        } }
        const scalars = adapter.extractScalarValues(row)
        compare(scalars.map(s => s.key), ["СКЗ 10-1000 Гц", "Пик", "flag", "block / level", "a / b / c / d / e"])
        compare(scalars[3], { key: "block / level", name: "Уровень", value: "3.5", unit: "мм/с", comment: "n" })
        compare(scalars[2], { key: "flag", name: "flag", value: true })
        compare(adapter.rmsValue(row), 7)
        verify(isNaN(adapter.rmsValueFromScalars([{ value: "x" }, null, { value: Infinity }])))
        verify(isNaN(adapter.rmsValueFromScalars(null)))
        compare(adapter.rmsValueFromScalars([{ value: -3 }, { value: "-1" }]), -1)

        const ranges = adapter.diagnosticFrequencyRanges(row, scalars, "-")
        compare([ranges.rmsMinimum, ranges.rmsMaximum], [10, 1000])
        verify(isNaN(ranges.spectrumMinimum) && isNaN(ranges.spectrumMaximum))
        const record = adapter.normalize(row, "P")
        compare(record.rmsValue, 7)
        compare([record.rmsMinimumFrequency, record.rmsMaximumFrequency], [10, 1000])
    }

    // The signal ranges that the run stored with the result are the
    // program's state: neither a scalar (nor the leading value, though they
    // hold numbers) nor a master value; a member of that name deeper down is
    // a result like any other.
    function test_program_keys_are_no_values() {
        const selection = { enabled: true, ranges: [{ from: 0.5, to: 40, enabled: true }] }
        const row = { resultJSON: { __vovezeroSignalSelection: selection, rms: 1.5,
                                    block: { __vovezeroSignalSelection: 2 } } }
        const scalars = adapter.extractScalarValues(row)
        compare(scalars.map(s => s.key), ["rms", "block / __vovezeroSignalSelection"])
        compare(adapter.rmsValue(row), 2)
        compare(adapter.normalize(row, "P").scalarValues.map(s => s.key), ["rms", "block / __vovezeroSignalSelection"])
        const master = adapter.extractMasterValues(row)
        compare(Object.keys(master), ["rms", "block"])
        compare(master.rms, 1.5)
        // The result itself is left as it was.
        compare(adapter.resultMap(row).__vovezeroSignalSelection, selection)
        // Without the key the values are handed on as they are.
        const plain = { resultJSON: { rms: 1 } }
        verify(adapter.extractMasterValues(plain) === adapter.resultMap(plain))
    }

    function test_frequency_range_text_data() {
        return [
            { tag: "hyphen", text: "СКЗ 10-1000 Гц", expected: [10, 1000] },
            { tag: "comma and en dash", text: "2,5 – 5 Hz", expected: [2.5, 5] },
            { tag: "em dash, upper case", text: "Band 1.5—20.25HZ", expected: [1.5, 20.25] },
            { tag: "upper Cyrillic", text: "10 - 200 ГЦ", expected: [10, 200] },
            { tag: "kHz refused", text: "10-1000 kHz", expected: null },
            { tag: "reversed refused", text: "1000-10 Hz", expected: null },
            { tag: "equal refused", text: "5-5 Hz", expected: null },
            { tag: "no unit", text: "10-1000", expected: null },
            { tag: "not text", text: 0, expected: null }
        ]
    }

    function test_frequency_range_text(data) {
        const range = adapter.frequencyRangeFromText(data.text)
        compare(range === null ? null : [range.minimum, range.maximum], data.expected)
    }

    function test_spectrum_range_from_result_data() {
        return [
            { tag: "labelled record", value: { resultJSON: { plots: [{ title: "Спектр 5-500 Гц" }] } },
              expected: [5, 500] },
            { tag: "label needs the word", value: { resultJSON: { a: { name: "Band 5-500 Hz" } } }, expected: null },
            { tag: "tags join the label", value: { a: { name: "FFT", tags: "0-50 Hz" } }, expected: [0, 50] },
            { tag: "JSON text", value: { debugJSON: '{"x": {"title": "spectrum 1-2 Hz"}}' }, expected: [1, 2] },
            { tag: "list of numbers", value: { spectra: [1, 2] }, expected: null },
            { tag: "too deep", value: { a: { b: { c: { d: { e: { f: { g: { title: "fft 1-2 hz" } } } } } } } },
              expected: null },
            { tag: "at the last level", value: { a: { b: { c: { d: { e: { f: { title: "fft 1-2 hz" } } } } } } },
              expected: [1, 2] }
        ]
    }

    function test_spectrum_range_from_result(data) {
        const range = adapter.spectrumRangeFromResult(data.value, 6)
        compare(range === null ? null : [range.minimum, range.maximum], data.expected)
    }

    function test_spectrum_range_falls_back_to_measurement_type() {
        const row = { resultJSON: { "Тип измерения": "Виброскорость 10-1000 Гц" } }
        const ranges = adapter.diagnosticFrequencyRanges(row, [], adapter.measurementType(row))
        compare([ranges.spectrumMinimum, ranges.spectrumMaximum], [10, 1000])
        verify(isNaN(ranges.rmsMinimum))
    }

    function test_master_values() {
        compare(adapter.extractMasterValues(null), [])
        const own = [{ name: "a" }]
        verify(adapter.extractMasterValues({ masterValues: own, resultJSON: { masterValues: [] } }) === own)
        const inner = { rms: 1 }
        verify(adapter.extractMasterValues({ resultJSON: { masterValues: inner } }) === inner)
        const values = { rms: 1, peak: 2 }
        verify(adapter.extractMasterValues({ resultJSON: values }) === values)
    }

    // ---- classifier checks

    function savedCheck(extra) {
        const saved = { result_id: 12, node_uuid: "n-1", node_name: "Насос", tag: "CL", created_utc: "2026-05-01",
                        test_file: "C:\\data\\set/test.csv", sample_count: 3, problem_point_count: 3,
                        plots: [{ title: "p", series: [] }] }
        for (const name in extra)
            saved[name] = extra[name]
        return saved
    }

    function test_classifier_refusals_data() {
        return [
            { tag: "nothing", saved: null },
            { tag: "no id", saved: savedCheck({ result_id: 0 }) },
            { tag: "zero samples", saved: savedCheck({ sample_count: 0 }) },
            { tag: "no plots", saved: savedCheck({ plots: undefined }) },
            { tag: "plots as text", saved: savedCheck({ plots: "[1]" }) },
            { tag: "empty plots", saved: savedCheck({ plots: [] }) }
        ]
    }

    function test_classifier_refusals(data) {
        compare(adapter.classifierResultRecord(data.saved), null)
    }

    function test_classifier_record() {
        const saved = savedCheck()
        const summary = adapter.classifierResultRecord(saved)
        compare(summary.key, "classifier:n-1:12")
        compare(summary.recordUuid, "classifier:12")
        compare(summary.pointName, "Насос")
        compare(summary.recordFileName, "test.csv")
        compare(summary.statePriority, 3)
        compare(summary.hasExceedance, true)
        compare(summary.stateKnown, true)
        compare(summary.measurementType, "Классификатор")
        compare(summary.recordComment, "Проверка CSV")
        compare(summary.recordAvailable, false)
        verify(summary.rawResult.classifierResult === saved)
        compare(adapter.classifierResultRecord(savedCheck({ test_file: "a\\b\\c.csv" })).recordFileName, "c.csv")

        const calm = adapter.classifierResultRecord(savedCheck({ problem_point_count: 0, node_name: "", tag: "",
                                                                 test_file: "" }))
        compare([calm.statePriority, calm.hasExceedance, calm.pointName, calm.tag, calm.recordFileName],
                [0, false, "Классификатор", "", "CSV"])

        // The forms of the records panel.
        compare(adapter.normalize({ classifierResult: saved }).key, "classifier:n-1:12")
        const archived = adapter.normalizeSummary({ classifierArchive: true, key: "k", problemPointCount: 1 }, "F")
        compare([archived.key, archived.pointName, archived.statePriority, archived.recordTime],
                ["k", "F", 3, ""])
    }

    function test_classifier_plots() {
        const saved = {
            sample_count: 3,
            source_rows: [10, 11],
            metrics: { deviation: [0.5, 1.5, 2.5], pairs: [[1, 2, 3], [4, 5, 6]], rows: [0, 4, 9], short: [1, 2] },
            plots: [
                { name: "Отклонение", yAxisTitle: "σ", series: [
                    { name: "dev", result_field: "metrics.deviation", color: 255 },
                    { result_field: "metrics.pairs", parameter_index: 1, visible: false },
                    { constant: 4.5, x_field: "metrics.rows" },
                    { result_field: "metrics.short" },
                    { constant: "high" },
                    { result_field: "metrics.deviation", x_field: "metrics.rows" },
                    { result_field: "metrics.deviation", x_field: "metrics.missing" }
                ] },
                { title: "empty", series: [{ result_field: "metrics.none" }] },
                null
            ]
        }
        const plots = adapter.classifierPlotDescriptors(saved)
        compare(plots.length, 1)
        const plot = plots[0]
        compare([plot.title, plot.xAxisTitle, plot.yAxisTitle, plot.classifier], ["Отклонение", "Строка CSV", "σ", true])
        compare(plot.lines.map(l => l.name), ["dev", "Линия 2", "Линия 3", "Линия 6"])
        compare(plot.lines[0].source.x, [11, 12, 3])
        compare(plot.lines[0].color, "#0000FF")
        compare(plot.lines[1].source.y, [4, 5, 6])
        compare(plot.lines[1].visible, false)
        compare(plot.lines[2].source, { x: [11, 3], y: [4.5, 4.5], finiteOnly: true })
        compare(plot.lines[3].source.x, [1, 5, 10])
        compare(plot.lines[0].step, 1)

        const prepared = adapter.preparePlot(plot)
        compare(prepared.series.length, 4)
        compare(prepared.points, [{ x: 11, y: 0.5 }, { x: 12, y: 1.5 }, { x: 3, y: 2.5 }])
        compare(prepared.series[2].points, [{ x: 11, y: 4.5 }, { x: 3, y: 4.5 }])
        verify(plot.prepared === undefined, "classifier plots are prepared afresh")

        // One sample: a constant spans the first row twice; a one-point series is doubled.
        const single = adapter.classifierPlotDescriptors({ sample_count: 1, values: [7],
                                                           plots: [{ series: [{ constant: 2 },
                                                                              { result_field: "values" }] }] })
        compare(single[0].title, "График 1")
        compare(single[0].lines[0].source.x, [1, 1])
        const one = adapter.preparePlot(single[0])
        compare(one.series[1].points, [{ x: 1, y: 7 }, { x: 1, y: 7 }])
        // A stored count far beyond the stored values builds no default x list
        // of its own length: the constant spans its first and last row, a line
        // of another length is refused.
        const huge = adapter.classifierPlotDescriptors({ sample_count: 1e12, source_rows: [4], values: [1, 2],
                                                         plots: [{ series: [{ constant: 3 },
                                                                            { result_field: "values" }] }] })
        compare(huge[0].lines.length, 1)
        compare(huge[0].lines[0].source.x, [5, 1e12])
        // Lines without two points are dropped, and a plot without lines is none.
        compare(adapter.preparePlot({ classifier: true, title: "t", lines: [{ source: { x: [], y: [] } }] }), null)
        compare(adapter.plotDescriptors({ classifierResult: saved }).length, 1)
    }

    // ---- utilities

    function test_utilities() {
        compare(adapter.safeText(undefined), "-")
        compare(adapter.safeText("", "x"), "x")
        compare(adapter.safeText(0), "0")
        compare(adapter.safeText(null, ""), "")
        verify(isNaN(adapter.safeNumber("a")))
        compare(adapter.safeNumber("a", 3), 3)
        compare(adapter.safeNumber("2.5", 3), 2.5)
        compare(adapter.toArray("abc"), ["a", "b", "c"])
        compare(adapter.toArray(""), [])
        compare(adapter.toArray({ length: 2, 0: "x", 1: "y" }), ["x", "y"])
        compare(adapter.toArray({ length: 4e9, 0: 1 }), [1, undefined])
        compare(adapter.toArray(5), [])
        const list = [1, 2]
        verify(adapter.toArray(list) !== list)
        compare(adapter.firstDefined({ a: null, b: 0 }, ["a", "b"]), 0)
        compare(adapter.firstDefined(null, ["a"]), undefined)
        compare(adapter.formatNumber(1.23456), "1.235")
        compare(adapter.formatNumber("2", 1), "2.0")
        compare(adapter.formatNumber("x"), "-")
        compare(adapter.formatNumber(1.5, 0), "2")
        compare(adapter.formatNumber(1.5, 400).length, 102)
        verify(adapter.classifierSequence([]))
        verify(adapter.classifierSequence({ length: 0 }))
        verify(!adapter.classifierSequence("ab"))
        verify(!adapter.classifierSequence(null))
    }

    function test_parser_forwarding_data() {
        return [
            { tag: "normalizeSeries", args: [[1, 2, 3], 0.5, 2] },
            { tag: "normalizePlotCollection", args: ['{"plots": [[1, 2]]}', 1] },
            { tag: "parseObject", args: ['{"a": 1}'] },
            { tag: "spectrumThresholdCandidate", args: [{ peaks: { level: 4 } }] },
            { tag: "findSpectrumThreshold", args: [{ a: { spec_tools: { peaks: { level: 4 } } } }, 2] },
            { tag: "colorText", args: [65280, "#000"] },
            { tag: "normalizeSpectrumTools", args: [{ base: { data: [1, 2] }, df: 2 }] },
            { tag: "findSpectrumTools", args: [{ x: { spec_tools: { peaks: { data: [] } } } }, 2] },
            { tag: "extractSpectrumTools", args: [{ spec_tools: { base: { data: [3] } } }] },
            { tag: "searchNamedSeries", args: [{ mySpectrum: [1, 2] }, ["spectrum"], 1] },
            { tag: "extractSpectrum", args: [{ resultJSON: { spectrum: [1, 2] } }] },
            { tag: "extractSignal", args: [{ resultJSON: { signal: [3, 4] } }] }
        ]
    }

    function test_parser_forwarding(data) {
        const parser = adapter.seriesParserObject
        verify(parser.adapter === adapter)
        const expected = parser[data.tag].apply(parser, data.args)
        compare(adapter[data.tag].apply(adapter, data.args), expected)
        verify(JSON.stringify(expected) !== "[]", "the case shows something")
    }

    // The analysis tests' stand-in offers only members of the real adapter,
    // of the same kind; `calls` (with its change signal) is its own log.
    function test_fake_keeps_to_the_adapter() {
        const base = Object.keys(plain)
        const own = ["calls", "callsChanged"]
        const members = Object.keys(fake).filter(name => base.indexOf(name) < 0 && own.indexOf(name) < 0)
        verify(members.indexOf("normalize") >= 0, JSON.stringify(members))
        for (const name of members) {
            verify(name in adapter, name)
            compare(typeof adapter[name], typeof fake[name], name)
        }
        // The same reading of the series switches.
        const raw = { spectrumPoints: [{ x: 0, y: 1 }, { x: 1, y: 2 }], signalPoints: [{ x: 0, y: 3 }, { x: 1, y: 4 }] }
        const row = { resultJSON: { spectrum: [1, 2], signal: [3, 4] } }
        for (const args of [[undefined, undefined], [true, false], [false, true], [true, true]]) {
            const faked = fake.normalize(raw, "P", args[0], args[1])
            const real = adapter.normalize(row, "P", args[0], args[1])
            compare([faked.spectrumPoints.length, faked.signalPoints.length],
                    [real.spectrumPoints.length, real.signalPoints.length], JSON.stringify(args))
        }
    }
}
