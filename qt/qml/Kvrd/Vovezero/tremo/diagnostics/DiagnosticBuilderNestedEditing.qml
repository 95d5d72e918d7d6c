import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The editing of a nested scheme in the window: a megablock's inner scheme
// or a control block's branch, with the parent set aside (its model and
// history) and brought back with the result applied as one undo step.
QtObject {
    id: nested

    // The window (DiagnosticBuilderWindow).
    required property var host

    function openBlockEditor(index) {
        if (index < 0 || index >= host.pipelineModel.count)
            return
        const block = host.blockAt(index)
        if (host.hasCompositeModel(block)) {
            openCompositeEditor(index)
            return
        }
        const definition = host.blockDefinition(block)
        const kind = definition ? host.text(definition.controlKind) : ""
        if (kind !== "")
            openControlEditor(index, kind === "ifElse" ? "whenTrue" : "body")
    }

    function rememberParentHistory() {
        host.parentEditorHistory = { undo: host.undoStates, redo: host.redoStates, current: host.captureHistoryState(),
                                saved: host.historySavedContent, context: host.clipboardContext }
    }

    function resumeParentHistory() {
        const remembered = host.parentEditorHistory
        if (!remembered)
            return
        host.undoStates = remembered.undo
        host.redoStates = remembered.redo
        host.historyCurrent = remembered.current
        host.historySavedContent = remembered.saved
        host.clipboardContext = remembered.context
        host.parentEditorHistory = null
        host.historyMergeKey = ""
        host.recordHistory("")
    }

    // Puts the parent scheme aside before a nested one replaces it.
    function setParentAside() {
        host.parentEditorModel = Generator.buildModel(host.scriptNameField.text.trim(), host.pipelineSnapshot(), host.schemeCanvas.viewState(),
                                                 host.scriptCommentField.text.trim())
        host.parentEditorDirty = host.schemeDirty
        rememberParentHistory()
    }

    function clearNestedState() {
        host.editingComposite = null
        host.editingControl = null
        host.editingControlBranch = ""
        host.parentEditorModel = null
        host.parentEditorHistory = null
        host.parentEditorDirty = false
    }

    function openCompositeEditor(index) {
        if (host.editingNested) {
            host.setStatus("error", "Сначала завершите редактирование текущей вложенной схемы.")
            return false
        }
        if (index < 0 || index >= host.pipelineModel.count)
            return false
        const block = host.blockAt(index)
        if (!host.hasCompositeModel(block))
            return false
        const entry = host.plainGraphValue(block.composite)
        setParentAside()
        host.editingComposite = entry
        const name = host.text(entry.name)
        if (!host.restoreBuilderModel(entry.model, (name !== "" ? name : "Мегаблок") + ".js", false)) {
            clearNestedState()
            return false
        }
        host.schemeDirty = false
        host.setStatus("info", "Редактируется мегаблок «" + name + "».")
        return true
    }

    function openControlEditor(index, branch) {
        if (host.editingNested) {
            host.setStatus("error", "Сначала завершите редактирование текущей вложенной схемы.")
            return false
        }
        if (index < 0 || index >= host.pipelineModel.count)
            return false
        const block = host.blockAt(index)
        const control = block.control && typeof block.control === "object" ? block.control : {}
        const key = host.text(branch)
        const model = key !== "" && Generator.hasOwn(control, key) ? control[key] : null
        if (!model || typeof model !== "object")
            return false
        const definition = host.blockDefinition(block)
        setParentAside()
        host.editingControl = { id: host.text(block.uid), type: host.text(block.type), title: host.text(block.title),
                           kind: definition ? host.text(definition.controlKind) : host.text(control.kind) }
        host.editingControlBranch = key
        const modelName = host.text(model.name)
        if (!host.restoreBuilderModel(model, modelName !== "" ? modelName : "Вложенная схема", true)) {
            clearNestedState()
            return false
        }
        host.schemeDirty = false
        host.setStatus("info", "Редактируется: " + (modelName !== "" ? modelName : host.text(block.title)))
        return true
    }

    function nestedSchemeModel() {
        return Generator.buildModel(host.scriptNameField.text.trim(), host.pipelineSnapshot(), host.schemeCanvas.viewState(),
                                    host.scriptCommentField.text.trim())
    }

    // The parent model with the instances of the edited megablock taking
    // `definition` (its ports and its inner model).
    function parentWithComposite(parent, definition) {
        const entry = host.editingComposite
        for (const block of Generator.listItems(parent.blocks)) {
            const composite = block && block.composite && typeof block.composite === "object" ? block.composite : null
            if (!composite || host.text(composite.id) !== host.text(entry.id) || host.text(composite.scope) !== host.text(entry.scope))
                continue
            block.composite = JSON.parse(JSON.stringify(definition))
            block.inputPorts = JSON.parse(JSON.stringify(Generator.listItems(definition.inputs)))
            block.outputPorts = JSON.parse(JSON.stringify(Generator.listItems(definition.outputs)))
        }
        return parent
    }

    function parentWithControlModel(parent, model) {
        const uid = host.text(host.editingControl.id)
        for (const block of Generator.listItems(parent.blocks)) {
            if (!block || host.text(block.id) !== uid)
                continue
            const control = block.control && typeof block.control === "object" ? block.control : {}
            control[host.editingControlBranch] = model
            block.control = control
            break
        }
        return parent
    }

    // The whole scheme while a nested one is open: the parent with the
    // nested scheme as it stands substituted. A megablock's inner scheme that
    // does not make a definition yet goes in as a model under the old ports.
    function foldedParentModel() {
        const parent = JSON.parse(JSON.stringify(host.parentEditorModel))
        const nested = nestedSchemeModel()
        if (host.editingComposite) {
            const entry = host.editingComposite
            const created = Generator.createCompositeDefinition(host.text(entry.id), host.text(entry.name),
                                                                host.text(entry.comment), host.text(entry.scope),
                                                                host.pipelineSnapshot(), host.schemeCanvas.viewState())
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
        const parent = host.parentEditorModel
        const name = host.text(parent.name)
        return host.restoreBuilderModel(parent, (name !== "" ? name : "diagnostic") + ".js", true)
    }

    function finishCompositeEditing(saveChanges) {
        if (!host.editingComposite || !host.parentEditorModel)
            return false
        const entry = host.editingComposite
        const previousModel = host.parentEditorModel
        const previousHistory = host.parentEditorHistory
        const previousDirty = host.parentEditorDirty
        if (saveChanges === true) {
            const created = Generator.createCompositeDefinition(host.text(entry.id), host.text(entry.name),
                                                                host.text(entry.comment), host.text(entry.scope),
                                                                host.pipelineSnapshot(), host.schemeCanvas.viewState())
            if (!created.valid) {
                host.setStatus("error", host.validationMessage(created.errors))
                return false
            }
            const session = host.sessionObject()
            const reply = (session && typeof session.saveDiagnosticBlock === "function"
                           ? session.saveDiagnosticBlock(created.definition, host.text(entry.scope), true) : null) || {}
            if (reply.success !== true) {
                host.setStatus("error", host.text(reply.error) !== "" ? host.text(reply.error) : "Не удалось обновить мегаблок.")
                return false
            }
            host.parentEditorModel = parentWithComposite(JSON.parse(JSON.stringify(previousModel)), created.definition)
            host.refreshCompositeLibrary()
        }
        const restoringModel = host.parentEditorModel
        host.editingComposite = null
        if (!restoreParent()) {
            host.editingComposite = entry
            host.parentEditorModel = restoringModel
            host.parentEditorHistory = previousHistory
            host.parentEditorDirty = previousDirty
            if (saveChanges === true)
                host.setStatus("error", "Мегаблок сохранён, но не удалось восстановить " + "родительскую схему. "
                          + host.statusMessage)
            return false
        }
        host.parentEditorModel = null
        host.parentEditorDirty = false
        resumeParentHistory()
        if (saveChanges === true)
            host.setStatus("success", "Мегаблок обновлён. Схема использует новую версию.")
        else
            host.setStatus("info", "Редактирование мегаблока отменено.")
        return true
    }

    function finishControlEditing(saveChanges) {
        if (!host.editingControl || !host.parentEditorModel)
            return false
        const control = host.editingControl
        const branch = host.editingControlBranch
        const previousModel = host.parentEditorModel
        const previousHistory = host.parentEditorHistory
        const previousDirty = host.parentEditorDirty
        let restoringModel = previousModel
        if (saveChanges === true) {
            const model = nestedSchemeModel()
            const kind = host.text(control.type) === "ifElse" ? "branch" : host.text(control.type) === "whileLoop" ? "while"
                                                                                                           : "for"
            const check = Generator.validateControlModel(model, kind)
            if (!check.valid) {
                host.setStatus("error", host.validationMessage(check.errors))
                return false
            }
            restoringModel = parentWithControlModel(JSON.parse(JSON.stringify(previousModel)), model)
        }
        host.parentEditorModel = restoringModel
        host.editingControl = null
        host.editingControlBranch = ""
        if (!restoreParent()) {
            host.editingControl = control
            host.editingControlBranch = branch
            host.parentEditorModel = previousModel
            host.parentEditorHistory = previousHistory
            host.parentEditorDirty = previousDirty
            return false
        }
        host.parentEditorModel = null
        host.parentEditorDirty = false
        resumeParentHistory()
        if (saveChanges === true)
            host.setStatus("success", "Вложенная схема сохранена.")
        else
            host.setStatus("info", "Редактирование вложенной схемы отменено.")
        return true
    }

    function finishNestedEditing(saveChanges) {
        if (host.editingComposite)
            return finishCompositeEditing(saveChanges)
        return finishControlEditing(saveChanges)
    }
}
