import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The channel table of a recording: port, name, unit and scale factor per
// row, edited in place over a list model of rows {portNumber, name, units,
// scaleFactor}. A port change is written at once; names and units when their
// editing finishes; a scale factor only while its text is an acceptable number
// (0 or more). `acceptableInput` and `commitInputs()` look at the rows the
// list holds as items: rows it has not created carry no unsaved edits.
ColumnLayout {
    id: editor

    property var channelsModel: null
    property string title: "Каналы записи"
    readonly property bool acceptableInput: {
        const items = channelList.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i].numericInputsValid === false)
                return false
        }
        return true
    }

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property int channelCount: channelsModel ? channelsModel.count : 0

    // The shown rows in model order.
    function shownRows() {
        const rows = []
        const items = channelList.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i].numericInputsValid !== undefined && typeof items[i].commit === "function")
                rows.push(items[i])
        }
        rows.sort((a, b) => a.index - b.index)
        return rows
    }

    // Writes one role of a row; nothing for a row that left the model (a
    // field of a removed row may still finish its editing).
    function write(index, role, value) {
        if (channelsModel && index >= 0 && index < channelsModel.count)
            channelsModel.setProperty(index, role, value)
    }

    function commitInputs() {
        if (!acceptableInput)
            return false
        const rows = shownRows()
        for (let i = 0; i < rows.length; ++i) {
            if (!rows[i].commit())
                return false
        }
        return true
    }

    spacing: 6

    Text {
        objectName: "channelsTitle"
        Layout.fillWidth: true
        text: editor.title
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        font.pixelSize: editor.applicationStyle.fontSizeBody
        font.bold: true
        color: Theme.textColor
    }

    RowLayout {
        objectName: "channelsHeader"
        Layout.fillWidth: true
        spacing: 8

        component HeaderText: Text {
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
            color: Theme.secondaryTextColor
        }

        HeaderText {
            objectName: "channelsPortHeader"
            // The box's width below.
            Layout.preferredWidth: Theme.scaled(82)
            text: "Порт"
        }
        HeaderText {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: "Название"
        }
        HeaderText {
            Layout.preferredWidth: 105
            text: "Единица"
        }
        HeaderText {
            Layout.preferredWidth: 110
            text: "Масштаб"
        }
    }

    Rectangle {
        objectName: "channelsFrame"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(224, Math.max(48, channelList.contentHeight + 2))
        color: Theme.panelColor
        border.width: 1
        border.color: Theme.controlBorderColor
        radius: 5

        ListView {
            id: channelList
            objectName: "channelsList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            spacing: 4
            model: editor.channelsModel
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: AppScrollBar {
                id: channelScrollBar
                objectName: "channelsScrollBar"
            }

            // The row reads the list and the editor by id; the linter of Qt
            // 6.4 counts that as unqualified.
            // qmllint disable unqualified
            delegate: RowLayout {
                id: channelRow

                required property int index
                required property var model
                readonly property bool numericInputsValid: portBox.inputAcceptable
                                                           && scaleField.numericAcceptableInput

                function commit() {
                    if (!numericInputsValid || !portBox.commitInput())
                        return false
                    editor.write(index, "name", nameField.text)
                    editor.write(index, "units", unitsField.text)
                    editor.write(index, "scaleFactor", scaleField.numberValue)
                    return true
                }

                width: Math.max(0, channelList.width - (channelScrollBar.visible ? channelScrollBar.width + 8 : 0))
                height: 36
                spacing: 8

                AppSpinBox {
                    id: portBox
                    objectName: "channelPort"
                    // Scaled with its arrows and its font, so a port of four
                    // digits stays readable at a high interface scale.
                    Layout.preferredWidth: Theme.scaled(82)
                    Layout.fillHeight: true
                    from: 0
                    to: 4096
                    editable: true
                    value: Number(channelRow.model.portNumber)
                    onValueModified: editor.write(channelRow.index, "portNumber", value)
                }

                AppTextField {
                    id: nameField
                    objectName: "channelName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.fillHeight: true
                    text: String(channelRow.model.name)
                    placeholderText: "Канал " + (channelRow.index + 1)
                    onEditingFinished: editor.write(channelRow.index, "name", text)
                }

                AppTextField {
                    id: unitsField
                    objectName: "channelUnits"
                    Layout.preferredWidth: 105
                    Layout.fillHeight: true
                    text: String(channelRow.model.units)
                    placeholderText: "Ед."
                    onEditingFinished: editor.write(channelRow.index, "units", text)
                }

                AppTextField {
                    id: scaleField
                    objectName: "channelScale"
                    Layout.preferredWidth: 110
                    Layout.fillHeight: true
                    numericInput: true
                    numericMinimum: 0
                    invalidInput: !numericAcceptableInput
                    text: String(channelRow.model.scaleFactor)
                    onEditingFinished: {
                        if (numericAcceptableInput)
                            editor.write(channelRow.index, "scaleFactor", numberValue)
                    }
                }
            }

            // qmllint enable unqualified
        }

        Text {
            objectName: "channelsEmptyText"
            anchors.centerIn: parent
            visible: editor.channelCount === 0
            text: "В WAV-файле нет каналов"
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            font.family: Theme.fontFamily
            font.pixelSize: editor.applicationStyle.fontSizeBody
            color: Theme.mutedTextColor
        }
    }
}
