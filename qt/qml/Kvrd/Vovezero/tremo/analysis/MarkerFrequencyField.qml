import QtQuick
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The frequency entry of a marker row. It shows `sourceValue` with three
// decimals and reports every acceptable number the user types through
// valueEdited, at once, so the marker moves keystroke by keystroke. While the
// user types, the text is a draft that the owner's answer (a rounded or
// clamped value) does not overwrite; the draft ends when editing finishes or
// focus leaves, when the value changes from elsewhere (a drag on the chart),
// and when the row shows another marker or another record.
AppTextField {
    id: field

    property real sourceValue: 0
    property var sourceOwner: null
    property string sourceKey: ""
    property bool editingDraft: false
    property bool writingValue: false
    readonly property string sourceRecordKey: recordKeyOf(sourceOwner)
    readonly property string sourceText: Number(sourceValue).toFixed(3)

    signal valueEdited(real value)

    numericInput: true

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function recordKeyOf(owner) {
        if (owner === null || owner === undefined)
            return ""
        if (typeof owner.activeMarkerRecordKey === "function")
            return textOf(owner.activeMarkerRecordKey())
        return textOf(owner.activeRecordKey)
    }

    // The number the text stands for, or NaN when it is not one to report.
    function acceptableNumber(value) {
        const trimmed = String(value).trim().replace(",", ".")
        if (trimmed.length === 0)
            return NaN
        const number = Number(trimmed)
        if (!isFinite(number) || number < numericMinimum || number > numericMaximum)
            return NaN
        if (numericInteger && Math.floor(number) !== number)
            return NaN
        return number
    }

    function endDraft() {
        editingDraft = false
    }

    // Follows the value only while there is no draft; a draft keeps the
    // user's text when it begins.
    Binding on text {
        when: !field.editingDraft
        value: field.sourceText
        restoreMode: Binding.RestoreNone
    }

    onTextEdited: {
        editingDraft = true
        const number = acceptableNumber(text)
        if (isNaN(number))
            return
        writingValue = true
        try {
            valueEdited(number)
        } finally {
            writingValue = false
        }
    }
    onEditingFinished: endDraft()
    // editingFinished does not come for a text the validator holds
    // intermediate ("-", "1e"), so a loss of focus ends the draft as well.
    onActiveFocusChanged: {
        if (!activeFocus)
            endDraft()
    }
    onSourceValueChanged: {
        if (!writingValue)
            endDraft()
    }
    onSourceOwnerChanged: endDraft()
    onSourceKeyChanged: endDraft()
    onSourceRecordKeyChanged: endDraft()
}
