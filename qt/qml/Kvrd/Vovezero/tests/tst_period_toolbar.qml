import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token

// The period and tag toolbar over a fake records controller: the period
// texts' validity and normal form, how they follow the controller, select,
// the tag combos following the controller's tag, reset, tag deletion with its
// confirmation and failures, the two layouts and the popups' placement, two
// toolbars over one controller, markup from tags shown literally, and the
// look in both palettes. The bridge is the TestCase's own `kvrd`.
TestCase {
    id: testCase
    name: "PeriodToolbar"
    when: windowShown
    visible: true
    width: 1200
    height: 700

    // Shadows the root-context bridge for the toolbars created in this file.
    property QtObject kvrd: fakeKvrd

    FakeKvrd {
        id: fakeKvrd
    }

    Component {
        id: controllerComponent

        FakeRecordsController {}
    }

    Component {
        id: toolbarComponent

        RoutePeriodToolbarView {
            width: 1100
        }
    }

    // A window of its own size for the layout, the popups and the look.
    Component {
        id: hostComponent

        Window {
            property alias toolbar: hostToolbar
            readonly property int graphicsApi: hostToolbar.GraphicsInfo.api
            width: 1100
            height: 600
            visible: true
            color: Theme.panelColor
            title: "Period toolbar"

            RoutePeriodToolbarView {
                id: hostToolbar
                x: 20
                y: 20
                width: parent.width - 40
            }
        }
    }

    Component {
        id: functionlessComponent

        QtObject {}
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    Component {
        id: metricsComponent

        TextMetrics {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        Theme.densityMode = "normal"
        testCase.kvrd = fakeKvrd
        fakeKvrd.reset()
    }

    // The first instant of a local day, found a minute at a time from the
    // evening before: where the clocks skip midnight the day begins later,
    // and new Date(y, m, d) reads the evening before.
    function dayOf(year, month, day) {
        const noon = new Date(year, month, day, 12)
        let t = noon.getTime() - 15 * 3600000
        while (new Date(t).getDate() !== noon.getDate())
            t += 60000
        return new Date(t)
    }

    function today() {
        const now = new Date()
        return dayOf(now.getFullYear(), now.getMonth(), now.getDate())
    }

    function two(n) {
        return (n < 10 ? "0" : "") + n
    }

    function dotted(date) {
        return two(date.getDate()) + "." + two(date.getMonth() + 1) + "." + date.getFullYear()
    }

    function dashed(date) {
        return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate())
    }

    function nearMidnight() {
        const now = new Date()
        const next = dayOf(now.getFullYear(), now.getMonth(), now.getDate() + 1)
        return now.getTime() - today().getTime() < 60000 || next.getTime() - now.getTime() < 60000
    }

    function createController(properties) {
        const controller = createTemporaryObject(controllerComponent, testCase, properties || {})
        verify(controller)
        return controller
    }

    // A toolbar over a controller offering `tags` with the tag `resultTag`
    // chosen, once its tag sync has run.
    function createToolbar(controllerProperties, toolbarProperties) {
        const controller = controllerProperties === null ? null : createController(controllerProperties)
        const properties = toolbarProperties || {}
        properties.recordsController = controller
        const toolbar = createTemporaryObject(toolbarComponent, testCase, properties)
        verify(toolbar)
        tryCompare(part(toolbar, "tagSyncTimer"), "running", false)
        return toolbar
    }

    function createHost(controllerProperties, size) {
        const host = createTemporaryObject(hostComponent, testCase, size || {})
        verify(host)
        host.toolbar.recordsController = createController(controllerProperties || { availableTags: ["A", "B"],
                                                                                  resultTag: "A" })
        testTools.waitForFrame(host.contentItem, 5000)
        return host
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function popup(toolbar, name) {
        return part(toolbar, name)
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const character of text)
            keyClick(character)
    }

    function names(controller) {
        return controller.calls.map(call => call.name)
    }

    // Validity as [from, to, from valid, to valid, in order]; "controller"
    // rows come in through the controller's period texts.
    function test_validity_data() {
        const t = today()
        const tomorrow = dayOf(t.getFullYear(), t.getMonth(), t.getDate() + 1)
        return [
            { tag: "both empty", from: "", to: "", valid: [true, true, true] },
            { tag: "only the last day", from: "", to: "05.01.2024", valid: [true, true, true] },
            { tag: "only the first day", from: "2024-01-05", to: "", valid: [true, true, true] },
            { tag: "both forms", from: "2024-01-05", to: "10.01.2024", valid: [true, true, true] },
            { tag: "31 February", from: "31.02.2024", to: "", valid: [false, true, true] },
            { tag: "30 February dashed", from: "", to: "2024-02-30", valid: [true, false, true] },
            { tag: "29 February of a leap year", from: "29.02.2024", to: "2024-02-29", valid: [true, true, true] },
            { tag: "29 February of a common year", from: "29.02.2023", to: "2023-02-29", valid: [false, false, true] },
            { tag: "month 13", from: "2024-13-01", to: "", valid: [false, true, true] },
            { tag: "today", from: dotted(t), to: dashed(t), valid: [true, true, true] },
            { tag: "tomorrow", from: dotted(tomorrow), to: dashed(tomorrow), valid: [false, false, true],
              clock: true },
            { tag: "one-digit day", from: "5.01.2024", to: "", valid: [false, true, true] },
            { tag: "one-digit month", from: "", to: "2024-1-05", valid: [true, false, true] },
            { tag: "slashes", from: "05/01/2024", to: "2024/01/10", valid: [false, false, true],
              source: "controller" },
            { tag: "a time suffix", from: "2024-01-05 10:00", to: "05.01.2024T10:00", valid: [false, false, true],
              source: "controller" },
            { tag: "blanks around", from: " 2024-01-05 ", to: "", valid: [true, true, true], source: "controller" },
            { tag: "inverted period", from: "10.01.2024", to: "2024-01-05", valid: [true, true, false] },
            { tag: "equal days", from: "2024-01-05", to: "05.01.2024", valid: [true, true, true] }
        ]
    }

    function test_validity(data) {
        if (data.clock && nearMidnight())
            skip("within a minute of midnight")
        const fromController = data.source === "controller"
        const toolbar = createToolbar({ availableTags: ["A"], resultTag: "A", dateFrom: fromController ? data.from : "",
                                        dateTo: fromController ? data.to : "" })
        if (!fromController) {
            toolbar.selectedDateFrom = data.from
            toolbar.selectedDateTo = data.to
        }
        compare(toolbar.selectedDateFrom, data.from)
        compare([toolbar.dateFromValid, toolbar.dateToValid, toolbar.dateOrderValid], data.valid)
        compare(part(toolbar, "periodDateFrom").invalidInput, !data.valid[0])
        compare(part(toolbar, "periodDateTo").invalidInput, !data.valid[1] || !data.valid[2])
        const all = data.valid[0] && data.valid[1] && data.valid[2]
        compare(toolbar.canSelect, all)
        compare(part(toolbar, "period_selectButton").enabled, all)
        compare(part(toolbar, "compactSelectButton").enabled, all)
        compare(toolbar.hasDateFilter, data.from !== "" || data.to !== "")
    }

    // Each way of ending an edit writes a valid text as day.month.year and
    // leaves an invalid one as typed (select refuses an invalid period, so it
    // gets two valid texts).
    function test_normalisation_data() {
        return [
            { tag: "return", trigger: "return", to: "2024-13-40", normal: "2024-13-40" },
            { tag: "focus loss", trigger: "focus", to: "2024-13-40", normal: "2024-13-40" },
            { tag: "select", trigger: "select", to: "2024-01-06", normal: "06.01.2024" },
            { tag: "calendar", trigger: "calendar", to: "2024-13-40", normal: "2024-13-40" }
        ]
    }

    function test_normalisation(data) {
        const toolbar = createToolbar({ availableTags: ["A"], resultTag: "A" })
        const controller = toolbar.recordsController
        const from = part(toolbar, "periodDateFrom")
        const to = part(toolbar, "periodDateTo")
        typeInto(to, data.to)
        typeInto(from, "2024-01-05")
        // Moving into "Дата от" has finished the edit of "Дата до" already.
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], ["2024-01-05", data.normal])
        if (data.trigger === "return") {
            keyClick(Qt.Key_Return)
        } else if (data.trigger === "focus") {
            part(toolbar, "periodTagCombo").forceActiveFocus()
        } else if (data.trigger === "select") {
            toolbar.selectResults()
        } else {
            toolbar.openCalendar()
            tryCompare(popup(toolbar, "calendarPopup"), "opened", true)
            const calendar = part(toolbar, "calendarView")
            compare(calendar.rangeStart.getTime(), dayOf(2024, 0, 5).getTime())
            compare(calendar.rangeEnd, null)
            compare(calendar.displayedMonth.getTime(), dayOf(2024, 0, 1).getTime())
        }
        compare([toolbar.selectedDateFrom, from.text], ["05.01.2024", "05.01.2024"])
        compare([toolbar.selectedDateTo, to.text], [data.normal, data.normal])
        if (data.trigger === "select")
            compare(controller.callsOf("load")[0].args.slice(1, 3), ["05.01.2024", "06.01.2024"])
        else
            compare(controller.calls, [])
    }

    // The fields admit digits, "." and "-" only, ten at most, and store the
    // text trimmed.
    function test_field_input() {
        const toolbar = createToolbar({ availableTags: ["A"], resultTag: "A" })
        const from = part(toolbar, "periodDateFrom")
        typeInto(from, "1a/2 .3-4:5678901")
        compare(from.text, "12.3-45678")
        compare(toolbar.selectedDateFrom, "12.3-45678")
        compare(from.maximumLength, 10)
        compare([from.placeholderText, part(toolbar, "periodDateTo").placeholderText], ["Дата от", "Дата до"])
        compare(from.horizontalAlignment, TextInput.AlignHCenter)
        compare(from.inputMethodHints, Qt.ImhFormattedNumbersOnly)
    }

    function test_follows_controller() {
        const toolbar = createToolbar({ availableTags: ["A"], resultTag: "A", dateFrom: "05.01.2024",
                                        dateTo: "06.01.2024" })
        const controller = toolbar.recordsController
        const sync = part(toolbar, "periodSync")
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], ["05.01.2024", "06.01.2024"])
        compare([sync.dateFromFollows, sync.dateToFollows], [true, true])
        // Still following: an invalid text from the controller is taken, and
        // normalisation leaves it (and so its following) alone.
        controller.dateTo = "2024/01/07"
        compare(toolbar.selectedDateTo, "2024/01/07")
        toolbar.normalizeDateFields()
        compare([sync.dateFromFollows, sync.dateToFollows], [false, true])
        controller.dateTo = "08.01.2024"
        compare(toolbar.selectedDateTo, "08.01.2024")
        // A typed text is replaced by the controller's next change.
        const from = part(toolbar, "periodDateFrom")
        typeInto(from, "01.01.2024")
        controller.dateFrom = "02.01.2024"
        compare(toolbar.selectedDateFrom, "02.01.2024")
        compare(from.text, "02.01.2024")
        // A toolbar without a controller has empty texts and takes them from
        // the controller handed in later.
        const lone = createToolbar(null)
        compare([lone.selectedDateFrom, lone.selectedDateTo], ["", ""])
        lone.recordsController = controller
        compare([lone.selectedDateFrom, lone.selectedDateTo], ["02.01.2024", "08.01.2024"])
    }

    function test_select_refused_data() {
        return [
            { tag: "invalid first day", from: "31.02.2024", to: "" },
            { tag: "invalid last day", from: "", to: "2024-1-5" },
            { tag: "inverted", from: "10.01.2024", to: "05.01.2024" }
        ]
    }

    // A refusal re-selects the controller's tag and calls nothing.
    function test_select_refused(data) {
        const toolbar = createToolbar({ availableTags: ["A", "B"], resultTag: "B" })
        const combo = part(toolbar, "periodTagCombo")
        compare(combo.currentIndex, 1)
        combo.currentIndex = 0
        toolbar.selectedDateFrom = data.from
        toolbar.selectedDateTo = data.to
        toolbar.selectResults()
        compare(combo.currentIndex, 0)
        tryCompare(combo, "currentIndex", 1)
        compare(toolbar.recordsController.calls, [])
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], [data.from, data.to])
    }

    function test_select() {
        const toolbar = createToolbar({ availableTags: ["A", "B"], resultTag: "", loadLimit: 250 })
        const controller = toolbar.recordsController
        const combo = part(toolbar, "periodTagCombo")
        const select = part(toolbar, "period_selectButton")
        const compactSelect = part(toolbar, "compactSelectButton")
        compare(combo.currentIndex, -1)
        compare(combo.displayText, "Тег")
        compare(select.enabled, false)
        // No tag: nothing is asked for.
        toolbar.selectResults()
        compare(controller.calls, [])
        compare(select.text, "Выбрать")
        compare(toolbar.loadedTagsDescription, "Выберите тег и нажмите «Выбрать»")
        combo.currentIndex = 0
        verify(select.enabled)
        toolbar.selectedDateFrom = "2024-01-05"
        mouseClick(select)
        compare(names(controller), ["setPreferredResultTag", "load"])
        compare(controller.calls[0].args, ["A"])
        compare(controller.calls[1].args.slice(0, 6), [null, "05.01.2024", "", "A", 250, true])
        compare(toolbar.selectedDateFrom, "05.01.2024")
        compare(select.text, "Добавить")
        compare(compactSelect.text, "Добавить")
        compare(select.toolTipText, "Добавить результаты выбранного тега и периода к открытому списку без повторов")
        // Disabled while the controller loads.
        compare(controller.loading, true)
        compare([select.enabled, compactSelect.enabled, part(toolbar, "period_deleteResultsButton").enabled],
                [false, false, false])
        tryCompare(controller, "loading", false)
        combo.currentIndex = 1
        compactSelect.clicked()
        compare(controller.callsOf("load")[1].args.slice(0, 6), [null, "05.01.2024", "", "B", 250, true])
        compare(toolbar.loadedTagsDescription, "Выбраны теги: A, B")
        compare(part(toolbar, "compactTagCombo").toolTipText, "Выбраны теги: A, B")
        compare(combo.Accessible.description, "Выбраны теги: A, B")
        // A given tag is taken as text, not trimmed.
        tryCompare(controller, "loading", false)
        toolbar.selectResults(" C ")
        compare(controller.callsOf("setPreferredResultTag")[2].args, [" C "])
        compare(controller.callsOf("load")[2].args[3], " C ")
    }

    function test_no_controller() {
        const toolbar = createToolbar(null)
        for (const name of ["periodTagCombo", "compactTagCombo", "period_selectButton", "compactSelectButton",
                            "period_resetButton", "period_deleteResultsButton"])
            compare(part(toolbar, name).enabled, false, name)
        compare(part(toolbar, "periodTagCombo").count, 0)
        toolbar.selectResults("A")
        toolbar.syncSelectedTag()
        toolbar.resetFilters()
        toolbar.requestDeleteTag("A")
        toolbar.deleteSelectedTag()
        compare(fakeKvrd.answers.callsOf("deleteDiagnosticTag").length, 1)
        compare(toolbar.canSelect, false)
    }

    // The combos show the controller's tag, matched as text, else nothing.
    function test_tag_sync_data() {
        return [
            { tag: "present", tags: ["A", "B", "C"], resultTag: "B", index: 1, text: "B" },
            { tag: "number-like", tags: [1, 2, 10], resultTag: "10", index: 2, text: "10" },
            { tag: "missing", tags: ["A", "B"], resultTag: "Z", index: -1, text: "Тег" },
            { tag: "none", tags: ["A", "B"], resultTag: "", index: -1, text: "Тег" },
            { tag: "no tags", tags: [], resultTag: "A", index: -1, text: "Тег" }
        ]
    }

    function test_tag_sync(data) {
        const toolbar = createToolbar({ availableTags: data.tags, resultTag: data.resultTag })
        const combo = part(toolbar, "periodTagCombo")
        const compact = part(toolbar, "compactTagCombo")
        compare(combo.currentIndex, data.index)
        compare(compact.currentIndex, data.index)
        compare([combo.displayText, compact.displayText], [data.text, data.text])
        compare(part(toolbar, "period_selectButton").enabled, data.index >= 0)
        compare(part(toolbar, "period_deleteResultsButton").enabled, data.index >= 0)
    }

    function test_tag_follows_changes() {
        const toolbar = createToolbar({ availableTags: ["A", "B"], resultTag: "B" })
        const controller = toolbar.recordsController
        const combo = part(toolbar, "periodTagCombo")
        const compact = part(toolbar, "compactTagCombo")
        controller.resultTag = "A"
        tryCompare(combo, "currentIndex", 0)
        controller.availableTags = ["X", "A"]
        tryCompare(combo, "currentIndex", 1)
        compare(compact.currentIndex, 1)
        controller.availableTags = ["X"]
        tryCompare(combo, "currentIndex", -1)
        compare(compact.displayText, "Тег")
        // Choosing in the compact combo chooses in the toolbar's combo.
        toolbar.width = 600
        controller.availableTags = ["X", "Y"]
        tryCompare(combo, "count", 2)
        wait(0)
        mouseClick(compact)
        tryCompare(compact.popup, "opened", true)
        verify(compact.indicatorPointsUp)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        tryCompare(compact.popup, "visible", false)
        verify(!compact.indicatorPointsUp)
        verify(combo.currentIndex >= 0)
        compare(combo.currentIndex, compact.currentIndex)
        compare(combo.currentText, compact.currentText)
    }

    function test_reset() {
        const toolbar = createToolbar({ availableTags: ["A", "B"], resultTag: "A", selectedResultTags: ["A"],
                                        dateFrom: "05.01.2024", dateTo: "06.01.2024" })
        const controller = toolbar.recordsController
        const calendar = part(toolbar, "calendarView")
        calendar.setRangeText("05.01.2024", "06.01.2024")
        const reset = part(toolbar, "period_resetButton")
        compare(reset.text, "Сброс")
        compare(reset.accentButton, false)
        compare(Token.name(reset.accentColor), Token.name(Theme.secondaryAccentColor))
        mouseClick(reset)
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], ["", ""])
        compare([calendar.rangeStart, calendar.rangeEnd], [null, null])
        compare(part(toolbar, "periodTagCombo").currentIndex, -1)
        compare(names(controller), ["clear"])
        compare(controller.statusMessage, "Фильтры и результаты сброшены")
        compare(controller.availableTags, ["A", "B"])
        wait(0)
        compare(part(toolbar, "periodTagCombo").currentIndex, -1)
        compare(part(toolbar, "period_selectButton").text, "Выбрать")
    }

    // Confirmation of a tag with blanks, deleted trimmed.
    function test_delete() {
        const toolbar = createToolbar({ availableTags: [" T 1 ", "T2"], resultTag: " T 1 ",
                                        selectedResultTags: [" T 1 "] })
        const controller = toolbar.recordsController
        const combo = part(toolbar, "periodTagCombo")
        compare(combo.currentIndex, 0)
        const deleteButton = part(toolbar, "period_deleteResultsButton")
        compare(Token.name(deleteButton.accentColor), Token.name(Theme.errorActionColor))
        verify(deleteButton.accentButton)
        mouseClick(deleteButton)
        const dialog = popup(toolbar, "deleteTagDialog")
        tryCompare(dialog, "opened", true)
        compare(toolbar.pendingDeleteTag, "T 1")
        compare(dialog.title, "Удалить диагностику")
        compare(part(toolbar, "deleteMessage").text,
                "Удалить из всего проекта все результаты диагностики с тегом «T 1»? "
                + "Исходные записи и скрипты удалены не будут.")
        compare(fakeKvrd.answers.callsOf("deleteDiagnosticTag").length, 0)
        mouseClick(part(dialog.footer, "deleteConfirmButton"))
        tryCompare(dialog, "visible", false)
        compare(fakeKvrd.answers.callsOf("deleteDiagnosticTag").map(call => call.args), [["T 1"]])
        compare(controller.callsOf("removeLoadedTag").map(call => call.args), [["T 1"]])
        compare(controller.statusMessage, "Диагностика с тегом «T 1» удалена.")
        compare(controller.errorMessage, "")
        compare(toolbar.pendingDeleteTag, "")
        tryCompare(combo, "count", 1)
        compare(combo.textAt(0), "T2")
        compare(part(toolbar, "compactTagCombo").count, 1)
        tryCompare(combo, "currentIndex", -1)
    }

    function test_delete_cancel_and_nothing() {
        const toolbar = createToolbar({ availableTags: ["A"], resultTag: "" })
        const dialog = popup(toolbar, "deleteTagDialog")
        compare(part(toolbar, "period_deleteResultsButton").enabled, false)
        for (const tag of ["", "   ", undefined, null]) {
            toolbar.requestDeleteTag(tag)
            compare(toolbar.pendingDeleteTag, "")
            compare(dialog.visible, false)
        }
        toolbar.requestDeleteTag("A")
        tryCompare(dialog, "opened", true)
        mouseClick(part(dialog.footer, "deleteCancelButton"))
        tryCompare(dialog, "visible", false)
        compare(toolbar.pendingDeleteTag, "")
        compare(fakeKvrd.answers.callsOf("deleteDiagnosticTag").length, 0)
        compare(toolbar.recordsController.calls, [])
    }

    // Failures as [bridge, reply, error text, status copied].
    function test_delete_failures_data() {
        return [
            { tag: "refused", reply: { ok: false, errorCode: "delete_failed",
                                       errorMessage: "Не удалось удалить диагностику: database is locked" },
              error: "Не удалось удалить диагностику: database is locked", status: true },
            { tag: "no message", reply: { ok: false, errorCode: "delete_failed" }, error: "Ошибка удаления",
              status: true },
            { tag: "empty message", reply: { ok: false, errorMessage: "" }, error: "Ошибка удаления", status: true },
            { tag: "ok not exactly true", reply: { ok: "true", data: {} }, error: "Ошибка удаления", status: true },
            { tag: "no reply", reply: null, error: "Ошибка удаления диагностики", status: true },
            { tag: "no bridge function", bridge: "functionless", error: "Удаление диагностики недоступно.",
              status: false },
            { tag: "no bridge", bridge: "none", error: "Удаление диагностики недоступно.", status: false }
        ]
    }

    function test_delete_failures(data) {
        if (data.bridge === "functionless")
            testCase.kvrd = createTemporaryObject(functionlessComponent, testCase)
        else if (data.bridge === "none")
            testCase.kvrd = null
        else
            fakeKvrd.deleteTagReply = data.reply
        const toolbar = createToolbar({ availableTags: ["A", "B"], resultTag: "A", selectedResultTags: ["A"] })
        const controller = toolbar.recordsController
        toolbar.requestDeleteTag("A")
        const dialog = popup(toolbar, "deleteTagDialog")
        tryCompare(dialog, "opened", true)
        toolbar.deleteSelectedTag()
        tryCompare(dialog, "visible", false)
        compare(controller.errorMessage, data.error)
        compare(controller.statusMessage, data.status ? data.error : "Записи ещё не загружены")
        compare(controller.callsOf("removeLoadedTag").length, 0)
        compare(controller.availableTags, ["A", "B"])
        compare(controller.selectedResultTags, ["A"])
        compare(toolbar.pendingDeleteTag, "A")
        compare(fakeKvrd.answers.callsOf("deleteDiagnosticTag").length, data.bridge ? 0 : 1)
    }

    // Hiding the toolbar closes the confirmation and both popups; nothing
    // is deleted.
    function test_hiding_closes() {
        const host = createHost()
        const toolbar = host.toolbar
        tryCompare(part(toolbar, "periodTagCombo"), "currentIndex", 0)
        mouseClick(part(toolbar, "period_deleteResultsButton"))
        const dialog = popup(toolbar, "deleteTagDialog")
        tryCompare(dialog, "opened", true)
        toolbar.visible = false
        tryCompare(dialog, "visible", false)
        compare(fakeKvrd.answers.callsOf("deleteDiagnosticTag").length, 0)
        toolbar.visible = true
        toolbar.openCalendar()
        const calendarPopup = popup(toolbar, "calendarPopup")
        tryCompare(calendarPopup, "opened", true)
        toolbar.visible = false
        tryCompare(calendarPopup, "visible", false)
        toolbar.visible = true
        toolbar.layoutWidth = 600
        const filters = popup(toolbar, "filtersPopup")
        filters.open()
        tryCompare(filters, "opened", true)
        toolbar.visible = false
        tryCompare(filters, "visible", false)
    }

    function test_calendar_round_trip() {
        if (nearMidnight())
            skip("within a minute of midnight")
        const toolbar = createToolbar({ availableTags: ["A"], resultTag: "A" })
        const controller = toolbar.recordsController
        toolbar.selectedDateTo = "01.01.2024"
        mouseClick(part(toolbar, "calendarButton"))
        const calendarPopup = popup(toolbar, "calendarPopup")
        tryCompare(calendarPopup, "opened", true)
        const calendar = part(toolbar, "calendarView")
        compare(calendar.displayedMonth.getTime(), dayOf(2024, 0, 1).getTime())
        compare(calendar.rangeStart, null)
        const t = today()
        const first = dayOf(t.getFullYear(), t.getMonth(), 1)
        calendar.displayedMonth = first
        calendar.selectDate(t)
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], [dotted(t), ""])
        calendar.selectDate(first)
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], [dotted(first), dotted(t)])
        compare(part(toolbar, "periodDateTo").text, dotted(t))
        mouseClick(part(calendar, "calendarResetButton"))
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], ["", ""])
        calendar.selectDate(first)
        mouseClick(part(calendar, "calendarApplyButton"))
        tryCompare(calendarPopup, "visible", false)
        compare(controller.calls, [])
        compare(toolbar.selectedDateFrom, dotted(first))
    }

    function test_calendar_footer_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // A range picked by two clicks in the calendar opened from its button
    // shows in the footer whole, beside or above the footer's buttons, which
    // stay whole inside the popup; "Применить" hands the range over.
    function test_calendar_footer(data) {
        if (nearMidnight())
            skip("within a minute of midnight")
        Theme.uiScale = data.scale
        const host = createHost()
        const toolbar = host.toolbar
        // At 150 % the period fields sit in the filters popup.
        compare(toolbar.compactLayout, data.scale > 1)
        if (toolbar.compactLayout) {
            mouseClick(part(toolbar, "filtersButton"))
            tryCompare(popup(toolbar, "filtersPopup"), "opened", true)
        }
        mouseClick(part(toolbar, "calendarButton"))
        const calendarPopup = popup(toolbar, "calendarPopup")
        tryCompare(calendarPopup, "opened", true)
        const calendar = part(toolbar, "calendarView")
        const t = today()
        const first = dayOf(t.getFullYear(), t.getMonth(), 1)
        for (const day of [first, t]) {
            waitForItemPolished(part(calendar, "monthGrid").contentItem)
            mouseClick(part(calendar, "day-" + dashed(day)))
        }
        const label = part(calendar, "rangeLabel")
        compare(label.text, dashed(first) + " – " + dashed(t))
        testTools.waitForFrame(host.contentItem, 5000)
        verify(label.width >= label.implicitWidth / 2 && !label.truncated,
               "the range whole in " + label.width + " px of " + label.implicitWidth + ": " + label.text)
        const inPopup = item => {
            const at = item.mapToItem(calendarPopup.contentItem, 0, 0)
            return at.x >= -0.5 && at.y >= -0.5 && at.x + item.width <= calendarPopup.contentItem.width + 0.5
                    && at.y + item.height <= calendarPopup.contentItem.height + 0.5
        }
        const where = item => JSON.stringify(item.mapToItem(calendarPopup.contentItem, 0, 0)) + " " + item.width + "x"
                    + item.height + " in " + calendarPopup.contentItem.width + "x" + calendarPopup.contentItem.height
        verify(inPopup(label), "the range inside the popup: " + where(label))
        for (const name of ["calendarHelpButton", "calendarResetButton", "calendarApplyButton"]) {
            const button = part(calendar, name)
            verify(inPopup(button), name + " inside the popup")
            verify(button.width >= button.implicitWidth - 0.5, name + " whole")
        }
        mouseClick(part(calendar, "calendarApplyButton"))
        tryCompare(calendarPopup, "visible", false)
        compare([toolbar.selectedDateFrom, toolbar.selectedDateTo], [dotted(first), dotted(t)])
    }

    // Sizes at two scales and both densities, the date field against a
    // metric measured here.
    function test_sizes_data() {
        return [
            { tag: "normal", scale: 1, density: "normal" },
            { tag: "normal at 1.5", scale: 1.5, density: "normal" },
            { tag: "touch", scale: 1, density: "touch" },
            { tag: "compact at 0.75", scale: 0.75, density: "compact" }
        ]
    }

    function test_sizes(data) {
        Theme.uiScale = data.scale
        Theme.densityMode = data.density
        const toolbar = createToolbar({ availableTags: ["A"], resultTag: "A" }, { width: Theme.scaled(960) + 40 })
        verify(!toolbar.compactLayout)
        const touch = data.density === "touch"
        compare(toolbar.controlDensity, touch ? "touch" : "compact")
        compare(toolbar.singleRowHeight, touch ? Theme.metric("smallControlHeight", "touch")
                                               : Math.max(36, Theme.scaled(36)))
        compare(toolbar.controlFontSize, Math.max(13, Theme.fontSize(14)))
        const from = part(toolbar, "periodDateFrom")
        const metrics = createTemporaryObject(metricsComponent, testCase, { font: from.font, text: "00.00.0000" })
        const fieldWidth = Math.ceil(metrics.advanceWidth) + 2 * Theme.scaled(6) + Theme.scaled(8)
        compare(toolbar.dateFieldWidth, fieldWidth)
        compare(from.font.pixelSize, toolbar.controlFontSize)
        for (const name of ["periodTagCombo", "compactTagCombo", "periodDateFrom", "periodDateTo", "calendarButton",
                            "period_selectButton", "period_resetButton", "period_deleteResultsButton",
                            "compactSelectButton", "filtersButton"]) {
            compare(part(toolbar, name).densityMode, toolbar.controlDensity, name)
            compare(part(toolbar, name).font.pixelSize, toolbar.controlFontSize, name)
        }
        const dialog = popup(toolbar, "deleteTagDialog")
        compare(part(dialog.footer, "deleteConfirmButton").densityMode, Theme.densityMode)
        waitForItemPolished(part(toolbar, "periodRow"))
        compare(from.width, fieldWidth)
        compare(part(toolbar, "periodDateTo").width, fieldWidth)
        compare(part(toolbar, "calendarButton").width, toolbar.singleRowHeight)
        compare(from.height, toolbar.singleRowHeight)
        compare(toolbar.implicitHeight, toolbar.singleRowHeight)
        compare(toolbar.compactColumnWidth, Math.max(0, (Math.min(460, testCase.width - 24) - 24 - 10) / 3))
        const compact = part(toolbar, "compactTagCombo")
        const tagMetrics = createTemporaryObject(metricsComponent, testCase, { font: compact.font, text: "A" })
        const tagWidth = Math.max(Theme.scaled(100), Math.min(Theme.scaled(240), Math.ceil(tagMetrics.advanceWidth)
                                                              + Theme.scaled(9) + Theme.scaled(28)))
        compare(toolbar.minimumTagWidth, tagWidth)
        compare(toolbar.minimumInlineWidth, tagWidth + part(toolbar, "compactSelectButton").implicitWidth
                + part(toolbar, "filtersButton").implicitWidth + 12)
        compare(toolbar.implicitWidth, toolbar.minimumInlineWidth)
        const combo = part(toolbar, "periodTagCombo")
        fuzzyCompare(combo.width, toolbar.width - 6 * Theme.scaled(5) - 2 * fieldWidth - toolbar.singleRowHeight
                - part(toolbar, "period_selectButton").implicitWidth - part(toolbar, "period_resetButton").implicitWidth
                - part(toolbar, "period_deleteResultsButton").implicitWidth, 1)
    }

    // The switch at Theme.scaled(960) from both sides; crossing it closes
    // the popups.
    function test_compact_threshold_data() {
        return [{ tag: "scale 1", scale: 1 }, { tag: "scale 1.25", scale: 1.25 }]
    }

    function test_compact_threshold(data) {
        Theme.uiScale = data.scale
        const host = createHost()
        const toolbar = host.toolbar
        const limit = Theme.scaled(960)
        const filters = popup(toolbar, "filtersPopup")
        const calendarPopup = popup(toolbar, "calendarPopup")
        const compactRow = part(toolbar, "compactControls")
        const row = part(toolbar, "periodRow")
        toolbar.layoutWidth = limit
        compare(toolbar.compactLayout, false)
        compare([compactRow.visible, part(toolbar, "periodTagCombo").visible], [false, true])
        compare(row.parent, toolbar)
        compare(row.columns, 7)
        toolbar.openCalendar()
        tryCompare(calendarPopup, "opened", true)
        toolbar.layoutWidth = limit - 1
        compare(toolbar.compactLayout, true)
        tryCompare(calendarPopup, "visible", false)
        compare([compactRow.visible, part(toolbar, "periodTagCombo").visible], [true, false])
        compare(row.parent, filters.contentItem)
        compare(row.columns, 3)
        compare(toolbar.implicitHeight, compactRow.implicitHeight)
        mouseClick(part(toolbar, "filtersButton"))
        tryCompare(filters, "opened", true)
        compare(part(toolbar, "filtersButton").checked, true)
        toolbar.layoutWidth = limit
        tryCompare(filters, "visible", false)
        compare(part(toolbar, "filtersButton").checked, false)
        toolbar.layoutWidth = limit - 1
        toolbar.selectedDateFrom = "05.01.2024"
        compare(part(toolbar, "filtersButton").text, "Фильтры •")
        compare(part(toolbar, "filtersButton").checked, true)
    }

    // The compact row: combo, select and filters in one line, or stacked
    // below the minimum inline width.
    function test_compact_row_data() {
        return [{ tag: "one line", stacked: false }, { tag: "stacked", stacked: true }]
    }

    function test_compact_row(data) {
        const host = createHost()
        const toolbar = host.toolbar
        toolbar.layoutWidth = 700
        toolbar.width = data.stacked ? toolbar.minimumInlineWidth - 1 : 700
        const compactRow = part(toolbar, "compactControls")
        waitForItemPolished(compactRow)
        const combo = part(toolbar, "compactTagCombo")
        const select = part(toolbar, "compactSelectButton")
        const filters = part(toolbar, "filtersButton")
        compare(compactRow.columns, data.stacked ? 2 : 3)
        compare(select.height, toolbar.singleRowHeight)
        if (data.stacked) {
            compare([combo.x, combo.width], [0, toolbar.width])
            compare(select.y, combo.height + 4)
            compare(filters.y, select.y)
            compare(select.x, 0)
            compare(filters.x + filters.width, toolbar.width)
            compare(filters.x, select.x + select.width + 6)
            compare(toolbar.implicitHeight, 2 * toolbar.singleRowHeight + 4)
        } else {
            compare([combo.y, select.y, filters.y], [0, 0, 0])
            compare(select.width, select.implicitWidth)
            compare(filters.width, filters.implicitWidth)
            compare(select.x, combo.x + combo.width + 6)
            compare(filters.x + filters.width, toolbar.width)
            compare(toolbar.implicitHeight, toolbar.singleRowHeight)
        }
        compare(combo.Accessible.name, "Тег результатов диагностики")
        compare(filters.Accessible.name, "Фильтры периода и действия с результатами")
    }

    // The period row inside the filters popup: three lines.
    function test_filters_popup_rows() {
        const host = createHost()
        const toolbar = host.toolbar
        toolbar.layoutWidth = 700
        const filters = popup(toolbar, "filtersPopup")
        filters.open()
        tryCompare(filters, "opened", true)
        waitForItemPolished(part(toolbar, "periodRow"))
        const column = toolbar.compactColumnWidth
        compare(column, (460 - 24 - 10) / 3)
        const from = part(toolbar, "periodDateFrom")
        const to = part(toolbar, "periodDateTo")
        const calendar = part(toolbar, "calendarButton")
        const select = part(toolbar, "period_selectButton")
        const reset = part(toolbar, "period_resetButton")
        const remove = part(toolbar, "period_deleteResultsButton")
        compare([from.y, to.y, calendar.y], [0, 0, 0])
        compare(from.width, Math.min(toolbar.dateFieldWidth, column))
        verify(calendar.width <= column + 0.5)
        compare(select.y, reset.y)
        verify(select.y > from.y)
        verify(remove.y > select.y)
        compare(remove.x, 0)
        verify(remove.width > 2 * column, "the delete button spans the three columns")
        fuzzyCompare(remove.y + remove.height, filters.availableHeight, 1)
        // Each action closes the popup; delete asks for confirmation.
        const controller = toolbar.recordsController
        tryCompare(part(toolbar, "periodTagCombo"), "currentIndex", 0)
        mouseClick(select)
        tryCompare(filters, "visible", false)
        compare(controller.callsOf("load").length, 1)
        tryCompare(controller, "loading", false)
        filters.open()
        tryCompare(filters, "opened", true)
        mouseClick(reset)
        tryCompare(filters, "visible", false)
        compare(controller.callsOf("clear").length, 1)
        controller.resultTag = "B"
        tryCompare(part(toolbar, "periodTagCombo"), "currentIndex", 1)
        filters.open()
        tryCompare(filters, "opened", true)
        mouseClick(remove)
        tryCompare(filters, "visible", false)
        tryCompare(popup(toolbar, "deleteTagDialog"), "opened", true)
        compare(toolbar.pendingDeleteTag, "B")
    }

    function test_filters_popup_labels_whole_data() {
        return [
            { tag: "normal", scale: 1, density: "normal" },
            { tag: "normal at 1.5", scale: 1.5, density: "normal" },
            { tag: "touch", scale: 1, density: "touch" },
            { tag: "touch at 1.5", scale: 1.5, density: "touch" }
        ]
    }

    // The buttons of the filters popup show their whole texts at every scale:
    // the popup keeps its 460 pixels where three columns hold them and grows
    // to them where they do not.
    function test_filters_popup_labels_whole(data) {
        Theme.uiScale = data.scale
        Theme.densityMode = data.density
        const host = createHost({ availableTags: ["A", "B"], resultTag: "A", selectedResultTags: ["A"] },
                                { width: 1400, height: 700 })
        const toolbar = host.toolbar
        toolbar.layoutWidth = Theme.scaled(960) - 1
        const filters = popup(toolbar, "filtersPopup")
        mouseClick(part(toolbar, "filtersButton"))
        tryCompare(filters, "opened", true)
        waitForItemPolished(part(toolbar, "periodRow"))
        compare(part(toolbar, "period_selectButton").text, "Добавить")
        for (const name of ["period_selectButton", "period_resetButton", "period_deleteResultsButton"]) {
            const button = part(toolbar, name)
            verify(button.contentItem.implicitWidth <= button.contentItem.width + 0.5,
                   name + ": " + button.contentItem.width + " of " + button.contentItem.implicitWidth)
        }
        const widest = Math.max(part(toolbar, "period_selectButton").implicitWidth,
                                part(toolbar, "period_resetButton").implicitWidth)
        compare(filters.width, Math.max(460, 3 * widest + 10 + 24))
        if (data.scale === 1 && data.density === "normal")
            compare(filters.width, 460)
    }

    // Filters popup: hung 6 below the toolbar, right edges aligned, kept 12
    // inside the window, as [window size, toolbar x, y, width].
    function test_filters_popup_position_data() {
        return [
            { tag: "under the toolbar", window: [1000, 600], toolbar: [20, 20, 900], layout: 700,
              x: 20 + 900 - 460, y: 20 + 36 + 6 },
            { tag: "kept 12 from the left", window: [1000, 600], toolbar: [0, 20, 400], layout: 400, x: 12,
              y: 62 },
            { tag: "kept 12 from the bottom", window: [1000, 300], toolbar: [20, 250, 900], layout: 700,
              x: 460, y: 300 - 164 - 12 },
            { tag: "narrow window", window: [400, 600], toolbar: [10, 10, 380], layout: 380, x: 12, y: 52,
              width: 376 }
        ]
    }

    function test_filters_popup_position(data) {
        const host = createHost(undefined, { width: data.window[0], height: data.window[1] })
        const toolbar = host.toolbar
        toolbar.x = data.toolbar[0]
        toolbar.y = data.toolbar[1]
        toolbar.width = data.toolbar[2]
        toolbar.layoutWidth = data.layout
        const filters = popup(toolbar, "filtersPopup")
        mouseClick(part(toolbar, "filtersButton"))
        tryCompare(filters, "opened", true)
        compare([filters.width, filters.height, filters.padding], [data.width || 460, 164, 12])
        compare([filters.x, filters.y], [data.x, data.y])
        compare(filters.modal, false)
    }

    // Calendar popup below, above, or pushed up inside the window when it
    // fits neither, as [window size, toolbar y].
    function test_calendar_popup_position_data() {
        return [
            { tag: "below", window: [1100, 700], top: 20, place: "below", height: 430, resize: true },
            { tag: "above", window: [1100, 700], top: 620, place: "above", height: 430 },
            { tag: "pushed up", window: [1100, 500], top: 100, place: "pushed", height: 430 },
            { tag: "short window", window: [1100, 300], top: 100, place: "pushed", height: 276 },
            { tag: "narrow window", window: [300, 700], top: 20, place: "below", height: 430, width: 276 }
        ]
    }

    function test_calendar_popup_position(data) {
        const host = createHost(undefined, { width: data.window[0], height: data.window[1] })
        const toolbar = host.toolbar
        toolbar.y = data.top
        if (data.width)
            toolbar.layoutWidth = 1000
        const calendarPopup = popup(toolbar, "calendarPopup")
        const button = part(toolbar, "calendarButton")
        waitForItemPolished(part(toolbar, "periodRow"))
        toolbar.openCalendar()
        tryCompare(calendarPopup, "opened", true)
        compare([calendarPopup.width, calendarPopup.height], [data.width || 380, data.height])
        compare(calendarPopup.modal, true)
        const corner = button.mapToItem(host.contentItem, button.width, button.height)
        const top = button.mapToItem(host.contentItem, 0, 0)
        compare(calendarPopup.x, Math.round(Math.max(12, Math.min(host.width - calendarPopup.width - 12,
                                                                   corner.x - calendarPopup.width))))
        const expectedY = data.place === "below" ? Math.round(corner.y + 6)
                        : data.place === "above" ? Math.round(top.y - data.height - 6)
                        : host.height - data.height - 12
        compare(calendarPopup.y, expectedY)
        if (data.place === "pushed")
            verify(corner.y + 6 > expectedY, "pushed up over the button")
        // Placed again one turn after the window changes size.
        if (data.resize) {
            host.width = data.window[0] - 100
            tryVerify(() => button.mapToItem(host.contentItem, button.width, 0).x < corner.x, 5000)
            const moved = button.mapToItem(host.contentItem, button.width, 0).x
            tryCompare(calendarPopup, "x", Math.round(Math.max(12, Math.min(host.width - calendarPopup.width - 12,
                                                                             moved - calendarPopup.width))))
        }
    }

    // The confirmation is min(460, window width - 24) wide and as high as
    // its parts.
    function test_dialog_size_data() {
        return [{ tag: "wide", window: 1000, width: 460 }, { tag: "narrow", window: 400, width: 376 }]
    }

    function test_dialog_size(data) {
        const host = createHost(undefined, { width: data.window, height: 600 })
        const toolbar = host.toolbar
        toolbar.requestDeleteTag("A")
        const dialog = popup(toolbar, "deleteTagDialog")
        tryCompare(dialog, "opened", true)
        compare(dialog.width, data.width)
        const message = part(toolbar, "deleteMessage")
        compare(dialog.height, dialog.header.height + dialog.footer.height + dialog.topPadding + dialog.bottomPadding
                + message.contentHeight)
        const cancel = part(dialog.footer, "deleteCancelButton")
        const confirm = part(dialog.footer, "deleteConfirmButton")
        compare(dialog.footer.height, Math.max(cancel.implicitHeight, confirm.implicitHeight) + 20)
        compare(confirm.mapToItem(dialog.footer, confirm.width, 0).x, dialog.footer.width - 12)
        compare(confirm.x - cancel.x - cancel.width, 8)
        compare(Token.name(confirm.accentColor), Token.name(Theme.errorActionColor))
        compare(Token.name(message.color), Token.name(Theme.textColor))
        compare(message.wrapMode, Text.WordWrap)
    }

    // Two toolbars over one controller agree after a load from either.
    function test_two_toolbars() {
        const first = createToolbar({ availableTags: ["A", "B"], resultTag: "" })
        const controller = first.recordsController
        const second = createTemporaryObject(toolbarComponent, testCase, { recordsController: controller, y: 60 })
        wait(0)
        part(first, "periodTagCombo").currentIndex = 0
        first.selectedDateFrom = "2024-01-05"
        first.selectResults()
        tryCompare(controller, "loading", false)
        compare(second.selectedDateFrom, "05.01.2024")
        tryCompare(part(second, "periodTagCombo"), "currentText", "A")
        compare(part(second, "period_selectButton").text, "Добавить")
        // A typed text in the second is replaced by the next load from the
        // first; the second's load reaches the first too.
        typeInto(part(second, "periodDateFrom"), "01.01.2024")
        first.selectedDateFrom = "03.01.2024"
        first.selectResults()
        compare(second.selectedDateFrom, "03.01.2024")
        tryCompare(controller, "loading", false)
        part(second, "periodTagCombo").currentIndex = 1
        second.selectedDateTo = "2024-01-09"
        second.selectResults()
        tryCompare(controller, "loading", false)
        compare([first.selectedDateFrom, first.selectedDateTo], ["03.01.2024", "09.01.2024"])
        tryCompare(part(first, "periodTagCombo"), "currentText", "B")
        compare(first.loadedTagsDescription, "Выбраны теги: A, B")
        compare(second.loadedTagsDescription, first.loadedTagsDescription)
        // A reset from one empties both.
        second.resetFilters()
        compare([first.selectedDateFrom, first.selectedDateTo], ["", ""])
        tryCompare(part(first, "periodTagCombo"), "currentIndex", -1)
    }

    // Markup in a tag stays text in the combos, the confirmation and the
    // status, and fetches nothing.
    function test_markup_is_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const tag = "<b>T</b><img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const host = createHost({ availableTags: [tag, "B"], resultTag: tag, selectedResultTags: [tag] })
        const toolbar = host.toolbar
        const combo = part(toolbar, "periodTagCombo")
        tryCompare(combo, "currentIndex", 0)
        compare(combo.displayText, tag)
        compare(part(combo, "selectedText").text, tag)
        compare(part(combo, "selectedText").textFormat, Text.PlainText)
        toolbar.layoutWidth = 700
        compare(part(part(toolbar, "compactTagCombo"), "selectedText").text, tag)
        testTools.waitForFrame(host.contentItem, 5000)
        toolbar.requestDeleteTag(tag)
        const dialog = popup(toolbar, "deleteTagDialog")
        tryCompare(dialog, "opened", true)
        const message = part(toolbar, "deleteMessage")
        verify(message.text.indexOf("«" + tag + "»") > 0)
        compare(message.textFormat, Text.PlainText)
        testTools.waitForFrame(host.contentItem, 5000)
        toolbar.deleteSelectedTag()
        compare(toolbar.recordsController.statusMessage, "Диагностика с тегом «" + tag + "» удалена.")
        compare(fakeKvrd.answers.callsOf("deleteDiagnosticTag")[0].args, [tag])
        wait(200)
        compare(probe.connections, 0)
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function checkFill(window, item, colour, what) {
        const sample = pixelAt(window, item, 4, item.height / 2)
        verify(distance(sample, colour) <= 8, what + ": " + sample + ", " + colour)
    }

    // Grabs until the item shows its fill: the buttons fade between their
    // states.
    function grabSettled(window, file, item, colour) {
        tryVerify(() => testTools.grabWindow(window, file)
                  && distance(pixelAt(window, item, 4, item.height / 2), colour) <= 8, 5000,
                  file + ": " + item.objectName + " reaches " + colour)
    }

    function test_look_toolbar_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The inline row, the compact row with its filters popup, and the
    // calendar with a range up to today.
    function test_look_toolbar(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        if (nearMidnight())
            skip("within a minute of midnight")
        Theme.setThemeMode(data.mode)
        const host = createHost({ availableTags: ["T1", "T2"], resultTag: "T1", selectedResultTags: ["T1"] })
        const toolbar = host.toolbar
        host.height = 520
        tryCompare(part(toolbar, "periodTagCombo"), "currentIndex", 0)
        verify(host.graphicsApi !== GraphicsInfo.Software && host.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        testTools.waitForFrame(host.contentItem, 5000)
        grabSettled(host, "period-toolbar-inline-" + data.mode + ".png", part(toolbar, "period_deleteResultsButton"),
                    Theme.errorActionColor)
        checkFill(host, part(toolbar, "period_deleteResultsButton"), Theme.errorActionColor, "delete, inline")
        checkFill(host, part(toolbar, "period_selectButton"), Theme.forDensity("compact").primaryActionColor,
                  "select, inline")

        const t = today()
        const start = t.getDate() >= 3 ? dayOf(t.getFullYear(), t.getMonth(), 1) : t
        toolbar.selectedDateFrom = dotted(start)
        toolbar.selectedDateTo = dotted(t)
        mouseClick(part(toolbar, "calendarButton"))
        const calendarPopup = popup(toolbar, "calendarPopup")
        tryCompare(calendarPopup, "opened", true)
        const calendar = part(toolbar, "calendarView")
        waitForItemPolished(part(calendar, "monthGrid").contentItem)
        testTools.waitForFrame(host.contentItem, 5000)
        verify(testTools.grabWindow(host, "period-toolbar-calendar-" + data.mode + ".png"))
        const todayCell = part(calendar, "day-" + dashed(t))
        const mark = pixelAt(host, todayCell, todayCell.width / 2, 2)
        verify(distance(mark, Theme.accentColor) <= 8, "today as the range end: " + mark)
        if (start !== t) {
            const inner = part(calendar, "day-" + dashed(dayOf(t.getFullYear(), t.getMonth(), 2)))
            checkFill(host, inner, Theme.selectedColor, "inner day")
        }
        calendarPopup.close()
        tryCompare(calendarPopup, "visible", false)

        toolbar.layoutWidth = 700
        toolbar.width = 700
        const filters = popup(toolbar, "filtersPopup")
        mouseClick(part(toolbar, "filtersButton"))
        tryCompare(filters, "opened", true)
        waitForItemPolished(part(toolbar, "periodRow"))
        testTools.waitForFrame(host.contentItem, 5000)
        grabSettled(host, "period-toolbar-compact-" + data.mode + ".png", part(toolbar, "period_deleteResultsButton"),
                    Theme.errorActionColor)
        checkFill(host, part(toolbar, "period_deleteResultsButton"), Theme.errorActionColor, "delete, compact")
        const panel = pixelAt(host, filters.contentItem, filters.contentItem.width - 2, -6)
        verify(distance(panel, Theme.panelColor) <= 8, "filters popup " + panel)
    }
}
