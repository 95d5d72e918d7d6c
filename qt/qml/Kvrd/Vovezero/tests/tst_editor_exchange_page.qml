import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/reach.js" as Reach
import "support/token.js" as Token

// The Device exchange tab of the editor window over the session and editor
// fakes: the route panel (mobile devices, the route's check set through
// reloads, targets and extra folders, the route name, export to the device and
// to a CSV file), the receive panel (scan and import results, their texts in
// order, cancel, the job state and its guards), the helpers, folder URLs shown
// as Linux paths like the new-project dialog shows them, markup shown
// literally, and the look.
TestCase {
    id: testCase
    name: "EditorExchangePage"
    when: windowShown
    visible: true
    width: 200
    height: 100

    readonly property var session: projectSession // qmllint disable unqualified
    readonly property var editor: session.editor

    Component {
        id: windowComponent
        ProjectEditorWindow {}
    }

    Component {
        id: newProjectDialogComponent
        NewProjectDialog {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        session.resetServices()
        session.resetNotices()
        session.reset()
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    function route(prefix, count) {
        const rows = []
        for (let i = 0; i < count; ++i)
            rows.push({ uuid: prefix + "-" + i, label: "Точка " + i, path: "Цех / Насос", order: i + 1,
                        csvLine: "x" })
        return rows
    }

    function fixture(extra) {
        return Object.assign({
            nodes: [], points: [], deviceModels: [],
            project: { title: "Plant", filePath: "/data/plant/Plant.kvrd" },
            devices: [
                { uuid: "s0", alias: "Стенд", isMobile: false, signalsModel: [] },
                { uuid: "m0", alias: "W460 первый", isMobile: true, signalsModel: [] },
                { uuid: "m1", alias: "W460 второй", isMobile: true, signalsModel: [] }
            ]
        }, extra || {})
    }

    function useEditor(snapshot) {
        editor.replies.snapshot = snapshot
        editor.replies.mobileRoute = uuid => uuid === "m0" ? route("a", 3) : uuid === "m1" ? route("b", 2) : []
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function openPage(snapshot, width) {
        useEditor(snapshot === undefined ? fixture() : snapshot)
        const w = createTemporaryObject(windowComponent, testCase, { width: width || 1280 })
        w.show()
        tryCompare(w, "visible", true)
        part(w, "editorTabs").currentIndex = 3
        settle(part(w, "deviceExchangeWorkspace"))
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function page(w) {
        return part(w, "deviceExchangeWorkspace")
    }

    function choose(box, index) {
        box.currentIndex = index
        box.activated(index)
    }

    // A recorder folder that exists (the folder dialog takes only those).
    function recorderFolder(name) {
        const path = TestFiles.folder + "/" + name
        verify(TestFiles.write(path + "/device.json", "{}"))
        return String(TestFiles.url(path))
    }

    // Chooses the import folder through its dialog, which starts a scan;
    // answers when the scan's reply arrived.
    function chooseImportFolder(w, url) {
        const before = editor.callsOf("startDeviceScan").length
        page(w).acceptImportFolder(url)
        compare(editor.callsOf("startDeviceScan").length, before + 1)
        compare(String(editor.callsOf("startDeviceScan")[before].args[0]), url)
        flush()
    }

    // Lets the fake's replies of this turn arrive.
    function flush() {
        let done = false
        Qt.callLater(() => { done = true })
        tryVerify(() => done, 5000)
        wait(0)
    }

    function scanReply(files, extra) {
        return Object.assign({ success: true, error: "", files: files, count: files.length, duplicates: 2,
                               missingInfo: 1, target: { model: "W460" } }, extra || {})
    }

    function files(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ pointUuid: "a-" + i, pointLabel: "Точка " + i, fileName: "rec" + i + ".wav",
                        sourcePath: "/media/rec/records/a-" + i + "/rec" + i + ".wav", size: 2048 * (i + 1) })
        return list
    }

    // ---- route panel

    function test_no_mobile_devices() {
        const snapshot = fixture()
        snapshot.devices = [snapshot.devices[0]]
        const w = openPage(snapshot)
        verify(part(w, "noMobileDevicesText").visible)
        compare(part(w, "noMobileDevicesText").text, "В проекте нет мобильных устройств.")
        compare(part(w, "exchangeRouteEmpty").text, "Нет мобильного устройства")
        verify(part(w, "exchangeRouteEmpty").visible)
        verify(!part(w, "exchangeCsvButton").enabled)
        verify(!part(w, "exchangeToDeviceButton").enabled)
        compare(part(w, "exchangeRouteCount").text, "Точки маршрута: 0 из 0")
    }

    function test_device_change_and_reload() {
        const w = openPage()
        const chooser = part(w, "exchangeMobileDevice")
        compare(chooser.currentText, "W460 первый")
        compare(w.exchangeSelectedPointUuids, ["a-0", "a-1", "a-2"])
        verify(!part(w, "noMobileDevicesText").visible)
        const list = part(w, "exchangeRouteList")
        compare(list.count, 3)
        // Unticked rows stay unticked through a reload.
        mouseClick(findChild(findChild(list.contentItem, "exchangeRouteRow1"), "exchangeRouteCheck"))
        compare(w.exchangeSelectedPointUuids, ["a-0", "a-2"])
        compare(part(w, "exchangeRouteCount").text, "Точки маршрута: 2 из 3")
        w.reload()
        compare(w.exchangeSelectedPointUuids, ["a-0", "a-2"])
        compare(chooser.currentIndex, 0)
        // Another device chooses its whole route.
        choose(chooser, 1)
        compare(w.exchangeDeviceIndex, 1)
        compare(w.exchangeSelectedPointUuids, ["b-0", "b-1"])
        mouseClick(part(w, "exchangeSelectNone"))
        compare(w.exchangeSelectedPointUuids, [])
        verify(!part(w, "exchangeCsvButton").enabled)
        mouseClick(part(w, "exchangeSelectAll"))
        compare(w.exchangeSelectedPointUuids, ["b-0", "b-1"])
        // A device whose points are in no active route.
        editor.replies.mobileRoute = []
        w.refreshExchangeRoute()
        compare(part(w, "exchangeRouteEmpty").text, "В активных маршрутах нет точек этого устройства")
        verify(part(w, "exchangeRouteEmpty").visible)
    }

    function test_no_target_no_folder() {
        const w = openPage()
        compare(String(w.exchangeExportRoot), "")
        verify(!part(w, "exchangeToDeviceButton").enabled)
        verify(part(w, "exchangeCsvButton").enabled)
        compare(part(w, "exchangeExportTarget").displayText, "Выберите папку устройства")
        compare(part(w, "exchangeRecordEmpty").title, "Выберите папку устройства")
        verify(part(w, "exchangeRecordEmpty").visible)
        verify(!part(w, "exchangeReceiveButton").enabled)
        compare(part(w, "exchangeReceiveButton").text, "Получить данные")
    }

    function test_targets_and_extra_folder() {
        editor.replies.deviceTargets = [{ label: "W460 [sn: 17]", url: "file:///media/rec", model: "W460",
                                          serial: "17", rootPath: "/media/rec" }]
        const w = openPage()
        // The showing filled both empty roots with the first target.
        compare(String(w.exchangeExportRoot), "file:///media/rec")
        compare(String(w.exchangeImportRoot), "file:///media/rec")
        compare(part(w, "exchangeExportTarget").currentText, "W460 [sn: 17]")
        const folder = "file:///home/user/%D0%97%D0%B0%D0%BF%D0%B8%D1%81%D0%B8%20W460"
        page(w).acceptExportFolder(folder)
        compare(w.displayLocalUrl(w.exchangeExportRoot), "/home/user/Записи W460")
        const options = w.exchangeTargetOptions(w.exchangeExportRoot)
        compare(options.length, 2)
        compare(options[0].label, "/home/user/Записи W460")
        compare(options[0].model, "Выбранная папка")
        compare(part(w, "exchangeExportTarget").currentIndex, 0)
        compare(part(w, "exchangeExportTarget").currentText, "/home/user/Записи W460")
        // A found target is not offered twice, whatever the case of its URL.
        compare(w.exchangeTargetOptions("FILE:///MEDIA/REC").length, 1)
        compare(w.exchangeTargetIndex(options, "file:///MEDIA/rec"), 1)
        compare(w.exchangeTargetIndex(options, "file:///elsewhere"), -1)
        choose(part(w, "exchangeExportTarget"), 1)
        compare(String(w.exchangeExportRoot), "file:///media/rec")
        // Found roots are kept by a refresh; the import chooser lists its own root.
        editor.replies.deviceTargets = [{ label: "Другой", url: "file:///media/other" }]
        mouseClick(part(w, "exchangeRefreshTargets"))
        compare(String(w.exchangeExportRoot), "file:///media/rec")
        compare(part(w, "exchangeImportTarget").currentText, "/media/rec")
    }

    function test_default_route_name_data() {
        return [
            { tag: "plain", path: "/data/plant/Plant.kvrd", name: "Plant_route.csv" },
            { tag: "capitals", path: "/data/plant/PUMP.KVRD", name: "PUMP_route.csv" },
            { tag: "backslashes", path: "C:\\data\\Насосная.kvrd", name: "Насосная_route.csv" },
            { tag: "no path", path: "", name: "project_route.csv" },
            { tag: "folder only", path: "/data/plant/", name: "project_route.csv" },
            { tag: "last .kvrd", path: "/d/a.kvrd.kvrd", name: "a.kvrd_route.csv" }
        ]
    }

    function test_default_route_name(data) {
        const w = openPage(fixture({ project: { title: "Plant", filePath: data.path } }))
        compare(w.defaultRouteName(), data.name)
        compare(part(w, "exchangeRouteName").text, data.name)
    }

    function test_format_file_size_data() {
        const k = 1024
        return [
            { tag: "zero", value: 0, text: "0 Б" },
            { tag: "missing", value: undefined, text: "0 Б" },
            { tag: "1023", value: k - 1, text: "1023 Б" },
            { tag: "1024", value: k, text: "1.0 КБ" },
            { tag: "1.5 KiB", value: 1.5 * k, text: "1.5 КБ" },
            { tag: "one below a MiB", value: k * k - 1, text: "1024.0 КБ" },
            { tag: "1 MiB", value: k * k, text: "1.0 МБ" },
            { tag: "1 GiB", value: k * k * k, text: "1.0 ГБ" },
            { tag: "3.25 GiB", value: 3.25 * k * k * k, text: "3.3 ГБ" }
        ]
    }

    function test_format_file_size(data) {
        const w = openPage()
        compare(w.formatFileSize(data.value), data.text)
    }

    // One table for the window and the new-project dialog.
    function test_display_local_url_data() {
        return [
            { tag: "Linux folder", url: "file:///media/rec", text: "/media/rec" },
            { tag: "spaces", url: "file:///home/user/my%20records", text: "/home/user/my records" },
            { tag: "Cyrillic", url: "file:///home/%D0%BE%D0%BF%D0%B5%D1%80%D0%B0%D1%82%D0%BE%D1%80",
              text: "/home/оператор" },
            { tag: "percent", url: "file:///data/100%25", text: "/data/100%" },
            { tag: "malformed escape", url: "file:///data/100%ZZ", text: "/data/100%ZZ" },
            { tag: "other scheme", url: "https://host/a%20b", text: "https://host/a%20b" },
            { tag: "empty", url: "", text: "" }
        ]
    }

    function test_display_local_url(data) {
        const w = openPage()
        compare(w.displayLocalUrl(data.url), data.text)
        const dialog = createTemporaryObject(newProjectDialogComponent, testCase)
        compare(dialog.localPath(data.url), data.text)
    }

    function test_export_to_device() {
        editor.replies.deviceTargets = [{ label: "W460 [sn: 17]", url: "file:///media/rec" }]
        editor.replies.exportMobileRoute = { success: true, error: "", count: 2,
                                             path: "/media/rec/routes/Обход.csv" }
        const w = openPage()
        mouseClick(findChild(findChild(part(w, "exchangeRouteList").contentItem, "exchangeRouteRow0"),
                             "exchangeRouteCheck"))
        part(w, "exchangeRouteName").text = "Обход"
        mouseClick(part(w, "exchangeToDeviceButton"))
        const call = editor.callsOf("exportMobileRoute")[0]
        compare(call.args[0], "m0")
        compare(call.args[1], ["a-1", "a-2"])
        compare(String(call.args[2]), "file:///media/rec")
        compare(call.args[3], "Обход")
        compare(call.args[4], true)
        compare(w.messageText, "Маршрут передан. Точек: 2. Файл: /media/rec/routes/Обход.csv")
        compare(w.messageError, false)
        editor.replies.exportMobileRoute = { success: false, error: "Введите имя маршрута." }
        mouseClick(part(w, "exchangeToDeviceButton"))
        compare(w.messageText, "Введите имя маршрута.")
        compare(w.messageError, true)
        editor.replies.exportMobileRoute = { success: false }
        mouseClick(part(w, "exchangeToDeviceButton"))
        compare(w.messageText, "Операция не выполнена")
    }

    function test_export_csv() {
        editor.replies.exportMobileRoute = (uuid, points, destination) => ({
            success: true, error: "", count: points.length,
            path: String(destination).replace("file://", "").replace(/(\.csv)?$/, ".csv")
        })
        const w = openPage()
        const dialog = page(w).csvDialog
        compare(dialog.title, "Экспорт маршрута")
        compare(dialog.nameFilters, ["CSV (*.csv)"])
        compare(dialog.defaultSuffix, "csv")
        compare(dialog.fileMode, FileDialog.SaveFile)
        page(w).acceptCsvFile("file:///tmp/out/route")
        const call = editor.callsOf("exportMobileRoute")[0]
        compare(String(call.args[2]), "file:///tmp/out/route")
        compare(call.args[4], false)
        compare(w.messageText, "Маршрут передан. Точек: 3. Файл: /tmp/out/route.csv")
    }

    // ---- receive panel

    function test_scan_results_data() {
        return [
            { tag: "found", reply: scanReply(files(2)), message: "", rows: 2, model: "W460",
              title: "", counts: "Уже импортировано: 2 · без файла info: 1" },
            { tag: "no description file", reply: scanReply(files(1), { target: {} }), message: "", rows: 1,
              model: "" },
            { tag: "nothing new", reply: scanReply([], { duplicates: 0, missingInfo: 0 }), message: "", rows: 0,
              model: "W460", title: "Новых записей не найдено" },
            { tag: "refused by the editing guard",
              reply: { success: false, error: "Сначала завершите диагностический прогон." },
              message: "Сначала завершите диагностический прогон.", rows: 0, model: "",
              counts: "Уже импортировано: 0 · без файла info: 0" },
            { tag: "failure without a text", reply: { success: false, error: "" },
              message: "Не удалось прочитать данные устройства", rows: 0, model: "" },
            { tag: "cancelled", reply: { success: false, error: "", cancelled: true }, message: "", rows: 0,
              model: "", title: "Новых записей не найдено" }
        ]
    }

    function test_scan_results(data) {
        const w = openPage()
        editor.replies.startDeviceScan = data.reply
        chooseImportFolder(w, recorderFolder("rec"))
        compare(w.messageText, data.message)
        if (data.message !== "")
            compare(w.messageError, true)
        compare(part(w, "exchangeRecordList").count, data.rows)
        compare(part(w, "exchangeNewCount").text, "Новых записей: " + data.rows)
        compare(part(w, "exchangeTargetModel").text, data.model)
        if (data.counts)
            compare(part(w, "exchangeOldCount").text, data.counts)
        if (data.title)
            compare(part(w, "exchangeRecordEmpty").title, data.title)
        compare(part(w, "exchangeReceiveButton").enabled, data.rows > 0)
        if (data.rows > 0) {
            const row = findChild(part(w, "exchangeRecordList").contentItem, "exchangeRecordRow0")
            compare(findChild(row, "exchangeRecordSize").text, "2.0 КБ")
            compare(findChild(row, "exchangeRecordFile").text, "rec0.wav")
        }
    }

    function test_import_results_data() {
        return [
            { tag: "imported", remove: false, reply: { success: true, count: 3 },
              text: "Импортировано записей: 3", error: false, rescan: true },
            { tag: "failed and deleted", remove: true, reply: { success: true, count: 3, failed: 1, deleted: 3 },
              text: "Импортировано записей: 3. Не удалось импортировать: 1. Удалено с устройства: 3", error: false,
              rescan: true },
            { tag: "no deleted count without deleting", remove: false, reply: { success: true, count: 2, deleted: 0 },
              text: "Импортировано записей: 2", error: false, rescan: true },
            { tag: "warnings", remove: false,
              reply: { success: true, count: 1, failed: 2, warnings: ["<b>a.wav</b>: нет info", "b.wav: занят"] },
              text: "Импортировано записей: 1. Не удалось импортировать: 2\n<b>a.wav</b>: нет info\nb.wav: занят",
              error: false, rescan: true },
            { tag: "cancelled in the scan phase", remove: true, reply: { success: true, count: 0, cancelled: true },
              text: "Получение отменено. Сохранено записей: 0", error: false, rescan: false },
            { tag: "total failure", remove: false,
              reply: { success: false, error: "a.wav: ошибка\nb.wav: ошибка", count: 0,
                       warnings: ["a.wav: ошибка", "b.wav: ошибка"] },
              text: "a.wav: ошибка\nb.wav: ошибка", error: true, rescan: false, noReload: true }
        ]
    }

    function test_import_results(data) {
        const w = openPage()
        editor.replies.startDeviceScan = scanReply(files(3))
        chooseImportFolder(w, recorderFolder("rec"))
        if (data.remove)
            mouseClick(part(w, "deleteImportedFromDevice"))
        editor.replies.startDeviceImport = data.reply
        const scans = editor.callsOf("startDeviceScan").length
        const snapshots = editor.callsOf("snapshot").length
        mouseClick(part(w, "exchangeReceiveButton"))
        const call = editor.callsOf("startDeviceImport")[0]
        compare(String(call.args[0]), String(w.exchangeImportRoot))
        compare(call.args[1], data.remove)
        flush()
        compare(w.messageText, data.text)
        compare(w.messageError, data.error)
        compare(part(w, "messageLabel").textFormat, Text.PlainText)
        compare(editor.callsOf("snapshot").length > snapshots, !data.noReload)
        compare(editor.callsOf("startDeviceScan").length, scans + (data.rescan ? 1 : 0))
        // The box keeps its state.
        compare(part(w, "deleteImportedFromDevice").checked, data.remove)
    }

    function test_busy_state() {
        const w = openPage()
        editor.replies.startDeviceScan = scanReply(files(2))
        chooseImportFolder(w, recorderFolder("rec"))
        const row = part(w, "exchangeImportTargetRow")
        const progress = part(w, "exchangeProgress")
        verify(row.enabled)
        verify(!progress.visible)
        verify(!part(w, "exchangeCancelButton").visible)

        editor.exchangeBusy = true
        editor.exchangeStatus = "Поиск новых записей на устройстве…"
        verify(!row.enabled)
        verify(!part(w, "deleteImportedFromDevice").enabled)
        verify(!part(w, "exchangeReceiveButton").enabled)
        compare(part(w, "exchangeReceiveButton").text, "Получение…")
        verify(progress.visible)
        verify(part(w, "exchangeProgressBar").indeterminate)
        compare(part(w, "exchangeStatusText").text, "Поиск новых записей на устройстве…")
        // Nothing starts while a job runs.
        const scans = editor.callsOf("startDeviceScan").length
        w.scanExchangeRecords()
        w.receiveExchangeData()
        compare(editor.callsOf("startDeviceScan").length, scans)
        compare(editor.callsOf("startDeviceImport").length, 0)

        editor.exchangeTotal = 4
        editor.exchangeProcessed = 1
        editor.exchangeProgress = 0.25
        editor.exchangeStatus = "Получение 2 из 4: <i>rec1.wav</i>"
        verify(!part(w, "exchangeProgressBar").indeterminate)
        compare(part(w, "exchangeProgressBar").value, 0.25)
        compare(part(w, "exchangeStatusText").text, "Получение 2 из 4: <i>rec1.wav</i>")
        compare(part(w, "exchangeStatusText").textFormat, Text.PlainText)
        mouseClick(part(w, "exchangeCancelButton"))
        compare(editor.callsOf("cancelDeviceExchange").length, 1)
        compare(part(w, "exchangeStatusText").text, "Отмена получения данных…")
        editor.exchangeBusy = false
        verify(row.enabled)
        verify(!progress.visible)
    }

    function test_empty_record_list_while_busy() {
        const w = openPage()
        editor.exchangeBusy = true
        const empty = part(w, "exchangeRecordEmpty")
        compare(empty.title, "Чтение устройства…")
        compare(empty.detail, "Поиск выполняется в фоне. Дождитесь завершения или нажмите «Отменить».")
        editor.exchangeBusy = false
        compare(empty.detail, "Подключите устройство и выберите его папку. Записи должны находиться в "
                + "records/<UUID точки> и иметь сопутствующий файл .info. Уже полученные записи пропускаются.")
    }

    function test_markup_shown_literally() {
        editor.replies.mobileRoute = [{ uuid: "a", label: "<b>Точка</b>", path: "<i>Цех</i>", order: 1 }]
        const w = openPage()
        editor.replies.mobileRoute = [{ uuid: "a", label: "<b>Точка</b>", path: "<i>Цех</i>", order: 1 }]
        w.refreshExchangeRoute()
        const routeRow = findChild(part(w, "exchangeRouteList").contentItem, "exchangeRouteRow0")
        compare(findChild(routeRow, "exchangeRouteLabel").text, "<b>Точка</b>")
        compare(findChild(routeRow, "exchangeRouteLabel").textFormat, Text.PlainText)
        compare(findChild(routeRow, "exchangeRoutePath").text, "<i>Цех</i>")
        compare(findChild(routeRow, "exchangeRoutePath").textFormat, Text.PlainText)
        editor.replies.startDeviceScan = scanReply([{ pointUuid: "a", pointLabel: "<b>bold</b>",
                                                      fileName: "<img src=\"http://127.0.0.1:1/x.png\">.wav",
                                                      size: 10 }])
        chooseImportFolder(w, recorderFolder("rec"))
        const row = findChild(part(w, "exchangeRecordList").contentItem, "exchangeRecordRow0")
        compare(findChild(row, "exchangeRecordPoint").text, "<b>bold</b>")
        compare(findChild(row, "exchangeRecordPoint").textFormat, Text.PlainText)
        compare(findChild(row, "exchangeRecordFile").text, "<img src=\"http://127.0.0.1:1/x.png\">.wav")
        compare(findChild(row, "exchangeRecordFile").textFormat, Text.PlainText)
    }

    // ---- sizes

    // The editor as a screen of the given size leaves it, at the interface
    // scale, on the exchange tab chosen by a click: a route of many points and
    // a scan of many new recordings, so that both lists are longer than their
    // boxes.
    function openOnScreen(scale, screenWidth, screenHeight) {
        Theme.uiScale = scale
        session.scriptedArea = { x: 0, y: 0, width: screenWidth, height: screenHeight, name: "Primary" }
        useEditor(fixture())
        editor.replies.mobileRoute = uuid => uuid === "m0" ? route("a", 14) : []
        editor.replies.deviceTargets = [{ label: "W460 [sn: 17]", url: recorderFolder("rec"), model: "W460",
                                          serial: "17", rootPath: "/media/rec" }]
        editor.replies.startDeviceScan = scanReply(files(14))
        const w = createTemporaryObject(windowComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => w.width <= screenWidth && w.height <= screenHeight, 3000, w.width + " x " + w.height)
        const tabs = part(w, "editorTabs")
        testTools.waitForFrame(w.contentItem)
        mouseClick(tabs.itemAt(3))
        compare(tabs.currentIndex, 3)
        settle(page(w))
        flush()
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function test_actions_in_view_at_screen_sizes_data() {
        return [
            { tag: "100 %, 1100 x 720", scale: 1, width: 1100, height: 720 },
            { tag: "150 %, 1100 x 720", scale: 1.5, width: 1100, height: 720 },
            { tag: "100 %, 1366 x 768", scale: 1, width: 1366, height: 768 },
            { tag: "150 %, 1366 x 768", scale: 1.5, width: 1366, height: 768 },
            { tag: "100 %, 1920 x 1080", scale: 1, width: 1920, height: 1080, roomy: true }
        ]
    }

    // Each panel's actions stand in view below its content without any
    // scrolling, whole and with their captions whole; nothing scrolls
    // sideways; the content above scrolls to its end with the actions still
    // in view, and the actions act. On a large screen nothing scrolls, the
    // lists take the free height and the actions close the panels.
    function test_actions_in_view_at_screen_sizes(data) {
        const w = openOnScreen(data.scale, data.width, data.height)
        const size = " at " + data.scale * 100 + " % in a " + w.width + " x " + w.height + " window"
        compare(part(w, "exchangeRecordList").count, 14)
        compare(Reach.shownHorizontalBars(page(w)), [], "nothing scrolls sideways" + size)
        const actions = ["exchangeCsvButton", "exchangeToDeviceButton", "exchangeReceiveButton"]
        const buttons = actions.concat(["exchangeSelectAll", "exchangeSelectNone", "exchangeExportFolderButton",
                                        "exchangeRefreshTargets", "exchangeImportFolderButton",
                                        "exchangeScanButton"])
        for (const name of buttons) {
            const button = part(w, name)
            verify(Reach.wholeAcross(button, w), Reach.describe(button, w) + size)
            verify(!button.contentItem.truncated, "«" + button.text + "» cut to " + button.width + size)
        }
        for (const name of actions)
            verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w) + size)
        const count = part(w, "exchangeRouteCount")
        verify(!count.truncated, "«" + count.text + "» cut to " + count.width + size)
        verify(Reach.wholeAcross(count, w), Reach.describe(count, w) + size)
        for (const name of ["emptyStateTitle", "emptyStateDetail"]) {
            const text = findChild(part(w, "exchangeRecordEmpty"), name)
            verify(text.implicitWidth <= text.width + 0.5 || text.lineCount > 1, name + size)
        }
        for (const name of ["exchangeExportScroll", "exchangeImportScroll"]) {
            const flick = part(w, name).contentItem
            if (data.roomy) {
                verify(flick.contentHeight <= flick.height + 0.5, name + " needs no scrolling" + size)
                continue
            }
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
            testTools.waitForFrame(w.contentItem)
        }
        for (const name of ["exchangeRouteName", "deleteImportedFromDevice"])
            verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w) + " at the end" + size)
        for (const name of actions)
            verify(Reach.wholeInView(part(w, name), w), Reach.describe(part(w, name), w) + " at the end" + size)
        if (data.roomy) {
            // The route count and its two buttons on one line; the lists take
            // the height the panels leave.
            const all = part(w, "exchangeSelectAll")
            verify(Math.abs(count.mapToItem(w.contentItem, 0, count.height / 2).y
                            - all.mapToItem(w.contentItem, 0, all.height / 2).y) <= 1, "one line" + size)
            verify(part(w, "exchangeRouteList").height > 150, "the route list fills" + size)
            verify(part(w, "exchangeRecordList").height > 180, "the record list fills" + size)
        }
        mouseClick(part(w, "exchangeToDeviceButton"))
        compare(editor.callsOf("exportMobileRoute").length, 1)
        compare(editor.callsOf("exportMobileRoute")[0].args[4], true)
        editor.replies.startDeviceImport = { success: true, count: 14 }
        mouseClick(part(w, "exchangeReceiveButton"))
        compare(editor.callsOf("startDeviceImport").length, 1)
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_exchange_data() {
        return [
            { tag: "light, idle", mode: "light", phase: "idle" },
            { tag: "light, scanning", mode: "light", phase: "scanning" },
            { tag: "light, importing", mode: "light", phase: "importing" },
            { tag: "dark, idle", mode: "dark", phase: "idle" },
            { tag: "dark, scanning", mode: "dark", phase: "scanning" },
            { tag: "dark, importing", mode: "dark", phase: "importing" }
        ]
    }

    function test_look_exchange(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const w = openPage()
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && w.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const folder = recorderFolder("W460 записи")
        page(w).acceptExportFolder(folder)
        editor.replies.startDeviceScan = data.phase === "scanning" ? { success: true, files: [], count: 0 }
                                                                   : scanReply(files(4))
        chooseImportFolder(w, folder)
        if (data.phase !== "idle") {
            editor.exchangeBusy = true
            editor.exchangeTotal = data.phase === "importing" ? 4 : 0
            editor.exchangeProgress = data.phase === "importing" ? 0.5 : 0
            editor.exchangeStatus = data.phase === "importing"
                    ? "Получение 3 из 4: records/3f2a9c1e-0b7d-4a51-9c3e-6d2f8e1a7b40/2026-12-28_06-15-00_длинное_имя_записи.wav"
                    : "Поиск новых записей на устройстве…"
        }
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "editor-exchange-" + data.mode + "-" + data.phase + ".png"))
        const summary = part(w, "exchangeSummary")
        const inSummary = summary.mapToItem(w.contentItem, summary.width - 4, summary.height - 4)
        verify(distance(testTools.grabbedPixel(inSummary.x, inSummary.y), Theme.panelAlternativeColor) <= 8,
               "summary box")
        editor.exchangeBusy = false
    }
}
