import QtQuick
import QtTest
import Kvrd.Vovezero
import "data/diagnostic_catalog_fixture.js" as Fixture

// The block catalogue of the diagnostics builder against the flat fixture of
// data/ (every definition spelled out), and its palette and megablock rules.
TestCase {
    id: testCase
    name: "DiagnosticBlockCatalog"

    DiagnosticBlockCatalog {
        id: catalog
    }

    Component {
        id: catalogMaker
        DiagnosticBlockCatalog {}
    }

    function init() {
        failOnWarning(/.*/)
    }

    function definitionRows() {
        return Fixture.fixture.definitions.map(function (expected) {
            return { tag: expected.type, expected: expected }
        })
    }

    function test_definition_data() {
        return definitionRows()
    }

    // Field by field first, so that a failure names the field; then the JSON
    // text, which also fixes the order of every field.
    function test_definition(row) {
        var actual = catalog.definition(row.expected.type)
        verify(actual !== null, "no definition")
        compare(actual.type, row.expected.type)
        compare(actual.title, row.expected.title)
        compare(actual.outputType, row.expected.outputType)
        compare(JSON.stringify(actual.inputs), JSON.stringify(row.expected.inputs), "inputs")
        compare(actual.parameters.length, row.expected.parameters.length, "parameter count")
        for (var i = 0; i < row.expected.parameters.length; ++i) {
            var want = row.expected.parameters[i]
            var have = actual.parameters[i]
            for (var field in want)
                compare(JSON.stringify(have[field]), JSON.stringify(want[field]), want.key + "." + field)
            compare(Object.keys(have), Object.keys(want), want.key + " fields")
        }
        compare(actual.controlKind, row.expected.controlKind)
        compare(actual.controlService, row.expected.controlService)
        compare(JSON.stringify(actual), JSON.stringify(row.expected))
    }

    // The catalogue's ports and output types are the graph model's.
    function test_ports_match_the_generator_data() {
        return definitionRows()
    }

    function test_ports_match_the_generator(row) {
        var type = row.expected.type
        compare(JSON.stringify(DiagnosticScriptGenerator.inputDefinitions(type)), JSON.stringify(row.expected.inputs))
        compare(DiagnosticScriptGenerator.outputType(type), row.expected.outputType)
    }

    function test_choice_lists_data() {
        return Object.keys(Fixture.fixture.choices).map(function (name) {
            return { tag: name, expected: Fixture.fixture.choices[name] }
        })
    }

    function test_choice_lists(row) {
        compare(JSON.stringify(catalog[row.tag]), JSON.stringify(row.expected))
    }

    function test_value_type_choices() {
        compare(JSON.stringify(catalog.definition("constant").parameters[0].options),
                '[{"text":"Число","value":"number"},{"text":"Текст","value":"string"}]')
    }

    function verifyBaseGroups(groups) {
        var expected = Fixture.fixture.groups
        for (var g = 0; g < expected.length; ++g) {
            compare(groups[g].id, expected[g].id)
            compare(groups[g].title, expected[g].title)
            compare(groups[g].blocks.map(function (b) { return b.type }), expected[g].types, expected[g].id)
        }
    }

    function test_service_blocks_are_in_no_group() {
        compare(catalog.controlServiceBlocks.map(function (b) { return b.type }), Fixture.fixture.serviceTypes)
        var found = catalog.definition("controlReturn")
        verify(found === catalog.controlServiceBlocks[2])
        for (var g = 0; g < catalog.groups.length; ++g) {
            for (var k = 0; k < catalog.groups[g].blocks.length; ++k)
                verify(Fixture.fixture.serviceTypes.indexOf(catalog.groups[g].blocks[k].type) < 0)
        }
    }

    function megablock(id, scope, name) {
        return { kind: "kvrd-diagnostic-block", schemaVersion: 1, id: id, name: name, scope: scope,
                 model: { blocks: [] }, inputs: [{ key: "in", title: "Вход", type: "signal" }],
                 outputs: [{ key: "out", title: "Выход", type: "number" }] }
    }

    function test_groups_data() {
        return [
            { tag: "empty libraries", project: [], global: [], extra: [] },
            { tag: "one project megablock", project: [megablock("p1", "project", "П")], global: [],
              extra: [["projectComposite", "Мегаблоки проекта", ["composite:project:p1"]]] },
            { tag: "one global megablock", project: [], global: [megablock("g1", "global", "Г")],
              extra: [["globalComposite", "Общие мегаблоки", ["composite:global:g1"]]] },
            { tag: "both", project: [megablock("p1", "project", "П"), megablock("p2", "project", "Q")],
              global: [megablock("g1", "global", "Г")],
              extra: [["projectComposite", "Мегаблоки проекта", ["composite:project:p1", "composite:project:p2"]],
                      ["globalComposite", "Общие мегаблоки", ["composite:global:g1"]]] }
        ]
    }

    function test_groups(row) {
        var subject = catalogMaker.createObject(testCase)
        compare(subject.groups.length, 10)
        subject.projectBlocks = row.project
        subject.globalBlocks = row.global
        var groups = subject.groups
        compare(groups.length, 10 + row.extra.length)
        verifyBaseGroups(groups)
        for (var e = 0; e < row.extra.length; ++e) {
            var section = groups[10 + e]
            compare(Object.keys(section), ["id", "title", "blocks"])
            compare(section.id, row.extra[e][0])
            compare(section.title, row.extra[e][1])
            compare(section.blocks.map(function (b) { return b.type }), row.extra[e][2])
            verify(subject.definition(row.extra[e][2][0]) === section.blocks[0])
        }
        subject.projectBlocks = []
        subject.globalBlocks = []
        compare(subject.groups.length, 10)
        subject.destroy()
    }

    // Service blocks, then groups in order, then blocks in order: the first
    // definition of a type wins.
    function test_definition_search_order() {
        var subject = catalogMaker.createObject(testCase)
        subject.projectBlocks = [megablock("same", "shared", "Проектный")]
        subject.globalBlocks = [megablock("same", "shared", "Общий")]
        compare(subject.definition("composite:shared:same").title, "Проектный")
        verify(subject.definition("rms") === subject.groups[2].blocks[0])
        verify(subject.definition("controlValue") === subject.controlServiceBlocks[0])
        compare(subject.definition("unknown"), null)
        compare(subject.definition(undefined), null)
        compare(subject.definition(""), null)
        subject.destroy()
    }

    function test_default_parameters_data() {
        var rows = definitionRows()
        rows.push({ tag: "unknown type", expected: { type: "noSuchBlock", parameters: [] } })
        return rows
    }

    function test_default_parameters(row) {
        var expected = {}
        row.expected.parameters.forEach(function (p) { expected[p.key] = p.defaultValue })
        compare(JSON.stringify(catalog.defaultParameters(row.expected.type)), JSON.stringify(expected))
    }

    function test_default_parameters_examples() {
        var bandPass = catalog.defaultParameters("filterBandPass")
        compare(JSON.stringify(bandPass), '{"kind":"butterworth","frequency":502.5,"order":4,"width":995,'
                + '"rbjBandMode":"bandpass1","ripple":1,"stop":10,"slope":1}')
        verify(!("q" in bandPass))
        var lowPass = catalog.defaultParameters("filterLowPass")
        compare(lowPass.frequency, 50)
        compare(lowPass.q, 1)
        verify(!("width" in lowPass) && !("rbjBandMode" in lowPass))
        compare(catalog.defaultParameters("envelopeSpectrum").view, "db")
        compare(catalog.defaultParameters("autoSpectrum").view, "unit")
        compare(catalog.defaultParameters("phaseSpectrum").view, "deg")
        compare(catalog.defaultParameters("phaseSpectrum").range, "positive")
        compare(JSON.stringify(catalog.defaultParameters("constant")), '{"valueType":"number","value":100,"textValue":""}')
        compare(JSON.stringify(catalog.defaultParameters("add")), "{}")
        // Each call gives a new object.
        verify(catalog.defaultParameters("rms") !== catalog.defaultParameters("rms"))
    }

    function test_composite_definition_data() {
        return [
            { tag: "full entry", entry: megablock("m1", "project", "Мой блок"),
              type: "composite:project:m1", title: "Мой блок", outputType: "number", inputs: 1, outputs: 1 },
            { tag: "no scope", entry: { id: "m2", name: "X", outputs: [] },
              type: "composite:global:m2", title: "X", outputType: "", inputs: 0, outputs: 0 },
            { tag: "empty scope", entry: { id: "m2", scope: "", name: "X" },
              type: "composite:global:m2", title: "X", outputType: "", inputs: 0, outputs: 0 },
            { tag: "no name", entry: { id: "m3", scope: "global" },
              type: "composite:global:m3", title: "Мегаблок", outputType: "", inputs: 0, outputs: 0 },
            { tag: "no id", entry: { scope: "project", name: 7 },
              type: "composite:project:", title: "7", outputType: "", inputs: 0, outputs: 0 },
            { tag: "two outputs", entry: { id: "m4", name: "Y", outputs: [{ key: "a", type: "number" },
                                                                         { key: "b", type: "boolean" }] },
              type: "composite:global:m4", title: "Y", outputType: "", inputs: 0, outputs: 2 },
            { tag: "one output without type", entry: { id: "m5", name: "Z", outputs: [{ key: "a" }] },
              type: "composite:global:m5", title: "Z", outputType: "", inputs: 0, outputs: 1 }
        ]
    }

    function test_composite_definition(row) {
        var definition = catalog.compositeDefinition(row.entry)
        compare(Object.keys(definition), ["type", "title", "outputType", "inputs", "parameters", "outputs",
                                          "composite"])
        compare(definition.type, row.type)
        compare(definition.title, row.title)
        compare(definition.outputType, row.outputType)
        compare(definition.inputs.length, row.inputs)
        compare(definition.outputs.length, row.outputs)
        compare(definition.parameters, [])
        verify(definition.composite === row.entry)
        var list = catalog.compositeDefinitions([row.entry, row.entry])
        compare(list.length, 2)
        compare(list[1].type, row.type)
    }
}
