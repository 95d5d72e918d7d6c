import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style" // qmllint disable unused-imports

// One band marker on a chart, in the chart's coordinates: a translucent band
// between two edges with its name, moved by its body and resized by an edge
// handle on either side. A drag is previewed on the item and committed once
// on release, clamped to the data the controller shows, and only while the
// band row is still the same marker; a right press asks for the band's
// context menu.
Item {
    id: band

    property var chart: null
    property var analysisController: null
    property int markerIndex: -1
    property string markerName: ""
    property real leftFrequency: 0
    property real rightFrequency: 0
    property color markerColor: Theme.defaultMarkerColor
    property bool selected: false
    property bool labelVisible: true
    property bool interactive: true
    property real pressX: 0
    property real originalLeft: 0
    property real originalRight: 0
    property string dragMode: ""
    property real previewLeft: 0
    property real previewRight: 0
    property string dragMarkerUuid: ""
    readonly property real displayedLeft: dragMode !== "" ? previewLeft : leftFrequency
    readonly property real displayedRight: dragMode !== "" ? previewRight : rightFrequency
    readonly property bool canInteract: interactive && !!chart && !!analysisController
                                        && chart.bandPlacementActive !== true && chart.layoutTransitionActive !== true
    readonly property string displayedName: markerName.length > 0 ? markerName : "B" + (markerIndex + 1)
    readonly property alias bodyArea: bodyArea
    readonly property alias startHandle: startHandle
    readonly property alias endHandle: endHandle
    readonly property alias fill: fill
    readonly property alias edges: edges
    readonly property alias nameLabel: nameLabel

    signal contextRequested(real sceneX, real sceneY)

    x: chart ? chart.frequencyToPixel(displayedLeft) : 0
    y: chart ? chart.plotTop : 0
    width: chart ? Math.max(3, chart.frequencyToPixel(displayedRight) - x) : 0
    height: chart ? chart.plotHeight : 0
    z: 130

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function rowUuid() {
        const model = analysisController ? analysisController.bandModel : null
        if (!model || !(markerIndex >= 0 && markerIndex < Number(model.count)))
            return ""
        const row = model.get(markerIndex)
        return row ? textOf(row.markerUuid) : ""
    }

    function dataRange() {
        const controller = analysisController
        if (!controller)
            return null
        if (typeof controller.visibleSpectrumRange === "function")
            return controller.visibleSpectrumRange()
        if (typeof controller.signalRange === "function")
            return controller.signalRange()
        return null
    }

    function minimumBandWidth() {
        return chart ? Math.max(1e-6, Math.abs(Number(chart.maximumX) - Number(chart.minimumX)) * 0.001) : 1e-6
    }

    function chartX(area, x) {
        return area.mapToItem(chart, x, 0).x
    }

    function beginDrag(mode, pointerChartX) {
        chart.hideCursor()
        pressX = pointerChartX
        originalLeft = leftFrequency
        originalRight = rightFrequency
        previewLeft = leftFrequency
        previewRight = rightFrequency
        dragMarkerUuid = rowUuid()
        dragMode = mode
        analysisController.selectMarker("band", markerIndex)
    }

    function previewAt(pointerChartX) {
        if (!chart || !analysisController || dragMode === "")
            return
        const delta = chart.pixelToFrequency(pointerChartX) - chart.pixelToFrequency(pressX)
        const minimum = minimumBandWidth()
        let left = originalLeft, right = originalRight
        if (dragMode === "left") {
            left = Math.min(originalLeft + delta, originalRight - minimum)
        } else if (dragMode === "right") {
            right = Math.max(originalRight + delta, originalLeft + minimum)
        } else {
            left = originalLeft + delta
            right = originalRight + delta
        }
        const range = dataRange()
        const low = range ? Number(range.minimum) : NaN
        const high = range ? Number(range.maximum) : NaN
        if (!range || range.minimum === null || range.maximum === null || !isFinite(low) || !isFinite(high))
            return
        left = Math.min(high, Math.max(low, left))
        right = Math.min(high, Math.max(low, right))
        const narrowest = Math.max(1e-6, (high - low) * 0.001)
        if (right - left < narrowest)
            right = Math.min(high, left + narrowest)
        // A band pushed wholly past the end keeps its narrowest width there
        // instead of collapsing onto the end.
        if (right - left < narrowest)
            left = Math.max(low, right - narrowest)
        previewLeft = left
        previewRight = right
    }

    function endDrag() {
        dragMode = ""
        dragMarkerUuid = ""
    }

    function finishDrag(pointerChartX) {
        if (dragMode === "")
            return
        previewAt(pointerChartX)
        const uuid = dragMarkerUuid
        const left = previewLeft, right = previewRight
        const changed = left !== originalLeft || right !== originalRight
        endDrag()
        if (changed && analysisController && uuid.length > 0 && rowUuid() === uuid)
            analysisController.updateBand(markerIndex, left, right)
    }

    function requestCursor(area, x, y) {
        if (!chart || !chart.cursorEnabled || dragMode !== "")
            return
        const point = area.mapToItem(chart, x, y)
        chart.queueCursorUpdate(point.x, point.y, bodyArea)
    }

    function focusCursor() {
        if (chart && typeof chart.focusCursorNavigation === "function")
            chart.focusCursorNavigation()
    }

    function handleText(start) {
        const value = start ? displayedLeft : displayedRight
        const unit = chart ? textOf(chart.cursorXUnit).trim() : ""
        return (start ? "Начало: " : "Конец: ") + Number(value).toFixed(6) + (unit.length > 0 ? " " + unit : "")
               + ". Перетащите границу мышью."
    }

    onVisibleChanged: {
        if (!visible)
            endDrag()
    }
    onAnalysisControllerChanged: endDrag()

    Rectangle {
        id: fill

        objectName: "bandFill"
        anchors.fill: parent
        color: band.markerColor
        opacity: band.selected ? 0.18 : 0.1
    }

    // Each edge on a pixel centre: lines at 0 and 1 of a unit viewport over
    // a box one pixel narrower than the band.
    // qmllint disable type property unqualified import
    SpectrumTools {
        id: edges

        objectName: "bandEdges"
        x: 0.5
        width: Math.max(1, band.width - 1)
        height: band.height
        viewport: Qt.rect(0, 0, 1, 1)
        Component.onCompleted: setData([{ frequency: 0, color: String(band.markerColor), width: 1 },
                                        { frequency: 1, color: String(band.markerColor), width: 1 }], [])
        Connections {
            target: band

            function onMarkerColorChanged() {
                edges.setData([{ frequency: 0, color: String(band.markerColor), width: 1 },
                               { frequency: 1, color: String(band.markerColor), width: 1 }], [])
            }
        }
    }
    // qmllint enable type property unqualified import

    Text {
        id: nameLabel

        objectName: "bandNameLabel"
        x: 3
        y: 3
        visible: band.labelVisible
        text: band.displayedName
        textFormat: Text.PlainText
        color: band.markerColor
        font.bold: true
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeTiny
        renderType: Text.QtRendering
    }

    MouseArea {
        id: bodyArea

        objectName: "bandBodyArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.ArrowCursor
        hoverEnabled: true
        preventStealing: true
        enabled: band.canInteract

        onPressed: mouse => {
            if (mouse.button === Qt.RightButton) {
                const scene = bodyArea.mapToItem(null, mouse.x, mouse.y)
                band.contextRequested(scene.x, scene.y)
                return
            }
            band.beginDrag("move", band.chartX(bodyArea, mouse.x))
        }
        onPositionChanged: mouse => {
            if (band.dragMode !== "" && (mouse.buttons & Qt.LeftButton)) {
                band.previewAt(band.chartX(bodyArea, mouse.x))
                return
            }
            if (!(mouse.buttons & Qt.LeftButton))
                band.requestCursor(bodyArea, mouse.x, mouse.y)
        }
        onReleased: mouse => {
            if (mouse.button !== Qt.LeftButton)
                return
            band.finishDrag(band.chartX(bodyArea, mouse.x))
            if (bodyArea.containsMouse)
                band.requestCursor(bodyArea, mouse.x, mouse.y)
        }
        onEntered: {
            band.focusCursor()
            band.requestCursor(bodyArea, mouseX, mouseY)
        }
        onExited: {
            if (band.chart)
                band.chart.hideCursor(bodyArea)
        }
        onCanceled: band.endDrag()
        onWheel: wheel => {
            wheel.accepted = false
        }
    }

    // qmllint disable unqualified
    component EdgeHandle: MouseArea {
        id: handle

        required property string mode
        readonly property bool start: mode === "left"
        readonly property real halfReach: Math.min(width / 2, band.width / 2)
        readonly property bool toolTipShown: containsMouse && !pressed
        readonly property string toolTipText: band.handleText(start)

        x: start ? -width + halfReach : band.width - halfReach
        z: 1
        width: Theme.scaled(12)
        height: band.height
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.SizeHorCursor
        hoverEnabled: true
        preventStealing: true
        enabled: band.canInteract

        onPressed: mouse => band.beginDrag(handle.mode, band.chartX(handle, mouse.x))
        onPositionChanged: mouse => {
            if (band.dragMode !== "" && (mouse.buttons & Qt.LeftButton))
                band.previewAt(band.chartX(handle, mouse.x))
            else if (band.chart)
                band.chart.hideCursor()
        }
        onReleased: mouse => band.finishDrag(band.chartX(handle, mouse.x))
        onEntered: {
            band.focusCursor()
            if (band.chart)
                band.chart.hideCursor()
        }
        onCanceled: band.endDrag()
        onWheel: wheel => {
            wheel.accepted = false
        }

        AppToolTip {
            objectName: "bandHandleToolTip"
            active: handle.toolTipShown
            text: handle.toolTipText
        }
    }
    // qmllint enable unqualified

    EdgeHandle {
        id: startHandle

        objectName: "bandStartHandle"
        mode: "left"
    }

    EdgeHandle {
        id: endHandle

        objectName: "bandEndHandle"
        mode: "right"
    }
}
