import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kvrd.Charts 1.0 // qmllint disable import
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// The live oscilloscope of the connected device: one plot per Y axis in a
// scrolling list, as free-running or triggered time frames or, with
// `frequencyDomain`, as live spectra. The component keeps only the view state
// (axes and channel assignments, one saved viewport per axis, markers,
// measurement rows, a frequency range); capture, frames, readings and
// statistics all come from the recorder controller, whose options change
// only through setOption. Lists are always replaced, never changed in place,
// so that bindings follow; `viewports` alone is changed in place by the plots,
// which raise `rangeRevision` instead. Every text from the device or the
// controller is plain text.
Item {
    id: oscilloscope

    required property var controller
    property string pointChannelName: ""
    property bool standScope: false
    property bool frequencyDomain: false
    property bool paused: false
    property bool captureControlsEnabled: true
    property bool transitioning: false
    property int scrollBarWidth: 24
    property var viewports: ({})
    property string stateKey: ""
    property var savedAxisState: null
    property bool individualAxes: !standScope
    property var manualAxes: ["axis:1"]
    property int nextAxis: 2
    property var assignments: ({})
    property var markers: []
    property int nextMarker: 1
    property var measurements: []
    property int nextMeasurement: 1
    property string activeAxisKey: ""
    property real menuTime: 0
    property int rangeRevision: 0
    property int frameRevision: 0
    property var channels: controller && controller.liveChannels ? controller.liveChannels : []
    property var frequencyRange: null

    readonly property var options: controller && controller.oscilloscopeOptions ? controller.oscilloscopeOptions
                                                                                : ({})
    readonly property real windowSeconds: {
        const seconds = Number(options.windowSeconds)
        return isFinite(seconds) && seconds !== 0 ? seconds : 1
    }
    readonly property real horizontalExtent: {
        if (!frequencyDomain)
            return windowSeconds
        let largest = 0
        for (const channel of channelList())
            largest = Math.max(largest, Number(channel.maximumFrequency) || 0)
        return largest > 0 ? largest : 1
    }
    readonly property real frequencyTo: frequencyDomain && frequencyRange
                                        ? Math.min(Number(frequencyRange.to), horizontalExtent) : horizontalExtent
    readonly property real frequencyFrom: frequencyDomain && frequencyRange && Number(frequencyRange.from) < frequencyTo
                                          ? Number(frequencyRange.from) : 0
    readonly property var axisKeys: individualAxes ? channelList().map(channel => "channel:" + channel.port)
                                                   : manualAxes
    readonly property var metricTypes: [
        { key: "mean", name: "Среднее" }, { key: "median", name: "Медиана" }, { key: "rms", name: "СКЗ" },
        { key: "stddev", name: "СКО" }, { key: "variance", name: "Дисперсия" }, { key: "kurtosis", name: "Эксцесс" },
        { key: "minimum", name: "Мин." }, { key: "maximum", name: "Макс." }, { key: "frequency", name: "Частота" },
        { key: "period", name: "Период" }, { key: "offset", name: "Смещение" }, { key: "peak", name: "Пик" },
        { key: "range", name: "Размах" }
    ]
    readonly property var darkTraceColors: ["#ff8500", "#89ee00", "#40bcff", "#ff77cb", "#ffe050", "#56dcc5"]
    readonly property var lightTraceColors: ["#af5000", "#387200", "#006ab3", "#a52174", "#786200", "#00796b"]
    // The names and ports of the shown channels as one text: a new frame of
    // samples leaves it equal, so the choices below are not rebuilt for it.
    readonly property string channelChoiceText: JSON.stringify(channelList().map(
        channel => channel.port === undefined ? [channelName(channel)] : [channelName(channel), channel.port]))
    // The channels by name for the combo boxes: {text, port}.
    readonly property var channelChoices: JSON.parse(channelChoiceText).map(choice => ({
        text: choice[0], port: choice[1] }))

    readonly property alias plots: plots
    readonly property alias plotMenu: plotMenu
    readonly property alias controlsPopup: controlsPopup
    readonly property alias markerEditor: markerEditor

    signal frequencyRangeEdited()

    // ---- channels and axes ----

    // The shown entries that are objects, in their order.
    function channelList() {
        const list = Array.isArray(channels) ? channels : (channels && channels.length >= 0 ? Array.from(channels) : [])
        return list.filter(channel => channel !== null && typeof channel === "object")
    }

    function channelName(channel) {
        const name = channel && channel.name !== undefined && channel.name !== null ? String(channel.name) : ""
        return name.length > 0 ? name : "Канал"
    }

    function axisForPort(port) {
        if (individualAxes)
            return "channel:" + port
        const assigned = assignments ? assignments[String(port)] : undefined
        return assigned !== undefined && assigned !== null && String(assigned).length > 0 ? String(assigned)
                                                                                           : String(manualAxes[0])
    }

    function axisChannels(key) {
        return channelList().filter(channel => axisForPort(channel.port) === key)
    }

    function axisTitle(key) {
        const text = String(key)
        if (text.indexOf("channel:") === 0)
            return "Ось Y · порт " + text.substring(8)
        const parts = text.split(":")
        return "Ось Y " + (parts.length > 1 ? parts[1] : "")
    }

    function activeKey() {
        const keys = axisKeys
        if (keys.indexOf(activeAxisKey) >= 0)
            return activeAxisKey
        return keys.length > 0 ? String(keys[0]) : ""
    }

    function addAxis() {
        if (individualAxes)
            return
        const key = "axis:" + nextAxis
        nextAxis = nextAxis + 1
        manualAxes = manualAxes.concat([key])
        activeAxisKey = key
    }

    function removeAxis() {
        if (individualAxes || manualAxes.length < 2)
            return
        const removed = activeKey()
        const remaining = manualAxes.filter(key => key !== removed)
        if (remaining.length === manualAxes.length)
            return
        manualAxes = remaining
        const moved = Object.create(null)
        for (const port in assignments)
            moved[port] = assignments[port] === removed ? remaining[0] : assignments[port]
        assignments = moved
        delete viewports[viewportKey(removed)]
        activeAxisKey = remaining[0]
        rangeRevision = rangeRevision + 1
    }

    function assignChannel(port, axis) {
        const next = Object.create(null)
        for (const key in assignments)
            next[key] = assignments[key]
        next[String(port)] = String(axis)
        assignments = next
        rangeRevision = rangeRevision + 1
    }

    function viewportKey(axis) {
        return stateKey + ":" + axis
    }

    function visibleRange(port) {
        const entry = viewports ? viewports[viewportKey(axisForPort(port))] : undefined
        if (entry && isFinite(Number(entry.minimumX)) && isFinite(Number(entry.maximumX)))
            return [Number(entry.minimumX), Number(entry.maximumX)]
        return [frequencyFrom, frequencyTo]
    }

    function channelAtPort(port) {
        const list = channelList()
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].port === port)
                return list[i]
        }
        return {}
    }

    function traceColor(channel) {
        if (!standScope) {
            const own = channel && channel.color ? String(channel.color) : ""
            return own.length > 0 ? own : Theme.chartPrimaryColor
        }
        const port = Math.floor(Number(channel ? channel.port : NaN))
        const index = isFinite(port) ? ((port % 6) + 6) % 6 : 0
        return (Theme.dark ? darkTraceColors : lightTraceColors)[index]
    }

    // ---- readings ----

    function formatValue(value) {
        if (value === undefined || value === null || !isFinite(Number(value)))
            return "–"
        return MeasurementFormat.decimal(value, 6) // qmllint disable type
    }

    function valueAt(port, time) {
        void frameRevision
        if (frequencyDomain) {
            const entry = channelAtPort(port)
            const index = Math.round(Number(time) / Number(entry.resolution))
            const listed = Array.isArray(entry.samples) || SeriesTools.isPacked(entry.samples) // qmllint disable unqualified
            const sample = listed && index >= 0 ? entry.samples[index] : undefined
            return formatValue(sample ? sample.y : undefined)
        }
        if (paused || !controller || controller.receiving !== true || channelAtPort(port).valid !== true)
            return "–"
        return formatValue(controller.oscilloscopeValue(port, time))
    }

    function unitOf(entry, metric) {
        const unit = entry.unit !== undefined && entry.unit !== null ? String(entry.unit) : ""
        if (metric === "frequency")
            return "Гц"
        if (metric === "period")
            return "с"
        if (metric === "kurtosis")
            return ""
        if (metric === "variance")
            return unit.length > 0 ? unit + "²" : ""
        return unit
    }

    function measurementValue(row) {
        void frameRevision
        void rangeRevision
        const entry = channelAtPort(row.port)
        if (!controller || entry.valid !== true)
            return "–"
        const range = visibleRange(row.port)
        const values = controller.oscilloscopeMeasurements(row.port, range[0], range[1]) || {}
        const value = values[row.metric]
        if (value === undefined || value === null || !isFinite(Number(value)))
            return "–"
        const unit = unitOf(entry, row.metric)
        return formatValue(value) + (unit.length > 0 ? " " + unit : "")
    }

    function addMeasurement() {
        const list = channelList()
        if (list.length === 0)
            return
        const onAxis = axisChannels(activeKey())
        const port = (onAxis.length > 0 ? onAxis[0] : list[0]).port
        measurements = measurements.concat([{ id: nextMeasurement, port: port, metric: "rms" }])
        nextMeasurement = nextMeasurement + 1
    }

    function replaced(list, id, key, value) {
        return list.map(element => {
            if (element.id !== id)
                return element
            const copy = {}
            for (const name in element)
                copy[name] = element[name]
            copy[key] = value
            return copy
        })
    }

    function updateMeasurement(id, key, value) {
        measurements = replaced(measurements, id, key, value)
    }

    function removeMeasurement(id) {
        measurements = measurements.filter(row => row.id !== id)
    }

    // ---- markers ----

    function addMarker(kind) {
        const list = axisChannels(activeKey())
        if (list.length === 0)
            return
        const extent = horizontalExtent
        const range = visibleRange(list[0].port)
        let time = Math.max(0, Math.min(extent, Number(menuTime) || 0))
        const step = Math.max(1e-6, (range[1] - range[0]) / 5)
        if ((kind === "range" || kind === "periodic") && time + step > extent)
            time = Math.max(0, extent - step)
        const id = nextMarker
        nextMarker = nextMarker + 1
        markers = markers.concat([{ id: id, port: list[0].port, kind: kind, visible: true, time: time,
                                    end: Math.min(extent, time + step), period: step, count: 5 }])
        editMarker(id)
    }

    function markerById(id) {
        for (const marker of markers) {
            if (marker && marker.id === id)
                return marker
        }
        return null
    }

    function updateMarker(id, key, value) {
        markers = replaced(markers, id, key, value)
    }

    function removeMarker(id) {
        markers = markers.filter(marker => marker.id !== id)
    }

    function moveMarker(id, handle, time) {
        const marker = markerById(id)
        if (!marker)
            return
        if (marker.kind === "range") {
            updateMarker(id, handle === 0 ? "time" : "end", time)
        } else if (marker.kind === "periodic" && handle >= 1) {
            if (time > Number(marker.time))
                updateMarker(id, "period", (time - Number(marker.time)) / handle)
        } else {
            updateMarker(id, "time", time)
        }
    }

    function markerUnit(port) {
        const unit = channelAtPort(port).unit
        return unit !== undefined && unit !== null ? String(unit) : ""
    }

    function markerCaption(marker) {
        const head = "М" + marker.id + " · "
        const span = marker.kind === "range" ? Math.abs(Number(marker.end) - Number(marker.time))
                                             : Number(marker.period)
        if (marker.kind === "single")
            return head + formatValue(marker.time) + (frequencyDomain ? " Гц · " : " с · ")
                   + valueAt(marker.port, Number(marker.time)) + " " + markerUnit(marker.port)
        if (frequencyDomain)
            return "М" + marker.id + " · Δf " + formatValue(span) + " Гц"
        return head + (marker.kind === "range" ? "Δt " : "T ") + formatValue(span) + " с · "
               + (span > 0 ? formatValue(1 / span) + " Гц" : "–")
    }

    function markerDetails(marker) {
        void frameRevision
        const caption = markerCaption(marker)
        if (marker.kind !== "range" || standScope || !controller || channelAtPort(marker.port).valid !== true)
            return caption
        const from = Math.min(Number(marker.time), Number(marker.end))
        const to = Math.max(Number(marker.time), Number(marker.end))
        const values = controller.oscilloscopeMeasurements(marker.port, from, to) || {}
        const first = controller.oscilloscopeValue(marker.port, Number(marker.time))
        const last = controller.oscilloscopeValue(marker.port, Number(marker.end))
        const delta = first === undefined || first === null || last === undefined || last === null
                      ? NaN : Number(last) - Number(first)
        return caption + " · СКЗ " + formatValue(values.rms) + " · ΔY " + formatValue(delta)
    }

    function editMarker(id) {
        if (!markerById(id))
            return
        controlsPopup.close()
        markerEditor.markerId = id
        markerEditor.open()
    }

    // ---- capture options and ranges ----

    function setOption(key, value) {
        if (!controller || !captureControlsEnabled || paused)
            return false
        const before = controller.oscilloscopeOptions ? controller.oscilloscopeOptions.windowSeconds : NaN
        const previous = Number(before)
        if (controller.setOscilloscopeOption(key, value) !== true)
            return false
        const after = controller.oscilloscopeOptions ? controller.oscilloscopeOptions.windowSeconds : NaN
        if (key === "windowSeconds" && Number(after) !== previous)
            resetViewports()
        return true
    }

    function resetViewports() {
        viewports = {}
        rangeRevision = rangeRevision + 1
    }

    function applyFrequencyRange(range) {
        frequencyRange = range
        resetViewports()
        controlsPopup.refreshFrequencyFields()
        frequencyRangeEdited()
    }

    function openControls(chart, chartX, chartY) {
        const overlay = controlsPopup.parent
        if (!visible || !overlay || !chart)
            return
        const p = chart.mapToItem(overlay, chartX, chartY)
        controlsPopup.x = Math.max(8, Math.min(p.x, overlay.width - controlsPopup.width - 8))
        controlsPopup.y = Math.max(8, Math.min(p.y, overlay.height - controlsPopup.height - 8))
        controlsPopup.open()
    }

    function openPlotMenu(chart, x, y) {
        if (standScope)
            plotMenu.popup(chart, x, y)
        else
            openControls(chart, x, y)
    }

    // ---- restoring on a new state key ----

    function savedCount(value, least) {
        const number = Number(value)
        return isFinite(number) && number !== 0 ? Math.max(least, number) : least
    }

    function validRange(range) {
        if (!range || typeof range !== "object")
            return null
        const from = Number(range.from), to = Number(range.to)
        return isFinite(from) && isFinite(to) && from >= 0 && to > from ? { from: from, to: to } : null
    }

    function copyMap(value) {
        const copy = Object.create(null)
        if (value && typeof value === "object") {
            for (const key in value)
                copy[key] = String(value[key])
        }
        return copy
    }

    function restoreState() {
        controlsPopup.close()
        markers = []
        measurements = []
        assignments = {}
        manualAxes = ["axis:1"]
        nextAxis = 2
        activeAxisKey = ""
        frequencyRange = null
        if (!savedAxisState || stateKey.length === 0)
            return
        const entry = savedAxisState[stateKey]
        const saved = entry && typeof entry === "object" ? entry : {}
        frequencyRange = validRange(saved.frequencyRange)
        individualAxes = saved.individual === true
        manualAxes = Array.isArray(saved.axes) && saved.axes.length > 0 ? saved.axes.map(key => String(key))
                                                                         : ["axis:1"]
        assignments = copyMap(saved.assignments)
        nextAxis = savedCount(saved.nextAxis, 2)
        markers = Array.isArray(saved.markers) ? saved.markers.slice() : []
        nextMarker = savedCount(saved.nextMarker, 1)
        activeAxisKey = saved.activeAxis !== undefined && saved.activeAxis !== null ? String(saved.activeAxis) : ""
    }

    onStateKeyChanged: restoreState()
    onVisibleChanged: {
        if (!visible)
            controlsPopup.close()
    }

    Connections {
        target: oscilloscope.controller
        ignoreUnknownSignals: true

        function onLiveChanged() {
            oscilloscope.frameRevision = oscilloscope.frameRevision + 1
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        AppLabel {
            id: statusLine

            objectName: "statusLine"
            Layout.fillWidth: true
            visible: text.length > 0
            text: oscilloscope.controller && oscilloscope.captureControlsEnabled && oscilloscope.controller.oscilloscopeStatus
                  ? String(oscilloscope.controller.oscilloscopeStatus) : ""
            color: Theme.secondaryTextColor
            wrapMode: Text.WordWrap
        }

        ListView {
            id: plots

            readonly property int rowsInView: Math.max(1, Math.min(3, count))
            readonly property real plotWidth: Math.max(0, width - (plotScrollBar.visible ? oscilloscope.scrollBarWidth + 6 : 0))
            readonly property real plotHeight: Math.max(count === 1 && oscilloscope.standScope ? 0 : 230,
                                                        (height - 8 * (rowsInView - 1)) / rowsInView)

            objectName: "plots"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.minimumHeight: 0
            clip: true
            spacing: 8
            reuseItems: true
            // No plots are built ahead in the background: a new channel list
            // cancels the ones still being built, and Qt 6.4 crashes
            // destroying a half-built chart's combo boxes.
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            model: oscilloscope.axisKeys.length
            ScrollBar.vertical: AppScrollBar {
                id: plotScrollBar
                objectName: "plotScrollBar"
                width: oscilloscope.scrollBarWidth
            }

            // The delegate reads the scope by its id (no component-bound ids in 6.4).
            // qmllint disable unqualified
            delegate: LiveScopePlot {
                id: plot

                required property int index

                objectName: "scopePlot"
                scope: oscilloscope
                axisKey: index < oscilloscope.axisKeys.length ? String(oscilloscope.axisKeys[index]) : ""
                channels: oscilloscope.axisChannels(axisKey)
                channelTitle: oscilloscope.pointChannelName
                width: plots.plotWidth
                height: plots.plotHeight

                ListView.onPooled: {
                    plot.saveViewport(false)
                    plot.pooled = true
                }
                ListView.onReused: {
                    plot.pooled = false
                    plot.viewportModified = false
                    plot.updateBounds()
                    plot.restoreLater()
                }
            }
            // qmllint enable unqualified
        }
    }

    AppMenu {
        id: plotMenu

        objectName: "plotMenu"

        AppMenu {
            objectName: "plotAxesMenu"
            title: "Оси Y"

            AppMenuItem {
                objectName: "addAxisItem"
                text: "Добавить ось Y"
                enabled: !oscilloscope.individualAxes
                onTriggered: oscilloscope.addAxis()
            }
            AppMenuItem {
                objectName: "removeAxisItem"
                text: "Удалить ось Y"
                enabled: !oscilloscope.individualAxes && oscilloscope.manualAxes.length > 1
                onTriggered: oscilloscope.removeAxis()
            }
            AppMenuItem {
                objectName: "individualAxesItem"
                text: "Индивидуальные оси Y"
                checkable: true
                checked: oscilloscope.individualAxes
                onTriggered: {
                    oscilloscope.individualAxes = checked
                    checked = Qt.binding(() => oscilloscope.individualAxes)
                }
            }
            AppMenuItem {
                objectName: "assignChannelsItem"
                text: "Назначить каналы…"
                onTriggered: oscilloscope.openControls(oscilloscope, oscilloscope.width / 2, 0)
            }
        }
        AppMenu {
            objectName: "plotDataMenu"
            title: "Данные"

            AppMenuItem {
                objectName: "resetScaleItem"
                text: "Сбросить масштаб"
                onTriggered: oscilloscope.resetViewports()
            }
            AppMenuItem {
                objectName: "captureSettingsItem"
                text: "Параметры развёртки и триггера…"
                visible: !oscilloscope.frequencyDomain
                enabled: oscilloscope.captureControlsEnabled && !oscilloscope.paused
                onTriggered: oscilloscope.openControls(oscilloscope, oscilloscope.width / 2, 0)
            }
        }
    }

    OscilloscopeControls {
        id: controlsPopup

        scope: oscilloscope
    }

    MarkerEditor {
        id: markerEditor

        scope: oscilloscope
    }
}
