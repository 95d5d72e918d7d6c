import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The operator record pane and archive dialog over a fake recorder controller
// and the fake bridge with held preview answers: the load-more steps, records
// without channels, unavailable and warned records, the channel picker, the
// cancels, late and foreign answers, the timeout, the failure texts and the
// chart's points and titles (one table against both components); then each
// component's own triggers, markup in the data, and the look in light and
// dark.
TestCase {
    id: testCase
    name: "OperatorRecords"
    when: windowShown
    visible: true
    width: 1100
    height: 800

    property var controller: null
    property var view: null
    property string kind: ""

    Component {
        id: controllerComponent
        FakeRecorderController {}
    }

    Component {
        id: paneComponent
        OperatorRecordPane {
            width: 700
            height: 760
        }
    }

    Component {
        id: dialogComponent
        OperatorArchiveDialog {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    SignalSpy {
        id: analysisSpy
        signalName: "analysisRequested"
    }

    function init() {
        failOnWarning(/.?/)
        kvrd.reset()
        kvrd.answers.held = { requestSignalPreview: true }
        kvrd.answers.replies = { cancelPreview: true }
        projectSession.resetServices()
        analysisSpy.clear()
        view = null
        controller = null
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function record(i, extra) {
        const r = { recordUuid: "rec-" + i, pointUuid: "p1", time: "2026-03-10T08:15:0" + (i % 10),
                    duration: 2.5, channelCount: 2, channelNames: ["Канал 1", "Канал 2"], comment: "",
                    available: true, warning: "" }
        for (const key in extra || {})
            r[key] = extra[key]
        return r
    }

    function records(n) {
        const list = []
        for (let i = 0; i < n; ++i)
            list.push(record(i))
        return list
    }

    // The fake answers slices of `list` of the asked size.
    function feed(list) {
        controller.answers.replies.pointRecords = limit => list.slice(0, limit)
    }

    function make(which, list, point) {
        kind = which
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.currentPoint = point || { uuid: "p1", name: "Подшипник 1" }
        feed(list || [])
        if (which === "pane") {
            view = createTemporaryObject(paneComponent, testCase, { controller: controller })
        } else {
            view = createTemporaryObject(dialogComponent, testCase, { controller: controller })
            view.open()
            tryVerify(() => view.opened)
        }
        verify(view)
        return view
    }

    function part(name) {
        return findChild(kind === "dialog" ? view.contentItem : view, name)
    }

    function previewRequests() {
        return kvrd.answers.requestsOf("requestSignalPreview")
    }

    function cancels() {
        return kvrd.answers.callsOf("cancelPreview").map(call => call.args[0])
    }

    // Closes the dialog or deactivates the pane.
    function leave() {
        if (kind === "dialog") {
            view.close()
            tryVerify(() => !view.visible)
        } else {
            view.active = false
        }
    }

    function row(i) {
        const list = part("recordList")
        list.positionViewAtIndex(i, ListView.Contain)
        list.forceLayout()
        return list.itemAtIndex(i)
    }

    function kinds() {
        return [{ tag: "pane", which: "pane" }, { tag: "dialog", which: "dialog" }]
    }

    function withKinds(rows) {
        const out = []
        for (const k of kinds()) {
            for (const r of rows) {
                const copy = Object.assign({}, r)
                copy.tag = k.tag + ": " + r.tag
                copy.which = k.which
                out.push(copy)
            }
        }
        return out
    }

    // ---- shared behaviour

    function test_load_more_data() {
        return withKinds([
            { tag: "exactly 250", total: 250, limit: 250, shown: true, after: 500, loaded: 250 },
            { tag: "9750 of 10000", total: 10000, limit: 9750, shown: true, after: 10000, loaded: 10000 },
            { tag: "fewer than the limit", total: 40, limit: 250, shown: false }
        ])
    }

    function test_load_more(data) {
        make(data.which, records(data.total))
        if (data.limit !== 250) {
            view.recordLimit = data.limit
            view.reload()
        }
        compare(view.entries.length, Math.min(data.total, data.limit))
        const more = part("moreButton")
        compare(more.visible, data.shown)
        if (!data.shown)
            return
        view.selectRecord(view.entries[3])
        compare(view.selectedRecord.recordUuid, "rec-3")
        mouseClick(more)
        compare(view.recordLimit, data.after)
        compare(view.entries.length, data.loaded)
        compare(more.visible, false)
        compare(view.selectedRecord.recordUuid, "rec-3")
        compare(controller.answers.callsOf("pointRecords").pop().args[0], data.after)
    }

    function test_empty_point_data() { return kinds() }

    function test_empty_point(data) {
        make(data.which, [])
        verify(part("emptyList").visible)
        compare(part("emptyList").text, "У выбранной точки пока нет записей")
        compare(part("moreButton").visible, false)
        compare(part("channelPicker").count, 0)
        compare(part("previewChart").emptyDataMessage, "Выберите доступную запись и канал")
        compare(previewRequests().length, 0)
    }

    function test_record_kinds_data() {
        return withKinds([
            { tag: "no channels", extra: { channelCount: 0, channelNames: [] }, suffix: "", warned: false,
              picker: -1, requested: false },
            { tag: "channel count absent", extra: {}, drop: ["channelCount", "channelNames"], suffix: "",
              warned: false, picker: -1, requested: false, count: 0 },
            { tag: "unavailable", extra: { available: false, warning: "Файл повреждён" },
              suffix: " · файл недоступен", warned: true, picker: 0, requested: false },
            { tag: "warned", extra: { warning: "Перегрузка канала 2" }, suffix: " · есть предупреждение",
              warned: true, picker: 0, requested: true },
            { tag: "plain", extra: {}, suffix: "", warned: false, picker: 0, requested: true }
        ])
    }

    function test_record_kinds(data) {
        const r = record(7, data.extra)
        for (const key of data.drop || [])
            delete r[key]
        make(data.which, [r])
        const title = findChild(row(0), "rowTitle")
        const count = data.count !== undefined ? data.count
                      : data.extra.channelCount !== undefined ? data.extra.channelCount : 2
        compare(title.text, "10.03.2026 08:15:07 · 2.5 с · " + count + " кан." + data.suffix)
        compare(String(title.color), String(data.warned ? Theme.warningColor : Theme.textColor))
        compare(String(findChild(row(0), "rowBackground").color), String(Theme.selectedColor))
        compare(findChild(row(0), "rowComment").text, "Без комментария")
        compare(part("channelPicker").currentIndex, data.picker)
        compare(previewRequests().length, data.requested ? 1 : 0)
        compare(view.previewRequest.length > 0, data.requested)
        compare(part("previewChart").emptyDataMessage, data.requested ? "Загрузка записи…"
                                                                      : "Выберите доступную запись и канал")
        const warning = part("warningLine")
        compare(warning.visible, !!data.extra.warning)
        if (data.extra.warning)
            compare(warning.text, data.extra.warning)
        if (data.requested) {
            const args = previewRequests()[0].args
            compare(args[0].recordUuid, "rec-7")
            compare(args[1], { channel: 0, maxPoints: 2048, mode: "auto" })
        }
    }

    // Every new selection, channel, close and destruction cancels the request
    // in flight, and only that one.
    function test_cancels_data() { return kinds() }

    function test_cancels(data) {
        make(data.which, records(3))
        compare(previewRequests().length, 1)
        const first = view.previewRequest
        mouseClick(row(1))
        compare(view.selectedRecord.recordUuid, "rec-1")
        compare(cancels(), [first])
        const second = view.previewRequest
        verify(second !== first && second.length > 0)

        const picker = part("channelPicker")
        picker.currentIndex = 1
        picker.activated(1)
        compare(cancels(), [first, second])
        compare(previewRequests().length, 3)
        compare(previewRequests()[2].args[1].channel, 1)
        const third = view.previewRequest

        leave()
        compare(cancels(), [first, second, third])
        compare(view.previewRequest, "")
        compare(view.selectedRecord, {})
        compare(view.entries.length, 3)

        if (kind === "dialog")
            view.open()
        else
            view.active = true
        tryVerify(() => view.previewRequest.length > 0)
        const fourth = view.previewRequest
        compare(view.selectedRecord.recordUuid, "rec-0")
        view.destroy()
        tryVerify(() => cancels().length === 4)
        compare(cancels()[3], fourth)
    }

    function test_ignored_answers_data() {
        return withKinds([{ tag: "a foreign id", how: "foreign" },
                          { tag: "after another selection", how: "select" },
                          { tag: "after closing", how: "close" },
                          { tag: "after the timeout", how: "timeout" }])
    }

    function test_ignored_answers(data) {
        make(data.which, records(2))
        const timer = findChild(view, "previewTimeout")
        verify(timer)
        timer.interval = 100
        const first = view.previewRequest
        verify(first.length > 0)
        if (data.how === "select")
            view.selectRecord(view.entries[1])
        else if (data.how === "close")
            leave()
        else if (data.how === "timeout")
            tryCompare(view, "errorText", "Не удалось получить предпросмотр за 30 с. Выберите запись повторно.",
                       5000)
        const errorBefore = view.errorText
        const pending = view.previewRequest
        if (data.how === "foreign") {
            kvrd.signalPreviewReady("not-" + first, { ok: false, errorMessage: "чужой ответ" }, undefined)
            compare(view.errorText, "")
            compare(view.previewRequest, first)
            verify(timer.running)
            return
        }
        verify(kvrd.answers.answer(first, { ok: true, data: { unit: "g", points: [{ time: 0, value: 1 },
                                                                                 { time: 1, value: 2 }] } }))
        wait(20)
        compare(view.previewPoints, [])
        compare(view.previewMetadata, {})
        compare(view.errorText, errorBefore)
        compare(view.previewRequest, pending)
        verify(cancels().indexOf(first) >= 0)
    }

    function test_timeout_data() { return kinds() }

    function test_timeout(data) {
        make(data.which, records(1))
        const timer = findChild(view, "previewTimeout")
        compare(timer.interval, 30000)
        verify(timer.running)
        timer.interval = 100
        const id = view.previewRequest
        tryCompare(view, "errorText", "Не удалось получить предпросмотр за 30 с. Выберите запись повторно.", 5000)
        compare(view.previewRequest, "")
        compare(cancels(), [id])
        compare(part("errorLine").visible, true)
        compare(String(part("errorLine").color), String(Theme.errorColor))
        compare(part("previewChart").emptyDataMessage, "Выберите доступную запись и канал")
    }

    function test_answers_data() {
        const points = [{ time: "0", value: "0.5" }, { time: 0.001, value: -1 }, { time: 0.002, value: 2 }]
        return withKinds([
            { tag: "success with unit", reply: { ok: true, data: { unit: "м/с²", points: points } },
              error: "", count: 3, yTitle: "Амплитуда, м/с²" },
            { tag: "success without unit", reply: { ok: true, data: { points: points } },
              error: "", count: 3, yTitle: "Амплитуда (единицы не заданы)" },
            { tag: "no data: the reply is the data", reply: { unit: "g", points: points },
              error: "", count: 3, yTitle: "Амплитуда, g" },
            { tag: "no points", reply: { ok: true, data: { unit: "g" } }, error: "", count: 0,
              yTitle: "Амплитуда, g" },
            { tag: "failure with message", reply: { ok: false, errorCode: "unavailable",
                                                    errorMessage: "Файл записи недоступен." },
              error: "Файл записи недоступен.", count: 0, yTitle: "Амплитуда (единицы не заданы)" },
            { tag: "failure without message", reply: { ok: false, errorCode: "x" },
              error: "Не удалось открыть запись.", count: 0, yTitle: "Амплитуда (единицы не заданы)" },
            { tag: "null answer", reply: null, error: "Не удалось открыть запись.", count: 0,
              yTitle: "Амплитуда (единицы не заданы)" }
        ])
    }

    function test_answers(data) {
        make(data.which, records(1))
        const id = view.previewRequest
        const timer = findChild(view, "previewTimeout")
        kvrd.signalPreviewReady(id, data.reply, undefined)
        compare(view.previewRequest, "")
        verify(!timer.running)
        compare(view.errorText, data.error)
        compare(view.previewPoints.length, data.count)
        const chart = part("previewChart")
        compare(chart.points.length, data.count)
        compare(chart.yAxisTitle, data.yTitle)
        compare(chart.title, "Сохранённый сигнал")
        compare(chart.xAxisTitle, "Время, с")
        compare(chart.fixedRenderedPointBudget, 2048)
        compare(chart.preserveViewportOnPointsChanged, false)
        compare(chart.markersEnabled, false)
        compare(chart.helpButtonVisible, false)
        if (data.count > 0)
            compare(view.previewPoints, [{ x: 0, y: 0.5 }, { x: 0.001, y: -1 }, { x: 0.002, y: 2 }])
        // A second answer to the same id changes nothing.
        kvrd.signalPreviewReady(id, { ok: false, errorMessage: "поздно" }, undefined)
        compare(view.errorText, data.error)
    }

    // A wanted record is kept across reloads until it is found.
    function test_wanted_record_data() { return kinds() }

    function test_wanted_record(data) {
        const list = records(300)
        make(data.which, list)
        view.wantedUuid = "rec-280"
        view.reload()
        compare(view.selectedRecord, {})
        compare(view.errorText, "Нужная запись не найдена в загруженном списке. "
                + "Нажмите «Показать ещё» или выберите запись вручную.")
        compare(view.wantedUuid, "rec-280")
        compare(part("channelPicker").currentIndex, -1)
        mouseClick(part("moreButton"))
        compare(view.selectedRecord.recordUuid, "rec-280")
        compare(view.wantedUuid, "")
        compare(view.errorText, "")
    }

    function test_null_controller_answer_data() { return kinds() }

    function test_null_controller_answer(data) {
        make(data.which, [])
        controller.answers.replies.pointRecords = [null, 5, record(1)]
        view.reload()
        compare(view.entries.length, 1)
        compare(view.selectedRecord.recordUuid, "rec-1")
        controller.answers.replies.pointRecords = null
        view.reload()
        compare(view.entries, [])
        compare(view.selectedRecord, {})
    }

    function test_markup_shown_plain_data() { return kinds() }

    function test_markup_shown_plain(data) {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>x</b><img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        make(data.which, [record(1, { comment: markup, warning: markup, channelNames: [markup, "B"] })])
        kvrd.signalPreviewReady(view.previewRequest, { ok: false, errorMessage: markup }, undefined)
        testTools.waitForFrame(kind === "dialog" ? view.contentItem : view)
        compare(findChild(row(0), "rowComment").text, markup)
        compare(findChild(row(0), "rowComment").textFormat, Text.PlainText)
        for (const name of ["commentLine", "warningLine", "errorLine"]) {
            compare(part(name).text, markup, name)
            compare(part(name).textFormat, Text.PlainText, name)
        }
        compare(part("channelPicker").displayText, markup)
        wait(50)
        compare(probe.connections, 0)
    }

    // A cut comment shows whole in a tool tip while hovered; a short one has none.
    function test_comment_tool_tip_data() {
        const longText = "Замер после замены подшипника, вибрация выросла на опоре двигателя. ".repeat(12)
        return withKinds([{ tag: "cut", comment: longText, cut: true }, { tag: "short", comment: "Кратко", cut: false }])
    }

    function test_comment_tool_tip(data) {
        make(data.which, [record(1, { comment: data.comment })])
        const line = part("commentLine")
        verify(line.visible)
        testTools.waitForFrame(kind === "dialog" ? view.contentItem : view)
        verify(line.width > 100)
        verify(line.lineCount <= 3)
        compare(line.truncated, data.cut)
        const tip = findChild(line, "commentToolTip")
        verify(tip)
        mouseMove(line, line.width / 2, line.height / 2)
        if (data.cut) {
            tryVerify(() => tip.visible, 3000)
            compare(tip.text, data.comment)
        } else {
            wait(Theme.tooltipDelay + 200)
            verify(!tip.visible)
        }
        mouseMove(testCase, 1, 1)
    }

    // ---- the pane

    function test_pane_inactive() {
        make("pane", records(3))
        compare(view.entries.length, 3)
        view.active = false
        compare(view.entries.length, 3)
        compare(view.selectedRecord, {})
        compare(view.previewPoints, [])
        const calls = controller.answers.callsOf("pointRecords").length
        view.selectRecord(view.entries[1])
        compare(previewRequests().length, 1)
        projectSession.recordCollectionChanged("p1")
        controller.routeChanged()
        compare(controller.answers.callsOf("pointRecords").length, calls)

        // A record chosen while inactive is kept by the reload on activation.
        view.recordLimit = 500
        view.active = true
        compare(view.recordLimit, 250)
        compare(view.selectedRecord.recordUuid, "rec-1")
        compare(previewRequests().length, 2)
    }

    function test_pane_created_inactive() {
        kind = "pane"
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.currentPoint = { uuid: "p1" }
        feed(records(2))
        view = createTemporaryObject(paneComponent, testCase, { controller: controller, active: false })
        verify(view.ready)
        compare(view.entries, [])
        compare(controller.answers.callsOf("pointRecords").length, 0)
        compare(previewRequests().length, 0)
    }

    function test_pane_point_change() {
        make("pane", records(3))
        view.selectRecord(view.entries[2])
        view.recordLimit = 500
        feed([record(10, { pointUuid: "p2" }), record(11, { pointUuid: "p2" })])
        controller.currentPoint = { uuid: "p2", name: "Опора" }
        compare(view.pointUuid, "p2")
        compare(view.recordLimit, 250)
        compare(view.selectedRecord.recordUuid, "rec-10")
        compare(view.entries.length, 2)
    }

    function test_pane_record_changes_data() {
        return [
            { tag: "same point", point: "p1", reloads: true },
            { tag: "braced notice", point: "{p1}", reloads: true },
            { tag: "braced point", current: "{p1}", point: "p1", reloads: true },
            { tag: "another point", point: "p2", reloads: false },
            { tag: "empty notice", point: "", reloads: false }
        ]
    }

    function test_pane_record_changes(data) {
        make("pane", records(3), { uuid: data.current || "p1" })
        view.selectRecord(view.entries[2])
        const calls = controller.answers.callsOf("pointRecords").length
        // A record was just saved: it is the newest.
        feed([record(99)].concat(records(3)))
        projectSession.recordCollectionChanged(data.point)
        compare(controller.answers.callsOf("pointRecords").length, calls + (data.reloads ? 1 : 0))
        compare(view.selectedRecord.recordUuid, data.reloads ? "rec-99" : "rec-2")
    }

    function test_pane_project_change() {
        make("pane", records(3))
        const id = view.previewRequest
        projectSession.projectAboutToChange()
        compare(cancels(), [id])
        compare(view.entries, [])
        compare(view.selectedRecord, {})
        compare(view.previewRequest, "")
    }

    function test_pane_route_change() {
        make("pane", records(3))
        view.selectRecord(view.entries[1])
        feed(records(5))
        controller.routeChanged()
        compare(view.entries.length, 5)
        compare(view.selectedRecord.recordUuid, "rec-1")
    }

    // ---- the dialog

    function test_dialog_open_record_data() {
        return [
            { tag: "route point", point: "p2", accepted: true, opens: true, index: 1, raised: false },
            { tag: "refused selection", point: "p2", accepted: false, opens: false, index: 1, raised: false },
            { tag: "outside the route", point: "p9", accepted: true, opens: false, index: -1, raised: true }
        ]
    }

    function test_dialog_open_record(data) {
        kind = "dialog"
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.routePoints = [{ uuid: "p1", name: "A" }, { uuid: "p2", name: "B" }]
        controller.currentPoint = { uuid: "p2", name: "B" }
        controller.answers.replies.setCurrentIndex = data.accepted
        const list = records(5).map(r => Object.assign(r, { pointUuid: "p2" }))
        feed(list)
        view = createTemporaryObject(dialogComponent, testCase, { controller: controller })
        analysisSpy.target = view
        const wanted = Object.assign({}, list[3], { pointUuid: data.point })
        view.openRecord(wanted)
        const set = controller.answers.callsOf("setCurrentIndex")
        compare(set.length, data.index >= 0 ? 1 : 0)
        if (data.index >= 0)
            compare(set[0].args[0], data.index)
        compare(analysisSpy.count, data.raised ? 1 : 0)
        if (data.raised)
            compare(analysisSpy.signalArguments[0][0].recordUuid, "rec-3")
        if (data.opens) {
            tryVerify(() => view.opened)
            compare(view.selectedRecord.recordUuid, "rec-3")
            compare(view.wantedUuid, "")
        } else {
            wait(20)
            verify(!view.visible)
            compare(view.wantedUuid, "")
        }
    }

    function test_dialog_selected_row_in_view_data() {
        return [
            { tag: "reopened after scrolling to the end", wanted: -1, selected: 0 },
            { tag: "opened on a record down the list", wanted: 25, selected: 25 },
            { tag: "wanted record found by «Показать ещё»", wanted: 280, selected: 280 }
        ]
    }

    // Whatever the list showed before, the record that opening or a reload
    // selects is in view.
    function test_dialog_selected_row_in_view(data) {
        kind = "dialog"
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.routePoints = [{ uuid: "p1", name: "A" }]
        controller.currentPoint = { uuid: "p1", name: "A" }
        controller.answers.replies.setCurrentIndex = true
        const list = records(300)
        feed(list)
        view = createTemporaryObject(dialogComponent, testCase, { controller: controller })
        const recordList = part("recordList")
        if (data.wanted < 0) {
            view.open()
            tryVerify(() => view.opened)
            recordList.positionViewAtEnd()
            view.close()
            tryVerify(() => !view.visible)
            view.open()
        } else {
            view.openRecord(list[data.wanted])
        }
        tryVerify(() => view.opened)
        if (data.wanted >= 250) {
            compare(view.selectedRecord, {})
            mouseClick(part("moreButton"))
        }
        compare(view.selectedRecord.recordUuid, "rec-" + data.selected)
        const row = recordList.itemAtIndex(data.selected)
        verify(row !== null, "the selected row is in or near the view")
        const top = row.mapToItem(recordList, 0, 0).y
        // Within a pixel: the list's height is fractional.
        verify(top > -1 && top + row.height < recordList.height + 1,
               "the selected row spans " + top + " to " + (top + row.height) + " of " + recordList.height)
    }

    function test_dialog_title() {
        make("dialog", [], { uuid: "p1", name: "Подшипник 1" })
        compare(view.title, "Архив точки – Подшипник 1")
        controller.currentPoint = { uuid: "p1" }
        compare(view.title, "Архив точки – точка не выбрана")
        compare(view.width, Math.min(1050, view.parent.width - 24))
        compare(view.height, Math.min(740, view.parent.height - 24))
    }

    function test_dialog_record_changes() {
        make("dialog", records(3))
        view.selectRecord(view.entries[2])
        feed([record(99)].concat(records(3)))
        projectSession.recordCollectionChanged("another-point")
        compare(view.entries.length, 4)
        compare(view.selectedRecord.recordUuid, "rec-2")
        controller.routeChanged()
        compare(controller.answers.callsOf("pointRecords").length, 3)
        view.close()
        tryVerify(() => !view.visible)
        projectSession.recordCollectionChanged("p1")
        controller.routeChanged()
        compare(controller.answers.callsOf("pointRecords").length, 3)
        compare(view.entries.length, 4)
    }

    function test_dialog_project_change() {
        make("dialog", records(2))
        const id = view.previewRequest
        projectSession.projectAboutToChange()
        tryVerify(() => !view.visible)
        compare(cancels(), [id])
    }

    function test_dialog_back_button() {
        make("dialog", records(1))
        const back = findChild(view.footer, "backButton")
        compare(back.text, "К измерениям")
        mouseClick(back)
        tryVerify(() => !view.visible)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 900
            height: 760
            visible: true
            color: Theme.backgroundColor
            title: "Operator records"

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

    function lookRecords() {
        return [record(0, { comment: "Плановый замер после ремонта" }),
                record(1, { available: false, comment: "Файл перенесён" }),
                record(2, { warning: "Перегрузка канала 2" })]
    }

    function sine() {
        const points = []
        for (let i = 0; i < 512; ++i)
            points.push({ time: i / 512, value: Math.sin(2 * Math.PI * 4 * i / 512) })
        return { ok: true, data: { unit: "g", points: points, duration: 1 } }
    }

    // Some pixel of the chart's plot is the trace colour.
    function traceFound(window, chart) {
        for (let x = chart.width * 0.2; x < chart.width * 0.8; x += 3) {
            for (let y = chart.height * 0.2; y < chart.height * 0.8; y += 1) {
                if (distance(pixelAt(window, chart, x, y), Theme.chartPrimaryColor) <= 24)
                    return true
            }
        }
        return false
    }

    function test_look_records_data() {
        return [{ tag: "pane light", which: "pane", mode: "light" }, { tag: "pane dark", which: "pane", mode: "dark" },
                { tag: "dialog light", which: "dialog", mode: "light" },
                { tag: "dialog dark", which: "dialog", mode: "dark" }]
    }

    function test_look_records(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        kind = data.which
        controller = createTemporaryObject(controllerComponent, testCase)
        controller.currentPoint = { uuid: "p1", name: "Подшипник 1" }
        feed(lookRecords())
        if (kind === "pane") {
            view = createTemporaryObject(paneComponent, window.content, { controller: controller, width: 900,
                                                                           height: 760 })
        } else {
            view = createTemporaryObject(dialogComponent, window.content, { controller: controller })
            view.open()
            tryVerify(() => view.opened)
        }
        kvrd.signalPreviewReady(view.previewRequest, sine(), undefined)
        compare(view.previewPoints.length, 512)
        testTools.waitForFrame(window.contentItem, 5000)
        wait(200)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "operator-" + data.which + "-" + data.mode + ".png"))
        const selected = row(0)
        // Right of the texts and left of the list's scroll bar.
        const fill = pixelAt(window, selected, selected.width - 40, selected.height / 2)
        verify(distance(fill, Theme.selectedColor) <= 8, "selected row " + fill)
        const other = row(2)
        verify(distance(pixelAt(window, other, other.width - 40, other.height / 2), Theme.controlColor) <= 8)
        compare(String(findChild(row(1), "rowTitle").color), String(Theme.warningColor))
        if (kind === "dialog") {
            const panel = pixelAt(window, view.background, view.background.width - 3, view.background.height / 2)
            verify(distance(panel, Theme.panelColor) <= 8, "dialog panel " + panel)
        }
        verify(traceFound(window, part("previewChart")), "no trace pixel in the chart")
        // The dialog goes before its window, whose overlay holds it.
        view.destroy()
        wait(0)
    }
}
