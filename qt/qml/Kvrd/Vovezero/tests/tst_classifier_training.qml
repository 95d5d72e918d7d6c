import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The model creation section of the classifier page against
// FakeClassifierSession: reading a training CSV, mapping parameters to
// columns, the chart request, the training ranges, storing the source, the
// model build with its footer, the live capture block and markup in CSV
// headers; the look of the section in light and dark.
TestCase {
    id: testCase
    name: "ClassifierTraining"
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
        id: bareSessionComponent
        QtObject {}
    }

    Component {
        id: pageComponent
        ClassifierSettingsPage {
            width: 1200
            height: 760
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    readonly property var columns: [
        { index: 1, name: "VIB", numeric: true },
        { index: 2, name: "Cur", numeric: true },
        { index: 3, name: "note", numeric: false },
        { index: 4, name: "Temp", numeric: true }
    ]

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("CustomWorkspace")
        session = createTemporaryObject(sessionComponent, testCase)
        session.answers.replies.inspectClassifierCsv = file => csvReply({ filePath: String(file) })
        session.answers.replies.classifierCsvChart = (file, indexes) => chartReply(indexes)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        page = null
    }

    function csvReply(extra) {
        const reply = { success: true, filePath: "/data/learn.csv", delimiter: "точка с запятой", delimiterValue: ";",
                        timeColumn: "time", rowCount: 250, invalidRowCount: 0, truncated: false,
                        modifiedUtc: "2026-01-01T00:00:00.000Z", columns: testCase.columns }
        for (const key in extra || {})
            reply[key] = extra[key]
        return reply
    }

    function chartReply(indexes) {
        const series = indexes.map(index => ({ name: "column " + index, values: [index, index + 1, index] }))
        return { success: true, series: series, rows: [0, 124, 249], invalidValueCount: 0 }
    }

    function reply(settings) {
        return { success: true, nodeName: "Насос", pointName: "Опора 1", pointScript: "", pointScriptExists: false,
                 pointRequired: false, legacySettings: false, settings: settings }
    }

    // A page with the parameters `names`, loaded, on the model creation tab.
    function loadedPage(names, settings) {
        const stored = { quantity_params: names.length, name_params_arr: names }
        for (const key in settings || {})
            stored[key] = settings[key]
        session.answers.replies.classifierSettings = reply(stored)
        page = createTemporaryObject(pageComponent, testCase, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }) })
        verify(page)
        tryCompare(page.parametersModel, "count", names.length)
        tryCompare(page, "resettingModels", false)
        page.currentSection = 1
        return page
    }

    // A page with the parameters `names` and a newly chosen training CSV.
    function pageWithCsv(names, extra) {
        loadedPage(names)
        if (extra)
            session.answers.replies.inspectClassifierCsv = file => csvReply(extra)
        page.inspectCsv("file:///data/learn.csv")
        return page
    }

    function mapping() {
        const list = []
        for (let i = 0; i < page.columnMappingModel.count; ++i)
            list.push(page.columnMappingModel.get(i).columnName)
        return list
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    // Waits until the item and the layouts around it have taken their
    // places: a click computed from a place that a pending polish still
    // moves may press at one place and release at another.
    function settled(target) {
        for (let p = target; p; p = p.parent)
            waitForItemPolished(p, 5000)
    }

    // ---- reading

    function test_new_file() {
        loadedPage(["VIB", "Ток"], { classifier_model: { version: 2, sample_count: 12 } })
        page.testResult = { distances: [1] }
        page.trainingRangesText = "3-4"
        page.inspectCsv("file:///data/learn.csv")
        compare(session.answers.callsOf("inspectClassifierCsv").map(call => call.args[0]),
                ["file:///data/learn.csv"], "the URL text as chosen")
        compare(page.classifierModel, {})
        compare(page.testResult, {})
        compare(page.csvFilePath, "file:///data/learn.csv")
        compare(page.csvDelimiter, "точка с запятой")
        compare(page.csvDelimiterValue, ";")
        compare(page.csvTimeColumn, "time")
        compare(page.csvRowCount, 250)
        compare(page.csvColumnChoices, ["\u2013 Не выбрано \u2013", "VIB", "Cur", "note", "Temp"])
        compare(mapping(), ["VIB", "Cur"], "own name, then position")
        compare([page.trainingRangeStart, page.trainingRangeEnd], [0, 249])
        compare(page.trainingRangesText, "1-250")
        compare(page.csvMessage, "CSV прочитан. Проверьте сопоставление колонок и диапазон.")
        compare(page.csvMessageIsError, false)
        const chart = session.answers.callsOf("classifierCsvChart")
        compare(chart.length, 1)
        compare(chart[0].args, ["file:///data/learn.csv", [1, 2], 1200])
        compare(page.chartChoices, ["column 1", "column 2"])
        compare(item("classifierCsvMessage").text, page.csvMessage)
        verify(item("classifierCreationFooter").visible)
        verify(!item("classifierTrainingEmpty").visible)
    }

    // The stored source keeps the model, unless it is a model of another
    // version made from another state of the file.
    function test_stored_source_model_data() {
        return [
            { tag: "version 2, other time", model: { version: 2, sample_count: 5, source_modified_utc: "other" },
              kept: true },
            { tag: "version 1, same time", model: { version: 1, sample_count: 5,
                                                    source_modified_utc: "2026-01-01T00:00:00.000Z" }, kept: true },
            { tag: "version 1, no time", model: { version: 1, sample_count: 5 }, kept: true },
            { tag: "version 1, file without time", model: { version: 1, sample_count: 5, source_modified_utc: "x" },
              modified: "", kept: true },
            { tag: "version 1, other time", model: { version: 1, sample_count: 5, source_modified_utc: "other" },
              kept: false },
            { tag: "version text 2, other time", model: { version: "2", sample_count: 5, source_modified_utc: "other" },
              kept: false }
        ]
    }

    function test_stored_source_model(data) {
        if (data.modified !== undefined)
            session.answers.replies.inspectClassifierCsv = file => csvReply({ filePath: String(file),
                                                                              modifiedUtc: data.modified })
        loadedPage(["VIB"], { classifier_model: data.model, name_file_learnData: "/data/learn.csv",
                              classifier_training_columns: ["VIB"] })
        compare(page.csvFilePath, "/data/learn.csv")
        compare(page.classifierModel.sample_count === 5, data.kept)
        compare(page.csvMessageIsError, !data.kept)
        compare(page.csvMessage, data.kept ? "CSV прочитан. Проверьте сопоставление колонок и диапазон."
                                           : "Обучающий CSV изменён после создания модели. "
                                             + "Проверьте диапазон и создайте модель заново.")
    }

    function test_read_failure_data() {
        return [
            { tag: "error text", reply: { success: false, error: "Файл не найден: x.csv" },
              text: "Файл не найден: x.csv" },
            { tag: "no reply", reply: null, text: "Не удалось прочитать CSV-файл." },
            { tag: "success not true", reply: { success: "true", filePath: "/x.csv" },
              text: "Не удалось прочитать CSV-файл." }
        ]
    }

    // A failed read forgets the previous file but keeps the chosen name, so
    // the mapping area shows with no columns.
    function test_read_failure(data) {
        pageWithCsv(["VIB", "Ток"])
        compare(page.columnMappingModel.count, 2)
        session.answers.replies.inspectClassifierCsv = () => data.reply
        page.inspectCsv("file:///data/broken.csv")
        compare(page.csvFilePath, "file:///data/broken.csv")
        compare(page.csvMessage, data.text)
        compare(page.csvMessageIsError, true)
        compare(page.columnMappingModel.count, 0)
        compare(page.csvColumns, [])
        compare(page.csvColumnChoices, ["\u2013 Не выбрано \u2013"])
        compare(page.csvRowCount, 0)
        compare(page.chartSeries, [])
        compare(item("classifierTrainingFile").text, "file:///data/broken.csv")
        tryVerify(() => item("classifierMappingList").visible)
        compare(item("classifierMappingList").count, 0)
        compare(item("classifierCsvMessage").text, data.text)
        compare(item("classifierCsvMessage").color, page.applicationStyle.errorColor)
    }

    function test_read_unavailable() {
        loadedPage(["VIB"])
        page.session = createTemporaryObject(bareSessionComponent, testCase)
        page.inspectCsv("file:///data/learn.csv")
        compare(page.csvMessage, "Чтение CSV недоступно.")
        compare(page.csvMessageIsError, true)
    }

    function test_info_line_data() {
        const base = "Разделитель: точка с запятой    •    колонка времени: time    •    строк прочитано: 250"
        return [
            { tag: "plain", extra: {}, text: base },
            { tag: "skipped", extra: { invalidRowCount: 3 }, text: base + "    •    пропущено: 3" },
            { tag: "truncated", extra: { truncated: true }, text: base + "    •    файл прочитан не полностью" },
            { tag: "both", extra: { invalidRowCount: 1, truncated: true },
              text: base + "    •    пропущено: 1    •    файл прочитан не полностью" },
            { tag: "truncated not true", extra: { truncated: "yes" }, text: base }
        ]
    }

    function test_info_line(data) {
        pageWithCsv(["VIB"], data.extra)
        const info = item("classifierCsvInfo")
        compare(info.text, data.text)
        compare(info.textFormat, Text.PlainText)
    }

    // Saved columns are found without regard to case and kept as written;
    // a saved column the file lacks leaves the rebuilt choice.
    function test_saved_columns() {
        loadedPage(["A", "B", "C"], { name_file_learnData: "/data/learn.csv",
                                      classifier_training_columns: [" vib ", "gone", "TEMP", "extra"] })
        compare(mapping(), [" vib ", "Cur", "TEMP"])
        const list = item("classifierMappingList")
        tryCompare(list, "count", 3)
        // The rows are made by the list's next layout, after its count.
        tryVerify(() => list.itemAtIndex(0) !== null, 5000, "the first row is made")
        const box = findChild(list.itemAtIndex(0), "classifierMappingColumn")
        compare(box.currentIndex, 1, "the file's column is shown")
        compare(box.currentText, "VIB")
        compare(page.validateColumnMappings(), true, page.csvMessage)
        // A reload detaches the list for one turn while the rows are refilled.
        page.loadSettings()
        compare(list.model, null)
        wait(0)
        compare(list.model, page.columnMappingModel)
        compare(list.count, 3)
    }

    function test_slider_bounds_data() {
        return [
            { tag: "saved", start: 5, end: 90, span: [5, 90], text: "6-91" },
            { tag: "fractions floored", start: 2.7, end: 8.9, span: [2, 8], text: "3-9" },
            { tag: "beyond the file", start: 300, end: 400, span: [249, 249], text: "250-250" },
            { tag: "negative start", start: -1, end: 90, span: [0, 90], text: "1-91" },
            { tag: "end before start", start: 10, end: 5, span: [10, 249], text: "11-250" },
            { tag: "not numbers", start: "5", end: null, span: [0, 249], text: "1-250" },
            { tag: "infinite", start: 0, end: Infinity, span: [0, 249], text: "1-250" },
            { tag: "stored ranges win", start: 5, end: 90, ranges: [{ start: 0, end: 9 }, { start: 19, end: 29 }],
              span: [5, 90], text: "1-10; 20-30" }
        ]
    }

    function test_slider_bounds(data) {
        const settings = { name_file_learnData: "/data/learn.csv", classifier_training_columns: ["VIB"],
                           classifier_training_range_start: data.start, classifier_training_range_end: data.end }
        if (data.ranges)
            settings.classifier_training_ranges = data.ranges
        loadedPage(["VIB"], settings)
        compare([page.trainingRangeStart, page.trainingRangeEnd], data.span)
        compare(page.trainingRangesText, data.text)
        const slider = page.trainingSection.rangeSlider
        compare(slider.to, 249)
        compare([slider.first.value, slider.second.value], data.span)
        compare(item("classifierSliderText").text,
                "Участок ползунка: " + (data.span[0] + 1) + "–" + (data.span[1] + 1) + " из 250")
    }

    // ---- mapping

    function test_rebuild_fallbacks_data() {
        return [
            { tag: "renamed keeps its column", rename: "Скорость", columns: null, mapping: ["Temp", "Cur"] },
            { tag: "vanished column: own name", rename: "Cur", remove: "Temp", mapping: ["Cur", "Cur"] },
            { tag: "vanished column: position", rename: "Скорость", remove: "Temp", mapping: ["VIB", "Cur"] },
            { tag: "beyond the columns: none", rename: "Скорость", keep: ["Temp"], mapping: ["Temp", ""] }
        ]
    }

    // Row 0 mapped by the user to "Temp", then renamed in the general
    // settings; the rebuild keeps the choice, or falls back.
    function test_rebuild_fallbacks(data) {
        pageWithCsv(["VIB", "Ток"])
        page.trainingSection.chooseColumn(0, 4)
        compare(mapping(), ["Temp", "Cur"])
        page.generalSection.renameParameter(0, data.rename)
        compare(page.columnMappingModel.get(0).parameterName, data.rename)
        if (data.remove)
            page.csvColumns = testCase.columns.filter(column => column.name !== data.remove)
        if (data.keep)
            page.csvColumns = testCase.columns.filter(column => data.keep.indexOf(column.name) >= 0)
        page.rebuildColumnMappings()
        compare(mapping(), data.mapping)
    }

    function test_validation_data() {
        return [
            { tag: "no CSV", names: ["A"], prepare: p => p.clearCsvState(""),
              text: "Сначала выберите обучающий CSV-файл." },
            { tag: "parameters changed", names: ["A", "B"], prepare: p => p.columnMappingModel.remove(1),
              text: "Список параметров изменился. Обновите сопоставление." },
            { tag: "no column, first one named", names: ["A", "B", "C"], columns: ["VIB", "", ""],
              text: "Не выбрана колонка для параметра «B»." },
            { tag: "same column twice", names: ["A", "B"], columns: ["Cur", "Cur"],
              text: "Колонка «Cur» назначена нескольким параметрам." },
            { tag: "case apart, both numeric", names: ["A", "B"], columns: ["VIB", "vib"],
              text: "Данные готовы к следующему шагу – расчёту модели.", ok: true },
            { tag: "case apart, not numeric", names: ["A", "B"], columns: ["VIB", "NOTE"],
              text: "В колонке «NOTE» не найдены числовые значения." },
            { tag: "column not in the file", names: ["A"], columns: ["Давление"],
              text: "В колонке «Давление» не найдены числовые значения." },
            { tag: "empty before duplicate", names: ["A", "B", "C"], columns: ["", "VIB", "VIB"],
              text: "Не выбрана колонка для параметра «A»." },
            { tag: "duplicate before numeric", names: ["A", "B", "C"], columns: ["note", "VIB", "VIB"],
              text: "В колонке «note» не найдены числовые значения." }
        ]
    }

    function test_validation(data) {
        pageWithCsv(data.names)
        if (data.prepare)
            data.prepare(page)
        for (let i = 0; data.columns && i < data.columns.length; ++i)
            page.columnMappingModel.setProperty(i, "columnName", data.columns[i])
        compare(page.validateColumnMappings(), data.ok === true)
        compare(page.csvMessage, data.text)
        compare(page.csvMessageIsError, data.ok !== true)
    }

    // The chart is asked for only when every row has a column; a failure
    // empties it.
    function test_chart_requests() {
        pageWithCsv(["VIB", "Ток"])
        page.chartParameterIndex = 1
        compare(session.answers.callsOf("classifierCsvChart").length, 1)
        page.trainingSection.chooseColumn(1, 0)
        compare(page.columnMappingModel.get(1).columnName, "")
        compare(page.csvMessage, "Сопоставление изменено. Выполните проверку.")
        wait(0)
        compare(session.answers.callsOf("classifierCsvChart").length, 1, "a row without a column: no request")
        compare(page.chartChoices, ["column 1", "column 2"], "the chart keeps its data")
        page.trainingSection.chooseColumn(1, 4)
        wait(0)
        const calls = session.answers.callsOf("classifierCsvChart")
        compare(calls.length, 2)
        compare(calls[1].args[1], [1, 4], "the file indexes in parameter order")

        session.answers.replies.classifierCsvChart = { success: true, series: [{ name: "VIB", values: [1, 2] }],
                                                       rows: [0, 1], invalidValueCount: 7 }
        page.refreshChart()
        compare(page.chartParameterIndex, 0, "held inside the choices")
        compare(page.chartInvalidValueCount, 7)
        const invalid = item("classifierChartInvalid")
        tryVerify(() => invalid.visible)
        compare(invalid.text, "Пустых или нечисловых значений: 7")

        session.answers.replies.classifierCsvChart = { success: false, error: "Колонка 4 не найдена." }
        page.refreshChart()
        compare(page.chartSeries, [])
        compare(page.chartRows, [])
        compare(page.chartChoices, [])
        compare(page.csvMessage, "Колонка 4 не найдена.")
        compare(page.csvMessageIsError, true)
        session.answers.replies.classifierCsvChart = null
        page.refreshChart()
        compare(page.csvMessage, "Не удалось построить график.")
    }

    // ---- ranges and storing

    function test_save_source_ranges_data() {
        return [
            { tag: "empty field: whole file", text: "", ranges: [{ start: 0, end: 249 }] },
            { tag: "typed ranges", text: "1-10; 20-30", ranges: [{ start: 0, end: 9 }, { start: 19, end: 29 }] },
            { tag: "invalid text", text: "10-1", ranges: [{ start: -1, end: -1 }],
              reply: { success: false, error: "Проверьте обучающие диапазоны." },
              message: "Проверьте обучающие диапазоны." },
            { tag: "refused without text", text: "1-5", ranges: [{ start: 0, end: 4 }], reply: { success: false },
              message: "Ошибка сохранения." }
        ]
    }

    function test_save_source_ranges(data) {
        pageWithCsv(["VIB", "Ток"])
        page.trainingSection.chooseColumn(1, 4)
        page.sliderMoved("start", 9.6)
        page.sliderMoved("end", 19)
        page.trainingRangesText = data.text
        page.classifierModel = { sample_count: 3 }
        page.testResult = { distances: [1] }
        if (data.reply)
            session.answers.replies.saveClassifierTrainingSource = data.reply
        const ok = page.saveTrainingSource()
        compare(ok, !data.reply)
        const calls = session.answers.callsOf("saveClassifierTrainingSource")
        compare(calls.length, 1)
        compare(calls[0].args[0], page.selectedNode)
        compare(calls[0].args[1], { filePath: "file:///data/learn.csv", delimiter: ";", timeColumn: "time",
                                    columns: ["VIB", "Temp"], columnIndexes: [1, 4], rowCount: 250,
                                    rangeStart: 10, rangeEnd: 19, ranges: data.ranges })
        compare(page.csvMessage, data.message || "Источник обучающих данных сохранён в настройках объекта.")
        compare(page.csvMessageIsError, !ok)
        compare(page.classifierModel.sample_count === 3, !ok, "a stored source drops the model")
        compare(page.testResult.distances !== undefined, !ok)
    }

    function test_save_source_unavailable() {
        pageWithCsv(["VIB"])
        page.selectedNode = null
        compare(page.saveTrainingSource(), false)
        compare(page.csvMessage, "Сохранение источника модели недоступно.")
        compare(page.csvMessageIsError, true)
        compare(session.answers.callsOf("saveClassifierTrainingSource").length, 0)
    }

    function test_range_buttons_data() {
        return [
            { tag: "use slider span", button: "classifierUseSliderRange", before: "1-5", after: "11-21" },
            { tag: "add to text", button: "classifierAddSliderRange", before: "1-5", after: "1-5; 11-21" },
            { tag: "add to blank", button: "classifierAddSliderRange", before: "  ", after: "  11-21" },
            { tag: "add to empty", button: "classifierAddSliderRange", before: "", after: "11-21" },
            { tag: "all rows", button: "classifierAllRows", before: "1-5", after: "1-250" }
        ]
    }

    // The slider changes only the message; a range button writes the field.
    function test_range_buttons(data) {
        pageWithCsv(["VIB"])
        page.trainingRangesText = data.before
        page.classifierModel = { sample_count: 3 }
        page.csvMessageIsError = true
        page.sliderMoved("start", 10)
        page.sliderMoved("end", 20.4)
        compare([page.trainingRangeStart, page.trainingRangeEnd], [10, 20])
        compare(page.trainingRangesText, data.before, "the field waits for a button")
        compare(page.csvMessage, "Выберите: использовать этот участок или добавить его к диапазонам.")
        compare(page.csvMessageIsError, true, "the error flag is left alone")
        compare(page.classifierModel.sample_count, 3)
        const button = item(data.button)
        tryVerify(() => button.visible && button.width > 0)
        settled(button)
        mouseClick(button)
        compare(page.trainingRangesText, data.after)
        compare(item("classifierTrainingRanges").text, data.after)
        compare(page.csvMessage, "Диапазон изменён. Сохраните источник или создайте модель.")
        compare(page.csvMessageIsError, false)
        compare(page.classifierModel, {})
    }

    // A drag of the upper handle moves the bound by whole rows and leaves
    // the field; typing in the field marks the range pending and shows an
    // invalid text as invalid.
    function test_slider_drag_and_field() {
        pageWithCsv(["VIB"], { rowCount: 11 })
        const slider = page.trainingSection.rangeSlider
        tryVerify(() => slider.visible && slider.width > 100)
        testTools.waitForFrame(slider)
        const handle = slider.second.handle
        const y = handle.y + handle.height / 2
        const x = handle.x + handle.width / 2
        mousePress(slider, x, y)
        for (let step = 1; step <= 10; ++step)
            mouseMove(slider, x - step * slider.availableWidth / 20, y)
        mouseRelease(slider, x - slider.availableWidth / 2, y)
        tryVerify(() => page.trainingRangeEnd < 10, 20000)
        verify(page.trainingRangeEnd >= 3 && page.trainingRangeEnd <= 7, String(page.trainingRangeEnd))
        compare(page.trainingRangeEnd, Math.round(page.trainingRangeEnd))
        compare(page.trainingRangeStart, 0)
        compare(page.trainingRangesText, "1-11")
        compare(page.csvMessage, "Выберите: использовать этот участок или добавить его к диапазонам.")

        const field = page.trainingSection.rangesField
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        keyClick(Qt.Key_4)
        keyClick(Qt.Key_Minus)
        keyClick(Qt.Key_2)
        compare(page.trainingRangesText, "4-2")
        compare(page.trainingRanges, null)
        compare(field.invalidInput, true)
        compare(page.csvMessage, "Диапазон изменён. Сохраните источник или создайте модель.")
    }

    // ---- the model build

    function test_build_unmapped() {
        pageWithCsv(["VIB", "Ток", "Третий"], { columns: testCase.columns.slice(0, 2) })
        compare(mapping(), ["VIB", "Cur", ""])
        mouseClick(item("classifierBuildModel"))
        compare(page.csvMessage, "Не выбрана колонка для параметра «Третий».")
        compare(page.csvMessageIsError, true)
        compare(page.modelBuilding, false)
        compare(session.answers.callsOf("saveClassifierTrainingSource").length, 0)
        compare(session.answers.callsOf("build").length, 0)
    }

    function test_build_refused() {
        pageWithCsv(["VIB"])
        session.answers.replies.startClassifierModelBuild = { success: false,
                                                              error: "Дождитесь завершения проверки." }
        page.buildModel()
        compare(session.answers.callsOf("saveClassifierTrainingSource").length, 1, "the source is stored first")
        compare(session.answers.callsOf("startClassifierModelBuild").length, 1)
        compare(page.modelBuilding, false)
        compare(page.ownsModelBuild, false)
        compare(page.modelBuildSession, null)
        compare(page.csvMessage, "Дождитесь завершения проверки.")
        compare(page.csvMessageIsError, true)
        verify(item("classifierBuildModel").enabled)
    }

    SignalSpy {
        id: finishedSpy
        signalName: "classifierBuildFinished"
    }

    function test_build_outcome_data() {
        return [
            { tag: "success", response: { success: true, model: { version: 2, sample_count: 240,
                                                                  distance_average: 0.123456789,
                                                                  class_limit: 2.5 } },
              text: "Модель создана и сохранена (100 %).", error: false, progress: 100 },
            { tag: "cancelled", response: { success: false, cancelled: true, error: "Создание модели отменено." },
              text: "Создание модели отменено.", error: false, progress: 40 },
            { tag: "failed", response: { success: false, error: "Недостаточно строк для модели." },
              text: "Недостаточно строк для модели.", error: true, progress: 40 }
        ]
    }

    // An owned build: progress, the locked controls, the footer's cancel
    // (which keeps following), and the finish.
    function test_build_outcome(data) {
        pageWithCsv(["VIB"])
        session.answers.held.build = true
        mouseClick(item("classifierBuildModel"))
        page.testResult = { distances: [1] }
        compare(session.answers.callsOf("build").length, 1)
        compare(session.answers.lastRequest("build").args[0], page.selectedNode)
        compare(page.modelBuilding, true)
        compare(page.ownsModelBuild, true)
        compare(page.modelBuildSession, session)
        const message = item("classifierCsvMessage")
        compare(message.text, "Создание модели: 0 %")
        compare(message.font.weight, Font.DemiBold)
        session.classifierBuildProgress(40)
        compare(page.modelProgress, 40)
        compare(message.text, "Создание модели: 40 %")
        compare(item("classifierBuildProgress").value, 40)
        verify(item("classifierBuildProgress").visible)
        compare(item("classifierBuildModel").text, "Создание…")
        compare(item("classifierBuildModel").enabled, false)
        compare(item("classifierValidate").enabled, false)
        compare(item("classifierSaveSource").enabled, false)
        compare(page.trainingSection.workspace.interactive, false)
        const cancel = item("classifierCancelBuild")
        verify(cancel.visible)
        mouseClick(cancel)
        compare(session.answers.callsOf("cancelClassifierModelBuild").length, 1)
        compare(page.modelBuilding, true, "still followed until it ends")
        page.buildModel()
        compare(session.answers.callsOf("build").length, 1, "no second build")

        finishedSpy.target = session
        finishedSpy.clear()
        verify(session.answers.answer(session.answers.lastRequest("build").requestId, data.response))
        finishedSpy.wait(20000)
        compare(page.modelBuilding, false)
        compare(page.ownsModelBuild, false)
        compare(page.modelBuildSession, null)
        compare(page.modelProgress, data.progress)
        compare(page.csvMessage, data.text)
        compare(page.csvMessageIsError, data.error)
        compare(message.text, data.text)
        compare(message.color, data.error ? page.applicationStyle.errorColor
                                          : page.applicationStyle.secondaryTextColor)
        compare(page.trainingSection.workspace.interactive, true)
        verify(!cancel.visible)
        const summary = item("classifierModelSummary")
        // The workspace rebuilds its tree when it becomes interactive again.
        tryCompare(summary, "visible", data.tag === "success")
        if (data.tag === "success") {
            compare(page.testResult, {})
            compare(item("classifierModelSamples").text, "Точек: 240")
            compare(item("classifierModelDistance").text, "Среднее расстояние: 0.123457")
            compare(item("classifierModelLimit").text, "Порог класса: 2.5")
        } else {
            compare(page.testResult.distances, [1])
        }
        finishedSpy.target = null
    }

    // A build the page did not start moves nothing.
    function test_foreign_build() {
        pageWithCsv(["VIB"], {})
        page.classifierModel = { sample_count: 9 }
        session.classifierBuildProgress(60)
        compare(page.modelProgress, 0)
        session.classifierBuildFinished({ success: true, model: { sample_count: 1 } })
        compare(page.classifierModel.sample_count, 9)
        compare(page.modelBuilding, false)
        compare(page.csvMessage, "CSV прочитан. Проверьте сопоставление колонок и диапазон.")
    }

    function test_node_change_cancels_build() {
        pageWithCsv(["VIB"])
        session.answers.held.build = true
        page.buildModel()
        compare(page.modelBuilding, true)
        page.selectedNode = createTemporaryObject(nodeComponent, testCase, { name: "Вентилятор" })
        compare(session.answers.callsOf("cancelClassifierModelBuild").length, 1, "at once")
        compare(page.modelBuilding, false)
        compare(page.ownsModelBuild, false)
        tryCompare(page, "resettingModels", false)
        session.answers.replies.inspectClassifierCsv = null
        verify(session.answers.answer(session.answers.lastRequest("build").requestId,
                                      { success: true, model: { sample_count: 77 } }))
        finishedSpy.target = session
        finishedSpy.clear()
        finishedSpy.wait(20000)
        compare(page.classifierModel.sample_count === 77, false, "the late finish is ignored")
        compare(page.modelProgress === 100, false)
        finishedSpy.target = null
    }

    // ---- live capture

    function liveItem(row, name) {
        const list = page.trainingSection.liveSourceList
        tryVerify(() => list.count > row && list.itemAtIndex(row))
        return findChild(list.itemAtIndex(row), name)
    }

    function test_capture_defaults() {
        loadedPage(["VIB", "Ток", "Temp"])
        page.trainingSourceMode = 1
        session.recorder.receiving = true
        page.liveFileText = "file:///data/new.csv"
        compare(liveItem(2, "classifierLivePort").text, "2")
        const start = item("classifierLiveStart")
        verify(start.visible && start.enabled)
        // The block scrolls within its panel; the button is below the fold.
        start.clicked()
        const calls = session.answers.callsOf("captureStart")
        compare(calls.length, 1)
        compare(calls[0].args, ["file:///data/new.csv", ["VIB", "Ток", "Temp"],
                                [{ port: 0, metric: "value" }, { port: 1, metric: "value" },
                                 { port: 2, metric: "value" }], 0, 0, 1000])
        compare(page.csvMessage, "Запись обучающих векторов началась.")
        compare(page.csvMessageIsError, false)
    }

    // Edits through the rows' fields; rows the mapping lacks are added with
    // their defaults first.
    function test_capture_edits() {
        loadedPage(["VIB", "Ток", "Temp"])
        page.liveMappings.clear()
        page.liveMappings.append({ portText: "", metric: "value" })
        page.trainingSourceMode = 1
        session.recorder.receiving = true
        compare(liveItem(0, "classifierLivePort").text, "0", "an empty port shows 0")
        compare(liveItem(1, "classifierLivePort").text, "1", "a missing row shows its index")
        const port = liveItem(2, "classifierLivePort")
        port.text = "7"
        port.textEdited()
        compare(page.liveMappings.count, 3)
        compare(page.liveMappings.get(1).portText, "1")
        const metric = liveItem(0, "classifierLiveMetric")
        compare(metric.currentIndex, 0)
        metric.activated(3)
        liveItem(1, "classifierLiveMetric").activated(1)
        compare(liveItem(1, "classifierLiveMetric").currentIndex, 1)
        compare(liveItem(2, "classifierLivePort").text, "7")
        page.livePointsText = ""
        page.liveSecondsText = ""
        page.liveIntervalText = "5"
        session.answers.replies.captureStart = (file, names, sources, points, seconds, interval) =>
            interval < 10 ? { success: false, error: "Интервал векторов должен быть от 10 до 3600000 мс." }
                          : { success: true }
        page.startLiveCapture()
        const calls = session.answers.callsOf("captureStart")
        compare(calls.length, 1)
        compare(calls[0].args.slice(2), [[{ port: 0, metric: "maximum" }, { port: 1, metric: "rms" },
                                          { port: 7, metric: "value" }], 0, 0, 5], "empty limits sent as 0")
        compare(page.csvMessage, "Интервал векторов должен быть от 10 до 3600000 мс.")
        compare(page.csvMessageIsError, true)
        compare(session.classifierCapture.recording, false)
        verify(findChild(page, "classifierLiveInterval").text === "5")
    }

    function test_capture_without_live_values_data() {
        return [
            { tag: "not receiving", session: "fake" },
            { tag: "no recorder", session: "bare" }
        ]
    }

    function test_capture_without_live_values(data) {
        loadedPage(["VIB"])
        if (data.session === "bare")
            page.session = createTemporaryObject(bareSessionComponent, testCase)
        page.trainingSourceMode = 1
        page.startLiveCapture()
        compare(page.csvMessage, "Подключите прибор в рекордере и дождитесь живых данных.")
        compare(page.csvMessageIsError, true)
        compare(session.answers.callsOf("captureStart").length, 0)
        if (data.session === "bare")
            return
        // Beside the button while no training CSV is set; in the footer once
        // one is.
        const live = item("classifierLiveMessage")
        tryVerify(() => live.visible)
        compare(live.text, page.csvMessage)
        page.csvFilePath = "/data/learn.csv"
        verify(!live.visible)
        verify(item("classifierCreationFooter").visible)
        compare(item("classifierCsvMessage").text, page.csvMessage)
    }

    // The outcome of "Начать запись" stays in view while the block is laid
    // out again: the page narrows after the refusal showed, the texts above
    // it wrap and push it down. The user's own scroll ends that.
    function test_live_refusal_stays_in_view() {
        loadedPage(["СКЗ", "Пик"])
        page.trainingSourceMode = 1
        const start = item("classifierLiveStart")
        tryVerify(() => start.visible && start.width > 0)
        start.clicked()
        const message = item("classifierLiveMessage")
        const panel = item("classifierSourcePanel")
        const flick = panel.contentItem
        const end = () => message.mapToItem(panel.contentHolder, 0, message.height).y
        const inView = () => message.visible && end() > flick.contentY && end() <= flick.contentY + flick.height
        tryVerify(inView, 5000, "the refusal in view")
        const shownAt = end()
        page.width = 700
        tryVerify(() => end() > shownAt + 20, 5000, "the refusal pushed down by the wrapping texts")
        testTools.waitForFrame(page)
        tryVerify(inView, 5000, "the refusal in view after the block grew: ends at " + end() + ", view "
                  + flick.contentY + " + " + flick.height)
        flick.movementStarted()
        const scrolled = flick.contentY
        page.width = 1200
        testTools.waitForFrame(page)
        compare(flick.contentY <= scrolled, true, "no reveal after the user's scroll")
    }

    function test_started_message_ends_with_the_capture_data() {
        return [
            { tag: "ended by its limit", end: "limit" },
            { tag: "stopped by the button", end: "button" }
        ]
    }

    // The block shows what holds now: that the capture started only while
    // it records; once it has ended, its own status line says how.
    function test_started_message_ends_with_the_capture(data) {
        loadedPage(["VIB"])
        page.trainingSourceMode = 1
        session.recorder.receiving = true
        page.liveFileText = "/data/new.csv"
        const capture = session.classifierCapture
        const start = item("classifierLiveStart")
        tryVerify(() => start.visible && start.width > 0)
        start.clicked()
        const message = item("classifierLiveMessage")
        const status = item("classifierLiveStatus")
        capture.status = "Записано векторов: 0"
        tryVerify(() => message.visible)
        compare(message.text, "Запись обучающих векторов началась.")
        verify(status.visible)

        capture.count = 22
        capture.status = "Запись завершена. Векторов: 22."
        if (data.end === "limit") {
            capture.recording = false
        } else {
            const stop = item("classifierLiveStop")
            tryVerify(() => stop.visible && stop.width > 0)
            settled(stop)
            mouseClick(stop)
            compare(capture.recording, false)
        }
        tryVerify(() => !message.visible, 5000, message.text)
        verify(status.visible)
        compare(status.text, "Запись завершена. Векторов: 22.")

        // A later refusal of "Начать запись" shows beside the button.
        session.recorder.receiving = false
        start.clicked()
        tryVerify(() => message.visible)
        compare(message.text, "Подключите прибор в рекордере и дождитесь живых данных.")
        // A new capture: its start shows again.
        session.recorder.receiving = true
        page.liveFileText = "/data/second.csv"
        start.clicked()
        verify(capture.recording)
        tryCompare(message, "text", "Запись обучающих векторов началась.")
        verify(message.visible)
    }

    function test_capture_buttons() {
        loadedPage(["VIB"])
        page.trainingSourceMode = 1
        const capture = session.classifierCapture
        const start = item("classifierLiveStart")
        const stop = item("classifierLiveStop")
        const use = item("classifierLiveUse")
        const status = item("classifierLiveStatus")
        compare([start.enabled, stop.enabled, use.enabled], [true, false, false])
        capture.recording = true
        capture.status = "Записано векторов: 2"
        compare([start.enabled, stop.enabled, use.enabled], [false, true, false])
        compare(status.text, "Записано векторов: 2")
        tryVerify(() => stop.visible && stop.width > 0)
        mouseClick(stop)
        compare(session.answers.callsOf("captureStop").length, 1)
        compare(capture.recording, false)
        compare([start.enabled, stop.enabled, use.enabled], [true, false, false], "no rows")
        capture.count = 3
        capture.filePath = "/data/captured.csv"
        compare(use.enabled, true)
        page.classifierModel = { sample_count: 5 }
        page.testResult = { distances: [1] }
        // The section lays itself out again after these changes; the click
        // goes where the button then is.
        tryVerify(() => use.visible && use.width > 0)
        testTools.waitForFrame(use)
        mouseClick(use)
        compare(session.answers.callsOf("inspectClassifierCsv").map(call => call.args[0]), ["/data/captured.csv"])
        compare(page.csvFilePath, "/data/captured.csv")
        compare(page.classifierModel, {}, "read as a newly chosen file")
        compare(page.testResult, {})
        compare(page.trainingRangesText, "1-250")
        page.trainingSourceMode = 0
        verify(!item("classifierLiveBlock").visible)
        compare(page.trainingSection.liveSourceList.model, null, "no rows while hidden")
    }

    // ---- markup

    function test_markup_in_headers() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        pageWithCsv([markup], { timeColumn: markup, columns: [{ index: 1, name: markup, numeric: true }] })
        compare(mapping(), [markup])
        const list = item("classifierMappingList")
        tryCompare(list, "count", 1)
        tryVerify(() => list.itemAtIndex(0) !== null, 5000, "the row is made")
        const row = list.itemAtIndex(0)
        const name = findChild(row, "classifierMappingName")
        compare(name.text, markup)
        compare(name.textFormat, Text.PlainText)
        const box = findChild(row, "classifierMappingColumn")
        compare(box.currentText, markup)
        compare(item("classifierCsvInfo").textFormat, Text.PlainText)
        verify(item("classifierCsvInfo").text.indexOf(markup) > 0)
        page.validateColumnMappings()
        page.columnMappingModel.setProperty(0, "columnName", "")
        page.validateColumnMappings()
        compare(item("classifierCsvMessage").text, "Не выбрана колонка для параметра «" + markup + "».")
        compare(item("classifierCsvMessage").textFormat, Text.PlainText)
        testTools.waitForFrame(list)
        wait(300)
        compare(probe.connections, 0, "no request for the image")
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 1200
            height: 760
            visible: true
            color: Theme.backgroundColor
            title: "Classifier training"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, target, x, y) {
        const p = target.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    // The closest of the pixels in a short run around (x, y) to `color`.
    function nearest(window, target, x, y, color, vertical) {
        let best = 255
        for (let d = -3; d <= 3; ++d)
            best = Math.min(best, distance(pixelAt(window, target, vertical ? x : x + d, vertical ? y + d : y), color))
        return best
    }

    function blend(over, alpha, under) {
        const a = Qt.color(over), b = Qt.color(under)
        return Qt.rgba(a.r * alpha + b.r * (1 - alpha), a.g * alpha + b.g * (1 - alpha),
                       a.b * alpha + b.b * (1 - alpha), 1)
    }

    function test_look_training_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Section 1 with a loaded CSV, a slider span of the second half and a
    // model summary: the span frame, the shading before it, the summary box.
    function test_look_training(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        session.answers.replies.classifierCsvChart = () => {
            const values = []
            const rows = []
            for (let i = 0; i < 100; ++i) {
                values.push(5)
                rows.push(i)
            }
            return { success: true, series: [{ name: "VIB", values: values }], rows: rows, invalidValueCount: 0 }
        }
        session.answers.replies.classifierSettings = reply({
            quantity_params: 1, name_params_arr: ["VIB"], name_file_learnData: "/data/learn.csv",
            classifier_training_columns: ["VIB"], classifier_training_range_start: 50,
            classifier_training_range_end: 99,
            classifier_model: { version: 2, sample_count: 50, distance_average: 0.5, class_limit: 1.25 } })
        session.answers.replies.inspectClassifierCsv = file => csvReply({ filePath: String(file), rowCount: 100 })
        page = createTemporaryObject(pageComponent, window.content, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }),
            width: 1200, height: 760 })
        tryCompare(page, "csvRowCount", 100)
        page.currentSection = 1
        const chart = page.trainingChartCanvas
        const summary = findChild(page, "classifierModelSummary")
        tryVerify(() => chart.visible && chart.width > 100 && summary.visible && summary.width > 0)
        compare(page.trainingRangesText, "51-100")
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "classifier-training-" + data.mode + ".png"))

        const plotWidth = chart.width - 20
        const plotHeight = chart.height - 16
        const frameX = 10 + plotWidth * 50 / 99
        const frame = nearest(window, chart, frameX, 8 + plotHeight * 3 / 8, Theme.accentColor, false)
        verify(frame <= 48, "span frame " + frame)
        const box = String(page.applicationStyle.controlColor)
        const shaded = pixelAt(window, chart, 10 + plotWidth * 0.25, 8 + plotHeight * 3 / 8)
        const expected = blend(Qt.rgba(90 / 255, 105 / 255, 125 / 255, 1), 0.24, box)
        verify(distance(shaded, expected) <= 10, "shading " + shaded + " against " + expected)
        const typed = pixelAt(window, chart, 10 + plotWidth * 0.75, 8 + plotHeight * 3 / 8)
        verify(distance(typed, box) > 4, "the typed range is tinted " + typed)
        verify(distance(pixelAt(window, summary, 4, summary.height / 2), box) <= 8, "summary box")
        const slider = page.trainingSection.rangeSlider
        const span = pixelAt(window, slider, slider.leftPadding + slider.availableWidth * 0.75,
                             slider.topPadding + slider.availableHeight / 2)
        verify(distance(span, Theme.accentColor) <= 24, "slider span " + span)
        const footer = findChild(page, "classifierCreationFooter")
        verify(footer.visible)
        verify(distance(pixelAt(window, page.trainingSection, 6, page.trainingSection.height / 2), Theme.panelColor)
               <= 8, "section panel")
    }

    function test_look_live_refusal_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The live block after "Начать запись" without live data and without a
    // training CSV: the refusal under the buttons in the error colour.
    function test_look_live_refusal(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        session.answers.replies.classifierSettings = reply({ quantity_params: 2, name_params_arr: ["СКЗ", "Пик"] })
        page = createTemporaryObject(pageComponent, window.content, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }),
            width: 1200, height: 760 })
        tryCompare(page.parametersModel, "count", 2)
        tryCompare(page, "resettingModels", false)
        page.currentSection = 1
        page.trainingSourceMode = 1
        const start = item("classifierLiveStart")
        tryVerify(() => start.visible && start.width > 0)
        start.clicked()
        const message = item("classifierLiveMessage")
        tryVerify(() => message.visible && message.width > 0)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "classifier-live-refusal-" + data.mode + ".png"))
        let ink = 255
        for (let x = 0; x < Math.min(message.width, 240); ++x) {
            for (let y = 0; y < message.height; ++y)
                ink = Math.min(ink, distance(pixelAt(window, message, x, y), page.applicationStyle.errorColor))
        }
        verify(ink <= 40, "the refusal in the error colour " + ink)
        Theme.setThemeMode("light")
    }
}
