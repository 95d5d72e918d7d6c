import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// Page "Структура" of the project editor: the toolbar, the project tree as one
// indented list with its three context menus, drag-and-drop moves, the delete
// and branch file dialogs, and in the second panel the quick point form, the
// node form or its placeholder. The selection, drafts and the copy buffer
// live in the editor window; every change is one call of the editor service
// whose reply goes to showResult.
ColumnLayout {
    id: page

    // The editor window whose state and functions the page uses.
    property var editorWindow: null
    readonly property var editor: editorWindow ? editorWindow.editor : null
    readonly property var selectedNode: editorWindow ? editorWindow.selectedNode() : null
    readonly property int selectedType: selectedNode ? Number(selectedNode.nodeType) : -1
    readonly property bool hasPoints: !!editorWindow && editorWindow.points.length > 0
    readonly property bool bufferHoldsPoint: !!editorWindow && editorWindow.copiedNodeKey !== ""
                                             && editorWindow.copiedNodeType === 2
    readonly property bool bufferHoldsBranch: !!editorWindow && editorWindow.copiedNodeKey !== ""
                                              && editorWindow.copiedNodeType !== 2

    readonly property alias workspace: workspace
    readonly property alias treeList: treeList
    readonly property alias groupContextMenu: groupContextMenu
    readonly property alias objectContextMenu: objectContextMenu
    readonly property alias pointContextMenu: pointContextMenu
    readonly property alias deleteNodeDialog: deleteNodeDialog
    readonly property alias exportBranchDialog: exportBranchDialog
    readonly property alias importBranchDialog: importBranchDialog
    readonly property alias attachPointDialog: attachPointDialog
    readonly property alias quickPointNameField: quickPointName
    readonly property alias nodeForm: nodeForm

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function caption(node) {
        const type = Number(node.nodeType)
        if (type === 0)
            return "Группа"
        if (type === 1)
            return "Объект"
        const alias = textOf(node.deviceAlias)
        return alias !== "" ? "Точка · " + alias : "Точка · без устройства"
    }

    function openContextMenu(nodeType, sourceItem, localX, localY) {
        const menu = nodeType === 0 ? groupContextMenu : nodeType === 1 ? objectContextMenu : pointContextMenu
        // Placed on the page: the row that was clicked may be remade by the
        // reload that a menu's action causes.
        const at = sourceItem ? sourceItem.mapToItem(page, localX, localY) : Qt.point(localX, localY)
        menu.popup(page, at.x, at.y)
    }

    function selectedKey() {
        return selectedNode ? String(selectedNode.key) : ""
    }

    // A node dropped on a row goes into the row's group or object, or next to
    // the row's placement in that placement's object.
    function dropOnRow(drop, targetRow) {
        const source = drop.source
        if (!source || source.nodeKey === undefined || String(source.nodeKey) === targetRow.nodeKey)
            return
        const target = targetRow.node
        const parentKey = Number(target.nodeType) === 2 ? textOf(target.parentKey) : targetRow.nodeKey
        const reply = editor ? editor.moveNode(String(source.nodeKey), parentKey, -1) : null
        if (!reply || !reply.success) {
            editorWindow.showResult(reply, "Элемент перемещён")
            return
        }
        drop.accept()
        // Shown, and the tree reloaded, once the drop has finished: the
        // reload remakes every row, the dragged one among them.
        movedReply = reply
        moveResultTimer.restart()
    }

    function removeSelectedNode() {
        editorWindow.showResult(editor ? editor.remove("node", selectedKey()) : null, "Элемент удалён")
    }

    function exportBranchTo(file) {
        editorWindow.showResult(editor ? editor.exportBranch(selectedKey(), file) : null, "Ветка экспортирована")
    }

    // Into the selected group, else at the top level.
    function importBranchFrom(file) {
        const parentKey = selectedType === 0 ? selectedKey() : ""
        editorWindow.showResult(editor ? editor.importBranch(parentKey, file) : null, "Ветка импортирована")
    }

    objectName: "structurePage"
    spacing: 8

    // The reply of a move, shown by moveResultTimer.
    property var movedReply: null

    Timer {
        id: moveResultTimer
        interval: 0
        onTriggered: {
            const reply = page.movedReply
            page.movedReply = null
            page.editorWindow.showResult(reply, "Элемент перемещён")
        }
    }

    // ---- toolbar

    // One row with the branch buttons at the right end; where the row does
    // not fit the page (a large interface scale on a small screen), the
    // branch buttons go to a second row, so that the page never grows wider
    // than its window and every button stays in view.
    GridLayout {
        id: toolbar

        objectName: "structureToolbar"
        readonly property bool oneRow: width >= nodeButtons.implicitWidth + branchButtons.implicitWidth + columnSpacing
        Layout.fillWidth: true
        Layout.minimumWidth: Math.max(nodeButtons.implicitWidth, branchButtons.implicitWidth)
        // Its buttons keep their widths; the row itself takes the page's.
        Layout.maximumWidth: Infinity
        columns: oneRow ? 2 : 1
        columnSpacing: 8
        rowSpacing: 8

        RowLayout {
            id: nodeButtons

            objectName: "structureNodeButtons"
            spacing: 8

            AppButton {
                objectName: "addGroupButton"
                text: "+ Группа"
                onClicked: page.editorWindow.startNode("group")
            }
            AppButton {
                objectName: "addObjectButton"
                text: "+ Объект"
                onClicked: page.editorWindow.startNode("object")
            }
            AppButton {
                objectName: "newQuickPointButton"
                text: "+ Новая точка"
                enabled: page.selectedType === 1
                onClicked: page.editorWindow.startQuickPoint(page.selectedKey())
            }
            AppButton {
                objectName: "attachPointsButton"
                text: "Добавить точки…"
                enabled: page.selectedType === 1 && page.hasPoints
                onClicked: page.editorWindow.startAttachPoints()
            }
        }

        RowLayout {
            id: branchButtons

            objectName: "structureBranchButtons"
            Layout.alignment: toolbar.oneRow ? Qt.AlignRight : Qt.AlignLeft
            spacing: 8

            AppButton {
                objectName: "importBranchButton"
                text: "Импорт ветки…"
                onClicked: importBranchDialog.open()
            }
            AppButton {
                objectName: "exportBranchButton"
                text: "Экспорт ветки…"
                enabled: page.selectedType === 0 || page.selectedType === 1
                onClicked: exportBranchDialog.open()
            }
        }
    }

    CustomizableWorkspace {
        id: workspace

        objectName: "projectStructureWorkspace"
        Layout.fillWidth: true
        Layout.fillHeight: true
        settingsKey: "ProjectEditor/Structure"
        panelTitles: ["Структура проекта", page.editorWindow && page.editorWindow.quickPointCreationActive
                                           ? "Параметры точки" : "Свойства элемента"]
        panelIcons: [Qt.resolvedUrl("../assets/window-route.svg"), Theme.settingsIconSource]
        initialWeights: [430, 650]
        panelMinimumWidths: [320, 560]
        // The tree scrolls by itself and lays its rows out to the width the
        // panel is given (names and captions elide), so that a large
        // interface scale on a small screen scrolls nothing sideways and cuts
        // no caption at the panel's edge; the form scrolls by itself.
        panelOwnsScrolling: [true, true]

        // ---- panel "Структура проекта"

        Item {
            objectName: "structureTreePanel"
            implicitWidth: 430

            // The focus ring of the tree while it has keyboard focus.
            Rectangle {
                objectName: "treeFocusRing"
                anchors.fill: parent
                anchors.margins: 3
                z: 2
                radius: Theme.forDensity(Theme.densityMode).controlRadius
                color: "transparent"
                border.width: Theme.focusBorderWidth
                border.color: Theme.focusColor
                visible: treeList.activeFocus
            }

            ListView {
                id: treeList
                objectName: "treeList"
                anchors.fill: parent
                anchors.margins: 8
                spacing: 2
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: page.editorWindow ? page.editorWindow.nodes : []
                ScrollBar.vertical: AppScrollBar {}
                // A stop of the Tab chain: Up, Down, Home and End move the
                // selection as a click on a row does.
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    const last = count - 1
                    const current = page.editorWindow ? page.editorWindow.selectedNodeIndex : -1
                    let next = -1
                    if (event.key === Qt.Key_Down)
                        next = current < 0 ? 0 : Math.min(last, current + 1)
                    else if (event.key === Qt.Key_Up)
                        next = current < 0 ? 0 : Math.max(0, current - 1)
                    else if (event.key === Qt.Key_Home)
                        next = 0
                    else if (event.key === Qt.Key_End)
                        next = last
                    else
                        return
                    event.accepted = true
                    if (next < 0 || next === current)
                        return
                    page.editorWindow.selectNode(next)
                    positionViewAtIndex(next, ListView.Contain)
                }

                // The linter of Qt 6.4 does not see the page's ids from the delegate.
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: nodeRow

                    required property int index
                    required property var modelData
                    readonly property var node: modelData || ({})
                    readonly property string nodeKey: String(node.key)
                    readonly property int depth: Math.max(0, Number(node.depth) || 0)
                    readonly property bool selected: page.editorWindow.selectedNodeIndex === index
                    readonly property bool highlighted: page.editorWindow.highlightedPointKeys.indexOf(nodeKey) >= 0
                    readonly property bool pointWithoutDevice: Number(node.nodeType) === 2
                                                               && page.textOf(node.deviceAlias) === ""

                    objectName: "nodeRow" + index
                    // A dragged row's proxy is drawn above the rows after it.
                    z: dragHandler.active ? 1 : 0
                    width: ListView.view.width - page.editorWindow.scrollContentRightInset
                    height: Theme.scaled(36)
                    radius: 4
                    color: selected ? Theme.selectedColor
                                    : highlighted ? Theme.selectionSurfaceColor
                                                  : rowMouse.containsMouse ? Theme.controlHoverColor : "transparent"
                    border.width: highlighted ? 1 : 0
                    border.color: Theme.accentColor

                    RowLayout {
                        id: rowLayout

                        // The width the name and the caption share.
                        readonly property real textRoom: Math.max(0, width - Theme.scaled(24) - 2 * spacing)

                        anchors.fill: parent
                        anchors.leftMargin: 8 + 20 * nodeRow.depth
                        anchors.rightMargin: 8
                        spacing: 8

                        Image {
                            objectName: "nodeIcon"
                            Layout.preferredWidth: Theme.scaled(24)
                            Layout.preferredHeight: Theme.scaled(24)
                            source: page.editorWindow.nodeIcon(nodeRow.node)
                            sourceSize.width: Theme.scaled(24)
                            sourceSize.height: Theme.scaled(24)
                            fillMode: Image.PreserveAspectFit
                        }
                        Text {
                            id: nodeRowName
                            objectName: "nodeRowName"
                            Layout.fillWidth: true
                            text: page.textOf(nodeRow.node.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        }
                        // Takes the room the name leaves, and gives way, elided,
                        // to half of it while the name needs more: a long
                        // device alias never hides the placement's name. The
                        // name's share is rounded up a pixel, as the layout
                        // rounds the widths it gives.
                        Text {
                            objectName: "nodeCaption"
                            Layout.preferredWidth: Math.min(implicitWidth,
                                                            Math.max(rowLayout.textRoom / 2,
                                                                     rowLayout.textRoom
                                                                     - Math.ceil(nodeRowName.implicitWidth) - 1))
                            text: page.caption(nodeRow.node)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: nodeRow.pointWithoutDevice ? Theme.errorColor : Theme.secondaryTextColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSize(11)
                        }
                    }

                    MouseArea {
                        id: rowMouse
                        objectName: "rowMouse"
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: function (mouse) {
                            page.editorWindow.selectNode(nodeRow.index)
                            if (mouse.button === Qt.RightButton)
                                page.editorWindow.openTreeContextMenu(rowMouse, mouse.x, mouse.y)
                        }
                        onDoubleClicked: function (mouse) {
                            if (mouse.button === Qt.LeftButton)
                                page.editorWindow.editSelectedTreePoint()
                        }

                        DragHandler {
                            id: dragHandler
                            objectName: "dragHandler"
                            target: dragProxy
                            // The drop may reload the tree (the session reports
                            // the change at once), which retires this row and its
                            // context: nothing after the drop looks up an id.
                            onActiveChanged: {
                                if (active)
                                    return
                                const proxy = dragProxy
                                proxy.Drag.drop()
                                proxy.x = 0
                                proxy.y = 0
                            }
                        }
                    }

                    // What follows the pointer while the row is dragged; the
                    // row itself stays in its place in the list.
                    Rectangle {
                        id: dragProxy
                        objectName: "dragProxy"
                        width: nodeRow.width
                        height: nodeRow.height
                        radius: nodeRow.radius
                        visible: dragHandler.active
                        color: Theme.selectionSurfaceColor
                        opacity: 0.85
                        border.width: 1
                        border.color: Theme.accentColor
                        Drag.active: dragHandler.active
                        Drag.source: nodeRow
                        Drag.hotSpot.x: 18
                        Drag.hotSpot.y: 18
                        Drag.dragType: Drag.Internal

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.leftMargin: 8 + 20 * nodeRow.depth + Theme.scaled(24) + 8
                            anchors.rightMargin: 8
                            text: page.textOf(nodeRow.node.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                        }
                    }

                    DropArea {
                        objectName: "rowDropArea"
                        anchors.fill: parent
                        onDropped: function (drop) {
                            page.dropOnRow(drop, nodeRow)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }

        // ---- panel "Свойства элемента" / "Параметры точки"

        Item {
            objectName: "structurePropertiesPanel"
            implicitWidth: 650

            NodePropertiesForm {
                id: nodeForm
                anchors.fill: parent
                editorWindow: page.editorWindow
                visible: !!page.editorWindow && !page.editorWindow.quickPointCreationActive
                         && Object.keys(page.editorWindow.nodeDraft || {}).length > 0
            }

            ColumnLayout {
                objectName: "nodePlaceholder"
                anchors.centerIn: parent
                width: Math.min(parent.width - Theme.scaled(40), Theme.scaled(360))
                spacing: Theme.scaled(8)
                visible: !!page.editorWindow && !page.editorWindow.quickPointCreationActive
                         && Object.keys(page.editorWindow.nodeDraft || {}).length === 0

                AppStatusIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: Theme.scaled(24)
                    height: Theme.scaled(24)
                    status: "info"
                }
                Text {
                    Layout.fillWidth: true
                    text: "Выберите элемент структуры"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.textColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.scaled(17)
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    text: "Здесь появятся его параметры и доступные действия"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.secondaryTextColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                }
            }

            ColumnLayout {
                id: quickPointForm
                objectName: "quickPointForm"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: Theme.scaled(12)
                spacing: Theme.scaled(10)
                visible: !!page.editorWindow && page.editorWindow.quickPointCreationActive

                readonly property var parentNode: page.editorWindow
                                                  ? page.editorWindow.objectNodeByUuid(page.editorWindow.quickPointParentUuid)
                                                  : null
                readonly property bool nameGiven: quickPointName.text.trim() !== ""

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        objectName: "quickPointObject"
                        Layout.fillWidth: true
                        text: "Объект: " + (quickPointForm.parentNode ? page.textOf(quickPointForm.parentNode.name)
                                                                      : "не найден")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.secondaryTextColor
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
                    }
                    AppToolButton {
                        objectName: "closeQuickPointButton"
                        text: "×"
                        Accessible.name: "Закрыть форму новой точки"
                        onClicked: page.editorWindow.quickPointCreationActive = false
                    }
                }

                GridLayout {
                    Layout.fillWidth: true
                    // While the project may not be edited (the window says why).
                    enabled: !page.editorWindow || page.editorWindow.editLocked !== true
                    columns: 2
                    columnSpacing: Theme.scaled(14)
                    rowSpacing: Theme.scaled(8)

                    AppLabel {
                        text: "Название"
                    }
                    AppTextField {
                        id: quickPointName
                        objectName: "quickPointName"
                        Layout.fillWidth: true
                        placeholderText: "Например, Подшипник 1"
                        invalidInput: !!page.editorWindow && page.editorWindow.quickPointError !== ""
                        onTextEdited: page.editorWindow.quickPointError = ""
                        onAccepted: page.editorWindow.createQuickPoint(true)
                    }

                    AppLabel {
                        text: "Устройство"
                    }
                    AppComboBox {
                        id: quickPointDevice
                        objectName: "quickPointDevice"
                        Layout.fillWidth: true
                        model: page.editorWindow ? page.editorWindow.quickPointDevices : []
                        textRole: "alias"
                        onActivated: function (index) {
                            const entry = page.editorWindow.quickPointDevices[index]
                            page.editorWindow.quickPointDeviceUuid = entry ? page.textOf(entry.uuid) : ""
                        }
                    }
                    // Follows the chosen device also when the device list changes.
                    Binding {
                        target: quickPointDevice
                        property: "currentIndex"
                        value: !page.editorWindow || page.editorWindow.quickPointDeviceUuid === ""
                               ? 0 : page.editorWindow.deviceIndex(page.editorWindow.quickPointDeviceUuid) + 1
                    }
                }

                Text {
                    objectName: "quickPointErrorLine"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: page.editorWindow ? page.editorWindow.quickPointError : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.errorColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Item {
                        Layout.fillWidth: true
                    }
                    AppButton {
                        objectName: "quickPointAddButton"
                        text: "Добавить"
                        enabled: quickPointForm.nameGiven && page.editorWindow.editLocked !== true
                        onClicked: page.editorWindow.createQuickPoint(false)
                    }
                    AppButton {
                        objectName: "quickPointAddAnotherButton"
                        text: "Добавить ещё"
                        accentButton: true
                        enabled: quickPointForm.nameGiven && page.editorWindow.editLocked !== true
                        onClicked: page.editorWindow.createQuickPoint(true)
                    }
                }
            }
        }
    }

    // ---- context menus

    AppMenu {
        id: pointContextMenu
        objectName: "pointContextMenu"

        AppMenuItem {
            objectName: "pointMenuEdit"
            text: "Редактировать точку"
            onTriggered: page.editorWindow.editSelectedTreePoint()
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "pointMenuCopy"
            text: "Копировать"
            onTriggered: page.editorWindow.copySelectedNode()
        }
        AppMenuItem {
            objectName: "pointMenuPaste"
            text: "Вставить"
            enabled: page.bufferHoldsPoint
            onTriggered: page.editorWindow.pasteCopiedNode(page.selectedNode ? page.textOf(page.selectedNode.parentKey)
                                                                             : "")
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "pointMenuDelete"
            text: "Удалить"
            onTriggered: deleteNodeDialog.open()
        }
    }

    AppMenu {
        id: objectContextMenu
        objectName: "objectContextMenu"

        AppMenuItem {
            objectName: "objectMenuNewPoint"
            text: "Добавить новую точку"
            onTriggered: page.editorWindow.startQuickPoint(page.selectedKey())
        }
        AppMenuItem {
            objectName: "objectMenuAttach"
            text: "Добавить точки…"
            enabled: page.hasPoints
            onTriggered: page.editorWindow.startAttachPoints()
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "objectMenuExport"
            text: "Экспортировать ветку…"
            onTriggered: exportBranchDialog.open()
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "objectMenuCopy"
            text: "Копировать"
            onTriggered: page.editorWindow.copySelectedNode()
        }
        AppMenuItem {
            objectName: "objectMenuPastePoint"
            text: "Вставить точку"
            enabled: page.bufferHoldsPoint
            onTriggered: page.editorWindow.pasteCopiedNode(page.selectedKey())
        }
        AppMenuItem {
            objectName: "objectMenuPasteRoot"
            text: "Вставить в корень"
            enabled: page.bufferHoldsBranch
            onTriggered: page.editorWindow.pasteCopiedNode("")
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "objectMenuDelete"
            text: "Удалить"
            onTriggered: deleteNodeDialog.open()
        }
    }

    AppMenu {
        id: groupContextMenu
        objectName: "groupContextMenu"

        AppMenuItem {
            objectName: "groupMenuAddGroup"
            text: "Добавить группу"
            onTriggered: page.editorWindow.startNode("group")
        }
        AppMenuItem {
            objectName: "groupMenuAddObject"
            text: "Добавить объект"
            onTriggered: page.editorWindow.startNode("object")
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "groupMenuImport"
            text: "Импортировать ветку…"
            onTriggered: importBranchDialog.open()
        }
        AppMenuItem {
            objectName: "groupMenuExport"
            text: "Экспортировать ветку…"
            onTriggered: exportBranchDialog.open()
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "groupMenuCopy"
            text: "Копировать"
            onTriggered: page.editorWindow.copySelectedNode()
        }
        AppMenuItem {
            objectName: "groupMenuPaste"
            text: "Вставить"
            enabled: page.bufferHoldsBranch
            onTriggered: page.editorWindow.pasteCopiedNode(page.selectedKey())
        }
        AppMenuItem {
            objectName: "groupMenuPasteRoot"
            text: "Вставить в корень"
            enabled: page.bufferHoldsBranch
            onTriggered: page.editorWindow.pasteCopiedNode("")
        }
        AppMenuSeparator {}
        AppMenuItem {
            objectName: "groupMenuDelete"
            text: "Удалить"
            onTriggered: deleteNodeDialog.open()
        }
    }

    // ---- dialogs

    AppDialog {
        id: deleteNodeDialog
        objectName: "deleteNodeDialog"
        title: "Удалить элемент структуры?"
        width: Math.min(520, (page.editorWindow ? page.editorWindow.width : 552) - 32)
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: page.removeSelectedNode()

        AppLabel {
            width: deleteNodeDialog.availableWidth
            text: "Будет удалено выбранное размещение и его дочерние элементы."
            wrapMode: Text.WordWrap
        }
    }

    AppFileDialog {
        id: exportBranchDialog
        objectName: "exportBranchDialog"
        title: "Экспорт ветки"
        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON (*.json)"]
        onChosen: file => page.exportBranchTo(file)
    }

    AppFileDialog {
        id: importBranchDialog
        objectName: "importBranchDialog"
        title: "Импорт ветки"
        fileMode: FileDialog.OpenFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: page.importBranchFrom(selectedFile)
    }

    AttachPointDialog {
        id: attachPointDialog
        editorWindow: page.editorWindow
    }
}
