import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "JsonTree.js" as JsonTree

// The JSON viewer of one stored result: the four documents of a record summary
// (the result and the object, point and record options it was computed with)
// on four tabs, each an expandable key/value table. The user looks at a value
// in full, copies a value as two-space JSON and saves a document or a node
// through the project session. The workspace creates one window per request;
// it frees itself one turn after it is closed. GUI thread only.
//
// Every expansion change rebuilds the visible rows from the document; a toggle
// keeps the row at the top of the view where it was, every other rebuild starts
// at the top. The rows hold the document's values themselves, never copies;
// a rebuild walks only the expanded nodes, and each row is made when the table
// scrolls it into view (or a caller reads it).
ResponsiveWindow {
    id: root

    // The record summary shown ({pointName, recordTime, recordFileName,
    // rawResult}); set by the creator.
    property var recordData: null
    // [{title, value}] of the four documents, in tab order.
    property var documents: []
    // The visible rows of the current document, the table's model.
    property var rows: []
    // Row path -> true for every expanded node; only ever replaced.
    property var expandedPaths: Object.create(null)
    property var selectedRow: null
    property var pendingSaveValue: null
    property string operationError: ""

    readonly property real tableContentWidth: Math.max(0, jsonTree.width - (jsonScrollBar.visible
                                                                              ? jsonScrollBar.width + Theme.scaled(4)
                                                                              : 0))
    readonly property real keyColumnX: Theme.scaled(30)
    readonly property real valueColumnX: Math.round(tableContentWidth * 0.42)
    readonly property var documentTitles: ["resultJSON", "objectOptions", "pointOptions", "recordOptions"]
    readonly property var placeholderRow: ({
                                               key: "",
                                               value: null,
                                               text: "",
                                               valueType: "null",
                                               path: "",
                                               depth: 0,
                                               hasChildren: false,
                                               expanded: false
                                           })

    width: 980
    height: 700
    minimumWidth: Theme.scaled(620)
    minimumHeight: Theme.scaled(420)
    visible: false
    transientParent: null
    color: Theme.backgroundColor
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
           | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint
    title: recordData ? "JSON-обозреватель – " + (textOf(recordData.pointName) || "Точка") + " – "
                        + textOf(recordData.recordTime)
                      : "JSON-обозреватель"

    // A member as text; empty for a missing one.
    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function openRecord() {
        if (!recordData)
            return
        refreshDocuments()
        // A window created under an item takes that item's window as its
        // transient parent; this one stands on its own.
        transientParent = null
        windowGeometry.prepare(true)
        presentKeepingState()
    }

    function refreshDocuments() {
        const raw = recordData && recordData.rawResult ? recordData.rawResult : {}
        documents = documentTitles.map(title => ({ title: title, value: parsedValue(raw[title]) }))
        expandedPaths = Object.create(null)
        selectedRow = null
        rebuildRows()
        jsonTree.positionViewAtBeginning()
    }

    // The document rules live in JsonTree.js; these are the window's names
    // for them.
    function parsedValue(value) {
        return JsonTree.parsedValue(value) // qmllint disable type
    }

    function currentDocument() {
        const index = documentTabs.currentIndex
        if (index < 0 || index >= documents.length)
            return null
        return documents[index].value
    }

    function isArray(value) {
        return JsonTree.isArray(value) // qmllint disable type
    }

    function isContainer(value) {
        return JsonTree.isContainer(value) // qmllint disable type
    }

    function keysFor(value) {
        return JsonTree.keysFor(value) // qmllint disable type
    }

    function typeName(value) {
        return JsonTree.typeName(value) // qmllint disable type
    }

    function valueText(value) {
        return JsonTree.valueText(value) // qmllint disable type
    }

    function pathPart(key) {
        return JsonTree.pathPart(key) // qmllint disable type
    }

    function appendValue(target, key, value, path, depth) {
        JsonTree.appendValue(target, key, value, path, depth, expandedPaths) // qmllint disable type
    }

    // The rows of flatten(), each made when the table or a caller first reads it.
    function rebuildRows() {
        rows = JsonTree.visibleRows(currentDocument(), documentTabs.currentIndex, expandedPaths) // qmllint disable type
    }

    // Rebuilds the rows and puts the row that stood at the top of the view back
    // there, at the same offset: a toggle changes only rows below the toggled
    // one, and a replaced model would otherwise jump to the top.
    function rebuildRowsKeepingView() {
        const top = jsonTree.indexAt(1, jsonTree.contentY + 1)
        const topItem = top >= 0 ? jsonTree.itemAtIndex(top) : null
        const offset = topItem ? jsonTree.contentY - topItem.y : 0
        rebuildRows()
        if (!topItem || top >= rows.length)
            return
        jsonTree.forceLayout()
        jsonTree.positionViewAtIndex(top, ListView.Beginning)
        if (offset > 0)
            jsonTree.contentY += offset
        jsonTree.returnToBounds()
    }

    function toggleRow(row) {
        if (!row || !row.hasChildren)
            return
        const copy = Object.assign(Object.create(null), expandedPaths)
        copy[row.path] = !row.expanded
        expandedPaths = copy
        rebuildRowsKeepingView()
    }

    function expandFirstLevel() {
        expandedPaths = JsonTree.firstLevelPaths(currentDocument(), documentTabs.currentIndex) // qmllint disable type
        rebuildRows()
        jsonTree.positionViewAtBeginning()
    }

    function collapseAll() {
        expandedPaths = Object.create(null)
        rebuildRows()
        jsonTree.positionViewAtBeginning()
    }

    function jsonText(value) {
        return JsonTree.jsonText(value) // qmllint disable type
    }

    function copyValue(value) {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        const copied = !!session && session.copyNotificationText(jsonText(value)) === true
        if (!copied) {
            operationError = "Не удалось скопировать JSON в буфер обмена."
            errorDialog.open()
        }
    }

    function showValue(row) {
        if (!row)
            return
        valueDialog.title = row.key
        valueDialog.inspectedValue = row.value
        valueDialog.valueText = typeof row.value === "string" ? row.value : jsonText(row.value)
        valueDialog.open()
    }

    function requestSave(value) {
        pendingSaveValue = value
        saveDialog.open()
    }

    // The save step of an accepted file dialog.
    function saveToFile(file) {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        const reply = session ? session.saveJsonDocument(file, pendingSaveValue) : null
        if (reply && reply.success === true)
            return
        const error = reply && reply.error !== undefined && reply.error !== null ? String(reply.error) : ""
        operationError = error.length > 0 ? error : "Не удалось сохранить JSON."
        errorDialog.open()
    }

    onRecordDataChanged: refreshDocuments()
    Component.onCompleted: refreshDocuments()
    onClosing: Qt.callLater(() => root.destroy()) // qmllint disable type

    // The content, in the body font of the interface scale.
    WindowBodyContent {
        objectName: "jsonViewerContent"

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                AppLabel {
                    objectName: "jsonRecordFileName"
                    Layout.fillWidth: true
                    text: root.recordData ? root.textOf(root.recordData.recordFileName) : ""
                    color: Theme.secondaryTextColor
                    elide: Text.ElideMiddle
                }
                AppButton {
                    objectName: "jsonExpandLevelButton"
                    text: "Развернуть уровень"
                    enabled: root.rows.length > 0
                    onClicked: root.expandFirstLevel()
                }
                AppButton {
                    objectName: "jsonCollapseAllButton"
                    text: "Свернуть всё"
                    enabled: root.rows.length > 0
                    onClicked: root.collapseAll()
                }
                AppButton {
                    objectName: "jsonSaveButton"
                    text: "Сохранить JSON…"
                    onClicked: root.requestSave(root.currentDocument())
                }
            }

            AppTabBar {
                id: documentTabs
                objectName: "jsonDocumentTabs"
                Layout.fillWidth: true
                implicitWidth: 0

                onCurrentIndexChanged: {
                    root.expandedPaths = Object.create(null)
                    root.selectedRow = null
                    root.rebuildRows()
                    jsonTree.positionViewAtBeginning()
                }

                Repeater {
                    model: root.documentTitles
                    AppTabButton {
                        required property string modelData
                        text: modelData
                        width: Math.max(0, documentTabs.availableWidth - 3 * documentTabs.spacing) / 4 // qmllint disable unqualified
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.panelColor
                radius: Theme.forDensity(Theme.densityMode).panelRadius
                border.width: Theme.borderWidth
                border.color: Theme.subtleBorderColor
                clip: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    Rectangle {
                        id: tableHeader
                        objectName: "jsonTableHeader"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Theme.metric("smallControlHeight", Theme.densityMode)
                        color: Theme.selectedColor
                        border.width: 0

                        Text {
                            objectName: "jsonKeyHeader"
                            x: root.keyColumnX
                            width: Math.max(0, root.valueColumnX - x - Theme.scaled(12))
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Ключ"
                            textFormat: Text.PlainText
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            objectName: "jsonHeaderDivider"
                            x: root.valueColumnX - Theme.scaled(8)
                            y: Theme.scaled(7)
                            width: Theme.borderWidth
                            height: Math.max(0, tableHeader.height - 2 * y)
                            color: Theme.controlBorderColor
                        }
                        Text {
                            objectName: "jsonValueHeader"
                            x: root.valueColumnX
                            width: Math.max(0, root.tableContentWidth - x - Theme.scaled(10))
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Значение"
                            textFormat: Text.PlainText
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            objectName: "jsonHeaderRule"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: Theme.borderWidth
                            color: Theme.controlBorderColor
                        }
                    }

                    ListView {
                        id: jsonTree
                        objectName: "jsonTree"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // The row count, not the rows: Qt 6.4 turns a script array
                        // model into variants, deeply, on every replacement (each
                        // row's whole subtree copied, object keys re-sorted), so
                        // each delegate reads its row from `rows` instead.
                        model: root.rows.length
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: AppScrollBar {
                            id: jsonScrollBar
                            objectName: "jsonScrollBar"
                            policy: ScrollBar.AsNeeded
                        }

                        delegate: ItemDelegate {
                            id: rowDelegate

                            required property int index
                            // The row itself; a stand-in while the list drops a
                            // delegate beyond the new end.
                            readonly property var modelData: index < root.rows.length ? root.rows[index] : root.placeholderRow // qmllint disable unqualified
                            readonly property bool selected: root.selectedRow !== null // qmllint disable unqualified
                                                             && root.selectedRow.path === modelData.path

                            objectName: "jsonRow"
                            width: root.tableContentWidth // qmllint disable unqualified
                            height: Math.max(32, rowKey.implicitHeight + topPadding + bottomPadding,
                                             rowValue.implicitHeight + topPadding + bottomPadding)
                            topPadding: 7
                            bottomPadding: 7
                            leftPadding: Theme.scaled(8) + modelData.depth * Theme.scaled(18)
                            rightPadding: Theme.scaled(10)
                            hoverEnabled: true
                            clip: true
                            Accessible.name: modelData.key + ": " + modelData.text

                            background: Rectangle {
                                color: rowDelegate.selected ? Theme.selectedColor
                                                            : rowDelegate.hovered ? Theme.controlHoverColor : "transparent"
                            }

                            contentItem: Item { // qmllint disable deferred-property-id
                                Text {
                                    objectName: "jsonDisclosure"
                                    width: 14
                                    text: rowDelegate.modelData.hasChildren ? (rowDelegate.modelData.expanded ? "▾" : "▸")
                                                                            : ""
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignHCenter
                                    color: Theme.secondaryTextColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                                }
                                Text {
                                    id: rowKey
                                    objectName: "jsonKey"
                                    x: Theme.scaled(22)
                                    width: Math.max(0, root.valueColumnX - rowDelegate.leftPadding - x - 8) // qmllint disable unqualified
                                    text: JsonTree.shownText(rowDelegate.modelData.key) // qmllint disable type
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.textColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                                }
                                Text {
                                    id: rowValue
                                    objectName: "jsonValue"
                                    x: root.valueColumnX - rowDelegate.leftPadding // qmllint disable unqualified
                                    width: Math.max(1, parent.width - x)
                                    text: JsonTree.shownText(rowDelegate.modelData.text) // qmllint disable type
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: root.valueColor(rowDelegate.modelData.valueType) // qmllint disable unqualified
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                                }
                            }

                            onClicked: {
                                root.selectedRow = modelData // qmllint disable unqualified
                                root.toggleRow(modelData)
                            }
                            onDoubleClicked: {
                                if (!modelData.hasChildren)
                                    root.showValue(modelData)
                            }

                            // The right button's press goes to this area: the row
                            // itself answers every button with its click, which would
                            // expand or collapse it as the menu opens.
                            MouseArea {
                                objectName: "jsonRowMenuArea"
                                anchors.fill: parent
                                acceptedButtons: Qt.RightButton
                                onClicked: mouse => root.openRowMenu(rowDelegate, rowDelegate.modelData, // qmllint disable unqualified
                                                                     Qt.point(mouse.x, mouse.y))
                            }
                        }
                    }
                }

                // Over the middle of the table; the layout fills the frame, so its
                // coordinates are the frame's.
                AppLabel {
                    objectName: "jsonEmptyText"
                    x: jsonTree.x + Math.round((jsonTree.width - width) / 2)
                    y: jsonTree.y + Math.round((jsonTree.height - height) / 2)
                    visible: root.rows.length === 0
                    text: "JSON не содержит данных"
                    color: Theme.mutedTextColor
                }
            }
        }
    }

    function valueColor(valueType) {
        if (valueType === "string")
            return Theme.accentColor
        if (valueType === "number" || valueType === "boolean")
            return Theme.successColor
        return Theme.secondaryTextColor
    }

    // Selects the row and opens the row menu at a point of the row's item.
    function openRowMenu(item, row, position) {
        selectedRow = row
        const global = item.mapToGlobal(position.x, position.y)
        const local = rowMenu.parent.mapFromGlobal(global.x, global.y)
        rowMenu.x = Math.round(local.x)
        rowMenu.y = Math.round(local.y)
        rowMenu.open()
    }

    AppMenu {
        id: rowMenu
        objectName: "jsonRowMenu"
        parent: T.Overlay.overlay

        AppMenuItem {
            objectName: "jsonShowValueItem"
            text: "Просмотреть значение…"
            enabled: root.selectedRow !== null
            onTriggered: root.showValue(root.selectedRow)
        }
        AppMenuItem {
            objectName: "jsonCopyValueItem"
            text: "Копировать значение"
            enabled: root.selectedRow !== null
            onTriggered: root.copyValue(root.selectedRow.value)
        }
        AppMenuItem {
            objectName: "jsonSaveNodeItem"
            text: "Сохранить узел в JSON…"
            enabled: root.selectedRow !== null
            onTriggered: root.requestSave(root.selectedRow.value)
        }
    }

    AppDialog {
        id: valueDialog
        objectName: "jsonValueDialog"

        property var inspectedValue: null
        property string valueText: ""

        width: Math.min(900, root.width - 40)
        height: Math.min(600, root.height - 40)
        standardButtons: Dialog.Close

        contentItem: ColumnLayout { // qmllint disable deferred-property-id
            spacing: 8

            ScrollView {
                id: valueScroll
                objectName: "jsonValueScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                TextArea {
                    objectName: "jsonValueText"
                    width: valueScroll.availableWidth
                    readOnly: true
                    text: valueDialog.valueText
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    selectByMouse: true
                    color: Theme.textColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                    background: Rectangle {
                        color: Theme.controlColor
                    }
                }
            }
            AppButton {
                objectName: "jsonDialogCopyButton"
                text: "Копировать значение"
                onClicked: root.copyValue(valueDialog.inspectedValue)
            }
        }
    }

    AppFileDialog {
        id: saveDialog
        objectName: "jsonSaveDialog"
        title: "Сохранить JSON"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["JSON (*.json)"]
        onChosen: file => root.saveToFile(file)
    }

    AppDialog {
        id: errorDialog
        objectName: "jsonErrorDialog"
        title: "JSON-обозреватель"
        width: 460
        standardButtons: Dialog.Close

        contentItem: AppLabel {
            objectName: "jsonErrorText"
            width: parent ? parent.width : implicitWidth
            text: root.operationError
            color: Theme.errorColor
            wrapMode: Text.WordWrap
        }
    }
}
