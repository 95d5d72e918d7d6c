import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The testing section of the classifier page against FakeClassifierSession:
// reading a test CSV and mapping its columns, validation, starting, following,
// stopping and abandoning a foreground test, the remaining-time text, opening
// a result in the main window, markup in file and column names; the look of
// the section in light and dark.
TestCase {
    id: testCase
    name: "ClassifierTesting"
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

    // A session that reads settings and CSV files but cannot run a test.
    Component {
        id: partialSessionComponent
        QtObject {
            property var settingsReply: ({})
            property var csvReply: ({})

            function classifierSettings(targetNode) {
                return settingsReply
            }

            function inspectClassifierCsv(file, previewOnly) {
                return csvReply
            }
        }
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
        { index: 1, name: "vib_test", numeric: true },
        { index: 2, name: "Cur", numeric: true },
        { index: 3, name: "note", numeric: false },
        { index: 4, name: "train_b", numeric: true },
        { index: 6, name: "Temp", numeric: true }
    ]

    SignalSpy {
        id: historySpy
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("CustomWorkspace")
        session = createTemporaryObject(sessionComponent, testCase)
        session.answers.replies.inspectClassifierCsv = (file, preview) => csvReply({ filePath: String(file) })
    }

    function cleanup() {
        Theme.setThemeMode("system")
        page = null
    }

    function csvReply(extra) {
        const reply = { success: true, filePath: "/data/test.csv", delimiter: ";", delimiterValue: ";",
                        timeColumn: "time", rowCount: 120, truncated: false,
                        modifiedUtc: "2026-02-01T00:00:00.000Z", columns: testCase.columns }
        for (const key in extra || {})
            reply[key] = extra[key]
        return reply
    }

    function settingsReply(settings) {
        return { success: true, nodeName: "Насос", pointName: "Опора 1", pointScript: "vib.js",
                 pointScriptExists: true, pointRequired: false, legacySettings: false, settings: settings }
    }

    function baseSettings(names, extra) {
        const settings = { quantity_params: names.length, name_params_arr: names,
                           classifier_model: { version: 2, sample_count: 40 } }
        for (const key in extra || {})
            settings[key] = extra[key]
        return settings
    }

    // A page with the parameters `names`, loaded, on the testing tab.
    function loadedPage(names, extra) {
        session.answers.replies.classifierSettings = settingsReply(baseSettings(names, extra))
        page = createTemporaryObject(pageComponent, testCase, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }) })
        verify(page)
        tryCompare(page.parametersModel, "count", names.length)
        tryCompare(page, "resettingModels", false)
        page.currentSection = 2
        return page
    }

    // A page with a test CSV read and every parameter mapped.
    function readyPage(names, extra) {
        loadedPage(names, extra)
        page.inspectTestCsv("file:///data/test.csv")
        return page
    }

    function mapping() {
        const list = []
        for (let i = 0; i < page.testMappingModel.count; ++i)
            list.push(page.testMappingModel.get(i).columnName)
        return list
    }

    // The control `name` in row `index` of the mapping grid, once the grid has
    // made that row: its count is the model's, and the rows of a model that
    // was reset are made again only on the view's next layout.
    function mappingControl(grid, index, name) {
        let found = null
        tryVerify(() => {
            const row = grid.itemAtIndex(index)
            found = row ? findChild(row, name) : null
            return found !== null
        }, 5000, "row " + index + " " + name)
        return found
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    // ---- reading and mapping

    // Saved file index first, then the stored training column (the one the
    // model was trained on, before a column of the parameter's own name),
    // then the own name, then the position.
    function test_mapping_order() {
        loadedPage(["A", "cur", "B", "D", "note"], {
            classifier_training_columns: ["x", "temp", "TRAIN_B", "z", "w"] })
        page.inspectTestCsv("file:///data/test.csv", [6, 1, 4, 99])
        compare(session.answers.callsOf("inspectClassifierCsv").slice(-1)[0].args,
                ["file:///data/test.csv", false])
        compare(mapping(), ["Temp", "vib_test", "train_b", "train_b", "note"])
        page.inspectTestCsv("file:///data/test.csv")
        compare(mapping(), ["vib_test", "Temp", "train_b", "train_b", "note"])
        compare(page.testColumnChoices, ["\u2013 Не выбрано \u2013", "vib_test", "Cur", "note", "train_b", "Temp"])
        compare(page.testDelimiterValue, ";")
        compare(page.testMessage, "Тестовый CSV прочитан. Проверьте сопоставление колонок.")
        const grid = page.testingSection.mappingGrid
        tryCompare(grid, "count", 5)
        const box = mappingControl(grid, 1, "classifierTestMappingColumn")
        compare(box.currentText, "Temp")
        compare(grid.cellWidth > 0, true)
    }

    // A model built on the page after the test CSV was read: each row takes
    // the column that the model was trained on for its parameter, but a row
    // chosen by hand, a row proposed with that same training column (its
    // saved column stays) and a row whose trained column the test CSV lacks
    // keep theirs.
    function test_new_model_proposes_its_columns_data() {
        return [
            { tag: "no model before", trained: undefined, saved: [], before: ["vib_test", "Cur"],
              retrain: ["Temp", "train_b"], after: ["Temp", "train_b"] },
            { tag: "columns changed", trained: ["Cur", "Temp"], saved: [2, 6], before: ["Cur", "Temp"],
              retrain: ["Temp", "Cur"], after: ["Temp", "Cur"] },
            { tag: "chosen by hand", trained: ["Cur", "Temp"], saved: [2, 6], hand: "vib_test",
              before: ["Cur", "vib_test"], retrain: ["Temp", "Cur"], after: ["Temp", "vib_test"] },
            { tag: "same columns", trained: ["Cur", "Temp"], saved: [1, 4], before: ["vib_test", "train_b"],
              retrain: ["Cur", "Temp"], after: ["vib_test", "train_b"] },
            { tag: "not in the test CSV", trained: ["Cur", "Temp"], saved: [2, 6], before: ["Cur", "Temp"],
              retrain: ["vib_test", "x_learn"], after: ["vib_test", "Temp"] }
        ]
    }

    function test_new_model_proposes_its_columns(data) {
        const learnColumns = testCase.columns.concat([{ index: 7, name: "x_learn", numeric: true }])
        session.answers.replies.inspectClassifierCsv = (file, preview) => csvReply(
            String(file).indexOf("learn") >= 0 ? { filePath: String(file), columns: learnColumns }
                                               : { filePath: String(file) })
        const settings = { name_file_learnData: "/data/learn.csv", name_file_testData: "/data/test.csv",
                           classifier_test_column_indexes: data.saved }
        if (data.trained !== undefined)
            settings.classifier_training_columns = data.trained
        loadedPage(["A", "B"], settings)
        compare(page.csvFilePath, "/data/learn.csv")
        if (data.hand)
            page.chooseTestColumn(1, page.testColumnChoices.indexOf(data.hand))
        compare(mapping(), data.before)

        for (let i = 0; i < data.retrain.length; ++i)
            page.trainingSection.chooseColumn(i, page.csvColumnChoices.indexOf(data.retrain[i]))
        session.answers.replies.build = { success: true, model: { version: 2, sample_count: 60 } }
        page.buildModel()
        tryCompare(page, "modelBuilding", false)
        compare(page.csvMessage, "Модель создана и сохранена (100 %).")
        compare(mapping(), data.after)
    }

    function test_read_variants_data() {
        return [
            { tag: "preview for the append mode", settings: { classifier_monitor_mode: "append" }, preview: true,
              extra: { truncated: true },
              text: "Прочитан фрагмент для сопоставления колонок. Мониторинг обработает завершённые строки пакетами." },
            { tag: "whole file", settings: {}, preview: false, extra: {},
              text: "Тестовый CSV прочитан. Проверьте сопоставление колонок." },
            { tag: "changed since the shown result", settings: {}, preview: false, extra: {},
              shown: "2025-12-01T00:00:00.000Z", cleared: true, error: true,
              text: "Тестовый CSV изменён после последней проверки. Запустите проверку заново." },
            { tag: "unchanged since the shown result", settings: {}, preview: false, extra: {},
              shown: "2026-02-01T00:00:00.000Z", cleared: false,
              text: "Тестовый CSV прочитан. Проверьте сопоставление колонок." },
            { tag: "file without time", settings: {}, preview: false, extra: { modifiedUtc: "" },
              shown: "2025-12-01T00:00:00.000Z", cleared: false,
              text: "Тестовый CSV прочитан. Проверьте сопоставление колонок." }
        ]
    }

    function test_read_variants(data) {
        session.answers.replies.inspectClassifierCsv = (file, preview) => csvReply(data.extra)
        loadedPage(["A"], data.settings)
        if (data.shown)
            page.testResult = { sample_count: 5, test_source_modified_utc: data.shown }
        page.inspectTestCsv("file:///data/test.csv")
        compare(session.answers.callsOf("inspectClassifierCsv").slice(-1)[0].args[1], data.preview)
        compare(page.testMessage, data.text)
        compare(page.testMessageIsError, data.error === true)
        if (data.shown)
            compare(page.testResult.sample_count === undefined, data.cleared)
    }

    function test_read_failure_data() {
        return [
            { tag: "error text", reply: { success: false, error: "Файл больше 64 МиБ." }, text: "Файл больше 64 МиБ." },
            { tag: "no reply", reply: null, text: "Не удалось прочитать тестовый CSV." }
        ]
    }

    // A failed read forgets the previous file but keeps the chosen name.
    function test_read_failure(data) {
        readyPage(["A", "B"])
        page.testResult = { sample_count: 4 }
        session.answers.replies.inspectClassifierCsv = () => data.reply
        page.inspectTestCsv("file:///data/broken.csv")
        compare(page.testFilePath, "file:///data/broken.csv")
        compare(page.testMessage, data.text)
        compare(page.testMessageIsError, true)
        compare(page.testMappingModel.count, 0)
        compare(page.testColumnChoices, ["\u2013 Не выбрано \u2013"])
        compare(page.testResult, {})
        compare(item("classifierTestMessage").text, data.text)
    }

    function test_test_validation_data() {
        return [
            { tag: "no CSV", names: ["A"], prepare: p => p.clearTestState(""),
              text: "Сначала выберите тестовый CSV-файл." },
            { tag: "parameters changed", names: ["A", "B"], prepare: p => p.testMappingModel.remove(1),
              text: "Список параметров изменился. Создайте модель заново." },
            { tag: "no column", names: ["A", "B"], columns: ["Cur", ""], text: "Не выбрана колонка для параметра «B»." },
            { tag: "column gone", names: ["A"], columns: ["Давление"],
              text: "Не выбрана колонка для параметра «A»." },
            { tag: "same column twice", names: ["A", "B"], columns: ["Cur", "Cur"],
              text: "Колонка «Cur» назначена нескольким параметрам." },
            { tag: "case apart passes", names: ["A", "B"], columns: ["Cur", "cur"], ok: true },
            { tag: "not numeric", names: ["A"], columns: ["NOTE"], text: "В колонке «NOTE» не найдены числовые значения." }
        ]
    }

    function test_test_validation(data) {
        readyPage(data.names)
        if (data.prepare)
            data.prepare(page)
        for (let i = 0; data.columns && i < data.columns.length; ++i)
            page.testMappingModel.setProperty(i, "columnName", data.columns[i])
        page.testMessage = "before"
        page.testMessageIsError = false
        compare(page.validateTestMappings(), data.ok === true)
        compare(page.testMessage, data.ok ? "before" : data.text, "success leaves the message")
        compare(page.testMessageIsError, data.ok !== true)
    }

    // ---- starting a test

    function test_run_refusals_data() {
        return [
            { tag: "no model", model: {}, text: "Сначала создайте модель во вкладке «Создание модели»." },
            { tag: "unmapped", unmap: true, text: "Не выбрана колонка для параметра «B»." },
            { tag: "refused", reply: { success: false, error: "Тег должен содержать от 1 до 128 символов." },
              text: "Тег должен содержать от 1 до 128 символов." },
            { tag: "refused without text", reply: { success: false }, text: "Не удалось запустить проверку." },
            { tag: "no reply", reply: null, text: "Не удалось запустить проверку." },
            { tag: "throws", reply: () => { throw new Error("Сбой вызова") }, text: "Сбой вызова" }
        ]
    }

    function test_run_refusals(data) {
        readyPage(["A", "B"])
        if (data.model)
            page.classifierModel = data.model
        if (data.unmap)
            page.testMappingModel.setProperty(1, "columnName", "")
        if (data.reply !== undefined)
            session.answers.replies.testClassifierModel = data.reply
        page.runModelTest()
        compare(page.testMessage, data.text)
        compare(page.testMessageIsError, true)
        compare(page.testRunning, false)
        compare(page.testRequestId, "")
        const called = session.answers.callsOf("testClassifierModel").length + session.answers.callsOf("test").length
        compare(called, data.reply !== undefined ? 1 : 0)
    }

    function test_run_unavailable() {
        const partial = createTemporaryObject(partialSessionComponent, testCase)
        partial.settingsReply = settingsReply(baseSettings(["A"]))
        partial.csvReply = csvReply({})
        page = createTemporaryObject(pageComponent, testCase, {
            session: partial, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }) })
        tryCompare(page.parametersModel, "count", 1)
        page.inspectTestCsv("file:///data/test.csv")
        compare(page.validateTestMappings(), true)
        page.runModelTest()
        compare(page.testMessage, "Проверка модели недоступна.")
        compare(page.testMessageIsError, true)
        compare(page.testRunning, false)
    }

    function test_run_arguments_data() {
        return [
            { tag: "empty ranges: whole file", text: "", ranges: [] },
            { tag: "ranges", text: "1-10; 20", ranges: [{ start: 0, end: 9 }, { start: 19, end: 19 }] },
            { tag: "invalid ranges", text: "x-1", ranges: [{ start: -1, end: -1 }] }
        ]
    }

    function test_run_arguments(data) {
        readyPage(["A", "Cur"])
        page.testMappingModel.setProperty(0, "columnName", "Temp")
        page.testRangesText = data.text
        page.resultTag = "После ремонта"
        session.answers.held.test = true
        page.testResult = { sample_count: 3 }
        mouseClick(item("classifierRunTest"))
        const request = session.answers.lastRequest("test")
        verify(request)
        compare(request.args, [page.selectedNode, "file:///data/test.csv", [6, 2], "После ремонта", ";", false,
                               data.ranges])
        compare(page.testRunning, true)
        compare(page.testRequestId, request.requestId)
        compare(page.testRequestSession, session)
        compare(page.testResult, {})
        compare(page.testMessage, "Подготовка данных…")
        compare(item("classifierRunTest").text, "Проверка…")
        compare(item("classifierRunTest").enabled, false)
        compare(item("classifierTestMessage").text, "", "no text while running")
        compare(page.sectionTabs.enabled, false)
        compare(page.testingSection.workspace.interactive, false)
        page.runModelTest()
        compare(session.answers.requestsOf("test").length, 1, "one test at a time")
    }

    SignalSpy {
        id: finishedSpy
        signalName: "classifierTestFinished"
    }

    function test_follow_and_finish_data() {
        return [
            { tag: "success", response: { success: true, result: { result_id: "r1", sample_count: 30 } },
              text: "Проверка завершена (100 %). Результат и графики сохранены. "
                    + "Нажмите «Открыть в главном окне» для просмотра без повторного расчёта.",
              error: false, progress: 100, history: 1 },
            { tag: "failed", response: { success: false, error: "Строка 7: не число." },
              text: "Строка 7: не число.", error: true, progress: 96, history: 0 },
            { tag: "failed without text", response: { success: false }, text: "Ошибка проверки модели.",
              error: true, progress: 96, history: 0 },
            { tag: "cancelled", response: { success: false, cancelled: true, error: "Отменено." },
              text: "Проверка остановлена. Результат этой проверки не сохранён.", error: false, progress: 96,
              history: 0 }
        ]
    }

    // Estimate and progress of the page's request, others ignored; the
    // finish by outcome.
    function test_follow_and_finish(data) {
        readyPage(["A"])
        session.answers.held.test = true
        page.runModelTest()
        const id = page.testRequestId
        verify(id.length > 0)
        session.classifierTestEstimate("other", 99)
        session.classifierTestProgress("other", 50)
        compare(page.testRemainingSeconds, -1)
        compare(page.testProgress, 0)
        session.classifierTestEstimate(id, 130)
        compare(page.testRemainingSeconds, 130)
        compare(page.remainingTimeText(), "Осталось примерно: 3 мин")
        const texts = []
        for (const percent of [5, 10, 94, 95, 96]) {
            session.classifierTestProgress(id, percent)
            texts.push(page.testProgress + ":" + page.testMessage)
        }
        compare(texts, ["5:Подготовка данных…", "10:Выполняется проверка модели…", "94:Выполняется проверка модели…",
                        "95:Сохранение предварительной проверки…", "96:Сохранение предварительной проверки…"])
        session.classifierTestFinished("other", { success: true, result: { result_id: "x", sample_count: 1 } })
        compare(page.testRunning, true, "another request's finish changes nothing")
        page.historyTagFilter = "Старый"
        const historyBefore = session.answers.callsOf("classifierTestHistory").length

        finishedSpy.target = session
        finishedSpy.clear()
        verify(session.answers.answer(id, data.response))
        finishedSpy.wait(20000)
        compare(page.testRunning, false)
        compare(page.testStopping, false)
        compare(page.testRequestId, "")
        compare(page.testRequestSession, null)
        compare(page.testMessage, data.text)
        compare(page.testMessageIsError, data.error)
        compare(page.testProgress, data.progress)
        compare(session.answers.callsOf("classifierTestHistory").length - historyBefore, data.history)
        compare(page.historyTagFilter, data.history ? "" : "Старый")
        compare(item("classifierOpenInMainWindow").visible, data.tag === "success")
        if (data.tag === "success")
            compare(page.testResult.result_id, "r1")
        finishedSpy.target = null
    }

    function test_stop_twice_one_cancel() {
        readyPage(["A"])
        session.answers.held.test = true
        page.runModelTest()
        const id = page.testRequestId
        session.classifierTestEstimate(id, 30)
        page.stopModelTest()
        page.stopModelTest()
        compare(session.answers.callsOf("cancelClassifierTest").map(call => call.args[0]), [id])
        compare(page.testStopping, true)
        compare(page.testMessage, "Остановка проверки…")
        compare(page.remainingTimeText(), "Ожидание безопасной остановки…")
        session.classifierTestEstimate(id, 5)
        session.classifierTestProgress(id, 70)
        compare(page.testRemainingSeconds, 30, "ignored while stopping")
        compare(page.testProgress, 0)
        compare(page.testRunning, true, "waits for the finish")
        verify(session.answers.answer(id, { success: false, cancelled: true, error: "" }))
        tryCompare(page, "testRunning", false)
        compare(page.testMessage, "Проверка остановлена. Результат этой проверки не сохранён.")
        page.stopModelTest()
        compare(session.answers.callsOf("cancelClassifierTest").length, 1, "nothing to stop")
    }

    function test_node_change_abandons() {
        readyPage(["A"])
        session.answers.held.test = true
        page.runModelTest()
        const id = page.testRequestId
        page.clearTestPreview()
        compare(page.testMessage, "Подготовка данных…", "the preview stays while running")
        page.selectedNode = createTemporaryObject(nodeComponent, testCase, { name: "Вентилятор" })
        compare(session.answers.callsOf("cancelClassifierTest").map(call => call.args[0]), [id])
        compare(page.testRunning, false)
        compare(page.testMessage, "Проверка отменена.")
        tryCompare(page, "resettingModels", false)
        session.classifierTestProgress(id, 50)
        compare(page.testProgress, 0)
        finishedSpy.target = session
        finishedSpy.clear()
        verify(session.answers.answer(id, { success: true, result: { result_id: "late", sample_count: 9 } }))
        finishedSpy.wait(20000)
        compare(page.testResult.result_id === "late", false, "the late finish is ignored")
        finishedSpy.target = null
    }

    function test_clear_preview() {
        readyPage(["A"])
        page.testResult = { sample_count: 3 }
        page.testProgress = 100
        page.testRemainingSeconds = 12
        page.clearTestPreview()
        compare(page.testResult, {})
        compare(page.testMessage, "")
        compare(page.testProgress, 0)
        compare(page.testRemainingSeconds, -1)
    }

    function test_remaining_time_data() {
        return [
            { tag: "no estimate", seconds: -1, text: "Оценка времени…" },
            { tag: "59 s", seconds: 59, text: "Осталось примерно: меньше минуты" },
            { tag: "61 s", seconds: 61, text: "Осталось примерно: 2 мин" },
            { tag: "3540 s", seconds: 3540, text: "Осталось примерно: 59 мин" },
            { tag: "3600 s", seconds: 3600, text: "Осталось примерно: 1 ч 0 мин" },
            { tag: "7300 s", seconds: 7300, text: "Осталось примерно: 2 ч 2 мин" },
            { tag: "saving", seconds: 7300, progress: 95, text: "Сохранение предварительной проверки…" },
            { tag: "stopping", seconds: 7300, progress: 95, stopping: true, text: "Ожидание безопасной остановки…" }
        ]
    }

    function test_remaining_time(data) {
        loadedPage(["A"])
        page.testRemainingSeconds = data.seconds
        page.testProgress = data.progress || 0
        page.testStopping = data.stopping === true
        compare(page.remainingTimeText(), data.text)
    }

    // ---- results in the main window

    SignalSpy {
        id: openSpy
        signalName: "openResultRequested"
    }

    function test_open_in_main_window() {
        readyPage(["A"])
        openSpy.target = page
        page.testResult = { result_id: "r7", sample_count: 3 }
        session.answers.replies.loadClassifierTestResult = (node, id) => ({ success: true,
                                                                          result: { result_id: id, reloaded: true } })
        const button = item("classifierOpenInMainWindow")
        tryVerify(() => button.visible)
        page.testRunning = true
        verify(!button.visible)
        page.openResultInMainWindow()
        compare(openSpy.count, 0, "refused while running")
        page.testRunning = false
        mouseClick(button)
        compare(openSpy.count, 1)
        compare(openSpy.signalArguments[0][0], { result_id: "r7", reloaded: true })
        session.answers.replies.loadClassifierTestResult = { success: false, error: "Результат удалён." }
        page.openResultInMainWindow()
        compare(openSpy.count, 1)
        compare(page.historyMessage, "Результат удалён.")
        compare(page.testMessage, "Результат удалён.")
        compare(page.testMessageIsError, true)
        page.showSavedResult("r8")
        compare(page.historyMessage, "Результат удалён.")
        session.answers.replies.loadClassifierTestResult = { success: true, result: { result_id: "r8" } }
        page.showSavedResult("r8")
        compare(page.testResult.result_id, "r8")
        compare(page.historyMessage, "Открыта сохранённая предварительная проверка.")
        openSpy.target = null
    }

    // ---- section texts and markup

    function test_script_line_data() {
        return [
            { tag: "point and script", extra: {}, text: "Точка: Опора 1 · скрипт: vib.js", warning: false },
            { tag: "no script", extra: { pointScript: "", pointScriptExists: false },
              text: "Точка: Опора 1 · скрипт: не назначен", warning: true },
            { tag: "no point", extra: { pointName: "", pointScriptExists: false },
              text: "Точка для обычного расчёта не определена.", warning: true },
            { tag: "point required", extra: { pointRequired: true },
              text: "Для обычного расчёта выберите конкретную точку в дереве.", warning: false }
        ]
    }

    function test_script_line(data) {
        const answer = settingsReply(baseSettings(["A"]))
        for (const key in data.extra)
            answer[key] = data.extra[key]
        session.answers.replies.classifierSettings = answer
        page = createTemporaryObject(pageComponent, testCase, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }) })
        tryCompare(page.parametersModel, "count", 1)
        const line = item("classifierScriptLine")
        compare(line.text, data.text)
        compare(line.color, data.warning ? page.applicationStyle.warningColor : page.applicationStyle.textColor)
        compare(item("classifierScriptBox").border.color, data.warning ? page.applicationStyle.warningColor
                                                                        : page.applicationStyle.subtleBorderColor)
    }

    function test_markup_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        session.answers.replies.inspectClassifierCsv = () => csvReply({
            filePath: "/data/" + markup + ".csv", columns: [{ index: 1, name: markup, numeric: true }] })
        loadedPage([markup])
        page.inspectTestCsv("file:///data/x.csv")
        page.resultTag = markup
        const grid = page.testingSection.mappingGrid
        tryCompare(grid, "count", 1)
        const name = mappingControl(grid, 0, "classifierTestMappingName")
        compare(name.text, markup)
        compare(name.textFormat, Text.PlainText)
        compare(mappingControl(grid, 0, "classifierTestMappingColumn").currentText, markup)
        compare(item("classifierTestFile").text, "/data/" + markup + ".csv")
        compare(item("classifierResultTag").text, markup)
        page.testMappingModel.setProperty(0, "columnName", "")
        page.validateTestMappings()
        compare(item("classifierTestMessage").textFormat, Text.PlainText)
        compare(item("classifierTestMessage").text, "Не выбрана колонка для параметра «" + markup + "».")
        testTools.waitForFrame(grid)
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
            title: "Classifier testing"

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

    function test_look_testing_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The section with a point whose script is missing (warning frame), a
    // mapped test CSV and a distance chart.
    function test_look_testing(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        const answer = settingsReply(baseSettings(["Виброскорость", "Ток фазы A", "Температура"],
                                                  { classifier_monitor_file: "/data/test.csv" }))
        answer.pointScriptExists = false
        session.answers.replies.classifierSettings = answer
        page = createTemporaryObject(pageComponent, window.content, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }),
            width: 1200, height: 760 })
        tryCompare(page.testMappingModel, "count", 3)
        page.testResult = { sample_count: 4, distances: [1, 1, 1, 1], general_signals: [0, 0, 0, 0], class_limit: 2 }
        page.testMessage = "Тестовый CSV прочитан. Проверьте сопоставление колонок."
        page.currentSection = 2
        const box = findChild(page, "classifierScriptBox")
        const chart = page.distanceChartCanvas
        tryVerify(() => box.visible && box.width > 0 && chart.visible && chart.width > 100)
        // The run button turns enabled as the mapping arrives, and its fill
        // fades from the disabled colour: the grab waits for the fade's end.
        const run = findChild(page, "classifierRunTest")
        tryVerify(() => run.enabled && Qt.colorEqual(run.background.color, run.actionColor))
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "classifier-testing-" + data.mode + ".png"))
        let frame = 255
        for (let y = -2; y <= 3; ++y)
            frame = Math.min(frame, distance(pixelAt(window, box, box.width / 2, y), page.applicationStyle.warningColor))
        verify(frame <= 40, "the warning frame " + frame)
        verify(distance(pixelAt(window, box, box.width - 6, box.height / 2), page.applicationStyle.controlColor) <= 8,
               "the box surface")
        verify(distance(pixelAt(window, run, 6, run.height / 2), run.applicationStyle.primaryActionColor) <= 24,
               "the accent run button " + pixelAt(window, run, 6, run.height / 2))

        // A result with two exceedance rows, the second selected, scrolled to
        // the values chart and the list.
        page.testResult = {
            result_id: "r1", tag: "После ремонта", created_utc: "2026-03-10T08:00:00.000Z", sample_count: 8,
            problem_point_count: 2, general_anomaly_count: 1, class_limit: 2,
            parameters: [{ parameterName: "Виброскорость", limitType: "absolute", limitText: "1" }],
            parameter_anomaly_counts: [1], parameter_max_deviations: [2],
            distances: [1, 3, 1, 1, 1.5, 1, 1, 1], general_signals: [0, 1, 0, 0, 0, 0, 0, 0],
            time_labels: ["t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"],
            parameter_values: [[1, 1, 1, 1, 3, 1, 1, 1]], parameter_references: [[1, 1, 1, 1, 1, 1, 1, 1]],
            parameter_deviations: [[0, 0, 0, 0, 2, 0, 0, 0]], parameter_signals: [[0, 0, 0, 0, 1, 0, 0, 0]],
            anomaly_details: [{ sample_index: 1, distance: 3, general_signal: 1 },
                              { sample_index: 4, distance: 1.5, general_signal: 0 }] }
        page.selectedTestAnomalyDetail = 1
        const panel = findChild(page, "classifierResultPanel")
        const list = page.testingSection.anomalyList
        const values = page.testingSection.valuesChart
        tryVerify(() => list.visible && list.count === 2 && values.visible && values.width > 100)
        const flick = panel.contentItem
        flick.contentY = Math.max(0, values.mapToItem(panel.contentHolder, 0, 0).y - 10)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "classifier-results-" + data.mode + ".png"))
        const canvas = values.canvas
        const plotWidth = canvas.width - 68
        const plotHeight = canvas.height - 34
        const dotX = 58 + plotWidth * 4 / 7
        const dotY = 10 + plotHeight * (3.12 - 3) / 2.24
        let dot = 255
        for (let dy = -1; dy <= 1; ++dy)
            dot = Math.min(dot, distance(pixelAt(window, canvas, dotX, dotY + dy), page.applicationStyle.errorColor))
        verify(dot <= 48, "the exceedance mark " + dot)

        flick.contentY = Math.max(0, list.mapToItem(panel.contentHolder, 0, 0).y - 10)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "classifier-results-list-" + data.mode + ".png"))
        const selected = list.itemAtIndex(1)
        verify(distance(pixelAt(window, selected, selected.width - 3, selected.height / 2),
                        page.applicationStyle.selectedColor) <= 8, "the selected row")
        const other = list.itemAtIndex(0)
        verify(distance(pixelAt(window, other, other.width - 3, other.height / 2),
                        page.applicationStyle.selectedColor) > 8, "the other row is not filled")
    }

    function test_look_long_labels_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A result of six-digit distances and eight-character values: the
    // distance and values charts show every value label whole, left of the
    // plot, and the canvas's first columns keep the box's surface.
    function test_look_long_labels(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        session.answers.replies.classifierSettings = settingsReply(baseSettings(["СКЗ"]))
        page = createTemporaryObject(pageComponent, window.content, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }),
            width: 1200, height: 760 })
        tryCompare(page, "resettingModels", false)
        const values = [0.325666, 0.3256661, 0.325667, 0.325666, 0.3256665, 0.325667]
        page.testResult = {
            result_id: "r2", tag: "Метки", created_utc: "2026-03-10T08:00:00.000Z", sample_count: 6,
            problem_point_count: 0, general_anomaly_count: 0, class_limit: 180000,
            parameters: [{ parameterName: "СКЗ", limitType: "absolute", limitText: "1" }],
            parameter_anomaly_counts: [0], parameter_max_deviations: [0],
            distances: [186556, 139917, 150000, 120000, 160000, 171000], general_signals: [0, 0, 0, 0, 0, 0],
            parameter_values: [values], parameter_references: [values],
            parameter_deviations: [[0, 0, 0, 0, 0, 0]], parameter_signals: [[0, 0, 0, 0, 0, 0]] }
        page.currentSection = 2
        const distances = page.distanceChartCanvas
        const valuesBox = page.testingSection.valuesChart
        tryVerify(() => distances.visible && distances.width > 100 && valuesBox.visible && valuesBox.width > 100)
        const panel = findChild(page, "classifierResultPanel")
        const flick = panel.contentItem
        flick.contentY = Math.max(0, distances.mapToItem(panel.contentHolder, 0, 0).y - 10)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "classifier-long-labels-" + data.mode + ".png"))
        const surface = page.applicationStyle.controlColor
        for (let y = 2; y < Math.min(distances.height, panel.height - 20); y += 2)
            verify(distance(pixelAt(window, distances, 0, y), surface) <= 12, "nothing cut at row " + y)

        flick.contentY = Math.max(0, valuesBox.mapToItem(panel.contentHolder, 0, 0).y - 10)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "classifier-long-labels-values-" + data.mode + ".png"))
        const canvas = valuesBox.canvas
        for (let y = 2; y < canvas.height; y += 2)
            verify(distance(pixelAt(window, canvas, 0, y), surface) <= 12, "values: nothing cut at row " + y)
        Theme.setThemeMode("light")
    }
}
