import QtQuick
import QtQuick.Layouts
import Kvrd.Charts 1.0 // qmllint disable import
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../style/TabSizing.js" as TabSizing
import "../utils/Lists.js" as Lists
import "../utils/MeasurementFormat.js" as MeasurementFormat
import "ClassifierChartPainter.js" as ClassifierChartPainter
import "ClassifierDataUtils.js" as ClassifierDataUtils

// The classifier tab of the object settings window: the node's parameter
// table, training source, model, CSV tests with their archive and the
// application to the point's recordings. All storing and computing goes
// through the session's classifier members; the page keeps display state only.
// The sections read and write this page's members, so the page state is one
// object.
Item {
    id: page

    // ---- inputs
    property var selectedNode: null
    property var session: null
    property bool resultsOnly: false
    property bool calculationListOnly: false
    property bool chartsOnly: false
    property var externalResult: ({})
    property bool resultsViewActive: true

    signal openResultRequested(var result)

    // ---- shared state
    property int currentSection: resultsOnly ? 2 : 0
    property string message: ""
    property bool messageIsError: false
    property bool loading: false
    property bool resettingModels: false
    property bool shuttingDown: false
    property string selectedPointName: ""
    property string selectedPointScript: ""
    property string applicationScriptName: ""
    property bool legacySharedSettings: false
    property bool selectedPointScriptExists: false
    property bool selectedPointRequired: false
    property bool useWeights: true
    property bool useGeneralThreshold: true
    property bool legacyThresholdTypes: false
    property var classifierModel: ({})
    property var testResult: ({})
    property var trainingColumnNames: []
    // The test mapping: the parameters (by column key) whose column the user
    // chose by hand since it was proposed, and the training columns it was
    // proposed with.
    property var testColumnsChosen: Object.create(null)
    property var testProposalTrainingColumns: []
    readonly property string selectedNodeName: {
        if (!selectedNode)
            return ""
        const name = selectedNode.name
        return name === undefined || name === null ? "" : String(name).trim()
    }
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    readonly property int maximumParameterCount: 128

    // ---- layout metrics
    readonly property real layoutScale: Math.max(1, Math.min(1.25, Math.min(width / 1200, height / 760)))
    readonly property int responsiveColumnWidth: Math.round(Math.max(240, Math.min(420, width * 0.22)))
    readonly property int adaptiveMappingHeight: Math.round(Math.min(320, Math.max(170, height * 0.24)))
    readonly property int adaptiveTrainingChartHeight: Math.round(Math.min(360, Math.max(190, height * 0.28)))
    readonly property int adaptiveResultChartHeight: Math.round(Math.min(320, Math.max(210, height * 0.25)))
    readonly property int sectionSpacing: Math.round(10 * layoutScale)

    // ---- list models
    property ListModel parametersModel: ListModel {}
    property ListModel columnMappingModel: ListModel {}
    property ListModel liveMappings: ListModel {}
    property ListModel testMappingModel: ListModel {}
    property ListModel resultParametersModel: ListModel {}
    // Made row by row as the list shows them (rows of get(i) as a ListModel's).
    // qmllint disable type property import
    property var testAnomalyModel: LazyRowModel {
        roles: ["pointNumber", "timeLabel", "causeText", "distanceText", "excessText", "detailIndex"]
    }
    // qmllint enable type property import
    property ListModel monitorMappings: ListModel {}

    // ---- training source, column mapping and chart
    readonly property string noColumnText: "\u2013 Не выбрано \u2013"
    property int trainingSourceMode: 0
    property string csvFilePath: ""
    property string csvDelimiter: ""
    property string csvDelimiterValue: ""
    property string csvTimeColumn: ""
    property int csvRowCount: 0
    property int csvInvalidRowCount: 0
    property bool csvTruncated: false
    property var csvColumns: []
    property var csvColumnChoices: [noColumnText]
    property string csvMessage: ""
    property bool csvMessageIsError: false
    property var chartSeries: []
    property var chartRows: []
    property var chartChoices: []
    property int chartParameterIndex: 0
    property int chartInvalidValueCount: 0
    property int trainingRangeStart: 0
    property int trainingRangeEnd: 0
    // The ranges field's text.
    property string trainingRangesText: ""
    readonly property var trainingRanges: ClassifierDataUtils.parseRanges(trainingRangesText)
    readonly property var activeChartValues: {
        const series = Array.isArray(chartSeries) ? chartSeries : []
        const entry = chartParameterIndex >= 0 && chartParameterIndex < series.length
                ? series[chartParameterIndex] : null
        return entry && Array.isArray(entry.values) ? entry.values : []
    }

    // ---- model build
    property bool modelBuilding: false
    property int modelProgress: 0
    property bool ownsModelBuild: false
    property var modelBuildSession: null

    // ---- live capture: the texts of the block's fields, and a counter that
    // the port and metric fields read, since ListModel.get is not observed.
    property string liveFileText: ""
    property string livePointsText: "0"
    property string liveSecondsText: "0"
    property string liveIntervalText: "1000"
    property int liveMappingsRevision: 0

    // ---- CSV test
    property string testFilePath: ""
    property string testDelimiterValue: ""
    property var testColumns: []
    property var testColumnChoices: [noColumnText]
    property string resultTag: "Классификатор"
    property string testRangesText: ""
    property bool testRunning: false
    property bool testStopping: false
    property string testRequestId: ""
    property var testRequestSession: null
    property int testProgress: 0
    property int testRemainingSeconds: -1
    property string testMessage: ""
    property bool testMessageIsError: false

    // ---- test results and archive (their panels arrive later)
    property int testParameterIndex: 0
    property int selectedTestAnomalyDetail: -1
    property var historyEntries: []
    property string historyTagFilter: ""
    property real historyFromTime: NaN
    property real historyToTime: NaN
    property string historyMessage: ""
    readonly property var historyTags: {
        const tags = ["Все теги"]
        const seen = Object.create(null)
        const entries = Array.isArray(historyEntries) ? historyEntries : []
        for (let i = 0; i < entries.length; ++i) {
            const tag = textOf(entries[i] ? entries[i].tag : "")
            if (!(tag in seen)) {
                seen[tag] = true
                tags.push(tag)
            }
        }
        return tags
    }
    readonly property var filteredHistory: {
        const entries = Array.isArray(historyEntries) ? historyEntries : []
        const from = historyFromTime
        const to = historyToTime
        const bounded = isFinite(from) || isFinite(to)
        return entries.filter(entry => {
            if (!entry)
                return false
            if (historyTagFilter.length > 0 && textOf(entry.tag) !== historyTagFilter)
                return false
            if (!bounded)
                return true
            const time = Date.parse(textOf(entry.created_utc))
            return isFinite(time) && (!isFinite(from) || time >= from) && (!isFinite(to) || time <= to)
        })
    }
    readonly property var historyChoices: filteredHistory.map(entry => historyEntryText(entry))

    // ---- application to recordings (its panel arrives later)
    property string resultsDirectoryText: ""
    property int monitorModeIndex: 0
    property bool classifierEnabledChecked: false
    property bool monitorEnabledChecked: false
    property string monitorTagText: "Классификатор"
    property string monitorMessage: ""
    readonly property bool monitoringAvailable: !!session && session.classifierMonitoringAvailable === true
    readonly property string monitoringUnavailableReason: !monitoringAvailable && !!session
                                                          && session.classifierMonitoringUnavailableReason
                                                          !== undefined
                                                          ? textOf(session.classifierMonitoringUnavailableReason)
                                                          : ""
    readonly property var applicationScripts: {
        // The runner's script list is a list from C++, not a script array.
        const runner = session ? session.diagnosticRunner : null
        return Lists.listOf(runner ? runner.scripts : null) // qmllint disable type
    }
    property bool monitorMessageIsError: false
    readonly property var recorder: session && session.recorder ? session.recorder : null
    readonly property bool recorderBusy: !!recorder && recorder.busy === true
    // The refusal that the session gives a save before anything else for the
    // state that holds now: a computation or a record is waited for, a device
    // that the recorder only holds (connected, connecting or reconnecting) is
    // to be disconnected; empty while nothing refuses.
    readonly property string applicationStateRefusal: {
        const runner = session ? session.diagnosticRunner : null
        if ((!!session && (session.classifierBuildRunning === true || session.classifierTestRunning === true))
                || (!!runner && runner.running === true)
                || (!!recorder && (recorder.recording === true || recorder.diagnosticRunning === true)))
            return "Дождитесь завершения расчёта или записи."
        return recorderBusy ? "Перед сохранением применения отключите устройство рекордера." : ""
    }
    // The last save was refused for that state: the refusal shown follows it.
    property bool applicationRefusedByState: false
    // While that refusal stands and the recorder is busy: the recorder's
    // device, and whether the recorder can let it go now (no record or live
    // diagnostic on it).
    readonly property bool recorderHoldShown: applicationRefusedByState && recorderBusy
    readonly property bool recorderReleasable: recorderHoldShown && recorder.recording !== true
                                               && recorder.stopping !== true && recorder.diagnosticRunning !== true
    readonly property string recorderHoldText: {
        if (!recorderHoldShown)
            return ""
        const device = recorderDeviceName(recorder.connectionDeviceUuid, recorder.devices)
        const named = device.length > 0 ? "устройство «" + device + "»" : "устройство"
        if (!recorderReleasable)
            return "Рекордер ведёт запись или диагностику: " + named + " занято до её завершения."
        const state = textOf(recorder.connectionStatus)
        return "Рекордер удерживает " + named + (state.length > 0 ? ": " + state : ".")
    }

    readonly property string helpText: [
        "Модель и настройки классификатора сохраняются отдельно для выбранной точки. Существующие пользовательские ключи и скрипты сохраняются.",
        "Настройки: веса от 0 до 1. При отключении весов все параметры равнозначны. Отключение общего порога исключает только общий сигнал из решения; пороги параметров продолжают действовать. Новые пороги абсолютные, в единицах параметра. Процентные пороги старых проектов сохраняются: их нельзя автоматически переводить в абсолютные.",
        "Обучение: CSV UTF-8, первая колонка – время. Диапазоны включают обе границы, номера начинаются с 1. Несколько участков: 1-100; 250-350. Они применяются ко всем параметрам, пересечения учитываются один раз. Просмотр охватывает весь файл; график прореживается. Модель сохраняет обучающие данные.",
        "Живые данные: подключите прибор через рекордер, сопоставьте физические порты с параметрами и выберите мгновенное значение, СКЗ, минимум или максимум. Один вектор содержит все выбранные параметры. Единицы и способ расчёта при обучении и диагностике должны совпадать. Ноль в ограничении означает отсутствие ограничения; файл не перезаписывается.",
        "Тестирование: пустой список диапазонов означает весь CSV. Выбранные строки сохраняют исходные номера и время. До 100000 выбранных строк, до 128 параметров, файл до 64 МиБ. Создание модели и проверка выполняются в фоне с прогрессом и отменой. Результат, настройки и описания графиков сохраняются вместе. Кнопка «Открыть в главном окне» показывает сохранённые графики без повторного расчёта; так же открываются проверки из архива.",
        "Применение к записям: назначьте точке скрипт расчёта параметров сигнала, сопоставьте его числовые результаты с параметрами модели и включите применение. Обычная диагностика читает WAV-запись точки, рассчитывает параметры и классифицирует полученный вектор. Результат относится к этой записи и сохраняется под тегом диагностики. Проверка CSV – отдельный расчёт, она не заменяет диагностику WAV. Автоматический мониторинг CSV временно отключён."
    ].join("\n\n") // qmllint disable type

    readonly property alias sectionTabs: tabBar
    readonly property alias generalSection: generalSettings
    readonly property alias trainingSection: trainingPanel
    readonly property alias trainingChartCanvas: trainingPanel.trainingChart
    readonly property alias testingSection: testingPanel
    readonly property alias applicationSection: applicationPanel
    readonly property alias distanceChartCanvas: testingPanel.distanceChart

    // ---- shared functions

    // The full number (or `precision` significant digits) in plain notation.
    function decimalText(value, precision) {
        return MeasurementFormat.decimal(value, precision) // qmllint disable type
    }

    // Runs `f` on the next event-loop turn, once however often it is asked.
    function later(f) {
        Qt.callLater(f) // qmllint disable type
    }

    function parseNumber(value) {
        const text = (value === undefined || value === null ? "" : String(value)).trim().replace(",", ".")
        if (text.length === 0)
            return NaN
        const number = Number(text)
        return isFinite(number) ? number : NaN
    }

    function valueAt(values, index, fallback) {
        return Array.isArray(values) && index < values.length ? values[index] : fallback
    }

    function modelNumber(value) {
        return typeof value === "number" && isFinite(value) ? decimalText(value, 6) : "\u2013"
    }

    function parseRanges(text) {
        return ClassifierDataUtils.parseRanges(text)
    }

    function formatRanges(ranges) {
        return ClassifierDataUtils.formatRanges(ranges)
    }

    function correlationSummary() {
        return ClassifierDataUtils.correlationSummary(testResult)
    }

    function has(name) {
        return !!session && typeof session[name] === "function"
    }

    // Detaches every list view of the page for one event-loop turn while
    // models are refilled; on shutdown the guard stays on.
    function startModelReset() {
        resettingModels = true
        later(page.finishModelReset)
    }

    function finishModelReset() {
        if (!shuttingDown)
            resettingModels = false
    }

    // ---- loading, clearing and saving

    // The reply's error text; the fallback without a reply or without a text,
    // so that a failure never shows as an empty, non-error message.
    function errorText(reply, fallback) {
        const text = reply && reply.error !== undefined && reply.error !== null ? String(reply.error) : ""
        return text.length > 0 ? text : fallback
    }

    function loadSettings() {
        if (chartsOnly) {
            testResult = externalResult
            return
        }
        historyFromTime = NaN
        historyToTime = NaN
        historyTagFilter = ""
        if (resultsOnly) {
            testResult = ({})
            if (resultsViewActive)
                refreshHistory()
            else
                historyEntries = []
            return
        }
        if (!session || !selectedNode || !has("classifierSettings")) {
            clearSettings(selectedNode ? "Чтение настроек классификатора недоступно."
                                       : "Выберите объект или его точку.")
            return
        }
        loading = true
        const reply = session.classifierSettings(selectedNode)
        loading = false
        if (!reply || reply.success !== true) {
            clearSettings(errorText(reply, "Не удалось прочитать настройки."))
            return
        }
        startModelReset()
        const s = reply.settings && typeof reply.settings === "object" ? reply.settings : ({})
        const names = Array.isArray(s.name_params_arr) ? s.name_params_arr : null

        legacyThresholdTypes = s.quantity_params !== undefined && s.deviation_limit_types === undefined
        useWeights = s.classifier_use_weights !== false
        useGeneralThreshold = s.classifier_use_general_threshold !== false

        // Application and monitoring.
        resultsDirectoryText = s.classifier_results_directory ? String(s.classifier_results_directory) : ""
        monitorModeIndex = s.classifier_monitor_mode === "append" ? 1 : 0
        classifierEnabledChecked = s.classifier_enabled === true
        monitorEnabledChecked = s.classifier_monitor === true
        monitorTagText = s.classifier_monitor_tag ? String(s.classifier_monitor_tag) : "Классификатор"
        monitorMappings.clear()
        const paths = Array.isArray(s.classifier_result_paths) ? s.classifier_result_paths : null
        for (let i = 0; names && i < names.length; ++i) {
            const name = String(names[i])
            const path = paths ? paths[i] : undefined
            monitorMappings.append({ parameterName: name,
                                     sourcePath: path === undefined || path === null || String(path) === ""
                                                 ? name : String(path) })
        }
        monitorMessage = ""
        monitorMessageIsError = false
        applicationRefusedByState = false

        // Live mapping.
        liveMappings.clear()
        const liveCount = names ? names.length : 1
        for (let i = 0; i < liveCount; ++i)
            liveMappings.append({ portText: String(i), metric: "value" })

        // Point information.
        selectedPointName = reply.pointName ? String(reply.pointName) : ""
        selectedPointScript = reply.pointScript ? String(reply.pointScript) : ""
        applicationScriptName = s.classifier_script ? String(s.classifier_script) : selectedPointScript
        legacySharedSettings = reply.legacySettings === true
        const runner = session.diagnosticRunner
        if (runner && typeof runner.refreshScripts === "function")
            runner.refreshScripts()
        selectedPointScriptExists = reply.pointScriptExists === true
        selectedPointRequired = reply.pointRequired === true

        classifierModel = s.classifier_model && typeof s.classifier_model === "object" ? s.classifier_model : ({})
        testResult = ({})
        trainingColumnNames = Array.isArray(s.classifier_training_columns) ? s.classifier_training_columns : []

        fillParameterTable(s)
        messageIsError = false
        message = "Настройки объекта «" + (reply.nodeName === undefined || reply.nodeName === null
                                            ? "" : String(reply.nodeName)) + "» загружены."

        // Training source.
        const learnFile = s.name_file_learnData ? String(s.name_file_learnData) : ""
        if (learnFile.length > 0)
            inspectCsv(learnFile, Array.isArray(s.classifier_training_columns) ? s.classifier_training_columns : [],
                       s.classifier_training_range_start, s.classifier_training_range_end)
        else
            clearCsvState("")

        // Test source.
        const testFile = s.classifier_monitor_file ? String(s.classifier_monitor_file)
                                                   : s.name_file_testData ? String(s.name_file_testData) : ""
        if (testFile.length > 0) {
            inspectTestCsv(testFile, Array.isArray(s.classifier_monitor_columns) ? s.classifier_monitor_columns
                                     : Array.isArray(s.classifier_test_column_indexes)
                                       ? s.classifier_test_column_indexes : [])
        } else {
            clearTestState("")
            testResult = ({})
        }

        if (s.classifier_training_ranges !== undefined)
            trainingRangesText = formatRanges(s.classifier_training_ranges)
        testRangesText = formatRanges(s.classifier_test_ranges)

        rebuildResultParameters()
        refreshHistory()
    }

    // The parameter table and the class limit coefficient of the stored
    // settings `s`.
    function fillParameterTable(s) {
        const lengthOf = list => Array.isArray(list) ? list.length : 0
        let count = Number(s.quantity_params)
        if (!isFinite(count) || count < 1)
            count = Math.max(1, lengthOf(s.name_params_arr), lengthOf(s.weights), lengthOf(s.deviation_limits),
                             lengthOf(s.deviation_limit_types))
        count = Math.min(maximumParameterCount, Math.floor(count))
        const missingType = s.quantity_params ? "percent" : "absolute"
        parametersModel.clear()
        for (let i = 0; i < count; ++i) {
            const name = valueAt(s.name_params_arr, i, undefined)
            const weight = valueAt(s.weights, i, undefined)
            const limit = valueAt(s.deviation_limits, i, undefined)
            const type = valueAt(s.deviation_limit_types, i, undefined)
            const typeText = type === undefined || type === null ? missingType : String(type)
            parametersModel.append({
                parameterName: name === undefined || name === null ? "Параметр " + (i + 1) : String(name),
                weightText: decimalText(weight === undefined || weight === null ? 1 : weight),
                limitType: typeText.toLowerCase() === "absolute" ? "absolute" : "percent",
                limitText: decimalText(limit === undefined || limit === null ? 0 : limit)
            })
        }
        const coefficient = s.class_limit_coef
        generalSettings.coefficientText = typeof coefficient === "number" && isFinite(coefficient) && coefficient > 0
                ? decimalText(coefficient) : "1"
    }

    function clearSettings(messageText) {
        startModelReset()
        trainingSourceMode = 0
        historyEntries = []
        historyMessage = ""
        historyTagFilter = ""
        parametersModel.clear()
        clearCsvState("")
        clearTestState("")
        classifierModel = ({})
        selectedPointName = ""
        selectedPointScript = ""
        applicationScriptName = ""
        legacySharedSettings = false
        selectedPointScriptExists = false
        selectedPointRequired = true
        generalSettings.coefficientText = "1"
        // A refusal that follows the state belongs to the settings cleared.
        if (applicationRefusedByState) {
            applicationRefusedByState = false
            monitorMessageIsError = false
            monitorMessage = ""
        }
        const text = messageText === undefined || messageText === null ? "" : String(messageText)
        messageIsError = text.length > 0
        message = text
    }

    function settingsMap() {
        const names = []
        const weights = []
        const limits = []
        const types = []
        for (let i = 0; i < parametersModel.count; ++i) {
            const row = parametersModel.get(i)
            names.push(String(row.parameterName).trim())
            weights.push(parseNumber(row.weightText))
            limits.push(parseNumber(row.limitText))
            types.push(row.limitType ? String(row.limitType) : "percent")
        }
        return {
            quantity_params: parametersModel.count,
            name_params_arr: names,
            weights: weights,
            deviation_limits: limits,
            deviation_limit_types: types,
            class_limit_coef: parseNumber(generalSettings.coefficientText),
            classifier_use_weights: useWeights,
            classifier_use_general_threshold: useGeneralThreshold
        }
    }

    function saveSettings() {
        if (!session || !selectedNode || !has("saveClassifierSettings")) {
            messageIsError = true
            message = "Сохранение настроек классификатора недоступно."
            return
        }
        const reply = session.saveClassifierSettings(selectedNode, settingsMap())
        const ok = !!reply && reply.success === true
        if (ok) {
            showSavedParameters()
            return
        }
        messageIsError = true
        message = errorText(reply, "Ошибка сохранения.")
    }

    // After a stored parameter table: the table, its switches and the model
    // as stored (the store removes the model and the test result and switches
    // the application off); what the user chose on the other sections stays,
    // with one row per stored parameter. A failed read clears the page as a
    // load does.
    function showSavedParameters() {
        if (!has("classifierSettings")) {
            clearSettings("Чтение настроек классификатора недоступно.")
            return
        }
        const reply = session.classifierSettings(selectedNode)
        if (!reply || reply.success !== true) {
            clearSettings(errorText(reply, "Не удалось прочитать настройки."))
            return
        }
        startModelReset()
        const s = reply.settings && typeof reply.settings === "object" ? reply.settings : ({})
        const names = Array.isArray(s.name_params_arr) ? s.name_params_arr.map(name => textOf(name)) : []
        legacyThresholdTypes = s.quantity_params !== undefined && s.deviation_limit_types === undefined
        useWeights = s.classifier_use_weights !== false
        useGeneralThreshold = s.classifier_use_general_threshold !== false
        fillParameterTable(s)
        classifierModel = s.classifier_model && typeof s.classifier_model === "object" ? s.classifier_model : ({})
        testResult = ({})
        trainingColumnNames = Array.isArray(s.classifier_training_columns) ? s.classifier_training_columns : []

        // Application: the stored switches; each parameter keeps the source
        // the section shows for its name.
        classifierEnabledChecked = s.classifier_enabled === true
        monitorEnabledChecked = s.classifier_monitor === true
        const shownSources = Object.create(null)
        for (let i = 0; i < monitorMappings.count; ++i)
            shownSources[textOf(monitorMappings.get(i).parameterName)] = textOf(monitorMappings.get(i).sourcePath)
        const paths = Array.isArray(s.classifier_result_paths) ? s.classifier_result_paths : null
        monitorMappings.clear()
        for (let i = 0; i < names.length; ++i) {
            const path = paths ? textOf(paths[i]) : ""
            monitorMappings.append({ parameterName: names[i],
                                     sourcePath: names[i] in shownSources ? shownSources[names[i]]
                                                                         : path.length > 0 ? path : names[i] })
        }
        monitorMessage = ""
        monitorMessageIsError = false
        applicationRefusedByState = false

        // Live capture: ports and kinds by position.
        const liveCount = Math.max(1, names.length)
        while (liveMappings.count > liveCount)
            liveMappings.remove(liveMappings.count - 1)
        while (liveMappings.count < liveCount)
            liveMappings.append({ portText: String(liveMappings.count), metric: "value" })
        ++liveMappingsRevision

        // The chosen training and test CSVs stay; their mappings follow the
        // parameters.
        if (csvFilePath.length > 0 && csvColumns.length > 0) {
            rebuildColumnMappings()
            later(page.refreshChart)
        }
        if (testFilePath.length > 0 && testColumns.length > 0) {
            const chosen = Object.create(null)
            for (let i = 0; i < testMappingModel.count; ++i)
                chosen[textOf(testMappingModel.get(i).parameterName)] = textOf(testMappingModel.get(i).columnName)
            const byHand = Object.create(null)
            testMappingModel.clear()
            for (let i = 0; i < parametersModel.count; ++i) {
                const name = textOf(parametersModel.get(i).parameterName)
                const column = name in chosen ? testColumnIndexByName(chosen[name]) : proposedTestColumn(i, name, [])
                testMappingModel.append({ parameterName: name, columnName: testColumnNameAt(column) })
                if (columnKey(name) in testColumnsChosen)
                    byHand[columnKey(name)] = true
            }
            testColumnsChosen = byHand
            testProposalTrainingColumns = Array.isArray(trainingColumnNames) ? trainingColumnNames.slice() : []
        }

        rebuildResultParameters()
        messageIsError = false
        message = "Настройки классификатора сохранены."
    }

    // ---- parameter rows

    function addParameter() {
        const count = parametersModel.count
        if (count >= maximumParameterCount)
            return
        parametersModel.append({ parameterName: "Параметр " + (count + 1), weightText: "1",
                                 limitType: "absolute", limitText: "0" })
        if (csvFilePath.length > 0)
            appendColumnMapping(count)
    }

    function removeParameter(index) {
        if (parametersModel.count <= 1 || index < 0 || index >= parametersModel.count)
            return
        parametersModel.remove(index)
        if (index < columnMappingModel.count)
            columnMappingModel.remove(index)
    }

    // ---- training source and column mapping

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function countOf(value) {
        const number = Number(value)
        return value === undefined || value === null || !isFinite(number) ? 0 : Math.floor(number)
    }

    // Reads a training CSV through the session. Without `savedColumns` the
    // file is newly chosen: the shown model and test result no longer belong
    // to it. With them (the stored source) the saved columns and slider span
    // are taken over where the file still has them.
    function inspectCsv(fileUrl, savedColumns, savedRangeStart, savedRangeEnd) {
        if (!has("inspectClassifierCsv")) {
            csvMessageIsError = true
            csvMessage = "Чтение CSV недоступно."
            return
        }
        const file = textOf(fileUrl)
        const reply = session.inspectClassifierCsv(file)
        if (!reply || reply.success !== true) {
            clearCsvState(file)
            csvMessageIsError = true
            csvMessage = errorText(reply, "Не удалось прочитать CSV-файл.")
            return
        }
        if (savedColumns === undefined) {
            classifierModel = ({})
            testResult = ({})
        }
        csvFilePath = textOf(reply.filePath)
        csvDelimiter = textOf(reply.delimiter)
        csvDelimiterValue = textOf(reply.delimiterValue)
        csvTimeColumn = textOf(reply.timeColumn)
        csvRowCount = countOf(reply.rowCount)
        csvInvalidRowCount = countOf(reply.invalidRowCount)
        csvTruncated = reply.truncated === true
        csvColumns = Array.isArray(reply.columns) ? reply.columns : []
        csvColumnChoices = [noColumnText].concat(csvColumns.map(column => textOf(column ? column.name : "")))

        rebuildColumnMappings()
        if (Array.isArray(savedColumns)) {
            for (let i = 0; i < savedColumns.length && i < columnMappingModel.count; ++i) {
                if (columnIndexByName(savedColumns[i]) >= 0)
                    columnMappingModel.setProperty(i, "columnName", textOf(savedColumns[i]))
            }
        }

        const last = Math.max(0, csvRowCount - 1)
        const finite = value => typeof value === "number" && isFinite(value)
        trainingRangeStart = finite(savedRangeStart) && savedRangeStart >= 0
                ? Math.min(Math.floor(savedRangeStart), last) : 0
        trainingRangeEnd = finite(savedRangeEnd) && savedRangeEnd >= trainingRangeStart
                ? Math.min(Math.floor(savedRangeEnd), last) : last
        trainingRangesText = formatRanges([{ start: trainingRangeStart, end: trainingRangeEnd }])

        refreshChart()

        const stored = textOf(classifierModel ? classifierModel.source_modified_utc : "")
        const modified = textOf(reply.modifiedUtc)
        if (classifierModel && classifierModel.version !== 2 && stored.length > 0 && modified.length > 0
                && stored !== modified) {
            classifierModel = ({})
            testResult = ({})
            csvMessageIsError = true
            csvMessage = "Обучающий CSV изменён после создания модели. "
                    + "Проверьте диапазон и создайте модель заново."
        } else {
            csvMessageIsError = false
            csvMessage = "CSV прочитан. Проверьте сопоставление колонок и диапазон."
        }
    }

    // Forgets the training CSV; `filePath` stays shown (a failed read).
    function clearCsvState(filePath) {
        csvFilePath = textOf(filePath)
        csvDelimiter = ""
        csvDelimiterValue = ""
        csvTimeColumn = ""
        csvRowCount = 0
        csvInvalidRowCount = 0
        csvTruncated = false
        csvColumns = []
        csvColumnChoices = [noColumnText]
        csvMessage = ""
        csvMessageIsError = false
        chartSeries = []
        chartRows = []
        chartChoices = []
        chartParameterIndex = 0
        chartInvalidValueCount = 0
        trainingRangeStart = 0
        trainingRangeEnd = 0
        columnMappingModel.clear()
    }

    function columnKey(name) {
        return textOf(name).trim().toLowerCase()
    }

    // The position in `csvColumns` of the column named `name`, trimmed and
    // without regard to case; -1 when there is none.
    function columnIndexByName(name) {
        const key = columnKey(name)
        if (key.length === 0)
            return -1
        const columns = Array.isArray(csvColumns) ? csvColumns : []
        for (let i = 0; i < columns.length; ++i) {
            if (columns[i] && columnKey(columns[i].name) === key)
                return i
        }
        return -1
    }

    function columnNameAt(column) {
        const columns = Array.isArray(csvColumns) ? csvColumns : []
        return column >= 0 && column < columns.length && columns[column] ? textOf(columns[column].name) : ""
    }

    function appendColumnMapping(parameterIndex) {
        const name = parameterIndex < parametersModel.count
                ? textOf(parametersModel.get(parameterIndex).parameterName) : ""
        const columns = Array.isArray(csvColumns) ? csvColumns : []
        let column = columnIndexByName(name)
        if (column < 0 && parameterIndex < columns.length)
            column = parameterIndex
        columnMappingModel.append({ parameterName: name, columnName: columnNameAt(column) })
    }

    // One mapping row per parameter: the column the parameter had (by its
    // current name), else the column of its own name, else the column at its
    // position.
    function rebuildColumnMappings() {
        const remembered = Object.create(null)
        for (let i = 0; i < columnMappingModel.count; ++i) {
            const row = columnMappingModel.get(i)
            remembered[columnKey(row.parameterName)] = textOf(row.columnName)
        }
        columnMappingModel.clear()
        const columns = Array.isArray(csvColumns) ? csvColumns : []
        for (let i = 0; i < parametersModel.count; ++i) {
            const name = textOf(parametersModel.get(i).parameterName)
            const key = columnKey(name)
            let column = columnIndexByName(key in remembered ? remembered[key] : "")
            if (column < 0)
                column = columnIndexByName(name)
            if (column < 0 && i < columns.length)
                column = i
            columnMappingModel.append({ parameterName: name, columnName: columnNameAt(column) })
        }
    }

    // The mapped columns over the whole file; nothing while a row has no
    // column (the chart keeps what it shows).
    function refreshChart() {
        if (!session || csvFilePath.length === 0 || !has("classifierCsvChart") || columnMappingModel.count === 0)
            return
        const indexes = []
        for (let i = 0; i < columnMappingModel.count; ++i) {
            const column = columnIndexByName(columnMappingModel.get(i).columnName)
            if (column < 0)
                return
            indexes.push(Number(csvColumns[column].index))
        }
        const reply = session.classifierCsvChart(csvFilePath, indexes, 1200)
        if (!reply || reply.success !== true) {
            chartSeries = []
            chartRows = []
            chartChoices = []
            csvMessageIsError = true
            csvMessage = errorText(reply, "Не удалось построить график.")
            return
        }
        chartSeries = Array.isArray(reply.series) ? reply.series : []
        chartRows = Array.isArray(reply.rows) ? reply.rows : []
        chartInvalidValueCount = countOf(reply.invalidValueCount)
        chartChoices = chartSeries.map(entry => textOf(entry ? entry.name : ""))
        chartParameterIndex = Math.min(chartParameterIndex, Math.max(0, chartChoices.length - 1))
        later(trainingChartCanvas.requestPaint)
    }

    function csvFailure(text) {
        csvMessageIsError = true
        csvMessage = text
        return false
    }

    function validateColumnMappings() {
        if (csvFilePath.length === 0)
            return csvFailure("Сначала выберите обучающий CSV-файл.")
        if (columnMappingModel.count !== parametersModel.count)
            return csvFailure("Список параметров изменился. Обновите сопоставление.")
        const used = Object.create(null)
        for (let i = 0; i < columnMappingModel.count; ++i) {
            const row = columnMappingModel.get(i)
            const column = textOf(row.columnName)
            if (column.length === 0)
                return csvFailure("Не выбрана колонка для параметра «" + textOf(row.parameterName) + "».")
            if (column in used)
                return csvFailure("Колонка «" + column + "» назначена нескольким параметрам.")
            used[column] = true
            const index = columnIndexByName(column)
            if (index < 0 || csvColumns[index].numeric !== true)
                return csvFailure("В колонке «" + column + "» не найдены числовые значения.")
        }
        csvMessageIsError = false
        csvMessage = "Данные готовы к следующему шагу – расчёту модели."
        return true
    }

    // Stores the file, the mapped columns and the training ranges with the
    // point's settings; the stored model no longer matches them. For a build
    // (`forBuild`) the session first refuses what the build would refuse, so
    // a refused build leaves the stored model and its application alone.
    function saveTrainingSource(forBuild) {
        if (!validateColumnMappings())
            return false
        if (!session || !selectedNode || !has("saveClassifierTrainingSource"))
            return csvFailure("Сохранение источника модели недоступно.")
        let ranges
        if (trainingRanges === null)
            ranges = [{ start: -1, end: -1 }]
        else if (Array.isArray(trainingRanges) && trainingRanges.length > 0)
            ranges = trainingRanges
        else
            ranges = [{ start: 0, end: csvRowCount - 1 }]
        const columns = []
        const indexes = []
        for (let i = 0; i < columnMappingModel.count; ++i) {
            const name = textOf(columnMappingModel.get(i).columnName)
            columns.push(name)
            indexes.push(Number(csvColumns[columnIndexByName(name)].index))
        }
        const source = {
            filePath: csvFilePath,
            delimiter: csvDelimiterValue,
            timeColumn: csvTimeColumn,
            columns: columns,
            columnIndexes: indexes,
            rowCount: csvRowCount,
            rangeStart: trainingRangeStart,
            rangeEnd: trainingRangeEnd,
            ranges: ranges
        }
        if (forBuild === true)
            source.modelBuild = true
        const reply = session.saveClassifierTrainingSource(selectedNode, source)
        const ok = !!reply && reply.success === true
        csvMessageIsError = !ok
        csvMessage = ok ? "Источник обучающих данных сохранён в настройках объекта."
                        : errorText(reply, "Ошибка сохранения.")
        if (ok) {
            classifierModel = ({})
            testResult = ({})
            // The next model is trained on these columns: the test proposes them.
            const stored = reply.settings ? reply.settings.classifier_training_columns : undefined
            trainingColumnNames = stored !== undefined ? Lists.listOf(stored) : columns // qmllint disable type
        }
        return ok
    }

    function markRangePending() {
        classifierModel = ({})
        testResult = ({})
        csvMessageIsError = false
        csvMessage = "Диапазон изменён. Сохраните источник или создайте модель."
    }

    function markMappingPending() {
        classifierModel = ({})
        testResult = ({})
        csvMessageIsError = false
        csvMessage = "Сопоставление изменено. Выполните проверку."
        later(page.refreshChart)
    }

    // The range text of the slider span.
    function sliderRangeText() {
        return formatRanges([{ start: trainingRangeStart, end: trainingRangeEnd }])
    }

    function useSliderRange() {
        trainingRangesText = sliderRangeText()
        markRangePending()
    }

    function addSliderRange() {
        const text = trainingRangesText
        trainingRangesText = text + (text.trim().length > 0 ? "; " : "") + sliderRangeText()
        markRangePending()
    }

    function useAllRows() {
        trainingRangesText = "1-" + csvRowCount
        markRangePending()
    }

    // A handle moved by the user ("start" or "end"): the bound follows, the
    // ranges field waits for a range button.
    function sliderMoved(bound, value) {
        if (bound === "start")
            trainingRangeStart = Math.round(value)
        else
            trainingRangeEnd = Math.round(value)
        csvMessage = "Выберите: использовать этот участок или добавить его к диапазонам."
    }

    // ---- model build

    // Stores the source and starts the point's build on the session; the
    // page follows the build's signals until it ends or is cancelled.
    function buildModel() {
        if (modelBuilding || !saveTrainingSource(true))
            return
        modelProgress = 0
        modelBuilding = true
        ownsModelBuild = true
        modelBuildSession = session
        csvMessageIsError = false
        csvMessage = "Создание модели…"
        const reply = has("startClassifierModelBuild") ? session.startClassifierModelBuild(selectedNode) : null
        if (!reply || reply.success !== true) {
            modelBuilding = false
            ownsModelBuild = false
            modelBuildSession = null
            csvMessageIsError = true
            csvMessage = errorText(reply, "Не удалось начать создание модели.")
        }
    }

    function buildProgress(percent) {
        if (ownsModelBuild)
            modelProgress = percent
    }

    function buildFinished(response) {
        if (!ownsModelBuild)
            return
        const reply = response || {}
        modelBuilding = false
        ownsModelBuild = false
        modelBuildSession = null
        const ok = reply.success === true
        csvMessageIsError = !ok && reply.cancelled !== true
        csvMessage = ok ? "Модель создана и сохранена (100 %)." : errorText(reply, "Модель не создана.")
        if (ok) {
            modelProgress = 100
            classifierModel = reply.model && typeof reply.model === "object" ? reply.model : ({})
            testResult = ({})
            proposeTrainedTestColumns()
        }
    }

    // A test CSV read before the model was built: each row that the user has
    // not chosen by hand takes the column the new model was trained on for its
    // parameter, when that column is not the one the row was proposed with
    // and the test CSV has it; other rows keep their column.
    function proposeTrainedTestColumns() {
        const training = Array.isArray(trainingColumnNames) ? trainingColumnNames : []
        const before = Array.isArray(testProposalTrainingColumns) ? testProposalTrainingColumns : []
        for (let i = 0; i < testMappingModel.count && i < training.length; ++i) {
            if (columnKey(testMappingModel.get(i).parameterName) in testColumnsChosen)
                continue
            if (i < before.length && columnKey(before[i]) === columnKey(training[i]))
                continue
            const column = testColumnIndexByName(training[i])
            if (column >= 0)
                testMappingModel.setProperty(i, "columnName", testColumnNameAt(column))
        }
        testProposalTrainingColumns = training.slice()
    }

    // The footer's cancel: the session ends the build, its finished signal
    // ends the page's following.
    function requestModelBuildCancel() {
        if (modelBuildSession && typeof modelBuildSession.cancelClassifierModelBuild === "function")
            modelBuildSession.cancelClassifierModelBuild()
    }

    function cancelOwnedModelBuild() {
        if (ownsModelBuild && modelBuildSession && typeof modelBuildSession.cancelClassifierModelBuild === "function")
            modelBuildSession.cancelClassifierModelBuild()
        ownsModelBuild = false
        modelBuilding = false
        modelBuildSession = null
    }

    // ---- live training capture

    readonly property var liveMetricKeys: ["value", "rms", "minimum", "maximum"]
    // The outcome of a capture that started.
    readonly property string liveCaptureStartedText: "Запись обучающих векторов началась."

    // Extends `liveMappings` up to row `row` with the default of each new row.
    function ensureLiveMapping(row) {
        while (liveMappings.count <= row)
            liveMappings.append({ portText: String(liveMappings.count), metric: "value" })
    }

    function setLivePort(row, text) {
        ensureLiveMapping(row)
        liveMappings.setProperty(row, "portText", textOf(text))
        ++liveMappingsRevision
    }

    function setLiveMetric(row, entry) {
        ensureLiveMapping(row)
        liveMappings.setProperty(row, "metric", entry >= 0 && entry < liveMetricKeys.length ? liveMetricKeys[entry]
                                                                                           : "value")
        ++liveMappingsRevision
    }

    // What the port field of row `row` shows.
    function livePortText(row) {
        if (row >= liveMappings.count)
            return String(row)
        const text = textOf(liveMappings.get(row).portText)
        return text.length > 0 ? text : "0"
    }

    function liveMetricIndex(row) {
        return row < liveMappings.count ? Math.max(0, liveMetricKeys.indexOf(textOf(liveMappings.get(row).metric)))
                                        : 0
    }

    // Starts writing a new training CSV from the recorder's live values; the
    // capture object checks the file, the names and the limits.
    function startLiveCapture() {
        const recorder = session ? session.recorder : null
        if (!recorder || recorder.receiving !== true)
            return csvFailure("Подключите прибор в рекордере и дождитесь живых данных.")
        const capture = session.classifierCapture
        if (!capture || typeof capture.start !== "function")
            return csvFailure("Запись обучающего CSV недоступна.")
        const names = []
        const sources = []
        for (let i = 0; i < parametersModel.count; ++i) {
            names.push(textOf(parametersModel.get(i).parameterName))
            const row = i < liveMappings.count ? liveMappings.get(i) : { portText: String(i), metric: "value" }
            sources.push({ port: Number(textOf(row.portText)), metric: textOf(row.metric) })
        }
        const reply = capture.start(liveFileText, names, sources, Number(livePointsText), Number(liveSecondsText),
                                    Number(liveIntervalText))
        const ok = !!reply && reply.success === true
        csvMessageIsError = !ok
        csvMessage = ok ? liveCaptureStartedText : errorText(reply, "Запись не начата.")
        return ok
    }

    function stopLiveCapture() {
        const capture = session ? session.classifierCapture : null
        if (capture && typeof capture.stop === "function")
            capture.stop()
    }

    // The recorded file as a newly chosen training CSV.
    function useRecordedCsv() {
        const capture = session ? session.classifierCapture : null
        if (capture)
            inspectCsv(capture.filePath)
    }

    // ---- CSV test

    // Forgets the test CSV; `filePath` stays shown (a failed read).
    function clearTestState(filePath) {
        testFilePath = textOf(filePath)
        testDelimiterValue = ""
        testColumns = []
        testColumnChoices = [noColumnText]
        testMessage = ""
        testMessageIsError = false
        testResult = ({})
        testMappingModel.clear()
        testColumnsChosen = Object.create(null)
        testProposalTrainingColumns = []
    }

    function testColumnIndexByName(name) {
        const key = columnKey(name)
        if (key.length === 0)
            return -1
        const columns = Array.isArray(testColumns) ? testColumns : []
        for (let i = 0; i < columns.length; ++i) {
            if (columns[i] && columnKey(columns[i].name) === key)
                return i
        }
        return -1
    }

    function testColumnNameAt(column) {
        const columns = Array.isArray(testColumns) ? testColumns : []
        return column >= 0 && column < columns.length && columns[column] ? textOf(columns[column].name) : ""
    }

    // The position in `testColumns` proposed for parameter `i` named `name`:
    // the saved file index, else the column the model was trained on (the
    // stored training column), else the column of its own name, else the
    // column at its position; -1 for none.
    function proposedTestColumn(i, name, saved) {
        if (i < saved.length) {
            for (let c = 0; c < testColumns.length; ++c) {
                if (testColumns[c] && Number(testColumns[c].index) === Number(saved[i]))
                    return c
            }
        }
        const training = Array.isArray(trainingColumnNames) ? trainingColumnNames : []
        let column = i < training.length ? testColumnIndexByName(training[i]) : -1
        if (column < 0)
            column = testColumnIndexByName(name)
        if (column < 0 && i < testColumns.length)
            column = i
        return column
    }

    // Reads a test CSV and maps each parameter as proposedTestColumn does.
    function inspectTestCsv(fileUrl, savedIndexes) {
        if (!has("inspectClassifierCsv")) {
            testMessageIsError = true
            testMessage = "Чтение тестового CSV недоступно."
            return
        }
        const file = textOf(fileUrl)
        const reply = session.inspectClassifierCsv(file, monitorModeIndex === 1)
        if (!reply || reply.success !== true) {
            clearTestState(file)
            testMessageIsError = true
            testMessage = errorText(reply, "Не удалось прочитать тестовый CSV.")
            return
        }
        testFilePath = textOf(reply.filePath)
        testDelimiterValue = textOf(reply.delimiterValue)
        testColumns = Array.isArray(reply.columns) ? reply.columns : []
        testColumnChoices = [noColumnText].concat(testColumns.map(column => textOf(column ? column.name : "")))

        testMappingModel.clear()
        const saved = Array.isArray(savedIndexes) ? savedIndexes : []
        for (let i = 0; i < parametersModel.count; ++i) {
            const name = textOf(parametersModel.get(i).parameterName)
            testMappingModel.append({ parameterName: name,
                                      columnName: testColumnNameAt(proposedTestColumn(i, name, saved)) })
        }
        testColumnsChosen = Object.create(null)
        testProposalTrainingColumns = Array.isArray(trainingColumnNames) ? trainingColumnNames.slice() : []

        const shown = textOf(testResult ? testResult.test_source_modified_utc : "")
        const modified = textOf(reply.modifiedUtc)
        if (shown.length > 0 && modified.length > 0 && shown !== modified) {
            testResult = ({})
            testMessageIsError = true
            testMessage = "Тестовый CSV изменён после последней проверки. Запустите проверку заново."
        } else {
            testMessageIsError = false
            testMessage = reply.truncated === true
                    ? "Прочитан фрагмент для сопоставления колонок. Мониторинг обработает завершённые строки пакетами."
                    : "Тестовый CSV прочитан. Проверьте сопоставление колонок."
        }
    }

    function testFailure(text) {
        testMessageIsError = true
        testMessage = text
        return false
    }

    function validateTestMappings() {
        if (testFilePath.length === 0)
            return testFailure("Сначала выберите тестовый CSV-файл.")
        if (testMappingModel.count !== parametersModel.count)
            return testFailure("Список параметров изменился. Создайте модель заново.")
        const used = Object.create(null)
        for (let i = 0; i < testMappingModel.count; ++i) {
            const row = testMappingModel.get(i)
            const column = textOf(row.columnName)
            const index = testColumnIndexByName(column)
            if (index < 0)
                return testFailure("Не выбрана колонка для параметра «" + textOf(row.parameterName) + "».")
            if (column in used)
                return testFailure("Колонка «" + column + "» назначена нескольким параметрам.")
            used[column] = true
            if (testColumns[index].numeric !== true)
                return testFailure("В колонке «" + column + "» не найдены числовые значения.")
        }
        return true
    }

    function modelSampleCount() {
        const count = classifierModel ? Number(classifierModel.sample_count) : 0
        return isFinite(count) ? count : 0
    }

    // Starts a foreground test of the point's model on the test CSV; the
    // page follows the signals of its own request id only.
    function runModelTest() {
        if (testRunning)
            return
        if (modelSampleCount() < 1) {
            testFailure("Сначала создайте модель во вкладке «Создание модели».")
            return
        }
        if (!validateTestMappings())
            return
        if (!session || !selectedNode || !has("testClassifierModel")) {
            testFailure("Проверка модели недоступна.")
            return
        }
        const indexes = []
        for (let i = 0; i < testMappingModel.count; ++i)
            indexes.push(Number(testColumns[testColumnIndexByName(testMappingModel.get(i).columnName)].index))
        const parsed = parseRanges(testRangesText)
        const ranges = parsed === null ? [{ start: -1, end: -1 }] : parsed
        testResult = ({})
        testProgress = 0
        testRemainingSeconds = -1
        testStopping = false
        testRunning = true
        testMessageIsError = false
        testMessage = "Подготовка данных…"
        let reply
        try {
            reply = session.testClassifierModel(selectedNode, testFilePath, indexes, resultTag, testDelimiterValue,
                                                false, ranges)
        } catch (error) {
            reply = { success: false, error: String(error && error.message ? error.message : error) }
        }
        if (!reply || reply.success !== true) {
            testRunning = false
            testFailure(errorText(reply, "Не удалось запустить проверку."))
            return
        }
        testRequestId = textOf(reply.requestId)
        testRequestSession = session
    }

    function ownsTestRequest(requestId) {
        return testRequestId.length > 0 && textOf(requestId) === testRequestId
    }

    function testEstimate(requestId, seconds) {
        if (ownsTestRequest(requestId) && !testStopping)
            testRemainingSeconds = seconds
    }

    function testProgressed(requestId, percent) {
        if (!ownsTestRequest(requestId) || testStopping)
            return
        testProgress = percent
        testMessage = percent < 10 ? "Подготовка данных…"
                    : percent >= 95 ? "Сохранение предварительной проверки…" : "Выполняется проверка модели…"
    }

    function testFinished(requestId, response) {
        if (!ownsTestRequest(requestId))
            return
        testRequestId = ""
        testRequestSession = null
        testRunning = false
        testStopping = false
        if (response && response.cancelled === true) {
            testMessageIsError = false
            testMessage = "Проверка остановлена. Результат этой проверки не сохранён."
            return
        }
        if (!response || response.success !== true) {
            testFailure(errorText(response, "Ошибка проверки модели."))
            return
        }
        testProgress = 100
        testResult = response.result && typeof response.result === "object" ? response.result : ({})
        historyTagFilter = ""
        refreshHistory()
        testMessage = "Проверка завершена (100 %). Результат и графики сохранены. "
                + "Нажмите «Открыть в главном окне» для просмотра без повторного расчёта."
        testMessageIsError = false
    }

    function cancelPendingTest() {
        if (testRunning) {
            testMessageIsError = false
            testMessage = "Проверка отменена."
        }
        if (testRequestId.length > 0 && testRequestSession
                && typeof testRequestSession.cancelClassifierTest === "function")
            testRequestSession.cancelClassifierTest(testRequestId)
        testRequestId = ""
        testRequestSession = null
        testRunning = false
        testStopping = false
        testProgress = 0
    }

    // Asks the session once to stop the running test; the page waits for
    // its finished signal.
    function stopModelTest() {
        if (!testRunning || testStopping || testRequestId.length === 0 || !testRequestSession)
            return
        testStopping = true
        testMessageIsError = false
        testMessage = "Остановка проверки…"
        if (typeof testRequestSession.cancelClassifierTest === "function")
            testRequestSession.cancelClassifierTest(testRequestId)
    }

    function remainingTimeText() {
        if (testStopping)
            return "Ожидание безопасной остановки…"
        if (testProgress >= 95)
            return "Сохранение предварительной проверки…"
        if (testRemainingSeconds < 0)
            return "Оценка времени…"
        if (testRemainingSeconds < 60)
            return "Осталось примерно: меньше минуты"
        const minutes = Math.ceil(testRemainingSeconds / 60)
        if (minutes < 60)
            return "Осталось примерно: " + minutes + " мин"
        return "Осталось примерно: " + Math.floor(minutes / 60) + " ч " + (minutes % 60) + " мин"
    }

    function clearTestPreview() {
        if (testRunning)
            return
        testResult = ({})
        testMessage = ""
        testMessageIsError = false
        testProgress = 0
        testRemainingSeconds = -1
    }

    // A mapping cell's choice: entry 0 is no column; the shown result no
    // longer matches the mapping, and a new model's columns leave the row as
    // chosen.
    function chooseTestColumn(row, choice) {
        testMappingModel.setProperty(row, "columnName", choice > 0 && choice < testColumnChoices.length
                                                        ? String(testColumnChoices[choice]) : "")
        if (row >= 0 && row < testMappingModel.count)
            testColumnsChosen[columnKey(testMappingModel.get(row).parameterName)] = true
        testResult = ({})
    }

    // The archived result on the page.
    function showSavedResult(resultId) {
        if (!session || !selectedNode || textOf(resultId).length === 0 || !has("loadClassifierTestResult"))
            return
        const reply = session.loadClassifierTestResult(selectedNode, textOf(resultId))
        if (!reply || reply.success !== true) {
            historyMessage = errorText(reply, "Не удалось открыть предварительную проверку.")
            return
        }
        testResult = reply.result && typeof reply.result === "object" ? reply.result : ({})
        historyMessage = "Открыта сохранённая предварительная проверка."
    }

    // The shown result, reloaded from the archive, for the main window.
    function openResultInMainWindow() {
        const id = textOf(testResult ? testResult.result_id : "")
        if (!session || !selectedNode || id.length === 0 || testRunning || !has("loadClassifierTestResult"))
            return
        const reply = session.loadClassifierTestResult(selectedNode, id)
        if (!reply || reply.success !== true) {
            historyMessage = errorText(reply, "Не удалось открыть результат.")
            testFailure(historyMessage)
            return
        }
        openResultRequested(reply.result)
    }

    // ---- application to recordings

    // Stores whether and how the model is applied to the point's recordings;
    // with monitoring available, its settings instead.
    function saveMonitoring() {
        applicationRefusedByState = false
        if (!session || !selectedNode)
            return false
        const paths = []
        for (let i = 0; i < monitorMappings.count; ++i)
            paths.push(textOf(monitorMappings.get(i).sourcePath))
        if (!monitoringAvailable) {
            const reply = has("saveClassifierApplication")
                    ? session.saveClassifierApplication(selectedNode, { enabled: classifierEnabledChecked, paths: paths,
                                                                        script: applicationScriptName })
                    : null
            const ok = !!reply && reply.success === true
            // The session refuses first of all for a computation, a record or
            // a device held.
            applicationRefusedByState = !ok && !!reply && applicationStateRefusal.length > 0
            monitorMessageIsError = !ok
            monitorMessage = ok ? "Применение модели к WAV-записям этой точки сохранено. Запустите обычную диагностику."
                                : errorText(reply, "Не удалось сохранить настройки.")
            if (ok)
                selectedPointScript = applicationScriptName
            return ok
        }
        if (monitorEnabledChecked && !validateTestMappings()) {
            monitorMessageIsError = true
            monitorMessage = testMessage
            return false
        }
        const columns = []
        for (let i = 0; i < testMappingModel.count; ++i) {
            const column = testColumnIndexByName(testMappingModel.get(i).columnName)
            if (column >= 0)
                columns.push(Number(testColumns[column].index))
        }
        const reply = has("saveClassifierMonitoring")
                ? session.saveClassifierMonitoring(selectedNode, {
                    enabled: classifierEnabledChecked, monitor: monitorEnabledChecked, tag: monitorTagText,
                    paths: paths, file: testFilePath, columns: columns, separator: testDelimiterValue,
                    resultsDirectory: resultsDirectoryText, mode: monitorModeIndex === 1 ? "append" : "snapshot" })
                : null
        const ok = !!reply && reply.success === true
        monitorMessageIsError = !ok
        monitorMessage = ok ? "Настройки мониторинга сохранены." : errorText(reply, "Не удалось сохранить настройки.")
        return ok
    }

    // The display name of the recorder's device `uuid` in its `devices`
    // list; the UUID itself when the list lacks it.
    function recorderDeviceName(uuid, devices) {
        const key = textOf(uuid).replace(/[{}]/g, "").toLowerCase()
        if (key.length === 0)
            return ""
        const list = Lists.listOf(devices) // qmllint disable type
        for (let i = 0; i < list.length; ++i) {
            const device = list[i]
            if (device && textOf(device.uuid).replace(/[{}]/g, "").toLowerCase() === key) {
                const label = textOf(device.label)
                return label.length > 0 ? label : textOf(device.alias)
            }
        }
        return textOf(uuid).replace(/[{}]/g, "")
    }

    // Lets the recorder release the device that keeps the save refused.
    function releaseRecorderDevice() {
        if (!recorderReleasable || typeof recorder.disconnectDevice !== "function")
            return false
        const device = recorderDeviceName(recorder.connectionDeviceUuid, recorder.devices)
        if (recorder.disconnectDevice() !== true) {
            const error = textOf(recorder.errorMessage)
            monitorMessageIsError = true
            monitorMessage = error.length > 0 ? error : "Не удалось отключить устройство."
            return false
        }
        applicationRefusedByState = false
        monitorMessageIsError = false
        monitorMessage = (device.length > 0 ? "Устройство «" + device + "» отключено." : "Устройство отключено.")
                + " Сохраните применение ещё раз."
        return true
    }

    function runMonitoringNow() {
        if (!saveMonitoring() || !has("runClassifierMonitoring"))
            return
        const reply = session.runClassifierMonitoring(selectedNode)
        if (!reply || reply.success !== true) {
            monitorMessageIsError = true
            monitorMessage = errorText(reply, "Не удалось проверить CSV.")
        }
    }

    function stopMonitoring() {
        if (has("stopClassifierMonitoring"))
            session.stopClassifierMonitoring()
    }

    // The newest archived check, on the testing section.
    function showLatestCheck() {
        if (!session || !selectedNode || !has("classifierTestHistory"))
            return
        const reply = session.classifierTestHistory(selectedNode)
        const entries = reply && reply.success === true && Array.isArray(reply.entries) ? reply.entries : []
        if (entries.length === 0 || !entries[0])
            return
        currentSection = 2
        showSavedResult(entries[0].result_id)
    }

    // The text of the application point line.
    function applicationPointText() {
        return "Точка: " + (selectedPointName.length > 0 ? selectedPointName : "выберите точку") + " · скрипт: "
                + (selectedPointScript.length > 0 ? selectedPointScript : "не назначен")
    }

    // ---- test results and archive

    function rebuildResultParameters() {
        startModelReset()
        resultParametersModel.clear()
        const parameters = testResult && Array.isArray(testResult.parameters) ? testResult.parameters : []
        if (parameters.length > 0) {
            for (let i = 0; i < parameters.length; ++i) {
                const entry = parameters[i] || {}
                resultParametersModel.append({
                    parameterName: textOf(entry.parameterName),
                    limitType: textOf(entry.limitType),
                    limitText: textOf(entry.limitText)
                })
            }
        } else {
            for (let i = 0; i < parametersModel.count; ++i) {
                const row = parametersModel.get(i)
                resultParametersModel.append({ parameterName: row.parameterName, limitType: row.limitType,
                                               limitText: row.limitText })
            }
        }
        testParameterIndex = 0
    }

    // The exceedance rows of the result: one per anomaly entry with a finite
    // sample index and distance; the first is selected. The entries are checked
    // here; each row is made when the list (or get) first reads it.
    function rebuildTestAnomalies() {
        testAnomalyModel.clear()
        selectedTestAnomalyDetail = -1
        const result = testResult || {}
        const classLimit = typeof result.class_limit === "number" ? result.class_limit : NaN
        if (!isFinite(classLimit))
            return
        const details = Array.isArray(result.anomaly_details) ? result.anomaly_details : []
        const shown = []
        for (let i = 0; i < details.length; ++i) {
            const entry = details[i] || {}
            if (entry.sample_index === null || entry.distance === null || !isFinite(Number(entry.sample_index))
                    || !isFinite(Number(entry.distance)))
                continue
            shown.push(i)
        }
        const sourceRows = Array.isArray(result.source_rows) ? result.source_rows : []
        const timeLabels = Array.isArray(result.time_labels) ? result.time_labels : []
        const signalLists = Array.isArray(result.parameter_signals) ? result.parameter_signals : []
        testAnomalyModel.reset(shown.length, row => testAnomalyRow(details, shown[row], classLimit, sourceRows,
                                                                   timeLabels, signalLists))
        if (testAnomalyModel.count > 0)
            selectedTestAnomalyDetail = 0
    }

    // The list row of anomaly entry `i`, which has a finite sample index and distance.
    function testAnomalyRow(details, i, classLimit, sourceRows, timeLabels, signalLists) {
        const nonZero = value => typeof value === "number" && value !== 0 && !isNaN(value)
        const entry = details[i] || {}
        const s = Number(entry.sample_index)
        const d = Number(entry.distance)
        const general = nonZero(entry.general_signal)
        let flags = Array.isArray(entry.parameter_signals) ? entry.parameter_signals : []
        if (flags.length === 0)
            flags = signalLists.map(list => Array.isArray(list) && s < list.length ? list[s] : 0)
        const anyParameter = flags.some(nonZero)
        const source = s < sourceRows.length && isFinite(Number(sourceRows[s])) ? Number(sourceRows[s]) : s
        return {
            pointNumber: String(source + 1),
            timeLabel: s < timeLabels.length ? textOf(timeLabels[s]) : "",
            causeText: general && anyParameter ? "Класс и параметры" : general ? "Общий порог" : "Параметры",
            distanceText: modelNumber(d),
            excessText: general ? modelNumber(Math.max(0, d - classLimit)) : "\u2013",
            detailIndex: i
        }
    }

    function hasTestProblems() {
        const result = testResult || {}
        if (Number(result.general_anomaly_count) > 0)
            return true
        const counts = Array.isArray(result.parameter_anomaly_counts) ? result.parameter_anomaly_counts : []
        return counts.some(count => Number(count) > 0)
    }

    function currentTestParameter() {
        return testParameterIndex >= 0 && testParameterIndex < resultParametersModel.count
                ? resultParametersModel.get(testParameterIndex) : ({})
    }

    // Value `field` of parameter `parameterIndex` at the selected row: the
    // entry's own list first, then the result's list by parameter and row.
    function selectedTestDetailValue(field, parameterIndex) {
        const entry = selectedTestAnomaly()
        const own = entry[field]
        if (Array.isArray(own))
            return own[parameterIndex]
        const s = Number(entry.sample_index)
        if (entry.sample_index === undefined || entry.sample_index === null || !isFinite(s) || parameterIndex < 0)
            return undefined
        const names = { values: "parameter_values", references: "parameter_references",
                        deviations: "parameter_deviations" }
        const lists = testResult ? testResult[field in names ? names[field] : field] : undefined
        const list = Array.isArray(lists) ? lists[parameterIndex] : undefined
        return Array.isArray(list) ? list[s] : undefined
    }

    function deviationNumber(value) {
        if (value === Infinity)
            return "\u221e"
        return typeof value === "number" && isFinite(value) ? modelNumber(value) : "\u2013"
    }

    // " %" for a percent threshold (a missing type counts as percent).
    function limitSuffix(type) {
        return textOf(type) === "absolute" ? "" : " %"
    }

    function refreshHistory() {
        if (!session || !selectedNode) {
            historyEntries = []
            historyMessage = ""
            return
        }
        if (!has("classifierTestHistory"))
            return
        const reply = session.classifierTestHistory(selectedNode)
        if (reply && reply.success === true) {
            historyEntries = Array.isArray(reply.entries) ? reply.entries : []
            historyMessage = textOf(reply.warning)
        } else {
            historyEntries = []
            historyMessage = errorText(reply, "История недоступна.")
        }
    }

    // A result time in local time; "–" when empty, the text itself when it
    // is not a date.
    function formatResultDateTime(value) {
        const text = textOf(value)
        if (text.length === 0)
            return "\u2013"
        const time = Date.parse(text)
        return isFinite(time) ? Qt.formatDateTime(new Date(time), "dd.MM.yyyy HH:mm:ss") : text
    }

    function historyEntryText(entry) {
        const file = textOf(entry.test_file)
        let text = formatResultDateTime(entry.created_utc) + " · " + textOf(entry.tag) + " · "
                + file.slice(file.lastIndexOf("/") + 1)
        if (textOf(entry.point_uuid).length === 0)
            text += " · общая CSV-проверка старого проекта"
        const stream = textOf(entry.stream_session_id)
        if (stream.length > 0)
            text += " · сеанс " + stream.slice(0, 8) + ": всего " + textOf(entry.cumulative_sample_count)
        return text
    }

    // The archive message line.
    function historyStatusText() {
        if (historyMessage.length > 0)
            return historyMessage
        const entries = Array.isArray(historyEntries) ? historyEntries : []
        return entries.length === 0
                ? "Предварительных проверок пока нет. Завершённые проверки сохраняются автоматически с тегом."
                : "Архив: " + entries.length + " проверок"
    }

    function historyPeriodText() {
        const day = time => Qt.formatDate(new Date(time), "dd.MM.yyyy")
        return "Период по дате выполнения проверки: " + (isFinite(historyFromTime) ? day(historyFromTime) : "начало")
                + " – " + (isFinite(historyToTime) ? day(historyToTime) : "сегодня")
    }

    function showSavedTag(tag, fromTime, toTime) {
        refreshHistory()
        historyTagFilter = textOf(tag)
        historyFromTime = fromTime === undefined || fromTime === null ? NaN : Number(fromTime)
        historyToTime = toTime === undefined || toTime === null ? NaN : Number(toTime)
        historyMessage = filteredHistory.length > 0
                ? "" : "Для объекта нет предварительных проверок «" + historyTagFilter + "» за выбранный период."
    }

    // An entry chosen in the archive list: opened on the next turn, so the
    // list is back on its prompt first.
    function openHistoryChoice(choice) {
        const entry = choice >= 0 && choice < filteredHistory.length ? filteredHistory[choice] : null
        if (!entry)
            return
        const id = textOf(entry.result_id)
        later(() => page.showSavedResult(id))
    }

    function historyChanged() {
        if (chartsOnly || (resultsOnly && !resultsViewActive))
            return
        refreshHistory()
    }

    function selectedTestAnomaly() {
        const details = testResult && Array.isArray(testResult.anomaly_details) ? testResult.anomaly_details : []
        return selectedTestAnomalyDetail >= 0 && selectedTestAnomalyDetail < details.length
                && details[selectedTestAnomalyDetail] ? details[selectedTestAnomalyDetail] : ({})
    }

    function selectedSampleIndex() {
        const anomaly = selectedTestAnomaly()
        return anomaly.sample_index === undefined || anomaly.sample_index === null ? NaN
                                                                                   : Number(anomaly.sample_index)
    }

    function testParameterSeries(field) {
        const lists = testResult ? testResult[field] : undefined
        const entry = Array.isArray(lists) && testParameterIndex >= 0 && testParameterIndex < lists.length
                ? lists[testParameterIndex] : null
        return Array.isArray(entry) ? entry : []
    }

    // ---- charts

    function chartColors() {
        return {
            secondary: String(applicationStyle.secondaryTextColor),
            grid: String(applicationStyle.subtleBorderColor),
            error: String(applicationStyle.errorColor),
            warning: String(applicationStyle.warningColor)
        }
    }

    // `line`: the SampleLine item over the chart's canvas, if the paint is the canvas's own.
    function paintTestLineChart(context, width, height, series, threshold, signals, includeZero, line) {
        ClassifierChartPainter.paintLine(context, width, height, series, threshold, signals, includeZero,
                                         chartColors(), selectedSampleIndex(), line)
    }

    function paintTestSignalChart(context, width, height, signals) {
        ClassifierChartPainter.paintSignals(context, width, height, signals, chartColors(), selectedSampleIndex())
    }

    function paintNoData(context, color) {
        context.fillStyle = color
        context.font = "12px sans-serif"
        context.fillText("Нет данных для графика", 12, 24)
    }

    // The training chart: the chosen column over the CSV's rows, the slider's
    // span with the rows outside it shaded, and the typed ranges.
    function paintTrainingChart(context, width, height) {
        ClassifierChartPainter.clear(context, width, height)
        const values = activeChartValues
        const rows = Array.isArray(chartRows) ? chartRows : []
        if (values.length === 0 || rows.length === 0) {
            paintNoData(context, String(applicationStyle.secondaryTextColor))
            return
        }
        const finite = value => typeof value === "number" && isFinite(value)
        let minimum = Infinity
        let maximum = -Infinity
        for (let i = 0; i < values.length; ++i) {
            if (finite(values[i])) {
                minimum = Math.min(minimum, values[i])
                maximum = Math.max(maximum, values[i])
            }
        }
        if (minimum > maximum) {
            context.fillStyle = String(applicationStyle.errorColor)
            context.font = "12px sans-serif"
            context.fillText("В колонке нет числовых данных", 12, 24)
            return
        }
        if (maximum === minimum) {
            maximum += 0.5
            minimum -= 0.5
        } else {
            const pad = (maximum - minimum) * 0.06
            minimum -= pad
            maximum += pad
        }
        const plotWidth = Math.max(1, width - 20)
        const plotHeight = Math.max(1, height - 16)
        context.strokeStyle = String(applicationStyle.subtleBorderColor)
        context.lineWidth = 1
        for (let k = 0; k <= 4; ++k) {
            const y = 8 + k * plotHeight / 4
            context.beginPath()
            context.moveTo(10, y)
            context.lineTo(10 + plotWidth, y)
            context.stroke()
        }
        const rowDenominator = Math.max(1, csvRowCount - 1)
        const lineWidth = Math.max(1, plotWidth - 4)
        context.strokeStyle = String(Theme.accentColor)
        context.lineWidth = 1.5
        context.beginPath()
        let drawing = false
        for (let i = 0; i < values.length; ++i) {
            const row = Number(rows[i])
            if (!finite(values[i]) || !isFinite(row)) {
                drawing = false
                continue
            }
            const x = 12 + lineWidth * row / rowDenominator
            const y = 8 + plotHeight * (maximum - values[i]) / (maximum - minimum)
            if (drawing)
                context.lineTo(x, y)
            else
                context.moveTo(x, y)
            drawing = true
        }
        context.stroke()

        const x1 = 10 + plotWidth * trainingRangeStart / rowDenominator
        const x2 = csvRowCount <= 1 ? 10 + plotWidth : 10 + plotWidth * trainingRangeEnd / rowDenominator
        context.fillStyle = "rgba(90, 105, 125, 0.24)"
        context.fillRect(10, 8, Math.max(0, x1 - 10), plotHeight)
        context.fillRect(x2, 8, Math.max(0, 10 + plotWidth - x2), plotHeight)
        context.strokeStyle = String(Theme.accentColor)
        context.lineWidth = 2
        context.strokeRect(x1, 8, Math.max(1, x2 - x1), plotHeight)

        context.fillStyle = Theme.dark ? String(Theme.chartPrimarySelectionColor) : "#300064d9"
        const ranges = Array.isArray(trainingRanges) ? trainingRanges : []
        for (let i = 0; i < ranges.length; ++i) {
            const left = 10 + plotWidth * ranges[i].start / rowDenominator
            const right = 10 + plotWidth * ranges[i].end / rowDenominator
            context.fillRect(left, 8, Math.max(1, right - left), plotHeight)
        }
    }

    // The distance chart: each sample's distance to the model, the class
    // limit, the class exceedances and the selected anomaly point.
    function paintDistanceChart(context, width, height) {
        ClassifierChartPainter.clear(context, width, height)
        const result = testResult || {}
        const distances = Array.isArray(result.distances) ? result.distances : []
        const flags = Array.isArray(result.general_signals) ? result.general_signals : []
        const classLimit = result.class_limit === undefined || result.class_limit === null ? NaN
                                                                                          : Number(result.class_limit)
        if (distances.length === 0 || !isFinite(classLimit)) {
            paintNoData(context, String(applicationStyle.secondaryTextColor))
            return
        }
        const finite = value => typeof value === "number" && isFinite(value)
        // The range, the line's points and the flagged samples, scanned in C++
        // (and kept while the arrays stay).
        const range = ClassifierChartPainter.rangePlan([distances], Math.max(1, width - 54), flags)
        let yMax = Math.max(Math.max(0, classLimit), range.maximum)
        if (yMax <= 0)
            yMax = 1
        yMax *= 1.08
        const labels = []
        for (let k = 0; k <= 4; ++k)
            labels.push(ClassifierChartPainter.numberText(yMax * (4 - k) / 4))
        context.font = applicationStyle.fontSizeCaption + "px sans-serif"
        // The labels end 6 px left of the plot.
        const labelsEnd = ClassifierChartPainter.labelRight(context, labels, 38)
        const left = labelsEnd + 6
        const plotWidth = Math.max(1, width - left - 10)
        const plan = ClassifierChartPainter.linePlan([distances], plotWidth, flags)
        const plotHeight = Math.max(1, height - 34)
        const n = distances.length
        const denominator = Math.max(1, n - 1)
        const x = i => left + i * plotWidth / denominator
        const y = d => 10 + plotHeight * (yMax - d) / yMax

        context.lineWidth = 1
        context.strokeStyle = String(applicationStyle.subtleBorderColor)
        context.fillStyle = String(applicationStyle.secondaryTextColor)
        context.textAlign = "right"
        context.textBaseline = "middle"
        for (let k = 0; k <= 4; ++k) {
            const lineY = 10 + k * plotHeight / 4
            context.beginPath()
            context.moveTo(left, lineY)
            context.lineTo(left + plotWidth, lineY)
            context.stroke()
            context.fillStyle = String(applicationStyle.secondaryTextColor)
            context.fillText(labels[k], labelsEnd, lineY)
        }

        context.strokeStyle = String(Theme.accentColor)
        context.lineWidth = 1.5
        context.beginPath()
        const indices = plan.runs[0]
        let drawing = false
        for (let k = 0; k < indices.length; ++k) {
            const i = indices[k]
            if (i < 0) {
                drawing = false
                continue
            }
            if (drawing)
                context.lineTo(x(i), y(distances[i]))
            else
                context.moveTo(x(i), y(distances[i]))
            drawing = true
        }
        context.stroke()

        context.strokeStyle = String(applicationStyle.errorColor)
        context.lineWidth = 2
        context.beginPath()
        context.moveTo(left, y(classLimit))
        context.lineTo(left + plotWidth, y(classLimit))
        context.stroke()

        context.fillStyle = String(applicationStyle.errorColor)
        const dots = plan.dots
        for (let k = 0; k < dots.length; ++k) {
            const i = dots[k]
            context.beginPath()
            context.arc(x(i), y(distances[i]), 3, 0, Math.PI * 2)
            context.fill()
        }

        const s = selectedSampleIndex()
        if (isFinite(s) && s >= 0 && s < n && finite(distances[s])) {
            context.strokeStyle = String(applicationStyle.warningColor)
            context.lineWidth = 1
            context.beginPath()
            context.moveTo(x(s), 10)
            context.lineTo(x(s), 10 + plotHeight)
            context.stroke()
            context.lineWidth = 2
            context.beginPath()
            context.arc(x(s), y(distances[s]), 6, 0, Math.PI * 2)
            context.stroke()
        }

        context.fillStyle = String(applicationStyle.secondaryTextColor)
        context.textBaseline = "top"
        context.textAlign = "left"
        context.fillText("1", left, 10 + plotHeight + 5)
        context.textAlign = "right"
        context.fillText(String(n), left + plotWidth, 10 + plotHeight + 5)
    }

    // ---- node, session and project changes

    function nodeOrSessionChanged() {
        trainingSourceMode = 0
        cancelPendingTest()
        cancelOwnedModelBuild()
        later(page.loadSettings)
    }

    function syncSectionTabs() {
        const index = resultsOnly ? 0 : currentSection
        if (tabBar.currentIndex !== index)
            tabBar.currentIndex = index
    }

    onSelectedNodeChanged: nodeOrSessionChanged()
    onSessionChanged: nodeOrSessionChanged()
    onResultsViewActiveChanged: {
        if (resultsViewActive)
            later(page.loadSettings)
    }
    onExternalResultChanged: {
        if (chartsOnly)
            testResult = externalResult
    }
    onCurrentSectionChanged: later(page.syncSectionTabs)
    // A save refused for a computation, a record or a device held: the
    // refusal shown names the cause that holds now, and goes when none does
    // (the device was released here or in the recorder, the record ended).
    onApplicationStateRefusalChanged: {
        if (!applicationRefusedByState)
            return
        if (applicationStateRefusal.length === 0) {
            applicationRefusedByState = false
            monitorMessageIsError = false
            monitorMessage = ""
        } else {
            monitorMessageIsError = true
            monitorMessage = applicationStateRefusal
        }
    }
    onTrainingRangesChanged: trainingChartCanvas.requestPaint()
    onTrainingRangeStartChanged: trainingChartCanvas.requestPaint()
    onTrainingRangeEndChanged: trainingChartCanvas.requestPaint()
    onActiveChartValuesChanged: trainingChartCanvas.requestPaint()
    onChartRowsChanged: trainingChartCanvas.requestPaint()
    onChartParameterIndexChanged: trainingChartCanvas.requestPaint()
    onChartSeriesChanged: later(trainingChartCanvas.requestPaint)
    onTestResultChanged: {
        if (!loading) {
            rebuildResultParameters()
            rebuildTestAnomalies()
        }
        distanceChartCanvas.requestPaint()
        testingSection.repaintParameterCharts()
    }
    onTestParameterIndexChanged: testingSection.repaintParameterCharts()
    onSelectedTestAnomalyDetailChanged: {
        distanceChartCanvas.requestPaint()
        testingSection.repaintParameterCharts()
    }

    Component.onCompleted: {
        syncSectionTabs()
        later(page.loadSettings)
    }
    Component.onDestruction: {
        shuttingDown = true
        resettingModels = true
        cancelPendingTest()
        cancelOwnedModelBuild()
    }

    Connections {
        target: page.session
        ignoreUnknownSignals: true

        function onProjectAboutToChange() {
            page.cancelPendingTest()
            page.cancelOwnedModelBuild()
            page.clearSettings("")
        }

        function onClassifierBuildProgress(percent) {
            page.buildProgress(percent)
        }

        function onClassifierBuildFinished(response) {
            page.buildFinished(response)
        }

        function onClassifierTestEstimate(requestId, remainingSeconds) {
            page.testEstimate(requestId, remainingSeconds)
        }

        function onClassifierTestProgress(requestId, percent) {
            page.testProgressed(requestId, percent)
        }

        function onClassifierTestFinished(requestId, response) {
            page.testFinished(requestId, response)
        }

        function onClassifierTestHistoryChanged() {
            page.historyChanged()
        }
    }

    Connections {
        target: Theme

        function onDarkChanged() {
            page.trainingChartCanvas.requestPaint()
            page.distanceChartCanvas.requestPaint()
            page.testingSection.repaintParameterCharts()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        RowLayout {
            objectName: "classifierHeader"
            visible: !page.calculationListOnly
            spacing: 8
            Layout.fillWidth: true
            Layout.bottomMargin: 12

            AppLabel {
                objectName: "classifierTitle"
                text: page.selectedNodeName.length > 0 ? "Классификатор: " + page.selectedNodeName : "Классификатор"
                font.pixelSize: page.applicationStyle.fontSizeHeading
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }

            AppHelpButton {
                objectName: "classifierHelp"
                visible: !page.resultsOnly
                helpTitle: "Классификатор состояния"
                helpText: page.helpText
            }
        }

        AppLabel {
            objectName: "classifierPointNote"
            visible: !page.resultsOnly
            text: "Модель применяется к записям выбранной точки. "
                  + "Параметры из WAV рассчитывает назначенный точке диагностический скрипт."
            color: page.applicationStyle.secondaryTextColor
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        AppLabel {
            objectName: "classifierLegacyNote"
            visible: !page.resultsOnly && page.legacySharedSettings
            text: "Показаны старые настройки объекта. При сохранении они будут закреплены "
                  + "только за этой точкой. Проверьте модель, скрипт и сопоставление параметров."
            color: page.applicationStyle.secondaryTextColor
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.topMargin: 4
        }

        AppTabBar {
            id: tabBar

            objectName: "classifierSections"
            visible: !page.resultsOnly
            enabled: !page.testRunning
            // The tabs' widths follow the bar's; the bar's own comes from the
            // page, not from its tabs.
            implicitWidth: 0
            Layout.fillWidth: true
            Layout.topMargin: Theme.scaled(12)

            // A caption is cut only where the bar has no room left for it.
            readonly property var tabWidths: TabSizing.shared([generalTab.implicitWidth, trainingTab.implicitWidth, // qmllint disable type
                                                               testingTab.implicitWidth, applicationTab.implicitWidth],
                                                              availableWidth, spacing)

            onCurrentIndexChanged: {
                TabSizing.showCurrent(tabBar, ListView.Contain) // qmllint disable type
                if (!page.resultsOnly && currentIndex >= 0 && currentIndex !== page.currentSection)
                    page.currentSection = currentIndex
            }

            AppTabButton {
                id: generalTab

                width: tabBar.tabWidths[0]
                text: "Общие настройки"
            }
            AppTabButton {
                id: trainingTab

                width: tabBar.tabWidths[1]
                text: "Создание модели"
            }
            AppTabButton {
                id: testingTab

                width: tabBar.tabWidths[2]
                text: "Тестирование"
            }
            AppTabButton {
                id: applicationTab

                width: tabBar.tabWidths[3]
                text: "Применение к записям"
                Accessible.description: "Сопоставление параметров модели с результатами диагностики WAV-записей точки"
            }
        }

        StackLayout {
            objectName: "classifierSectionStack"
            currentIndex: page.currentSection
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: page.sectionSpacing

            ClassifierGeneralSettingsSection {
                id: generalSettings

                page: page
                parameterRows: page.parametersModel
                columnMappings: page.columnMappingModel
            }

            ClassifierTrainingSection {
                id: trainingPanel

                page: page
            }

            ClassifierTestingSection {
                id: testingPanel

                page: page
            }

            ClassifierApplicationSection {
                id: applicationPanel

                page: page
            }
        }
    }
}
