import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"
import "support/file_menu.js" as FileMenu

// Main's header: its bindings to the session and the Theme, the requests it
// sends and what each starts, and the builder, runner and recorder windows
// it shows as independent top-level windows.
MainWindowShellCase {
    id: testCase
    name: "MainWindowHeader"

    // Header --------------------------------------------------------------------

    function test_header_bindings() {
        createMain()
        const header = child("mainShellHeader")
        compare(header.visible, true)
        compare(header.height, header.implicitHeight)
        compare(header.projectLoaded, false)
        compare(header.projectTitle, "")
        session.recentProjects = [{ path: "/data/a.kvrd", title: "A" }]
        compare(header.recentProjects.length, 1)
        compare(header.recentProjects[0].path, "/data/a.kvrd")
        openProject("Насосная")
        compare(header.projectLoaded, true)
        compare(header.projectTitle, "Насосная")
        compare(header.enabled, true)
        session.opening = true
        compare(header.enabled, false)
        session.opening = false
        compare(header.enabled, true)
        main.applyAppearance("compact", 1.1)
        compare(header.densityMode, "compact")
        compare(header.uiScale, 1.1)
        compare(header.effectiveScale, Theme.effectiveScale)
        const before = applicationLog.unreadCount // qmllint disable unqualified
        applicationLog.writeEvent("error", "test", "fehler") // qmllint disable unqualified
        tryVerify(() => applicationLog.unreadCount > before, 10000) // qmllint disable unqualified
        compare(header.unreadCount, applicationLog.unreadCount) // qmllint disable unqualified
    }

    // The first Tab stops of the main window, the strip's three buttons, each
    // show the focus ring while they hold the keyboard focus.
    function test_strip_focus_ring() {
        createMain()
        openProject()
        main.requestActivate()
        tryVerify(() => main.active, 5000)
        main.contentItem.forceActiveFocus()
        for (const name of ["fileMenuButton", "aboutButton", "helpButton"]) {
            keyClick(Qt.Key_Tab)
            const button = main.activeFocusItem
            compare(button ? button.objectName : "", name)
            verify(button.visualFocus)
            const ring = findChild(button, "focusRing")
            verify(ring && ring.visible, name + " shows the focus ring")
            compare(String(ring.border.color), String(Theme.focusColor))
        }
        keyClick(Qt.Key_Tab)
        verify(!findChild(child("helpButton"), "focusRing").visible, "the ring goes with the focus")
    }

    function shown(name) {
        return () => child(name).visible === true
    }

    function called(name) {
        return () => session.callsOf(name).length === 1
    }

    function test_header_requests_data() {
        return [
            { tag: "density", signal: "densityModeRequested", args: ["touch"], project: false,
              check: () => Theme.densityMode === "touch" && Theme.uiScale === 1 },
            { tag: "scale", signal: "uiScaleRequested", args: [1.3], project: false,
              check: () => Theme.uiScale === 1.3 && Theme.densityMode === "normal" },
            { tag: "builder", signal: "diagnosticBuilderRequested", args: [], project: false,
              check: shown("diagnosticBuilderWindow") },
            { tag: "standalone builder", signal: "standaloneDiagnosticBuilderRequested", args: [], project: false,
              check: shown("standaloneDiagnosticBuilderWindow") },
            { tag: "runner", signal: "diagnosticRequested", args: [], project: false,
              check: shown("diagnosticRunnerWindow") },
            { tag: "editor", signal: "projectEditorRequested", args: [], project: true, check: shown("projectEditorWindow") },
            { tag: "editor without project", signal: "projectEditorRequested", args: [], project: false,
              check: () => !child("projectEditorWindow").visible },
            { tag: "recorder", signal: "recorderRequested", args: [], project: true, check: shown("recorderWindow") },
            { tag: "recorder without project", signal: "recorderRequested", args: [], project: false,
              check: () => !child("recorderWindow").visible },
            { tag: "messages without project", signal: "notificationsRequested", args: [], project: false,
              check: shown("messagesWindow") },
            { tag: "about", signal: "aboutRequested", args: [], project: false, check: shown("aboutDialog") },
            { tag: "maintenance", signal: "maintenanceRequested", args: [], project: false,
              check: shown("maintenanceWindow") },
            { tag: "new project", signal: "newProjectRequested", args: [], project: false,
              check: shown("newProjectDialog") },
            { tag: "recent project", signal: "recentProjectRequested", args: ["/data/b.kvrd"], project: false,
              check: () => session.callsOf("requestOpenPath").length === 1
                           && session.callsOf("requestOpenPath")[0].args[0] === "/data/b.kvrd" },
            { tag: "clear recent", signal: "clearRecentProjectsRequested", args: [], project: false,
              check: called("clearRecentProjects") },
            { tag: "close project", signal: "closeProjectRequested", args: [], project: true,
              check: () => called("closeProject")() && !main.projectLoaded },
            { tag: "save project", signal: "saveProjectRequested", args: [], project: true, check: called("saveProject") },
            { tag: "project folder", signal: "showProjectDirectoryRequested", args: [], project: true,
              check: called("showProjectDirectory") },
            { tag: "exit", signal: "exitRequested", args: [], project: false,
              check: () => !main.visible && session.callsOf("quitApplication").length === 1 }
        ]
    }

    function test_header_requests(row) {
        createMain()
        if (row.project)
            openProject()
        const header = child("mainShellHeader")
        header[row.signal](...row.args)
        tryVerify(row.check, 10000, row.signal)
    }

    // Clicks through the file menu along `path`, the last entry included.
    function chooseInFileMenu(path) {
        FileMenu.choose(testCase, child("mainShellHeader"), path)
    }

    // The stored appearance is what the screen shows, whatever is chosen
    // after what: a theme chosen after the scale keeps the scale, also once
    // the settings' delayed writes are done.
    function test_appearance_stored_as_shown_data() {
        return [{ tag: "scale, then theme", first: ["Масштаб", "150%"], then: ["Тема", "Тёмная"] },
                { tag: "density, then theme", first: ["Размер элементов", "Компактная"], then: ["Тема", "Светлая"] },
                { tag: "theme, then scale", first: ["Тема", "Тёмная"], then: ["Масштаб", "125%"] }]
    }

    function test_appearance_stored_as_shown(row) {
        createMain()
        chooseInFileMenu(["Интерфейс"].concat(row.first))
        chooseInFileMenu(["Интерфейс"].concat(row.then))
        // Past the settings' write delay (500 ms).
        wait(900)
        const scale = Theme.uiScale
        const density = Theme.densityMode
        const mode = Theme.themeMode
        compare(Number(testTools.setting("Appearance/uiScale")), scale)
        compare(testTools.setting("Appearance/densityMode"), density)
        compare(testTools.setting("Appearance/themeMode"), mode)
        verify(scale !== 1 || density !== "normal", "the chosen scale or density holds")
        Theme.setThemeMode("system")
    }

    // The maintenance window left open behind the main window comes forward
    // when the header asks for it again, and when a project close during an
    // exchange shows it.
    function test_open_maintenance_window_comes_forward_data() {
        return [
            { tag: "header request", close: false },
            { tag: "close during an exchange", close: true }
        ]
    }

    function test_open_maintenance_window_comes_forward(row) {
        createMain()
        openProject()
        const maintenance = child("maintenanceWindow")
        const ask = () => {
            if (row.close) {
                session.editor.exchangeBusy = true
                main.requestProjectClose()
            } else {
                child("mainShellHeader").maintenanceRequested()
            }
        }
        ask()
        tryVerify(() => maintenance.visible && maintenance.active, 5000, "shown and active")
        main.requestActivate()
        tryVerify(() => main.active && !maintenance.active, 5000, "the main window in front")
        ask()
        tryVerify(() => maintenance.active, 5000, "brought forward")
        compare(session.callsOf("closeProject").length, 0)
    }

    function test_scale_changed_after_the_builder_discarded_its_scheme_data() {
        return [{ tag: "scale menu", request: header => header.uiScaleRequested(1.5) },
                { tag: "main window below 720 px", request: () => { main.height = 600 } }]
    }

    // "Не сохранять" on closing the builder empties its scheme as the window
    // goes: its block properties lose their rows while it is hidden. A change
    // of the scale (the user's, or the main window's below 1100 × 720) then
    // resizes the hidden window's items: the layouts that held the rows
    // arranged them again after they were deleted (a crash), here and when the
    // main window went.
    function test_scale_changed_after_the_builder_discarded_its_scheme(row) {
        createMain(1650, 1000)
        tryCompare(Theme, "viewportScale", 1)
        openProject("Насосная")
        const builder = child("diagnosticBuilderWindow")
        main.openDiagnosticBuilder()
        tryVerify(() => builder.visible)
        verify(testTools.waitForFrame(builder.contentItem))
        // A scheme as the builder holds an opened file (the fake session
        // writes none).
        builder.editingFileName = "schema.js"
        builder.scriptNameField.text = "schema"
        builder.schemeActive = true
        builder.resetHistory()
        tryCompare(builder.builderWorkspace, "ready", true)
        for (const type of ["analogInput", "rms", "diagnosticOutput"])
            builder.addBlock(type)
        builder.schemeCanvas.selectCard(1, false)
        tryCompare(builder, "selectedBlockIndex", 1)
        verify(testTools.waitForFrame(builder.contentItem))
        builder.close()
        const discard = findChild(builder.contentItem, "closeDialogDiscard")
        tryVerify(() => discard && discard.visible, 5000, "the unsaved-changes question")
        mouseClick(discard)
        tryVerify(() => !builder.visible)
        // The rows taken out are deleted on a later turn of the event loop.
        wait(100)
        const before = Theme.effectiveScale
        row.request(child("mainShellHeader"))
        tryVerify(() => Theme.effectiveScale !== before, 5000, "the scale changed")
        wait(50)
        main.openDiagnosticBuilder()
        tryVerify(() => builder.visible)
        verify(testTools.waitForFrame(builder.contentItem))
        verify(findChild(builder.contentItem, "diagnosticBuilderEmptyScheme").visible)
        builder.close()
        tryVerify(() => !builder.visible)
    }

    // The builder, runner and recorder windows are independent top-level
    // windows, the builder's run request shows the runner.
    function test_independent_windows() {
        createMain()
        openProject("Насосная")
        const builder = child("diagnosticBuilderWindow")
        const runner = child("diagnosticRunnerWindow")
        main.openDiagnosticBuilder()
        compare(builder.transientParent, null)
        compare(builder.flags & Qt.Window, Qt.Window)
        compare(builder.projectTitle, "Насосная")
        compare(builder.projectLoaded, true)
        builder.diagnosticRunRequested()
        verify(runner.visible)
        compare(runner.transientParent, null)
        compare(runner.session, session)
        compare(runner.runner, session.diagnosticRunner)
        const standalone = child("standaloneDiagnosticBuilderWindow")
        compare(standalone.projectTitle, "")
        compare(standalone.projectLoaded, false)
        const recorder = child("recorderWindow")
        compare(recorder.controller, session.recorder)
        main.openRecorder()
        verify(recorder.visible)
        compare(recorder.transientParent, null)
        compare(recorder.flags & Qt.Window, Qt.Window)
    }
}
