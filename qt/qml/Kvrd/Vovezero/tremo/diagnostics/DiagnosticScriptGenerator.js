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

// A copy with every object's keys in alphabetical order (array order kept),
// so that equal content always writes the same JSON text.
function sortedValue(value) {
    if (Array.isArray(value))
        return value.map(sortedValue)
    if (value === null || typeof value !== "object")
        return value
    var result = {}
    var keys = Object.keys(value).sort()
    for (var i = 0; i < keys.length; ++i)
        setMember(result, keys[i], sortedValue(value[keys[i]]))
    return result
}

// The canonical text of a builder state: its model without the canvas view
// and the draft mark, keys sorted, compact JSON. Two states with equal texts
// hold the same scheme.
function historyContent(name, blocks, scriptComment) {
    var model = buildModel(name, blocks, {}, scriptComment)
    delete model.view
    delete model.draft
    return JSON.stringify(sortedValue(model))
}

// ---------------------------------------------------------------------------
// Megablocks: definitions made from a scheme, and their expansion into the
// inner blocks they stand for.

var compositeTypePrefix = "composite:"
// Passes of the expansion; a megablock nested deeper is left unexpanded.
var maxCompositePasses = 12

function isCompositeType(type) {
    return text(type).indexOf(compositeTypePrefix) === 0
}

function textOf(map, key) {
    return hasOwn(map, key) ? text(map[key]) : ""
}

// The ports of a megablock made from `blocks`: one input per input block, one
// output per result entry of every output block.
function compositePorts(blocks) {
    var available = outputSources(blocks)
    var ports = { inputs: [], outputs: [] }
    for (var i = 0; i < blocks.length; ++i) {
        var block = blocks[i]
        var type = blockType(block)
        var uid = blockUid(block)
        if (type === "analogInput") {
            var title = block === undefined || block === null ? "" : text(block.comment).trim()
            ports.inputs.push({ key: uid, sourceId: uid,
                                title: title !== "" ? title : "Входной сигнал " + (ports.inputs.length + 1),
                                type: "signal" })
        } else if (type === "diagnosticOutput") {
            var entries = resultEntries(block)
            for (var k = 0; k < entries.length; ++k) {
                var reference = textOf(inputs(block), entries[k].key)
                ports.outputs.push({ key: entries[k].key === "value" ? uid : uid + "_" + entries[k].key, sourceId: uid,
                                     sourceRef: reference, title: entries[k].name,
                                     type: hasOwn(available, reference) ? available[reference].outputType : "" })
            }
        }
    }
    return ports
}

function createCompositeDefinition(id, name, comment, scope, blocks, viewState) {
    var list = graphBlocks(blocks)
    var check = validate(list, 0)
    if (!check.valid)
        return { valid: false, errors: check.errors, definition: {} }
    var ports = compositePorts(list)
    if (ports.inputs.length === 0)
        return { valid: false, errors: ["В мегаблоке должен быть входной сигнал."], definition: {} }
    // A valid scheme has an output block, and every output block at least one
    // entry: this refusal only guards the rule.
    if (ports.outputs.length === 0)
        return { valid: false, errors: ["В мегаблоке должен быть хотя бы один выход."], definition: {} }
    return {
        valid: true,
        errors: [],
        definition: {
            id: text(id),
            name: text(name),
            comment: text(comment),
            scope: text(scope) === "project" ? "project" : "global",
            inputs: ports.inputs,
            outputs: ports.outputs,
            model: buildModel(name, list, viewState, comment)
        }
    }
}

// Follows the alias chain of a reference to its end; a loop stops at the
// first alias met twice.
function resolveAlias(reference, aliases) {
    var current = text(reference)
    var visited = Object.create(null)
    while (hasOwn(aliases, current) && !(current in visited)) {
        visited[current] = true
        current = text(aliases[current])
    }
    return current
}

// An inner reference seen from outside the megablock: a boundary input stands
// for the whole outer source, any other block is renamed by the prefix.
function prefixedReference(reference, prefix, boundaryInputs, aliases) {
    var value = text(reference)
    if (value === "")
        return ""
    var parts = sourceParts(value)
    if (hasOwn(boundaryInputs, parts.uid))
        return resolveAlias(boundaryInputs[parts.uid], aliases)
    return resolveAlias(sourceReference(text(prefix) + parts.uid, parts.port), aliases)
}

function resolveInputs(block, aliases) {
    var keys = Object.keys(block.inputs)
    for (var i = 0; i < keys.length; ++i)
        block.inputs[keys[i]] = resolveAlias(block.inputs[keys[i]], aliases)
}

function compositeOf(block) {
    var composite = block.composite
    return composite !== undefined && composite !== null && typeof composite === "object" ? composite : {}
}

function innerBlocks(composite) {
    var model = composite.model
    return model !== undefined && model !== null && typeof model === "object" ? graphBlocks(model.blocks) : []
}

