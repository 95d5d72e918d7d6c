import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// One row of the records panel: start time and tag, file name, duration and
// channels, the warnings of a missing file or result, the comment and, for the
// current record, the scalar values of its result. A pure view: the panel binds
// every value; selection, drag and menu actions leave as signals and as calls
// on the analysis and drag-preview controllers handed in (each skipped when
// absent). The per-press flags are reset by each press, so a reused row
// carries nothing over to its next record.
ItemDelegate {
    id: control

    property string recordTime: "-"
    property string recordFileName: "-"
    property string measurementType: "-"
    property string resultTag: "-"
    property string pointName: ""
    property int recordDuration: 0
    property int channelCount: 0
    property string channelNames: ""
    property string recordComment: ""
    property bool recordAvailable: true
    property bool diagnosticResultAvailable: true
    property string diagnosticResultMessage: "Результат диагностики не загружен"
    property var scalarValues: []
    property var rawResult: null
    property var comparisonDragRecordsProvider: null
    property int clickModifiers: 0
    property var analysisController: null
    property var dragPreviewController: null
    property bool spectrumDragEnabled: rawResult !== null && rawResult !== undefined && recordAvailable
    property bool comparisonDragStarted: false
    property bool selectionClickSuppressed: false
    property int masterValuesCount: 0
    property bool selectedRecord: false
    property bool hasExceedance: false
    property color stateColor: Theme.neutralStatusColor

    readonly property var displayedScalarValues: filteredScalarValues()
    readonly property int detailsCount: selectedRecord ? displayedScalarValues.length : 0
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    // The window's overlay layer, where the drag item lives; null outside a window.
    readonly property Item overlayLayer: T.Overlay.overlay
    readonly property int scalarFontSize: applicationStyle.fontSizeCaption
    readonly property int scalarRowHeight: Math.max(24, scalarFontSize + Theme.scaled(10))
    readonly property color detailTextColor: selectedRecord ? Theme.textColor : Theme.secondaryTextColor
    readonly property string dragLabel: pointName + " · " + recordTime

    signal selectionPressed(int modifiers)
    signal spectrumRequested()
    signal signalRequested()
    signal jsonRequested()
    signal editRequested()
    signal refreshMetadataRequested()
    signal openFolderRequested()
    signal deleteRequested()

    width: ListView.view ? ListView.view.width : implicitWidth
    height: Math.max(76, Theme.scaled(76))
            + Math.max(18, Theme.scaled(18)) * ((recordComment !== "" ? 1 : 0) + (recordAvailable ? 0 : 1)
                                                + (diagnosticResultAvailable ? 0 : 1))
            + (detailsCount > 0 ? 8 + detailsCount * scalarRowHeight : 0)
    leftPadding: Theme.scaled(10)
    rightPadding: Theme.scaled(10)
    hoverEnabled: true
    font.family: Theme.fontFamily

    // A trailing "(unit)" of a scalar's name, without nested parentheses.
    readonly property var unitPattern: /\s*\(([^()]*)\)\s*$/

    function scalarName(item) {
        if (item === null || item === undefined)
            return "Значение"
        if (item.name !== undefined && item.name !== null && String(item.name) !== "")
            return String(item.name)
        if (item.key !== undefined && item.key !== null && String(item.key) !== "")
            return String(item.key)
        return "Значение"
    }

    function isPointLabelScalar(item) {
        const n = scalarName(item).trim().toLowerCase()
        return n === "метка точки" || n.endsWith("/ метка точки")
    }

    function filteredScalarValues() {
        const values = scalarValues
        if (!values || !values.length)
            return []
        const result = []
        for (let i = 0; i < values.length; ++i) {
            if (!isPointLabelScalar(values[i]))
                result.push(values[i])
        }
        return result
    }

    function scalarUnit(item) {
        if (item === null || item === undefined)
            return ""
        const unit = item.unit === undefined || item.unit === null ? "" : String(item.unit).trim()
        if (unit !== "")
            return unit
        const match = unitPattern.exec(scalarName(item))
        return match && match[1].trim() !== "" ? match[1].trim() : ""
    }

    function scalarDisplayName(item) {
        let name = scalarName(item)
        if (scalarUnit(item) !== "") {
            const match = unitPattern.exec(name)
            if (match)
                name = name.slice(0, match.index).trim()
        }
        const comment = item && item.comment !== undefined && item.comment !== null ? String(item.comment).trim() : ""
        return comment !== "" ? name + " – " + comment : name
    }

    function formatScalarValue(item) {
        if (item === null || item === undefined || item.value === undefined || item.value === null)
            return "-"
        const raw = item.name !== undefined && item.name !== null && String(item.name) !== "" ? item.name : item.key
        const name = raw === undefined || raw === null ? "" : String(raw).toLowerCase()
        if (name.indexOf("скз") >= 0 || name.indexOf("rms") >= 0) {
            const number = Number(item.value)
            if (isFinite(number))
                return number.toFixed(6)
        }
        return String(item.value)
    }

    function detailsText() {
        let text = "Длительность: " + recordDuration + " с · Каналов: " + channelCount
        if (channelNames !== "")
            text += " (" + channelNames + ")"
        if (measurementType !== "-")
            text += " · " + measurementType
        return text
    }

    function hasRecordsProvider() {
        return typeof comparisonDragRecordsProvider === "function"
    }

    function hidePreview() {
        if (dragPreviewController)
            dragPreviewController.hideDragPreview()
    }

    // The records a drag carries; an empty list without a provider.
    function dragRecords() {
        const provider = comparisonDragRecordsProvider
        const provided = typeof provider === "function" ? provider() : []
        return provided ? provided : []
    }

    background: Rectangle {
        objectName: "rowBackground"
        color: control.selectedRecord ? (Theme.dark ? Theme.selectionSurfaceColor : Theme.selectedColor)
             : control.hovered ? (Theme.dark ? Theme.controlHoverColor : Theme.selectedHoverColor)
             : "transparent"

        Rectangle {
            objectName: "selectionBar"
            visible: control.selectedRecord
            width: Theme.scaled(3)
            height: parent.height
            color: Theme.accentColor
        }

        Rectangle {
            objectName: "separator"
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.max(1, Theme.scaled(1))
            color: Theme.subtleBorderColor
        }
    }

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 2

        // Anchored, not laid out: a row the list reuses can change its tag
        // while it is hidden, which the layouts of Qt 6.4 then never take in
        // (the tag over the time, or past the row's edge). The time keeps its
        // whole width first, which tells records apart; the tag takes what is
        // left, elided, and goes when too little is left for a letter.
        Item {
            id: timeAndTag

            readonly property real gap: Theme.scaled(6)
            readonly property real tagRoom: Math.max(0, width - timeLabel.implicitWidth - gap)

            objectName: "timeAndTag"
            Layout.fillWidth: true
            implicitHeight: Math.max(timeLabel.implicitHeight, tagLabel.implicitHeight)

            Text {
                id: timeLabel
                objectName: "timeLabel"
                anchors.left: parent.left
                anchors.right: tagLabel.visible ? tagLabel.left : parent.right
                anchors.rightMargin: tagLabel.visible ? timeAndTag.gap : 0
                anchors.verticalCenter: parent.verticalCenter
                text: control.recordTime
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: control.applicationStyle.fontSizeBody
                font.weight: Font.DemiBold
                color: control.hasExceedance ? control.stateColor : Theme.textColor
            }

            Text {
                id: tagLabel
                objectName: "tagLabel"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, timeAndTag.tagRoom)
                visible: text !== "" && timeAndTag.tagRoom >= Math.min(implicitWidth, 2 * font.pixelSize)
                text: control.resultTag === "-" ? "" : control.resultTag
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: control.applicationStyle.fontSizeTiny
                color: control.detailTextColor
            }
        }

        Text {
            objectName: "fileLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: control.recordFileName
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideMiddle
            font.family: Theme.fontFamily
            font.pixelSize: control.applicationStyle.fontSizeCaption
            font.bold: control.hasExceedance
            color: control.hasExceedance ? control.stateColor
                 : control.recordAvailable ? Theme.mutedTextColor : Theme.errorColor
        }

        Text {
            objectName: "detailsLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: control.detailsText()
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: control.applicationStyle.fontSizeTiny
            color: control.detailTextColor
        }

        Text {
            objectName: "missingFileLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: !control.recordAvailable
            text: "Файл записи отсутствует, недоступен или повреждён"
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: control.applicationStyle.fontSizeTiny
            color: Theme.errorColor
        }

        Text {
            objectName: "missingResultLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: !control.diagnosticResultAvailable
            text: control.diagnosticResultMessage
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: control.applicationStyle.fontSizeTiny
            color: control.detailTextColor
        }

        Text {
            objectName: "commentLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: control.recordComment !== ""
            text: control.recordComment
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: control.applicationStyle.fontSizeTiny
            color: control.detailTextColor
        }

        Rectangle {
            objectName: "scalarSeparator"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            visible: control.detailsCount > 0
            color: Theme.controlBorderColor
        }

        // The scalar rows live in a column of their own: the layout of Qt 6.4
        // can lay out a row that its Repeater has just destroyed (a crash when
        // the selection moves and the row's height changes in the same step).
        Column {
            id: scalarColumn
            objectName: "scalarColumn"
            Layout.fillWidth: true
            visible: control.detailsCount > 0
            spacing: 2

            // The linter of Qt 6.4 does not see the row's id from the delegate.
            // qmllint disable unqualified
            Repeater {
                objectName: "scalarRows"
                model: control.selectedRecord ? control.displayedScalarValues : []

                RowLayout {
                    id: scalarRow
                    required property var modelData
                    width: scalarColumn.width
                    spacing: Theme.scaled(6)

                    Text {
                        objectName: "scalarName"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: control.scalarDisplayName(scalarRow.modelData)
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: control.scalarFontSize
                        color: Theme.textColor
                    }

                    Text {
                        objectName: "scalarValue"
                        readonly property string unit: control.scalarUnit(scalarRow.modelData)
                        text: control.formatScalarValue(scalarRow.modelData) + (unit !== "" ? " " + unit : "")
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        font.family: Theme.fontFamily
                        font.pixelSize: control.scalarFontSize
                        font.bold: true
                        color: Theme.textColor
                    }
                }
            }

            // qmllint enable unqualified
        }

        Item {
            Layout.fillHeight: true
        }
    }

    // qmllint enable deferred-property-id

    // The focus ring, inside the row (the list clips what lies around it),
    // while the row is the list's current row and the list holds the focus,
    // whether Tab, an arrow key or a click gave it. A row that stopped being
    // current keeps the list's focus until another one takes it, without
    // the ring.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: 1
        radius: control.applicationStyle.controlRadius
        color: "transparent"
        border.width: Theme.focusBorderWidth
        border.color: Theme.focusColor
        visible: control.activeFocus && (control.ListView.view === null || control.ListView.isCurrentItem)
    }

    MouseArea {
        id: recordDragArea
        objectName: "spectrumDragArea"

        z: 100
        anchors.fill: parent
        enabled: control.spectrumDragEnabled
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        preventStealing: false
        cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.ArrowCursor
        drag.target: dragProxy
        drag.axis: Drag.XAndYAxis
        drag.threshold: Qt.styleHints.startDragDistance // qmllint disable type
        drag.smoothed: false

        onPressed: mouse => {
            control.clickModifiers = mouse.modifiers
            selectionSuppressionTimer.stop()
            control.selectionClickSuppressed = false
            control.comparisonDragStarted = false
            control.selectionPressed(mouse.modifiers)
            const corner = control.mapToItem(dragProxy.parent, 0, 0)
            dragProxy.x = corner.x
            dragProxy.y = corner.y
            if (control.analysisController)
                control.analysisController.prepareComparisonDrag(control.rawResult, control.pointName)
        }
        onPositionChanged: mouse => {
            if (!drag.active)
                return
            const g = mapToGlobal(mouse.x, mouse.y)
            if (!control.comparisonDragStarted) {
                control.comparisonDragStarted = true
                control.selectionClickSuppressed = true
                const controller = control.analysisController
                if (controller) {
                    const records = control.dragRecords()
                    controller.pendingComparisonResults = records
                    if (control.hasRecordsProvider() && records.length === 0) {
                        controller.cancelComparisonDrag()
                        return
                    }
                    controller.beginComparisonDrag()
                }
                control.clickModifiers = 0
                if (control.dragPreviewController)
                    control.dragPreviewController.showDragPreview(control.dragLabel, g.x, g.y,
                                                                   Math.min(control.width, 360))
            } else if (control.dragPreviewController) {
                control.dragPreviewController.moveDragPreview(g.x, g.y)
            }
        }
        onReleased: mouse => {
            control.hidePreview()
            if (control.comparisonDragStarted && control.analysisController) {
                const g = mapToGlobal(mouse.x, mouse.y)
                control.analysisController.finishComparisonDragAt(g.x, g.y)
            }
            control.comparisonDragStarted = false
            if (control.selectionClickSuppressed)
                selectionSuppressionTimer.restart()
        }
        onClicked: {
            if (control.analysisController)
                control.analysisController.cancelComparisonDrag()
            if (!control.selectionClickSuppressed)
                control.clicked()
            control.clickModifiers = 0
        }
        onCanceled: {
            control.clickModifiers = 0
            control.hidePreview()
            control.comparisonDragStarted = false
            if (control.analysisController)
                control.analysisController.cancelComparisonDrag()
            if (control.selectionClickSuppressed)
                selectionSuppressionTimer.restart()
        }
    }

    MouseArea {
        id: recordContextArea
        objectName: "recordContextArea"

        z: 110
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        hoverEnabled: false
        preventStealing: true

        onClicked: mouse => {
            const layer = recordContextMenu.parent
            const g = mapToGlobal(mouse.x, mouse.y)
            const p = layer.mapFromGlobal(g.x, g.y)
            recordContextMenu.x = Math.round(p.x)
            recordContextMenu.y = Math.round(p.y)
            recordContextMenu.open()
        }
    }

    // The drag source towards the spectrum charts. Charts take the records
    // from the analysis controller; the MIME text is informative only.
    Item {
        id: dragProxy
        objectName: "spectrumDragProxy"

        parent: control.overlayLayer ? control.overlayLayer : control // qmllint disable type
        z: 1000000
        width: control.width
        height: 42
        visible: recordDragArea.drag.active
        Drag.active: recordDragArea.drag.active
        Drag.source: control
        Drag.keys: ["tremo-spectrum-record"]
        Drag.dragType: Drag.Internal
        Drag.mimeData: ({ "application/x-tremo-spectrum-record": control.pointName + "|" + control.recordTime })
        Drag.supportedActions: Qt.CopyAction
        Drag.proposedAction: Qt.CopyAction
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        Drag.onDragFinished: {
            dragProxy.x = 0
            dragProxy.y = 0
        }

        Rectangle {
            objectName: "dragLabelBox"
            anchors.fill: parent
            visible: !control.dragPreviewController
            radius: 6
            color: Theme.selectionSurfaceColor
            border.color: Theme.accentColor
            opacity: 0.94

            Text {
                anchors.fill: parent
                anchors.margins: 8
                text: control.dragLabel
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: control.applicationStyle.fontSizeBody
                color: Theme.textColor
            }
        }
    }

    Timer {
        id: selectionSuppressionTimer
        objectName: "selectionSuppressionTimer"
        interval: 700
        repeat: false
        onTriggered: control.selectionClickSuppressed = false
    }

    AppMenu {
        id: recordContextMenu
        objectName: "recordContextMenu"

        parent: control.overlayLayer ? control.overlayLayer : control // qmllint disable type
        // 210 wide, or as wide as its widest entry needs at a larger scale.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            implicitWidth: 210
            radius: control.applicationStyle.popupRadius
            color: Theme.panelColor
            border.width: 1
            border.color: Theme.subtleBorderColor
        }

        AppMenuItem {
            objectName: "spectrumItem"
            text: "Показать спектр"
            enabled: control.recordAvailable && control.diagnosticResultAvailable
            onTriggered: control.spectrumRequested()
        }
        AppMenuItem {
            objectName: "signalItem"
            text: "Показать сигнал"
            enabled: control.recordAvailable
            onTriggered: control.signalRequested()
        }
        AppMenuItem {
            objectName: "jsonItem"
            text: "JSON-обозреватель"
            enabled: control.rawResult !== null && control.rawResult !== undefined
            onTriggered: control.jsonRequested()
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "editItem"
            text: "Редактировать запись"
            onTriggered: control.editRequested()
        }
        AppMenuItem {
            objectName: "refreshItem"
            text: "Обновить из WAV/info"
            onTriggered: control.refreshMetadataRequested()
        }
        AppMenuItem {
            objectName: "openFolderItem"
            text: "Открыть папку записи"
            onTriggered: control.openFolderRequested()
        }
        AppMenuItem {
            objectName: "deleteItem"
            text: "Удалить запись"
            onTriggered: control.deleteRequested()
        }
    }
}
