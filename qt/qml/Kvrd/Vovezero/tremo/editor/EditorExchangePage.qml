import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// Page "Обмен с устройством" of the project editor, two panels in a workspace:
// "Передать маршрут" writes the route of one mobile device into the recorder's
// folder or a CSV file; "Получить данные" scans a recorder's folder and imports
// its new recordings. The state and the service calls are the window's; the
// page reads `exchangeBusy` for every guard.
CustomizableWorkspace {
    id: page

    // The editor window whose state and functions the page uses.
    property var editorWindow: null
    readonly property var editor: editorWindow ? editorWindow.editor : null
    readonly property bool busy: editorWindow ? editorWindow.exchangeImportBusy : false
    readonly property bool deleteImported: deleteImportedFromDevice.checked
    readonly property string routeName: exchangeRouteName.text
    readonly property var importData: editorWindow && editorWindow.exchangeImportData ? editorWindow.exchangeImportData
                                                                                      : ({})
    readonly property var importFiles: importData.files ? Array.from(importData.files) : []
    readonly property int newRecords: Number(importData.count || 0)
    readonly property int chosenCount: editorWindow ? editorWindow.exchangeSelectedPointUuids.length : 0
    readonly property int routeCount: editorWindow ? editorWindow.exchangeRoutePoints.length : 0
    readonly property bool noMobileDevices: !editorWindow || editorWindow.mobileDevices.length === 0

    readonly property alias exportFolderDialog: exchangeExportFolderDialog
    readonly property alias importFolderDialog: exchangeImportFolderDialog
    readonly property alias csvDialog: exchangeCsvDialog
    // The least width of a folder chooser beside its two buttons.
    readonly property real chooserLeastWidth: Theme.scaled(140)

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // Choosers follow the window's state; a new model resets a chooser's
    // index, so each is set again from the state.
    function syncChoosers() {
        if (!editorWindow)
            return
        exchangeMobileDevice.currentIndex = editorWindow.exchangeDeviceIndex
        exportTarget.currentIndex = editorWindow.exchangeTargetIndex(exportTarget.model, editorWindow.exchangeExportRoot)
        importTarget.currentIndex = editorWindow.exchangeTargetIndex(importTarget.model, editorWindow.exchangeImportRoot)
    }

    // The accept handlers of the three dialogs, with the chosen URL.
    function acceptExportFolder(folder) {
        editorWindow.exchangeExportRoot = folder
    }

    function acceptImportFolder(folder) {
        editorWindow.exchangeImportRoot = folder
        editorWindow.scanExchangeRecords()
    }

    function acceptCsvFile(file) {
        editorWindow.exportExchangeRoute(file, false)
    }

    function openCsvDialog() {
        exchangeCsvDialog.selectedFile = String(exchangeCsvDialog.currentFolder).replace(/\/$/, "") + "/"
                                         + encodeURIComponent(editorWindow.defaultRouteName())
        exchangeCsvDialog.open()
    }

    objectName: "deviceExchangeWorkspace"
    settingsKey: "ProjectEditor/DeviceExchange"
    panelTitles: ["Передать маршрут", "Получить данные"]
    panelMinimumWidths: [430, 430]
    panelMinimumHeights: [460, 460]
    panelOwnsScrolling: [true, true]

    Component.onCompleted: syncChoosers()

    Binding {
        target: page.editorWindow
        property: "exchangeRouteName"
        value: exchangeRouteName.text
        when: page.editorWindow !== null
    }

    Binding {
        target: page.editorWindow
        property: "exchangeDeleteImported"
        value: deleteImportedFromDevice.checked
        when: page.editorWindow !== null
    }

    Connections {
        target: page.editorWindow

        function onExchangeDeviceIndexChanged() {
            page.syncChoosers()
        }
        function onExchangeExportRootChanged() {
            page.syncChoosers()
        }
        function onExchangeImportRootChanged() {
            page.syncChoosers()
        }
    }

    // ---- panel "Передать маршрут"

    // Each panel scrolls its own content, so that its actions stand below it,
    // in view however far the content is scrolled. The content is at least as
    // high as the view, so where there is room the list takes the free height
    // and the actions close the panel.
    WorkspaceScrollPanel {
        id: exportScroll
        objectName: "exchangeExportScroll"
        // Fixed, so that outside its panel (before the workspace places it)
        // the view's size does not follow its content, which follows the view.
        implicitWidth: 430
        implicitHeight: 460
        leftPadding: 16
        topPadding: 16
        // The horizontal bar's room already parts the actions from the content.
        footerSpacing: 0

        ColumnLayout {
            objectName: "exchangeExportPanel"
            width: parent.width
            height: Math.max(implicitHeight, exportScroll.availableHeight)
            spacing: 10

            AppLabel {
                text: "Мобильное устройство"
            }
            AppComboBox {
                id: exchangeMobileDevice
                objectName: "exchangeMobileDevice"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                model: page.editorWindow ? page.editorWindow.mobileDevices : []
                textRole: "alias"
                valueRole: "uuid"
                onModelChanged: page.syncChoosers()
                onActivated: index => {
                    page.editorWindow.exchangeDeviceIndex = index
                    page.editorWindow.refreshExchangeRoute()
                }
            }
            AppLabel {
                objectName: "noMobileDevicesText"
                Layout.fillWidth: true
                visible: page.noMobileDevices
                text: "В проекте нет мобильных устройств."
                color: Theme.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            WrappingRow {
                id: routeCountRow
                objectName: "exchangeRouteCountRow"
                leadWidth: routeCount.implicitWidth
                buttonsWidth: selectAll.implicitWidth + columnSpacing + selectNone.implicitWidth

                AppLabel {
                    id: routeCount
                    objectName: "exchangeRouteCount"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.columnSpan: routeCountRow.oneLine ? 1 : 3
                    Layout.fillWidth: true
                    text: "Точки маршрута: " + page.chosenCount + " из " + page.routeCount
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                AppButton {
                    id: selectAll
                    objectName: "exchangeSelectAll"
                    Layout.row: routeCountRow.oneLine ? 0 : 1
                    Layout.column: routeCountRow.oneLine ? 1 : 0
                    Layout.minimumWidth: implicitWidth
                    text: "Выбрать все"
                    enabled: page.routeCount > 0
                    onClicked: page.editorWindow.selectAllExchangePoints(true)
                }
                AppButton {
                    id: selectNone
                    objectName: "exchangeSelectNone"
                    Layout.row: routeCountRow.oneLine ? 0 : 1
                    Layout.column: routeCountRow.oneLine ? 2 : 1
                    Layout.minimumWidth: implicitWidth
                    text: "Снять выбор"
                    enabled: page.chosenCount > 0
                    onClicked: page.editorWindow.selectAllExchangePoints(false)
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 150
                color: Theme.panelColor
                border.color: Theme.borderColor
                border.width: Theme.borderWidth
                radius: 4

                ListView {
                    id: exchangeRouteList
                    objectName: "exchangeRouteList"
                    anchors.fill: parent
                    anchors.margins: Theme.borderWidth
                    clip: true
                    model: page.editorWindow ? page.editorWindow.exchangeRoutePoints : []
                    ScrollBar.vertical: AppScrollBar {}

                    // The linter of Qt 6.4 does not see the page's ids from the delegate.
                    // qmllint disable unqualified
                    delegate: Rectangle {
                        id: routeRow

                        required property int index
                        required property var modelData

                        objectName: "exchangeRouteRow" + index
                        width: ListView.view.width - page.editorWindow.scrollContentRightInset
                        height: routeRowLayout.implicitHeight + 8
                        color: index % 2 === 1 ? Theme.panelAlternativeColor : "transparent"

                        RowLayout {
                            id: routeRowLayout
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 10
                            spacing: 6

                            AppCheckBox {
                                objectName: "exchangeRouteCheck"
                                checked: page.editorWindow.exchangePointSelected(routeRow.modelData.uuid)
                                onToggled: page.editorWindow.setExchangePointSelected(routeRow.modelData.uuid, checked)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Text {
                                    objectName: "exchangeRouteLabel"
                                    Layout.fillWidth: true
                                    text: page.textOf(routeRow.modelData.label)
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.textColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                                }
                                Text {
                                    objectName: "exchangeRoutePath"
                                    Layout.fillWidth: true
                                    text: page.textOf(routeRow.modelData.path)
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.secondaryTextColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                                }
                            }
                            Text {
                                objectName: "exchangeRouteOrder"
                                text: page.textOf(routeRow.modelData.order)
                                textFormat: Text.PlainText
                                color: Theme.secondaryTextColor
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                            }
                        }
                    }
                    // qmllint enable unqualified
                }

                Text {
                    objectName: "exchangeRouteEmpty"
                    anchors.centerIn: parent
                    width: parent.width - 24
                    visible: exchangeRouteList.count === 0
                    text: page.noMobileDevices ? "Нет мобильного устройства" : "В активных маршрутах нет точек этого устройства"
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.secondaryTextColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                }
            }

            AppLabel {
                text: "Папка устройства"
            }
            WrappingRow {
                id: exportTargetRow
                objectName: "exchangeExportTargetRow"
                leadWidth: page.chooserLeastWidth
                buttonsWidth: exportFolderButton.implicitWidth + columnSpacing + refreshTargetsButton.implicitWidth

                AppComboBox {
                    id: exportTarget
                    objectName: "exchangeExportTarget"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.columnSpan: exportTargetRow.oneLine ? 1 : 3
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    model: page.editorWindow ? page.editorWindow.exchangeTargetOptions(page.editorWindow.exchangeExportRoot)
                                             : []
                    textRole: "label"
                    displayText: currentIndex < 0 ? "Выберите папку устройства" : currentText
                    onModelChanged: page.syncChoosers()
                    onActivated: index => page.editorWindow.exchangeExportRoot = model[index].url
                }
                AppButton {
                    id: exportFolderButton
                    objectName: "exchangeExportFolderButton"
                    Layout.row: exportTargetRow.oneLine ? 0 : 1
                    Layout.column: exportTargetRow.oneLine ? 1 : 0
                    Layout.minimumWidth: implicitWidth
                    text: "Выбрать папку…"
                    onClicked: exchangeExportFolderDialog.open()
                }
                AppButton {
                    id: refreshTargetsButton
                    objectName: "exchangeRefreshTargets"
                    Layout.row: exportTargetRow.oneLine ? 0 : 1
                    Layout.column: exportTargetRow.oneLine ? 2 : 1
                    Layout.minimumWidth: implicitWidth
                    text: "Обновить"
                    onClicked: page.editorWindow.refreshExchangeTargets()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                AppLabel {
                    text: "Имя маршрута"
                }
                AppTextField {
                    id: exchangeRouteName
                    objectName: "exchangeRouteName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: page.editorWindow ? page.editorWindow.defaultRouteName() : ""
                }
            }
        }

        // Right-aligned on one line; where the line cannot hold both
        // buttons, one above the other at the right.
        footer: GridLayout {
            id: exportActions
            objectName: "exchangeExportActions"
            readonly property bool oneLine: exchangeCsvButton.implicitWidth + columnSpacing
                                            + exchangeToDeviceButton.implicitWidth <= width
            columns: 3
            columnSpacing: 8
            rowSpacing: 8

            Item {
                Layout.row: 0
                Layout.column: 0
                Layout.fillWidth: true
            }
            AppButton {
                id: exchangeCsvButton
                objectName: "exchangeCsvButton"
                Layout.row: 0
                Layout.column: exportActions.oneLine ? 1 : 2
                Layout.alignment: Qt.AlignRight
                Layout.minimumWidth: implicitWidth
                text: "Экспорт CSV…"
                enabled: page.chosenCount > 0
                onClicked: page.openCsvDialog()
            }
            AppButton {
                id: exchangeToDeviceButton
                objectName: "exchangeToDeviceButton"
                Layout.row: exportActions.oneLine ? 0 : 1
                Layout.column: 2
                Layout.alignment: Qt.AlignRight
                Layout.minimumWidth: implicitWidth
                text: "Передать на устройство"
                accentButton: true
                enabled: page.chosenCount > 0 && String(page.editorWindow.exchangeExportRoot) !== ""
                onClicked: page.editorWindow.exportExchangeRoute(page.editorWindow.exchangeExportRoot, true)
            }
        }
    }

    // ---- panel "Получить данные"

    WorkspaceScrollPanel {
        id: importScroll
        objectName: "exchangeImportScroll"
        implicitWidth: 430
        implicitHeight: 460
        leftPadding: 16
        topPadding: 16
        footerSpacing: 0

        ColumnLayout {
            objectName: "exchangeImportPanel"
            width: parent.width
            height: Math.max(implicitHeight, importScroll.availableHeight)
            spacing: 10

            AppLabel {
                Layout.fillWidth: true
                text: "Устройство или папка с данными"
                wrapMode: Text.WordWrap
            }
            WrappingRow {
                id: importTargetRow
                objectName: "exchangeImportTargetRow"
                enabled: !page.busy
                leadWidth: page.chooserLeastWidth
                buttonsWidth: importFolderButton.implicitWidth + columnSpacing + scanButton.implicitWidth

                AppComboBox {
                    id: importTarget
                    objectName: "exchangeImportTarget"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.columnSpan: importTargetRow.oneLine ? 1 : 3
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    model: page.editorWindow ? page.editorWindow.exchangeTargetOptions(page.editorWindow.exchangeImportRoot)
                                             : []
                    textRole: "label"
                    displayText: currentIndex < 0 ? "Выберите папку устройства" : currentText
                    onModelChanged: page.syncChoosers()
                    onActivated: index => {
                        page.editorWindow.exchangeImportRoot = model[index].url
                        page.editorWindow.scanExchangeRecords()
                    }
                }
                AppButton {
                    id: importFolderButton
                    objectName: "exchangeImportFolderButton"
                    Layout.row: importTargetRow.oneLine ? 0 : 1
                    Layout.column: importTargetRow.oneLine ? 1 : 0
                    Layout.minimumWidth: implicitWidth
                    text: "Выбрать папку…"
                    onClicked: exchangeImportFolderDialog.open()
                }
                AppButton {
                    id: scanButton
                    objectName: "exchangeScanButton"
                    Layout.row: importTargetRow.oneLine ? 0 : 1
                    Layout.column: importTargetRow.oneLine ? 2 : 1
                    Layout.minimumWidth: implicitWidth
                    text: "Сканировать"
                    onClicked: page.editorWindow.scanExchangeRecords()
                }
            }

            Rectangle {
                objectName: "exchangeSummary"
                Layout.fillWidth: true
                Layout.preferredHeight: 58
                color: Theme.panelAlternativeColor
                border.color: Theme.borderColor
                border.width: Theme.borderWidth
                radius: 4

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 10

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        AppLabel {
                            objectName: "exchangeNewCount"
                            text: "Новых записей: " + page.newRecords
                            font.weight: Font.DemiBold
                        }
                        AppLabel {
                            objectName: "exchangeOldCount"
                            Layout.fillWidth: true
                            text: "Уже импортировано: " + Number(page.importData.duplicates || 0)
                                  + " · без файла info: " + Number(page.importData.missingInfo || 0)
                            color: Theme.secondaryTextColor
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                            elide: Text.ElideRight
                        }
                    }
                    AppLabel {
                        objectName: "exchangeTargetModel"
                        text: page.importData.target ? page.textOf(page.importData.target.model) : ""
                        color: Theme.secondaryTextColor
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 180
                color: Theme.panelColor
                border.color: Theme.borderColor
                border.width: Theme.borderWidth
                radius: 4

                ListView {
                    id: exchangeRecordList
                    objectName: "exchangeRecordList"
                    anchors.fill: parent
                    anchors.margins: Theme.borderWidth
                    clip: true
                    model: page.importFiles
                    ScrollBar.vertical: AppScrollBar {}

                    // The linter of Qt 6.4 does not see the page's ids from the delegate.
                    // qmllint disable unqualified
                    delegate: Rectangle {
                        id: recordRow

                        required property int index
                        required property var modelData

                        objectName: "exchangeRecordRow" + index
                        width: ListView.view.width - page.editorWindow.scrollContentRightInset
                        height: recordColumn.implicitHeight + 10
                        color: index % 2 === 1 ? Theme.panelAlternativeColor : "transparent"

                        ColumnLayout {
                            id: recordColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            spacing: 2

                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    objectName: "exchangeRecordPoint"
                                    Layout.fillWidth: true
                                    text: page.textOf(recordRow.modelData.pointLabel)
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.textColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "exchangeRecordSize"
                                    text: page.editorWindow.formatFileSize(recordRow.modelData.size)
                                    textFormat: Text.PlainText
                                    color: Theme.secondaryTextColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                                }
                            }
                            Text {
                                objectName: "exchangeRecordFile"
                                Layout.fillWidth: true
                                text: page.textOf(recordRow.modelData.fileName)
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                color: Theme.secondaryTextColor
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                            }
                        }
                    }
                    // qmllint enable unqualified
                }

                EmptyState {
                    objectName: "exchangeRecordEmpty"
                    anchors.fill: parent
                    visible: exchangeRecordList.count === 0
                    title: page.busy ? "Чтение устройства…"
                                     : (String(page.editorWindow ? page.editorWindow.exchangeImportRoot : "") === ""
                                        ? "Выберите папку устройства" : "Новых записей не найдено")
                    detail: page.busy ? "Поиск выполняется в фоне. Дождитесь завершения или нажмите «Отменить»."
                                      : "Подключите устройство и выберите его папку. Записи должны находиться в "
                                        + "records/<UUID точки> и иметь сопутствующий файл .info. Уже полученные "
                                        + "записи пропускаются."
                }
            }

            AppCheckBox {
                id: deleteImportedFromDevice
                objectName: "deleteImportedFromDevice"
                Layout.fillWidth: true
                text: "Удалить успешно импортированные файлы с устройства"
                wrapText: true
                enabled: !page.busy
            }
        }

        // The job's progress and the actions, in view below the content.
        footer: ColumnLayout {
            objectName: "exchangeImportActions"
            spacing: 10

            ColumnLayout {
                objectName: "exchangeProgress"
                Layout.fillWidth: true
                visible: page.busy
                spacing: 4

                AppProgressBar {
                    objectName: "exchangeProgressBar"
                    Layout.fillWidth: true
                    Accessible.name: "Получение записей с устройства"
                    indeterminate: !page.editor || Number(page.editor.exchangeTotal) === 0
                    value: page.editor ? Number(page.editor.exchangeProgress) : 0
                }
                Text {
                    objectName: "exchangeStatusText"
                    Layout.fillWidth: true
                    text: page.editor ? page.textOf(page.editor.exchangeStatus) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                AppButton {
                    objectName: "exchangeCancelButton"
                    Layout.minimumWidth: implicitWidth
                    text: "Отменить"
                    visible: page.busy
                    onClicked: page.editor.cancelDeviceExchange()
                }
                Item {
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "exchangeReceiveButton"
                    Layout.minimumWidth: implicitWidth
                    text: page.busy ? "Получение…" : "Получить данные"
                    accentButton: true
                    enabled: !page.busy && page.newRecords > 0
                    onClicked: page.editorWindow.receiveExchangeData()
                }
            }
        }
    }

    // ---- dialogs

    AppFolderDialog {
        id: exchangeExportFolderDialog
        objectName: "exchangeExportFolderDialog"
        title: "Выберите корневую папку устройства"
        onAccepted: page.acceptExportFolder(selectedFolder)
    }

    AppFolderDialog {
        id: exchangeImportFolderDialog
        objectName: "exchangeImportFolderDialog"
        title: "Выберите корневую папку устройства"
        onAccepted: page.acceptImportFolder(selectedFolder)
    }

    AppFileDialog {
        id: exchangeCsvDialog
        objectName: "exchangeCsvDialog"
        title: "Экспорт маршрута"
        fileMode: FileDialog.SaveFile
        nameFilters: ["CSV (*.csv)"]
        defaultSuffix: "csv"
        onChosen: file => page.acceptCsvFile(file)
    }
}