// The reference an output port of a definition reads: its recorded source,
// else the `value` input of the inner output block it names.
function outputPortSource(outputPort, inner) {
    var recorded = text(outputPort.sourceRef)
    if (recorded !== "")
        return recorded
    var wanted = text(outputPort.sourceId) !== "" ? text(outputPort.sourceId) : text(outputPort.key)
    for (var i = 0; i < inner.length; ++i) {
        var candidate = inner[i]
        if (candidate === undefined || candidate === null)
            continue
        var identifier = text(candidate.id) !== "" ? text(candidate.id) : text(candidate.uid)
        if (identifier === wanted)
            return textOf(inputs(candidate), "value")
    }
    return ""
}

// Appends the inner blocks of one megablock to `result` and enters its
// outputs into the alias map.
function expandComposite(block, inner, aliases, result) {
    var composite = compositeOf(block)
    var prefix = block.uid + "__"
    var boundary = Object.create(null)
    var inputPorts = portDefinitions(composite.inputs)
    var i
    for (i = 0; i < inputPorts.length; ++i)
        boundary[text(inputPorts[i].sourceId)] = resolveAlias(textOf(block.inputs, text(inputPorts[i].key)), aliases)
    for (i = 0; i < inner.length; ++i) {
        var child = normalizedBuilderBlock(inner[i])
        if ((child.type === "analogInput" && hasOwn(boundary, child.uid)) || child.type === "diagnosticOutput")
            continue
        child.uid = prefix + child.uid
        var keys = Object.keys(child.inputs)
        for (var k = 0; k < keys.length; ++k)
            child.inputs[keys[k]] = prefixedReference(child.inputs[keys[k]], prefix, boundary, aliases)
        result.push(child)
    }
    var outputPorts = portDefinitions(composite.outputs)
    for (i = 0; i < outputPorts.length; ++i) {
        var source = prefixedReference(outputPortSource(outputPorts[i], inner), prefix, boundary, aliases)
        aliases[sourceReference(block.uid, outputPorts[i].key)] = source
        if (outputPorts.length === 1)
            aliases[block.uid] = source
    }
}

function expandCompositeOnce(blocks) {
    var list = graphBlocks(blocks)
    var aliases = Object.create(null)
    var result = []
    var errors = []
    var expanded = false
    for (var i = 0; i < list.length; ++i) {
        var block = normalizedBuilderBlock(list[i])
        resolveInputs(block, aliases)
        var inner = innerBlocks(compositeOf(block))
        if (!isCompositeType(block.type) && inner.length === 0) {
            result.push(block)
            continue
        }
        expanded = true
        if (inner.length === 0) {
            errors.push("Мегаблок «" + block.title + "» не содержит внутренней схемы.")
            continue
        }
        expandComposite(block, inner, aliases, result)
    }
    // References to megablocks placed later in the list.
    for (var r = 0; r < result.length; ++r)
        resolveInputs(result[r], aliases)
    return { blocks: result, errors: errors, expanded: expanded }
}

function expandCompositeBlocks(blocks) {
    var current = graphBlocks(blocks).map(function (block) {
        return normalizedBuilderBlock(block)
    })
    var errors = []
    for (var pass = 0; pass < maxCompositePasses; ++pass) {
        var step = expandCompositeOnce(current)
        Array.prototype.push.apply(errors, step.errors)
        current = step.blocks
        if (!step.expanded)
            return { blocks: current, errors: errors }
    }
    errors.push("Превышена допустимая глубина вложенности мегаблоков.")
    return { blocks: current, errors: errors }
}

// ---------------------------------------------------------------------------
// Validation: every problem of a scheme as a Russian message, in a fixed
// order. Nothing here changes the scheme.

// Enumerator names of the script interface that the catalogue offers.
var filterFamilies = ["bessel", "butterworth", "chebyshev1", "chebyshev2", "elliptic", "legendre", "rbj"]
var spectrumWindowNames = ["rectangular", "cosine", "hann", "bartlett_hann", "hamming", "blackman",
                           "blackman_harris", "flattop", "half_rect"]
var spectrumViewNames = ["unit", "db", "rms"]
var phaseViewNames = ["deg", "rad"]
var phaseRangeNames = ["zero_based", "positive", "negative"]
var rbjBandModeNames = ["bandpass1", "bandpass2"]

var filterBlockTypes = ["filterLowPass", "filterHighPass", "filterBandPass", "filterBandStop"]
var levelTypes = ["rms", "peakToPeak", "amplitude", "frequency", "kurtosis"]
var controlTypes = ["ifElse", "forLoop", "whileLoop"]
// Blocks a nested scheme may hold besides its service blocks.
var nestedValueTypes = ["add", "subtract", "multiply", "divide", "logicalAnd", "logicalOr", "logicalNot",
                        "greaterThan", "lessThan", "equal", "notEqual", "constant", "selectValue", "arrayElement"]
var resultLabel = "Метка точки"

function isOneOf(list, value) {
    return list.indexOf(value) >= 0
}

