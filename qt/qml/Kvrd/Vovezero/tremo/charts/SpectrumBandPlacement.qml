import QtQuick

// The band placement of a chart and its marker menus: right presses of an
// unzoomed chart open the marker creation menu at the snapped cursor (or a
// host's handler), and a band marker is placed by its first edge from the
// menu and its second edge by a left press; Esc cancels. The area follows
// the hovering pointer while a placement waits. Statuses go to the analysis
// state's status line.
MouseArea {
    id: bandCreationArea

    // The chart (SpectrumChart).
    required property var chart

    property real startX: 0
    property real currentX: 0

    function boundedX(value) {
        return Math.min(Math.max(Number(value), 0), width)
    }

    objectName: "bandCreationArea"
    // Above the interaction layer while a placement waits, so that the
    // preview follows the hovering pointer.
    z: chart.bandPlacementActive ? 1 : 0
    x: chart.plotLeft
    y: chart.plotTop
    width: chart.plotWidth
    height: chart.plotHeight
    acceptedButtons: chart.markersEnabled ? Qt.LeftButton | Qt.RightButton : Qt.NoButton
    hoverEnabled: true
    preventStealing: true
    cursorShape: Qt.ArrowCursor

    onPressed: mouse => {
        if ((!chart.markerController && typeof chart.contextMenuHandler !== "function") || chart.pointCount < 2)
            return
        // The menu opens on the release, so that the release does not
        // act on the menu that has just opened under the pointer.
        if (mouse.button === Qt.RightButton)
            return
        if (!chart.bandPlacementActive) {
            mouse.accepted = false
            return
        }
        currentX = boundedX(mouse.x)
        chart.cursorVisible = false
        chart.completeBandPlacement(chart.pixelToFrequency(chart.plotLeft + currentX))
    }
    onReleased: mouse => {
        if (mouse.button === Qt.RightButton)
            chart.openMarkerMenuAt(chart.plotLeft + boundedX(mouse.x), chart.plotTop + mouse.y)
    }
    onPositionChanged: mouse => {
        if (chart.bandPlacementActive)
            currentX = boundedX(mouse.x)
    }
    onEntered: {
        if (chart.bandPlacementActive)
            currentX = boundedX(mouseX)
    }
    onExited: {
        if (chart.bandPlacementActive)
            currentX = startX
    }

    function setMarkerStatus(text) {
        if (chart.analysisController)
            chart.analysisController.statusMessage = text
    }

    // A cursor stand-in that records the menu request takes it; the chart's
    // own controller has no such function.
    function openMarkerMenuAt(chartX, chartY) {
        const cursor = chart.spectrumCursorController
        if (cursor !== chart.cursorControllerObject && cursor && typeof cursor.openMarkerMenuAt === "function") {
            cursor.openMarkerMenuAt(chartX, chartY)
            return
        }
        const left = chart.plotLeft, top = chart.plotTop
        const x = chart.clamp(Number(chartX), left, left + chart.plotWidth)
        const requestedY = Number(chartY)
        const handler = chart.contextMenuHandler
        if (typeof handler === "function") {
            handler(chart.pixelToFrequency(x), x, isFinite(requestedY) ? requestedY : top + chart.plotHeight / 2)
            return
        }
        if (!chart.markersEnabled || !chart.markerController || chart.pointCount < 2)
            return
        const y = chart.clamp(isFinite(requestedY) ? requestedY : top + chart.plotHeight / 2, top,
                              top + chart.plotHeight)
        chart.markerMenuPositionX = chart.pixelToFrequency(x)
        chart.cursorPinnedForMenu = false
        chart.updateCursor(x, y)
        chart.markerMenuFrequency = chart.cursorVisible ? chart.cursorX : chart.pixelToFrequency(x)
        chart.clearPendingCursorStep()
        chart.cursorPinnedForMenu = true
        if (chart.markerCreationMenu)
            chart.markerCreationMenu.popup(chart, x, y)
    }

    function beginBandPlacement(frequency) {
        const controller = chart.markerController
        if (!controller || chart.pointCount < 2)
            return
        controller.markerCreationMode = "band"
        chart.bandPlacementStartFrequency = chart.clamp(Number(frequency), chart.minimumX, chart.maximumX)
        chart.bandPlacementActive = true
        const start = chart.clamp(chart.frequencyToPixel(chart.bandPlacementStartFrequency) - chart.plotLeft, 0,
                                  bandCreationArea.width)
        bandCreationArea.startX = start
        bandCreationArea.currentX = start
        setMarkerStatus("Первый край полосы: " + chart.bandPlacementStartFrequency.toFixed(3)
                        + chart.unitSuffix(chart.cursorXUnit))
    }

    function completeBandPlacement(frequency) {
        const controller = chart.markerController
        if (!chart.bandPlacementActive || !controller)
            return false
        const start = chart.bandPlacementStartFrequency
        const end = chart.clamp(Number(frequency), chart.minimumX, chart.maximumX)
        const minimumWidth = Math.max(1e-6, Math.abs(chart.maximumX - chart.minimumX) * 0.001)
        if (!(Math.abs(end - start) >= minimumWidth)) {
            setMarkerStatus("Второй край полосы слишком близко к первому")
            return false
        }
        const index = Number(controller.addBandRange(start, end))
        if (!(index >= 0)) {
            setMarkerStatus("Не удалось установить полосовой маркер")
            return false
        }
        chart.bandPlacementActive = false
        chart.bandPlacementStartFrequency = NaN
        setMarkerStatus("Полосовой маркер установлен")
        return true
    }

    function cancelBandPlacement() {
        if (!chart.bandPlacementActive)
            return
        chart.bandPlacementActive = false
        chart.bandPlacementStartFrequency = NaN
        setMarkerStatus("Установка полосового маркера отменена")
    }

    function openMarkerContextMenu(markerType, markerIndex, harmonicOrder, sceneX, sceneY) {
        const menu = chart.markerContextMenu
        if (!menu)
            return
        menu.markerType = markerType
        menu.markerIndex = markerIndex
        menu.harmonicOrder = harmonicOrder
        menu.openAt(sceneX, sceneY)
    }

    // One dashed vertical line (8 on, 2 off) from top to bottom.
    function paintDashedEdge(context, edgeX, height) {
        context.strokeStyle = chart.applicationStyle.chartPrimaryColor
        context.lineWidth = chart.applicationStyle.chartGridMajorWidth
        context.setLineDash([8, 2])
        context.beginPath()
        context.moveTo(edgeX, 0)
        context.lineTo(edgeX, height)
        context.stroke()
    }
}
