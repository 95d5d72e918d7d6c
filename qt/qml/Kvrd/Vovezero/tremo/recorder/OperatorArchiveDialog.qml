import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
// The charts folder is the linter's own module, so it calls this import unused.
import "../charts" // qmllint disable unused-imports
import "../utils/Lists.js" as Lists

// The operator's archive of one measuring point: the recordings of the
// recorder's current point, newest first in steps of 250, one of them and one
// of its channels chosen, and that channel's stored signal as a time chart
// from an asynchronous preview of the WAV file. It loads and previews only
// while open. `openRecord` opens it on a record of a route point, or hands a
// record of another point on through `analysisRequested`. Sizes are fixed
// pixels.
AppDialog {
    id: dialog

    required property var controller
    property alias entries: loader.entries
    property alias selectedRecord: loader.selectedRecord
    property alias recordLimit: loader.recordLimit
    property alias wantedUuid: loader.wantedUuid
    property alias previewRequest: loader.previewRequest
    property alias previewPoints: loader.previewPoints
    property alias previewMetadata: loader.previewMetadata
    property alias errorText: loader.errorText
    readonly property alias previewLoader: loader
    readonly property string pointName: controller && controller.currentPoint && controller.currentPoint.name
                                        ? String(controller.currentPoint.name) : ""

    signal analysisRequested(var record)

    title: "Архив точки – " + (pointName.length > 0 ? pointName : "точка не выбрана")
    width: parent ? Math.min(1050, parent.width - 24) : 1050
    height: parent ? Math.min(740, parent.height - 24) : 740

    function cancelPreview() { loader.cancelPreview() }
    function loadPreview() { loader.loadPreview() }
    function selectRecord(record) { loader.selectRecord(record) }
    function reload() { loader.reload() }

    function openRecord(record) {
        if (!record || typeof record !== "object")
            return
        wantedUuid = loader.uuidOf(record)
        // The recorder's route is a list from C++, not a script array.
        const points = Lists.listOf(controller ? controller.routePoints : null) // qmllint disable type
        const pointUuid = record.pointUuid === undefined || record.pointUuid === null ? "" : String(record.pointUuid)
        for (let i = 0; i < points.length; ++i) {
            if (points[i] && String(points[i].uuid) === pointUuid) {
                if (controller.setCurrentIndex(i) !== true) {
                    wantedUuid = ""
                    return
                }
                open()
                return
            }
        }
        wantedUuid = ""
        analysisRequested(record)
    }

    OperatorPreviewLoader {
        id: loader
        controller: dialog.controller
        bridge: typeof kvrd === "undefined" ? null : kvrd // qmllint disable unqualified
        channelPicker: channelPicker
        live: dialog.opened
    }

    onOpened: {
        recordLimit = 250
        reload()
    }
    onClosed: loader.clearSelection()
    Component.onDestruction: loader.cancelPreview()

    Connections {
        target: dialog.controller
        ignoreUnknownSignals: true
        function onRouteChanged() {
            if (dialog.opened)
                dialog.reload()
        }
    }
    Connections {
        target: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        ignoreUnknownSignals: true
        function onProjectAboutToChange() { dialog.close() }
        function onRecordCollectionChanged() {
            if (dialog.opened)
                dialog.reload()
        }
    }
    Connections {
        target: loader.bridge
        ignoreUnknownSignals: true
        function onSignalPreviewReady(requestId, response, points) { loader.answer(requestId, response, points) }
    }

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 6

        ListView {
            id: recordList
            objectName: "recordList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(70, Math.min(200, 0.27 * dialog.height))
            clip: true
            spacing: 4
            model: dialog.entries
            ScrollBar.vertical: AppScrollBar {}

            // The list scrolls to the record that opening, a reload or a
            // click selects.
            Connections {
                target: loader
                function onSelectedRecordChanged() {
                    const uuid = loader.uuidOf(loader.selectedRecord)
                    const index = uuid.length > 0 ? dialog.entries.findIndex(entry => loader.uuidOf(entry) === uuid)
                                                  : -1
                    if (index >= 0)
                        recordList.positionViewAtIndex(index, ListView.Contain)
                }
            }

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
                height: 58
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
                        font.pixelSize: 16
                        color: loader.rowWarned(row.modelData) ? Theme.warningColor : Theme.textColor
                    }
                    Text {
                        objectName: "rowComment"
                        width: parent.width
                        text: row.modelData.comment ? String(row.modelData.comment) : "Без комментария"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        color: Theme.secondaryTextColor
                    }
                }
                onClicked: {
                    dialog.wantedUuid = ""
                    dialog.selectRecord(row.modelData)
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
                font.pixelSize: 16
                color: Theme.secondaryTextColor
            }
        }

        AppButton {
            objectName: "moreButton"
            Layout.fillWidth: true
            Layout.minimumHeight: 44
            visible: loader.moreAvailable
            text: "Показать ещё"
            font.pixelSize: 16
            onClicked: loader.loadMore()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                text: "Канал:"
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                color: Theme.textColor
            }
            AppComboBox {
                id: channelPicker
                objectName: "channelPicker"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.minimumHeight: 44
                touchMode: true
                font.pixelSize: 16
                model: loader.channelNames
                onActivated: dialog.loadPreview()
            }
        }

        Text {
            id: commentLine
            objectName: "commentLine"
            Layout.fillWidth: true
            readonly property string comment: dialog.selectedRecord.comment ? String(dialog.selectedRecord.comment)
                                                                         : ""
            visible: comment.length > 0
            text: comment
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 16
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
            readonly property string warning: dialog.selectedRecord.warning ? String(dialog.selectedRecord.warning)
                                                                         : ""
            visible: warning.length > 0
            text: warning
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: Theme.warningColor
        }

        Text {
            objectName: "errorLine"
            Layout.fillWidth: true
            visible: dialog.errorText.length > 0
            text: dialog.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: Theme.errorColor
        }

        SignalChart {
            objectName: "previewChart"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 60
            analysisController: null
            points: dialog.previewPoints
            title: "Сохранённый сигнал"
            xAxisTitle: "Время, с"
            yAxisTitle: loader.yAxisTitle
            emptyDataMessage: dialog.previewRequest.length > 0 ? "Загрузка записи…"
                                                               : "Выберите доступную запись и канал"
            helpButtonVisible: false
            markersEnabled: false
            harmonicMarkersEnabled: false
            showCursorRms: false
            preserveViewportOnPointsChanged: false
            fixedRenderedPointBudget: 2048
        }
    }

    // qmllint enable deferred-property-id

    footer: Item {
        implicitHeight: footerRow.implicitHeight + dialog.bottomPadding

        RowLayout {
            id: footerRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: dialog.leftPadding
            anchors.rightMargin: dialog.rightPadding

            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "backButton"
                Layout.minimumHeight: 44
                text: "К измерениям"
                onClicked: dialog.close()
            }
        }
    }
}
