import QtQuick
import QtTest
import Kvrd.Vovezero
import "data/diagnostic_schemes.js" as Schemes

// Megablocks of the script generator library: definitions made from a
// scheme, expansion into their inner blocks, and the alias rules.
TestCase {
    id: testCase
    name: "DiagnosticMegablock"

    function init() {
        failOnWarning(/.*/)
    }

    // One input, an RMS block and the result A.
    function innerScheme(inputComment) {
        return [Schemes.input("in", 0, 1e-06, { comment: inputComment || "" }),
                Schemes.level("lvl", "rms", "in"), Schemes.output("out", "A", "lvl")]
    }

    function definitionOf(blocks, name) {
        var made = DiagnosticScriptGenerator.createCompositeDefinition("mega_1", name || "Мега", " о мегаблоке ",
                                                                       undefined, blocks, { zoom: 2 })
        verify(made.valid, JSON.stringify(made.errors))
        return made.definition
    }

    function uids(blocks) {
        return blocks.map(function (b) { return b.uid })
    }

    function byUid(blocks, uid) {
        for (var i = 0; i < blocks.length; ++i) {
            if (blocks[i].uid === uid)
                return blocks[i]
        }
        return null
    }

    function test_definition_of_a_scheme() {
        var blocks = innerScheme("")
        var made = DiagnosticScriptGenerator.createCompositeDefinition("mega_1", "Мега", " о мегаблоке ", undefined,
                                                                       blocks, { zoom: 2 })
        compare(made.valid, true)
        compare(made.errors, [])
        var definition = made.definition
        compare(Object.keys(definition), ["id", "name", "comment", "scope", "inputs", "outputs", "model"])
        compare(definition.scope, "global")
        compare(definition.comment, " о мегаблоке ")
        compare(JSON.stringify(definition.inputs),
                JSON.stringify([{ key: "in", sourceId: "in", title: "Входной сигнал 1", type: "signal" }]))
        compare(JSON.stringify(definition.outputs),
                JSON.stringify([{ key: "out", sourceId: "out", sourceRef: "lvl", title: "A", type: "number" }]))
        compare(JSON.stringify(definition.model),
                JSON.stringify(DiagnosticScriptGenerator.buildModel("Мега", blocks, { zoom: 2 }, " о мегаблоке ")))
    }

    function test_definition_ports_data() {
        var two = [Schemes.input("a", 0, 1e-06, { comment: "  Вибрация  " }), Schemes.input("b", 1),
                   Schemes.level("r", "rms", "a"), Schemes.spectrum("s", "autoSpectrum", "b"),
                   Schemes.filter("f", "filterLowPass", "a"), Schemes.constant("c", 2),
                   Schemes.binary("g", "greaterThan", "r", "c"),
                   Schemes.outputs("o", [["value", "Уровень", "r"], ["value2", "Второй", "r"]]),
                   Schemes.outputs("p", [["value", "Превышение", "g"]])]
        return [
            { tag: "titles, keyed outputs and types", blocks: two, scope: "project",
              inputs: [["a", "Вибрация"], ["b", "Входной сигнал 2"]],
              outputs: [["o", "o", "r", "Уровень", "number"], ["o_value2", "o", "r", "Второй", "number"],
                        ["p", "p", "g", "Превышение", "boolean"]] },
            { tag: "unknown scope is global", blocks: innerScheme(""), scope: "elsewhere",
              inputs: [["in", "Входной сигнал 1"]], outputs: [["out", "out", "lvl", "A", "number"]] }
        ]
    }

    function test_definition_ports(row) {
        var made = DiagnosticScriptGenerator.createCompositeDefinition("id", "n", "", row.scope, row.blocks)
        verify(made.valid, JSON.stringify(made.errors))
        compare(made.definition.scope, row.scope === "project" ? "project" : "global")
        compare(made.definition.inputs.map(function (p) { return [p.key, p.title] }), row.inputs)
        compare(made.definition.outputs.map(function (p) {
            return [p.key, p.sourceId, p.sourceRef, p.title, p.type]
        }), row.outputs)
    }

    function test_definition_refusals_data() {
        // The only input sits inside a placed megablock whose definition lists
        // no input: valid once expanded, yet the new megablock has no input.
        var hidden = definitionOf(innerScheme(""))
        hidden.inputs = []
        return [
            { tag: "validation errors passed through", blocks: [Schemes.input("in", 0), Schemes.level("r", "rms", "in")],
              errors: ["Добавьте хотя бы один блок «Вывод результата»."] },
            { tag: "empty scheme", blocks: [], errors: ["Добавьте входной сигнал и хотя бы один расчёт."] },
            { tag: "no input of its own", blocks: [Schemes.placed("m", hidden, {}), Schemes.output("o", "B", "m")],
              errors: ["В мегаблоке должен быть входной сигнал."] }
        ]
    }

    function test_definition_refusals(row) {
        var made = DiagnosticScriptGenerator.createCompositeDefinition("id", "n", "", "global", row.blocks)
        compare(made.valid, false)
        compare(made.errors, row.errors)
        compare(JSON.stringify(made.definition), "{}")
    }

    function test_resolve_alias_data() {
        return [
            { tag: "chain to its end", reference: "a", aliases: { a: "b", b: "c::p" }, expected: "c::p" },
            { tag: "loop stops", reference: "a", aliases: { a: "b", b: "a" }, expected: "a" },
            { tag: "self alias", reference: "a", aliases: { a: "a" }, expected: "a" },
            { tag: "no alias", reference: "x", aliases: { a: "b" }, expected: "x" },
            { tag: "missing reference", reference: undefined, aliases: {}, expected: "" },
            { tag: "inherited name is no alias", reference: "toString", aliases: {}, expected: "toString" },
            { tag: "alias to unconnected", reference: "m", aliases: { m: "" }, expected: "" }
        ]
    }

    function test_resolve_alias(row) {
        compare(DiagnosticScriptGenerator.resolveAlias(row.reference, row.aliases), row.expected)
    }

    function test_prefixed_reference_data() {
        return [
            { tag: "unconnected stays", reference: "", expected: "" },
            { tag: "inner block renamed", reference: "lvl", expected: "M__lvl" },
            { tag: "inner port kept", reference: "f::out", expected: "M__f::out" },
            { tag: "boundary input is the outer source", reference: "in", expected: "F::sig" },
            { tag: "boundary port dropped", reference: "in::x", expected: "F::sig" },
            { tag: "unconnected boundary", reference: "in2", expected: "" },
            { tag: "renamed then aliased", reference: "inner", expected: "M__inner__lvl" }
        ]
    }

    function test_prefixed_reference(row) {
        var boundary = { "in": "F::sig", in2: "" }
        var aliases = { "M__inner": "M__inner__lvl" }
        compare(DiagnosticScriptGenerator.prefixedReference(row.reference, "M__", boundary, aliases), row.expected)
    }

    function test_expansion_rewires_the_outer_connection() {
        var definition = definitionOf(innerScheme(""))
        var blocks = [Schemes.input("F", 1), Schemes.placed("M", definition, { "in": "F" }),
                      Schemes.output("R", "Итог", "M"), Schemes.output("Q", "Итог 2", "M::out")]
        var result = DiagnosticScriptGenerator.expandCompositeBlocks(blocks)
        compare(result.errors, [])
        compare(uids(result.blocks), ["F", "M__lvl", "R", "Q"])
        compare(byUid(result.blocks, "M__lvl").inputs.source, "F")
        compare(byUid(result.blocks, "R").inputs.value, "M__lvl")
        compare(byUid(result.blocks, "Q").inputs.value, "M__lvl")
        compare(DiagnosticScriptGenerator.validate(blocks, 2).errors, [])
        // The scheme itself is untouched.
        compare(blocks[2].inputs.value, "M")
    }

    function test_expansion_of_a_later_megablock() {
        var definition = definitionOf(innerScheme(""))
        var blocks = [Schemes.output("R", "Итог", "M"), Schemes.input("F", 0),
                      Schemes.placed("M", definition, { "in": "F" })]
        var once = DiagnosticScriptGenerator.expandCompositeOnce(blocks)
        compare(once.expanded, true)
        compare(uids(once.blocks), ["R", "F", "M__lvl"])
        compare(once.blocks[0].inputs.value, "M__lvl")
        var plain = DiagnosticScriptGenerator.expandCompositeOnce(once.blocks)
        compare(plain.expanded, false)
        compare(plain.errors, [])
    }

    function test_unconnected_megablock_input() {
        var definition = definitionOf(innerScheme(""))
        var blocks = [Schemes.input("F", 0), Schemes.placed("M", definition, {}), Schemes.output("R", "Итог", "M")]
        var result = DiagnosticScriptGenerator.expandCompositeBlocks(blocks)
        compare(result.errors, [])
        compare(byUid(result.blocks, "M__lvl").inputs.source, "")
        compare(DiagnosticScriptGenerator.validate(blocks, 0).errors,
                ["Блок 2 «rms»: не подключён вход «Вход»."])
    }

    function test_megablock_without_inner_scheme_data() {
        return [
            { tag: "no composite", composite: undefined },
            { tag: "no model", composite: { id: "x", inputs: [], outputs: [] } },
            { tag: "empty model", composite: { id: "x", model: { blocks: [] } } }
        ]
    }

    function test_megablock_without_inner_scheme(row) {
        var blocks = [Schemes.input("F", 0), Schemes.block("M", "composite:global:x", {}, { "in": "F" },
                                                           { title: "Пустой", composite: row.composite })]
        var result = DiagnosticScriptGenerator.expandCompositeBlocks(blocks)
        compare(result.errors, ["Мегаблок «Пустой» не содержит внутренней схемы."])
        compare(uids(result.blocks), ["F"])
    }

    // An output port without a recorded source reads the inner output block's
    // value input; one of two outputs is referenced by its key only.
    function test_outputs_of_a_megablock() {
        var inner = [Schemes.input("in", 0), Schemes.level("lvl", "rms", "in"), Schemes.level("pp", "peakToPeak", "in"),
                     Schemes.outputs("out", [["value", "A", "lvl"], ["value2", "B", "pp"]])]
        var definition = definitionOf(inner)
        definition.outputs[0].sourceRef = ""
        var blocks = [Schemes.input("F", 0), Schemes.placed("M", definition, { "in": "F" }),
                      Schemes.output("R", "Итог", "M::out"), Schemes.output("S", "Итог 2", "M::out_value2"),
                      Schemes.output("T", "Итог 3", "M")]
        var result = DiagnosticScriptGenerator.expandCompositeBlocks(blocks)
        compare(byUid(result.blocks, "R").inputs.value, "M__lvl")
        compare(byUid(result.blocks, "S").inputs.value, "M__pp")
        compare(byUid(result.blocks, "T").inputs.value, "M")
        compare(DiagnosticScriptGenerator.validate(blocks, 0).errors,
                ["Блок 6 «diagnosticOutput»: вход «Значение» ссылается на отсутствующий выход блока."])
    }

    // A megablock whose inner scheme holds the previous one, `levels` deep.
    function nestedPlacement(levels) {
        var definition = definitionOf(innerScheme(""), "Уровень 1")
        for (var level = 2; level <= levels; ++level) {
            definition = definitionOf([Schemes.input("in", 0), Schemes.placed("m", definition, { "in": "in" }),
                                       Schemes.output("out", "A", "m")], "Уровень " + level)
        }
        return [Schemes.input("F", 0), Schemes.placed("M", definition, { "in": "F" }), Schemes.output("R", "Итог", "M")]
    }

    // The twelfth pass still expands something: the error is given, and the
    // blocks are answered as they stand after it.
    function test_nesting_limit_data() {
        return [
            { tag: "eleven levels", levels: 11, errors: [], computed: "M" + "__m".repeat(10) + "__lvl" },
            { tag: "twelve levels", levels: 12, errors: ["Превышена допустимая глубина вложенности мегаблоков."],
              computed: "M" + "__m".repeat(11) + "__lvl" }
        ]
    }

    function test_nesting_limit(row) {
        var result = DiagnosticScriptGenerator.expandCompositeBlocks(nestedPlacement(row.levels))
        compare(result.errors, row.errors)
        compare(uids(result.blocks), ["F", row.computed, "R"])
        compare(result.blocks[1].inputs.source, "F")
        compare(result.blocks[2].inputs.value, row.computed)
        compare(DiagnosticScriptGenerator.validate(nestedPlacement(row.levels), 0).errors, row.errors)
    }

    // Identifiers that name members of plain objects are ordinary identifiers
    // in the boundary and alias maps.
    function test_inherited_names() {
        var inner = [Schemes.input("constructor", 0), Schemes.level("__proto__", "rms", "constructor"),
                     Schemes.output("toString", "A", "__proto__")]
        var definition = definitionOf(inner)
        compare(definition.outputs[0].key, "toString")
        var blocks = [Schemes.input("valueOf", 0), Schemes.placed("hasOwnProperty", definition,
                                                                  { constructor: "valueOf" }),
                      Schemes.output("R", "Итог", "hasOwnProperty::toString"), Schemes.output("Q", "Итог 2",
                                                                                            "hasOwnProperty")]
        var result = DiagnosticScriptGenerator.expandCompositeBlocks(blocks)
        compare(result.errors, [])
        compare(uids(result.blocks), ["valueOf", "hasOwnProperty____proto__", "R", "Q"])
        compare(result.blocks[1].inputs.source, "valueOf")
        compare(result.blocks[2].inputs.value, "hasOwnProperty____proto__")
        compare(result.blocks[3].inputs.value, "hasOwnProperty____proto__")
        compare(DiagnosticScriptGenerator.validate(blocks, 1).errors, [])
    }

    // A placed block of a plain type that carries an inner scheme expands too.
    function test_inner_scheme_of_a_plain_type() {
        var definition = definitionOf(innerScheme(""))
        var blocks = [Schemes.input("F", 0), Schemes.block("M", "rms", {}, { "in": "F" }, { composite: definition }),
                      Schemes.output("R", "Итог", "M")]
        var result = DiagnosticScriptGenerator.expandCompositeBlocks(blocks)
        compare(uids(result.blocks), ["F", "M__lvl", "R"])
    }
}
