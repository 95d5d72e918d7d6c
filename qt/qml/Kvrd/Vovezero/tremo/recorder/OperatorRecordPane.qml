import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
// The charts folder is the linter's own module, so it calls this import unused.
import "../charts" // qmllint disable unused-imports

// The operator's records page: the recordings of the recorder's current
// point, newest first in steps of 250, one of them and one of its channels
// chosen, and that channel's stored signal as a time chart from an
// asynchronous preview of the WAV file. It loads and previews only while
// `active`; touch sizes are fixed pixels.
Item {
    id: pane

    required property var controller
    property bool active: visible
    property bool ready: false
    readonly property string pointUuid: controller && controller.currentPoint && controller.currentPoint.uuid
                                        ? String(controller.currentPoint.uuid) : ""
    property alias entries: loader.entries
    property alias selectedRecord: loader.selectedRecord
    property alias recordLimit: loader.recordLimit
    property alias wantedUuid: loader.wantedUuid
    property alias previewRequest: loader.previewRequest
    property alias previewPoints: loader.previewPoints
    property alias previewMetadata: loader.previewMetadata
    property alias errorText: loader.errorText
    readonly property alias previewLoader: loader

    signal analysisRequested(var record)

    function cancelPreview() { loader.cancelPreview() }
    function loadPreview() { loader.loadPreview() }
    function selectRecord(record) { loader.selectRecord(record) }
    function reload() { loader.reload() }

    function bareUuid(text) {
        return String(text === undefined || text === null ? "" : text).replace(/[{}]/g, "")
    }

    OperatorPreviewLoader {
        id: loader
        controller: pane.controller
        bridge: typeof kvrd === "undefined" ? null : kvrd // qmllint disable unqualified
        channelPicker: channelPicker
        live: pane.active
    }

    Component.onCompleted: {
        ready = true
        if (active)
            reload()
    }
    Component.onDestruction: loader.cancelPreview()

    onActiveChanged: {
        // Set here, not only by the binding, so that the reload below already
        // sees the new state.
        loader.live = active
        if (!ready)
            return
        if (active) {
            recordLimit = 250
            reload()
        } else {
            loader.clearSelection()
        }
    }
    onPointUuidChanged: {
        if (!ready)
            return
        selectedRecord = {}
        wantedUuid = ""
        recordLimit = 250
        if (active)
            reload()
    }

    Connections {
        target: pane.controller
        ignoreUnknownSignals: true
        function onRouteChanged() {
            if (pane.ready && pane.active)
                pane.reload()
        }
    }
    Connections {
        target: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        ignoreUnknownSignals: true
        function onProjectAboutToChange() {
            loader.cancelPreview()
            pane.entries = []
            pane.selectedRecord = {}
            pane.previewPoints = []
        }
        function onRecordCollectionChanged(changedUuid) {
            if (!pane.ready || !pane.active || pane.bareUuid(changedUuid) !== pane.bareUuid(pane.pointUuid))
                return
            pane.selectedRecord = {}
            pane.reload()
        }
    }
    Connections {
        target: loader.bridge
        ignoreUnknownSignals: true
        function onSignalPreviewReady(requestId, response, points) { loader.answer(requestId, response, points) }
    }

    ScrollView {
        id: scroll
        objectName: "recordScroll"
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: scroll.availableWidth
            height: Math.max(implicitHeight, scroll.availableHeight)
            spacing: 6

            ListView {
                id: recordList
                objectName: "recordList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(70, Math.min(200, 0.27 * pane.height))
                clip: true
                spacing: 4
                model: pane.entries
                ScrollBar.vertical: AppScrollBar {}

                // The linter does not see the view's ids from the row component.
                // qmllint disable unqualified
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool selected: loader.uuidOf(row.modelData) === loader.selectedUuid
                                                     && loader.selectedUuid.length > 0
                    objectName: "recordRow" + index
                    width: ListView.view.width
                    implicitHeight: Math.max(64, contentItem.implicitHeight + topPadding + bottomPadding)
                    background: Rectangle {
                        objectName: "rowBackground"
                        radius: 6
                        color: row.selected ? Theme.selectedColor : Theme.controlColor
                    }
                    contentItem: Column {
                        spacing: 2
                        Text {
                            objectName: "rowTitle"
                            width: parent.width
                            text: loader.rowText(row.modelData)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: 18
                            color: loader.rowWarned(row.modelData) ? Theme.warningColor : Theme.textColor
                        }
                        Text {
                            objectName: "rowComment"
                            width: parent.width
                            text: row.modelData.comment ? String(row.modelData.comment) : "Без комментария"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            color: Theme.secondaryTextColor
                        }
                    }
                    onClicked: {
                        pane.wantedUuid = ""
                        pane.selectRecord(row.modelData)
                    }
                }
                // qmllint enable unqualified

                Text {
                    objectName: "emptyList"
                    anchors.fill: parent
                    visible: recordList.count === 0
                    text: "У выбранной точки пока нет записей"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    color: Theme.secondaryTextColor
                }
            }

            AppButton {
                objectName: "moreButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                visible: loader.moreAvailable
                text: "Показать ещё"
                font.pixelSize: 18
                onClicked: loader.loadMore()
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: "Канал:"
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    color: Theme.textColor
                }
                AppComboBox {
                    id: channelPicker
                    objectName: "channelPicker"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.minimumHeight: 48
                    touchMode: true
                    font.pixelSize: 18
                    model: loader.channelNames
                    onActivated: pane.loadPreview()
                }
            }

            Text {
                id: commentLine
                objectName: "commentLine"
                Layout.fillWidth: true
                readonly property string comment: pane.selectedRecord.comment ? String(pane.selectedRecord.comment)
                                                                             : ""
                visible: comment.length > 0
                text: comment
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 18
                color: Theme.textColor
                HoverHandler { id: commentHover }
                AppToolTip {
                    objectName: "commentToolTip"
                    target: commentLine
                    active: commentHover.hovered && commentLine.truncated
                    text: commentLine.comment
                }
            }

            Text {
                objectName: "warningLine"
                Layout.fillWidth: true
                readonly property string warning: pane.selectedRecord.warning ? String(pane.selectedRecord.warning)
                                                                             : ""
                visible: warning.length > 0
                text: warning
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 16
                color: Theme.warningColor
            }

            Text {
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: pane.errorText.length > 0
                text: pane.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 16
                color: Theme.errorColor
            }

            SignalChart {
                id: chart
                objectName: "previewChart"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
                Layout.preferredHeight: 180
                analysisController: null
                points: pane.previewPoints
                title: "Сохранённый сигнал"
                xAxisTitle: "Время, с"
                yAxisTitle: loader.yAxisTitle
                emptyDataMessage: pane.previewRequest.length > 0 ? "Загрузка записи…"
                                                                 : "Выберите доступную запись и канал"
                helpButtonVisible: false
                markersEnabled: false
                harmonicMarkersEnabled: false
                showCursorRms: false
                preserveViewportOnPointsChanged: false
                fixedRenderedPointBudget: 2048
            }
        }
    }
}
