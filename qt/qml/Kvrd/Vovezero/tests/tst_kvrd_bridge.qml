import QtQuick
import QtTest
import Kvrd.Vovezero.Testing

// The result bridge as the UI reaches it: invokables with node objects and JS
// objects for QJsonObject arguments, replies as JS objects, and signals.
TestCase {
    name: "KvrdBridge"

    KvrdBridgeFixture {
        id: fixture
    }

    SignalSpy {
        id: recordsSpy
        target: fixture.bridge
        signalName: "recordsReady"
    }

    RealProjectSession {
        id: realSession
    }

    SignalSpy {
        id: realRecords
        target: realSession.bridge
        signalName: "recordsReady"
    }

    function init() {
        failOnWarning(/.?/)
        recordsSpy.clear()
    }

    function test_route_root_nodes() {
        const roots = fixture.bridge.routeRootNodes()
        compare(roots.map(node => node.name), ["Пример станка", "Station"])
        compare(fixture.bridge.node, roots[0])
    }

    function test_request_records() {
        const id = fixture.bridge.requestRecords(fixture.pointNode, "T1", 10)
        verify(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(id), id)
        recordsSpy.wait(10000)
        compare(recordsSpy.count, 1)
        compare(recordsSpy.signalArguments[0][0], id)
        const reply = recordsSpy.signalArguments[0][1]
        compare(reply.ok, true)
        compare(reply.data.tag, "T1")
        compare(reply.data.results.length, 2)
        compare(reply.data.results[0].pointUUID, fixture.pointUuid)
        compare(reply.data.results[0].objectUUID, fixture.objectUuid)
        compare(reply.data.tags.slice().sort(), ["T1", "T2"])
    }

    function test_options_from_a_js_object() {
        const reply = fixture.bridge.selectPointStateResults({ pointUUID: fixture.pointUuid,
                                                               objectUUID: fixture.objectUuid,
                                                               tag: "T1", count: 1 })
        compare(reply.ok, true)
        compare(reply.data.count, 1)
        const none = fixture.bridge.selectLastResults()
        compare(none.ok, true)
        compare(none.data.count, 0)
    }

    function test_objects_that_are_no_node() {
        compare(fixture.bridge.requestRecords(fixture, "T1", 10), "")
        compare(fixture.bridge.activateNode(fixture), false)
        compare(fixture.bridge.activateNode(fixture.pointNode), true)
        compare(fixture.bridge.node, fixture.pointNode)
        compare(recordsSpy.count, 0)
        verify(fixture.bridge.activateNode(fixture.bridge.routeRootNodes()[0]))
    }

    // The fixture made from QML, read back through the session's real bridge.
    function test_results_fixture_through_the_real_bridge() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        compare(made.tags, ["T1", "T2"])
        compare(Object.keys(made.points).sort(), ["P0", "P1"])
        verify(made.path.startsWith(realSession.fixtureFolder + "/"), made.path)
        verify(realSession.loaded)
        compare(realSession.diagnosticRunner.running, false)
        verify(realSession.recorder !== null && realSession.editor !== null)

        verify(realSession.selectNode(made.points.P1))
        const node = realSession.bridge.node
        compare(node.name, "P1")
        const id = realSession.bridge.requestRecords(node, "T2", 10)
        realRecords.wait(30000)
        compare(realRecords.signalArguments[0][0], id)
        const reply = realRecords.signalArguments[0][1]
        compare(reply.ok, true)
        compare(reply.data.results.length, 2)
        for (const result of reply.data.results) {
            compare(result.pointUUID, made.points.P1)
            compare(result.objectUUID, made.objectUuid)
            verify(made.records.P1.indexOf(result.recordUUID) >= 0, result.recordUUID)
            compare(result.resultJSON.spectrum, [0.1, 0.4, 1.5, 0.4, 0.1])
        }
    }
}
