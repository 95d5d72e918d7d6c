import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
// The style folder's controls and Theme and the row delegates; the linter of
// Qt 6.4 calls these imports unused, but this folder needs them at run time.
import "../style"
import "../delegates"

// The records panel of the selected measuring point: title bar, records
// toolbar, optional period and tag toolbar, the record rows with keyboard and
// Shift-range selection, an empty-state cover and a status line. The list, the
// selection and the status belong to the records controller; the panel adds
// the drag preview window for records dragged onto charts and the record
// operations (edit, import a WAV file or a folder, refresh, open the folder,
// delete), each a call on the session ending in a status line or the error
// dialog. File and folder choices reach the session unchanged: the panel
// builds no path. Error dialogs that follow a closing dialog open on the next
// event-loop turn, so two modal dialogs never overlap. Comments, names and
// error texts are plain text.
Rectangle {
    id: view

    readonly property real headerBottom: titleBar.visible ? panelColumn.y + titleBar.y + titleBar.height : 0
    property var recordsController: null
    property var recordsModel: null
    property var analysisController: null
    property var masterValues: []
    property bool showPeriodToolbar: false
    property bool titleBarVisible: true
    property bool dragToDetachEnabled: false
    property bool locked: false
    property bool lockButtonVisible: false
    property bool closeButtonVisible: false
    property var editedRecordReference: null
    property var editedRecordMetadata: ({})
    property var deletedRecordReference: null
    property bool deletedRecordIsLocal: true
    property string recordOperationError: ""
    property var importRecordMetadata: ({})
    property url importFileUrl
    property url importFolderUrl
    // The session of the record operations: the program's `projectSession`.
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property bool hasController: recordsController !== null && recordsController !== undefined
    readonly property string importFolderText: localPath(importFolderUrl)
    readonly property alias recordEditChannelsModel: editChannelsModel
    readonly property alias importChannelsModel: importChannels

    signal recordSpectrumRequested(var record)
    signal recordSignalRequested(var record)
    signal recordJsonRequested(var record)
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal lockToggled(bool locked)
    signal maximizeRequested()
    signal closeRequested()

    color: Theme.panelColor
    border.width: Theme.borderWidth
    border.color: Theme.neutralStatusColor
    radius: 8
    implicitWidth: Theme.scaled(360)
    implicitHeight: Theme.scaled(520)

    // ---- helpers

    function textOf(value, fallback) {
        return value === undefined || value === null ? fallback : String(value)
    }

    function countOf(value) {
        const number = Number(value)
        return isFinite(number) ? number : 0
    }

    function numericValue(text, fallback) {
        const trimmed = textOf(text, "").trim().replace(",", ".")
        if (trimmed === "")
            return fallback
        const number = Number(trimmed)
        return isFinite(number) ? number : fallback
    }

    function currentPointUuid() {
        const node = hasController ? recordsController.currentNode : null
        if (!node || node.uuid === undefined || node.uuid === null)
            return ""
        return String(node.uuid).replace(/[{}]/g, "")
    }

    // A local URL as the main window shows a folder: "file://" removed so the
    // leading "/" stays, escapes decoded, the raw text on a malformed escape.
    function localPath(url) {
        const text = String(url)
        if (!text.startsWith("file://"))
            return text
        try {
            return decodeURIComponent(text.substring("file://".length))
        } catch (error) {
            return text.substring("file://".length)
        }
    }

    function fillChannels(targetModel, channels) {
        targetModel.clear()
        const list = channels && channels.length !== undefined ? channels : []
        for (let i = 0; i < list.length; ++i) {
            const channel = list[i] ? list[i] : {}
            const port = Number(channel.portNumber)
            const scale = Number(channel.scaleFactor)
            const name = textOf(channel.name, "")
            targetModel.append({
                portNumber: channel.portNumber === undefined || channel.portNumber === null || !isFinite(port)
                            ? i : port,
                name: name !== "" ? name : "Канал " + (i + 1),
                units: textOf(channel.units, ""),
                scaleFactor: channel.scaleFactor === undefined || channel.scaleFactor === null || !isFinite(scale)
                             ? 1 : scale
            })
        }
    }

    function channelsArray(sourceModel) {
        const rows = []
        for (let i = 0; i < sourceModel.count; ++i) {
            const row = sourceModel.get(i)
            rows.push({ portNumber: Number(row.portNumber), name: String(row.name), units: String(row.units),
                        scaleFactor: Number(row.scaleFactor) })
        }
        return rows
    }

    function showError(text) {
        recordOperationError = text
        errorDialog.open()
    }

    function failureText(reply, fallback) {
        const text = reply && reply.error !== undefined && reply.error !== null ? String(reply.error) : ""
        return text !== "" ? text : fallback
    }

    function showOperationResult(result, successText) {
        if (!result || result.success !== true) {
            showError(failureText(result, "Операция с записями не выполнена"))
            return false
        }
        if (hasController) {
            let text = successText
            const count = countOf(result.count)
            const recovered = countOf(result.recovered)
            const duplicates = countOf(result.duplicates)
            const failed = countOf(result.failed)
            if (count > 0)
                text += " · " + count + " шт."
            if (recovered > 0)
                text += " · восстановлено: " + recovered
            if (duplicates > 0)
                text += " · пропущено повторов: " + duplicates
            if (failed > 0)
                text += " · ошибок: " + failed
            recordsController.statusMessage = text
        }
        return true
    }

    function rawResultAt(index) {
        return hasController ? recordsController.rawResultAt(index) : null
    }

    // What rawResultAt(index) answers for a row, from the row's own values:
    // its source index into the controller's results, else its own raw
    // result. The row binding must not read the model row through get(),
    // which notifies the row's own model object and so re-enters the binding
    // while the list is refilled.
    function rowRawResult(position, ownRaw) {
        if (!hasController)
            return null
        const results = recordsController.rawResults
        if (typeof position === "number" && isFinite(position) && results) {
            const at = Math.floor(position)
            if (at >= 0 && at < results.length)
                return results[at]
        }
        return ownRaw === undefined || ownRaw === null ? null : ownRaw
    }

    function recordAt(index) {
        return hasController ? recordsController.recordAt(index) : null
    }

    // ---- selection

    function selectPressed(index, modifiers) {
        if (!hasController || !(modifiers & Qt.ShiftModifier))
            return
        recordsList.forceActiveFocus()
        recordsController.selectWithModifiers(index, modifiers)
    }

    function selectClicked(index, modifiers) {
        recordsList.forceActiveFocus()
        if (hasController)
            recordsController.selectWithModifiers(index, modifiers)
    }

    function navigate(direction, modifiers) {
        if (!hasController || recordsList.count <= 0)
            return false
        const cursor = recordsController.selectionCursor >= 0 ? recordsController.selectionCursor
                                                                : recordsController.selectedIndex
        const target = Math.max(0, Math.min(recordsList.count - 1, cursor + direction))
        if (!recordsController.selectWithModifiers(target, modifiers))
            return false
        if (recordsController.selectionCursor >= 0)
            recordsList.positionViewAtIndex(recordsController.selectionCursor, ListView.Contain)
        return true
    }

    // A load empties the list and fills it again, which takes the view back
    // near its top; the selected record, often the one kept by a reload, is
    // brought back into view.
    function revealSelection() {
        if (!hasController)
            return
        const index = recordsController.selectedIndex
        if (index >= 0 && index < recordsList.count)
            recordsList.positionViewAtIndex(index, ListView.Contain)
    }

    Connections {
        target: view.recordsController
        ignoreUnknownSignals: true
        function onLoaded() { Qt.callLater(view.revealSelection) } // qmllint disable type
    }

    // ---- drag preview

    function showDragPreview(text, globalX, globalY, previewWidth) {
        dragPreviewText.text = textOf(text, "")
        const wanted = Number(previewWidth)
        dragPreview.width = Math.max(220, wanted > 0 && isFinite(wanted) ? wanted : 320)
        moveDragPreview(globalX, globalY)
        dragPreview.transientParent = null
        dragPreview.show()
        dragPreview.raise()
    }

    function moveDragPreview(globalX, globalY) {
        dragPreview.x = Math.round(globalX + 14)
        dragPreview.y = Math.round(globalY + 14)
    }

    function hideDragPreview() {
        dragPreview.hide()
    }

    function dragRecordsOf(index) {
        return hasController ? recordsController.dragRecords(index) : []
    }

    function providerFor(index) {
        return () => view.dragRecordsOf(index)
    }

    // ---- row and toolbar commands

    function requestRecord(index, kind) {
        const record = recordAt(index)
        if (!record)
            return
        if (kind === "spectrum")
            recordSpectrumRequested(record)
        else if (kind === "signal")
            recordSignalRequested(record)
        else
            recordJsonRequested(record)
    }

    function openRecordFolder(index) {
        const raw = rawResultAt(index)
        if (!raw || !session || session.showRecordDirectory(raw) !== true)
            showError("Не удалось открыть папку записи")
    }

    function refreshRecord(index) {
        const raw = rawResultAt(index)
        return showOperationResult(raw && session ? session.refreshRecordMetadata(raw) : null,
                                   "Сведения записи обновлены")
    }

    function refreshPoint() {
        return showOperationResult(session ? session.refreshPointRecords(currentPointUuid()) : null,
                                   "Список записей обновлён")
    }

    function showSelectedJson() {
        if (hasController)
            requestRecord(recordsController.selectedIndex, "json")
    }

    // ---- editing

    function editRecord(index) {
        const raw = rawResultAt(index)
        if (!raw)
            return
        const meta = session ? session.recordMetadata(raw) : null
        if (!meta || meta.success !== true) {
            showError(failureText(meta, "Не удалось открыть запись"))
            return
        }
        editedRecordReference = raw
        editedRecordMetadata = meta
        fillChannels(editChannelsModel, meta.channels)
        editComment.text = textOf(meta.comment, "")
        editUseForDiagn.checked = meta.useForDiagn === true
        editTacho.fill(meta.tacho, meta.channelNames)
        recordOperationError = ""
        editDialog.open()
    }

    function saveEditedRecord() {
        if (!editDialog.acceptEnabled || !editChannels.commitInputs())
            return false
        const values = {
            comment: editComment.text,
            useForDiagn: editUseForDiagn.checked,
            channels: channelsArray(editChannelsModel),
            tacho: editTacho.values(numericValue)
        }
        const reply = session ? session.updateRecordMetadata(editedRecordReference, values) : null
        if (!reply || reply.success !== true) {
            const text = failureText(reply, "Не удалось сохранить запись")
            Qt.callLater(showError, text) // qmllint disable type
            return false
        }
        return true
    }

    // ---- import

    function acceptImportFile(url) {
        const reply = session ? session.inspectRecordFile(url) : null
        if (!reply || reply.success !== true) {
            Qt.callLater(showError, failureText(reply, "Не удалось прочитать WAV-запись")) // qmllint disable type
            return false
        }
        importFileUrl = url
        importRecordMetadata = reply
        fillChannels(importChannels, reply.channels)
        importComment.text = textOf(reply.comment, "")
        importUseForDiagn.checked = reply.useForDiagn === undefined || reply.useForDiagn === null
                                    ? true : Boolean(reply.useForDiagn)
        importTacho.fill(reply.tacho, reply.channelNames)
        importPlacement.currentIndex = 0
        Qt.callLater(importDialog.open) // qmllint disable type
        return true
    }

    function importFile() {
        if (!importDialog.acceptEnabled || !importChannelsEditor.commitInputs())
            return false
        const values = {
            comment: importComment.text,
            useForDiagn: importUseForDiagn.checked,
            channels: channelsArray(importChannels),
            tacho: importTacho.values(numericValue)
        }
        return showOperationResult(session ? session.importRecordFiles(currentPointUuid(), [importFileUrl],
                                                                       importPlacement.currentIndex === 0, values)
                                           : null, "Запись импортирована")
    }

    function acceptImportFolder(url) {
        importFolderUrl = url
        folderPlacement.currentIndex = 0
        folderRecursive.checked = false
        Qt.callLater(folderImportDialog.open) // qmllint disable type
    }

    function importFolder() {
        return showOperationResult(session ? session.importRecordFolder(currentPointUuid(), importFolderUrl,
                                                                        folderPlacement.currentIndex === 0,
                                                                        folderRecursive.checked)
                                           : null, "Записи импортированы")
    }

    // ---- deleting

    function recordTypeOf(raw) {
        let options = raw ? raw.recordOptions : null
        if (typeof options === "string") {
            try {
                options = JSON.parse(options)
            } catch (error) {
                options = null
            }
        }
        const type = options && typeof options === "object" ? Number(options.recordType) : 0
        return isFinite(type) ? type : 0
    }

    function confirmDeleteRecord(index) {
        if (!hasController)
            return
        deletedRecordReference = rawResultAt(index)
        if (!deletedRecordReference)
            return
        deletedRecordIsLocal = recordTypeOf(deletedRecordReference) === 0
        deleteDialog.open()
    }

    function deleteConfirmedRecord() {
        const reply = session ? session.deleteRecord(deletedRecordReference) : null
        if (!reply || reply.success !== true) {
            const text = failureText(reply, "Не удалось удалить запись")
            Qt.callLater(showError, text) // qmllint disable type
            return false
        }
        return true
    }

    function deleteAllRecords() {
        return showOperationResult(session ? session.deletePointRecords(currentPointUuid()) : null,
                                   "Записи точки удалены")
    }

    // ---- layout

    ColumnLayout {
        id: panelColumn
        anchors.fill: parent
        anchors.margins: 8
        spacing: 7

        PanelTitleBar {
            id: titleBar
            objectName: "recordsPanelHeader"
            Layout.fillWidth: true
            visible: view.titleBarVisible
            title: "Записи точки"
            separatorVisible: false
            counterText: String(view.recordsModel ? view.recordsModel.count : 0)
            lockButtonVisible: view.lockButtonVisible
            locked: view.locked
            dragToDetachEnabled: view.dragToDetachEnabled
            closeButtonVisible: view.closeButtonVisible
            onCloseRequested: view.closeRequested()
            onLockToggled: function (locked) {
                view.lockToggled(locked)
            }
            onDetachRequested: function (globalX, globalY, pressOffsetX, pressOffsetY) {
                view.detachRequested(globalX, globalY, pressOffsetX, pressOffsetY)
            }
            onMaximizeRequested: view.maximizeRequested()
        }

        RoutePeriodToolbarView {
            objectName: "recordsPeriodToolbar"
            Layout.fillWidth: true
            visible: view.showPeriodToolbar
            recordsController: view.recordsController
        }

        RecordsToolbarView {
            id: toolbar
            objectName: "recordsToolbar"
            Layout.fillWidth: true
            // A Flow in a layout reports no implicit height of its own.
            Layout.preferredHeight: childrenRect.height
            recordsController: view.recordsController
            recordsModel: view.recordsModel
            onImportFileRequested: importFileDialog.open()
            onImportFolderRequested: importFolderDialog.open()
            onRefreshRequested: view.refreshPoint()
            onJsonRequested: view.showSelectedJson()
            onDeleteAllRequested: deleteAllDialog.open()
        }

        ListView {
            id: recordsList
            objectName: "recordsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true
            spacing: 2
            reuseItems: true
            activeFocusOnTab: true
            model: view.recordsModel
            currentIndex: view.hasController ? view.recordsController.selectedIndex : -1
            boundsBehavior: Flickable.StopAtBounds

            Keys.onPressed: function (event) {
                let direction = 0
                if (event.key === Qt.Key_Up || event.key === Qt.Key_Left)
                    direction = -1
                else if (event.key === Qt.Key_Down || event.key === Qt.Key_Right)
                    direction = 1
                if (direction !== 0)
                    event.accepted = view.navigate(direction, event.modifiers)
            }

            ScrollBar.vertical: AppScrollBar {
                objectName: "recordsScrollBar"
            }

            // The focus ring of a list that holds the focus with no current
            // row to show it (no records, or the current record cleared);
            // over the list, not inside its scrolling content.
            Rectangle {
                objectName: "recordsListFocusRing"
                parent: recordsList
                anchors.fill: parent
                anchors.margins: 1
                z: 2
                radius: view.applicationStyle.controlRadius
                color: "transparent"
                border.width: Theme.focusBorderWidth
                border.color: Theme.focusColor
                visible: recordsList.activeFocus && recordsList.currentItem === null
            }

            // The delegate reads the list and the panel by id; the linter of
            // Qt 6.4 counts that as unqualified.
            // qmllint disable unqualified
            delegate: RecordDelegate {
                id: row

                required property int index
                required property var model
                readonly property bool currentRow: view.hasController && view.recordsController.selectedIndex === index

                width: Math.max(0, recordsList.width - Theme.scrollBarSize - Theme.scaled(4))
                recordTime: view.textOf(row.model.recordTime, "-")
                recordFileName: view.textOf(row.model.recordFileName, "-")
                measurementType: view.textOf(row.model.measurementType, "-")
                resultTag: view.textOf(row.model.tag, "-")
                pointName: view.textOf(row.model.pointName, "")
                // Whole seconds: a 7.8 s recording shows 7, not the 8 that int rounds to.
                recordDuration: Math.trunc(view.countOf(row.model.recordDuration))
                channelCount: Math.trunc(view.countOf(row.model.channelCount))
                channelNames: view.textOf(row.model.channelNames, "")
                recordComment: view.textOf(row.model.recordComment, "")
                recordAvailable: row.model.recordAvailable === true
                diagnosticResultAvailable: row.model.diagnosticResultAvailable === true
                hasExceedance: row.model.hasExceedance === true
                stateColor: row.model.stateKnown === true && view.textOf(row.model.stateColor, "") !== ""
                            ? row.model.stateColor : Theme.neutralStatusColor
                diagnosticResultMessage: view.hasController ? view.recordsController.missingDiagnosticResultMessage
                                                            : "Результат диагностики не загружен"
                selectedRecord: view.hasController && view.recordsController.selectedIndices.indexOf(index) >= 0
                scalarValues: currentRow && view.analysisController && view.analysisController.scalarValues
                              ? view.analysisController.scalarValues : []
                masterValuesCount: currentRow && view.masterValues ? view.masterValues.length : 0
                rawResult: view.rowRawResult(row.model.sourceResultIndex, row.model.rawResult)
                analysisController: view.analysisController
                dragPreviewController: view
                comparisonDragRecordsProvider: view.providerFor(index)

                onSelectionPressed: function (modifiers) {
                    view.selectPressed(row.index, modifiers)
                }
                onClicked: view.selectClicked(row.index, row.clickModifiers)
                onSpectrumRequested: view.requestRecord(row.index, "spectrum")
                onSignalRequested: view.requestRecord(row.index, "signal")
                onJsonRequested: view.requestRecord(row.index, "json")
                onEditRequested: view.editRecord(row.index)
                onRefreshMetadataRequested: view.refreshRecord(row.index)
                onOpenFolderRequested: view.openRecordFolder(row.index)
                onDeleteRequested: view.confirmDeleteRecord(row.index)
            }

            // qmllint enable unqualified
        }

        Text {
            objectName: "recordsStatus"
            Layout.fillWidth: true
            text: view.hasController ? view.textOf(view.recordsController.statusMessage, "") : ""
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            wrapMode: Text.WordWrap
            font.family: Theme.fontFamily
            font.pixelSize: view.applicationStyle.fontSizeCaption
            color: view.hasController && view.textOf(view.recordsController.errorMessage, "") !== ""
                   ? Theme.errorColor : Theme.mutedTextColor
        }
    }

    // Over the empty list; a state taller than the list (a low panel)
    // scrolls. With an action it starts scrolled to its end, so that the
    // action shows whole; the wheel and the bar bring back the top.
    Flickable {
        id: emptyStateFlick

        function showAction() {
            contentY = emptyState.actionText !== "" ? Math.max(0, contentHeight - height) : 0
        }

        objectName: "recordsEmptyStateFlick"
        x: panelColumn.x + recordsList.x
        y: panelColumn.y + recordsList.y
        width: recordsList.width
        height: recordsList.height
        visible: recordsList.count === 0
        clip: true
        contentWidth: width
        contentHeight: emptyState.height
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height + 0.5
        onContentHeightChanged: showAction()
        onHeightChanged: showAction()
        onVisibleChanged: {
            if (visible)
                showAction()
        }

        ScrollBar.vertical: AppScrollBar {
            objectName: "recordsEmptyStateScrollBar"
            policy: ScrollBar.AsNeeded
            visible: emptyStateFlick.interactive
        }

        EmptyState {
            id: emptyState
            objectName: "recordsEmptyState"

            readonly property bool pointSelected: view.hasController && view.recordsController.pointNodeSelected === true
            readonly property bool loading: view.hasController && view.recordsController.loading === true

            width: emptyStateFlick.width
            height: Math.max(emptyStateFlick.height, implicitHeight)
            status: loading ? "progress" : view.hasController && view.recordsController.errorMessage !== "" ? "error"
                                                                                                            : "no-data"
            title: view.hasController ? view.textOf(view.recordsController.statusMessage, "") : "Записи пока недоступны"
            detail: !pointSelected ? "Выберите точку измерения в дереве маршрута."
                  : loading ? "Можно продолжать работу с другими панелями."
                  : view.recordsController.errorMessage !== "" ? "Проверьте доступность проекта и повторите загрузку."
                  : "Проверьте период и выбранные теги. Если записей ещё нет, импортируйте WAV или получите данные устройства в редакторе проекта."
            actionText: pointSelected && !loading ? "Обновить список" : ""
            onActionRequested: view.recordsController.loadSelectedTags(view.recordsController.currentNode,
                                                                        view.recordsController.loadLimit)
        }
    }

    PanelBorder {
        border.width: view.border.width
        border.color: view.border.color
        radius: view.radius
    }

    // ---- the drag preview: a tool window that never takes input or focus,
    // so it can never eat the release that ends the drag.

    Window {
        id: dragPreview
        objectName: "recordsDragPreview"

        width: 320
        height: 42
        color: "transparent"
        flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowTransparentForInput
               | Qt.WindowDoesNotAcceptFocus
        palette: Theme.controlPalette

        Rectangle {
            objectName: "dragPreviewBox"
            anchors.fill: parent
            radius: 6
            color: Theme.selectionSurfaceColor
            border.color: Theme.accentColor
            opacity: 0.96

            Text {
                id: dragPreviewText
                objectName: "dragPreviewText"
                anchors.fill: parent
                anchors.margins: 8
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: view.applicationStyle.fontSizeBody
                font.bold: true
                color: Theme.textColor
            }
        }
    }

    ListModel {
        id: editChannelsModel
        objectName: "recordEditChannelsModel"
    }

    ListModel {
        id: importChannels
        objectName: "importChannelsModel"
    }

    // ---- dialogs

    // The tacho settings of the edit and import dialogs: the switch and a grid
    // enabled only while it is on, with the rows of the chosen source.
    component TachoSettings: ColumnLayout {
        id: tacho

        property var channelNames: []
        readonly property int source: sourceBox.currentIndex
        readonly property bool acceptable: !enabledBox.checked
                                           || (source === 1 && frequencyField.numericAcceptableInput)
                                           || source === 2
                                           || (source === 0 && minimumField.numericAcceptableInput
                                               && maximumField.numericAcceptableInput
                                               && minimumField.numberValue < maximumField.numberValue)

        function clamped(value, last) {
            const number = Math.trunc(Number(value))
            return isFinite(number) ? Math.max(0, Math.min(last, number)) : 0
        }

        function numberText(value, fallback) {
            const number = value === undefined || value === null ? NaN : Number(value)
            return String(isFinite(number) ? number : fallback)
        }

        function fill(settings, names) {
            const values = settings && typeof settings === "object" ? settings : {}
            channelNames = names && names.length !== undefined ? Array.from(names, name => String(name)) : []
            enabledBox.checked = values.isTachoEnabled === true
            sourceBox.currentIndex = clamped(values.tachoState, 2)
            channelBox.currentIndex = channelNames.length > 0 ? clamped(values.tachoChannel, channelNames.length - 1)
                                                              : -1
            frequencyField.text = numberText(values.tachoValue, 0)
            minimumField.text = numberText(values.minTacho, 0)
            maximumField.text = numberText(values.maxTacho, 1000)
            recalcBox.checked = values.recalcTacho === true
        }

        function values(numericValue) {
            return {
                isTachoEnabled: enabledBox.checked,
                tachoState: sourceBox.currentIndex,
                tachoChannel: Math.max(0, channelBox.currentIndex),
                tachoValue: numericValue(frequencyField.text, 0),
                minTacho: numericValue(minimumField.text, 0),
                maxTacho: numericValue(maximumField.text, 1000),
                recalcTacho: recalcBox.checked
            }
        }

        spacing: 6

        AppCheckBox {
            id: enabledBox
            objectName: "tachoEnabled"
            text: "Использовать тахометр"
        }

        GridLayout {
            objectName: "tachoGrid"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 6
            enabled: enabledBox.checked

            AppLabel {
                text: "Источник"
            }
            AppComboBox {
                id: sourceBox
                objectName: "tachoSource"
                Layout.fillWidth: true
                model: ["Из сигнала", "Вручную", "Из файла info"]
            }

            AppLabel {
                visible: tacho.source === 0
                text: "Канал"
            }
            AppComboBox {
                id: channelBox
                objectName: "tachoChannel"
                Layout.fillWidth: true
                visible: tacho.source === 0
                model: tacho.channelNames
            }

            AppLabel {
                visible: tacho.source === 0
                text: "Минимум, Гц"
            }
            AppTextField {
                id: minimumField
                objectName: "tachoMinimum"
                Layout.fillWidth: true
                visible: tacho.source === 0
                numericInput: true
                numericMinimum: 0
                invalidInput: !numericAcceptableInput
            }

            AppLabel {
                visible: tacho.source === 0
                text: "Максимум, Гц"
            }
            AppTextField {
                id: maximumField
                objectName: "tachoMaximum"
                Layout.fillWidth: true
                visible: tacho.source === 0
                numericInput: true
                numericMinimum: 0
                invalidInput: !numericAcceptableInput
            }

            AppLabel {
                visible: tacho.source === 1
                text: "Частота, Гц"
            }
            AppTextField {
                id: frequencyField
                objectName: "tachoFrequency"
                Layout.fillWidth: true
                visible: tacho.source === 1
                numericInput: true
                numericMinimum: 0
                invalidInput: !numericAcceptableInput
            }

            AppCheckBox {
                id: recalcBox
                objectName: "tachoRecalc"
                Layout.columnSpan: 2
                visible: tacho.source === 1
                text: "Пересчитывать тахометр"
            }
        }
    }

    // The file name and the duration line of a recording's metadata.
    component RecordHeading: ColumnLayout {
        id: heading

        property var metadata: ({})

        spacing: 4

        Text {
            objectName: "recordFileName"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: heading.metadata && heading.metadata.fileName !== undefined && heading.metadata.fileName !== null
                  ? String(heading.metadata.fileName) : ""
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideMiddle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            font.bold: true
            color: Theme.textColor
        }

        Text {
            objectName: "recordDetails"
            readonly property var meta: heading.metadata ? heading.metadata : ({})
            readonly property real duration: isFinite(Number(meta.duration)) ? Number(meta.duration) : 0
            readonly property real channels: isFinite(Number(meta.channelCount)) ? Number(meta.channelCount) : 0
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: "Длительность: " + duration + " с · Каналов: " + channels
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
            color: Theme.secondaryTextColor
        }
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.subtleBorderColor
    }

    AppDialog {
        id: editDialog
        objectName: "recordEditDialog"

        title: "Свойства записи"
        width: Math.min(720, parent ? parent.width : 720)
        height: Math.min(680, parent ? parent.height : 680)
        standardButtons: Dialog.Save | Dialog.Cancel
        acceptEnabled: editChannels.acceptableInput && editTacho.acceptable
        onAccepted: view.saveEditedRecord()

        Flickable {
            id: editFlick
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: editColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: AppScrollBar {
                id: editScrollBar
                objectName: "editScrollBar"
            }

            // The fields keep clear of the scroll bar, whose width follows the scale.
            ColumnLayout {
                id: editColumn
                width: Math.max(0, editFlick.width - editScrollBar.width - 4)
                spacing: 8

                RecordHeading {
                    objectName: "editHeading"
                    Layout.fillWidth: true
                    metadata: view.editedRecordMetadata
                }
                AppLabel {
                    text: "Комментарий"
                }
                AppTextField {
                    id: editComment
                    objectName: "editComment"
                    Layout.fillWidth: true
                    placeholderText: "Комментарий к записи"
                }
                AppCheckBox {
                    id: editUseForDiagn
                    objectName: "editUseForDiagn"
                    text: "Использовать запись для диагностики"
                }
                Separator {}
                RecordChannelsEditor {
                    id: editChannels
                    objectName: "editChannels"
                    Layout.fillWidth: true
                    channelsModel: editChannelsModel
                }
                Separator {}
                TachoSettings {
                    id: editTacho
                    objectName: "editTacho"
                    Layout.fillWidth: true
                }
            }
        }
    }

    AppFileDialog {
        id: importFileDialog
        objectName: "recordsImportFileDialog"
        title: "Выберите WAV-запись"
        fileMode: FileDialog.OpenFile
        nameFilters: ["WAV-записи (*.wav *.WAV)"]
        onAccepted: view.acceptImportFile(selectedFile)
    }

    AppFolderDialog {
        id: importFolderDialog
        objectName: "recordsImportFolderDialog"
        title: "Выберите папку с WAV-записями"
        onAccepted: view.acceptImportFolder(selectedFolder)
    }

    AppDialog {
        id: importDialog
        objectName: "recordImportDialog"

        title: "Импорт WAV-записи"
        width: Math.min(720, parent ? parent.width : 720)
        height: Math.min(720, parent ? parent.height : 720)
        standardButtons: Dialog.Ok | Dialog.Cancel
        acceptEnabled: importChannelsEditor.acceptableInput && importTacho.acceptable
        onAccepted: view.importFile()

        Flickable {
            id: importFlick
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: importColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: AppScrollBar {
                id: importScrollBar
                objectName: "importScrollBar"
            }

            // The fields keep clear of the scroll bar, whose width follows the scale.
            ColumnLayout {
                id: importColumn
                width: Math.max(0, importFlick.width - importScrollBar.width - 4)
                spacing: 8

                RecordHeading {
                    objectName: "importHeading"
                    Layout.fillWidth: true
                    metadata: view.importRecordMetadata
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 8
                    rowSpacing: 6

                    AppLabel {
                        text: "Размещение"
                    }
                    AppComboBox {
                        id: importPlacement
                        objectName: "importPlacement"
                        Layout.fillWidth: true
                        model: ["Копировать в проект", "Оставить ссылку на исходный файл"]
                    }
                    AppLabel {
                        text: "Комментарий"
                    }
                    AppTextField {
                        id: importComment
                        objectName: "importComment"
                        Layout.fillWidth: true
                        placeholderText: "Комментарий к записи"
                    }
                }
                AppCheckBox {
                    id: importUseForDiagn
                    objectName: "importUseForDiagn"
                    text: "Использовать запись для диагностики"
                }
                RecordChannelsEditor {
                    id: importChannelsEditor
                    objectName: "importChannels"
                    Layout.fillWidth: true
                    channelsModel: importChannels
                }
                TachoSettings {
                    id: importTacho
                    objectName: "importTacho"
                    Layout.fillWidth: true
                }
            }
        }
    }

    AppDialog {
        id: folderImportDialog
        objectName: "recordFolderImportDialog"

        title: "Импорт папки с WAV-записями"
        width: Math.min(540, parent ? parent.width : 540)
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAccepted: view.importFolder()

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "importFolderText"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: view.importFolderText
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    elide: Text.ElideMiddle
                    font.family: Theme.fontFamily
                    font.pixelSize: view.applicationStyle.fontSizeBody
                    color: Theme.textColor
                }
                AppHelpButton {
                    objectName: "importFolderHelp"
                    helpTitle: "Импорт записей из папки"
                    helpText: "Выберите папку с WAV-записями и способ хранения: копирование в проект либо ссылки на исходные файлы. Поиск во вложенных папках включается отдельным флажком. Настройки каналов и тахометра читаются отдельно для каждого WAV/info."
                }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8

                AppLabel {
                    text: "Размещение"
                }
                AppComboBox {
                    id: folderPlacement
                    objectName: "folderPlacement"
                    Layout.fillWidth: true
                    model: ["Копировать в проект", "Оставить ссылки на исходные файлы"]
                }
            }
            AppCheckBox {
                id: folderRecursive
                objectName: "folderRecursive"
                text: "Искать WAV-файлы во вложенных папках"
            }
        }
    }

    AppDialog {
        id: deleteDialog
        objectName: "recordDeleteDialog"

        title: "Удалить запись?"
        width: Math.min(440, parent ? parent.width : 440)
        standardButtons: Dialog.Yes | Dialog.No
        onAccepted: view.deleteConfirmedRecord()

        AppLabel {
            objectName: "deleteText"
            anchors.left: parent.left
            anchors.right: parent.right
            wrapMode: Text.WordWrap
            text: view.deletedRecordIsLocal ? "Запись будет удалена из проекта вместе с файлами WAV и info."
                                            : "Ссылка будет удалена из проекта. Исходные файлы WAV и info останутся на месте."
        }
    }

    AppDialog {
        id: deleteAllDialog
        objectName: "recordsDeleteAllDialog"

        title: "Удалить все записи точки?"
        width: Math.min(480, parent ? parent.width : 480)
        standardButtons: Dialog.Yes | Dialog.No
        onAccepted: view.deleteAllRecords()

        AppLabel {
            anchors.left: parent.left
            anchors.right: parent.right
            wrapMode: Text.WordWrap
            text: "Все локальные записи выбранной точки и связанные результаты диагностики будут удалены. Внешние WAV-файлы, подключённые как ссылки, останутся на месте."
        }
    }

    AppDialog {
        id: errorDialog
        objectName: "recordErrorDialog"

        title: "Операция с записью"
        width: Math.min(460, parent ? parent.width : 460)
        standardButtons: Dialog.Close

        Text {
            objectName: "recordErrorText"
            anchors.left: parent.left
            anchors.right: parent.right
            text: view.recordOperationError
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            wrapMode: Text.WordWrap
            font.family: Theme.fontFamily
            font.pixelSize: view.applicationStyle.fontSizeBody
            color: Theme.errorColor
        }
    }
}
