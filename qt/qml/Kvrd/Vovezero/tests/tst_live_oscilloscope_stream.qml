import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The live oscilloscope over the program's own session and recorder: a
// project made by the editor with a stream device fed by the simulator on
// 127.0.0.1 with sines of amplitude 1. Every trace keeps within its budget
// of 600 points, an RMS row reads amplitude / √2, and the status line follows
// the trigger option.
TestCase {
    id: testCase
    name: "LiveOscilloscopeStream"
    when: windowShown
    visible: true
    width: 900
    height: 760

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
        id: scopeComponent
        LiveOscilloscope {
            width: 860
            height: 720
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        projectSession.recorder.disconnectDevice()
    }

    function plotsOf(scope) {
        scope.plots.forceLayout()
        const found = []
        for (let i = 0; i < scope.plots.count; ++i) {
            const item = scope.plots.itemAtIndex(i)
            if (item)
                found.push(item)
        }
        return found
    }

    function childrenNamed(root, name) {
        let found = []
        const children = root.children || []
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === name)
                found.push(children[i])
            found = found.concat(childrenNamed(children[i], name))
        }
        return found
    }

    function test_live_frames() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/scope-stream"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Live", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)

        const scope = createTemporaryObject(scopeComponent, testCase, { controller: recorder, stateKey: device })
        verify(scope !== null)
        tryVerify(() => scope.channels.length === 2 && scope.channels.every(c => c.valid === true), 20000,
                  "full frames: " + recorder.oscilloscopeStatus)
        tryVerify(() => plotsOf(scope).length === 2)
        for (const plot of plotsOf(scope)) {
            tryVerify(() => plot.points.length >= 2, 5000)
            verify(plot.points.length <= 600, "primary points " + plot.points.length)
            compare(plot.fixedRenderedPointBudget, 600)
            for (const trace of childrenNamed(plot, "trace")) {
                verify(trace.points.length <= 600)
                compare(trace.pointBudget, 600)
            }
        }

        // RMS of a sine of amplitude 1 over the whole window.
        scope.addMeasurement()
        const port = scope.measurements[0].port
        compare(port, scope.channels[0].port)
        tryVerify(() => {
            const text = scope.measurementValue(scope.measurements[0])
            return text !== "–" && Math.abs(parseFloat(text) - Math.SQRT1_2) < 2e-3
        }, 10000, "rms row: " + scope.measurementValue(scope.measurements[0]))

        // The trigger option and the status line.
        verify(scope.setOption("trigger", true))
        compare(recorder.oscilloscopeOptions.trigger, true)
        compare(recorder.oscilloscopeStatus, "Ожидание триггера")
        const status = findChild(scope, "statusLine")
        compare(status.text, "Ожидание триггера")
        tryCompare(status, "text", "Триггер: захват получен", 20000)
        verify(scope.setOption("trigger", false))
        compare(status.text, "Накопление временного окна")
        tryCompare(status, "text", "", 20000)
        verify(!status.visible)
        // A refused window leaves the option alone.
        verify(!scope.setOption("windowSeconds", 200))
        compare(scope.windowSeconds, 1)

        verify(recorder.disconnectDevice())
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
    }
}
