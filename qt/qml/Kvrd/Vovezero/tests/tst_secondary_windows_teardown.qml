import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "data/diagnostic_schemes.js" as Schemes
import "support/record_summaries.js" as Records

// hw plug-ins: Rivulet

// Each secondary window opened over the program's own session, maximised
// under the window manager and closed while its live data or its load runs:
// the recorder receiving from the stream simulator on 127.0.0.1, a point's
// oscilloscope window of that device (released as the window closes), the
// project editor while the recorder holds that device, the builder
// discarding a scheme with a selected block, the runner during a batch, the
// object settings waiting for a metric sample, the bulk markers during a run
// and the JSON viewer over a large document. The manager gives a closed
// maximised window its restored size, which lays out whatever closing left
// in the window's layouts; under AddressSanitizer a layout that still holds
// a deleted delegate ends the run. Each window is shown and closed again
// after (the oscilloscope window, destroyed on closing, is opened anew).
// Runs whole under Xvfb with openbox.
TestCase {
    id: testCase
    name: "SecondaryWindowsTeardown"
    when: windowShown
    visible: true
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: streamComponent

        LiveStreamFixture {
            channels: 4
            rate: 1000
            frequencies: [50, 120, 200, 310]
        }
    }

    Component {
        id: recorderComponent
        RecorderWindow {}
    }

    Component {
        id: editorComponent
        ProjectEditorWindow {}
    }

    Component {
        id: builderComponent
        DiagnosticBuilderWindow {}
    }

    Component {
        id: runnerComponent
        DiagnosticRunnerWindow {}
    }

    Component {
        id: viewerComponent
        JsonViewerWindow {}
    }

    Component {
        id: pointSignalComponent
        PointSignalWindow {}
    }

    // The object settings window's peers: a metric sample that is asked for
    // and never answered, the fixture's records and point readings.
    QtObject {
        id: sampleAdapter
        property int requests: 0
        signal metricSampleReady(string requestId, var response)
        function requestMetricSample(targetNode, tag) {
            return "req" + (++requests)
        }
        function cancelMetricSampleRequest() {}
        function currentNode() { return projectSession.loaded && projectSession.bridge ? projectSession.bridge.node : null }
    }

    QtObject {
        id: settingsRecords
        property var availableTags: ["T1"]
        property var currentNode: null
        property string resultTag: "T1"
    }

    QtObject {
        id: settingsReadings
        function appearanceForKey(key) { return undefined }
        function metricUnit(metric, channelUnit) { return channelUnit }
    }

    MasterValuesAdapter {
        id: settingsMasterValues
    }

    Component {
        id: settingsComponent
        TrafficLightSettingsWindow {
            session: projectSession
            kvrdAdapter: sampleAdapter
            recordsController: settingsRecords
            masterValuesAdapter: settingsMasterValues
            pointMeasurements: settingsReadings
        }
    }

    // The bulk marker window's real peers over the session's bridge.
    Component {
        id: markerPeersComponent
        QtObject {
            readonly property KvrdAdapter adapter: KvrdAdapter {
                id: markerAdapter
                bridge: projectSession.bridge
            }
            readonly property ResultAdapter results: ResultAdapter {
                id: markerResults
            }
            readonly property MasterValuesAdapter masterValues: MasterValuesAdapter {
                id: markerMasterValues
                kvrdFallbackEnabled: false
            }
            readonly property RouteAdapter builder: RouteAdapter {
                id: markerBuilder
            }
            readonly property SelectionController selection: SelectionController {
                id: markerSelection
            }
            readonly property RouteTreeModel model: RouteTreeModel {
                id: markerModel
            }
            readonly property RouteController controller: RouteController {
                kvrdAdapter: markerAdapter
                routeAdapter: markerBuilder
                masterValuesAdapter: markerMasterValues
                selectionController: markerSelection
                model: markerModel
            }
            readonly property AnalysisController analysis: AnalysisController {
                resultAdapter: markerResults
                markerStore: projectSession
                selectedResultTag: "T1"
                bandModel: BandMarkersModel {}
                harmonicModel: HarmonicMarkersModel {}
            }
        }
    }

    Component {
        id: markersComponent
        MarkersWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        projectSession.recorder.disconnectDevice()
        projectSession.setRunnerRunning(false)
        if (projectSession.loaded)
            projectSession.closeProject()
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found !== null, name + " found")
        return found
    }

    // Maximised, then closed by `closeIt` while the window's data change;
    // the restored size arrives while it is hidden and the deferred deletes
    // of what closing removed run. Shown again afterwards.
    function maximiseAndClose(w, closeIt) {
        w.showMaximized()
        tryCompare(w, "visibility", Window.Maximized)
        verify(testTools.waitForFrame(w.contentItem))
        wait(200)
        closeIt()
        tryCompare(w, "visible", false)
        wait(300)
        w.showNormal()
        tryCompare(w, "visible", true)
        verify(testTools.waitForFrame(w.contentItem))
    }

    // A project made by the editor with a stream device fed by the simulator.
    function streamProject(stream, name) {
        const folder = TestFiles.folder + "/" + name
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", true)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        verify(recorder.configureRoute("empty", device, device), recorder.errorMessage)
        return device
    }

    function connect(device) {
        const recorder = projectSession.recorder
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
    }

    // Closing disconnects the device and takes the live cards away.
    function test_recorder_closed_maximised_while_receiving() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const device = streamProject(stream, "teardown-recorder")
        const recorder = projectSession.recorder
        for (let round = 0; round < 2; ++round) {
            const w = createTemporaryObject(recorderComponent, testCase, { controller: recorder })
            w.show()
            tryCompare(w, "visible", true)
            connect(device)
            tryVerify(() => part(w, "channelCount").text === "4 каналов", 20000)
            maximiseAndClose(w, () => w.close())
            verify(!recorder.connected)
            compare(part(w, "channelCount").text, "0 каналов")
            w.close()
            tryCompare(w, "visible", false)
        }
    }

    // Closing destroys the window; the device released as it closes takes
    // the channel boxes away before the window goes.
    function test_point_signal_window_closed_maximised_while_receiving() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const device = streamProject(stream, "teardown-point-signal")
        const recorder = projectSession.recorder
        for (let round = 0; round < 2; ++round) {
            const w = pointSignalComponent.createObject(testCase, { deviceUuid: device, port: 0,
                                                                    channelName: "Канал 1", caption: "Точка" })
            verify(w)
            w.closed.connect(() => recorder.disconnectDevice())
            w.present()
            tryCompare(w, "visible", true)
            connect(device)
            tryVerify(() => w.signalView.inputs.length === 1, 20000, "the channel box")
            verify(testTools.waitForFrame(w.contentItem))
            w.showMaximized()
            tryCompare(w, "visibility", Window.Maximized)
            verify(testTools.waitForFrame(w.contentItem))
            wait(200)
            w.close()
            wait(500)
            verify(!recorder.connected)
        }
    }

    // The editor locked while the recorder holds the device; released while
    // the editor is hidden, its notice and its forms change there.
    function test_editor_closed_maximised_while_the_recorder_holds_a_device() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const device = streamProject(stream, "teardown-editor")
        const w = createTemporaryObject(editorComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        tryCompare(part(w, "projectStructureWorkspace"), "ready", true)
        verify(testTools.waitForFrame(w.contentItem))
        mouseClick(part(w, "editorTabs").itemAt(1))
        tryCompare(part(w, "editorTabs"), "currentIndex", 1)
        tryVerify(() => findChild(w.contentItem, "pointRow0") !== null, 5000, "the point list")
        connect(device)
        tryVerify(() => part(w, "editLockNotice").visible, 5000)
        maximiseAndClose(w, () => {
            w.close()
            projectSession.recorder.disconnectDevice()
        })
        tryVerify(() => !part(w, "editLockNotice").visible, 5000)
        w.close()
        tryCompare(w, "visible", false)
    }

    // "Не сохранять" on closing empties the scheme: the canvas and the
    // properties lose their rows as the window goes.
    function test_builder_closed_maximised_discarding_its_scheme() {
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
        const w = createTemporaryObject(builderComponent, testCase, { projectLoaded: true, width: 1400 })
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        w.requestNewScheme("teardown")
        verify(w.schemeActive, w.statusMessage)
        tryCompare(w.builderWorkspace, "ready", true)
        for (const type of ["analogInput", "autoSpectrum", "rms", "diagnosticOutput"])
            w.addBlock(type)
        w.schemeCanvas.selectCard(1, false)
        tryCompare(w, "selectedBlockIndex", 1)
        verify(findChild(w.contentItem, "parameterNumber_frequency"), "the block's fields")
        maximiseAndClose(w, () => {
            w.close()
            const discard = findChild(w.contentItem, "closeDialogDiscard")
            tryVerify(() => discard && discard.visible, 5000, "the unsaved-changes question")
            mouseClick(discard)
        })
        verify(!w.schemeActive)
        w.close()
        tryCompare(w, "visible", false)
    }

    // A close during the batch is refused; the batch ends in the maximised
    // window and its completion panel goes with the close after it.
    function test_runner_closed_maximised_during_a_batch() {
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
        const source = DiagnosticScriptGenerator.generate("Схема A", [
            Schemes.input("in", 0, 1e-06, { title: "Вход" }),
            Schemes.level("r", "rms", "in", { time: 1, average: 1 }),
            Schemes.output("o", "A", "r", { title: "Вывод" })
        ], {}, "")
        const saved = projectSession.saveDiagnosticScript("teardown-A.js", source, true)
        verify(saved.success, JSON.stringify(saved))
        const runner = projectSession.diagnosticRunner
        const w = createTemporaryObject(runnerComponent, testCase, { runner: runner, session: projectSession })
        w.show()
        tryCompare(w, "visible", true)
        const row = name => {
            for (let i = 0; i < w.targetModel.count; ++i) {
                if (w.targetModel.get(i).name === name)
                    return i
            }
            return -1
        }
        tryVerify(() => row("P1") > 0, 5000, "the rows")
        w.toggleTarget(0, false)
        w.assignScript(row("P0"), "teardown-A.js")
        w.assignScript(row("P1"), "teardown-A.js")
        part(w, "tagField").text = "Teardown"
        mouseClick(part(w, "onlyNewCheckBox"))
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"batchFinished\" }", testCase)
        spy.target = runner
        maximiseAndClose(w, () => {
            mouseClick(part(w, "startButton"))
            w.close()
            if (runner.running)
                verify(w.visible, "no close while the batch runs")
            tryVerify(() => spy.count > 0, 60000, "the batch ends: " + part(w, "messageLine").text)
            tryCompare(part(w, "completionPanel"), "visible", true)
            w.close()
        })
        verify(!part(w, "completionPanel").visible)
        w.close()
        tryCompare(w, "visible", false)
    }

    // Closed while the metric sample it asked for is still awaited.
    function test_object_settings_closed_maximised_waiting_for_a_sample() {
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
        const nodes = projectSession.hierarchy
        const point = nodes.find(node => node.name === "P0")
        verify(point, "the fixture's point")
        verify(projectSession.selectNode(String(point.uuid)))
        const w = createTemporaryObject(settingsComponent, testCase)
        for (let tab = 0; tab < 3; ++tab) {
            w.openSettings(tab)
            tryCompare(w, "visible", true)
            verify(sampleAdapter.requests > 0, "a sample is awaited")
            maximiseAndClose(w, () => w.close())
            w.close()
            tryCompare(w, "visible", false)
        }
    }

    // A close during the run cancels it, and the window stays for the answer.
    function test_bulk_markers_closed_maximised_during_a_run() {
        const made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        verify(projectSession.selectNode(made.points.P0))
        const peers = createTemporaryObject(markerPeersComponent, testCase)
        peers.adapter.refresh()
        verify(peers.controller.refresh(peers.adapter.currentNode()))
        const w = createTemporaryObject(markersComponent, testCase, {
            routeModel: peers.model, kvrdAdapter: peers.adapter, resultAdapter: peers.results,
            analysisController: peers.analysis
        })
        w.openMarkers()
        tryCompare(w, "visible", true)
        // The run's steps wait: it is still running when the window closes.
        w.markerApplyTimerObject.interval = 1000000
        const key = peers.model.allRows.filter(row => row.name === "P1")[0].key
        w.setRowSelected(key, true, "harmonic")
        w.startMarkerApplication()
        verify(w.applyInProgress)
        maximiseAndClose(w, () => {
            w.close()
            tryVerify(() => !w.applyInProgress, 20000, "the run cancelled")
            w.close()
        })
        w.close()
        tryCompare(w, "visible", false)
    }

    // Closing destroys the viewer with its rows over 20 000 elements.
    function test_json_viewer_closed_maximised_over_a_large_document() {
        const big = []
        for (let i = 0; i < 20000; ++i)
            big.push({ n: i, name: "item " + i })
        const w = viewerComponent.createObject(null, { recordData: Records.withResult(JSON.stringify({ big: big })) })
        verify(w !== null)
        w.openRecord()
        tryCompare(w, "visible", true)
        w.toggleRow(w.rows[0])
        verify(w.rows.length > 20000)
        w.showMaximized()
        tryCompare(w, "visibility", Window.Maximized)
        verify(testTools.waitForFrame(w.contentItem))
        // The viewer destroys itself on the next turn; the restored size
        // and the deletes come after.
        w.close()
        wait(500)
    }
}
