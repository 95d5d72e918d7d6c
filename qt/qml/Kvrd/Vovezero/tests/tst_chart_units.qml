import QtQuick
import QtTest
import "../tremo/utils/ChartUnits.js" as ChartUnits

// Units from captions, the amplitude unit of a record and the stable hash.
TestCase {
    name: "ChartUnits"

    function init() {
        failOnWarning(/.*/)
    }

    function test_unit_from_text_data() {
        return [
            { tag: "rms word, letter, unit", text: "СКЗ v (мм/с)", unit: "мм/с" },
            { tag: "rms in latin, any case", text: "Rms a (m/s²)", unit: "m/s²" },
            { tag: "rms without a letter", text: "RMS ( g )", unit: "g" },
            { tag: "rms wins over an earlier bracket", text: "a (x) СКЗ (мм/с)", unit: "мм/с" },
            { tag: "letter before the bracket", text: "Виброскорость (мм/с)", unit: "мм/с" },
            { tag: "case-sensitive second pattern still takes capitals", text: "V (B)", unit: "B" },
            { tag: "no letter before the bracket", text: "100 (Hz)", unit: "" },
            { tag: "empty brackets", text: "a ()", unit: "" },
            { tag: "no bracket", text: "мм/с", unit: "" },
            { tag: "missing", text: undefined, unit: "" },
            { tag: "null", text: null, unit: "" },
            { tag: "number", text: 12, unit: "" }
        ]
    }

    function test_unit_from_text(data) {
        compare(ChartUnits.unitFromText(data.text), data.unit)
    }

    function test_resolve_measurement_unit_data() {
        return [
            { tag: "rms value with a plain unit", values: [{ name: "СКЗ", unit: "мм/с" }], record: null,
              unit: "мм/с" },
            { tag: "unit text with brackets", values: [{ name: "rms", unit: "СКЗ v (м/с²)" }], record: null,
              unit: "м/с²" },
            { tag: "unit from the name", values: [{ name: "СКЗ v (мм/с)", unit: " " }], record: null,
              unit: "мм/с" },
            { tag: "key when there is no name", values: [{ key: "RMS", unit: "g" }], record: null, unit: "g" },
            { tag: "non-rms values are skipped", values: [{ name: "Пик", unit: "g" }, { name: "скз", unit: "мм/с" }],
              record: null, unit: "мм/с" },
            { tag: "undecided rms value falls through", values: [{ name: "СКЗ", unit: "" }],
              record: { measurementType: "Виброускорение (м/с²)" }, unit: "м/с²" },
            { tag: "measurement type without rms values", values: [],
              record: { measurementType: "Виброскорость (мм/с)" }, unit: "мм/с" },
            { tag: "no record", values: [], record: null, unit: "" },
            { tag: "bad values", values: [null, 3, "СКЗ (g)", { name: null }], record: undefined, unit: "" },
            { tag: "values not a list", values: "СКЗ (g)", record: null, unit: "" }
        ]
    }

    function test_resolve_measurement_unit(data) {
        compare(ChartUnits.resolveMeasurementUnit(data.values, data.record), data.unit)
    }

    // Reference values of 32-bit FNV-1a over UTF-16 code units (the first
    // three are the published FNV-1a test vectors of ASCII texts).
    function test_stable_hash_data() {
        return [
            { tag: "empty", text: "", hash: 2166136261 },
            { tag: "a", text: "a", hash: 3826002220 },
            { tag: "foobar", text: "foobar", hash: 3214735720 },
            { tag: "comparison", text: "comparison", hash: 2901831236 },
            { tag: "cyrillic", text: "Спектр", hash: 4079895208 },
            { tag: "missing", text: undefined, hash: 2166136261 }
        ]
    }

    function test_stable_hash(data) {
        compare(ChartUnits.stableHash(data.text), data.hash)
    }
}
