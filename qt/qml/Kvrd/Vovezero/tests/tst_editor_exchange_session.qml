import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The Device exchange tab over the program's own session and editor: the
// example project's recorder made mobile, its route written into a recorder
// folder in Windows-1251, and two recordings of the system's WAV writer found
// there and imported with "delete" ticked: they land on their point and leave
// the folder.
TestCase {
    id: testCase
    name: "EditorExchangeSession"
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

    function test_route_export_scan_and_import() {
        const folder = TestFiles.folder + "/exchange-session"
        verify(TestFiles.write(folder + "/project/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder + "/project"), "Plant", true)
        verify(made.success, made.error)
        const editor = projectSession.editor
        const device = editor.snapshot().devices[0]
        const mobile = JSON.parse(JSON.stringify(device))
        mobile.isMobile = true
        const applied = editor.apply("device", device.uuid, mobile, "")
        verify(applied.success, applied.error)
        const point = editor.snapshot().points.find(p => p.deviceUuid === device.uuid)
        verify(point)

        const recorder = folder + "/recorder"
        verify(TestFiles.write(recorder + "/device.json", JSON.stringify({ model: "W460", serial: "17" })))
        for (const name of ["first", "second"])
            verify(projectSession.writeRecording(recorder + "/records/" + point.uuid + "/" + name, 1, 4) !== "")

        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        part(w, "editorTabs").currentIndex = 3
        const ws = part(w, "deviceExchangeWorkspace")
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
        testTools.waitForFrame(w.contentItem)
        compare(w.mobileDevices.length, 1)
        verify(w.exchangeRoutePoints.length > 0, "the example's route")
        compare(w.exchangeSelectedPointUuids, w.exchangeRoutePoints.map(row => String(row.uuid)))

        // Export into the recorder folder.
        ws.acceptExportFolder(TestFiles.url(recorder))
        const send = part(w, "exchangeToDeviceButton")
        verify(send.enabled)
        mouseClick(send)
        verify(w.messageText.startsWith("Маршрут передан. Точек: " + w.exchangeRoutePoints.length + ". Файл: "),
               w.messageText)
        const routeFile = TestFiles.readWindows1251(recorder + "/routes/Plant_route.csv")
        verify(routeFile.exists, w.messageText)
        for (const row of w.exchangeRoutePoints)
            verify(routeFile.text.indexOf(String(row.csvLine)) >= 0, row.csvLine)

        // Scan, then import with delete ticked.
        ws.acceptImportFolder(TestFiles.url(recorder))
        tryVerify(() => !w.exchangeImportBusy && Number(w.exchangeImportData.count || 0) === 2, 30000)
        compare(part(w, "exchangeTargetModel").text, "W460")
        compare(part(w, "exchangeRecordList").count, 2)
        mouseClick(part(w, "deleteImportedFromDevice"))
        mouseClick(part(w, "exchangeReceiveButton"))
        tryVerify(() => w.messageText.startsWith("Импортировано записей: 2"), 30000)
        compare(w.messageText, "Импортировано записей: 2. Удалено с устройства: 2")
        compare(w.messageError, false)
        const stored = editor.snapshot().points.find(p => p.uuid === point.uuid)
        compare(Number(stored.recordCount), 2)
        compare(TestFiles.files(recorder + "/records/" + point.uuid, "*.wav"), [])
        // The rescan after the import finds nothing new.
        tryVerify(() => !w.exchangeImportBusy && Number(w.exchangeImportData.count || 0) === 0
                  && w.exchangeImportData.success === true, 30000)
        projectSession.closeProject()
    }
}
