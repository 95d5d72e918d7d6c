import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The restoring of a stored builder model into the block list: older
// models' members, parameter maps and positions read with their defaults.
QtObject {
    id: restore

    // The window (DiagnosticBuilderWindow).
    required property var host

    function restoreBuilderModel(model, fileName, controlMode) {
        const previous = host.restoringScheme
        host.restoringScheme = true
        let restored = false
        try {
            restored = restoreBuilderModelData(model, fileName, controlMode)
        } finally {
            host.restoringScheme = previous
        }
        if (restored)
            host.resetHistory()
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
            const type = host.text(item.type)
            for (const ports of [item.inputPorts, item.outputPorts]) {
                if (ports !== undefined && ports !== null && !Array.isArray(ports) && typeof ports.get !== "function")
                    adapted = true
            }
            const composite = item.composite && typeof item.composite === "object" ? item.composite : null
            const definition = composite && composite.model !== undefined && composite.model !== null
                    ? host.blockCatalog.compositeDefinition(host.plainGraphValue(composite)) : host.blockCatalog.definition(type)
            if (!definition) {
                host.setStatus("error", "Блок " + p + ": тип «" + type + "» не поддерживается.")
                return false
            }
            const uid = host.text(item.id) !== "" ? host.text(item.id) : host.text(item.uid)
            if (uid === "" || seen[uid] === true) {
                host.setStatus("error", "Блок " + p + ": некорректный идентификатор.")
                return false
            }
            seen[uid] = true
            const parameters = {}
            for (const parameter of Generator.listItems(definition.parameters))
                parameters[parameter.key] = host.plainGraphValue(storedParameter(item, parameter.key,
                                                                            parameter.defaultValue))
            if (type === "diagnosticOutput") {
                for (const entry of Generator.resultEntries(item)) {
                    const key = Generator.resultNameKey(entry.key)
                    parameters[key] = host.text(storedParameter(item, key, ""))
                }
            }
            const recomputed = host.blockDefinition({ type: type, parameters: parameters, composite: composite,
                                                 inputPorts: item.inputPorts }) || definition
            const stored = item.inputs && typeof item.inputs === "object" ? item.inputs : {}
            const inputs = {}
            for (const input of Generator.listItems(recomputed.inputs))
                inputs[host.text(input.key)] = host.text(stored[input.key])
            const n = p - 1
            restored.push({
                uid: uid,
                type: type,
                title: host.text(recomputed.title),
                comment: host.text(item.comment),
                inputPorts: host.plainGraphValue(recomputed.inputs) || host.plainGraphValue(item.inputPorts) || [],
                outputPorts: host.outputPorts(recomputed),
                composite: recomputed.composite ? host.plainGraphValue(recomputed.composite)
                                                : composite ? host.plainGraphValue(composite) : {},
                control: item.control && typeof item.control === "object" ? host.plainGraphValue(item.control) : {},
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
            const result = Generator.validate(restored, Generator.listItems(host.channelOptions).length)
            if (!result.valid) {
                host.setStatus("error", "Сохранённая схема повреждена:\n" + host.validationMessage(result.errors))
                return false
            }
        }
        host.schemeCanvas.finishGroupMove(false)
        host.schemeCanvas.cancelConnection()
        host.schemeCanvas.clearSelection()
        host.pipelineModel.clear()
        for (const block of restored)
            host.pipelineModel.append(block)
        host.nextBlockNumber = next
        host.selectedBlockIndex = restored.length > 0 ? 0 : -1
        host.touchRevisions()
        host.scriptNameField.text = host.withoutScriptSuffix(host.text(source.name) !== "" ? source.name : fileName)
        host.scriptCommentField.text = host.text(source.comment)
        host.schemeCanvas.restoreView(source.view && typeof source.view === "object" ? source.view : {})
        host.schemeDirty = false
        host.setStatus("success", adapted ? "Старая схема адаптирована для отображения. Исходный файл не изменён."
                                     : draft ? "Черновик схемы открыт." : "Схема загружена из скрипта: " + host.text(fileName))
        host.fitTimer.restart()
        return true
    }
}
