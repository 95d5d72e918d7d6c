import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The operator workspace and the measurement settings dialog over the
// program's own session and recorder: a project made by the editor, a stream
// device added by its address in the dialog and connected, the live page
// filled by the simulator's sines, a point created in the quick settings and a
// 2 s record saved under records/{point}/; then the lock while the diagnostic
// runner runs.
TestCase {
    id: testCase
    name: "OperatorWorkspaceStream"
    when: windowShown
    visible: true
    width: 1000
    height: 860

    // Shadows the root-context fake for the objects created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: streamComponent

        LiveStreamFixture {
            channels: 2
            rate: 1000
            frequencies: [50, 120]
        }
    }

    Component {
        id: workspaceComponent
        OperatorWorkspace {
            width: 960
            height: 820
        }
    }

    Component {
        id: dialogComponent
        MeasurementSettingsDialog {}
    }

    property var workspace: null
    property var dialog: null

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        projectSession.setRunnerRunning(false)
        if (dialog)
            dialog.destroy()
        if (workspace)
            workspace.destroy()
        dialog = null
        workspace = null
        projectSession.recorder.disconnectDevice()
        tryVerify(() => !projectSession.recorder.connected && !projectSession.recorder.connecting, 20000)
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found !== null, name + " found")
        return found
    }

    function dialogPart(name) {
        const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
        verify(found !== null, name + " found")
        return found
    }

    function type(input, text) {
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of text)
            keyClick(ch)
    }

    function cards() {
        const found = []
        const grid = workspace.liveView.compactGrid
        for (let i = 0; i < grid.children.length; ++i) {
            const row = grid.children[i]
            for (let k = 0; k < row.children.length; ++k) {
                if (row.children[k].objectName === "liveChannelCard")
                    found.push(row.children[k])
            }
        }
        return found
    }

    function test_connect_and_record() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/workspace-stream"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Walk", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder

        // A new stream device by its address, connected from the dialog.
        dialog = createTemporaryObject(dialogComponent, testCase, { session: projectSession })
        dialog.open()
        tryVerify(() => dialog.opened)
        dialog.sourcePicker.currentIndex = 1
        dialog.sourcePicker.activated(1)
        verify(dialog.newStream)
        dialog.identifierField.text = stream.identifier
        compare(dialog.configurationError, "")
        const connect = dialogPart("connectButton")
        verify(connect.enabled, "driver: " + JSON.stringify(dialog.selectedDriver))
        mouseClick(connect)
        tryVerify(() => !dialog.visible)
        compare(dialog.errorText, "")
        verify(recorder.devices.length === 1)
        tryVerify(() => recorder.connecting || recorder.connected, 20000)

        workspace = createTemporaryObject(workspaceComponent, testCase, { controller: recorder })
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        compare(part(workspace, "operatorConnectButton").text, "Отключить")
        tryVerify(() => cards().length === 2, 20000, "cards: " + workspace.liveView.channelCount)
        for (const card of cards()) {
            const value = part(card, "liveChannelRms")
            tryVerify(() => value.text !== "–" && Math.abs(Number(value.text) - Math.SQRT1_2) < 1.5e-4, 20000,
                      "rms " + value.text)
        }

        // The channels, once the stream reports them online.
        mouseClick(part(workspace, "operatorChannelsButton"))
        compare(workspace.viewMode, "channels")
        tryVerify(() => recorder.availableChannels.length === 2
                  && recorder.availableChannels.every(entry => entry.available === true), 20000)
        mouseClick(part(workspace, "operatorSelectAllButton"))
        tryCompare(recorder, "selectedChannelCount", 2)
        compare(part(workspace, "operatorChannelsButton").text, "Каналы (2)")

        // No point: the record button opens the quick settings, which create one.
        const record = part(workspace, "operatorRecordButton")
        tryVerify(() => record.enabled)
        mouseClick(record)
        verify(workspace.quickSettingsVisible)
        const settings = workspace.quickSettings
        type(settings.pointNameField, "P1")
        mouseClick(part(settings, "createPointButton"))
        tryCompare(recorder, "currentIndex", 0)
        compare(String(recorder.currentPoint.name), "P1")
        settings.durationModePicker.currentIndex = 1
        type(settings.durationBox.contentItem, "2")
        mouseClick(record)
        verify(!workspace.quickSettingsVisible)
        tryVerify(() => recorder.recording, 20000, "recording: " + recorder.status)
        compare(record.text, "■ Стоп")
        compare(recorder.measurementPreferences.durationSeconds, 2)
        tryVerify(() => !recorder.recording, 30000, "saved: " + recorder.status)

        const path = String(recorder.recordPath)
        const pointUuid = String(recorder.currentPoint.uuid).replace(/[{}]/g, "")
        const folderOfPoint = path.substring(0, path.lastIndexOf("/"))
        compare(folderOfPoint.replace(/[{}]/g, ""), folder + "/Walk/records/" + pointUuid)
        verify(/\.wav$/i.test(path), path)
        verify(TestFiles.read(path).isFile, path)
        const last = part(workspace, "operatorLastRecord")
        tryVerify(() => last.visible)
        compare(last.text, "Запись точки «P1» сохранена.")

        // A running diagnostic batch locks the dialog and the settings tab;
        // the controller itself refuses a connect.
        verify(recorder.disconnectDevice())
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
        projectSession.setRunnerRunning(true)
        dialog.open()
        tryVerify(() => dialog.opened)
        verify(dialog.locked)
        verify(!dialogPart("applyButton").enabled)
        verify(!dialogPart("connectButton").enabled)
        verify(!part(workspace, "operatorSettingsButton").enabled)
        verify(!recorder.connectDevice(dialog.selectedUuid))
        dialog.close()
        tryVerify(() => !dialog.visible)
    }
}
