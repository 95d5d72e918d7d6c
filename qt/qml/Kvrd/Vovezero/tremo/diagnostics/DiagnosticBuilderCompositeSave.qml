import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The saving of a scheme, or of the selected block's branch, as a megablock.
QtObject {
    id: compositeSave

    // The window (DiagnosticBuilderWindow).
    required property var host

    function newCompositeId() {
        return "mega_" + Date.now().toString(36) + "_" + Math.floor(Math.random() * 1679616).toString(36)
    }

    function blockIndexByUid(blocks, uid) {
        const list = Generator.listItems(blocks)
        const key = host.text(uid)
        for (let i = 0; i < list.length; ++i) {
            const block = list[i]
            if (block && host.text(block.uid !== undefined ? block.uid : block.id) === key)
                return i
        }
        return -1
    }

    // The selected block and every block it depends on, in scheme order; a
    // result block is added unless the selected block is one.
    function selectedBranchSnapshot() {
        const blocks = host.pipelineSnapshot()
        if (host.selectedBlockIndex < 0 || host.selectedBlockIndex >= blocks.length)
            return { valid: false, error: "Выберите конечный блок ветви." }
        const selected = blocks[host.selectedBlockIndex]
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
                const source = host.sourceBlockUid(inputs[key])
                if (source !== "" && included[source] !== true)
                    pending.push(source)
            }
        }
        const branch = blocks.filter(block => included[block.uid] === true)
        if (selected.type !== "diagnosticOutput") {
            const ports = Generator.listItems(selected.outputPorts)
            const type = ports.length === 1 ? host.text(ports[0].type) : ""
            if (type !== "number" && type !== "boolean")
                return { valid: false, error: "Для ветви выберите блок с одним числовым " + "или логическим выходом." }
            branch.push({ uid: "fragment_output_" + Date.now().toString(36), type: "diagnosticOutput",
                          title: "Вывод результата", comment: host.text(selected.comment),
                          inputPorts: [{ key: "value", title: "Значение", type: "scalar" }], outputPorts: [],
                          composite: {}, control: {},
                          parameters: { name: host.text(selected.title) !== "" ? host.text(selected.title) : "Результат" },
                          inputs: { value: host.sourceReference(selected.uid, host.text(ports[0].key)) },
                          nodeX: Number(selected.nodeX) + 300, nodeY: Number(selected.nodeY) })
        }
        return { valid: true, blocks: branch }
    }

    function openCompositeSaveDialog() {
        if (host.pipelineModel.count === 0) {
            host.setStatus("error", "Сначала создайте схему для мегаблока.")
            return false
        }
        const name = host.scriptNameField.text.trim()
        host.compositeSaveDialogItem.prepare(name !== "" ? name : "Новый мегаблок", host.scriptCommentField.text, host.projectLoaded)
        host.compositeSaveDialogItem.open()
        return true
    }

    // The status dialog of a failed megablock save opens on the next turn,
    // above the save dialog, which stays open.
    function showCompositeSaveError(message) {
        host.setStatus("error", host.text(message) !== "" ? host.text(message) : "Не удалось сохранить мегаблок.")
        Qt.callLater(function () { // qmllint disable type
            host.compositeStatusDialogItem.open()
        })
        return false
    }

    function saveCompositeFromDialog() {
        const name = host.compositeSaveDialogItem.nameText.trim()
        if (name === "") {
            host.compositeSaveDialogItem.markNameInvalid()
            return showCompositeSaveError("Укажите название мегаблока.")
        }
        const scope = host.compositeSaveDialogItem.scope !== "" ? host.compositeSaveDialogItem.scope : "global"
        if (scope === "project" && !host.projectLoaded)
            return showCompositeSaveError("Для проектного мегаблока сначала откройте проект.")
        let blocks = host.pipelineSnapshot()
        if (host.compositeSaveDialogItem.mode === "selection") {
            const branch = selectedBranchSnapshot()
            if (!branch.valid)
                return showCompositeSaveError(branch.error)
            blocks = branch.blocks
        }
        const created = Generator.createCompositeDefinition(newCompositeId(), name,
                                                            host.compositeSaveDialogItem.commentText.trim(), scope, blocks,
                                                            host.schemeCanvas.viewState())
        if (!created.valid)
            return showCompositeSaveError(host.validationMessage(created.errors))
        const session = host.sessionObject()
        const reply = (session && typeof session.saveDiagnosticBlock === "function"
                       ? session.saveDiagnosticBlock(created.definition, scope, false) : null) || {}
        if (reply.success !== true)
            return showCompositeSaveError(host.text(reply.error))
        host.compositeSaveDialogItem.close()
        host.refreshCompositeLibrary()
        host.setStatus("success", "Мегаблок «" + name + "» сохранён "
                  + (scope === "project" ? "в библиотеке проекта." : "в общей библиотеке."))
        return true
    }
}