// The value as a number when finite, else NaN; a missing value is not a
// number, an empty text is 0.
function finiteNumber(value) {
    if (value === undefined || value === null)
        return NaN
    var number = Number(value)
    return isFinite(number) ? number : NaN
}

// A parameter of the block's map; undefined when the map lacks it.
function parameterValue(block, key) {
    var values = parameters(block)
    return hasOwn(values, key) ? values[key] : undefined
}

function blockPrefix(block, index) {
    return "Блок " + (index + 1) + " «" + text(block.title) + "»: "
}

function addNumberError(errors, block, index, key, label, minimum, maximum, integer) {
    var value = finiteNumber(parameterValue(block, key))
    var bad = isNaN(value) || (minimum !== undefined && minimum !== null && value < minimum)
            || (maximum !== undefined && maximum !== null && value > maximum)
            || (integer === true && Math.floor(value) !== value)
    if (bad)
        errors.push(blockPrefix(block, index) + "неверно заполнено поле «" + label + "».")
}

function filterType(block) {
    switch (blockType(block)) {
    case "filterLowPass":
        return "lowpass"
    case "filterHighPass":
        return "highpass"
    case "filterBandStop":
        return "bandstop"
    case "filterBandPass":
        if (textOf(parameters(block), "kind") !== "rbj")
            return "bandpass"
        var mode = textOf(parameters(block), "rbjBandMode")
        return mode !== "" ? mode : "bandpass1"
    default:
        return ""
    }
}

function filterCombinationSupported(kind, type) {
    var family = text(kind)
    var filter = text(type)
    if (family === "rbj")
        return isOneOf(["lowpass", "highpass", "bandpass1", "bandpass2", "bandstop"], filter)
    return isOneOf(filterFamilies, family) && isOneOf(["lowpass", "highpass", "bandpass", "bandstop"], filter)
}

function validateConnections(errors, block, index, available) {
    var definitions = blockInputDefinitions(block)
    var connected = inputs(block)
    var textSelect = blockType(block) === "selectValue" && blockValueType(block) === "string"
    for (var i = 0; i < definitions.length; ++i) {
        var key = text(definitions[i].key)
        var label = text(definitions[i].title)
        var reference = textOf(connected, key)
        if (reference === "") {
            if (!(textSelect && (key === "whenTrue" || key === "whenFalse")))
                errors.push(blockPrefix(block, index) + "не подключён вход «" + label + "».")
            continue
        }
        if (!hasOwn(available, reference)) {
            errors.push(blockPrefix(block, index) + "вход «" + label + "» ссылается на отсутствующий выход блока.")
            continue
        }
        var output = text(available[reference].outputType)
        if (!typesCompatible(output, definitions[i].type))
            errors.push(blockPrefix(block, index) + "вход «" + label + "» ожидает тип " + text(definitions[i].type)
                        + ", получен " + output + ".")
    }
}

function validateControlModel(model, kind) {
    var list = graphBlocks(model !== undefined && model !== null ? model.blocks : undefined)
    var errors = dependencyOrder(list).errors.slice()
    var available = outputSources(list)
    var values = 0
    var indices = 0
    var results = 0
    for (var i = 0; i < list.length; ++i) {
        var block = normalizedBuilderBlock(list[i])
        var type = block.type
        if (type === "controlValue") {
            ++values
        } else if (type === "controlIndex") {
            ++indices
        } else if (type === "controlReturn" || type === "controlWhileReturn") {
            ++results
            validateConnections(errors, block, i, available)
        } else if (isOneOf(nestedValueTypes, type)) {
            validateConnections(errors, block, i, available)
        } else {
            errors.push("Блок " + (i + 1) + " «" + (block.title !== "" ? block.title : type)
                        + "» нельзя использовать внутри управляющего блока.")
        }
    }
    if (values !== 1)
        errors.push("Вложенная схема должна содержать один блок «Текущее значение».")
    if (text(kind) !== "branch" && indices !== 1)
        errors.push("Тело цикла должно содержать один блок «Номер итерации».")
    if (results !== 1)
        errors.push("Вложенная схема должна содержать один блок результата.")
    return { valid: errors.length === 0, errors: errors }
}

function validateOutputBlock(errors, block, index, takenNames) {
    var entries = resultEntries(block)
    if (entries.length === 0)
        errors.push("Блок " + (index + 1) + ": добавьте хотя бы одно значение результата.")
    for (var j = 0; j < entries.length; ++j) {
        var name = entries[j].name
        if (name === "")
            errors.push(blockPrefix(block, index) + "заполните название результата " + (j + 1) + ".")
        else if (name === resultLabel || hasOwn(takenNames, name))
            errors.push("Название результата «" + name + "» занято. Задайте каждому значению своё название.")
        else
            takenNames[name] = true
    }
}

