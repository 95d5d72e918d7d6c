import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The period toolbar's tag deletion through the real result bridge over the
// results fixture: "T1" goes from every point of the project through the
// confirmation, "T2" stays, and the records controller (a fake) hears of it.
TestCase {
    id: testCase
    name: "PeriodToolbarBridge"
    when: windowShown
    visible: true
    width: 1100
    height: 500

    KvrdBridgeFixture {
        id: fixture
    }

    // Shadows the root-context bridge for the toolbars created in this file.
    property QtObject kvrd: fixture.bridge

    Component {
        id: controllerComponent

        FakeRecordsController {}
    }

    Component {
        id: toolbarComponent

        RoutePeriodToolbarView {
            width: 1000
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function pointResults(pointUuid, tag) {
        return fixture.bridge.selectLastPointResults({ pointUUID: pointUuid, objectUUID: fixture.objectUuid,
                                                       count: 100, tag: tag }).length
    }

    function test_delete_tag_through_the_bridge() {
        const points = fixture.fixture.points
        compare(pointResults(fixture.pointUuid, "T1"), 2)
        const before = { T1: pointResults(points.P0, "T1") + pointResults(points.P1, "T1"),
                         T2: pointResults(points.P0, "T2") + pointResults(points.P1, "T2") }
        // Both points hold two results of each tag; the deletion is project-wide.
        compare([before.T1, before.T2], [4, 4])
        verify(fixture.bridge.selectResultTags(fixture.pointNode).indexOf("T1") >= 0)

        const controller = createTemporaryObject(controllerComponent, testCase, {
            availableTags: ["T1", "T2"], resultTag: "T1", selectedResultTags: ["T1"] })
        const toolbar = createTemporaryObject(toolbarComponent, testCase, { recordsController: controller })
        verify(toolbar)
        const combo = findChild(toolbar, "periodTagCombo")
        tryCompare(combo, "currentText", "T1")
        mouseClick(findChild(toolbar, "period_deleteResultsButton"))
        const dialog = findChild(toolbar, "deleteTagDialog")
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog.footer, "deleteConfirmButton"))
        tryCompare(dialog, "visible", false)

        compare(controller.errorMessage, "")
        compare(controller.statusMessage, "Диагностика с тегом «T1» удалена.")
        compare(controller.callsOf("removeLoadedTag").map(call => call.args), [["T1"]])
        compare(toolbar.pendingDeleteTag, "")
        compare(pointResults(points.P0, "T1") + pointResults(points.P1, "T1"), 0)
        compare(pointResults(points.P0, "T2") + pointResults(points.P1, "T2"), before.T2)
        verify(fixture.bridge.selectResultTags(fixture.pointNode).indexOf("T1") < 0)
        verify(fixture.bridge.selectResultTags(fixture.pointNode).indexOf("T2") >= 0)
        tryCompare(combo, "count", 1)
        compare(combo.textAt(0), "T2")
        // Nothing of the tag is left: a second deletion counts no rows.
        const again = fixture.bridge.deleteDiagnosticTag("T1")
        compare(again.ok, true)
        compare([again.data.pointResults, again.data.objectResults], [0, 0])
    }
}
