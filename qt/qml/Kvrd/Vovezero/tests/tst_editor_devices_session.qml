import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The Devices and Points tabs over the program's own session, editor and
// recorder: a device with two channels and a point recording one of them made
// through the forms, the service's refusals shown, the snapshot and the saved
// project files holding them, and the real driver status of a plug-in that
// the runner's folder lacks.
TestCase {
    id: testCase
    name: "EditorDevicesSession"
    when: windowShown
    visible: true
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function choose(box, text) {
        const index = box.find(text)
        verify(index >= 0, text + " offered")
        box.currentIndex = index
        box.activated(index)
    }

    function addChannel(w, name, port, units) {
        const dialog = part(w, "projectDevicesWorkspace").channelDialog
        mouseClick(part(w, "addChannelButton"))
        tryCompare(dialog, "opened", true)
        findChild(dialog.contentItem, "chName").text = name
        findChild(dialog.contentItem, "chPort").value = port
        findChild(dialog.contentItem, "chUnits").text = units
        findChild(dialog.contentItem, "chSensitivity").text = "0,1"
        mouseClick(dialog.standardButton(Dialog.Ok))
        tryCompare(dialog, "visible", false)
    }

    function clickForm(w, item) {
        const flick = part(w, "pointPropertiesScroll").contentItem
        const at = item.mapToItem(flick.contentItem, 0, 0)
        flick.contentY = Math.max(0, Math.min(at.y - 20, flick.contentHeight - flick.height))
        mouseClick(item)
    }

    function test_device_and_point_through_the_forms() {
        const folder = TestFiles.folder + "/devices-session"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        const tabs = part(w, "editorTabs")
        tabs.currentIndex = 2
        settle(part(w, "projectDevicesWorkspace"))
        const before = w.devices.length

        // A device that is not mobile needs a driver.
        mouseClick(part(w, "addDeviceButton"))
        part(w, "deviceAlias").text = "Стенд"
        mouseClick(part(w, "applyDeviceButton"))
        compare(w.messageText, "Выберите драйвер устройства. Автоматическая подстановка другого драйвера отключена.")
        compare(w.messageError, true)
        compare(w.devices.length, before)

        // The runner's folder has no plug-ins: the recorder's own "missing" text.
        choose(part(w, "deviceName"), "w410")
        const status = projectSession.recorder.deviceDriverStatus("w410")
        compare(status.state, "missing")
        const line = part(w, "driverStatusLine")
        verify(line.visible)
        compare(line.text, status.message)
        verify(line.text.indexOf(status.path) >= 0 && String(status.path).endsWith("hw/libw410.so"), line.text)
        mouseClick(part(w, "mobileDevice"))
        verify(!line.visible)
        mouseClick(part(w, "mobileDevice"))

        addChannel(w, "Вибро", 1, "g")
        addChannel(w, "Ток", 2, "A")
        part(w, "deviceId").text = "0"
        mouseClick(part(w, "applyDeviceButton"))
        compare(w.messageText, "Устройство сохранено", w.messageText)
        compare(w.devices.length, before + 1)
        const device = w.devices.find(d => d.alias === "Стенд")
        verify(device)
        compare(device.deviceName, "w410")
        compare(device.isMobile, false)
        compare(device.signalsModel.map(c => [c.name, c.portNumber, c.units, c.sensitivity]),
                [["Вибро", 1, "g", 0.1], ["Ток", 2, "A", 0.1]])
        verify(device.signalsModel[0].color < 0, "opaque colour stored signed")
        // The warning stays while the driver is missing: after the apply of
        // the new device and of the stored one.
        verify(line.visible)
        compare(line.text, status.message)
        w.selectDevice(w.deviceIndex(device.uuid))
        mouseClick(part(w, "applyDeviceButton"))
        compare(w.messageText, "Устройство сохранено", w.messageText)
        verify(line.visible)
        compare(line.text, status.message)

        // Cloning twice gives two copies with the same alias.
        w.selectDevice(w.deviceIndex(device.uuid))
        mouseClick(part(w, "cloneDeviceButton"))
        mouseClick(part(w, "cloneDeviceButton"))
        compare(w.devices.filter(d => d.alias === "Стенд – копия").length, 2)

        // A point on the device, recording its second channel.
        tabs.currentIndex = 1
        settle(part(w, "projectPointsWorkspace"))
        mouseClick(part(w, "addPointButton"))
        part(w, "pointLabel").text = "Насос"
        choose(part(w, "pointDevice"), "Стенд")
        clickForm(w, part(w, "applyPointButton"))
        compare(w.messageText, "Точка сохранена")
        const index = w.points.findIndex(p => p.label === "Насос")
        verify(index >= 0)
        w.selectPoint(index)
        const second = findChild(part(w, "pointChannels"), "pointChannel1")
        verify(second)
        compare(second.text, "Ток")
        clickForm(w, second)
        clickForm(w, part(w, "applyPointButton"))
        compare(w.messageText, "Точка сохранена")

        // A label that differs only in case is taken.
        mouseClick(part(w, "addPointButton"))
        part(w, "pointLabel").text = "НАСОС"
        clickForm(w, part(w, "applyPointButton"))
        compare(w.messageText, "Точка с таким названием уже существует.")
        compare(w.messageError, true)

        const stored = projectSession.editor.snapshot().points.find(p => p.label === "Насос")
        compare(stored.deviceUuid, device.uuid)
        compare(stored.deviceAlias, "Стенд")
        compare(stored.isDeviceSelected, true)
        compare(stored.channelsToWrite, [1])

        // The refused point is still in the form: the save writes nothing
        // until the form shows what the project holds.
        w.saveProject()
        compare(w.messageText, "Изменения в форме «Параметры точки» не применены: примените или отмените их, "
                + "затем сохраните проект.")
        verify(projectSession.dirty)
        w.selectPoint(index)
        w.saveProject()
        compare(w.messageText, "Проект сохранён", projectSession.errorMessage)
        const devicesFile = TestFiles.read(folder + "/Plant/Plant_devices_model.json")
        verify(devicesFile.exists)
        for (const text of ["\"Стенд\"", "\"Вибро\"", "\"Ток\"", device.uuid])
            verify(devicesFile.text.indexOf(text) >= 0, text + " in the devices file")
        const pointsFile = TestFiles.read(folder + "/Plant/Plant_points_model.json")
        verify(pointsFile.exists)
        for (const text of ["\"Насос\"", device.uuid])
            verify(pointsFile.text.indexOf(text) >= 0, text + " in the points file")
        projectSession.closeProject()
    }
}
