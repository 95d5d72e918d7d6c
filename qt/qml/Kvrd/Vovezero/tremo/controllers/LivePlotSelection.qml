import QtQuick
import Qt.labs.settings
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../windows"
import "../utils/MeasurementFormat.js" as MeasurementFormat
import "../utils/StateMaps.js" as StateMaps

// The explorer's live measurement source. It decides which device the
// explorer wants connected and connects or releases it one event-loop turn
// after the wish changes, keeps the open point oscilloscope windows (one per
// device and port, the most recently used last), tells the recorder which
// metrics to compute per port and which ports need a live spectrum, and
// formats the live metric values for the scheme, the point table and the
// trends. A mobile recorder's device is never connected, and a channel
// without a live input (negative port) never gets a window.
QtObject {
    id: selection

    // The project session: its recorder controller and the metrics shown per point.
    property var session: null
    // The route pane, whose nodeAppearances map normalized node keys to
    // the device facts of the node.
    property var routeView: null
    // The live trends controller: its recording series also want their ports.
    property var trendSource: null
    // The live spectrum pane's view (clearPoints on closeAll).
    property var spectrumView: null
    // The item the windows are created under; it places them
    // (nextRecordChartWindowPosition) and keeps them as auxiliary windows
    // (rememberAuxiliaryWindow, auxiliaryWindows).
    property var host: null
    // The component of a point oscilloscope window.
    property Component windowComponent: defaultWindowComponent

    property bool workspaceActive: true
    property bool automaticOpening: true
    // {device, ports} while the live spectrum pane shows a spectrum, else null.
    property var spectrumInput: null
    // The selected point may be shown live, and its device facts.
    property bool pointSignalView: false
    property var pointDeviceInfo: ({})
    // The scheme: whether the current node has one, the node, whether it is
    // shown in an open scheme panel, and whether the point table is open.
    property bool hasScheme: false
    property var schemeNode: null
    property bool schemeShown: false
    property bool pointTableOpen: false

    // The timer that acts on a change of the wanted device, one turn later.
    property Timer connectionTimer: ownConnectionTimer

    readonly property bool showPointValues: readingsSettings.showValuesEnabled
    property var windows: []
    property string errorDevice: ""
    property string connectionError: ""

    readonly property var recorder: session ? session.recorder : null
    readonly property string connectedDevice: recorder && recorder.connectionDeviceUuid
                                              ? String(recorder.connectionDeviceUuid) : ""
    readonly property var liveUnitsByPort: {
        const map = Object.create(null)
        const channels = recorder && recorder.availableChannels ? recorder.availableChannels : []
        for (let i = 0; i < channels.length; ++i) {
            const channel = channels[i]
            if (!channel || channel.port === undefined || channel.port === null)
                continue
            map[String(channel.port)] = textOf(channel.unit)
        }
        return map
    }
    readonly property var schemeRows: buildSchemeRows()
    readonly property var schemePortsByDevice: buildPortsByDevice()
    readonly property var metricsByPort: {
        const map = schemePortsByDevice
        return connectedDevice !== "" && StateMaps.has(map, connectedDevice) ? map[connectedDevice] : Object.create(null)
    }
    readonly property string requestedDevice: wantedDevice()

    // The metrics and spectrum ports last handed to the recorder, as JSON,
    // so that an equal map is not sent again.
    property string sentMetrics: ""
    property string sentSpectrum: ""

    readonly property Component defaultWindowComponent: Component {
        PointSignalWindow {}
    }

    readonly property Timer ownConnectionTimer: Timer {
        objectName: "livePointConnectionTimer"
        interval: 0
        onTriggered: selection.connectRequested()
    }

    // "MnemonicReadings/showValues"; a stored value that is not a boolean
    // counts as the default.
    readonly property var readingsSettings: Settings {
        property var showValues: true
        readonly property bool showValuesEnabled: typeof showValues === "boolean" ? showValues
                                                  : showValues === "false" ? false : true

        category: "MnemonicReadings"
    }

    onRequestedDeviceChanged: {
        if (connectionTimer)
            connectionTimer.restart()
    }
    onMetricsByPortChanged: sendMetrics()
    onSpectrumInputChanged: sendSpectrumChannels()
    onRecorderChanged: {
        sentMetrics = ""
        sentSpectrum = ""
        sendMetrics()
        sendSpectrumChannels()
    }
    Component.onCompleted: {
        sendMetrics()
        sendSpectrumChannels()
        if (requestedDevice !== "" && connectionTimer)
            connectionTimer.restart()
    }

    // ---- helpers

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function normalizedKey(key) {
        return textOf(key).replace(/[{}]/g, "").toLowerCase()
    }

    function listOf(value) {
        return value && typeof value === "object" && value.length !== undefined ? value : []
    }

    // A plain array copy of a list (a JS array or a list from C++).
    function copyOf(value) {
        const list = listOf(value)
        const copy = []
        for (let i = 0; i < list.length; ++i)
            copy.push(list[i])
        return copy
    }

    function alive(item) {
        return !!item && typeof item.objectName === "string"
    }

    // Writes the show-values switch now: a changed Settings property would
    // only be stored about half a second later.
    function setShowPointValues(enabled) {
        const value = enabled === true
        readingsSettings.showValues = value
        readingsSettings.setValue("showValues", value)
        readingsSettings.sync()
    }

    // ---- look-ups

    function appearanceForKey(key) {
        return routeView ? appearanceIn(routeView.nodeAppearances, normalizedKey(key)) : undefined
    }

    // The appearance record of a normalized key in a map of them.
    function appearanceIn(map, key) {
        if (!StateMaps.has(map, key)) // qmllint disable type
            return undefined
        const look = map[key]
        return look && typeof look === "object" ? look : undefined
    }

    function metricsForKey(key) {
        return metricsIn(session ? session.visibleMnemonicMetrics : null, normalizedKey(key))
    }

    // A copy of the metric keys of a normalized key in a map of them.
    function metricsIn(visible, key) {
        return StateMaps.has(visible, key) ? copyOf(visible[key]) : [] // qmllint disable type
    }

    function appearanceOfNode(node) {
        return node ? appearanceForKey(node.uuid) : undefined
    }

    function channelsFor(node) {
        if (!node || !routeView)
            return []
        const look = appearanceOfNode(node)
        if (!look || textOf(look.deviceUuid) === "" || look.deviceMobile === true)
            return []
        const device = textOf(look.deviceUuid)
        const list = listOf(look.previewChannels)
        const entries = []
        for (let i = 0; i < list.length; ++i) {
            const channel = list[i] || {}
            const port = Number(channel.port)
            entries.push({
                index: channel.index,
                port: port,
                name: textOf(channel.name),
                unit: channelUnit(device, channel),
                open: windowFor(device, port) !== null
            })
        }
        return entries
    }

    function windowFor(deviceUuid, port) {
        const device = textOf(deviceUuid)
        const p = Number(port)
        for (const win of windows) {
            if (alive(win) && textOf(win.deviceUuid) === device && Number(win.port) === p)
                return win
        }
        return null
    }

    // ---- units, headings, levels and values

    function metricUnit(key, unit) {
        const text = textOf(unit)
        if (key === "frequency")
            return "Гц"
        if (key === "period")
            return "с"
        if (key === "crest" || key === "kurtosis" || text === "")
            return ""
        if (key === "variance")
            return "(" + text + ")²"
        return text
    }

    function channelUnit(device, channel) {
        return unitOf(device, channel, connectedDevice, liveUnitsByPort)
    }

    // channelUnit with the connected device and its live units given.
    function unitOf(device, channel, connected, live) {
        if (!channel)
            return ""
        if (textOf(device) !== "" && textOf(device) === connected) {
            const port = String(Number(channel.port))
            if (StateMaps.has(live, port) && textOf(live[port]).trim() !== "")
                return textOf(live[port]).trim()
        }
        return textOf(channel.unit).trim()
    }

    function metricUnitLabel(key, unit) {
        const text = metricUnit(key, unit)
        if (text !== "")
            return text
        return key === "crest" || key === "kurtosis" ? "безразм." : "ед. не заданы"
    }

    function metricHeading(key, unitLabels) {
        const names = recorder ? recorder.mnemonicMetricNames : null
        const name = StateMaps.has(names, key) ? textOf(names[key]) : textOf(key)
        const labels = copyOf(unitLabels).map(label => textOf(label))
        return labels.length > 0 ? name + ", " + labels.join(" / ") : name
    }

    function level(rule, values, key) {
        if (!rule || !StateMaps.has(values, key)) // qmllint disable type
            return -1
        const value = values[key]
        if (typeof value !== "number" || !isFinite(value))
            return -1
        if (value > Number(rule.cd))
            return 3
        if (value > Number(rule.bc))
            return 2
        if (value > Number(rule.ab))
            return 1
        return 0
    }

    function levelColor(rule, priority) {
        const p = Number(priority)
        if (!rule || !(p >= 0))
            return Theme.neutralStatusColor
        const letter = "abcd"[Math.min(3, Math.floor(p))]
        if (StateMaps.has(rule.colors, letter) && textOf(rule.colors[letter]) !== "")
            return rule.colors[letter]
        return Theme.thresholdLevelColors[letter]
    }

    function formattedValue(key, values, includeUnit) {
        const value = StateMaps.has(values, key) ? values[key] : undefined // qmllint disable type
        if (typeof value !== "number" || !isFinite(value))
            return "—"
        const text = MeasurementFormat.decimal(value, 4).replace(".", Qt.locale().decimalPoint)
        const unit = includeUnit === false ? "" : metricUnit(key, values.unit)
        return unit === "" ? text : text + " " + unit
    }

    // ---- wanted device, scheme rows and ports

    function wantedDevice() {
        if (!workspaceActive || !automaticOpening)
            return ""
        if (spectrumInput && textOf(spectrumInput.device) !== "")
            return textOf(spectrumInput.device)
        const trends = trendSource
        const current = trends ? trends.current : null
        if (trends && trends.liveMode === true && current && current.recording === true
                && textOf(current.device) !== "")
            return textOf(current.device)
        const info = pointDeviceInfo
        if (pointSignalView && info && textOf(info.deviceUuid) !== "" && listOf(info.previewChannels).length > 0)
            return textOf(info.deviceUuid)
        for (let i = windows.length - 1; i >= 0; --i) {
            if (alive(windows[i]))
                return textOf(windows[i].deviceUuid)
        }
        const devices = Object.keys(schemePortsByDevice)
        if (devices.length === 1)
            return devices[0]
        return connectedDevice !== "" && StateMaps.has(schemePortsByDevice, connectedDevice) ? connectedDevice : ""
    }

    function schemePlacements(node) {
        if (!node)
            return []
        let value
        try {
            value = node.scheme3DPointPlacements
            if (typeof value === "function")
                value = value.call(node)
        } catch (error) {
            value = undefined
        }
        return listOf(value)
    }

    function buildSchemeRows() {
        if (!workspaceActive || !hasScheme || !schemeNode || !(schemeShown || pointTableOpen))
            return []
        // Read once here so that the rows follow the appearances, the metrics
        // and the live units; a pass reads each of them once, not per point.
        const placements = schemePlacements(schemeNode)
        if (!routeView)
            return []
        const looks = routeView.nodeAppearances
        const visible = session ? session.visibleMnemonicMetrics : null
        const connected = connectedDevice
        const live = liveUnitsByPort
        const rows = []
        for (let i = 0; i < placements.length; ++i) {
            const placement = placements[i]
            if (!placement)
                continue
            const nodeKey = normalizedKey(placement.nodeKey)
            const look = appearanceIn(looks, nodeKey)
            if (!look || textOf(look.deviceUuid) === "" || look.deviceMobile === true)
                continue
            const device = textOf(look.deviceUuid)
            const metrics = metricsIn(visible, nodeKey)
            const label = textOf(placement.label) !== "" ? textOf(placement.label) : nodeKey
            const channels = listOf(look.previewChannels)
            for (let c = 0; c < channels.length; ++c) {
                const channel = channels[c] || {}
                const port = Number(channel.port)
                if (!Number.isInteger(port) || port < 0)
                    continue
                rows.push({
                    key: nodeKey, label: label, channel: textOf(channel.name),
                    unit: unitOf(device, channel, connected, live), port: port, device: device,
                    metrics: metrics.slice()
                })
            }
        }
        return rows
    }

    function buildPortsByDevice() {
        const map = Object.create(null)
        const add = (device, port, metrics) => {
            const d = textOf(device)
            const p = String(Number(port))
            if (d === "")
                return
            if (!StateMaps.has(map, d))
                map[d] = Object.create(null)
            if (!StateMaps.has(map[d], p))
                map[d][p] = []
            const list = map[d][p]
            const keys = listOf(metrics)
            for (let i = 0; i < keys.length; ++i) {
                const m = textOf(keys[i])
                if (m !== "" && list.indexOf(m) < 0)
                    list.push(m)
            }
        }
        const rows = schemeRows
        for (let i = 0; i < rows.length; ++i)
            add(rows[i].device, rows[i].port, rows[i].metrics)
        if (workspaceActive && trendSource) {
            const series = listOf(trendSource.series)
            for (let i = 0; i < series.length; ++i) {
                const item = series[i]
                if (item && item.recording === true)
                    add(item.device, item.port, item.metrics)
            }
        }
        return map
    }

    function sendMetrics() {
        if (!recorder || typeof recorder.setMnemonicMetrics !== "function")
            return
        const text = JSON.stringify(metricsByPort)
        if (text === sentMetrics)
            return
        sentMetrics = text
        recorder.setMnemonicMetrics(metricsByPort)
    }

    function sendSpectrumChannels() {
        if (!recorder || typeof recorder.setLiveSpectrumChannels !== "function")
            return
        const device = spectrumInput ? textOf(spectrumInput.device) : ""
        const ports = spectrumInput ? copyOf(spectrumInput.ports) : []
        const text = JSON.stringify([device, ports])
        if (text === sentSpectrum)
            return
        sentSpectrum = text
        recorder.setLiveSpectrumChannels(device, ports)
    }

    // ---- connection

    function connectDevice(deviceUuid) {
        if (connectionTimer)
            connectionTimer.stop()
        const uuid = textOf(deviceUuid)
        errorDevice = uuid
        if (!recorder) {
            connectionError = ""
            return
        }
        const ok = recorder.connectPointDevice(uuid) === true
        connectionError = ok ? "" : textOf(recorder.errorMessage)
    }

    // The wanted device connects; without one the explorer's device is released.
    function connectRequested() {
        if (requestedDevice !== "")
            connectDevice(requestedDevice)
        else if (recorder)
            recorder.releasePointDevice()
    }

    // ---- windows

    function prioritize(win) {
        if (!win)
            return
        const list = windows.filter(entry => alive(entry))
        if (list.length > 0 && list[list.length - 1] === win)
            return
        const kept = list.filter(entry => entry !== win)
        kept.push(win)
        windows = kept
    }

    function forget(win) {
        windows = windows.filter(entry => entry !== win && alive(entry))
        if (host && host.auxiliaryWindows !== undefined)
            host.auxiliaryWindows = listOf(host.auxiliaryWindows).filter(entry => entry !== win && alive(entry))
    }

    function closeAll() {
        if (spectrumView && typeof spectrumView.clearPoints === "function")
            spectrumView.clearPoints()
        for (const win of windows.slice()) {
            if (alive(win))
                win.close()
        }
        if (connectionTimer)
            connectionTimer.stop()
        if (recorder)
            recorder.releasePointDevice()
    }

    // Opens, or brings to the front, the oscilloscope window of one channel
    // of a node; the answer is the window, or null when none opens.
    function openWindow(node, channelIndex) {
        const entry = channelsFor(node).find(channel => channel.index === channelIndex)
        if (!entry || !(entry.port >= 0))
            return null
        const look = appearanceOfNode(node)
        const device = textOf(look.deviceUuid)
        let win = windowFor(device, entry.port)
        if (!win) {
            if (!windowComponent)
                return null
            const alias = textOf(look.deviceAlias)
            win = windowComponent.createObject(host, {
                deviceUuid: device,
                port: entry.port,
                channelName: entry.name,
                caption: alias !== "" ? alias : textOf(look.deviceName)
            })
            if (!win)
                return null
            const created = win
            created.attemptError = Qt.binding(() => selection.errorDevice === textOf(created.deviceUuid)
                                              ? selection.connectionError : "")
            created.closed.connect(() => selection.forget(created))
            if (host && typeof host.nextRecordChartWindowPosition === "function") {
                const place = host.nextRecordChartWindowPosition(created.width, created.height)
                created.x = place.x
                created.y = place.y
            }
            if (host && typeof host.rememberAuxiliaryWindow === "function")
                host.rememberAuxiliaryWindow(created)
        }
        prioritize(win)
        connectDevice(device)
        win.present()
        return win
    }
}
