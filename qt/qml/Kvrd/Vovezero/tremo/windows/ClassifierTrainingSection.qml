import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The model creation section of the classifier page: a two-panel workspace
// with the training source (file, live capture, column mapping) and the
// chart with the training ranges and the model summary, and the footer with
// the build's progress, the section's message and the actions. It keeps no
// state of its own: it shows the page's members and calls its functions.
Rectangle {
    id: section

    required property var page

    readonly property ApplicationStyle applicationStyle: page.applicationStyle
    readonly property bool csvSet: page.csvFilePath.length > 0
    readonly property var capture: page.session && page.session.classifierCapture
                                   ? page.session.classifierCapture : null
    readonly property bool listsAttached: !page.resettingModels && !page.shuttingDown
    readonly property int sampleCount: {
        const model = page.classifierModel
        const count = model ? Number(model.sample_count) : 0
        return isFinite(count) ? count : 0
    }

    readonly property alias workspace: trainingWorkspace
    readonly property alias trainingChart: chartCanvas
    readonly property alias mappingList: mappingView
    readonly property alias liveSourceList: liveSourceView
    readonly property alias rangeSlider: slider
    readonly property alias rangesField: rangesInput
    readonly property alias footer: creationFooter
    readonly property alias csvDialog: csvFileDialog
    readonly property alias liveFileDialog: liveSaveDialog

    // Set by "Начать запись": its outcome is kept in view while the block is
    // laid out again, until the user scrolls the panel or the outcome goes.
    property bool liveMessagePending: false

    readonly property var recorder: page.session && page.session.recorder ? page.session.recorder : null
    // The page sits in a window that holds the input of every other window
    // (the object settings are application-modal): the recorder cannot be
    // reached until it closes.
    readonly property bool inModalWindow: Window.window !== null && Window.window.modality !== Qt.NonModal
    // The capture's status belongs to its own file: it shows while the
    // capture runs, or when the file field still names the file it wrote.
    readonly property bool captureStatusShown: {
        if (!capture || String(capture.status) === "")
            return false
        if (capture.recording === true)
            return true
        const field = String(page.liveFileText)
        const path = String(capture.filePath)
        return path !== "" && (path === field || path === localPath(field))
    }
    // The section's message beside the live buttons, while it holds: that a
    // capture started holds only while a capture records; once it has ended,
    // the capture's status line says how.
    readonly property bool liveMessageHolds: {
        const text = String(page.csvMessage)
        if (text.length === 0)
            return false
        if (!page.csvMessageIsError && text === page.liveCaptureStartedText)
            return !!capture && capture.recording === true
        return true
    }
    // The row spacing the typed interval gives: rows wait for the live tick.
    readonly property int liveIntervalHeld: {
        const interval = Number(page.liveIntervalText)
        if (!capture || typeof capture.effectiveIntervalMs !== "function" || !isFinite(interval))
            return 0
        return Number(capture.effectiveIntervalMs(interval))
    }

    // A file URL as a local path; any other text as it is.
    function localPath(text) {
        return /^file:\/\//.test(text) ? decodeURIComponent(text.replace(/^file:\/\//, "")) : text
    }

    // Scrolls the source panel so that the outcome line under the live
    // buttons shows whole, once it is laid out.
    function revealLiveMessage() {
        if (!liveMessagePending || !liveMessage.visible || liveMessage.height <= 0
                || liveMessage.y <= liveButtons.y)
            return
        // The panel's content item is its Flickable.
        // qmllint disable type
        const flick = sourcePanel.contentItem
        const end = liveMessage.mapToItem(sourcePanel.contentHolder, 0, liveMessage.height).y
        // The content's height follows the layout's own pass, which can come
        // after the message has moved: a scroll clamped to the old height
        // would leave the message out of view. The content's growth calls
        // again (revealConnection), as does every later move of the message:
        // a pass that places it anew (the panel's final width, the texts
        // above it wrapping) must not leave it below the view.
        if (end > flick.contentHeight)
            return
        const bottom = end + 8
        if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.max(0, Math.min(bottom - flick.height, flick.contentHeight - flick.height))
        // qmllint enable type
    }

    // While a reveal is pending: the content's growth reveals again, and the
    // user's own scroll ends the reveal.
    Connections {
        id: revealConnection

        target: section.liveMessagePending ? sourcePanel.contentItem : null
        ignoreUnknownSignals: true

        function onContentHeightChanged() {
            section.revealLiveMessage()
        }

        function onMovementStarted() {
            section.liveMessagePending = false
        }
    }

    Connections {
        target: section.liveMessagePending ? sourcePanel.verticalBar : null

        function onPressedChanged() {
            section.liveMessagePending = false
        }
    }

    objectName: "classifierTrainingSection"
    color: applicationStyle.panelColor
    radius: applicationStyle.panelRadius
    border.width: applicationStyle.borderWidth
    border.color: applicationStyle.subtleBorderColor

    CustomizableWorkspace {
        id: trainingWorkspace

        objectName: "classifierTrainingWorkspace"
        settingsKey: "Classifier/Training"
        panelTitles: ["Источник и сопоставление параметров", "График и диапазоны обучения"]
        initialWeights: [420, 680]
        panelOwnsScrolling: [true, true]
        interactive: !section.page.modelBuilding
        anchors.fill: parent
        anchors.margins: 14
        anchors.bottomMargin: creationFooter.visible ? creationFooter.height + 28 : 14

        WorkspaceScrollPanel {
            id: sourcePanel

            objectName: "classifierSourcePanel"
            minimumContentWidth: 0

            ColumnLayout {
                width: sourcePanel.contentWidth
                height: Math.max(implicitHeight, sourcePanel.availableHeight)
                spacing: Math.round(10 * section.page.layoutScale)

                AppComboBox {
                    objectName: "classifierTrainingSourceMode"
                    model: ["Загрузить исторические данные из CSV", "Записать обучающий CSV из живых данных"]
                    currentIndex: section.page.trainingSourceMode
                    Layout.fillWidth: true
                    onActivated: choice => section.page.trainingSourceMode = choice
                }

                ColumnLayout {
                    id: liveBlock

                    objectName: "classifierLiveBlock"
                    visible: section.page.trainingSourceMode === 1
                    spacing: 8
                    Layout.fillWidth: true

                    // The headings of this narrow panel wrap rather than run
                    // out of it at large interface scales.
                    AppLabel {
                        objectName: "classifierLiveHeading"
                        text: "Создание обучающего CSV из живых данных"
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }

                    AppLabel {
                        text: "Подключите прибор в рекордере. Выберите физический порт и величину для каждого "
                              + "параметра. Нулевой лимит – без ограничения."
                        color: section.applicationStyle.secondaryTextColor
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }

                    // What can be done from here while no live data arrive.
                    AppLabel {
                        objectName: "classifierLiveConnectHint"
                        visible: section.inModalWindow && !(section.recorder && section.recorder.receiving === true)
                        text: "Пока открыто окно «" + (Window.window ? String(Window.window.title) : "") + "», "
                              + "рекордер недоступен: закройте это окно, подключите прибор в рекордере и "
                              + "откройте настройки снова."
                        color: section.applicationStyle.warningColor
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }

                    ListView {
                        id: liveSourceView

                        readonly property int scrollReserve: liveScrollBar.visible ? liveScrollBar.width + 6 : 0

                        objectName: "classifierLiveSources"
                        model: liveBlock.visible && section.listsAttached ? section.page.parametersModel : null
                        clip: true
                        spacing: 6
                        boundsBehavior: Flickable.StopAtBounds
                        implicitHeight: Math.min(Theme.scaled(240), contentHeight)
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight

                        ScrollBar.vertical: AppScrollBar {
                            id: liveScrollBar

                            policy: ScrollBar.AsNeeded
                            visible: liveSourceView.contentHeight > liveSourceView.height + 0.5
                        }

                        // The rows read the section by id; the linter of Qt 6.4
                        // counts that as unqualified.
                        // qmllint disable unqualified
                        delegate: GridLayout {
                            id: liveRow

                            required property int index
                            required property string parameterName

                            width: liveSourceView.width - liveSourceView.scrollReserve
                            columns: width >= Theme.scaled(420) ? 3 : 1
                            columnSpacing: 8
                            rowSpacing: 4

                            AppLabel {
                                text: liveRow.parameterName
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }

                            AppTextField {
                                id: portField

                                objectName: "classifierLivePort"
                                placeholderText: "Порт"
                                text: {
                                    section.page.liveMappingsRevision
                                    return section.page.livePortText(liveRow.index)
                                }
                                Layout.preferredWidth: liveRow.columns === 1 ? -1 : 90
                                Layout.fillWidth: liveRow.columns === 1
                                onTextEdited: section.page.setLivePort(liveRow.index, portField.text)
                            }

                            AppComboBox {
                                objectName: "classifierLiveMetric"
                                model: ["Мгновенное значение", "СКЗ", "Минимум", "Максимум"]
                                currentIndex: {
                                    section.page.liveMappingsRevision
                                    return section.page.liveMetricIndex(liveRow.index)
                                }
                                Layout.minimumWidth: Theme.scaled(180)
                                Layout.fillWidth: liveRow.columns === 1
                                onActivated: choice => section.page.setLiveMetric(liveRow.index, choice)
                            }
                        }
                        // qmllint enable unqualified
                    }

                    GridLayout {
                        id: liveFileRow

                        columns: sourcePanel.contentWidth >= Theme.scaled(320) ? 2 : 1
                        columnSpacing: 8
                        rowSpacing: 6
                        Layout.fillWidth: true

                        AppTextField {
                            id: liveFileField

                            objectName: "classifierLiveFile"
                            placeholderText: "Новый обучающий CSV"
                            text: section.page.liveFileText
                            Layout.fillWidth: true
                            onTextEdited: section.page.liveFileText = liveFileField.text
                        }

                        AppButton {
                            objectName: "classifierLiveFileButton"
                            text: "Файл записи…"
                            Layout.fillWidth: liveFileRow.columns === 1
                            onClicked: liveSaveDialog.open()
                        }
                    }

                    GridLayout {
                        id: limitsGrid

                        columns: sourcePanel.contentWidth >= Theme.scaled(340) ? 2 : 1
                        columnSpacing: 8
                        rowSpacing: 6
                        Layout.fillWidth: true

                        AppLabel {
                            text: "Максимум векторов"
                        }
                        AppTextField {
                            id: livePointsField

                            objectName: "classifierLivePoints"
                            numericInput: true
                            numericInteger: true
                            numericMinimum: 0
                            text: section.page.livePointsText
                            Layout.fillWidth: true
                            onTextEdited: section.page.livePointsText = livePointsField.text
                        }

                        AppLabel {
                            text: "Максимум секунд"
                        }
                        AppTextField {
                            id: liveSecondsField

                            objectName: "classifierLiveSeconds"
                            numericInput: true
                            numericInteger: true
                            numericMinimum: 0
                            numericMaximum: 86400
                            text: section.page.liveSecondsText
                            Layout.fillWidth: true
                            onTextEdited: section.page.liveSecondsText = liveSecondsField.text
                        }

                        AppLabel {
                            text: "Интервал векторов, мс"
                        }
                        AppTextField {
                            id: liveIntervalField

                            objectName: "classifierLiveInterval"
                            numericInput: true
                            numericInteger: true
                            numericMinimum: 10
                            numericMaximum: 3600000
                            text: section.page.liveIntervalText
                            Layout.fillWidth: true
                            onTextEdited: section.page.liveIntervalText = liveIntervalField.text
                        }
                    }

                    AppLabel {
                        objectName: "classifierLiveIntervalNote"
                        visible: section.liveIntervalHeld > 0
                                 && section.liveIntervalHeld !== Number(section.page.liveIntervalText)
                        text: "Живые данные обновляются раз в 300 мс, и векторы пишутся вместе с ними: при "
                              + "интервале " + section.page.liveIntervalText + " мс шаг записи около "
                              + section.liveIntervalHeld + " мс."
                        color: section.applicationStyle.secondaryTextColor
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }

                    Flow {
                        id: liveButtons

                        spacing: 8
                        Layout.fillWidth: true

                        AppButton {
                            objectName: "classifierLiveStart"
                            text: "Начать запись"
                            enabled: !!section.capture && !section.capture.recording
                            width: Math.min(implicitWidth, liveBlock.width)
                            onClicked: {
                                section.page.startLiveCapture()
                                section.liveMessagePending = true
                                Qt.callLater(section.revealLiveMessage) // qmllint disable type
                            }
                        }

                        AppButton {
                            objectName: "classifierLiveStop"
                            text: "Остановить запись"
                            enabled: !!section.capture && section.capture.recording
                            width: Math.min(implicitWidth, liveBlock.width)
                            onClicked: section.page.stopLiveCapture()
                        }

                        AppButton {
                            objectName: "classifierLiveUse"
                            text: "Использовать записанный CSV"
                            enabled: !!section.capture && !section.capture.recording && section.capture.count > 0
                            width: Math.min(implicitWidth, liveBlock.width)
                            onClicked: section.page.useRecordedCsv()
                        }
                    }

                    // The footer's message line shows only with a training
                    // CSV; until one is set, the outcome of "Начать запись"
                    // (a refusal among them) shows beside its button.
                    AppLabel {
                        id: liveMessage

                        objectName: "classifierLiveMessage"
                        visible: !section.csvSet && section.liveMessageHolds
                        onYChanged: section.revealLiveMessage()
                        onHeightChanged: section.revealLiveMessage()
                        onVisibleChanged: {
                            if (!visible)
                                section.liveMessagePending = false
                        }
                        text: section.page.csvMessage
                        color: section.page.csvMessageIsError ? section.applicationStyle.errorColor
                                                              : section.applicationStyle.secondaryTextColor
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }

                    AppLabel {
                        objectName: "classifierLiveStatus"
                        visible: section.captureStatusShown
                        text: section.capture ? String(section.capture.status) : ""
                        color: section.applicationStyle.secondaryTextColor
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }

                AppLabel {
                    text: "Обучающая выборка"
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                GridLayout {
                    id: filePicker

                    columns: sourcePanel.contentWidth >= chooseButton.implicitWidth + Theme.scaled(180) + 8 ? 2 : 1
                    columnSpacing: 8
                    rowSpacing: 6
                    Layout.fillWidth: true

                    AppTextField {
                        objectName: "classifierTrainingFile"
                        readOnly: true
                        text: section.page.csvFilePath
                        placeholderText: "CSV-файл не выбран"
                        Layout.fillWidth: true
                    }

                    AppButton {
                        id: chooseButton

                        objectName: "classifierChooseCsv"
                        text: "Выбрать CSV…"
                        Layout.fillWidth: filePicker.columns === 1
                        onClicked: csvFileDialog.open()
                    }
                }

                AppLabel {
                    objectName: "classifierCsvInfo"
                    visible: section.csvSet
                    text: "Разделитель: " + section.page.csvDelimiter
                          + "    •    колонка времени: " + section.page.csvTimeColumn
                          + "    •    строк прочитано: " + section.page.csvRowCount
                          + (section.page.csvInvalidRowCount > 0
                             ? "    •    пропущено: " + section.page.csvInvalidRowCount : "")
                          + (section.page.csvTruncated ? "    •    файл прочитан не полностью" : "")
                    color: section.applicationStyle.secondaryTextColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppLabel {
                    visible: section.csvSet
                    text: "Сопоставление параметров"
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    id: mappingHead

                    readonly property int columnWidth: Math.min(section.page.responsiveColumnWidth,
                                                                0.52 * (sourcePanel.contentWidth
                                                                        - mappingView.scrollReserve))

                    visible: section.csvSet
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.rightMargin: mappingView.scrollReserve

                    AppLabel {
                        text: "Параметр классификатора"
                        color: section.applicationStyle.secondaryTextColor
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    AppLabel {
                        text: "Колонка CSV"
                        color: section.applicationStyle.secondaryTextColor
                        elide: Text.ElideRight
                        Layout.preferredWidth: mappingHead.columnWidth
                    }
                }

                ListView {
                    id: mappingView

                    readonly property int scrollReserve: mappingScrollBar.visible ? mappingScrollBar.width + 6 : 0

                    objectName: "classifierMappingList"
                    visible: section.csvSet
                    model: visible && section.listsAttached ? section.page.columnMappingModel : null
                    clip: true
                    spacing: 6
                    boundsBehavior: Flickable.StopAtBounds
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(section.page.adaptiveMappingHeight,
                                                     Math.max(section.applicationStyle.controlHeight, contentHeight))

                    ScrollBar.vertical: AppScrollBar {
                        id: mappingScrollBar

                        policy: ScrollBar.AsNeeded
                        visible: mappingView.contentHeight > mappingView.height + 0.5
                    }

                    // qmllint disable unqualified
                    delegate: RowLayout {
                        id: mappingRow

                        required property int index
                        required property string parameterName
                        required property string columnName

                        width: mappingView.width - mappingView.scrollReserve
                        spacing: 6

                        AppLabel {
                            objectName: "classifierMappingName"
                            text: mappingRow.parameterName
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }

                        AppComboBox {
                            objectName: "classifierMappingColumn"
                            model: section.page.csvColumnChoices
                            currentIndex: section.page.columnIndexByName(mappingRow.columnName) + 1
                            Layout.preferredWidth: Math.min(section.page.responsiveColumnWidth,
                                                            0.52 * mappingRow.width)
                            onActivated: choice => section.chooseColumn(mappingRow.index, choice)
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
            id: chartPanel

            objectName: "classifierChartPanel"
            minimumContentWidth: Theme.scaled(440)

            ColumnLayout {
                width: chartPanel.contentWidth
                height: Math.max(implicitHeight, chartPanel.availableHeight)
                spacing: Math.round(10 * section.page.layoutScale)

                RowLayout {
                    visible: section.csvSet
                    spacing: 8
                    Layout.fillWidth: true

                    AppLabel {
                        text: "График обучающих данных"
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }

                    AppLabel {
                        objectName: "classifierChartInvalid"
                        visible: section.page.chartInvalidValueCount > 0
                        text: "Пустых или нечисловых значений: " + section.page.chartInvalidValueCount
                        color: section.applicationStyle.errorColor
                    }

                    AppComboBox {
                        id: chartChoice

                        objectName: "classifierChartParameter"
                        model: section.page.chartChoices
                        currentIndex: section.page.chartParameterIndex
                        Layout.minimumWidth: section.page.responsiveColumnWidth
                        onActivated: choice => {
                            section.page.chartParameterIndex = choice
                            chartCanvas.requestPaint()
                        }
                    }
                }

                Rectangle {
                    objectName: "classifierChartBox"
                    visible: section.csvSet
                    color: section.applicationStyle.controlColor
                    radius: section.applicationStyle.controlRadius
                    border.width: section.applicationStyle.borderWidth
                    border.color: section.applicationStyle.subtleBorderColor
                    clip: true
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(190, section.page.adaptiveTrainingChartHeight)

                    Canvas {
                        id: chartCanvas

                        objectName: "trainingChart"
                        anchors.fill: parent
                        anchors.margins: 8
                        onWidthChanged: requestPaint()
                        onHeightChanged: requestPaint()
                        onVisibleChanged: requestPaint()
                        onPaint: section.page.paintTrainingChart(getContext("2d"), width, height)
                    }
                }

                RowLayout {
                    visible: section.csvSet
                    spacing: 10
                    Layout.fillWidth: true

                    AppLabel {
                        objectName: "classifierSliderText"
                        text: "Участок ползунка: " + (section.page.trainingRangeStart + 1) + "–"
                              + (section.page.trainingRangeEnd + 1) + " из " + section.page.csvRowCount
                        color: section.applicationStyle.secondaryTextColor
                    }

                    RangeSlider {
                        id: slider

                        objectName: "classifierTrainingSlider"
                        from: 0
                        to: Math.max(0, section.page.csvRowCount - 1)
                        stepSize: 1
                        snapMode: RangeSlider.SnapAlways
                        Layout.fillWidth: true
                        onToChanged: section.syncSlider()
                        Component.onCompleted: section.syncSlider()
                        first.onMoved: section.page.sliderMoved("start", slider.first.value)
                        second.onMoved: section.page.sliderMoved("end", slider.second.value)

                        background: Rectangle {
                            x: slider.leftPadding
                            y: slider.topPadding + slider.availableHeight / 2 - height / 2
                            implicitWidth: 200
                            implicitHeight: 4
                            width: slider.availableWidth
                            height: implicitHeight
                            radius: 2
                            color: section.applicationStyle.controlBorderColor

                            Rectangle {
                                x: slider.first.visualPosition * parent.width
                                width: (slider.second.visualPosition - slider.first.visualPosition) * parent.width
                                height: parent.height
                                radius: 2
                                color: Theme.accentColor
                            }
                        }

                        first.handle: Rectangle {
                            x: slider.leftPadding + slider.first.visualPosition * (slider.availableWidth - width)
                            y: slider.topPadding + slider.availableHeight / 2 - height / 2
                            implicitWidth: Theme.scaled(16)
                            implicitHeight: Theme.scaled(16)
                            radius: width / 2
                            color: slider.first.pressed ? section.applicationStyle.controlPressedColor
                                                        : section.applicationStyle.controlColor
                            border.width: section.applicationStyle.borderWidth
                            border.color: Theme.accentColor
                        }

                        second.handle: Rectangle {
                            x: slider.leftPadding + slider.second.visualPosition * (slider.availableWidth - width)
                            y: slider.topPadding + slider.availableHeight / 2 - height / 2
                            implicitWidth: Theme.scaled(16)
                            implicitHeight: Theme.scaled(16)
                            radius: width / 2
                            color: slider.second.pressed ? section.applicationStyle.controlPressedColor
                                                         : section.applicationStyle.controlColor
                            border.width: section.applicationStyle.borderWidth
                            border.color: Theme.accentColor
                        }
                    }
                }

                AppLabel {
                    visible: section.csvSet
                    text: "Обучающие диапазоны для всех параметров (строки с 1, границы включены)"
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppTextField {
                    id: rangesInput

                    objectName: "classifierTrainingRanges"
                    visible: section.csvSet
                    placeholderText: "1-100; 250-350 – пусто означает весь файл"
                    text: section.page.trainingRangesText
                    invalidInput: section.page.trainingRanges === null
                    Layout.fillWidth: true
                    onTextEdited: {
                        section.page.trainingRangesText = rangesInput.text
                        section.page.markRangePending()
                    }
                }

                Flow {
                    visible: section.csvSet
                    spacing: 8
                    Layout.fillWidth: true

                    AppButton {
                        objectName: "classifierUseSliderRange"
                        text: "Использовать участок ползунка"
                        onClicked: section.page.useSliderRange()
                    }

                    AppButton {
                        objectName: "classifierAddSliderRange"
                        text: "Добавить участок"
                        onClicked: section.page.addSliderRange()
                    }

                    AppButton {
                        objectName: "classifierAllRows"
                        text: "Все строки"
                        onClicked: section.page.useAllRows()
                    }
                }

                Rectangle {
                    id: summaryBox

                    objectName: "classifierModelSummary"
                    visible: section.csvSet && section.sampleCount > 0
                    color: section.applicationStyle.controlColor
                    radius: section.applicationStyle.controlRadius
                    border.width: section.applicationStyle.borderWidth
                    border.color: section.applicationStyle.subtleBorderColor
                    Layout.fillWidth: true
                    Layout.preferredHeight: summaryRow.implicitHeight + 20

                    Flow {
                        id: summaryRow

                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 18

                        AppLabel {
                            text: "Модель создана"
                            font.weight: Font.DemiBold
                        }
                        AppLabel {
                            objectName: "classifierModelSamples"
                            text: "Точек: " + section.sampleCount
                            color: section.applicationStyle.secondaryTextColor
                        }
                        AppLabel {
                            objectName: "classifierModelDistance"
                            text: "Среднее расстояние: "
                                  + section.page.modelNumber(section.page.classifierModel.distance_average)
                            color: section.applicationStyle.secondaryTextColor
                        }
                        AppLabel {
                            objectName: "classifierModelLimit"
                            text: "Порог класса: " + section.page.modelNumber(section.page.classifierModel.class_limit)
                            color: section.applicationStyle.secondaryTextColor
                        }
                    }
                }

                AppLabel {
                    objectName: "classifierTrainingEmpty"
                    visible: !section.csvSet
                    text: "Выберите CSV с колонкой времени и числовыми параметрами.\n"
                          + "На этом этапе файл только читается и проверяется – "
                          + "математическая модель ещё не рассчитывается."
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    color: section.applicationStyle.secondaryTextColor
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.round(260 * section.page.layoutScale)
                }

                Item {
                    Layout.fillHeight: true
                }
            }
        }
    }

    RowLayout {
        id: creationFooter

        objectName: "classifierCreationFooter"
        visible: section.csvSet
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        spacing: 8

        AppProgressBar {
            objectName: "classifierBuildProgress"
            visible: section.page.modelBuilding
            from: 0
            to: 100
            value: section.page.modelProgress
            Accessible.name: "Создание модели"
            Layout.preferredWidth: Math.max(80, Math.round(160 * section.page.layoutScale))
            Layout.alignment: Qt.AlignVCenter
        }

        AppLabel {
            objectName: "classifierCsvMessage"
            text: section.page.modelBuilding ? "Создание модели: " + section.page.modelProgress + " %"
                                             : section.page.csvMessage
            font.weight: section.page.modelBuilding ? Font.DemiBold : Font.Normal
            color: section.page.csvMessageIsError ? section.applicationStyle.errorColor
                                                  : section.applicationStyle.secondaryTextColor
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        AppButton {
            objectName: "classifierCancelBuild"
            visible: section.page.modelBuilding
            text: "Отменить"
            onClicked: section.page.requestModelBuildCancel()
        }

        AppButton {
            objectName: "classifierValidate"
            text: "Проверить"
            enabled: !section.page.modelBuilding
            onClicked: section.page.validateColumnMappings()
        }

        AppButton {
            objectName: "classifierSaveSource"
            text: "Сохранить источник"
            enabled: !!section.page.selectedNode && !section.page.modelBuilding
            onClicked: section.page.saveTrainingSource()
        }

        AppButton {
            objectName: "classifierBuildModel"
            text: section.page.modelBuilding ? "Создание…" : "Создать модель"
            accentButton: true
            enabled: !!section.page.selectedNode && !section.page.modelBuilding
            onClicked: section.page.buildModel()
        }
    }

    AppFileDialog {
        id: csvFileDialog

        objectName: "classifierCsvDialog"
        title: "Выберите обучающий CSV-файл"
        fileMode: FileDialog.OpenFile
        nameFilters: ["CSV-файлы (*.csv)", "Все файлы (*)"]
        onAccepted: section.page.inspectCsv(String(csvFileDialog.selectedFile))
    }

    AppFileDialog {
        id: liveSaveDialog

        objectName: "classifierLiveFileDialog"
        title: "Новый обучающий CSV"
        fileMode: FileDialog.SaveFile
        nameFilters: ["CSV (*.csv)"]
        defaultSuffix: "csv"
        // The capture writes a new file and refuses one that exists, with its
        // own message: nothing is replaced, so nothing is asked.
        options: FileDialog.DontConfirmOverwrite // qmllint disable type property
        onChosen: file => section.page.liveFileText = String(file)
    }

    // The handles follow the page's span. Both are set at once: the slider
    // holds the first handle at or below the second, so setting one after
    // the other would clamp the first to the old second.
    function syncSlider() {
        slider.setValues(page.trainingRangeStart, page.trainingRangeEnd)
    }

    Connections {
        target: section.page

        function onTrainingRangeStartChanged() {
            section.syncSlider()
        }

        function onTrainingRangeEndChanged() {
            section.syncSlider()
        }
    }

    // A choice of the mapping row's combo box: entry 0 is no column.
    function chooseColumn(row, choice) {
        const choices = page.csvColumnChoices
        page.columnMappingModel.setProperty(row, "columnName", choice > 0 && choice < choices.length
                                                               ? String(choices[choice]) : "")
        page.markMappingPending()
    }
}
