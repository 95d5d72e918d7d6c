import QtQml
import Qt.labs.settings

// Live trends: series of one live metric of one channel port of one device,
// seen from one measuring point, opened from the point metric table. While
// the workspace is active a 250 ms pass samples every recording series that
// is due on its own fixed grid of `step` seconds and appends the samples of
// the pass to the project's trends database in one call, with one time. A
// series' line breaks after a gap of more than its step plus 1.5 s, a lost
// connection, another device, a missing value or a changed unit.
//
// The history of the shown series is read from the database only when a
// series is opened or selected, the window changes or a project's state is
// restored; afterwards `points` grows in memory and is trimmed to the window.
// The tabs, steps, window and mode persist per project under the "LiveTrends"
// settings category, as compact JSON text that restore() only parses and
// checks. Time comes from `clock` (milliseconds since the epoch; `Date.now`
// without one). Nothing
// removes a series or trims stored samples, so no recorded sample is lost.
QtObject {
    id: controller

    required property var session
    required property var measurements
    required property bool workspaceActive

    property var clock: null

    property var series: []
    property int currentIndex: -1
    readonly property var current: currentIndex >= 0 && currentIndex < series.length ? series[currentIndex] : null
    property bool liveMode: false
    property int periodMinutes: 1
    property real now: 0
    property var points: []
    property string error: ""
    property string projectKey: ""

    readonly property Settings preferences: Settings {
        category: "LiveTrends"
    }

    readonly property Timer sampleTimer: Timer {
        interval: 250
        repeat: true
        running: controller.workspaceActive && controller.series.length > 0
        onTriggered: controller.sample()
    }

    onSeriesChanged: remember()
    onCurrentIndexChanged: remember()
    onLiveModeChanged: remember()
    onPeriodMinutesChanged: {
        if (current !== null)
            reload()
        remember()
    }
    Component.onCompleted: now = currentTime()

    function currentTime() {
        return typeof clock === "function" ? Number(clock()) : Date.now() // qmllint disable type
    }

    function isSet(value) {
        return value !== undefined && value !== null
    }

    function textOf(value) {
        return isSet(value) ? String(value) : ""
    }

    function ownMember(map, name) {
        return isSet(map) && typeof map === "object" && Object.prototype.hasOwnProperty.call(map, name) // qmllint disable type
            ? map[name] : undefined
    }

    // Compact JSON of the five identifying elements; JSON.stringify keeps
    // non-ASCII characters as they are.
    function seriesKey(point, device, port, metric, unit) {
        return JSON.stringify([textOf(point), textOf(device), port, textOf(metric), textOf(unit)])
    }

    function copyOf(item, changes) {
        const copy = {}
        for (const name of Object.keys(item))
            copy[name] = item[name]
        for (const name of Object.keys(changes))
            copy[name] = changes[name]
        return copy
    }

    function replaceCurrent(changes) {
        const list = series.slice()
        list[currentIndex] = copyOf(list[currentIndex], changes)
        series = list
    }

    function open(row, metric, unit, heading) {
        if (!isSet(row))
            return
        const port = Number(row.port)
        const key = seriesKey(row.key, row.device, port, metric, unit)
        let index = series.findIndex(item => item.key === key)
        if (index < 0) {
            const item = {
                key: key, device: textOf(row.device), port: port, point: textOf(row.key), metric: textOf(metric),
                metrics: [textOf(metric)], unit: textOf(unit),
                title: textOf(row.label) + " · " + textOf(row.channel) + " · " + textOf(heading),
                step: 1, recording: true, last: 0, nextDue: 0, newSegment: true
            }
            series = series.concat([item])
            index = series.length - 1
        }
        currentIndex = index
        liveMode = true
        reload()
        sample()
    }

    function reload() {
        now = currentTime()
        const item = current
        if (item === null) {
            points = []
            return
        }
        let history = []
        try {
            history = session.liveTrendHistory(item.key, now - periodMinutes * 60000)
        } catch (failure) {
            history = []
        }
        points = Array.isArray(history) ? history : Array.prototype.slice.call(history || [])
    }

    function setRecording(enabled) {
        if (current === null)
            return
        replaceCurrent({ recording: Boolean(enabled), nextDue: 0, newSegment: true })
        if (enabled)
            sample()
    }

    function setStep(seconds) {
        if (current === null || current.step === seconds)
            return
        replaceCurrent({ step: seconds, nextDue: 0, newSegment: true })
    }

    function metricUnitLabel(metric, unit) {
        const provider = measurements
        if (isSet(provider) && typeof provider.metricUnitLabel === "function")
            return textOf(provider.metricUnitLabel(metric, unit))
        return textOf(unit)
    }

    function sample() {
        if (!workspaceActive || !isSet(session) || session.loaded !== true || series.length === 0)
            return
        const t = currentTime()
        const recorder = session.recorder
        const batch = []
        const sampled = []
        let readings = null
        let currentPoint = null
        const shown = current
        for (const item of series) {
            if (item.recording !== true)
                continue
            if (!isSet(recorder) || recorder.connectionState !== "receiving"
                    || textOf(recorder.connectionDeviceUuid) !== item.device) {
                item.newSegment = true
                continue
            }
            if (t < item.nextDue || t <= item.last)
                continue
            if (readings === null)
                readings = recorder.mnemonicValues
            const channel = ownMember(readings, String(item.port))
            const value = ownMember(channel, item.metric)
            if (typeof value !== "number" || !isFinite(value)
                    || metricUnitLabel(item.metric, ownMember(channel, "unit")) !== item.unit) {
                item.newSegment = true
                continue
            }
            const newSegment = item.newSegment || t - item.last > item.step * 1000 + 1500
            batch.push({ series: item.key, value: value, newSegment: newSegment })
            sampled.push(item)
            if (shown !== null && item.key === shown.key)
                currentPoint = { x: t, y: value, newSegment: newSegment }
        }
        if (batch.length > 0) {
            if (!session.appendTrendSamples(batch, t)) {
                error = textOf(session.errorMessage)
                return
            }
            error = ""
            for (const item of sampled) {
                const s = item.step * 1000
                item.nextDue = item.nextDue > 0 && t - item.nextDue < s ? item.nextDue + s : t + s
                item.last = t
                item.newSegment = false
            }
        }
        if (currentPoint !== null || t - now >= 1000)
            now = t
        const cutoff = t - periodMinutes * 60000
        const list = points
        if (currentPoint !== null || (list.length > 0 && list[0].x < cutoff)) {
            const kept = list.filter(point => point.x >= cutoff)
            if (currentPoint !== null)
                kept.push(currentPoint)
            points = kept
        }
    }

    // The stored text, member by member in the fixed order.
    function stateText() {
        const json = value => JSON.stringify(value)
        const tabs = series.map(item => "{\"point\":" + json(item.point) + ",\"device\":" + json(item.device)
                                + ",\"port\":" + json(item.port) + ",\"metric\":" + json(item.metric)
                                + ",\"unit\":" + json(item.unit) + ",\"title\":" + json(item.title)
                                + ",\"step\":" + json(item.step) + ",\"recording\":" + json(item.recording) + "}")
        return "{\"tabs\":[" + tabs.join(",") + "],\"selected\":" + json(current !== null ? current.key : "")
            + ",\"liveMode\":" + json(liveMode) + ",\"periodMinutes\":" + json(periodMinutes) + "}"
    }

    function remember() {
        if (projectKey === "")
            return
        preferences.setValue(projectKey, stateText())
    }

    // Halves upwards; 1 for 0 or anything but a number; then bounded.
    function storedCount(value, highest) {
        const rounded = typeof value === "number" ? Math.floor(value + 0.5) : NaN
        const count = rounded === 0 || !isFinite(rounded) ? 1 : rounded
        return Math.max(1, Math.min(highest, count))
    }

    function filledText(value) {
        return typeof value === "string" && value !== ""
    }

    function restoredItem(tab) {
        if (!isSet(tab) || typeof tab !== "object" || Array.isArray(tab))
            return null
        if (!filledText(tab.point) || !filledText(tab.device) || !filledText(tab.metric) || !filledText(tab.title))
            return null
        if (typeof tab.port !== "number" || !Number.isInteger(tab.port) || tab.port < 0 || typeof tab.unit !== "string")
            return null
        return {
            key: seriesKey(tab.point, tab.device, tab.port, tab.metric, tab.unit), device: tab.device, port: tab.port,
            point: tab.point, metric: tab.metric, metrics: [tab.metric], unit: tab.unit, title: tab.title,
            step: storedCount(tab.step, 3600), recording: tab.recording === true, last: 0, nextDue: 0,
            newSegment: true
        }
    }

    function restore(path) {
        projectKey = ""
        currentIndex = -1
        series = []
        points = []
        error = ""
        liveMode = false
        periodMinutes = 1
        const text = textOf(path)
        if (text === "")
            return
        const key = encodeURIComponent(text)
        let state = null
        try {
            state = JSON.parse(textOf(preferences.value(key, "{}")))
        } catch (failure) {
            state = null
        }
        if (isSet(state) && typeof state === "object" && Array.isArray(state.tabs)) {
            const kept = []
            for (const tab of state.tabs) {
                const item = restoredItem(tab)
                if (item !== null)
                    kept.push(item)
            }
            periodMinutes = storedCount(state.periodMinutes, 1440)
            series = kept
            const selected = kept.findIndex(item => item.key === state.selected)
            currentIndex = kept.length === 0 ? -1 : Math.max(0, selected)
            liveMode = kept.length > 0 && state.liveMode === true
            if (current !== null)
                reload()
        }
        projectKey = key
    }
}
