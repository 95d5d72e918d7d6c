.pragma library

// The diagnostic script generator library: the graph model of the diagnostics
// builder (block records, references, ports, types, evaluation order, the
// builder model document). Every function works only on its arguments.
//
// A scheme or a port list is a plain list or a list model (anything with a
// callable `get`, whose length is `count`). A reference names one output:
// the block identifier, then "::" and the output key when that is not empty.
//
// Maps built here from project data are written with defineProperty or have no
// prototype, so a key such as "__proto__" stays an ordinary member.

var cycleError = "Схема содержит циклическую связь: вход блока через цепочку связей получает его же выход."

var spectrumTypes = ["autoSpectrum", "envelopeSpectrum", "phaseSpectrum"]

// Members of a model block that a parameter of the same key must not replace.
var modelBlockMembers = ["id", "type", "title", "comment", "parameters", "inputs", "inputPorts", "outputPorts",
                         "composite", "control", "nodeX", "nodeY", "outputName"]

function text(value) {
    return value === undefined || value === null ? "" : String(value)
}

function hasOwn(object, key) {
    return object !== undefined && object !== null && Object.prototype.hasOwnProperty.call(object, key)
}

function setMember(object, key, value) {
    Object.defineProperty(object, key, { value: value, writable: true, enumerable: true, configurable: true })
}

function isModel(source) {
    return source !== undefined && source !== null && typeof source.get === "function"
}

// An item of a list model with dynamic roles answers with an object wrapper
// (recognised by its objectNameChanged signal) that also lists its object name,
// its signals and numbered internals: none of those is data.
function isWrapperMember(key, value) {
    return typeof value === "function" || key === "objectName" || /^__\d+$/.test(key)
}

// A shallow copy of the source's own enumerable members.
function copyObject(source) {
    var copy = {}
    if (source === undefined || source === null || typeof source !== "object")
        return copy
    var wrapper = typeof source.objectNameChanged === "function"
    var keys = Object.keys(source)
    for (var i = 0; i < keys.length; ++i) {
        var value = source[keys[i]]
        if (!wrapper || !isWrapperMember(keys[i], value))
            setMember(copy, keys[i], value)
    }
    return copy
}

// The items of a list or list model; empty for anything else and for a count
// that is not a finite non-negative number.
function listItems(source) {
    if (source === undefined || source === null)
        return []
    var model = isModel(source)
    if (!model && source.length === undefined)
        return []
    var count = Number(model ? source.count : source.length)
    if (!isFinite(count) || count < 0)
        return []
    var items = []
    for (var i = 0; i < count; ++i)
        items.push(model ? source.get(i) : source[i])
    return items
}

function graphBlocks(source) {
    return listItems(source)
}

function portDefinitions(source) {
    var items = listItems(source)
    var ports = []
    for (var i = 0; i < items.length; ++i) {
        var item = items[i]
        if (item === undefined || item === null || item.key === undefined || item.key === null)
            continue
        ports.push(copyObject(item))
    }
    return ports
}

function mapOf(block, name) {
    var value = block === undefined || block === null ? undefined : block[name]
    return value !== undefined && value !== null && typeof value === "object" ? value : {}
}

function parameters(block) {
    return mapOf(block, "parameters")
}

function inputs(block) {
    return mapOf(block, "inputs")
}

function blockUid(block) {
    if (block === undefined || block === null)
        return ""
    var uid = text(block.uid)
    return uid !== "" ? uid : text(block.id)
}

function sourceParts(reference) {
    var value = text(reference)
    var split = value.indexOf("::")
    return split < 0 ? { uid: value, port: "" } : { uid: value.substring(0, split), port: value.substring(split + 2) }
}

function sourceReference(uid, port) {
    var key = text(port)
    return key !== "" ? text(uid) + "::" + key : text(uid)
}

// Port tables by block type: [key, title, type] triples.
var signalSource = [["source", "Вход", "signal"]]
var numberPair = [["left", "Вход 1", "number"], ["right", "Вход 2", "number"]]
var booleanPair = [["left", "Вход 1", "boolean"], ["right", "Вход 2", "boolean"]]
var loopInitial = [["initial", "Начальное значение", "number"]]

