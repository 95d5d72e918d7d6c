import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports
import "DiagnosticScriptGenerator.js" as Generator

// The diagnostics builder: a block list edited on the node canvas, with the
// block catalogue on the left and the selected block's properties on the
// right. The list is a ListModel with dynamic roles; everything read back
// from it goes through plainGraphValue, since arrays come back as nested
// models. Every edit records a history state whose canonical content (the
// generator's historyContent) decides undo steps and the dirty mark. A scheme
// lives in a diagnostic script file: new files get a placeholder, drafts
// replace only the embedded model, "Создать скрипт" regenerates the code.
// Blocks are copied and pasted through the system clipboard as JSON of their
// own format. A scheme, or the branch of a block, is saved as a megablock
// into the project's or the user's library; a megablock's inner scheme and
// the branches and loop bodies of control blocks are edited in this window
// with the parent set aside (its model and history) and brought back with
// the result applied as one undo step. A close request hides the window;
// with unsaved changes it asks first.
ResponsiveWindow {
    id: window

    // Set by the host.
    property string projectTitle: ""
    property bool projectLoaded: false
    property var channelOptions: []

    // Editing state.
    property int selectedBlockIndex: -1
    property int nextBlockNumber: 1
    property int modelRevision: 0
    property int canvasRevision: 0
    property bool schemeActive: false
    property bool schemeDirty: false
    property bool restoringScheme: false
    property bool closeConfirmed: false
    property string statusMessage: ""
    property string statusLevel: "info"

    // History.
    property var undoStates: []
    property var redoStates: []
    property var historyCurrent: null
    property string historySavedContent: ""
    property string historyMergeKey: ""
    property real historyEditTime: 0
    readonly property int historyLimit: 100
    readonly property int historyMergeInterval: 750
    // The clock of the merge window: a function answering milliseconds, or
    // null for the system clock. Tests replace it.
    property var clock: null
    // The history pieces of each block in list order, kept in step with the
    // block list (historyBlockTracker): the block's snapshot and its part of
    // the history content. An edit renews only the blocks it changed; any
    // insertion, removal, move or reset renews them all. History states hold
    // the snapshots and never change them (a restore copies them first).
    property var historyBlockCache: []

    // Catalogue drag.
    property bool catalogDragging: false
    property bool catalogDragCanDrop: false
    property string catalogDragType: ""
    property string catalogDragTitle: ""
    property real catalogDragX: 0
    property real catalogDragY: 0

    // File state (filled in by the scheme files).
    property string editingFileName: ""
    property string editingFilePath: ""
    property var editingFileFolder: ""
    property string editingScriptSource: ""
    property bool savedSchemeDraft: false
    property bool creatingScheme: false
    property var pendingNewSchemeModel: null
    property string pendingScriptName: ""
    property string pendingScriptSource: ""
    property var pendingScriptFolder: ""
    property string pendingNewSchemeName: ""
    property var pendingOpenScriptUrl: ""
    property string newSchemeError: ""

    // Nested editing (filled in by the megablock and control editors).
    property var editingComposite: null
    property var editingControl: null
    property string editingControlBranch: ""
    property var parentEditorModel: null
    property bool parentEditorDirty: false
    property var parentEditorHistory: null
    property var pendingDeleteComposite: null

    // Clipboard session.
    property string clipboardContext: ""
    property string lastPastedText: ""
    property int pasteCount: 0

    property string closeDialogError: ""
    property bool catalogBuilt: false

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property ApplicationStyle compactStyle: Theme.forDensity("compact")
    readonly property ListModel pipelineModel: ListModel {
        dynamicRoles: true
    }
    readonly property alias blockCatalog: catalog
    readonly property alias schemeCanvas: canvas
    readonly property alias scriptNameField: nameField
    readonly property alias scriptCommentField: footer.scriptCommentField
    readonly property alias builderWorkspace: workspace
    readonly property alias closeDialog: closeChangesDialog
    readonly property alias newSchemeDialogItem: newSchemeDialog
    readonly property alias unsavedDialog: unsavedChangesDialog
    readonly property alias fitTimer: fitDelay
    readonly property alias dragPreview: preview

    readonly property bool canUndo: undoStates.length > 0
    readonly property bool canRedo: redoStates.length > 0
    readonly property bool editingNested: editingComposite !== null || editingControl !== null
    readonly property bool editingControlScheme: editingControl !== null
    readonly property bool hasUnsavedSchemeChanges: schemeDirty || (editingNested && parentEditorDirty)
    readonly property var runner: {
        if (!projectLoaded)
            return null
        const session = sessionObject()
        return session && session.diagnosticRunner ? session.diagnosticRunner : null
    }
    readonly property int blockCount: {
        window.canvasRevision
        return pipelineModel.count
    }
    readonly property int deletableSelectionCount: {
        window.canvasRevision
        const uids = canvas.selectedUids
        let count = 0
        for (let i = 0; i < uids.length; ++i) {
            const index = blockIndex(uids[i])
            if (index >= 0 && !isControlService(blockAt(index)))
                ++count
        }
        return count
    }
    readonly property var selectedBlock: {
        window.modelRevision
        window.canvasRevision
        return selectedBlockIndex >= 0 && selectedBlockIndex < pipelineModel.count ? blockAt(selectedBlockIndex)
                                                                                  : null
    }
    readonly property var selectedDefinition: editorDefinition(selectedBlock)
    // The inputs of the block's own definition: a result block's variable
    // values, a text "selectValue" block's text inputs.
    readonly property var selectedInputDefinitions: {
        const definition = blockDefinition(selectedBlock)
        return definition && definition.inputs ? Generator.listItems(definition.inputs) : []
    }
    readonly property var selectedParameters: selectedBlock ? selectedBlock.parameters : ({})
    readonly property var selectedInputs: selectedBlock ? selectedBlock.inputs : ({})
    readonly property string selectedComment: selectedBlock ? text(selectedBlock.comment) : ""
    readonly property string fileLineText: {
        if (!schemeActive)
            return "Файл не выбран"
        return "Файл: " + editingFileName + (savedSchemeDraft ? " (черновик)" : "")
                + (hasUnsavedSchemeChanges ? " •" : "")
    }
    readonly property bool wideHeader: width >= Theme.scaled(900)
    readonly property string nestedSchemeTitle: {
        if (editingComposite)
            return "Мегаблок «" + text(editingComposite.name) + "»"
        if (!editingControl)
            return ""
        const branch = editingControlBranch === "whenTrue" ? "Ветка «Да»"
                     : editingControlBranch === "whenFalse" ? "Ветка «Нет»" : "Тело цикла"
        return text(editingControl.title) + " → " + branch
    }
    readonly property alias compositeSaveDialogItem: compositeSaveDialog
    readonly property alias compositeStatusDialogItem: compositeStatusDialog
    readonly property alias removeCompositeDialogItem: removeCompositeDialog
    readonly property var controlAllowedTypes: ["add", "subtract", "multiply", "divide", "logicalAnd", "logicalOr",
        "logicalNot", "greaterThan", "lessThan", "equal", "notEqual", "constant", "selectValue", "arrayElement"]
    readonly property string helpText: "Создайте новую схему или откройте существующий файл. Добавляйте входной "
        + "сигнал, обработку и результаты в любом порядке; соединяйте совместимые входы и выходы. Блок выбирается "
        + "на схеме, его параметры редактируются справа.\n\nДвойной щелчок по мегаблоку открывает его внутреннюю "
        + "схему. Ветки условий и тела циклов открываются соответствующими кнопками.\n\nCtrl+Z – отменить. Ctrl+Y "
        + "или Ctrl+Shift+Z – вернуть. Ctrl+C / Ctrl+X / Ctrl+V – копировать, вырезать и вставить блоки. Delete – "
        + "удалить выделенные.\n\n«Сохранить» (Ctrl+S) сохраняет черновик, включая незавершённую схему, без "
        + "пересоздания кода. «Создать скрипт» проверяет схему, заново генерирует код и сохраняет файл.\n\nКнопка ⓘ "
        + "над полем схемы описывает выделение, соединения и масштабирование."

    signal diagnosticRunRequested()

    // ---- plain values ----

    function text(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function sessionObject() {
        return typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    }

    // A plain copy: list models and arrays become arrays, objects are copied
    // member by member without their functions, anything else is kept. An item
    // of a list model with dynamic roles also lists its object name, numbered
    // internals and a "get" that reads as undefined: none of those is data,
    // and an undefined member would be written to a file as null.
    function plainGraphValue(value) {
        if (value === null || value === undefined || typeof value !== "object")
            return value
        if (typeof value.get === "function" && value.count !== undefined) {
            const items = []
            for (let i = 0; i < value.count; ++i)
                items.push(plainGraphValue(value.get(i)))
            return items
        }
        if (Array.isArray(value))
            return value.map(plainGraphValue)
        const copy = {}
        const wrapper = typeof value.objectNameChanged === "function"
        for (const key of Object.keys(value)) {
            const member = value[key]
            if (member === undefined || typeof member === "function"
                    || (wrapper && (key === "objectName" || /^__\d+$/.test(key))))
                continue
            Object.defineProperty(copy, key, { value: plainGraphValue(member), writable: true, enumerable: true,
                                               configurable: true })
        }
        return copy
    }

    function blockAt(index) {
        return plainGraphValue(pipelineModel.get(index))
    }

    function blockIndex(uid) {
        const key = text(uid)
        for (let i = 0; i < pipelineModel.count; ++i) {
            if (text(pipelineModel.get(i).uid) === key)
                return i
        }
        return -1
    }

    function snapshotOf(block) {
        return {
            uid: text(block.uid),
            type: text(block.type),
            title: text(block.title),
            comment: text(block.comment),
            inputPorts: Generator.blockInputDefinitions(block),
            outputPorts: Generator.blockOutputDefinitions(block),
            composite: block.composite === undefined || block.composite === null ? {} : block.composite,
            control: block.control === undefined || block.control === null ? {} : block.control,
            parameters: block.parameters === undefined || block.parameters === null ? {} : block.parameters,
            inputs: block.inputs === undefined || block.inputs === null ? {} : block.inputs,
            nodeX: Number(block.nodeX),
            nodeY: Number(block.nodeY)
        }
    }

    function pipelineSnapshot() {
        const blocks = []
        for (let i = 0; i < pipelineModel.count; ++i)
            blocks.push(snapshotOf(blockAt(i)))
        return blocks
    }

    // ---- definitions ----

    function isControlService(block) { return definitions.isControlService(block) }
    function hasCompositeModel(block) { return definitions.hasCompositeModel(block) }
    function blockDefinition(block) { return definitions.blockDefinition(block) }
    function editorDefinition(block) { return definitions.editorDefinition(block) }
    function outputPorts(definition) { return definitions.outputPorts(definition) }
    function sourceBlockUid(reference) { return definitions.sourceBlockUid(reference) }
    function sourceReference(uid, outputKey) { return definitions.sourceReference(uid, outputKey) }
    function compatibleOutput(outputType, inputType) { return definitions.compatibleOutput(outputType, inputType) }
    function typeTitle(type) { return definitions.typeTitle(type) }
    function usedResultNames() { return definitions.usedResultNames() }
    function nextResultName() { return definitions.nextResultName() }
    function latestCompatibleOutput(inputType) { return definitions.latestCompatibleOutput(inputType) }
    function controlModel(kind, name) { return definitions.controlModel(kind, name) }
    function createControlState(kind) { return definitions.createControlState(kind) }

    // ---- status and changes ----

    function setStatus(level, message) {
        statusLevel = level
        statusMessage = message
    }

    function touchRevisions() {
        ++modelRevision
        ++canvasRevision
    }

    function markSchemeChanged(mergeKey) {
        if (restoringScheme)
            return
        recordHistory(mergeKey === undefined || mergeKey === null ? "" : String(mergeKey))
        setStatus("info", pipelineModel.count === 0 ? "Схема пуста." : "Схема изменена.")
    }

    function writeRole(index, role, value) {
        pipelineModel.setProperty(index, role, value)
    }

    // ---- editing ----

    function addBlock(type) { return editing.addBlock(type) }
    function addBlockAt(type, x, y) { return editing.addBlockAt(type, x, y) }
    function clearReferences(removed) { return editing.clearReferences(removed) }
    function removeBlock(index) { return editing.removeBlock(index) }
    function removeSelectedBlocks() { return editing.removeSelectedBlocks() }
    function clearBlocks() { return editing.clearBlocks() }
    function moveBlock(index, offset) { return editing.moveBlock(index, offset) }
    function updateBlockInput(index, key, value) { return editing.updateBlockInput(index, key, value) }
    function updateSelectedInput(key, value) { return editing.updateSelectedInput(key, value) }
    function updateSelectedParameter(key, value) { return editing.updateSelectedParameter(key, value) }
    function updateSelectedComment(value) { return editing.updateSelectedComment(value) }
    function changeResultInputs(removeKey) { return editing.changeResultInputs(removeKey) }
    function setBlockPosition(index, x, y) { return editing.setBlockPosition(index, x, y) }
    function setBlockPositions(positions) { return editing.setBlockPositions(positions) }

    // ---- validation ----

    function validationMessage(errors) {
        const list = Generator.listItems(errors)
        let message = list.slice(0, 3).join("\n")
        if (list.length > 3)
            message += "\nЕщё ошибок: " + (list.length - 3)
        return message
    }

    function validateScheme(showSuccess) {
        const result = Generator.validate(pipelineSnapshot(), Generator.listItems(channelOptions).length)
        if (!result.valid)
            setStatus("error", validationMessage(result.errors))
        else if (showSuccess)
            setStatus("success", "Схема корректна.")
        return result
    }

    // ---- history ----

    function forgetHistoryBlocks(first, last) { return history.forgetHistoryBlocks(first, last) }
    function forgetAllHistoryBlocks() { return history.forgetAllHistoryBlocks() }
    function historyBlockEntries() { return history.historyBlockEntries() }
    function historyBlocks() { return history.historyBlocks() }
    function historyBlocksContent(name, comment) { return history.historyBlocksContent(name, comment) }
    function captureHistoryState() { return history.captureHistoryState() }
    function sameHistoryContent(a, b) { return history.sameContent(a, b) }
    function recordHistory(mergeKey) { return history.recordHistory(mergeKey) }
    function restoreHistoryState(state) { return history.restoreHistoryState(state) }
    function undoEdit() { return history.undoEdit() }
    function redoEdit() { return history.redoEdit() }
    function currentTime() { return history.currentTime() }
    function newClipboardContext() { return history.newClipboardContext() }
    function resetHistory() { return history.resetHistory() }

    // ---- canvas signals ----

    function selectBlockFromCanvas(index) {
        selectedBlockIndex = index
        historyMergeKey = ""
        if (restoringScheme || !historyCurrent)
            return
        const current = Object.assign({}, historyCurrent)
        current.selectedIndex = index
        current.selection = canvas.selectedUids.slice()
        historyCurrent = current
    }

    // ---- scheme files ----

    function withoutScriptSuffix(name) { return schemeFiles.withoutScriptSuffix(name) }
    function placeholderSource(model) { return schemeFiles.placeholderSource(model) }
    function draftSnapshot() { return schemeFiles.draftSnapshot() }
    function activateSchemeFile(result) { return schemeFiles.activateSchemeFile(result) }
    function openNewSchemeDialog() { return schemeFiles.openNewSchemeDialog() }
    function requestNewScheme(name) { return schemeFiles.requestNewScheme(name) }
    function createNewScheme(name) { return schemeFiles.createNewScheme(name) }
    function endCreation() { return schemeFiles.endCreation() }
    function scriptFolderChosen(folder) { return schemeFiles.scriptFolderChosen(folder) }
    function scriptFolderCancelled() { return schemeFiles.scriptFolderCancelled() }
    function saveGeneratedScript(name, source, overwrite, asDraft) { return schemeFiles.saveGeneratedScript(name, source, overwrite, asDraft) }
    function reopenNewSchemeDialog(typed) { return schemeFiles.reopenNewSchemeDialog(typed) }
    function saveScheme() { return schemeFiles.saveScheme() }
    function createScript() { return schemeFiles.createScript() }
    function staleScriptReason() { return schemeFiles.staleScriptReason() }
    function requestDiagnosticRun() { return schemeFiles.requestDiagnosticRun() }
    function openSchemeFileDialog() { return schemeFiles.openSchemeFileDialog() }
    function requestOpenExternalGeneratedScript(fileUrl) { return schemeFiles.requestOpenExternalGeneratedScript(fileUrl) }
    function loadExternalGeneratedScript(fileUrl) { return schemeFiles.loadExternalGeneratedScript(fileUrl) }
    function answerUnsavedChanges(proceed) { return schemeFiles.answerUnsavedChanges(proceed) }

    // ---- restoring a model ----

    function restoreBuilderModel(model, fileName, controlMode) { return restore.restoreBuilderModel(model, fileName, controlMode) }
    function storedParameter(block, key, fallback) { return restore.storedParameter(block, key, fallback) }
    function storedPosition(value, fallback) { return restore.storedPosition(value, fallback) }
    function restoreBuilderModelData(model, fileName, controlMode) { return restore.restoreBuilderModelData(model, fileName, controlMode) }

    // ---- block clipboard ----

    function selectedClipboardBlocks() { return clipboard.selectedClipboardBlocks() }
    function copySelectedBlocks(cut) { return clipboard.copySelectedBlocks(cut) }
    function canPasteConnection(reference, targetIndex, inputKey) { return clipboard.canPasteConnection(reference, targetIndex, inputKey) }
    function pasteBlocks() { return clipboard.pasteBlocks() }

    // ---- megablock library ----

    function refreshCompositeLibrary() { return library.refreshCompositeLibrary() }
    function requestRemoveComposite(composite) { return library.requestRemoveComposite(composite) }
    function cancelRemoveComposite() { return library.cancelRemoveComposite() }
    function confirmRemoveComposite() { return library.confirmRemoveComposite() }

    // ---- saving a megablock ----

    function newCompositeId() { return compositeSave.newCompositeId() }
    function blockIndexByUid(blocks, uid) { return compositeSave.blockIndexByUid(blocks, uid) }
    function selectedBranchSnapshot() { return compositeSave.selectedBranchSnapshot() }
    function openCompositeSaveDialog() { return compositeSave.openCompositeSaveDialog() }
    function showCompositeSaveError(message) { return compositeSave.showCompositeSaveError(message) }
    function saveCompositeFromDialog() { return compositeSave.saveCompositeFromDialog() }

    // ---- nested schemes ----

    function openBlockEditor(index) { return nested.openBlockEditor(index) }
    function rememberParentHistory() { return nested.rememberParentHistory() }
    function resumeParentHistory() { return nested.resumeParentHistory() }
    function setParentAside() { return nested.setParentAside() }
    function clearNestedState() { return nested.clearNestedState() }
    function openCompositeEditor(index) { return nested.openCompositeEditor(index) }
    function openControlEditor(index, branch) { return nested.openControlEditor(index, branch) }
    function nestedSchemeModel() { return nested.nestedSchemeModel() }
    function parentWithComposite(parent, definition) { return nested.parentWithComposite(parent, definition) }
    function parentWithControlModel(parent, model) { return nested.parentWithControlModel(parent, model) }
    function foldedParentModel() { return nested.foldedParentModel() }
    function restoreParent() { return nested.restoreParent() }
    function finishCompositeEditing(saveChanges) { return nested.finishCompositeEditing(saveChanges) }
    function finishControlEditing(saveChanges) { return nested.finishControlEditing(saveChanges) }
    function finishNestedEditing(saveChanges) { return nested.finishNestedEditing(saveChanges) }

    // ---- close and discard ----

    function discardSchemeChanges() { return closeDecision.discardSchemeChanges() }
    function closeDecided() { return closeDecision.closeDecided() }
    function answerCloseDialog(answer) { return closeDecision.answerCloseDialog(answer) }

    // ---- properties panel ----

    function inputOptions(input) { return propertyOptions.inputOptions(input) }
    function parameterVisible(parameter) { return propertyOptions.parameterVisible(parameter) }
    function parameterOptions(parameter) { return propertyOptions.parameterOptions(parameter) }
    function optionIndex(options, value) { return propertyOptions.optionIndex(options, value) }
    function formattedNumber(value) { return propertyOptions.formattedNumber(value) }
    function applyNumericParameter(field, parameter) { return propertyOptions.applyNumericParameter(field, parameter) }
    function numberRangeText(parameter) { return propertyOptions.numberRangeText(parameter) }
    function numberRevertText(parameter, typed, stored) { return propertyOptions.numberRevertText(parameter, typed, stored) }
    function controlBlockAllowed(type) { return propertyOptions.controlBlockAllowed(type) }

    // ---- catalogue drag ----

    function catalogGlobalPosition(sceneX, sceneY, sourceItem) { return catalogDrag.catalogGlobalPosition(sceneX, sceneY, sourceItem) }
    function placeDragPreview(global) { return catalogDrag.placeDragPreview(global) }
    function beginCatalogDrag(type, title, sceneX, sceneY, sourceItem) { return catalogDrag.beginCatalogDrag(type, title, sceneX, sceneY, sourceItem) }
    function updateCatalogDragPosition(sceneX, sceneY, sourceItem) { return catalogDrag.updateCatalogDragPosition(sceneX, sceneY, sourceItem) }
    function finishCatalogDrag(sceneX, sceneY, sourceItem) { return catalogDrag.finishCatalogDrag(sceneX, sceneY, sourceItem) }

    // ---- height fitting ----

    function fitWindowToScheme() {
        if (!visible || visibility === Window.Maximized || visibility === Window.FullScreen)
            return
        const target = schemeActive ? height - canvas.height + canvas.fittedContentHeight() : 420
        const session = sessionObject()
        if (!session || typeof session.availableWindowGeometry !== "function")
            return
        const area = session.availableWindowGeometry(window, false)
        const available = area ? Number(area.height) : NaN
        const limited = isFinite(available) ? Math.min(available, target) : target
        height = Math.round(Math.max(minimumHeight, limited))
        if (typeof session.ensurePanelWindowVisible === "function")
            session.ensurePanelWindowVisible(window)
    }

    title: "Конструктор диагностики" + (schemeActive ? " – " + editingFileName : "")
           + (projectTitle !== "" ? " – " + projectTitle : "")
    width: 1180
    height: 420
    windowGeometry.scaleHeight: false
    minimumWidth: Theme.scaled(900)
    minimumHeight: schemeActive ? Theme.scaled(560) : Theme.scaled(360)
    visible: false
    fitsBeforeShowing: true
    color: applicationStyle.backgroundColor

    // Each showing once: one showing can be reported twice.
    onVisibleChanged: {
        if (visible === showing.handled)
            return
        showing.handled = visible
        if (!visible)
            return
        refreshCompositeLibrary()
        if (projectLoaded && runner && typeof runner.refreshScripts === "function")
            runner.refreshScripts()
        fitDelay.restart()
    }
    onProjectLoadedChanged: {
        if (visible)
            refreshCompositeLibrary()
    }
    onSchemeActiveChanged: {
        if (schemeActive)
            catalogBuilt = true
        fitDelay.restart()
    }

    onClosing: function (close) {
        close.accepted = false
        if (!window.closeConfirmed && window.hasUnsavedSchemeChanges) {
            window.closeDialogError = ""
            closeChangesDialog.open()
            return
        }
        // The change of `visible` of a hide from the close handler is reported late.
        showing.handled = false
        window.hide()
    }

    // The visibility last acted on: one showing can be reported twice.
    QtObject {
        id: showing
        property bool handled: false
    }

    DiagnosticBuilderClipboard {
        id: clipboard
        host: window
    }

    DiagnosticBuilderModelRestore {
        id: restore
        host: window
    }

    DiagnosticBuilderNestedEditing {
        id: nested
        host: window
    }

    DiagnosticBuilderCompositeLibrary {
        id: library
        host: window
    }

    DiagnosticBuilderCompositeSave {
        id: compositeSave
        host: window
    }

    DiagnosticBuilderEditing {
        id: editing
        host: window
    }

    DiagnosticBuilderPropertyOptions {
        id: propertyOptions
        host: window
    }

    Component.onCompleted: resetHistory()

    DiagnosticBuilderHistory {
        id: history
        host: window
    }

    DiagnosticBuilderBlockDefinitions {
        id: definitions
        host: window
    }

    DiagnosticBuilderSchemeFiles {
        id: schemeFiles
        host: window
        openDialog: schemeFileDialog
        folderDialog: scriptFolderDialog
    }

    DiagnosticBuilderClosing {
        id: closeDecision
        host: window
    }

    DiagnosticBuilderCatalogDrag {
        id: catalogDrag
        host: window
    }

    Timer {
        id: fitDelay
        objectName: "fitTimer"
        interval: 0
        repeat: false
        onTriggered: window.fitWindowToScheme()
    }

    Shortcut {
        sequences: [StandardKey.Save] // qmllint disable unqualified
        enabled: window.visible && window.schemeActive && !window.creatingScheme && !window.restoringScheme
                 && window.hasUnsavedSchemeChanges
        onActivated: window.saveScheme()
    }

    DiagnosticBlockCatalog {
        id: catalog
    }

    // The scheme name: the open file's name without ".js".
    TextInput {
        id: nameField
        objectName: "scriptNameField"
        visible: false
    }

    // The content, in the body font of the interface scale.
    WindowBodyContent {
        id: builderContent
        objectName: "builderContent"

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.scaled(16)
            spacing: Theme.scaled(12)

            DiagnosticBuilderHeader {
                id: header
                objectName: "diagnosticBuilderHeader"
                host: window
            }

            EmptyState {
                objectName: "diagnosticBuilderEmptyScheme"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !window.schemeActive
                title: "Конструктор диагностики"
                detail: "Откройте существующую схему или создайте новую, чтобы начать работу с диагностическими "
                        + "блоками."
                actionText: "Открыть схему…"
                status: "info"
                onActionRequested: window.openSchemeFileDialog()
            }

            CustomizableWorkspace {
                id: workspace
                objectName: "diagnosticBuilderWorkspace"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: window.schemeActive
                enabled: !window.creatingScheme
                settingsKey: "DiagnosticBuilder"
                panelTitles: ["Блоки", "Схема диагностики",
                    window.selectedDefinition ? window.text(window.selectedDefinition.title) : "Параметры блока"]
                panelCounters: ["", window.blockCount + " блоков", ""]
                panelIcons: [Qt.resolvedUrl("../assets/window-route.svg"), Qt.resolvedUrl("../assets/window-spectrum.svg"),
                    Theme.settingsIconSource]
                panelHeaderTools: [null, schemeTools, null]
                initialWeights: [260, 540, 290]
                panelMinimumWidths: [Theme.scaled(230), Theme.scaled(420), Theme.scaled(260)]
                panelOwnsScrolling: [true, true, true]

                DiagnosticBuilderCatalogPanel {
                    id: catalogPanel
                    objectName: "catalogPanel"
                    host: window
                }

                DiagnosticNodeCanvas {
                    id: canvas
                    objectName: "schemeCanvas"
                    blockModel: window.pipelineModel
                    blockCatalog: catalog
                    selectedIndex: window.selectedBlockIndex
                    revision: window.canvasRevision

                    onBlockSelected: function (index) {
                        window.selectBlockFromCanvas(index)
                    }
                    onBlockMoved: function (index, x, y) {
                        window.setBlockPosition(index, x, y)
                    }
                    onBlocksMoved: function (positions) {
                        window.setBlockPositions(positions)
                    }
                    onBlockRemoved: function (index) {
                        window.removeBlock(index)
                    }
                    onDeleteSelectionRequested: window.removeSelectedBlocks()
                    onInputConnected: function (index, inputKey, sourceUid) {
                        window.updateBlockInput(index, inputKey, sourceUid)
                    }
                    onConnectionRejected: function (message) {
                        window.setStatus("error", message)
                    }
                    onBlockOpenRequested: function (index) {
                        window.openBlockEditor(index)
                    }
                    onCutRequested: window.copySelectedBlocks(true)
                    onCopyRequested: window.copySelectedBlocks(false)
                    onPasteRequested: window.pasteBlocks()
                    onUndoRequested: window.undoEdit()
                    onRedoRequested: window.redoEdit()
                }

                DiagnosticBuilderPropertiesPanel {
                    id: propertiesPanel
                    objectName: "propertiesPanel"
                    host: window
                }
            }

            DiagnosticBuilderFooter {
                id: footer
                objectName: "diagnosticBuilderFooter"
                host: window
            }
        }

        // The scheme panel's header tools.
        DiagnosticBuilderSchemeTools {
            id: schemeTools
            objectName: "schemeTools"
            host: window
        }
    }

    // The catalogue drag preview, above everything; in the content, for its
    // caption's font.
    DiagnosticBuilderDragPreview {
        id: preview
        objectName: "catalogDragPreview"
        parent: builderContent
        z: 1000
        host: window
    }

    DiagnosticBuilderCloseDialog {
        id: closeChangesDialog
        objectName: "closeChangesDialog"
        host: window
    }

    DiagnosticBuilderNewSchemeDialog {
        id: newSchemeDialog
        objectName: "newDiagnosticSchemeDialog"
        host: window
    }

    DiagnosticBuilderUnsavedDialog {
        id: unsavedChangesDialog
        objectName: "unsavedChangesDialog"
        host: window
    }

    DiagnosticMegablockSaveDialog {
        id: compositeSaveDialog
        parent: window.contentItem
        onSaveRequested: window.saveCompositeFromDialog()
    }

    // The outcome of a failed megablock save, above the save dialog.
    DiagnosticBuilderCompositeStatusDialog {
        id: compositeStatusDialog
        objectName: "compositeStatusDialog"
        z: compositeSaveDialog.z + 1
        host: window
    }

    DiagnosticBuilderRemoveCompositeDialog {
        id: removeCompositeDialog
        objectName: "removeCompositeDialog"
        host: window
    }

    AppFileDialog {
        id: schemeFileDialog
        objectName: "schemeFileDialog"
        title: "Открыть диагностический скрипт"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Скрипты JavaScript (*.js)"]
        onAccepted: window.requestOpenExternalGeneratedScript(selectedFile)
    }

    AppFolderDialog {
        id: scriptFolderDialog
        objectName: "scriptFolderDialog"
        title: "Выберите папку для диагностического скрипта"
        onAccepted: window.scriptFolderChosen(selectedFolder)
        onRejected: window.scriptFolderCancelled()
    }
}
