import QtQuick
import QtTest
import Kvrd.Vovezero

// Date and time parsing and ordering. Runs with TZ=Europe/Berlin (CET in
// winter, CEST from the last Sunday of March), so local times and the
// daylight-saving gap are known; expected instants are written in UTC.
TestCase {
    name: "DateTimeUtils"

    DateTimeUtils {
        id: utils
    }

    function init() {
        failOnWarning(/.*/)
    }

    function utc(year, month, day, hour, minute, second, millisecond) {
        return Date.UTC(year, month - 1, day, hour || 0, minute || 0, second || 0, millisecond || 0)
    }

    function localText(date) {
        const pad = n => (n < 10 ? "0" : "") + n
        return date.getFullYear() + "-" + pad(date.getMonth() + 1) + "-" + pad(date.getDate())
    }

    function test_zone_is_berlin() {
        // Guards the expectations below: winter is UTC+1, summer UTC+2.
        compare(new Date(2024, 0, 15, 12).getTime(), utc(2024, 1, 15, 11))
        compare(new Date(2024, 4, 1, 12).getTime(), utc(2024, 5, 1, 10))
    }

    function test_parse_data() {
        return [
            { tag: "day form, local midnight", text: "01.05.2024", expected: utc(2024, 4, 30, 22) },
            { tag: "day form, comma and blank", text: "01.05.2024, 10:15", expected: utc(2024, 5, 1, 8, 15) },
            { tag: "day form, single T", text: "01.05.2024T10:15", expected: utc(2024, 5, 1, 8, 15) },
            { tag: "day form, blank run", text: "01.05.2024   10:15", expected: utc(2024, 5, 1, 8, 15) },
            { tag: "day form, comma fraction", text: "01.05.2024 10:15:30,5", expected: utc(2024, 5, 1, 8, 15, 30, 500) },
            { tag: "day form, two-digit fraction", text: "01.05.2024 10:15:30.05", expected: utc(2024, 5, 1, 8, 15, 30, 50) },
            { tag: "day form, winter", text: "15.01.2024 12:00", expected: utc(2024, 1, 15, 11) },
            { tag: "day form, leap day", text: "29.02.2024", expected: utc(2024, 2, 28, 23) },
            { tag: "iso, trimmed local midnight", text: "  2024-05-01 ", expected: utc(2024, 4, 30, 22) },
            { tag: "iso, local time", text: "2024-05-01T10:15:30", expected: utc(2024, 5, 1, 8, 15, 30) },
            { tag: "iso, Z with fraction", text: "2024-05-01T10:15:30.123Z", expected: utc(2024, 5, 1, 10, 15, 30, 123) },
            { tag: "iso, blank zone without colon", text: "2024-05-01 10:15 +0300", expected: utc(2024, 5, 1, 7, 15) },
            { tag: "iso, negative zone with colon", text: "2024-05-01T10:15-05:30", expected: utc(2024, 5, 1, 15, 45) },
            { tag: "iso, zone crosses the day", text: "2024-01-01T01:00+03:00", expected: utc(2023, 12, 31, 22) },
            { tag: "iso, zoned time in the local gap", text: "2024-03-31T02:30Z", expected: utc(2024, 3, 31, 2, 30) },
            { tag: "local time after the gap", text: "31.03.2024 03:30", expected: utc(2024, 3, 31, 1, 30) },
            { tag: "ten-digit seconds", text: "1714557600", expected: 1714557600000 },
            { tag: "thirteen-digit milliseconds", text: "1714557600000", expected: 1714557600000 },
            { tag: "signed seconds", text: "+1714557600", expected: 1714557600000 },
            { tag: "negative seconds", text: "-1714557600", expected: -1714557600000 },
            { tag: "ten zeros", text: "0000000000", expected: 0 },
            // refused
            { tag: "zone without a time", text: "2024-05-01Z", expected: NaN },
            { tag: "blank zone without a time", text: "2024-05-01 +03:00", expected: NaN },
            { tag: "zone +24:00", text: "2024-05-01T10:15+24:00", expected: NaN },
            { tag: "zone minutes 60", text: "2024-05-01T10:15+03:60", expected: NaN },
            { tag: "iso, two blanks before the time", text: "2024-05-01  10:15", expected: NaN },
            { tag: "four-digit fraction", text: "2024-05-01T10:15:30.1234", expected: NaN },
            { tag: "fraction without seconds", text: "01.05.2024 10:15.5", expected: NaN },
            { tag: "hour without minutes", text: "01.05.2024 10", expected: NaN },
            { tag: "one-digit day", text: "1.05.2024", expected: NaN },
            { tag: "31 April", text: "31.04.2024", expected: NaN },
            { tag: "iso 31 April", text: "2024-04-31", expected: NaN },
            { tag: "29 February 2023", text: "29.02.2023", expected: NaN },
            { tag: "hour 24", text: "01.05.2024 24:00", expected: NaN },
            { tag: "zoned hour 24", text: "2024-05-01T24:00Z", expected: NaN },
            { tag: "year 0050", text: "0050-01-01", expected: NaN },
            { tag: "dotted year 0050", text: "01.01.0050", expected: NaN },
            { tag: "zoned year 0050", text: "0050-01-01T00:00Z", expected: NaN },
            { tag: "daylight-saving gap", text: "31.03.2024 02:30", expected: NaN },
            { tag: "iso daylight-saving gap", text: "2024-03-31T02:30", expected: NaN },
            { tag: "empty", text: "", expected: NaN },
            { tag: "blank", text: "   ", expected: NaN },
            { tag: "lone minus", text: "-", expected: NaN },
            { tag: "three digits", text: "123", expected: NaN },
            { tag: "fourteen digits", text: "17145576000000", expected: NaN },
            { tag: "words", text: "yesterday", expected: NaN }
        ]
    }

    function test_parse(data) {
        const parsed = utils.parse(data.text)
        if (isNaN(data.expected)) {
            compare(parsed, null)
            verify(isNaN(utils.timestamp(data.text)))
            return
        }
        verify(parsed instanceof Date)
        compare(parsed.getTime(), data.expected)
        compare(utils.timestamp(data.text), data.expected)
    }

    function test_parse_values_data() {
        const moment = new Date(utc(2024, 5, 1, 8))
        return [
            { tag: "null", value: null, expected: NaN },
            { tag: "undefined", value: undefined, expected: NaN },
            { tag: "ten-digit number", value: 1714557600, expected: 1714557600000 },
            { tag: "same moment in milliseconds", value: 1714557600000, expected: 1714557600000 },
            { tag: "just below the border: seconds", value: 99999999999, expected: 99999999999000 },
            { tag: "the border: milliseconds", value: 100000000000, expected: 100000000000 },
            { tag: "negative just below the border", value: -99999999999, expected: -99999999999000 },
            { tag: "zero is the epoch", value: 0, expected: 0 },
            { tag: "fractional seconds", value: 1.5, expected: 1500 },
            { tag: "NaN", value: NaN, expected: NaN },
            { tag: "infinity", value: Infinity, expected: NaN },
            { tag: "beyond the date range", value: 1e20, expected: NaN },
            { tag: "date value", value: moment, expected: moment.getTime() },
            { tag: "invalid date value", value: new Date(NaN), expected: NaN },
            { tag: "boolean", value: true, expected: NaN },
            { tag: "object", value: { time: 1714557600 }, expected: NaN }
        ]
    }

    function test_parse_values(data) {
        const parsed = utils.parse(data.value)
        if (isNaN(data.expected)) {
            compare(parsed, null)
            verify(isNaN(utils.timestamp(data.value)))
            return
        }
        compare(parsed.getTime(), data.expected)
        compare(utils.dateFromTimestamp(data.value).getTime(), data.expected)
    }

    function test_parse_copies_a_date() {
        const original = new Date(utc(2024, 5, 1, 8))
        const copy = utils.parse(original)
        verify(copy !== original)
        original.setTime(0)
        compare(copy.getTime(), utc(2024, 5, 1, 8))
    }

    function test_milliseconds_data() {
        return [
            { tag: "one digit", value: "5", expected: 500 },
            { tag: "leading zero", value: "05", expected: 50 },
            { tag: "three digits", value: "123", expected: 123 },
            { tag: "zero text", value: "0", expected: 0 },
            { tag: "empty", value: "", expected: 0 },
            { tag: "missing", value: undefined, expected: 0 },
            { tag: "number zero", value: 0, expected: 0 },
            { tag: "number 7", value: 7, expected: 700 },
            { tag: "longer text keeps three", value: "98765", expected: 987 }
        ]
    }

    function test_milliseconds(data) {
        compare(utils.milliseconds(data.value), data.expected)
    }

    function test_components_valid_data() {
        return [
            { tag: "lowest", c: [1, 1, 1, 0, 0, 0, 0], expected: true },
            { tag: "highest", c: [9999, 12, 31, 23, 59, 59, 999], expected: true },
            { tag: "year 0", c: [0, 1, 1, 0, 0, 0, 0], expected: false },
            { tag: "year 10000", c: [10000, 1, 1, 0, 0, 0, 0], expected: false },
            { tag: "month 0", c: [2024, 0, 1, 0, 0, 0, 0], expected: false },
            { tag: "month 13", c: [2024, 13, 1, 0, 0, 0, 0], expected: false },
            { tag: "day 32", c: [2024, 1, 32, 0, 0, 0, 0], expected: false },
            { tag: "hour 24", c: [2024, 1, 1, 24, 0, 0, 0], expected: false },
            { tag: "minute 60", c: [2024, 1, 1, 0, 60, 0, 0], expected: false },
            { tag: "second 60", c: [2024, 1, 1, 0, 0, 60, 0], expected: false },
            { tag: "millisecond 1000", c: [2024, 1, 1, 0, 0, 0, 1000], expected: false },
            { tag: "NaN", c: [2024, NaN, 1, 0, 0, 0, 0], expected: false },
            { tag: "text", c: ["2024", 1, 1, 0, 0, 0, 0], expected: false }
        ]
    }

    function test_components_valid(data) {
        const c = data.c
        compare(utils.componentsValid(c[0], c[1], c[2], c[3], c[4], c[5], c[6]), data.expected)
    }

    function test_zoned_date_data() {
        return [
            { tag: "Z", zone: "Z", expected: utc(2024, 5, 1, 10) },
            { tag: "+03:00", zone: "+03:00", expected: utc(2024, 5, 1, 7) },
            { tag: "+0300", zone: "+0300", expected: utc(2024, 5, 1, 7) },
            { tag: "-01:30", zone: "-01:30", expected: utc(2024, 5, 1, 11, 30) },
            { tag: "+23:59", zone: "+23:59", expected: utc(2024, 4, 30, 10, 1) },
            { tag: "+24:00", zone: "+24:00", expected: NaN },
            { tag: "no sign", zone: "03:00", expected: NaN },
            { tag: "lower-case z", zone: "z", expected: NaN },
            { tag: "missing", zone: undefined, expected: NaN }
        ]
    }

    function test_zoned_date(data) {
        const date = utils.zonedDate(2024, 5, 1, 10, 0, 0, 0, data.zone)
        if (isNaN(data.expected))
            compare(date, null)
        else
            compare(date.getTime(), data.expected)
    }

    function test_local_date_refusals() {
        compare(utils.localDate(2024, 4, 31, 0, 0, 0, 0), null)
        compare(utils.localDate(2023, 2, 29, 0, 0, 0, 0), null)
        compare(utils.localDate(99, 1, 1, 0, 0, 0, 0), null)
        compare(utils.localDate(2024, 3, 31, 2, 0, 0, 0), null)
        compare(utils.localDate(2024, 3, 31, 2, 59, 59, 999), null)
        compare(utils.localDate(2024, 3, 31, 3, 0, 0, 0).getTime(), utc(2024, 3, 31, 1))
        // The repeated hour of the autumn change exists and reads back.
        verify(utils.localDate(2024, 10, 27, 2, 30, 0, 0) !== null)
        compare(utils.localDate(100, 1, 1, 0, 0, 0, 0).getFullYear(), 100)
    }

    function test_parse_date_only_data() {
        return [
            { tag: "iso", text: "2024-05-01", expected: utc(2024, 4, 30, 22) },
            { tag: "dotted", text: "01.05.2024", expected: utc(2024, 4, 30, 22) },
            { tag: "trimmed", text: " 01.05.2024  ", expected: utc(2024, 4, 30, 22) },
            { tag: "winter", text: "2024-01-15", expected: utc(2024, 1, 14, 23) },
            { tag: "with a time", text: "2024-05-01 10:00", expected: NaN },
            { tag: "dotted with a time", text: "01.05.2024 10:00", expected: NaN },
            { tag: "impossible day", text: "2024-02-30", expected: NaN },
            { tag: "year 0050", text: "01.01.0050", expected: NaN },
            { tag: "blank", text: "  ", expected: NaN },
            { tag: "null", text: null, expected: NaN },
            { tag: "epoch number", text: "1714557600", expected: NaN }
        ]
    }

    function test_parse_date_only(data) {
        const date = utils.parseDateOnly(data.text, false)
        if (isNaN(data.expected))
            compare(date, null)
        else
            compare(date.getTime(), data.expected)
    }

    function test_reject_future() {
        const today = utils.todayStart()
        compare(today.getHours(), 0)
        compare(today.getMinutes(), 0)
        compare(today.getSeconds(), 0)
        compare(today.getMilliseconds(), 0)
        compare(localText(today), localText(new Date()))

        const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1)
        const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1)
        compare(utils.parseDateOnly(localText(today), true).getTime(), today.getTime())
        compare(utils.parseDateOnly(localText(yesterday), true).getTime(), yesterday.getTime())
        compare(utils.parseDateOnly(localText(tomorrow), true), null)
        // Only exactly true refuses.
        compare(utils.parseDateOnly(localText(tomorrow), false).getTime(), tomorrow.getTime())
        compare(utils.parseDateOnly(localText(tomorrow), "true").getTime(), tomorrow.getTime())
        compare(utils.parseDateOnly(localText(tomorrow), 1).getTime(), tomorrow.getTime())

        compare(utils.boundary(localText(tomorrow), true, true), null)
        const endOfToday = utils.boundary(localText(today), true, true)
        compare(endOfToday.getTime(), new Date(today.getFullYear(), today.getMonth(), today.getDate(),
                                               23, 59, 59, 999).getTime())
    }

    function test_boundary_data() {
        return [
            { tag: "end of day", text: "01.05.2024", endOfDay: true, expected: utc(2024, 5, 1, 21, 59, 59, 999) },
            { tag: "start of day", text: "01.05.2024", endOfDay: false, expected: utc(2024, 4, 30, 22) },
            { tag: "end flag not exactly true", text: "01.05.2024", endOfDay: 1, expected: utc(2024, 4, 30, 22) },
            // The spring change day is 23 hours long: midnight is CET, its end CEST.
            { tag: "spring change start", text: "31.03.2024", endOfDay: false, expected: utc(2024, 3, 30, 23) },
            { tag: "spring change end", text: "31.03.2024", endOfDay: true, expected: utc(2024, 3, 31, 21, 59, 59, 999) },
            { tag: "unreadable", text: "01.05.2024 10:00", endOfDay: true, expected: NaN }
        ]
    }

    function test_boundary(data) {
        const date = utils.boundary(data.text, data.endOfDay, false)
        if (isNaN(data.expected))
            compare(date, null)
        else
            compare(date.getTime(), data.expected)
    }

    function test_compare_newest_first() {
        const older = "01.05.2024 10:00"
        const newer = "2024-05-02T10:00:00Z"
        verify(utils.compareNewestFirst(older, newer) > 0)
        verify(utils.compareNewestFirst(newer, older) < 0)
        compare(utils.compareNewestFirst(older, older), 0)
        compare(utils.compareNewestFirst("bad", null), 0)
        compare(utils.compareNewestFirst("bad", older), 1)
        compare(utils.compareNewestFirst(older, "bad"), -1)

        // A stable sort (index tiebreak) keeps the unreadable values in order, last.
        const values = [older, "first bad", newer, null, 1714557600, "", "last bad"]
        const indexed = values.map((value, index) => ({ value: value, index: index }))
        indexed.sort((a, b) => utils.compareNewestFirst(a.value, b.value) || a.index - b.index)
        compare(indexed.map(entry => entry.value), [newer, 1714557600, older, "first bad", null, "", "last bad"])
    }

    function test_milliseconds_per_day() {
        compare(utils.millisecondsPerDay, 86400000)
    }
}