var inputTable = {
    filterLowPass: signalSource, filterHighPass: signalSource, filterBandPass: signalSource,
    filterBandStop: signalSource, differentiate: signalSource, integrate: signalSource, rms: signalSource,
    peakToPeak: signalSource, amplitude: signalSource, frequency: signalSource, kurtosis: signalSource,
    autoSpectrum: signalSource, envelopeSpectrum: signalSource,
    phaseSpectrum: [["source", "Сигнал вибрации", "signal"], ["referenceSource", "Опорный сигнал", "signal"]],
    add: numberPair, subtract: numberPair, multiply: numberPair, divide: numberPair,
    greaterThan: numberPair, lessThan: numberPair, equal: numberPair, notEqual: numberPair,
    logicalAnd: booleanPair, logicalOr: booleanPair, logicalNot: [["value", "Вход", "boolean"]],
    selectValue: [["condition", "Логический вход", "boolean"], ["whenTrue", "Вход 2 (true)", "number"],
                  ["whenFalse", "Вход 3 (false)", "number"]],
    arrayElement: [["index", "Индекс элемента", "number"], ["array", "Массив", "array"]],
    ifElse: [["condition", "Условие", "boolean"], ["value", "Входное значение", "number"]],
    forLoop: loopInitial, whileLoop: loopInitial,
    controlReturn: [["value", "Результат", "number"]],
    controlWhileReturn: [["value", "Новое значение", "number"], ["continue", "Продолжать", "boolean"]],
    diagnosticOutput: [["value", "Значение", "scalar"]]
}

var outputTable = {
    analogInput: "signal", filterLowPass: "signal", filterHighPass: "signal", filterBandPass: "signal",
    filterBandStop: "signal", differentiate: "signal", integrate: "signal",
    rms: "number", peakToPeak: "number", amplitude: "number", frequency: "number", kurtosis: "number",
    add: "number", subtract: "number", multiply: "number", divide: "number", constant: "number",
    selectValue: "number", arrayElement: "number", ifElse: "number", forLoop: "number", whileLoop: "number",
    controlValue: "number", controlIndex: "number",
    autoSpectrum: "array", envelopeSpectrum: "array", phaseSpectrum: "array",
    logicalAnd: "boolean", logicalOr: "boolean", logicalNot: "boolean", greaterThan: "boolean",
    lessThan: "boolean", equal: "boolean", notEqual: "boolean"
}

function port(key, title, type) {
    return { key: key, title: title, type: type }
}

function inputDefinitions(type) {
    var key = text(type)
    var rows = hasOwn(inputTable, key) ? inputTable[key] : []
    return rows.map(function (row) {
        return port(row[0], row[1], row[2])
    })
}

function outputType(type) {
    var key = text(type)
    return hasOwn(outputTable, key) ? outputTable[key] : ""
}

function blockType(block) {
    return block === undefined || block === null ? "" : text(block.type)
}

function hasTextValue(block) {
    var type = blockType(block)
    return (type === "constant" || type === "selectValue") && parameters(block).valueType === "string"
}

function blockValueType(block) {
    return hasTextValue(block) ? "string" : outputType(blockType(block))
}

function blockInputDefinitions(block) {
    var type = blockType(block)
    var ports = portDefinitions(block === undefined || block === null ? undefined : block.inputPorts)
    if (type === "diagnosticOutput" && ports.length > 0) {
        return ports.map(function (p) {
            return port(text(p.key), text(p.title) !== "" ? text(p.title) : "Значение", "scalar")
        })
    }
    if (type === "selectValue") {
        var valueType = blockValueType(block)
        return inputDefinitions(type).map(function (p) {
            if (p.key === "whenTrue" || p.key === "whenFalse")
                p.type = valueType
            return p
        })
    }
    return ports.length > 0 ? ports : inputDefinitions(type)
}

function blockOutputDefinitions(block) {
    var type = blockType(block)
    if (type === "constant" || type === "selectValue")
        return [port("", "Выход", blockValueType(block))]
    var ports = portDefinitions(block === undefined || block === null ? undefined : block.outputPorts)
    if (ports.length > 0)
        return ports
    var output = outputType(type)
    if (output === "")
        return []
    var title = text(block.title)
    return [port("", title !== "" ? title : "Выход", output)]
}

