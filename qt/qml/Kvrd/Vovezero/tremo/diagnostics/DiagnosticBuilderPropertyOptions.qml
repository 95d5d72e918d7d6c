import QtQml
import "DiagnosticScriptGenerator.js" as Generator
import "../utils/MeasurementFormat.js" as MeasurementFormat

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

    // What a number field of the parameter takes, as told beside a refused
    // text: "Введите число от 0 до 1", "Введите целое число от 1 до 50".
    // A missing or infinite bound is left out.
    function numberRangeText(parameter) {
        const p = parameter || {}
        const low = typeof p.minimum === "number" && isFinite(p.minimum) && p.minimum > -Number.MAX_VALUE
        const high = typeof p.maximum === "number" && isFinite(p.maximum) && p.maximum < Number.MAX_VALUE
        let text = p.integer === true ? "Введите целое число" : "Введите число"
        if (low)
            text += (high ? " от " : " не меньше ") + MeasurementFormat.decimal(p.minimum) // qmllint disable type
        if (high)
            text += (low ? " до " : " не больше ") + MeasurementFormat.decimal(p.maximum) // qmllint disable type
        return text
    }

    // The note a number field leaves after it gave up a refused text and
    // shows the stored value again.
    function numberRevertText(parameter, typed, stored) {
        const shown = host.text(typed).trim()
        const range = numberRangeText(parameter)
        const kept = formattedNumber(stored)
        return (shown === "" ? "Пустое значение не принято" : "Значение «" + shown + "» не принято") + ": "
                + range.charAt(0).toLowerCase() + range.slice(1) + "." + (kept !== "" ? " Оставлено " + kept + "." : "")
    }

    function controlBlockAllowed(type) {
        return !host.editingControlScheme || host.controlAllowedTypes.indexOf(host.text(type)) >= 0
    }
}
