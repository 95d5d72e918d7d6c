import QtQuick
import "../style"

// The chart's input layer: rubber-band zoom, drag panning, double-click
// reset and wheel zoom through the chart's navigation functions, the cursor's
// hover and arrow keys, the marker menu on a right click, and the panel's
// drag strip and lock button. It owns no viewport state.
Item {
    id: interaction

    required property var chart
    property string densityMode: Theme.densityMode
    property bool dragToDetachEnabled: false
    property var moveWindow: null
    property bool locked: false
    property bool lockButtonVisible: false
    readonly property var applicationStyle: Theme.forDensity(densityMode)
    readonly property alias navigationArea: navigationArea
    readonly property alias zoomSelection: zoomSelection
    readonly property alias dragArea: dragArea
    readonly property alias lockButton: lockButton

    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal lockToggled(bool locked)
    signal maximizeRequested()

    function insidePlot(x, y) {
        return x >= chart.plotLeft && x <= chart.plotLeft + chart.plotWidth && y >= chart.plotTop
               && y <= chart.plotTop + chart.plotHeight
    }

    function boundedX(value) {
        return Math.max(chart.plotLeft, Math.min(chart.plotLeft + chart.plotWidth, value))
    }

    function boundedY(value) {
        return Math.max(chart.plotTop, Math.min(chart.plotTop + chart.plotHeight, value))
    }

    Keys.onPressed: event => {
        if (chart.cascadeVisible || !chart.cursorEnabled)
            return
        const pointerInPlot = navigationArea.containsMouse && insidePlot(navigationArea.mouseX, navigationArea.mouseY)
        if (!pointerInPlot && !chart.cursorVisible)
            return
        if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
            chart.stepCursor(event.key === Qt.Key_Left ? -1 : 1)
            event.accepted = true
        }
    }

    ChartZoomSelection {
        id: zoomSelection

        anchors.fill: parent
        z: 100
        densityMode: interaction.densityMode
        selecting: navigationArea.selecting
        selectionMode: navigationArea.activeSelectionMode
        startX: navigationArea.startX
        startY: navigationArea.startY
        currentX: navigationArea.currentX
        currentY: navigationArea.currentY
    }

    MouseArea {
        id: navigationArea

        property bool selecting: false
        property bool panning: false
        property bool panMoved: false
        property int panButton: Qt.NoButton
        property real startX: 0
        property real startY: 0
        property real currentX: 0
        property real currentY: 0
        property real previousX: 0
        property real previousY: 0
        readonly property string activeSelectionMode: interaction.chart.selectionMode(startX, startY, currentX,
                                                                                         currentY)

        function startPan(mouse) {
            panning = true
            panMoved = false
            panButton = mouse.button
            previousX = mouse.x
            previousY = mouse.y
            interaction.chart.hideCursor()
            mouse.accepted = true
        }

        objectName: "navigationArea"
        anchors.fill: parent
        enabled: !interaction.chart.cascadeVisible
                 && (interaction.chart.cursorEnabled || interaction.chart.navigationEnabled)
        acceptedButtons: interaction.chart.navigationEnabled ? Qt.LeftButton | Qt.RightButton : Qt.NoButton
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.ArrowCursor

        onPressed: mouse => {
            const chart = interaction.chart
            if (!interaction.insidePlot(mouse.x, mouse.y))
                return
            if (mouse.button === Qt.RightButton) {
                if (!chart.viewportModified) {
                    mouse.accepted = false
                    return
                }
                startPan(mouse)
                return
            }
            if (mouse.button !== Qt.LeftButton)
                return
            if (mouse.modifiers & Qt.ControlModifier) {
                if (chart.viewportModified)
                    startPan(mouse)
                return
            }
            if (chart.bandPlacementActive) {
                mouse.accepted = false
                return
            }
            selecting = true
            startX = interaction.boundedX(mouse.x)
            startY = interaction.boundedY(mouse.y)
            currentX = startX
            currentY = startY
            chart.hideCursor()
        }
        onPositionChanged: mouse => {
            const chart = interaction.chart
            if (panning) {
                const dx = mouse.x - previousX, dy = mouse.y - previousY
                if (!panMoved && Math.abs(dx) + Math.abs(dy) >= 3)
                    panMoved = true
                if (panMoved)
                    chart.panByPixels(dx, dy)
                previousX = mouse.x
                previousY = mouse.y
                return
            }
            if (selecting) {
                currentX = interaction.boundedX(mouse.x)
                currentY = interaction.boundedY(mouse.y)
                return
            }
            if (!chart.cursorEnabled)
                return
            if (interaction.insidePlot(mouse.x, mouse.y) && !interaction.activeFocus)
                interaction.forceActiveFocus()
            chart.queueCursorUpdate(mouse.x, mouse.y, navigationArea)
        }
        onReleased: mouse => {
            const chart = interaction.chart
            if (panning && mouse.button === panButton) {
                const menuDue = chart.markersEnabled && panButton === Qt.RightButton && !panMoved
                const moved = panMoved
                panning = false
                panButton = Qt.NoButton
                if (moved)
                    chart.finalizeNavigationPreview()
                if (menuDue && interaction.insidePlot(mouse.x, mouse.y))
                    chart.openMarkerMenuAt(mouse.x, mouse.y)
                mouse.accepted = true
                return
            }
            if (mouse.button !== Qt.LeftButton || !selecting)
                return
            currentX = interaction.boundedX(mouse.x)
            currentY = interaction.boundedY(mouse.y)
            const zoomed = chart.zoomToSelection(startX, startY, currentX, currentY)
            selecting = false
            if (!zoomed && chart.cursorEnabled)
                chart.updateCursor(mouse.x, mouse.y)
        }
        onDoubleClicked: mouse => {
            if (mouse.button !== Qt.LeftButton || !interaction.insidePlot(mouse.x, mouse.y)) {
                mouse.accepted = false
                return
            }
            selecting = false
            interaction.chart.resetZoom()
            mouse.accepted = true
        }
        onWheel: wheel => {
            let delta = wheel.angleDelta.y
            if (!isFinite(delta) || delta === 0)
                delta = wheel.pixelDelta.y
            wheel.accepted = interaction.chart.zoomAt(wheel.x, wheel.y, delta) === true
        }
        onEntered: {
            const chart = interaction.chart
            if (chart.cursorEnabled && interaction.insidePlot(mouseX, mouseY)) {
                interaction.forceActiveFocus()
                chart.updateCursor(mouseX, mouseY, navigationArea)
            }
        }
        onExited: interaction.chart.hideCursor(navigationArea)
        onCanceled: {
            selecting = false
            panning = false
            panMoved = false
            panButton = Qt.NoButton
        }
    }

    PanelDragArea {
        id: dragArea

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 26
        z: 100
        visible: interaction.dragToDetachEnabled || interaction.moveWindow !== null || interaction.lockButtonVisible
        dragToDetachEnabled: interaction.dragToDetachEnabled
        moveWindow: interaction.moveWindow
        onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => interaction.detachRequested(
                               globalX, globalY, pressOffsetX, pressOffsetY)
        onMaximizeRequested: interaction.maximizeRequested()
    }

    WindowLockButton {
        id: lockButton

        x: Theme.scaled(6)
        y: Theme.scaled(6)
        z: 140
        visible: interaction.lockButtonVisible
        locked: interaction.locked
        onLockToggled: locked => interaction.lockToggled(locked)
    }
}
