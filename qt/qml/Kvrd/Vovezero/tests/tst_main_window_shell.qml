import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/style" as StyleFolder
import "support"

// Main as the program's window: its title, the stored and validated density
// and scale, the viewport scale, the header's bindings and requests, the
// shortcuts, the names the start-up code calls and the one Theme.
TestCase {
    id: testCase
    name: "MainWindowShell"
    when: windowShown

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    property var main: null
    property var session: null

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("Appearance/densityMode")
        testTools.removeSetting("Appearance/uiScale")
        Theme.densityMode = "normal"
        Theme.uiScale = 1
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

    function createMain(width, height) {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: width === undefined ? 1100 : width,
                                         height: height === undefined ? 720 : height
                                     })
        verify(main)
        return main
    }

    function child(name) {
        const found = findChild(main, name)
        verify(found, "child " + name)
        return found
    }

    function openProject(title) {
        session.openFakeProject(title === undefined ? "Насосная" : title, "/data/pump/pump.kvrd")
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
    }

    // Window --------------------------------------------------------------------

    function test_title_data() {
        return [
            { tag: "no project", loaded: false, dirty: false, suffix: "" },
            { tag: "clean project", loaded: true, dirty: false, suffix: "Насосная – " },
            { tag: "dirty project", loaded: true, dirty: true, suffix: "Насосная * – " }
        ]
    }

    function test_title(row) {
        createMain()
        if (row.loaded)
            session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        session.dirty = row.dirty
        compare(main.title, row.suffix + applicationDisplayName) // qmllint disable unqualified
        if (row.loaded) {
            session.closeProject()
            compare(main.title, applicationDisplayName) // qmllint disable unqualified
        }
    }

    function test_declared_window() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        const window = createTemporaryObject(component, null, { session: createTemporaryObject(sessionComponent, testCase) })
        verify(window.visible)
        compare(window.visibility, Window.Maximized)
        compare(window.minimumWidth, Theme.scaled(640))
        compare(window.minimumHeight, Theme.scaled(440))
        compare(String(window.color), String(Theme.backgroundColor))
        compare(window.windowGeometry.referenceWidth, 1100)
        compare(window.windowGeometry.referenceHeight, 720)
        compare(window.windowGeometry.followInterfaceScale, false)
        compare(window.replacingProject, false)
        compare(window.closeConfirmed, false)
        compare(window.messagesOpeningRequested, false)
        compare(window.recoveryNoticeProject, "")
    }

    // Appearance ----------------------------------------------------------------

    function test_appearance_data() {
        return [
            { tag: "compact 1.2", density: "compact", scale: 1.2, mode: "compact", stored: 1.2 },
            { tag: "touch 1.5", density: "touch", scale: 1.5, mode: "touch", stored: 1.5 },
            { tag: "normal text scale", density: "normal", scale: "1.25", mode: "normal", stored: 1.25 },
            { tag: "capital density", density: "Compact", scale: 1, mode: "normal", stored: 1 },
            { tag: "empty density", density: "", scale: 1.1, mode: "normal", stored: 1.1 },
            { tag: "scale not a number", density: "touch", scale: "groß", mode: "touch", stored: 1 },
            { tag: "scale undefined", density: "compact", scale: undefined, mode: "compact", stored: 1 },
            { tag: "scale infinite", density: "compact", scale: Infinity, mode: "compact", stored: 1 },
            { tag: "scale below", density: "normal", scale: 0.5, mode: "normal", stored: 0.9 },
            { tag: "scale above", density: "normal", scale: 2, mode: "normal", stored: 1.5 }
        ]
    }

    // Applied to the Theme at once and read back from the settings store once
    // the window is gone.
    function test_appearance(row) {
        createMain()
        main.applyAppearance(row.density, row.scale)
        compare(Theme.densityMode, row.mode)
        compare(Theme.uiScale, row.stored)
        main.destroy()
        tryVerify(() => testTools.setting("Appearance/densityMode") === row.mode, 10000)
        compare(Number(testTools.setting("Appearance/uiScale")), row.stored)
    }

    function test_stored_appearance_data() {
        return [
            { tag: "valid", density: "touch", scale: 1.3, mode: "touch", applied: 1.3 },
            { tag: "capital density, large scale", density: "TOUCH", scale: 7, mode: "normal", applied: 1.5 },
            { tag: "scale text", density: "compact", scale: "1.1", mode: "compact", applied: 1.1 },
            { tag: "negative scale", density: "", scale: -3, mode: "normal", applied: 0.9 }
        ]
    }

    // Hand-edited settings are validated at start and written back so.
    function test_stored_appearance(row) {
        testTools.setSetting("Appearance/densityMode", row.density)
        testTools.setSetting("Appearance/uiScale", row.scale)
        createMain()
        compare(Theme.densityMode, row.mode)
        compare(Theme.uiScale, row.applied)
        compare(testTools.setting("Appearance/densityMode"), row.mode)
        compare(Number(testTools.setting("Appearance/uiScale")), row.applied)
    }

    function test_viewport_data() {
        return [
            { tag: "800 x 900: below the floor", width: 800, height: 900, scale: 0.82 },
            { tag: "990 x 720", width: 990, height: 720, scale: 0.9 },
            { tag: "1100 x 648", width: 1100, height: 648, scale: 0.9 },
            { tag: "1700 x 1020: never above 1", width: 1700, height: 1020, scale: 1 }
        ]
    }

    function test_viewport(row) {
        createMain(1650, 1000)
        tryCompare(Theme, "viewportScale", 1)
        main.width = row.width
        main.height = row.height
        // The platform reports the new size a little later.
        tryCompare(Theme, "viewportScale", row.scale)
        compare(main.width, row.width)
        compare(main.height, row.height)
        compare(Theme.effectiveScale, Theme.uiScale * row.scale)
        main.destroy()
        tryCompare(Theme, "viewportScale", 1)
    }

    // One Theme: the window's writes are seen by the style and shell folders.
    function test_one_theme() {
        createMain(990, 720)
        main.applyAppearance("touch", 1.25)
        verify(StyleFolder.Theme === Theme)
        compare(StyleFolder.Theme.uiScale, 1.25)
        compare(StyleFolder.Theme.densityMode, "touch")
        compare(StyleFolder.Theme.effectiveScale, 1.25 * 0.9)
        const header = child("mainShellHeader")
        compare(header.effectiveScale, Theme.effectiveScale)
        compare(header.applicationStyle.densityMode, "touch")
        // The maintenance window of the shell folder sizes itself by the Theme.
        compare(child("maintenanceWindow").minimumWidth, Math.floor(480 * 1.25 * 0.9 + 0.5))
        compare(main.minimumWidth, Math.floor(640 * 1.25 * 0.9 + 0.5))
    }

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

    // Shortcuts -----------------------------------------------------------------

    function test_shortcut_states_data() {
        return [
            { tag: "no project", project: false, opening: false, open: true, create: true, newWindow: true, save: false },
            { tag: "project", project: true, opening: false, open: true, create: false, newWindow: true, save: true },
            { tag: "opening without project", project: false, opening: true, open: false, create: false,
              newWindow: false, save: false },
            { tag: "opening with project", project: true, opening: true, open: false, create: false,
              newWindow: false, save: false }
        ]
    }

    function test_shortcut_states(row) {
        createMain()
        if (row.project)
            openProject()
        session.opening = row.opening
        compare(child("openProjectShortcut").enabled, row.open)
        compare(child("newProjectShortcut").enabled, row.create)
        compare(child("newWindowProjectShortcut").enabled, row.newWindow)
        compare(child("saveProjectShortcut").enabled, row.save)
    }

    // The sequences and what each starts. (The test's key events reach the
    // runner's window, not this one, so the shortcuts are activated directly.)
    function test_shortcut_actions() {
        createMain()
        compare(child("openProjectShortcut").sequence, StandardKey.Open)
        compare(child("newProjectShortcut").sequence, StandardKey.New)
        compare(child("newWindowProjectShortcut").sequence, "Ctrl+Shift+O")
        compare(child("saveProjectShortcut").sequence, StandardKey.Save)
        child("newProjectShortcut").activated()
        tryCompare(child("newProjectDialog"), "opened", true)
        openProject()
        child("saveProjectShortcut").activated()
        compare(session.callsOf("saveProject").length, 1)
    }

    // Names ---------------------------------------------------------------------

    function test_names() {
        createMain()
        compare(main.restoreExpandedPanel(), false)
        compare(main.workspaceDockController, null)
        openProject()
        const explorer = findChild(main, "tremoscope")
        verify(explorer, "the explorer is found by its name")
        compare(main.workspaceDockController, explorer.dockingController)
        compare(main.restoreExpandedPanel(), false)
        explorer.maximizedPanel = "route"
        compare(main.restoreExpandedPanel(), true)
        compare(explorer.maximizedPanel, "")
        main.openProjectEditor()
        verify(child("projectEditorWindow").visible)
        tryCompare(explorer, "automaticWorkspaceOpeningEnabled", false)
        main.openDiagnosticBuilder()
        verify(child("diagnosticBuilderWindow").visible)
    }
}