function validateInputBlock(errors, block, index, channelCount) {
    addNumberError(errors, block, index, "signalIndex", "Канал записи", 0, undefined, true)
    addNumberError(errors, block, index, "reference", "Опорный уровень", 1e-09)
    var channel = finiteNumber(parameterValue(block, "signalIndex"))
    if (!isNaN(channel) && channelCount > 0 && channel >= channelCount)
        errors.push("Блок " + (index + 1) + ": выбранный канал отсутствует в текущей записи.")
}

function validateFilterBlock(errors, block, index) {
    var family = textOf(parameters(block), "kind")
    var type = blockType(block)
    var band = type === "filterBandPass" || type === "filterBandStop"
    if (!isOneOf(filterFamilies, family))
        errors.push("Блок " + (index + 1) + ": выбрано неизвестное семейство фильтра.")
    else if (!filterCombinationSupported(family, filterType(block)))
        errors.push("Блок " + (index + 1) + ": семейство не поддерживает этот тип фильтра.")
    addNumberError(errors, block, index, "frequency", band ? "Центральная частота, Гц" : "Граничная частота, Гц",
                   0.001)
    addNumberError(errors, block, index, "order", "Порядок", 1, 50, true)
    if (band)
        addNumberError(errors, block, index, "width", "Ширина полосы, Гц", 0.001)
    if (family === "chebyshev1" || family === "elliptic")
        addNumberError(errors, block, index, "ripple", "Пульсации, дБ", 0.001)
    if (family === "chebyshev2")
        addNumberError(errors, block, index, "stop", "Подавление, дБ", 0.001)
    if (family === "elliptic")
        addNumberError(errors, block, index, "slope", "Крутизна")
    if (family === "rbj" && !band)
        addNumberError(errors, block, index, "q", "Добротность Q")
}

function validateSpectrumBlock(errors, block, index) {
    addNumberError(errors, block, index, "frequency", "Граничная частота, Гц", 0.001)
    addNumberError(errors, block, index, "resolution", "Разрешение, Гц", 1e-06)
    addNumberError(errors, block, index, "average", "Количество усреднений", 1, undefined, true)
    addNumberError(errors, block, index, "overlap", "Наложение", 0, 1)
    if (!isOneOf(spectrumWindowNames, textOf(parameters(block), "window")))
        errors.push("Блок " + (index + 1) + ": выбрано неизвестное окно спектра.")
}

function validateControlBlock(errors, block, index) {
    var type = blockType(block)
    var control = mapOf(block, "control")
    var nested
    if (type === "ifElse") {
        nested = [["ветка Да", control.whenTrue, "branch"], ["ветка Нет", control.whenFalse, "branch"]]
    } else {
        addNumberError(errors, block, index, "maxIterations", "Максимум итераций", 1, 1000000, true)
        if (type === "forLoop") {
            addNumberError(errors, block, index, "from", "От", undefined, undefined, true)
            addNumberError(errors, block, index, "to", "До", undefined, undefined, true)
            addNumberError(errors, block, index, "step", "Шаг", undefined, undefined, true)
            if (finiteNumber(parameterValue(block, "step")) === 0)
                errors.push("Блок " + (index + 1) + ": шаг FOR не может быть равен нулю.")
        }
        nested = [["тело цикла", control.body, type === "forLoop" ? "for" : "while"]]
    }
    for (var n = 0; n < nested.length; ++n) {
        var check = validateControlModel(nested[n][1], nested[n][2])
        for (var e = 0; e < check.errors.length; ++e)
            errors.push("Блок " + (index + 1) + ", " + nested[n][0] + ": " + check.errors[e])
    }
}

function validateBlockKind(errors, block, index, state) {
    var type = blockType(block)
    if (type === "diagnosticOutput") {
        ++state.outputs
        validateOutputBlock(errors, block, index, state.names)
    } else if (type === "analogInput") {
        ++state.inputs
        validateInputBlock(errors, block, index, state.channelCount)
    } else if (isOneOf(filterBlockTypes, type)) {
        validateFilterBlock(errors, block, index)
    } else if (type === "differentiate" || type === "integrate") {
        addNumberError(errors, block, index, "order", "Порядок", 1, 50, true)
        addNumberError(errors, block, index, "scale", "Коэффициент результата")
    } else if (isOneOf(levelTypes, type)) {
        addNumberError(errors, block, index, "time", "Временное окно, с", 0.001)
        addNumberError(errors, block, index, "average", "Количество усреднений", 1, undefined, true)
        if (type === "frequency")
            addNumberError(errors, block, index, "level", "Уровень")
    } else if (isOneOf(spectrumTypes, type)) {
        validateSpectrumBlock(errors, block, index)
    } else if (type === "constant" && blockValueType(block) !== "string") {
        addNumberError(errors, block, index, "value", "Значение")
    } else if (isOneOf(controlTypes, type)) {
        validateControlBlock(errors, block, index)
    }
}

