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
    readonly property alias scriptCommentField: commentField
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
    // member by member without their functions, anything else is kept.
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
            if (typeof member === "function" || (wrapper && key === "objectName"))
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

    function isControlService(block) {
        const definition = block ? catalog.definition(text(block.type)) : null
        return !!definition && definition.controlService === true
    }

    function hasCompositeModel(block) {
        const composite = block ? block.composite : null
        return composite !== null && composite !== undefined && typeof composite === "object"
                && composite.model !== undefined && composite.model !== null
    }

    function blockDefinition(block) {
        if (!block)
            return null
        if (hasCompositeModel(block))
            return catalog.compositeDefinition(plainGraphValue(block.composite))
        const type = text(block.type)
        const base = catalog.definition(type)
        if (!base)
            return null
        if (type === "diagnosticOutput" && Generator.listItems(block.inputPorts).length > 0) {
            const copy = Generator.copyObject(base)
            copy.inputs = Generator.blockInputDefinitions(plainGraphValue(block))
            return copy
        }
        if (type === "constant" || type === "selectValue") {
            const copy = JSON.parse(JSON.stringify(base))
            const parameters = block.parameters || {}
            const valueType = parameters.valueType === "string" ? "string" : "number"
            copy.outputType = valueType
            if (type === "selectValue") {
                copy.inputs[1].type = valueType
                copy.inputs[2].type = valueType
            }
            return copy
        }
        return base
    }

    function editorDefinition(block) {
        if (!block)
            return null
        const type = text(block.type)
        if ((type === "constant" || type === "selectValue" || type === "diagnosticOutput")
                && !hasCompositeModel(block))
            return catalog.definition(type)
        return blockDefinition(block)
    }

    function outputPorts(definition) {
        if (!definition)
            return []
        if (definition.outputs !== undefined && definition.outputs !== null)
            return plainGraphValue(definition.outputs)
        const type = text(definition.outputType)
        return type !== "" ? [{ key: "", title: "Выход", type: type }] : []
    }

    function sourceBlockUid(reference) {
        return Generator.sourceParts(reference).uid
    }

    function sourceReference(uid, outputKey) {
        return Generator.sourceReference(uid, outputKey)
    }

    function compatibleOutput(outputType, inputType) {
        return Generator.typesCompatible(outputType, inputType)
    }

    function typeTitle(type) {
        return Generator.typeTitle(type)
    }

    function usedResultNames() {
        const names = ["Метка точки"]
        for (let i = 0; i < pipelineModel.count; ++i) {
            const block = blockAt(i)
            if (text(block.type) !== "diagnosticOutput")
                continue
            for (const entry of Generator.resultEntries(block))
                names.push(entry.name)
        }
        return names
    }

    function nextResultName() {
        const used = usedResultNames()
        if (used.indexOf("Результат") < 0)
            return "Результат"
        for (let n = 2; ; ++n) {
            const name = "Результат " + n
            if (used.indexOf(name) < 0)
                return name
        }
    }

    function latestCompatibleOutput(inputType) {
        for (let i = pipelineModel.count - 1; i >= 0; --i) {
            const block = blockAt(i)
            const ports = Generator.blockOutputDefinitions(block)
            for (let k = ports.length - 1; k >= 0; --k) {
                if (compatibleOutput(ports[k].type, inputType))
                    return sourceReference(block.uid, ports[k].key)
            }
        }
        return ""
    }

    // ---- control state of new control blocks ----

    function controlModel(kind, name) {
        const value = { id: "control_value", type: "controlValue", title: "Текущее значение", comment: "",
                        parameters: {}, inputPorts: [], inputs: {},
                        outputPorts: [{ key: "", title: "Значение", type: "number" }], nodeX: 48, nodeY: 80 }
        const index = { id: "control_index", type: "controlIndex", title: "Номер итерации", comment: "",
                        parameters: {}, inputPorts: [], inputs: {},
                        outputPorts: [{ key: "", title: "Индекс", type: "number" }], nodeX: 48, nodeY: 210 }
        let result
        if (kind === "while")
            result = ({ id: "control_return", type: "controlWhileReturn", title: "Результат итерации",
                          comment: "", parameters: {},
                          inputPorts: [{ key: "value", title: "Новое значение", type: "number" },
                                       { key: "continue", title: "Продолжать", type: "boolean" }],
                          inputs: { value: "control_value", continue: "" }, outputPorts: [], nodeX: 430,
                          nodeY: 120 })
        else
            result = ({ id: "control_return", type: "controlReturn", title: "Результат вложенной схемы",
                          comment: "", parameters: {},
                          inputPorts: [{ key: "value", title: "Результат", type: "number" }],
                          inputs: { value: "control_value" }, outputPorts: [], nodeX: 430, nodeY: 120 })
        const blocks = kind !== "branch" ? [value, index] : [value]
        blocks[blocks.length] = result
        return { schemaVersion: 7, generatorVersion: 7, name: name, comment: "",
                 view: { zoom: 1, contentX: 0, contentY: 0 }, blocks: blocks }
    }

    function createControlState(kind) {
        if (kind === "ifElse")
            return { kind: kind, whenTrue: controlModel("branch", "Ветка Да"),
                     whenFalse: controlModel("branch", "Ветка Нет") }
        return { kind: kind, body: controlModel(kind === "while" ? "while" : "for", "Тело цикла") }
    }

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

    function addBlock(type) {
        addBlockAt(type, undefined, undefined)
    }

    function addBlockAt(type, x, y) {
        const definition = catalog.definition(text(type))
        if (!definition)
            return
        const inputs = {}
        for (const input of Generator.listItems(definition.inputs))
            inputs[text(input.key)] = ""
        const parameters = catalog.defaultParameters(definition.type)
        if (definition.type === "diagnosticOutput")
            parameters.name = nextResultName()
        const composite = definition.composite ? plainGraphValue(definition.composite) : null
        const n = pipelineModel.count
        const placed = typeof x === "number" && isFinite(x) && typeof y === "number" && isFinite(y)
        pipelineModel.append({
            uid: "block_" + nextBlockNumber,
            type: definition.type,
            title: definition.title,
            comment: composite ? text(composite.comment) : "",
            inputPorts: plainGraphValue(definition.inputs) || [],
            outputPorts: outputPorts(definition),
            composite: composite || {},
            control: definition.controlKind ? createControlState(definition.controlKind) : {},
            parameters: parameters,
            inputs: inputs,
            nodeX: placed ? x : 36 + (n % 3) * 300,
            nodeY: placed ? y : 36 + Math.floor(n / 3) * 150
        })
        if (editingControlScheme) {
            for (let i = 0; i < pipelineModel.count - 1; ++i) {
                const blockType = text(pipelineModel.get(i).type)
                if (blockType === "controlReturn" || blockType === "controlWhileReturn") {
                    pipelineModel.move(i, pipelineModel.count - 1, 1)
                    break
                }
            }
        }
        ++nextBlockNumber
        selectedBlockIndex = editingControlScheme && pipelineModel.count > 1 ? pipelineModel.count - 2
                                                                             : pipelineModel.count - 1
        touchRevisions()
        markSchemeChanged()
    }

    // Empties every input of the other blocks whose source block is in `removed`
    // (a map of identities); a block is written only when an input changed.
    function clearReferences(removed) {
        for (let i = 0; i < pipelineModel.count; ++i) {
            const block = blockAt(i)
            if (removed[text(block.uid)] === true)
                continue
            const inputs = block.inputs || {}
            let changed = false
            for (const key of Object.keys(inputs)) {
                if (text(inputs[key]) !== "" && removed[sourceBlockUid(inputs[key])] === true) {
                    inputs[key] = ""
                    changed = true
                }
            }
            if (changed)
                writeRole(i, "inputs", inputs)
        }
    }

    function removeBlock(index) {
        if (index < 0 || index >= pipelineModel.count)
            return
        const block = blockAt(index)
        if (isControlService(block)) {
            setStatus("error", "Служебные входы и выходы вложенной схемы удалять нельзя.")
            return
        }
        const removed = Object.create(null)
        removed[text(block.uid)] = true
        clearReferences(removed)
        pipelineModel.remove(index)
        selectedBlockIndex = pipelineModel.count === 0 ? -1 : Math.min(index, pipelineModel.count - 1)
        touchRevisions()
        markSchemeChanged()
    }

    function removeSelectedBlocks() {
        if (!schemeActive || restoringScheme)
            return 0
        const removed = Object.create(null)
        let count = 0
        let keptService = false
        for (const uid of canvas.selectedUids) {
            const index = blockIndex(uid)
            if (index < 0)
                continue
            if (isControlService(blockAt(index))) {
                keptService = true
            } else if (removed[uid] !== true) {
                removed[uid] = true
                ++count
            }
        }
        if (count === 0) {
            if (keptService)
                setStatus("info", "Служебные входы и выходы вложенной схемы удалять нельзя.")
            return 0
        }
        canvas.finishGroupMove(false)
        canvas.cancelConnection()
        const captured = captureHistoryState()
        for (let i = pipelineModel.count - 1; i >= 0; --i) {
            if (removed[text(pipelineModel.get(i).uid)] === true)
                pipelineModel.remove(i)
        }
        clearReferences(removed)
        selectedBlockIndex = -1
        canvas.clearSelection()
        touchRevisions()
        historyCurrent = captured
        markSchemeChanged()
        setStatus("info", "Удалено блоков: " + count + "." + (keptService ? " Служебные блоки сохранены." : ""))
        canvas.forceActiveFocus()
        return count
    }

    function clearBlocks() {
        pipelineModel.clear()
        selectedBlockIndex = -1
        touchRevisions()
        markSchemeChanged()
    }

    function moveBlock(index, offset) {
        const target = index + offset
        if (index < 0 || index >= pipelineModel.count || target < 0 || target >= pipelineModel.count)
            return
        pipelineModel.move(index, target, 1)
        selectedBlockIndex = target
        touchRevisions()
        markSchemeChanged()
    }

    function updateBlockInput(index, key, value) {
        if (index < 0 || index >= pipelineModel.count)
            return
        const reference = text(value)
        const block = blockAt(index)
        if (reference !== "" && Generator.connectionCreatesCycle(pipelineSnapshot(), reference, block.uid)) {
            setStatus("error", "Это соединение создаёт цикл: вход блока будет получать его же выход.")
            return
        }
        const inputs = block.inputs || {}
        inputs[text(key)] = reference
        writeRole(index, "inputs", inputs)
        selectedBlockIndex = index
        touchRevisions()
        markSchemeChanged()
    }

    function updateSelectedInput(key, value) {
        updateBlockInput(selectedBlockIndex, key, value)
    }

    function updateSelectedParameter(key, value) {
        const index = selectedBlockIndex
        if (index < 0 || index >= pipelineModel.count)
            return
        const block = blockAt(index)
        const parameters = block.parameters || {}
        if (parameters[key] === value)
            return
        parameters[key] = value
        writeRole(index, "parameters", parameters)
        if (key === "valueType") {
            block.parameters = parameters
            const definition = blockDefinition(block)
            writeRole(index, "inputPorts", plainGraphValue(definition ? definition.inputs : []) || [])
            writeRole(index, "outputPorts", outputPorts(definition))
            ++canvasRevision
        }
        ++modelRevision
        markSchemeChanged("parameter:" + block.uid + ":" + key)
    }

    function updateSelectedComment(value) {
        const index = selectedBlockIndex
        if (index < 0 || index >= pipelineModel.count)
            return
        const comment = text(value)
        const block = blockAt(index)
        if (text(block.comment) === comment)
            return
        writeRole(index, "comment", comment)
        touchRevisions()
        markSchemeChanged("comment:" + block.uid)
    }

    function changeResultInputs(removeKey) {
        const index = selectedBlockIndex
        if (index < 0 || index >= pipelineModel.count)
            return
        const block = blockAt(index)
        if (text(block.type) !== "diagnosticOutput")
            return
        const remove = text(removeKey)
        const entries = Generator.resultEntries(block)
        const parameters = block.parameters || {}
        const inputs = block.inputs || {}
        let keys = entries.map(entry => entry.key)
        if (remove !== "") {
            if (remove === "value" || keys.length <= 1 || keys.indexOf(remove) < 0)
                return
            keys = keys.filter(key => key !== remove)
            delete inputs[remove]
            delete parameters[Generator.resultNameKey(remove)]
        } else {
            let n = 2
            while (keys.indexOf("value" + n) >= 0)
                ++n
            const added = "value" + n
            parameters[Generator.resultNameKey(added)] = nextResultName()
            inputs[added] = ""
            keys.push(added)
        }
        const ports = keys.map((key, i) => ({ key: key, title: "Значение " + (i + 1), type: "scalar" }))
        writeRole(index, "parameters", parameters)
        writeRole(index, "inputs", inputs)
        writeRole(index, "inputPorts", ports)
        touchRevisions()
        markSchemeChanged()
    }

    function setBlockPosition(index, x, y) {
        if (index < 0 || index >= pipelineModel.count)
            return
        writeRole(index, "nodeX", Math.round(x))
        writeRole(index, "nodeY", Math.round(y))
        ++canvasRevision
        markSchemeChanged()
    }

    function setBlockPositions(positions) {
        const entries = Generator.listItems(positions)
        const byUid = Object.create(null)
        for (const entry of entries) {
            if (entry && isFinite(entry.x) && isFinite(entry.y) && typeof entry.x === "number"
                    && typeof entry.y === "number")
                byUid[text(entry.uid)] = entry
        }
        let changed = false
        for (let i = 0; i < pipelineModel.count; ++i) {
            const item = pipelineModel.get(i)
            const entry = byUid[text(item.uid)]
            if (!entry)
                continue
            const x = Math.round(entry.x)
            const y = Math.round(entry.y)
            if (Number(item.nodeX) === x && Number(item.nodeY) === y)
                continue
            writeRole(i, "nodeX", x)
            writeRole(i, "nodeY", y)
            changed = true
        }
        if (changed) {
            ++canvasRevision
            markSchemeChanged()
        }
    }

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

    function historyContentOf(state) { return history.historyContentOf(state) }
    function forgetHistoryBlocks(first, last) { return history.forgetHistoryBlocks(first, last) }
    function forgetAllHistoryBlocks() { return history.forgetAllHistoryBlocks() }
    function historyBlockEntries() { return history.historyBlockEntries() }
    function historyBlocks() { return history.historyBlocks() }
    function historyBlocksContent(name, comment) { return history.historyBlocksContent(name, comment) }
    function captureHistoryState() { return history.captureHistoryState() }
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

    function withoutScriptSuffix(name) {
        return text(name).replace(/\.js$/i, "")
    }

    // The placeholder file of a new scheme: the draft model between the
    // markers and a body that stops until the scheme is generated.
    function placeholderSource(model) {
        return "\"use strict\";\n\n/* KVRD_BUILDER_MODEL\n" + Generator.builderModelText(model)
                + "\nKVRD_BUILDER_MODEL_END */\n\nthrow new Error(\"Схема диагностики ещё не настроена.\");\n"
    }

    // The model a draft save writes: inside a nested scheme the whole parent
    // with the nested part folded back in.
    function draftSnapshot() {
        const model = editingNested && parentEditorModel ? foldedParentModel()
                                                         : Generator.buildModel(nameField.text.trim(),
                                                                                pipelineSnapshot(),
                                                                                canvas.viewState(),
                                                                                commentField.text.trim())
        model.draft = true
        return model
    }

    function activateSchemeFile(result) {
        editingFileName = text(result.fileName)
        editingFilePath = text(result.path)
        editingFileFolder = result.folder === undefined || result.folder === null ? "" : result.folder
        schemeActive = true
    }

    function openNewSchemeDialog() {
        if (editingNested || creatingScheme)
            return
        newSchemeError = ""
        newSchemeName.text = ""
        newSchemeDialog.open()
    }

    function requestNewScheme(name) {
        const trimmed = text(name).trim()
        if (trimmed === "")
            return
        newSchemeDialog.close()
        pendingOpenScriptUrl = ""
        if (schemeDirty) {
            pendingNewSchemeName = trimmed
            unsavedChangesDialog.open()
            return
        }
        createNewScheme(trimmed)
    }

    function createNewScheme(name) {
        pendingNewSchemeName = ""
        creatingScheme = true
        const model = Generator.buildModel(withoutScriptSuffix(name), [], undefined, "")
        model.draft = true
        pendingNewSchemeModel = model
        saveGeneratedScript(name, placeholderSource(model), false)
    }

    function endCreation() {
        creatingScheme = false
        pendingNewSchemeModel = null
        pendingScriptName = ""
        pendingScriptSource = ""
        pendingScriptFolder = ""
    }

    function scriptFolderChosen(folder) {
        pendingScriptFolder = folder
        saveGeneratedScript(pendingScriptName, pendingScriptSource, false)
    }

    function scriptFolderCancelled() {
        endCreation()
        setStatus("info", "Сохранение скрипта отменено.")
    }

    function saveGeneratedScript(name, source, overwrite, asDraft) {
        if (restoringScheme)
            return false
        const draft = creatingScheme || asDraft === true
        const session = sessionObject()
        if (creatingScheme && !projectLoaded && text(pendingScriptFolder) === "") {
            pendingScriptName = text(name)
            pendingScriptSource = text(source)
            scriptFolderDialog.open()
            return false
        }
        let reply = null
        if (session && creatingScheme && projectLoaded && typeof session.saveDiagnosticScript === "function")
            reply = session.saveDiagnosticScript(text(name), text(source), false)
        else if (session && typeof session.saveDiagnosticScriptToFolder === "function")
            reply = session.saveDiagnosticScriptToFolder(creatingScheme ? pendingScriptFolder : editingFileFolder,
                                                         text(name), text(source),
                                                         creatingScheme ? false : overwrite === true)
        reply = reply || {}
        if (reply.success === true) {
            if (creatingScheme) {
                restoreBuilderModel(pendingNewSchemeModel, text(reply.fileName), false)
                endCreation()
            }
            activateSchemeFile(reply)
            editingScriptSource = text(source)
            savedSchemeDraft = draft
            pendingScriptName = ""
            pendingScriptSource = ""
            pendingScriptFolder = ""
            schemeDirty = false
            historyCurrent = captureHistoryState()
            historySavedContent = historyCurrent.content
            historyMergeKey = ""
            setStatus("success", draft ? "Черновик схемы сохранён: " + text(reply.path) + "\nКод скрипта не пересоздан."
                                       : "Скрипт создан и сохранён: " + text(reply.path))
            return true
        }
        if (creatingScheme) {
            endCreation()
            const message = reply.exists === true ? "Файл с таким именем уже существует. Выберите другое имя."
                                                  : text(reply.error) !== "" ? text(reply.error)
                                                                             : "Не удалось создать файл схемы."
            setStatus("error", message)
            newSchemeError = message
            const typed = text(name)
            Qt.callLater(function () { // qmllint disable type
                window.reopenNewSchemeDialog(typed)
            })
            return false
        }
        setStatus("error", text(reply.error) !== "" ? text(reply.error) : "Не удалось сохранить скрипт.")
        return false
    }

    function reopenNewSchemeDialog(typed) {
        newSchemeDialog.open()
        newSchemeName.text = typed
    }

    function saveScheme() {
        if (!schemeActive || creatingScheme || restoringScheme || !hasUnsavedSchemeChanges)
            return false
        const name = withoutScriptSuffix(editingFileName)
        const model = draftSnapshot()
        model.name = name
        const source = editingScriptSource
        const startMarker = "/* KVRD_BUILDER_MODEL"
        const endMarker = "KVRD_BUILDER_MODEL_END */"
        const begin = source.indexOf(startMarker)
        const end = begin < 0 ? -1 : source.indexOf(endMarker, begin)
        if (begin < 0 || end < 0) {
            setStatus("error", "В открытом файле отсутствует схема конструктора.")
            return false
        }
        const written = source.substring(0, begin) + startMarker + "\n" + Generator.builderModelText(model) + "\n"
                + endMarker + source.substring(end + endMarker.length)
        if (saveGeneratedScript(name, written, true, true) !== true)
            return false
        // The parent set aside is now what the file holds: leaving the nested
        // scheme with "Назад" keeps what was written.
        if (editingNested && parentEditorModel) {
            const stored = JSON.parse(JSON.stringify(model))
            parentEditorModel = stored
            parentEditorDirty = false
            if (parentEditorHistory) {
                const remembered = Object.assign({}, parentEditorHistory)
                remembered.saved = Generator.historyContent(text(stored.name).trim(), stored.blocks,
                                                            text(stored.comment).trim())
                parentEditorHistory = remembered
            }
        }
        return true
    }

    // Validates, regenerates and overwrites the open file. A generation error
    // (a megablock, a cycle, a refused enumerator) is reported and nothing is
    // written.
    function createScript() {
        if (!schemeActive || editingNested || creatingScheme || restoringScheme)
            return false
        if (!validateScheme(false).valid)
            return false
        const name = withoutScriptSuffix(editingFileName)
        if (name === "") {
            setStatus("error", "Файл схемы не выбран.")
            return false
        }
        let source = ""
        try {
            source = Generator.generate(name, pipelineSnapshot(), canvas.viewState(), commentField.text.trim())
        } catch (error) {
            setStatus("error", text(error && error.message !== undefined ? error.message : error))
            return false
        }
        return saveGeneratedScript(name, source, true) === true
    }

    function openSchemeFileDialog() {
        if (editingNested || creatingScheme)
            return
        schemeFileDialog.open()
    }

    function requestOpenExternalGeneratedScript(fileUrl) {
        if (text(fileUrl) === "" || editingNested || creatingScheme)
            return
        if (schemeDirty) {
            pendingOpenScriptUrl = fileUrl
            pendingNewSchemeName = ""
            unsavedChangesDialog.open()
            return
        }
        loadExternalGeneratedScript(fileUrl)
    }

    function loadExternalGeneratedScript(fileUrl) {
        pendingOpenScriptUrl = ""
        const session = sessionObject()
        const reply = (session && typeof session.loadDiagnosticScriptModelFile === "function"
                       ? session.loadDiagnosticScriptModelFile(fileUrl) : null) || {}
        if (reply.success !== true) {
            setStatus("error", text(reply.error) !== "" ? text(reply.error) : "Не удалось прочитать схему из скрипта.")
            return false
        }
        if (!restoreBuilderModel(reply.model, text(reply.fileName), false))
            return false
        activateSchemeFile(reply)
        editingScriptSource = text(reply.source)
        savedSchemeDraft = !!reply.model && reply.model.draft === true
        nameField.text = withoutScriptSuffix(reply.fileName)
        resetHistory()
        return true
    }

    function answerUnsavedChanges(proceed) {
        unsavedChangesDialog.close()
        const name = pendingNewSchemeName
        const url = pendingOpenScriptUrl
        pendingNewSchemeName = ""
        pendingOpenScriptUrl = ""
        if (!proceed)
            return
        if (name !== "")
            createNewScheme(name)
        else if (text(url) !== "")
            loadExternalGeneratedScript(url)
    }

    // ---- restoring a model ----

    function restoreBuilderModel(model, fileName, controlMode) {
        const previous = restoringScheme
        restoringScheme = true
        let restored = false
        try {
            restored = restoreBuilderModelData(model, fileName, controlMode)
        } finally {
            restoringScheme = previous
        }
        if (restored)
            resetHistory()
        return restored
    }

    // A parameter of a stored block: its own member (older models), else its
    // parameter map's, else the default.
    function storedParameter(block, key, fallback) {
        if (Generator.hasOwn(block, key) && block[key] !== undefined)
            return block[key]
        const parameters = block.parameters
        if (parameters && typeof parameters === "object" && Generator.hasOwn(parameters, key))
            return parameters[key]
        return fallback
    }

    function storedPosition(value, fallback) {
        return typeof value === "number" && isFinite(value) ? value : fallback
    }

    function restoreBuilderModelData(model, fileName, controlMode) {
        const source = model && typeof model === "object" ? model : {}
        const items = Generator.listItems(source.blocks)
        const restored = []
        const seen = Object.create(null)
        let next = 1
        let adapted = false
        for (let p = 1; p <= items.length; ++p) {
            const item = items[p - 1] && typeof items[p - 1] === "object" ? items[p - 1] : {}
            const type = text(item.type)
            for (const ports of [item.inputPorts, item.outputPorts]) {
                if (ports !== undefined && ports !== null && !Array.isArray(ports) && typeof ports.get !== "function")
                    adapted = true
            }
            const composite = item.composite && typeof item.composite === "object" ? item.composite : null
            const definition = composite && composite.model !== undefined && composite.model !== null
                    ? catalog.compositeDefinition(plainGraphValue(composite)) : catalog.definition(type)
            if (!definition) {
                setStatus("error", "Блок " + p + ": тип «" + type + "» не поддерживается.")
                return false
            }
            const uid = text(item.id) !== "" ? text(item.id) : text(item.uid)
            if (uid === "" || seen[uid] === true) {
                setStatus("error", "Блок " + p + ": некорректный идентификатор.")
                return false
            }
            seen[uid] = true
            const parameters = {}
            for (const parameter of Generator.listItems(definition.parameters))
                parameters[parameter.key] = plainGraphValue(storedParameter(item, parameter.key,
                                                                            parameter.defaultValue))
            if (type === "diagnosticOutput") {
                for (const entry of Generator.resultEntries(item)) {
                    const key = Generator.resultNameKey(entry.key)
                    parameters[key] = text(storedParameter(item, key, ""))
                }
            }
            const recomputed = blockDefinition({ type: type, parameters: parameters, composite: composite,
                                                 inputPorts: item.inputPorts }) || definition
            const stored = item.inputs && typeof item.inputs === "object" ? item.inputs : {}
            const inputs = {}
            for (const input of Generator.listItems(recomputed.inputs))
                inputs[text(input.key)] = text(stored[input.key])
            const n = p - 1
            restored.push({
                uid: uid,
                type: type,
                title: text(recomputed.title),
                comment: text(item.comment),
                inputPorts: plainGraphValue(recomputed.inputs) || plainGraphValue(item.inputPorts) || [],
                outputPorts: outputPorts(recomputed),
                composite: recomputed.composite ? plainGraphValue(recomputed.composite)
                                                : composite ? plainGraphValue(composite) : {},
                control: item.control && typeof item.control === "object" ? plainGraphValue(item.control) : {},
                parameters: parameters,
                inputs: inputs,
                nodeX: storedPosition(item.nodeX, 36 + (n % 3) * 300),
                nodeY: storedPosition(item.nodeY, 36 + Math.floor(n / 3) * 150)
            })
            const numbered = /^block_(\d+)$/.exec(uid)
            if (numbered)
                next = Math.max(next, Number(numbered[1]) + 1)
        }
        const version = source.schemaVersion === undefined || source.schemaVersion === null
                ? 2 : Number(source.schemaVersion)
        if (!controlMode && version < 4) {
            const counts = Object.create(null)
            const count = restored.length
            for (let i = 0; i < count; ++i) {
                const outputType = Generator.outputType(restored[i].type)
                if (outputType !== "number" && outputType !== "boolean")
                    continue
                const base = restored[i].title !== "" ? restored[i].title : "Результат"
                counts[base] = (counts[base] || 0) + 1
                const n = restored.length
                restored.push({ uid: "block_" + next, type: "diagnosticOutput", title: "Вывод результата",
                                comment: "", inputPorts: [{ key: "value", title: "Значение", type: "scalar" }],
                                outputPorts: [], composite: {}, control: {},
                                parameters: { name: counts[base] === 1 ? base : base + " " + counts[base] },
                                inputs: { value: restored[i].uid },
                                nodeX: 36 + (n % 3) * 300, nodeY: 36 + Math.floor(n / 3) * 150 })
                ++next
                adapted = true
            }
        }
        const draft = source.draft === true
        if (!controlMode && restored.length > 0 && !draft) {
            const result = Generator.validate(restored, Generator.listItems(channelOptions).length)
            if (!result.valid) {
                setStatus("error", "Сохранённая схема повреждена:\n" + validationMessage(result.errors))
                return false
            }
        }
        canvas.finishGroupMove(false)
        canvas.cancelConnection()
        canvas.clearSelection()
        pipelineModel.clear()
        for (const block of restored)
            pipelineModel.append(block)
        nextBlockNumber = next
        selectedBlockIndex = restored.length > 0 ? 0 : -1
        touchRevisions()
        nameField.text = withoutScriptSuffix(text(source.name) !== "" ? source.name : fileName)
        commentField.text = text(source.comment)
        canvas.restoreView(source.view && typeof source.view === "object" ? source.view : {})
        schemeDirty = false
        setStatus("success", adapted ? "Старая схема адаптирована для отображения. Исходный файл не изменён."
                                     : draft ? "Черновик схемы открыт." : "Схема загружена из скрипта: " + text(fileName))
        fitDelay.restart()
        return true
    }

    // ---- block clipboard ----

    // Snapshots of the canvas-selected blocks in scheme order.
    function selectedClipboardBlocks() {
        const blocks = []
        for (let i = 0; i < pipelineModel.count; ++i) {
            const block = blockAt(i)
            if (canvas.isSelected(block.uid))
                blocks.push(snapshotOf(block))
        }
        return blocks
    }

    function copySelectedBlocks(cut) {
        if (!schemeActive || restoringScheme)
            return
        const blocks = selectedClipboardBlocks()
        if (blocks.length === 0)
            return
        for (const block of blocks) {
            if (!blockDefinition(block) || isControlService(block)) {
                setStatus("error", "Служебные входы и выходы вложенной схемы " + "нельзя вырезать или копировать.")
                return
            }
        }
        const copied = Object.create(null)
        for (const block of blocks)
            copied[block.uid] = true
        const captured = cut ? captureHistoryState() : null
        const outgoing = []
        if (cut) {
            for (let i = 0; i < pipelineModel.count; ++i) {
                const block = blockAt(i)
                if (copied[text(block.uid)] === true)
                    continue
                const inputs = block.inputs || {}
                for (const key of Object.keys(inputs)) {
                    const reference = text(inputs[key])
                    if (reference !== "" && copied[sourceBlockUid(reference)] === true)
                        outgoing.push({ target: text(block.uid), key: key, reference: reference })
                }
            }
        }
        const payload = JSON.stringify({ format: "kvrd-diagnostic-blocks", version: 1, context: clipboardContext,
                                         blocks: blocks, outgoing: outgoing })
        const session = sessionObject()
        const written = session && typeof session.copyNotificationText === "function"
                && session.copyNotificationText(payload) === true
        if (!written) {
            setStatus("error", "Не удалось записать блоки в буфер обмена.")
            return
        }
        if (cut) {
            for (let i = pipelineModel.count - 1; i >= 0; --i) {
                if (copied[text(pipelineModel.get(i).uid)] === true)
                    pipelineModel.remove(i)
            }
            clearReferences(copied)
            selectedBlockIndex = -1
            canvas.clearSelection()
            touchRevisions()
            historyCurrent = captured
            markSchemeChanged()
        }
        setStatus("info", (cut ? "Вырезано блоков: " : "Скопировано блоков: ") + blocks.length + ".")
    }

    function canPasteConnection(reference, targetIndex, inputKey) {
        const parts = Generator.sourceParts(reference)
        const sourceIndex = blockIndex(parts.uid)
        if (sourceIndex < 0 || targetIndex < 0 || targetIndex >= pipelineModel.count)
            return false
        const outputs = Generator.blockOutputDefinitions(blockAt(sourceIndex))
        let output = null
        if (parts.port !== "")
            output = outputs.find(port => text(port.key) === parts.port) || null
        else if (outputs.length > 0)
            output = outputs[0]
        const target = blockAt(targetIndex)
        const input = Generator.blockInputDefinitions(target).find(port => text(port.key) === text(inputKey)) || null
        if (!output || !input || text(output.type) === "" || text(input.type) === "")
            return false
        return Generator.typesCompatible(output.type, input.type)
                && !Generator.connectionCreatesCycle(pipelineSnapshot(), reference, target.uid)
    }

    // Clipboard text is outside input: it is parsed here and checked whole
    // before the list is touched.
    function pasteBlocks() {
        if (!schemeActive || restoringScheme)
            return
        const session = sessionObject()
        const clipboard = session && typeof session.clipboardText === "function" ? text(session.clipboardText()) : ""
        let payload = null
        try {
            payload = JSON.parse(clipboard)
        } catch (error) {
            return
        }
        if (!payload || typeof payload !== "object" || payload.format !== "kvrd-diagnostic-blocks"
                || payload.version !== 1 || !Array.isArray(payload.blocks) || payload.blocks.length === 0)
            return
        const identities = Object.create(null)
        let number = nextBlockNumber
        let minimumX = Infinity
        let minimumY = Infinity
        for (const block of payload.blocks) {
            const valid = block !== null && typeof block === "object"
            const uid = valid ? text(block.uid) : ""
            if (!valid || !blockDefinition(block) || isControlService(block) || !controlBlockAllowed(block.type)
                    || uid === "" || identities[uid] !== undefined || typeof block.nodeX !== "number"
                    || !isFinite(block.nodeX) || typeof block.nodeY !== "number" || !isFinite(block.nodeY)) {
                setStatus("error", "Эти блоки нельзя вставить в текущую схему.")
                return
            }
            identities[uid] = "block_" + number
            ++number
            minimumX = Math.min(minimumX, block.nodeX)
            minimumY = Math.min(minimumY, block.nodeY)
        }
        pasteCount = clipboard === lastPastedText ? pasteCount + 1 : 0
        lastPastedText = clipboard
        const anchor = canvas.pastePosition()
        const sameScheme = payload.context === clipboardContext
        const rewritten = reference => {
            const parts = Generator.sourceParts(reference)
            if (identities[parts.uid] !== undefined)
                return sourceReference(identities[parts.uid], parts.port)
            return sameScheme && blockIndex(parts.uid) >= 0 ? text(reference) : ""
        }
        const inserted = []
        for (const source of payload.blocks) {
            const block = plainGraphValue(source)
            block.uid = identities[text(source.uid)]
            const inputs = block.inputs && typeof block.inputs === "object" ? block.inputs : {}
            for (const key of Object.keys(inputs))
                inputs[key] = text(inputs[key]) === "" ? "" : rewritten(inputs[key])
            block.inputs = inputs
            block.nodeX = Math.round(anchor.x + source.nodeX - minimumX + 24 * pasteCount)
            block.nodeY = Math.round(anchor.y + source.nodeY - minimumY + 24 * pasteCount)
            const snapshot = snapshotOf(block)
            if (editingControlScheme && pipelineModel.count > 0)
                pipelineModel.insert(pipelineModel.count - 1, snapshot)
            else
                pipelineModel.append(snapshot)
            inserted.push(snapshot.uid)
        }
        for (const uid of inserted) {
            const index = blockIndex(uid)
            const inputs = blockAt(index).inputs || {}
            let changed = false
            for (const key of Object.keys(inputs)) {
                if (text(inputs[key]) !== "" && !canPasteConnection(inputs[key], index, key)) {
                    inputs[key] = ""
                    changed = true
                }
            }
            if (changed)
                writeRole(index, "inputs", inputs)
        }
        if (sameScheme && Array.isArray(payload.outgoing)) {
            for (const entry of payload.outgoing) {
                if (!entry || typeof entry !== "object")
                    continue
                const targetIndex = blockIndex(entry.target)
                const parts = Generator.sourceParts(entry.reference)
                if (targetIndex < 0 || identities[parts.uid] === undefined)
                    continue
                const inputs = blockAt(targetIndex).inputs || {}
                const key = text(entry.key)
                if (text(inputs[key]) !== "")
                    continue
                const reference = sourceReference(identities[parts.uid], parts.port)
                if (!canPasteConnection(reference, targetIndex, key))
                    continue
                inputs[key] = reference
                writeRole(targetIndex, "inputs", inputs)
            }
        }
        nextBlockNumber = number
        selectedBlockIndex = blockIndex(inserted[inserted.length - 1])
        touchRevisions()
        canvas.selectedUids = inserted
        markSchemeChanged()
        setStatus("info", "Вставлено блоков: " + inserted.length + ".")
    }

    // ---- megablock library ----

    function refreshCompositeLibrary() {
        const session = sessionObject()
        if (!session || typeof session.diagnosticBlockLibrary !== "function")
            return
        const reply = session.diagnosticBlockLibrary() || {}
        catalog.projectBlocks = projectLoaded ? Generator.listItems(plainGraphValue(reply.projectBlocks)) : []
        catalog.globalBlocks = Generator.listItems(plainGraphValue(reply.globalBlocks))
        if (reply.success !== true && text(reply.error) !== "")
            setStatus("error", "Не все мегаблоки загружены:\n" + text(reply.error))
    }

    function requestRemoveComposite(composite) {
        const entry = composite && typeof composite === "object" ? plainGraphValue(composite) : null
        if (!entry || text(entry.id) === "")
            return
        pendingDeleteComposite = entry
        removeCompositeDialog.open()
    }

    function cancelRemoveComposite() {
        removeCompositeDialog.close()
        pendingDeleteComposite = null
    }

    function confirmRemoveComposite() {
        const entry = pendingDeleteComposite
        removeCompositeDialog.close()
        pendingDeleteComposite = null
        if (!entry)
            return false
        const session = sessionObject()
        const reply = (session && typeof session.removeDiagnosticBlock === "function"
                       ? session.removeDiagnosticBlock(text(entry.id), text(entry.scope)) : null) || {}
        if (reply.success !== true) {
            setStatus("error", text(reply.error) !== "" ? text(reply.error) : "Не удалось удалить мегаблок.")
            return false
        }
        refreshCompositeLibrary()
        setStatus("success", "Мегаблок «" + text(entry.name) + "» удалён из библиотеки. Уже добавленные в схемы "
                  + "экземпляры продолжат работать.")
        return true
    }

    // ---- saving a megablock ----

    function newCompositeId() {
        return "mega_" + Date.now().toString(36) + "_" + Math.floor(Math.random() * 1679616).toString(36)
    }

    function blockIndexByUid(blocks, uid) {
        const list = Generator.listItems(blocks)
        const key = text(uid)
        for (let i = 0; i < list.length; ++i) {
            const block = list[i]
            if (block && text(block.uid !== undefined ? block.uid : block.id) === key)
                return i
        }
        return -1
    }

    // The selected block and every block it depends on, in scheme order; a
    // result block is added unless the selected block is one.
    function selectedBranchSnapshot() {
        const blocks = pipelineSnapshot()
        if (selectedBlockIndex < 0 || selectedBlockIndex >= blocks.length)
            return { valid: false, error: "Выберите конечный блок ветви." }
        const selected = blocks[selectedBlockIndex]
        const included = Object.create(null)
        const pending = [selected.uid]
        while (pending.length > 0) {
            const uid = pending.pop()
            if (included[uid] === true)
                continue
            const index = blockIndexByUid(blocks, uid)
            if (index < 0)
                continue
            included[uid] = true
            const inputs = blocks[index].inputs || {}
            for (const key of Object.keys(inputs)) {
                const source = sourceBlockUid(inputs[key])
                if (source !== "" && included[source] !== true)
                    pending.push(source)
            }
        }
        const branch = blocks.filter(block => included[block.uid] === true)
        if (selected.type !== "diagnosticOutput") {
            const ports = Generator.listItems(selected.outputPorts)
            const type = ports.length === 1 ? text(ports[0].type) : ""
            if (type !== "number" && type !== "boolean")
                return { valid: false, error: "Для ветви выберите блок с одним числовым " + "или логическим выходом." }
            branch.push({ uid: "fragment_output_" + Date.now().toString(36), type: "diagnosticOutput",
                          title: "Вывод результата", comment: text(selected.comment),
                          inputPorts: [{ key: "value", title: "Значение", type: "scalar" }], outputPorts: [],
                          composite: {}, control: {},
                          parameters: { name: text(selected.title) !== "" ? text(selected.title) : "Результат" },
                          inputs: { value: sourceReference(selected.uid, text(ports[0].key)) },
                          nodeX: Number(selected.nodeX) + 300, nodeY: Number(selected.nodeY) })
        }
        return { valid: true, blocks: branch }
    }

    function openCompositeSaveDialog() {
        if (pipelineModel.count === 0) {
            setStatus("error", "Сначала создайте схему для мегаблока.")
            return false
        }
        const name = nameField.text.trim()
        compositeSaveDialog.prepare(name !== "" ? name : "Новый мегаблок", commentField.text, projectLoaded)
        compositeSaveDialog.open()
        return true
    }

    // The status dialog of a failed megablock save opens on the next turn,
    // above the save dialog, which stays open.
    function showCompositeSaveError(message) {
        setStatus("error", text(message) !== "" ? text(message) : "Не удалось сохранить мегаблок.")
        Qt.callLater(function () { // qmllint disable type
            compositeStatusDialog.open()
        })
        return false
    }

    function saveCompositeFromDialog() {
        const name = compositeSaveDialog.nameText.trim()
        if (name === "") {
            compositeSaveDialog.markNameInvalid()
            return showCompositeSaveError("Укажите название мегаблока.")
        }
        const scope = compositeSaveDialog.scope !== "" ? compositeSaveDialog.scope : "global"
        if (scope === "project" && !projectLoaded)
            return showCompositeSaveError("Для проектного мегаблока сначала откройте проект.")
        let blocks = pipelineSnapshot()
        if (compositeSaveDialog.mode === "selection") {
            const branch = selectedBranchSnapshot()
            if (!branch.valid)
                return showCompositeSaveError(branch.error)
            blocks = branch.blocks
        }
        const created = Generator.createCompositeDefinition(newCompositeId(), name,
                                                            compositeSaveDialog.commentText.trim(), scope, blocks,
                                                            canvas.viewState())
        if (!created.valid)
            return showCompositeSaveError(validationMessage(created.errors))
        const session = sessionObject()
        const reply = (session && typeof session.saveDiagnosticBlock === "function"
                       ? session.saveDiagnosticBlock(created.definition, scope, false) : null) || {}
        if (reply.success !== true)
            return showCompositeSaveError(text(reply.error))
        compositeSaveDialog.close()
        refreshCompositeLibrary()
        setStatus("success", "Мегаблок «" + name + "» сохранён "
                  + (scope === "project" ? "в библиотеке проекта." : "в общей библиотеке."))
        return true
    }

    // ---- nested schemes ----

    function openBlockEditor(index) {
        if (index < 0 || index >= pipelineModel.count)
            return
        const block = blockAt(index)
        if (hasCompositeModel(block)) {
            openCompositeEditor(index)
            return
        }
        const definition = blockDefinition(block)
        const kind = definition ? text(definition.controlKind) : ""
        if (kind !== "")
            openControlEditor(index, kind === "ifElse" ? "whenTrue" : "body")
    }

    function rememberParentHistory() {
        parentEditorHistory = { undo: undoStates, redo: redoStates, current: captureHistoryState(),
                                saved: historySavedContent, context: clipboardContext }
    }

    function resumeParentHistory() {
        const remembered = parentEditorHistory
        if (!remembered)
            return
        undoStates = remembered.undo
        redoStates = remembered.redo
        historyCurrent = remembered.current
        historySavedContent = remembered.saved
        clipboardContext = remembered.context
        parentEditorHistory = null
        historyMergeKey = ""
        recordHistory("")
    }

    // Puts the parent scheme aside before a nested one replaces it.
    function setParentAside() {
        parentEditorModel = Generator.buildModel(nameField.text.trim(), pipelineSnapshot(), canvas.viewState(),
                                                 commentField.text.trim())
        parentEditorDirty = schemeDirty
        rememberParentHistory()
    }

    function clearNestedState() {
        editingComposite = null
        editingControl = null
        editingControlBranch = ""
        parentEditorModel = null
        parentEditorHistory = null
        parentEditorDirty = false
    }

    function openCompositeEditor(index) {
        if (editingNested) {
            setStatus("error", "Сначала завершите редактирование текущей вложенной схемы.")
            return false
        }
        if (index < 0 || index >= pipelineModel.count)
            return false
        const block = blockAt(index)
        if (!hasCompositeModel(block))
            return false
        const entry = plainGraphValue(block.composite)
        setParentAside()
        editingComposite = entry
        const name = text(entry.name)
        if (!restoreBuilderModel(entry.model, (name !== "" ? name : "Мегаблок") + ".js", false)) {
            clearNestedState()
            return false
        }
        schemeDirty = false
        setStatus("info", "Редактируется мегаблок «" + name + "».")
        return true
    }

    function openControlEditor(index, branch) {
        if (editingNested) {
            setStatus("error", "Сначала завершите редактирование текущей вложенной схемы.")
            return false
        }
        if (index < 0 || index >= pipelineModel.count)
            return false
        const block = blockAt(index)
        const control = block.control && typeof block.control === "object" ? block.control : {}
        const key = text(branch)
        const model = key !== "" && Generator.hasOwn(control, key) ? control[key] : null
        if (!model || typeof model !== "object")
            return false
        const definition = blockDefinition(block)
        setParentAside()
        editingControl = { id: text(block.uid), type: text(block.type), title: text(block.title),
                           kind: definition ? text(definition.controlKind) : text(control.kind) }
        editingControlBranch = key
        const modelName = text(model.name)
        if (!restoreBuilderModel(model, modelName !== "" ? modelName : "Вложенная схема", true)) {
            clearNestedState()
            return false
        }
        schemeDirty = false
        setStatus("info", "Редактируется: " + (modelName !== "" ? modelName : text(block.title)))
        return true
    }

    function nestedSchemeModel() {
        return Generator.buildModel(nameField.text.trim(), pipelineSnapshot(), canvas.viewState(),
                                    commentField.text.trim())
    }

    // The parent model with the instances of the edited megablock taking
    // `definition` (its ports and its inner model).
    function parentWithComposite(parent, definition) {
        const entry = editingComposite
        for (const block of Generator.listItems(parent.blocks)) {
            const composite = block && block.composite && typeof block.composite === "object" ? block.composite : null
            if (!composite || text(composite.id) !== text(entry.id) || text(composite.scope) !== text(entry.scope))
                continue
            block.composite = JSON.parse(JSON.stringify(definition))
            block.inputPorts = JSON.parse(JSON.stringify(Generator.listItems(definition.inputs)))
            block.outputPorts = JSON.parse(JSON.stringify(Generator.listItems(definition.outputs)))
        }
        return parent
    }

    function parentWithControlModel(parent, model) {
        const uid = text(editingControl.id)
        for (const block of Generator.listItems(parent.blocks)) {
            if (!block || text(block.id) !== uid)
                continue
            const control = block.control && typeof block.control === "object" ? block.control : {}
            control[editingControlBranch] = model
            block.control = control
            break
        }
        return parent
    }

    // The whole scheme while a nested one is open: the parent with the
    // nested scheme as it stands substituted. A megablock's inner scheme that
    // does not make a definition yet goes in as a model under the old ports.
    function foldedParentModel() {
        const parent = JSON.parse(JSON.stringify(parentEditorModel))
        const nested = nestedSchemeModel()
        if (editingComposite) {
            const entry = editingComposite
            const created = Generator.createCompositeDefinition(text(entry.id), text(entry.name),
                                                                text(entry.comment), text(entry.scope),
                                                                pipelineSnapshot(), canvas.viewState())
            let definition = created.definition
            if (!created.valid) {
                definition = JSON.parse(JSON.stringify(entry))
                definition.model = nested
            }
            return parentWithComposite(parent, definition)
        }
        return parentWithControlModel(parent, nested)
    }

    // Restores the parent in the nested mode; on failure the nested editor
    // and its state stay.
    function restoreParent() {
        const parent = parentEditorModel
        const name = text(parent.name)
        return restoreBuilderModel(parent, (name !== "" ? name : "diagnostic") + ".js", true)
    }

    function finishCompositeEditing(saveChanges) {
        if (!editingComposite || !parentEditorModel)
            return false
        const entry = editingComposite
        const previousModel = parentEditorModel
        const previousHistory = parentEditorHistory
        const previousDirty = parentEditorDirty
        if (saveChanges === true) {
            const created = Generator.createCompositeDefinition(text(entry.id), text(entry.name),
                                                                text(entry.comment), text(entry.scope),
                                                                pipelineSnapshot(), canvas.viewState())
            if (!created.valid) {
                setStatus("error", validationMessage(created.errors))
                return false
            }
            const session = sessionObject()
            const reply = (session && typeof session.saveDiagnosticBlock === "function"
                           ? session.saveDiagnosticBlock(created.definition, text(entry.scope), true) : null) || {}
            if (reply.success !== true) {
                setStatus("error", text(reply.error) !== "" ? text(reply.error) : "Не удалось обновить мегаблок.")
                return false
            }
            parentEditorModel = parentWithComposite(JSON.parse(JSON.stringify(previousModel)), created.definition)
            refreshCompositeLibrary()
        }
        const restoringModel = parentEditorModel
        editingComposite = null
        if (!restoreParent()) {
            editingComposite = entry
            parentEditorModel = restoringModel
            parentEditorHistory = previousHistory
            parentEditorDirty = previousDirty
            if (saveChanges === true)
                setStatus("error", "Мегаблок сохранён, но не удалось восстановить " + "родительскую схему. "
                          + statusMessage)
            return false
        }
        parentEditorModel = null
        parentEditorDirty = false
        resumeParentHistory()
        if (saveChanges === true)
            setStatus("success", "Мегаблок обновлён. Схема использует новую версию.")
        else
            setStatus("info", "Редактирование мегаблока отменено.")
        return true
    }

    function finishControlEditing(saveChanges) {
        if (!editingControl || !parentEditorModel)
            return false
        const control = editingControl
        const branch = editingControlBranch
        const previousModel = parentEditorModel
        const previousHistory = parentEditorHistory
        const previousDirty = parentEditorDirty
        let restoringModel = previousModel
        if (saveChanges === true) {
            const model = nestedSchemeModel()
            const kind = text(control.type) === "ifElse" ? "branch" : text(control.type) === "whileLoop" ? "while"
                                                                                                           : "for"
            const check = Generator.validateControlModel(model, kind)
            if (!check.valid) {
                setStatus("error", validationMessage(check.errors))
                return false
            }
            restoringModel = parentWithControlModel(JSON.parse(JSON.stringify(previousModel)), model)
        }
        parentEditorModel = restoringModel
        editingControl = null
        editingControlBranch = ""
        if (!restoreParent()) {
            editingControl = control
            editingControlBranch = branch
            parentEditorModel = previousModel
            parentEditorHistory = previousHistory
            parentEditorDirty = previousDirty
            return false
        }
        parentEditorModel = null
        parentEditorDirty = false
        resumeParentHistory()
        if (saveChanges === true)
            setStatus("success", "Вложенная схема сохранена.")
        else
            setStatus("info", "Редактирование вложенной схемы отменено.")
        return true
    }

    function finishNestedEditing(saveChanges) {
        if (editingComposite)
            return finishCompositeEditing(saveChanges)
        return finishControlEditing(saveChanges)
    }

    function requestDiagnosticRun() {
        diagnosticRunRequested()
    }

    // ---- close and discard ----

    function discardSchemeChanges() {
        canvas.finishGroupMove(false)
        canvas.clearSelection()
        canvas.cancelConnection()
        catalogDragging = false
        catalogDragCanDrop = false
        catalogDragType = ""
        catalogDragTitle = ""
        editingComposite = null
        editingControl = null
        editingControlBranch = ""
        parentEditorModel = null
        parentEditorHistory = null
        parentEditorDirty = false
        pipelineModel.clear()
        selectedBlockIndex = -1
        nextBlockNumber = 1
        touchRevisions()
        nameField.text = ""
        commentField.text = ""
        editingFileName = ""
        editingFilePath = ""
        editingFileFolder = ""
        editingScriptSource = ""
        savedSchemeDraft = false
        schemeActive = false
        schemeDirty = false
        canvas.restoreView({})
        resetHistory()
        setStatus("info", "")
    }

    function closeDecided() {
        closeConfirmed = true
        try {
            window.close()
        } finally {
            closeConfirmed = false
        }
    }

    function answerCloseDialog(answer) {
        if (answer === "cancel") {
            closeChangesDialog.close()
        } else if (answer === "discard") {
            closeChangesDialog.close()
            discardSchemeChanges()
            closeDecided()
        } else if (answer === "save") {
            if (!hasUnsavedSchemeChanges || saveScheme() === true) {
                closeChangesDialog.close()
                closeDecided()
            } else {
                closeDialogError = statusMessage !== "" ? statusMessage
                                                        : "Не удалось сохранить изменения. Конструктор остаётся "
                                                          + "открытым."
            }
        }
    }

    // ---- properties panel ----

    function inputOptions(input) {
        const options = [{ text: "Не подключено", value: "" }]
        const target = selectedBlock
        if (!target || !input)
            return options
        const blocks = pipelineSnapshot()
        for (let i = 0; i < blocks.length; ++i) {
            const block = blocks[i]
            if (Generator.connectionCreatesCycle(blocks, block.uid, target.uid))
                continue
            const ports = block.outputPorts
            for (const port of ports) {
                if (!compatibleOutput(port.type, input.type))
                    continue
                options.push({ text: (i + 1) + ". " + block.title + (ports.length > 1 ? " – " + port.title : ""),
                               value: sourceReference(block.uid, port.key) })
            }
        }
        return options
    }

    function parameterVisible(parameter) {
        const block = selectedBlock
        if (!block || !parameter)
            return false
        const parameters = block.parameters || {}
        if (text(block.type) === "diagnosticOutput" && parameter.key === "name")
            return false
        if (parameter.valueType !== undefined) {
            const valueType = parameters.valueType === undefined ? "number" : text(parameters.valueType)
            return text(parameter.valueType) === valueType
        }
        if (parameter.kinds !== undefined)
            return Generator.listItems(parameter.kinds).indexOf(text(parameters.kind)) >= 0
        return true
    }

    function parameterOptions(parameter) {
        if (!parameter)
            return []
        if (parameter.optionsSource === "channels") {
            const channels = Generator.listItems(channelOptions)
            return channels.length > 0 ? channels : [{ text: "Первый сигнал выбранной записи", value: 0 }]
        }
        return parameter.options ? Generator.listItems(parameter.options) : []
    }

    function optionIndex(options, value) {
        const list = Generator.listItems(options)
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && text(list[i].value) === text(value))
                return i
        }
        return -1
    }

    function formattedNumber(value) {
        return typeof value === "number" && isFinite(value) ? String(value) : ""
    }

    function applyNumericParameter(field, parameter) {
        if (!field || !parameter || !field.numericAcceptableInput)
            return
        const value = field.numberValue
        if (isFinite(value))
            updateSelectedParameter(parameter.key, value)
    }

    function controlBlockAllowed(type) {
        return !editingControlScheme || controlAllowedTypes.indexOf(text(type)) >= 0
    }

    // ---- catalogue drag ----

    function catalogGlobalPosition(sceneX, sceneY, sourceItem) {
        const source = sourceItem ? sourceItem : window.contentItem
        const local = source.mapFromItem(null, sceneX, sceneY)
        return source.mapToGlobal(local.x, local.y)
    }

    function placeDragPreview(global) {
        const point = window.contentItem.mapFromGlobal(global.x, global.y)
        catalogDragX = point.x
        catalogDragY = point.y
        catalogDragCanDrop = canvas.blockDropGlobalPosition(global.x, global.y).accepted === true
    }

    function beginCatalogDrag(type, title, sceneX, sceneY, sourceItem) {
        catalogDragType = text(type)
        catalogDragTitle = text(title)
        catalogDragging = true
        placeDragPreview(catalogGlobalPosition(sceneX, sceneY, sourceItem))
    }

    function updateCatalogDragPosition(sceneX, sceneY, sourceItem) {
        if (catalogDragging)
            placeDragPreview(catalogGlobalPosition(sceneX, sceneY, sourceItem))
    }

    function finishCatalogDrag(sceneX, sceneY, sourceItem) {
        const type = catalogDragType
        const dragging = catalogDragging
        catalogDragging = false
        catalogDragCanDrop = false
        catalogDragType = ""
        catalogDragTitle = ""
        if (!dragging || type === "")
            return
        const global = catalogGlobalPosition(sceneX, sceneY, sourceItem)
        const drop = canvas.blockDropGlobalPosition(global.x, global.y)
        if (drop.accepted === true)
            addBlockAt(type, drop.x, drop.y)
    }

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

    Component.onCompleted: resetHistory()

    DiagnosticBuilderHistory {
        id: history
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

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.scaled(16)
        spacing: Theme.scaled(12)

        GridLayout {
            id: header
            objectName: "diagnosticBuilderHeader"
            Layout.fillWidth: true
            columns: window.wideHeader ? 2 : 1
            columnSpacing: Theme.scaled(16)
            rowSpacing: Theme.scaled(8)

            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.scaled(4)

                RowLayout {
                    spacing: Theme.scaled(8)

                    AppLabel {
                        objectName: "builderHeading"
                        text: "Конструктор диагностики"
                        font.pixelSize: window.applicationStyle.fontSizeHeading
                        font.bold: true
                    }

                    AppHelpButton {
                        objectName: "builderHelpButton"
                        densityMode: "compact"
                        helpTitle: "Конструктор диагностики"
                        helpText: window.helpText
                    }
                }

                AppLabel {
                    id: fileLine
                    objectName: "fileLine"
                    Layout.fillWidth: true
                    text: window.fileLineText
                    color: window.applicationStyle.secondaryTextColor
                    elide: Text.ElideMiddle

                    HoverHandler {
                        id: fileHover
                    }

                    AppToolTip {
                        target: fileLine
                        active: fileHover.hovered && window.schemeActive && window.editingFilePath !== ""
                        text: window.editingFilePath
                    }
                }

                // Which nested scheme is open, on a surface of its own.
                Rectangle {
                    objectName: "nestedSchemeLine"
                    Layout.fillWidth: true
                    visible: window.editingNested
                    implicitHeight: nestedText.implicitHeight + 2 * Theme.scaled(4)
                    radius: window.applicationStyle.controlRadius
                    color: window.applicationStyle.selectionSurfaceColor

                    AppLabel {
                        id: nestedText
                        objectName: "nestedSchemeText"
                        anchors.fill: parent
                        anchors.leftMargin: Theme.scaled(8)
                        anchors.rightMargin: Theme.scaled(8)
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: window.nestedSchemeTitle
                        color: window.applicationStyle.accentColor
                        font.weight: Font.DemiBold
                    }
                }
            }

            RowLayout {
                Layout.alignment: window.wideHeader ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignLeft
                spacing: Theme.scaled(8)

                AppButton {
                    objectName: "newSchemeButton"
                    densityMode: "compact"
                    text: "Создать"
                    toolTipText: "Создать новую диагностическую схему"
                    enabled: !window.editingNested && !window.creatingScheme
                    onClicked: window.openNewSchemeDialog()
                }

                AppButton {
                    objectName: "openSchemeButton"
                    densityMode: "compact"
                    accentButton: true
                    text: "Открыть…"
                    toolTipText: "Открыть файл диагностической схемы"
                    enabled: !window.editingNested && !window.creatingScheme
                    onClicked: window.openSchemeFileDialog()
                }

                Item {
                    objectName: "logoBox"
                    implicitWidth: Theme.scaled(152)
                    implicitHeight: Theme.scaled(42)
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Логотип Parvello"

                    Image {
                        objectName: "logoImage"
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignRight
                        // The wordmark in two tints: white on the dark theme, near-black otherwise.
                        source: Theme.dark ? "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/parvello-logo-dark.png"
                                           : "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/parvello-logo.png"
                        smooth: true
                        mipmap: true
                    }
                }
            }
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

            WorkspaceScrollPanel {
                id: catalogPanel
                objectName: "catalogPanel"
                // Fixed implicit sizes: the panel's size comes from the dock, never from its content.
                implicitWidth: Theme.scaled(230)
                implicitHeight: Theme.scaled(200)
                minimumContentWidth: Theme.scaled(180)

                ColumnLayout {
                    objectName: "catalogColumn"
                    width: catalogPanel.contentWidth
                    spacing: Theme.scaled(6)

                    // The delegates read the window by id; the linter of Qt 6.4
                    // counts that as unqualified.
                    // qmllint disable unqualified
                    // Built once a scheme is open: a window that is never used
                    // makes no buttons.
                    Repeater {
                        model: window.catalogBuilt ? catalog.groups : []

                        delegate: ColumnLayout {
                            id: groupColumn
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: Theme.scaled(8)
                            Layout.rightMargin: Theme.scaled(8)
                            spacing: Theme.scaled(4)

                            AppLabel {
                                objectName: "catalogGroupCaption"
                                Layout.topMargin: Theme.scaled(6)
                                text: window.text(groupColumn.modelData.title)
                                color: window.applicationStyle.secondaryTextColor
                                font.pixelSize: window.applicationStyle.fontSizeCaption
                                font.weight: Font.DemiBold
                            }

                            Repeater {
                                model: groupColumn.modelData.blocks

                                delegate: RowLayout {
                                    id: catalogRow
                                    required property var modelData
                                    readonly property string blockType: window.text(modelData.type)
                                    readonly property bool composite: modelData.composite !== undefined
                                    Layout.fillWidth: true
                                    spacing: Theme.scaled(4)

                                    AppButton {
                                        id: catalogButton
                                        objectName: "catalogButton_" + catalogRow.blockType
                                        Layout.fillWidth: true
                                        densityMode: "compact"
                                        text: window.text(catalogRow.modelData.title)
                                        enabled: window.controlBlockAllowed(catalogRow.blockType)
                                        onClicked: window.addBlock(catalogRow.blockType)

                                        DragHandler {
                                            id: catalogDrag
                                            target: null
                                            acceptedButtons: Qt.LeftButton
                                            enabled: catalogButton.enabled
                                            onActiveChanged: {
                                                const point = catalogDrag.centroid.scenePosition
                                                if (catalogDrag.active)
                                                    window.beginCatalogDrag(catalogRow.blockType, catalogButton.text,
                                                                            point.x, point.y, catalogButton)
                                                else
                                                    window.finishCatalogDrag(point.x, point.y, catalogButton)
                                            }
                                            onCentroidChanged: {
                                                if (catalogDrag.active)
                                                    window.updateCatalogDragPosition(
                                                                catalogDrag.centroid.scenePosition.x,
                                                                catalogDrag.centroid.scenePosition.y, catalogButton)
                                            }
                                        }
                                    }

                                    AppToolButton {
                                        objectName: "removeCompositeButton"
                                        visible: catalogRow.composite
                                        text: "×"
                                        Accessible.name: "Удалить мегаблок из библиотеки"
                                        onClicked: window.requestRemoveComposite(catalogRow.modelData.composite)
                                    }
                                }
                            }
                        }
                    }

                    // qmllint enable unqualified

                    Item {
                        implicitHeight: Theme.scaled(8)
                    }
                }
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

            WorkspaceScrollPanel {
                id: propertiesPanel
                objectName: "propertiesPanel"
                implicitWidth: Theme.scaled(260)
                implicitHeight: Theme.scaled(200)
                minimumContentWidth: Theme.scaled(200)

                ColumnLayout {
                    id: propertiesColumn
                    objectName: "propertiesColumn"
                    width: propertiesPanel.contentWidth
                    spacing: Theme.scaled(8)

                    AppLabel {
                        objectName: "noBlockSelected"
                        Layout.margins: Theme.scaled(10)
                        visible: !window.selectedBlock
                        text: "Блок не выбран"
                        color: window.applicationStyle.secondaryTextColor
                    }

                    ColumnLayout {
                        objectName: "blockProperties"
                        Layout.fillWidth: true
                        Layout.margins: Theme.scaled(10)
                        visible: !!window.selectedBlock
                        spacing: Theme.scaled(8)

                        readonly property string controlKind: window.selectedDefinition
                                                              ? window.text(window.selectedDefinition.controlKind) : ""

                        AppButton {
                            objectName: "openCompositeButton"
                            Layout.fillWidth: true
                            visible: window.hasCompositeModel(window.selectedBlock)
                            text: "Открыть внутреннюю схему"
                            onClicked: window.openCompositeEditor(window.selectedBlockIndex)
                        }

                        AppButton {
                            objectName: "openTrueBranchButton"
                            Layout.fillWidth: true
                            visible: parent.controlKind === "ifElse"
                            text: "Открыть ветку «Да»"
                            onClicked: window.openControlEditor(window.selectedBlockIndex, "whenTrue")
                        }

                        AppButton {
                            objectName: "openFalseBranchButton"
                            Layout.fillWidth: true
                            visible: parent.controlKind === "ifElse"
                            text: "Открыть ветку «Нет»"
                            onClicked: window.openControlEditor(window.selectedBlockIndex, "whenFalse")
                        }

                        AppButton {
                            objectName: "openLoopBodyButton"
                            Layout.fillWidth: true
                            visible: parent.controlKind === "for" || parent.controlKind === "while"
                            text: "Открыть тело цикла"
                            onClicked: window.openControlEditor(window.selectedBlockIndex, "body")
                        }

                        AppButton {
                            objectName: "deleteSelectionButton"
                            Layout.fillWidth: true
                            visible: canvas.selectedUids.length > 0
                            enabled: window.deletableSelectionCount > 0
                            dangerButton: true
                            text: canvas.selectedUids.length > 1
                                  ? "Удалить выделенные (" + window.deletableSelectionCount + ")"
                                  : "Удалить выбранный блок"
                            Accessible.description: "Удалить выделенные блоки"
                            onClicked: window.removeSelectedBlocks()
                        }

                        AppLabel {
                            visible: window.selectedInputDefinitions.length > 0
                            text: "Соединения"
                            font.weight: Font.DemiBold
                        }

                        // qmllint disable unqualified
                        Repeater {
                            model: window.selectedInputDefinitions

                            delegate: ColumnLayout {
                                id: inputRow
                                required property var modelData
                                readonly property string inputKey: window.text(modelData.key)
                                readonly property var options: {
                                    window.modelRevision
                                    return window.inputOptions(inputRow.modelData)
                                }
                                readonly property string reference: window.text(window.selectedInputs[inputRow.inputKey])
                                Layout.fillWidth: true
                                spacing: Theme.scaled(4)

                                AppLabel {
                                    objectName: "inputLabel_" + inputRow.inputKey
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: window.text(inputRow.modelData.title) + " ("
                                          + window.typeTitle(inputRow.modelData.type) + ")"
                                }

                                AppComboBox {
                                    objectName: "inputChoice_" + inputRow.inputKey
                                    Layout.fillWidth: true
                                    model: inputRow.options
                                    textRole: "text"
                                    valueRole: "value"
                                    currentIndex: window.optionIndex(inputRow.options, inputRow.reference)
                                    onActivated: function (index) {
                                        window.updateSelectedInput(inputRow.inputKey,
                                                                   window.text(inputRow.options[index].value))
                                    }
                                }

                                AppTextField {
                                    objectName: "resultName_" + inputRow.inputKey
                                    Layout.fillWidth: true
                                    visible: window.selectedBlock
                                             && window.text(window.selectedBlock.type) === "diagnosticOutput"
                                    placeholderText: "Название результата"
                                    text: window.text(window.selectedParameters[
                                                          Generator.resultNameKey(inputRow.inputKey)])
                                    onTextEdited: window.updateSelectedParameter(
                                                      Generator.resultNameKey(inputRow.inputKey), text)
                                }

                                AppButton {
                                    objectName: "removeResult_" + inputRow.inputKey
                                    densityMode: "compact"
                                    visible: window.selectedBlock
                                             && window.text(window.selectedBlock.type) === "diagnosticOutput"
                                             && inputRow.inputKey !== "value"
                                    text: "Убрать это значение"
                                    onClicked: window.changeResultInputs(inputRow.inputKey)
                                }
                            }
                        }

                        AppButton {
                            objectName: "addResultButton"
                            densityMode: "compact"
                            visible: window.selectedBlock && window.text(window.selectedBlock.type) === "diagnosticOutput"
                            text: "Добавить значение"
                            onClicked: window.changeResultInputs("")
                        }

                        Rectangle {
                            objectName: "parametersSeparator"
                            Layout.fillWidth: true
                            implicitHeight: Math.max(1, Theme.scaled(1))
                            color: window.applicationStyle.subtleBorderColor
                            visible: window.selectedInputDefinitions.length > 0 && window.selectedDefinition
                                     && Generator.listItems(window.selectedDefinition.parameters).length > 0
                        }

                        Repeater {
                            model: window.selectedDefinition ? Generator.listItems(window.selectedDefinition.parameters)
                                                             : []

                            delegate: ColumnLayout {
                                id: parameterRow
                                required property var modelData
                                readonly property string parameterKey: window.text(modelData.key)
                                readonly property string editor: window.text(modelData.editor)
                                readonly property var value: window.selectedParameters[parameterRow.parameterKey]
                                readonly property var options: window.parameterOptions(parameterRow.modelData)
                                Layout.fillWidth: true
                                visible: {
                                    window.modelRevision
                                    return window.parameterVisible(parameterRow.modelData)
                                }
                                spacing: Theme.scaled(4)

                                AppLabel {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: window.text(parameterRow.modelData.title)
                                }

                                AppComboBox {
                                    objectName: "parameterChoice_" + parameterRow.parameterKey
                                    Layout.fillWidth: true
                                    visible: parameterRow.editor === "choice"
                                    model: parameterRow.options
                                    textRole: "text"
                                    valueRole: "value"
                                    currentIndex: window.optionIndex(parameterRow.options, parameterRow.value)
                                    onActivated: function (index) {
                                        window.updateSelectedParameter(parameterRow.parameterKey,
                                                                       parameterRow.options[index].value)
                                    }
                                }

                                AppTextField {
                                    id: numberField
                                    objectName: "parameterNumber_" + parameterRow.parameterKey
                                    Layout.fillWidth: true
                                    visible: parameterRow.editor === "number"
                                    numericInput: true
                                    numericInteger: parameterRow.modelData.integer === true
                                    numericMinimum: typeof parameterRow.modelData.minimum === "number"
                                                    ? parameterRow.modelData.minimum : -Number.MAX_VALUE
                                    numericMaximum: typeof parameterRow.modelData.maximum === "number"
                                                    ? parameterRow.modelData.maximum : Number.MAX_VALUE
                                    onTextEdited: window.applyNumericParameter(numberField, parameterRow.modelData)

                                    Binding {
                                        target: numberField
                                        property: "text"
                                        value: window.formattedNumber(parameterRow.value)
                                        when: !numberField.activeFocus
                                        restoreMode: Binding.RestoreNone
                                    }
                                }

                                AppTextField {
                                    objectName: "parameterText_" + parameterRow.parameterKey
                                    Layout.fillWidth: true
                                    visible: parameterRow.editor === "text"
                                    text: window.text(parameterRow.value)
                                    onTextEdited: window.updateSelectedParameter(parameterRow.parameterKey, text)
                                }
                            }
                        }

                        // qmllint enable unqualified

                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: Math.max(1, Theme.scaled(1))
                            color: window.applicationStyle.subtleBorderColor
                        }

                        AppLabel {
                            text: "Комментарий"
                            font.weight: Font.DemiBold
                        }

                        AppTextField {
                            objectName: "blockCommentField"
                            Layout.fillWidth: true
                            placeholderText: "Назначение блока"
                            text: window.selectedComment
                            onTextEdited: window.updateSelectedComment(text)
                        }
                    }
                }
            }
        }

        Rectangle {
            id: footer
            objectName: "diagnosticBuilderFooter"
            Layout.fillWidth: true
            visible: window.schemeActive || window.statusMessage !== ""
            implicitHeight: footerColumn.implicitHeight + 2 * Theme.scaled(10)
            radius: window.applicationStyle.panelRadius
            color: window.applicationStyle.panelColor
            border.width: window.applicationStyle.borderWidth
            border.color: window.applicationStyle.subtleBorderColor

            ColumnLayout {
                id: footerColumn
                anchors.fill: parent
                anchors.margins: Theme.scaled(10)
                spacing: Theme.scaled(8)

                AppLabel {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    visible: window.statusMessage !== ""
                    wrapMode: Text.Wrap
                    text: window.statusMessage
                    color: window.statusLevel === "error" ? window.applicationStyle.errorColor
                         : window.statusLevel === "success" ? window.applicationStyle.successColor
                         : window.applicationStyle.secondaryTextColor
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: window.schemeActive
                    spacing: Theme.scaled(8)

                    AppLabel {
                        text: "Комментарий к скрипту"
                    }

                    AppTextField {
                        id: commentField
                        objectName: "scriptCommentField"
                        Layout.fillWidth: true
                        placeholderText: "Назначение и особенности скрипта"
                        onTextEdited: window.markSchemeChanged("scriptComment")
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: window.schemeActive
                    enabled: !window.creatingScheme
                    spacing: Theme.scaled(8)

                    Item {
                        Layout.fillWidth: true
                    }

                    AppButton {
                        objectName: "runDiagnosticsButton"
                        visible: window.projectLoaded && !window.editingNested
                        text: "Запустить диагностику…"
                        onClicked: window.requestDiagnosticRun()
                    }

                    AppButton {
                        objectName: "validateButton"
                        visible: !window.editingNested
                        text: "Проверить схему"
                        onClicked: window.validateScheme(true)
                    }

                    AppButton {
                        objectName: "saveSchemeButton"
                        text: "Сохранить"
                        enabled: window.hasUnsavedSchemeChanges && !window.restoringScheme
                        Accessible.description: "Сохранить незавершённую схему и продолжить позже (Ctrl+S)"
                        onClicked: window.saveScheme()
                    }

                    AppButton {
                        objectName: "createScriptButton"
                        visible: !window.editingNested
                        accentButton: true
                        text: "Создать скрипт"
                        Accessible.description: "Проверить схему, заново сгенерировать код и сохранить файл"
                        onClicked: window.createScript()
                    }
                }
            }
        }
    }

    // The scheme panel's header tools.
    RowLayout {
        id: schemeTools
        objectName: "schemeTools"
        spacing: Theme.scaled(4)

        AppButton {
            objectName: "saveCompositeButton"
            densityMode: "compact"
            visible: !window.editingNested
            enabled: window.blockCount > 0
            text: "В мегаблок…"
            onClicked: window.openCompositeSaveDialog()
        }

        AppButton {
            objectName: "applyNestedButton"
            densityMode: "compact"
            visible: window.editingNested
            accentButton: true
            text: "Применить"
            onClicked: window.finishNestedEditing(true)
        }

        AppButton {
            objectName: "leaveNestedButton"
            densityMode: "compact"
            visible: window.editingNested
            text: "Назад"
            onClicked: window.finishNestedEditing(false)
        }

        AppToolButton {
            id: undoButton
            objectName: "undoButton"
            densityMode: "compact"
            enabled: window.canUndo
            toolTipText: "Отменить (Ctrl+Z)"
            Accessible.name: "Отменить"
            onClicked: window.undoEdit()
            contentItem: Item {
                implicitWidth: Theme.scaled(22)
                implicitHeight: Theme.scaled(18)

                AppHistoryIcon {
                    objectName: "undoArrow"
                    anchors.centerIn: parent
                    width: Theme.scaled(22)
                    height: Theme.scaled(18)
                    strokeColor: undoButton.enabled ? window.compactStyle.controlTextColor
                                                    : window.compactStyle.stronglyDisabledTextColor
                }
            }
        }

        AppToolButton {
            id: redoButton
            objectName: "redoButton"
            densityMode: "compact"
            enabled: window.canRedo
            toolTipText: "Вернуть (Ctrl+Y)"
            Accessible.name: "Вернуть"
            onClicked: window.redoEdit()
            contentItem: Item {
                implicitWidth: Theme.scaled(22)
                implicitHeight: Theme.scaled(18)

                AppHistoryIcon {
                    objectName: "redoArrow"
                    anchors.centerIn: parent
                    width: Theme.scaled(22)
                    height: Theme.scaled(18)
                    redo: true
                    strokeColor: redoButton.enabled ? window.compactStyle.controlTextColor
                                                    : window.compactStyle.stronglyDisabledTextColor
                }
            }
        }

        AppButton {
            objectName: "clearBlocksButton"
            densityMode: "compact"
            enabled: window.blockCount > 0 && !window.editingControlScheme
            text: "Очистить"
            onClicked: window.clearBlocks()
        }
    }

    // The catalogue drag preview, above everything.
    Rectangle {
        id: preview
        objectName: "catalogDragPreview"
        parent: window.contentItem
        z: 1000
        visible: window.catalogDragging
        width: 220
        height: 42
        x: window.catalogDragX - width / 2
        y: window.catalogDragY - height / 2
        opacity: 0.92
        radius: window.applicationStyle.controlRadius
        color: window.applicationStyle.panelColor
        border.width: 2
        border.color: window.catalogDragCanDrop ? window.applicationStyle.accentColor
                                                : window.applicationStyle.controlBorderColor

        AppLabel {
            anchors.fill: parent
            anchors.margins: Theme.scaled(6)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: window.catalogDragTitle
        }
    }

    AppDialog {
        id: closeChangesDialog
        objectName: "closeChangesDialog"
        parent: window.contentItem
        title: "Сохранить изменения перед закрытием?"
        width: Math.min(520, window.contentItem.width - 32)
        closePolicy: Popup.CloseOnEscape

        contentItem: ColumnLayout {
            spacing: Theme.scaled(10)

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.scaled(8)

                AppLabel {
                    objectName: "closeDialogText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "В файле «" + window.editingFileName + "» есть несохранённые изменения."
                }

                AppHelpButton {
                    helpTitle: "Сохранение схемы"
                    helpText: "Можно сохранить незавершённую схему и продолжить работу позже. Сохранение черновика "
                              + "не пересоздаёт код скрипта."
                }
            }

            AppLabel {
                objectName: "closeDialogError"
                Layout.fillWidth: true
                visible: window.closeDialogError !== ""
                wrapMode: Text.Wrap
                color: window.applicationStyle.errorColor
                text: window.closeDialogError
            }
        }

        footer: Item {
            implicitHeight: closeButtons.implicitHeight + 20

            RowLayout {
                id: closeButtons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.scaled(8)

                AppButton {
                    objectName: "closeDialogCancel"
                    text: "Отмена"
                    onClicked: window.answerCloseDialog("cancel")
                }

                AppButton {
                    objectName: "closeDialogDiscard"
                    text: "Не сохранять"
                    onClicked: window.answerCloseDialog("discard")
                }

                AppButton {
                    objectName: "closeDialogSave"
                    accentButton: true
                    text: "Сохранить"
                    onClicked: window.answerCloseDialog("save")
                }
            }
        }
    }

    AppDialog {
        id: newSchemeDialog
        objectName: "newDiagnosticSchemeDialog"
        parent: window.contentItem
        title: "Создать новую схему"
        width: Math.min(460, window.contentItem.width - 32)

        onOpened: {
            newSchemeName.forceActiveFocus()
            newSchemeName.selectAll()
        }

        // The name field is read by id from the footer and the window.
        // qmllint disable deferred-property-id
        contentItem: ColumnLayout {
            spacing: Theme.scaled(8)

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.scaled(8)

                AppLabel {
                    Layout.fillWidth: true
                    text: "Имя нового файла"
                }

                AppHelpButton {
                    helpTitle: "Новая схема диагностики"
                    helpText: window.projectLoaded
                              ? "Введите имя нового файла. Файл будет создан в папке scripts проекта."
                              : "Введите имя нового файла, затем выберите папку для его сохранения."
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.scaled(6)

                AppTextField {
                    id: newSchemeName
                    objectName: "newDiagnosticSchemeName"
                    Layout.fillWidth: true
                    placeholderText: "Например, диагностика_насоса"
                    maximumLength: 120
                    onTextEdited: window.newSchemeError = ""
                    onAccepted: {
                        if (newSchemeName.text.trim() !== "")
                            window.requestNewScheme(newSchemeName.text)
                    }
                }

                AppLabel {
                    text: ".js"
                }
            }

            AppLabel {
                objectName: "newSchemeError"
                Layout.fillWidth: true
                visible: window.newSchemeError !== ""
                wrapMode: Text.Wrap
                color: window.applicationStyle.errorColor
                text: window.newSchemeError
            }
        }

        // qmllint enable deferred-property-id

        footer: Item {
            implicitHeight: newSchemeButtons.implicitHeight + 24

            RowLayout {
                id: newSchemeButtons
                anchors.right: parent.right
                anchors.rightMargin: newSchemeDialog.padding
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.scaled(8)

                AppButton {
                    objectName: "createNewDiagnosticScheme"
                    Layout.preferredWidth: 108
                    accentButton: true
                    text: "Создать"
                    enabled: newSchemeName.text.trim() !== ""
                    onClicked: window.requestNewScheme(newSchemeName.text)
                }

                AppButton {
                    objectName: "cancelNewDiagnosticScheme"
                    Layout.preferredWidth: 108
                    text: "Отмена"
                    onClicked: newSchemeDialog.close()
                }
            }
        }
    }

    AppDialog {
        id: unsavedChangesDialog
        objectName: "unsavedChangesDialog"
        parent: window.contentItem
        title: "Несохранённые изменения"
        width: Math.min(460, window.contentItem.width - 32)
        x: Math.round((window.contentItem.width - width) / 2)
        y: Math.max(16, Math.round((window.contentItem.height - height) / 2))

        contentItem: AppLabel {
            objectName: "unsavedChangesText"
            wrapMode: Text.Wrap
            text: window.pendingNewSchemeName !== ""
                  ? "В текущей схеме есть несохранённые изменения. Создать новую схему без их сохранения?"
                  : "В текущей схеме есть несохранённые изменения. Открыть другой файл без их сохранения?"
        }

        footer: Item {
            implicitHeight: unsavedButtons.implicitHeight + 20

            RowLayout {
                id: unsavedButtons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.scaled(8)

                AppButton {
                    objectName: "unsavedChangesCancel"
                    text: "Отмена"
                    onClicked: window.answerUnsavedChanges(false)
                }

                AppButton {
                    objectName: "unsavedChangesProceed"
                    accentButton: true
                    text: window.pendingNewSchemeName !== "" ? "Создать" : "Открыть"
                    onClicked: window.answerUnsavedChanges(true)
                }
            }
        }
    }

    DiagnosticMegablockSaveDialog {
        id: compositeSaveDialog
        parent: window.contentItem
        onSaveRequested: window.saveCompositeFromDialog()
    }

    // The outcome of a failed megablock save, above the save dialog.
    AppDialog {
        id: compositeStatusDialog
        objectName: "compositeStatusDialog"
        parent: window.contentItem
        title: "Ошибка сохранения мегаблока"
        width: Math.min(Theme.scaled(440), window.contentItem.width - 32)
        closePolicy: Popup.NoAutoClose
        z: compositeSaveDialog.z + 1

        contentItem: AppLabel {
            objectName: "compositeStatusText"
            wrapMode: Text.Wrap
            text: window.statusMessage
            color: window.statusLevel === "error" ? window.applicationStyle.errorColor
                 : window.statusLevel === "success" ? window.applicationStyle.successColor
                 : window.applicationStyle.textColor
        }

        footer: Item {
            implicitHeight: statusButtons.implicitHeight + 20

            RowLayout {
                id: statusButtons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter

                AppButton {
                    objectName: "compositeStatusOk"
                    accentButton: true
                    text: "ОК"
                    onClicked: compositeStatusDialog.close()
                }
            }
        }
    }

    AppDialog {
        id: removeCompositeDialog
        objectName: "removeCompositeDialog"
        parent: window.contentItem
        title: "Удалить мегаблок"
        width: Math.min(Theme.scaled(460), window.contentItem.width - 32)

        onRejected: window.pendingDeleteComposite = null

        contentItem: AppLabel {
            objectName: "removeCompositeText"
            wrapMode: Text.Wrap
            text: window.pendingDeleteComposite
                  ? "Удалить мегаблок «" + window.text(window.pendingDeleteComposite.name)
                    + "» из библиотеки? Уже вставленные в схемы экземпляры " + "останутся работоспособными."
                  : ""
        }

        footer: Item {
            implicitHeight: removeButtons.implicitHeight + 20

            RowLayout {
                id: removeButtons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.scaled(8)

                AppButton {
                    objectName: "removeCompositeCancel"
                    text: "Отмена"
                    onClicked: window.cancelRemoveComposite()
                }

                AppButton {
                    objectName: "removeCompositeConfirm"
                    accentButton: true
                    text: "Удалить"
                    onClicked: window.confirmRemoveComposite()
                }
            }
        }
    }

    FileDialog {
        id: schemeFileDialog
        objectName: "schemeFileDialog"
        title: "Открыть диагностический скрипт"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Скрипты JavaScript (*.js)"]
        onAccepted: window.requestOpenExternalGeneratedScript(selectedFile)
    }

    FolderDialog {
        id: scriptFolderDialog
        objectName: "scriptFolderDialog"
        title: "Выберите папку для диагностического скрипта"
        onAccepted: window.scriptFolderChosen(selectedFolder)
        onRejected: window.scriptFolderCancelled()
    }
}
