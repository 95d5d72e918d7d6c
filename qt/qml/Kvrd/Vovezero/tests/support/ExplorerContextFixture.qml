import QtQuick
import QtTest
import Kvrd.Vovezero
import "record_rows.js" as Rows

// A fake session with an object of two points, its records scripted on the
// bridge, for the context test files: each case opens the explorer over it
// when it needs one, its notices spied, and the helpers choose a point and
// make a context as the explorer stores it.
TestCase {
    id: testCase
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    Component {
        id: sessionComponent
        FakeProjectSession {}
    }
    Component {
        id: nodeComponent
        FakeTreeNode {}
    }
    readonly property SignalSpy noticeSpy: SignalSpy {
        signalName: "operationNotice"
    }

    readonly property string objectUuid: "{6B1F7C40-1A2B-4C3D-8E9F-0A1B2C3D4E50}"
    readonly property string p1Uuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"
    readonly property string p2Uuid: "{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"

    property var session: null
    property var explorer: null
    property var objectNode: null
    property var points: []

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("r", "A", 3,
                                                                           new Date(2024, 4, 1, 12, 0, 0)), ["A"])
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        // A shown scheme prepares its 3D model; the preparations wait, as no
        // prepared scene exists here.
        session.answers.held.prepareModel = true
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: p1Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 2", uuid: p2Uuid, parent: objectNode })
        ]
        objectNode.children = points
    }

    function cleanup() {
        explorer = null
        session = null
    }

    function openExplorer() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        const c = explorer.dockingController
        tryVerify(() => c.stateLoaded && !c.transitioning, 5000)
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
        noticeSpy.clear()
        noticeSpy.target = explorer
        return explorer
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function recordsRequests() {
        return kvrd.answers.callsOf("requestRecords")
    }

    function choosePoint(index) {
        const loads = recordsRequests().length
        verify(find("routeController").activateNode(points[index], true, "tree"))
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => !find("recordsController").loading, 5000)
        verify(explorer.pointSelected)
    }

    // A context as the explorer stores it for the first point, changed by
    // `extra`.
    function context(extra) {
        const made = { version: 1, nodeUuid: p1Uuid.replace(/[{}]/g, ""), nodeKey: "", recordKey: "", dateFrom: "",
                       dateTo: "", tag: "", tags: [], limit: 250, mnemonicKey: "", mnemonicUuid: "",
                       mnemonicActive: false, metric: "", scriptTitle: "", expanded: [] }
        for (const name in extra)
            made[name] = extra[name]
        return made
    }
}