function validate(blocks, channelCount) {
    var list = graphBlocks(blocks)
    var errors = dependencyOrder(list).errors.slice()
    var expansion = expandCompositeBlocks(list)
    Array.prototype.push.apply(errors, expansion.errors)
    var expanded = expansion.blocks
    if (expanded.length === 0) {
        errors.push("Добавьте входной сигнал и хотя бы один расчёт.")
        return { valid: false, errors: errors }
    }
    var orderErrors = dependencyOrder(expanded).errors
    for (var o = 0; o < orderErrors.length; ++o) {
        if (errors.indexOf(orderErrors[o]) < 0)
            errors.push(orderErrors[o])
    }
    var available = outputSources(expanded)
    var state = { inputs: 0, computed: 0, outputs: 0, names: Object.create(null),
                  channelCount: finiteOr(channelCount, 0) }
    var identifiers = Object.create(null)
    for (var i = 0; i < expanded.length; ++i) {
        var block = expanded[i]
        var type = blockType(block)
        var valueType = blockValueType(block)
        if (valueType === "" && type !== "diagnosticOutput") {
            errors.push("Блок " + (i + 1) + ": неизвестный тип «" + type + "».")
            continue
        }
        validateConnections(errors, block, i, available)
        validateBlockKind(errors, block, i, state)
        if (type !== "diagnosticOutput" && valueType !== "signal")
            ++state.computed
        var uid = text(block.uid)
        if (uid === "" || uid in identifiers)
            errors.push("Блок " + (i + 1) + ": некорректный идентификатор.")
        else
            identifiers[uid] = true
    }
    if (state.inputs === 0)
        errors.push("Добавьте хотя бы один входной сигнал записи.")
    if (state.computed === 0)
        errors.push("Добавьте хотя бы один вычисляемый блок.")
    if (state.outputs === 0)
        errors.push("Добавьте хотя бы один блок «Вывод результата».")
    return { valid: errors.length === 0, errors: errors }
}

// ---------------------------------------------------------------------------
// Generation: the diagnostic script of a validated scheme, carrying the
// scheme's builder model between the markers.

var spectrumColors = ["0x1E90FF", "0x00A65A", "0x8A2BE2", "0xE67E22", "0xC0392B", "0x008B8B"]

// The shortest number text that reads back as the same number; "0" for
// anything that is not a finite number.
function numberText(value) {
    var number = Number(value)
    return isFinite(number) ? JSON.stringify(number) : "0"
}

// A string literal. JSON leaves U+2028 and U+2029 raw, which this engine
// refuses inside a literal.
function stringText(value) {
    return JSON.stringify(text(value)).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029")
}

