import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// A one-line field for a real number within limits: it shows `value`
// formatted, reads "," or "." as the decimal separator, and reports an
// accepted edit through valueEdited; the owner stores the number and its
// `value` then shows what was really kept. Text typed by the operator is
// never overwritten while the field has the focus.
AppTextField {
    id: field

    property real value: 0
    property real minimum: -1.7976931348623157e308
    property real maximum: 1.7976931348623157e308
    readonly property real enteredValue: Number(text.trim().replace(",", "."))
    readonly property bool inputValid: text.trim().length > 0 && isFinite(enteredValue) && minimum <= enteredValue
                                       && enteredValue <= maximum

    // The operator finished an edit with an acceptable number other than `value`.
    signal valueEdited(real value)

    // The full-precision text of a number.
    function format(number) {
        return MeasurementFormat.decimal(number) // qmllint disable type
    }

    // Enter or the loss of focus: an acceptable new number is reported, then
    // the text shows the owner's value again, so a refused or clamped entry
    // is replaced by what was kept. A second call for the same finish finds
    // the value's own text and raises nothing.
    function finishEdit() {
        if (inputValid && enteredValue !== value)
            valueEdited(enteredValue)
        text = format(value)
    }

    selectByMouse: true

    Component.onCompleted: text = format(value)

    onValueChanged: {
        if (!activeFocus)
            text = format(value)
    }

    onEditingFinished: finishEdit()

    // Focus changes finish an edit too: the text field reports no finished
    // edit for some texts.
    onActiveFocusChanged: {
        if (!activeFocus)
            finishEdit()
    }

    AppToolTip {
        objectName: "rangeToolTip"
        target: field
        densityMode: field.densityMode
        active: field.activeFocus && !field.inputValid
        text: "Введите число от " + field.format(field.minimum) + " до "
              + field.format(field.maximum)
    }
}
