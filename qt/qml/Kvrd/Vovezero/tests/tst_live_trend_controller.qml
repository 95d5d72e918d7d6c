import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The live trend controller over the session double's in-memory trends
// table and its recorder double, with an injected clock. The 250 ms timer is
// slowed down to an hour so that only the test's own sample() calls run.
TestCase {
    id: testCase
    name: "LiveTrendController"

    Component {
        id: sessionComponent
        FakeProjectSession {}
    }
    Component {
        id: measurementsComponent

        QtObject {
            function metricUnitLabel(key, unit) {
                if (key === "frequency")
                    return "Гц"
                return unit === undefined || unit === null || unit === "" ? "ед. не заданы" : String(unit)
            }
        }
    }
    Component {
        id: controllerComponent

        LiveTrendController {
            clock: () => testCase.clockMs
        }
    }

    property real clockMs: 1700000000000
    property var session: null
    property var controller: null
    readonly property real t0: 1700000000000
    readonly property var row3: ({ key: "{p1}", device: "{d1}", port: 3, label: "Подшипник", channel: "X" })

    function init() {
        failOnWarning(/.?/)
        clockMs = t0
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true })
        session.recorder.connectionState = "receiving"
        session.recorder.connectionDeviceUuid = "{d1}"
        session.recorder.mnemonicValues = { "3": { unit: "мм/с", rms: 1.5, frequency: 50 },
                                            "4": { unit: "мм/с", rms: 2.5 } }
        controller = makeController()
    }

    function makeController() {
        const made = createTemporaryObject(controllerComponent, testCase, {
            session: session, measurements: createTemporaryObject(measurementsComponent, testCase),
            workspaceActive: true })
        made.sampleTimer.interval = 3600000
        return made
    }

    function at(offset) {
        clockMs = t0 + offset
        controller.sample()
    }

    function stored(series) {
        return session.trendRows.filter(row => series === undefined || row.series === series)
    }

    function times(series) {
        return stored(series).map(row => row.timeMs - t0)
    }

    function segments(series) {
        return stored(series).map(row => row.newSegment)
    }

    function test_open() {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        compare(controller.series.length, 1)
        const item = controller.current
        compare(item.key, "[\"{p1}\",\"{d1}\",3,\"rms\",\"мм/с\"]")
        compare(item.title, "Подшипник · X · СКЗ")
        compare([item.point, item.device, item.port, item.metric, item.unit], ["{p1}", "{d1}", 3, "rms", "мм/с"])
        compare(item.metrics, ["rms"])
        compare([item.step, item.recording], [1, true])
        verify(controller.liveMode)
        // Opening samples at once.
        compare(times(), [0])

        // The same metric again selects the series and keeps its step.
        controller.setStep(5)
        controller.open(row3, "rms", "мм/с", "СКЗ")
        compare(controller.series.length, 1)
        compare(controller.current.step, 5)
    }

    function test_open_another_series_data() {
        return [
            { tag: "another port", row: { port: 4 }, metric: "rms", unit: "мм/с" },
            { tag: "another device", row: { device: "{d2}" }, metric: "rms", unit: "мм/с" },
            { tag: "another point", row: { key: "{p2}" }, metric: "rms", unit: "мм/с" },
            { tag: "another unit", row: {}, metric: "rms", unit: "м/с²" },
            { tag: "another metric", row: {}, metric: "frequency", unit: "Гц" }
        ]
    }

    function test_open_another_series(data) {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        const row = Object.assign({}, row3, data.row)
        controller.open(row, data.metric, data.unit, "Другое")
        compare(controller.series.length, 2)
        compare(controller.currentIndex, 1)
        verify(controller.series[0].key !== controller.series[1].key)
    }

    // A 5 s grid: each sample at the first pass at or after its due time; a
    // late pass keeps the grid, a pass a whole step late restarts it.
    function test_sampling_grid() {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        // A new step starts a new grid and a new segment at the next pass.
        controller.setStep(5)
        for (const offset of [0, 250, 500, 5000, 5250, 10000, 10400, 15250, 20000, 26000, 30999, 31100])
            at(offset)
        compare(times(), [0, 250, 5250, 10400, 15250, 26000, 31100])
        compare(segments(), [true, true, false, false, false, true, false])
        compare(controller.current.nextDue - t0, 36000)
    }

    function test_shared_time() {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        controller.open(Object.assign({}, row3, { port: 4 }), "rms", "мм/с", "СКЗ")
        session.calls = []
        at(1000)
        const appends = session.callsOf("appendTrendSamples")
        compare(appends.length, 1)
        compare(appends[0].args[0].length, 2)
        compare(appends[0].args[1], t0 + 1000)
        compare(stored().slice(-2).map(row => row.timeMs), [t0 + 1000, t0 + 1000])
    }

    function test_new_segments_data() {
        // `disturb` changes the recorder for the pass at 1000 ms, which then
        // stores nothing; the pass at 2000 ms, restored, starts a new segment.
        return [
            { tag: "connection pause", disturb: recorder => { recorder.connectionState = "connected" } },
            { tag: "another device", disturb: recorder => { recorder.connectionDeviceUuid = "{d2}" } },
            { tag: "missing value", disturb: recorder => { recorder.mnemonicValues = { "3": { unit: "мм/с" } } } },
            { tag: "missing channel", disturb: recorder => { recorder.mnemonicValues = {} } },
            { tag: "not finite", disturb: recorder => {
                recorder.mnemonicValues = { "3": { unit: "мм/с", rms: Infinity } } } },
            { tag: "a text value", disturb: recorder => {
                recorder.mnemonicValues = { "3": { unit: "мм/с", rms: "1.5" } } } },
            { tag: "changed unit", disturb: recorder => {
                recorder.mnemonicValues = { "3": { unit: "м/с²", rms: 1.5 } } } }
        ]
    }

    function test_new_segments(data) {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        const recorder = session.recorder
        const saved = { state: recorder.connectionState, device: recorder.connectionDeviceUuid,
                        values: recorder.mnemonicValues }
        data.disturb(recorder)
        at(1000)
        compare(times(), [0])
        recorder.connectionState = saved.state
        recorder.connectionDeviceUuid = saved.device
        recorder.mnemonicValues = saved.values
        at(2000)
        at(3000)
        compare(times(), [0, 2000, 3000])
        compare(segments(), [true, true, false])
    }

    function test_gap_beyond_step_data() {
        return [{ tag: "2500 ms: same segment", gap: 2500, newSegment: false },
                { tag: "2501 ms: new segment", gap: 2501, newSegment: true }]
    }

    function test_gap_beyond_step(data) {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        at(data.gap)
        compare(segments(), [true, data.newSegment])
    }

    function test_nothing_stored_data() {
        return [{ tag: "workspace inactive", inactive: true }, { tag: "no project loaded", unloaded: true },
                { tag: "recording stopped", stopped: true }]
    }

    function test_nothing_stored(data) {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        if (data.inactive)
            controller.workspaceActive = false
        if (data.unloaded)
            session.loaded = false
        if (data.stopped)
            controller.setRecording(false)
        at(5000)
        compare(times(), [0])
        if (data.inactive)
            verify(!controller.sampleTimer.running)
    }

    function test_recording_resumes_with_a_new_segment() {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        at(1000)
        controller.setRecording(false)
        compare(controller.current.recording, false)
        clockMs = t0 + 1500
        controller.setRecording(true)
        compare(times(), [0, 1000, 1500])
        compare(segments(), [true, false, true])
    }

    // The window grows in memory and is trimmed at the next pass; the history
    // is read only on opening, selecting and a changed window.
    function test_window() {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        compare(session.callsOf("liveTrendHistory").length, 1)
        for (let s = 1; s <= 70; ++s)
            at(s * 1000)
        compare(session.callsOf("liveTrendHistory").length, 1)
        compare(controller.now, t0 + 70000)
        const xs = controller.points.map(point => point.x - t0)
        compare(xs[0], 10000)
        compare(xs[xs.length - 1], 70000)
        compare(xs.length, 61)

        // Without new points `now` still moves, once a second at least.
        controller.setRecording(false)
        at(70500)
        compare(controller.now, t0 + 70000)
        at(71000)
        compare(controller.now, t0 + 71000)
        // The oldest point left the window: trimmed without a read.
        compare(controller.points[0].x - t0, 11000)

        controller.periodMinutes = 2
        compare(session.callsOf("liveTrendHistory").length, 2)
        compare(controller.points.length, 71)
        compare(controller.points[0].newSegment, true)
    }

    function test_append_failure() {
        session.trendAppendError = "База трендов недоступна"
        controller.open(row3, "rms", "мм/с", "СКЗ")
        compare(controller.error, "База трендов недоступна")
        compare(times(), [])
        compare(controller.current.last, 0)
        // Retried on the next pass; success clears the error.
        at(250)
        compare(session.callsOf("appendTrendSamples").length, 2)
        session.trendAppendError = ""
        at(500)
        compare(controller.error, "")
        compare(times(), [500])
        compare(segments(), [true])
    }

    function test_history_failure() {
        session.trendRows = [{ series: "[\"{p1}\",\"{d1}\",3,\"rms\",\"мм/с\"]", timeMs: t0 - 1000, value: 1,
                               newSegment: true }]
        session.trendHistoryError = "Не удалось прочитать тренды"
        session.recorder.connectionState = "disconnected"
        controller.open(row3, "rms", "мм/с", "СКЗ")
        compare(controller.points, [])
        session.trendHistoryError = ""
        controller.reload()
        compare(controller.points.length, 1)
    }

    function stateOf(path) {
        return controller.preferences.value(encodeURIComponent(path), "")
    }

    function store(path, value) {
        controller.preferences.setValue(encodeURIComponent(path), typeof value === "string" ? value
                                                                                            : JSON.stringify(value))
    }

    function tab(extra) {
        return Object.assign({ point: "{p1}", device: "{d1}", port: 3, metric: "rms", unit: "мм/с",
                               title: "Подшипник · X · СКЗ", step: 5, recording: true }, extra)
    }

    function test_restore_checks_data() {
        return [
            { tag: "clamps and drops", path: "/data/насос 1.kvrd",
              state: { tabs: [tab({ step: 0.4 }), tab({ port: "3", metric: "peak" }), tab({ port: 4, step: 2.5 }),
                              tab({ metric: "crest", step: 5000, recording: "true" }), tab({ title: "" }),
                              tab({ unit: null, metric: "x" }), tab({ port: -1 }), tab({ port: 1.5 }), "tab"],
                       selected: "nothing", liveMode: true, periodMinutes: 5000 },
              steps: [1, 3, 3600], ports: [3, 4, 3], recording: [true, true, false], currentIndex: 0, liveMode: true,
              periodMinutes: 1440 },
            { tag: "selected tab", path: "/p/selected",
              state: { tabs: [tab(), tab({ port: 4 })], selected: "[\"{p1}\",\"{d1}\",4,\"rms\",\"мм/с\"]",
                       liveMode: false, periodMinutes: 0 },
              steps: [5, 5], ports: [3, 4], recording: [true, true], currentIndex: 1, liveMode: false,
              periodMinutes: 1 },
            { tag: "no valid tab", path: "/p/none", state: { tabs: [tab({ device: "" })], liveMode: true,
                                                             periodMinutes: 30 },
              steps: [], ports: [], recording: [], currentIndex: -1, liveMode: false, periodMinutes: 30 },
            { tag: "not JSON", path: "/p/text", state: "{tabs: [", steps: [], ports: [], recording: [],
              currentIndex: -1, liveMode: false, periodMinutes: 1 },
            { tag: "tabs not a list", path: "/p/object", state: { tabs: { 0: tab() }, periodMinutes: 9 },
              steps: [], ports: [], recording: [], currentIndex: -1, liveMode: false, periodMinutes: 1 }
        ]
    }

    function test_restore_checks(data) {
        controller.open(row3, "rms", "мм/с", "СКЗ")
        store(data.path, data.state)
        const written = stateOf(data.path)
        controller.restore(data.path)
        compare(controller.series.map(item => item.step), data.steps)
        compare(controller.series.map(item => item.port), data.ports)
        compare(controller.series.map(item => item.recording), data.recording)
        compare(controller.currentIndex, data.currentIndex)
        compare(controller.liveMode, data.liveMode)
        compare(controller.periodMinutes, data.periodMinutes)
        compare(controller.projectKey, encodeURIComponent(data.path))
        for (const item of controller.series) {
            compare([item.last, item.nextDue, item.newSegment], [0, 0, true])
            compare(item.key, JSON.stringify([item.point, item.device, item.port, item.metric, item.unit]))
        }
        // Restoring writes nothing back.
        compare(stateOf(data.path), written)
    }

    function test_state_written_on_every_change() {
        const path = "/data/Цех 5/насос.kvrd"
        controller.restore(path)
        compare(controller.projectKey, "%2Fdata%2F%D0%A6%D0%B5%D1%85%205%2F%D0%BD%D0%B0%D1%81%D0%BE%D1%81.kvrd")
        compare(stateOf(path), "")
        controller.open(row3, "rms", "мм/с", "СКЗ")
        controller.setStep(5)
        controller.periodMinutes = 15
        compare(stateOf(path), "{\"tabs\":[{\"point\":\"{p1}\",\"device\":\"{d1}\",\"port\":3,\"metric\":\"rms\","
                + "\"unit\":\"мм/с\",\"title\":\"Подшипник · X · СКЗ\",\"step\":5,\"recording\":true}],"
                + "\"selected\":\"[\\\"{p1}\\\",\\\"{d1}\\\",3,\\\"rms\\\",\\\"мм/с\\\"]\",\"liveMode\":true,"
                + "\"periodMinutes\":15}")
        controller.liveMode = false
        verify(stateOf(path).indexOf("\"liveMode\":false") > 0)

        // A second controller restores the tabs.
        const again = makeController()
        again.restore(path)
        compare(again.series.length, 1)
        compare(again.current.title, "Подшипник · X · СКЗ")
        compare(again.current.step, 5)
        compare(again.periodMinutes, 15)
        verify(!again.liveMode)
    }

    // After a project with a path, a restore without one writes nowhere.
    function test_empty_path_disables_saving() {
        controller.restore("/p/before")
        controller.restore("")
        compare(controller.projectKey, "")
        controller.open(row3, "rms", "мм/с", "СКЗ")
        controller.setStep(7)
        compare(stateOf("/p/before"), "")
    }

    function test_without_current() {
        controller.setStep(5)
        controller.setRecording(true)
        controller.reload()
        compare(controller.series, [])
        compare(controller.points, [])
        compare(session.callsOf("appendTrendSamples"), [])
    }
}
