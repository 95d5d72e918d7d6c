import QtQuick
import QtTest
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/utils/MeasurementFormat.js" as MeasurementFormat

// MeasurementFormat.decimal and .tick: significant digits, no exponent, no
// trailing zeros, a dash for what is not a finite number.
TestCase {
    name: "MeasurementFormat"

    readonly property string dash: "\u2013"

    function init() {
        failOnWarning(/.?/)
    }

    function zeros(n) {
        return "0".repeat(n)
    }

    // `precision: "absent"` leaves the argument out of the call.
    function test_decimal_data() {
        return [
            { tag: "three digits", value: 1234.5678, precision: 3, text: "1230" },
            { tag: "no precision", value: 1234.5678, precision: "absent", text: "1234.5678" },
            { tag: "no trailing zeros", value: 12.0, precision: 4, text: "12" },
            { tag: "small negative", value: -0.000123456, precision: 2, text: "-0.00012" },
            { tag: "shortest double", value: 0.1 + 0.2, precision: "absent", text: "0.30000000000000004" },
            { tag: "rounded sum", value: 0.1 + 0.2, precision: 15, text: "0.3" },
            { tag: "17 digits read back", value: 0.1, precision: 17, text: "0.1" },
            { tag: "double below the tie", value: 9.995, precision: 3, text: "9.99" },
            { tag: "tie away from zero", value: 2.5, precision: 1, text: "3" },
            { tag: "negative tie", value: -2.5, precision: 1, text: "-3" },
            { tag: "exact tie 1.25", value: 1.25, precision: 2, text: "1.3" },
            { tag: "carry into a new digit", value: 999.96, precision: 3, text: "1000" },
            { tag: "precision 0 raised", value: 0.5, precision: 0, text: "0.5" },
            { tag: "precision 30 lowered", value: 123456789, precision: 30, text: "123456789" },
            { tag: "fractional precision", value: 100, precision: 2.9, text: "100" },
            { tag: "small exponent", value: 1.5e-7, precision: "absent", text: "0.00000015" },
            { tag: "small exponent signed", value: -1.23456e-9, precision: 2, text: "-0.0000000012" },
            { tag: "large exponent", value: 2.5e21, precision: "absent", text: "25" + zeros(20) },
            { tag: "smallest plain magnitude", value: 1e-6, precision: "absent", text: "0.000001" },
            { tag: "just below 1e-6", value: 1e-7, precision: "absent", text: "0.0000001" },
            { tag: "1e21", value: 1e21, precision: 3, text: "1" + zeros(21) },
            { tag: "just below 1e21", value: 999999999999999900000, precision: "absent",
              text: "999999999999999900000" },
            { tag: "negative zero", value: -0, precision: 3, text: "0" },
            { tag: "negative zero, no precision", value: -0.0, precision: "absent", text: "0" },
            { tag: "text", value: "12.5", precision: 2, text: "13" },
            { tag: "text with blanks", value: "  -7.25 ", precision: 2, text: "-7.3" },
            { tag: "decimal comma", value: "12,5", precision: 2, text: dash },
            { tag: "decimal comma, no precision", value: "12,5", precision: "absent", text: dash },
            { tag: "empty text", value: "", precision: 3, text: "0" },
            { tag: "null", value: null, precision: 3, text: "0" },
            { tag: "true", value: true, precision: 3, text: "1" },
            { tag: "undefined", value: undefined, precision: 3, text: dash },
            { tag: "object", value: ({}), precision: 3, text: dash },
            { tag: "NaN", value: NaN, precision: 3, text: dash },
            { tag: "+infinity", value: Infinity, precision: "absent", text: dash },
            { tag: "-infinity", value: -Infinity, precision: 3, text: dash },
            { tag: "largest double rounded up", value: Number.MAX_VALUE, precision: 1,
              text: "17976931348623157" + zeros(292) },
            { tag: "smallest double", value: Number.MIN_VALUE, precision: "absent", text: "0." + zeros(323) + "5" },
            { tag: "negative precision", value: 0.0456, precision: -3, text: "0.05" },
            { tag: "null precision", value: 0.0456, precision: null, text: "0.05" },
            { tag: "precision 18", value: 0.1 + 0.2, precision: 18, text: "0.30000000000000004" },
            { tag: "infinite precision", value: 2 / 3, precision: Infinity, text: "0.6666666666666666" },
            { tag: "negative infinite precision", value: 2 / 3, precision: -Infinity, text: "0.7" },
            { tag: "NaN precision is absent", value: 1234.5678, precision: NaN, text: "1234.5678" },
            { tag: "unreadable precision is absent", value: 1234.5678, precision: "three", text: "1234.5678" },
            { tag: "numeric text precision", value: 1234.5678, precision: "2", text: "1200" },
            { tag: "undefined precision", value: 1234.5678, precision: undefined, text: "1234.5678" },
            { tag: "tiny negative keeps a digit", value: -0.00000001, precision: 1, text: "-0.00000001" }
        ]
    }

    function test_decimal(row) {
        const text = row.precision === "absent" ? MeasurementFormat.decimal(row.value)
                                                : MeasurementFormat.decimal(row.value, row.precision)
        compare(text, row.text)
        verify(text.indexOf("e") < 0 && text.indexOf("E") < 0)
    }

    function test_tick_data() {
        return [
            { tag: "step 50", value: 1250, step: 50, text: "1250" },
            { tag: "step 100", value: 1234.567, step: 100, text: "1230" },
            { tag: "step 0.05", value: 0.25, step: 0.05, text: "0.25" },
            { tag: "step 0.5", value: 3.14159, step: 0.5, text: "3.14" },
            { tag: "negative value", value: -0.75, step: 0.25, text: "-0.75" },
            { tag: "step above the value", value: 1234, step: 10000, text: "1000" },
            { tag: "sum", value: 0.1 + 0.2, step: 0.1, text: "0.3" },
            { tag: "tiny", value: 1e-9, step: 1e-10, text: "0.000000001" },
            { tag: "zero ignores the step", value: 0, step: 0.5, text: "0" },
            { tag: "negative zero", value: -0.0, step: 1, text: "0" },
            { tag: "zero step", value: 5, step: 0, text: "5" },
            { tag: "infinite step", value: 1 / 3, step: Infinity, text: "0.333333" },
            { tag: "negative step", value: -1 / 3, step: -1, text: "-0.333333" },
            { tag: "NaN step", value: 1 / 3, step: NaN, text: "0.333333" },
            { tag: "missing step", value: 1 / 3, step: undefined, text: "0.333333" },
            { tag: "clamped to one digit", value: 5, step: 1000, text: "5" },
            { tag: "clamped to 17 digits", value: 0.1 + 0.2, step: 1e-30, text: "0.30000000000000004" },
            { tag: "NaN value", value: NaN, step: 1, text: dash },
            { tag: "infinite value", value: Infinity, step: 1, text: dash },
            { tag: "unreadable text", value: "abc", step: 1, text: dash },
            { tag: "empty text", value: "", step: 1, text: "0" },
            { tag: "null", value: null, step: 1, text: "0" },
            { tag: "undefined", value: undefined, step: 1, text: dash },
            { tag: "false", value: false, step: 1, text: "0" },
            { tag: "numeric text", value: "1250.4", step: 50, text: "1250" },
            { tag: "huge value", value: 1.5e25, step: 1e24, text: "15" + "0".repeat(24) }
        ]
    }

    function test_tick(row) {
        compare(MeasurementFormat.tick(row.value, row.step), row.text)
    }
}
