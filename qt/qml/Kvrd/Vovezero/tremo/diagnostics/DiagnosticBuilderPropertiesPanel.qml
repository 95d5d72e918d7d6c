import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports
import "DiagnosticScriptGenerator.js" as Generator

// The selected block's properties: its actions, inputs, parameters and
// comment.
// The children read the window through the root's `host`.
// qmllint disable unqualified
WorkspaceScrollPanel {
    id: panel

    // The window (DiagnosticBuilderWindow).
    required property var host

    implicitWidth: Theme.scaled(260)
    implicitHeight: Theme.scaled(200)
    minimumContentWidth: Theme.scaled(200)

    // A full-width action of the block. A panel narrower than its text wraps
    // the text onto a second line instead of cutting it.
    component ActionButton: AppButton {
        id: actionButton
        Layout.fillWidth: true

        Binding {
            target: actionButton.contentItem
            property: "wrapMode"
            value: Text.Wrap
        }
    }

    ColumnLayout {
        id: propertiesColumn
        objectName: "propertiesColumn"
        width: panel.contentWidth
        spacing: Theme.scaled(8)

        AppLabel {
            objectName: "noBlockSelected"
            Layout.margins: Theme.scaled(10)
            visible: !host.selectedBlock
            text: "Блок не выбран"
            color: host.applicationStyle.secondaryTextColor
        }

        ColumnLayout {
            objectName: "blockProperties"
            Layout.fillWidth: true
            Layout.margins: Theme.scaled(10)
            visible: !!host.selectedBlock
            spacing: Theme.scaled(8)

            readonly property string controlKind: host.selectedDefinition
                                                  ? host.text(host.selectedDefinition.controlKind) : ""

            ActionButton {
                objectName: "openCompositeButton"
                visible: host.hasCompositeModel(host.selectedBlock)
                text: "Открыть внутреннюю схему"
                onClicked: host.openCompositeEditor(host.selectedBlockIndex)
            }

            ActionButton {
                objectName: "openTrueBranchButton"
                visible: parent.controlKind === "ifElse"
                text: "Открыть ветку «Да»"
                onClicked: host.openControlEditor(host.selectedBlockIndex, "whenTrue")
            }

            ActionButton {
                objectName: "openFalseBranchButton"
                visible: parent.controlKind === "ifElse"
                text: "Открыть ветку «Нет»"
                onClicked: host.openControlEditor(host.selectedBlockIndex, "whenFalse")
            }

            ActionButton {
                objectName: "openLoopBodyButton"
                visible: parent.controlKind === "for" || parent.controlKind === "while"
                text: "Открыть тело цикла"
                onClicked: host.openControlEditor(host.selectedBlockIndex, "body")
            }

            ActionButton {
                objectName: "deleteSelectionButton"
                visible: host.schemeCanvas.selectedUids.length > 0
                enabled: host.deletableSelectionCount > 0
                dangerButton: true
                text: host.schemeCanvas.selectedUids.length > 1
                      ? "Удалить выделенные (" + host.deletableSelectionCount + ")"
                      : "Удалить выбранный блок"
                Accessible.description: "Удалить выделенные блоки"
                onClicked: host.removeSelectedBlocks()
            }

            AppLabel {
                visible: host.selectedInputDefinitions.length > 0
                text: "Соединения"
                font.weight: Font.DemiBold
            }

            // qmllint disable unqualified
            Repeater {
                model: host.selectedInputDefinitions

                delegate: ColumnLayout {
                    id: inputRow
                    required property var modelData
                    readonly property string inputKey: host.text(modelData.key)
                    readonly property var options: {
                        host.modelRevision
                        return host.inputOptions(inputRow.modelData)
                    }
                    readonly property string reference: host.text(host.selectedInputs[inputRow.inputKey])
                    Layout.fillWidth: true
                    spacing: Theme.scaled(4)

                    AppLabel {
                        objectName: "inputLabel_" + inputRow.inputKey
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: host.text(inputRow.modelData.title) + " ("
                              + host.typeTitle(inputRow.modelData.type) + ")"
                    }

                    AppComboBox {
                        objectName: "inputChoice_" + inputRow.inputKey
                        Layout.fillWidth: true
                        model: inputRow.options
                        textRole: "text"
                        valueRole: "value"
                        currentIndex: host.optionIndex(inputRow.options, inputRow.reference)
                        onActivated: function (index) {
                            host.updateSelectedInput(inputRow.inputKey,
                                                       host.text(inputRow.options[index].value))
                        }
                    }

                    AppTextField {
                        objectName: "resultName_" + inputRow.inputKey
                        Layout.fillWidth: true
                        visible: host.selectedBlock
                                 && host.text(host.selectedBlock.type) === "diagnosticOutput"
                        placeholderText: "Название результата"
                        text: host.text(host.selectedParameters[
                                              Generator.resultNameKey(inputRow.inputKey)])
                        onTextEdited: host.updateSelectedParameter(
                                          Generator.resultNameKey(inputRow.inputKey), text)
                    }

                    AppButton {
                        objectName: "removeResult_" + inputRow.inputKey
                        densityMode: "compact"
                        visible: host.selectedBlock
                                 && host.text(host.selectedBlock.type) === "diagnosticOutput"
                                 && inputRow.inputKey !== "value"
                        text: "Убрать это значение"
                        onClicked: host.changeResultInputs(inputRow.inputKey)
                    }
                }
            }

            AppButton {
                objectName: "addResultButton"
                densityMode: "compact"
                visible: host.selectedBlock && host.text(host.selectedBlock.type) === "diagnosticOutput"
                text: "Добавить значение"
                onClicked: host.changeResultInputs("")
            }

            Rectangle {
                objectName: "parametersSeparator"
                Layout.fillWidth: true
                implicitHeight: Math.max(1, Theme.scaled(1))
                color: host.applicationStyle.subtleBorderColor
                visible: host.selectedInputDefinitions.length > 0 && host.selectedDefinition
                         && Generator.listItems(host.selectedDefinition.parameters).length > 0
            }

            Repeater {
                model: host.selectedDefinition ? Generator.listItems(host.selectedDefinition.parameters)
                                                 : []

                delegate: ColumnLayout {
                    id: parameterRow
                    required property var modelData
                    readonly property string parameterKey: host.text(modelData.key)
                    readonly property string editor: host.text(modelData.editor)
                    readonly property var value: host.selectedParameters[parameterRow.parameterKey]
                    readonly property var options: host.parameterOptions(parameterRow.modelData)
                    Layout.fillWidth: true
                    visible: {
                        host.modelRevision
                        return host.parameterVisible(parameterRow.modelData)
                    }
                    spacing: Theme.scaled(4)

                    AppLabel {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: host.text(parameterRow.modelData.title)
                    }

                    AppComboBox {
                        objectName: "parameterChoice_" + parameterRow.parameterKey
                        Layout.fillWidth: true
                        visible: parameterRow.editor === "choice"
                        model: parameterRow.options
                        textRole: "text"
                        valueRole: "value"
                        currentIndex: host.optionIndex(parameterRow.options, parameterRow.value)
                        onActivated: function (index) {
                            host.updateSelectedParameter(parameterRow.parameterKey,
                                                           parameterRow.options[index].value)
                        }
                    }

                    AppTextField {
                        id: numberField
                        objectName: "parameterNumber_" + parameterRow.parameterKey
                        // The last edit: its text, whether it was refused and
                        // the block it was typed for.
                        property string typedText: ""
                        property bool typedRefused: false
                        property string typedBlock: ""
                        // A refused text given up on leaving the field: the
                        // text and its block, told under the field until the
                        // next edit.
                        property string revertedText: ""
                        property string revertedBlock: ""
                        readonly property bool refusedNow: visible && activeFocus && !numericAcceptableInput
                        Layout.fillWidth: true
                        visible: parameterRow.editor === "number"
                        numericInput: true
                        numericInteger: parameterRow.modelData.integer === true
                        numericMinimum: typeof parameterRow.modelData.minimum === "number"
                                        ? parameterRow.modelData.minimum : -Number.MAX_VALUE
                        numericMaximum: typeof parameterRow.modelData.maximum === "number"
                                        ? parameterRow.modelData.maximum : Number.MAX_VALUE
                        onTextEdited: {
                            typedText = text
                            typedRefused = !currentInputAcceptable()
                            typedBlock = host.selectedBlock ? host.text(host.selectedBlock.uid) : ""
                            revertedText = ""
                            revertedBlock = ""
                            host.applyNumericParameter(numberField, parameterRow.modelData)
                        }
                        // Leaving the field with a refused text brings back the
                        // stored value (the binding below); the note says so
                        // while its block stays selected.
                        onActiveFocusChanged: {
                            if (activeFocus || !typedRefused)
                                return
                            typedRefused = false
                            if (!host.selectedBlock || host.text(host.selectedBlock.uid) !== typedBlock)
                                return
                            revertedText = typedText
                            revertedBlock = typedBlock
                        }

                        Connections {
                            target: host

                            function onSelectedBlockIndexChanged() {
                                numberField.revertedBlock = ""
                            }
                        }

                        Binding {
                            target: numberField
                            property: "text"
                            value: host.formattedNumber(parameterRow.value)
                            when: !numberField.activeFocus
                            restoreMode: Binding.RestoreNone
                        }
                    }

                    AppLabel {
                        objectName: "parameterRefusal_" + parameterRow.parameterKey
                        readonly property bool reverted: !numberField.activeFocus && numberField.revertedBlock !== ""
                                                         && !!host.selectedBlock
                                                         && host.text(host.selectedBlock.uid) === numberField.revertedBlock
                        Layout.fillWidth: true
                        visible: numberField.visible && (numberField.refusedNow || reverted)
                        wrapMode: Text.Wrap
                        color: host.applicationStyle.errorColor
                        font.pixelSize: host.applicationStyle.fontSizeCaption
                        text: numberField.refusedNow ? host.numberRangeText(parameterRow.modelData) + "."
                            : reverted ? host.numberRevertText(parameterRow.modelData, numberField.revertedText,
                                                               parameterRow.value)
                            : ""
                    }

                    AppTextField {
                        objectName: "parameterText_" + parameterRow.parameterKey
                        Layout.fillWidth: true
                        visible: parameterRow.editor === "text"
                        text: host.text(parameterRow.value)
                        onTextEdited: host.updateSelectedParameter(parameterRow.parameterKey, text)
                    }
                }
            }


            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.max(1, Theme.scaled(1))
                color: host.applicationStyle.subtleBorderColor
            }

            AppLabel {
                text: "Комментарий"
                font.weight: Font.DemiBold
            }

            AppTextField {
                objectName: "blockCommentField"
                Layout.fillWidth: true
                placeholderText: "Назначение блока"
                text: host.selectedComment
                onTextEdited: host.updateSelectedComment(text)
            }
        }
    }
}
