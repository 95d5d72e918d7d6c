import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The testing section of the classifier page: a two-panel workspace with the
// point's script box, the result tag, the test CSV with its column mapping
// and ranges, and the results with their charts; the footer with the test's
// message and the actions. It keeps no state of its own: it shows the page's
// members and calls its functions.
Rectangle {
    id: section

    required property var page

    readonly property ApplicationStyle applicationStyle: page.applicationStyle
    readonly property bool testCsvSet: page.testFilePath.length > 0
    readonly property bool resultShown: {
        const count = page.testResult ? Number(page.testResult.sample_count) : 0
        return isFinite(count) && count >= 1
    }
    readonly property bool listsAttached: !page.resettingModels && !page.shuttingDown
    readonly property string resultId: page.testResult && page.testResult.result_id !== undefined
                                       && page.testResult.result_id !== null ? String(page.testResult.result_id) : ""

    readonly property alias workspace: testingWorkspace
    readonly property alias distanceChart: distanceCanvas
    readonly property alias mappingGrid: testMappingView
    readonly property alias rangesField: testRangesInput
    readonly property alias footer: testingFooter
    readonly property alias testDialog: testFileDialog
    readonly property alias historyTagCombo: historyTagBox
    readonly property alias historyCombo: historyBox

    objectName: "classifierTestingSection"
    color: applicationStyle.panelColor
    radius: applicationStyle.panelRadius
    border.width: applicationStyle.borderWidth
    border.color: applicationStyle.subtleBorderColor

    CustomizableWorkspace {
        id: testingWorkspace

        objectName: "classifierTestingWorkspace"
        settingsKey: section.page.chartsOnly ? "Classifier/Charts"
                   : section.page.calculationListOnly ? "Classifier/History" : "Classifier/Testing"
        panelTitles: ["Архив и тестовая выборка", "Результаты и графики"]
        initialWeights: [420, 680]
        panelOwnsScrolling: [true, true]
        panelAvailability: [!section.page.chartsOnly, !section.page.calculationListOnly]
        interactive: !section.page.testRunning
        anchors.fill: parent
        anchors.margins: 14
        anchors.bottomMargin: section.page.resultsOnly ? 14 : testingFooter.height + 28

        WorkspaceScrollPanel {
            id: inputPanel

            objectName: "classifierTestInputPanel"
            minimumContentWidth: 0

            ColumnLayout {
                width: inputPanel.contentWidth
                height: Math.max(implicitHeight, inputPanel.availableHeight)
                spacing: Math.round(10 * section.page.layoutScale)

                Rectangle {
                    objectName: "classifierScriptBox"
                    visible: !section.page.chartsOnly
                    color: section.applicationStyle.controlColor
                    radius: section.applicationStyle.controlRadius
                    border.width: section.applicationStyle.borderWidth
                    border.color: section.page.selectedPointScriptExists ? section.applicationStyle.subtleBorderColor
                                                                         : section.applicationStyle.warningColor
                    Layout.fillWidth: true
                    Layout.preferredHeight: scriptColumn.implicitHeight + 20

                    ColumnLayout {
                        id: scriptColumn

                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 4

                        AppLabel {
                            objectName: "classifierScriptLine"
                            text: section.page.selectedPointRequired
                                  ? "Для обычного расчёта выберите конкретную точку в дереве."
                                  : section.page.selectedPointName.length === 0
                                    ? "Точка для обычного расчёта не определена."
                                    : "Точка: " + section.page.selectedPointName + " · скрипт: "
                                      + (section.page.selectedPointScript.length > 0
                                         ? section.page.selectedPointScript : "не назначен")
                            font.weight: Font.DemiBold
                            wrapMode: Text.WrapAnywhere
                            color: section.page.selectedPointScriptExists ? section.applicationStyle.textColor
                                                                          : section.applicationStyle.warningColor
                            Layout.fillWidth: true
                        }

                        AppLabel {
                            text: "Назначенный точке скрипт выполняется в «Диагностике». Проверка CSV использует "
                                  + "алгоритм классификатора и дополнительные опции объекта; её сохранённые графики "
                                  + "можно открыть в главном окне без запуска диагностики."
                            color: section.applicationStyle.secondaryTextColor
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }

                AppLabel {
                    objectName: "classifierArchiveHint"
                    visible: !section.page.testRunning && !section.resultShown
                    text: "После проверки результат и графики сохранятся в архиве. Выберите сохранённую проверку и "
                          + "нажмите «Открыть в главном окне» – повторный расчёт не требуется."
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppLabel {
                    visible: !section.page.chartsOnly
                    text: "Архив предварительных проверок"
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }

                GridLayout {
                    id: archiveGrid

                    visible: !section.page.chartsOnly
                    columns: !section.page.calculationListOnly && inputPanel.contentWidth >= Theme.scaled(420) ? 2 : 1
                    columnSpacing: 8
                    rowSpacing: 6
                    Layout.fillWidth: true

                    AppComboBox {
                        id: historyTagBox

                        objectName: "classifierHistoryTag"
                        model: section.page.historyTags
                        currentIndex: Math.max(0, section.page.historyTagFilter.length > 0
                                                  ? section.page.historyTags.indexOf(section.page.historyTagFilter)
                                                  : 0)
                        Layout.preferredWidth: Math.min(Theme.scaled(220), 0.3 * inputPanel.availableWidth)
                        Layout.fillWidth: archiveGrid.columns === 1
                        onActivated: choice => section.page.historyTagFilter
                                     = choice > 0 ? String(section.page.historyTags[choice]) : ""
                    }

                    AppComboBox {
                        id: historyBox

                        objectName: "classifierHistoryChoice"
                        model: section.page.historyChoices
                        currentIndex: -1
                        displayText: "Выберите предварительную проверку"
                        enabled: section.page.filteredHistory.length > 0
                        Layout.fillWidth: true
                        onActivated: choice => {
                            historyBox.currentIndex = -1
                            section.page.openHistoryChoice(choice)
                        }
                    }
                }

                AppLabel {
                    objectName: "classifierHistoryMessage"
                    visible: !section.page.chartsOnly
                    text: {
                        section.page.historyEntries
                        return section.page.historyStatusText()
                    }
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    visible: !section.page.chartsOnly
                             && (isFinite(section.page.historyFromTime) || isFinite(section.page.historyToTime))
                    spacing: 8
                    Layout.fillWidth: true

                    AppLabel {
                        objectName: "classifierHistoryPeriod"
                        text: {
                            section.page.historyFromTime
                            section.page.historyToTime
                            return section.page.historyPeriodText()
                        }
                        color: section.applicationStyle.secondaryTextColor
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }

                    AppButton {
                        objectName: "classifierHistoryAllDates"
                        text: "Все даты"
                        onClicked: section.page.showSavedTag(section.page.historyTagFilter, NaN, NaN)
                    }
                }

                AppLabel {
                    objectName: "classifierHistorySummary"
                    visible: section.page.calculationListOnly && section.resultId.length > 0
                    text: section.resultId.length === 0 ? ""
                          : "Тег: " + section.page.textOf(section.page.testResult.tag) + "\nПроверено: "
                            + section.page.formatResultDateTime(section.page.testResult.created_utc) + "\nТочек: "
                            + section.page.textOf(section.page.testResult.sample_count)
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppButton {
                    objectName: "classifierOpenSavedInMainWindow"
                    visible: section.page.resultsOnly && !section.page.chartsOnly
                    text: "Открыть в главном окне"
                    enabled: section.resultId.length > 0
                    Layout.fillWidth: true
                    onClicked: section.page.openResultInMainWindow()
                }

                GridLayout {
                    visible: !section.page.resultsOnly
                    columns: inputPanel.contentWidth >= Theme.scaled(420) ? 2 : 1
                    columnSpacing: 8
                    rowSpacing: 6
                    Layout.fillWidth: true

                    AppLabel {
                        text: "Тег предварительной проверки"
                    }

                    AppTextField {
                        id: tagField

                        objectName: "classifierResultTag"
                        text: section.page.resultTag
                        maximumLength: 128
                        placeholderText: "Например: После ремонта"
                        Layout.fillWidth: true
                        onTextEdited: section.page.resultTag = tagField.text
                    }
                }

                AppLabel {
                    visible: !section.page.resultsOnly
                    text: "Тестовая выборка"
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                }

                GridLayout {
                    id: testFilePicker

                    visible: !section.page.resultsOnly
                    columns: inputPanel.contentWidth >= chooseTestButton.implicitWidth + Theme.scaled(180) + 8 ? 2 : 1
                    columnSpacing: 8
                    rowSpacing: 6
                    Layout.fillWidth: true

                    AppTextField {
                        objectName: "classifierTestFile"
                        readOnly: true
                        text: section.page.testFilePath
                        placeholderText: "Тестовый CSV-файл не выбран"
                        Layout.fillWidth: true
                    }

                    AppButton {
                        id: chooseTestButton

                        objectName: "classifierChooseTestCsv"
                        text: "Выбрать CSV…"
                        Layout.fillWidth: testFilePicker.columns === 1
                        onClicked: testFileDialog.open()
                    }
                }

                AppLabel {
                    objectName: "classifierTestNoModel"
                    visible: !section.page.resultsOnly && section.page.modelSampleCount() < 1
                    text: "Сначала создайте модель во вкладке «Создание модели»."
                    color: section.applicationStyle.warningColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppLabel {
                    visible: !section.page.resultsOnly && section.testCsvSet
                    text: "Сопоставьте колонки тестового файла с параметрами модели. "
                          + "Проверяются выбранные диапазоны: до 100 000 строк и 128 параметров, файл до 64 МиБ. "
                          + "Некорректные строки и превышение лимита вызывают ошибку."
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppLabel {
                    visible: !section.page.resultsOnly
                    text: "Диапазоны тестирования для всех параметров (пусто – весь файл)"
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppTextField {
                    id: testRangesInput

                    objectName: "classifierTestRanges"
                    visible: !section.page.resultsOnly
                    placeholderText: "1-100; 250-350"
                    text: section.page.testRangesText
                    invalidInput: section.page.parseRanges(section.page.testRangesText) === null
                    Layout.fillWidth: true
                    onTextEdited: section.page.testRangesText = testRangesInput.text
                }

                GridView {
                    id: testMappingView

                    readonly property int scrollReserve: testMappingBar.visible ? testMappingBar.width + 6 : 0
                    readonly property int columnCount: Math.max(1, Math.min(3, Math.floor(inputPanel.contentWidth
                                                                                            / 520)))

                    objectName: "classifierTestMappingGrid"
                    visible: !section.page.resultsOnly && section.testCsvSet
                    model: visible && section.listsAttached ? section.page.testMappingModel : null
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    cellWidth: Math.floor((inputPanel.contentWidth - scrollReserve) / columnCount)
                    cellHeight: Math.round(section.applicationStyle.controlHeight * section.page.layoutScale) + 8
                    Layout.fillWidth: true
                    Layout.fillHeight: !section.resultShown
                    Layout.preferredHeight: Math.min(section.page.adaptiveMappingHeight,
                                                     Math.max(section.applicationStyle.controlHeight, contentHeight))

                    ScrollBar.vertical: AppScrollBar {
                        id: testMappingBar

                        policy: ScrollBar.AsNeeded
                        visible: testMappingView.contentHeight > testMappingView.height + 0.5
                    }

                    // qmllint disable unqualified
                    delegate: Item {
                        id: testCell

                        required property int index
                        required property string parameterName
                        required property string columnName

                        width: testMappingView.cellWidth
                        height: testMappingView.cellHeight

                        RowLayout {
                            width: testCell.width - 8
                            height: testCell.height - 8
                            spacing: 6

                            AppLabel {
                                objectName: "classifierTestMappingName"
                                text: testCell.parameterName
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }

                            AppComboBox {
                                objectName: "classifierTestMappingColumn"
                                model: section.page.testColumnChoices
                                currentIndex: section.page.testColumnIndexByName(testCell.columnName) + 1
                                Layout.preferredWidth: Math.min(section.page.responsiveColumnWidth,
                                                                0.52 * testCell.width)
                                onActivated: choice => section.page.chooseTestColumn(testCell.index, choice)
                            }
                        }
                    }
                    // qmllint enable unqualified
                }

                Item {
                    Layout.fillHeight: true
                }
            }
        }

        WorkspaceScrollPanel {
            id: resultPanel

            objectName: "classifierResultPanel"
            minimumContentWidth: Theme.scaled(680)

            ColumnLayout {
                width: resultPanel.contentWidth
                height: Math.max(implicitHeight, resultPanel.availableHeight)
                spacing: Math.round(10 * section.page.layoutScale)

                Rectangle {
                    objectName: "classifierDistanceChartBox"
                    color: section.applicationStyle.controlColor
                    radius: section.applicationStyle.controlRadius
                    border.width: section.applicationStyle.borderWidth
                    border.color: section.applicationStyle.subtleBorderColor
                    clip: true
                    Layout.fillWidth: true
                    Layout.preferredHeight: section.page.adaptiveResultChartHeight

                    Canvas {
                        id: distanceCanvas

                        objectName: "testDistanceChart"
                        anchors.fill: parent
                        anchors.margins: 8
                        onWidthChanged: requestPaint()
                        onHeightChanged: requestPaint()
                        onVisibleChanged: requestPaint()
                        onPaint: section.page.paintDistanceChart(getContext("2d"), width, height)
                    }
                }

                Item {
                    Layout.fillHeight: true
                }
            }
        }
    }

    RowLayout {
        id: testingFooter

        objectName: "classifierTestingFooter"
        visible: !section.page.resultsOnly
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 8

        AppLabel {
            objectName: "classifierTestMessage"
            visible: section.page.testRunning || section.page.testMessage.length > 0
            text: section.page.testRunning ? "" : section.page.testMessage
            color: section.page.testMessageIsError ? section.applicationStyle.errorColor
                                                   : section.applicationStyle.secondaryTextColor
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Item {
            visible: !section.page.testRunning && section.page.testMessage.length === 0
            Layout.fillWidth: true
        }

        AppButton {
            objectName: "classifierOpenInMainWindow"
            visible: !section.page.testRunning && section.resultId.length > 0
            text: "Открыть в главном окне"
            onClicked: section.page.openResultInMainWindow()
        }

        AppButton {
            objectName: "classifierRunTest"
            text: section.page.testRunning ? "Проверка…" : "Запустить проверку"
            accentButton: true
            enabled: !section.page.testRunning && !!section.page.selectedNode && section.testCsvSet
                     && section.page.modelSampleCount() > 0
            onClicked: section.page.runModelTest()
        }
    }

    FileDialog {
        id: testFileDialog

        objectName: "classifierTestCsvDialog"
        title: "Выберите тестовый CSV-файл"
        fileMode: FileDialog.OpenFile
        nameFilters: ["CSV-файлы (*.csv)", "Все файлы (*)"]
        onAccepted: {
            section.page.testResult = ({})
            section.page.inspectTestCsv(String(testFileDialog.selectedFile))
        }
    }
}
