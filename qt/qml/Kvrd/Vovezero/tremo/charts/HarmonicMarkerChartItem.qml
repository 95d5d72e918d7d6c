import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style" // qmllint disable unused-imports
import "../utils/HarmonicOrders.js" as HarmonicOrders

// One harmonic marker over a spectrum chart, drawn with canvases: a dashed
// line per harmonic order at the frequency the analysis controller gives
// for it, dashed sidebands of its modulations, labels, hover readings
// through the chart's cursor, dragging of the base frequency by any order
// line and of a modulation's spacing by any of its sidebands, and a context
// request on a right press. A drag previews through the controller without
// storing and stores once on release.
Item {
    id: markerItem

    property var chart: null
    property var analysisController: null
    property int markerIndex: -1
    property string markerName: ""
    property real baseFrequency: 0
    property int harmonicCount: 1
    property var harmonicOrders: undefined
    readonly property var orders: HarmonicOrders.orders(harmonicOrders, harmonicCount) // qmllint disable type
    property real markerLineWidth: 1
    property color markerColor: Theme.defaultHarmonicColor
    property bool snapToMaximum: true
    property bool selected: false
    property bool labelVisible: true
    property var modulations: []
    property int draggingModulationIndex: -1
    property real draggingModulationFrequency: NaN
    readonly property string displayedName: markerName.length > 0 ? markerName : "H" + (markerIndex + 1)
    readonly property bool controlled: !!chart && !!analysisController
    readonly property int fontSize: Theme.forDensity(Theme.densityMode).fontSizeTiny
    readonly property var modulationEntries: listItems(modulations)
    readonly property alias orderLines: orderLines

    signal contextRequested(real sceneX, real sceneY, int harmonicOrder)

    anchors.fill: parent
    z: 130

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function listItems(source) {
        if (source === null || source === undefined || typeof source !== "object")
            return []
        if (Array.isArray(source))
            return source
        const result = []
        const count = Number(source.count)
        if (typeof source.get === "function") {
            for (let i = 0; i < count; ++i)
                result.push(source.get(i))
        }
        return result
    }

    function displayedFrequency(order) {
        const controller = analysisController
        if (!controller || typeof controller.harmonicPeakFrequency !== "function")
            return NaN
        const value = Number(controller.harmonicPeakFrequency(baseFrequency, order))
        return isFinite(value) ? value : NaN
    }

    function effectiveModulationFrequency(index, modulation) {
        if (index === draggingModulationIndex && isFinite(draggingModulationFrequency))
            return draggingModulationFrequency
        const value = Math.abs(Number(modulation ? modulation.frequency : NaN))
        return isFinite(value) ? value : 10
    }

    function showCursorForFrequency(frequency) {
        if (!chart || !chart.cursorEnabled || !isFinite(frequency))
            return
        if (typeof chart.focusCursorNavigation === "function")
            chart.focusCursorNavigation()
        chart.updateCursor(chart.frequencyToPixel(frequency), chart.plotTop + chart.plotHeight / 2)
    }

    function hideMarkerCursor() {
        if (chart)
            chart.hideCursor()
    }

    function shownAt(frequency) {
        return !!chart && isFinite(frequency) && frequency >= chart.minimumX && frequency <= chart.maximumX
    }

    function paintLine(canvas, colour, width, dash) {
        const context = canvas.getContext("2d")
        context.reset()
        context.strokeStyle = colour
        context.lineWidth = width
        context.setLineDash(dash)
        context.beginPath()
        context.moveTo(canvas.width / 2, 0)
        context.lineTo(canvas.width / 2, canvas.height)
        context.stroke()
    }

    // qmllint disable unqualified
    // A vertical strip 14 pixels wide centred on a frequency.
    component LineStrip: Item {
        required property real frequency

        x: markerItem.chart ? markerItem.chart.frequencyToPixel(frequency) - 7 : 0
        y: markerItem.chart ? markerItem.chart.plotTop : 0
        width: 14
        height: markerItem.chart ? markerItem.chart.plotHeight : 0
        visible: markerItem.shownAt(frequency)
    }

    Repeater {
        id: orderLines

        model: markerItem.orders

        delegate: Item {
            id: orderLine

            required property var modelData
            readonly property int harmonicOrder: modelData === undefined || modelData === null ? 0
                                                                                               : Number(modelData)
            readonly property bool labelShown: markerItem.labelVisible && (harmonicOrder === 1 || markerItem.selected)
            readonly property string labelText: markerItem.displayedName + (harmonicOrder > 1 ? " ×" + harmonicOrder : "")
            property real pressX: 0
            property real pressBase: 0
            property bool dragging: false
            readonly property real frequency: markerItem.displayedFrequency(harmonicOrder)
            readonly property alias strip: orderStrip
            readonly property alias lineArea: lineArea
            readonly property alias sidebands: sidebands

            width: markerItem.width
            height: markerItem.height

            LineStrip {
                id: orderStrip

                objectName: "harmonicOrderLine"
                frequency: orderLine.frequency

                Canvas {
                    id: lineCanvas

                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(2, markerItem.markerLineWidth)
                    height: parent.height
                    opacity: orderLine.harmonicOrder === 1 || markerItem.selected ? 0.95 : 0.7
                    onPaint: markerItem.paintLine(lineCanvas, markerItem.markerColor,
                                            Math.max(1, Math.min(3, markerItem.markerLineWidth)), [8, 2])
                    onHeightChanged: requestPaint()
                    Connections {
                        target: markerItem

                        function onMarkerColorChanged() {
                            lineCanvas.requestPaint()
                        }
                        function onMarkerLineWidthChanged() {
                            lineCanvas.requestPaint()
                        }
                        function onSelectedChanged() {
                            lineCanvas.requestPaint()
                        }
                    }
                }

                Text {
                    objectName: "harmonicOrderLabel"
                    x: parent.width / 2 + 4
                    y: 2
                    visible: orderLine.labelShown
                    text: orderLine.labelText
                    textFormat: Text.PlainText
                    color: markerItem.markerColor
                    font.bold: true
                    font.pixelSize: markerItem.fontSize
                    renderType: Text.NativeRendering
                }

                MouseArea {
                    id: lineArea

                    objectName: "harmonicOrderArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    preventStealing: true
                    acceptedButtons: markerItem.controlled ? Qt.LeftButton | Qt.RightButton : Qt.NoButton
                    cursorShape: markerItem.controlled ? Qt.SizeHorCursor : Qt.ArrowCursor

                    onEntered: markerItem.showCursorForFrequency(orderLine.frequency)
                    onExited: markerItem.hideMarkerCursor()
                    onPressed: mouse => {
                        if (mouse.button === Qt.RightButton) {
                            const scene = lineArea.mapToItem(null, mouse.x, mouse.y)
                            markerItem.contextRequested(scene.x, scene.y, orderLine.harmonicOrder)
                            return
                        }
                        markerItem.hideMarkerCursor()
                        orderLine.pressX = lineArea.mapToItem(markerItem.chart, mouse.x, 0).x
                        orderLine.pressBase = markerItem.baseFrequency
                        orderLine.dragging = true
                        markerItem.analysisController.selectMarker("harmonic", markerItem.markerIndex)
                    }
                    onPositionChanged: mouse => {
                        if (!(mouse.buttons & Qt.LeftButton) || !orderLine.dragging) {
                            markerItem.showCursorForFrequency(orderLine.frequency)
                            return
                        }
                        const chart = markerItem.chart
                        const x = lineArea.mapToItem(chart, mouse.x, 0).x
                        const delta = chart.pixelToFrequency(x) - chart.pixelToFrequency(orderLine.pressX)
                        const candidate = orderLine.pressBase + delta / Math.max(1, orderLine.harmonicOrder)
                        const point = chart.nearestPoint(candidate)
                        const target = point && isFinite(Number(point.x)) ? Number(point.x) : candidate
                        markerItem.analysisController.updateHarmonicFrequency(markerItem.markerIndex, target, false, false)
                    }
                    onReleased: mouse => {
                        if (mouse.button !== Qt.LeftButton || !orderLine.dragging)
                            return
                        orderLine.dragging = false
                        markerItem.analysisController.updateHarmonicFrequency(markerItem.markerIndex, markerItem.baseFrequency, true, true)
                        if (lineArea.containsMouse)
                            markerItem.showCursorForFrequency(orderLine.frequency)
                    }
                    onCanceled: {
                        if (!orderLine.dragging)
                            return
                        orderLine.dragging = false
                        markerItem.analysisController.updateHarmonicFrequency(markerItem.markerIndex, orderLine.pressBase, false,
                                                                        true)
                        markerItem.hideMarkerCursor()
                    }
                }
            }

            // The sidebands around this order line; shown even when the
            // order line itself lies outside the chart's range.
            Item {
                anchors.fill: parent

                Repeater {
                    id: sidebands

                    model: markerItem.modulationEntries

                    delegate: Item {
                        id: modulationGroup

                        required property var modelData
                        required property int index
                        readonly property var entry: modelData
                        readonly property real spacing: markerItem.effectiveModulationFrequency(index, entry)
                        readonly property int sidebandCount: HarmonicOrders.sidebandCount(entry) // qmllint disable type
                        readonly property bool shared: HarmonicOrders.modulationOrder(entry) === 0 // qmllint disable type
                        readonly property bool applies: HarmonicOrders.modulationAppliesToOrder( // qmllint disable type
                                                            entry, orderLine.harmonicOrder) && spacing > 0
                        readonly property string ownColor: entry ? markerItem.textOf(entry.colorValue) : ""
                        readonly property color lineColor: shared || ownColor.length === 0 ? markerItem.markerColor
                                                                                            : ownColor
                        readonly property real lineWidth: shared ? markerItem.markerLineWidth
                            : (entry && Number(entry.lineWidth) >= 2 ? 3 : 1)
                        readonly property bool shown: !entry || entry.markerVisible !== false
                        readonly property string entryLabel: {
                            const own = entry ? markerItem.textOf(entry.label).trim() : ""
                            return own.length > 0 ? own : "М" + (index + 1)
                        }

                        anchors.fill: parent

                        Repeater {
                            model: modulationGroup.applies ? 2 * modulationGroup.sidebandCount : 0

                            delegate: LineStrip {
                                id: sideband

                                required property int index
                                readonly property int sideNumber: Math.floor(index / 2) + 1
                                readonly property int direction: index % 2 === 0 ? 1 : -1
                                readonly property real center: orderLine.frequency
                                readonly property string labelText: markerItem.displayedName
                                    + (orderLine.harmonicOrder > 1 ? " ×" + orderLine.harmonicOrder : "")
                                    + (direction > 0 ? "+" : "-") + modulationGroup.entryLabel
                                    + (sideNumber > 1 ? "×" + sideNumber : "")

                                objectName: "harmonicSidebandLine"
                                frequency: center + direction * sideNumber * modulationGroup.spacing
                                visible: modulationGroup.shown && markerItem.shownAt(frequency)

                                Canvas {
                                    id: sideCanvas

                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: Math.max(2, modulationGroup.lineWidth)
                                    height: parent.height
                                    opacity: markerItem.selected ? 0.9 : 0.65
                                    onPaint: markerItem.paintLine(sideCanvas, modulationGroup.lineColor,
                                                            modulationGroup.lineWidth, [6, 2])
                                    onHeightChanged: requestPaint()
                                }

                                Text {
                                    objectName: "harmonicSidebandLabel"
                                    x: parent.width / 2 + 4
                                    y: parent.height - height - 2
                                    visible: !modulationGroup.entry || modulationGroup.entry.labelVisible !== false
                                    text: sideband.labelText
                                    textFormat: Text.PlainText
                                    color: modulationGroup.lineColor
                                    font.bold: modulationGroup.lineWidth >= 2
                                    font.pixelSize: markerItem.fontSize
                                    renderType: Text.NativeRendering
                                }

                                MouseArea {
                                    id: sideArea

                                    objectName: "harmonicSidebandArea"
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    preventStealing: true
                                    acceptedButtons: markerItem.controlled ? Qt.LeftButton | Qt.RightButton : Qt.NoButton
                                    cursorShape: markerItem.controlled ? Qt.SizeHorCursor : Qt.ArrowCursor

                                    onEntered: markerItem.showCursorForFrequency(sideband.frequency)
                                    onExited: markerItem.hideMarkerCursor()
                                    onPressed: mouse => {
                                        if (mouse.button === Qt.RightButton) {
                                            const scene = sideArea.mapToItem(null, mouse.x, mouse.y)
                                            markerItem.contextRequested(scene.x, scene.y, orderLine.harmonicOrder)
                                            return
                                        }
                                        markerItem.hideMarkerCursor()
                                        markerItem.draggingModulationIndex = modulationGroup.index
                                        markerItem.draggingModulationFrequency = modulationGroup.spacing
                                        markerItem.analysisController.selectMarker("harmonic", markerItem.markerIndex)
                                    }
                                    onPositionChanged: mouse => {
                                        if (!(mouse.buttons & Qt.LeftButton)) {
                                            markerItem.showCursorForFrequency(sideband.frequency)
                                            return
                                        }
                                        if (markerItem.draggingModulationIndex !== modulationGroup.index)
                                            return
                                        const chart = markerItem.chart
                                        const x = sideArea.mapToItem(chart, mouse.x, 0).x
                                        const candidate = Math.abs(chart.pixelToFrequency(x) - sideband.center)
                                            / sideband.sideNumber
                                        if (isFinite(candidate) && candidate > 1e-6)
                                            markerItem.draggingModulationFrequency = candidate
                                    }
                                    onReleased: mouse => {
                                        if (mouse.button !== Qt.LeftButton)
                                            return
                                        const dragged = markerItem.draggingModulationIndex
                                        const frequency = markerItem.draggingModulationFrequency
                                        markerItem.draggingModulationIndex = -1
                                        markerItem.draggingModulationFrequency = NaN
                                        if (sideArea.containsMouse)
                                            markerItem.showCursorForFrequency(sideband.center + sideband.direction
                                                                        * sideband.sideNumber * frequency)
                                        if (dragged >= 0 && isFinite(frequency))
                                            markerItem.analysisController.updateHarmonicModulation(
                                                markerItem.markerIndex, dragged, "frequency", frequency)
                                    }
                                    onCanceled: {
                                        markerItem.draggingModulationIndex = -1
                                        markerItem.draggingModulationFrequency = NaN
                                        markerItem.hideMarkerCursor()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
