import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// A workspace window over the program's own session with a project made by
// the editor (the W460 example): the fourth window in panel order, holding a
// panel moved there by the real controller, carries the project's title in
// its title and header; placed off both screens while its adaptive geometry
// is held back, it comes back inside one through the session's own
// ensurePanelWindowVisible.
TestCase {
    id: testCase
    name: "WorkspaceWindowsSession"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: hostComponent
        Window {
            id: mainWindow
            property alias controller: workspace
            property alias fourth: fourthWindow

            x: 100
            y: 100
            width: 900
            height: 600
            visible: true

            FakeWorkspaceView {
                id: view
                anchors.fill: parent
                mainWorkspaceWindow: mainWindow
                dockingController: workspace
                oscilloscopeWindowObject: fourthWindow
                appShellHeader: AppShellHeader {}
            }

            WorkspaceController {
                id: workspace
                view: view
            }

            WorkspaceWindow {
                id: fourthWindow
                dockController: workspace
                dockPanelName: "oscilloscope"
                geometryRestored: true
                x: 200
                y: 150
                width: 900
                height: 600
            }
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise\(\)|propagateSizeHints\(\)|setting window opacity)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
    }

    function insideOneScreen(w) {
        const screens = Qt.application.screens
        for (let i = 0; i < screens.length; ++i) {
            const s = screens[i]
            if (w.x >= s.virtualX && w.y >= s.virtualY && w.x + w.width <= s.virtualX + s.width
                    && w.y + w.height <= s.virtualY + s.height)
                return true
        }
        return false
    }

    function test_title_and_placement_over_the_real_session() {
        const made = projectSession.editor.createProject(TestFiles.url(projectSession.fixtureFolder), "plant", true)
        verify(made.success, JSON.stringify(made))
        tryCompare(projectSession, "loaded", true)
        verify(projectSession.title !== "")

        const h = createTemporaryObject(hostComponent, null)
        verify(h)
        const c = h.controller
        tryVerify(() => c.stateLoaded)
        tryVerify(() => !c.transitioning)
        c.applyDockPlacement("records", { workspaceId: "oscilloscope", targetPanel: "", orientation: Qt.Vertical })
        compare(c.owner("records"), "oscilloscope")
        const w = h.fourth
        tryVerify(() => w.visible)
        compare(w.workspaceNumber, 5)
        compare(w.title, "Рабочая область 5 – " + projectSession.title)
        compare(w.workspaceHeader.projectTitle, projectSession.title)
        verify(w.workspaceHeader.projectLoaded)
        compare(w.workspaceHeader.recentProjects.length, projectSession.recentProjects.length)
        tryVerify(() => !c.transitioning, 10000)

        // Off both screens, with the adaptive geometry held back: only the
        // session's own fitting brings it back.
        w.hide()
        w.dockDragActive = true
        w.x = 6000
        w.y = 4000
        tryCompare(w, "x", 6000)
        w.openPanelAtCurrentPosition()
        tryVerify(() => w.visible)
        tryVerify(() => insideOneScreen(w), 5000, "at " + [w.x, w.y, w.width, w.height])
        w.dockDragActive = false
    }
}
