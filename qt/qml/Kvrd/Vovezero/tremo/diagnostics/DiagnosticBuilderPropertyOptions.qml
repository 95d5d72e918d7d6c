import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The properties panel's options: the sources an input may take, the
// parameters shown and their choices.
QtObject {
    id: propertyOptions

    // The window (DiagnosticBuilderWindow).
    required property var host

    function inputOptions(input) {
        const options = [{ text: "Не подключено", value: "" }]
        const target = host.selectedBlock
        if (!target || !input)
            return options
        const blocks = host.pipelineSnapshot()
        for (let i = 0; i < blocks.length; ++i) {
            const block = blocks[i]
            if (Generator.connectionCreatesCycle(blocks, block.uid, target.uid))
                continue
            const ports = block.outputPorts
            for (const port of ports) {
                if (!host.compatibleOutput(port.type, input.type))
                    continue
                options.push({ text: (i + 1) + ". " + block.title + (ports.length > 1 ? " – " + port.title : ""),
                               value: host.sourceReference(block.uid, port.key) })
            }
        }
        return options
    }

    function parameterVisible(parameter) {
        const block = host.selectedBlock
        if (!block || !parameter)
            return false
        const parameters = block.parameters || {}
        if (host.text(block.type) === "diagnosticOutput" && parameter.key === "name")
            return false
        if (parameter.valueType !== undefined) {
            const valueType = parameters.valueType === undefined ? "number" : host.text(parameters.valueType)
            return host.text(parameter.valueType) === valueType
        }
        if (parameter.kinds !== undefined)
            return Generator.listItems(parameter.kinds).indexOf(host.text(parameters.kind)) >= 0
        return true
    }

    function parameterOptions(parameter) {
        if (!parameter)
            return []
        if (parameter.optionsSource === "channels") {
            const channels = Generator.listItems(host.channelOptions)
            return channels.length > 0 ? channels : [{ text: "Первый сигнал выбранной записи", value: 0 }]
        }
        return parameter.options ? Generator.listItems(parameter.options) : []
    }

    function optionIndex(options, value) {
        const list = Generator.listItems(options)
        for (let i = 0; i < list.length; ++i) {
            if (list[i] && host.text(list[i].value) === host.text(value))
                return i
        }
        return -1
    }

    function formattedNumber(value) {
        return typeof value === "number" && isFinite(value) ? String(value) : ""
    }

    // Called on each edit, before the field's own properties have followed
    // the new text: the text is judged as it stands now.
    function applyNumericParameter(field, parameter) {
        if (!field || !parameter || !field.currentInputAcceptable())
            return
        const value = field.currentNumber()
        if (isFinite(value))
            host.updateSelectedParameter(parameter.key, value)
    }

    function controlBlockAllowed(type) {
        return !host.editingControlScheme || host.controlAllowedTypes.indexOf(host.text(type)) >= 0
    }
}
