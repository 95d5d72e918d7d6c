import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// Live trends over the real session's trends database: the session's own
// loaded state, appends, history reads and error text, with only the recorder
// scripted (the recorder double stands in for a delivering device).
TestCase {
    id: testCase
    name: "LiveTrendsReal"
    width: 700
    height: 420
    visible: true
    when: windowShown

    RealProjectSession {
        id: realSession
    }
    // The session as the live trends see it: everything real but the recorder.
    QtObject {
        id: sessionView

        readonly property bool loaded: realSession.loaded
        readonly property string errorMessage: realSession.errorMessage
        readonly property FakeRecorderController recorder: FakeRecorderController {
            connectionState: "receiving"
            connectionDeviceUuid: "{d1}"
            mnemonicValues: ({ "2": { unit: "мм/с", rms: 1.25 } })
        }

        function appendTrendSamples(samples, timeMs) {
            return realSession.appendTrendSamples(samples, timeMs)
        }
        function liveTrendHistory(series, fromMs) {
            return realSession.liveTrendHistory(series, fromMs)
        }
    }
    QtObject {
        id: unitLabels
        function metricUnitLabel(key, unit) { return String(unit) }
    }
    Component {
        id: liveComponent
        LiveTrendController {
            session: sessionView
            measurements: unitLabels
            workspaceActive: true
            clock: () => testCase.clockMs
        }
    }
    Component {
        id: viewComponent
        TrendsWorkspaceView {
            width: 700
            height: 400
        }
    }

    property real clockMs: 0
    readonly property var row: ({ key: "{p1}", device: "{d1}", port: 2, label: "Насос", channel: "Y" })

    function init() {
        failOnWarning(/.?/)
    }

    function makeController() {
        const made = createTemporaryObject(liveComponent, testCase)
        made.sampleTimer.interval = 3600000
        return made
    }

    function trendsPath(projectPath) {
        return String(projectPath).replace(/\.[^./]*$/, "") + ".trends.sqlite"
    }

    function test_samples_stored_and_restored() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const t0 = Date.now()
        clockMs = t0
        const controller = makeController()
        controller.restore(made.path)
        controller.open(row, "rms", "мм/с", "СКЗ")
        const at = offset => {
            clockMs = t0 + offset
            controller.sample()
        }
        for (const offset of [1000, 2000, 3000])
            at(offset)
        sessionView.recorder.connectionState = "connected"
        at(4000)
        sessionView.recorder.connectionState = "receiving"
        at(5000)
        compare(controller.error, "")

        verify(TestFiles.read(trendsPath(made.path)).isFile)
        const history = realSession.liveTrendHistory(controller.current.key, 0)
        compare(history.map(point => point.x - t0), [0, 1000, 2000, 3000, 5000])
        compare(history.map(point => point.newSegment), [true, false, false, false, true])
        compare(history.map(point => point.y), [1.25, 1.25, 1.25, 1.25, 1.25])
        compare(realSession.liveTrendHistory(controller.current.key, t0 + 2500).length, 2)

        // A restarted controller restores the tab and reads the history back.
        const again = makeController()
        again.restore(made.path)
        compare(again.series.length, 1)
        compare(again.current.key, controller.current.key)
        verify(again.liveMode)
        compare(again.points.map(point => point.x - t0), [0, 1000, 2000, 3000, 5000])
    }

    function test_database_path_taken_by_a_folder() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(TestFiles.write(trendsPath(made.path) + "/blocker", ""))
        clockMs = Date.now()
        const controller = makeController()
        controller.restore(made.path)
        controller.open(row, "rms", "мм/с", "СКЗ")
        verify(controller.error !== "")
        compare(controller.error, realSession.errorMessage)
        verify(controller.error.indexOf("Не удалось открыть историю трендов") === 0, controller.error)

        const view = createTemporaryObject(viewComponent, testCase, { liveController: controller })
        const trend = findChild(view, "liveTrendLoader").item
        verify(trend)
        const message = findChild(trend, "liveTrendMessage")
        verify(message.visible)
        compare(message.text, controller.error)
    }
}
