import QtQuick
import QtTest
import Kvrd.Vovezero
import "data/diagnostic_schemes.js" as Schemes

// Scheme validation of the script generator library: one row per rule and
// message, with the exact list of messages each scheme gives.
TestCase {
    id: testCase
    name: "DiagnosticValidation"

    readonly property string cycleText: "Схема содержит циклическую связь: вход блока через цепочку связей получает его же выход."
    readonly property string noInput: "Добавьте хотя бы один входной сигнал записи."
    readonly property string noComputed: "Добавьте хотя бы один вычисляемый блок."
    readonly property string noOutput: "Добавьте хотя бы один блок «Вывод результата»."

    function init() {
        failOnWarning(/.*/)
    }

    function input(parameters) {
        var block = Schemes.input("in", 0, 1e-06, { title: "Вход" })
        for (var key in parameters)
            block.parameters[key] = parameters[key]
        return block
    }

    function result(name, source) {
        return Schemes.output("o", name, source, { title: "Вывод" })
    }

    // Input, the block under test fed by it (titled "Б"), and a result of an
    // RMS of the input, so that only the block's own messages remain.
    function around(subject) {
        subject.title = "Б"
        return [input(), subject, Schemes.level("r", "rms", "in"), result("A", "r")]
    }

    function field(position, label) {
        return "Блок " + position + " «Б»: неверно заполнено поле «" + label + "»."
    }

    function schemeRows() {
        var textSelect = Schemes.block("s", "selectValue", { valueType: "string", textTrue: "да" }, { condition: "g" })
        var numberSelect = Schemes.block("s", "selectValue", { valueType: "number" }, { condition: "g" }, { title: "Б" })
        var comparison = [Schemes.constant("k", 1), Schemes.binary("g", "greaterThan", "r", "k")]
        return [
            { tag: "valid", blocks: [input(), Schemes.level("r", "rms", "in"), result("A", "r")], channels: 1, errors: [] },
            { tag: "empty scheme", blocks: [], errors: ["Добавьте входной сигнал и хотя бы один расчёт."] },
            { tag: "only an input", blocks: [input()], errors: [noComputed, noOutput] },
            { tag: "final three in order", blocks: [Schemes.output("o", "A", "", { title: "Вывод" })],
              errors: ["Блок 1 «Вывод»: не подключён вход «Значение».", noInput, noComputed] },
            { tag: "unknown type checked no further",
              blocks: [input(), Schemes.block("", "mystery", {}, { source: "ghost" }), Schemes.level("r", "rms", "in"),
                       result("A", "r")],
              errors: ["Блок 2: неизвестный тип «mystery»."] },
            { tag: "point label taken", blocks: [input(), Schemes.level("r", "rms", "in"), result("Метка точки", "r")],
              errors: ["Название результата «Метка точки» занято. Задайте каждому значению своё название."] },
            { tag: "every later duplicate, not the first",
              blocks: [input(), Schemes.level("r", "rms", "in"), result("A", "r"),
                       Schemes.outputs("p", [["value", "B", "r"], ["value2", "A", "r"]]), Schemes.output("q", "A", "r")],
              errors: ["Название результата «A» занято. Задайте каждому значению своё название.",
                       "Название результата «A» занято. Задайте каждому значению своё название."] },
            { tag: "blank result name", blocks: [input(), Schemes.level("r", "rms", "in"), result("  ", "r")],
              errors: ["Блок 3 «Вывод»: заполните название результата 1."] },
            { tag: "second result unnamed",
              blocks: [input(), Schemes.level("r", "rms", "in"),
                       Schemes.outputs("o", [["value", "A", "r"], ["value2", "", "r"]], { title: "Вывод" })],
              errors: ["Блок 3 «Вывод»: заполните название результата 2."] },
            { tag: "channel 2 without a record", blocks: [input({ signalIndex: 2 }), Schemes.level("r", "rms", "in"),
                                                          result("A", "r")], channels: 0, errors: [] },
            { tag: "channel 2 of 3", blocks: [input({ signalIndex: 2 }), Schemes.level("r", "rms", "in"),
                                              result("A", "r")], channels: 3, errors: [] },
            { tag: "channel 2 of 2", blocks: [input({ signalIndex: 2 }), Schemes.level("r", "rms", "in"),
                                              result("A", "r")], channels: 2,
              errors: ["Блок 1: выбранный канал отсутствует в текущей записи."] },
            { tag: "channel field", blocks: [input({ signalIndex: 1.5, reference: 0 }), Schemes.level("r", "rms", "in"),
                                             result("A", "r")], channels: 1,
              errors: ["Блок 1 «Вход»: неверно заполнено поле «Канал записи».",
                       "Блок 1 «Вход»: неверно заполнено поле «Опорный уровень».",
                       "Блок 1: выбранный канал отсутствует в текущей записи."] },
            { tag: "missing and textual numbers",
              blocks: [Schemes.block("in", "analogInput", { reference: "x" }, {}, { title: "Вход" }),
                       Schemes.level("r", "rms", "in"), result("A", "r")],
              errors: ["Блок 1 «Вход»: неверно заполнено поле «Канал записи».",
                       "Блок 1 «Вход»: неверно заполнено поле «Опорный уровень»."] },
            { tag: "empty text counts as 0", blocks: [input({ signalIndex: "" }), Schemes.level("r", "rms", "in"),
                                                      result("A", "r")], errors: [] },
            { tag: "rbj bandpass2", blocks: around(Schemes.filter("f", "filterBandPass", "in",
                                                                  { kind: "rbj", rbjBandMode: "bandpass2" })),
              errors: [] },
            { tag: "rbj other band mode", blocks: around(Schemes.filter("f", "filterBandPass", "in",
                                                                        { kind: "rbj", rbjBandMode: "bandpass3" })),
              errors: ["Блок 2: семейство не поддерживает этот тип фильтра."] },
            { tag: "unknown family", blocks: around(Schemes.filter("f", "filterLowPass", "in", { kind: "chebyshev3" })),
              errors: ["Блок 2: выбрано неизвестное семейство фильтра."] },
            { tag: "filter fields of a band", blocks: around(Schemes.filter("f", "filterBandStop", "in",
                                                                            { frequency: 0, order: 51, width: 0 })),
              errors: [field(2, "Центральная частота, Гц"), field(2, "Порядок"), field(2, "Ширина полосы, Гц")] },
            { tag: "filter fields of a low-pass", blocks: around(Schemes.filter("f", "filterLowPass", "in",
                                                                                { frequency: "", order: 2.5 })),
              errors: [field(2, "Граничная частота, Гц"), field(2, "Порядок")] },
            { tag: "chebyshev1 ripple", blocks: around(Schemes.filter("f", "filterHighPass", "in",
                                                                      { kind: "chebyshev1", ripple: 0 })),
              errors: [field(2, "Пульсации, дБ")] },
            { tag: "chebyshev2 stop", blocks: around(Schemes.filter("f", "filterHighPass", "in",
                                                                    { kind: "chebyshev2" })),
              errors: [field(2, "Подавление, дБ")] },
            { tag: "elliptic ripple and slope", blocks: around(Schemes.filter("f", "filterLowPass", "in",
                                                                              { kind: "elliptic", ripple: 1,
                                                                                slope: "крутая" })),
              errors: [field(2, "Крутизна")] },
            { tag: "rbj q of a low-pass", blocks: around(Schemes.filter("f", "filterLowPass", "in",
                                                                        { kind: "rbj", q: Infinity })),
              errors: [field(2, "Добротность Q")] },
            { tag: "rbj band-stop has no q", blocks: around(Schemes.filter("f", "filterBandStop", "in", { kind: "rbj" })),
              errors: [] },
            { tag: "transform fields", blocks: around(Schemes.block("d", "integrate", { order: 0, scale: "x" },
                                                                    { source: "in" })),
              errors: [field(2, "Порядок"), field(2, "Коэффициент результата")] },
            { tag: "level fields", blocks: around(Schemes.level("l", "frequency", "in",
                                                               { time: 0.0005, average: 0, level: "уровень" })),
              errors: [field(2, "Временное окно, с"), field(2, "Количество усреднений"), field(2, "Уровень")] },
            { tag: "spectrum fields and window",
              blocks: around(Schemes.spectrum("s", "autoSpectrum", "in", { frequency: 0, resolution: 0, average: 1.5,
                                                                            overlap: 1.5, window: "hanning",
                                                                            view: "нет такого" })),
              errors: [field(2, "Граничная частота, Гц"), field(2, "Разрешение, Гц"),
                       field(2, "Количество усреднений"), field(2, "Наложение"),
                       "Блок 2: выбрано неизвестное окно спектра."] },
            { tag: "phase view and range unchecked",
              blocks: around(Schemes.spectrum("s", "phaseSpectrum", { source: "in", referenceSource: "in" },
                                              { view: "x", range: "y" })), errors: [] },
            { tag: "number constant", blocks: around(Schemes.constant("c", "сто")), errors: [field(2, "Значение")] },
            { tag: "text constant", blocks: around(Schemes.textConstant("c", "сто")), errors: [] },
            { tag: "text select needs no branches",
              blocks: [input(), Schemes.level("r", "rms", "in")].concat(comparison, [textSelect, result("A", "s")]),
              errors: [] },
            { tag: "number select reports both",
              blocks: [input(), Schemes.level("r", "rms", "in")].concat(comparison, [numberSelect, result("A", "s")]),
              errors: ["Блок 5 «Б»: не подключён вход «Вход 2 (true)».",
                       "Блок 5 «Б»: не подключён вход «Вход 3 (false)»."] },
            { tag: "type mismatch", blocks: [input(), Schemes.spectrum("s", "autoSpectrum", "in"), result("A", "s")],
              errors: ["Блок 3 «Вывод»: вход «Значение» ожидает тип scalar, получен array."] },
            { tag: "missing source", blocks: [input(), Schemes.level("r", "rms", "ghost", {}, { title: "Б" }),
                                              result("A", "r")],
              errors: ["Блок 2 «Б»: вход «Вход» ссылается на отсутствующий выход блока."] },
            { tag: "identifiers", blocks: [input(), Schemes.level("r", "rms", "in"), Schemes.level("r", "peakToPeak", "in"),
                                           Schemes.level("", "amplitude", "in"), result("A", "r")],
              errors: ["Блок 3: некорректный идентификатор.", "Блок 4: некорректный идентификатор."] },
            { tag: "cycle listed once after expansion",
              blocks: [input(), Schemes.level("r", "rms", "in"), Schemes.binary("a", "add", "b", "r"),
                       Schemes.binary("b", "add", "a", "r"), result("A", "a")],
              errors: [cycleText] },
            { tag: "cycle through a megablock listed once",
              blocks: [input(), Schemes.binary("a", "add", "M", "M"), Schemes.placed("M", megablock(), { "in": "a" }),
                       result("A", "M")],
              errors: [cycleText, "Блок 3 «rms»: вход «Вход» ожидает тип signal, получен number."] },
            { tag: "megablock errors passed on",
              blocks: [input(), Schemes.block("m", "composite:global:x", {}, { "in": "in" }, { title: "Пустой" }),
                       Schemes.level("r", "rms", "in"), result("A", "r")],
              errors: ["Мегаблок «Пустой» не содержит внутренней схемы."] }
        ]
    }

    // A megablock of one input and the RMS of it.
    function megablock() {
        var made = DiagnosticScriptGenerator.createCompositeDefinition("mega_v", "СКЗ", "", "global", [
            Schemes.input("in", 0), Schemes.level("lvl", "rms", "in"), Schemes.output("out", "A", "lvl")])
        return made.definition
    }

    function test_scheme_data() {
        return schemeRows()
    }

    function test_scheme(row) {
        var answer = DiagnosticScriptGenerator.validate(row.blocks, row.channels === undefined ? 0 : row.channels)
        compare(Object.keys(answer), ["valid", "errors"])
        compare(answer.errors, row.errors)
        compare(answer.valid, row.errors.length === 0)
    }

    // The control blocks and their nested schemes, behind a comparison that
    // feeds their condition and the RMS value that feeds them.
    function control(subject) {
        subject.title = "Б"
        return [input(), Schemes.level("r", "rms", "in"), Schemes.constant("k", 1),
                Schemes.binary("g", "greaterThan", "r", "k"), subject, result("A", subject.uid)]
    }

    function nestedText(position, title, error) {
        return "Блок " + position + ", " + title + ": " + error
    }

    function test_control_data() {
        var valueText = "Вложенная схема должна содержать один блок «Текущее значение»."
        var resultText = "Вложенная схема должна содержать один блок результата."
        var indexText = "Тело цикла должно содержать один блок «Номер итерации»."
        var noResult = [Schemes.block("v", "controlValue")]
        var levelInside = Schemes.sumBody()
        levelInside.splice(2, 0, Schemes.level("x", "rms", "v"))
        var unconnected = Schemes.sumBody()
        unconnected[2].inputs.right = ""
        var cyclic = Schemes.sumBody()
        cyclic[2].inputs.right = "s"
        return [
            { tag: "valid if / else", subject: Schemes.ifElse("c", "g", "r", Schemes.scaledBranch(2),
                                                               Schemes.scaledBranch(3)), errors: [] },
            { tag: "valid for", subject: Schemes.forLoop("c", "r", 0, 10, 2, 3, Schemes.sumBody()), errors: [] },
            { tag: "valid while", subject: Schemes.whileLoop("c", "r", 100, Schemes.growBody(1, 10)), errors: [] },
            { tag: "branch without result", subject: Schemes.ifElse("c", "g", "r", noResult, Schemes.scaledBranch(2)),
              errors: [nestedText(5, "ветка Да", resultText)] },
            { tag: "missing control", subject: Schemes.block("c", "ifElse", {}, { condition: "g", value: "r" }),
              errors: [nestedText(5, "ветка Да", valueText), nestedText(5, "ветка Да", resultText),
                       nestedText(5, "ветка Нет", valueText), nestedText(5, "ветка Нет", resultText)] },
            { tag: "level block refused in a body",
              subject: Schemes.forLoop("c", "r", 0, 10, 1, 100, levelInside),
              errors: [nestedText(5, "тело цикла", "Блок 3 «rms» нельзя использовать внутри управляющего блока.")] },
            { tag: "nested connection", subject: Schemes.whileLoop("c", "r", 10, unconnected),
              errors: [nestedText(5, "тело цикла", "Блок 3 «add»: не подключён вход «Вход 2».")] },
            { tag: "nested cycle", subject: Schemes.forLoop("c", "r", 0, 10, 1, 100, cyclic),
              errors: [nestedText(5, "тело цикла", cycleText)] },
            { tag: "while body without index",
              subject: Schemes.whileLoop("c", "r", 10, Schemes.growBody(1, 10).filter(function (b) {
                  return b.type !== "controlIndex"
              })), errors: [nestedText(5, "тело цикла", indexText)] },
            { tag: "for step 0", subject: Schemes.forLoop("c", "r", 0, 10, 0, 100, Schemes.sumBody()),
              errors: ["Блок 5: шаг FOR не может быть равен нулю."] },
            { tag: "for fields", subject: Schemes.forLoop("c", "r", 0.5, "x", 1.5, 0, Schemes.sumBody()),
              errors: [field(5, "Максимум итераций"), field(5, "От"), field(5, "До"), field(5, "Шаг")] },
            { tag: "while iterations", subject: Schemes.whileLoop("c", "r", 1000001, Schemes.growBody(1, 10)),
              errors: [field(5, "Максимум итераций")] }
        ]
    }

    function test_control(row) {
        compare(DiagnosticScriptGenerator.validate(control(row.subject), 0).errors, row.errors)
    }

    function test_control_model_kinds_data() {
        var branch = Schemes.nested(Schemes.scaledBranch(2))
        return [
            { tag: "branch needs no index", model: branch, kind: "branch", errors: [] },
            { tag: "loop body needs an index", model: branch, kind: "for",
              errors: ["Тело цикла должно содержать один блок «Номер итерации»."] },
            { tag: "missing model", model: undefined, kind: "branch",
              errors: ["Вложенная схема должна содержать один блок «Текущее значение».",
                       "Вложенная схема должна содержать один блок результата."] },
            { tag: "two values and two results",
              model: Schemes.nested(Schemes.scaledBranch(2).concat([Schemes.block("v2", "controlValue"),
                                                                    Schemes.block("r2", "controlReturn", {},
                                                                                  { value: "v2" })])),
              kind: "branch",
              errors: ["Вложенная схема должна содержать один блок «Текущее значение».",
                       "Вложенная схема должна содержать один блок результата."] }
        ]
    }

    function test_control_model_kinds(row) {
        var answer = DiagnosticScriptGenerator.validateControlModel(row.model, row.kind)
        compare(answer.errors, row.errors)
        compare(answer.valid, row.errors.length === 0)
    }

    function test_filter_combinations_data() {
        var rows = []
        var families = ["bessel", "butterworth", "chebyshev1", "chebyshev2", "elliptic", "legendre", "rbj", "undef", ""]
        var types = ["lowpass", "highpass", "bandpass", "bandstop", "bandpass1", "bandpass2", "allpass"]
        for (var f = 0; f < families.length; ++f) {
            for (var t = 0; t < types.length; ++t) {
                var family = families[f]
                var type = types[t]
                var expected = family === "rbj" ? ["lowpass", "highpass", "bandpass1", "bandpass2", "bandstop"]
                                                  .indexOf(type) >= 0
                                                : family !== "undef" && family !== ""
                                                  && ["lowpass", "highpass", "bandpass", "bandstop"].indexOf(type) >= 0
                rows.push({ tag: (family || "empty") + " " + type, family: family, type: type, expected: expected })
            }
        }
        return rows
    }

    function test_filter_combinations(row) {
        compare(DiagnosticScriptGenerator.filterCombinationSupported(row.family, row.type), row.expected)
    }

    function test_filter_type_data() {
        return [
            { tag: "low-pass", type: "filterLowPass", parameters: {}, expected: "lowpass" },
            { tag: "high-pass", type: "filterHighPass", parameters: { kind: "rbj" }, expected: "highpass" },
            { tag: "band-stop", type: "filterBandStop", parameters: {}, expected: "bandstop" },
            { tag: "band-pass", type: "filterBandPass", parameters: { rbjBandMode: "bandpass2" }, expected: "bandpass" },
            { tag: "rbj band-pass default", type: "filterBandPass", parameters: { kind: "rbj" }, expected: "bandpass1" },
            { tag: "rbj band-pass mode", type: "filterBandPass", parameters: { kind: "rbj", rbjBandMode: "bandpass2" },
              expected: "bandpass2" },
            { tag: "not a filter", type: "rms", parameters: {}, expected: "" }
        ]
    }

    function test_filter_type(row) {
        compare(DiagnosticScriptGenerator.filterType(Schemes.block("f", row.type, row.parameters)), row.expected)
    }

    function test_number_field_data() {
        return [
            { tag: "inside", value: 5, minimum: 1, maximum: 10, integer: true, bad: false },
            { tag: "on the bounds", value: 10, minimum: 10, maximum: 10, integer: true, bad: false },
            { tag: "below", value: 0.5, minimum: 1, bad: true },
            { tag: "above", value: 11, maximum: 10, bad: true },
            { tag: "not whole", value: 2.5, integer: true, bad: true },
            { tag: "numeric text", value: "2e3", minimum: 1, integer: true, bad: false },
            { tag: "empty text is 0", value: "", minimum: 0, bad: false },
            { tag: "missing", value: undefined, bad: true },
            { tag: "null", value: null, bad: true },
            { tag: "text", value: "abc", bad: true },
            { tag: "infinite", value: -Infinity, bad: true },
            { tag: "negative zero is whole", value: -0, integer: true, bad: false }
        ]
    }

    function test_number_field(row) {
        var errors = ["before"]
        var parameters = {}
        if (row.value !== undefined)
            parameters.x = row.value
        DiagnosticScriptGenerator.addNumberError(errors, Schemes.block("b", "rms", parameters, {}, { title: "Б" }), 6,
                                                 "x", "Поле", row.minimum, row.maximum, row.integer)
        compare(errors, row.bad ? ["before", "Блок 7 «Б»: неверно заполнено поле «Поле»."] : ["before"])
    }

    // The choice lists the generator accepts are the catalogue's.
    function test_enumerators_are_the_catalogue_choices() {
        var catalog = catalogMaker.createObject(testCase)
        var values = function (options) { return options.map(function (o) { return o.value }) }
        compare(DiagnosticScriptGenerator.filterFamilies, values(catalog.filterKinds))
        compare(DiagnosticScriptGenerator.spectrumWindowNames, values(catalog.spectrumWindows))
        compare(DiagnosticScriptGenerator.spectrumViewNames, values(catalog.spectrumViews))
        compare(DiagnosticScriptGenerator.phaseViewNames, values(catalog.phaseViews))
        compare(DiagnosticScriptGenerator.phaseRangeNames, values(catalog.phaseRanges))
        compare(DiagnosticScriptGenerator.rbjBandModeNames, values(catalog.rbjBandModes))
        catalog.destroy()
    }

    Component {
        id: catalogMaker
        DiagnosticBlockCatalog {}
    }
}
