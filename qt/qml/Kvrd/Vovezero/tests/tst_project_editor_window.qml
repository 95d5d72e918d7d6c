import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/reach.js" as Reach
import "support/token.js" as Token

// ProjectEditorWindow over the session and editor fakes: the title and the
// header, the save button and saving, the independent window, reloading the
// snapshot with its selections and drafts, reporting replies, the notice and
// its timer, the numeric check, the deferred re-show, the exchange refreshes
// of the tab and of each showing, and markup shown literally.
TestCase {
    id: testCase
    name: "ProjectEditorWindow"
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
        id: mainSessionComponent
        FakeMainSession {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    // A numeric control as the forms hand it over: a text field's flag, or a
    // spin box's commitInput.
    Component {
        id: numericFieldComponent
        Item {
            property bool numericAcceptableInput: true
            width: 10
            height: 10
        }
    }

    Component {
        id: spinLikeComponent
        Item {
            property bool committed: true
            property int commitCalls: 0
            width: 10
            height: 10
            function commitInput() {
                ++commitCalls
                return committed
            }
        }
    }

    Component {
        id: iconComponent
        Rectangle {
            property alias image: image
            width: 24
            height: 24
            color: "#808080"
            Image {
                id: image
                anchors.fill: parent
                sourceSize.width: 24
                sourceSize.height: 24
            }
        }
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
        Theme.densityMode = "normal"
    }

    function createWindow() {
        const w = createTemporaryObject(windowComponent, testCase)
        verify(w)
        return w
    }

    function showWindow(w) {
        w.show()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        return w
    }

    function child(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function project(extra) {
        return Object.assign({ title: "Plant", filePath: "/data/plant/plant.kvrd", expandTreeOnStart: true,
                               vacuumOnStart: false, useSync: false, syncUrl: "" }, extra || {})
    }

    function records(prefix, count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ uuid: prefix + i, label: prefix.toUpperCase() + i, name: prefix.toUpperCase() + i, key: String(i),
                        alias: prefix.toUpperCase() + i, isMobile: false })
        return list
    }

    function snapshotOf(parts) {
        return Object.assign({ nodes: [], points: [], devices: [], deviceModels: [], project: project() }, parts || {})
    }

    function useSnapshot(parts) {
        editor.replies.snapshot = snapshotOf(parts)
    }

    // Runs after every Qt.callLater queued before it.
    function flushCallLater() {
        let done = false
        Qt.callLater(() => { done = true })
        tryVerify(() => done, 5000)
    }

    // ---- title, header and saving

    function test_title_and_header_data() {
        return [
            { tag: "clean", dirty: false, title: "Редактор проекта – Plant", header: "Plant" },
            { tag: "dirty", dirty: true, title: "Редактор проекта – Plant *",
              header: "Plant  •  есть несохранённые изменения" }
        ]
    }

    function test_title_and_header(data) {
        session.title = "Plant"
        session.dirty = data.dirty
        const w = createWindow()
        compare(w.title, data.title)
        compare(w.width, 1280)
        compare(w.height, 820)
        compare(w.minimumWidth, Theme.scaled(980))
        compare(w.minimumHeight, Theme.scaled(640))
        compare(w.flags, Qt.Window)
        compare(w.modality, Qt.NonModal)
        compare(Token.name(w.color), Token.name(Theme.backgroundColor))
        const header = child(w, "editorProjectTitle")
        compare(header.text, data.header)
        compare(header.textFormat, Text.PlainText)
        compare(Token.name(header.color), Token.name(data.dirty ? "#FFD37A" : Theme.inverseTextColor))
        compare(child(w, "editorHeading").text, "Редактор проекта")
        compare(Token.name(child(w, "editorHeader").color), Token.name(Theme.shellColor))
        verify(child(w, "editorHeader").height >= Theme.scaled(58))
        const tabs = child(w, "editorTabs")
        compare(tabs.count, 5)
        const texts = []
        for (let i = 0; i < tabs.count; ++i)
            texts.push(tabs.itemAt(i).text)
        compare(texts, ["Структура", "Точки измерения", "Устройства", "Обмен с устройством", "Свойства проекта"])
        compare(tabs.currentIndex, 0)
        compare(child(w, "editorPages").count, 5)
        compare(child(w, "editorHelpButton").helpTitle, "Редактор проекта")
        compare(w.scrollContentRightInset, Theme.scrollBarSize + 8)
        compare(w.quickPointDevices, [{ uuid: "", alias: "Без устройства" }])
        compare(w.groupTypeIcons.length, 5)
        compare(w.objectTypeIcons.length, 11)
        for (const icon of w.groupTypeIcons.concat(w.objectTypeIcons))
            verify(String(icon).indexOf(w.projectTreeIconBase) === 0, icon)
    }

    function test_help_text() {
        const w = createWindow()
        compare(child(w, "editorHelpButton").helpText,
                "Структура\n\nВыберите элемент дерева или создайте группу, объект либо размещение точки. Параметры "
                + "самой точки редактируются на вкладке «Точки измерения». При быстром добавлении следующей точки "
                + "выбранное устройство сохраняется.\n\nМнемосхема\n\nНазначьте группе или объекту рисунок либо "
                + "3D-модель. Файл копируется в папку media проекта. Метки дочерних узлов размещаются "
                + "перетаскиванием из маршрута на схему.\n\nТочки и устройства\n\nВо вкладке «Точки измерения» "
                + "доступны устройство, каналы и параметры точки. Диагностические скрипты назначаются в окне "
                + "«Диагностика».\n\nОбмен с устройством\n\nДля передачи маршрута отметьте устройство как "
                + "мобильное во вкладке «Устройства». Маршрут содержит его точки из активных веток маршрута. Новые "
                + "записи WAV при получении данных копируются в проект и привязываются к точкам по UUID.\n\n"
                + "«Сохранить проект» сохраняет изменения на диск.")
    }

    function test_save_button_enabled_data() {
        return [
            { tag: "clean", dirty: false, busy: false, enabled: false },
            { tag: "dirty", dirty: true, busy: false, enabled: true },
            { tag: "dirty during an exchange", dirty: true, busy: true, enabled: false }
        ]
    }

    function test_save_button_enabled(data) {
        const w = createWindow()
        session.dirty = data.dirty
        editor.exchangeBusy = data.busy
        compare(w.exchangeImportBusy, data.busy)
        compare(child(w, "editorSaveButton").enabled, data.enabled)
        compare(child(w, "editorSaveButton").accentButton, true)
    }

    function test_save_data() {
        return [
            { tag: "saved", ok: true, error: "", text: "Проект сохранён", isError: false, dirtyAfter: false },
            { tag: "refused", ok: false, error: "Сначала завершите или отмените получение данных.",
              text: "Сначала завершите или отмените получение данных.", isError: true, dirtyAfter: true }
        ]
    }

    // The button saves, reports and brings the window back on the next turn.
    function test_save(data) {
        session.loaded = true
        session.title = "Plant"
        session.filePath = "/data/plant/plant.kvrd"
        session.dirty = true
        session.errorMessage = data.error
        session.answers.replies.saveProject = data.ok
        const w = showWindow(createWindow())
        const button = child(w, "editorSaveButton")
        const snapshots = editor.callsOf("snapshot").length
        mouseClick(button)
        compare(session.answers.callsOf("saveProject").length, 1)
        compare(w.messageText, data.text)
        compare(w.messageError, data.isError)
        compare(session.dirty, data.dirtyAfter)
        compare(button.enabled, data.dirtyAfter)
        compare(w.title, "Редактор проекта – Plant" + (data.dirtyAfter ? " *" : ""))
        compare(editor.callsOf("snapshot").length, snapshots, "saving does not reload")
        // keepEditorOpen: a hidden window comes back on the next turn.
        w.hide()
        tryCompare(w, "visible", false)
        w.saveProject()
        tryCompare(w, "visible", true)
    }

    function test_keep_editor_open_data() {
        return [
            { tag: "same project", change: "", shown: true },
            { tag: "closed", change: "closed", shown: false },
            { tag: "replaced", change: "replaced", shown: false }
        ]
    }

    function test_keep_editor_open(data) {
        session.loaded = true
        session.filePath = "/data/a/a.kvrd"
        const w = createWindow()
        w.keepEditorOpen()
        if (data.change === "closed") {
            session.loaded = false
            session.filePath = ""
        } else if (data.change === "replaced") {
            session.filePath = "/data/b/b.kvrd"
        }
        flushCallLater()
        compare(w.visible, data.shown)
    }

    // A window destroyed right after the call leaves no error behind on the
    // next turn.
    function test_keep_editor_open_after_destruction() {
        session.loaded = true
        session.filePath = "/data/a/a.kvrd"
        const w = createTemporaryObject(windowComponent, null)
        w.keepEditorOpen()
        w.destroy()
        wait(0)
        flushCallLater()
        wait(20)
    }

    // Shown from the main window or directly, the editor has no transient
    // parent although it is declared inside a window.
    function test_independent_window() {
        const direct = createWindow()
        direct.show()
        tryCompare(direct, "visible", true)
        compare(direct.transientParent, null)

        const mainSession = createTemporaryObject(mainSessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const main = createTemporaryObject(component, null, { session: mainSession, visibility: Window.Windowed })
        verify(main)
        mainSession.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        tryVerify(() => main.projectLoaded, 5000)
        const editorWindow = findChild(main, "projectEditorWindow")
        verify(editorWindow)
        main.openProjectEditor()
        tryCompare(editorWindow, "visible", true)
        compare(editorWindow.transientParent, null)
        // The explorer loads asynchronously; a window destroyed while it is
        // still being made takes Qt's combo boxes down with it.
        tryCompare(findChild(main, "explorerLoader"), "status", Loader.Ready, 30000)
    }

    function test_maintenance_button() {
        const w = showWindow(createWindow())
        const maintenance = findChild(w, "editorMaintenanceWindow")
        verify(maintenance)
        verify(!maintenance.visible)
        mouseClick(child(w, "editorMaintenanceButton"))
        tryCompare(maintenance, "visible", true)
        compare(maintenance.transientParent, null)
        // Left open behind the editor, it comes forward on the next click.
        w.requestActivate()
        tryVerify(() => w.active && !maintenance.active)
        mouseClick(child(w, "editorMaintenanceButton"))
        tryVerify(() => maintenance.active, 5000, "the open maintenance window is brought forward")
        maintenance.hide()
        tryCompare(maintenance, "visible", false)
    }

    // ---- reloading

    function test_clone_value_data() {
        return [
            { tag: "missing", value: undefined },
            { tag: "null", value: null },
            { tag: "false", value: false },
            { tag: "zero", value: 0 },
            { tag: "empty text", value: "" }
        ]
    }

    function test_clone_value(data) {
        const w = createWindow()
        compare(w.cloneValue(data.value), {})
    }

    function test_clone_is_deep_and_uuid_normalized() {
        const w = createWindow()
        const source = { a: { b: [1, { c: "x" }] }, d: true }
        const copy = w.cloneValue(source)
        compare(copy, source)
        copy.a.b[1].c = "changed"
        compare(source.a.b[1].c, "x")
        compare(w.normalizedUuid("{0A1B-CDEF}"), "0a1b-cdef")
        compare(w.normalizedUuid(undefined), "")
        compare(w.normalizedUuid(null), "")
    }

    // Each row: a list of `count` records with the selection `index` (and a
    // draft of a new item when index is -1), then the list changed by
    // `keep` (the indexes that remain): the index and draft afterwards.
    function test_reload_selection_data() {
        const rows = []
        for (const list of [["points", "selectedPointIndex", "pointDraft", "p"],
                            ["nodes", "selectedNodeIndex", "nodeDraft", "n"],
                            ["devices", "selectedDeviceIndex", "deviceDraft", "d"]]) {
            const base = { list: list[0], indexName: list[1], draftName: list[2], prefix: list[3] }
            rows.push(Object.assign({ tag: list[0] + ": last of several deleted", count: 3, index: 2, keep: [0, 1],
                                      indexAfter: 1, draftAfter: 1 }, base))
            rows.push(Object.assign({ tag: list[0] + ": a row before removed", count: 3, index: 1, keep: [1, 2],
                                      indexAfter: 1, draftAfter: 2 }, base))
            rows.push(Object.assign({ tag: list[0] + ": a new draft survives", count: 2, index: -1, keep: [0],
                                      indexAfter: -1, draftAfter: "new" }, base))
            rows.push(Object.assign({ tag: list[0] + ": the only record deleted", count: 1, index: 0, keep: [],
                                      indexAfter: -1, draftAfter: "none" }, base))
        }
        return rows
    }

    function test_reload_selection(data) {
        const w = createWindow()
        const all = records(data.prefix, data.count)
        const parts = {}
        parts[data.list] = all
        useSnapshot(parts)
        w.reload()
        compare(w[data.list].length, data.count)
        w[data.indexName] = data.index
        if (data.index >= 0) {
            w.reload()
            compare(w[data.draftName].uuid, all[data.index].uuid)
            // An unapplied change of the draft never reaches the snapshot record.
            w[data.draftName].label = "typed"
            compare(w[data.list][data.index].label, all[data.index].label)
        } else {
            w[data.draftName] = { uuid: "", label: "new" }
        }
        parts[data.list] = data.keep.map(i => all[i])
        useSnapshot(parts)
        w.reload()
        compare(w[data.indexName], data.indexAfter)
        if (data.draftAfter === "new")
            compare(w[data.draftName], { uuid: "", label: "new" })
        else if (data.draftAfter === "none")
            compare(w[data.draftName], {})
        else
            compare(w[data.draftName], all[data.draftAfter])
    }

    function test_reload_lists_and_project() {
        const w = createWindow()
        useSnapshot({ nodes: records("n", 2), points: records("p", 3), devices: records("d", 1),
                      deviceModels: ["Stand", "Zeta"] })
        w.highlightedPointKeys = ["0/1"]
        w.reload()
        compare(w.nodes.length, 2)
        compare(w.points.length, 3)
        compare(w.devices.length, 1)
        compare(w.deviceModels, ["Stand", "Zeta"])
        compare(w.projectData, project())
        compare(w.highlightedPointKeys, [])
        compare(w.quickPointDevices.length, 2)
        compare(w.quickPointDevices[1].uuid, "d0")
        // The project copy is the window's own.
        w.projectData.title = "changed"
        compare(w.stateData.project.title, "Plant")
    }

    // No project: the snapshot is empty; lists and indexes fall, a draft of
    // a new item stays.
    function test_reload_without_project() {
        const w = createWindow()
        useSnapshot({ points: records("p", 2), devices: [{ uuid: "m", alias: "M", isMobile: true }] })
        w.reload()
        w.selectedPointIndex = 1
        w.selectedNodeIndex = -1
        w.nodeDraft = { name: "new" }
        w.reload()
        editor.replies.snapshot = {}
        w.reload()
        compare(w.stateData, {})
        compare(w.nodes, [])
        compare(w.points, [])
        compare(w.devices, [])
        compare(w.deviceModels, [])
        compare(w.projectData, {})
        compare(w.mobileDevices, [])
        compare(w.exchangeDeviceIndex, -1)
        compare(w.selectedPointIndex, -1)
        compare(w.selectedDeviceIndex, -1)
        compare(w.nodeDraft, { name: "new" })
    }

    function test_reload_mobile_devices() {
        const w = createWindow()
        const mobile = { uuid: "m1", alias: "M1", isMobile: true }
        editor.replies.mobileRoute = uuid => [{ uuid: uuid + "-a" }, { uuid: uuid + "-b" }]
        useSnapshot({ devices: [{ uuid: "s", isMobile: false }, mobile] })
        w.reload()
        compare(w.mobileDevices.map(d => d.uuid), ["m1"])
        compare(w.exchangeDeviceIndex, 0)
        compare(w.exchangeDeviceUuid(), "m1")
        compare(editor.callsOf("mobileRoute").map(call => call.args[0]), ["m1"])
        compare(w.exchangeSelectedPointUuids, ["m1-a", "m1-b"])
        useSnapshot({ devices: [{ uuid: "s", isMobile: false }, { uuid: "m1", alias: "M1", isMobile: false }] })
        w.reload()
        compare(w.mobileDevices, [])
        compare(w.exchangeDeviceIndex, -1)
        compare(w.exchangeRoutePoints, [])
        useSnapshot({ devices: [mobile, { uuid: "m2", isMobile: true }] })
        w.reload()
        compare(w.exchangeDeviceIndex, 0)
        compare(w.mobileDevices.map(d => d.uuid), ["m1", "m2"])
    }

    // ---- replies and the notice

    function test_show_result_data() {
        return [
            { tag: "no reply", result: null, text: "", ok: false, message: "Операция не выполнена" },
            { tag: "refused without text", result: { success: false, error: "" }, text: "Готово", ok: false,
              message: "Операция не выполнена" },
            { tag: "refused", result: { success: false, error: "Нет открытого проекта." }, text: "Готово", ok: false,
              message: "Нет открытого проекта." },
            { tag: "success without text", result: { success: true, error: "" }, text: undefined, ok: true,
              message: "Изменения применены" },
            { tag: "success", result: { success: true, error: "" }, text: "Точка сохранена", ok: true,
              message: "Точка сохранена" }
        ]
    }

    function test_show_result(data) {
        const w = createWindow()
        useSnapshot({ points: records("p", 2) })
        const before = editor.callsOf("snapshot").length
        compare(w.showResult(data.result, data.text), data.ok)
        compare(w.messageText, data.message)
        compare(w.messageError, !data.ok)
        compare(editor.callsOf("snapshot").length, before + (data.ok ? 1 : 0), "reloaded only on success")
        compare(w.points.length, data.ok ? 2 : 0)
        flushCallLater()
    }

    function timerOf(w) {
        const timer = findChild(w, "messageAutoHideTimer")
        verify(timer)
        compare(timer.interval, 4500)
        compare(timer.repeat, false)
        const highlight = findChild(w, "addedPointHighlightTimer")
        compare(highlight.interval, 8000)
        compare(highlight.repeat, false)
        return timer
    }

    // With the auto-hide interval shortened: a success hides itself, a
    // failure after a success stays, a second success is counted anew.
    function test_notice_timing() {
        const w = createWindow()
        const timer = timerOf(w)
        timer.interval = 150
        const fired = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"triggered\" }", testCase)
        fired.target = timer

        w.showMessage("Сохранено", false)
        verify(timer.running)
        fired.wait(10000)
        compare(w.messageText, "")
        verify(!timer.running)

        w.showMessage("Сохранено", false)
        w.showMessage("Ошибка", true)
        verify(!timer.running, "a failure cancels the pending hide")
        wait(300)
        compare(w.messageText, "Ошибка")
        compare(w.messageError, true)
        compare(fired.count, 1)

        w.showMessage("Первое", false)
        wait(100)
        w.showMessage("Второе", false)
        const second = Date.now()
        verify(timer.running)
        fired.wait(10000)
        verify(Date.now() - second >= timer.interval * 0.9, "the second message counts from its own showing")
        compare(fired.count, 2)
        compare(w.messageText, "")

        w.showMessage("", false)
        verify(!timer.running)
        compare(w.messageError, false)
    }

    function test_notice_dismiss_and_size() {
        const w = showWindow(createWindow())
        const notice = child(w, "messageNotice")
        verify(!notice.visible)
        w.showMessage("Готово", false)
        verify(notice.visible)
        compare(notice.width, 240)
        compare(notice.height, child(w, "messageNoticeRow").implicitHeight + 24)
        compare(notice.x + notice.width, w.contentItem.width - 20)
        compare(notice.y + notice.height, w.contentItem.height - 20)
        const badge = child(w, "messageBadge")
        compare(child(w, "messageStatusIcon").status, "success")
        verify(Qt.colorEqual(badge.color, Qt.rgba(Theme.successColor.r, Theme.successColor.g, Theme.successColor.b, 0.1)))
        w.showMessage("Очень длинное сообщение об ошибке, которое не помещается в одну строку уведомления и "
                      + "переносится внутри его ширины на несколько строк текста.", true)
        compare(notice.width, 480)
        verify(child(w, "messageLabel").lineCount > 1)
        compare(child(w, "messageStatusIcon").status, "error")
        compare(Token.name(badge.color), Token.name(Theme.errorSurfaceColor))
        const dismiss = child(w, "dismissMessageButton")
        compare(dismiss.Accessible.name, "Закрыть уведомление")
        compare(dismiss.text, "×")
        mouseClick(dismiss)
        compare(w.messageText, "")
        verify(!notice.visible)
    }

    function rectIn(w, item) {
        const p = item.mapToItem(w.contentItem, 0, 0)
        return { x: p.x, y: p.y, width: item.width, height: item.height }
    }

    function overlaps(a, b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
    }

    function test_notice_beside_actions_data() {
        return [
            { tag: "points, a short success", tab: 1, button: "applyPointButton", text: "Изменения применены",
              error: false },
            { tag: "points, a long failure", tab: 1, button: "applyPointButton", error: true,
              text: "Перед редактированием проекта отключите устройство рекордера. Операция отменена, изменения "
                    + "в формах сохранены для исправления." },
            { tag: "structure", tab: 0, button: "applyNodeButton", text: "Узел изменён", error: false }
        ]
    }

    // A notice in its corner never covers the window's own action buttons:
    // over a form's "Применить" it stands above it, still 20 pixels from the
    // right edge and inside the window, and it goes back to the corner once
    // the page under it has no button there.
    function test_notice_beside_actions(data) {
        noticeBesideActions(data)
    }

    function noticeBesideActions(data) {
        useSnapshot({
            nodes: [{ key: "1", name: "Насос", nodeType: 1, uuid: "n1" }],
            points: [{ uuid: "p1", label: "Подшипник", key: "2" }]
        })
        const w = showWindow(createWindow())
        w.selectedNodeIndex = 0
        w.selectedPointIndex = 0
        w.reload()
        child(w, "editorTabs").currentIndex = data.tab
        const button = child(w, data.button)
        tryVerify(() => button.visible && button.width > 0, 5000, data.button + " shown")
        // Scrolled to the end of its form, as the user does to reach it.
        for (let item = button.parent; item; item = item.parent) {
            if (item.contentHeight !== undefined && item.contentY !== undefined && item.contentHeight > item.height) {
                item.contentY = item.contentHeight - item.height
                break
            }
        }
        testTools.waitForFrame(w.contentItem)
        w.showMessage(data.text, data.error)
        const notice = child(w, "messageNotice")
        verify(notice.visible)
        tryVerify(() => !overlaps(rectIn(w, notice), rectIn(w, button)), 5000,
                  "the notice beside " + data.button + ": " + JSON.stringify(rectIn(w, notice)) + " over "
                  + JSON.stringify(rectIn(w, button)))
        const place = rectIn(w, notice)
        compare(place.x + place.width, w.contentItem.width - 20)
        verify(place.y >= 0 && place.y + place.height <= w.contentItem.height - 20, JSON.stringify(place))
        if (data.look) {
            testTools.waitForFrame(w.contentItem, 5000)
            verify(testTools.grabWindow(w, "project-editor-notice-" + data.look + ".png"))
            verify(distance(pixelAt(w, notice, notice.width - 50, 4), Theme.panelColor) <= 8, "the notice drawn")
            verify(distance(pixelAt(w, button, button.width / 2, button.height - 4),
                            button.applicationStyle.primaryActionColor) <= 12, "the button drawn beside it")
            return
        }
        // A page without a button under the corner: the corner again.
        child(w, "editorTabs").currentIndex = 3
        tryCompare(notice, "lift", 0)
        compare(notice.y + notice.height, w.contentItem.height - 20)
    }

    function test_look_notice_beside_actions_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The notice standing above the points form's "Применить".
    function test_look_notice_beside_actions(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        noticeBesideActions({ tab: 1, button: "applyPointButton", text: "Изменения применены", error: false,
                              look: data.mode })
    }

    // A focusable box in the window's bottom-right corner, where the notice
    // stands: the field the user is typing into.
    Component {
        id: cornerFieldComponent
        AppTextField {}
    }

    // The notice never covers the control with the keyboard focus (the
    // field a failure names is focused): it stands above it, and goes back
    // to where it stood once the focus leaves it.
    function test_notice_beside_focused_field() {
        const w = showWindow(createWindow())
        testTools.waitForFrame(w.contentItem)
        w.showMessage("Введите число в допустимом диапазоне. Поле выделено красным.", true)
        const notice = child(w, "messageNotice")
        verify(notice.visible)
        wait(400)
        const before = notice.lift
        const place = rectIn(w, notice)
        const field = createTemporaryObject(cornerFieldComponent, w.contentItem, {
            x: place.x, y: place.y + place.height - 40, width: place.width, height: 40, z: 2000
        })
        field.forceActiveFocus()
        verify(field.activeFocus)
        tryVerify(() => !overlaps(rectIn(w, notice), rectIn(w, field)), 5000,
                  JSON.stringify(rectIn(w, notice)) + " over " + JSON.stringify(rectIn(w, field)))
        compare(rectIn(w, notice).x + notice.width, w.contentItem.width - 20)
        child(w, "editorTabs").forceActiveFocus()
        tryCompare(notice, "lift", before)
    }

    // A saved project disables "Сохранить проект", and the keyboard focus
    // that the click gave it falls back to the window's pane. The pane is no
    // field to stand clear of: the notice keeps its corner and leaves the
    // header's buttons in view.
    function test_notice_in_its_corner_after_saving() {
        useSnapshot({ points: [{ uuid: "p1", label: "Bearing", key: "1", defaultRecordTime: 10 }] })
        const w = showWindow(createWindow())
        w.selectPoint(0)
        child(w, "editorTabs").currentIndex = 1
        const apply = child(w, "applyPointButton")
        tryVerify(() => apply.visible && apply.width > 0, 5000)
        session.dirty = true
        const save = child(w, "editorSaveButton")
        tryVerify(() => save.enabled)
        mouseClick(save)
        compare(w.messageText, "Проект сохранён")
        tryVerify(() => !save.enabled)
        const notice = child(w, "messageNotice")
        wait(400)
        for (const name of ["editorSaveButton", "editorMaintenanceButton", "editorHelpButton", "editorTabs"])
            verify(!overlaps(rectIn(w, notice), rectIn(w, child(w, name))),
                   JSON.stringify(rectIn(w, notice)) + " over " + name)
        verify(!overlaps(rectIn(w, notice), rectIn(w, apply)))
        verify(rectIn(w, notice).y > rectIn(w, child(w, "editorTabs")).y, "the notice stays in the lower part")
    }

    function test_short_notice_on_one_line_data() {
        return [
            { tag: "100 %", scale: 1, density: "normal" },
            { tag: "150 %", scale: 1.5, density: "normal" },
            { tag: "touch", scale: 1, density: "touch" },
            { tag: "compact at 90 %", scale: 0.9, density: "compact" }
        ]
    }

    // A short notice is as wide as its text beside the badge and the close
    // button, at every scale and density: it never breaks a line.
    function test_short_notice_on_one_line(data) {
        Theme.uiScale = data.scale
        Theme.densityMode = data.density
        const w = showWindow(createWindow())
        w.showMessage("Проект сохранён", false)
        const label = child(w, "messageLabel")
        tryVerify(() => label.width > 0)
        compare(label.lineCount, 1, label.width + " for " + label.implicitWidth)
        verify(label.width >= label.implicitWidth - 0.5, label.width + " for " + label.implicitWidth)
    }

    function test_state_notice_goes_with_its_state_data() {
        return [
            { tag: "bad number, another point chosen", refusal: false, end: "point" },
            { tag: "bad number, another tab chosen", refusal: false, end: "tab" },
            { tag: "bad number, corrected", refusal: false, end: "corrected" },
            { tag: "edit not applied, another point chosen", refusal: true, end: "point" },
            { tag: "edit not applied, typed back", refusal: true, end: "corrected" }
        ]
    }

    // A notice that names a state of a form (a field holding a bad number, a
    // form with an edit not applied) stays while that state holds and goes
    // when it ends: another record chosen, another tab, the input put right.
    function test_state_notice_goes_with_its_state(data) {
        useSnapshot({
            points: [{ uuid: "p1", label: "Bearing", key: "1", defaultRecordTime: 10 },
                     { uuid: "p2", label: "Shaft", key: "2", defaultRecordTime: 20 }]
        })
        const w = showWindow(createWindow())
        w.selectPoint(0)
        child(w, "editorTabs").currentIndex = 1
        const apply = child(w, "applyPointButton")
        tryVerify(() => apply.visible && apply.width > 0, 5000)
        const recordTime = child(w, "recordTime")
        const label = child(w, "pointLabel")
        const type = (field, text) => {
            field.forceActiveFocus()
            keyClick(Qt.Key_A, Qt.ControlModifier)
            for (const ch of text)
                keyClick(ch)
        }
        compare(w.unappliedForm(), null)
        if (data.refusal) {
            type(label, "Bearing 2")
            w.saveProject()
            compare(w.messageText, "Изменения в форме «Параметры точки» не применены: примените или отмените их, "
                    + "затем сохраните проект.")
        } else {
            type(recordTime.contentItem, "0")
            mouseClick(apply)
            compare(w.messageText, "Введите число в допустимом диапазоне. Поле выделено красным.")
        }
        verify(w.messageError)
        wait(600)
        verify(w.messageText !== "", "the notice stays while its state holds")
        if (data.end === "point")
            w.selectPoint(1)
        else if (data.end === "tab")
            child(w, "editorTabs").currentIndex = 0
        else if (data.refusal)
            type(label, "Bearing")
        else
            type(recordTime.contentItem, "15")
        tryCompare(w, "messageText", "", 2000)
        // A failure of an operation is no state of a form: it stays.
        w.showResult({ success: false, error: "Нет открытого проекта." }, "")
        wait(600)
        compare(w.messageText, "Нет открытого проекта.")
    }

    // ---- numeric check

    function test_validate_numeric_fields() {
        const w = showWindow(createWindow())
        const host = w.contentItem
        const hidden = createTemporaryObject(numericFieldComponent, host, { numericAcceptableInput: false, visible: false })
        const disabled = createTemporaryObject(numericFieldComponent, host, { numericAcceptableInput: false, enabled: false })
        const good = createTemporaryObject(numericFieldComponent, host)
        const spin = createTemporaryObject(spinLikeComponent, host, { committed: false })
        const text = createTemporaryObject(numericFieldComponent, host, { numericAcceptableInput: false })
        verify(w.validateNumericFields([]))
        compare(w.messageText, "")
        verify(w.validateNumericFields([hidden, disabled, good]))
        compare(w.messageText, "")
        verify(!w.validateNumericFields([hidden, good, spin, text]))
        compare(spin.commitCalls, 1)
        compare(w.messageText, "Введите число в допустимом диапазоне. Поле выделено красным.")
        compare(w.messageError, true)
        verify(spin.activeFocus, "the first bad field gets the focus")
        verify(!text.activeFocus)
        spin.committed = true
        verify(!w.validateNumericFields([spin, text]))
        verify(text.activeFocus)
    }

    // ---- showing, project changes and the exchange tab

    function test_showing_and_project_changes() {
        editor.replies.deviceTargets = [{ url: "file:///media/rec", label: "REC" }]
        useSnapshot({ points: records("p", 1) })
        const w = createWindow()
        session.projectChanged()
        compare(editor.callsOf("snapshot").length, 0, "a hidden window does not reload")
        showWindow(w)
        const names = editor.calls.map(call => call.name)
        compare(names.filter(name => name === "snapshot").length, 1)
        verify(names.indexOf("snapshot") < names.indexOf("deviceTargets"), names)
        compare(w.points.length, 1)
        compare(String(w.exchangeImportRoot), "file:///media/rec")
        compare(String(w.exchangeExportRoot), "file:///media/rec")
        compare(editor.callsOf("startDeviceScan").length, 1)
        useSnapshot({ points: records("p", 2) })
        session.projectChanged()
        compare(w.points.length, 2)
        w.hide()
        tryCompare(w, "visible", false)
        wait(50)
        useSnapshot({ points: records("p", 3) })
        session.projectChanged()
        compare(w.points.length, 2)
        showWindow(w)
        compare(w.points.length, 3)
    }

    function test_exchange_tab() {
        useSnapshot({ devices: [{ uuid: "m1", alias: "M1", isMobile: true }] })
        editor.replies.deviceTargets = [{ url: "file:///media/rec", label: "REC" }]
        const w = showWindow(createWindow())
        const tabs = child(w, "editorTabs")
        let from = editor.calls.length
        tabs.currentIndex = 2
        compare(editor.calls.length, from, "another tab calls nothing")
        tabs.currentIndex = 3
        compare(editor.calls.slice(from).map(call => call.name), ["mobileRoute", "deviceTargets", "startDeviceScan"])
        compare(child(w, "editorPages").currentIndex, 3)
        from = editor.calls.length
        editor.exchangeBusy = true
        tabs.currentIndex = 4
        tabs.currentIndex = 3
        compare(editor.calls.slice(from).map(call => call.name), ["mobileRoute", "deviceTargets"],
                "no scan while a job runs")
    }

    function test_tab_captions_whole_data() {
        return [
            { tag: "100 %, 1100 x 720", scale: 1, width: 1100, height: 720 },
            { tag: "150 %, 1100 x 720", scale: 1.5, width: 1100, height: 720 },
            { tag: "100 %, 1366 x 768", scale: 1, width: 1366, height: 768 },
            { tag: "150 %, 1366 x 768", scale: 1.5, width: 1366, height: 768 },
            { tag: "150 %, touch, 1100 x 720", scale: 1.5, density: "touch", width: 1100, height: 720 },
            { tag: "100 %, 1920 x 1080", scale: 1, width: 1920, height: 1080, equal: true }
        ]
    }

    // On the screens a user meets, every tab shows its whole caption and
    // lies whole in the bar, and a click chooses it; where the captions fit
    // their equal shares the tabs share the bar equally; where the captions
    // are wider than the bar, the bar scrolls and the chosen tab stands in
    // view.
    function test_tab_captions_whole(data) {
        Theme.uiScale = data.scale
        Theme.densityMode = data.density || "normal"
        session.scriptedArea = { x: 0, y: 0, width: data.width, height: data.height, name: "Primary" }
        const w = showWindow(createWindow())
        tryVerify(() => w.width <= data.width && w.height <= data.height, 3000, w.width + " x " + w.height)
        testTools.waitForFrame(w.contentItem)
        const tabs = child(w, "editorTabs")
        const size = " at " + data.scale * 100 + " % in a " + w.width + " x " + w.height + " window"
        let captions = 0
        for (let i = 0; i < tabs.count; ++i)
            captions += tabs.itemAt(i).implicitWidth
        const fits = captions + (tabs.count - 1) * tabs.spacing <= tabs.availableWidth + 0.5
        for (let i = tabs.count - 1; i >= 0; --i) {
            const tab = tabs.itemAt(i)
            // A click on the part of the tab that shows.
            const v = Reach.visibleRect(tab, w)
            const left = Math.max(v.item.x, v.view.x), right = Math.min(v.item.right, v.view.right)
            verify(right - left >= Theme.scaled(8), "«" + tab.text + "» shows" + size)
            mouseClick(tab, (left + right) / 2 - v.item.x, tab.height / 2)
            compare(tabs.currentIndex, i)
            testTools.waitForFrame(w.contentItem)
            verify(!tab.contentItem.truncated, "«" + tab.text + "» cut to " + tab.width + size)
            verify(Reach.wholeInView(tab, w), Reach.describe(tab, w) + size)
        }
        if (data.equal) {
            for (let i = 1; i < tabs.count; ++i)
                fuzzyCompare(tabs.itemAt(i).width, tabs.itemAt(0).width, 0.5)
        }
        if (!fits)
            verify(tabs.contentItem.contentWidth > tabs.contentItem.width, "the bar scrolls" + size)
    }

    // ---- icons of the pages

    function test_page_icons_data() {
        const rows = []
        for (const name of ["window-route", "route-point-drag", "window-records"]) {
            for (const suffix of [".svg", "-dark.svg"])
                rows.push({ tag: name + suffix, file: name + suffix })
        }
        return rows
    }

    // Each icon beside the window's folder loads and draws something.
    function test_page_icons(data) {
        const cell = createTemporaryObject(iconComponent, testCase)
        cell.image.source = Qt.resolvedUrl("qrc:/qt/qml/Kvrd/Vovezero/tremo/editor/../assets/" + data.file)
        tryCompare(cell.image, "status", Image.Ready)
        const grab = grabImage(cell)
        let inked = 0
        for (let x = 0; x < 24; ++x) {
            for (let y = 0; y < 24; ++y) {
                if (!Qt.colorEqual(grab.pixel(x, y), "#808080"))
                    ++inked
            }
        }
        verify(inked > 20, data.file + " drew " + inked + " pixels")
    }

    // ---- markup

    function test_markup_shown_literally() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>Plant</b><img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        session.title = markup
        const w = showWindow(createWindow())
        compare(w.title, "Редактор проекта – " + markup)
        compare(child(w, "editorProjectTitle").text, markup)
        w.showResult({ success: false, error: markup }, "")
        compare(child(w, "messageLabel").text, markup)
        compare(child(w, "messageLabel").textFormat, Text.PlainText)
        testTools.waitForFrame(w.contentItem)
        wait(200)
        compare(probe.connections, 0, "no request for the image")
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(w, item, x, y) {
        const p = item.mapToItem(w.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_window_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The header, the tabs and the properties page with a success notice,
    // then a long failure notice.
    function test_look_window(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        session.title = "Насосная станция"
        session.dirty = true
        useSnapshot({ project: project({ title: "Насосная станция", useSync: true, syncUrl: "https://sync.local" }) })
        const w = showWindow(createWindow())
        child(w, "editorTabs").currentIndex = 4
        w.showMessage("Свойства проекта изменены", false)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && w.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(w, "project-editor-" + data.mode + ".png"))
        const header = child(w, "editorHeader")
        verify(distance(pixelAt(w, header, header.width * 0.45, 4), Theme.shellColor) <= 8, "header")
        const card = child(w, "projectPropertiesCard")
        verify(distance(pixelAt(w, card, card.width - 6, card.height / 2), Theme.panelColor) <= 8, "card")
        const pages = child(w, "editorPages")
        verify(distance(pixelAt(w, pages, 6, pages.height - 6), Theme.backgroundColor) <= 8, "background")
        const notice = child(w, "messageNotice")
        verify(distance(pixelAt(w, notice, notice.width - 50, 4), Theme.panelColor) <= 8, "notice")

        w.showMessage("Перед редактированием проекта отключите устройство рекордера. Операция отменена, "
                      + "изменения в формах сохранены для исправления.", true)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "project-editor-failure-" + data.mode + ".png"))
        const badge = child(w, "messageBadge")
        verify(distance(pixelAt(w, badge, 3, badge.height / 2), Theme.errorSurfaceColor) <= 12, "error badge")
        compare(notice.width, 480)
    }
}
