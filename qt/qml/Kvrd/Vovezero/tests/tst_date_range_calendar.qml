import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// The date-range calendar: the range states and their signals, ordered and
// one-day ranges, clearing, loading a period from texts without a signal,
// the days after today and the month navigation limits, the labels, and the
// fills, radii and bold days of the cells; the look in both palettes.
// "Today" comes from the clock; the tests skip within a minute of midnight.
TestCase {
    id: testCase
    name: "DateRangeCalendar"
    when: windowShown
    visible: true
    width: 400
    height: 440

    Component {
        id: calendarComponent

        DateRangeCalendarView {
            width: 340
            height: 380
        }
    }

    Component {
        id: lookComponent

        Window {
            property alias calendar: lookCalendar
            readonly property int graphicsApi: lookCalendar.GraphicsInfo.api
            width: 380
            height: 420
            visible: true
            color: Theme.panelColor
            title: "Calendar"

            DateRangeCalendarView {
                id: lookCalendar
                x: 20
                y: 20
            }
        }
    }

    // A host that hands its texts a font, as the main window does.
    Component {
        id: fontHostComponent

        Control {
            property alias calendar: hostedCalendar
            width: 340
            height: 380
            font.pixelSize: 20

            DateRangeCalendarView {
                id: hostedCalendar
                anchors.fill: parent
            }
        }
    }

    SignalSpy {
        id: changedSpy
        signalName: "rangeChanged"
    }

    SignalSpy {
        id: acceptedSpy
        signalName: "rangeAccepted"
    }

    function init() {
        failOnWarning(/.?/)
        const now = new Date()
        const midnight = new Date(now.getTime())
        midnight.setHours(0, 0, 0, 0)
        const next = dayOf(midnight.getFullYear(), midnight.getMonth(), midnight.getDate() + 1)
        if (now.getTime() - midnight.getTime() < 60000 || next.getTime() - now.getTime() < 60000)
            skip("within a minute of midnight")
    }

    function cleanup() {
        Theme.setThemeMode("system")
        changedSpy.clear()
        acceptedSpy.clear()
    }

    function createCalendar() {
        const calendar = createTemporaryObject(calendarComponent, testCase)
        verify(calendar)
        changedSpy.target = calendar
        acceptedSpy.target = calendar
        return calendar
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

    function iso(year, month, day) {
        const two = n => (n < 10 ? "0" : "") + n
        return year + "-" + two(month + 1) + "-" + two(day)
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    // The day's cell, once the grid has placed the cells of its month.
    function cell(calendar, date) {
        waitForItemPolished(part(calendar, "monthGrid").contentItem)
        return part(calendar, "day-" + iso(date.getFullYear(), date.getMonth(), date.getDate()))
    }

    function args(index) {
        return [changedSpy.signalArguments[index][0], changedSpy.signalArguments[index][1]]
    }

    function time(value) {
        return value === null ? null : value.getTime()
    }

    // The month before the current one: every day of it can be picked.
    function previousMonthStart() {
        const t = today()
        return dayOf(t.getFullYear(), t.getMonth() - 1, 1)
    }

    function test_initial_state() {
        const calendar = createCalendar()
        const t = today()
        compare(time(calendar.displayedMonth), dayOf(t.getFullYear(), t.getMonth(), 1).getTime())
        compare(time(calendar.maximumDate), t.getTime())
        compare(calendar.rangeStart, null)
        compare(calendar.rangeEnd, null)
        compare(part(calendar, "rangeLabel").text, "Период не задан")
        compare(part(calendar, "calendarResetButton").enabled, false)
        compare(part(calendar, "calendarApplyButton").enabled, false)
        compare([calendar.implicitWidth, calendar.implicitHeight, calendar.radius], [340, 380, 8])
        compare(Token.name(calendar.color), Token.name(Theme.panelColor))
        compare(Token.name(calendar.border.color), Token.name(Theme.neutralStatusColor))
        const help = part(calendar, "calendarHelpButton")
        compare(help.helpTitle, "Выбор периода")
        compare(help.helpText, "Первым щелчком выберите начало периода, вторым – его конец. «Применить» задаёт "
                + "период записей. «Сбросить» очищает выбранный диапазон.")
    }

    // The week starts on Monday with the locale's short names.
    function test_day_of_week_row() {
        const calendar = createCalendar()
        const row = part(calendar, "dayOfWeekRow")
        const names = []
        const children = row.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].text !== undefined)
                names.push(children[i].text)
        }
        const locale = Qt.locale("ru_RU")
        const expected = [1, 2, 3, 4, 5, 6, 0].map(day => locale.dayName(day, Locale.ShortFormat))
        compare(names, expected)
        for (let i = 0; i < children.length; ++i) {
            if (children[i].text !== undefined)
                compare(Token.name(children[i].color), Token.name(Theme.textColor))
        }
        const first = cell(calendar, calendar.displayedMonth)
        const weekday = (calendar.displayedMonth.getDay() + 6) % 7
        verify(Math.abs(first.x - weekday * (first.width + part(calendar, "monthGrid").spacing)) < 1,
               "the first day sits in its weekday's column")
    }

    // The month title is set in the size the grid's days take from their
    // host, not in the application's font.
    function test_month_title_takes_the_host_size() {
        const host = createTemporaryObject(fontHostComponent, testCase)
        verify(host !== null)
        const grid = part(host.calendar, "monthGrid")
        compare(grid.font.pixelSize, 20)
        compare(part(host.calendar, "monthTitle").font.pixelSize, 20)
    }

    // Picks in the previous month as [day, start, end, emitted start, emitted end].
    function test_picks_data() {
        return [
            { tag: "forward", picks: [[5, 5, null], [10, 5, 10]] },
            { tag: "reversed comes out ordered", picks: [[10, 10, null], [5, 5, 10]] },
            { tag: "same day twice", picks: [[7, 7, null], [7, 7, 7]] },
            { tag: "third pick starts anew", picks: [[5, 5, null], [10, 5, 10], [3, 3, null]] },
            { tag: "third pick inside the old range", picks: [[20, 20, null], [2, 2, 20], [8, 8, null], [9, 8, 9]] }
        ]
    }

    function test_picks(data) {
        const calendar = createCalendar()
        calendar.previousMonth()
        const month = previousMonthStart()
        const y = month.getFullYear(), m = month.getMonth()
        const label = part(calendar, "rangeLabel")
        for (let i = 0; i < data.picks.length; ++i) {
            const [day, start, end] = data.picks[i]
            mouseClick(cell(calendar, dayOf(y, m, day)))
            compare(changedSpy.count, i + 1)
            compare(args(i), [iso(y, m, start), end === null ? "" : iso(y, m, end)])
            compare(time(calendar.rangeStart), dayOf(y, m, start).getTime())
            compare(time(calendar.rangeEnd), end === null ? null : dayOf(y, m, end).getTime())
            compare(label.text, end === null ? iso(y, m, start) + " – …" : iso(y, m, start) + " – " + iso(y, m, end))
            compare(part(calendar, "calendarResetButton").enabled, true)
            compare(part(calendar, "calendarApplyButton").enabled, true)
        }
        compare(acceptedSpy.count, 0)
    }

    // The cell of a range end, an inner day, an outer day and today.
    function test_cell_marks() {
        const calendar = createCalendar()
        calendar.previousMonth()
        const month = previousMonthStart()
        const y = month.getFullYear(), m = month.getMonth()
        calendar.selectDate(new Date(y, m, 5, 13, 45))
        const startOnly = cell(calendar, dayOf(y, m, 5))
        compare(Token.name(startOnly.color), Token.name(Theme.accentColor))
        compare(startOnly.radius, startOnly.height / 2)
        calendar.selectDate(dayOf(y, m, 10))
        const rows = [
            { day: 5, fill: Theme.accentColor, end: true },
            { day: 10, fill: Theme.accentColor, end: true },
            { day: 7, fill: Theme.selectedColor, end: false },
            { day: 12, fill: "transparent", end: false }
        ]
        for (const row of rows) {
            const item = cell(calendar, dayOf(y, m, row.day))
            const number = part(item, "dayNumber")
            compare(Token.name(item.color), Token.name(row.fill), "fill of " + row.day)
            compare(item.radius, row.end ? item.height / 2 : 4, "radius of " + row.day)
            compare(Token.name(number.color), Token.name(row.end ? Theme.accentTextColor : Theme.textColor))
            compare(number.font.bold, row.end, "bold " + row.day)
            compare(number.text, String(row.day))
            compare(item.opacity, 1)
            compare(calendar.isInsideRange(dayOf(y, m, row.day)), row.day >= 5 && row.day <= 10)
            compare(calendar.isBoundary(new Date(y, m, row.day, 9)), row.end)
        }
        calendar.nextMonth()
        const now = cell(calendar, today())
        compare(part(now, "dayNumber").font.bold, true, "today is bold")
        compare(Token.name(now.color), "#00000000")
    }

    function test_days_after_today() {
        const calendar = createCalendar()
        const t = today()
        const nextButton = part(calendar, "nextMonthButton")
        compare(nextButton.enabled, false)
        compare(calendar.canShowNextMonth(), false)
        calendar.nextMonth()
        compare(time(calendar.displayedMonth), dayOf(t.getFullYear(), t.getMonth(), 1).getTime())
        compare(cell(calendar, t).opacity, 1)
        compare(part(cell(calendar, t), "dayArea").enabled, true)
        // Tomorrow lies in this month or in the next one, whose days the grid
        // shows greyed out: either way it is not drawn and cannot be picked.
        const tomorrow = dayOf(t.getFullYear(), t.getMonth(), t.getDate() + 1)
        const future = cell(calendar, tomorrow)
        compare(future.opacity, 0)
        compare(part(future, "dayArea").enabled, false)
        compare(calendar.isSelectableDate(tomorrow), false)
        mouseClick(future)
        calendar.selectDate(tomorrow)
        compare(changedSpy.count, 0)
        compare(calendar.rangeStart, null)
        // A day of the previous month in the first week is not drawn either.
        const firstOfMonth = dayOf(t.getFullYear(), t.getMonth(), 1)
        if (firstOfMonth.getDay() !== 1) {
            const before = cell(calendar, dayOf(t.getFullYear(), t.getMonth(), 0))
            compare(before.opacity, 0)
            compare(part(before, "dayArea").enabled, false)
        }
    }

    function test_navigation() {
        const calendar = createCalendar()
        const t = today()
        calendar.selectDate(t)
        const title = part(calendar, "monthTitle")
        verify(title.font.bold)
        compare(Token.name(title.color), Token.name(Theme.textColor))
        calendar.displayedMonth = dayOf(2024, 1, 1)
        compare(title.text, "Февраль 2024")
        compare(calendar.monthTitle(), "Февраль 2024")
        calendar.previousMonth()
        compare(title.text, "Январь 2024")
        calendar.previousMonth()
        compare(title.text, "Декабрь 2023")
        compare(time(calendar.displayedMonth), dayOf(2023, 11, 1).getTime())
        verify(part(calendar, "nextMonthButton").enabled)
        mouseClick(part(calendar, "nextMonthButton"))
        compare(title.text, "Январь 2024")
        mouseClick(part(calendar, "previousMonthButton"))
        compare(title.text, "Декабрь 2023")
        // No lower limit.
        for (let i = 0; i < 30; ++i)
            calendar.previousMonth()
        compare(time(calendar.displayedMonth), dayOf(2021, 5, 1).getTime())
        // Forward up to the month of the last day, no further.
        let steps = 0
        while (calendar.canShowNextMonth() && steps < 2000) {
            calendar.nextMonth()
            ++steps
        }
        compare(time(calendar.displayedMonth), dayOf(t.getFullYear(), t.getMonth(), 1).getTime())
        compare(part(calendar, "nextMonthButton").enabled, false)
        // Navigation leaves the range alone.
        compare(time(calendar.rangeStart), t.getTime())
        compare(changedSpy.count, 1)
    }

    function test_set_range_text_data() {
        const t = today()
        const future = dayOf(t.getFullYear(), t.getMonth(), t.getDate() + 1)
        const futureText = iso(future.getFullYear(), future.getMonth(), future.getDate())
        const todayText = iso(t.getFullYear(), t.getMonth(), t.getDate())
        return [
            { tag: "end before the start dropped", from: "01.02.2024", to: "2024-01-15",
              start: [2024, 1, 1], end: null, month: [2024, 1] },
            { tag: "no start, the end's month", from: "", to: "2024-03-05", start: null, end: null, month: [2024, 2] },
            { tag: "both forms", from: "2024-01-05", to: "05.02.2024", start: [2024, 0, 5], end: [2024, 1, 5],
              month: [2024, 0] },
            { tag: "one day", from: " 10.01.2024 ", to: "2024-01-10", start: [2024, 0, 10], end: [2024, 0, 10],
              month: [2024, 0] },
            { tag: "a future start", from: futureText, to: "", start: null, end: null, month: "kept" },
            { tag: "a future end", from: "2024-01-10", to: futureText, start: [2024, 0, 10], end: null,
              month: [2024, 0] },
            { tag: "today", from: todayText, to: todayText, start: [t.getFullYear(), t.getMonth(), t.getDate()],
              end: [t.getFullYear(), t.getMonth(), t.getDate()], month: [t.getFullYear(), t.getMonth()] },
            { tag: "roll-over and leap days", from: "2023-02-29", to: "29.02.2024", start: null, end: null,
              month: [2024, 1] },
            { tag: "malformed", from: "5.1.2024", to: "2024/01/05", start: null, end: null, month: "kept" },
            { tag: "empty", from: "", to: "", start: null, end: null, month: "kept" }
        ]
    }

    function test_set_range_text(data) {
        const calendar = createCalendar()
        calendar.selectDate(today())
        calendar.previousMonth()
        calendar.previousMonth()
        changedSpy.clear()
        const before = time(calendar.displayedMonth)
        calendar.setRangeText(data.from, data.to)
        const day = parts => parts === null ? null : dayOf(parts[0], parts[1], parts[2]).getTime()
        compare(time(calendar.rangeStart), day(data.start))
        compare(time(calendar.rangeEnd), day(data.end))
        compare(time(calendar.displayedMonth), data.month === "kept" ? before
                                                                     : dayOf(data.month[0], data.month[1], 1).getTime())
        compare(changedSpy.count, 0)
    }

    function test_clear_and_apply() {
        const calendar = createCalendar()
        calendar.clearRange()
        compare(changedSpy.count, 1)
        compare(args(0), ["", ""])
        calendar.previousMonth()
        const month = previousMonthStart()
        calendar.selectDate(dayOf(month.getFullYear(), month.getMonth(), 3))
        calendar.selectDate(dayOf(month.getFullYear(), month.getMonth(), 4))
        mouseClick(part(calendar, "calendarApplyButton"))
        compare(acceptedSpy.count, 1)
        compare(changedSpy.count, 3)
        mouseClick(part(calendar, "calendarResetButton"))
        compare(changedSpy.count, 4)
        compare(args(3), ["", ""])
        compare([calendar.rangeStart, calendar.rangeEnd], [null, null])
        compare(part(calendar, "rangeLabel").text, "Период не задан")
        compare(part(calendar, "calendarApplyButton").enabled, false)
        compare(acceptedSpy.count, 1)
    }

    function test_conversions() {
        const calendar = createCalendar()
        compare(calendar.formatDate(null), "")
        compare(calendar.formatDate(undefined), "")
        compare(calendar.formatDate(new Date(2024, 2, 5, 23, 59)), "2024-03-05")
        compare(calendar.formatDate(dayOf(2024, 11, 31)), "2024-12-31")
        compare(time(calendar.dayStart(new Date(2024, 2, 5, 23, 59, 59, 999))), dayOf(2024, 2, 5).getTime())
        compare(time(calendar.parseDate("05.03.2024")), dayOf(2024, 2, 5).getTime())
        compare(calendar.parseDate("2024-3-5"), null)
        compare(calendar.parseDate(null), null)
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_calendar_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A range ending today where the month allows one (else one in the
    // previous month): the ends' fill, an inner day's fill and the panel.
    function test_look_calendar(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        verify(window)
        const calendar = window.calendar
        const t = today()
        let start = dayOf(t.getFullYear(), t.getMonth(), t.getDate() - 3)
        let end = t
        if (start.getMonth() !== t.getMonth()) {
            calendar.previousMonth()
            start = dayOf(start.getFullYear(), start.getMonth(), 10)
            end = dayOf(start.getFullYear(), start.getMonth(), 13)
        }
        calendar.selectDate(start)
        calendar.selectDate(end)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "date-range-calendar-" + data.mode + ".png"))
        const endCell = cell(calendar, end)
        const endFill = pixelAt(window, endCell, endCell.width / 2, 2)
        verify(distance(endFill, Theme.accentColor) <= 8, "end fill " + endFill)
        const inner = cell(calendar, dayOf(start.getFullYear(), start.getMonth(), start.getDate() + 1))
        const innerFill = pixelAt(window, inner, 3, inner.height / 2)
        verify(distance(innerFill, Theme.selectedColor) <= 8, "inner fill " + innerFill)
        const outer = pixelAt(window, calendar, 4, calendar.height / 2)
        verify(distance(outer, Theme.panelColor) <= 8, "panel " + outer)
        if (end === t)
            verify(part(cell(calendar, t), "dayNumber").font.bold)
    }
}
