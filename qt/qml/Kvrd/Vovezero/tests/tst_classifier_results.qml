import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/recording_context.js" as RecordingContext

// The results view of the classifier page's testing section against
// FakeClassifierSession: the exceedance rows, the selected row's breakdown,
// the summary lines, the per-parameter block, the notes of results that kept
// only a summary, and the arguments of the per-parameter charts.
TestCase {
    id: testCase
    name: "ClassifierResults"
    when: windowShown
    visible: true
    width: 1200
    height: 760

    property var session: null
    property var page: null

    Component {
        id: sessionComponent
        FakeClassifierSession {}
    }

    Component {
        id: nodeComponent
        FakeTreeNode {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    Component {
        id: pageComponent
        ClassifierSettingsPage {
            width: 1200
            height: 760
        }
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("CustomWorkspace")
        session = createTemporaryObject(sessionComponent, testCase)
        session.answers.replies.classifierSettings = {
            success: true, nodeName: "Насос", pointName: "Опора 1", pointScript: "", pointScriptExists: false,
            pointRequired: false, legacySettings: false,
            settings: { quantity_params: 2, name_params_arr: ["Вибрация", "Ток"],
                        deviation_limits: [2, 10], deviation_limit_types: ["absolute", "percent"] } }
        page = createTemporaryObject(pageComponent, testCase, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }) })
        tryCompare(page.parametersModel, "count", 2)
        tryCompare(page, "resettingModels", false)
        page.currentSection = 2
    }

    function cleanup() {
        page = null
    }

    // Four tested rows of two parameters: row 1 above the class limit with
    // parameters passing, row 3 below it with the second parameter exceeded.
    function fixture(extra) {
        const result = {
            result_id: "r1", tag: "После ремонта", created_utc: "2026-03-10T08:00:00.000Z", node_name: "Насос",
            test_file: "/data/test.csv", sample_count: 4, problem_point_count: 2, general_anomaly_count: 1,
            class_limit: 2,
            parameters: [{ parameterName: "Вибрация", limitType: "absolute", limitText: "2" },
                         { parameterName: "Ток", limitType: "percent", limitText: "10" }],
            parameter_anomaly_counts: [0, 1], parameter_max_deviations: [1.5, Infinity],
            distances: [1, 3.5, 1.2, 1.9], general_signals: [0, 1, 0, 0],
            time_labels: ["t0", "t1", "", "t3"], source_rows: [249, 250, 251, 252],
            parameter_values: [[1, 2, 3, 4], [10, 20, 30, 40]],
            parameter_references: [[1, 2, 3, 3], [10, 20, 30, 30]],
            parameter_deviations: [[0, 0, 0, 1], [0, 0, 0, Infinity]],
            parameter_signals: [[0, 0, 0, 0], [0, 0, 0, 1]],
            anomaly_details: [{ sample_index: 1, distance: 3.5, general_signal: 1 },
                              { sample_index: 3, distance: 1.9, general_signal: 0 },
                              { sample_index: "x", distance: 1 },
                              null]
        }
        for (const key in extra || {})
            result[key] = extra[key]
        return result
    }

    function rows() {
        const list = []
        for (let i = 0; i < page.testAnomalyModel.count; ++i) {
            const row = page.testAnomalyModel.get(i)
            list.push([row.pointNumber, row.timeLabel, row.causeText, row.distanceText, row.excessText,
                       row.detailIndex])
        }
        return list
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    function test_anomaly_rows() {
        page.testResult = fixture()
        compare(rows(), [["251", "t1", "Общий порог", "3.5", "1.5", 0],
                         ["253", "t3", "Параметры", "1.9", "\u2013", 1]])
        compare(page.selectedTestAnomalyDetail, 0, "the first row is selected")
        const list = page.testingSection.anomalyList
        tryCompare(list, "count", 2)
        // The rows are made by the list's next layout, after its count.
        tryVerify(() => list.itemAtIndex(1) !== null, 5000, "the second row is made")
        const second = list.itemAtIndex(1)
        compare(findChild(second, "classifierAnomalyCause").text, "Параметры")
        const area = findChild(second, "classifierAnomalyClick")
        compare(area.cursorShape, Qt.PointingHandCursor)
        // The list sits below the panel's fold; the row's click handler runs.
        area.clicked(null)
        compare(page.selectedTestAnomalyDetail, 1)
        compare(list.itemAtIndex(1).color, page.applicationStyle.selectedColor)
        compare(item("classifierSelectedTitle").text, "Расшифровка точки 4 • t3 • расстояние 1.9")
    }

    // The exceedance rows as the page built them before the list made its rows
    // as they are read: every entry walked, one row each.
    function referenceRows(result) {
        const classLimit = typeof result.class_limit === "number" ? result.class_limit : NaN
        if (!isFinite(classLimit))
            return []
        const details = Array.isArray(result.anomaly_details) ? result.anomaly_details : []
        const sourceRows = Array.isArray(result.source_rows) ? result.source_rows : []
        const timeLabels = Array.isArray(result.time_labels) ? result.time_labels : []
        const signalLists = Array.isArray(result.parameter_signals) ? result.parameter_signals : []
        const nonZero = value => typeof value === "number" && value !== 0 && !isNaN(value)
        const out = []
        for (let i = 0; i < details.length; ++i) {
            const entry = details[i] || {}
            const s = Number(entry.sample_index)
            const d = Number(entry.distance)
            if (entry.sample_index === null || entry.distance === null || !isFinite(s) || !isFinite(d))
                continue
            const general = nonZero(entry.general_signal)
            let flags = Array.isArray(entry.parameter_signals) ? entry.parameter_signals : []
            if (flags.length === 0)
                flags = signalLists.map(list => Array.isArray(list) && s < list.length ? list[s] : 0)
            const anyParameter = flags.some(nonZero)
            const source = s < sourceRows.length && isFinite(Number(sourceRows[s])) ? Number(sourceRows[s]) : s
            out.push([String(source + 1), s < timeLabels.length ? page.textOf(timeLabels[s]) : "",
                      general && anyParameter ? "Класс и параметры" : general ? "Общий порог" : "Параметры",
                      page.modelNumber(d), general ? page.modelNumber(Math.max(0, d - classLimit)) : "\u2013", i])
        }
        return out
    }

    function test_anomaly_rows_as_before_data() {
        const many = []
        for (let k = 0; k < 3000; ++k)
            many.push(k % 5 === 4 ? { sample_index: null, distance: 1 }
                                  : { sample_index: k % 4, distance: 2 + k / 1000, general_signal: k % 3 })
        return [
            { tag: "no entries", extra: { anomaly_details: [] } },
            { tag: "entries not a list", extra: { anomaly_details: { sample_index: 1, distance: 3 } } },
            { tag: "malformed entries", extra: { anomaly_details: [
                null, {}, { sample_index: 1 }, { distance: 4 }, { sample_index: null, distance: 4 },
                { sample_index: 2, distance: null }, { sample_index: "2", distance: "5.5", general_signal: 1 },
                { sample_index: 1, distance: Infinity }, { sample_index: 9, distance: 3, general_signal: 1 },
                { sample_index: -1, distance: 3 }, { sample_index: 1.5, distance: 3, general_signal: 2 }] } },
            { tag: "duplicate samples", extra: { anomaly_details: [
                { sample_index: 3, distance: 5, general_signal: 1 }, { sample_index: 3, distance: 5, general_signal: 1 }] } },
            { tag: "keys from parsed text", extra: { anomaly_details: JSON.parse(
                '[{"__proto__": {"sample_index": 1}, "sample_index": 3, "distance": 2.5, "distance": 4}]') } },
            { tag: "odd row lists", extra: { source_rows: ["a", null, 7], time_labels: [1, null],
                                             parameter_signals: [null, [0, "1", 1]],
                                             anomaly_details: [{ sample_index: 0, distance: 3, general_signal: 1 },
                                                               { sample_index: 1, distance: 3, general_signal: 1 },
                                                               { sample_index: 2, distance: 3, general_signal: 1 }] } },
            { tag: "class limit not a number", extra: { class_limit: "2" } },
            { tag: "three thousand entries", extra: { anomaly_details: many } }
        ]
    }

    function test_anomaly_rows_as_before(data) {
        const result = fixture(data.extra)
        page.testResult = result
        const expected = referenceRows(result)
        compare(page.testAnomalyModel.count, expected.length)
        compare(rows(), expected)
        compare(page.selectedTestAnomalyDetail, expected.length > 0 ? 0 : -1)
    }

    function test_causes_data() {
        return [
            { tag: "class and parameters", entry: { sample_index: 0, distance: 5, general_signal: 1,
                                                    parameter_signals: [0, 1] },
              row: ["250", "Класс и параметры", "3"] },
            { tag: "flags from the result lists", entry: { sample_index: 3, distance: 5, general_signal: 1 },
              row: ["253", "Класс и параметры", "3"] },
            { tag: "own empty flags fall back", entry: { sample_index: 3, distance: 1, general_signal: 0,
                                                         parameter_signals: [] },
              row: ["253", "Параметры", "\u2013"] },
            { tag: "no source rows", noRows: true, entry: { sample_index: 2, distance: 2, general_signal: 1 },
              row: ["3", "Общий порог", "0"] },
            { tag: "general flag not a number", entry: { sample_index: 1, distance: 5, general_signal: "1" },
              row: ["251", "Параметры", "\u2013"] }
        ]
    }

    function test_causes(data) {
        const extra = { anomaly_details: [data.entry] }
        if (data.noRows)
            extra.source_rows = undefined
        page.testResult = fixture(extra)
        const row = page.testAnomalyModel.get(0)
        compare([row.pointNumber, row.causeText, row.excessText], data.row)
    }

    // Without a class limit: the summary, no exceedance rows, and the note
    // about saved counts.
    function test_no_class_limit() {
        page.testResult = fixture({ class_limit: undefined })
        compare(page.testAnomalyModel.count, 0)
        compare(page.selectedTestAnomalyDetail, -1)
        tryVerify(() => item("classifierResultSummary").visible)
        compare(item("classifierResultClassLimit").text, "Порог класса: \u2013")
        verify(item("classifierCountsOnly").visible)
        verify(!item("classifierNoProblems").visible)
        verify(!item("classifierSelectedRow").visible)
        verify(item("classifierValuesChartBox").visible, "the parameter charts stay")
        const context = RecordingContext.create()
        page.paintDistanceChart(context, 254, 134)
        compare(context.texts(), ["Нет данных для графика"])
    }

    function test_breakdown() {
        page.testResult = fixture({ anomaly_details: [
            { sample_index: 3, distance: 1.9, general_signal: 0, values: [7, 8], deviations: [0.5, Infinity],
              parameter_signals: [0, 1] }] })
        compare(page.selectedTestDetailValue("values", 0), 7, "the entry's own list")
        compare(page.selectedTestDetailValue("references", 1), 30, "the result's list at the sample")
        compare(page.selectedTestDetailValue("references", 5), undefined)
        compare(page.selectedTestDetailValue("unknown", 0), undefined)
        const repeater = page.testingSection.detailRows
        tryCompare(repeater, "count", 2)
        const second = repeater.itemAt(1)
        compare(findChild(second, "classifierDetailValue").text, "8")
        compare(findChild(second, "classifierDetailReference").text, "30")
        compare(findChild(second, "classifierDetailDeviation").text, "\u221e %")
        compare(findChild(second, "classifierDetailDeviation").color, page.applicationStyle.errorColor)
        compare(findChild(second, "classifierDetailLimit").text, "10 %")
        compare(findChild(second, "classifierDetailStatus").text, "Превышен")
        const first = repeater.itemAt(0)
        compare(findChild(first, "classifierDetailDeviation").text, "0.5")
        compare(findChild(first, "classifierDetailStatus").text, "Норма")
        compare(findChild(first, "classifierDetailStatus").color, page.applicationStyle.successColor)
    }

    function test_summary_and_per_parameter() {
        page.testResult = fixture({ problem_point_count: undefined })
        tryVerify(() => item("classifierResultSummary").visible)
        compare(item("classifierResultSource").text, "Объект: Насос\nФайл расчёта: /data/test.csv")
        compare(item("classifierResultTagLine").text, "Результат: После ремонта")
        compare(item("classifierResultVerdict").text, "Есть отклонения")
        compare(item("classifierResultVerdict").color, page.applicationStyle.errorColor)
        compare(item("classifierResultCount").text, "Всего точек: 4")
        compare(item("classifierResultProblems").text, "С отклонениями: \u2013")
        compare(item("classifierResultClassCount").color, page.applicationStyle.errorColor)
        compare(item("classifierResultClassLimit").text, "Порог класса: 2")
        const perParameter = page.testingSection.perParameterRows
        tryCompare(perParameter, "count", 2)
        compare(findChild(perParameter.itemAt(1), "classifierPerParameterLimit").text, "Порог: 10 %")
        compare(findChild(perParameter.itemAt(1), "classifierPerParameterMaximum").text, "Максимум: \u2013",
                "modelNumber of infinity")
        compare(findChild(perParameter.itemAt(1), "classifierPerParameterCount").text, "Превышений: 1")
        compare(findChild(perParameter.itemAt(0), "classifierPerParameterLimit").text, "Порог: 2")
        compare(page.deviationNumber(Infinity), "\u221e")
        compare(page.deviationNumber(-Infinity), "\u2013")
        compare(page.deviationNumber(0.25), "0.25")

        page.testResult = fixture({ stream_session_id: "s", cumulative_sample_count: 90, general_anomaly_count: 0,
                                    parameter_anomaly_counts: [0, 0], tag: "", node_name: "", test_file: "" })
        compare(item("classifierResultCount").text, "В пакете: 4; в сеансе: 90")
        compare(item("classifierResultVerdict").text, "Норма")
        compare(item("classifierResultTagLine").text, "Результат: без тега")
        compare(item("classifierResultSource").text, "Объект: Насос\nФайл расчёта: ")
        verify(item("classifierNoProblems").visible)
    }

    // An archived result without parameters or per-row lists.
    function test_summary_only_result() {
        page.testResult = { result_id: "old", sample_count: 9, class_limit: 1, general_anomaly_count: 2 }
        compare(page.resultParametersModel.count, 2, "the current parameter table")
        compare(page.resultParametersModel.get(1).parameterName, "Ток")
        tryVerify(() => item("classifierDistanceSummaryOnly").visible)
        verify(!item("classifierDistanceChartBox").visible)
        verify(item("classifierParameterSummaryOnly").visible)
        verify(!item("classifierValuesChartBox").visible)
        verify(item("classifierCountsOnly").visible)
        page.testResult = {}
        verify(!item("classifierResultSummary").visible, "nothing shown without rows")
    }

    // The charts of the selected parameter get its series, its threshold and
    // its flags.
    function test_chart_arguments() {
        page.testResult = fixture()
        page.testParameterIndex = 1
        compare(page.testingSection.valuesSeries, [10, 20, 30, 40])
        const values = RecordingContext.create()
        page.testingSection.valuesChart.paintRequested(values, 300, 200)
        const accent = String(Theme.accentColor)
        const success = String(page.applicationStyle.successColor)
        const strokes = values.paths.filter(path => path.kind === "stroke")
        compare(strokes.filter(path => path.strokeStyle === accent).length, 1, "the test values")
        compare(strokes.filter(path => path.strokeStyle === success).length, 1, "the model's nearest points")
        compare(values.opsOf("arc").filter(entry => entry.args[2] === 3).length, 1, "one exceedance dot")
        const deviation = RecordingContext.create()
        page.testingSection.deviationChart.paintRequested(deviation, 300, 200)
        const error = String(page.applicationStyle.errorColor)
        const limit = deviation.paths.filter(path => path.kind === "stroke" && path.strokeStyle === error
                                             && path.lineWidth === 2)
        compare(limit.length, 1, "the threshold of the selected parameter")
        const signals = RecordingContext.create()
        page.testingSection.signalChart.paintRequested(signals, 300, 100)
        compare(signals.paths.filter(path => path.strokeStyle === error).length, 1)
        const box = findChild(page, "classifierResultParameter")
        box.activated(0)
        compare(page.testParameterIndex, 0)
        compare(page.testingSection.deviationSeries, [0, 0, 0, 1])
        compare(item("classifierDeviationLimit").text, "Порог: 2")
    }

    // A real Context2D for the page's paint functions, over a white card
    // (the page lies under the test window's corner).
    Component {
        id: paintedComponent

        Rectangle {
            property alias canvas: paintedCanvas
            property var paintWith: null
            width: 300
            height: 160
            z: 10
            color: "white"

            Canvas {
                id: paintedCanvas
                property int paints: 0
                anchors.fill: parent
                onPaint: {
                    parent.paintWith(getContext("2d"), width, height)
                    ++paints
                }
            }
        }
    }

    // Long value labels on the page's distance and parameter charts draw
    // whole with the real font: the canvas's first columns keep the card's
    // white while the labels' ink lies left of the plot.
    function test_chart_labels_whole() {
        const values = [0.325666, 0.3256661, 0.325667, 0.325666]
        page.testResult = fixture({ distances: [186556, 139917, 150000, 120000], class_limit: 180000,
                                    parameter_values: [values, [10, 20, 30, 40]],
                                    parameter_references: [values, [10, 20, 30, 30]] })
        const painters = [
            ["distances", (context, width, height) => page.paintDistanceChart(context, width, height)],
            ["values", (context, width, height) => page.paintTestLineChart(
                 context, width, height, [{ values: page.testParameterSeries("parameter_values"), color: "#0000ff" },
                                          { values: page.testParameterSeries("parameter_references"),
                                            color: "#00aa00" }], undefined,
                 page.testParameterSeries("parameter_signals"), false)]
        ]
        for (const [name, paint] of painters) {
            const card = createTemporaryObject(paintedComponent, testCase, { paintWith: paint })
            tryVerify(() => card.canvas.paints > 0, 5000, name)
            let image = null
            let ink = 0
            tryVerify(() => {
                image = grabImage(card.canvas)
                ink = 0
                for (let x = 0; x < 40; ++x) {
                    for (let y = 0; y < card.height - 30; ++y)
                        ink += image.red(x, y) < 200 ? 1 : 0
                }
                return ink > 20
            }, 5000, name + ": the labels draw")
            for (let y = 0; y < card.height; ++y)
                compare(image.red(0, y) >= 200 && image.red(1, y) >= 200, true, name + ": nothing cut at row " + y)
        }
    }

    function test_markup_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        page.testResult = fixture({ tag: markup, test_file: "/data/" + markup, node_name: markup,
                                    time_labels: [markup, markup, markup, markup],
                                    parameters: [{ parameterName: markup, limitType: "absolute", limitText: "2" },
                                                 { parameterName: "Ток", limitType: "percent", limitText: "10" }] })
        tryVerify(() => item("classifierResultSummary").visible)
        for (const name of ["classifierResultTagLine", "classifierResultSource", "classifierSelectedTitle"]) {
            const label = item(name)
            compare(label.textFormat, Text.PlainText, name)
            verify(label.text.indexOf(markup) >= 0, name + ": " + label.text)
        }
        const list = page.testingSection.anomalyList
        tryCompare(list, "count", 2)
        const perParameter = page.testingSection.perParameterRows
        tryCompare(perParameter, "count", 2)
        testTools.waitForFrame(list)
        wait(300)
        compare(probe.connections, 0, "no request for the image")
    }
}
