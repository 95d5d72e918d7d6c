import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "data/diagnostic_schemes.js" as Schemes

// hw plug-ins: Rivulet

// The classifier page on the program's own session: a parameter table saved
// through the page for the fixture's point "P0" is read back by a new page
// and stands in the project's files after the project is saved; a save of the
// table says so and keeps what was chosen on the other sections; the test of
// a model proposes the columns it was trained on; the application refuses
// sources that the builder's script does not publish; the point scripts
// offered for the application are the real runner's list; a stream device
// that keeps reconnecting holds the application's save until the page
// releases it through the recorder.
TestCase {
    id: testCase
    name: "ClassifierPageSession"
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

    FileDialogUser {
        id: user
        testCase: testCase
    }

    SignalSpy {
        id: buildSpy
        target: realSession
        signalName: "classifierBuildFinished"
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        testTools.removeSetting("CustomWorkspace")
    }

    function cleanup() {
        const recorder = realSession.recorder
        if (recorder.busy)
            recorder.disconnectDevice()
    }

    function openPage(node) {
        const page = createTemporaryObject(pageComponent, testCase, { session: realSession, selectedNode: node })
        tryVerify(() => page.message.length > 0 && !page.resettingModels)
        return page
    }

    function pointNode() {
        const entry = realSession.hierarchy.filter(item => item.name === "P0")[0]
        verify(entry, "the fixture has P0")
        verify(realSession.selectNode(entry.uuid))
        const node = realSession.bridge.node
        verify(node)
        return node
    }

    // A part of the page, shown and laid out.
    function shown(root, name) {
        let found = null
        tryVerify(() => (found = findChild(root, name)) !== null && found.visible && found.width > 0
                  && found.height > 0, 5000, name + " shown")
        verify(testTools.waitForFrame(found))
        return found
    }

    // Row `row` of a list view, laid out.
    function listRow(list, row) {
        let item = null
        tryVerify(() => list.count > row && (item = list.itemAtIndex(row)) !== null && item.width > 0, 5000,
                  "row " + row + " of " + list.objectName)
        return item
    }

    function clickTab(page, index) {
        const tab = page.sectionTabs.itemAt(index)
        verify(tab, "tab " + index)
        mouseClick(tab)
        tryCompare(page, "currentSection", index)
        verify(testTools.waitForFrame(page))
    }

    // `target` brought into the view of the scroll panel `panel` by the wheel
    // over the panel's top left corner.
    function scrollTo(panel, target) {
        const shownIn = () => {
            const at = target.mapToItem(panel, 0, 0)
            return at.y >= panel.topPadding && at.y + target.height <= panel.topPadding + panel.availableHeight
        }
        for (let i = 0; i < 40 && !shownIn(); ++i) {
            mouseWheel(panel, panel.leftPadding + 4, panel.topPadding + 4, 0,
                       target.mapToItem(panel, 0, 0).y < panel.topPadding ? 120 : -120)
            verify(testTools.waitForFrame(panel))
        }
        verify(shownIn(), "in view of " + panel.objectName)
    }

    // The entry `text` of a combo box, chosen from its popup.
    function choose(combo, text) {
        const index = combo.find(text)
        verify(index >= 0, text + " in " + combo.objectName)
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        const list = combo.popup.contentItem
        list.positionViewAtIndex(index, ListView.Contain)
        let entry = null
        tryVerify(() => (entry = list.itemAtIndex(index)) !== null && entry.height > 0)
        verify(testTools.waitForFrame(list))
        mouseClick(entry)
        tryCompare(combo.popup, "visible", false)
        compare(combo.currentText, text)
    }

    function typeInto(field, text) {
        mouseClick(field)
        tryVerify(() => field.activeFocus)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Delete)
        for (const character of text)
            keyClick(character)
        compare(field.text, text)
    }

    // The parameter names typed into the general settings, with rows added
    // or removed by their buttons, and "Сохранить".
    function saveParameters(page, names) {
        clickTab(page, 0)
        const section = page.generalSection
        while (page.parametersModel.count < names.length)
            mouseClick(section.addButton)
        while (page.parametersModel.count > names.length)
            mouseClick(findChild(listRow(section.parameterList, page.parametersModel.count - 1), "parameterRemove"))
        for (let i = 0; i < names.length; ++i)
            typeInto(findChild(listRow(section.parameterList, i), "parameterName"), names[i])
        mouseClick(section.saveButton)
        compare(page.messageIsError, false, page.message)
        compare(page.message, "Настройки классификатора сохранены.")
        tryCompare(page, "resettingModels", false)
    }

    // A CSV of a folder of its own chosen through the dialog that `button` opens.
    function chooseCsv(page, dialog, button, file) {
        const at = file.lastIndexOf("/")
        FileDialogSupport.lastFolder = TestFiles.url(file.slice(0, at))
        mouseClick(shown(page, button))
        user.choose(dialog, "", file.slice(at + 1))
    }

    // The training CSV chosen on "Создание модели", each parameter mapped to
    // its column by the row's combo box.
    function chooseTraining(page, file, columns) {
        clickTab(page, 1)
        chooseCsv(page, page.trainingSection.csvDialog, "classifierChooseCsv", file)
        compare(page.csvMessageIsError, false, page.csvMessage)
        compare(page.csvFilePath, file)
        for (let i = 0; i < columns.length; ++i)
            choose(findChild(listRow(page.trainingSection.mappingList, i), "classifierMappingColumn"), columns[i])
    }

    // "Создать модель", to its end.
    function createModel(page) {
        const count = buildSpy.count
        mouseClick(shown(page, "classifierBuildModel"))
        tryVerify(() => buildSpy.count > count, 60000, page.csvMessage)
        tryCompare(page, "modelBuilding", false)
        compare(page.csvMessage, "Модель создана и сохранена (100 %).")
        verify(page.classifierModel.sample_count > 0)
    }

    // Rows of crest and kurtosis values that vary, with skew values too when
    // asked; the time first.
    function levelsCsv(rows, withSkew) {
        let text = "time;crest;kurtosis" + (withSkew ? ";skew" : "") + "\n"
        for (let r = 0; r < rows; ++r) {
            text += "t" + r + ";" + ((r * 7 + 13) % 23 + 3) + ";" + ((r * 5 + 2) % 19 + 40)
                    + (withSkew ? ";" + ((r * 3 + 1) % 11 - 5) : "") + "\n"
        }
        return text
    }

    function freshFile(name, text) {
        const path = TestFiles.folder + "/page-session-" + Date.now() + "-" + (++testCase.serial) + "/" + name
        verify(TestFiles.write(path, text))
        return path
    }

    property int serial: 0

    function rows(page) {
        const list = []
        for (let i = 0; i < page.parametersModel.count; ++i) {
            const row = page.parametersModel.get(i)
            list.push([row.parameterName, row.weightText, row.limitType, row.limitText])
        }
        return list
    }

    function test_save_and_read_back() {
        verify(realSession.openFixtureProject())
        const entry = realSession.hierarchy.filter(item => item.name === "P0")[0]
        verify(entry, "the fixture has P0")
        verify(realSession.selectNode(entry.uuid))
        const node = realSession.bridge.node
        verify(node)
        compare(node.name, "P0")

        const page = openPage(node)
        compare(page.messageIsError, false, page.message)
        compare(page.message, "Настройки объекта «" + page.selectedNodeName + "» загружены.")
        while (page.parametersModel.count < 3)
            page.addParameter()
        while (page.parametersModel.count > 3)
            page.removeParameter(page.parametersModel.count - 1)
        const table = [["vib_rms_x152", "0,5", "absolute", "2"], ["cur_rms_x152", "1", "percent", "3,5"],
                       ["temp_x152", "0.25", "absolute", "1"]]
        for (let i = 0; i < 3; ++i) {
            page.parametersModel.setProperty(i, "parameterName", table[i][0])
            page.parametersModel.setProperty(i, "weightText", table[i][1])
            page.parametersModel.setProperty(i, "limitType", table[i][2])
            page.parametersModel.setProperty(i, "limitText", table[i][3])
        }
        page.generalSection.coefficientText = "1,5"
        page.useWeights = false
        page.saveSettings()
        compare(page.messageIsError, false, page.message)
        const stored = [["vib_rms_x152", "0.5", "absolute", "2"], ["cur_rms_x152", "1", "percent", "3.5"],
                        ["temp_x152", "0.25", "absolute", "1"]]
        compare(rows(page), stored, "read back at once")

        const again = openPage(node)
        compare(again.messageIsError, false, again.message)
        compare(rows(again), stored)
        compare(again.generalSection.coefficientText, "1.5")
        compare(again.useWeights, false)
        compare(again.useGeneralThreshold, true)
        compare(again.legacyThresholdTypes, false)

        verify(realSession.saveProject())
        const path = String(realSession.filePath)
        const folder = path.slice(0, path.lastIndexOf("/"))
        const holders = TestFiles.files(folder, "*").filter(name => {
            const file = TestFiles.read(folder + "/" + name)
            return file.isFile && String(file.text).indexOf("vib_rms_x152") >= 0
                    && String(file.text).indexOf("temp_x152") >= 0
        })
        verify(holders.length > 0, "the table is in the project's files: " + TestFiles.files(folder, "*").join(", "))
    }

    function test_application_scripts_of_the_runner() {
        verify(realSession.openFixtureProject())
        const entry = realSession.hierarchy.filter(item => item.name === "P0")[0]
        verify(realSession.selectNode(entry.uuid))
        const runner = realSession.diagnosticRunner
        const names = Array.from(runner.scripts).map(script => String(script.fileName))
        verify(names.indexOf("fixture.js") >= 0, names.join(", "))

        const page = openPage(realSession.bridge.node)
        compare(page.applicationScripts.map(script => String(script.fileName)), names)
        const combo = findChild(page, "classifierRecordScript")
        compare(combo.count, names.length)
    }

    // The fixture's stream device names a simulator that is not running: the
    // recorder keeps reconnecting to it and stays busy, which refuses the
    // save. The section names the device and lets the recorder release it;
    // the save then passes.
    function test_save_held_by_a_reconnecting_device() {
        verify(realSession.openFixtureProject())
        const entry = realSession.hierarchy.filter(item => item.name === "P0")[0]
        verify(realSession.selectNode(entry.uuid))
        const page = openPage(realSession.bridge.node)
        page.currentSection = 3
        const recorder = realSession.recorder
        const device = Array.from(recorder.devices).filter(d => String(d.label) === "Stand")[0]
        verify(device, "the fixture's device")
        verify(recorder.connectDevice(String(device.uuid)), recorder.errorMessage)
        verify(recorder.busy)

        const save = findChild(page, "classifierApplicationSave")
        const hold = findChild(page, "classifierRecorderHold")
        verify(save && hold)
        verify(!hold.visible)
        mouseClick(save)
        compare(page.monitorMessage, "Перед сохранением применения отключите устройство рекордера.")
        compare(page.applicationStateRefusal, page.monitorMessage, "the page names the session's cause")
        verify(hold.visible, "the hold shows beside the refusal")
        const text = findChild(page, "classifierRecorderHoldText").text
        verify(text.indexOf("Рекордер удерживает устройство «Stand»") === 0, text)
        const release = findChild(page, "classifierReleaseDevice")
        verify(release.enabled)
        mouseClick(release)
        compare(recorder.busy, false)
        compare(recorder.connecting, false)
        verify(!hold.visible)
        compare(page.monitorMessage, "Устройство «Stand» отключено. Сохраните применение ещё раз.")

        mouseClick(save)
        compare(page.monitorMessage,
                "Применение модели к WAV-записям этой точки сохранено. Запустите обычную диагностику.")
    }

    // "Сохранить" of the general settings between choices on the other
    // sections: the save says that it saved, the training CSV chosen (not yet
    // stored), its column mapping and the capture kinds stay.
    function test_general_save_keeps_the_other_sections() {
        verify(realSession.openFixtureProject())
        const node = pointNode()
        const page = openPage(node)
        saveParameters(page, ["peak", "excess"])

        const file = freshFile("levels.csv", levelsCsv(30))
        chooseTraining(page, file, ["kurtosis", "crest"])
        choose(shown(page, "classifierTrainingSourceMode"), "Записать обучающий CSV из живых данных")
        choose(findChild(listRow(page.trainingSection.liveSourceList, 1), "classifierLiveMetric"), "СКЗ")

        clickTab(page, 0)
        typeInto(findChild(listRow(page.generalSection.parameterList, 1), "parameterWeight"), "0,5")
        mouseClick(page.generalSection.saveButton)
        compare(page.messageIsError, false, page.message)
        compare(findChild(page.generalSection, "classifierMessage").text, "Настройки классификатора сохранены.")
        tryCompare(page, "resettingModels", false)
        compare(realSession.classifierSettings(node).settings.weights, [1, 0.5], "stored")
        compare(page.parametersModel.get(1).weightText, "0.5", "the stored table shown")

        clickTab(page, 1)
        compare(findChild(listRow(page.trainingSection.liveSourceList, 0), "classifierLiveMetric").currentText,
                "Мгновенное значение")
        compare(findChild(listRow(page.trainingSection.liveSourceList, 1), "classifierLiveMetric").currentText, "СКЗ")
        choose(shown(page, "classifierTrainingSourceMode"), "Загрузить исторические данные из CSV")
        compare(shown(page, "classifierTrainingFile").text, file)
        const mapping = page.trainingSection.mappingList
        compare(findChild(listRow(mapping, 0), "classifierMappingColumn").currentText, "kurtosis")
        compare(findChild(listRow(mapping, 1), "classifierMappingColumn").currentText, "crest")
    }

    // A model trained on columns that neither its parameters' names nor their
    // order give: the test of the same CSV proposes the trained columns. A
    // model built again on other columns: the test CSV already read follows
    // it, but for the column that the user chose by hand.
    function test_test_proposes_the_trained_columns() {
        verify(realSession.openFixtureProject())
        const page = openPage(pointNode())
        saveParameters(page, ["peak", "excess"])
        const file = freshFile("levels.csv", levelsCsv(30, true))
        chooseTraining(page, file, ["kurtosis", "crest"])
        createModel(page)

        clickTab(page, 2)
        chooseCsv(page, page.testingSection.testDialog, "classifierChooseTestCsv", file)
        compare(page.testMessageIsError, false, page.testMessage)
        const grid = page.testingSection.mappingGrid
        const testColumn = row => findChild(listRow(grid, row), "classifierTestMappingColumn")
        compare(testColumn(0).currentText, "kurtosis")
        compare(testColumn(1).currentText, "crest")
        scrollTo(findChild(page, "classifierTestInputPanel"), testColumn(1))
        choose(testColumn(1), "skew")

        clickTab(page, 1)
        const training = page.trainingSection.mappingList
        choose(findChild(listRow(training, 0), "classifierMappingColumn"), "crest")
        choose(findChild(listRow(training, 1), "classifierMappingColumn"), "kurtosis")
        createModel(page)
        compare(realSession.classifierSettings(page.selectedNode).settings.classifier_training_columns,
                ["crest", "kurtosis"])
        clickTab(page, 2)
        compare(testColumn(0).currentText, "crest")
        compare(testColumn(1).currentText, "skew", "the choice by hand stays")
    }

    // Sources mapped to values that the point's builder script does not
    // publish: "Сохранить" names them and the script's values, and stores
    // nothing; mapped to its value, the save passes.
    function test_application_sources_the_script_lacks() {
        verify(realSession.openFixtureProject())
        const script = DiagnosticScriptGenerator.generate("levels", [
            Schemes.input("in", 0, 1e-06, { title: "Вход" }), Schemes.level("r", "rms", "in"),
            Schemes.output("o", "rms", "r", { title: "Вывод" })], { zoom: 1 }, "")
        const saved = realSession.saveDiagnosticScript("levels.js", script, true)
        verify(saved.success, saved.error)
        const node = pointNode()
        const page = openPage(node)
        saveParameters(page, ["peak", "excess"])
        chooseTraining(page, freshFile("levels.csv", levelsCsv(30)), ["crest", "kurtosis"])
        createModel(page)

        clickTab(page, 3)
        const enabled = shown(page, "classifierEnabled")
        mouseClick(enabled)
        verify(enabled.checked)
        choose(shown(page, "classifierRecordScript"), "levels.js")
        const sources = page.applicationSection.sourceRows
        tryCompare(sources, "count", 2)
        compare(findChild(sources.itemAt(0), "classifierSourcePath").text, "peak")
        compare(findChild(sources.itemAt(1), "classifierSourcePath").text, "excess")
        const before = realSession.classifierSettings(node).settings
        mouseClick(shown(page, "classifierApplicationSave"))
        compare(page.monitorMessage, "Скрипт «levels.js» не рассчитывает значения «peak», «excess». "
                + "Значения скрипта: «rms».")
        compare(shown(page, "classifierMonitorMessage").text, page.monitorMessage)
        const after = realSession.classifierSettings(node).settings
        compare(after.classifier_enabled, before.classifier_enabled, "nothing stored")
        compare(after.classifier_result_paths, before.classifier_result_paths)

        typeInto(findChild(sources.itemAt(0), "classifierSourcePath"), "rms")
        typeInto(findChild(sources.itemAt(1), "classifierSourcePath"), "/rms/value")
        mouseClick(shown(page, "classifierApplicationSave"))
        compare(page.monitorMessage,
                "Применение модели к WAV-записям этой точки сохранено. Запустите обычную диагностику.")
        const stored = realSession.classifierSettings(node).settings
        compare(stored.classifier_enabled, true)
        compare(stored.classifier_result_paths, ["rms", "/rms/value"])
        compare(stored.classifier_script, "levels.js")
    }
}
