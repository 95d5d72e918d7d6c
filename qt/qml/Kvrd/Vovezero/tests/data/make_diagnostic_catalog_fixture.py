#!/usr/bin/python3
"""Writes diagnostic_catalog_fixture.js: every block definition of the
diagnostics builder's catalogue, spelled out block by block from the tables of
block kinds, ports, parameters and choice lists, so that the tests compare the
catalogue's compact constructors against a second, flat description.

Run: /usr/bin/python3 make_diagnostic_catalog_fixture.py > diagnostic_catalog_fixture.js
"""
import json

FILTER_KINDS = [("Бесселя", "bessel"), ("Баттерворта", "butterworth"), ("Чебышёва I", "chebyshev1"),
                ("Чебышёва II", "chebyshev2"), ("Эллиптический", "elliptic"), ("Лежандра", "legendre"),
                ("RBJ (биквадратный)", "rbj")]
WINDOWS = [("Прямоугольное", "rectangular"), ("Косинусное", "cosine"), ("Ханна", "hann"),
           ("Бартлетта – Ханна", "bartlett_hann"), ("Хэмминга", "hamming"), ("Блэкмана", "blackman"),
           ("Блэкмана – Харриса", "blackman_harris"), ("С плоской вершиной", "flattop"),
           ("Полупрямоугольное", "half_rect")]
VIEWS = [("Амплитуда", "unit"), ("Децибелы", "db"), ("СКЗ", "rms")]
PHASE_VIEWS = [("Градусы", "deg"), ("Радианы", "rad")]
PHASE_RANGES = [("±180° / ±π", "zero_based"), ("Положительный", "positive"), ("Отрицательный", "negative")]
RBJ_MODES = [("BandPass 1", "bandpass1"), ("BandPass 2", "bandpass2")]
VALUE_TYPES = [("Число", "number"), ("Текст", "string")]


def opts(rows):
    return [{"text": t, "value": v} for t, v in rows]


def num(key, title, default, lo, hi, decimals, **extra):
    d = {"key": key, "title": title, "editor": "number", "defaultValue": default,
         "minimum": lo, "maximum": hi, "decimals": decimals}
    d.update(extra)
    return d


def whole(key, title, default, lo, hi):
    return {"key": key, "title": title, "editor": "number", "defaultValue": default,
            "minimum": lo, "maximum": hi, "integer": True}


def choice(key, title, default, rows, **extra):
    d = {"key": key, "title": title, "editor": "choice", "defaultValue": default, "options": opts(rows)}
    d.update(extra)
    return d


def textp(key, title, default, **extra):
    d = {"key": key, "title": title, "editor": "text", "defaultValue": default}
    d.update(extra)
    return d


def port(key, title, type_):
    return {"key": key, "title": title, "type": type_}


SOURCE = [port("source", "Вход", "signal")]
NUM2 = [port("left", "Вход 1", "number"), port("right", "Вход 2", "number")]
BOOL2 = [port("left", "Вход 1", "boolean"), port("right", "Вход 2", "boolean")]


def block(type_, title, output, inputs, parameters, **extra):
    d = {"type": type_, "title": title, "outputType": output, "inputs": inputs, "parameters": parameters}
    d.update(extra)
    return d


def filter_params(kind):
    band = kind in ("filterBandPass", "filterBandStop")
    p = [choice("kind", "Семейство", "butterworth", FILTER_KINDS),
         num("frequency", "Центральная частота, Гц" if band else "Граничная частота, Гц", 502.5 if band else 50,
             0.001, 1000000, 3),
         whole("order", "Порядок", 4, 1, 50)]
    if band:
        p.append(num("width", "Ширина полосы, Гц", 995 if kind == "filterBandPass" else 10, 0.001, 1000000, 3))
    if kind == "filterBandPass":
        p.append(choice("rbjBandMode", "Вариант RBJ", "bandpass1", RBJ_MODES, kinds=["rbj"]))
    p.append(num("ripple", "Пульсации, дБ", 1, 0.001, 100, 3, kinds=["chebyshev1", "elliptic"]))
    p.append(num("stop", "Подавление, дБ", 10, 0.001, 1000, 3, kinds=["chebyshev2"]))
    p.append(num("slope", "Крутизна", 1, -10, 100, 2, kinds=["elliptic"]))
    if not band:
        p.append(num("q", "Добротность Q", 1, -100, 100, 2, kinds=["rbj"]))
    return p