// The model as indented JSON for a block comment: "*/" occurs only inside
// strings there, written as "*\/", which every JSON reader reads back as "*/".
function builderModelText(model) {
    return JSON.stringify(model, null, 2).replace(/\*\//g, "*\\/")
}

// A comment as the text of one line comment: every run of line terminators
// becomes one space.
function commentLine(comment) {
    return text(comment).trim().replace(/[\r\n\u2028\u2029]+/g, " ")
}

function valueFactory(type) {
    switch (text(type)) {
    case "rms":
        return "kvr.add_value_rms"
    case "peakToPeak":
        return "kvr.add_value_peak_to_peak"
    case "amplitude":
        return "kvr.add_value_ampl"
    case "frequency":
        return "kvr.add_value_freq"
    default:
        return "kvr.add_value_kurt"
    }
}

function spectrumFactory(type) {
    switch (text(type)) {
    case "envelopeSpectrum":
        return "kvr.create_spen"
    case "phaseSpectrum":
        return "kvr.create_pfc"
    default:
        return "kvr.create_ausp"
    }
}

function spectrumTag(type) {
    switch (text(type)) {
    case "envelopeSpectrum":
        return "envelope_spectrum"
    case "phaseSpectrum":
        return "phase_spectrum"
    default:
        return "auto_spectrum"
    }
}

// A parameter of a model block: its copy beside `parameters`, else the entry
// of the map.
function field(block, key) {
    return hasOwn(block, key) ? block[key] : parameterValue(block, key)
}

// The table entry of the reference under an input key; "undefined" when the
// input is unconnected or its source unknown.
function entryOf(table, block, key) {
    var reference = textOf(inputs(block), key)
    return hasOwn(table, reference) ? table[reference] : "undefined"
}

// Filter types of the script interface that a filter block can ask for.
var filterTypeNames = ["lowpass", "highpass", "bandpass", "bandstop"].concat(rbjBandModeNames)

function enumeratorError(block, position, label) {
    return new Error("Блок " + (position + 1) + " «" + text(block.title) + "»: значение поля «" + label
                     + "» не входит в список допустимых.")
}

// An enumerator name that goes into the script as code: only the names of the
// catalogue's choice lists pass.
function enumerator(block, position, key, label, allowed) {
    var value = text(field(block, key))
    if (!isOneOf(allowed, value))
        throw enumeratorError(block, position, label)
    return value
}

function registerOutputAliases(block, values) {
    var outputs = blockOutputDefinitions(block)
    var uid = blockUid(block)
    if (outputs.length === 1 && text(outputs[0].key) !== "" && hasOwn(values, uid))
        setMember(values, sourceReference(uid, outputs[0].key), values[uid])
}

function binaryExpression(block, table, operator) {
    return "(" + entryOf(table, block, "left") + operator + entryOf(table, block, "right") + ")"
}

var binaryOperators = {
    add: " + ", subtract: " - ", multiply: " * ", divide: " / ", greaterThan: " > ", lessThan: " < ",
    equal: " === ", notEqual: " !== "
}

function selectExpression(block, table) {
    var textMode = blockValueType(block) === "string"
    var whenTrue = textMode && textOf(inputs(block), "whenTrue") === "" ? stringText(field(block, "textTrue"))
                                                                        : entryOf(table, block, "whenTrue")
    var whenFalse = textMode && textOf(inputs(block), "whenFalse") === "" ? stringText(field(block, "textFalse"))
                                                                          : entryOf(table, block, "whenFalse")
    return "(Boolean(" + entryOf(table, block, "condition") + ") ? " + whenTrue + " : " + whenFalse + ")"
}

function expressionFor(block, expressions) {
    var type = blockType(block)
    if (isOneOf(controlTypes, type))
        return controlExpression(block, expressions)
    if (isOneOf(levelTypes, type) || isOneOf(spectrumTypes, type)) {
        var uid = blockUid(block)
        return hasOwn(expressions, uid) ? expressions[uid] : "undefined"
    }
    if (hasOwn(binaryOperators, type))
        return binaryExpression(block, expressions, binaryOperators[type])
    switch (type) {
    case "constant":
        return blockValueType(block) === "string" ? stringText(field(block, "textValue"))
                                                  : numberText(field(block, "value"))
    case "logicalAnd":
    case "logicalOr":
        return "(Boolean(" + entryOf(expressions, block, "left") + ")" + (type === "logicalAnd" ? " && " : " || ")
                + "Boolean(" + entryOf(expressions, block, "right") + "))"
    case "logicalNot":
        return "(!Boolean(" + entryOf(expressions, block, "value") + "))"
    case "selectValue":
        return selectExpression(block, expressions)
    case "arrayElement":
        return "((" + entryOf(expressions, block, "array") + ")[Math.trunc(" + entryOf(expressions, block, "index")
                + ")])"
    default:
        return "undefined"
    }
}

function nestedControlResult(model, valueExpression, indexExpression) {
    var order = dependencyOrder(graphBlocks(model !== undefined && model !== null ? model.blocks : undefined))
    if (order.errors.length > 0)
        throw new Error(order.errors.join("\n"))
    var table = Object.create(null)
    var result = { value: "undefined", condition: "false" }
    for (var i = 0; i < order.blocks.length; ++i) {
        var block = order.blocks[i]
        var key = text(block.id) !== "" ? text(block.id) : text(block.uid)
        switch (blockType(block)) {
        case "controlValue":
            table[key] = valueExpression
            break
        case "controlIndex":
            table[key] = indexExpression
            break
        case "controlReturn":
            result.value = entryOf(table, block, "value")
            break
        case "controlWhileReturn":
            result.value = entryOf(table, block, "value")
            result.condition = entryOf(table, block, "continue")
            break
        default:
            table[key] = expressionFor(block, table)
        }
        registerOutputAliases(block, table)
    }
    return result
}

function controlExpression(block, expressions) {
    var control = mapOf(block, "control")
    var type = blockType(block)
    var maximum = numberText(field(block, "maxIterations"))
    if (type === "ifElse") {
        var value = entryOf(expressions, block, "value")
        return "(Boolean(" + entryOf(expressions, block, "condition") + ") ? "
                + nestedControlResult(control.whenTrue, value, "0").value + " : "
                + nestedControlResult(control.whenFalse, value, "0").value + ")"
    }
    if (type === "forLoop") {
        var body = nestedControlResult(control.body, "__controlValue", "__controlIndex")
        var step = numberText(field(block, "step"))
        var to = numberText(field(block, "to"))
        return "(function(){let __controlValue=" + entryOf(expressions, block, "initial")
                + ";let __controlCount=0;for(let __controlIndex=" + numberText(field(block, "from")) + ";((" + step
                + ")>0?__controlIndex<=" + to + ":__controlIndex>=" + to + ")&&__controlCount<" + maximum
                + ";__controlIndex+=(" + step + "),++__controlCount){" + "__controlValue=" + body.value
                + ";}return __controlValue;})()"
    }
    if (type === "whileLoop") {
        var iteration = nestedControlResult(control.body, "__controlValue", "__controlIndex")
        return "(function(){let __controlValue=" + entryOf(expressions, block, "initial")
                + ";for(let __controlIndex=0;__controlIndex<" + maximum + ";++__controlIndex){"
                + "let __controlNext=" + iteration.value + ";" + "let __controlContinue=Boolean("
                + iteration.condition + ");" + "__controlValue=__controlNext;" + "if(!__controlContinue)break;"
                + "}return __controlValue;})()"
    }
    return "undefined"
}

function signalOf(state, block, key) {
    return entryOf(state.signals, block, key)
}

function inputLines(lines, state, block, i) {
    var variable = "block_" + i
    var index = numberText(field(block, "signalIndex"))
    lines.push("if (builderSignals.length <= " + index + ")",
               "    throw new Error(" + stringText("В записи отсутствует выбранный входной сигнал") + ");",
               "let signal_info_" + i + " = builderSignals[" + index + "];",
               "let " + variable + " = kvr.analog_inputs[signal_info_" + i + ".portNumber];",
               "if (" + variable + " == undefined)",
               "    throw new Error(" + stringText("Аналоговый вход для выбранного сигнала не найден") + ");",
               variable + ".reference = " + numberText(field(block, "reference")) + ";", "")
    state.signals[blockUid(block)] = variable
}

function filterLines(lines, state, block, i) {
    var variable = "block_" + i
    var type = blockType(block)
    var family = enumerator(block, i, "kind", "Семейство", filterFamilies)
    // Only an RBJ band-pass takes its type from a parameter, the band mode.
    var filter = filterType(block)
    if (!isOneOf(filterTypeNames, filter))
        throw enumeratorError(block, i, "Вариант RBJ")
    var band = type === "filterBandPass" || type === "filterBandStop"
    lines.push("let " + variable + " = kvr.add_filter_iir(" + signalOf(state, block, "source") + ");",
               variable + ".kind = kvr.filter_iir." + family + ";", variable + ".type = kvr.filter_iir." + filter + ";",
               variable + ".order = " + numberText(field(block, "order")) + ";",
               variable + ".frequency = " + numberText(field(block, "frequency")) + ";")
    if (band)
        lines.push(variable + ".width = " + numberText(field(block, "width")) + ";")
    if (family === "chebyshev1" || family === "elliptic")
        lines.push(variable + ".ripple = " + numberText(field(block, "ripple")) + ";")
    if (family === "chebyshev2")
        lines.push(variable + ".stop = " + numberText(field(block, "stop")) + ";")
    if (family === "elliptic")
        lines.push(variable + ".slope = " + numberText(field(block, "slope")) + ";")
    if (family === "rbj" && !band)
        lines.push(variable + ".q = " + numberText(field(block, "q")) + ";")
    lines.push("")
    state.signals[blockUid(block)] = variable
}

function transformLines(lines, state, block, i) {
    var variable = "block_" + i
    var factory = blockType(block) === "integrate" ? "kvr.add_intg(" : "kvr.add_diff("
    lines.push("let " + variable + " = " + factory + signalOf(state, block, "source") + ");",
               variable + ".taps = " + numberText(field(block, "order")) + ";",
               variable + ".scale = " + numberText(field(block, "scale")) + ";", "")
    state.signals[blockUid(block)] = variable
}

function levelLines(lines, state, block, i) {
    var variable = "block_" + i
    var type = blockType(block)
    lines.push("let " + variable + " = " + valueFactory(type) + "(" + signalOf(state, block, "source") + ");",
               variable + ".time = " + numberText(field(block, "time")) + ";",
               variable + ".avg_cnt = " + numberText(field(block, "average")) + ";")
    if (type === "frequency")
        lines.push(variable + ".dc = " + numberText(field(block, "level")) + ";")
    lines.push("")
    state.values[blockUid(block)] = variable + ".value"
}

function spectrumLines(lines, state, block, i) {
    var variable = "block_" + i
    var plot = "plot_" + i
    var type = blockType(block)
    var phase = type === "phaseSpectrum"
    var windowName = enumerator(block, i, "window", "Окно", spectrumWindowNames)
    var view = enumerator(block, i, "view", "Вид", phase ? phaseViewNames : spectrumViewNames)
    var range = phase ? enumerator(block, i, "range", "Диапазон", phaseRangeNames) : ""
    var source = signalOf(state, block, "source")
    lines.push("let " + variable + " = " + spectrumFactory(type) + "({")
    if (phase)
        lines.push("    src0: " + source + ",", "    src1: " + signalOf(state, block, "referenceSource") + ",")
    else
        lines.push("    src: " + source + ",")
    lines.push("    frequency: " + numberText(field(block, "frequency")) + ",",
               "    resolution: " + numberText(field(block, "resolution")) + ",",
               "    average: " + numberText(field(block, "average")) + ",",
               "    overlap: " + numberText(field(block, "overlap")) + ",", "    window: kvr.spec." + windowName + ",",
               "    view: " + (phase ? "kvr.phase." : "kvr.spec.") + view + (phase ? "," : ""))
    if (phase)
        lines.push("    range: kvr.phase." + range + ",", "    is_single: false")
    var axis = phase ? (view === "rad" ? "Фаза, рад" : "Фаза, град") : (view === "db" ? "Уровень, дБ" : "Амплитуда")
    var name = text(block.outputName)
    lines.push("});", "let " + plot + " = kvr.plots.add(" + stringText(name) + ");",
               plot + ".x_title = " + stringText("Частота, Гц") + ";",
               plot + ".axis_at(0).title = " + stringText(axis) + ";", "")
    state.values[blockUid(block)] = variable + ".data"
    // An amplitude spectrum's 0 dB level is the reference of the channel that
    // feeds it: derived channels follow their source's reference.
    state.spectra.push({ variable: variable, plot: plot, view: phase ? "phase" : view, name: name,
                         tag: spectrumTag(type), color: spectrumColors[state.spectra.length % spectrumColors.length],
                         reference: phase ? "" : source + ".reference" })
}

function blockLines(lines, state, block, i) {
    var type = blockType(block)
    if (type === "analogInput")
        inputLines(lines, state, block, i)
    else if (isOneOf(filterBlockTypes, type))
        filterLines(lines, state, block, i)
    else if (type === "differentiate" || type === "integrate")
        transformLines(lines, state, block, i)
    else if (isOneOf(levelTypes, type))
        levelLines(lines, state, block, i)
    else if (isOneOf(spectrumTypes, type))
        spectrumLines(lines, state, block, i)
    else if (type !== "diagnosticOutput")
        state.values[blockUid(block)] = expressionFor(block, state.values)
    registerOutputAliases(block, state.signals)
    registerOutputAliases(block, state.values)
}

function seriesLines(lines, spectrum) {
    var reference = spectrum.reference !== "" ? ", reference: " + spectrum.reference : ""
    lines.push("    " + spectrum.plot + ".add({", "        color: " + spectrum.color + ",",
               "        name: " + stringText(spectrum.name) + " + " + stringText(" / ") + " + currentPointName(),",
               "        x: " + spectrum.variable + ".resolution,", "        y: " + spectrum.variable + ".data,",
               "        vovezeroSpectrum: {unit: " + stringText(spectrum.view) + reference + "},",
               "        tags: [" + stringText(spectrum.tag) + "]", "    });")
}

function resultLines(lines, state, blocks) {
    lines.push("    let diagnosticResults = {", "        " + stringText(resultLabel) + ": currentPointName()", "    };")
    for (var i = 0; i < blocks.length; ++i) {
        if (blockType(blocks[i]) !== "diagnosticOutput")
            continue
        var entries = resultEntries(blocks[i])
        for (var k = 0; k < entries.length; ++k) {
            lines.push("    diagnosticResults[" + stringText(entries[k].name) + "] = {",
                       "        value: " + entryOf(state.values, blocks[i], entries[k].key) + ",",
                       "        comment: " + stringText(blocks[i].comment), "    };")
        }
    }
}

function generatedBody(model) {
    var blocks = graphBlocks(model !== undefined && model !== null ? model.blocks : undefined)
    var state = { signals: Object.create(null), values: Object.create(null), spectra: [] }
    var lines = ["let builderSignals = kvr.options.record.signalsModel;", "if (builderSignals == undefined)",
                 "    throw new Error(" + stringText("В записи отсутствует модель сигналов") + ");", ""]
    for (var i = 0; i < blocks.length; ++i)
        blockLines(lines, state, blocks[i], i)
    lines.push("kvr.diagnostic.interval = kvr.acq_time;", "", "function diagnose() {")
    for (var s = 0; s < state.spectra.length; ++s)
        seriesLines(lines, state.spectra[s])
    lines.push("")
    resultLines(lines, state, blocks)
    lines.push("    kvr.results = diagnosticResults;", "    kvr.diagnostic.stop();", "}", "",
               "function currentPointName() {", "    let point = kvr.options.point;",
               "    if (point != undefined && point.label != undefined && String(point.label).length > 0)",
               "        return String(point.label);",
               "    if (point != undefined && point.name != undefined && String(point.name).length > 0)",
               "        return String(point.name);", "    return " + stringText("Точка не передана") + ";", "}", "")
    return lines.join("\n")
}

function generate(name, blocks, viewState, scriptComment) {
    var list = graphBlocks(blocks)
    var model = buildModel(name, list, viewState, scriptComment)
    var expansion = expandCompositeBlocks(list)
    if (expansion.errors.length > 0)
        throw new Error(expansion.errors.join("\n"))
    var expanded = buildModel(name, expansion.blocks, viewState, scriptComment)
    var order = dependencyOrder(expanded.blocks)
    if (order.errors.length > 0)
        throw new Error(order.errors.join("\n"))
    expanded.blocks = order.blocks
    var comment = commentLine(model.comment)
    return stringText("use strict") + ";\n\n" + "/* KVRD_BUILDER_MODEL\n" + builderModelText(model)
            + "\nKVRD_BUILDER_MODEL_END */\n\n" + "// Создано визуальным конструктором KVRd Vovezero.\n"
            + (comment !== "" ? "// Комментарий: " + comment + "\n" : "")
            + "// Связи блоков проверены до генерации скрипта.\n\n" + generatedBody(expanded)
}
