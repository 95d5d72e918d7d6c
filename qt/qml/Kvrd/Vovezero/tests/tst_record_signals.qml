import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The record time-signal panel: its channel count, the incremental row list
// behind the channel choice, per-channel loading through an adapter double
// that answers by id, suspension, failures, retry and the range toolbar over
// the fake runner; then channel loading and the range store's refusals over
// the real session, bridge, adapter and runner of the results fixture.
TestCase {
    id: testCase

    name: "RecordSignals"
    when: windowShown
    visible: true
    width: 900
    height: 1100

    Component {
        id: hostComponent
        AnalysisController {}
    }

    Component {
        id: adapterComponent
        FakeKvrdAdapter {}
    }

    Component {
        id: viewComponent
        RecordSignalsView {
            width: 860
            height: 1080
        }
    }

    function init() {
        failOnWarning(/.*/)
        projectSession.reset()
        projectSession.resetServices()
        projectSession.resetMarkers()
        projectSession.filePath = ""
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    // A record of `count` channels; `extra` overrides fields.
    function makeRecord(key, names, extra) {
        const record = { key: key, pointName: "P", rawResult: { uuid: "uuid-" + key,
                         recordOptions: { channelsInfo: names.map(name => ({ name: name })) } },
                         signalPoints: [{ x: 0, y: 1 }, { x: 1, y: 2 }], spectrumPoints: [{ x: 1, y: 1 }, { x: 2, y: 1 }] }
        return Object.assign(record, extra || {})
    }

    function makeSet(record, properties) {
        const host = createTemporaryObject(hostComponent, testCase)
        const adapter = createTemporaryObject(adapterComponent, testCase)
        const view = createTemporaryObject(viewComponent, testCase, Object.assign({ analysisController: host,
                                                                                    kvrdAdapter: adapter },
                                                                                  properties || {}))
        if (record)
            host.setRecord(record)
        waitForSync(view)
        return { host: host, adapter: adapter, view: view }
    }

    // Waits for the panel's synchronisation and the rows' first loads.
    function waitForSync(view) {
        tryVerify(() => {
            if (view.channelSelectionTimer.running || view.channels.count !== view.visibleChannels.count)
                return false
            for (let i = 0; i < view.visibleChannels.count; ++i) {
                const row = rowOf(view, view.visibleChannels.get(i).channelIndex)
                if (!row || !row.ready || row.reloadTimer.running)
                    return false
            }
            return true
        })
        wait(0)
    }

    function rowOf(view, channel) {
        for (let i = 0; i < view.channels.count; ++i) {
            const row = view.channels.itemAtIndex(i)
            if (row && row.channelIndex === channel)
                return row
        }
        return null
    }

    function rowChannels(view) {
        const list = []
        for (let i = 0; i < view.visibleChannels.count; ++i)
            list.push(view.visibleChannels.get(i).channelIndex)
        return list
    }

    // A reduced preview of the whole 2 s at 1000 Hz, scaled by `gain`.
    function preview(gain) {
        const points = []
        for (let i = 0; i < 200; ++i)
            points.push({ x: i / 100, y: gain * Math.sin(i / 5) })
        return { points: points, metadata: { sampleRate: 1000, totalSamples: 2000, duration: 2, startSample: 0,
                                              sampleCount: 2000, mode: "minmax", channelCount: 4 } }
    }

    function answerAll(set) {
        for (const entry of set.adapter.requestsOf("signal")) {
            if (Object.prototype.hasOwnProperty.call(set.adapter.outstanding, entry.requestId)) {
                const data = preview(entry.channelIndex + 1)
                set.adapter.answer(entry.requestId, data.points, data.metadata)
            }
        }
    }

    // ---- channel count and rows ----

    function test_channel_count_data() {
        return [
            { tag: "metadata over info and record", metadata: { channelCount: 4 }, names: ["a", "b"],
              extra: { channelCount: 3 }, count: 4 },
            { tag: "record over info", metadata: null, names: ["a", "b"], extra: { channelCount: 3 }, count: 3 },
            { tag: "info over a record count that is no number", metadata: { channelCount: 0 }, names: ["a", "b"],
              extra: { channelCount: "many" }, count: 2 },
            { tag: "fractional metadata", metadata: { channelCount: 2.7 }, names: [], extra: {}, count: 2 },
            { tag: "classifier record", metadata: { channelCount: 4 }, names: ["a", "b"], classifier: true,
              extra: { channelCount: 3 }, count: 1 },
            { tag: "no record", noRecord: true, count: 1 }
        ]
    }

    function test_channel_count(data) {
        let record = null
        if (!data.noRecord) {
            record = makeRecord("A", data.names, data.extra)
            if (data.classifier)
                record.rawResult.classifierResult = { className: "c" }
        }
        const set = makeSet(record)
        set.host.signalMetadata = data.metadata === undefined ? null : data.metadata
        waitForSync(set.view)
        compare(set.view.channelCount, data.count)
        compare(set.view.visibleChannelCount, data.count)
        compare(rowChannels(set.view), [...Array(data.count).keys()])
        compare(set.view.titleBar.counterText, data.count > 1 ? data.count + " кан." : "")
        const first = rowOf(set.view, 0)
        compare(first.chart.titleBarVisible, data.count > 1)
        compare(first.chart.title, data.noRecord ? "Временной сигнал" : "Канал 1" + (data.names.length > 0
                                                                                  ? " · a" : ""))
        // The host's chart: its controller and points.
        verify(first.chart.analysisController === set.host)
        compare(set.view.toolbar.visible, !data.noRecord)
        compare(set.view.toolbar.height, data.noRecord ? 0 : set.view.toolbar.implicitHeight + 8)
        verify(!set.view.emptyMessage.visible)
        compare(set.adapter.requestsOf("signal").length, data.noRecord ? 0 : data.count - 1)
    }

    // Hiding channel 2 of 4 and showing it again keeps the other rows, their
    // charts and their data; the map is replaced, prototype-free, on each change.
    function test_hide_and_show_keep_rows() {
        const set = makeSet(makeRecord("A", ["a", "b", "c", "d"]))
        set.host.signalMetadata = preview(1).metadata
        waitForSync(set.view)
        compare(rowChannels(set.view), [0, 1, 2, 3])
        compare(set.adapter.requestsOf("signal").map(entry => entry.channelIndex), [1, 2, 3])
        answerAll(set)
        const rows = [0, 1, 2, 3].map(channel => rowOf(set.view, channel))
        const points3 = rows[3].chart.points
        compare(points3.length, 200)
        const mapBefore = set.view.hiddenChannelsByRecord

        set.view.setChannelVisible(2, false)
        compare(rowChannels(set.view), [0, 1, 3])
        verify(set.view.hiddenChannelsByRecord !== mapBefore)
        compare(Object.getPrototypeOf(set.view.hiddenChannelsByRecord), null)
        compare(Object.getPrototypeOf(set.view.hiddenChannelsByRecord[set.view.selectionKey]), null)
        verify(!set.view.channelVisible(2))
        wait(0)
        for (const channel of [0, 1, 3])
            verify(rowOf(set.view, channel) === rows[channel], "row of channel " + channel)
        verify(rowOf(set.view, 3).chart.points === points3)
        compare(set.view.toolbar.children[0].text, "Каналы (3 из 4)")

        set.view.setChannelVisible(2, true)
        compare(rowChannels(set.view), [0, 1, 2, 3])
        waitForSync(set.view)
        for (const channel of [0, 1, 3])
            verify(rowOf(set.view, channel) === rows[channel], "row of channel " + channel)
        verify(rowOf(set.view, 2) !== rows[2])
        // Only the new row loads.
        compare(set.adapter.requestsOf("signal").map(entry => entry.channelIndex), [1, 2, 3, 2])
        compare(rowOf(set.view, 1).localAnalysis.signalPoints.length, 200)
    }

    function test_hidden_channels_survive_a_record_change() {
        const recordA = makeRecord("A", ["a", "b", "c"])
        const set = makeSet(recordA)
        compare(rowChannels(set.view), [0, 1, 2])
        set.view.setChannelVisible(1, false)
        compare(rowChannels(set.view), [0, 2])
        const keyA = set.view.selectionKey
        set.host.setRecord(makeRecord("B", ["a", "b", "c"]))
        verify(set.view.selectionKey !== keyA)
        waitForSync(set.view)
        compare(rowChannels(set.view), [0, 1, 2])
        set.host.setRecord(recordA)
        waitForSync(set.view)
        compare(rowChannels(set.view), [0, 2])
        verify(!set.view.channelVisible(1))
    }

    // "Скрыть все" and "Показать все", the empty message, the check boxes and
    // the selection button.
    function test_show_and_hide_all() {
        projectSession.diagnosticRunner.storesSelections = true
        const set = makeSet(makeRecord("A", ["a", "b", "c"]))
        const view = set.view
        const selectionButton = findChild(view, "recordRangeSelectionButton")
        verify(selectionButton.enabled)
        view.channelDialog.open()
        tryCompare(view.channelDialog, "opened", true)
        const showAll = findChild(view.channelDialog.contentItem, "showAllChannelsButton")
        const hideAll = findChild(view.channelDialog.contentItem, "hideAllChannelsButton")
        verify(!showAll.enabled)
        verify(hideAll.enabled)
        const list = findChild(view.channelDialog.contentItem, "channelList")
        compare(list.count, 3)
        const box = list.itemAtIndex(1)
        compare(box.text, "Канал 2 · b")
        verify(box.checked)
        mouseClick(box)
        verify(!box.checked)
        compare(rowChannels(view), [0, 2])

        mouseClick(hideAll)
        compare(view.visibleChannelCount, 0)
        verify(view.emptyMessage.visible)
        compare(view.emptyMessage.text, "Все каналы скрыты. Нажмите «Каналы», чтобы выбрать нужные.")
        compare(view.emptyMessage.textFormat, Text.PlainText)
        verify(!selectionButton.enabled)
        verify(!hideAll.enabled)
        verify(showAll.enabled)
        for (let i = 0; i < 3; ++i)
            verify(!list.itemAtIndex(i).checked, "box " + i)

        mouseClick(showAll)
        compare(rowChannels(view), [0, 1, 2])
        verify(!view.emptyMessage.visible)
        verify(!showAll.enabled)
        verify(selectionButton.enabled)
        verify(list.itemAtIndex(1).checked)
        view.channelDialog.close()
    }

    function test_channel_titles_data() {
        return [
            { tag: "empty", name: "", title: "Канал 2" },
            { tag: "blank", name: "   ", title: "Канал 2" },
            { tag: "missing", name: undefined, title: "Канал 2" },
            { tag: "padded", name: " X ", title: "Канал 2 · X" },
            { tag: "markup", name: "<b>x</b>", title: "Канал 2 · <b>x</b>" }
        ]
    }

    function test_channel_titles(data) {
        const set = makeSet(makeRecord("A", ["a", data.name]))
        compare(set.view.channelTitle(1), data.title)
        const chart = rowOf(set.view, 1).chart
        compare(chart.title, data.title)
        const shown = findChild(chart, "titleLine") || chart.titleLine
        verify(shown.text.indexOf(data.title) >= 0, shown.text)
        compare(shown.textFormat, Text.PlainText)
    }

    // Rows fill the list up to the minimum height, then the list scrolls;
    // separators sit centred in the gaps; a record change scrolls back up.
    function test_row_geometry_data() {
        return [{ tag: "one channel", count: 1 }, { tag: "two channels", count: 2 },
                { tag: "eight channels", count: 8 }]
    }

    function test_row_geometry(data) {
        const names = [...Array(data.count).keys()].map(i => "c" + i)
        const set = makeSet(makeRecord("A", names))
        const list = set.view.channels
        compare(list.cacheBuffer, Math.floor(list.height))
        const expected = data.count <= 1 ? list.height
                                         : Math.max((list.height - 4 * (data.count - 1)) / data.count, Theme.scaled(220))
        const scrolling = data.count * expected + 4 * (data.count - 1) > list.height + 1
        const bar = findChild(set.view, "channelScrollBar")
        tryCompare(bar, "visible", scrolling)
        const row = rowOf(set.view, 0)
        compare(row.height, expected)
        compare(row.width, scrolling ? list.width - (bar.width + 4) : list.width)
        const line = Math.max(1, Theme.scaled(1))
        compare(row.separator.visible, data.count > 1)
        compare(row.separator.y, expected + Math.floor((4 - line) / 2))
        compare(row.separator.height, line)
        compare(String(row.separator.color), String(set.view.applicationStyle.borderColor))
        compare(rowOf(set.view, data.count - 1).separator.visible, false)
        if (!scrolling)
            return
        verify(expected === Theme.scaled(220))
        list.positionViewAtEnd()
        verify(list.contentY > 0)
        set.host.setRecord(makeRecord("B", names))
        tryCompare(list, "contentY", list.originY)
    }

    // Keys and fields from result data are own entries only.
    function test_keys_from_record_fields() {
        const set = makeSet(makeRecord("A", ["a", "b", "c"], { markerStorageKey: "__proto__" }))
        compare(set.view.selectionKey, "__proto__")
        set.view.setChannelVisible(1, false)
        compare(rowChannels(set.view), [0, 2])
        verify(Object.prototype.hasOwnProperty.call(set.view.hiddenChannelsByRecord, "__proto__"))
        set.host.setRecord(makeRecord("B", ["a", "b", "c"]))
        waitForSync(set.view)
        compare(rowChannels(set.view), [0, 1, 2])

        // A "__proto__" field of the record stays a field of the channel copy.
        const record = JSON.parse('{"__proto__": {"leaked": true}, "key": "C", "rawResult": {"uuid": "u-C", '
                                  + '"recordOptions": {"channelsInfo": [{"name": "a"}, {"name": "b"}]}}}')
        set.host.setRecord(record)
        waitForSync(set.view)
        const copy = rowOf(set.view, 1).localAnalysis.selectedRecord
        compare(copy.leaked, undefined)
        compare(Object.getPrototypeOf(copy), Object.prototype)
        verify(Object.prototype.hasOwnProperty.call(copy, "__proto__"))
    }

    // The title bar's signals, the header and the axis title with the unit.
    function test_title_bar_and_axis() {
        const set = makeSet(makeRecord("A", ["a", "b"]))
        const view = set.view
        compare(view.headerBottom, view.titleBar.y + view.titleBar.height + 4)
        compare(view.titleBar.title, "Временной сигнал")
        const spies = {}
        for (const name of ["lockToggled", "closeRequested", "detachRequested", "maximizeRequested"])
            spies[name] = createTemporaryObject(spyComponent, testCase, { target: view, signalName: name })
        view.titleBar.lockToggled(true)
        view.titleBar.closeRequested()
        view.titleBar.detachRequested(1, 2, 3, 4)
        view.titleBar.maximizeRequested()
        compare(spies.lockToggled.signalArguments[0][0], true)
        compare(spies.closeRequested.count, 1)
        compare(Array.from(spies.detachRequested.signalArguments[0]), [1, 2, 3, 4])
        compare(spies.maximizeRequested.count, 1)
        const row = rowOf(view, 1)
        compare(row.chart.yAxisTitle, "Амплитуда")
        const data = preview(1)
        data.metadata.unit = "м/с²"
        set.adapter.answer(row.requestId, data.points, data.metadata)
        compare(row.chart.yAxisTitle, "Амплитуда, м/с²")
        verify(!row.chart.lockButtonVisible && !row.chart.helpButtonVisible)
        view.titleBarVisible = false
        compare(view.headerBottom, 0)
        compare(view.toolbar.y, 0)
    }

    // ---- loading ----

    function test_channel_record_copy() {
        const set = makeSet(makeRecord("A", ["a", "b"]))
        const row = rowOf(set.view, 1)
        const copy = row.localAnalysis.selectedRecord
        compare(copy.markerStorageKey, set.host.recordKey(set.host.selectedRecord) + "\u001fsignal-channel\u001f1")
        compare(row.localAnalysis.currentRecordKey, copy.markerStorageKey)
        for (const name of ["signalPoints", "spectrumPoints", "spectrumBasePoints", "spectrumExceedancePoints",
                            "calculatedHarmonics"])
            compare(copy[name], [], name)
        compare(copy.pointName, "P")
        verify(copy.rawResult === set.host.selectedRecord.rawResult)
        const request = set.adapter.lastRequest("signal")
        verify(request.result === copy.rawResult)
        compare([request.pointLimit, request.startSample, isNaN(request.sampleCount), request.mode,
                 request.channelIndex], [2048, 0, true, "auto", 1])
        verify(row.localAnalysis.signalLoading)
        // The primary row never loads itself.
        compare(set.adapter.requestsOf("signal").length, 1)
        compare(rowOf(set.view, 0).requestId, null)
    }

    function test_suspension_data() {
        return [
            { tag: "hidden panel", apply: view => { view.visible = false }, undo: view => { view.visible = true } },
            { tag: "layout transition", apply: view => { view.layoutTransitionActive = true },
              undo: view => { view.layoutTransitionActive = false } }
        ]
    }

    // Zooms while suspended issue nothing; afterwards exactly the last wanted
    // window is fetched. A request running when the panel is suspended is
    // cancelled and asked for again afterwards.
    function test_suspension(data) {
        const set = makeSet(makeRecord("A", ["a", "b"]))
        const row = rowOf(set.view, 1)
        const first = set.adapter.lastRequest("signal")
        data.apply(set.view)
        compare(set.adapter.cancelled.map(entry => entry.requestId), [first.requestId])
        compare(row.requestId, null)
        compare(row.pendingRange.start, 0)
        data.undo(set.view)
        compare(set.adapter.requestsOf("signal").length, 2)
        compare(set.adapter.lastRequest("signal").startSample, 0)
        const data0 = preview(2)
        set.adapter.answer(row.requestId, data0.points, data0.metadata)
        compare(row.localAnalysis.signalPoints.length, 200)
        tryCompare(row.chart, "maximumX", 2)

        data.apply(set.view)
        row.chart.zoomXAxisAt(row.chart.plotLeft + row.chart.plotWidth / 4, 240)
        row.chart.zoomXAxisAt(row.chart.plotLeft + row.chart.plotWidth / 4, 240)
        wait(150)
        compare(set.adapter.requestsOf("signal").length, 2, "nothing while suspended")
        data.undo(set.view)
        tryVerify(() => set.adapter.requestsOf("signal").length === 3)
        wait(150)
        compare(set.adapter.requestsOf("signal").length, 3, "one request for the last window")
        const wanted = row.localAnalysis.signalSampleRange(row.chart.minimumX, row.chart.maximumX)
        const last = set.adapter.lastRequest("signal")
        compare([last.startSample, last.sampleCount, last.channelIndex], [wanted.start, wanted.count, 1])
        verify(wanted.count < 2000)
    }

    // Replies of other channels, of cancelled requests and of the other kind
    // change nothing; each failure reaches the row's own controller.
    function test_replies_and_failures() {
        const set = makeSet(makeRecord("A", ["a", "b", "c"]))
        const row1 = rowOf(set.view, 1)
        const row2 = rowOf(set.view, 2)
        const id1 = row1.requestId
        const id2 = row2.requestId
        verify(id1 !== null && id2 !== null && id1 !== id2)
        const data1 = preview(5)
        set.adapter.answer(id2, data1.points, data1.metadata)
        compare(row1.localAnalysis.signalPoints.length, 0, "another channel's reply")
        compare(row2.localAnalysis.signalPoints.length, 200)
        set.adapter.previewFailed("spectrum", id1, "spectrum failure")
        set.adapter.previewFailed("signal", null, "someone else's failure")
        verify(row1.localAnalysis.signalLoading)
        compare(row1.localAnalysis.signalError, "")
        // Retry on a non-primary chart: the whole recording again; the old id is dead.
        row1.chart.retryRequested()
        compare(set.adapter.cancelled.map(entry => entry.requestId), [id1])
        const retried = set.adapter.lastRequest("signal")
        compare([retried.channelIndex, retried.startSample, isNaN(retried.sampleCount), retried.pointLimit],
                [1, 0, true, 2048])
        set.adapter.answer(id1, data1.points, data1.metadata)
        compare(row1.localAnalysis.signalPoints.length, 0, "a cancelled request's reply")
        set.adapter.fail(retried.requestId, "Сбой предпросмотра")
        compare(row1.localAnalysis.signalError, "Сбой предпросмотра")
        verify(!row1.localAnalysis.signalLoading)
        compare(row1.requestId, null)
        compare(row1.pendingRange, null)

        // The adapter refuses at once.
        set.adapter.refusal = "Метод requestSignalPreview недоступен"
        row1.chart.retryRequested()
        compare(row1.localAnalysis.signalError, "Метод requestSignalPreview недоступен")
        compare(row1.requestId, null)
        set.adapter.refusal = ""
        // No adapter.
        set.view.kvrdAdapter = null
        row1.chart.retryRequested()
        compare(row1.localAnalysis.signalError, "Файл записи недоступен")
        compare(row2.localAnalysis.signalPoints.length, 200)

        // Retry on the primary chart goes to the host.
        const spy = createTemporaryObject(spyComponent, testCase, { target: set.view, signalName: "retryRequested" })
        rowOf(set.view, 0).chart.retryRequested()
        compare(spy.count, 1)
    }

    function test_record_without_raw_result() {
        const record = makeRecord("A", ["a", "b"])
        delete record.rawResult
        record.channelCount = 2
        const set = makeSet(record)
        const row = rowOf(set.view, 1)
        compare(row.localAnalysis.signalError, "Файл записи недоступен")
        compare(set.adapter.requests.length, 0)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // A row that goes saves the bands of its channel under the channel's key.
    function test_row_destroyed_saves_channel_markers() {
        projectSession.filePath = "/tmp/plant.kvrproj"
        const set = makeSet(makeRecord("A", ["a", "b", "c"]))
        const row = rowOf(set.view, 2)
        const data = preview(1)
        set.adapter.answer(row.requestId, data.points, data.metadata)
        const bands = row.localAnalysis.signalBandControllerObject
        verify(bands.addBandRange(0.5, 1.0) >= 0)
        const key = row.localAnalysis.currentRecordKey
        projectSession.markerCalls = []
        set.view.setChannelVisible(2, false)
        wait(0)
        const saved = projectSession.markerCallsOf("setMarkerState").filter(call => call.args[1] === key)
        verify(saved.length > 0, JSON.stringify(projectSession.markerCalls))
        compare(saved[saved.length - 1].args[0], "signal")
        compare(saved[saved.length - 1].args[2].bands.length, 1)
        compare(saved[saved.length - 1].args[2].bands[0].leftFrequency !== undefined
                || saved[saved.length - 1].args[2].bands[0].left !== undefined, true)
    }

    // ---- range toolbar ----

    function test_range_toolbar() {
        const runner = projectSession.diagnosticRunner
        runner.storesSelections = true
        const set = makeSet(makeRecord("A", ["a", "b"]))
        set.host.signalMetadata = preview(1).metadata
        const view = set.view
        const editor = view.rangeEditor
        verify(editor.record === set.host.selectedRecord.rawResult)
        compare([editor.duration, editor.sampleRate], [2, 1000])
        const rangesButton = findChild(view, "recordRangesButton")
        const selectionButton = findChild(view, "recordRangeSelectionButton")
        compare(rangesButton.text, "Диапазоны (0)")
        compare(view.hintLine.text, "Для диагностики: вся запись")
        compare(view.hintLine.textFormat, Text.PlainText)
        compare(String(view.hintLine.color), String(Theme.secondaryTextColor))
        verify(editor.save([{ from: 0.2, to: 0.4, enabled: true }, { from: 1, to: 1.5, enabled: true }], true))
        compare(rangesButton.text, "Диапазоны (2)")
        compare(view.hintLine.text, "Для диагностики: 2 диапазон(ов) · Границы диапазонов можно двигать мышью")
        // One overlay per chart over the panel's editor.
        for (const channel of [0, 1]) {
            const overlay = rowOf(view, channel).overlay
            verify(overlay.editor === editor && overlay.chart === rowOf(view, channel).chart)
        }

        compare(selectionButton.text, "Выделить диапазон")
        mouseClick(selectionButton)
        verify(editor.drawing)
        compare(selectionButton.text, "Завершить выделение")
        compare(view.hintLine.text, "Протяните мышью по графику, чтобы добавить диапазон. Для диагностики: 2 диапазон(ов)")
        editor.beginPlacement(1.25)
        compare(selectionButton.text, "Отменить добавление")
        compare(view.hintLine.text, "Первая граница: 1.250000 с. Щёлкните на сигнале, чтобы поставить вторую. "
                                     + "Esc — отмена.")
        mouseClick(selectionButton)
        verify(!editor.drawing)

        runner.answers.replies.setSignalSelection = { success: false, error: "<b>Отказ</b>" }
        verify(!editor.save([{ from: 0.2, to: 0.4, enabled: true }], true))
        compare(view.hintLine.text, "<b>Отказ</b>")
        compare(String(view.hintLine.color), String(Theme.errorColor))
        // A diagnostic run makes the editor read-only.
        runner.running = true
        verify(!selectionButton.enabled)
    }

    // A refused attempt's error shows in the dialog and on the panel while
    // the attempt lasts; closing the dialog or ending draw mode takes it off
    // the panel, which shows the stored ranges again (or the stored
    // selection's own read error, which outlives attempts).
    function test_attempt_error_leaves_with_the_attempt_data() {
        const refusal = "Укажите начало и конец непустого участка в пределах записи."
        const summary = "Для диагностики: 1 диапазон(ов) · Границы диапазонов можно двигать мышью"
        return [
            { tag: "typed range refused", typed: ["1.5", "0.5"], error: refusal, after: summary },
            { tag: "runner refusal", typed: ["0.5", "0.9"], runnerError: "Граница вне записи",
              error: "Граница вне записи", after: summary },
            { tag: "placement refused", placement: true, error: refusal, after: summary },
            { tag: "stored read error stays", typed: ["1.5", "0.5"], storedError: "Файл диапазонов повреждён",
              error: refusal, after: "Файл диапазонов повреждён" }
        ]
    }

    function test_attempt_error_leaves_with_the_attempt(data) {
        const runner = projectSession.diagnosticRunner
        runner.storesSelections = true
        const set = makeSet(makeRecord("A", ["a"]))
        set.host.signalMetadata = preview(1).metadata
        const view = set.view
        const editor = view.rangeEditor
        verify(editor.save([{ from: 0.2, to: 0.4, enabled: true }], true))
        if (data.storedError) {
            runner.answers.replies.signalSelection = { enabled: true, ranges: [{ from: 0.2, to: 0.4, enabled: true }],
                                                       error: data.storedError }
            editor.reload()
        }
        if (data.runnerError)
            runner.answers.replies.setSignalSelection = { success: false, error: data.runnerError }

        if (data.placement) {
            mouseClick(findChild(view, "recordRangeSelectionButton"))
            editor.beginPlacement(1)
            editor.finishPlacement(1)
            verify(editor.placing, "a refused placement stays open")
            compare(view.hintLine.text, data.error)
            mouseClick(findChild(view, "recordRangeSelectionButton"))
            verify(!editor.drawing)
        } else {
            mouseClick(findChild(view, "recordRangesButton"))
            const dialog = editor.dialog
            tryCompare(dialog, "opened", true)
            findChild(dialog.contentItem, "fromField").text = data.typed[0]
            findChild(dialog.contentItem, "toField").text = data.typed[1]
            mouseClick(findChild(dialog.contentItem, "addButton"))
            compare(findChild(dialog.contentItem, "errorLabel").text, data.error)
            compare(view.hintLine.text, data.error)
            compare(findChild(dialog.contentItem, "fromField").text, data.typed[0], "the typed text is kept")
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
        }
        compare(view.hintLine.text, data.after)
        compare(String(view.hintLine.color), String(data.storedError ? Theme.errorColor : Theme.secondaryTextColor))
        compare(editor.ranges.length, 1, "nothing stored")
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

    function replyOf(spy, id) {
        tryVerify(() => {
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === id)
                    return true
            }
            return false
        }, 30000)
        for (let i = 0; i < spy.count; ++i) {
            if (spy.signalArguments[i][0] === id)
                return spy.signalArguments[i][1]
        }
        return null
    }

    // The results fixture in a real session, P0's first T1 record as the
    // explorer's record, and the view over the real adapter; the host loads
    // channel 0 through the same adapter.
    function openReal() {
        const session = createTemporaryObject(realSessionComponent, testCase)
        const made = session.openResultsFixture()
        verify(made.success, made.error)
        verify(session.selectNode(made.points.P0))
        const recordsSpy = createTemporaryObject(spyComponent, testCase, { target: session.bridge,
                                                                           signalName: "recordsReady" })
        const records = replyOf(recordsSpy, session.bridge.requestRecords(session.bridge.node, "T1", 10))
        verify(records.ok)
        const results = createTemporaryObject(resultAdapterComponent, testCase)
        const record = results.normalize(records.data.results[0], "P0", true, false)
        const adapter = createTemporaryObject(realAdapterComponent, testCase, { bridge: session.bridge })
        const host = createTemporaryObject(hostComponent, testCase, { markerStore: null })
        const view = createTemporaryObject(viewComponent, testCase, { analysisController: host, kvrdAdapter: adapter })
        // The view's editor uses the real runner.
        view.rangeEditor.runner = session.diagnosticRunner
        host.setRecord(record)
        const loaded = createTemporaryObject(spyComponent, testCase, { target: adapter,
                                                                       signalName: "signalPreviewLoaded" })
        const hostId = adapter.requestSignalPreview(record.rawResult, 2048, 0, NaN, "auto", 0)
        verify(hostId !== null, adapter.errorMessage)
        tryVerify(() => loaded.signalArguments.some(args => String(args[0]) === String(hostId)), 30000)
        const reply = loaded.signalArguments.find(args => String(args[0]) === String(hostId))
        host.applySignalPreview(reply[2], reply[3])
        waitForSync(view)
        const path = String(made.path)
        return { session: session, made: made, record: record, adapter: adapter, host: host, view: view,
                 loaded: loaded,
                 rangesPath: path.substring(0, path.lastIndexOf("/")) + "/Plant_vovezero_signal_ranges.json" }
    }

    function peak(points) {
        return Math.max(...points.map(point => Math.abs(point.y)))
    }

    function test_real_channels_load_their_own_windows() {
        const real = openReal()
        verify(real.view.channelCount >= 2, "channels: " + real.view.channelCount)
        const row = rowOf(real.view, 1)
        tryVerify(() => row.localAnalysis.hasSignal, 30000)
        compare(row.localAnalysis.signalMetadata.sampleRate, 1000)
        compare(row.localAnalysis.signalMetadata.totalSamples, 2000)
        // Channel 1 of the fixture is channel 0 scaled by 1.25.
        const ratio = peak(row.localAnalysis.signalPoints) / peak(real.host.signalPoints)
        verify(Math.abs(ratio - 1.25) < 0.02, "ratio " + ratio)
        tryCompare(row.chart, "renderReady", true)
        // Whole 2000 samples fit the default budget and come raw, which
        // serves every zoom from memory; a smaller budget gives a reduced
        // series that a zoom must refine.
        compare(row.localAnalysis.signalMetadata.mode, "raw")
        row.localAnalysis.signalPointBudget = 512
        row.chart.retryRequested()
        tryVerify(() => !row.localAnalysis.signalLoading && row.localAnalysis.signalMetadata.mode !== "raw", 30000)

        const before = real.loaded.count
        row.chart.zoomXAxisAt(row.chart.plotLeft + row.chart.plotWidth / 3, 240)
        row.chart.zoomXAxisAt(row.chart.plotLeft + row.chart.plotWidth / 3, 240)
        row.chart.zoomXAxisAt(row.chart.plotLeft + row.chart.plotWidth / 3, 240)
        tryVerify(() => real.loaded.count > before && !row.localAnalysis.signalLoading, 30000)
        wait(300)
        tryVerify(() => !row.localAnalysis.signalLoading, 30000)
        compare(real.loaded.count, before + 1, "one reply for the last wanted window")
        const wanted = row.localAnalysis.signalSampleRange(row.chart.minimumX, row.chart.maximumX)
        const metadata = row.localAnalysis.signalMetadata
        compare([metadata.startSample, metadata.sampleCount], [wanted.start, wanted.count])
        compare(metadata.channel === undefined ? 1 : metadata.channel, 1)
        verify(wanted.count < 2000)
        real.session.closeProject()
    }

    function test_real_range_refusals_data() {
        const many = []
        for (let i = 0; i < 257; ++i)
            many.push({ from: i * 0.005, to: i * 0.005 + 0.004, enabled: true })
        return [
            { tag: "257 ranges", ranges: many, enabled: true, error: "Допустимо не более 256 диапазонов сигнала." },
            { tag: "empty range", ranges: [{ from: 2, to: 2 }], enabled: true,
              error: "Границы должны задавать непустой участок от 0 до 2 с." },
            { tag: "after the end", ranges: [{ from: 1, to: 2.5 }], enabled: true,
              error: "Границы должны задавать непустой участок от 0 до 2 с." },
            { tag: "inside one sample", ranges: [{ from: 0.1001, to: 0.1009 }], enabled: true,
              error: "Границы должны задавать непустой участок от 0 до 2 с." },
            { tag: "all disabled", ranges: [{ from: 0.2, to: 0.4, enabled: false }], enabled: true,
              error: "Выберите хотя бы один диапазон или включите обработку всей записи." },
            { tag: "record without UUID", ranges: [{ from: 0.2, to: 0.4 }], enabled: true, withoutUuid: true,
              error: "Выберите сохранённую запись проекта." },
            { tag: "unreadable recording", ranges: [{ from: 0.2, to: 0.4 }], enabled: true, brokenWav: true,
              error: "Не удалось прочитать WAV-файл записи." },
            { tag: "file cannot be written", ranges: [{ from: 0.2, to: 0.4 }], enabled: true, folderAtFile: true,
              errorPrefix: "Не удалось сохранить диапазоны: " }
        ]
    }

    // The WAV file of the view's record in the project's records folder.
    function recordingPath(real) {
        const options = real.record.rawResult.recordOptions || {}
        const projectPath = String(real.made.path)
        const folder = projectPath.substring(0, projectPath.lastIndexOf("/"))
        const point = String(real.record.rawResult.pointUUID)
        const braced = point.startsWith("{") ? point : "{" + point + "}"
        for (const candidate of [String(options.recordPath || "") + "/" + options.recordFileName,
                                 folder + "/" + String(options.recordPath || "") + "/" + options.recordFileName,
                                 folder + "/records/" + braced + "/" + options.recordFileName]) {
            if (TestFiles.read(candidate).isFile)
                return candidate
        }
        return ""
    }

    // While a diagnosis runs the editor is locked: nothing reaches the runner.
    function test_real_ranges_locked_while_running() {
        const real = openReal()
        const editor = real.view.rangeEditor
        verify(editor.editable)
        real.session.setRunnerRunning(true)
        verify(!editor.editable)
        verify(!editor.save([{ from: 0.2, to: 0.4 }], true))
        verify(!TestFiles.read(real.rangesPath).isFile)
        real.session.setRunnerRunning(false)
        verify(editor.editable)
        real.session.closeProject()
    }

    // Each refusal of the real runner reaches the hint line in the error
    // colour; a range without `enabled` is stored as enabled; the placement hint.
    function test_real_range_refusals(data) {
        const real = openReal()
        const editor = real.view.rangeEditor
        if (data.withoutUuid) {
            const record = Object.assign({}, real.record)
            record.rawResult = JSON.parse(JSON.stringify(real.record.rawResult))
            for (const name of ["recordUUID", "recordUuid", "uuid", "_id"])
                delete record.rawResult[name]
            delete record.recordUuid
            real.host.setRecord(record)
            tryVerify(() => editor.record === record.rawResult)
        }
        if (data.folderAtFile)
            verify(TestFiles.write(real.rangesPath + "/inside.txt", ""))
        if (data.brokenWav) {
            const wav = recordingPath(real)
            verify(TestFiles.read(wav).isFile, wav)
            verify(TestFiles.write(wav, "not a recording"))
        }
        verify(editor.editable)
        verify(!editor.save(data.ranges, data.enabled))
        if (data.errorPrefix) {
            verify(editor.errorMessage.startsWith(data.errorPrefix), editor.errorMessage)
            verify(editor.errorMessage.length > data.errorPrefix.length, editor.errorMessage)
        } else {
            compare(editor.errorMessage, data.error)
        }
        compare(real.view.hintLine.text, editor.errorMessage)
        compare(String(real.view.hintLine.color), String(Theme.errorColor))
        verify(!TestFiles.read(real.rangesPath).isFile, "nothing stored")
        if (data.withoutUuid || data.folderAtFile || data.brokenWav) {
            real.session.closeProject()
            return
        }

        verify(editor.save([{ from: 0.2, to: 0.6 }], true), editor.errorMessage)
        compare(real.view.hintLine.text, "Для диагностики: 1 диапазон(ов) · Границы диапазонов можно двигать мышью")
        compare(String(real.view.hintLine.color), String(Theme.secondaryTextColor))
        const file = TestFiles.read(real.rangesPath)
        verify(file.isFile, real.rangesPath)
        const stored = JSON.parse(file.text)
        const keys = Object.keys(stored.records)
        compare(keys.length, 1)
        compare(stored.records[keys[0]].ranges, [{ from: 0.2, to: 0.6, enabled: true }])

        editor.drawing = true
        editor.beginPlacement(1.25)
        compare(real.view.hintLine.text, "Первая граница: 1.250000 с. Щёлкните на сигнале, чтобы поставить вторую. "
                                          + "Esc — отмена.")
        editor.drawing = false
        real.session.closeProject()
    }

    // ---- look ----

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 820
            height: 900
            visible: true
            color: Theme.backgroundColor
            title: "Record signals"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_record_signals_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Three channels with data, the toolbar and the separators; then the
    // channel dialog.
    function test_look_record_signals(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        projectSession.diagnosticRunner.storesSelections = true
        const window = createTemporaryObject(lookComponent, testCase)
        const host = createTemporaryObject(hostComponent, testCase)
        const adapter = createTemporaryObject(adapterComponent, testCase)
        const view = createTemporaryObject(viewComponent, window.content, { analysisController: host,
                                                                            kvrdAdapter: adapter,
                                                                            width: 820, height: 900 })
        host.setRecord(makeRecord("A", ["Вход 1", "Вход 2", "Вход 3"]))
        const hostData = preview(1)
        hostData.metadata.channelCount = 3
        host.applySignalPreview(hostData.points, hostData.metadata)
        view.points = host.signalPoints
        waitForSync(view)
        for (const entry of adapter.requestsOf("signal")) {
            const reply = preview(entry.channelIndex + 1)
            adapter.answer(entry.requestId, reply.points, reply.metadata)
        }
        verify(view.rangeEditor.save([{ from: 0.5, to: 0.9, enabled: true }], true))
        compare(view.visibleChannelCount, 3)
        for (let i = 0; i < 3; ++i)
            tryCompare(rowOf(view, i).chart, "renderReady", true)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "record-signals-" + data.mode + ".png"))
        const panel = pixelAt(window, view, view.width - 3, 3)
        verify(distance(panel, Theme.panelColor) <= 8, "panel " + panel)
        for (const channel of [0, 1]) {
            const separator = rowOf(view, channel).separator
            verify(separator.visible)
            const line = pixelAt(window, separator, separator.width / 2, 0)
            verify(distance(line, Theme.borderColor) <= 8, "separator " + channel + ": " + line)
        }
        verify(!rowOf(view, 2).separator.visible)

        view.channelDialog.open()
        tryCompare(view.channelDialog, "opened", true)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "record-signals-dialog-" + data.mode + ".png"))
        const dialogBackground = view.channelDialog.background
        const fill = pixelAt(window, dialogBackground, dialogBackground.width - 6, dialogBackground.height / 2)
        verify(distance(fill, Theme.panelColor) <= 8, "dialog " + fill)
        view.channelDialog.close()
        tryCompare(view.channelDialog, "visible", false)

        // A refused range in the ranges dialog, then the panel once it closed.
        const ranges = view.rangeEditor.dialog
        view.rangeEditor.open()
        tryCompare(ranges, "opened", true)
        findChild(ranges.contentItem, "fromField").text = "1.5"
        findChild(ranges.contentItem, "toField").text = "0.5"
        mouseClick(findChild(ranges.contentItem, "addButton"))
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "record-signals-ranges-refused-" + data.mode + ".png"))
        ranges.close()
        tryCompare(ranges, "visible", false)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "record-signals-ranges-closed-" + data.mode + ".png"))
        compare(view.hintLine.text, "Для диагностики: 1 диапазон(ов) · Границы диапазонов можно двигать мышью")
        compare(String(view.hintLine.color), String(Theme.secondaryTextColor))
    }
}
