import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// What the window knows of a block from the catalogue: its definition (a
// megablock's from its inner scheme, a result block's with its own inputs,
// a constant's or a selection's with the chosen value type), its ports and
// compatible sources, the next free result name, and the inner schemes a
// new control block starts with.
QtObject {
    id: definitions

    // The window (DiagnosticBuilderWindow).
    required property var host

    function isControlService(block) {
        const definition = block ? host.blockCatalog.definition(host.text(block.type)) : null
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
            return host.blockCatalog.compositeDefinition(host.plainGraphValue(block.composite))
        const type = host.text(block.type)
        const base = host.blockCatalog.definition(type)
        if (!base)
            return null
        if (type === "diagnosticOutput" && Generator.listItems(block.inputPorts).length > 0) {
            const copy = Generator.copyObject(base)
            copy.inputs = Generator.blockInputDefinitions(host.plainGraphValue(block))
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
        const type = host.text(block.type)
        if ((type === "constant" || type === "selectValue" || type === "diagnosticOutput")
                && !hasCompositeModel(block))
            return host.blockCatalog.definition(type)
        return blockDefinition(block)
    }

    function outputPorts(definition) {
        if (!definition)
            return []
        if (definition.outputs !== undefined && definition.outputs !== null)
            return host.plainGraphValue(definition.outputs)
        const type = host.text(definition.outputType)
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
        for (let i = 0; i < host.pipelineModel.count; ++i) {
            const block = host.blockAt(i)
            if (host.text(block.type) !== "diagnosticOutput")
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
        for (let i = host.pipelineModel.count - 1; i >= 0; --i) {
            const block = host.blockAt(i)
            const ports = Generator.blockOutputDefinitions(block)
            for (let k = ports.length - 1; k >= 0; --k) {
                if (compatibleOutput(ports[k].type, inputType))
                    return sourceReference(block.uid, ports[k].key)
            }
        }
        return ""
    }

    // The inner scheme of a new control block: its value (and index) blocks
    // and the block that returns the result.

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
}
