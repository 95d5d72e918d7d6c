import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/recording_context.js" as RecordingContext

// The classifier page against FakeClassifierSession: loading, clearing and
// saving the parameter table, the row operations and the model-reset guard,
// the display modes, node, session and project changes, the page's two charts
// and markup in names.
TestCase {
    id: testCase
    name: "ClassifierPage"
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

    // The page as the object settings window holds it: in a window body,
    // whose texts take the body font of the interface scale.
    Component {
        id: bodyPageComponent

        Item {
            readonly property alias page: bodyPage

            width: 1100
            height: 660

            WindowBodyContent {
                ClassifierSettingsPage {
                    id: bodyPage

                    anchors.fill: parent
                }
            }
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    function init() {
        failOnWarning(/.?/)
        session = createTemporaryObject(sessionComponent, testCase)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        page = null
    }

    function node(name) {
        return createTemporaryObject(nodeComponent, testCase, { name: name === undefined ? "Насос" : name })
    }

    function reply(settings, extra) {
        const answer = { success: true, nodeName: "Насос", pointName: "Опора 1", pointScript: "vib.js",
                         pointScriptExists: true, pointRequired: false, legacySettings: false, settings: settings }
        for (const key in extra || {})
            answer[key] = extra[key]
        return answer
    }

    // A page on the session and a node, after its first load and guard turn.
    function loadedPage(settings, extra, properties) {
        if (settings !== undefined)
            session.answers.replies.classifierSettings = reply(settings, extra)
        const values = { session: session, selectedNode: node() }
        for (const key in properties || {})
            values[key] = properties[key]
        page = createTemporaryObject(pageComponent, testCase, values)
        verify(page)
        tryVerify(() => session.answers.callsOf("classifierSettings").length > 0
                  || page.message.length > 0 || page.chartsOnly || page.resultsOnly)
        tryCompare(page, "resettingModels", false)
        return page
    }

    function rows() {
        const list = []
        for (let i = 0; i < page.parametersModel.count; ++i) {
            const row = page.parametersModel.get(i)
            list.push({ parameterName: row.parameterName, weightText: row.weightText, limitType: row.limitType,
                        limitText: row.limitText })
        }
        return list
    }

    function column(name) {
        return rows().map(row => row[name])
    }

    // ---- loading

    function test_parameter_count_data() {
        const names = ["A", "B", "C"]
        return [
            { tag: "count 0", settings: { quantity_params: 0, name_params_arr: names, weights: [0.5, 0.25] },
              count: 3, weights: ["0.5", "0.25", "1"], limits: ["0", "0", "0"] },
            { tag: "count absent", settings: { name_params_arr: names, weights: [0.5, 0.25] },
              count: 3, weights: ["0.5", "0.25", "1"], limits: ["0", "0", "0"] },
            { tag: "count not a number", settings: { quantity_params: "x", name_params_arr: names,
                                                     weights: [0.5, 0.25] },
              count: 3, weights: ["0.5", "0.25", "1"], limits: ["0", "0", "0"] },
            { tag: "longest list wins", settings: { weights: [1, 1], deviation_limits: [1, 2, 3, 4] },
              count: 4, weights: ["1", "1", "1", "1"], limits: ["1", "2", "3", "4"] },
            { tag: "count over names", settings: { quantity_params: 2, name_params_arr: names },
              count: 2, weights: ["1", "1"], limits: ["0", "0"] },
            { tag: "fractional count", settings: { quantity_params: 2.7 }, count: 2, weights: ["1", "1"],
              limits: ["0", "0"] },
            { tag: "nothing stored", settings: {}, count: 1, weights: ["1"], limits: ["0"] },
            { tag: "no settings key", settings: undefined, count: 1, weights: ["1"], limits: ["0"] },
            { tag: "count 300", settings: { quantity_params: 300 }, count: 128 },
            { tag: "full plain numbers", settings: { quantity_params: 2, weights: [1e-7, 0.123456789],
                                                     deviation_limits: [25000000, 1.5e-7] },
              count: 2, weights: ["0.0000001", "0.123456789"], limits: ["25000000", "0.00000015"] }
        ]
    }

    function test_parameter_count(data) {
        session.answers.replies.classifierSettings = reply(data.settings)
        loadedPage()
        compare(page.parametersModel.count, data.count)
        if (data.weights) {
            compare(column("weightText"), data.weights)
            compare(column("limitText"), data.limits)
        }
        const names = column("parameterName")
        const stored = data.settings && data.settings.name_params_arr ? data.settings.name_params_arr : []
        for (let i = 0; i < names.length; ++i)
            compare(names[i], i < stored.length ? stored[i] : "Параметр " + (i + 1))
        compare(page.message, "Настройки объекта «Насос» загружены.")
        compare(page.messageIsError, false)
        if (data.count === 128) {
            page.addParameter()
            compare(page.parametersModel.count, 128, "no row beyond the limit")
            compare(page.generalSection.addButton.enabled, false)
        }
    }

    function test_threshold_types_data() {
        return [
            { tag: "legacy: count without types", settings: { quantity_params: 2, deviation_limits: [5, 10] },
              types: ["percent", "percent"], legacy: true },
            { tag: "no count: missing types absolute", settings: { name_params_arr: ["A", "B"],
                                                                   deviation_limit_types: ["ABSOLUTE"] },
              types: ["absolute", "absolute"], legacy: false },
            { tag: "count: missing type percent", settings: { quantity_params: 2, deviation_limit_types: ["absolute"] },
              types: ["absolute", "percent"], legacy: false },
            { tag: "capitals and unknown", settings: { quantity_params: 3,
                                                       deviation_limit_types: ["ABSOLUTE", "Percent", "foo"] },
              types: ["absolute", "percent", "percent"], legacy: false },
            { tag: "no count, no types", settings: { name_params_arr: ["A"] }, types: ["absolute"], legacy: false }
        ]
    }

    function test_threshold_types(data) {
        loadedPage(data.settings)
        compare(column("limitType"), data.types)
        compare(page.legacyThresholdTypes, data.legacy)
        compare(findChild(page, "classifierLegacyTypesNote").visible, data.legacy)
    }

    function test_coefficient_and_switches_data() {
        return [
            { tag: "zero", settings: { class_limit_coef: 0 }, text: "1", weights: true, general: true },
            { tag: "negative", settings: { class_limit_coef: -2 }, text: "1", weights: true, general: true },
            { tag: "absent", settings: {}, text: "1", weights: true, general: true },
            { tag: "fraction", settings: { class_limit_coef: 2.5, classifier_use_weights: false },
              text: "2.5", weights: false, general: true },
            { tag: "small", settings: { class_limit_coef: 0.000001, classifier_use_general_threshold: false },
              text: "0.000001", weights: true, general: false },
            { tag: "switches not false", settings: { classifier_use_weights: 0,
                                                     classifier_use_general_threshold: null },
              text: "1", weights: true, general: true }
        ]
    }

    function test_coefficient_and_switches(data) {
        loadedPage(data.settings)
        compare(page.generalSection.coefficientText, data.text)
        compare(page.useWeights, data.weights)
        compare(page.useGeneralThreshold, data.general)
    }

    // Every stored key of the other sections reaches their state.
    function test_section_fields() {
        const settings = {
            quantity_params: 2, name_params_arr: ["Вибрация", "Ток"],
            classifier_model: { version: 2, sample_count: 40 },
            classifier_training_columns: ["vib", "cur"],
            name_file_learnData: "/data/learn.csv",
            classifier_training_range_start: 5, classifier_training_range_end: 90,
            classifier_training_ranges: [{ start: 0, end: 99 }, { start: 249, end: 349 }],
            name_file_testData: "/data/old-test.csv",
            classifier_monitor_file: "/data/test.csv",
            classifier_test_column_indexes: [4, 5],
            classifier_test_ranges: [{ start: 4, end: 4 }],
            classifier_enabled: true, classifier_script: "apply.js",
            classifier_result_paths: ["/rms", ""],
            classifier_monitor: true, classifier_monitor_tag: "Мониторинг", classifier_monitor_mode: "append",
            classifier_results_directory: "/archive"
        }
        session.answers.replies.inspectClassifierCsv = file => ({
            success: true, filePath: file, rowCount: 100,
            columns: [{ index: 1, name: "VIB", numeric: true }, { index: 2, name: "cur", numeric: true },
                      { index: 4, name: "d4", numeric: true }, { index: 5, name: "d5", numeric: true }] })
        loadedPage(settings, { legacySettings: true, pointRequired: true, pointScriptExists: false })
        compare(page.resultsDirectoryText, "/archive")
        compare(page.monitorModeIndex, 1)
        compare(page.classifierEnabledChecked, true)
        compare(page.monitorEnabledChecked, true)
        compare(page.monitorTagText, "Мониторинг")
        compare(page.monitorMappings.count, 2)
        compare(page.monitorMappings.get(0).sourcePath, "/rms")
        compare(page.monitorMappings.get(1).sourcePath, "Ток", "an empty path falls back to the name")
        compare(page.liveMappings.count, 2)
        compare(page.liveMappings.get(1).portText, "1")
        compare(page.liveMappings.get(1).metric, "value")
        compare(page.selectedPointName, "Опора 1")
        compare(page.selectedPointScript, "vib.js")
        compare(page.applicationScriptName, "apply.js")
        compare(page.legacySharedSettings, true)
        compare(page.selectedPointScriptExists, false)
        compare(page.selectedPointRequired, true)
        compare(session.diagnosticRunner.answers.callsOf("refreshScripts").length, 1)
        compare(page.classifierModel.sample_count, 40)
        compare(page.trainingColumnNames, ["vib", "cur"])
        compare(page.csvFilePath, "/data/learn.csv")
        compare(session.answers.callsOf("inspectClassifierCsv")[0].args[0], "/data/learn.csv")
        compare([page.columnMappingModel.get(0).columnName, page.columnMappingModel.get(1).columnName],
                ["vib", "cur"], "the saved columns as written")
        compare(page.trainingRangeStart, 5)
        compare(page.trainingRangeEnd, 90)
        compare(page.testFilePath, "/data/test.csv", "the monitor file comes first")
        compare([page.testMappingModel.get(0).columnName, page.testMappingModel.get(1).columnName], ["d4", "d5"],
                "the saved test indexes")
        compare(page.trainingRangesText, "1-100; 250-350")
        compare(page.testRangesText, "5-5")
        compare(page.resultParametersModel.count, 2)
        compare(page.resultParametersModel.get(1).parameterName, "Ток")
        compare(session.answers.callsOf("classifierTestHistory").length, 1)
        verify(findChild(page, "classifierLegacyNote").visible)
    }

    // The defaults of the other sections' fields when their keys are absent.
    function test_section_defaults() {
        loadedPage({ quantity_params: 1, classifier_monitor_mode: "snapshot" }, { pointScript: "vib.js" })
        compare(page.resultsDirectoryText, "")
        compare(page.monitorModeIndex, 0)
        compare(page.classifierEnabledChecked, false)
        compare(page.monitorTagText, "Классификатор")
        compare(page.monitorMappings.count, 0)
        compare(page.liveMappings.count, 1)
        compare(page.applicationScriptName, "vib.js", "the point's script")
        compare(page.classifierModel, {})
        compare(page.csvFilePath, "")
        compare(page.testFilePath, "")
        compare(page.testRangesText, "")
        page.trainingRangesText = "3-4"
        page.loadSettings()
        compare(page.trainingRangesText, "3-4", "kept without stored training ranges")
        session.answers.replies.classifierSettings = reply({ name_file_testData: "/t.csv",
                                                             classifier_monitor_columns: [2] })
        page.loadSettings()
        compare(page.testFilePath, "/t.csv")
    }

    // ---- failures

    function test_read_unavailable_data() {
        return [
            { tag: "no session", session: "none", node: true, text: "Чтение настроек классификатора недоступно." },
            { tag: "no node", session: "fake", node: false, text: "Выберите объект или его точку." },
            { tag: "no node, no session", session: "none", node: false, text: "Выберите объект или его точку." },
            { tag: "member missing", session: "bare", node: true,
              text: "Чтение настроек классификатора недоступно." }
        ]
    }

    function test_read_unavailable(data) {
        const target = data.session === "fake" ? session
                     : data.session === "bare" ? createTemporaryObject(bareSessionComponent, testCase) : null
        page = createTemporaryObject(pageComponent, testCase, { session: target,
                                                                selectedNode: data.node ? node() : null })
        tryCompare(page, "message", data.text)
        compare(page.messageIsError, true)
        compare(page.parametersModel.count, 0)
        compare(page.selectedPointRequired, true)
        compare(page.generalSection.coefficientText, "1")
        compare(session.answers.callsOf("classifierSettings").length, 0)
        page.saveSettings()
        compare(page.message, "Сохранение настроек классификатора недоступно.")
        compare(page.messageIsError, true)
    }

    function test_read_failure_data() {
        return [
            { tag: "error reply", reply: { success: false, error: "Точка не найдена." }, text: "Точка не найдена." },
            { tag: "no reply", reply: null, text: "Не удалось прочитать настройки." },
            { tag: "success not true", reply: { success: 1, settings: { quantity_params: 2 } },
              text: "Не удалось прочитать настройки." },
            { tag: "empty error", reply: { success: false, error: "" }, text: "Не удалось прочитать настройки." }
        ]
    }

    // A failed read after a good one clears the page.
    function test_read_failure(data) {
        loadedPage({ quantity_params: 2, classifier_model: { sample_count: 3 },
                     name_file_learnData: "/l.csv" })
        compare(page.parametersModel.count, 2)
        session.answers.replies.classifierSettings = () => data.reply
        page.loadSettings()
        compare(page.parametersModel.count, 0)
        compare(page.message, data.text)
        compare(page.messageIsError, data.text.length > 0)
        compare(page.classifierModel, {})
        compare(page.csvFilePath, "")
        compare(page.selectedPointName, "")
        compare(page.selectedPointRequired, true)
        compare(page.loading, false)
    }

    function test_save_values() {
        loadedPage({ quantity_params: 3, name_params_arr: ["a", "b", "c"] })
        const model = page.parametersModel
        model.setProperty(0, "parameterName", "  Вибрация ")
        model.setProperty(0, "weightText", "0,5")
        model.setProperty(1, "weightText", "1,2,3")
        model.setProperty(2, "weightText", " 1e-1 ")
        model.setProperty(0, "limitText", "")
        model.setProperty(1, "limitText", "2.5")
        model.setProperty(2, "limitText", "abc")
        model.setProperty(1, "limitType", "")
        model.setProperty(2, "limitType", "absolute")
        page.generalSection.coefficientText = "2,5"
        page.useWeights = false
        page.useGeneralThreshold = false
        const readsBefore = session.answers.callsOf("classifierSettings").length
        page.saveSettings()
        const calls = session.answers.callsOf("saveClassifierSettings")
        compare(calls.length, 1)
        compare(calls[0].args[0], page.selectedNode)
        const sent = calls[0].args[1]
        compare(sent.quantity_params, 3)
        compare(sent.name_params_arr, ["Вибрация", "b", "c"])
        compare(sent.weights[0], 0.5)
        verify(isNaN(sent.weights[1]), "two commas")
        compare(sent.weights[2], 0.1)
        verify(isNaN(sent.deviation_limits[0]), "empty threshold")
        compare(sent.deviation_limits[1], 2.5)
        verify(isNaN(sent.deviation_limits[2]))
        compare(sent.deviation_limit_types, ["percent", "percent", "absolute"])
        compare(sent.class_limit_coef, 2.5)
        compare(sent.classifier_use_weights, false)
        compare(sent.classifier_use_general_threshold, false)
        compare(Object.keys(sent).sort(), ["class_limit_coef", "classifier_use_general_threshold",
                                           "classifier_use_weights", "deviation_limit_types", "deviation_limits",
                                           "name_params_arr", "quantity_params", "weights"])
        compare(session.answers.callsOf("classifierSettings").length, readsBefore + 1, "re-read at once")
    }

    function test_save_result_data() {
        return [
            { tag: "success", reply: { success: true }, ok: true },
            { tag: "error", reply: { success: false, error: "Вес должен быть от 0 до 1." },
              text: "Вес должен быть от 0 до 1.", ok: false },
            { tag: "no reply", reply: undefined, text: "Ошибка сохранения.", ok: false },
            { tag: "success not true", reply: { success: "yes" }, text: "Ошибка сохранения.", ok: false }
        ]
    }

    function test_save_result(data) {
        loadedPage({ quantity_params: 2, name_params_arr: ["A", "B"] })
        page.parametersModel.setProperty(1, "weightText", "7")
        page.addParameter()
        session.answers.replies.saveClassifierSettings = () => data.reply
        let messages = []
        const track = () => messages.push(page.message)
        page.messageChanged.connect(track)
        const readsBefore = session.answers.callsOf("classifierSettings").length
        page.saveSettings()
        page.messageChanged.disconnect(track)
        if (data.ok) {
            compare(session.answers.callsOf("classifierSettings").length, readsBefore + 1)
            compare(page.parametersModel.count, 2, "the stored table is shown again")
            compare(page.message, "Настройки классификатора сохранены.")
            compare(page.messageIsError, false)
        } else {
            compare(page.message, data.text)
            compare(page.messageIsError, true)
            compare(session.answers.callsOf("classifierSettings").length, readsBefore, "no re-read")
            compare(page.parametersModel.count, 3, "the table stays as edited")
            compare(page.parametersModel.get(1).weightText, "7")
        }
    }

    // After a stored table, a test column and a source chosen for a
    // parameter stay with its name; a renamed or added parameter gets what a
    // load proposes; the stored application switch shows (the store turned
    // it off) and the test CSV stays.
    function test_save_keeps_choices_by_name() {
        const paths = ["/v/value", "c"]
        loadedPage({ quantity_params: 2, name_params_arr: ["vib", "cur"], classifier_enabled: true,
                     classifier_result_paths: paths, classifier_training_columns: ["V", "C"] })
        session.answers.replies.inspectClassifierCsv = {
            success: true, filePath: "/data/test.csv", delimiter: ";", delimiterValue: ";", timeColumn: "t",
            rowCount: 3, columns: [{ index: 1, name: "V", numeric: true }, { index: 2, name: "C", numeric: true },
                                   { index: 3, name: "T", numeric: true }] }
        page.inspectTestCsv("file:///data/test.csv")
        page.chooseTestColumn(0, 3)
        page.monitorMappings.setProperty(0, "sourcePath", "/vib/rms")
        page.setLiveMetric(0, 1)
        page.parametersModel.setProperty(1, "parameterName", "amp")
        page.addParameter()
        compare(page.classifierEnabledChecked, true)
        session.answers.replies.classifierSettings = reply({
            quantity_params: 3, name_params_arr: ["vib", "amp", "Параметр 3"], classifier_enabled: false,
            classifier_result_paths: paths, classifier_training_columns: ["V", "C"] })
        page.saveSettings()
        compare(page.message, "Настройки классификатора сохранены.")
        compare(page.testFilePath, "/data/test.csv")
        const mapping = []
        const sources = []
        for (let i = 0; i < 3; ++i) {
            mapping.push(page.testMappingModel.get(i).columnName)
            sources.push(page.monitorMappings.get(i).sourcePath)
        }
        compare(mapping, ["T", "C", "T"])
        compare(sources, ["/vib/rms", "c", "Параметр 3"])
        compare(page.classifierEnabledChecked, false)
        compare(page.liveMappings.count, 3)
        compare(page.liveMetricIndex(0), 1)
        tryCompare(page, "resettingModels", false)
    }

    // ---- rows and the reset guard

    function test_rows_and_mapping() {
        loadedPage({ quantity_params: 2, name_params_arr: ["A", "B"] })
        page.addParameter()
        compare(page.columnMappingModel.count, 0, "no mapping row without a training CSV")
        compare(rows()[2], { parameterName: "Параметр 3", weightText: "1", limitType: "absolute", limitText: "0" })
        page.removeParameter(2)
        page.csvFilePath = "/data/learn.csv"
        page.csvColumns = [{ index: 1, name: "B" }, { index: 2, name: "Параметр 3" }]
        page.columnMappingModel.append({ parameterName: "A", columnName: "" })
        page.columnMappingModel.append({ parameterName: "B", columnName: "B" })
        page.addParameter()
        compare(page.columnMappingModel.count, 3)
        compare(page.columnMappingModel.get(2).parameterName, "Параметр 3")
        compare(page.columnMappingModel.get(2).columnName, "Параметр 3", "found by name")
        page.removeParameter(0)
        compare(column("parameterName"), ["B", "Параметр 3"])
        compare(page.columnMappingModel.get(0).parameterName, "B")
        compare(page.columnMappingModel.count, 2)
        page.columnMappingModel.remove(1)
        page.removeParameter(1)
        compare(column("parameterName"), ["B"])
        compare(page.columnMappingModel.count, 1, "a mapping without that row is left alone")
        page.removeParameter(0)
        compare(page.parametersModel.count, 1, "the last row stays")
        page.removeParameter(5)
        compare(page.parametersModel.count, 1)
    }

    // After a reload the list has no model for one event-loop turn, then gets
    // it back without any action.
    function test_reset_guard() {
        loadedPage({ quantity_params: 3 })
        const list = page.generalSection.parameterList
        compare(list.model, page.parametersModel)
        compare(list.count, 3)
        page.loadSettings()
        compare(page.resettingModels, true)
        compare(list.model, null)
        compare(list.count, 0)
        wait(0)
        compare(page.resettingModels, false)
        compare(list.model, page.parametersModel)
        compare(list.count, 3)
        page.clearSettings("x")
        compare(list.model, null)
        wait(0)
        compare(list.model, page.parametersModel)
        compare(list.count, 0)
        page.shuttingDown = true
        page.startModelReset()
        wait(0)
        compare(page.resettingModels, true, "kept on while shutting down")
        compare(list.model, null)
    }

    // ---- display modes

    function test_display_modes_data() {
        return [
            { tag: "full", props: {}, section: 0, tabs: true, help: true, note: true, header: true,
              reads: true },
            { tag: "results", props: { resultsOnly: true }, section: 2, tabs: false, help: false, note: false,
              header: true, reads: false, history: 1 },
            { tag: "results, inactive", props: { resultsOnly: true, resultsViewActive: false }, section: 2,
              tabs: false, help: false, note: false, header: true, reads: false, history: 0 },
            { tag: "list", props: { calculationListOnly: true }, section: 0, tabs: true, help: false, note: true,
              header: false, reads: true },
            { tag: "charts", props: { chartsOnly: true, externalResult: { distances: [1, 2], class_limit: 3 } },
              section: 0, tabs: true, help: true, note: true, header: true, reads: false, history: 0 }
        ]
    }

    function test_display_modes(data) {
        session.answers.replies.classifierTestHistory = { success: true, entries: [{ result_id: "r" }] }
        loadedPage({ quantity_params: 2 }, undefined, data.props)
        wait(20)
        compare(page.currentSection, data.section)
        compare(page.sectionTabs.visible, data.tabs)
        compare(findChild(page, "classifierHelp").visible, data.help)
        compare(findChild(page, "classifierPointNote").visible, data.note)
        compare(findChild(page, "classifierHeader").visible, data.header)
        compare(session.answers.callsOf("classifierSettings").length > 0, data.reads)
        if (!data.reads) {
            compare(page.parametersModel.count, 0)
            compare(session.answers.callsOf("classifierTestHistory").length, data.history)
        }
        if (data.props.resultsOnly)
            compare(page.historyEntries.length, data.history)
        if (data.props.chartsOnly) {
            compare(page.testResult.class_limit, 3)
            page.externalResult = { distances: [5], class_limit: 9 }
            compare(page.testResult.class_limit, 9, "follows every change")
        }
    }

    // A results page refreshes its archive when it comes on screen.
    function test_results_view_activation() {
        loadedPage({}, undefined, { resultsOnly: true, resultsViewActive: false })
        wait(20)
        compare(session.answers.callsOf("classifierTestHistory").length, 0)
        page.historyFromTime = 5
        page.resultsViewActive = true
        tryVerify(() => session.answers.callsOf("classifierTestHistory").length === 1)
        verify(isNaN(page.historyFromTime), "the archive filter is reset")
    }

    function test_section_tabs() {
        loadedPage({})
        const bar = page.sectionTabs
        bar.currentIndex = 1
        compare(page.currentSection, 1, "the user's choice")
        page.currentSection = 2
        compare(bar.currentIndex, 1, "moved on the next turn")
        tryCompare(bar, "currentIndex", 2)
        page.testRunning = true
        compare(bar.enabled, false)
        compare(findChild(page, "classifierApplicationSection").enabled, false)
        page.testRunning = false
        compare(bar.count, 4)
        compare(bar.itemAt(3).text, "Применение к записям")
    }

    // ---- captions at 150 %

    function test_captions_whole_at_150_percent_data() {
        return [
            { tag: "tab «Применение к записям»", section: 3, tab: 3 },
            { tag: "archive heading", section: 2, name: "classifierArchiveHeading" },
            { tag: "live capture heading", section: 1, live: true, name: "classifierLiveHeading" }
        ]
    }

    // The page as a maximised 1100 × 720 object settings window holds it, at
    // 150 %: the section tabs and the headings of the narrow input panels
    // show their whole text (wrapped where it needs more than one line).
    function test_captions_whole_at_150_percent(data) {
        Theme.uiScale = 1.5
        session.answers.replies.classifierSettings = reply({ quantity_params: 2, name_params_arr: ["A", "B"] })
        const host = createTemporaryObject(bodyPageComponent, testCase)
        page = host.page
        page.session = session
        page.selectedNode = node()
        tryVerify(() => page.message.length > 0)
        tryCompare(page, "resettingModels", false)
        const tab = page.sectionTabs.itemAt(data.section)
        mouseClick(tab)
        tryCompare(page, "currentSection", data.section)
        if (data.live) {
            const mode = findChild(page, "classifierTrainingSourceMode")
            tryVerify(() => mode.visible && mode.width > 0)
            mouseClick(mode)
            tryCompare(mode.popup, "opened", true)
            const list = mode.popup.contentItem
            let entry = null
            tryVerify(() => (entry = list.itemAtIndex(1)) !== null && entry.height > 0)
            verify(testTools.waitForFrame(list))
            mouseClick(entry)
            tryCompare(page, "trainingSourceMode", 1)
        }
        const caption = data.tab !== undefined ? page.sectionTabs.itemAt(data.tab).contentItem
                                               : findChild(page, data.name)
        verify(caption, data.tag)
        tryVerify(() => caption.visible && caption.width > 0)
        verify(testTools.waitForFrame(page))
        verify(!caption.truncated, "«" + caption.text + "» elided")
        verify(caption.contentWidth <= caption.width + 0.5,
               "«" + caption.text + "»: " + caption.contentWidth + " px of text in " + caption.width)
        verify(caption.height >= caption.contentHeight - 0.5,
               "«" + caption.text + "»: " + caption.contentHeight + " px of lines in " + caption.height)
    }

    // ---- node, session and project changes

    function test_node_change_abandons_test() {
        loadedPage({ quantity_params: 1 })
        page.trainingSourceMode = 1
        page.testRunning = true
        page.testRequestId = "request-1"
        page.testRequestSession = session
        page.testProgress = 40
        page.ownsModelBuild = true
        page.modelBuildSession = session
        const order = []
        page.testMessageChanged.connect(() => order.push("message:" + page.testMessage))
        session.answers.replies.classifierSettings = () => {
            order.push("read")
            return reply({ quantity_params: 4 }, { nodeName: "Вентилятор" })
        }
        page.selectedNode = node("Вентилятор")
        compare(page.testRunning, false)
        compare(page.testMessage, "Проверка отменена.")
        compare(page.testProgress, 0)
        compare(page.trainingSourceMode, 0)
        compare(session.answers.callsOf("cancelClassifierTest").map(call => call.args[0]), ["request-1"])
        compare(session.answers.callsOf("cancelClassifierModelBuild").length, 1)
        compare(page.ownsModelBuild, false)
        tryCompare(page, "message", "Настройки объекта «Вентилятор» загружены.")
        compare(order, ["message:Проверка отменена.", "read", "message:"], "the read forgets the test CSV")
        compare(page.parametersModel.count, 4)
        compare(page.selectedNodeName, "Вентилятор")
        compare(findChild(page, "classifierTitle").text, "Классификатор: Вентилятор")
    }

    function test_session_change() {
        loadedPage({ quantity_params: 1 })
        const other = createTemporaryObject(sessionComponent, testCase)
        other.answers.replies.classifierSettings = reply({ quantity_params: 5 })
        page.session = other
        tryCompare(page.parametersModel, "count", 5)
        compare(other.answers.callsOf("classifierSettings").length, 1)
        // Only the current session's project signal clears the page.
        session.projectAboutToChange()
        compare(page.parametersModel.count, 5)
        other.projectAboutToChange()
        compare(page.parametersModel.count, 0)
    }

    function test_project_about_to_change() {
        loadedPage({ quantity_params: 3, classifier_model: { sample_count: 9 } })
        page.testRunning = true
        page.testRequestId = "r2"
        page.testRequestSession = session
        session.projectAboutToChange()
        compare(page.parametersModel.count, 0)
        compare(page.message, "")
        compare(page.messageIsError, false)
        compare(page.classifierModel, {})
        compare(page.selectedPointRequired, true)
        compare(page.testRunning, false)
        compare(session.answers.callsOf("cancelClassifierTest").length, 1)
    }

    function test_destruction_cancels() {
        loadedPage({ quantity_params: 1 })
        page.ownsModelBuild = true
        page.modelBuildSession = session
        page.testRunning = true
        page.testRequestId = "r3"
        page.testRequestSession = session
        page.destroy()
        tryVerify(() => session.answers.callsOf("cancelClassifierModelBuild").length === 1)
        compare(session.answers.callsOf("cancelClassifierTest").map(call => call.args[0]), ["r3"])
        page = null
    }

    function test_title_and_help() {
        loadedPage({}, undefined)
        compare(findChild(page, "classifierTitle").text, "Классификатор: Насос")
        page.selectedNode = node("  ")
        compare(findChild(page, "classifierTitle").text, "Классификатор")
        const help = findChild(page, "classifierHelp")
        compare(help.helpTitle, "Классификатор состояния")
        const paragraphs = help.helpText.split("\n\n")
        compare(paragraphs.length, 6)
        verify(paragraphs[0].indexOf("Модель и настройки классификатора сохраняются отдельно") === 0)
        verify(paragraphs[5].indexOf("Применение к записям:") === 0)
    }

    // ---- shared functions

    function test_parse_number_data() {
        return [
            { tag: "comma", value: "0,5", number: 0.5 },
            { tag: "two commas", value: "1,2,3", number: NaN },
            { tag: "empty", value: "", number: NaN },
            { tag: "undefined", value: undefined, number: NaN },
            { tag: "spaces", value: "  2.5 ", number: 2.5 },
            { tag: "exponent", value: "1e3", number: 1000 },
            { tag: "infinite", value: "1e400", number: NaN },
            { tag: "number", value: 4, number: 4 }
        ]
    }

    function test_parse_number(data) {
        loadedPage({})
        const number = page.parseNumber(data.value)
        if (isNaN(data.number))
            verify(isNaN(number), String(number))
        else
            compare(number, data.number)
    }

    function test_value_at_and_model_number() {
        loadedPage({})
        compare(page.valueAt([1, 2], 1, 9), 2)
        compare(page.valueAt([1, 2], 2, 9), 9)
        compare(page.valueAt("ab", 0, 9), 9)
        compare(page.modelNumber(1234.56789), "1234.57")
        compare(page.modelNumber(NaN), "\u2013")
        compare(page.modelNumber("3"), "\u2013")
        page.testResult = { correlations: { param1_forPCC: 1, window_size: 4, step: 2 },
                            parameters: [{ parameterName: "A" }] }
        compare(page.correlationSummary().split("\n")[0], "Корреляции: выбран «A», окно 4, шаг 2.")
        compare(page.formatRanges(page.parseRanges("2-3")), "2-3")
    }

    function test_layout_metrics_data() {
        return [
            { tag: "small", width: 800, height: 500, scale: 1, column: 240, mapping: 170, training: 190, result: 210 },
            { tag: "base", width: 1200, height: 760, scale: 1, column: 264, mapping: 182, training: 213, result: 210 },
            { tag: "large", width: 2400, height: 1400, scale: 1.25, column: 420, mapping: 320, training: 360,
              result: 320 },
            { tag: "tall", width: 1320, height: 1000, scale: 1.1, column: 290, mapping: 240, training: 280,
              result: 250 }
        ]
    }

    function test_layout_metrics(data) {
        loadedPage({})
        page.width = data.width
        page.height = data.height
        compare(page.layoutScale, data.scale)
        compare(page.responsiveColumnWidth, data.column)
        compare(page.adaptiveMappingHeight, data.mapping)
        compare(page.adaptiveTrainingChartHeight, data.training)
        compare(page.adaptiveResultChartHeight, data.result)
        compare(page.sectionSpacing, Math.round(10 * data.scale))
    }

    // ---- the page's charts

    function test_training_chart() {
        loadedPage({})
        page.csvRowCount = 4
        page.chartSeries = [{ name: "A", values: [9] }, { name: "B", values: [1, 3, NaN, 5] }]
        page.chartParameterIndex = 1
        page.chartRows = [0, 1, 2, 3]
        page.trainingRangeStart = 1
        page.trainingRangeEnd = 2
        page.trainingRangesText = "1-2; 4"
        const context = RecordingContext.create()
        page.paintTrainingChart(context, 220, 116)
        const accent = String(Theme.accentColor)
        const line = context.paths.filter(path => path.strokeStyle === accent && path.lineWidth === 1.5)
        compare(line.length, 1)
        compare(line[0].subpaths.map(points => points.length), [2, 1], "a gap splits the line")
        const y = value => 8 + 100 * (5.24 - value) / 4.48
        fuzzyCompare(line[0].subpaths[0][0][0], 12, 1e-9)
        fuzzyCompare(line[0].subpaths[0][0][1], y(1), 1e-9)
        fuzzyCompare(line[0].subpaths[0][1][0], 12 + 196 / 3, 1e-9)
        fuzzyCompare(line[0].subpaths[1][0][0], 208, 1e-9)
        fuzzyCompare(line[0].subpaths[1][0][1], y(5), 1e-9)
        const grid = context.paths.filter(path => path.strokeStyle === String(page.applicationStyle.subtleBorderColor))
        compare(grid.map(path => path.subpaths[0][0][1]), [8, 33, 58, 83, 108])
        const fills = context.opsOf("fillRect")
        const shade = fills.filter(entry => entry.fillStyle === "rgba(90, 105, 125, 0.24)")
        compare(shade.length, 2)
        fuzzyCompare(shade[0].args[2], 200 / 3, 1e-9)
        fuzzyCompare(shade[1].args[0], 10 + 400 / 3, 1e-9)
        fuzzyCompare(shade[1].args[2], 200 / 3, 1e-9)
        const frame = context.opsOf("strokeRect")
        compare(frame.length, 1)
        compare(frame[0].strokeStyle, accent)
        compare(frame[0].lineWidth, 2)
        fuzzyCompare(frame[0].args[0], 10 + 200 / 3, 1e-9)
        const typed = fills.filter(entry => entry.fillStyle !== "rgba(90, 105, 125, 0.24)")
        compare(typed.length, 2)
        compare(typed[0].fillStyle, Theme.dark ? String(Theme.chartPrimarySelectionColor) : "#300064d9")
        compare(typed[0].args[0], 10)
        fuzzyCompare(typed[0].args[2], 200 / 3, 1e-9)
        compare(typed[1].args[0], 210)
        compare(typed[1].args[2], 1, "at least one pixel wide")
        // An invalid range text draws no typed ranges.
        page.trainingRangesText = "4-1"
        const invalid = RecordingContext.create()
        page.paintTrainingChart(invalid, 220, 116)
        compare(invalid.opsOf("fillRect").length, 2)
    }

    function test_training_chart_one_row() {
        loadedPage({})
        page.csvRowCount = 1
        page.chartSeries = [{ name: "A", values: [5] }]
        page.chartRows = [0]
        const context = RecordingContext.create()
        page.paintTrainingChart(context, 220, 116)
        const shade = context.opsOf("fillRect").filter(entry => entry.fillStyle === "rgba(90, 105, 125, 0.24)")
        compare(shade.map(entry => entry.args[2]), [0, 0], "nothing shaded")
        compare(context.opsOf("strokeRect")[0].args, [10, 8, 200, 100], "the whole plot framed")
    }

    function test_training_chart_without_values_data() {
        return [
            { tag: "no series", series: [], rows: [0], text: "Нет данных для графика", color: "secondaryTextColor" },
            { tag: "index outside", series: [{ values: [1] }], index: 3, rows: [0], text: "Нет данных для графика",
              color: "secondaryTextColor" },
            { tag: "no rows", series: [{ values: [1] }], rows: [], text: "Нет данных для графика",
              color: "secondaryTextColor" },
            { tag: "not numeric", series: [{ values: [null, NaN, "x"] }], rows: [0, 1, 2],
              text: "В колонке нет числовых данных", color: "errorColor" }
        ]
    }

    function test_training_chart_without_values(data) {
        loadedPage({})
        page.chartSeries = data.series
        page.chartParameterIndex = data.index || 0
        page.chartRows = data.rows
        const context = RecordingContext.create()
        page.paintTrainingChart(context, 220, 116)
        compare(context.ops.map(entry => entry.op), ["clearRect", "fillText"])
        const text = context.opsOf("fillText")[0]
        compare(text.args, [data.text, 12, 24])
        compare(text.fillStyle, String(page.applicationStyle[data.color]))
    }

    function test_distance_chart() {
        loadedPage({})
        page.testResult = { distances: [0, 1, NaN, 3], general_signals: [0, 1, 1, 1], class_limit: 2,
                            anomaly_details: [{ sample_index: 1 }, { sample_index: 3 }] }
        page.selectedTestAnomalyDetail = 1
        const context = RecordingContext.create()
        page.paintDistanceChart(context, 254, 134)
        const labels = context.opsOf("fillText").filter(entry => entry.textBaseline === "middle")
        compare(labels.map(entry => entry.args[0]), ["3.24", "2.43", "1.62", "0.81", "0"])
        compare(labels[0].args.slice(1), [38, 10])
        compare(labels[0].font, page.applicationStyle.fontSizeCaption + "px sans-serif")
        const y = d => 10 + 100 * (3.24 - d) / 3.24
        const line = context.paths.filter(path => path.strokeStyle === String(Theme.accentColor))
        compare(line.length, 1)
        compare(line[0].subpaths.map(points => points.length), [2, 1])
        const error = String(page.applicationStyle.errorColor)
        const limit = context.paths.filter(path => path.kind === "stroke" && path.strokeStyle === error)
        compare(limit.length, 1)
        compare(limit[0].lineWidth, 2)
        fuzzyCompare(limit[0].subpaths[0][0][1], y(2), 1e-9)
        compare(limit[0].subpaths[0][1][0], 244)
        const dots = context.opsOf("arc").filter(entry => entry.args[2] === 3)
        compare(dots.map(entry => entry.args[0]), [44 + 200 / 3, 244], "no dot at the gap")
        const warning = String(page.applicationStyle.warningColor)
        const marks = context.paths.filter(path => path.strokeStyle === warning)
        compare(marks.length, 2)
        compare(JSON.stringify(marks[0].subpaths), JSON.stringify([[[244, 10], [244, 110]]]))
        compare(marks[1].lineWidth, 2)
        compare(marks[1].subpaths[0][0][0], "arc")
        compare(marks[1].subpaths[0][0][3], 6)
        const xLabels = context.opsOf("fillText").filter(entry => entry.textBaseline === "top")
        compare(xLabels.map(entry => entry.args), [["1", 44, 115], ["4", 244, 115]])
    }

    function test_distance_chart_cases_data() {
        return [
            { tag: "all zero", result: { distances: [0, 0], class_limit: 0 }, top: "1.08" },
            { tag: "limit above", result: { distances: [1, 2], class_limit: 10 }, top: "10.8" },
            { tag: "no limit", result: { distances: [1, 2] }, top: null },
            { tag: "limit not a number", result: { distances: [1, 2], class_limit: "x" }, top: null },
            { tag: "no distances", result: { class_limit: 2 }, top: null },
            { tag: "selected at a gap", result: { distances: [1, NaN], class_limit: 1,
                                                  anomaly_details: [{ sample_index: 1 }] },
              selected: 0, top: "1.08", marks: 0 }
        ]
    }

    function test_distance_chart_cases(data) {
        loadedPage({})
        page.testResult = data.result
        page.selectedTestAnomalyDetail = data.selected === undefined ? -1 : data.selected
        const context = RecordingContext.create()
        page.paintDistanceChart(context, 254, 134)
        if (data.top === null) {
            compare(context.texts(), ["Нет данных для графика"])
            return
        }
        compare(context.texts()[0], data.top)
        if (data.marks !== undefined)
            compare(context.paths.filter(path => path.strokeStyle === String(page.applicationStyle.warningColor))
                    .length, data.marks)
    }

    function test_test_charts_use_selected_sample() {
        loadedPage({})
        page.testResult = { anomaly_details: [{ sample_index: "2" }] }
        page.selectedTestAnomalyDetail = 0
        const context = RecordingContext.create()
        page.paintTestLineChart(context, 300, 200, [{ values: [1, 2, 3, 4], color: "#0000ff" }], 2, [0, 0, 1],
                                true)
        const colors = page.chartColors()
        compare(colors.grid, String(page.applicationStyle.subtleBorderColor))
        compare(context.paths.filter(path => path.strokeStyle === colors.warning).length, 1)
        const signals = RecordingContext.create()
        page.selectedTestAnomalyDetail = -1
        page.paintTestSignalChart(signals, 300, 100, [0, 1, 0])
        compare(signals.paths.filter(path => path.strokeStyle === colors.warning).length, 0)
        compare(signals.paths.filter(path => path.strokeStyle === colors.error).length, 1)
    }

    SignalSpy {
        id: paintSpy
        signalName: "paint"
    }

    function test_repaint_triggers_data() {
        return [
            { tag: "ranges text", section: 1, chart: "training", change: p => p.trainingRangesText = "2-3" },
            { tag: "range start", section: 1, chart: "training", change: p => p.trainingRangeStart = 4 },
            { tag: "range end", section: 1, chart: "training", change: p => p.trainingRangeEnd = 9 },
            { tag: "rows", section: 1, chart: "training", change: p => p.chartRows = [0, 1] },
            { tag: "column", section: 1, chart: "training", change: p => p.chartParameterIndex = 1 },
            { tag: "new data", section: 1, chart: "training", change: p => p.chartSeries = [{ values: [1, 2] }] },
            { tag: "theme", section: 1, chart: "training", change: () => Theme.setThemeMode(Theme.dark ? "light"
                                                                                                     : "dark") },
            { tag: "result", section: 2, chart: "distance",
              change: p => p.testResult = { sample_count: 2, distances: [1, 2], class_limit: 3 } },
            { tag: "anomaly", section: 2, chart: "distance", change: p => p.selectedTestAnomalyDetail = 0 },
            { tag: "distance theme", section: 2, chart: "distance",
              change: () => Theme.setThemeMode(Theme.dark ? "light" : "dark") }
        ]
    }

    function test_repaint_triggers(data) {
        loadedPage({})
        page.csvFilePath = "/data/learn.csv"
        if (data.section === 2)
            page.testResult = { sample_count: 1, distances: [1], class_limit: 2, anomaly_details: [{}, {}] }
        page.currentSection = data.section
        const canvas = data.chart === "training" ? page.trainingChartCanvas : page.distanceChartCanvas
        tryVerify(() => canvas.visible && canvas.available)
        paintSpy.target = canvas
        testTools.waitForFrame(canvas)
        wait(20)
        paintSpy.clear()
        data.change(page)
        tryVerify(() => paintSpy.count > 0, 5000, "repainted")
        paintSpy.target = null
    }

    SignalSpy {
        id: jobSpy
    }

    // The shared fake: its build and test end on a later turn with the kind's
    // reply, or wait while the kind is held.
    function test_fake_session_jobs() {
        jobSpy.target = session
        jobSpy.signalName = "classifierBuildFinished"
        session.answers.replies.build = { success: true, model: { sample_count: 3 } }
        compare(session.startClassifierModelBuild(null), { success: true })
        compare(session.classifierBuildRunning, true)
        compare(jobSpy.count, 0, "not at once")
        tryCompare(jobSpy, "count", 1)
        compare(jobSpy.signalArguments[0][0].model.sample_count, 3)
        compare(session.classifierBuildRunning, false)
        jobSpy.clear()
        jobSpy.signalName = "classifierTestFinished"
        session.answers.held.test = true
        const started = session.testClassifierModel(null, "/t.csv", [1, 2], "T", ";", false, [{ start: 0, end: 4 }])
        compare(started.success, true)
        compare(session.classifierTestInteractiveRunning, true)
        wait(20)
        compare(jobSpy.count, 0, "held")
        verify(session.answers.fail(started.requestId, "", "Файл изменён."))
        tryCompare(jobSpy, "count", 1)
        compare(jobSpy.signalArguments[0][0], started.requestId)
        compare(jobSpy.signalArguments[0][1], { success: false, error: "Файл изменён." })
        compare(session.classifierTestRunning, false)
        compare(session.answers.lastRequest("test").args.slice(1), ["/t.csv", [1, 2], "T", ";", false,
                                                                    [{ start: 0, end: 4 }]])
        jobSpy.target = null
    }

    // ---- markup in names

    function test_markup_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>Насос</b><img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        session.answers.replies.classifierSettings = reply({ quantity_params: 1, name_params_arr: [markup] },
                                                           { nodeName: markup })
        page = createTemporaryObject(pageComponent, testCase, { session: session, selectedNode: node(markup) })
        tryCompare(page, "resettingModels", false)
        tryVerify(() => page.generalSection.parameterList.count === 1)
        const title = findChild(page, "classifierTitle")
        compare(title.text, "Классификатор: " + markup)
        compare(title.textFormat, Text.PlainText)
        const message = findChild(page, "classifierMessage")
        compare(message.text, "Настройки объекта «" + markup + "» загружены.")
        compare(message.textFormat, Text.PlainText)
        const nameField = findChild(page.generalSection.parameterList.itemAtIndex(0), "parameterName")
        compare(nameField.text, markup)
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
            title: "Classifier page"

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

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    // The closest of the pixels in a short vertical run around (x, y) to `color`.
    function nearest(window, item, x, y, color) {
        let best = 255
        for (let dy = -3; dy <= 3; ++dy)
            best = Math.min(best, distance(pixelAt(window, item, x, y + dy), color))
        return best
    }

    function blend(over, alpha, under) {
        const a = Qt.color(over), b = Qt.color(under)
        return Qt.rgba(a.r * alpha + b.r * (1 - alpha), a.g * alpha + b.g * (1 - alpha),
                       a.b * alpha + b.b * (1 - alpha), 1)
    }

    function test_look_page_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The general section with a loaded table, then the training chart (a
    // flat line, the slider span with the rows before it shaded) and the
    // distance chart with its class limit line.
    function test_look_page(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        session.answers.replies.classifierSettings = reply({
            quantity_params: 3, name_params_arr: ["Виброскорость", "Ток фазы A", "Температура"],
            weights: [1, 0.5, 0.25], deviation_limits: [2.5, 10, 4], deviation_limit_types: ["absolute", "percent",
                                                                                             "absolute"],
            class_limit_coef: 1.5 })
        page = createTemporaryObject(pageComponent, window.content, { session: session, selectedNode: node(),
                                                                      width: 1200, height: 760 })
        tryCompare(page.generalSection.parameterList, "count", 3)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "classifier-general-" + data.mode + ".png"))
        const section = page.generalSection
        verify(distance(pixelAt(window, section, 6, section.height / 2), Theme.panelColor) <= 8, "section panel")
        verify(distance(pixelAt(window, page, 4, page.height / 2), Theme.backgroundColor) <= 8, "page background")

        const values = []
        const rows = []
        for (let i = 0; i < 100; ++i) {
            values.push(5)
            rows.push(i)
        }
        page.csvFilePath = "/data/learn.csv"
        page.csvRowCount = 100
        page.trainingRangeStart = 50
        page.trainingRangeEnd = 99
        page.chartRows = rows
        page.chartSeries = [{ name: "Виброскорость", values: values }]
        page.currentSection = 1
        const training = page.trainingChartCanvas
        tryVerify(() => training.visible && training.width > 100)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "classifier-training-chart-" + data.mode + ".png"))
        const plotWidth = training.width - 20
        const plotHeight = training.height - 16
        const lineY = 8 + plotHeight / 2
        const lineX = 12 + (plotWidth - 4) * 75 / 99
        const accent = nearest(window, training, lineX, lineY, Theme.accentColor)
        verify(accent <= 48, "accent line " + accent)
        const box = String(page.applicationStyle.controlColor)
        const shaded = pixelAt(window, training, 10 + plotWidth * 0.25, 8 + plotHeight * 3 / 8)
        const expected = blend(Qt.rgba(90 / 255, 105 / 255, 125 / 255, 1), 0.24, box)
        verify(distance(shaded, expected) <= 10, "shading " + shaded + " against " + expected)
        const open = pixelAt(window, training, 10 + plotWidth * 0.75, 8 + plotHeight * 3 / 8)
        verify(distance(open, box) <= 8, "no shading inside the span " + open)

        page.testResult = { sample_count: 6, distances: [1, 1, 1, 1, 1, 1], general_signals: [0, 0, 0, 0, 0, 0],
                            class_limit: 2 }
        page.currentSection = 2
        const chart = page.distanceChartCanvas
        tryVerify(() => chart.visible && chart.width > 100)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "classifier-distance-chart-" + data.mode + ".png"))
        const yMax = 2 * 1.08
        const chartHeight = chart.height - 34
        const limitY = 10 + chartHeight * (yMax - 2) / yMax
        const limit = nearest(window, chart, 44 + (chart.width - 54) / 2, limitY, page.applicationStyle.errorColor)
        verify(limit <= 48, "class limit line " + limit)
        const distanceLine = nearest(window, chart, 44 + (chart.width - 54) / 3, 10 + chartHeight * (yMax - 1) / yMax,
                                     Theme.accentColor)
        verify(distanceLine <= 48, "distance line " + distanceLine)
        // The top grid label is in the label colour on every paint, not in
        // the default black: the strongest ink next to it is that colour.
        const chartBox = String(page.applicationStyle.controlColor)
        let ink = chartBox
        for (let x = 8; x < 40; ++x) {
            for (let y = 4; y < 17; ++y) {
                const sample = pixelAt(window, chart, x, y)
                if (distance(sample, chartBox) > distance(ink, chartBox))
                    ink = sample
            }
        }
        verify(distance(ink, page.applicationStyle.secondaryTextColor) <= 40, "label ink " + ink)
    }
}
