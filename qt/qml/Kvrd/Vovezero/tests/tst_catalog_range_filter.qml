import QtQuick
import QtTest
import Kvrd.Vovezero

// The catalogue's range filter: bounds, order, the three kinds of error text,
// values() with blank bounds, reset() and its edits, focusError() and the
// search request on Enter.
TestCase {
    id: testCase
    name: "CatalogRangeFilter"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: filterComponent
        CatalogRangeFilter {
            width: 300
            title: "Наружный диаметр, мм"
            catalogKey: "outerD"
        }
    }

    function init() {
        failOnWarning(/.*/)
    }

    function make(props) {
        return createTemporaryObject(filterComponent, testCase, props || {})
    }

    function test_bounds_data() {
        const general = "Введите неотрицательное число"
        return [
            { tag: "both blank", from: "", to: "", valid: true, error: "", values: { from: null, to: null } },
            { tag: "blanks only", set: true, from: "  ", to: " ", valid: true, error: "", values: { from: null, to: null } },
            { tag: "from blank", from: "", to: "5", valid: true, error: "", values: { from: null, to: 5 } },
            { tag: "to blank", from: "7", to: "", valid: true, error: "", values: { from: 7, to: null } },
            { tag: "equal", from: "5", to: "5", valid: true, error: "", values: { from: 5, to: 5 } },
            { tag: "reversed", from: "10", to: "5", valid: false, error: "Значение «от» больше значения «до»",
              ordered: false },
            { tag: "comma", from: "1,5", to: "2", valid: true, error: "", values: { from: 1.5, to: 2 } },
            { tag: "exponent", from: "1e3", to: "", valid: true, error: "", values: { from: 1000, to: null } },
            { tag: "leading separator", from: ".5", to: "", valid: true, error: "", values: { from: 0.5, to: null } },
            { tag: "large", from: "1e300", to: "", valid: true, error: "", values: { from: 1e300, to: null } },
            { tag: "incomplete exponent", from: "2e", to: "", valid: false, error: general },
            { tag: "angle 90", maximum: 90, from: "0", to: "90", valid: true, error: "",
              values: { from: 0, to: 90 } },
            { tag: "angle 95", maximum: 90, from: "", to: "95", valid: false, error: "Допустимый угол: 0–90°" },
            { tag: "angle incomplete exponent", maximum: 90, from: "2e", to: "", valid: false,
              error: "Допустимый угол: 0–90°" },
            { tag: "whole numbers", integer: true, from: "+3", to: "12", valid: true, error: "",
              values: { from: 3, to: 12 } },
            { tag: "lone plus", integer: true, from: "+", to: "", valid: false,
              error: "Введите целое неотрицательное число" },
            { tag: "whole, reversed", integer: true, from: "9", to: "3", valid: false,
              error: "Значение «от» больше значения «до»", ordered: false }
        ]
    }

    function test_bounds(data) {
        const props = {}
        if (data.maximum !== undefined)
            props.maximum = data.maximum
        if (data.integer)
            props.integerOnly = true
        const filter = make(props)
        // Typed through the keyboard, so that the validator sees each key;
        // blanks, which it refuses, are set.
        for (const [field, text] of [[filter.fromField, data.from], [filter.toField, data.to]]) {
            field.forceActiveFocus()
            if (data.set)
                field.text = text
            for (const c of data.set ? "" : text)
                keyClick(c)
            compare(field.text, text, "typed")
        }
        compare(filter.valid, data.valid)
        compare(filter.errorText, data.error)
        const line = findChild(filter, "rangeError")
        compare(line.visible, data.error !== "")
        compare(line.text, data.error)
        if (data.values)
            compare(filter.values(), data.values)
        if (data.ordered === false) {
            verify(!filter.ordered)
            verify(filter.fromField.invalidInput && filter.toField.invalidInput, "both fields marked")
            filter.focusError()
            verify(filter.fromField.activeFocus)
        } else {
            verify(!filter.fromField.invalidInput && !filter.toField.invalidInput)
        }
    }

    function test_validator_limits_typing() {
        const filter = make({ integerOnly: true })
        filter.fromField.forceActiveFocus()
        for (const c of "1.5-a")
            keyClick(c)
        compare(filter.fromField.text, "15")
        const plain = make()
        plain.toField.forceActiveFocus()
        for (const c of "-2x,5")
            keyClick(c)
        compare(plain.toField.text, "2,5")
        compare(plain.values().to, 2.5)
    }

    function test_focus_error_data() {
        return [
            { tag: "from not acceptable", from: "2e", to: "", focus: "from" },
            { tag: "reversed", from: "9", to: "1", focus: "from" },
            { tag: "to not acceptable", from: "", to: "2e", focus: "to" },
            { tag: "valid", from: "", to: "", focus: "to" }
        ]
    }

    function test_focus_error(data) {
        const filter = make()
        filter.fromField.text = data.from
        filter.toField.text = data.to
        filter.focusError()
        verify((data.focus === "from" ? filter.fromField : filter.toField).activeFocus)
    }

    function test_edits_and_reset() {
        const filter = make()
        const edited = signalSpy.createObject(testCase, { target: filter, signalName: "edited" })
        filter.fromField.text = "3"
        filter.toField.text = "4"
        compare(edited.count, 2)
        edited.clear()
        filter.reset()
        compare([filter.fromField.text, filter.toField.text], ["", ""])
        compare(edited.count, 2)
        // Only changed fields report.
        filter.toField.text = "8"
        edited.clear()
        filter.reset()
        compare(edited.count, 1)
        edited.clear()
        filter.reset()
        compare(edited.count, 0)
        edited.destroy()
    }

    function test_search_request() {
        const filter = make({ maximum: 90 })
        const search = signalSpy.createObject(testCase, { target: filter, signalName: "searchRequested" })
        filter.toField.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(search.count, 1)
        keyClick("9")
        keyClick("5")
        // Out of range but a number shape: the validator accepts it.
        keyClick(Qt.Key_Enter)
        compare(search.count, 2)
        verify(!filter.valid)
        filter.fromField.forceActiveFocus()
        keyClick("2")
        keyClick("e")
        keyClick(Qt.Key_Return)
        compare(search.count, 2, "an incomplete exponent is no search request")
        search.destroy()
    }

    function test_layout() {
        const filter = make()
        compare(filter.fromField.placeholderText, "От")
        compare(filter.toField.placeholderText, "До")
        compare(filter.fromField.Accessible.name, "Наружный диаметр, мм, от")
        compare(filter.toField.Accessible.name, "Наружный диаметр, мм, до")
        compare(findChild(filter, "rangeTitle").text, "Наружный диаметр, мм")
        compare(findChild(filter, "rangeTitle").textFormat, Text.PlainText)
        compare(filter.fromField.width, filter.toField.width)
        compare(filter.catalogKey, "outerD")
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
