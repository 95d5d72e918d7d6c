import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The operator record pane over the program's own session: the results
// fixture's recordings of a route point read through the real recorder, and
// their previews built by the session's bridge, which shadows the fake; a
// file that no longer holds a WAV shows the bridge's message. The archive
// dialog opens a record of another point of the real recorder's route.
TestCase {
    id: testCase
    name: "OperatorRecordsBridge"
    when: windowShown
    visible: true
    width: 800
    height: 700

    property QtObject kvrd: projectSession.bridge

    RealProjectSession {
        id: projectSession
    }

    Component {
        id: dialogComponent
        OperatorArchiveDialog {}
    }

    SignalSpy {
        id: analysisSpy
        signalName: "analysisRequested"
    }

    Component {
        id: paneComponent
        OperatorRecordPane {
            width: 780
            height: 680
        }
    }

    SignalSpy {
        id: previewSpy
        target: projectSession.bridge
        signalName: "signalPreviewReady"
    }

    function init() {
        failOnWarning(/.?/)
        previewSpy.clear()
    }

    function bare(text) {
        return String(text).replace(/[{}]/g, "")
    }

    function openPoint() {
        const made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        verify(recorder.configureRoute("point", bare(made.deviceUuid), bare(made.points.P0))
               || recorder.configureRoute("point", made.deviceUuid, made.points.P0))
        compare(bare(recorder.currentPoint.uuid), bare(made.points.P0))
        // The reopened project reads a point's records when asked.
        const refreshed = projectSession.refreshPointRecords(made.points.P0)
        verify(refreshed.success !== false, JSON.stringify(refreshed))
        return made
    }

    function test_real_preview_and_an_unavailable_file() {
        openPoint()
        const pane = createTemporaryObject(paneComponent, testCase, { controller: projectSession.recorder })
        compare(pane.entries.length, 2)
        verify(pane.selectedRecord.available === true)
        verify(pane.previewRequest.length > 0)
        const picker = findChild(pane, "channelPicker")
        compare(picker.count, 2)
        picker.currentIndex = 1
        picker.activated(1)
        const id = pane.previewRequest
        tryVerify(() => pane.previewRequest === "", 30000)
        compare(pane.errorText, "")
        verify(pane.previewPoints.length > 1 && pane.previewPoints.length <= 2048, pane.previewPoints.length)
        const last = pane.previewPoints[pane.previewPoints.length - 1]
        const duration = Number(pane.selectedRecord.duration)
        verify(duration > 0)
        verify(Math.abs(last.x - duration) <= 0.01 * duration, last.x + " of " + duration)
        verify(previewSpy.signalArguments.some(args => args[0] === id))
        compare(findChild(pane, "previewChart").points.length, pane.previewPoints.length)

        // The file no longer holds a WAV: the bridge's message is shown.
        const file = String(pane.selectedRecord.path)
        verify(file.length > 0 && file !== "undefined", JSON.stringify(pane.selectedRecord))
        verify(TestFiles.write(file, "not a recording"))
        pane.loadPreview()
        verify(pane.previewRequest.length > 0)
        tryVerify(() => pane.previewRequest === "", 30000)
        verify(pane.errorText.length > 0 && pane.errorText !== "Не удалось открыть запись.", pane.errorText)
        compare(pane.previewPoints, [])
    }

    // The route is the real recorder's list: a record of its second point
    // selects that point and opens on the record.
    function test_archive_opens_a_record_of_the_route() {
        const made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        verify(recorder.configureRoute("device", bare(made.deviceUuid), "")
               || recorder.configureRoute("device", made.deviceUuid, ""), recorder.errorMessage)
        compare(recorder.routePoints.length, 2)
        for (const point of [made.points.P0, made.points.P1])
            verify(projectSession.refreshPointRecords(point).success !== false)
        verify(recorder.setCurrentIndex(1))
        const records = recorder.pointRecords(250)
        compare(records.length, 2)
        const wanted = records[1]
        verify(recorder.setCurrentIndex(0))

        const dialog = createTemporaryObject(dialogComponent, testCase, { controller: recorder })
        analysisSpy.target = dialog
        dialog.openRecord(wanted)
        compare(analysisSpy.count, 0)
        compare(recorder.currentIndex, 1)
        tryVerify(() => dialog.opened)
        compare(dialog.selectedRecord.recordUuid, wanted.recordUuid)
        compare(dialog.wantedUuid, "")
        dialog.close()
        tryVerify(() => !dialog.visible)
    }
}
