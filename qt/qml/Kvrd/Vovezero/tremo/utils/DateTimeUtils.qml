import QtQml

// Turns the date and time forms that reach the UI (stored record times, typed
// period limits, epoch numbers in seconds or milliseconds) into Date values,
// and orders values newest first. Calendar components are local time unless
// a zone is given. Every unreadable input gives null (NaN from timestamp());
// nothing throws. Local dates are checked by reading their components back,
// which refuses impossible days, times skipped by a daylight-saving change
// and the years 1 to 99 that Date maps onto 1900 to 1999. Keeps no state.
QtObject {
    id: dateTimeUtils

    readonly property int millisecondsPerDay: 86400000

    // Compiled once: a literal inside a function is built again on each call.
    readonly property var patterns: ({
        epoch: /^[+-]?\d{10,13}$/,
        // day.month.year, local time; blanks, "T" and commas before the time
        dayMonthYear: /^(\d{2})\.(\d{2})\.(\d{4})(?:[ T,]+(\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,3}))?)?)?$/,
        // year-month-day; a zone only together with a time, else local time
        yearMonthDay:
            /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,3}))?)?(?:\s*(Z|[+-]\d{2}:?\d{2}))?)?$/,
        isoDay: /^(\d{4})-(\d{2})-(\d{2})$/,
        dottedDay: /^(\d{2})\.(\d{2})\.(\d{4})$/,
        zone: /^([+-])(\d{2}):?(\d{2})$/
    })

    function parse(value) {
        if (value === null || value === undefined)
            return null
        if (value instanceof Date)
            return isNaN(value.getTime()) ? null : new Date(value.getTime())
        if (typeof value === "number")
            return dateFromTimestamp(value)
        const text = String(value).trim()
        if (text.length === 0 || text === "-")
            return null
        const forms = patterns
        if (forms.epoch.test(text))
            return dateFromTimestamp(Number(text))
        let match = forms.dayMonthYear.exec(text)
        if (match)
            return localDate(Number(match[3]), Number(match[2]), Number(match[1]), optionalNumber(match[4]),
                             optionalNumber(match[5]), optionalNumber(match[6]), milliseconds(match[7]))
        match = forms.yearMonthDay.exec(text)
        if (!match)
            return null
        const year = Number(match[1])
        const month = Number(match[2])
        const day = Number(match[3])
        const hour = optionalNumber(match[4])
        const minute = optionalNumber(match[5])
        const second = optionalNumber(match[6])
        const millisecond = milliseconds(match[7])
        if (match[8] === undefined)
            return localDate(year, month, day, hour, minute, second, millisecond)
        return zonedDate(year, month, day, hour, minute, second, millisecond, match[8])
    }

    function timestamp(value) {
        const date = parse(value)
        return date === null ? NaN : date.getTime()
    }

    function parseDateOnly(value, rejectFuture) {
        if (value === null || value === undefined)
            return null
        const text = String(value).trim()
        if (text.length === 0)
            return null
        let year, month, day
        let match = patterns.isoDay.exec(text)
        if (match) {
            year = Number(match[1])
            month = Number(match[2])
            day = Number(match[3])
        } else {
            match = patterns.dottedDay.exec(text)
            if (!match)
                return null
            year = Number(match[3])
            month = Number(match[2])
            day = Number(match[1])
        }
        // Checked at noon, which every day has; a day whose midnight the
        // clocks skip is a day all the same.
        const noon = localDate(year, month, day, 12, 0, 0, 0)
        if (noon === null)
            return null
        const date = dayStart(noon)
        if (rejectFuture === true && date.getTime() > todayStart().getTime())
            return null
        return date
    }

    function boundary(value, endOfDay, rejectFuture) {
        const date = parseDateOnly(value, rejectFuture)
        if (date === null)
            return null
        if (endOfDay === true)
            date.setHours(23, 59, 59, 999)
        return date
    }

    // Unreadable values sort after readable ones; two unreadable values
    // compare equal, so a stable sort keeps their order.
    function compareNewestFirst(leftValue, rightValue) {
        const a = timestamp(leftValue)
        const b = timestamp(rightValue)
        const aFinite = isFinite(a)
        const bFinite = isFinite(b)
        if (!aFinite && !bFinite)
            return 0
        if (!aFinite)
            return 1
        if (!bFinite)
            return -1
        return b - a
    }

    function todayStart() {
        return dayStart(new Date())
    }

    // The first instant of the local day of a Date or epoch milliseconds; null
    // for an invalid time. Where the clocks go forward at midnight (as in
    // America/Santiago), the engine reads the missing midnight as the last
    // hour of the day before: such a day begins where the clocks land, its
    // midnight read in the offset that held before.
    function dayStart(value) {
        const source = new Date(value)
        if (isNaN(source.getTime()))
            return null
        const year = source.getFullYear()
        const month = source.getMonth()
        const day = source.getDate()
        const midnight = new Date(year, month, day)
        if (midnight.getDate() === day)
            return midnight
        return new Date(Date.UTC(year, month, day) + midnight.getTimezoneOffset() * 60000)
    }

    // Magnitudes below 10^11 are seconds, larger ones milliseconds.
    function dateFromTimestamp(value) {
        const number = Number(value)
        if (!isFinite(number))
            return null
        const date = new Date(Math.abs(number) < 100000000000 ? number * 1000 : number)
        return isNaN(date.getTime()) ? null : date
    }

    // A fraction's digits padded on the right to three: "5" is 500 ms.
    function milliseconds(value) {
        let text = value === undefined || value === null || value === "" || value === 0 ? "" : String(value)
        if (text.length === 0)
            return 0
        while (text.length < 3)
            text += "0"
        return Number(text.substring(0, 3))
    }

    function componentsValid(year, month, day, hour, minute, second, millisecond) {
        return inRange(year, 1, 9999) && inRange(month, 1, 12) && inRange(day, 1, 31) && inRange(hour, 0, 23)
                && inRange(minute, 0, 59) && inRange(second, 0, 59) && inRange(millisecond, 0, 999)
    }

    // The local components read back exactly when the calendar day exists
    // (checked on the UTC form, whose getters are cheap) and the instant is
    // those components as UTC shifted by the instant's own zone offset; one
    // local read instead of seven.
    function localDate(year, month, day, hour, minute, second, millisecond) {
        if (!componentsValid(year, month, day, hour, minute, second, millisecond))
            return null
        const utc = Date.UTC(year, month - 1, day, hour, minute, second, millisecond)
        const calendar = new Date(utc)
        if (isNaN(utc) || calendar.getUTCFullYear() !== year || calendar.getUTCMonth() !== month - 1
                || calendar.getUTCDate() !== day)
            return null
        const date = new Date(year, month - 1, day, hour, minute, second, millisecond)
        const time = date.getTime()
        if (isNaN(time) || time !== utc + date.getTimezoneOffset() * 60000)
            return null
        return date
    }

    // The components are read in the given zone ("Z", ±hh:mm or ±hhmm):
    // 10:00 at +03:00 is 07:00 UTC.
    function zonedDate(year, month, day, hour, minute, second, millisecond, zone) {
        if (!componentsValid(year, month, day, hour, minute, second, millisecond))
            return null
        const utc = new Date(Date.UTC(year, month - 1, day, hour, minute, second, millisecond))
        if (isNaN(utc.getTime()))
            return null
        if (utc.getUTCFullYear() !== year || utc.getUTCMonth() !== month - 1 || utc.getUTCDate() !== day
                || utc.getUTCHours() !== hour || utc.getUTCMinutes() !== minute || utc.getUTCSeconds() !== second)
            return null
        let offsetMinutes = 0
        if (zone !== "Z") {
            const match = typeof zone === "string" ? patterns.zone.exec(zone) : null
            if (!match)
                return null
            const zoneHours = Number(match[2])
            const zoneMinutes = Number(match[3])
            if (zoneHours > 23 || zoneMinutes > 59)
                return null
            offsetMinutes = (zoneHours * 60 + zoneMinutes) * (match[1] === "-" ? -1 : 1)
        }
        const result = new Date(utc.getTime() - offsetMinutes * 60000)
        return isNaN(result.getTime()) ? null : result
    }

    function optionalNumber(text) {
        return text === undefined || text === "" ? 0 : Number(text)
    }

    function inRange(value, lowest, highest) {
        return typeof value === "number" && isFinite(value) && value >= lowest && value <= highest
    }
}
