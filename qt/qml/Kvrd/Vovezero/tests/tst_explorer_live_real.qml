import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The explorer's live panes over the program's own session with the results
// fixture and its real recorder controller: a fixture point chosen with the
// oscilloscope shown asks for its device, and the controller's refusal (no
// driver for it here) shows in the oscilloscope only.
TestCase {
    id: testCase
    name: "ExplorerLiveReal"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null
    property var made: null

    function init() {
        // The route rows' layout reports a polish loop while the route pane
        // first takes its width with the fixture's rows (left to the route
        // delegate).
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)(?!.*RouteNodeDelegate\.qml:\d+:\d+: QML RowLayout: Qt Quick Layouts: Polish loop detected)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function plain(uuid) {
        return String(uuid).replace(/[{}]/g, "").toLowerCase()
    }

    function openExplorer() {
        made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        wait(50)
        main.width = 1600
        main.height = 1000
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        settle(explorer)
        return explorer
    }

    function settle(explorer) {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 10000)
        wait(0)
    }

    function choosePoint(explorer, name) {
        verify(realSession.selectNode(made.points[name]))
        const model = find(explorer, "routeTreeModel")
        let index = -1
        tryVerify(() => {
            for (let i = 0; i < model.count; ++i) {
                if (model.get(i).name === name) {
                    index = i
                    return true
                }
            }
            return false
        }, 10000, "the route lists " + name)
        verify(find(explorer, "routeController").activate(index, "tree"))
        tryVerify(() => explorer.pointSelected, 5000)
    }

    function test_refusal_shows_in_the_oscilloscope_only() {
        const explorer = openExplorer()
        explorer.dockingController.openWorkspacePanel("oscilloscope")
        settle(explorer)
        const scope = find(explorer, "scopeView")
        tryVerify(() => find(explorer, "scopePane").panelShown, 5000)
        choosePoint(explorer, "P0")
        const device = plain(made.deviceUuid)
        verify(explorer.pointSignalView, "a point of a fixed device")
        compare(scope.deviceUuid, device)
        compare(explorer.livePlotSelection.requestedDevice, device)
        const selection = explorer.livePlotSelection
        tryVerify(() => selection.errorDevice === device, 5000, "the point's device was asked for")
        verify(selection.connectionError !== "", "the controller refused: " + realSession.recorder.errorMessage)
        compare(scope.attemptError, selection.connectionError)
        verify(String(realSession.recorder.connectionDeviceUuid) !== device || !realSession.recorder.connected)
        const spectrum = find(explorer, "liveSpectrumView")
        verify(spectrum.stateText !== selection.connectionError, "the live spectrum does not show it")
        // A point of another device would not show it either.
        explorer.pointSignalView = false
        compare(scope.deviceUuid, "")
        compare(scope.attemptError, "")
    }
}
