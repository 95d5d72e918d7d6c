import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The dialog of one input channel of a device: it edits a copy of the channel
// and hands the new channel map to its owner on Ok (channelAccepted), which
// stores it in the device's draft. A sensitivity or gain of exactly 0 is
// refused: acquisition divides every sample by both.
AppDialog {
    id: dialog

    // The editor service, for the defaults of a new channel.
    property var editor: null
    // The colour picker the "Выбрать цвет…" button opens.
    property var colorDialog: null
    property int editIndex: -1
    property color selectedColor: "#0074ff"
    readonly property string trimmedUnits: chUnits.text.trim()
    readonly property bool voltageChannel: /^(?:[ВV]|[мm][ВV])?$/.test(trimmedUnits)
    readonly property bool standardVoltageCalibration: chSensitivity.numberValue === 1 && chGain.numberValue === 1
                                                       && chOffset.numberValue === 0

    signal channelAccepted(int index, var channel)

    function startNew() {
        editIndex = -1
        load(JSON.parse(JSON.stringify(editor ? editor.defaults("channel") : {})))
        open()
    }

    function startEdit(index, value) {
        editIndex = index
        load(JSON.parse(JSON.stringify(value || {})))
        open()
    }

    function numberText(value, missing) {
        return value === undefined || value === null ? missing : String(value)
    }

    function load(v) {
        const c = v || {}
        chName.text = c.name === undefined || c.name === null ? "" : String(c.name)
        const port = Number(c.portNumber || 0)
        if (chPort.value === port)
            chPort.value = port === chPort.from ? chPort.to : chPort.from
        chPort.value = port
        chUnits.text = c.units === undefined || c.units === null ? "" : String(c.units)
        chSensitivity.text = numberText(c.sensitivity, "1")
        chGain.text = numberText(c.gain, "1")
        chOffset.text = String(c.offset || 0)
        chReference.text = numberText(c.reference, "1")
        chInverse.checked = Boolean(c.inverse)
        chMode.currentIndex = c.iepe ? 2 : (c.coupling ? 0 : 1)
        selectedColor = colorFromInteger(c.color === undefined || c.color === null ? 0xFF0074FF : c.color)
    }

    function useMillivolts() {
        chUnits.text = "мВ"
        chSensitivity.text = "0.001"
    }

    function colorFromInteger(value) {
        const u = Number(value) >>> 0
        return Qt.rgba(((u >>> 16) & 255) / 255, ((u >>> 8) & 255) / 255, (u & 255) / 255, ((u >>> 24) & 255) / 255)
    }

    function colorAsInteger() {
        const c = selectedColor
        return (Math.round(c.a * 255) << 24) | (Math.round(c.r * 255) << 16) | (Math.round(c.g * 255) << 8)
               | Math.round(c.b * 255)
    }

    function channel() {
        return {
            name: chName.text,
            portNumber: chPort.value,
            units: chUnits.text,
            sensitivity: chSensitivity.numberValue,
            gain: chGain.numberValue,
            offset: chOffset.numberValue,
            reference: chReference.numberValue,
            inverse: chInverse.checked,
            iepe: chMode.currentIndex === 2,
            coupling: chMode.currentIndex === 0,
            color: colorAsInteger()
        }
    }

    // Brings the grid's row of `item` (a field or a part of one) whole into
    // view; items outside the grid are left alone.
    function showField(item) {
        let control = item
        while (control && control.parent !== fields)
            control = control.parent
        if (!control)
            return
        const top = control.y
        const bottom = control.y + control.height
        if (top < fieldsView.contentY)
            fieldsView.contentY = top
        else if (bottom > fieldsView.contentY + fieldsView.height)
            fieldsView.contentY = Math.min(bottom - fieldsView.height, fieldsView.contentHeight - fieldsView.height)
    }

    objectName: "channelDialog"
    title: editIndex < 0 ? "Новый канал" : "Редактирование канала"
    width: 580
    // As tall as the fields need, and within the window, the fields then
    // scrolling.
    height: parent ? Math.min(implicitHeight, parent.height - 32) : implicitHeight
    standardButtons: Dialog.Ok | Dialog.Cancel
    acceptEnabled: chPort.inputAcceptable && chSensitivity.numericAcceptableInput && chGain.numericAcceptableInput
                   && chOffset.numericAcceptableInput && chReference.numericAcceptableInput
                   && chSensitivity.numberValue !== 0 && chGain.numberValue !== 0

    onAccepted: {
        if (!acceptEnabled || !chPort.commitInput())
            return
        channelAccepted(editIndex, channel())
    }
    onClosed: {
        if (colorDialog)
            colorDialog.close()
    }

    onAboutToShow: fieldsView.contentY = 0

    // qmllint disable deferred-property-id
    contentItem: Flickable {
        id: fieldsView

        // The field that takes the focus (Tab, a click) is scrolled into view.
        readonly property Item focusedItem: Window.activeFocusItem

        objectName: "channelDialogScroll"
        implicitWidth: fields.implicitWidth
        implicitHeight: fields.implicitHeight
        clip: true
        contentWidth: width
        contentHeight: fields.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        onFocusedItemChanged: dialog.showField(focusedItem)
        onHeightChanged: dialog.showField(focusedItem)
        ScrollBar.vertical: AppScrollBar {
            id: fieldsScrollBar
            objectName: "channelDialogScrollBar"
        }

        GridLayout {
            id: fields
            // The fields keep clear of the scroll bar while it shows. Told by
            // the heights, not by the bar's visibility: that settles too late,
            // and the units row would keep a layout made for the wider grid.
            width: fieldsView.width - (implicitHeight > fieldsView.height + 0.5 ? fieldsScrollBar.width + 4 : 0)
            columns: 2
            columnSpacing: Theme.scaled(14)
            rowSpacing: Theme.scaled(8)

            AppLabel {
                text: "Название"
            }
            AppTextField {
                id: chName
                objectName: "chName"
                Layout.fillWidth: true
            }

            AppLabel {
                text: "Порт"
            }
            AppSpinBox {
                id: chPort
                objectName: "chPort"
                from: 0
                to: 10000
            }

            AppLabel {
                text: "Единицы"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                AppTextField {
                    id: chUnits
                    objectName: "chUnits"
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "millivoltsButton"
                    text: "В → мВ"
                    visible: dialog.voltageChannel && dialog.standardVoltageCalibration
                    onClicked: dialog.useMillivolts()
                }
            }

            AppLabel {
                objectName: "chSensitivityLabel"
                text: dialog.trimmedUnits === "" ? "Чувствительность" : "Чувствительность, В/" + dialog.trimmedUnits
            }
            AppTextField {
                id: chSensitivity
                objectName: "chSensitivity"
                Layout.fillWidth: true
                numericInput: true
                invalidInput: numberValue === 0
            }

            AppLabel {
                text: "Усиление"
            }
            AppTextField {
                id: chGain
                objectName: "chGain"
                Layout.fillWidth: true
                numericInput: true
                numericMinimum: 0
                invalidInput: numberValue === 0
            }

            AppLabel {
                text: "Смещение"
            }
            AppTextField {
                id: chOffset
                objectName: "chOffset"
                Layout.fillWidth: true
                numericInput: true
            }

            AppLabel {
                text: "Опорное значение"
            }
            AppTextField {
                id: chReference
                objectName: "chReference"
                Layout.fillWidth: true
                numericInput: true
                numericMinimum: 0
            }

            AppLabel {
                text: "Инверсия"
            }
            AppCheckBox {
                id: chInverse
                objectName: "chInverse"
            }

            AppLabel {
                text: "Режим"
            }
            AppComboBox {
                id: chMode
                objectName: "chMode"
                model: ["AC", "AC/DC", "IEPE"]
            }

            AppLabel {
                text: "Цвет"
            }
            RowLayout {
                spacing: 8

                Rectangle {
                    objectName: "chColorSwatch"
                    implicitWidth: 36
                    implicitHeight: 30
                    color: dialog.selectedColor
                    border.color: Theme.controlBorderColor
                    border.width: Theme.borderWidth
                    radius: 3
                }
                AppButton {
                    objectName: "chooseColorButton"
                    text: "Выбрать цвет…"
                    onClicked: {
                        if (dialog.colorDialog)
                            dialog.colorDialog.openWithColor(dialog.selectedColor)
                    }
                }
            }
        }
    }
    // qmllint enable deferred-property-id
}
