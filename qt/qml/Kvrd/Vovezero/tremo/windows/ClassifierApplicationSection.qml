import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
// The style folder; the linter of Qt 6.4 calls this import unused, but this
// folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The application section of the classifier page: whether the point's model
// classifies its WAV recordings in the ordinary diagnostics, the script that
// computes the parameters and the result value of each parameter. The CSV
// monitoring controls show only while the session offers monitoring. It
// keeps no state of its own: it shows the page's members and calls its
// functions.
Rectangle {
    id: section

    required property var page

    readonly property ApplicationStyle applicationStyle: page.applicationStyle
    readonly property bool monitoring: page.monitoringAvailable
    readonly property int scriptIndex: {
        const scripts = page.applicationScripts
        for (let i = 0; i < scripts.length; ++i) {
            if (scripts[i] && String(scripts[i].fileName) === page.applicationScriptName)
                return i
        }
        return -1
    }

    readonly property alias sourceRows: sourceRepeater
    readonly property alias scriptBox: scriptCombo

    // The answer to a save (the refusal and, beside a busy recorder, its
    // release) stands below the buttons, where a short panel ends. A new
    // answer is kept in view while the column lays it out, until the user
    // scrolls the section.
    readonly property Item feedbackItem: holdRow.visible ? holdRow
                                       : monitorMessageLabel.visible ? monitorMessageLabel : null
    property bool feedbackRevealPending: false
    // The scroll view's own flickable.
    readonly property Flickable feedbackView: scroll.contentItem as Flickable
    property bool revealingFeedback: false

    function revealFeedback() {
        const flick = feedbackView
        const target = feedbackItem
        if (!feedbackRevealPending || !target || !flick)
            return
        const top = (monitorMessageLabel.visible ? monitorMessageLabel : target).mapToItem(contentColumn, 0, 0).y
        const bottom = target.mapToItem(contentColumn, 0, target.height).y
        const view = flick.height
        let y = Math.max(flick.contentY, bottom - view)
        y = Math.min(y, top)
        y = Math.max(0, Math.min(y, flick.contentHeight - view))
        if (Math.abs(y - flick.contentY) < 0.5)
            return
        revealingFeedback = true
        flick.contentY = y
        revealingFeedback = false
    }

    onFeedbackItemChanged: {
        feedbackRevealPending = feedbackItem !== null
        revealFeedback()
    }

    objectName: "classifierApplicationSection"
    enabled: !page.testRunning
    color: applicationStyle.panelColor
    radius: applicationStyle.panelRadius
    border.width: applicationStyle.borderWidth
    border.color: applicationStyle.subtleBorderColor

    ScrollView {
        id: scroll

        objectName: "classifierApplicationScroll"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            id: contentColumn

            width: scroll.availableWidth
            spacing: 12

            AppLabel {
                text: "Применение модели к WAV-записям точки"
                font.pixelSize: section.applicationStyle.fontSizeHeading
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            AppLabel {
                objectName: "classifierApplicationPoint"
                text: {
                    section.page.selectedPointName
                    section.page.selectedPointScript
                    return section.page.applicationPointText()
                }
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            AppLabel {
                text: "Запись точки → расчёт параметров из сигнала → классификация по модели. "
                      + "Сопоставьте каждый параметр с именем числового результата скрипта. "
                      + "После сохранения запустите обычную диагностику: результат классификатора "
                      + "сохранится для каждой обработанной WAV-записи под тегом диагностики."
                color: section.applicationStyle.secondaryTextColor
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            AppLabel {
                objectName: "classifierMonitoringReason"
                visible: !section.monitoring && section.page.monitoringUnavailableReason.length > 0
                text: section.page.monitoringUnavailableReason
                color: section.applicationStyle.warningColor
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            AppComboBox {
                objectName: "classifierMonitorMode"
                visible: section.monitoring
                model: ["Пересчитывать весь снимок CSV", "Обрабатывать только новые завершённые строки"]
                currentIndex: section.page.monitorModeIndex
                Layout.fillWidth: true
                onActivated: choice => section.page.monitorModeIndex = choice
            }

            RowLayout {
                visible: section.monitoring
                spacing: 8
                Layout.fillWidth: true

                AppTextField {
                    id: directoryField

                    objectName: "classifierResultsDirectory"
                    placeholderText: "Архив рядом с проектом (по умолчанию)"
                    text: section.page.resultsDirectoryText
                    Layout.fillWidth: true
                    onTextEdited: section.page.resultsDirectoryText = directoryField.text
                }

                AppButton {
                    text: "Папка результатов…"
                    onClicked: folderDialog.open()
                }
            }

            AppCheckBox {
                objectName: "classifierEnabled"
                text: "Применять модель при диагностике записей этой точки"
                checked: section.page.classifierEnabledChecked
                enabled: !section.page.selectedPointRequired
                onClicked: section.page.classifierEnabledChecked = checked
            }

            AppLabel {
                text: "Скрипт параметров WAV"
                font.pixelSize: section.applicationStyle.fontSizeControl
            }

            AppComboBox {
                id: scriptCombo

                objectName: "classifierRecordScript"
                model: section.page.applicationScripts
                textRole: "text"
                currentIndex: section.scriptIndex
                displayText: section.scriptIndex < 0 ? "Выберите скрипт точки" : currentText
                enabled: !section.page.selectedPointRequired
                Layout.fillWidth: true
                onActivated: choice => {
                    const entry = section.page.applicationScripts[choice]
                    if (entry)
                        section.page.applicationScriptName = String(entry.fileName)
                }
            }

            AppCheckBox {
                objectName: "classifierMonitorEnabled"
                visible: section.monitoring
                text: "Следить за изменениями CSV"
                checked: section.page.monitorEnabledChecked
                onClicked: section.page.monitorEnabledChecked = checked
            }

            AppLabel {
                visible: section.monitoring
                text: "CSV: " + (section.page.testFilePath.length > 0 ? section.page.testFilePath
                                                                     : "выберите файл во вкладке «Тестирование»")
                wrapMode: Text.WrapAnywhere
                Layout.fillWidth: true
            }

            AppTextField {
                id: monitorTagField

                objectName: "classifierMonitorTag"
                visible: section.monitoring
                placeholderText: "Тег результатов"
                text: section.page.monitorTagText
                Layout.fillWidth: true
                onTextEdited: section.page.monitorTagText = monitorTagField.text
            }

            AppLabel {
                text: "Источник – имя значения в результате скрипта, например СКЗ. "
                      + "Для вложенного значения: /Вибрация/СКЗ/value (JSON Pointer)."
                color: section.applicationStyle.secondaryTextColor
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            // The rows stand in a positioner, not in the layout itself: a
            // layout forgets a removed child only at its next polish, and a
            // row deleted before it (after a model reset while this section
            // is hidden) was still measured and placed when the section was
            // shown at a new size. A Column drops a removed child at once.
            Column {
                id: sourceColumn

                visible: sourceRepeater.count > 0
                spacing: 12
                Layout.fillWidth: true

                Repeater {
                    id: sourceRepeater

                    model: section.page.resettingModels || section.page.shuttingDown ? null
                                                                                      : section.page.monitorMappings

                    // qmllint disable unqualified
                    delegate: RowLayout {
                        id: sourceRow

                        required property int index
                        required property string parameterName
                        required property string sourcePath

                        width: sourceColumn.width
                        spacing: 8

                        AppLabel {
                            objectName: "classifierSourceName"
                            text: sourceRow.parameterName
                            wrapMode: Text.WordWrap
                            Layout.preferredWidth: 180
                        }

                        AppTextField {
                            id: pathField

                            objectName: "classifierSourcePath"
                            text: sourceRow.sourcePath
                            Layout.fillWidth: true
                            onTextEdited: section.page.monitorMappings.setProperty(sourceRow.index, "sourcePath",
                                                                                   pathField.text)
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            Flow {
                spacing: 8
                Layout.fillWidth: true

                AppButton {
                    objectName: "classifierApplicationSave"
                    text: "Сохранить"
                    onClicked: section.page.saveMonitoring()
                }

                AppButton {
                    visible: section.monitoring
                    text: "Проверить CSV сейчас"
                    onClicked: section.page.runMonitoringNow()
                }

                AppButton {
                    visible: section.monitoring
                    text: "Приостановить"
                    onClicked: section.page.stopMonitoring()
                }

                AppButton {
                    objectName: "classifierLatestCheck"
                    text: "Последняя CSV-проверка"
                    onClicked: section.page.showLatestCheck()
                }
            }

            // A refusal in the error colour, as on the other sections.
            AppLabel {
                id: monitorMessageLabel

                objectName: "classifierMonitorMessage"
                visible: section.page.monitorMessage.length > 0
                text: section.page.monitorMessage
                color: section.page.monitorMessageIsError ? section.applicationStyle.errorColor
                                                          : monitorMessageLabel.enabled ? Theme.textColor
                                                                                        : Theme.disabledTextColor
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            // Beside a refusal of the busy recorder: the device it holds and
            // the recorder's own disconnect, which ends the hold.
            RowLayout {
                id: holdRow

                objectName: "classifierRecorderHold"
                visible: section.page.recorderHoldShown
                spacing: 8
                Layout.fillWidth: true

                AppLabel {
                    objectName: "classifierRecorderHoldText"
                    text: section.page.recorderHoldText
                    color: section.applicationStyle.warningColor
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                AppButton {
                    objectName: "classifierReleaseDevice"
                    text: "Отключить устройство"
                    enabled: section.page.recorderReleasable
                    onClicked: section.page.releaseRecorderDevice()
                }
            }

            AppLabel {
                visible: section.monitoring
                text: section.page.session && section.page.session.classifierMonitorStatus !== undefined
                      ? String(section.page.session.classifierMonitorStatus) : ""
                color: section.applicationStyle.secondaryTextColor
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    Connections {
        target: section.page

        function onMonitorMessageChanged() {
            section.feedbackRevealPending = section.feedbackItem !== null
            section.revealFeedback()
        }
    }

    Connections {
        target: section.feedbackItem

        function onYChanged() {
            section.revealFeedback()
        }

        function onHeightChanged() {
            section.revealFeedback()
        }
    }

    Connections {
        target: section.feedbackView

        function onContentHeightChanged() {
            section.revealFeedback()
        }

        function onHeightChanged() {
            section.revealFeedback()
        }

        // A scroll of the user's own ends the reveal.
        function onContentYChanged() {
            if (!section.revealingFeedback)
                section.feedbackRevealPending = false
        }
    }

    AppFolderDialog {
        id: folderDialog

        title: "Папка результатов классификатора"
        onAccepted: section.page.resultsDirectoryText = String(folderDialog.selectedFolder)
    }
}
