import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style"

// One pin of the scheme view: a 14 px dot whose centre covers the pinned
// point, with the label card beside it. A left drag of 5 px or more moves the
// pin (unless the pins are locked), a left click opens the node, a right
// click the point menu. The item's origin is the dot's top-left corner.
Item {
    id: marker

    required property int index
    required property string nodeKey
    required property string ownerKey
    required property string label
    required property real sceneX
    required property real sceneY
    required property real sceneZ
    required property bool surfaceVisible
    required property string stateColor
    required property bool stateKnown

    // The scheme view (Object3DWorkspace).
    property var schemeView: null

    property bool dragging: false
    property real dragX: 0
    property real dragY: 0
    property point pressPoint: Qt.point(0, 0)
    property point pressOffset: Qt.point(0, 0)
    property bool movedDuringPress: false
    property int pressedButton: Qt.NoButton

    readonly property var projected: schemeView ? schemeView.projectPin(sceneX, sceneY, sceneZ, schemeView.projectionRevision)
                                               : ({ x: 0, y: 0, z: 0 })
    // ---- live readings (all empty without the live-plot selection)
    readonly property var selection: schemeView ? schemeView.livePlotSelection : null
    readonly property var session: schemeView ? schemeView.session : null
    readonly property var recorder: session ? session.recorder : null
    readonly property var appearance: selection ? selection.appearanceForKey(nodeKey) : undefined
    readonly property var metrics: schemeView ? schemeView.visibleMetrics(nodeKey) || [] : []
    readonly property var rules: schemeView ? schemeView.pointRules(nodeKey) : ({})
    readonly property var monitoredChannels: appearance && appearance.deviceMobile !== true && appearance.previewChannels
                                             ? appearance.previewChannels : []
    readonly property var channels: metrics.length > 0 && selection && selection.showPointValues === true
                                    ? monitoredChannels : []
    readonly property string deviceState: monitoredChannels.length > 0 && recorder
                                          && String(appearance.deviceUuid) === String(recorder.connectionDeviceUuid)
                                          ? String(recorder.connectionState) : "disconnected"
    readonly property var monitoredKeys: metrics.filter(key => Object.prototype.hasOwnProperty.call(rules, key)) // qmllint disable type
    readonly property string statusText: channels.length === 0 || deviceState === "receiving" ? ""
                                       : deviceState === "connecting" ? "Подключение…"
                                       : deviceState === "waiting" ? "Ожидание данных" : "Нет связи"
    readonly property bool receiving: visible && deviceState === "receiving"
    readonly property color liveStateColor: {
        if (!receiving || monitoredKeys.length === 0)
            return Theme.neutralStatusColor
        let best = -1, bestKey = ""
        for (let c = 0; c < monitoredChannels.length; ++c) {
            const values = channelValues(monitoredChannels[c])
            for (let k = 0; k < monitoredKeys.length; ++k) {
                const level = metricLevel(monitoredKeys[k], values)
                if (level > best) {
                    best = level
                    bestKey = monitoredKeys[k]
                }
            }
        }
        return levelColor(bestKey, best)
    }
    readonly property color dotColor: monitoredChannels.length > 0 ? liveStateColor
                                    : stateKnown ? stateColor : Theme.neutralStatusColor

    function channelValues(channel) {
        if (!receiving || !recorder || !recorder.mnemonicValues)
            return undefined
        return recorder.mnemonicValues[channel.port]
    }

    function ruleOf(key) {
        return key !== "" && Object.prototype.hasOwnProperty.call(rules, key) ? rules[key] : undefined // qmllint disable type
    }

    function metricLevel(key, values) {
        return selection ? Number(selection.level(ruleOf(key), values, key)) : -1
    }

    function levelColor(key, level) {
        return selection ? selection.levelColor(ruleOf(key), level) : Theme.neutralStatusColor
    }

    function readingText(key, values) {
        const names = schemeView ? schemeView.metricNames : ({})
        const name = Object.prototype.hasOwnProperty.call(names, key) ? String(names[key]) : String(key) // qmllint disable type
        return name + "  " + (selection ? String(selection.formattedValue(key, values)) : "—")
    }

    // The dot's and the card's rectangles in the view's coordinates; a card
    // that would cover another card or dot gives way (the view decides) and
    // shows while its marker is hovered or dragged, above the others.
    readonly property rect dotBounds: Qt.rect(x, y, 14, 14)
    readonly property rect cardBounds: Qt.rect(x + card.x, y + card.y, card.width, card.height)
    // The card ends at most 4 px before the view's right edge, and so does
    // each of its lines: a card near the edge elides its label, status and
    // readings rather than cutting a value short.
    readonly property real cardRoom: schemeView ? schemeView.width - x - card.x - 4 : 276
    readonly property real lineRoom: Math.max(0, cardRoom - 18)
    readonly property bool cardYields: !!schemeView && typeof schemeView.markerCardCollides === "function"
                                       && schemeView.markerCardCollides(index) === true
    readonly property bool cardShown: !cardYields || markerMouseArea.containsMouse || dragging

    objectName: "pointMarker_" + nodeKey
    x: dragging ? dragX : projected.x - 7
    y: dragging ? dragY : projected.y - 7
    z: cardYields && cardShown ? 1 : 0
    width: 19 + card.width
    height: 14
    visible: !!schemeView && schemeView.markerVisible(ownerKey, projected, surfaceVisible)

    Rectangle {
        objectName: "markerDot"
        width: 14
        height: 14
        radius: 7
        color: marker.dotColor
        border.width: 2
        border.color: Theme.panelColor
    }

    Rectangle {
        id: card

        objectName: "markerCard"
        x: 19
        y: -7
        visible: marker.cardShown
        width: Math.max(0, Math.min(276, Math.max(labelText.implicitWidth, readings.implicitWidth) + 18,
                                    marker.cardRoom))
        height: 28 + (marker.channels.length > 0 || marker.statusText !== "" ? readings.implicitHeight + 4 : 0)
        radius: 6
        color: Qt.rgba(Theme.floatingSurfaceColor.r, Theme.floatingSurfaceColor.g, Theme.floatingSurfaceColor.b, 0.78)
        border.width: 1
        border.color: Theme.neutralStatusColor

        Text {
            id: labelText

            objectName: "markerLabel"
            x: 9
            width: Math.max(0, card.width - 18)
            height: 28
            text: marker.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.textColor
        }

        Column {
            id: readings

            objectName: "markerReadings"
            x: 9
            y: 28
            spacing: 5
            visible: marker.channels.length > 0 || marker.statusText !== ""

            Text {
                objectName: "markerStatus"
                width: Math.min(implicitWidth, marker.lineRoom)
                visible: marker.statusText !== ""
                text: marker.statusText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.scaled(11)
                color: Theme.secondaryTextColor
            }

            // The delegates read the marker and their channel by id; the
            // linter of Qt 6.4 counts that as unqualified.
            // qmllint disable unqualified
            Repeater {
                model: marker.channels

                delegate: Column {
                    id: channelColumn

                    required property var modelData
                    required property int index
                    readonly property var values: marker.channelValues(modelData)

                    objectName: "markerChannel" + index
                    spacing: 5

                    Text {
                        objectName: "channelName"
                        visible: marker.channels.length > 1
                        width: Math.min(implicitWidth, 258, marker.lineRoom)
                        text: String(channelColumn.modelData.name === undefined ? "" : channelColumn.modelData.name)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.scaled(11)
                        color: Theme.secondaryTextColor
                    }

                    Repeater {
                        model: marker.metrics

                        delegate: Row {
                            id: metricRow

                            required property string modelData

                            objectName: "metricRow_" + modelData
                            spacing: 5

                            Rectangle {
                                id: levelDot

                                objectName: "levelDot"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Theme.scaled(10)
                                height: width
                                radius: width / 2
                                color: marker.levelColor(metricRow.modelData,
                                                         marker.metricLevel(metricRow.modelData, channelColumn.values))
                            }

                            Text {
                                objectName: "metricText"
                                width: Math.max(0, Math.min(implicitWidth, 242,
                                                            marker.lineRoom - metricRow.spacing - levelDot.width))
                                text: marker.readingText(metricRow.modelData, channelColumn.values)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                                color: Theme.textColor
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    MouseArea {
        id: markerMouseArea

        objectName: "markerMouseArea"
        // The dot alone while the card gives way, so that the pointer
        // reaches the cards under it; the dot and the card while shown.
        x: card.visible ? 0 : -3
        y: card.visible ? -7 : -3
        width: card.visible ? marker.width : 20
        height: card.visible ? Math.max(21, card.height) : 20
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        cursorShape: Qt.PointingHandCursor

        function viewPoint(mouse) {
            return mapToItem(marker.schemeView, mouse.x, mouse.y)
        }

        onPressed: mouse => {
            marker.pressedButton = mouse.button
            if (mouse.button !== Qt.LeftButton)
                return
            const p = viewPoint(mouse)
            marker.pressPoint = Qt.point(p.x, p.y)
            marker.pressOffset = Qt.point(p.x - marker.x, p.y - marker.y)
            marker.dragX = marker.x
            marker.dragY = marker.y
            marker.movedDuringPress = false
        }

        onPositionChanged: mouse => {
            if (marker.schemeView.pointsLocked || !pressed || marker.pressedButton !== Qt.LeftButton)
                return
            const p = viewPoint(mouse)
            if (!marker.dragging) {
                if (Math.hypot(p.x - marker.pressPoint.x, p.y - marker.pressPoint.y) < 5)
                    return
                marker.dragging = true
                marker.movedDuringPress = true
                marker.schemeView.markerDragActive = true
            }
            marker.dragX = p.x - marker.pressOffset.x
            marker.dragY = p.y - marker.pressOffset.y
        }

        onReleased: mouse => {
            if (mouse.button === Qt.LeftButton && marker.movedDuringPress) {
                marker.schemeView.pinRouteNode(marker.nodeKey, marker.label, marker.ownerKey,
                                              marker.schemeView.pinnedPointNode(marker.nodeKey, marker.ownerKey),
                                              marker.dragX + 7, marker.dragY + 7)
                marker.dragging = false
                marker.schemeView.markerDragActive = false
            }
            marker.pressedButton = Qt.NoButton
        }

        onCanceled: {
            marker.dragging = false
            marker.schemeView.markerDragActive = false
            marker.pressedButton = Qt.NoButton
        }

        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                const p = viewPoint(mouse)
                marker.schemeView.openPointMenu(marker.nodeKey, marker.ownerKey, marker.label, Math.round(p.x),
                                               Math.round(p.y))
                return
            }
            if (marker.movedDuringPress)
                return
            const node = marker.schemeView.pinnedPointNode(marker.nodeKey, marker.ownerKey)
            if (node) {
                marker.schemeView.pointRequested(node)
                marker.schemeView.nodeOpenRequested(node)
            }
        }
    }
}
