import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The classifier page on the program's own session: a parameter table saved
// through the page for the fixture's point "P0" is read back by a new page
// and stands in the project's files after the project is saved; the point
// scripts offered for the application are the real runner's list; a stream
// device that keeps reconnecting holds the application's save until the
// page releases it through the recorder.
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

    function init() {
        failOnWarning(/.?/)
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
        compare(page.monitorMessage, "Дождитесь завершения расчёта или записи.")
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
}
