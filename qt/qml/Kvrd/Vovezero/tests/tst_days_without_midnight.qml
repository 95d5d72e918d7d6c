import QtQuick
import QtTest
import Kvrd.Vovezero

// Days whose midnight does not exist. Runs with TZ=America/Santiago, where the
// clocks went from 00:00 (UTC-4) to 01:00 (UTC-3) on 8 September 2024, so that
// day begins at 04:00 UTC; the engine reads new Date(2024, 8, 8) as 23:00 of
// the 7th. The day's start, a typed period and a pick in the calendar all keep
// the 8th.
TestCase {
    id: testCase
    name: "DaysWithoutMidnight"
    when: windowShown
    visible: true
    width: 400
    height: 440

    DateTimeUtils {
        id: utils
    }

    Component {
        id: calendarComponent

        DateRangeCalendarView {
            width: 340
            height: 380
        }
    }

    SignalSpy {
        id: changedSpy
        signalName: "rangeChanged"
    }

    readonly property real gapDayStart: Date.UTC(2024, 8, 8, 4)

    function init() {
        failOnWarning(/.?/)
        changedSpy.clear()
    }

    function test_zone_is_santiago() {
        // Guards the expectations below: the engine's reading of the missing
        // midnight, and the day's first instant at 01:00 local time.
        compare(new Date(2024, 8, 8).getDate(), 7)
        const first = new Date(gapDayStart)
        compare([first.getDate(), first.getHours()], [8, 1])
        compare(new Date(gapDayStart - 1).getDate(), 7)
    }

    function test_day_start_data() {
        return [
            { tag: "gap day, noon", value: new Date(2024, 8, 8, 12), expected: Date.UTC(2024, 8, 8, 4) },
            { tag: "gap day, its first instant", value: new Date(Date.UTC(2024, 8, 8, 4)), expected: Date.UTC(2024, 8, 8, 4) },
            { tag: "gap day, last millisecond", value: new Date(2024, 8, 8, 23, 59, 59, 999), expected: Date.UTC(2024, 8, 8, 4) },
            { tag: "day before, last hour", value: new Date(Date.UTC(2024, 8, 8, 3, 30)), expected: Date.UTC(2024, 8, 7, 4) },
            { tag: "day after", value: new Date(2024, 8, 9, 15), expected: Date.UTC(2024, 8, 9, 3) },
            { tag: "milliseconds", value: Date.UTC(2024, 8, 8, 20), expected: Date.UTC(2024, 8, 8, 4) }
        ]
    }

    function test_day_start(data) {
        compare(utils.dayStart(data.value).getTime(), data.expected)
    }

    // A typed day that has no midnight is a day all the same; its end is its
    // last millisecond.
    function test_typed_period() {
        for (const text of ["08.09.2024", "2024-09-08"])
            compare(utils.parseDateOnly(text, true).getTime(), gapDayStart, text)
        compare(utils.boundary("08.09.2024", true, true).getTime(), Date.UTC(2024, 8, 9, 2, 59, 59, 999))
        compare(utils.parseDateOnly("31.09.2024", true), null)
    }

    function dayCell(calendar, day) {
        const grid = findChild(calendar, "monthGrid")
        waitForItemPolished(grid.contentItem)
        const name = "day-2024-09-" + (day < 10 ? "0" : "") + day
        const found = findChild(calendar, name)
        verify(found, name)
        return found
    }

    // The month of the gap: each day's cell is named by its own day, a click
    // on the 8th picks the 8th and a range to the 9th holds both.
    function test_pick_in_the_month_of_the_gap() {
        const calendar = createTemporaryObject(calendarComponent, testCase)
        verify(calendar)
        changedSpy.target = calendar
        calendar.setRangeText("2024-09-01", "")
        calendar.clearRange()
        changedSpy.clear()
        compare(findChild(calendar, "monthTitle").text, "Сентябрь 2024")
        for (const day of [7, 8, 9])
            compare(findChild(dayCell(calendar, day), "dayNumber").text, String(day))
        mouseClick(dayCell(calendar, 8))
        compare(changedSpy.count, 1)
        compare(changedSpy.signalArguments[0][0], "2024-09-08")
        compare(calendar.rangeStart.getTime(), gapDayStart)
        compare(findChild(calendar, "rangeLabel").text, "2024-09-08 – …")
        mouseClick(dayCell(calendar, 9))
        compare([changedSpy.signalArguments[1][0], changedSpy.signalArguments[1][1]], ["2024-09-08", "2024-09-09"])
        verify(calendar.isInsideRange(new Date(2024, 8, 8, 12)))
        verify(!calendar.isInsideRange(new Date(2024, 8, 7, 23, 30)))
    }

    // Months shown before and after it start on their first day.
    function test_month_navigation() {
        const calendar = createTemporaryObject(calendarComponent, testCase)
        verify(calendar)
        calendar.setRangeText("2024-09-08", "")
        compare(calendar.rangeStart.getTime(), gapDayStart)
        calendar.nextMonth()
        compare(calendar.displayedMonth.getTime(), new Date(2024, 9, 1).getTime())
        calendar.previousMonth()
        calendar.previousMonth()
        compare(calendar.displayedMonth.getTime(), new Date(2024, 7, 1).getTime())
    }
}
