import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The general settings of the classifier page: the parameter table (name,
// weight, threshold type and threshold), the class limit coefficient, the two
// switches and the re-read and save buttons. It keeps no settings of its own:
// it edits the page's models and flags and calls the page's operations.
Rectangle {
    id: section

    required property var page
    required property ListModel parameterRows
    required property ListModel columnMappings
    property alias coefficientText: coefficientField.text

    readonly property real scale: page.layoutScale
    readonly property int rowCount: parameterRows.count
    readonly property bool listAttached: visible && !page.resettingModels && !page.shuttingDown
    readonly property int scrollReserve: parameterScrollBar.visible ? parameterScrollBar.width + 6 : 0
    readonly property int weightWidth: Math.round(90 * scale)
    readonly property int typeWidth: Math.round(150 * scale)
    readonly property int limitWidth: Math.round(110 * scale)
    readonly property int removeWidth: Math.round(36 * scale)

    readonly property alias parameterList: parameterList
    readonly property alias addButton: addParameterButton
    readonly property alias reloadButton: reloadSettingsButton
    readonly property alias saveButton: saveSettingsButton
    readonly property alias coefficientInput: coefficientField

    color: page.applicationStyle.panelColor
    radius: page.applicationStyle.panelRadius
    border.width: page.applicationStyle.borderWidth
    border.color: page.applicationStyle.subtleBorderColor

    ColumnLayout {
        objectName: "classifierSettingsForm"
        anchors.fill: parent
        anchors.margins: 14
        spacing: Math.round(10 * section.scale)

        RowLayout {
            spacing: 10
            Layout.fillWidth: true

            // Wraps in a narrow window instead of pushing the row, and with it
            // the whole form, past the section's edge.
            AppLabel {
                text: "Коэффициент границы класса"
                wrapMode: Text.WordWrap
                verticalAlignment: Text.AlignVCenter
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
            }

            AppTextField {
                id: coefficientField

                objectName: "classifierCoefficient"
                numericInput: true
                numericMinimum: 0
                invalidInput: !numericAcceptableInput || !(numberValue > 0)
                placeholderText: "Больше 0"
                text: "1"
                enabled: section.page.useGeneralThreshold
                Layout.preferredWidth: Math.round(140 * section.scale)
            }

            AppLabel {
                objectName: "classifierParameterCount"
                text: "Параметров: " + section.rowCount
                color: section.page.applicationStyle.secondaryTextColor
            }

            Item {
                Layout.fillWidth: true
            }

            AppButton {
                id: addParameterButton

                objectName: "classifierAddParameter"
                text: "Добавить параметр"
                enabled: section.rowCount < section.page.maximumParameterCount && !section.page.loading
                onClicked: section.page.addParameter()
            }
        }

        Flow {
            spacing: 10
            Layout.fillWidth: true

            AppCheckBox {
                objectName: "classifierUseWeights"
                text: "Применять веса"
                checked: section.page.useWeights
                onToggled: section.page.useWeights = checked
            }

            AppCheckBox {
                objectName: "classifierUseGeneralThreshold"
                text: "Применять общий порог"
                checked: section.page.useGeneralThreshold
                onToggled: section.page.useGeneralThreshold = checked
            }
        }

        AppLabel {
            objectName: "classifierLegacyTypesNote"
            visible: section.page.legacyThresholdTypes
            text: "Для старых опций без типа сохранён процентный режим. При переходе на абсолютные пороги задайте "
                  + "значения в единицах параметров."
            color: section.page.applicationStyle.secondaryTextColor
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        // What a threshold is, and so what 0 means: a parameter is exceeded
        // when its deviation from the model is greater than the threshold.
        AppLabel {
            objectName: "classifierThresholdNote"
            text: "Порог – допустимое отклонение параметра от ближайшего значения модели: абсолютный – в единицах "
                  + "параметра, процентный – в процентах от этого значения. Параметр превышен, когда отклонение "
                  + "больше порога, поэтому порог 0 не допускает никакого отклонения."
            color: section.page.applicationStyle.secondaryTextColor
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            Layout.rightMargin: section.scrollReserve

            AppLabel {
                text: "Название параметра"
                color: section.page.applicationStyle.secondaryTextColor
                Layout.fillWidth: true
            }
            AppLabel {
                text: "Вес"
                color: section.page.applicationStyle.secondaryTextColor
                Layout.preferredWidth: section.weightWidth
            }
            AppLabel {
                text: "Тип порога"
                color: section.page.applicationStyle.secondaryTextColor
                Layout.preferredWidth: section.typeWidth
            }
            AppLabel {
                text: "Порог"
                color: section.page.applicationStyle.secondaryTextColor
                Layout.preferredWidth: section.limitWidth
            }
            Item {
                Layout.preferredWidth: section.removeWidth
            }
        }

        ListView {
            id: parameterList

            objectName: "classifierParameterList"
            model: section.listAttached ? section.parameterRows : null
            clip: true
            spacing: 6
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollBar.vertical: AppScrollBar {
                id: parameterScrollBar

                policy: ScrollBar.AsNeeded
                visible: parameterList.contentHeight > parameterList.height + 0.5
            }

            // The rows read the section by id; the linter of Qt 6.4 counts that
            // as unqualified.
            // qmllint disable unqualified
            delegate: RowLayout {
                id: parameterRow

                required property int index
                required property string parameterName
                required property string weightText
                required property string limitType
                required property string limitText

                width: parameterList.width - section.scrollReserve
                spacing: 6

                AppTextField {
                    id: nameField

                    objectName: "parameterName"
                    text: parameterRow.parameterName
                    placeholderText: "Название"
                    Layout.fillWidth: true
                    onTextEdited: section.renameParameter(parameterRow.index, nameField.text)
                }

                AppTextField {
                    id: weightField

                    objectName: "parameterWeight"
                    text: parameterRow.weightText
                    numericInput: true
                    numericMinimum: 0
                    numericMaximum: 1
                    enabled: section.page.useWeights
                    Layout.preferredWidth: section.weightWidth
                    onTextEdited: section.parameterRows.setProperty(parameterRow.index, "weightText", weightField.text)
                }

                AppComboBox {
                    id: typeBox

                    objectName: "parameterLimitType"
                    model: ["Абсолютный", "Процентный"]
                    currentIndex: parameterRow.limitType === "absolute" ? 0 : 1
                    Layout.preferredWidth: Math.max(section.typeWidth, typeBox.implicitWidth)
                    onActivated: choice => section.parameterRows.setProperty(parameterRow.index, "limitType",
                                                                            choice === 0 ? "absolute" : "percent")
                }

                AppTextField {
                    id: limitField

                    objectName: "parameterLimit"
                    text: parameterRow.limitText
                    numericInput: true
                    numericMinimum: 0
                    Layout.preferredWidth: section.limitWidth
                    onTextEdited: section.parameterRows.setProperty(parameterRow.index, "limitText", limitField.text)
                }

                AppButton {
                    objectName: "parameterRemove"
                    text: "×"
                    enabled: section.rowCount > 1
                    Layout.preferredWidth: section.removeWidth
                    // The mark needs little room: the button's own padding
                    // would leave it none inside the narrow column.
                    leftPadding: Math.round(4 * section.scale)
                    rightPadding: Math.round(4 * section.scale)
                    onClicked: section.page.removeParameter(parameterRow.index)
                }
            }
            // qmllint enable unqualified
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            AppLabel {
                objectName: "classifierMessage"
                visible: section.page.message.length > 0
                text: section.page.message
                color: section.page.messageIsError ? section.page.applicationStyle.errorColor
                                                   : section.page.applicationStyle.secondaryTextColor
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            Item {
                visible: section.page.message.length === 0
                Layout.fillWidth: true
            }

            AppButton {
                id: reloadSettingsButton

                objectName: "classifierReload"
                text: "Перечитать"
                enabled: !section.page.loading && !!section.page.selectedNode
                onClicked: section.page.loadSettings()
            }

            AppButton {
                id: saveSettingsButton

                objectName: "classifierSave"
                text: "Сохранить"
                accentButton: true
                enabled: !section.page.loading && !!section.page.selectedNode && section.rowCount > 0
                onClicked: section.page.saveSettings()
            }
        }
    }

    function renameParameter(row, text) {
        parameterRows.setProperty(row, "parameterName", text)
        if (row < columnMappings.count)
            columnMappings.setProperty(row, "parameterName", text)
    }
}
