import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
// The charts folder is the linter's own module, so it calls this import unused.
import "../charts" // qmllint disable unused-imports
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// One plot of the live oscilloscope: every channel of one Y axis over a
// common X range and a common Y range. The chart draws the primary channel;
// the others are scene-graph polylines in the chart's viewport, all with a
// budget of 600 points. The plot draws the scope's markers with their grips
// and captions, keeps its zoom in the scope's `viewports` under `cacheKey`
// (so that it survives the list's pooling) and sends right clicks to the
// scope's menu. Nothing is drawn while pooled, hidden or while the host
// animates its layout; deferred steps run on the next event-loop turn.
SignalChart {
    id: plot

    required property var scope
    required property var channels
    required property string axisKey
    property string channelTitle: ""
    property bool pooled: false
    property bool ready: false
    // Called with (x value, chart x, chart y) by openMarkerMenuAt.
    property var contextMenuHandler: openScopeMenu

    readonly property string cacheKey: scope ? scope.viewportKey(axisKey) : axisKey
    readonly property var channelList: Array.isArray(channels)
                                       ? channels.filter(channel => channel !== null && typeof channel === "object") : []
    readonly property bool receiving: scope && scope.controller ? scope.controller.receiving === true : false
    readonly property var primaryChannel: {
        const list = channelList
        const ranged = scope.frequencyDomain && scope.frequencyRange
        for (const channel of list) {
            if (channel && channel.valid === true
                    && (!ranged || Number(channel.maximumFrequency) >= scope.frequencyFrom))
                return channel
        }
        return list.length > 0 && list[0] ? list[0] : ({})
    }
    readonly property int primaryIndex: {
        const list = channelList
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && list[i].port === primaryChannel.port)
                return i
        }
        return -1
    }
    readonly property bool drawing: !pooled && visible && scope.visible && !scope.transitioning
                                    && scope.controller !== null && scope.controller !== undefined && receiving
    readonly property var timePoints: channelList.map(channel => pointsOf(channel))
    readonly property var axisBounds: {
        let low = Infinity, high = -Infinity
        const ranged = scope.frequencyDomain && scope.frequencyRange
        for (let i = 0; i < channelList.length; ++i) {
            const channel = channelList[i]
            if (!channel || channel.valid !== true)
                continue
            if (ranged) {
                for (const point of timePoints[i]) {
                    low = Math.min(low, Number(point.y))
                    high = Math.max(high, Number(point.y))
                }
            } else {
                low = Math.min(low, Number(channel.minimum))
                high = Math.max(high, Number(channel.maximum))
            }
        }
        return [low, high]
    }
    readonly property var scopeMarkers: {
        const ports = channelList.map(channel => channel ? channel.port : undefined)
        const list = Array.isArray(scope.markers) ? scope.markers : []
        return list.filter(marker => marker && marker.visible !== false && ports.indexOf(marker.port) >= 0)
    }
    readonly property string commonUnit: {
        let unit = null
        for (const channel of channelList) {
            const own = channel && channel.unit !== undefined && channel.unit !== null ? String(channel.unit) : ""
            if (unit === null)
                unit = own
            else if (unit !== own)
                return ""
        }
        return unit === null ? "" : unit
    }
    readonly property alias plotOverlay: plotOverlay
    readonly property alias emptyRightClickArea: emptyRightClickArea

    // ---- data ----

    function pointsOf(channel) {
        if (!drawing || !channel || channel.valid !== true)
            return []
        if (scope.frequencyDomain)
            return spectrumPoints(channel)
        const samples = Array.isArray(channel.samples) ? channel.samples : []
        const duration = Number(channel.duration)
        return samples.map(sample => ({ x: Number(sample.x) * duration, y: Number(sample.y) }))
    }

    function interpolated(a, b, x) {
        const ax = Number(a.x), bx = Number(b.x), ay = Number(a.y), by = Number(b.y)
        return { x: x, y: bx !== ax ? ay + (x - ax) * (by - ay) / (bx - ax) : ay }
    }

    // A frame's samples: a script array, or the packed lines of a live spectrum.
    function sampleList(value) {
        return Array.isArray(value) || SeriesTools.isPacked(value) ? value : [] // qmllint disable unqualified
    }

    function spectrumPoints(channel) {
        const samples = sampleList(channel.samples)
        const n = samples.length
        const resolution = Number(channel.resolution)
        if (!scope.frequencyRange || n < 2 || !(resolution > 0))
            return samples
        const from = scope.frequencyFrom, to = scope.frequencyTo
        if (from > Number(samples[n - 1].x))
            return []
        const first = Math.min(n - 1, Math.ceil(from / resolution))
        const last = Math.min(n - 1, Math.floor(to / resolution))
        const result = last >= first ? samples.slice(first, last + 1) : []
        if (first > 0 && from < Number(samples[first].x))
            result.unshift(interpolated(samples[first - 1], samples[first], from))
        if (last + 1 < n && to > Number(samples[last].x))
            result.push(interpolated(samples[last], samples[last + 1], to))
        return result
    }

    function channelPart(channel) {
        let part = plot.scope.channelName(channel)
        if (channel.valid === true)
            part += " · СКЗ " + MeasurementFormat.decimal(channel.rms, 4) + " " // qmllint disable type
                    + (channel.unit !== undefined && channel.unit !== null ? String(channel.unit) : "")
        else
            part += " · нет данных"
        if (channel.warning)
            part += " · " + String(channel.warning)
        return part
    }

    function plotTitle() {
        if (scope.frequencyDomain) {
            const name = channelList.length === 1 && primaryChannel.name ? String(primaryChannel.name) : ""
            return name.length > 0 ? name : "Спектр"
        }
        if (scope.standScope)
            return channelTitle.length > 0 ? channelTitle : scope.axisTitle(axisKey)
        return [scope.axisTitle(axisKey)].concat(channelList.filter(channel => channel).map(channelPart)).join(" · ")
    }

    // ---- viewport keeping ----

    function saveViewport(clearReset) {
        if (!ready || pooled)
            return
        if (!viewportModified) {
            if (clearReset)
                delete scope.viewports[cacheKey]
            return
        }
        scope.viewports[cacheKey] = { minimumX: minimumX, maximumX: maximumX, minimumY: minimumY,
                                      maximumY: maximumY, fullMinimumX: fullMinimumX, fullMaximumX: fullMaximumX,
                                      fullMinimumY: fullMinimumY, fullMaximumY: fullMaximumY }
    }

    function restoreViewport() {
        const entry = ready && !pooled && scope.viewports ? scope.viewports[cacheKey] : undefined
        if (!entry)
            return
        minimumX = Number(entry.minimumX)
        maximumX = Number(entry.maximumX)
        minimumY = Number(entry.minimumY)
        maximumY = Number(entry.maximumY)
        fullMinimumY = Number(entry.fullMinimumY)
        fullMaximumY = Number(entry.fullMaximumY)
        if (pointCount === 0) {
            fullMinimumX = Number(entry.fullMinimumX)
            fullMaximumX = Number(entry.fullMaximumX)
        }
        viewportModified = true
        cursorVisible = false
        schedulePaint()
    }

    function restoreLater() {
        restoreTimer.restart()
    }

    // Another axis, state key or viewport map: the full range, then the
    // saved rectangle of the new key on the next turn.
    function reloadViewport() {
        if (!ready || pooled)
            return
        viewportModified = false
        updateBounds()
        restoreLater()
    }

    function activate() {
        scope.activeAxisKey = axisKey
    }

    function openScopeMenu(time, chartX, chartY) {
        activate()
        scope.menuTime = time
        scope.openPlotMenu(plot, chartX, chartY)
    }

    function expandWindow(span) {
        return scope.controller.expandOscilloscopeWindow(span)
    }

    // The chart's right click: the X value under the pointer, clamped into
    // the plot area, to the context-menu handler.
    function openMarkerMenuAt(chartX, chartY) {
        const handler = contextMenuHandler
        if (typeof handler !== "function")
            return
        const x = Math.max(plotLeft, Math.min(plotLeft + plotWidth, Number(chartX) || 0))
        const y = isFinite(Number(chartY)) ? Number(chartY) : plotTop + plotHeight / 2
        handler(pixelToFrequency(x), x, y)
    }

    analysisController: null
    layoutTransitionActive: scope.transitioning
    // The point lists can lag one turn behind a new channel list.
    points: (primaryIndex >= 0 ? timePoints[primaryIndex] : null) || []
    title: plotTitle()
    lineColor: scope.traceColor(primaryChannel)
    radius: scope.standScope ? 0 : applicationStyle.panelRadius
    cursorXUnit: scope.frequencyDomain ? "Гц" : "с"
    cursorXLabel: scope.frequencyDomain ? "Частота" : "Время"
    liveFrequencyAxis: scope.frequencyDomain
    xAxisTitle: cursorXLabel + ", " + (frequencyTickDivisor === 1000 ? "кГц" : cursorXUnit)
    yAxisTitle: commonUnit.length > 0 ? "Амплитуда, " + commonUnit : "Амплитуда"
    configuredDataMinimumX: scope.frequencyFrom
    configuredDataMaximumX: scope.frequencyTo
    configuredDataMinimumY: axisBounds[0]
    configuredDataMaximumY: axisBounds[1]
    dataResolutionX: {
        if (scope.frequencyDomain)
            return Number(primaryChannel.resolution)
        const rate = Number(primaryChannel.rate)
        return rate > 0 ? 1 / rate : NaN
    }
    emptyDataMessage: {
        const error = primaryChannel.dataError ? String(primaryChannel.dataError) : ""
        if (error.length > 0)
            return error
        if (scope.standScope && receiving && scope.channelList().length === 0)
            return "Выберите канал справа."
        return "Ожидание данных канала"
    }
    helpButtonVisible: false
    harmonicMarkersEnabled: false
    markersEnabled: true
    preserveViewportOnPointsChanged: true
    amplitudeScale: "linear"
    wheelZoomYAxisEnabled: true
    expandTimeWindow: scope.captureControlsEnabled && !scope.paused && scope.controller && receiving ? expandWindow
                                                                                                    : null
    verticalZoomOutFactor: 1000
    fixedRenderedPointBudget: 600
    showCursorRms: false

    onNavigationUpdated: {
        activate()
        saveViewport(true)
        scope.rangeRevision = scope.rangeRevision + 1
    }
    onNavigationCommitted: {
        saveViewport(true)
        scope.rangeRevision = scope.rangeRevision + 1
    }
    onCacheKeyChanged: reloadViewport()
    onPointsChanged: restoreLater()
    onAxisBoundsChanged: {
        if (ready && !pooled)
            boundsTimer.restart()
    }
    Component.onCompleted: {
        ready = true
        restoreLater()
    }

    Connections {
        target: plot.scope

        function onViewportsChanged() {
            plot.reloadViewport()
        }
    }

    Timer {
        id: restoreTimer
        interval: 0
        onTriggered: plot.restoreViewport()
    }
    Timer {
        id: boundsTimer
        interval: 0
        onTriggered: plot.updateBounds()
    }

    // Right clicks without data: above the chart's empty state.
    MouseArea {
        id: emptyRightClickArea

        objectName: "emptyRightClickArea"
        anchors.fill: parent
        z: 1002
        enabled: plot.pointCount < 2
        acceptedButtons: Qt.RightButton
        onClicked: mouse => plot.openMarkerMenuAt(mouse.x, mouse.y)
    }

    // Right clicks with data that the chart leaves alone (it takes them for
    // panning only while zoomed): below all of the chart's own input.
    MouseArea {
        objectName: "dataRightClickArea"
        anchors.fill: parent
        z: -1
        enabled: plot.pointCount >= 2
        acceptedButtons: Qt.RightButton
        onClicked: mouse => plot.openMarkerMenuAt(mouse.x, mouse.y)
    }

    Item {
        id: plotOverlay

        objectName: "plotOverlay"
        x: plot.plotLeft
        y: plot.plotTop
        width: plot.plotWidth
        height: plot.plotHeight
        z: 120
        clip: true

        // Delegates read the plot by its id (no component-bound ids in 6.4).
        // qmllint disable type property unqualified import
        Repeater {
            objectName: "traceRepeater"
            model: plot.channelList.length

            delegate: SignalPolyline {
                required property int index
                readonly property var channel: plot.channelList[index] || ({})
                // The fields that the colour reads, typed, so that a frame of
                // new samples leaves the colour binding alone.
                readonly property real channelPort: Number(channel.port)
                readonly property string channelColor: channel.color ? String(channel.color) : ""

                objectName: "trace"
                anchors.fill: parent
                visible: channel.port !== plot.primaryChannel.port
                points: visible ? plot.timePoints[index] || [] : []
                viewport: Qt.rect(plot.minimumX, plot.minimumY, plot.maximumX - plot.minimumX,
                                  plot.maximumY - plot.minimumY)
                lineColor: plot.scope.traceColor({ port: channelPort, color: channelColor })
                lineWidth: 1
                pointBudget: 600
            }
        }

        Column {
            objectName: "legend"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            visible: plot.scope.standScope && !plot.scope.frequencyDomain && plot.channelList.length > 1

            Repeater {
                model: plot.channelList.length

                delegate: Text {
                    required property int index
                    readonly property var channel: plot.channelList[index] || ({})
                    // The fields that the colour reads, typed, so that a frame
                    // of new samples leaves the colour binding alone.
                    readonly property real channelPort: Number(channel.port)
                    readonly property string channelColor: channel.color ? String(channel.color) : ""

                    objectName: "legendEntry"
                    textFormat: Text.PlainText
                    text: channel.name ? String(channel.name) : "Канал " + (Number(channel.port) + 1)
                    color: plot.scope.traceColor({ port: channelPort, color: channelColor })
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSize(11)
                }
            }
        }

        Repeater {
            objectName: "markerRepeater"
            model: plot.scopeMarkers.length

            delegate: ScopeMarkerLayer {
                required property int index

                host: plot
                marker: plot.scopeMarkers[index] || ({})
                row: index
            }
        }
        // qmllint enable type property unqualified import
    }
}
