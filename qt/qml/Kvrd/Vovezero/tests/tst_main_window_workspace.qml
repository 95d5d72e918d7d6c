import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// Main with a project: the explorer loaded asynchronously, replaced and
// closed; the messages request parked until it loads; the messages window
// without a project; the dimmer of a locked project; the route-node drop
// area; and the notices made of the services' events.
TestCase {
    id: testCase
    name: "MainWindowWorkspace"
    when: windowShown

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    Component {
        id: dragSource
        Rectangle {
            width: 20
            height: 20
            color: "red"
            Drag.keys: ["application/x-kvrd-vovezero-route-node"]
            Drag.supportedActions: Qt.CopyAction
            Drag.proposedAction: Qt.CopyAction
            Drag.hotSpot.x: 10
            Drag.hotSpot.y: 10
        }
    }

    property var main: null
    property var session: null

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        // Each test starts from the default panel layout.
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    // The window is gone before the next test starts: its destruction resets
    // the Theme's viewport scale.
    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        session = null
    }

    function createMain() {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: 1100,
                                         height: 720
                                     })
        verify(main)
        return main
    }

    function child(name) {
        const found = findChild(main, name)
        verify(found, "child " + name)
        return found
    }

    function openProject(title, path) {
        session.openFakeProject(title === undefined ? "Насосная" : title, path === undefined ? "/data/pump/pump.kvrd" : path)
    }

    function waitForExplorer() {
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        return main.explorer
    }

    function notices() {
        const controller = child("shellController")
        const list = []
        for (let i = 0; i < controller.notifications.count; ++i)
            list.push(controller.notifications.get(i))
        return list
    }

    function notice(key) {
        return notices().find(entry => entry.eventKey === key)
    }

    function noticesStartingWith(prefix) {
        return notices().filter(entry => entry.eventKey.indexOf(prefix) === 0)
    }

    // Explorer ------------------------------------------------------------------

    // Created over several turns with the preparation overlay up, replaced by
    // a new one for the next project, gone after a close.
    function test_explorer_life() {
        createMain()
        const loader = child("explorerLoader")
        const overlay = child("workspacePreparationOverlay")
        const welcome = child("welcomeScroll")
        verify(welcome.visible)
        compare(loader.active, false)
        compare(overlay.state, "hidden")
        openProject()
        compare(loader.asynchronous, true)
        compare(loader.status, Loader.Loading)
        compare(main.explorer, null)
        compare(overlay.state, "loading")
        compare(overlay.message, "Подготовка рабочего пространства…")
        compare(overlay.title, applicationDisplayName) // qmllint disable unqualified
        verify(!welcome.visible)
        const first = waitForExplorer()
        compare(overlay.state, "hidden")
        compare(first.objectName, "tremoscope")
        compare(first.appShellHeader, child("mainShellHeader"))
        compare(first.messagesController, child("shellController"))
        compare(first.workspaceActive, true)
        compare(first.automaticWorkspaceOpeningEnabled, true)

        // Replaced: the old explorer is shut down and a new one made.
        main.openProjectEditor()
        main.openRecorder()
        let shutDown = false
        const firstController = first.dockingController
        session.projectAboutToChange.connect(() => shutDown = shutDown || firstController.shutdownSaved === true)
        openProject("Компрессор", "/data/compressor/compressor.kvrd")
        verify(shutDown, "preparePanelShutdown before the replacement")
        verify(!child("projectEditorWindow").visible)
        verify(!child("recorderWindow").visible)
        compare(main.replacingProject, false)
        const second = waitForExplorer()
        verify(second !== first)
        compare(second.dockingController.shutdownSaved, false)

        session.closeProject()
        compare(main.explorer, null)
        compare(loader.active, false)
        verify(welcome.visible)
        compare(main.workspaceDockController, null)
    }

    // Between projectAboutToChange and projectChanged no explorer exists and
    // the explorer is told it is inactive first.
    function test_replacing() {
        createMain()
        openProject()
        const explorer = waitForExplorer()
        session.projectAboutToChange()
        compare(main.replacingProject, true)
        compare(main.explorer, null)
        compare(child("explorerLoader").active, false)
        main.openMessages()
        verify(child("messagesWindow").visible, "a project being replaced shows the window")
        compare(main.messagesOpeningRequested, false)
        session.projectChanged()
        compare(main.replacingProject, false)
        verify(waitForExplorer() !== explorer)
    }

    // A messages request while the explorer loads opens its panel once it is
    // there; a project change before that cancels the request.
    function test_messages_parked_data() {
        return [
            { tag: "opened after loading", change: false },
            { tag: "cancelled by a project change", change: true }
        ]
    }

    function test_messages_parked(row) {
        createMain()
        openProject()
        compare(main.explorer, null)
        main.openMessages()
        compare(main.messagesOpeningRequested, true)
        verify(!child("messagesWindow").visible)
        if (row.change)
            openProject("Компрессор", "/data/compressor/compressor.kvrd")
        const explorer = waitForExplorer()
        compare(main.messagesOpeningRequested, false)
        // The explorer opens the panel once its layout is loaded; a fresh
        // layout keeps it hidden.
        const controller = explorer.dockingController
        tryVerify(() => controller.stateLoaded && !controller.transitioning)
        if (row.change)
            compare(explorer.workspacePanelOpen("messages"), false)
        else
            tryVerify(() => explorer.workspacePanelOpen("messages"))
        tryVerify(() => !controller.transitioning)
        // With the explorer there the request goes straight to it.
        explorer.closeWorkspacePanel("messages")
        tryVerify(() => !explorer.workspacePanelOpen("messages") && !controller.transitioning)
        main.openMessages()
        tryVerify(() => explorer.workspacePanelOpen("messages"))
        verify(!child("messagesWindow").visible)
    }

    // Without a project the messages window shows; closing it only hides it.
    function test_messages_window() {
        createMain()
        const messages = child("messagesWindow")
        main.openMessages()
        verify(messages.visible)
        compare(messages.transientParent, null)
        compare(messages.title, "Сообщения – " + applicationDisplayName) // qmllint disable unqualified
        compare(messages.width, 1000)
        compare(messages.height, 600)
        compare(String(messages.color), String(Theme.backgroundColor))
        const panel = findChild(messages.contentItem, "messagesWindowPanel")
        verify(panel)
        compare(panel.controller, child("shellController"))
        compare(panel.dockable, false)
        compare(panel.x, 8)
        messages.close()
        verify(!messages.visible)
        main.openMessages()
        verify(messages.visible)
        panel.closeRequested()
        verify(!messages.visible)
    }

    // The active main window counts as the docking controller's last active
    // workspace.
    function test_active_workspace() {
        createMain()
        openProject()
        const explorer = waitForExplorer()
        main.requestActivate()
        tryCompare(main, "active", true)
        explorer.dockingController.windowOrder = ["route", ""]
        // The platform activates the window once; the change is replayed.
        main.activeChanged()
        compare(explorer.dockingController.windowOrder, ["", "route"])
    }

    // Dimmer and drop area ----------------------------------------------------------

    // While locked, neither clicks nor wheel turns reach the window or its
    // popups.
    function test_dimmer() {
        createMain()
        main.height = 300
        const dimmer = child("classifierMainDimmer")
        verify(!dimmer.visible)
        compare(String(dimmer.color), "#66000000")
        compare(dimmer.z, 10000)
        verify(String(dimmer.parent).indexOf("QQuickOverlay") === 0, "in the overlay layer: " + dimmer.parent)
        const dialog = child("newProjectDialog")
        dialog.open()
        tryCompare(dialog, "opened", true)
        session.projectInteractionLocked = true
        verify(dimmer.visible)
        compare(dialog.parent, dimmer.parent)
        compare(dimmer.width, main.contentItem.width)
        compare(dimmer.height, main.contentItem.height + child("mainShellHeader").height)
        const cancel = findChild(dialog.footer, "cancelNewProjectButton")
        mouseClick(cancel)
        mouseClick(cancel, cancel.width / 2, cancel.height / 2, Qt.RightButton)
        wait(50)
        verify(dialog.visible, "the click did not reach the dialog")
        session.projectInteractionLocked = false
        mouseClick(cancel)
        tryCompare(dialog, "visible", false)

        const welcome = child("welcomeScroll")
        verify(welcome.contentHeight > welcome.height, "the page scrolls")
        session.projectInteractionLocked = true
        mouseWheel(welcome, welcome.width / 2, welcome.height / 2, 0, -240)
        wait(50)
        compare(welcome.contentY, 0)
        session.projectInteractionLocked = false
        mouseWheel(welcome, welcome.width / 2, welcome.height / 2, 0, -240)
        tryVerify(() => welcome.contentY > 0, 10000, "the wheel scrolls once unlocked")
    }

    // While point placement is on, a route-node drag shows copy and its drop
    // is refused; otherwise the area takes no drag.
    function test_route_node_drop() {
        createMain()
        openProject()
        const explorer = waitForExplorer()
        const area = child("routeNodeDropArea")
        compare(area.z, -1)
        compare(area.keys, ["application/x-kvrd-vovezero-route-node"])
        compare(area.enabled, false)
        const source = createTemporaryObject(dragSource, main.contentItem, { x: 100, y: 100 })
        source.Drag.active = true
        source.x = 120
        wait(20)
        compare(area.containsDrag, false)
        source.Drag.cancel()

        explorer.pointPlacementEnabled = true
        compare(area.enabled, true)
        source.Drag.active = true
        source.x = 300
        tryCompare(area, "containsDrag", true)
        compare(source.Drag.target, area)
        compare(area.drag.source, source)
        compare(source.Drag.drop(), Qt.IgnoreAction)
    }

    function test_route_node_drop_accepts_copy() {
        createMain()
        openProject()
        waitForExplorer().pointPlacementEnabled = true
        const area = child("routeNodeDropArea")
        let action = -1
        area.entered.connect(drag => action = drag.action)
        const source = createTemporaryObject(dragSource, main.contentItem, { x: 200, y: 200 })
        source.Drag.active = true
        source.x = 220
        tryCompare(area, "containsDrag", true)
        compare(action, Qt.CopyAction)
        source.Drag.cancel()
    }

    // Notices ----------------------------------------------------------------------

    function test_record_notice_data() {
        return [
            { tag: "plain", warning: "", title: "Запись сохранена", level: "success", details: "/rec/a.wav" },
            { tag: "with warning", warning: "Перегрузка канала 2", title: "Запись сохранена с предупреждением",
              level: "warning", details: "Перегрузка канала 2\n/rec/a.wav" }
        ]
    }

    function test_record_notice(row) {
        createMain()
        openProject()
        session.recorder.recordWarning = row.warning
        session.recorder.recordFinished("{p-1}", "/rec/a.wav")
        const found = noticesStartingWith("record-{p-1}-")
        compare(found.length, 1)
        verify(/^record-\{p-1\}-\d{12,}$/.test(found[0].eventKey), found[0].eventKey)
        compare(found[0].title, row.title)
        compare(found[0].message, "/rec/a.wav")
        compare(found[0].level, row.level)
        verify(found[0].detailText.endsWith(row.details), found[0].detailText)
    }

    function test_batch_notice_data() {
        return [
            { tag: "saved", saved: 4, skipped: 0, failed: 0, level: "success", title: "Диагностика завершена",
              details: "Тег «t1»: сохранено 4, пропущено 0, ошибок сохранения 0." },
            { tag: "skipped only", saved: 0, skipped: 3, failed: 0, level: "warning", title: "Диагностика завершена",
              details: "Тег «t1»: сохранено 0, пропущено 3, ошибок сохранения 0." },
            { tag: "failed", saved: 1, skipped: 2, failed: 1, level: "error", title: "Ошибка сохранения диагностики",
              details: "Тег «t1»: сохранено 1, пропущено 2, ошибок сохранения 1.\nДиск заполнен" }
        ]
    }

    function test_batch_notice(row) {
        createMain()
        openProject()
        const explorer = waitForExplorer()
        const runner = session.diagnosticRunner
        runner.savedCount = row.saved
        runner.skippedCount = row.skipped
        runner.saveFailedCount = row.failed
        runner.errorMessage = "Диск заполнен"
        verify(explorer)
        child("diagnosticRunnerWindow").batchCompleted("t1")
        const found = noticesStartingWith("diagnostic-batch-")
        compare(found.length, 1)
        compare(found[0].title, row.title)
        compare(found[0].message, row.details.split("\n")[0])
        compare(found[0].level, row.level)
        verify(found[0].detailText.endsWith(row.details), found[0].detailText)
    }

    // Two batches, two notices; the runner's own batch signal reaches the window.
    function test_two_batches() {
        createMain()
        const controller = child("shellController")
        const sequence = controller.notificationSequence
        const window = child("diagnosticRunnerWindow")
        window.batchCompleted("a")
        window.batchCompleted("a")
        const found = noticesStartingWith("diagnostic-batch-")
        compare(found.length, 2)
        verify(found[0].eventKey !== found[1].eventKey)
        compare(found[0].eventKey, "diagnostic-batch-" + (sequence + 2))
        compare(controller.notificationSequence, sequence + 2)
    }

    function test_marker_notice() {
        createMain()
        openProject()
        session.markerStorageError = "Нет доступа к файлу маркеров."
        const entry = notice("marker-storage")
        verify(entry)
        compare(entry.title, "Сохранение маркеров")
        compare(entry.message, "Нет доступа к файлу маркеров.")
        compare(entry.level, "error")
        const count = notices().length
        session.markerStorageError = ""
        compare(notices().length, count, "a cleared error gives no notice")
    }

    // The draft notice comes once per project file, only for a clean project.
    function test_draft_notice() {
        createMain()
        const maintenance = session.maintenance
        maintenance.draftAvailable = true
        maintenance.changed()
        compare(notice("project-recovery"), undefined, "no project")
        openProject("Насосная", "/data/pump/pump.kvrd")
        session.dirty = true
        maintenance.changed()
        compare(notice("project-recovery"), undefined, "dirty project")
        session.dirty = false
        maintenance.changed()
        const entry = notice("project-recovery")
        verify(entry)
        compare(entry.title, "Доступен черновик проекта")
        compare(entry.message,
                "Несохранённые изменения можно восстановить: Файл → Фоновые операции, копии и кэш → Восстановление.")
        compare(entry.level, "warning")
        compare(main.recoveryNoticeProject, "/data/pump/pump.kvrd")
        child("shellController").clearNotifications()
        maintenance.changed()
        compare(notice("project-recovery"), undefined, "once per file")
        openProject("Компрессор", "/data/compressor/compressor.kvrd")
        maintenance.changed()
        verify(notice("project-recovery"), "another project's draft")
        compare(main.recoveryNoticeProject, "/data/compressor/compressor.kvrd")
    }

    // Explorer notices carry the project file in their key, only while a
    // project is loaded.
    function test_explorer_notice() {
        createMain()
        openProject()
        const explorer = waitForExplorer()
        explorer.operationNotice("export", "Экспорт", "Готово", "success")
        const entry = notice("/data/pump/pump.kvrd:export")
        verify(entry)
        compare(entry.title, "Экспорт")
        compare(entry.message, "Готово")
        compare(entry.level, "success")
        const count = notices().length
        session.loaded = false
        explorer.operationNotice("late", "Поздно", "x", "info")
        compare(notices().length, count)
    }
}
