import QtQuick
import Kvrd.Vovezero

// Test double of the explorer's live-plot selection object (its members that
// the mnemonic views read), with the explorer's rules over data a test sets:
// `appearances` (node UUID in lower case without braces → the route panel's
// appearance: deviceUuid, deviceMobile, previewChannels), `visibleMetrics`
// (same keys → metric keys), `openWindows` ("<device uuid>|<port>" → true for
// an open live window) and `metricNames` (metric key → display name).
QtObject {
    id: selection

    property bool showPointValues: true
    // The metric table's rows, as the explorer builds them.
    property var schemeRows: []
    property var appearances: ({})
    property var visibleMetrics: ({})
    property var openWindows: ({})
    property var metricNames: ({})

    function own(map, key) {
        return !!map && Object.prototype.hasOwnProperty.call(map, key)
    }

    function normalized(key) {
        return (key === undefined || key === null ? "" : String(key)).replace(/[{}]/g, "").toLowerCase()
    }

    function appearanceForKey(key) {
        const k = normalized(key)
        return own(appearances, k) ? appearances[k] : undefined
    }

    function metricsForKey(key) {
        const k = normalized(key)
        return own(visibleMetrics, k) ? visibleMetrics[k] : []
    }

    function channelsFor(node) {
        if (!node)
            return []
        const appearance = appearanceForKey(node.uuid)
        if (!appearance || !appearance.deviceUuid || appearance.deviceMobile === true)
            return []
        return (appearance.previewChannels || []).map(channel => ({
            index: channel.index, port: channel.port, name: channel.name, unit: channel.unit,
            open: own(openWindows, appearance.deviceUuid + "|" + channel.port)
        }))
    }

    // -1 without a rule or a finite number; 3 above cd, 2 above bc, 1 above ab, else 0.
    function level(rule, values, key) {
        if (!rule || !values || !own(values, key))
            return -1
        const value = values[key]
        if (typeof value !== "number" || !isFinite(value))
            return -1
        return value > Number(rule.cd) ? 3 : value > Number(rule.bc) ? 2 : value > Number(rule.ab) ? 1 : 0
    }

    function levelColor(rule, priority) {
        if (!rule || !(priority >= 0))
            return String(Theme.neutralStatusColor)
        const letter = "abcd"[Math.min(3, priority)]
        if (rule.colors && own(rule.colors, letter) && rule.colors[letter])
            return String(rule.colors[letter])
        return String(Theme.thresholdLevelColors[letter])
    }

    function metricUnit(key, unit) {
        const text = unit === undefined || unit === null ? "" : String(unit)
        if (key === "frequency")
            return "Гц"
        if (key === "period")
            return "с"
        if (key === "crest" || key === "kurtosis" || text === "")
            return ""
        return key === "variance" ? "(" + text + ")²" : text
    }

    function metricUnitLabel(key, unit) {
        const text = metricUnit(key, unit)
        if (text !== "")
            return text
        return key === "crest" || key === "kurtosis" ? "безразм." : "ед. не заданы"
    }

    function formattedValue(key, values, includeUnit) {
        const value = values && own(values, key) ? values[key] : undefined
        if (typeof value !== "number" || !isFinite(value))
            return "—"
        const text = String(Number(value.toPrecision(4)))
        const unit = includeUnit === false ? "" : metricUnit(key, values.unit)
        return unit === "" ? text : text + " " + unit
    }

    function metricHeading(key, unitLabels) {
        const name = own(metricNames, key) ? String(metricNames[key]) : String(key)
        return unitLabels && unitLabels.length > 0 ? name + ", " + unitLabels.join(" / ") : name
    }
}
