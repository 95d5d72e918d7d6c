import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The explorer in the main window over the program's own session with the
// results fixture, whose object was given a small picture as its scheme by
// the editor: choosing the object opens the mnemonic panel with the scheme
// view over that session, and the picture's notice ends as opened.
TestCase {
    id: testCase
    name: "ExplorerSchemeSession"
    when: windowShown

    RealProjectSession {
        id: realSession
    }
    SignalSpy {
        id: noticeSpy
        signalName: "operationNotice"
    }

    property var main: null
    property var made: null

    function init() {
        // As in the other main-window tests: the route rows' layout may
        // report a polish loop while the route pane first takes its width.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)(?!.*RouteNodeDelegate\.qml:\d+:\d+: QML RowLayout: Qt Quick Layouts: Polish loop detected)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        testTools.removeSetting("ModelCameras")
    }

    function cleanup() {
        if (main) {
            const explorer = main.explorer
            if (explorer)
                tryVerify(() => !explorer.dockingController.transitioning, 5000)
            main.destroy()
        }
        wait(0)
        main = null
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function openMain() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 10000)
        return explorer
    }

    function rowIndex(model, name) {
        for (let i = 0; i < model.count; ++i) {
            if (model.get(i).name === name)
                return i
        }
        return -1
    }

    function test_object_opens_its_picture() {
        made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        const picture = Qt.resolvedUrl("data/scheme/picture.png")
        // The editor's key of Station > Pump (the devices come first).
        const attached = realSession.editor.attachSchemeFile("1/0", picture)
        verify(attached.success, JSON.stringify(attached))
        const explorer = openMain()
        noticeSpy.clear()
        noticeSpy.target = explorer

        // The bridge's node fills the route, then the object is chosen
        // elsewhere than in the tree, which raises its scheme.
        verify(realSession.selectNode(made.points.P0))
        const model = find(explorer, "routeTreeModel")
        tryVerify(() => rowIndex(model, "Pump") >= 0, 10000, "the route lists the object")
        const pump = model.get(rowIndex(model, "Pump")).sourceNode
        verify(pump)
        compare(pump.model3DName, "picture.png")
        verify(pump.scheme3DActive)
        verify(find(explorer, "routeController").activateNode(pump, true, "search"))
        tryVerify(() => explorer.workspacePanelOpen("mnemonic"), 5000)
        const loader = find(explorer, "object3DWorkspaceLoader")
        tryCompare(loader, "status", Loader.Ready, 20000)
        const item = loader.item
        compare(item.objectName, realSession.quick3DAvailable ? "object3DWorkspace" : "object3DUnavailable")
        compare(find(explorer, "mnemonicTitleBar").counterText, "Pump")
        compare(explorer.normalizedUuid(explorer.sharedKvrdAdapter.nodeUuid(item.selectedNode)),
                explorer.normalizedUuid(made.objectUuid))
        if (!realSession.quick3DAvailable)
            return
        verify(item.session === realSession)
        tryVerify(() => item.modelSceneVisible, 20000, "the picture shows")
        const key = "model:" + String(item.modelSource)
        tryVerify(() => noticeSpy.count > 0 && noticeSpy.signalArguments[noticeSpy.count - 1][1] === "Модель открыта",
                  5000)
        const last = noticeSpy.signalArguments[noticeSpy.count - 1]
        compare([last[0], last[2], last[3]], [key, "Pump", "success"])
        // Closing an opened model reports nothing more.
        const count = noticeSpy.count
        explorer.closeWorkspacePanel("mnemonic")
        tryCompare(loader, "active", false, 5000)
        wait(50)
        compare(noticeSpy.count, count)
    }
}
