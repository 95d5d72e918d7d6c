import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
import "../utils/HarmonicOrders.js" as HarmonicOrders
import "../utils/ProfilerStage.js" as ProfilerStage

// The spectrum tools of every shown spectrum over a chart: each record's
// stored base spectrum as a line, its exceedance points as dots, and the
// harmonic markers of the spectra that are not being edited as plain lines
// (the edited spectrum's markers are the harmonic marker layer's). The data
// are rebuilt only after a change of the series, the amplitude scale or the
// decibel floor; base paths are prepared for the chart's cached navigation
// window and follow the visible window by transforms in between. Paints come
// from the chart's marker paint timer.
Item {
    id: toolsLayer

    required property var chart
    property int markerRevision: 0
    property bool dataDirty: true
    property var bases: []
    property var previousBaseView: null
    // The path preparer: the native cache, or a wrapper of it.
    property var pathCache: nativeCache
    readonly property var controller: chart ? chart.analysisController : null
    readonly property var series: {
        void markerRevision
        const source = controller
        if (!source || typeof source.visibleSpectrumTools !== "function")
            return []
        const list = source.visibleSpectrumTools()
        return Array.isArray(list) ? list : []
    }
    readonly property string displayScale: chart ? String(chart.effectiveAmplitudeScale) : "linear"
    readonly property real decibelFloor: chart ? Number(chart.decibelFloor) : -200
    readonly property bool logarithmic: chart ? chart.logarithmicXAxis === true : false
    readonly property bool markersVisible: chart ? chart.markersEnabled === true && chart.harmonicMarkersEnabled === true
                                                 : false
    readonly property rect plotGeometry: chart ? Qt.rect(chart.plotLeft, chart.plotTop, chart.plotWidth, chart.plotHeight)
                                               : Qt.rect(0, 0, 0, 0)
    readonly property rect viewport: chart ? Qt.rect(chart.minimumX, chart.minimumY, chart.maximumX - chart.minimumX,
                                                     chart.maximumY - chart.minimumY) : Qt.rect(0, 0, 0, 0)
    readonly property rect baseBounds: chart && chart.cachedNavigationEnabled
        ? Qt.rect(chart.cachedMinimumX, chart.cachedMinimumY, chart.cachedMaximumX - chart.cachedMinimumX,
                  chart.cachedMaximumY - chart.cachedMinimumY) : viewport
    readonly property real liveXSpan: chart ? Math.max(1e-9, xCoordinate(chart.maximumX) - xCoordinate(chart.minimumX))
                                            : 1
    readonly property real liveYSpan: chart ? Math.max(1e-9, chart.maximumY - chart.minimumY) : 1
    readonly property bool baseViewValid: {
        const view = previousBaseView
        return view !== null && view.width > 0 && view.height > 0 && view.logarithmic === logarithmic
               && isFinite(liveXSpan) && isFinite(liveYSpan) && isFinite(xCoordinate(view.x))
               && isFinite(xCoordinate(view.x + view.width))
    }
    readonly property real baseScaleX: baseViewValid
        ? Math.max(1e-9, xCoordinate(previousBaseView.x + previousBaseView.width) - xCoordinate(previousBaseView.x))
          / liveXSpan : 1
    readonly property real baseScaleY: baseViewValid ? Math.max(1e-9, previousBaseView.height) / liveYSpan : 1
    readonly property real baseOffsetX: baseViewValid
        ? (xCoordinate(previousBaseView.x) - xCoordinate(chart.minimumX)) / liveXSpan * plotGeometry.width : 0
    readonly property real baseOffsetY: baseViewValid
        ? (chart.maximumY - (previousBaseView.y + previousBaseView.height)) / liveYSpan * plotGeometry.height : 0
    readonly property alias baseModel: baseModel
    readonly property alias tools: tools
    readonly property alias baseLayer: baseLayer

    z: 120

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function isObject(value) {
        return value !== null && value !== undefined && typeof value === "object"
    }

    function profiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function xCoordinate(value) {
        const number = Number(value)
        return logarithmic ? Math.log10(number) : number
    }

    function pointCount(list) {
        return list && typeof list.length === "number" ? list.length : 0
    }

    function invalidateData() {
        dataDirty = true
        if (chart)
            chart.scheduleMarkerPaint()
    }

    function schedule() {
        if (chart)
            chart.scheduleMarkerPaint()
    }

    function appendSidebands(lines, frequency, modulations) {
        for (const group of modulations) {
            for (let s = 1; s <= group.count; ++s) {
                lines.push({ frequency: frequency - s * group.step, color: group.color, width: group.width,
                             label: "", modulation: true })
                lines.push({ frequency: frequency + s * group.step, color: group.color, width: group.width,
                             label: "", modulation: true })
            }
        }
    }

    function harmonicLines(lines, marker) {
        if (!isObject(marker) || marker.markerVisible === false)
            return
        const base = Number(marker.frequency)
        const colour = textOf(marker.colorValue)
        const width = Number(marker.lineWidth)
        const orders = HarmonicOrders.orders(marker.harmonicOrders, marker.harmonicCount) // qmllint disable type
        const groups = Object.create(null)
        const modulations = Array.isArray(marker.modulations) ? marker.modulations : []
        for (const modulation of modulations) {
            if (!isObject(modulation) || modulation.markerVisible === false)
                continue
            const step = Math.abs(Number(modulation.frequency))
            const count = HarmonicOrders.sidebandCount(modulation) // qmllint disable type
            if (!isFinite(step) || !(step > 0) || count === 0)
                continue
            const order = HarmonicOrders.modulationOrder(modulation) // qmllint disable type
            const own = textOf(modulation.colorValue)
            const entry = { step: step, count: count,
                            color: order === 0 || own.length === 0 ? colour : own,
                            width: Number(order === 0 ? marker.lineWidth : modulation.lineWidth) }
            if (!groups[order])
                groups[order] = []
            groups[order].push(entry)
        }
        const name = textOf(marker.markerName)
        for (const order of orders) {
            const frequency = order * base
            lines.push({ frequency: frequency, color: colour, width: isFinite(width) ? width : 1,
                         label: order === 1 && marker.labelVisible !== false ? name : "", modulation: false })
            appendSidebands(lines, frequency, groups[0] || [])
            appendSidebands(lines, frequency, groups[order] || [])
        }
    }

    function rebuildData() {
        const list = series
        const rows = []
        const sources = []
        const lines = []
        const peaks = []
        for (let i = 0; i < list.length; ++i) {
            const entry = list[i]
            if (!isObject(entry))
                continue
            const options = isObject(entry.tools) ? entry.tools : ({})
            const decibels = chart.sourceUsesDecibels(entry.record, entry.points)
            const reference = chart.referenceForRecord(entry.record)
            if (options.baseVisible === true && pointCount(options.basePoints) > 1) {
                const converted = chart.convertedPoints(options.basePoints, decibels, reference)
                const key = textOf(entry.key)
                rows.push({ key: key.length > 0 ? key : "index:" + i, points: converted,
                            color: textOf(options.baseColor) })
                sources.push(converted)
            }
            if (options.peaksVisible === true)
                peaks.push({ points: chart.convertedPoints(options.peakPoints, decibels, reference),
                             color: textOf(options.peaksColor) })
            if (entry.active !== true && Array.isArray(entry.harmonics)) {
                for (const marker of entry.harmonics)
                    harmonicLines(lines, marker)
            }
        }
        pathCache.retainSources(sources)
        bases = rows
        previousBaseView = null
        tools.setData(lines, peaks)
        dataDirty = false
    }

    function sameView(view, bounds, budget) {
        return view !== null && view.x === bounds.x && view.y === bounds.y && view.width === bounds.width
               && view.height === bounds.height && view.logarithmic === logarithmic && view.budget === budget
    }

    function prepareBases() {
        const bounds = baseBounds
        if (!(bounds.width > 0) || !(bounds.height > 0) || (logarithmic && !(bounds.x > 0)))
            return
        const budget = chart.cachedNavigationEnabled ? chart.maximumRenderedPoints : chart.renderPointBudget()
        if (sameView(previousBaseView, bounds, budget))
            return
        const rows = bases.map(row => ({ key: row.key, color: row.color,
                                         prepared: pathCache.prepare(row.points, bounds, budget, logarithmic) }))
        const sync = () => baseModel.sync(rows)
        ProfilerStage.measure(profiler(), "models.tool_bases.sync", sync) // qmllint disable type
        previousBaseView = { x: bounds.x, y: bounds.y, width: bounds.width, height: bounds.height,
                             logarithmic: logarithmic, budget: budget }
    }

    function paintMeasured() {
        if (dataDirty)
            ProfilerStage.measure(profiler(), "tools.prepare_data", rebuildData) // qmllint disable type
        ProfilerStage.measure(profiler(), "tools.prepare_bases", prepareBases) // qmllint disable type
    }

    function requestPaint() {
        if (!visible || !chart || chart.layoutTransitionActive)
            return
        ProfilerStage.measure(profiler(), "tools.update", paintMeasured) // qmllint disable type
    }

    onSeriesChanged: invalidateData()
    onDisplayScaleChanged: invalidateData()
    onDecibelFloorChanged: invalidateData()
    onLogarithmicChanged: schedule()
    onBaseBoundsChanged: schedule()
    onPlotGeometryChanged: schedule()
    onVisibleChanged: {
        if (visible)
            schedule()
    }

    Connections {
        target: toolsLayer.controller
        ignoreUnknownSignals: true

        function onMarkersUpdated() {
            ++toolsLayer.markerRevision
        }
    }

    // qmllint disable type property unqualified import
    SpectrumPathCache {
        id: nativeCache
    }

    SpectrumLineModel {
        id: baseModel
        profileStage: "models.tool_bases.sync"
    }

    Item {
        id: baseClip

        objectName: "toolsBaseClip"
        x: toolsLayer.plotGeometry.x
        y: toolsLayer.plotGeometry.y
        width: toolsLayer.plotGeometry.width
        height: toolsLayer.plotGeometry.height
        clip: true
        visible: toolsLayer.baseViewValid

        Item {
            id: baseLayer

            objectName: "toolsBaseLayer"
            x: toolsLayer.baseOffsetX
            y: toolsLayer.baseOffsetY
            width: baseClip.width
            height: baseClip.height
            transform: Scale {
                xScale: toolsLayer.baseScaleX
                yScale: toolsLayer.baseScaleY
            }

            Repeater {
                model: baseModel
                delegate: SignalPolyline {
                    required property var lineData
                    width: baseLayer.width * toolsLayer.baseScaleX
                    height: baseLayer.height * toolsLayer.baseScaleY
                    transform: Scale {
                        xScale: 1 / toolsLayer.baseScaleX
                        yScale: 1 / toolsLayer.baseScaleY
                    }
                    preparedPath: lineData.prepared ? lineData.prepared.path : null
                    lineColor: lineData.color
                    lineWidth: 1
                }
            }
        }
    }

    Item {
        id: toolsClip

        x: toolsLayer.plotGeometry.x
        y: toolsLayer.plotGeometry.y
        width: toolsLayer.plotGeometry.width
        height: toolsLayer.plotGeometry.height
        clip: true

        SpectrumTools {
            id: tools

            objectName: "spectrumToolsItem"
            anchors.fill: parent
            viewport: toolsLayer.viewport
            logarithmicX: toolsLayer.logarithmic
            markersVisible: toolsLayer.markersVisible
            onProjectionPrepared: milliseconds => {
                const profiler = toolsLayer.profiler()
                if (profiler && profiler.enabled === true)
                    profiler.record("tools.project", milliseconds)
            }
            onGeometryPrepared: (milliseconds, stamps, batches, texturePages) => {
                const profiler = toolsLayer.profiler()
                if (profiler && profiler.enabled === true) {
                    profiler.record("tools.geometry", milliseconds)
                    profiler.recordBatching("tools", stamps, batches, texturePages)
                }
            }
        }

        Repeater {
            model: tools.labels

            delegate: Text {
                required property var lineData

                x: Number(lineData.x)
                y: toolsLayer.chart.applicationStyle.fontSizeTiny - baselineOffset
                text: String(lineData.text)
                textFormat: Text.PlainText
                color: lineData.color
                font.family: "sans-serif"
                font.pixelSize: toolsLayer.chart.applicationStyle.fontSizeTiny
                renderType: Text.QtRendering
            }
        }
    }
    // qmllint enable type property unqualified import
}
