import QtQuick
import QtTest
import Kvrd.Vovezero
import "record_rows.js" as Rows

// The explorer over the scripted bridge and a fake session with an object of
// three points, built anew for each case, for the selection test files: its
// notices are spied, keys that travel past it are kept, and the helpers choose
// a point, make records and count the bridge's loads.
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

    readonly property string objectUuid: "{6b1f7c40-1a2b-4c3d-8e9f-0a1b2c3d4e50}"
    readonly property string p1Uuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"
    readonly property string p2Uuid: "{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"

    property var session: null
    property var explorer: null
    property var objectNode: null
    property var points: []
    // Keys that travelled past the explorer.
    property var passedKeys: []

    Keys.onPressed: event => { testCase.passedKeys = testCase.passedKeys.concat([event.key]) }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        passedKeys = []
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: p1Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 2", uuid: p2Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 3", uuid: "{p3}", parent: objectNode })
        ]
        objectNode.children = points
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        settle()
        // The first refresh of the bridge (no node yet) has run its course.
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
        noticeSpy.clear()
        noticeSpy.target = explorer
    }

    function cleanup() {
        explorer = null
        session = null
    }

    function settle() {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 5000)
        wait(0)
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function recordsRequests() {
        return kvrd.answers.callsOf("requestRecords")
    }

    // Three records of tag "A" for any node.
    function answerRecords() {
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("r", "A", 3, new Date(2024, 4, 1, 12, 0, 0)),
                                                              ["A"])
    }

    // Activates a point from the route tree and waits for its records.
    function choosePoint(index) {
        const loads = recordsRequests().length
        verify(find("routeController").activateNode(points[index], true, "tree"))
        tryCompare(find("recordsController"), "loading", false, 5000)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => !find("recordsController").loading, 5000)
        verify(explorer.pointSelected)
    }

    // A record as the records controller hands it on.
    function record(name, extra) {
        const row = { recordUUID: name, resultID: 7, tag: "A", pointUUID: p1Uuid, objectUUID: objectUuid,
                      resultJSON: { rms: { value: 1.5, unit: "мм/с" } } }
        const made = { key: "key-" + name, pointName: "Точка 1", rawResult: row, spectrumPoints: [] }
        for (const field in extra)
            made[field] = extra[field]
        return made
    }
}
