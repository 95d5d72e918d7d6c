import QtQuick
import QtQuick.Layouts
// The style folder; the linter of Qt 6.4 calls this import unused, but this
// folder needs it at run time.
import "../style" // qmllint disable unused-imports

// One numeric column's filter in the object catalogue: a caption, a from and
// a to field and one error line. It checks its bounds as they are typed,
// reports every edit and every search request, and hands its bounds over as
// numbers (null for a blank field); its owner decides when to search.
ColumnLayout {
    id: filter

    property string title: ""
    // The catalogue column under which the owner files these bounds.
    property string catalogKey: ""
    property bool integerOnly: false
    property real maximum: 1.7976931348623157e308

    readonly property alias fromField: fromField
    readonly property alias toField: toField

    readonly property bool ordered: fromField.text.trim() === "" || toField.text.trim() === ""
                                    || fromField.numberValue <= toField.numberValue
    readonly property bool valid: fromField.numericAcceptableInput && toField.numericAcceptableInput && ordered
    readonly property string errorText: {
        if (!fromField.numericAcceptableInput || !toField.numericAcceptableInput) {
            if (integerOnly)
                return "Введите целое неотрицательное число"
            return maximum === 90 ? "Допустимый угол: 0–90°" : "Введите неотрицательное число"
        }
        return ordered ? "" : "Значение «от» больше значения «до»"
    }

    signal edited()
    signal searchRequested()

    function boundOf(field) {
        return field.text.trim() === "" ? null : field.numberValue
    }

    function values() {
        return { from: boundOf(fromField), to: boundOf(toField) }
    }

    function reset() {
        fromField.text = ""
        toField.text = ""
    }

    function focusError() {
        if (!fromField.numericAcceptableInput || !ordered)
            fromField.forceActiveFocus()
        else
            toField.forceActiveFocus()
    }

    spacing: Theme.scaled(4)

    Text {
        objectName: "rangeTitle"
        Layout.fillWidth: true
        text: filter.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textColor
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.scaled(6)

        AppTextField {
            id: fromField
            objectName: "rangeFrom"
            Layout.fillWidth: true
            Layout.minimumWidth: Theme.scaled(65)
            Layout.preferredWidth: Theme.scaled(100)
            placeholderText: "От"
            Accessible.name: filter.title + ", от"
            numericInput: true
            numericOptional: true
            numericInteger: filter.integerOnly
            numericMinimum: 0
            numericMaximum: filter.maximum
            invalidInput: !filter.ordered
            onTextChanged: filter.edited()
            onAccepted: filter.searchRequested()
        }
        AppTextField {
            id: toField
            objectName: "rangeTo"
            Layout.fillWidth: true
            Layout.minimumWidth: Theme.scaled(65)
            Layout.preferredWidth: Theme.scaled(100)
            placeholderText: "До"
            Accessible.name: filter.title + ", до"
            numericInput: true
            numericOptional: true
            numericInteger: filter.integerOnly
            numericMinimum: 0
            numericMaximum: filter.maximum
            invalidInput: !filter.ordered
            onTextChanged: filter.edited()
            onAccepted: filter.searchRequested()
        }
    }

    Text {
        objectName: "rangeError"
        Layout.fillWidth: true
        visible: text !== ""
        text: filter.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.errorColor
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
    }
}
