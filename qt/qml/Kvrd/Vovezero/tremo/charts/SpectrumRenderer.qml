import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
import "../style"

// The chart's drawing surface: the grid (a SignalGrid in a clipped loader),
// the canvas that strokes a spectrum's decimated points on every paint, and
// the scene-graph line of a time signal, which selects its visible points
// itself. Nothing is drawn while the renderer is hidden, the chart is in a
// layout transition or shows the isometric comparison display.
Item {
    id: renderer

    // The chart (SpectrumChart).
    required property var spectrum
    property string densityMode: Theme.densityMode
    readonly property var applicationStyle: Theme.forDensity(densityMode)
    readonly property bool nativeSignal: spectrum.previewKind === "signal"
    readonly property real axisLeftMargin: gridLoader.item ? gridLoader.item.axisLeftMargin : 0 // qmllint disable type property
    readonly property bool displaysBlocked: spectrum.cascadeVisible || spectrum.multiAxisVisible
    readonly property alias spectrumCanvas: canvas
    readonly property alias signalLine: line
    readonly property alias gridClip: clip
    readonly property alias grid: gridLoader.item

    // The grid follows the window through its bindings; the chart still calls
    // this wherever the axes must be current.
    function requestAxesPaint() {
    }

    function requestSpectrumPaint() {
        if (!visible || spectrum.layoutTransitionActive || spectrum.cascadeVisible)
            return
        if (nativeSignal)
            line.requestFrame()
        else if (canvas.visible)
            canvas.requestPaint()
    }

    // Strokes the primary spectrum's decimated points, marks its exceedance
    // peak and reports the first drawn frame to the chart.
    function paintCanvas() {
        const chart = spectrum
        if (!canvas.visible || nativeSignal || chart.layoutTransitionActive)
            return
        const context = canvas.getContext("2d")
        context.reset()
        context.clearRect(0, 0, canvas.width, canvas.height)
        const left = chart.plotLeft, top = chart.plotTop, width = chart.plotWidth, height = chart.plotHeight
        const started = Date.now()
        const points = chart.chartPoints
        if (!chart.primarySpectrumVisible || !points || points.length < 2)
            return
        const indices = chart.visiblePointIndices(points, chart.minimumX, chart.maximumX, chart.renderPointBudget())
        context.save()
        context.beginPath()
        context.rect(left, top, width, height)
        context.clip()
        strokeSeries(context, points, indices, left, top, width, height)
        paintPeak(context, left, top, width, height)
        context.restore()
        logPaint(Date.now() - started, indices.length)
        chart.markRenderReady()
    }

    function strokeSeries(context, points, indices, left, top, width, height) {
        context.beginPath()
        let drawing = false
        for (let i = 0; i < indices.length; ++i) {
            const point = points[indices[i]]
            if (!point)
                continue
            const x = Number(point.x), y = Number(point.y)
            if (isNaN(x) || isNaN(y))
                continue
            const px = spectrum.mapX(x, left, width)
            const py = spectrum.mapY(y, top, height)
            if (!isFinite(px) || !isFinite(py))
                continue
            if (drawing) {
                context.lineTo(px, py)
            } else {
                context.moveTo(px, py)
                drawing = true
            }
        }
        context.lineWidth = applicationStyle.chartPrimaryLineWidth
        context.lineJoin = "bevel"
        context.lineCap = "butt"
        context.strokeStyle = spectrum.lineColor
        context.stroke()
    }

    function paintPeak(context, left, top, width, height) {
        const chart = spectrum
        const peak = chart.primarySpectrumPeakPoint
        if (!chart.showExceedanceIndicators || !chart.pointHasExceedance || !peak)
            return
        const x = Number(peak.x), y = Number(peak.y)
        if (!isFinite(x) || !isFinite(y) || x < chart.minimumX || x > chart.maximumX
                || y < chart.minimumY || y > chart.maximumY)
            return
        context.beginPath()
        context.arc(chart.mapX(x, left, width), chart.mapY(y, top, height), 4.5, 0, 2 * Math.PI)
        context.fillStyle = chart.spectrumExceedanceColor
        context.fill()
        context.lineWidth = applicationStyle.chartMarkerBorderWidth
        context.strokeStyle = applicationStyle.inverseTextColor
        context.stroke()
    }

    // The "[preview]" timing line, only for previews whose metadata ask for
    // it; answers the line written, or "".
    function logPaint(milliseconds, count) {
        const controller = spectrum.analysisController
        if (!controller)
            return ""
        const metadata = nativeSignal ? controller.signalMetadata : controller.spectrumMetadata
        if (!metadata || metadata.performance !== true)
            return ""
        const line = ["[preview]", spectrum.previewKind, "canvas_commands_ms=" + milliseconds,
                      "points=" + count].join(" ")
        console.info(line)
        return line
    }

    Connections {
        target: Theme

        function onDarkChanged() {
            Qt.callLater(renderer.requestSpectrumPaint) // qmllint disable type
        }
        function onDensityModeChanged() {
            renderer.requestAxesPaint()
            renderer.requestSpectrumPaint()
        }
    }

    Item {
        id: clip

        objectName: "chartGridClip"
        y: renderer.spectrum.chartContentTop
        width: renderer.width
        height: Math.max(0, renderer.height - y)
        clip: true

        Loader {
            id: gridLoader

            y: -clip.y
            width: renderer.width
            height: renderer.height
            active: !renderer.displaysBlocked
            sourceComponent: SignalGrid {
                spectrum: renderer.spectrum // qmllint disable unqualified
            }
        }
    }

    Item {
        objectName: "signalLineClip"
        x: renderer.spectrum.plotLeft
        y: renderer.spectrum.plotTop
        width: renderer.spectrum.plotWidth
        height: renderer.spectrum.plotHeight
        clip: true

        // The chart items are registered by the program at run time: the
        // linter knows none of their members.
        // qmllint disable type property unqualified import
        SignalPolyline {
            id: line

            objectName: "signalLine"
            anchors.fill: parent
            visible: renderer.nativeSignal && renderer.spectrum.primarySpectrumVisible
            points: renderer.nativeSignal ? renderer.spectrum.points : []
            viewport: Qt.rect(renderer.spectrum.minimumX, renderer.spectrum.minimumY,
                              renderer.spectrum.maximumX - renderer.spectrum.minimumX,
                              renderer.spectrum.maximumY - renderer.spectrum.minimumY)
            pointBudget: renderer.spectrum.renderPointBudget()
            lineColor: renderer.spectrum.lineColor
            lineWidth: renderer.applicationStyle.chartPrimaryLineWidth
            onFramePrepared: renderer.spectrum.markRenderReady()
        }
        // qmllint enable type property unqualified import
    }

    Canvas {
        id: canvas

        objectName: "spectrumCanvas"
        anchors.fill: parent
        // Spectra with cached navigation are drawn by the chart's cached layer.
        visible: !renderer.nativeSignal && !renderer.spectrum.cachedPathLayerActive
        renderStrategy: Canvas.Immediate
        onPaint: renderer.paintCanvas()
    }
}
