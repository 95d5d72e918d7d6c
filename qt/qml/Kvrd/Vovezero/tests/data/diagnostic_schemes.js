.pragma library

// Block records of test schemes, as the builder window hands them to the
// script generator: parameters as the catalogue's defaults would give them,
// overridden where a case needs it.

function merged(base, extra) {
    var result = {}
    var key
    for (key in base)
        result[key] = base[key]
    for (key in extra)
        result[key] = extra[key]
    return result
}

function block(uid, type, parameters, inputs, extra) {
    return merged({ uid: uid, type: type, title: "", comment: "", parameters: parameters || {}, inputs: inputs || {},
                    inputPorts: [], outputPorts: [] }, extra)
}

function input(uid, signalIndex, reference, extra) {
    return block(uid, "analogInput", { signalIndex: signalIndex, reference: reference === undefined ? 1e-06 : reference },
                 {}, extra)
}

function level(uid, type, source, parameters, extra) {
    return block(uid, type, merged({ time: 1, average: 3 }, parameters), { source: source }, extra)
}

function filter(uid, type, source, parameters, extra) {
    var band = type === "filterBandPass" || type === "filterBandStop"
    var defaults = { kind: "butterworth", frequency: band ? 502.5 : 50, order: 4 }
    if (band)
        defaults.width = type === "filterBandPass" ? 995 : 10
    return block(uid, type, merged(defaults, parameters), { source: source }, extra)
}

function spectrum(uid, type, source, parameters, extra) {
    var defaults = { frequency: 1000, resolution: 1, average: 4, overlap: 0, window: "rectangular",
                     view: type === "phaseSpectrum" ? "deg" : (type === "envelopeSpectrum" ? "db" : "unit") }
    if (type === "phaseSpectrum")
        defaults.range = "positive"
    var inputs = typeof source === "object" ? source : { source: source }
    return block(uid, type, merged(defaults, parameters), inputs, extra)
}

function constant(uid, value, extra) {
    return block(uid, "constant", { valueType: "number", value: value }, {}, extra)
}

function textConstant(uid, value, extra) {
    return block(uid, "constant", { valueType: "string", textValue: value }, {}, extra)
}

function binary(uid, type, left, right, extra) {
    return block(uid, type, {}, { left: left, right: right }, extra)
}

function output(uid, name, source, extra) {
    return block(uid, "diagnosticOutput", { name: name }, { value: source }, extra)
}

// An output block with several results: entries [[key, name, source], ...].
function outputs(uid, entries, extra) {
    var parameters = {}
    var connected = {}
    var ports = []
    for (var i = 0; i < entries.length; ++i) {
        var key = entries[i][0]
        parameters[key === "value" ? "name" : "name_" + key] = entries[i][1]
        connected[key] = entries[i][2]
        ports.push({ key: key, title: "Значение", type: "scalar" })
    }
    return block(uid, "diagnosticOutput", parameters, connected, merged({ inputPorts: ports }, extra))
}

// A nested scheme of a control block (the blocks as a builder model keeps
// them: `id` in place of `uid`).
function nested(blocks) {
    var list = []
    for (var i = 0; i < blocks.length; ++i) {
        var item = merged(blocks[i], { id: blocks[i].uid })
        delete item.uid
        list.push(item)
    }
    return { schemaVersion: 8, generatorVersion: 8, name: "", comment: "",
             view: { zoom: 1, contentX: 0, contentY: 0, workspaceWidth: 1600, workspaceHeight: 1000 },
             blocks: list }
}

function ifElse(uid, condition, value, whenTrue, whenFalse, extra) {
    return block(uid, "ifElse", {}, { condition: condition, value: value },
                 merged({ control: { kind: "ifElse", whenTrue: nested(whenTrue), whenFalse: nested(whenFalse) } },
                        extra))
}

function forLoop(uid, initial, from, to, step, maxIterations, body, extra) {
    return block(uid, "forLoop", { from: from, to: to, step: step, maxIterations: maxIterations }, { initial: initial },
                 merged({ control: { kind: "for", body: nested(body) } }, extra))
}

function whileLoop(uid, initial, maxIterations, body, extra) {
    return block(uid, "whileLoop", { maxIterations: maxIterations }, { initial: initial },
                 merged({ control: { kind: "while", body: nested(body) } }, extra))
}

// A loop body that adds the iteration number to the value: value + index.
function sumBody() {
    return [block("v", "controlValue"), block("i", "controlIndex"), binary("s", "add", "v", "i"),
            block("r", "controlReturn", {}, { value: "s" })]
}

// A WHILE body: the value grows by `increment` while it stays below `limit`.
function growBody(increment, limit) {
    return [block("v", "controlValue"), block("i", "controlIndex"), constant("k", increment),
            binary("n", "add", "v", "k"), constant("l", limit), binary("c", "lessThan", "n", "l"),
            block("r", "controlWhileReturn", {}, { value: "n", "continue": "c" })]
}

// A branch that passes the value on, scaled by `factor`.
function scaledBranch(factor) {
    return [block("v", "controlValue"), constant("k", factor), binary("m", "multiply", "v", "k"),
            block("r", "controlReturn", {}, { value: "m" })]
}

// A megablock placed in a scheme, made from a definition of
// createCompositeDefinition.
function placed(uid, definition, connected, extra) {
    return merged({ uid: uid, type: "composite:" + definition.scope + ":" + definition.id, title: definition.name,
                    comment: "", parameters: {}, inputs: connected || {}, inputPorts: definition.inputs,
                    outputPorts: definition.outputs, composite: definition }, extra)
}
