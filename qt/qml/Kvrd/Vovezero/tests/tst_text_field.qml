import QtQuick
import QtTest
import Kvrd.Vovezero

// AppTextField: reading the text as a number, the numeric verdict with its
// bounds, what typing lets into the text, and the frame by state.
TestCase {
    id: testCase
    name: "TextField"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 400
    height: 300

    Component {
        id: fieldComponent
        AppTextField {
            x: 20
            y: 20
            width: 200
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        mouseMove(testCase, 390, 290)
    }

    function name(value) {
        return String(Qt.color(value))
    }

    function makeField(properties) {
        const field = createTemporaryObject(fieldComponent, testCase, properties || {})
        verify(field !== null)
        return field
    }

    function sameNumber(actual, expected, text) {
        if (isNaN(expected))
            verify(isNaN(actual), text + ": " + actual + ", not-a-number expected")
        else
            compare(actual, expected, text)
    }

    // numberValue in every mode, for a text set by code.
    function test_number_value_data() {
        return [
            ["12,5", 12.5], ["12.5", 12.5], [",5", 0.5], ["5,", 5], ["+7", 7], ["1e3", 1000],
            ["2,5E-3", 0.0025], ["1e400", Infinity], ["-", NaN], ["+", NaN], [",", NaN], [".", NaN],
            ["1e", NaN], ["", NaN], ["   ", NaN], [" 4 ", 4], ["1,5,5", NaN], ["-0,25", -0.25], ["abc", NaN]
        ].map(r => ({ tag: "'" + r[0] + "'", text: r[0], value: r[1] }))
    }

    function test_number_value(row) {
        const plain = makeField({ text: row.text })
        sameNumber(plain.numberValue, row.value, "plain")
        const numeric = makeField({ text: row.text, numericInput: true })
        sameNumber(numeric.numberValue, row.value, "numeric")
    }

    // A text set by code is kept as it is and judged.
    function test_verdict_data() {
        const big = Number.MAX_VALUE
        return [
            { tag: "inside", text: "5", ok: true },
            { tag: "at minimum", text: "0", min: 0, max: 10, ok: true },
            { tag: "at maximum", text: "10", min: 0, max: 10, ok: true },
            { tag: "just below minimum", text: "-0,001", min: 0, max: 10, ok: false },
            { tag: "just above maximum", text: "10.001", min: 0, max: 10, ok: false },
            { tag: "plus sign with minimum 0", text: "+3", min: 0, ok: true },
            { tag: "infinite", text: "1e400", ok: false },
            { tag: "empty", text: "", ok: false },
            { tag: "blank", text: "  ", ok: false },
            { tag: "empty, optional", text: "", optional: true, ok: true },
            { tag: "blank, optional", text: "  ", optional: true, ok: true },
            { tag: "lone sign", text: "-", ok: false },
            { tag: "lone sign, integer", text: "-", integer: true, ok: false },
            { tag: "intermediate 1e", text: "1e", ok: false },
            { tag: "intermediate 1,5e-", text: "1,5e-", ok: false },
            { tag: "exponent complete", text: "1,5e-2", ok: true },
            { tag: "integer, whole", text: "42", integer: true, ok: true },
            { tag: "integer, fraction set by code", text: "1.5", integer: true, ok: false },
            { tag: "integer, exponent set by code", text: "1e3", integer: true, ok: false },
            { tag: "real, exponent", text: "1e3", ok: true },
            { tag: "maximum below minimum", text: "5", min: 10, max: 0, ok: false },
            { tag: "maximum below minimum, empty optional", text: "", min: 10, max: 0, optional: true, ok: true },
            { tag: "NaN minimum", text: "5", min: NaN, ok: false },
            { tag: "NaN maximum", text: "5", max: NaN, ok: false },
            { tag: "NaN maximum, empty optional", text: "", max: NaN, optional: true, ok: true },
            { tag: "minimum 0, minus set by code", text: "-5", min: 0, ok: false },
            { tag: "largest double", text: String(big), ok: true },
            { tag: "white space set by code", text: " 5", ok: false }
        ]
    }

    function test_verdict(row) {
        const properties = { numericInput: true, text: row.text }
        if (row.min !== undefined)
            properties.numericMinimum = row.min
        if (row.max !== undefined)
            properties.numericMaximum = row.max
        if (row.integer)
            properties.numericInteger = true
        if (row.optional)
            properties.numericOptional = true
        const field = makeField(properties)
        compare(field.text, row.text)
        compare(field.numericAcceptableInput, row.ok)
        compare(name(field.background.border.color),
                name(row.ok ? field.applicationStyle.controlBorderColor : Theme.errorColor))
    }

    function test_interface() {
        compare(testTools.declaredProperties(makeField(), ""),
                ["densityMode", "applicationStyle", "invalidInput", "numericInput", "numericInteger",
                 "numericOptional", "numericMinimum", "numericMaximum", "numberValue", "numericAcceptableInput"])
    }

    function test_defaults() {
        const field = makeField()
        compare(field.numericMinimum, -Number.MAX_VALUE)
        compare(field.numericMaximum, Number.MAX_VALUE)
        compare(field.validator, null)
        compare(field.inputMethodHints, Qt.ImhNone)
        compare(field.horizontalAlignment, TextInput.AlignLeft)
        compare(field.font.weight, Font.Normal)
        compare(field.font.family, Theme.fontFamily)
        compare(field.font.pixelSize, field.applicationStyle.fontSizeControl)
        compare(field.renderType, Text.NativeRendering)
        verify(field.selectByMouse)
        compare(field.leftPadding, field.applicationStyle.controlHorizontalPadding)
        compare(field.rightPadding, field.applicationStyle.controlHorizontalPadding)
        compare(field.implicitHeight, field.applicationStyle.controlHeight)
        compare(field.background.radius, field.applicationStyle.controlRadius)
        compare(name(field.placeholderTextColor), name(field.applicationStyle.placeholderTextColor))
        compare(name(field.selectionColor), name(field.applicationStyle.accentColor))
        compare(name(field.selectedTextColor), name(Theme.accentTextColor))
        // A field that is not numeric takes any text and never shows the error frame on its own.
        field.text = "abc"
        verify(field.acceptableInput)
        verify(!field.numericAcceptableInput)
        compare(name(field.background.border.color), name(field.applicationStyle.controlBorderColor))
        // The implicit width grows with the text, not from the background.
        const narrow = field.implicitWidth
        field.text = "abcabcabcabcabcabc"
        verify(field.implicitWidth > narrow)
    }

    // The mode's settings: pattern, input hints, alignment and weight.
    function test_numeric_settings_data() {
        return [
            { tag: "real, signed", integer: false, min: -1, pattern: "(?:[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?|)",
              hints: Qt.ImhFormattedNumbersOnly },
            { tag: "real, unsigned", integer: false, min: 0, pattern: "(?:\\+?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?|)",
              hints: Qt.ImhFormattedNumbersOnly },
            { tag: "integer, signed", integer: true, min: -1, pattern: "[+-]?[0-9]*", hints: Qt.ImhFormattedNumbersOnly },
            { tag: "integer, unsigned", integer: true, min: 0, pattern: "\\+?[0-9]*", hints: Qt.ImhDigitsOnly },
            { tag: "integer, NaN minimum", integer: true, min: NaN, pattern: "[+-]?[0-9]*",
              hints: Qt.ImhFormattedNumbersOnly }
        ]
    }

    function test_numeric_settings(row) {
        const field = makeField({ numericInput: true, numericInteger: row.integer, numericMinimum: row.min })
        verify(field.validator !== null)
        compare(field.validator.regularExpression.source, row.pattern)
        compare(field.validator.regularExpression.flags, "")
        compare(field.inputMethodHints, row.hints)
        compare(field.horizontalAlignment, TextInput.AlignRight)
        compare(field.font.weight, Font.Medium)
        field.numericInput = false
        compare(field.validator, null)
        compare(field.inputMethodHints, Qt.ImhNone)
    }

    function typeInto(field, keys) {
        field.forceActiveFocus()
        for (const k of keys)
            keyClick(k)
    }

    // What typing lets into the text: [keys typed, text expected].
    function test_typing_data() {
        return [
            { tag: "second separator", keys: ["1", ",", "5", ".", ",", "2"], text: "1,52" },
            { tag: "blank", keys: ["1", " ", "2", "\t"], text: "12" },
            { tag: "letters but e", keys: ["1", "a", "x", "E", "Z", "+", "3"], text: "1E+3" },
            { tag: "leading separator", keys: [",", "5"], text: ",5" },
            { tag: "sign in the middle", keys: ["1", "-", "2"], text: "12" },
            { tag: "minus with minimum 0", min: 0, keys: ["-", "+", "3"], text: "+3" },
            { tag: "minus with minimum below 0", min: -10, keys: ["-", "3"], text: "-3" },
            { tag: "integer: no separator, no exponent", integer: true, keys: ["1", ".", ",", "e", "5"], text: "15" },
            { tag: "integer: sign", integer: true, keys: ["-", "7"], text: "-7" },
            { tag: "integer, minimum 0: no minus", integer: true, min: 0, keys: ["-", "7"], text: "7" }
        ]
    }

    function test_typing(row) {
        const properties = { numericInput: true, numericInteger: !!row.integer }
        if (row.min !== undefined)
            properties.numericMinimum = row.min
        const field = makeField(properties)
        typeInto(field, row.keys)
        compare(field.text, row.text)
    }

    // Digits of other scripts never enter the text. Test key events carry
    // ASCII only, so they arrive the way an input method commits text.
    function test_non_ascii_digits_refused() {
        const field = makeField({ numericInput: true })
        typeInto(field, ["1"])
        for (const digit of ["\u0663", "\u0968", "\uFF15", "\u00B2"])
            field.insert(field.cursorPosition, digit)
        keyClick("2")
        compare(field.text, "12")
        const integer = makeField({ numericInput: true, numericInteger: true })
        integer.forceActiveFocus()
        integer.insert(0, "\u0663")
        compare(integer.text, "")
    }

    // Intermediate texts keep the error frame, while focused too, until the
    // exponent is complete.
    function test_intermediate_keeps_error_frame() {
        const field = makeField({ numericInput: true })
        typeInto(field, ["1", ",", "5", "e", "-"])
        compare(field.text, "1,5e-")
        verify(!field.acceptableInput)
        verify(!field.numericAcceptableInput)
        compare(name(field.background.border.color), name(Theme.errorColor))
        compare(field.background.border.width, field.applicationStyle.focusBorderWidth)
        keyClick("2")
        verify(field.numericAcceptableInput)
        fuzzyCompare(field.numberValue, 0.015, 1e-15)
        compare(name(field.background.border.color), name(field.applicationStyle.focusColor))
    }

    // Raising the minimum to 0 keeps "-5" and refuses it.
    function test_minimum_raised_to_zero() {
        const field = makeField({ numericInput: true, numericMinimum: -1 })
        typeInto(field, ["-", "5"])
        compare(field.text, "-5")
        verify(field.acceptableInput)
        verify(!field.numericAcceptableInput)
        field.numericMinimum = 0
        compare(field.text, "-5")
        verify(!field.acceptableInput)
        verify(!field.numericAcceptableInput)
        compare(name(field.background.border.color), name(Theme.errorColor))
    }

    function test_border_data() {
        const rows = [
            // tag, enabled, readOnly, focus, hovered, numeric, text, invalidInput, fill, border
            ["rest", true, false, false, false, false, "x", false, "panelColor", "controlBorderColor"],
            ["hovered", true, false, false, true, false, "x", false, "panelColor", "borderColor"],
            ["focused", true, false, true, false, false, "x", false, "panelColor", "focusColor"],
            ["focused, hovered", true, false, true, true, false, "x", false, "panelColor", "focusColor"],
            ["invalidInput, plain", true, false, false, false, false, "x", true, "panelColor", "error"],
            ["invalidInput, plain, focused", true, false, true, true, false, "x", true, "panelColor", "error"],
            ["numeric, wrong, hovered", true, false, false, true, true, "-", false, "panelColor", "error"],
            ["numeric, right", true, false, false, false, true, "3", false, "panelColor", "controlBorderColor"],
            ["read-only", true, true, false, false, false, "x", false, "readOnlyControlColor", "controlBorderColor"],
            ["read-only, numeric wrong", true, true, false, false, true, "", false, "readOnlyControlColor", "error"],
            ["disabled", false, false, false, true, false, "x", false, "disabledControlColor", "disabledBorderColor"],
            ["disabled, read-only, invalid", false, true, false, true, true, "", true, "disabledControlColor",
             "disabledBorderColor"]
        ]
        const data = []
        for (const mode of ["light", "dark"])
            for (const r of rows)
                data.push({ tag: mode + ": " + r[0], mode: mode, enabled: r[1], readOnly: r[2], focus: r[3],
                            hovered: r[4], numeric: r[5], text: r[6], invalid: r[7], fill: r[8], border: r[9] })
        return data
    }

    function test_border(row) {
        Theme.setThemeMode(row.mode)
        const field = makeField({ enabled: row.enabled, readOnly: row.readOnly, numericInput: row.numeric,
                                  text: row.text, invalidInput: row.invalid })
        if (row.focus)
            field.forceActiveFocus()
        if (row.hovered)
            mouseMove(field, field.width / 2, field.height / 2)
        compare(field.hovered, row.hovered && row.enabled)
        const s = field.applicationStyle
        compare(name(field.background.color), name(s[row.fill]))
        compare(name(field.background.border.color), name(row.border === "error" ? Theme.errorColor : s[row.border]))
        compare(field.background.border.width, row.focus ? s.focusBorderWidth : s.borderWidth)
        compare(name(field.color), name(row.enabled ? s.textColor : s.disabledTextColor))
    }

    function test_density() {
        const field = makeField({ densityMode: "touch" })
        compare(field.applicationStyle, Theme.touchStyle)
        compare(field.implicitHeight, 48)
        compare(field.leftPadding, 16)
        field.densityMode = "compact"
        compare(field.implicitHeight, 30)
        compare(field.font.pixelSize, Theme.compactStyle.fontSizeControl)
    }
}
