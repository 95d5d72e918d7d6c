import QtQuick
import QtTest
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The live-stream fixture feeds a real recorder controller: the results
// fixture's stand, pointed at the simulator, connects through the stream
// driver (the only plug-in in this test's hw/) and receives both channels.
TestCase {
    id: testCase

    name: "LiveStreamFixture"

    RealProjectSession {
        id: session
    }

    Component {
        id: streamComponent

        LiveStreamFixture {
            channels: 2
            rate: 1000
            frequencies: [50, 120]
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        session.recorder.disconnectDevice()
    }

    function test_port_is_free_and_torn_down() {
        const stream = createTemporaryObject(streamComponent, testCase)
        compare(stream.running, false)
        compare(stream.identifier, "")
        verify(stream.start())
        verify(stream.port > 0)
        compare(stream.identifier, "127.0.0.1:" + stream.port + "::0")
        const other = createTemporaryObject(streamComponent, testCase)
        verify(other.start())
        verify(other.port !== stream.port)
        stream.stop()
        compare(stream.running, false)
        compare(stream.port, 0)
    }

    function test_frames_reach_the_recorder() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const made = session.openResultsFixture()
        verify(made.success, made.error)
        const device = made.deviceUuid.replace(/[{}]/g, "")
        const edited = session.editor.apply("device", device, { alias: "Stand", deviceName: "Rivulet",
                                                                   deviceId: stream.identifier })
        verify(edited.success, edited.error)

        const recorder = session.recorder
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        verify(stream.requestCount("/zevaziruConfig") > 0)
        tryVerify(() => recorder.liveChannels.length === 2, 20000)
        compare(recorder.connectionStatus, "Данные поступают. Каналов: 2, частота: 1000 Гц.")
        verify(recorder.disconnectDevice())
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
    }
}
