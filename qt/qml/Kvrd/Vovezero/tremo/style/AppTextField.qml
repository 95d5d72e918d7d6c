import QtQuick
import QtQuick.Controls.Basic

// The one-line entry of the UI. Its numeric mode lets only number shapes be
// typed ("," or "." as the separator, an optional exponent), reads the text as
// `numberValue` and judges it against an inclusive range. Wrong input shows the
// error frame only: the text is never corrected, clamped or reformatted, and a
// text set by code is not filtered but judged like typed text.
TextField {
    id: control

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property bool invalidInput: false
    property bool numericInput: false
    property bool numericInteger: false
    property bool numericOptional: false
    property real numericMinimum: -1.7976931348623157e308
    property real numericMaximum: 1.7976931348623157e308

    // Not-a-number for a blank text; otherwise the first "," reads as ".".
    readonly property real numberValue: currentNumber()
    readonly property bool numericAcceptableInput: currentInputAcceptable()

    // The number and the judgement of the text as it is at the call. The two
    // properties above follow the text only after `textEdited`, which the
    // field emits before `textChanged`: a handler of an edit calls these.
    function currentNumber() {
        const shown = text
        if (shown.trim().length === 0)
            return NaN
        return Number(shown.replace(",", "."))
    }

    function currentInputAcceptable() {
        const shown = text
        if (numericOptional && shown.trim().length === 0)
            return true
        const n = currentNumber()
        return acceptableInput && shown.trim().length > 0 && isFinite(n) && numericMinimum <= n && n <= numericMaximum
                && (!numericInteger || Math.floor(n) === n)
    }

    // Chosen again when the mode or the sign of the minimum changes. A NaN
    // minimum fails ">= 0" and so picks the signed forms.
    RegularExpressionValidator {
        id: numericValidator
        regularExpression: control.numericInteger
                           ? (control.numericMinimum >= 0 ? /\+?[0-9]*/ : /[+-]?[0-9]*/)
                           : (control.numericMinimum >= 0
                              ? /(?:\+?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?|)/
                              : /(?:[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?|)/)
    }

    validator: numericInput ? numericValidator : null
    inputMethodHints: !numericInput ? Qt.ImhNone
                                    : numericInteger && numericMinimum >= 0 ? Qt.ImhDigitsOnly
                                                                        : Qt.ImhFormattedNumbersOnly
    horizontalAlignment: numericInput ? TextInput.AlignRight : TextInput.AlignLeft

    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl
    font.weight: numericInput ? Font.Medium : Font.Normal
    renderType: Text.NativeRendering
    selectByMouse: true
    hoverEnabled: enabled
    leftPadding: applicationStyle.controlHorizontalPadding
    rightPadding: applicationStyle.controlHorizontalPadding
    implicitHeight: Math.max(applicationStyle.controlHeight, contentHeight + topPadding + bottomPadding)

    color: enabled ? applicationStyle.textColor : applicationStyle.disabledTextColor
    placeholderTextColor: applicationStyle.placeholderTextColor
    selectionColor: applicationStyle.accentColor
    selectedTextColor: Theme.accentTextColor

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: !control.enabled ? control.applicationStyle.disabledControlColor
                                : control.readOnly ? control.applicationStyle.readOnlyControlColor
                                                   : control.applicationStyle.panelColor
        border.width: control.activeFocus ? control.applicationStyle.focusBorderWidth
                                          : control.applicationStyle.borderWidth
        border.color: {
            const s = control.applicationStyle
            if (!control.enabled)
                return s.disabledBorderColor
            if (control.invalidInput || (control.numericInput && !control.numericAcceptableInput))
                return Theme.errorColor
            if (control.activeFocus)
                return s.focusColor
            return control.hovered ? s.borderColor : s.controlBorderColor
        }
    }
}
