import QtQuick
import QtTest
import Kvrd.Vovezero

// The plots a diagnostic script stored with its result: listing (names, axes,
// the search order), preparing, one line as a spectrum record with its keys,
// the primary script spectrum, and the amplitude scale and reference from
// metadata or from matching saved vovezero spectra.
TestCase {
    id: testCase
    name: "ResultPlots"

    readonly property string us: "\u001f"

    ResultAdapter {
        id: adapter
    }

    function init() {
        failOnWarning(/.?/)
    }

    function ramp(n, offset) {
        const values = []
        for (let i = 0; i < n; ++i)
            values.push(i + (offset || 0))
        return values
    }

    function lineSummary(line) {
        return [line.name, line.axisIndex, line.yAxisTitle, line.visible]
    }

    // ---- listing

    function test_plots_of_the_debug_json() {
        const row = { resultJSON: { plots: [[1, 2]] }, debugJSON: { plots: [
            { title: "Спектр", x_title: "Гц", axes: [{ title: "мм/с" }, { title: "Фаза" }], series: [
                { name: "a", x: 0.5, y: [1, 2, 3] },
                { title: "b", data: [1, 2], axis: 1, is_visible: false },
                { y: [1], axis: 0 },
                { y: [4, 5], axis: 5 },
                '{"y": [6, 7], "visible": false}',
                null
            ] },
            { series: [{ y: [1, 2], resolution: 0 }] },
            // Nothing of two points: no plot, and its members are not searched.
            { title: "thin", series: [{ y: [1] }], plots: [[1, 2, 3]] }
        ] } }
        const plots = adapter.plotDescriptors(row)
        compare(plots.map(p => p.title), ["Спектр", "График 2"])
        const first = plots[0]
        compare([first.xAxisTitle, first.yAxisTitle], ["Гц", "мм/с"])
        compare(first.lines.map(lineSummary), [["a", 0, "мм/с", true], ["b", 1, "Фаза", false],
                                               ["Линия 4", -1, "", true], ["Линия 5", 0, "мм/с", false]])
        compare(first.lines[0].step, 1)
        verify(first.lines[0].source === row.debugJSON.plots[0].series[0])
        compare(first.lines[1].amplitudeScale, "phase")
        compare(first.lines[0].amplitudeScale, "")
        compare(plots[1].lines.map(lineSummary), [["Линия 1", -1, "", true]])
        compare(plots[1].lines[0].step, 1)
        compare(plots[1].yAxisTitle, "")
    }

    function test_plot_search_order_data() {
        return [
            { tag: "row plots before values", row: { plots: [[1, 2]], resultJSON: { plots: { title: "V", y: [1, 2] } } },
              titles: ["График 1"] },
            { tag: "values plots before row members", row: { spectrum: { title: "R", y: [1, 2] },
                                                             resultJSON: { plots: { title: "V", y: [1, 2] } } },
              titles: ["V"] },
            { tag: "row member before values member", row: { spectra: { title: "R", y: [1, 2] },
                                                             resultJSON: { spectra: { title: "V", y: [1, 2] } } },
              titles: ["R"] },
            { tag: "first productive candidate only", row: { resultJSON: { spectrumData: [{ y: [1] }],
                                                                          spectrum: [[1, 2], [2, 3]],
                                                                          series: [5, 6] } },
              titles: ["График 1"] },
            { tag: "label passed to members", row: { plotData: { name: "Outer", spectra: [[1, 2], [3, 4]] } },
              titles: ["Outer"] },
            { tag: "lists of plots", row: { plots: [{ title: "A", y: [1, 2] }, [{ name: "B", data: [1, 2] }]] },
              titles: ["A", "B"] },
            { tag: "plot as JSON text", row: { debugJSON: '{"plots": ["{\\"label\\": \\"T\\", \\"y\\": [1, 2]}"]}' },
              titles: ["T"] },
            { tag: "at depth 8", row: { plots: [[[[[[[[[1, 2]]]]]]]]] }, titles: ["График 1"] },
            { tag: "below depth 8", row: { plots: [[[[[[[[[[1, 2]]]]]]]]]] }, titles: [] },
            { tag: "nothing", row: { resultJSON: { rms: 1 } }, titles: [] },
            { tag: "no row", row: null, titles: [] }
        ]
    }

    function test_plot_search_order(data) {
        compare(adapter.plotDescriptors(data.row).map(p => p.title), data.titles)
    }

    function test_axis_rules_data() {
        const axes = [{ title: "g", unit: "dB" }, { title: "" }]
        return [
            { tag: "no axis: the first", plot: { axes: axes }, series: {}, expected: [0, "g", "decibel"] },
            { tag: "axis 1, untitled", plot: { axes: axes }, series: { axis: 1 }, expected: [1, "", ""] },
            { tag: "axis as text", plot: { axes: axes }, series: { axis: "1" }, expected: [1, "", ""] },
            { tag: "out of range", plot: { axes: axes, yAxisTitle: "y" }, series: { axis: 5 }, expected: [-1, "", ""] },
            { tag: "fraction", plot: { axes: axes }, series: { axis: 0.5 }, expected: [-1, "", ""] },
            { tag: "negative", plot: { axes: axes }, series: { axis: -1 }, expected: [-1, "", ""] },
            { tag: "no axes: plot title", plot: { yAxisTitle: "y" }, series: {}, expected: [-1, "y", ""] },
            { tag: "no axes: y label", plot: { yLabel: "l" }, series: null, expected: [-1, "l", ""] },
            { tag: "null axis named", plot: { axes: [null] }, series: { axis: 0 }, expected: [0, "", ""] }
        ]
    }

    function test_axis_rules(data) {
        const axis = adapter.savedPlotSeriesAxis(data.plot, data.series)
        compare([axis.index, axis.title, adapter.explicitSpectrumMetadata(axis.metadata).scale], data.expected)
    }

    function test_axis_titles() {
        compare(adapter.savedPlotXAxisTitle({ x_title: "", xAxisTitle: "X", xLabel: "L" }), "X")
        compare(adapter.savedPlotXAxisTitle(null), "")
        compare(adapter.savedPlotYAxisTitle({ yLabel: "L", axes: [{ title: "A" }] }), "L")
        compare(adapter.savedPlotYAxisTitle({ axes: [{ title: "A" }] }), "A")
        compare(adapter.savedPlotYAxisTitle({ axes: [null, { title: "B" }] }), "")
    }

    function test_lazy_descriptors() {
        const row = { plotDescriptors: [{ plotIndex: 2, title: "", xAxisTitle: "Hz", seriesCount: 3 },
                                        { plotIndex: "0", name: "N", yLabel: "g" }],
                      debugJSON: { plots: [{ title: "stored", y: [1, 2] }] } }
        const descriptors = adapter.plotDescriptors(row)
        compare(descriptors, [
            { lazy: true, plotIndex: 2, title: "График 3", xAxisTitle: "Hz", yAxisTitle: "", seriesCount: 3 },
            { lazy: true, plotIndex: 0, title: "N", xAxisTitle: "", yAxisTitle: "g", seriesCount: 0 }
        ])
        const prepared = adapter.preparePlot(descriptors[0])
        compare(prepared.points, [])
        compare(prepared.title, "График 3")
        compare(prepared.spectrumTools, null)
        compare(prepared.calculatedHarmonics, [])
        compare(adapter.plotDescriptors({ plotDescriptors: [], plots: [[1, 2]] }).length, 1)
    }

    // ---- preparing

    function test_prepared_plots() {
        const tools = { base: { data: [1, 1] }, peaks: { level: 3 },
                        harms: { rows: [{ name: "Вал", harms: [{ freq: 25 }, { freq: 50 }] }] } }
        const row = { debugJSON: { plots: [
            { title: "Спектр", xAxisTitle: "Hz", yAxisTitle: "g", series: [
                { name: "a", y: [1, 2, 3], x: 2, spec_tools: tools, color: "#123456", unit: "rms", ref: 4 },
                { name: "b", y: [5, 6] }] },
            { title: "one", x: [1, 2], y: [3, 4], spec_tools: tools }
        ] } }
        const descriptors = adapter.plotDescriptors(row)
        const plot = adapter.preparePlot(descriptors[0])
        compare(plot.title, "Спектр")
        compare([plot.xAxisTitle, plot.yAxisTitle], ["Hz", "g"])
        compare(plot.points, [{ x: 0, y: 1 }, { x: 2, y: 2 }, { x: 4, y: 3 }])
        verify(plot.points === plot.series[0].points)
        const line = plot.series[0]
        compare([line.name, line.color, line.amplitudeScale, line.amplitudeReference, line.axisIndex, line.visible],
                ["a", "#123456", "rms", 4, -1, true])
        compare(line.spectrumTools.basePoints.length, 2)
        compare(line.calculatedHarmonics.length, 1)
        compare(line.calculatedHarmonics[0].frequency, 25)
        compare(plot.series[1].spectrumTools, null)
        compare(plot.series[1].calculatedHarmonics, [])

        // Remembered on its descriptor; a new listing gives new descriptors.
        verify(adapter.preparePlot(descriptors[0]) === plot)
        verify(descriptors[0].prepared === plot)
        verify(adapter.preparePlot(adapter.plotDescriptors(row)[0]) !== plot)

        const single = adapter.preparePlot(descriptors[1])
        compare(single.series.length, 1)
        compare(single.series[0].name, "one")
        compare(single.points, [{ x: 1, y: 3 }, { x: 2, y: 4 }])
        compare(adapter.preparePlot(null), null)
        compare(adapter.preparePlot({ title: "t", lines: [] }), null)
        compare(adapter.extractAllPlots(row).map(p => p.title), ["Спектр", "one"])
    }

    function test_spectrum_plot_kinds_data() {
        return [
            { tag: "title", plot: { title: "Спектр вала" }, expected: true },
            { tag: "x axis", plot: { title: "A", xAxisTitle: "Частота" }, expected: true },
            { tag: "y axis", plot: { yAxisTitle: "FFT amp" }, expected: true },
            { tag: "unit", plot: { title: "Band, HZ" }, expected: true },
            { tag: "Cyrillic unit", plot: { xAxisTitle: "Гц" }, expected: true },
            { tag: "signal", plot: { title: "Signal", xAxisTitle: "s" }, expected: false },
            { tag: "none", plot: null, expected: false }
        ]
    }

    function test_spectrum_plot_kinds(data) {
        compare(adapter.isSpectrumPlot(data.plot), data.expected)
    }

    // ---- spectrum records

    function preparedPlot() {
        return {
            title: "Спектр вала",
            xAxisTitle: "Гц",
            yAxisTitle: "мм/с",
            points: [{ x: 0, y: 1 }],
            series: [
                { name: "a", points: [{ x: 0, y: 1 }] },
                { name: "", points: [{ x: 0, y: 1 }, { x: 1, y: 2 }, { x: 2, y: 3 }],
                  spectrumTools: { basePoints: [{ x: 0, y: 0.5 }], exceedancePoints: null, baseVisible: true,
                                   exceedancesVisible: "yes", baseColor: "#ff0000" },
                  calculatedHarmonics: null, axisIndex: 2, yAxisTitle: "g", amplitudeScale: "rms",
                  amplitudeReference: "-1", color: "#00ff00", visible: false }
            ]
        }
    }

    function test_spectrum_plot_record_keys() {
        const source = { key: "K", recordUuid: "", pointName: "P", extra: 1, rawResult: {}, signalPoints: [1, 2] }
        const record = adapter.spectrumPlotRecord(source, preparedPlot(), 1, "SRC")
        const suffix = ":plot:%D0%A1%D0%BF%D0%B5%D0%BA%D1%82%D1%80%20%D0%B2%D0%B0%D0%BB%D0%B0:series:1"
        compare(record.key, "K" + suffix)
        compare(record.recordUuid, "K" + suffix)
        compare(record.legacyMarkerStorageKey, "record" + us + "K" + suffix)
        compare(record.markerStorageKey, "plot" + us + "K" + suffix)
        compare(record.sourceRecordKey, "SRC")
        compare([record.pointName, record.measurementType, record.plotTitle], ["Спектр вала", "Спектр вала",
                                                                              "Спектр вала"])
        compare([record.plotSeriesIndex, record.plotXAxis, record.plotYAxis, record.plotAxisIndex], [1, "Гц", "g", 2])
        compare(record.spectrumPoints.length, 3)
        compare(record.calculatedHarmonics, [])
        compare(record.spectrumBasePoints, [{ x: 0, y: 0.5 }])
        compare(record.spectrumExceedancePoints, [])
        compare([record.spectrumBaseVisible, record.spectrumExceedancesVisible], [true, false])
        compare([record.spectrumBaseColor, record.spectrumExceedanceColor], ["#ff0000", ""])
        compare(record.amplitudeScale, "rms")
        verify(isNaN(record.amplitudeReference))
        compare([record.comparisonColor, record.comparisonVisible], ["#00ff00", false])
        verify(isNaN(record.spectrumMinimumFrequency) && isNaN(record.spectrumMaximumFrequency))
        compare(record.extra, 1)
        verify(!("rawResult" in record) && !("signalPoints" in record))
        compare(source.key, "K", "the source record is left as it was")

        source.recordUuid = "R"
        const own = adapter.spectrumPlotRecord(source, preparedPlot(), 1)
        compare(own.recordUuid, "R" + suffix)
        compare(own.key, "K" + suffix)
        compare(own.legacyMarkerStorageKey, "record" + us + "R" + suffix)
        compare(own.sourceRecordKey, "")

        // A plot without lines is its own line.
        const bare = { title: "T", yAxisTitle: "y", points: [{ x: 0, y: 1 }, { x: 1, y: 1 }] }
        const whole = adapter.spectrumPlotRecord(source, bare, 0, "")
        compare([whole.pointName, whole.plotYAxis, whole.plotAxisIndex, whole.comparisonVisible], ["T", "y", -1, true])
        compare(whole.key, "K:plot:T:series:0")

        compare(adapter.spectrumPlotRecord(source, preparedPlot(), 0), null, "a line of one point")
        compare(adapter.spectrumPlotRecord(source, preparedPlot(), 2), null)
        compare(adapter.spectrumPlotRecord(source, preparedPlot(), -1), null)
        compare(adapter.spectrumPlotRecord(null, preparedPlot(), 1), null)
        compare(adapter.spectrumPlotRecord(source, null, 1), null)
        // A title that encodeURIComponent refuses (a lone surrogate) still gives a key.
        const broken = adapter.spectrumPlotRecord(source, { title: "a\ud800", points: bare.points }, 0)
        compare(broken.key, "K:plot:a%EF%BF%BD:series:0")
    }

    function debugRow(plots, extra) {
        const row = { recordUUID: "R", resultJSON: { spectrum: [9, 9, 9] }, debugJSON: { plots: plots } }
        for (const name in extra)
            row[name] = extra[name]
        return row
    }

    function primaryOf(plots) {
        const record = adapter.normalize(debugRow(plots), "P")
        return record.plotTitle === undefined ? null : [record.plotTitle, record.plotSeriesIndex]
    }

    function test_primary_line_choice_data() {
        return [
            { tag: "visible before hidden", plots: [{ title: "Спектр A", series: [
                  { name: "h", y: [1, 2, 3], is_visible: false }, { name: "v", y: [4, 5] }] },
                  { title: "Спектр B", series: [{ y: [1, 2] }] }],
              expected: ["Спектр A", 1] },
            { tag: "hidden line before the next plot", plots: [{ title: "Спектр A", series: [
                  { name: "h", y: [1, 2], visible: false }] }, { title: "Спектр B", series: [{ y: [1, 2] }] }],
              expected: ["Спектр A", 0] },
            { tag: "other kinds skipped", plots: [{ title: "Тренд", series: [{ y: [1, 2] }] },
                                                  { title: "B", xAxisTitle: "Hz", series: [{ y: [1, 2] }] }],
              expected: ["B", 0] },
            { tag: "monitoring first", plots: [{ title: "Спектр", series: [{ y: [1, 2] }] },
                                               { title: "MONITORING fft", series: [{ y: [1, 2] }] }],
              expected: ["MONITORING fft", 0] },
            { tag: "no spectrum plot", plots: [{ title: "Тренд", series: [{ y: [1, 2] }] }], expected: null }
        ]
    }

    function test_primary_line_choice(data) {
        compare(primaryOf(data.plots), data.expected)
    }

    // Equal kinds keep their order: the first of several monitoring plots
    // among many others, where an unstable sort reorders equal elements.
    function test_primary_ordering_is_stable() {
        const plots = []
        for (let i = 0; i < 60; ++i) {
            const monitoring = i % 13 === 7
            plots.push({ title: (monitoring ? "Мониторинг спектра " : "Спектр ") + i, series: [{ y: [1, 2] }] })
        }
        compare(primaryOf(plots), ["Мониторинг спектра 7", 0])
        compare(primaryOf(plots.filter(p => p.title.indexOf("Мониторинг") < 0)), ["Спектр 0", 0])
    }

    function test_normalize_takes_the_script_spectrum() {
        const tools = { base: { data: [1, 1, 1] }, peaks: { level: 2, visible: false, color: "#0000ff" } }
        const row = debugRow([{ title: "Спектр вала", xAxisTitle: "Гц", axes: [{ title: "мм/с", unit: "dB" }],
                                series: [{ name: "ch0", y: [1, 2, 3], spec_tools: tools }] }],
                             { objectUUID: "o", pointUUID: "p", tag: "T", resultID: 3 })
        const record = adapter.normalize(row, "P")
        const key = adapter.resultKey(row, "P")
        compare(record.key, key)
        compare(record.recordUuid, "R")
        compare(record.spectrumPoints, [{ x: 0, y: 1 }, { x: 1, y: 2 }, { x: 2, y: 3 }])
        compare(record.pointName, "P")
        compare(record.plotTitle, "Спектр вала")
        compare([record.plotSeriesIndex, record.plotAxisIndex, record.plotXAxis, record.plotYAxis],
                [0, 0, "Гц", "мм/с"])
        compare(record.amplitudeScale, "decibel")
        compare(record.markerStorageKey, "plot" + us + key + ":plot:" + encodeURIComponent("Спектр вала") + ":series:0")
        compare(record.legacyMarkerStorageKey, "record" + us + "R")
        compare(record.spectrumBasePoints.length, 3)
        compare(record.spectrumExceedancesVisible, false)
        compare(record.spectrumExceedanceColor, "#0000ff")
        compare(record.spectrumExceedanceThreshold, 2)
        verify(isNaN(record.spectrumMinimumFrequency))
        compare(record.hasSpectrum, true)
        compare(record.calculatedHarmonics, [])

        // Without a record UUID the legacy key is built from the record key.
        delete row.recordUUID
        const keyed = adapter.normalize(row, "P")
        compare(keyed.legacyMarkerStorageKey, "key" + us + keyed.key)

        // Without series nothing is read, and the record keeps its own fields only.
        const light = adapter.normalize(row, "P", false)
        compare(light.spectrumPoints, [])
        compare(light.signalPoints, [])
        verify(light.plotTitle === undefined)
        compare(light.hasSpectrum, false)
        compare(Object.keys(light), ["key", "recordUuid", "tag", "pointName", "measurementType", "amplitudeReference",
                                     "amplitudeScale", "recordTime", "recordFileName", "recordDuration", "channelCount",
                                     "channelNames", "recordComment", "recordAvailable", "diagnosticResultAvailable",
                                     "scalarValues", "spectrumPoints", "spectrumBasePoints", "spectrumExceedancePoints",
                                     "spectrumBaseVisible", "spectrumExceedancesVisible", "spectrumBaseColor",
                                     "spectrumExceedanceColor", "spectrumExceedanceThreshold", "rmsValue",
                                     "hasExceedance", "stateColor", "statePriority", "stateKnown", "signalPoints",
                                     "rmsMinimumFrequency", "rmsMaximumFrequency", "spectrumMinimumFrequency",
                                     "spectrumMaximumFrequency", "hasSpectrum", "hasSignal", "rawResult"])
    }

    function test_normalize_series_switches() {
        const row = { resultJSON: { spectrum: [1, 2, 3], signal: [4, 5], rms: 1 } }
        const full = adapter.normalize(row, "P")
        compare(full.spectrumPoints.length, 3)
        compare(full.signalPoints.length, 2)
        compare([full.hasSpectrum, full.hasSignal], [true, true])
        compare(full.plotTitle, undefined, "a plot of the result values is no spectrum plot")
        const noSignal = adapter.normalize(row, "P", true, false)
        compare(noSignal.spectrumPoints.length, 3)
        compare(noSignal.signalPoints, [])
        compare(noSignal.hasSignal, false)
        compare(adapter.normalize(row, "P", undefined, true).signalPoints.length, 2)
        compare(adapter.normalize(null), null)
    }

    // ---- spectrum metadata

    function test_spectrum_scale_data() {
        return [
            { tag: "dB and a blank", value: "dB ", expected: "decibel" },
            { tag: "Cyrillic", value: "ДБ", expected: "decibel" },
            { tag: "code 1", value: 1, expected: "decibel" },
            { tag: "code 0 text", value: "0", expected: "linear" },
            { tag: "units", value: "Units", expected: "linear" },
            { tag: "rad", value: "rad", expected: "phase" },
            { tag: "code 2", value: 2, expected: "rms" },
            { tag: "RMS", value: " RMS", expected: "rms" },
            { tag: "mm/s", value: "mm/s", expected: "" },
            { tag: "code 3", value: 3, expected: "" },
            { tag: "empty", value: "", expected: "" },
            { tag: "null", value: null, expected: "" }
        ]
    }

    function test_spectrum_scale(data) {
        compare(adapter.spectrumScale(data.value), data.expected)
    }

    function test_references() {
        const table = [[null, NaN], ["", NaN], ["2e-5", 2e-5], [0, NaN], [-1, NaN], ["x", NaN], [Infinity, NaN],
                       [1, 1]]
        for (const [value, expected] of table) {
            const reference = adapter.positiveReference(value)
            verify(isNaN(expected) ? isNaN(reference) : reference === expected, String(value))
        }
        const both = adapter.explicitSpectrumMetadata({ vovezeroSpectrum: { unit: "dB", reference: 0 },
                                                        reference: "2e-5", unit: "rms" })
        compare([both.scale, both.reference], ["decibel", 2e-5])
        const direct = adapter.explicitSpectrumMetadata({ vovezeroSpectrum: { scale: "mm/s", reference: 3 },
                                                          unitsView: 2, ref: 9 })
        compare([direct.scale, direct.reference], ["rms", 3])
        const none = adapter.explicitSpectrumMetadata(null)
        verify(none.scale === "" && isNaN(none.reference))
    }

    function spec(data, res, metadata) {
        const saved = { spec: { data: data }, res: res }
        for (const name in metadata)
            saved[name] = metadata[name]
        return saved
    }

    function test_matched_spectra_data() {
        const points = [{ x: 0, y: 1 }, { x: 0.5, y: 2 }, { x: 1, y: 3 }]
        const db1 = spec([1, 2, 3], 0.5, { vovezeroSpectrum: { unit: "dB", reference: 1 } })
        const db2 = spec(["1", 2, 3], 0.5, { vovezeroSpectrum: { unit: "dB", reference: 2 } })
        const dbNone = spec([1, 2, 3], 0.5, { unit: "dB" })
        const linear = spec([1, 2, 3], 0.5, { unit: "linear", reference: 1 })
        return [
            { tag: "one match", points: points, specs: [db1], expected: ["decibel", 1, true, false] },
            { tag: "references 1 and 2", points: points, specs: [db1, db2], expected: ["decibel", NaN, true, true] },
            { tag: "finite and none", points: points, specs: [db1, dbNone], expected: ["decibel", NaN, true, true] },
            { tag: "scale conflict", points: points, specs: [db1, linear], expected: ["", 1, true, false] },
            { tag: "other amplitudes", points: points, specs: [spec([1, 2, 4], 0.5, { unit: "dB" })],
              expected: ["", NaN, false, false] },
            { tag: "other length", points: points, specs: [spec([1, 2], 0.5, { unit: "dB" })],
              expected: ["", NaN, false, false] },
            { tag: "no spacing", points: points, specs: [spec([1, 2, 3], 0, { unit: "dB" })],
              expected: ["", NaN, false, false] },
            { tag: "x within tolerance", points: [{ x: 0, y: 1 }, { x: 0.5 + 1e-10, y: 2 }], specs: [
                  spec([1, 2], 0.5, { unit: "rms" })], expected: ["rms", NaN, true, false] },
            { tag: "x outside tolerance", points: [{ x: 0, y: 1 }, { x: 0.5 + 1e-6, y: 2 }], specs: [
                  spec([1, 2], 0.5, { unit: "rms" })], expected: ["", NaN, false, false] },
            { tag: "one point", points: [{ x: 0, y: 1 }], specs: [spec([1], 1, { unit: "dB" })],
              expected: ["", NaN, false, false] },
            { tag: "no specs", points: points, specs: null, expected: ["", NaN, false, false] }
        ]
    }

    function test_matched_spectra(data) {
        const answer = adapter.matchedSpectrumMetadata(data.points, data.specs)
        compare([answer.scale, answer.matched, answer.referenceConflict],
                [data.expected[0], data.expected[2], data.expected[3]])
        const reference = data.expected[1]
        verify(isNaN(reference) ? isNaN(answer.reference) : answer.reference === reference, String(answer.reference))
    }

    function test_series_metadata_data() {
        const specs = [spec([1, 2], 1, { vovezeroSpectrum: { unit: "rms", reference: 1e-6 } })]
        const series = { y: [1, 2] }
        return [
            { tag: "matched", series: series, axis: { title: "g", metadata: {} }, specs: specs, expected: ["rms", 1e-6] },
            { tag: "own first", series: { y: [1, 2], unit: "dB", reference: 5 }, axis: {}, specs: specs,
              expected: ["decibel", 5] },
            { tag: "own scale, matched reference", series: { y: [1, 2], unit: "dB" }, axis: {}, specs: specs,
              expected: ["decibel", 1e-6] },
            { tag: "phase axis", series: series, axis: { title: "Фаза, град" }, specs: specs, expected: ["phase", NaN] },
            { tag: "rad alone", series: series, axis: { title: "angle, rad" }, specs: specs, expected: ["phase", NaN] },
            { tag: "rad inside a word", series: series, axis: { title: "Radius" }, specs: specs,
              expected: ["rms", 1e-6] },
            { tag: "step from resolution", series: { y: [1, 2], resolution: 2 }, axis: {}, specs: specs,
              expected: ["", NaN] },
            { tag: "axis metadata", series: series, axis: { title: "A", metadata: { unit: "dB", reference: 3 } },
              specs: [], expected: ["decibel", 3] }
        ]
    }

    function test_series_metadata(data) {
        const metadata = adapter.seriesSpectrumMetadata(data.series, data.axis, data.specs)
        compare(metadata.scale, data.expected[0])
        const reference = data.expected[1]
        verify(isNaN(reference) ? isNaN(metadata.reference) : metadata.reference === reference,
               String(metadata.reference))
    }

    function test_saved_spectrum_metadata() {
        // The specs of the plot itself serve its lines.
        const plots = adapter.plotDescriptors({ plots: [{ title: "Спектр", _vovezeroSpecs: [
            spec([1, 2], 1, { vovezeroSpectrum: { unit: "rms", reference: 1e-6 } })], series: [{ y: [1, 2] }] }] })
        compare([plots[0].lines[0].amplitudeScale, plots[0].lines[0].amplitudeReference], ["rms", 1e-6])

        // The row's own metadata, the result's, then the saved spectra of the row's debug JSON.
        const row = { resultJSON: { spectrum: [1, 2] }, debugJSON: { specs: [spec([1, 2], 1, { unit: "dB" })] } }
        compare(adapter.normalize(row, "P").amplitudeScale, "decibel")
        row.resultJSON.amplitudeScale = "linear"
        compare(adapter.normalize(row, "P").amplitudeScale, "linear")
        row.unit = "rms"
        row.reference = 4
        const own = adapter.normalize(row, "P")
        compare([own.amplitudeScale, own.amplitudeReference], ["rms", 4])
        const nothing = adapter.savedSpectrumMetadata({ resultJSON: {} }, [])
        verify(nothing.scale === "" && isNaN(nothing.reference))
    }
}
