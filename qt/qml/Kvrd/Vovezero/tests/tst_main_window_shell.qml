import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/style" as StyleFolder
import "support"

// Main as the program's window: its title, the stored and validated density
// and scale, the viewport scale, the shortcuts, the names the start-up code
// calls and the one Theme.
MainWindowShellCase {
    id: testCase
    name: "MainWindowShell"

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
