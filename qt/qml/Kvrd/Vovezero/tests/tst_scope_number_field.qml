import QtQuick
import QtTest
import Kvrd.Vovezero

// ScopeNumberField: which finished edits are reported and with what number,
// the text after each finish (the owner's value, stored or refused), typed
// text kept against outside changes while focused, and the range tip.
TestCase {
    id: testCase
    name: "ScopeNumberField"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: fieldComponent
        ScopeNumberField {
            property bool stores: false
            property var edits: []
            x: 20
            y: 20
            width: 200
            onValueEdited: function (number) {
                edits = edits.concat([number])
                if (stores)
                    value = number
            }
        }
    }

    Component {
        id: otherComponent
        AppTextField {
            x: 20
            y: 100
            width: 100
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function makeField(properties) {
        const field = createTemporaryObject(fieldComponent, testCase, properties)
        verify(field !== null)
        return field
    }

    // Typed text finished by Enter or by moving the focus elsewhere. `stores`
    // is an owner that keeps every reported number; otherwise it refuses.
    function test_finished_edits_data() {
        const rows = [
            ["comma decimal", "0,25", 0, 100, true, [0.25], "0.25"],
            ["exponent", "1e-3", 0, 100, true, [0.001], "0.001"],
            ["refused by the owner", "0,5", 0, 100, false, [0.5], "5"],
            ["above the maximum", "150", 0, 100, true, [], "5"],
            ["below the minimum", "-1", 0, 100, true, [], "5"],
            ["at the limits", "100", 0, 100, true, [100], "100"],
            ["blank", "   ", 0, 100, true, [], "5"],
            ["empty", "", 0, 100, true, [], "5"],
            ["not a number", "abc", 0, 100, true, [], "5"],
            ["two separators", "1,5,5", 0, 100, true, [], "5"],
            ["unchanged", "5", 0, 100, true, [], "5"],
            ["unchanged in another form", " 5,0 ", 0, 100, true, [], "5"],
            ["padded", " 7 ", 0, 100, true, [7], "7"],
            ["negative within limits", "-0,75", -1, 1, true, [-0.75], "-0.75"]
        ]
        const data = []
        for (const r of rows) {
            for (const how of ["enter", "focus"])
                data.push({ tag: r[0] + " by " + how, typed: r[1], minimum: r[2], maximum: r[3], stores: r[4],
                            edits: r[5], text: r[6], how: how })
        }
        return data
    }

    function test_finished_edits(row) {
        const field = makeField({ value: 5, minimum: row.minimum, maximum: row.maximum, stores: row.stores })
        const other = createTemporaryObject(otherComponent, testCase)
        compare(field.text, "5")
        field.forceActiveFocus()
        field.text = row.typed
        if (row.how === "enter")
            keyClick(Qt.Key_Return)
        else
            other.forceActiveFocus()
        compare(field.edits, row.edits)
        compare(field.text, row.text)
        // A later loss of focus after Enter reports nothing more.
        other.forceActiveFocus()
        compare(field.edits, row.edits)
    }

    function test_outside_change_while_typing() {
        const field = makeField({ value: 5, minimum: 0, maximum: 100 })
        const other = createTemporaryObject(otherComponent, testCase)
        field.forceActiveFocus()
        field.text = "12"
        field.value = 8
        compare(field.text, "12", "typed text kept")
        other.forceActiveFocus()
        compare(field.edits, [12])
        compare(field.text, "8", "the owner's value after the finish")
        field.value = 0.000125
        compare(field.text, "0.000125", "formatted while not focused")
    }

    function test_range_tip() {
        const field = makeField({ value: 5, minimum: 0.5, maximum: 100 })
        const tip = findChild(field, "rangeToolTip")
        verify(tip !== null)
        compare(tip.text, "Введите число от 0.5 до 100")
        field.forceActiveFocus()
        verify(!tip.active, "a valid text shows no tip")
        field.text = "150"
        verify(tip.active)
        field.text = "50"
        verify(!tip.active)
        field.text = "abc"
        verify(tip.active)
        field.focus = false
        verify(!tip.active, "no tip without the focus")
        compare(field.text, "5")
    }
}
