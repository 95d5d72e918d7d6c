import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
import "../style"

// The diagnostic ranges of the open recording over the plot area of one
// channel chart: tinted, numbered bands with draggable boundaries, and in draw
// mode a range added by dragging across the signal or by the second click of
// a placement. Owns no range data: everything passes through the panel's
// range editor, so every channel shows the same bands and previews.
Item {
    id: overlay

    required property var chart
    required property var editor

    readonly property bool chartUsable: !!chart && !chart.layoutTransitionActive
                                        && !!chart.points && chart.points.length >= 2
    readonly property var bandRanges: editor && editor.selection && editor.selection.enabled ? editor.ranges : []

    x: chart ? chart.plotLeft : 0
    y: chart ? chart.plotTop : 0
    width: chart ? chart.plotWidth : 0
    height: chart ? chart.plotHeight : 0
    z: 900
    clip: true

    function timeToX(time) {
        return chart.frequencyToPixel(time) - chart.plotLeft
    }

    function xToTime(pixel) {
        return chart.pixelToFrequency(chart.plotLeft + pixel)
    }

    function clampX(pixel) {
        return Math.max(0, Math.min(width, pixel))
    }

    function edgeLines(both) {
        const line = frequency => ({ frequency: frequency, color: String(Theme.accentColor), width: 1 })
        return both ? [line(0), line(1)] : [line(0)]
    }

    Repeater {
        id: bands
        objectName: "bands"
        model: overlay.bandRanges

        // The linter does not resolve the overlay's id inside a delegate
        // with required properties.
        // qmllint disable unqualified
        delegate: Rectangle {
            id: rangeBand
            objectName: "rangeBand"

            required property var modelData
            required property int index

            readonly property bool dragging: overlay.editor.draggedRange === index
            readonly property real from: dragging ? overlay.editor.previewFrom : Number(modelData.from)
            readonly property real to: dragging ? overlay.editor.previewTo : Number(modelData.to)
            readonly property real bandAlpha: dragging ? 0.18 : 0.1
            readonly property var edges: overlay.edgeLines(true)
            property var fedEdges: []
            readonly property var edgeTools: bandEdges

            function feedEdges() {
                fedEdges = edges
                bandEdges.setData(edges, []) // qmllint disable type
            }

            x: overlay.timeToX(from)
            width: Math.max(0, overlay.timeToX(to) - x)
            height: overlay.height
            z: 1
            visible: modelData.enabled !== false
            color: Qt.rgba(Theme.accentColor.r, Theme.accentColor.g, Theme.accentColor.b, bandAlpha)
            onEdgesChanged: feedEdges()
            Component.onCompleted: feedEdges()

            // The chart items are registered by the program at run time: the
            // linter knows none of their members.
            // qmllint disable type property import
            SpectrumTools {
                id: bandEdges
                objectName: "bandEdges"
                x: 0.5
                width: Math.max(1, rangeBand.width - 1)
                height: rangeBand.height
                viewport: Qt.rect(0, 0, 1, 1)
            }
            // qmllint enable type property import

            Text {
                objectName: "bandLabel"
                x: 4
                y: 4
                text: "Д" + (rangeBand.index + 1)
                textFormat: Text.PlainText
                color: Theme.accentColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
            }

            Repeater {
                model: 2

                delegate: MouseArea {
                    id: boundaryHandle
                    objectName: "boundaryHandle"

                    required property int index

                    readonly property bool startBoundary: index === 0
                    readonly property real boundaryX: startBoundary ? 0 : rangeBand.width
                    readonly property real inset: Math.min(width / 2, rangeBand.width / 2)
                    property bool ownsDrag: false
                    property real grabOffset: 0
                    property real pressX: 0
                    property bool moved: false

                    function overlayX(mouse) {
                        return mapToItem(overlay, mouse.x, mouse.y).x
                    }

                    function moveTo(mouse) {
                        if (!ownsDrag || overlay.editor.draggedRange !== rangeBand.index)
                            return
                        const position = overlayX(mouse)
                        if (!moved && Math.abs(position - pressX) < 2)
                            return
                        moved = true
                        overlay.editor.moveBoundary(overlay.xToTime(overlay.clampX(position - grabOffset)))
                    }

                    function cancel() {
                        const editor = overlay ? overlay.editor : null
                        if (ownsDrag && editor && typeof editor.cancelDrag === "function")
                            editor.cancelDrag()
                        ownsDrag = false
                    }

                    width: Theme.scaled(12)
                    height: rangeBand.height
                    x: startBoundary ? -width + inset : rangeBand.width - inset
                    visible: ownsDrag || (rangeBand.x + boundaryX >= 0 && rangeBand.x + boundaryX <= overlay.width)
                    enabled: overlay.editor.editable && overlay.chartUsable
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton
                    preventStealing: true
                    cursorShape: Qt.SizeHorCursor

                    onPressed: mouse => {
                        pressX = overlayX(mouse)
                        grabOffset = pressX - (rangeBand.x + boundaryX)
                        moved = false
                        ownsDrag = overlay.editor.beginDrag(rangeBand.index, startBoundary)
                        mouse.accepted = ownsDrag
                    }
                    onPositionChanged: mouse => {
                        if (pressed)
                            moveTo(mouse)
                    }
                    onReleased: mouse => {
                        if (!ownsDrag)
                            return
                        moveTo(mouse)
                        ownsDrag = false
                        overlay.editor.commitDrag()
                    }
                    onCanceled: cancel()
                    onEnabledChanged: {
                        if (!enabled)
                            cancel()
                    }
                    onWheel: wheel => {
                        wheel.accepted = false
                    }
                    Component.onDestruction: cancel()

                    AppToolTip {
                        objectName: "boundaryToolTip"
                        // A handle leaving its window (the band list rebuilt) has no tip.
                        active: boundaryHandle.containsMouse && !boundaryHandle.pressed
                                && boundaryHandle.Window.window !== null
                        text: (boundaryHandle.startBoundary ? "Начало: " : "Конец: ")
                              + (boundaryHandle.startBoundary ? rangeBand.from : rangeBand.to).toFixed(6)
                              + " с. Перетащите границу мышью."
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    Rectangle {
        id: placementPreview
        objectName: "placementPreview"

        readonly property real firstX: overlay.editor.placing ? overlay.timeToX(overlay.editor.placementStart)
                                                               : selectionArea.startX
        readonly property real secondX: overlay.editor.placing ? overlay.timeToX(overlay.editor.placementEnd)
                                                                : selectionArea.endX
        readonly property var edges: overlay.edgeLines(width > 1)
        property var fedEdges: []
        readonly property var edgeTools: previewEdges

        function feedEdges() {
            fedEdges = edges
            previewEdges.setData(edges, []) // qmllint disable type
        }

        x: Math.min(firstX, secondX)
        width: Math.abs(secondX - firstX)
        height: overlay.height
        z: 2
        visible: overlay.editor.placing || selectionArea.pressed
        color: Qt.rgba(Theme.accentColor.r, Theme.accentColor.g, Theme.accentColor.b, 0.18)
        onEdgesChanged: feedEdges()
        Component.onCompleted: feedEdges()

        // qmllint disable type property unqualified import
        SpectrumTools {
            id: previewEdges
            objectName: "previewEdges"
            x: 0.5
            width: Math.max(1, placementPreview.width - 1)
            height: placementPreview.height
            viewport: Qt.rect(0, 0, 1, 1)
        }
        // qmllint enable type property unqualified import
    }

    MouseArea {
        id: selectionArea
        objectName: "selectionArea"

        property real startX: 0
        property real endX: 0
        property bool placementClick: false

        function timeAt(pixel) {
            return overlay.xToTime(overlay.clampX(pixel))
        }

        anchors.fill: parent
        z: overlay.editor.placing ? 3 : 0
        enabled: overlay.editor.editable && overlay.editor.drawing && overlay.chartUsable
        acceptedButtons: Qt.LeftButton
        hoverEnabled: overlay.editor.placing
        preventStealing: true
        cursorShape: Qt.ArrowCursor

        onEntered: {
            if (overlay.editor.placing)
                overlay.editor.previewPlacement(timeAt(mouseX))
        }
        onPositionChanged: mouse => {
            if (overlay.editor.placing)
                overlay.editor.previewPlacement(timeAt(mouse.x))
            else if (pressed && !placementClick)
                endX = overlay.clampX(mouse.x)
        }
        onPressed: mouse => {
            placementClick = overlay.editor.placing
            if (placementClick) {
                overlay.editor.previewPlacement(timeAt(mouse.x))
            } else {
                startX = overlay.clampX(mouse.x)
                endX = startX
            }
        }
        onReleased: mouse => {
            if (placementClick) {
                placementClick = false
                overlay.editor.finishPlacement(timeAt(mouse.x))
                return
            }
            endX = overlay.clampX(mouse.x)
            if (Math.abs(endX - startX) < 3)
                return
            const from = Math.max(0, overlay.xToTime(Math.min(startX, endX)))
            let to = overlay.xToTime(Math.max(startX, endX))
            if (isFinite(overlay.editor.duration))
                to = Math.min(to, overlay.editor.duration)
            overlay.editor.addRange(from, to)
        }
        onCanceled: placementClick = false
        onWheel: wheel => {
            wheel.accepted = false
        }
    }
}