// An output fits an input of the same type; a scalar input takes any single
// value (number, logical or text).
function typesCompatible(outputType, inputType) {
    var output = text(outputType)
    var input = text(inputType)
    return output === input || (input === "scalar" && (output === "number" || output === "boolean"
                                                       || output === "string"))
}

var typeTitles = {
    signal: "сигнал", scalar: "число, логика или текст", string: "текст", number: "число", boolean: "логика",
    array: "массив"
}

function typeTitle(type) {
    var key = text(type)
    return hasOwn(typeTitles, key) ? typeTitles[key] : key
}

// Identifiers that the block's defined inputs refer to, once each, in order.
function blockDependencies(block) {
    var connected = inputs(block)
    var seen = Object.create(null)
    var result = []
    var definitions = blockInputDefinitions(block)
    for (var i = 0; i < definitions.length; ++i) {
        var key = text(definitions[i].key)
        var uid = hasOwn(connected, key) ? sourceParts(connected[key]).uid : ""
        if (uid !== "" && !(uid in seen)) {
            seen[uid] = true
            result.push(uid)
        }
    }
    return result
}

// Identifier to position; a later block with the same identifier wins.
function positions(blocks) {
    var map = Object.create(null)
    for (var i = 0; i < blocks.length; ++i)
        map[blockUid(blocks[i])] = i
    return map
}

// Kahn's algorithm; among the ready blocks the earliest in the scheme comes
// first, so an acyclic scheme keeps its given order wherever it can.
function dependencyOrder(source) {
    var blocks = graphBlocks(source)
    var at = positions(blocks)
    var inDegree = []
    var successors = []
    var i
    for (i = 0; i < blocks.length; ++i) {
        inDegree.push(0)
        successors.push([])
    }
    for (i = 0; i < blocks.length; ++i) {
        var dependencies = blockDependencies(blocks[i])
        for (var d = 0; d < dependencies.length; ++d) {
            if (dependencies[d] in at) {
                ++inDegree[i]
                successors[at[dependencies[d]]].push(i)
            }
        }
    }
    var placed = []
    var done = []
    for (var step = 0; step < blocks.length; ++step) {
        var next = -1
        for (i = 0; i < blocks.length && next < 0; ++i) {
            if (!done[i] && inDegree[i] === 0)
                next = i
        }
        if (next < 0)
            return { blocks: placed, errors: [cycleError] }
        done[next] = true
        placed.push(blocks[next])
        for (var s = 0; s < successors[next].length; ++s)
            --inDegree[successors[next][s]]
    }
    return { blocks: placed, errors: [] }
}

// Whether feeding `reference` into an input of `targetUid` closes a loop: the
// target is reached by following the source's dependencies upstream.
function connectionCreatesCycle(source, reference, targetUid) {
    var blocks = graphBlocks(source)
    var byUid = Object.create(null)
    for (var i = 0; i < blocks.length; ++i)
        byUid[blockUid(blocks[i])] = blocks[i]
    var target = text(targetUid)
    var visited = Object.create(null)
    var stack = [sourceParts(reference).uid]
    while (stack.length > 0) {
        var uid = stack.pop()
        if (uid === "" || uid in visited)
            continue
        if (uid === target)
            return true
        visited[uid] = true
        if (uid in byUid)
            Array.prototype.push.apply(stack, blockDependencies(byUid[uid]))
    }
    return false
}

function outputSources(source) {
    var blocks = graphBlocks(source)
    var table = Object.create(null)
    for (var i = 0; i < blocks.length; ++i) {
        var uid = blockUid(blocks[i])
        var outputs = blockOutputDefinitions(blocks[i])
        for (var k = 0; k < outputs.length; ++k)
            table[sourceReference(uid, outputs[k].key)] = { outputType: text(outputs[k].type) }
        if (outputs.length === 1)
            table[uid] = { outputType: text(outputs[0].type) }
    }
    return table
}

function resultNameKey(inputKey) {
    var key = text(inputKey)
    return key === "value" ? "name" : "name_" + key
}