def level_params(with_level):
    p = [num("time", "Временное окно, с", 1, 0.001, 3600, 3), whole("average", "Количество усреднений", 3, 1, 100000)]
    if with_level:
        p.append(num("level", "Уровень", 0.05, -1000000000, 1000000000, 6))
    return p


TRANSFORM = [whole("order", "Порядок", 1, 1, 50), num("scale", "Коэффициент результата", 1, -1000000000, 1000000000, 6)]


def spectrum_params(view):
    p = [num("frequency", "Граничная частота, Гц", 1000, 0.001, 1000000, 3),
         num("resolution", "Разрешение, Гц", 1, 1e-06, 1000000, 6),
         whole("average", "Количество усреднений", 4, 1, 100000),
         num("overlap", "Наложение", 0, 0, 1, 3),
         choice("window", "Окно", "rectangular", WINDOWS)]
    if view == "phase":
        p += [choice("view", "Вид", "deg", PHASE_VIEWS), choice("range", "Диапазон", "positive", PHASE_RANGES)]
    else:
        p.append(choice("view", "Вид", view, VIEWS))
    return p


DEFINITIONS = [
    block("analogInput", "Входной сигнал", "signal", [],
          [{"key": "signalIndex", "title": "Канал записи", "editor": "choice", "defaultValue": 0,
            "optionsSource": "channels"},
           num("reference", "Опорный уровень", 1e-06, 1e-09, 1000000000, 9)]),
    block("filterLowPass", "Фильтр нижних частот", "signal", SOURCE, filter_params("filterLowPass")),
    block("filterHighPass", "Фильтр верхних частот", "signal", SOURCE, filter_params("filterHighPass")),
    block("filterBandPass", "Полосовой фильтр", "signal", SOURCE, filter_params("filterBandPass")),
    block("filterBandStop", "Режекторный фильтр", "signal", SOURCE, filter_params("filterBandStop")),
    block("rms", "СКЗ", "number", SOURCE, level_params(False)),
    block("peakToPeak", "Размах", "number", SOURCE, level_params(False)),
    block("amplitude", "Амплитуда", "number", SOURCE, level_params(False)),
    block("frequency", "Частота", "number", SOURCE, level_params(True)),
    block("kurtosis", "Эксцесс", "number", SOURCE, level_params(False)),
    block("differentiate", "Дифференцирование", "signal", SOURCE, TRANSFORM),
    block("integrate", "Интегрирование", "signal", SOURCE, TRANSFORM),
    block("autoSpectrum", "Автоспектр", "array", SOURCE, spectrum_params("unit")),
    block("envelopeSpectrum", "Спектр огибающей", "array", SOURCE, spectrum_params("db")),
    block("phaseSpectrum", "Фазовый спектр", "array",
          [port("source", "Сигнал вибрации", "signal"), port("referenceSource", "Опорный сигнал", "signal")],
          spectrum_params("phase")),
    block("add", "Сложение", "number", NUM2, []),
    block("subtract", "Вычитание", "number", NUM2, []),
    block("multiply", "Умножение", "number", NUM2, []),
    block("divide", "Деление", "number", NUM2, []),
    block("logicalAnd", "Логическое умножение (И)", "boolean", BOOL2, []),
    block("logicalOr", "Логическое сложение (ИЛИ)", "boolean", BOOL2, []),
    block("logicalNot", "Логическое отрицание (НЕ)", "boolean", [port("value", "Вход", "boolean")], []),
    block("selectValue", "Передача значения", "number",
          [port("condition", "Логический вход", "boolean"), port("whenTrue", "Вход 2 (true)", "number"),
           port("whenFalse", "Вход 3 (false)", "number")],
          [choice("valueType", "Тип значения", "number", VALUE_TYPES),
           textp("textTrue", "Текст при true (если вход не подключён)", "", valueType="string"),
           textp("textFalse", "Текст при false (если вход не подключён)", "", valueType="string")]),
    block("greaterThan", "БОЛЬШЕ", "boolean", NUM2, []),
    block("lessThan", "МЕНЬШЕ", "boolean", NUM2, []),
    block("equal", "РАВНО", "boolean", NUM2, []),
    block("notEqual", "НЕРАВНО", "boolean", NUM2, []),
    block("constant", "Константа", "number", [],
          [choice("valueType", "Тип значения", "number", VALUE_TYPES),
           num("value", "Значение", 100, -1000000000, 1000000000, 6, valueType="number"),
           textp("textValue", "Текст", "", valueType="string")]),
    block("arrayElement", "Поиск в массиве", "number",
          [port("index", "Индекс элемента", "number"), port("array", "Массив", "array")], []),
    block("ifElse", "IF / ELSE", "number",
          [port("condition", "Условие", "boolean"), port("value", "Входное значение", "number")], [],
          controlKind="ifElse"),
    block("forLoop", "FOR", "number", [port("initial", "Начальное значение", "number")],
          [whole("from", "От", 0, -1000000000, 1000000000), whole("to", "До", 10, -1000000000, 1000000000),
           whole("step", "Шаг", 1, -1000000000, 1000000000),
           whole("maxIterations", "Максимум итераций", 1000, 1, 1000000)], controlKind="for"),
    block("whileLoop", "WHILE", "number", [port("initial", "Начальное значение", "number")],
          [whole("maxIterations", "Максимум итераций", 100, 1, 1000000)], controlKind="while"),
    block("diagnosticOutput", "Вывод результата", "", [port("value", "Значение", "scalar")],
          [textp("name", "Название", "Результат")]),
    block("controlValue", "Текущее значение", "number", [], [], controlService=True),
    block("controlIndex", "Номер итерации", "number", [], [], controlService=True),
    block("controlReturn", "Результат вложенной схемы", "", [port("value", "Результат", "number")], [],
          controlService=True),
    block("controlWhileReturn", "Результат итерации", "",
          [port("value", "Новое значение", "number"), port("continue", "Продолжать", "boolean")], [],
          controlService=True),
]

