import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The record signal and spectrum windows over an adapter double that answers
// by id: opening, stored spectra, one request each, suspension with the
// workspace, foreign replies, a second requester's immediate failure, the
// detached comparison hand-back, titles and closing; the spectrum window over
// the real session's preview; the point oscilloscope window; and the look of
// all three.
TestCase {
    id: testCase

    name: "RecordWindows"
    when: windowShown

    Component {
        id: adapterComponent
        FakeKvrdAdapter {}
    }

    Component {
        id: signalWindowComponent
        RecordSignalWindow {}
    }

    Component {
        id: spectrumWindowComponent
        RecordSpectrumWindow {}
    }

    Component {
        id: pointWindowComponent
        PointSignalWindow {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // The owner of a detached comparison spectrum: logs the hand-back calls.
    Component {
        id: ownerComponent
        QtObject {
            property var calls: []
            function replaceMarkerStateForRecordKey(key, state) {
                calls = calls.concat([{ name: "replaceMarkerStateForRecordKey", args: [key,
                                                                                      JSON.parse(JSON.stringify(state))] }])
                return true
            }
            function restoreDetachedComparisonSpectrum(key) {
                calls = calls.concat([{ name: "restoreDetachedComparisonSpectrum", args: [key] }])
                return true
            }
        }
    }

    Component {
        id: controllerComponent
        AnalysisController {}
    }

    // Destroyed windows leave this null.
    QtObject {
        id: holder
        property var window: null
    }

    function init() {
        // The offscreen platform cannot raise a window, and its render loop
        // reports stopping an animation driver it never started when a window
        // with a legend-hosting chart goes right after it showed; every other
        // warning fails.
        failOnWarning(/^(?!This plugin does not support raise\(\)$|QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        projectSession.reset()
        projectSession.resetServices()
        projectSession.resetMarkers()
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function spectrumPoints(count) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: 10 + i * 2, y: 1 + Math.sin(i / 3) })
        return points
    }

    function makeRecord(extra) {
        return Object.assign({ key: "r1", pointName: "Насос", recordTime: "01.02.2026 10:00", tag: "T1",
                               rawResult: { uuid: "u1" }, spectrumPoints: [], spectrumMinimumFrequency: 5,
                               spectrumMaximumFrequency: 400 }, extra || {})
    }

    // A window of `kind` ("signal" or "spectrum") over a new adapter double.
    function openWindow(kind, properties, open) {
        const adapter = createTemporaryObject(adapterComponent, testCase)
        const component = kind === "signal" ? signalWindowComponent : spectrumWindowComponent
        const window = createTemporaryObject(component, testCase, Object.assign({ kvrdAdapter: adapter,
                                                                                  recordData: makeRecord() },
                                                                                properties || {}))
        if (open !== false) {
            window.openRecord()
            tryCompare(window, "visible", true)
            tryVerify(() => window.localAnalysis.selectedRecord !== null)
        }
        return { adapter: adapter, window: window }
    }

    function loadingOf(window, kind) {
        return kind === "signal" ? window.localAnalysis.signalLoading : window.localAnalysis.spectrumLoading
    }

    function errorOf(window, kind) {
        return kind === "signal" ? window.localAnalysis.signalError : window.localAnalysis.spectrumError
    }

    function test_open_without_record_data() {
        return [{ tag: "signal", kind: "signal" }, { tag: "spectrum", kind: "spectrum" }]
    }

    function test_open_without_record(data) {
        const set = openWindow(data.kind, { recordData: null }, false)
        set.window.openRecord()
        wait(20)
        verify(!set.window.visible)
        compare(set.adapter.requests.length, 0)
        compare(set.window.localAnalysis.selectedRecord, null)
    }

    // The signal window asks for the whole recording of channel 0 and shows
    // its reply; the window carries no transient parent.
    function test_signal_window_loads_channel_zero() {
        const set = openWindow("signal")
        const request = set.adapter.lastRequest("signal")
        compare([request.pointLimit, request.startSample, isNaN(request.sampleCount), request.mode,
                 request.channelIndex], [2048, 0, true, "auto", undefined])
        verify(request.result === set.window.recordData.rawResult)
        compare(set.window.transientParent, null)
        verify(set.window.localAnalysis.signalLoading)
        compare(set.window.activeRequestId, request.requestId)
        const view = set.window.signalsView
        verify(view.analysisController === set.window.localAnalysis)
        verify(!view.lockButtonVisible)
        verify(view.kvrdAdapter === set.adapter)
        set.adapter.answer(request.requestId, [{ x: 0, y: 1 }, { x: 1, y: 2 }, { x: 2, y: 0 }],
                           { sampleRate: 1000, totalSamples: 2000, duration: 2, channelCount: 1 })
        compare(set.window.activeRequestId, null)
        compare(set.window.localAnalysis.signalPoints.length, 3)
        compare(view.points.length, 3)
        verify(!set.window.localAnalysis.signalLoading)
        // The view's lock toggle locks the window.
        view.lockToggled(true)
        verify(set.window.locked)
        verify(view.locked)
    }

    function test_stored_spectrum_data() {
        return [
            { tag: "two points", points: 2, requested: false },
            { tag: "many points", points: 40, requested: true, stored: 40 },
            { tag: "one point", points: 1, requested: true },
            { tag: "none", points: 0, requested: true }
        ]
    }

    function test_stored_spectrum(data) {
        const stored = data.points === 40 ? spectrumPoints(40) : spectrumPoints(data.points)
        const set = openWindow("spectrum", { recordData: makeRecord({ spectrumPoints: stored }) })
        const requests = set.adapter.requestsOf("spectrum")
        if (data.points >= 2) {
            compare(requests.length, 0)
            compare(set.window.localAnalysis.spectrumPoints.length, data.points)
            verify(!set.window.localAnalysis.spectrumLoading)
            compare(set.window.spectrumChart.points.length, data.points)
            return
        }
        compare(requests.length, 1)
        compare([requests[0].minimumFrequency, requests[0].maximumFrequency, requests[0].pointLimit],
                [5, 400, set.window.localAnalysis.spectrumPointBudget])
        verify(set.window.localAnalysis.spectrumLoading)
        set.adapter.answer(requests[0].requestId, spectrumPoints(30), { minimumFrequency: 5, maximumFrequency: 400 })
        compare(set.window.localAnalysis.spectrumPoints.length, 30)
        verify(!set.window.localAnalysis.spectrumLoading)
    }

    function test_workspace_suspension_data() {
        return [{ tag: "signal", kind: "signal" }, { tag: "spectrum", kind: "spectrum" }]
    }

    // Deactivating while loading cancels; reactivating requests the same
    // range once. A window opened while inactive loads when it turns active.
    function test_workspace_suspension(data) {
        const set = openWindow(data.kind)
        const first = set.adapter.lastRequest(data.kind)
        set.window.workspaceActive = false
        compare(set.adapter.cancelled.map(entry => entry.requestId), [first.requestId])
        compare(set.window.activeRequestId, null)
        verify(!loadingOf(set.window, data.kind))
        verify(set.window.pendingPreview !== null)
        set.window.workspaceActive = true
        tryVerify(() => set.adapter.requestsOf(data.kind).length === 2)
        wait(20)
        compare(set.adapter.requestsOf(data.kind).length, 2)
        const again = set.adapter.lastRequest(data.kind)
        const fields = data.kind === "signal" ? ["pointLimit", "startSample", "channelIndex"]
                                              : ["pointLimit", "minimumFrequency", "maximumFrequency"]
        compare(fields.map(name => again[name]), fields.map(name => first[name]))
        compare(set.window.pendingPreview, null)
        compare(set.window.activeRequestId, again.requestId)

        const late = openWindow(data.kind, { workspaceActive: false }, false)
        late.window.openRecord()
        tryCompare(late.window, "visible", true)
        wait(20)
        compare(late.adapter.requests.length, 0)
        compare(late.window.localAnalysis.selectedRecord, null)
        late.window.workspaceActive = true
        tryVerify(() => late.adapter.requestsOf(data.kind).length === 1)
    }

    function test_foreign_replies_data() {
        return [
            { tag: "signal", kind: "signal", other: "spectrum" },
            { tag: "spectrum", kind: "spectrum", other: "signal" }
        ]
    }

    // Another window's id and the other kind change nothing; the mend: a
    // second requester's immediate failure leaves this window loading, and
    // its own reply still arrives.
    function test_foreign_replies(data) {
        const set = openWindow(data.kind)
        const own = set.window.activeRequestId
        const points = data.kind === "signal" ? [{ x: 0, y: 0 }, { x: 1, y: 1 }] : spectrumPoints(10)
        if (data.kind === "signal")
            set.adapter.signalPreviewLoaded("signal-99", null, points, {})
        else
            set.adapter.spectrumPreviewLoaded("spectrum-99", null, points, {})
        set.adapter.previewFailed(data.kind, "other-1", "foreign failure")
        set.adapter.previewFailed(data.other, own, "other kind")
        compare(set.window.activeRequestId, own)
        verify(loadingOf(set.window, data.kind))
        compare(errorOf(set.window, data.kind), "")

        set.adapter.refusal = "Метод недоступен"
        if (data.kind === "signal")
            compare(set.adapter.requestSignalPreview({ uuid: "x" }, 2048, 0, NaN, "auto", 2), null)
        else
            compare(set.adapter.requestSpectrumPreview({ uuid: "x" }, 4096, 100, 0), null)
        compare(set.window.activeRequestId, own, "another requester's immediate failure")
        verify(loadingOf(set.window, data.kind))
        compare(errorOf(set.window, data.kind), "")
        set.adapter.refusal = ""
        set.adapter.answer(own, points, {})
        compare(set.window.activeRequestId, null)
        verify(!loadingOf(set.window, data.kind))
        compare(errorOf(set.window, data.kind), "")

        // This window's own immediate failure is taken.
        set.adapter.refusal = "Метод недоступен"
        const failures = createTemporaryObject(spyComponent, testCase, { target: set.adapter,
                                                                         signalName: "previewFailed" })
        if (data.kind === "signal")
            verify(!set.window.requestSignal(0, NaN, 2048))
        else
            verify(!set.window.requestSpectrum(0, 100, 4096))
        compare(failures.count, 1)
        compare(errorOf(set.window, data.kind), "Метод недоступен")
        verify(!loadingOf(set.window, data.kind))
    }

    function test_failures_and_retry_data() {
        return [{ tag: "signal", kind: "signal" }, { tag: "spectrum", kind: "spectrum" }]
    }

    function test_failures_and_retry(data) {
        const set = openWindow(data.kind)
        set.adapter.fail(set.window.activeRequestId, "Сервис недоступен")
        compare(errorOf(set.window, data.kind), "Сервис недоступен")
        compare(set.window.activeRequestId, null)
        const chart = data.kind === "signal" ? set.window.signalsView : set.window.spectrumChart
        chart.retryRequested()
        compare(set.adapter.requestsOf(data.kind).length, 2)
        verify(loadingOf(set.window, data.kind))
        compare(errorOf(set.window, data.kind), "")
        const retried = set.adapter.lastRequest(data.kind)
        if (data.kind === "signal")
            compare([retried.startSample, isNaN(retried.sampleCount), retried.pointLimit], [0, true, 2048])
        else
            compare([retried.minimumFrequency, retried.maximumFrequency], [5, 400])
        // Without an adapter or a stored result.
        set.window.kvrdAdapter = null
        chart.retryRequested()
        compare(errorOf(set.window, data.kind), "Файл записи недоступен")
        const bare = openWindow(data.kind, { recordData: makeRecord({ rawResult: undefined }) })
        compare(bare.adapter.requests.length, 0)
        compare(errorOf(bare.window, data.kind), "Файл записи недоступен")
    }

    function test_titles_data() {
        return [
            { tag: "signal", kind: "signal", record: {}, title: "Сигнал – Насос – 01.02.2026 10:00" },
            { tag: "signal without name and time", kind: "signal", record: { pointName: "", recordTime: undefined },
              title: "Сигнал – Точка – " },
            { tag: "signal without record", kind: "signal", record: null, title: "Сигнал" },
            { tag: "spectrum", kind: "spectrum", record: {}, title: "Спектр – Насос – 01.02.2026 10:00" },
            { tag: "spectrum without name and time", kind: "spectrum", record: { pointName: null, recordTime: null },
              title: "Спектр – Точка – " },
            { tag: "spectrum without record", kind: "spectrum", record: null, title: "Спектр" },
            { tag: "detached", kind: "spectrum", record: { pointName: "<b>P</b>" }, key: "c1",
              title: "Откреплённый спектр – <b>P</b>" },
            { tag: "detached without name", kind: "spectrum", record: { pointName: "" }, key: "c1",
              title: "Откреплённый спектр – Спектр" }
        ]
    }

    function test_titles(data) {
        const properties = { recordData: data.record === null ? null : makeRecord(data.record) }
        if (data.key)
            properties.comparisonSpectrumKey = data.key
        const set = openWindow(data.kind, properties, false)
        compare(set.window.title, data.title)
    }

    // Closing mid-load cancels; the late reply meets nothing; the window goes.
    function test_closing_mid_load_cancels_data() {
        return [{ tag: "signal", kind: "signal" }, { tag: "spectrum", kind: "spectrum" }]
    }

    function test_closing_mid_load_cancels(data) {
        const set = openWindow(data.kind)
        const id = set.window.activeRequestId
        verify(id !== null)
        holder.window = set.window
        set.window.close()
        compare(set.adapter.cancelled.map(entry => entry.requestId), [id])
        tryCompare(holder, "window", null)
        set.adapter.answer(id, spectrumPoints(4), {})
    }

    // Markers moved in a detached comparison window go back to the owner
    // with the spectrum when it closes.
    function test_detached_window_returns_markers() {
        const owner = createTemporaryObject(ownerComponent, testCase)
        const initial = { tools: {}, bands: [{ leftFrequency: 10, rightFrequency: 20, valueType: "rms",
                                               markerName: "" }], harmonics: [] }
        const set = openWindow("spectrum", { kvrdAdapter: null, comparisonOwnerController: owner,
                                             comparisonSpectrumKey: "cmp\u001f2", initialMarkerState: initial,
                                             recordData: makeRecord({ spectrumPoints: spectrumPoints(60) }) })
        verify(set.window.detachedComparisonMode)
        verify(!set.window.spectrumChart.spectrumLegendEnabled)
        verify(!set.window.spectrumChart.comparisonSpectraEnabled)
        compare(set.window.localBandMarkers.count, 1)
        compare(set.window.localBandMarkers.get(0).leftFrequency, 10)
        verify(set.window.localAnalysis.updateBand(0, 30, 44) !== false)
        compare(set.window.localBandMarkers.get(0).leftFrequency, 30)
        holder.window = set.window
        set.window.close()
        compare(owner.calls.map(call => call.name), ["replaceMarkerStateForRecordKey",
                                                     "restoreDetachedComparisonSpectrum"])
        compare(owner.calls[0].args[0], "cmp\u001f2")
        compare(owner.calls[0].args[1].bands.length, 1)
        compare([owner.calls[0].args[1].bands[0].leftFrequency, owner.calls[0].args[1].bands[0].rightFrequency],
                [30, 44])
        compare(owner.calls[1].args, ["cmp\u001f2"])
        tryCompare(holder, "window", null)

        // A real owner keeps the moved band under the comparison's key.
        const realOwner = createTemporaryObject(controllerComponent, testCase, { markerStore: null })
        const again = openWindow("spectrum", { kvrdAdapter: null, comparisonOwnerController: realOwner,
                                               comparisonSpectrumKey: "cmp\u001f3", initialMarkerState: initial,
                                               recordData: makeRecord({ spectrumPoints: spectrumPoints(60) }) })
        verify(again.window.localAnalysis.updateBand(0, 24, 52) !== false)
        again.window.close()
        const kept = realOwner.markerStateForRecordKey("cmp\u001f3")
        compare(kept.bands.map(band => [band.leftFrequency, band.rightFrequency]), [[24, 52]])

        // Outside detached mode nothing is handed back.
        const plain = openWindow("spectrum", { comparisonOwnerController: owner,
                                               recordData: makeRecord({ spectrumPoints: spectrumPoints(10) }) })
        verify(plain.window.spectrumChart.spectrumLegendEnabled)
        plain.window.close()
        compare(owner.calls.length, 2)
    }

    // The chart menu's "Гармонический" in a record's spectrum window: the
    // marker goes to the window's harmonic model, which the chart draws, as
    // "Полосовой" does with the band model.
    function test_menu_markers_show_on_the_chart() {
        const set = openWindow("spectrum", { recordData: makeRecord({ spectrumPoints: spectrumPoints(120) }) })
        const chart = set.window.spectrumChart
        tryCompare(chart, "renderReady", true)
        compare(chart.harmonicModel, set.window.localHarmonicMarkers)
        compare(chart.bandModel, set.window.localBandMarkers)
        const menu = findChild(chart, "spectrumMarkerCreationMenu")
        verify(menu !== null)
        chart.openMarkerMenuAt(chart.plotLeft + chart.plotWidth / 2, chart.plotTop + chart.plotHeight / 2)
        tryCompare(menu, "opened", true)
        menu.harmonicItem.triggered()
        menu.close()
        compare(set.window.localHarmonicMarkers.count, 1)
        compare(set.window.localAnalysis.statusMessage, "Гармонический маркер установлен по действительным пикам спектра")
        const layer = findChild(chart, "ordinaryHarmonicMarkers")
        verify(layer.visible)
        tryVerify(() => layer.lines.length > 0, 5000, "the marker's lines are drawn")
        const frequency = set.window.localHarmonicMarkers.get(0).frequency
        verify(layer.lines.some(line => line.order === 1 && Math.abs(line.frequency - frequency) < 1e-9),
               "the first order at " + frequency)
    }

    // The cursor readings come from the window's own controller.
    function test_spectrum_cursor_provider() {
        const set = openWindow("spectrum", { recordData: makeRecord({ spectrumPoints: spectrumPoints(20) }) })
        const provider = set.window.spectrumChart.cursorMetricsProvider
        compare(JSON.stringify(provider(10)), JSON.stringify(set.window.localAnalysis.spectrumCursorMetrics(10)))
        compare(String(set.window.localAnalysis.primarySpectrumColor), String(Theme.accentColor))
    }

    // ---- the real session ----

    Component {
        id: realSessionComponent
        RealProjectSession {}
    }

    Component {
        id: realAdapterComponent
        KvrdAdapter {}
    }

    Component {
        id: resultAdapterComponent
        ResultAdapter {}
    }

    function test_real_spectrum_window() {
        const session = createTemporaryObject(realSessionComponent, testCase)
        const made = session.openResultsFixture()
        verify(made.success, made.error)
        verify(session.selectNode(made.points.P0))
        const recordsSpy = createTemporaryObject(spyComponent, testCase, { target: session.bridge,
                                                                           signalName: "recordsReady" })
        const id = session.bridge.requestRecords(session.bridge.node, "T1", 10)
        tryVerify(() => recordsSpy.signalArguments.some(args => args[0] === id), 30000)
        const reply = recordsSpy.signalArguments.find(args => args[0] === id)[1]
        verify(reply.ok)
        const results = createTemporaryObject(resultAdapterComponent, testCase)
        // Without its stored series: the window asks the preview service.
        const record = results.normalize(reply.data.results[0], "P0", false, false)
        record.spectrumPoints = []
        const adapter = createTemporaryObject(realAdapterComponent, testCase, { bridge: session.bridge })
        const window = createTemporaryObject(spectrumWindowComponent, testCase, { kvrdAdapter: adapter,
                                                                                  resultAdapter: results,
                                                                                  recordData: record })
        window.openRecord()
        tryVerify(() => window.activeRequestId !== null)
        verify(window.localAnalysis.spectrumLoading)
        tryVerify(() => !window.localAnalysis.spectrumLoading, 30000)
        compare(window.localAnalysis.spectrumError, "")
        verify(window.localAnalysis.spectrumPoints.length > 10)
        compare(window.localAnalysis.spectrumMetadata.fullMaximumFrequency, 500)
        compare(window.activeRequestId, null)
        tryCompare(window.spectrumChart, "renderReady", true)
        window.close()
        session.closeProject()
    }

    // ---- the point window ----

    function pointWindow(properties) {
        return createTemporaryObject(pointWindowComponent, testCase, Object.assign({
            deviceUuid: "dev-1", port: 2, channelName: "Вибрация", caption: "Стенд" }, properties || {}))
    }

    function test_point_window_present() {
        const window = pointWindow()
        verify(!window.visible)
        compare(window.title, "Осциллограф · Вибрация · Стенд")
        compare(window.transientParent, null)
        compare(window.flags & Qt.WindowCloseButtonHint, Qt.WindowCloseButtonHint)
        compare(window.flags & Qt.WindowMinimizeButtonHint, Qt.WindowMinimizeButtonHint)
        const view = window.signalView
        verify(view.controller === projectSession.recorder)
        compare([view.deviceUuid, view.port, view.channelName, view.caption, view.hasChannels],
                ["dev-1", 2, "Вибрация", "Стенд", true])
        window.present()
        tryCompare(window, "visible", true)
        window.x = 40
        window.y = 50
        const size = [window.width, window.height]
        window.present()
        compare([window.x, window.y, window.width, window.height], [40, 50].concat(size))
        window.showMinimized()
        tryCompare(window, "visibility", Window.Minimized)
        window.present()
        tryVerify(() => window.visibility !== Window.Minimized && window.visibility !== Window.Hidden)
    }

    // The attempt error is the explorer's, bound for this device only: the
    // view shows it while the device is not connected.
    function test_point_window_attempt_error_data() {
        return [
            { tag: "this device", attemptDevice: "dev-1", message: "Нет связи. Порт занят" },
            { tag: "another device", attemptDevice: "dev-2", message: "Нет связи" }
        ]
    }

    function test_point_window_attempt_error(data) {
        const window = pointWindow()
        const error = "Порт занят"
        window.attemptError = Qt.binding(() => data.attemptDevice === window.deviceUuid ? error : "")
        compare(window.signalView.attemptError, data.attemptDevice === "dev-1" ? error : "")
        compare(window.signalView.message, data.message)
    }

    function test_point_window_closed_before_destruction() {
        const window = pointWindow()
        window.present()
        tryCompare(window, "visible", true)
        holder.window = window
        let aliveAtSignal = false
        window.closed.connect(() => {
            aliveAtSignal = holder.window !== null && holder.window.deviceUuid === "dev-1"
        })
        window.close()
        verify(aliveAtSignal)
        tryCompare(holder, "window", null)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_windows_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Both record windows with data and the point window without a device
    // connection; the window and panel fills against the Theme.
    function test_look_windows(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const signal = openWindow("signal", { recordData: makeRecord({ channelCount: 2, rawResult: { uuid: "u1",
                                                recordOptions: { channelsInfo: [{ name: "X" }, { name: "Y" }] } } }) })
        const points = []
        for (let i = 0; i < 400; ++i)
            points.push({ x: i / 200, y: Math.sin(i / 7) })
        const metadata = { sampleRate: 1000, totalSamples: 2000, duration: 2, channelCount: 2, mode: "minmax",
                           startSample: 0, sampleCount: 2000 }
        signal.adapter.answer(signal.window.activeRequestId, points, metadata)
        tryVerify(() => signal.adapter.requestsOf("signal").length === 2)
        const second = signal.adapter.lastRequest("signal")
        signal.adapter.answer(second.requestId, points.map(p => ({ x: p.x, y: p.y * 0.5 })), metadata)
        testTools.waitForFrame(signal.window.contentItem, 5000)
        verify(signal.window.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(signal.window, "record-signal-window-" + data.mode + ".png"))
        let fill = testTools.grabbedPixel(4, 4)
        verify(distance(fill, Theme.backgroundColor) <= 8, "signal window " + fill)

        const spectrum = openWindow("spectrum", { recordData: makeRecord({ spectrumPoints: spectrumPoints(120) }) })
        tryCompare(spectrum.window.spectrumChart, "renderReady", true)
        verify(spectrum.window.localAnalysis.addHarmonic(100, true) >= 0)
        testTools.waitForFrame(spectrum.window.contentItem, 5000)
        verify(testTools.grabWindow(spectrum.window, "record-spectrum-window-" + data.mode + ".png"))
        fill = testTools.grabbedPixel(4, 4)
        verify(distance(fill, Theme.backgroundColor) <= 8, "spectrum window " + fill)

        const point = pointWindow()
        point.attemptError = "Порт занят"
        point.present()
        tryCompare(point, "visible", true)
        testTools.waitForFrame(point.contentItem, 5000)
        verify(testTools.grabWindow(point, "point-signal-window-" + data.mode + ".png"))
        fill = testTools.grabbedPixel(2, 2)
        verify(distance(fill, Theme.panelColor) <= 8, "point window " + fill)
        point.close()
        signal.window.close()
        spectrum.window.close()
    }
}
