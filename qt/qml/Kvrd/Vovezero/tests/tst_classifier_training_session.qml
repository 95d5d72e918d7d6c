import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The model creation section on the program's own session: a training CSV
// chosen, mapped, stored and built into a model for the fixture's point "P0",
// whose summary shows the stored model; a capture started without a device
// says why it cannot start; then a training CSV captured from the live values
// of a connected stream device and read as the new training CSV.
TestCase {
    id: testCase
    name: "ClassifierTrainingSession"
    when: windowShown
    visible: true
    width: 1200
    height: 760

    RealProjectSession {
        id: realSession
    }

    Component {
        id: pageComponent
        ClassifierSettingsPage {
            width: 1200
            height: 760
        }
    }

    Component {
        id: settingsComponent
        TrafficLightSettingsWindow {}
    }

    Component {
        id: streamComponent
        LiveStreamFixture {
            channels: 2
            rate: 1000
            frequencies: [50, 120]
        }
    }

    SignalSpy {
        id: finishedSpy
        target: realSession
        signalName: "classifierBuildFinished"
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("CustomWorkspace")
    }

    function cleanup() {
        if (realSession.recorder.connected || realSession.recorder.connecting) {
            realSession.recorder.disconnectDevice()
            tryVerify(() => !realSession.recorder.connected && !realSession.recorder.connecting, 20000)
        }
    }

    function pointNode() {
        const entry = realSession.hierarchy.filter(item => item.name === "P0")[0]
        verify(entry, "the fixture has P0")
        verify(realSession.selectNode(entry.uuid))
        const node = realSession.bridge.node
        verify(node)
        return node
    }

    // A page on the node with the parameters `names`, stored.
    function pageWith(node, names) {
        const page = createTemporaryObject(pageComponent, testCase, { session: realSession, selectedNode: node })
        tryVerify(() => page.message.length > 0 && !page.resettingModels)
        compare(page.messageIsError, false, page.message)
        while (page.parametersModel.count < names.length)
            page.addParameter()
        for (let i = 0; i < names.length; ++i)
            page.parametersModel.setProperty(i, "parameterName", names[i])
        page.saveSettings()
        compare(page.messageIsError, false, page.message)
        tryCompare(page, "resettingModels", false)
        compare(page.parametersModel.count, names.length)
        page.currentSection = 1
        return page
    }

    function trainingCsv(rows) {
        let text = "time;vib;cur\n"
        for (let r = 0; r < rows; ++r)
            text += "t" + r + ";" + ((r * 7 + 13) % 23 + 3) + ";" + ((r * 7 + 26) % 23 + 5) + "\n"
        return text
    }

    function test_choose_map_store_build() {
        verify(realSession.openFixtureProject())
        const node = pointNode()
        const page = pageWith(node, ["vib", "cur"])
        const path = TestFiles.folder + "/train-" + Date.now() + ".csv"
        verify(TestFiles.write(path, trainingCsv(40)))

        page.inspectCsv(String(TestFiles.url(path)))
        compare(page.csvMessageIsError, false, page.csvMessage)
        compare(page.csvRowCount, 40)
        compare(page.csvTimeColumn, "time")
        compare(page.csvColumns.map(column => column.name), ["vib", "cur"])
        compare([page.columnMappingModel.get(0).columnName, page.columnMappingModel.get(1).columnName],
                ["vib", "cur"])
        tryVerify(() => page.chartSeries.length === 2)
        compare(page.trainingRangesText, "1-40")
        page.trainingRangesText = "1-30"

        page.buildModel()
        compare(page.csvMessageIsError, false, page.csvMessage)
        compare(page.modelBuilding, true)
        finishedSpy.wait(60000)
        tryCompare(page, "modelBuilding", false)
        compare(page.csvMessage, "Модель создана и сохранена (100 %).")
        compare(page.csvMessageIsError, false)
        compare(page.modelProgress, 100)

        const stored = realSession.classifierSettings(node)
        verify(stored.success, stored.error)
        const model = stored.settings.classifier_model
        verify(model && model.sample_count > 0, JSON.stringify(model))
        compare(model.sample_count, 30, "the typed range")
        compare(stored.settings.classifier_training_ranges, [{ start: 0, end: 29 }])
        const summary = findChild(page, "classifierModelSummary")
        tryVerify(() => summary.visible)
        compare(findChild(page, "classifierModelSamples").text, "Точек: " + model.sample_count)
        compare(findChild(page, "classifierModelDistance").text,
                "Среднее расстояние: " + page.modelNumber(model.distance_average))
        compare(findChild(page, "classifierModelLimit").text, "Порог класса: " + page.modelNumber(model.class_limit))
        verify(isFinite(model.distance_average) && isFinite(model.class_limit))

        // A new page reads the stored source and keeps the stored model.
        const again = createTemporaryObject(pageComponent, testCase, { session: realSession, selectedNode: node })
        tryVerify(() => again.message.length > 0 && !again.resettingModels)
        compare(again.csvMessageIsError, false, again.csvMessage)
        compare(again.classifierModel.sample_count, 30)
        compare(again.trainingRangesText, "1-30")
        compare([again.columnMappingModel.get(0).columnName, again.columnMappingModel.get(1).columnName],
                ["vib", "cur"])
    }

    // The stored settings of the point that a build must leave alone.
    function keptSettings(node) {
        const stored = realSession.classifierSettings(node)
        verify(stored.success, stored.error)
        const s = stored.settings
        return { samples: s.classifier_model ? s.classifier_model.sample_count : -1,
                 enabled: s.classifier_enabled === true, file: String(s.name_file_learnData),
                 ranges: JSON.stringify(s.classifier_training_ranges), rows: s.classifier_training_rows }
    }

    // A build that the row limit refuses, pressed with a working model
    // applied to records: the stored source, ranges, model and application
    // stay as they were, in the session and in the project's files.
    function test_refused_build_keeps_the_model() {
        verify(realSession.openFixtureProject())
        let node = pointNode()
        const page = pageWith(node, ["vib", "cur"])
        const small = TestFiles.folder + "/kept-" + Date.now() + ".csv"
        verify(TestFiles.write(small, trainingCsv(40)))
        page.inspectCsv(String(TestFiles.url(small)))
        page.trainingRangesText = "1-30"
        finishedSpy.clear()
        page.buildModel()
        finishedSpy.wait(60000)
        compare(page.csvMessage, "Модель создана и сохранена (100 %).")
        const applied = realSession.saveClassifierApplication(node, { enabled: true, paths: ["vib", "cur"],
                                                                      script: "fixture.js" })
        verify(applied.success, applied.error)
        const before = keptSettings(node)
        compare(before.samples, 30)
        compare(before.enabled, true)

        const huge = TestFiles.folder + "/huge-" + Date.now() + ".csv"
        verify(TestFiles.write(huge, trainingCsv(100001)))
        page.inspectCsv(String(TestFiles.url(huge)))
        compare(page.csvMessageIsError, false, page.csvMessage)
        compare(page.csvRowCount, 100001)
        compare(page.trainingRangesText, "1-100001")
        const build = findChild(page, "classifierBuildModel")
        tryVerify(() => build.visible && build.enabled && build.width > 0)
        finishedSpy.clear()
        mouseClick(build)
        tryCompare(page, "modelBuilding", false, 60000)
        compare(page.csvMessage, "Выберите не более 100000 обучающих строк.")
        compare(page.csvMessageIsError, true)
        compare(findChild(page, "classifierCsvMessage").text, page.csvMessage)
        compare(JSON.stringify(keptSettings(node)), JSON.stringify(before))

        const path = String(realSession.filePath)
        verify(realSession.openProject("file://" + path))
        node = pointNode()
        compare(JSON.stringify(keptSettings(node)), JSON.stringify(before), "as saved in the project's files")
    }

    // "Начать запись" with no device connected: the refusal shows beside the
    // button, since the footer's message line shows only with a training CSV.
    function test_start_without_a_device() {
        verify(realSession.openFixtureProject())
        const page = pageWith(pointNode(), ["vib"])
        page.trainingSourceMode = 1
        compare(page.csvFilePath, "")
        compare(realSession.recorder.connected, false)
        const start = findChild(page, "classifierLiveStart")
        tryVerify(() => start.visible && start.enabled)
        start.clicked()
        compare(realSession.classifierCapture.recording, false)
        const message = findChild(page, "classifierLiveMessage")
        verify(message, "a message line in the live block")
        tryVerify(() => message.visible && message.width > 0)
        compare(message.text, "Подключите прибор в рекордере и дождитесь живых данных.")
        compare(String(message.color), String(page.applicationStyle.errorColor))
        verify(!findChild(page, "classifierCreationFooter").visible)
    }

    // The live block in the object settings window, which holds the input
    // of every other window: it says what can be done from there while no
    // live data arrive, the row spacing that the typed interval gives, and
    // the finished capture's line only while the file field names its file.
    function test_live_block_in_the_settings_window() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const device = made.deviceUuid.replace(/[{}]/g, "")
        const edited = realSession.editor.apply("device", device, { alias: "Stand", deviceName: "Rivulet",
                                                                       deviceId: stream.identifier })
        verify(edited.success, edited.error)
        const node = pointNode()
        const records = { currentNode: node, resultTag: "", availableTags: [] }
        const win = createTemporaryObject(settingsComponent, testCase, { session: realSession,
                                                                        recordsController: records })
        ignoreWarning("This plugin does not support raise()")
        win.openSettings(0)
        tryCompare(win, "visible", true)
        compare(win.modality, Qt.ApplicationModal)
        const page = findChild(win.contentItem, "settingsPages").children[0]
        tryVerify(() => page.message.length > 0 && !page.resettingModels)
        while (page.parametersModel.count < 1)
            page.addParameter()
        page.parametersModel.setProperty(0, "parameterName", "Канал 0")
        page.saveSettings()
        tryCompare(page, "resettingModels", false)
        page.currentSection = 1
        page.trainingSourceMode = 1

        const hint = findChild(page, "classifierLiveConnectHint")
        verify(hint, "the hint of the live block")
        tryVerify(() => hint.visible)
        compare(hint.text, "Пока открыто окно «Настройки объекта», рекордер недоступен: закройте это окно, "
                + "подключите прибор в рекордере и откройте настройки снова.")

        const interval = findChild(page, "classifierLiveInterval")
        const note = findChild(page, "classifierLiveIntervalNote")
        interval.forceActiveFocus()
        interval.selectAll()
        keyClick(Qt.Key_1)
        keyClick(Qt.Key_0)
        keyClick(Qt.Key_0)
        compare(page.liveIntervalText, "100")
        tryVerify(() => note.visible)
        compare(note.text, "Живые данные обновляются раз в 300 мс, и векторы пишутся вместе с ними: при интервале "
                + "100 мс шаг записи около 300 мс.")
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_6)
        keyClick(Qt.Key_0)
        keyClick(Qt.Key_0)
        compare(page.liveIntervalText, "600")
        verify(!note.visible, "600 ms is whole ticks")

        // Connected (the window closed meanwhile, as the hint says): the hint goes.
        const recorder = realSession.recorder
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        tryVerify(() => !hint.visible, 5000)
        const first = TestFiles.folder + "/settings-capture-" + Date.now() + ".csv"
        page.liveFileText = first
        verify(page.startLiveCapture(), page.csvMessage)
        const capture = realSession.classifierCapture
        tryVerify(() => capture.count >= 2, 30000, "rows: " + capture.status)
        page.stopLiveCapture()
        const status = findChild(page, "classifierLiveStatus")
        verify(status.visible)
        compare(status.text, "Запись завершена. Векторов: " + capture.count + ".")
        // Another file typed: the line of the capture into the old one goes.
        const file = findChild(page, "classifierLiveFile")
        file.forceActiveFocus()
        keyClick(Qt.Key_End)
        keyClick(Qt.Key_N)
        compare(page.liveFileText, first + "n")
        verify(!status.visible, status.text)
        // The letter erased (the folder's path may hold letters that no key
        // event of the test can type): the field names the captured file again.
        keyClick(Qt.Key_Backspace)
        compare(page.liveFileText, first)
        verify(status.visible, "the field names the captured file again")
        win.close()
    }

    function test_live_capture_as_training_csv() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const device = made.deviceUuid.replace(/[{}]/g, "")
        const edited = realSession.editor.apply("device", device, { alias: "Stand", deviceName: "Rivulet",
                                                                       deviceId: stream.identifier })
        verify(edited.success, edited.error)
        const node = pointNode()
        const page = pageWith(node, ["Канал 0", "Канал 1"])
        page.trainingSourceMode = 1

        page.liveFileText = TestFiles.folder + "/captured-" + Date.now() + ".csv"
        page.liveIntervalText = "10"
        verify(!page.startLiveCapture(), "no live data yet")
        compare(page.csvMessage, "Подключите прибор в рекордере и дождитесь живых данных.")

        const recorder = realSession.recorder
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        verify(page.startLiveCapture(), page.csvMessage)
        compare(page.csvMessage, "Запись обучающих векторов началась.")
        const capture = realSession.classifierCapture
        verify(capture.recording)
        compare(findChild(page, "classifierLiveStart").enabled, false)
        compare(findChild(page, "classifierLiveStop").enabled, true)
        tryVerify(() => capture.count >= 3, 30000, "rows from the live tick: " + capture.status)
        page.stopLiveCapture()
        compare(capture.recording, false)
        const rows = capture.count
        const use = findChild(page, "classifierLiveUse")
        verify(use.enabled)
        use.clicked()

        compare(page.csvMessageIsError, false, page.csvMessage)
        compare(page.csvRowCount, rows)
        compare(page.csvColumns.map(column => column.name), ["Канал 0", "Канал 1"])
        compare(page.csvColumns.map(column => column.numeric), [true, true])
        compare([page.columnMappingModel.get(0).columnName, page.columnMappingModel.get(1).columnName],
                ["Канал 0", "Канал 1"])
        compare(page.validateColumnMappings(), true, page.csvMessage)
    }
}
