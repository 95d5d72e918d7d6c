import QtQuick
import QtTest
import Kvrd.Vovezero

// The graph model of the diagnostics builder. Every scheme case runs twice:
// on a plain list and on a ListModel with dynamic roles, as the builder keeps
// its blocks.
TestCase {
    id: testCase
    name: "DiagnosticScriptGenerator"

    readonly property string cycleText: "Схема содержит циклическую связь: вход блока через цепочку связей получает его же выход."

    Component {
        id: modelMaker
        ListModel {
            dynamicRoles: true
        }
    }

    function init() {
        failOnWarning(/.*/)
    }

    function asModel(blocks) {
        var model = modelMaker.createObject(testCase)
        for (var i = 0; i < blocks.length; ++i)
            model.append(blocks[i])
        return model
    }

    // Calls check(source, form) with the list and with a list model of it.
    function eachForm(blocks, check) {
        check(blocks, "list")
        var model = asModel(blocks)
        check(model, "model")
        model.destroy()
    }

    function uids(blocks) {
        return blocks.map(function (b) { return DiagnosticScriptGenerator.blockUid(b) })
    }

    function block(uid, type, inputs, extra) {
        var result = { uid: uid, type: type, title: "", parameters: {}, inputs: inputs || {} }
        for (var key in extra)
            result[key] = extra[key]
        return result
    }

    function test_source_parts_data() {
        return [
            { tag: "port with separator inside", reference: "a::b::c", uid: "a", port: "b::c" },
            { tag: "bare", reference: "a", uid: "a", port: "" },
            { tag: "missing", reference: undefined, uid: "", port: "" },
            { tag: "null", reference: null, uid: "", port: "" },
            { tag: "empty", reference: "", uid: "", port: "" },
            { tag: "no uid", reference: "::p", uid: "", port: "p" },
            { tag: "empty port", reference: "a::", uid: "a", port: "" },
            { tag: "single colon", reference: "a:b", uid: "a:b", port: "" },
            { tag: "number", reference: 12, uid: "12", port: "" }
        ]
    }

    function test_source_parts(row) {
        var parts = DiagnosticScriptGenerator.sourceParts(row.reference)
        compare(Object.keys(parts), ["uid", "port"])
        compare(parts.uid, row.uid)
        compare(parts.port, row.port)
    }

    function test_source_reference_data() {
        return [
            { tag: "empty port", uid: "a", port: "", expected: "a" },
            { tag: "missing port", uid: "a", port: undefined, expected: "a" },
            { tag: "port", uid: "a", port: "out", expected: "a::out" },
            { tag: "missing uid", uid: null, port: "out", expected: "::out" },
            { tag: "round trip of a port with separator", uid: "a", port: "b::c", expected: "a::b::c" }
        ]
    }

    function test_source_reference(row) {
        compare(DiagnosticScriptGenerator.sourceReference(row.uid, row.port), row.expected)
    }

    function test_typed_outputs_data() {
        return [
            { tag: "text constant", block: block("c", "constant", {}, { parameters: { valueType: "string" } }),
              valueType: "string", inputs: [] },
            { tag: "number constant", block: block("c", "constant", {}, { parameters: { valueType: "number" } }),
              valueType: "number", inputs: [] },
            { tag: "constant without valueType", block: block("c", "constant"), valueType: "number", inputs: [] },
            { tag: "text select", block: block("s", "selectValue", {}, { parameters: { valueType: "string" } }),
              valueType: "string", inputs: [["condition", "boolean"], ["whenTrue", "string"], ["whenFalse", "string"]] },
            { tag: "number select", block: block("s", "selectValue"), valueType: "number",
              inputs: [["condition", "boolean"], ["whenTrue", "number"], ["whenFalse", "number"]] },
            // The value type decides, not output ports the record may carry.
            { tag: "select with stale ports", block: block("s", "selectValue", {}, {
                      parameters: { valueType: "string" }, outputPorts: [{ key: "x", title: "X", type: "array" }] }),
              valueType: "string", inputs: [["condition", "boolean"], ["whenTrue", "string"], ["whenFalse", "string"]] }
        ]
    }

    function test_typed_outputs(row) {
        eachForm([row.block], function (source, form) {
            var subject = DiagnosticScriptGenerator.graphBlocks(source)[0]
            compare(DiagnosticScriptGenerator.blockValueType(subject), row.valueType, form)
            compare(JSON.stringify(DiagnosticScriptGenerator.blockOutputDefinitions(subject)),
                    JSON.stringify([{ key: "", title: "Выход", type: row.valueType }]), form)
            var inputs = DiagnosticScriptGenerator.blockInputDefinitions(subject)
            compare(inputs.map(function (p) { return [p.key, p.type] }), row.inputs, form)
        })
        var output = DiagnosticScriptGenerator.blockOutputDefinitions(row.block)[0].type
        compare(DiagnosticScriptGenerator.typesCompatible(output, "number"), output === "number")
        compare(DiagnosticScriptGenerator.typesCompatible(output, "scalar"), true)
    }

    function test_port_rules_data() {
        return [
            { tag: "output block with several inputs",
              block: block("o", "diagnosticOutput", {}, { inputPorts: [{ key: "value", title: "" },
                                                                       { key: "value2", title: "Второй", type: "number" },
                                                                       { key: null, title: "пропущен" }] }),
              inputs: [["value", "Значение", "scalar"], ["value2", "Второй", "scalar"]], outputs: [] },
            { tag: "output block without ports", block: block("o", "diagnosticOutput"),
              inputs: [["value", "Значение", "scalar"]], outputs: [] },
            { tag: "ports of a record win", block: block("m", "composite:project:x", {}, {
                      inputPorts: [{ key: "a", title: "A", type: "signal" }],
                      outputPorts: [{ key: "p", title: "P", type: "number" }, { key: "q", title: "Q", type: "array" }] }),
              inputs: [["a", "A", "signal"]], outputs: [["p", "P", "number"], ["q", "Q", "array"]] },
            { tag: "type table", block: block("f", "filterLowPass", {}, { title: "Мой фильтр" }),
              inputs: [["source", "Вход", "signal"]], outputs: [["", "Мой фильтр", "signal"]] },
            { tag: "untitled output", block: block("r", "rms"),
              inputs: [["source", "Вход", "signal"]], outputs: [["", "Выход", "number"]] },
            { tag: "unknown type", block: block("u", "mystery"), inputs: [], outputs: [] },
            { tag: "empty port lists fall back", block: block("a", "add", {}, { inputPorts: [], outputPorts: [] }),
              inputs: [["left", "Вход 1", "number"], ["right", "Вход 2", "number"]], outputs: [["", "Выход", "number"]] }
        ]
    }

    function test_port_rules(row) {
        eachForm([row.block], function (source, form) {
            var subject = DiagnosticScriptGenerator.graphBlocks(source)[0]
            var triple = function (p) { return [p.key, p.title, p.type] }
            compare(DiagnosticScriptGenerator.blockInputDefinitions(subject).map(triple), row.inputs, form)
            compare(DiagnosticScriptGenerator.blockOutputDefinitions(subject).map(triple), row.outputs, form)
        })
    }

    function test_compatibility_data() {
        var inputTypes = ["signal", "number", "boolean", "string", "array", "scalar"]
        var table = {
            signal: [true, false, false, false, false, false],
            number: [false, true, false, false, false, true],
            boolean: [false, false, true, false, false, true],
            string: [false, false, false, true, false, true],
            array: [false, false, false, false, true, false]
        }
        var rows = []
        for (var output in table) {
            for (var i = 0; i < inputTypes.length; ++i)
                rows.push({ tag: output + " -> " + inputTypes[i], output: output, input: inputTypes[i],
                            expected: table[output][i] })
        }
        rows.push({ tag: "scalar -> scalar", output: "scalar", input: "scalar", expected: true })
        rows.push({ tag: "other equal", output: "matrix", input: "matrix", expected: true })
        rows.push({ tag: "other different", output: "matrix", input: "scalar", expected: false })
        rows.push({ tag: "empty -> number", output: "", input: "number", expected: false })
        return rows
    }

    function test_compatibility(row) {
        compare(DiagnosticScriptGenerator.typesCompatible(row.output, row.input), row.expected)
    }

    function test_type_titles_data() {
        return [
            { tag: "signal", type: "signal", expected: "сигнал" },
            { tag: "scalar", type: "scalar", expected: "число, логика или текст" },
            { tag: "string", type: "string", expected: "текст" },
            { tag: "number", type: "number", expected: "число" },
            { tag: "boolean", type: "boolean", expected: "логика" },
            { tag: "array", type: "array", expected: "массив" },
            { tag: "other", type: "matrix", expected: "matrix" },
            { tag: "missing", type: undefined, expected: "" },
            { tag: "inherited name", type: "toString", expected: "toString" }
        ]
    }

    function test_type_titles(row) {
        compare(DiagnosticScriptGenerator.typeTitle(row.type), row.expected)
    }

    function test_dependencies_data() {
        return [
            { tag: "keys outside the definitions", block: block("x", "add", { left: "a::out", right: "b", extra: "c" }),
              expected: ["a", "b"] },
            { tag: "once each, first seen", block: block("x", "add", { right: "a", left: "b::p" }), expected: ["b", "a"] },
            { tag: "same source twice", block: block("x", "add", { left: "a", right: "a::p" }), expected: ["a"] },
            { tag: "empty references", block: block("x", "add", { left: "", right: "::p" }), expected: [] },
            { tag: "output block ports", block: block("o", "diagnosticOutput", { value: "a", value2: "b", other: "c" },
                                                      { inputPorts: [{ key: "value" }, { key: "value2" }] }),
              expected: ["a", "b"] },
            { tag: "inherited key", block: block("x", "constant", { constructor: "a" }), expected: [] }
        ]
    }

    function test_dependencies(row) {
        eachForm([row.block], function (source, form) {
            var subject = DiagnosticScriptGenerator.graphBlocks(source)[0]
            compare(DiagnosticScriptGenerator.blockDependencies(subject), row.expected, form)
        })
    }

    function test_evaluation_order_data() {
        return [
            { tag: "independent first", blocks: [block("C", "constant"), block("A", "constant"),
                                                 block("B", "logicalNot", { value: "A" })],
              order: ["C", "A", "B"], errors: [] },
            { tag: "dependency moves ahead", blocks: [block("B", "logicalNot", { value: "A" }), block("A", "constant")],
              order: ["A", "B"], errors: [] },
            { tag: "mutual dependency", blocks: [block("A", "logicalNot", { value: "B" }),
                                                 block("B", "logicalNot", { value: "A" }), block("C", "constant")],
              order: ["C"], errors: [cycleText] },
            { tag: "self connection", blocks: [block("A", "logicalNot", { value: "A" })], order: [], errors: [cycleText] },
            { tag: "unknown source ignored", blocks: [block("B", "logicalNot", { value: "ghost" }), block("A", "constant")],
              order: ["B", "A"], errors: [] },
            { tag: "earliest ready first", blocks: [block("D", "add", { left: "B", right: "C" }), block("C", "constant"),
                                                    block("B", "constant"), block("E", "logicalNot", { value: "C" })],
              order: ["C", "B", "D", "E"], errors: [] },
            { tag: "id in place of uid", blocks: [{ id: "B", type: "logicalNot", inputs: { value: "A" } },
                                                  { id: "A", type: "constant" }],
              order: ["A", "B"], errors: [] },
            { tag: "empty", blocks: [], order: [], errors: [] }
        ]
    }

    function test_evaluation_order(row) {
        eachForm(row.blocks, function (source, form) {
            var result = DiagnosticScriptGenerator.dependencyOrder(source)
            compare(Object.keys(result), ["blocks", "errors"])
            compare(uids(result.blocks), row.order, form)
            compare(result.errors, row.errors, form)
        })
    }

    // A -> B -> C, and D apart.
    function chain() {
        return [block("A", "constant"), block("B", "logicalNot", { value: "A" }),
                block("C", "logicalNot", { value: "B::" }), block("D", "constant")]
    }

    function test_cycle_test_data() {
        return [
            { tag: "own output to own input", reference: "B", target: "B", expected: true },
            { tag: "downstream into upstream", reference: "C", target: "A", expected: true },
            { tag: "downstream port into upstream", reference: "C::out", target: "B", expected: true },
            { tag: "upstream into downstream", reference: "A", target: "C", expected: false },
            { tag: "unrelated", reference: "D", target: "A", expected: false },
            { tag: "unknown source", reference: "ghost", target: "A", expected: false },
            { tag: "empty reference", reference: "", target: "", expected: false }
        ]
    }

    function test_cycle_test(row) {
        eachForm(chain(), function (source, form) {
            compare(DiagnosticScriptGenerator.connectionCreatesCycle(source, row.reference, row.target), row.expected,
                    form)
        })
    }

    function test_output_table() {
        var blocks = [block("c", "constant", {}, { parameters: { valueType: "string" } }),
                      block("m", "composite:global:x", {}, { outputPorts: [{ key: "p", type: "number" },
                                                                           { key: "q", type: "array" }] }),
                      block("s", "composite:global:y", {}, { outputPorts: [{ key: "only", type: "boolean" }] }),
                      block("o", "diagnosticOutput"),
                      block("__proto__", "rms"),
                      block("c", "autoSpectrum")]
        eachForm(blocks, function (source, form) {
            var table = DiagnosticScriptGenerator.outputSources(source)
            compare(Object.getPrototypeOf(table), null, form)
            compare(Object.keys(table), ["c", "m::p", "m::q", "s::only", "s", "__proto__"], form)
            compare(table.c.outputType, "array", form) // the later block overwrites
            compare(table["m::q"].outputType, "array", form)
            compare(table.s.outputType, "boolean", form)
            compare(table["__proto__"].outputType, "number", form)
            compare(JSON.stringify(table["m::p"]), '{"outputType":"number"}', form)
        })
    }

    function test_result_entries() {
        var output = block("o", "diagnosticOutput", {}, {
            inputPorts: [{ key: "value", title: "" }, { key: "value2", title: "" }, { key: "value3", title: "" },
                         { key: "value4", title: "" }],
            parameters: { name: "A", name_value2: "  B \t" },
            name_value3: " C ", name_value4: null
        })
        eachForm([output], function (source, form) {
            var subject = DiagnosticScriptGenerator.graphBlocks(source)[0]
            compare(JSON.stringify(DiagnosticScriptGenerator.resultEntries(subject)),
                    '[{"key":"value","name":"A"},{"key":"value2","name":"B"},{"key":"value3","name":"C"},'
                    + '{"key":"value4","name":""}]', form)
        })
        compare(DiagnosticScriptGenerator.resultNameKey("value"), "name")
        compare(DiagnosticScriptGenerator.resultNameKey("x"), "name_x")
        compare(JSON.stringify(DiagnosticScriptGenerator.resultEntries(block("o", "diagnosticOutput", {},
                    { parameters: { name: 5 } }))), '[{"key":"value","name":"5"}]')
    }

    function test_normalisation() {
        var raw = { id: "b1", type: "rms", name: "По имени", comment: 3, parameters: { time: 2 }, inputs: { source: "a" },
                    inputPorts: [{ key: "source", title: "Вход", type: "signal" }, null, { title: "без ключа" }],
                    outputPorts: [], composite: {}, nodeX: "12.5", nodeY: "x" }
        eachForm([raw], function (source, form) {
            var subject = DiagnosticScriptGenerator.graphBlocks(source)[0]
            var normal = DiagnosticScriptGenerator.normalizedBuilderBlock(subject)
            compare(Object.keys(normal), ["uid", "type", "title", "comment", "parameters", "inputs", "inputPorts",
                                          "outputPorts", "composite", "nodeX", "nodeY"], form)
            compare(normal.uid, "b1", form)
            compare(normal.title, "По имени", form)
            compare(normal.comment, "3", form)
            compare(JSON.stringify(normal.inputPorts), '[{"key":"source","title":"Вход","type":"signal"}]', form)
            compare(normal.nodeX, 12.5, form)
            verify(isNaN(normal.nodeY), form)
            compare(JSON.stringify(normal.composite), "{}", form)
            normal.parameters.time = 9
            normal.inputs.source = "z"
            compare(subject.parameters.time, 2, form)
            compare(subject.inputs.source, "a", form)
        })
        compare(DiagnosticScriptGenerator.normalizedBuilderBlock({ type: "add" }).title, "add")
        compare(DiagnosticScriptGenerator.normalizedBuilderBlock({ type: "add", title: "T", name: "N" }).title, "T")
    }

    function test_lists_and_port_lists_data() {
        return [
            { tag: "missing", source: undefined, blocks: 0, ports: 0 },
            { tag: "neither get nor length", source: { count: 3 }, blocks: 0, ports: 0 },
            { tag: "count not a number", source: { get: function (i) { return { key: "k" } }, count: "many" },
              blocks: 0, ports: 0 },
            { tag: "negative count", source: { get: function (i) { return { key: "k" } }, count: -1 },
              blocks: 0, ports: 0 },
            { tag: "model", source: { get: function (i) { return { key: "k" + i } }, count: 2 }, blocks: 2, ports: 2 },
            { tag: "skipped items", source: [null, { key: undefined }, { key: "" }, { title: "x" }, { key: 0 }],
              blocks: 5, ports: 2 }
        ]
    }

    function test_lists_and_port_lists(row) {
        compare(DiagnosticScriptGenerator.graphBlocks(row.source).length, row.blocks)
        compare(DiagnosticScriptGenerator.portDefinitions(row.source).length, row.ports)
    }

    function test_model_items_copy_only_their_values() {
        var model = asModel([{ uid: "a", inputPorts: [{ key: "k", title: "T", type: "number" }] }])
        var ports = DiagnosticScriptGenerator.portDefinitions(model.get(0).inputPorts)
        compare(JSON.stringify(ports), '[{"key":"k","title":"T","type":"number"}]')
        model.destroy()
    }

    function test_unique_plot_names() {
        var counts = {}
        var names = ["Автоспектр", "Автоспектр", "", "Автоспектр", undefined, "__proto__", "__proto__"].map(
                    function (title) {
                        return DiagnosticScriptGenerator.uniqueOutputName({ title: title }, counts)
                    })
        compare(names, ["Автоспектр", "Автоспектр 2", "Результат", "Автоспектр 3", "Результат 2", "__proto__",
                        "__proto__ 2"])
        compare(Object.getPrototypeOf(counts), Object.prototype)
    }

    function test_build_model_document() {
        var blocks = [
            { uid: "in", type: "analogInput", title: "Вход", parameters: { signalIndex: 0, reference: 1e-6 }, inputs: {},
              nodeX: 10, nodeY: "20" },
            { uid: "s1", type: "autoSpectrum", title: "X", parameters: { view: "unit" }, inputs: { source: "in" },
              composite: {}, nodeX: NaN },
            { type: "envelopeSpectrum", title: "X", comment: "c", inputs: { source: "in" } },
            { uid: "out", type: "diagnosticOutput", title: "", parameters: { name: "R" }, inputs: { value: "s1" },
              control: { kind: "ifElse" } }
        ]
        var model = DiagnosticScriptGenerator.buildModel("Схема", blocks, { zoom: "x", contentX: "5", workspaceHeight: null },
                                                         undefined)
        compare(JSON.stringify(model),
                '{"schemaVersion":8,"generatorVersion":8,"name":"Схема","comment":"",'
                + '"view":{"zoom":1,"contentX":5,"contentY":0,"workspaceWidth":1600,"workspaceHeight":0},"blocks":['
                + '{"id":"in","type":"analogInput","title":"Вход","comment":"","parameters":{"signalIndex":0,"reference":0.000001},'
                + '"inputs":{},"inputPorts":[],"outputPorts":[{"key":"","title":"Вход","type":"signal"}],'
                + '"nodeX":10,"nodeY":20,"signalIndex":0,"reference":0.000001},'
                + '{"id":"s1","type":"autoSpectrum","title":"X","comment":"","parameters":{"view":"unit"},'
                + '"inputs":{"source":"in"},"inputPorts":[{"key":"source","title":"Вход","type":"signal"}],'
                + '"outputPorts":[{"key":"","title":"X","type":"array"}],"composite":{},"view":"unit","outputName":"X"},'
                + '{"id":"block_3","type":"envelopeSpectrum","title":"X","comment":"c","parameters":{},'
                + '"inputs":{"source":"in"},"inputPorts":[{"key":"source","title":"Вход","type":"signal"}],'
                + '"outputPorts":[{"key":"","title":"X","type":"array"}],"outputName":"X 2"},'
                + '{"id":"out","type":"diagnosticOutput","title":"","comment":"","parameters":{"name":"R"},'
                + '"inputs":{"value":"s1"},"inputPorts":[{"key":"value","title":"Значение","type":"scalar"}],'
                + '"outputPorts":[],"control":{"kind":"ifElse"},"name":"R"}]}')
        compare(JSON.stringify(DiagnosticScriptGenerator.buildModel(undefined, [], undefined, "Комментарий")),
                '{"schemaVersion":8,"generatorVersion":8,"name":"","comment":"Комментарий",'
                + '"view":{"zoom":1,"contentX":0,"contentY":0,"workspaceWidth":1600,"workspaceHeight":1000},"blocks":[]}')
    }

    // A dynamic-roles model hands maps back with their keys sorted, so the
    // parameters here are in that order already.
    function test_build_model_from_a_list_model() {
        var blocks = [block("a", "constant", {}, { parameters: { value: 3, valueType: "number" } }),
                      block("b", "logicalNot", { value: "a" }, { composite: {}, inputPorts: [] })]
        var model = asModel(blocks)
        compare(JSON.stringify(DiagnosticScriptGenerator.buildModel("n", model)),
                JSON.stringify(DiagnosticScriptGenerator.buildModel("n", blocks)))
        model.destroy()
    }

    // A pasted parameter map may name the block's own members: they stay.
    function test_parameters_do_not_replace_block_members() {
        var pasted = { uid: "b1", type: "rms", title: "T", inputs: { source: "a" }, composite: {}, nodeX: 4,
                       parameters: { id: "evil", type: "evil", inputs: "evil", inputPorts: 1, outputPorts: 2, title: 3,
                                     comment: 4, parameters: 5, composite: 6, control: 7, nodeX: 8, nodeY: 9,
                                     outputName: 10, time: 1.5 } }
        Object.defineProperty(pasted.parameters, "__proto__", { value: "evil", enumerable: true })
        var parsed = JSON.parse('{"__proto__": "evil", "kind": "x"}')
        var second = { uid: "b2", type: "autoSpectrum", title: "S", parameters: parsed }
        var document = DiagnosticScriptGenerator.buildModel("n", [pasted, second])
        var first = document.blocks[0]
        compare(first.id, "b1")
        compare(first.type, "rms")
        compare(first.title, "T")
        compare(JSON.stringify(first.inputs), '{"source":"a"}')
        compare(first.inputPorts.length, 1)
        compare(JSON.stringify(first.composite), "{}")
        compare(first.control, undefined)
        compare(first.nodeX, 4)
        compare(first.nodeY, undefined)
        compare(first.time, 1.5)
        compare(first.parameters.id, "evil") // the map itself is copied whole
        var text = JSON.stringify(document)
        var reread = JSON.parse(text).blocks
        compare(reread[0].id, "b1")
        compare(reread[1].outputName, "S")
        compare(reread[1].kind, "x")
        compare(Object.getPrototypeOf(document.blocks[1]), Object.prototype)
        verify(Object.prototype.hasOwnProperty.call(document.blocks[1], "__proto__"))
        verify(Object.prototype.hasOwnProperty.call(document.blocks[1].parameters, "__proto__"))
    }

    // Random acyclic schemes of 200 blocks against Kahn's algorithm with the
    // lowest ready position first, written here as plainly as possible.
    function random(seed) {
        var state = seed >>> 0
        return function () {
            state = (Math.imul(state, 1664525) + 1013904223) >>> 0
            return state / 4294967296
        }
    }

    function randomScheme(next, count) {
        // Blocks get a hidden rank; a block depends only on lower ranks, then
        // the list is shuffled so that order and ranks disagree.
        var blocks = []
        for (var i = 0; i < count; ++i) {
            var inputs = {}
            if (i > 0 && next() < 0.8)
                inputs.left = "r" + Math.floor(next() * i) + (next() < 0.5 ? "::" : "")
            if (i > 0 && next() < 0.5)
                inputs.right = "r" + Math.floor(next() * i)
            if (next() < 0.05)
                inputs.right = "ghost" + i
            blocks.push(block("r" + i, "add", inputs))
        }
        for (var k = blocks.length - 1; k > 0; --k) {
            var j = Math.floor(next() * (k + 1))
            var swap = blocks[k]
            blocks[k] = blocks[j]
            blocks[j] = swap
        }
        return blocks
    }

    function referenceOrder(blocks) {
        var placed = []
        var isPlaced = {}
        var known = {}
        blocks.forEach(function (b) { known[b.uid] = true })
        var ready = function (b) {
            return ["left", "right"].every(function (key) {
                var reference = b.inputs[key]
                if (reference === undefined)
                    return true
                var uid = reference.split("::")[0]
                return !known[uid] || isPlaced[uid]
            })
        }
        while (placed.length < blocks.length) {
            var pick = null
            for (var i = 0; i < blocks.length && pick === null; ++i) {
                if (!isPlaced[blocks[i].uid] && ready(blocks[i]))
                    pick = blocks[i]
            }
            if (pick === null)
                return { placed: placed, complete: false }
            isPlaced[pick.uid] = true
            placed.push(pick.uid)
        }
        return { placed: placed, complete: true }
    }

    function test_random_schemes_data() {
        return [{ tag: "seed 1", seed: 1 }, { tag: "seed 2", seed: 2 }, { tag: "seed 3", seed: 3 }]
    }

    function test_random_schemes(row) {
        var blocks = randomScheme(random(row.seed), 200)
        var expected = referenceOrder(blocks)
        verify(expected.complete)
        var result = DiagnosticScriptGenerator.dependencyOrder(blocks)
        compare(result.errors, [])
        compare(uids(result.blocks), expected.placed)
    }

    // B depends on A; connecting B back into A closes one loop among 200.
    function test_one_cycle_among_200_blocks() {
        var blocks = randomScheme(random(9), 200)
        var byUid = {}
        blocks.forEach(function (b) { byUid[b.uid] = b })
        var downstream = null
        for (var i = 0; i < blocks.length && downstream === null; ++i) {
            var left = blocks[i].inputs.left
            if (left !== undefined && byUid[left.split("::")[0]] !== undefined)
                downstream = blocks[i]
        }
        var upstream = byUid[downstream.inputs.left.split("::")[0]]
        verify(DiagnosticScriptGenerator.connectionCreatesCycle(blocks, downstream.uid, upstream.uid))
        verify(!DiagnosticScriptGenerator.connectionCreatesCycle(blocks, upstream.uid, downstream.uid))
        upstream.inputs.right = downstream.uid
        var expected = referenceOrder(blocks)
        verify(!expected.complete)
        var result = DiagnosticScriptGenerator.dependencyOrder(blocks)
        compare(result.errors, [cycleText])
        compare(uids(result.blocks), expected.placed)
        verify(result.blocks.length < 200)
    }
}
