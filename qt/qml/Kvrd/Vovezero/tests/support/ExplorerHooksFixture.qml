import QtQuick
import QtTest
import Kvrd.Vovezero
import "record_rows.js" as Rows

// The explorer over the scripted bridge and a fake session with an object of
// two points, built anew for each case, for the hooks test files: its notices
// are spied, the record windows it opened go with the case, and the helpers
// script records, make records and a saved classifier check and read the last
// notice.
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

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        // The record windows keep the place the cascade gives them.
        projectSession.scriptedArea = ({})
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: p1Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 2", uuid: p2Uuid, parent: objectNode })
        ]
        objectNode.children = points
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        settle()
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
        noticeSpy.clear()
        noticeSpy.target = explorer
    }

    function cleanup() {
        for (const w of explorer ? explorer.auxiliaryWindows : []) {
            if (explorer.objectAlive(w))
                w.destroy()
        }
        wait(0)
        projectSession.scriptedArea = undefined
        explorer = null
        session = null
    }

    function settle() {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        // Queued panel changes and the end of a transition run from timers,
        // which a loaded machine can leave pending past the other checks.
        const idle = () => !c.pendingPanelTimer.running && !c.transitionSettleTimer.running
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed() && idle(), 5000)
        wait(0)
        tryVerify(() => !c.transitioning && idle(), 5000)
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function recordsRequests() {
        return kvrd.answers.callsOf("requestRecords")
    }

    // Three records of tag "A" for any node, record UUIDs "{R-0}" to "{R-2}".
    function answerRecords() {
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("{R-", "A", 3,
                                                                           new Date(2024, 4, 1, 12, 0, 0),
                                                                           {}).map(row => {
                                                                               row.recordUUID += "}"
                                                                               return row
                                                                           }), ["A"])
    }

    // A record as the records pane hands it on; `plots` are the script's.
    function record(name, plots) {
        const row = { recordUUID: name, resultID: 7, tag: "A", pointUUID: p1Uuid, objectUUID: objectUuid,
                      resultJSON: { rms: { value: 1.5, unit: "мм/с" } } }
        if (plots !== undefined)
            row.plots = plots
        return { key: "key-" + name, recordUuid: name, pointName: "Точка 1", recordTime: "2024-05-01 12:00:00",
                 rawResult: row, spectrumPoints: [] }
    }

    function lastNotice() {
        verify(noticeSpy.count > 0, "a notice")
        return Array.prototype.slice.call(noticeSpy.signalArguments[noticeSpy.count - 1])
    }

    // A saved classifier check with one plot of three values.
    function savedCheck() {
        return { result_id: 12, node_uuid: "n-1", node_name: "Насос", tag: "CL", sample_count: 3,
                 metrics: { deviation: [0.5, 1.5, 2.5] },
                 plots: [{ name: "Отклонение", series: [{ name: "dev", result_field: "metrics.deviation" }] }] }
    }
}
