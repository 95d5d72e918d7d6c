import QtQuick
import QtTest
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/windows/ClassifierDataUtils.js" as ClassifierDataUtils

// The classifier page's row-range texts in both directions and the summary of
// a test result's correlation block.
TestCase {
    id: testCase
    name: "ClassifierDataUtils"

    function init() {
        failOnWarning(/.?/)
    }

    function test_parse_ranges_data() {
        return [
            { tag: "empty", text: "", ranges: [] },
            { tag: "spaces", text: "   ", ranges: [] },
            { tag: "undefined", text: undefined, ranges: [] },
            { tag: "two ranges", text: "1-100; 250-350", ranges: [{ start: 0, end: 99 }, { start: 249, end: 349 }] },
            { tag: "one row", text: "7", ranges: [{ start: 6, end: 6 }] },
            { tag: "en dash", text: "5\u201310", ranges: [{ start: 4, end: 9 }] },
            { tag: "spaced dash", text: " 5 - 10 ", ranges: [{ start: 4, end: 9 }] },
            { tag: "separator runs", text: "1,2;;3",
              ranges: [{ start: 0, end: 0 }, { start: 1, end: 1 }, { start: 2, end: 2 }] },
            { tag: "overlap kept", text: "3-5,4-6,4-6",
              ranges: [{ start: 2, end: 4 }, { start: 3, end: 5 }, { start: 3, end: 5 }] },
            { tag: "largest row", text: "1-2147483646", ranges: [{ start: 0, end: 2147483645 }] },
            { tag: "two numbers", text: "5 10", ranges: null },
            { tag: "letter", text: "a-3", ranges: null },
            { tag: "row zero", text: "0-4", ranges: null },
            { tag: "reversed", text: "10-5", ranges: null },
            { tag: "beyond the largest", text: "1-2147483647", ranges: null },
            { tag: "trailing separator", text: "1-5;", ranges: null },
            { tag: "leading separator", text: ";1-5", ranges: null },
            { tag: "negative", text: "-3", ranges: null },
            { tag: "decimal", text: "1.5", ranges: null },
            { tag: "open range", text: "4-", ranges: null }
        ]
    }

    function test_parse_ranges(data) {
        compare(JSON.stringify(ClassifierDataUtils.parseRanges(data.text)), JSON.stringify(data.ranges))
    }

    function test_format_ranges_data() {
        return [
            { tag: "two ranges", ranges: [{ start: 0, end: 99 }, { start: 249, end: 349 }], text: "1-100; 250-350" },
            { tag: "empty", ranges: [], text: "" },
            { tag: "null", ranges: null, text: "" },
            { tag: "undefined", ranges: undefined, text: "" },
            { tag: "one row", ranges: [{ start: 4, end: 4 }], text: "5-5" },
            { tag: "texts as numbers", ranges: [{ start: "9", end: "19" }], text: "10-20" }
        ]
    }

    function test_format_ranges(data) {
        compare(ClassifierDataUtils.formatRanges(data.ranges), data.text)
    }

    // Formatting and parsing again gives the same records.
    function test_round_trip() {
        const ranges = [{ start: 0, end: 0 }, { start: 9, end: 19 }, { start: 2, end: 2147483645 }]
        compare(JSON.stringify(ClassifierDataUtils.parseRanges(ClassifierDataUtils.formatRanges(ranges))),
                JSON.stringify(ranges))
    }

    function test_correlation_summary_data() {
        const parameters = [{ parameterName: "Вибрация" }, { parameterName: "Ток" }, { parameterName: 7 }]
        return [
            { tag: "no result", result: undefined, text: "" },
            { tag: "no block", result: { parameters: parameters }, text: "" },
            { tag: "full",
              result: { parameters: parameters,
                        correlations: { param1_forPCC: 2, window_size: 50, step: 10,
                                        top_selected: [{ parameter_index: 0, value: 0.12345 },
                                                       { parameter_index: 2, value: -0.5 }],
                                        top_distance: [{ parameter_index: 1, value: "x" },
                                                       { parameter_index: 5, value: 1 }] } },
              text: "Корреляции: выбран «Ток», окно 50, шаг 10.\n"
                    + "С выбранным параметром: Вибрация: 12.35%; 7: -50.00%.\n"
                    + "С расстоянием до модели: Ток: нет данных; Параметр 6: 100.00%." },
            { tag: "lists absent, no parameters",
              result: { correlations: { param1_forPCC: 3, window_size: 20, step: 5 } },
              text: "Корреляции: выбран «Параметр 3», окно 20, шаг 5.\n"
                    + "С выбранным параметром: не запрошены.\nС расстоянием до модели: не запрошены." },
            { tag: "empty lists",
              result: { parameters: parameters,
                        correlations: { param1_forPCC: 1, window_size: 8, step: 1, top_selected: [],
                                        top_distance: [] } },
              text: "Корреляции: выбран «Вибрация», окно 8, шаг 1.\n"
                    + "С выбранным параметром: не запрошены.\nС расстоянием до модели: не запрошены." }
        ]
    }

    function test_correlation_summary(data) {
        compare(ClassifierDataUtils.correlationSummary(data.result), data.text)
    }
}