GROUPS = [
    ("source", "Источник", ["analogInput"]),
    ("filter", "Фильтрация", ["filterLowPass", "filterHighPass", "filterBandPass", "filterBandStop"]),
    ("level", "Общий уровень", ["rms", "peakToPeak", "amplitude", "frequency", "kurtosis"]),
    ("transform", "Преобразования", ["differentiate", "integrate"]),
    ("spectrum", "Спектр", ["autoSpectrum", "envelopeSpectrum", "phaseSpectrum"]),
    ("math", "Математика", ["add", "subtract", "multiply", "divide"]),
    ("logic", "Логика", ["logicalAnd", "logicalOr", "logicalNot", "selectValue"]),
    ("comparison", "Сравнение", ["greaterThan", "lessThan", "equal", "notEqual", "constant", "arrayElement"]),
    ("control", "Управление", ["ifElse", "forLoop", "whileLoop"]),
    ("result", "Результат", ["diagnosticOutput"]),
]

CHOICES = {"filterKinds": opts(FILTER_KINDS), "spectrumWindows": opts(WINDOWS), "spectrumViews": opts(VIEWS),
           "phaseViews": opts(PHASE_VIEWS), "phaseRanges": opts(PHASE_RANGES), "rbjBandModes": opts(RBJ_MODES)}


def main():
    fixture = {
        "definitions": DEFINITIONS,
        "groups": [{"id": i, "title": t, "types": types} for i, t, types in GROUPS],
        "serviceTypes": ["controlValue", "controlIndex", "controlReturn", "controlWhileReturn"],
        "choices": CHOICES,
    }
    print("// Generated by make_diagnostic_catalog_fixture.py; do not edit.")
    print(".pragma library")
    print("var fixture = " + json.dumps(fixture, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()
