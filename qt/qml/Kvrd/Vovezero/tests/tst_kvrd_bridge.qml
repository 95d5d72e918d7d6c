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

    function init() {
        failOnWarning(/.?/)
        recordsSpy.clear()
    }

    function test_route_root_nodes() {
        const roots = fixture.bridge.routeRootNodes()
        compare(roots.length, 1)
        compare(roots[0].name, "Station")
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
        compare(reply.data.tags, ["T1"])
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
}
