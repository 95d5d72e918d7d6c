import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The main window over the program's own session with a project made by the
// editor: the explorer loads in the default layout, and its shutdown writes
// the layout document to the settings at once.
TestCase {
    id: testCase
    name: "ExplorerSession"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null

    function init() {
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
    }

    function test_explorer_over_the_real_session() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        const made = realSession.editor.createProject(TestFiles.url(realSession.fixtureFolder), "plant", true)
        verify(made.success, JSON.stringify(made))
        tryCompare(realSession, "loaded", true)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        compare(explorer.objectName, "tremoscope")
        const c = explorer.dockingController
        compare(main.workspaceDockController, c)
        tryVerify(() => c.stateLoaded && !c.transitioning, 10000)
        const layout = explorer.workspaceDockLayoutObject
        compare(layout.collectPanels(explorer.workspaceDockTree).slice().sort(),
                ["markers", "records", "route", "signal", "spectrum", "trends"])
        tryVerify(() => explorer.panes.route.parent === layout.slotForPanel("route"))

        explorer.preparePanelShutdown()
        verify(c.shutdownSaved)
        const doc = JSON.parse(String(testTools.setting("PanelLayout/stateJson")))
        compare(doc.version, 9)
        compare(JSON.stringify(doc.tree), JSON.stringify(explorer.defaultWorkspaceDockTree))
        compare(doc.hidden.messages, true)
        compare(doc.hidden.route, undefined)
        compare(Object.keys(doc.workspaces).length, 11)
    }
}
