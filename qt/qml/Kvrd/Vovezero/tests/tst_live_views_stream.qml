import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// hw plug-ins: Rivulet

// The point signal view and the live spectrum view over the program's own
// session and recorder: a project made by the editor with a stream device fed
// by the simulator on 127.0.0.1 with a 1 kHz sine at 8 kHz. The point signal
// view draws the connected device's trace; once the spectrum of port 0 is
// asked for, the spectrum view's peak readout finds about 1 kHz.
TestCase {
    id: testCase
    name: "LiveViewsStream"
    when: windowShown
    visible: true
    width: 900
    height: 600

    readonly property string point: "cccccccc-0000-0000-0000-000000000001"

    // Shadows the root-context fake for the objects created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: streamComponent

        LiveStreamFixture {
            channels: 1
            rate: 8000
            frequencies: [1000]
        }
    }

    Component {
        id: signalComponent
        PointSignalView {
            width: 860
            height: 560
        }
    }

    Component {
        id: spectrumComponent
        LiveSpectrumView {
            width: 860
            height: 560
        }
    }

    Component {
        id: selectionComponent
        FakeLivePlotSelection {
            property string errorDevice: ""
            property string connectionError: ""
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        const recorder = projectSession.recorder
        recorder.setLiveSpectrumChannels("", [])
        recorder.disconnectDevice()
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
    }

    property var stream: null
    property string device: ""

    // One project with one stream device for both cases; each case connects it.
    function initTestCase() {
        stream = streamComponent.createObject(testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/live-views"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Live", false)
        verify(made.success, made.error)
        device = projectSession.recorder.addStreamDevice(stream.identifier)
        verify(device !== "", projectSession.recorder.errorMessage)
    }

    function connectedDevice() {
        const recorder = projectSession.recorder
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        return recorder.connectionDeviceUuid
    }

    function test_point_signal_view_traces() {
        const device = connectedDevice()
        const recorder = projectSession.recorder
        const view = createTemporaryObject(signalComponent, testCase, {
            controller: recorder, deviceUuid: device, caption: "Поток", hasChannels: true, assignedPorts: [0]
        })
        verify(view !== null)
        tryCompare(view, "deviceState", "receiving", 20000)
        compare(view.message, "")
        verify(view.inputs.length >= 1, "the device's channels are listed")
        tryVerify(() => view.oscilloscope.channels.length === 1 && view.oscilloscope.channels[0].valid === true,
                  20000, "a full frame: " + recorder.oscilloscopeStatus)
        compare(view.oscilloscope.channels[0].port, 0)
        verify(view.pauseButton !== null)
    }

    function test_live_spectrum_peak() {
        const device = connectedDevice()
        const recorder = projectSession.recorder
        const selection = createTemporaryObject(selectionComponent, testCase)
        const appearances = {}
        appearances[point] = { deviceUuid: device, deviceMobile: false, deviceAlias: "Поток", deviceName: "",
                               previewChannels: [{ index: 0, port: 0, unit: "", name: "" }] }
        selection.appearances = appearances
        const view = createTemporaryObject(spectrumComponent, testCase, { measurements: selection, recorder: recorder })
        verify(view !== null)
        view.openPoint(point)
        tryVerify(() => view.showingSpectrum && view.connected, 20000)
        compare(view.enabledPorts, [0])
        // What the explorer asks for the shown point.
        recorder.setLiveSpectrumChannels(view.deviceUuid, view.enabledPorts)
        tryVerify(() => {
            const peak = view.highestPeak(0)
            return peak !== null && Math.abs(peak.x - 1000) <= 20
        }, 20000, "peak near 1 kHz: " + JSON.stringify(view.highestPeak(0)))
        const readout = findChild(view, "peakFrequency0")
        verify(readout !== null)
        verify(/ Гц$/.test(readout.text), readout.text)
        verify(Math.abs(parseFloat(readout.text) - 1000) <= 20, readout.text)
        verify(view.oscilloscope.visible)
    }
}
