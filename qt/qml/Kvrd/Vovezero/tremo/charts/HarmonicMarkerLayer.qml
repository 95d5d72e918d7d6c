import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style" // qmllint disable unused-imports
import "../utils/HarmonicOrders.js" as HarmonicOrders
import "../utils/ProfilerStage.js" as ProfilerStage

// The harmonic markers of the edited spectrum over a chart, in the chart's
// coordinates: one vertical line per harmonic order and per sideband, drawn
// by the native line item, hit-tested within 7 pixels on a sorted projection,
// with the chart's cursor moved onto a hovered line. A drag is previewed in a
// surface of its own and committed once on release, and only while the
// marker row under the drag is still the same marker. Presses, hovers and
// wheel events away from a line fall through to the chart's input markerLayer.
// A label that would overlap a label shown before it gives way, as the pins
// of a scheme do: it is hidden, and shown while its line is hovered, when the
// labels it would overlap give way to it instead.
Item {
    id: markerLayer

    required property var chart
    required property var analysisController
    required property var harmonicModel
    property var lines: []
    property var dragLine: null
    property real pressX: 0
    property real dragOffset: NaN
    property real dragFrequency: NaN
    readonly property int selectedIndex: analysisController
                                         && isFinite(Number(analysisController.selectedHarmonicIndex))
                                         ? Number(analysisController.selectedHarmonicIndex) : -1
    property var hitProjectionCache: null
    // The line under the pointer (its lineKey), empty while none is hovered.
    property string hoveredKey: ""
    // Label widths by font size, boldness and text; changed in place only, so
    // that reading it in a binding never loops.
    readonly property var labelWidthCache: ({ size: 0, widths: Object.create(null) })
    readonly property var dragSourceLines: {
        const line = dragLine
        if (!line)
            return []
        const uuid = textOf(line.markerUuid)
        return lines.filter(entry => textOf(entry.markerUuid) === uuid)
    }
    readonly property var previewLines: projectPreview()
    readonly property var staticDrawing: drawingLines(lines, false)
    readonly property var previewDrawing: drawingLines(previewLines, true)
    readonly property rect plot: chart ? Qt.rect(chart.plotLeft, chart.plotTop, chart.plotWidth, chart.plotHeight)
                                       : Qt.rect(0, 0, 0, 0)
    readonly property int fontSize: Theme.forDensity(Theme.densityMode).fontSizeTiny
    readonly property alias interaction: interaction
    readonly property alias refreshTimer: refresh
    readonly property alias hitMask: hitMask
    readonly property alias staticSurface: staticSurface
    readonly property alias previewSurface: previewSurface

    signal contextRequested(int markerIndex, int harmonicOrder, real sceneX, real sceneY)

    anchors.fill: parent
    z: 130

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function isObject(value) {
        return value !== null && value !== undefined && typeof value === "object"
    }

    function profiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function listItems(source) {
        if (!isObject(source))
            return []
        if (Array.isArray(source))
            return source
        const count = Number(source.count)
        const result = []
        if (typeof source.get === "function" && count > 0) {
            for (let i = 0; i < count; ++i)
                result.push(source.get(i))
        }
        return result
    }

    // ---- lines ----

    function rebuild() {
        ProfilerStage.measure(profiler(), "markers.prepare", rebuildMeasured) // qmllint disable type
    }

    // What a modulation draws: {order (0 for every order), spacing, count,
    // color, width, name, labelled}, or null when it draws nothing.
    function sidebandGroup(entry, index, markerColour, markerWidth) {
        if (!isObject(entry) || entry.markerVisible === false)
            return null
        const modulation = { harmonicOrder: entry.harmonicOrder, count: entry.count }
        const spacing = Math.abs(Number(entry.frequency))
        const count = HarmonicOrders.sidebandCount(modulation) // qmllint disable type
        if (!isFinite(spacing) || !(spacing > 0) || count === 0)
            return null
        const order = HarmonicOrders.modulationOrder(modulation) // qmllint disable type
        const ownColour = textOf(entry.colorValue)
        const ownWidth = Number(order === 0 ? markerWidth : entry.lineWidth)
        const ownLabel = textOf(entry.label)
        return { order: order, spacing: spacing, count: count,
                 color: order === 0 || ownColour.length === 0 ? markerColour : ownColour,
                 width: ownWidth >= 2 ? 3 : 1, name: ownLabel.length > 0 ? ownLabel : "М" + (index + 1),
                 labelled: entry.labelVisible !== false }
    }

    // What tells a line from the others of its marker: order, modulation and side.
    function lineKey(line) {
        if (!isObject(line))
            return ""
        return textOf(line.markerUuid) + "/" + line.markerIndex + "/" + line.order + "/" + line.modulationIndex + "/"
            + (line.side === undefined ? 0 : line.side * line.direction)
    }

    function orderSuffix(order) {
        return order > 1 ? " ×" + order : ""
    }

    function rebuildMeasured() {
        const model = harmonicModel
        if (!visible || !isObject(model) || typeof model.get !== "function") {
            lines = []
            return
        }
        const result = []
        const count = Number(model.count)
        for (let i = 0; i < count; ++i) {
            const marker = model.get(i)
            if (!isObject(marker) || marker.markerVisible === false)
                continue
            const base = Number(marker.frequency)
            const orders = HarmonicOrders.orders(marker.harmonicOrders, marker.harmonicCount) // qmllint disable type
            const givenName = textOf(marker.markerName)
            const name = givenName.length > 0 ? givenName : "H" + (i + 1)
            const colour = textOf(marker.colorValue)
            const markerWidth = Number(marker.lineWidth)
            const width = Math.max(1, Math.min(3, isFinite(markerWidth) ? markerWidth : 1))
            const labelled = marker.labelVisible === true
            // The sideband groups, read once per marker: a model row's
            // fields are slow to read.
            const groups = listItems(marker.modulations).map((entry, j) => sidebandGroup(entry, j, colour,
                                                                                         marker.lineWidth))
            const uuid = textOf(marker.markerUuid)
            for (const order of orders) {
                const carrier = order * base
                const prefix = name + orderSuffix(order)
                result.push({ markerIndex: i, markerUuid: uuid, order: order, modulationIndex: -1, base: base,
                              frequency: carrier, color: colour, width: width, label: labelled ? prefix : "" })
                for (let j = 0; j < groups.length; ++j) {
                    const group = groups[j]
                    if (group === null || (group.order !== 0 && group.order !== order))
                        continue
                    for (let s = 1; s <= group.count; ++s) {
                        for (const direction of [1, -1]) {
                            result.push({
                                markerIndex: i, markerUuid: uuid, order: order, modulationIndex: j,
                                center: carrier, side: s, direction: direction,
                                frequency: carrier + direction * s * group.spacing, color: group.color,
                                width: group.width,
                                label: group.labelled ? prefix + (direction > 0 ? "+" : "-") + group.name
                                                        + (s > 1 ? "×" + s : "") : ""
                            })
                        }
                    }
                }
            }
        }
        lines = result
    }

    function drawingLines(source, moving) {
        if (!visible || !source)
            return []
        const dragged = dragLine ? textOf(dragLine.markerUuid) : null
        const result = []
        for (const line of source) {
            if (!moving && dragged !== null && textOf(line.markerUuid) === dragged)
                continue
            const selected = line.markerIndex === selectedIndex
            const sideband = line.modulationIndex >= 0
            const opacity = sideband ? (selected ? 0.9 : 0.65) : (selected || line.order === 1 ? 0.95 : 0.7)
            const labelShown = sideband || selected || line.order === 1
            result.push({
                frequency: line.frequency,
                color: line.color,
                width: line.width,
                modulation: sideband,
                opacity: opacity,
                label: labelShown ? line.label : "",
                labelBottom: sideband,
                labelBold: !sideband || line.width >= 2,
                labelOffset: 7,
                source: line
            })
        }
        return result
    }

    // ---- labels ----

    // The width of a label as the line item's labels draw it.
    function labelWidth(text, bold) {
        const metrics = bold ? boldMetrics : plainMetrics
        const cache = labelWidthCache
        const key = metrics.font.pixelSize + (bold ? "b" : "r") + text
        let width = cache.widths[key]
        if (width === undefined) {
            if (cache.size >= 4096) {
                cache.widths = Object.create(null)
                cache.size = 0
            }
            width = Math.ceil(metrics.advanceWidth(text))
            cache.widths[key] = width
            ++cache.size
        }
        return width
    }

    // The drawing indices whose labels give way, as a map index -> true. The
    // labels are placed where the line item puts them (the line's pixel in
    // a plot `plotWidth` wide plus the label offset, in a row at the top or
    // at the bottom); the label of the hovered line (lineKey `hovered`)
    // first, then the others in drawing order (markers in model order, each
    // order line before its sidebands): a label that would come within 2
    // pixels of one placed before it in its row gives way. Only shown labels
    // count, so the order decides and the answer never flips back and forth.
    function yieldingLabels(drawing, plotWidth, hovered) {
        const result = Object.create(null)
        if (!chart || !drawing || drawing.length === 0 || !(plotWidth > 0))
            return result
        const left = Number(chart.minimumX), right = Number(chart.maximumX)
        const logarithmic = chart.logarithmicXAxis === true
        const lo = logarithmic ? Math.log10(left) : left
        const hi = logarithmic ? Math.log10(right) : right
        if (!isFinite(lo) || !isFinite(hi) || !(hi > lo))
            return result
        const gap = 2
        // The shown labels of each row as [start, end] sorted by start; shown
        // labels never overlap, so a new one need only be held against its
        // neighbours in that order.
        const rows = { top: [], bottom: [] }
        let first = -1
        if (hovered !== "") {
            for (let i = 0; i < drawing.length && first < 0; ++i) {
                if (drawing[i] && textOf(drawing[i].label).length > 0 && lineKey(drawing[i].source) === hovered)
                    first = i
            }
        }
        for (let n = first < 0 ? 0 : -1; n < drawing.length; ++n) {
            const i = n < 0 ? first : n
            if (n >= 0 && i === first)
                continue
            const entry = drawing[i]
            const text = entry ? textOf(entry.label) : ""
            let frequency = entry ? Number(entry.frequency) : NaN
            if (text.length === 0 || !(frequency >= left && frequency <= right))
                continue
            if (logarithmic) {
                if (!(frequency > 0))
                    continue
                frequency = Math.log10(frequency)
            }
            const offset = Number(entry.labelOffset)
            const start = (frequency - lo) / (hi - lo) * plotWidth + (isFinite(offset) ? offset : 4)
            const end = start + labelWidth(text, entry.labelBold === true)
            const row = entry.labelBottom === true ? rows.bottom : rows.top
            let low = 0, high = row.length
            while (low < high) {
                const mid = (low + high) >> 1
                if (row[mid][0] < start)
                    low = mid + 1
                else
                    high = mid
            }
            const before = low > 0 ? row[low - 1] : null
            const after = low < row.length ? row[low] : null
            if ((before && before[1] + gap > start) || (after && end + gap > after[0])) {
                result[i] = true
                continue
            }
            row.splice(low, 0, [start, end])
        }
        return result
    }

    // ---- hit testing ----

    function projectLines(sourceLines) {
        const result = []
        if (!chart || !sourceLines)
            return result
        const low = Number(chart.minimumX), high = Number(chart.maximumX)
        const logarithmic = chart.logarithmicXAxis === true
        for (let i = 0; i < sourceLines.length; ++i) {
            const line = sourceLines[i]
            const frequency = Number(line.frequency)
            if (!isFinite(frequency) || frequency < low || frequency > high || (logarithmic && !(frequency > 0)))
                continue
            const x = Number(chart.frequencyToPixel(frequency))
            if (!isFinite(x))
                continue
            result.push({ x: x, line: line, priority: i })
        }
        result.sort((a, b) => a.x - b.x || a.priority - b.priority)
        return result
    }

    function hitLines() {
        const cache = hitProjectionCache
        const low = Number(chart.minimumX), high = Number(chart.maximumX)
        const logarithmic = chart.logarithmicXAxis === true
        const left = plot.x, width = plot.width
        if (cache && cache.lines === lines && cache.minimumX === low && cache.maximumX === high
                && cache.logarithmic === logarithmic && cache.left === left && cache.width === width)
            return cache.projected
        const projected = projectLines(lines)
        hitProjectionCache = { lines: lines, minimumX: low, maximumX: high, logarithmic: logarithmic, left: left,
                               width: width, projected: projected }
        return projected
    }

    function hit(x, y) {
        if (!visible || !chart)
            return null
        const r = plot
        if (!(x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height))
            return null
        const projected = hitLines()
        const tolerance = 7
        let lo = 0, hi = projected.length
        while (lo < hi) {
            const mid = (lo + hi) >> 1
            if (projected[mid].x < x - tolerance)
                lo = mid + 1
            else
                hi = mid
        }
        let best = null, bestDistance = Infinity
        for (let i = lo; i < projected.length && projected[i].x <= x + tolerance; ++i) {
            const entry = projected[i]
            const distance = Math.abs(entry.x - x)
            // Distances within rounding noise of the pixel maps are a tie,
            // which the line built later wins.
            const tie = Math.abs(distance - bestDistance) <= 1e-6
            if (best === null || (!tie && distance < bestDistance) || (tie && entry.priority > best.priority)) {
                best = entry
                bestDistance = distance
            }
        }
        return best ? best.line : null
    }

    // ---- cursor ----

    function showCursor(line) {
        if (!line || !chart || !chart.cursorEnabled)
            return
        chart.focusCursorNavigation()
        chart.queueCursorUpdate(chart.frequencyToPixel(line.frequency), plot.y + plot.height / 2, interaction)
    }

    // ---- dragging ----

    function previewAt(pixelX) {
        const line = dragLine
        if (!line || !chart)
            return
        if (line.modulationIndex < 0) {
            let candidate = Number(line.base) + (chart.pixelToFrequency(pixelX) - chart.pixelToFrequency(pressX))
                / Number(line.order)
            const point = chart.nearestPoint(candidate)
            if (point && isFinite(Number(point.x)))
                candidate = Number(point.x)
            const range = analysisController && typeof analysisController.visibleSpectrumRange === "function"
                ? analysisController.visibleSpectrumRange() : null
            const low = range ? Number(range.minimum) : NaN
            const high = range ? Number(range.maximum) : NaN
            if (isFinite(candidate) && isFinite(low) && isFinite(high))
                dragFrequency = Math.min(high, Math.max(low, candidate))
            return
        }
        const offset = Math.abs(chart.pixelToFrequency(pixelX) - Number(line.center)) / Number(line.side)
        if (isFinite(offset) && offset > 1e-6)
            dragOffset = offset
    }

    function projectPreview() {
        const line = dragLine
        const source = dragSourceLines
        if (!line)
            return []
        const harmonicDrag = line.modulationIndex < 0
        const frequencyShift = harmonicDrag && isFinite(dragFrequency) ? dragFrequency - Number(line.base) : NaN
        const offset = !harmonicDrag && isFinite(dragOffset) ? dragOffset : NaN
        return source.map(entry => {
            const copy = Object.assign({}, entry)
            if (isFinite(frequencyShift)) {
                copy.frequency = entry.frequency + entry.order * frequencyShift
                if (entry.center !== undefined)
                    copy.center = entry.center + entry.order * frequencyShift
            } else if (isFinite(offset) && entry.modulationIndex === line.modulationIndex) {
                copy.frequency = entry.center + entry.side * entry.direction * offset
            }
            return copy
        })
    }

    function clearDrag() {
        dragLine = null
        dragFrequency = NaN
        dragOffset = NaN
    }

    function cancelDrag() {
        const wasDragging = dragLine !== null
        clearDrag()
        if (wasDragging && chart)
            chart.hideCursor()
    }

    function commitDrag(releaseX) {
        const line = dragLine
        if (line && (line.modulationIndex < 0 || releaseX !== pressX || isFinite(dragOffset)))
            previewAt(releaseX)
        const frequency = dragFrequency
        const offset = dragOffset
        clearDrag()
        const model = harmonicModel
        const controller = analysisController
        if (line && isObject(model) && controller && line.markerIndex >= 0 && line.markerIndex < Number(model.count)) {
            const row = model.get(line.markerIndex)
            if (isObject(row) && textOf(row.markerUuid) === textOf(line.markerUuid)) {
                if (line.modulationIndex >= 0) {
                    if (isFinite(offset))
                        controller.updateHarmonicModulation(line.markerIndex, line.modulationIndex, "frequency",
                                                            offset)
                } else {
                    controller.updateHarmonicFrequency(line.markerIndex, isFinite(frequency) ? frequency
                                                                                               : line.base, true, true)
                }
            }
        }
        refresh.stop()
        rebuild()
    }

    onVisibleChanged: {
        if (!visible)
            cancelDrag()
        refresh.restart()
    }
    onHarmonicModelChanged: {
        cancelDrag()
        refresh.restart()
    }
    Component.onCompleted: refresh.restart()

    Connections {
        target: markerLayer.harmonicModel
        ignoreUnknownSignals: true

        function onCountChanged() {
            markerLayer.cancelDrag()
            refresh.restart()
        }
        function onDataChanged() {
            refresh.restart()
        }
        function onRowsMoved() {
            refresh.restart()
        }
        function onModelReset() {
            refresh.restart()
        }
    }

    Connections {
        target: markerLayer.analysisController
        ignoreUnknownSignals: true

        function onMarkersUpdated() {
            refresh.restart()
        }
    }

    Timer {
        id: refresh

        objectName: "harmonicLayerRefresh"
        interval: 0
        repeat: false
        onTriggered: markerLayer.rebuild()
    }

    FontMetrics {
        id: plainMetrics

        font.family: "sans-serif"
        font.pixelSize: markerLayer.fontSize
    }

    FontMetrics {
        id: boldMetrics

        font.family: "sans-serif"
        font.pixelSize: markerLayer.fontSize
        font.bold: true
    }

    // One native line item with its labels over the plot.
    // qmllint disable unqualified
    component MarkerSurface: Item {
        id: surface

        required property var drawing
        required property string profileLayer
        readonly property alias tools: tools
        // The drawing indices whose labels give way: to the hovered line's,
        // then to earlier ones.
        readonly property var yieldedLabels: markerLayer.yieldingLabels(drawing, width, markerLayer.hoveredKey)

        x: markerLayer.plot.x
        y: markerLayer.plot.y
        width: markerLayer.plot.width
        height: markerLayer.plot.height
        clip: true

        function hand() {
            const work = () => tools.setData(surface.drawing, [])
            ProfilerStage.measure(markerLayer.profiler(), "markers.prepare_drawing", work) // qmllint disable type
        }

        onDrawingChanged: hand()
        Component.onCompleted: hand()

        // qmllint disable type property unqualified import
        SpectrumTools {
            id: tools

            anchors.fill: parent
            viewport: markerLayer.chart ? Qt.rect(markerLayer.chart.minimumX, markerLayer.chart.minimumY,
                                            markerLayer.chart.maximumX - markerLayer.chart.minimumX,
                                            markerLayer.chart.maximumY - markerLayer.chart.minimumY) : Qt.rect(0, 0, 1, 1)
            logarithmicX: markerLayer.chart ? markerLayer.chart.logarithmicXAxis === true : false
            onProjectionPrepared: milliseconds => {
                const profiler = markerLayer.profiler()
                if (profiler && profiler.enabled === true) {
                    profiler.record("markers.project", milliseconds)
                }
            }
            onGeometryPrepared: (milliseconds, stamps, batches, texturePages) => {
                const profiler = markerLayer.profiler()
                if (profiler && profiler.enabled === true) {
                    profiler.record("markers.geometry", milliseconds)
                    profiler.recordBatching(surface.profileLayer, stamps, batches, texturePages)
                }
            }
        }

        Repeater {
            model: tools.labels

            delegate: Text {
                required property var lineData
                readonly property int drawingIndex: Number(lineData.key)
                // Gives way to a label placed before it.
                readonly property bool yields: surface.yieldedLabels[drawingIndex] === true

                objectName: "harmonicLabel"
                x: Number(lineData.x)
                y: (lineData.bottom === true ? surface.height - 3 : markerLayer.fontSize) - baselineOffset
                visible: !yields
                text: String(lineData.text)
                textFormat: Text.PlainText
                color: lineData.color
                font.family: "sans-serif"
                font.pixelSize: markerLayer.fontSize
                font.bold: lineData.bold === true
                renderType: Text.QtRendering
            }
        }
        // qmllint enable type property unqualified import
    }
    // qmllint enable unqualified

    MarkerSurface {
        id: staticSurface

        objectName: "harmonicStaticSurface"
        drawing: markerLayer.staticDrawing
        profileLayer: "active_markers"
    }

    MarkerSurface {
        id: previewSurface

        objectName: "harmonicPreviewSurface"
        drawing: markerLayer.previewDrawing
        profileLayer: "marker_preview"
    }

    // Accepts a point only on a line, so everything else reaches the items
    // beneath; typed, as a mask written in QML needs to be.
    QtObject {
        id: hitMask

        function contains(point: point): bool {
            return markerLayer.hit(point.x, point.y) !== null
        }
    }

    MouseArea {
        id: interaction

        objectName: "harmonicLayerInteraction"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.SizeHorCursor
        containmentMask: hitMask

        onPressed: mouse => {
            const line = markerLayer.hit(mouse.x, mouse.y)
            if (!line || !markerLayer.analysisController) {
                mouse.accepted = false
                return
            }
            if (mouse.button === Qt.RightButton) {
                const scene = interaction.mapToItem(null, mouse.x, mouse.y)
                markerLayer.contextRequested(line.markerIndex, line.order, scene.x, scene.y)
                return
            }
            markerLayer.dragLine = line
            markerLayer.pressX = mouse.x
            markerLayer.dragFrequency = NaN
            markerLayer.dragOffset = NaN
            markerLayer.chart.hideCursor()
            markerLayer.analysisController.selectMarker("harmonic", line.markerIndex)
        }
        onPositionChanged: mouse => {
            if (markerLayer.dragLine && (mouse.buttons & Qt.LeftButton)) {
                markerLayer.previewAt(mouse.x)
                return
            }
            if (!(mouse.buttons & Qt.LeftButton)) {
                const line = markerLayer.hit(mouse.x, mouse.y)
                markerLayer.hoveredKey = markerLayer.lineKey(line)
                markerLayer.showCursor(line)
            }
        }
        onReleased: mouse => {
            if (mouse.button === Qt.LeftButton && markerLayer.dragLine)
                markerLayer.commitDrag(mouse.x)
        }
        onEntered: {
            const line = markerLayer.hit(mouseX, mouseY)
            markerLayer.hoveredKey = markerLayer.lineKey(line)
            markerLayer.showCursor(line)
        }
        onExited: {
            markerLayer.hoveredKey = ""
            if (!pressed && markerLayer.chart)
                markerLayer.chart.hideCursor(interaction)
        }
        onCanceled: markerLayer.cancelDrag()
        onWheel: wheel => {
            wheel.accepted = false
        }
    }
}