function resultEntries(block) {
    var definitions = blockInputDefinitions(block)
    var values = parameters(block)
    var entries = []
    for (var i = 0; i < definitions.length; ++i) {
        if (definitions[i] === undefined || definitions[i] === null)
            continue
        var key = text(definitions[i].key)
        var nameKey = resultNameKey(key)
        var name = hasOwn(values, nameKey) ? values[nameKey] : block[nameKey]
        entries.push({ key: key, name: text(name).trim() })
    }
    return entries
}

function isSet(value) {
    return value !== undefined && value !== null
}

function normalizedBuilderBlock(source) {
    var block = source === undefined || source === null ? {} : source
    var type = text(block.type)
    var title = text(block.title)
    if (title === "")
        title = text(block.name)
    if (title === "")
        title = type
    var result = {
        uid: blockUid(block),
        type: type,
        title: title,
        comment: text(block.comment),
        parameters: copyObject(parameters(block)),
        inputs: copyObject(inputs(block)),
        inputPorts: portDefinitions(block.inputPorts),
        outputPorts: portDefinitions(block.outputPorts)
    }
    if (isSet(block.composite))
        result.composite = block.composite
    if (isSet(block.control))
        result.control = block.control
    result.nodeX = Number(block.nodeX)
    result.nodeY = Number(block.nodeY)
    return result
}

// The plot name of a spectrum: its title, then " 2", " 3" … on repeats.
function uniqueOutputName(block, counts) {
    var base = block === undefined || block === null ? "" : text(block.title)
    if (base === "")
        base = "Результат"
    var used = hasOwn(counts, base) ? Number(counts[base]) : 0
    var count = (isFinite(used) ? used : 0) + 1
    setMember(counts, base, count)
    return count === 1 ? base : base + " " + count
}

function finiteOr(value, fallback) {
    var number = Number(value)
    return isFinite(number) ? number : fallback
}

function finiteOrAbsent(value) {
    var number = Number(value)
    return isFinite(number) ? number : undefined
}

function modelBlock(block, position, counts) {
    var uid = blockUid(block)
    var values = copyObject(parameters(block))
    var result = {
        id: uid !== "" ? uid : "block_" + (position + 1),
        type: text(block.type),
        title: text(block.title),
        comment: text(block.comment),
        parameters: values,
        inputs: copyObject(inputs(block)),
        inputPorts: blockInputDefinitions(block),
        outputPorts: blockOutputDefinitions(block),
        composite: isSet(block.composite) ? block.composite : undefined,
        control: isSet(block.control) ? block.control : undefined,
        nodeX: finiteOrAbsent(block.nodeX),
        nodeY: finiteOrAbsent(block.nodeY)
    }
    // Each parameter is also a member of the block, unless the block has a
    // member of that name itself: a pasted parameter map must not replace it.
    var keys = Object.keys(values)
    for (var i = 0; i < keys.length; ++i) {
        if (modelBlockMembers.indexOf(keys[i]) < 0)
            setMember(result, keys[i], values[keys[i]])
    }
    if (spectrumTypes.indexOf(result.type) >= 0)
        result.outputName = uniqueOutputName(block, counts)
    return result
}

// The builder model document embedded in scripts and megablock files.
function buildModel(name, blocks, viewState, scriptComment) {
    var view = viewState === undefined || viewState === null ? {} : viewState
    var list = graphBlocks(blocks)
    var counts = Object.create(null)
    var modelBlocks = []
    for (var i = 0; i < list.length; ++i)
        modelBlocks.push(modelBlock(list[i] === undefined || list[i] === null ? {} : list[i], i, counts))
    return {
        schemaVersion: 8,
        generatorVersion: 8,
        name: text(name),
        comment: text(scriptComment),
        view: {
            zoom: finiteOr(view.zoom, 1),
            contentX: finiteOr(view.contentX, 0),
            contentY: finiteOr(view.contentY, 0),
            workspaceWidth: finiteOr(view.workspaceWidth, 1600),
            workspaceHeight: finiteOr(view.workspaceHeight, 1000)
        },
        blocks: modelBlocks
    }
}
