import QtQuick
import QtTest
import Kvrd.Vovezero
import "data/diagnostic_schemes.js" as Schemes

// Script generation of the script generator library: the exact text of a
// small scheme, the rules of its pieces, control expressions evaluated for
// their iteration counts, refusals, and texts that must stay data.
TestCase {
    id: testCase
    name: "DiagnosticGeneration"

    Component {
        id: modelMaker
        ListModel {
            dynamicRoles: true
        }
    }

    function init() {
        failOnWarning(/.*/)
    }

    function rmsScheme() {
        return [Schemes.input("in", 0, 1e-06, { title: "Вход" }), Schemes.level("r", "rms", "in", { time: 1, average: 3 }),
                Schemes.output("o", "A", "r", { title: "Вывод" })]
    }

    function generated(blocks, comment) {
        return DiagnosticScriptGenerator.generate("Схема", blocks, { zoom: 1.5 }, comment === undefined ? "" : comment)
    }

    function lines(script) {
        return script.split("\n")
    }

    // The model between the markers, read back.
    function embeddedModel(script) {
        var start = script.indexOf("/* KVRD_BUILDER_MODEL\n")
        var end = script.indexOf("\nKVRD_BUILDER_MODEL_END */")
        verify(start >= 0 && end > start)
        verify(script.indexOf("*/") === end + "\nKVRD_BUILDER_MODEL_END ".length, "the comment ends early")
        return JSON.parse(script.substring(start + "/* KVRD_BUILDER_MODEL\n".length, end))
    }

    function failure(call) {
        try {
            call()
        } catch (error) {
            return error.message
        }
        return null
    }

    function test_one_input_scheme_text() {
        var blocks = rmsScheme()
        var model = DiagnosticScriptGenerator.buildModel("Схема", blocks, { zoom: 1.5 }, "")
        var expected = ['"use strict";', "", "/* KVRD_BUILDER_MODEL"].concat(
                    JSON.stringify(model, null, 2).split("\n"),
                    ["KVRD_BUILDER_MODEL_END */", "", "// Создано визуальным конструктором KVRd Vovezero.",
                     "// Связи блоков проверены до генерации скрипта.", "",
                     "let builderSignals = kvr.options.record.signalsModel;",
                     "if (builderSignals == undefined)",
                     '    throw new Error("В записи отсутствует модель сигналов");',
                     "",
                     "if (builderSignals.length <= 0)",
                     '    throw new Error("В записи отсутствует выбранный входной сигнал");',
                     "let signal_info_0 = builderSignals[0];",
                     "let block_0 = kvr.analog_inputs[signal_info_0.portNumber];",
                     "if (block_0 == undefined)",
                     '    throw new Error("Аналоговый вход для выбранного сигнала не найден");',
                     "block_0.reference = 0.000001;",
                     "",
                     "let block_1 = kvr.add_value_rms(block_0);",
                     "block_1.time = 1;",
                     "block_1.avg_cnt = 3;",
                     "",
                     "kvr.diagnostic.interval = kvr.acq_time;",
                     "",
                     "function diagnose() {",
                     "",
                     "    let diagnosticResults = {",
                     '        "Метка точки": currentPointName()',
                     "    };",
                     '    diagnosticResults["A"] = {',
                     "        value: block_1.value,",
                     '        comment: ""',
                     "    };",
                     "    kvr.results = diagnosticResults;",
                     "    kvr.diagnostic.stop();",
                     "}",
                     "",
                     "function currentPointName() {",
                     "    let point = kvr.options.point;",
                     "    if (point != undefined && point.label != undefined && String(point.label).length > 0)",
                     "        return String(point.label);",
                     "    if (point != undefined && point.name != undefined && String(point.name).length > 0)",
                     "        return String(point.name);",
                     '    return "Точка не передана";',
                     "}",
                     ""])
        var actual = lines(generated(blocks))
        for (var i = 0; i < Math.max(actual.length, expected.length); ++i)
            compare(actual[i], expected[i], "line " + (i + 1))
    }

    function test_filter_and_transform_lines_data() {
        return [
            { tag: "butterworth band-pass",
              block: Schemes.filter("f", "filterBandPass", "in", { frequency: 502.5, order: 4, width: 995, q: 7 }),
              expected: ["let block_1 = kvr.add_filter_iir(block_0);", "block_1.kind = kvr.filter_iir.butterworth;",
                         "block_1.type = kvr.filter_iir.bandpass;", "block_1.order = 4;", "block_1.frequency = 502.5;",
                         "block_1.width = 995;", ""] },
            { tag: "rbj band-pass mode", block: Schemes.filter("f", "filterBandPass", "in",
                                                               { kind: "rbj", rbjBandMode: "bandpass2" }),
              expected: ["let block_1 = kvr.add_filter_iir(block_0);", "block_1.kind = kvr.filter_iir.rbj;",
                         "block_1.type = kvr.filter_iir.bandpass2;", "block_1.order = 4;",
                         "block_1.frequency = 502.5;", "block_1.width = 995;", ""] },
            { tag: "rbj band-pass without a mode", block: Schemes.filter("f", "filterBandPass", "in", { kind: "rbj" }),
              expected: ["let block_1 = kvr.add_filter_iir(block_0);", "block_1.kind = kvr.filter_iir.rbj;",
                         "block_1.type = kvr.filter_iir.bandpass1;", "block_1.order = 4;",
                         "block_1.frequency = 502.5;", "block_1.width = 995;", ""] },
            { tag: "rbj low-pass q", block: Schemes.filter("f", "filterLowPass", "in", { kind: "rbj", q: 0.7 }),
              expected: ["let block_1 = kvr.add_filter_iir(block_0);", "block_1.kind = kvr.filter_iir.rbj;",
                         "block_1.type = kvr.filter_iir.lowpass;", "block_1.order = 4;", "block_1.frequency = 50;",
                         "block_1.q = 0.7;", ""] },
            { tag: "elliptic high-pass", block: Schemes.filter("f", "filterHighPass", "in",
                                                               { kind: "elliptic", ripple: 1, stop: 3, slope: -2 }),
              expected: ["let block_1 = kvr.add_filter_iir(block_0);", "block_1.kind = kvr.filter_iir.elliptic;",
                         "block_1.type = kvr.filter_iir.highpass;", "block_1.order = 4;", "block_1.frequency = 50;",
                         "block_1.ripple = 1;", "block_1.slope = -2;", ""] },
            { tag: "chebyshev2 band-stop", block: Schemes.filter("f", "filterBandStop", "in",
                                                                 { kind: "chebyshev2", stop: 40, ripple: 1 }),
              expected: ["let block_1 = kvr.add_filter_iir(block_0);", "block_1.kind = kvr.filter_iir.chebyshev2;",
                         "block_1.type = kvr.filter_iir.bandstop;", "block_1.order = 4;", "block_1.frequency = 502.5;",
                         "block_1.width = 10;", "block_1.stop = 40;", ""] },
            { tag: "integrator", block: Schemes.block("f", "integrate", { order: 2, scale: 1000 }, { source: "in" }),
              expected: ["let block_1 = kvr.add_intg(block_0);", "block_1.taps = 2;", "block_1.scale = 1000;", ""] },
            { tag: "differentiator", block: Schemes.block("f", "differentiate", { order: "x" }, { source: "in" }),
              expected: ["let block_1 = kvr.add_diff(block_0);", "block_1.taps = 0;", "block_1.scale = 0;", ""] },
            { tag: "frequency level", block: Schemes.level("f", "frequency", "in", { level: 0.05, time: 2, average: 1 }),
              expected: ["let block_1 = kvr.add_value_freq(block_0);", "block_1.time = 2;", "block_1.avg_cnt = 1;",
                         "block_1.dc = 0.05;", ""] },
            { tag: "kurtosis", block: Schemes.level("f", "kurtosis", "in"),
              expected: ["let block_1 = kvr.add_value_kurt(block_0);", "block_1.time = 1;", "block_1.avg_cnt = 3;", ""] }
        ]
    }

    // The lines of the block after the input's, up to the empty line.
    function test_filter_and_transform_lines(row) {
        var script = generated([Schemes.input("in", 0), row.block, Schemes.output("o", "A", "in")])
        var all = lines(script)
        var start = all.indexOf(row.expected[0])
        verify(start > 0, script)
        compare(all.slice(start, start + row.expected.length), row.expected)
    }

    function test_spectrum_lines() {
        var blocks = [Schemes.input("in", 0), Schemes.filter("f", "filterLowPass", "in"),
                      Schemes.spectrum("a", "autoSpectrum", "f", { view: "db", window: "hann", overlap: 0.5 },
                                       { title: "Спектр" }),
                      Schemes.spectrum("p", "phaseSpectrum", { source: "in", referenceSource: "f" },
                                       { view: "rad", range: "zero_based" }, { title: "Фаза" }),
                      Schemes.output("o", "A", "in")]
        var all = lines(generated(blocks))
        var start = all.indexOf("let block_2 = kvr.create_ausp({")
        compare(all.slice(start, start + 36), [
                    "let block_2 = kvr.create_ausp({", "    src: block_1,", "    frequency: 1000,", "    resolution: 1,",
                    "    average: 4,", "    overlap: 0.5,", "    window: kvr.spec.hann,", "    view: kvr.spec.db", "});",
                    'let plot_2 = kvr.plots.add("Спектр");', 'plot_2.x_title = "Частота, Гц";',
                    'plot_2.axis_at(0).title = "Уровень, дБ";', "",
                    "let block_3 = kvr.create_pfc({", "    src0: block_0,", "    src1: block_1,", "    frequency: 1000,",
                    "    resolution: 1,", "    average: 4,", "    overlap: 0,", "    window: kvr.spec.rectangular,",
                    "    view: kvr.phase.rad,", "    range: kvr.phase.zero_based,", "    is_single: false", "});",
                    'let plot_3 = kvr.plots.add("Фаза");', 'plot_3.x_title = "Частота, Гц";',
                    'plot_3.axis_at(0).title = "Фаза, рад";', "", "kvr.diagnostic.interval = kvr.acq_time;", "",
                    "function diagnose() {", "    plot_2.add({", "        color: 0x1E90FF,",
                    '        name: "Спектр" + " / " + currentPointName(),', "        x: block_2.resolution,"])
        start = all.indexOf("    plot_2.add({")
        compare(all.slice(start, start + 16), [
                    "    plot_2.add({", "        color: 0x1E90FF,", '        name: "Спектр" + " / " + currentPointName(),',
                    "        x: block_2.resolution,", "        y: block_2.data,",
                    '        vovezeroSpectrum: {unit: "db", reference: block_1.reference},',
                    '        tags: ["auto_spectrum"]', "    });", "    plot_3.add({", "        color: 0x00A65A,",
                    '        name: "Фаза" + " / " + currentPointName(),', "        x: block_3.resolution,",
                    "        y: block_3.data,", '        vovezeroSpectrum: {unit: "phase"},',
                    '        tags: ["phase_spectrum"]', "    });"])
    }

    function test_axis_titles_data() {
        return [
            { tag: "amplitude unit", type: "autoSpectrum", view: "unit", axis: "Амплитуда", tag2: "auto_spectrum" },
            { tag: "amplitude rms", type: "autoSpectrum", view: "rms", axis: "Амплитуда", tag2: "auto_spectrum" },
            { tag: "envelope db", type: "envelopeSpectrum", view: "db", axis: "Уровень, дБ", tag2: "envelope_spectrum" },
            { tag: "phase degrees", type: "phaseSpectrum", view: "deg", axis: "Фаза, град", tag2: "phase_spectrum" }
        ]
    }

    function test_axis_titles(row) {
        var inputs = row.type === "phaseSpectrum" ? { source: "in", referenceSource: "in" } : "in"
        var script = generated([Schemes.input("in", 0), Schemes.spectrum("s", row.type, inputs, { view: row.view }),
                                Schemes.output("o", "A", "in")])
        verify(script.indexOf('plot_1.axis_at(0).title = "' + row.axis + '";') > 0)
        verify(script.indexOf('        tags: ["' + row.tag2 + '"]') > 0)
        verify(script.indexOf("let block_1 = " + DiagnosticScriptGenerator.spectrumFactory(row.type) + "({") > 0)
    }

    // Seven spectra: six colours in order, the seventh the first again; two
    // spectra titled X plot as X and X 2.
    function test_colours_and_plot_names() {
        var blocks = [Schemes.input("in", 0)]
        var titles = ["X", "Y", "X", "Z", "W", "V", "U"]
        for (var i = 0; i < titles.length; ++i)
            blocks.push(Schemes.spectrum("s" + i, "autoSpectrum", "in", {}, { title: titles[i] }))
        blocks.push(Schemes.output("o", "A", "in"))
        var all = lines(generated(blocks))
        var colours = all.filter(function (line) { return line.indexOf("        color: ") === 0 })
        compare(colours, ["0x1E90FF", "0x00A65A", "0x8A2BE2", "0xE67E22", "0xC0392B", "0x008B8B", "0x1E90FF"]
                .map(function (c) { return "        color: " + c + "," }))
        var plots = all.filter(function (line) { return line.indexOf("kvr.plots.add(") > 0 })
        compare(plots.map(function (line) { return line.replace(/^let plot_\d+ = kvr.plots.add\((.*)\);$/, "$1") }),
                ['"X"', '"Y"', '"X 2"', '"Z"', '"W"', '"V"', '"U"'])
    }

    function test_comment_line_data() {
        return [
            { tag: "two lines", comment: "первая\r\nвторая", line: "// Комментарий: первая вторая" },
            { tag: "runs of breaks", comment: "a\n\n\rb\nc", line: "// Комментарий: a b c" },
            { tag: "trimmed", comment: "  текст \n", line: "// Комментарий: текст" },
            { tag: "line and paragraph separators", comment: "a\u2028b\u2029\u2028c\n\u2029d",
              line: "// Комментарий: a b c d" },
            { tag: "empty", comment: "", line: null },
            { tag: "blank", comment: " \n\t ", line: null },
            { tag: "missing", comment: undefined, line: null }
        ]
    }

    function test_comment_line(row) {
        var script = DiagnosticScriptGenerator.generate("Схема", rmsScheme(), {}, row.comment)
        var all = lines(script)
        var madeBy = all.indexOf("// Создано визуальным конструктором KVRd Vovezero.")
        verify(madeBy > 0)
        compare(all[madeBy + 1], row.line === null ? "// Связи блоков проверены до генерации скрипта." : row.line)
        if (row.line !== null)
            compare(all[madeBy + 2], "// Связи блоков проверены до генерации скрипта.")
        compare(embeddedModel(script).comment, row.comment === undefined ? "" : row.comment)
    }

    function test_number_text_data() {
        return [
            { tag: "fraction", value: 502.5, expected: "502.5" },
            { tag: "micro", value: 1e-06, expected: "0.000001" },
            { tag: "exponent", value: 1e-07, expected: "1e-7" },
            { tag: "large", value: 1e9, expected: "1000000000" },
            { tag: "larger", value: 1e21, expected: "1e+21" },
            { tag: "negative", value: -2.25, expected: "-2.25" },
            { tag: "negative zero", value: -0, expected: "0" },
            { tag: "numeric text", value: " 12 ", expected: "12" },
            { tag: "empty text", value: "", expected: "0" },
            { tag: "text", value: "abc", expected: "0" },
            { tag: "code", value: "1;alert(1)", expected: "0" },
            { tag: "missing", value: undefined, expected: "0" },
            { tag: "infinite", value: Infinity, expected: "0" },
            { tag: "not a number", value: NaN, expected: "0" },
            { tag: "logical", value: true, expected: "1" }
        ]
    }

    function test_number_text(row) {
        compare(DiagnosticScriptGenerator.numberText(row.value), row.expected)
    }

    function test_string_text_data() {
        return [
            { tag: "plain", value: "Уровень", expected: '"Уровень"' },
            { tag: "quote and backslash", value: 'a"b\\c', expected: '"a\\"b\\\\c"' },
            { tag: "line feed", value: "a\nb", expected: '"a\\nb"' },
            { tag: "line separator", value: "a\u2028b", expected: '"a\\u2028b"' },
            { tag: "paragraph separator", value: "a\u2029b", expected: '"a\\u2029b"' },
            { tag: "comment end", value: "*/", expected: '"*/"' },
            { tag: "missing", value: undefined, expected: '""' },
            { tag: "number", value: 5, expected: '"5"' }
        ]
    }

    function test_string_text(row) {
        compare(DiagnosticScriptGenerator.stringText(row.value), row.expected)
        compare(new Function("return " + row.expected)(), row.value === undefined ? "" : String(row.value))
    }

    function test_result_name_escaped() {
        var blocks = rmsScheme()
        blocks[2].parameters.name = 'Уровень\u2028"A"'
        blocks[2].comment = "комментарий \\ вывода"
        var all = lines(generated(blocks))
        verify(all.indexOf('    diagnosticResults["Уровень\\u2028\\"A\\""] = {') > 0)
        verify(all.indexOf('        comment: "комментарий \\\\ вывода"') > 0)
    }

    // Value expressions of every kind, as diagnose() holds them.
    function test_value_expressions_data() {
        var table = { a: "A", b: "B", c: "C", "arr": "S.data" }
        return [
            { tag: "add", block: Schemes.binary("x", "add", "a", "b"), expected: "(A + B)" },
            { tag: "subtract", block: Schemes.binary("x", "subtract", "a", "b"), expected: "(A - B)" },
            { tag: "multiply", block: Schemes.binary("x", "multiply", "a", "b"), expected: "(A * B)" },
            { tag: "divide", block: Schemes.binary("x", "divide", "a", "b"), expected: "(A / B)" },
            { tag: "greater", block: Schemes.binary("x", "greaterThan", "a", "b"), expected: "(A > B)" },
            { tag: "less", block: Schemes.binary("x", "lessThan", "a", "b"), expected: "(A < B)" },
            { tag: "equal", block: Schemes.binary("x", "equal", "a", "b"), expected: "(A === B)" },
            { tag: "not equal", block: Schemes.binary("x", "notEqual", "a", "b"), expected: "(A !== B)" },
            { tag: "and", block: Schemes.binary("x", "logicalAnd", "a", "b"), expected: "(Boolean(A) && Boolean(B))" },
            { tag: "or", block: Schemes.binary("x", "logicalOr", "a", "b"), expected: "(Boolean(A) || Boolean(B))" },
            { tag: "not", block: Schemes.block("x", "logicalNot", {}, { value: "a" }), expected: "(!Boolean(A))" },
            { tag: "unconnected", block: Schemes.binary("x", "add", "a", ""), expected: "(A + undefined)" },
            { tag: "number constant", block: Schemes.constant("x", 2.5), expected: "2.5" },
            { tag: "non-numeric constant", block: Schemes.constant("x", "abc"), expected: "0" },
            { tag: "text constant", block: Schemes.textConstant("x", 'a"b'), expected: '"a\\"b"' },
            { tag: "text constant missing", block: Schemes.block("x", "constant", { valueType: "string" }),
              expected: '""' },
            { tag: "number select",
              block: Schemes.block("x", "selectValue", { valueType: "number", textFalse: "t" }, { condition: "c" }),
              expected: "(Boolean(C) ? undefined : undefined)" },
            { tag: "text select with texts",
              block: Schemes.block("x", "selectValue", { valueType: "string", textTrue: "да", textFalse: "нет" },
                                   { condition: "c", whenTrue: "a" }), expected: '(Boolean(C) ? A : "нет")' },
            { tag: "text select with empty false text",
              block: Schemes.block("x", "selectValue", { valueType: "string", textTrue: "да", textFalse: "" },
                                   { condition: "c" }), expected: '(Boolean(C) ? "да" : "")' },
            { tag: "array element", block: Schemes.block("x", "arrayElement", {}, { array: "arr", index: "a" }),
              expected: "((S.data)[Math.trunc(A)])" },
            { tag: "other", block: Schemes.block("x", "analogInput"), expected: "undefined" }
        ].map(function (row) {
            row.table = table
            return row
        })
    }

    function test_value_expressions(row) {
        compare(DiagnosticScriptGenerator.expressionFor(row.block, row.table), row.expected)
    }

    function test_output_aliases_data() {
        return [
            { tag: "one keyed output", ports: [{ key: "out", title: "O", type: "signal" }],
              expected: { f: "block_1", "f::out": "block_1" } },
            { tag: "one bare output", ports: [], expected: { f: "block_1" } },
            { tag: "two outputs", ports: [{ key: "a", title: "A", type: "signal" }, { key: "b", title: "B", type: "signal" }],
              expected: { f: "block_1" } }
        ]
    }

    function test_output_aliases(row) {
        var table = { f: "block_1" }
        DiagnosticScriptGenerator.registerOutputAliases(Schemes.block("f", "filterLowPass", {}, {},
                                                                      { outputPorts: row.ports }), table)
        compare(JSON.stringify(table), JSON.stringify(row.expected))
    }

    // Control expressions evaluated as script: counts of iterations through a
    // body that adds one per iteration, and the sum of iteration numbers.
    function countBody() {
        return [Schemes.block("v", "controlValue"), Schemes.block("i", "controlIndex"), Schemes.constant("k", 1),
                Schemes.binary("s", "add", "v", "k"), Schemes.block("r", "controlReturn", {}, { value: "s" })]
    }

    function test_control_evaluation_data() {
        return [
            { tag: "for up", block: Schemes.forLoop("c", "init", 0, 10, 2, 1000, countBody()), initial: 0, expected: 6 },
            { tag: "for up capped", block: Schemes.forLoop("c", "init", 0, 10, 2, 3, countBody()), initial: 0,
              expected: 3 },
            { tag: "for down", block: Schemes.forLoop("c", "init", 0, -5, -1, 1000, countBody()), initial: 0,
              expected: 6 },
            { tag: "for down by three", block: Schemes.forLoop("c", "init", 10, 0, -3, 1000, countBody()), initial: 100,
              expected: 104 },
            { tag: "for never", block: Schemes.forLoop("c", "init", 5, 0, 1, 1000, countBody()), initial: 7,
              expected: 7 },
            { tag: "for index sum", block: Schemes.forLoop("c", "init", 1, 4, 1, 1000, Schemes.sumBody()), initial: 0,
              expected: 10 },
            { tag: "while to its limit", block: Schemes.whileLoop("c", "init", 100, Schemes.growBody(1, 10)),
              initial: 0, expected: 10 },
            { tag: "while capped", block: Schemes.whileLoop("c", "init", 3, Schemes.growBody(1, 10)), initial: 0,
              expected: 3 },
            { tag: "while continue false at once", block: Schemes.whileLoop("c", "init", 100, Schemes.growBody(1, 10)),
              initial: 20, expected: 21 },
            { tag: "if true", block: Schemes.ifElse("c", "cond", "init", Schemes.scaledBranch(2), Schemes.scaledBranch(3)),
              initial: 5, condition: true, expected: 10 },
            { tag: "if false", block: Schemes.ifElse("c", "cond", "init", Schemes.scaledBranch(2),
                                                     Schemes.scaledBranch(3)), initial: 5, condition: false,
              expected: 15 }
        ]
    }

    function test_control_evaluation(row) {
        var table = { init: String(row.initial), cond: String(row.condition === true) }
        var expression = DiagnosticScriptGenerator.expressionFor(row.block, table)
        compare(DiagnosticScriptGenerator.controlExpression(row.block, table), expression)
        compare(new Function('"use strict"; return ' + expression)(), row.expected)
    }

    function test_nested_result_data() {
        return [
            { tag: "return", blocks: Schemes.scaledBranch(2), value: "(V * 2)", condition: "false" },
            { tag: "while return", blocks: Schemes.growBody(1, 10), value: "(V + 1)", condition: "((V + 1) < 10)" },
            { tag: "index", blocks: Schemes.sumBody(), value: "(V + I)", condition: "false" },
            { tag: "no result", blocks: [Schemes.block("v", "controlValue")], value: "undefined", condition: "false" }
        ]
    }

    function test_nested_result(row) {
        var result = DiagnosticScriptGenerator.nestedControlResult(Schemes.nested(row.blocks), "V", "I")
        compare(result.value, row.value)
        compare(result.condition, row.condition)
    }

    function test_generation_refusals_data() {
        var cyclicBody = Schemes.sumBody()
        cyclicBody[2].inputs.right = "s"
        var cycle = "Схема содержит циклическую связь: вход блока через цепочку связей получает его же выход."
        return [
            { tag: "megablock errors", blocks: [Schemes.input("in", 0),
                                                Schemes.block("m", "composite:global:x", {}, {}, { title: "Пустой" }),
                                                Schemes.block("n", "composite:global:y", {}, {}, { title: "Другой" })],
              message: "Мегаблок «Пустой» не содержит внутренней схемы.\nМегаблок «Другой» не содержит внутренней схемы." },
            { tag: "cycle", blocks: [Schemes.binary("a", "add", "b", "b"), Schemes.binary("b", "add", "a", "a")],
              message: cycle },
            { tag: "nested cycle", blocks: [Schemes.constant("k", 1), Schemes.forLoop("c", "k", 0, 3, 1, 10, cyclicBody),
                                            Schemes.output("o", "A", "c")], message: cycle }
        ]
    }

    function test_generation_refusals(row) {
        compare(failure(function () { generated(row.blocks) }), row.message)
    }

    // Enumerator fields go into the script as code: only the catalogue's
    // values pass, anything else fails naming the block.
    function test_enumerators_refused_data() {
        var code = "db; globalThis.injected = true; //"
        return [
            { tag: "filter family", block: Schemes.filter("f", "filterLowPass", "in", { kind: code }, { title: "Ф" }),
              field: "Семейство" },
            { tag: "rbj band mode", block: Schemes.filter("f", "filterBandPass", "in",
                                                          { kind: "rbj", rbjBandMode: code }, { title: "Ф" }),
              field: "Вариант RBJ" },
            { tag: "window", block: Schemes.spectrum("f", "autoSpectrum", "in", { window: code }, { title: "Ф" }),
              field: "Окно" },
            { tag: "amplitude view", block: Schemes.spectrum("f", "envelopeSpectrum", "in", { view: code },
                                                             { title: "Ф" }), field: "Вид" },
            { tag: "phase view of an amplitude spectrum", block: Schemes.spectrum("f", "autoSpectrum", "in",
                                                                                  { view: "deg" }, { title: "Ф" }),
              field: "Вид" },
            { tag: "phase view", block: Schemes.spectrum("f", "phaseSpectrum", { source: "in", referenceSource: "in" },
                                                         { view: code }, { title: "Ф" }), field: "Вид" },
            { tag: "phase range", block: Schemes.spectrum("f", "phaseSpectrum", { source: "in", referenceSource: "in" },
                                                          { range: code }, { title: "Ф" }), field: "Диапазон" },
            { tag: "inherited name", block: Schemes.spectrum("f", "autoSpectrum", "in", { window: "constructor" },
                                                             { title: "Ф" }), field: "Окно" }
        ]
    }

    function test_enumerators_refused(row) {
        compare(failure(function () {
            generated([Schemes.input("in", 0), row.block, Schemes.output("o", "A", "in")])
        }), "Блок 2 «Ф»: значение поля «" + row.field + "» не входит в список допустимых.")
    }

    // Texts of the scheme that reach the comments of the script stay inside
    // them: the script compiles without running anything, and the model reads
    // back as it was.
    function test_texts_stay_data() {
        var code = "globalThis.injected = true;"
        return [
            { tag: "comment end in a title", where: "title", value: "*/ " + code + " /*" },
            { tag: "comment end in a name", where: "name", value: "A */ " + code + " /*" },
            { tag: "comment end in a comment", where: "comment", value: "*/ " + code },
            { tag: "end marker in a comment", where: "comment", value: "KVRD_BUILDER_MODEL_END */ " + code },
            { tag: "line separator in a comment", where: "comment", value: "x\u2028" + code },
            { tag: "paragraph separator in a comment", where: "comment", value: "x\u2029" + code },
            { tag: "line separator in a name", where: "name", value: "A\u2028B" },
            { tag: "paragraph separator in a title", where: "title", value: "A\u2029B" }
        ]
    }

    function test_texts_stay(row) {
        var blocks = [Schemes.input("in", 0), Schemes.spectrum("s", "autoSpectrum", "in"),
                      Schemes.level("r", "rms", "in"), Schemes.output("o", "A", "r")]
        var comment = ""
        if (row.where === "title")
            blocks[1].title = row.value
        else if (row.where === "name")
            blocks[3].parameters.name = row.value
        else
            comment = row.value
        var script = generated(blocks, comment)
        var model = embeddedModel(script)
        compare(JSON.stringify(model), JSON.stringify(DiagnosticScriptGenerator.buildModel("Схема", blocks,
                                                                                           { zoom: 1.5 }, comment)))
        // Compiled, not run: a syntax error would throw here.
        verify(typeof new Function(script) === "function")
    }

    // A megablock scheme embeds the megablock, and the body computes its
    // inner blocks.
    function test_megablock_scheme() {
        var inner = [Schemes.input("in", 0), Schemes.level("lvl", "peakToPeak", "in"), Schemes.output("out", "A", "lvl")]
        var made = DiagnosticScriptGenerator.createCompositeDefinition("mega_x", "Размах", "", "project", inner)
        verify(made.valid)
        var blocks = [Schemes.input("F", 1), Schemes.placed("M", made.definition, { "in": "F" }),
                      Schemes.output("R", "Итог", "M")]
        var script = generated(blocks)
        var model = embeddedModel(script)
        compare(model.blocks.map(function (b) { return b.id }), ["F", "M", "R"])
        compare(model.blocks[1].composite.id, "mega_x")
        var all = lines(script)
        verify(all.indexOf("let block_1 = kvr.add_value_peak_to_peak(block_0);") > 0)
        verify(all.indexOf("        value: block_1.value,") > 0)
    }

    // JSON text of a value with the members of every object in sorted order.
    function canonical(value) {
        if (Array.isArray(value))
            return "[" + value.map(canonical).join(",") + "]"
        if (value !== null && typeof value === "object")
            return "{" + Object.keys(value).sort().map(function (key) {
                return JSON.stringify(key) + ":" + canonical(value[key])
            }).join(",") + "}"
        return JSON.stringify(value)
    }

    // The builder keeps its blocks in a list model with dynamic roles: the
    // same scheme in that form validates and generates alike.
    function test_list_model_form() {
        var inner = [Schemes.input("in", 0), Schemes.level("lvl", "peakToPeak", "in"), Schemes.output("out", "A", "lvl")]
        var made = DiagnosticScriptGenerator.createCompositeDefinition("mega_x", "Размах", "", "project", inner)
        var blocks = [Schemes.input("F", 1), Schemes.placed("M", made.definition, { "in": "F" }),
                      Schemes.forLoop("c", "M", 0, 3, 1, 10, Schemes.sumBody()),
                      Schemes.block("t", "selectValue", { valueType: "string", textTrue: "да", textFalse: "нет" },
                                    { condition: "g" }),
                      Schemes.constant("k", 1), Schemes.binary("g", "greaterThan", "c", "k"),
                      Schemes.outputs("o", [["value", "Итог", "c"], ["value2", "Текст", "t"]])]
        var model = modelMaker.createObject(testCase)
        for (var i = 0; i < blocks.length; ++i)
            model.append(blocks[i])
        compare(DiagnosticScriptGenerator.validate(model, 2).errors, [])
        compare(DiagnosticScriptGenerator.validate(blocks, 2).errors, [])
        // A dynamic-roles model hands maps back with their keys sorted: the
        // embedded models hold the same data, the bodies are the same text.
        var fromModel = generated(model)
        var fromList = generated(blocks)
        compare(canonical(embeddedModel(fromModel)), canonical(embeddedModel(fromList)))
        var body = "// Связи блоков проверены до генерации скрипта.\n"
        compare(fromModel.substring(fromModel.indexOf(body)), fromList.substring(fromList.indexOf(body)))
        model.destroy()
    }
}
