import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The vocabulary of the diagnostics builder: every block kind with its ports,
// output type and parameter descriptors, grouped for the palette, the four
// service blocks of nested schemes, the choice lists (their values are the
// enumerator names of the script interface) and the palette entries of the
// project's and the user's megablocks. Non-visual; the builder window keeps
// one as `blockCatalog`.
//
// The definitions are built from the compact tables below by a few
// constructors; input ports come from the generator library's port table, so
// the palette and the graph model cannot disagree.
QtObject {
    id: catalog

    // Library entries of the block-library service; replaced on every reload.
    property var projectBlocks: []
    property var globalBlocks: []

    readonly property var filterKinds: choiceLists().filterKinds
    readonly property var spectrumWindows: choiceLists().spectrumWindows
    readonly property var spectrumViews: choiceLists().spectrumViews
    readonly property var phaseViews: choiceLists().phaseViews
    readonly property var phaseRanges: choiceLists().phaseRanges
    readonly property var rbjBandModes: choiceLists().rbjBandModes
    readonly property var valueTypes: choiceLists().valueTypes

    readonly property var controlServiceBlocks: [
        serviceBlock("controlValue", "Текущее значение"),
        serviceBlock("controlIndex", "Номер итерации"),
        serviceBlock("controlReturn", "Результат вложенной схемы"),
        serviceBlock("controlWhileReturn", "Результат итерации")
    ]

    readonly property var baseGroups: [
        group("source", "Источник", [plainBlock("analogInput", "Входной сигнал", [
            descriptor("signalIndex", "Канал записи", "choice", 0, { optionsSource: "channels" }),
            numberField("reference", "Опорный уровень", 1e-06, 1e-09, 1000000000, 9)])]),
        group("filter", "Фильтрация", [filterBlock("filterLowPass", "Фильтр нижних частот", false),
                                       filterBlock("filterHighPass", "Фильтр верхних частот", false),
                                       filterBlock("filterBandPass", "Полосовой фильтр", true),
                                       filterBlock("filterBandStop", "Режекторный фильтр", true)]),
        group("level", "Общий уровень", [valueBlock("rms", "СКЗ", false), valueBlock("peakToPeak", "Размах", false),
                                         valueBlock("amplitude", "Амплитуда", false),
                                         valueBlock("frequency", "Частота", true),
                                         valueBlock("kurtosis", "Эксцесс", false)]),
        group("transform", "Преобразования", [transformBlock("differentiate", "Дифференцирование"),
                                              transformBlock("integrate", "Интегрирование")]),
        group("spectrum", "Спектр", [spectrumBlock("autoSpectrum", "Автоспектр", "amplitude"),
                                     spectrumBlock("envelopeSpectrum", "Спектр огибающей", "amplitude"),
                                     spectrumBlock("phaseSpectrum", "Фазовый спектр", "phase")]),
        group("math", "Математика", [binaryBlock("add", "Сложение", "number", "number"),
                                     binaryBlock("subtract", "Вычитание", "number", "number"),
                                     binaryBlock("multiply", "Умножение", "number", "number"),
                                     binaryBlock("divide", "Деление", "number", "number")]),
        group("logic", "Логика", [binaryBlock("logicalAnd", "Логическое умножение (И)", "boolean", "boolean"),
                                  binaryBlock("logicalOr", "Логическое сложение (ИЛИ)", "boolean", "boolean"),
                                  plainBlock("logicalNot", "Логическое отрицание (НЕ)", []),
                                  plainBlock("selectValue", "Передача значения", [
                                      valueTypeField(),
                                      descriptor("textTrue", "Текст при true (если вход не подключён)", "text", "",
                                                 { valueType: "string" }),
                                      descriptor("textFalse", "Текст при false (если вход не подключён)", "text", "",
                                                 { valueType: "string" })])]),
        group("comparison", "Сравнение", [binaryBlock("greaterThan", "БОЛЬШЕ", "number", "boolean"),
                                          binaryBlock("lessThan", "МЕНЬШЕ", "number", "boolean"),
                                          binaryBlock("equal", "РАВНО", "number", "boolean"),
                                          binaryBlock("notEqual", "НЕРАВНО", "number", "boolean"),
                                          plainBlock("constant", "Константа", [
                                              valueTypeField(),
                                              numberField("value", "Значение", 100, -1000000000, 1000000000, 6,
                                                          { valueType: "number" }),
                                              descriptor("textValue", "Текст", "text", "", { valueType: "string" })]),
                                          plainBlock("arrayElement", "Поиск в массиве", [])]),
        group("control", "Управление", [controlBlock("ifElse", "IF / ELSE", "ifElse", []),
                                        controlBlock("forLoop", "FOR", "for", [
                                            integerField("from", "От", 0, -1000000000, 1000000000),
                                            integerField("to", "До", 10, -1000000000, 1000000000),
                                            integerField("step", "Шаг", 1, -1000000000, 1000000000),
                                            integerField("maxIterations", "Максимум итераций", 1000, 1, 1000000)]),
                                        controlBlock("whileLoop", "WHILE", "while", [
                                            integerField("maxIterations", "Максимум итераций", 100, 1, 1000000)])]),
        group("result", "Результат", [plainBlock("diagnosticOutput", "Вывод результата", [
            descriptor("name", "Название", "text", "Результат")])])
    ]

    readonly property var groups: {
        var result = (baseGroups || []).slice()
        var project = compositeDefinitions(projectBlocks)
        var global = compositeDefinitions(globalBlocks)
        if (project.length > 0)
            result.push(group("projectComposite", "Мегаблоки проекта", project))
        if (global.length > 0)
            result.push(group("globalComposite", "Общие мегаблоки", global))
        return result
    }

    // The choice lists, made anew on each call: the tables and constructors
    // read them here rather than through the properties, whose bindings may
    // not have run yet while the catalogue is being built.
    function choiceLists() {
        return {
            filterKinds: options([["Бесселя", "bessel"], ["Баттерворта", "butterworth"], ["Чебышёва I", "chebyshev1"],
                                  ["Чебышёва II", "chebyshev2"], ["Эллиптический", "elliptic"],
                                  ["Лежандра", "legendre"], ["RBJ (биквадратный)", "rbj"]]),
            spectrumWindows: options([["Прямоугольное", "rectangular"], ["Косинусное", "cosine"], ["Ханна", "hann"],
                                      ["Бартлетта – Ханна", "bartlett_hann"], ["Хэмминга", "hamming"],
                                      ["Блэкмана", "blackman"], ["Блэкмана – Харриса", "blackman_harris"],
                                      ["С плоской вершиной", "flattop"], ["Полупрямоугольное", "half_rect"]]),
            spectrumViews: options([["Амплитуда", "unit"], ["Децибелы", "db"], ["СКЗ", "rms"]]),
            phaseViews: options([["Градусы", "deg"], ["Радианы", "rad"]]),
            phaseRanges: options([["±180° / ±π", "zero_based"], ["Положительный", "positive"],
                                  ["Отрицательный", "negative"]]),
            rbjBandModes: options([["BandPass 1", "bandpass1"], ["BandPass 2", "bandpass2"]]),
            valueTypes: options([["Число", "number"], ["Текст", "string"]])
        }
    }

    function options(rows) {
        return rows.map(function (row) {
            return { text: row[0], value: row[1] }
        })
    }

    // A descriptor's optional fields are written in one fixed order, whatever
    // order the table row gives them in.
    function descriptor(key, title, editor, defaultValue, extra) {
        var descriptorFields = ["minimum", "maximum", "decimals", "integer", "options", "optionsSource", "kinds",
                                "valueType"]
        var result = { key: key, title: title, editor: editor, defaultValue: defaultValue }
        for (var i = 0; extra && i < descriptorFields.length; ++i) {
            var field = descriptorFields[i]
            if (extra[field] !== undefined)
                result[field] = extra[field]
        }
        return result
    }

    function numberField(key, title, defaultValue, minimum, maximum, decimals, extra) {
        var fields = { minimum: minimum, maximum: maximum, decimals: decimals }
        for (var name in extra)
            fields[name] = extra[name]
        return descriptor(key, title, "number", defaultValue, fields)
    }

    function integerField(key, title, defaultValue, minimum, maximum) {
        return descriptor(key, title, "number", defaultValue, { minimum: minimum, maximum: maximum, integer: true })
    }

    function choiceField(key, title, defaultValue, choices, extra) {
        var fields = { options: choices }
        for (var name in extra)
            fields[name] = extra[name]
        return descriptor(key, title, "choice", defaultValue, fields)
    }

    function valueTypeField() {
        return choiceField("valueType", "Тип значения", "number", choiceLists().valueTypes)
    }

    // Appends to a list of descriptors (a plain call, which qmllint of Qt 6.4
    // accepts where it takes an array literal for a fixed list type).
    function append(list) {
        for (var i = 1; i < arguments.length; ++i)
            list[list.length] = arguments[i]
    }

    function group(id, title, blocks) {
        return { id: id, title: title, blocks: blocks }
    }

    function definitionOf(type, title, outputType, inputs, parameters) {
        return { type: type, title: title, outputType: outputType, inputs: inputs, parameters: parameters }
    }

    // A block whose ports are those of its type in the generator's table.
    function plainBlock(type, title, parameters) {
        return definitionOf(type, title, Generator.outputType(type), Generator.inputDefinitions(type), parameters)
    }

    function controlBlock(type, title, kind, parameters) {
        var result = plainBlock(type, title, parameters)
        result.controlKind = kind
        return result
    }

    function serviceBlock(type, title) {
        var result = plainBlock(type, title, [])
        result.controlService = true
        return result
    }

    function signalInput(title) {
        return { key: "source", title: title, type: "signal" }
    }

    function binaryBlock(type, title, inputType, outputType) {
        return definitionOf(type, title, outputType, [{ key: "left", title: "Вход 1", type: inputType },
                                                       { key: "right", title: "Вход 2", type: inputType }], [])
    }

    function filterBlock(type, title, hasWidth) {
        var bandPass = type === "filterBandPass"
        var descriptors = [
            choiceField("kind", "Семейство", "butterworth", choiceLists().filterKinds),
            numberField("frequency", hasWidth ? "Центральная частота, Гц" : "Граничная частота, Гц",
                        hasWidth ? 502.5 : 50, 0.001, 1000000, 3),
            integerField("order", "Порядок", 4, 1, 50)
        ]
        if (hasWidth)
            append(descriptors, numberField("width", "Ширина полосы, Гц", bandPass ? 995 : 10, 0.001, 1000000, 3))
        if (bandPass)
            append(descriptors, choiceField("rbjBandMode", "Вариант RBJ", "bandpass1", choiceLists().rbjBandModes,
                                            { kinds: ["rbj"] }))
        append(descriptors,
               numberField("ripple", "Пульсации, дБ", 1, 0.001, 100, 3, { kinds: ["chebyshev1", "elliptic"] }),
               numberField("stop", "Подавление, дБ", 10, 0.001, 1000, 3, { kinds: ["chebyshev2"] }),
               numberField("slope", "Крутизна", 1, -10, 100, 2, { kinds: ["elliptic"] }))
        if (!hasWidth)
            append(descriptors, numberField("q", "Добротность Q", 1, -100, 100, 2, { kinds: ["rbj"] }))
        return definitionOf(type, title, "signal", [signalInput("Вход")], descriptors)
    }

    function valueBlock(type, title, hasLevel) {
        var descriptors = [numberField("time", "Временное окно, с", 1, 0.001, 3600, 3),
                           integerField("average", "Количество усреднений", 3, 1, 100000)]
        if (hasLevel)
            append(descriptors, numberField("level", "Уровень", 0.05, -1000000000, 1000000000, 6))
        return definitionOf(type, title, "number", [signalInput("Вход")], descriptors)
    }

    function transformBlock(type, title) {
        return definitionOf(type, title, "signal", [signalInput("Вход")], [
            integerField("order", "Порядок", 1, 1, 50),
            numberField("scale", "Коэффициент результата", 1, -1000000000, 1000000000, 6)])
    }

    function spectrumBlock(type, title, viewKind) {
        var phase = viewKind === "phase"
        var descriptors = [numberField("frequency", "Граничная частота, Гц", 1000, 0.001, 1000000, 3),
                          numberField("resolution", "Разрешение, Гц", 1, 1e-06, 1000000, 6),
                          integerField("average", "Количество усреднений", 4, 1, 100000),
                          numberField("overlap", "Наложение", 0, 0, 1, 3),
                          choiceField("window", "Окно", "rectangular", choiceLists().spectrumWindows)]
        if (phase) {
            append(descriptors, choiceField("view", "Вид", "deg", choiceLists().phaseViews),
                            choiceField("range", "Диапазон", "positive", choiceLists().phaseRanges))
        } else {
            append(descriptors, choiceField("view", "Вид", type === "envelopeSpectrum" ? "db" : "unit",
                                        choiceLists().spectrumViews))
        }
        var inputs = phase ? [signalInput("Сигнал вибрации"),
                              { key: "referenceSource", title: "Опорный сигнал", type: "signal" }]
                           : [signalInput("Вход")]
        return definitionOf(type, title, "array", inputs, descriptors)
    }

    // Service blocks first, then the palette groups in order.
    function definition(type) {
        var i
        for (i = 0; i < controlServiceBlocks.length; ++i) {
            if (controlServiceBlocks[i].type === type)
                return controlServiceBlocks[i]
        }
        var sections = groups
        for (i = 0; i < sections.length; ++i) {
            var blocks = sections[i].blocks
            for (var k = 0; k < blocks.length; ++k) {
                if (blocks[k].type === type)
                    return blocks[k]
            }
        }
        return null
    }

    function defaultParameters(type) {
        var found = definition(type)
        var result = {}
        var parameters = found ? found.parameters : []
        for (var i = 0; i < parameters.length; ++i)
            result[parameters[i].key] = parameters[i].defaultValue
        return result
    }

    function compositeDefinitions(entries) {
        return Generator.graphBlocks(entries).map(function (entry) {
            return compositeDefinition(entry)
        })
    }

    function compositeDefinition(entry) {
        var source = entry === undefined || entry === null ? {} : entry
        var scope = Generator.text(source.scope)
        var name = Generator.text(source.name)
        var outputs = Generator.graphBlocks(source.outputs)
        var single = outputs.length === 1 && outputs[0] !== undefined && outputs[0] !== null ? outputs[0] : null
        var result = definitionOf("composite:" + (scope !== "" ? scope : "global") + ":" + Generator.text(source.id),
                                  name !== "" ? name : "Мегаблок", single ? Generator.text(single.type) : "",
                                  Generator.graphBlocks(source.inputs), [])
        result.outputs = outputs
        result.composite = entry
        return result
    }
}
