import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Kvrd.Charts 1.0 // qmllint disable import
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
    readonly property bool problems: {
        page.testResult
        return page.hasTestProblems()
    }
    readonly property var valuesSeries: {
        page.testResult
        page.testParameterIndex
        return page.testParameterSeries("parameter_values")
    }
    readonly property var deviationSeries: {
        page.testResult
        page.testParameterIndex
        return page.testParameterSeries("parameter_deviations")
    }
    readonly property var signalSeries: {
        page.testResult
        page.testParameterIndex
        return page.testParameterSeries("parameter_signals")
    }
    readonly property string selectedTitle: {
        const entry = page.selectedTestAnomaly()
        const s = Number(entry.sample_index)
        if (page.selectedTestAnomalyDetail < 0 || !isFinite(s))
            return ""
        const labels = page.testResult && Array.isArray(page.testResult.time_labels) ? page.testResult.time_labels : []
        const time = s < labels.length ? page.textOf(labels[s]) : ""
        return "Расшифровка точки " + (s + 1) + (time.length > 0 ? " • " + time : "") + " • расстояние "
                + page.modelNumber(entry.distance)
    }
    readonly property string resultId: page.testResult && page.testResult.result_id !== undefined
                                       && page.testResult.result_id !== null ? String(page.testResult.result_id) : ""

    readonly property alias workspace: testingWorkspace
    readonly property alias distanceChart: distanceCanvas
    readonly property alias mappingGrid: testMappingView
    readonly property alias rangesField: testRangesInput
    readonly property alias footer: testingFooter
    readonly property alias testDialog: testFileDialog
    readonly property alias anomalyList: anomalyView
    readonly property alias valuesChart: valuesBox
    readonly property alias deviationChart: deviationBox
    readonly property alias signalChart: signalBox
    readonly property alias detailRows: detailRepeater
    readonly property alias perParameterRows: perParameterRepeater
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

                // The headings of this narrow panel wrap rather than run out
                // of it at large interface scales.
                AppLabel {
                    objectName: "classifierArchiveHeading"
                    visible: !section.page.chartsOnly
                    text: "Архив предварительных проверок"
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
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
                    id: tagGrid

                    visible: !section.page.resultsOnly
                    columns: inputPanel.contentWidth >= Theme.scaled(420) ? 2 : 1
                    columnSpacing: 8
                    rowSpacing: 6
                    Layout.fillWidth: true

                    AppLabel {
                        text: "Тег предварительной проверки"
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: tagGrid.columns === 1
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
                    wrapMode: Text.WordWrap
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

            readonly property bool shown: !section.page.calculationListOnly && section.resultShown
            readonly property var result: section.page.testResult || ({})

            objectName: "classifierResultPanel"
            minimumContentWidth: Theme.scaled(680)

            ColumnLayout {
                width: resultPanel.contentWidth
                // Its own implicit height: a height bound to it would rearrange the layout
                // inside its own size-hint pass (Qt 6.4 then reads freed layout items).
                spacing: Math.round(10 * section.page.layoutScale)

                Rectangle {
                    objectName: "classifierResultSummary"
                    visible: resultPanel.shown
                    color: section.applicationStyle.controlColor
                    radius: section.applicationStyle.controlRadius
                    border.width: section.applicationStyle.borderWidth
                    border.color: section.applicationStyle.subtleBorderColor
                    Layout.fillWidth: true
                    Layout.preferredHeight: summaryColumn.implicitHeight + 20

                    Column {
                        id: summaryColumn

                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 6

                        AppLabel {
                            objectName: "classifierResultCorrelations"
                            visible: resultPanel.result.correlations !== undefined
                                     && resultPanel.result.correlations !== null
                            text: visible ? section.page.correlationSummary() : ""
                            color: section.applicationStyle.secondaryTextColor
                            wrapMode: Text.WordWrap
                            width: summaryColumn.width
                        }

                        AppLabel {
                            objectName: "classifierResultSource"
                            text: "Объект: " + (section.page.textOf(resultPanel.result.node_name).length > 0
                                                ? section.page.textOf(resultPanel.result.node_name)
                                                : section.page.selectedNodeName)
                                  + "\nФайл расчёта: " + (section.page.textOf(resultPanel.result.test_file).length > 0
                                                           ? section.page.textOf(resultPanel.result.test_file)
                                                           : section.page.testFilePath)
                            color: section.applicationStyle.secondaryTextColor
                            wrapMode: Text.WrapAnywhere
                            width: summaryColumn.width
                        }

                        RowLayout {
                            spacing: 12
                            width: summaryColumn.width

                            AppLabel {
                                objectName: "classifierResultTagLine"
                                text: "Результат: " + (section.page.textOf(resultPanel.result.tag).length > 0
                                                       ? section.page.textOf(resultPanel.result.tag) : "без тега")
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                Layout.maximumWidth: Math.max(100, 0.4 * resultPanel.availableWidth)
                            }

                            AppLabel {
                                objectName: "classifierResultVerdict"
                                text: section.problems ? "Есть отклонения" : "Норма"
                                color: section.problems ? section.applicationStyle.errorColor
                                                        : section.applicationStyle.successColor
                                font.weight: Font.DemiBold
                            }

                            Item {
                                Layout.fillWidth: true
                            }

                            AppLabel {
                                objectName: "classifierResultTime"
                                text: "Проверено: " + section.page.formatResultDateTime(resultPanel.result.created_utc)
                                color: section.applicationStyle.secondaryTextColor
                            }
                        }

                        Flow {
                            spacing: 18
                            width: summaryColumn.width

                            AppLabel {
                                objectName: "classifierResultCount"
                                text: section.page.textOf(resultPanel.result.stream_session_id).length > 0
                                      ? "В пакете: " + section.page.textOf(resultPanel.result.sample_count)
                                        + "; в сеансе: " + section.page.textOf(resultPanel.result.cumulative_sample_count)
                                      : "Всего точек: " + section.page.textOf(resultPanel.result.sample_count)
                                color: section.applicationStyle.secondaryTextColor
                            }

                            AppLabel {
                                objectName: "classifierResultProblems"
                                text: "С отклонениями: " + (resultPanel.result.problem_point_count === undefined
                                                            || resultPanel.result.problem_point_count === null
                                                            ? "\u2013"
                                                            : section.page.textOf(resultPanel.result.problem_point_count))
                                color: section.problems ? section.applicationStyle.errorColor
                                                        : section.applicationStyle.secondaryTextColor
                            }

                            AppLabel {
                                objectName: "classifierResultClassCount"
                                readonly property int count: Number(resultPanel.result.general_anomaly_count) || 0
                                text: "Превышений класса: " + section.page.textOf(resultPanel.result.general_anomaly_count)
                                color: count > 0 ? section.applicationStyle.errorColor
                                                 : section.applicationStyle.secondaryTextColor
                            }

                            AppLabel {
                                objectName: "classifierResultClassLimit"
                                text: "Порог класса: " + section.page.modelNumber(resultPanel.result.class_limit)
                                color: section.applicationStyle.secondaryTextColor
                            }
                        }
                    }
                }

                RowLayout {
                    visible: resultPanel.shown
                    spacing: 6
                    Layout.fillWidth: true

                    AppLabel {
                        text: "Расстояние до центра модели"
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    AppLabel {
                        text: "– расстояние"
                        color: Theme.accentColor
                    }
                    AppLabel {
                        text: "– порог класса"
                        color: section.applicationStyle.errorColor
                    }
                }

                Rectangle {
                    objectName: "classifierDistanceChartBox"
                    visible: resultPanel.shown && Array.isArray(resultPanel.result.distances)
                             && resultPanel.result.distances.length > 0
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

                AppLabel {
                    objectName: "classifierDistanceSummaryOnly"
                    visible: resultPanel.shown && !(Array.isArray(resultPanel.result.distances)
                                                    && resultPanel.result.distances.length > 0)
                    text: "Сохранена сводка предыдущей проверки. Чтобы снова показать график, запустите проверку."
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    visible: resultPanel.shown
                    spacing: 10
                    Layout.fillWidth: true

                    AppLabel {
                        text: "Графики параметров"
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    AppLabel {
                        text: "Параметр"
                    }
                    AppComboBox {
                        objectName: "classifierResultParameter"
                        model: section.listsAttached ? section.page.resultParametersModel : null
                        textRole: "parameterName"
                        currentIndex: section.page.testParameterIndex
                        enabled: section.page.resultParametersModel.count > 0
                        Layout.minimumWidth: section.page.responsiveColumnWidth
                        onActivated: choice => section.page.testParameterIndex = choice
                    }
                }

                AppLabel {
                    objectName: "classifierParameterSummaryOnly"
                    visible: resultPanel.shown && section.valuesSeries.length === 0
                    text: "Сохранена только сводка предыдущей проверки. "
                          + "Чтобы показать графики параметров, запустите проверку снова."
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    visible: resultPanel.shown && section.valuesSeries.length > 0
                    spacing: 10
                    Layout.fillWidth: true

                    AppLabel {
                        text: "Значения параметра"
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    AppLabel {
                        text: "– тест"
                        color: Theme.accentColor
                    }
                    AppLabel {
                        text: "– ближайшая точка модели"
                        color: section.applicationStyle.successColor
                    }
                    AppLabel {
                        text: "● превышение"
                        color: section.applicationStyle.errorColor
                    }
                }

                ClassifierChartBox {
                    id: valuesBox

                    objectName: "classifierValuesChartBox"
                    visible: resultPanel.shown && section.valuesSeries.length > 0
                    style: section.applicationStyle
                    chartName: "testParameterValuesChart"
                    Layout.fillWidth: true
                    Layout.preferredHeight: section.page.adaptiveResultChartHeight
                    onPaintRequested: (context, width, height) => section.page.paintTestLineChart(context, width, height, [
                        { values: section.valuesSeries, color: String(Theme.accentColor), width: 1.5 },
                        { values: section.page.testParameterSeries("parameter_references"),
                          color: String(section.applicationStyle.successColor), width: 1.5 }],
                        undefined, section.page.testParameterSeries("parameter_signals"), false, valuesBox.lineFor(context))
                }

                RowLayout {
                    visible: resultPanel.shown && section.deviationSeries.length > 0
                    spacing: 10
                    Layout.fillWidth: true

                    AppLabel {
                        text: "Отклонение от модели"
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    AppLabel {
                        objectName: "classifierDeviationLimit"
                        text: {
                            section.page.testParameterIndex
                            section.page.resultParametersModel.count
                            const parameter = section.page.currentTestParameter()
                            const limit = section.page.textOf(parameter.limitText)
                            return "Порог: " + (limit.length > 0 ? limit : "\u2013")
                                    + section.page.limitSuffix(parameter.limitType)
                        }
                        color: section.applicationStyle.secondaryTextColor
                    }
                    AppLabel {
                        text: "– отклонение"
                        color: Theme.accentColor
                    }
                    AppLabel {
                        text: "– порог"
                        color: section.applicationStyle.errorColor
                    }
                }

                ClassifierChartBox {
                    id: deviationBox

                    objectName: "classifierDeviationChartBox"
                    visible: resultPanel.shown && section.deviationSeries.length > 0
                    style: section.applicationStyle
                    chartName: "testParameterDeviationChart"
                    Layout.fillWidth: true
                    Layout.preferredHeight: section.page.adaptiveResultChartHeight
                    onPaintRequested: (context, width, height) => section.page.paintTestLineChart(context, width, height, [
                        { values: section.deviationSeries, color: String(Theme.accentColor), width: 1.5 }],
                        section.page.parseNumber(section.page.currentTestParameter().limitText),
                        section.page.testParameterSeries("parameter_signals"), true, deviationBox.lineFor(context))
                }

                AppLabel {
                    visible: resultPanel.shown && section.signalSeries.length > 0
                    text: "Сигнал превышения порога параметра (0 – норма, 1 – превышение)"
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                ClassifierChartBox {
                    id: signalBox

                    objectName: "classifierSignalChartBox"
                    visible: resultPanel.shown && section.signalSeries.length > 0
                    style: section.applicationStyle
                    chartName: "testParameterSignalChart"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.round(section.page.adaptiveResultChartHeight * 0.6)
                    onPaintRequested: (context, width, height) => section.page.paintTestSignalChart(context, width, height,
                                                                                         section.signalSeries)
                }

                AppLabel {
                    visible: resultPanel.shown
                    text: "Точки с отклонениями"
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }

                AppLabel {
                    objectName: "classifierNoProblems"
                    visible: resultPanel.shown && !section.problems
                    text: "Превышений общего и параметрических порогов не обнаружено."
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppLabel {
                    objectName: "classifierCountsOnly"
                    visible: resultPanel.shown && section.problems && section.page.testAnomalyModel.count === 0
                    text: "Сохранено только количество превышений. Чтобы увидеть список точек, запустите проверку снова."
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    visible: resultPanel.shown && section.page.testAnomalyModel.count > 0
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.leftMargin: 6
                    Layout.rightMargin: 6 + anomalyView.scrollReserve

                    AppLabel {
                        text: "Точка"
                        color: section.applicationStyle.secondaryTextColor
                        font.weight: Font.DemiBold
                        Layout.preferredWidth: Math.round(60 * section.page.layoutScale)
                    }
                    AppLabel {
                        text: "Время"
                        color: section.applicationStyle.secondaryTextColor
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    AppLabel {
                        text: "Причина"
                        color: section.applicationStyle.secondaryTextColor
                        font.weight: Font.DemiBold
                        Layout.preferredWidth: Math.round(150 * section.page.layoutScale)
                    }
                    AppLabel {
                        text: "Расстояние"
                        color: section.applicationStyle.secondaryTextColor
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignRight
                        Layout.preferredWidth: Math.round(120 * section.page.layoutScale)
                    }
                    AppLabel {
                        text: "Превышение класса"
                        color: section.applicationStyle.secondaryTextColor
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignRight
                        Layout.preferredWidth: Math.round(130 * section.page.layoutScale)
                    }
                }

                ListView {
                    id: anomalyView

                    readonly property int scrollReserve: anomalyBar.visible ? anomalyBar.width + 6 : 0

                    objectName: "classifierAnomalyList"
                    visible: resultPanel.shown && section.page.testAnomalyModel.count > 0
                    model: visible && section.listsAttached ? section.page.testAnomalyModel : null
                    clip: true
                    spacing: 4
                    boundsBehavior: Flickable.StopAtBounds
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(180, contentHeight)

                    ScrollBar.vertical: AppScrollBar {
                        id: anomalyBar

                        policy: ScrollBar.AsNeeded
                        visible: anomalyView.contentHeight > anomalyView.height + 0.5
                    }

                    // qmllint disable unqualified
                    delegate: Rectangle {
                        id: anomalyRow

                        required property int index
                        required property string pointNumber
                        required property string timeLabel
                        required property string causeText
                        required property string distanceText
                        required property string excessText
                        required property int detailIndex

                        readonly property bool selected: section.page.selectedTestAnomalyDetail === detailIndex

                        objectName: "classifierAnomalyRow"
                        width: anomalyView.width - anomalyView.scrollReserve
                        height: Math.round(32 * section.page.layoutScale)
                        radius: section.applicationStyle.controlRadius
                        color: selected ? section.applicationStyle.selectedColor : "transparent"

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            spacing: 8

                            AppLabel {
                                text: anomalyRow.pointNumber
                                color: section.applicationStyle.textColor
                                Layout.preferredWidth: Math.round(54 * section.page.layoutScale)
                            }
                            AppLabel {
                                text: anomalyRow.timeLabel.length > 0 ? anomalyRow.timeLabel : "\u2013"
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            AppLabel {
                                objectName: "classifierAnomalyCause"
                                text: anomalyRow.causeText
                                color: section.applicationStyle.warningColor
                                elide: Text.ElideRight
                                Layout.preferredWidth: Math.round(150 * section.page.layoutScale)
                            }
                            AppLabel {
                                text: anomalyRow.distanceText
                                horizontalAlignment: Text.AlignRight
                                Layout.preferredWidth: Math.round(120 * section.page.layoutScale)
                            }
                            AppLabel {
                                text: anomalyRow.excessText
                                horizontalAlignment: Text.AlignRight
                                color: anomalyRow.excessText === "\u2013" ? section.applicationStyle.secondaryTextColor
                                                                          : section.applicationStyle.errorColor
                                Layout.preferredWidth: Math.round(130 * section.page.layoutScale)
                            }
                        }

                        MouseArea {
                            objectName: "classifierAnomalyClick"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: section.page.selectedTestAnomalyDetail = anomalyRow.detailIndex
                        }
                    }
                    // qmllint enable unqualified
                }

                Rectangle {
                    objectName: "classifierSelectedRow"
                    visible: section.page.selectedTestAnomalyDetail >= 0
                    color: section.applicationStyle.controlColor
                    radius: section.applicationStyle.controlRadius
                    border.width: section.applicationStyle.borderWidth
                    border.color: section.applicationStyle.subtleBorderColor
                    Layout.fillWidth: true
                    Layout.preferredHeight: selectedColumn.implicitHeight + 20

                    Column {
                        id: selectedColumn

                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 6

                        AppLabel {
                            objectName: "classifierSelectedTitle"
                            text: section.selectedTitle
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            width: selectedColumn.width
                        }

                        RowLayout {
                            spacing: 8
                            width: selectedColumn.width

                            Repeater {
                                model: ["Параметр", "Фактическое", "Эталон", "Отклонение", "Порог", "Статус"]

                                // qmllint disable unqualified
                                delegate: AppLabel {
                                    required property int index
                                    required property string modelData

                                    text: modelData
                                    color: section.applicationStyle.secondaryTextColor
                                    font.weight: Font.DemiBold
                                    horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                                    Layout.fillWidth: index === 0
                                    Layout.preferredWidth: section.detailWidth(index)
                                }
                                // qmllint enable unqualified
                            }
                        }

                        Repeater {
                            id: detailRepeater

                            model: section.listsAttached ? section.page.resultParametersModel : null

                            // qmllint disable unqualified
                            delegate: RowLayout {
                                id: detailRow

                                required property int index
                                required property string parameterName
                                required property string limitType
                                required property string limitText

                                readonly property bool exceeded: {
                                    section.page.selectedTestAnomalyDetail
                                    const flag = section.page.selectedTestDetailValue("parameter_signals",
                                                                                      detailRow.index)
                                    return typeof flag === "number" && flag !== 0 && !isNaN(flag)
                                }
                                readonly property string suffix: section.page.limitSuffix(limitType)

                                objectName: "classifierDetailRow"
                                spacing: 8
                                width: selectedColumn.width

                                AppLabel {
                                    text: detailRow.parameterName
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                AppLabel {
                                    objectName: "classifierDetailValue"
                                    text: {
                                        section.page.selectedTestAnomalyDetail
                                        return section.page.modelNumber(
                                                    section.page.selectedTestDetailValue("values", detailRow.index))
                                    }
                                    horizontalAlignment: Text.AlignRight
                                    Layout.preferredWidth: section.detailWidth(1)
                                }
                                AppLabel {
                                    objectName: "classifierDetailReference"
                                    text: {
                                        section.page.selectedTestAnomalyDetail
                                        return section.page.modelNumber(
                                                    section.page.selectedTestDetailValue("references", detailRow.index))
                                    }
                                    horizontalAlignment: Text.AlignRight
                                    Layout.preferredWidth: section.detailWidth(2)
                                }
                                AppLabel {
                                    objectName: "classifierDetailDeviation"
                                    text: {
                                        section.page.selectedTestAnomalyDetail
                                        return section.page.deviationNumber(
                                                    section.page.selectedTestDetailValue("deviations", detailRow.index))
                                                + detailRow.suffix
                                    }
                                    color: detailRow.exceeded ? section.applicationStyle.errorColor
                                                              : section.applicationStyle.textColor
                                    horizontalAlignment: Text.AlignRight
                                    Layout.preferredWidth: section.detailWidth(3)
                                }
                                AppLabel {
                                    objectName: "classifierDetailLimit"
                                    text: section.page.decimalText(detailRow.limitText) + detailRow.suffix
                                    color: section.applicationStyle.secondaryTextColor
                                    horizontalAlignment: Text.AlignRight
                                    Layout.preferredWidth: section.detailWidth(4)
                                }
                                AppLabel {
                                    objectName: "classifierDetailStatus"
                                    text: detailRow.exceeded ? "Превышен" : "Норма"
                                    color: detailRow.exceeded ? section.applicationStyle.errorColor
                                                              : section.applicationStyle.successColor
                                    horizontalAlignment: Text.AlignRight
                                    Layout.preferredWidth: section.detailWidth(5)
                                }
                            }
                            // qmllint enable unqualified
                        }
                    }
                }

                AppLabel {
                    visible: resultPanel.shown
                    text: "Превышения по параметрам"
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }

                Repeater {
                    id: perParameterRepeater

                    model: resultPanel.shown && section.listsAttached ? section.page.resultParametersModel : null

                    // qmllint disable unqualified
                    delegate: RowLayout {
                        id: perParameterRow

                        required property int index
                        required property string parameterName
                        required property string limitType
                        required property string limitText

                        readonly property var result: section.page.testResult || ({})
                        readonly property int anomalies: {
                            const counts = Array.isArray(result.parameter_anomaly_counts)
                                    ? result.parameter_anomaly_counts : []
                            const count = Number(counts[perParameterRow.index])
                            return isFinite(count) ? count : 0
                        }

                        objectName: "classifierPerParameterRow"
                        spacing: 10
                        Layout.fillWidth: true

                        AppLabel {
                            text: perParameterRow.parameterName
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        AppLabel {
                            objectName: "classifierPerParameterLimit"
                            text: "Порог: " + section.page.decimalText(perParameterRow.limitText)
                                  + section.page.limitSuffix(perParameterRow.limitType)
                            Layout.preferredWidth: Math.round(150 * section.page.layoutScale)
                        }
                        AppLabel {
                            objectName: "classifierPerParameterMaximum"
                            text: "Максимум: " + section.page.modelNumber(
                                      Array.isArray(perParameterRow.result.parameter_max_deviations)
                                      ? perParameterRow.result.parameter_max_deviations[perParameterRow.index]
                                      : undefined)
                            Layout.preferredWidth: Math.round(150 * section.page.layoutScale)
                        }
                        AppLabel {
                            objectName: "classifierPerParameterCount"
                            text: "Превышений: " + perParameterRow.anomalies
                            color: perParameterRow.anomalies > 0 ? section.applicationStyle.errorColor
                                                                 : section.applicationStyle.textColor
                            Layout.preferredWidth: Math.round(125 * section.page.layoutScale)
                        }
                    }
                    // qmllint enable unqualified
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

    // Widths of the selected-row box's columns after the name.
    function detailWidth(column) {
        const widths = [0, 120, 120, 120, 110, 90]
        return column > 0 ? Math.round(widths[column] * page.layoutScale) : -1
    }

    function repaintParameterCharts() {
        valuesBox.repaint()
        deviationBox.repaint()
        signalBox.repaint()
    }

    // A rounded chart box whose canvas paints through its paintRequested
    // handler.
    component ClassifierChartBox: Rectangle {
        id: box

        property ApplicationStyle style
        property string chartName: ""

        signal paintRequested(var context, real width, real height)
        readonly property alias canvas: boxCanvas

        function repaint() {
            boxCanvas.requestPaint()
        }

        // The scene-graph item that draws a line chart's marks over the canvas
        // when the paint is on the canvas's own context; any other context
        // (a recording one) gets everything drawn on it.
        function lineFor(context) {
            return context === boxCanvas.context ? boxMarks : null
        }

        color: style.controlColor
        radius: style.controlRadius
        border.width: style.borderWidth
        border.color: style.subtleBorderColor
        clip: true

        Canvas {
            id: boxCanvas

            objectName: box.chartName
            anchors.fill: parent
            anchors.margins: 8
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onVisibleChanged: requestPaint()
            onPaint: box.paintRequested(getContext("2d"), width, height)
        }

        // The chart module is a C++ plug-in that the linter does not see.
        // qmllint disable type property unqualified import
        SampleLine {
            id: boxMarks

            objectName: box.chartName + "Marks"
            anchors.fill: boxCanvas
        }
        // qmllint enable type property unqualified import
    }

    AppFileDialog {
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
