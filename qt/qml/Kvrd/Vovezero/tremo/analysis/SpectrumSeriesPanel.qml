import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The list of the spectra on a spectrum chart: a card of the selected record's
// primary spectrum and one row per comparison spectrum, each with visibility,
// colour, name, file and exceedance summary, plus removal and a button that
// clears the comparison. Everything is read from and written to the analysis
// controller; the panel keeps no data of its own.
Rectangle {
    id: panel

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property var analysisController: null
    readonly property bool hasRecord: !!analysisController && !!analysisController.selectedRecord
    readonly property color primaryColor: analysisController ? analysisController.primarySpectrumColor
                                                             : applicationStyle.chartPrimaryColor
    readonly property var comparisonSpectra: analysisController && analysisController.comparisonSpectra
                                             ? analysisController.comparisonSpectra : []
    readonly property int visibleSeriesCount: (hasRecord ? 1 : 0) + countOf(comparisonSpectra)
    readonly property bool removalEnabled: !!analysisController && analysisController.comparisonRemovalEnabled === true
    readonly property bool primaryExceedance: !!analysisController && analysisController.pointHasExceedance === true
    readonly property color primaryExceedanceColor: analysisController
                                                    && filled(analysisController.spectrumExceedanceColor)
                                                    ? analysisController.spectrumExceedanceColor
                                                    : applicationStyle.chartExceedanceColor

    color: applicationStyle.panelColor
    border.width: applicationStyle.borderWidth
    border.color: applicationStyle.subtleBorderColor
    radius: 6

    function countOf(list) {
        if (list === undefined || list === null)
            return 0
        const length = Number(list.length)
        return isFinite(length) && length > 0 ? Math.floor(length) : 0
    }

    function filled(value) {
        return value !== undefined && value !== null && String(value) !== ""
    }

    function primaryLabel() {
        if (!analysisController)
            return "Основной спектр"
        return String(analysisController.recordDisplayLabel(analysisController.selectedRecord))
    }

    function primaryFileName() {
        const record = analysisController ? analysisController.selectedRecord : null
        return record && filled(record.recordFileName) ? String(record.recordFileName) : ""
    }

    function fixed(value) {
        const number = Number(value)
        return isFinite(number) ? number.toFixed(3) : "-"
    }

    function exceedanceText(rms, threshold) {
        return "СКЗ " + fixed(rms) + " > " + fixed(threshold)
    }

    function cardFill(exceedance, priority) {
        if (!exceedance)
            return applicationStyle.panelAlternativeColor
        return Number(priority) >= 2 ? applicationStyle.errorSurfaceColor : applicationStyle.warningSurfaceColor
    }

    function entryExceedanceColor(entry) {
        return filled(entry.exceedanceColor) ? entry.exceedanceColor : applicationStyle.chartExceedanceColor
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 7
        spacing: 6

        RowLayout {
            objectName: "seriesHeader"
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "seriesTitle"
                text: "Графики"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                elide: Text.ElideRight
                renderType: Text.NativeRendering
                color: panel.applicationStyle.textColor
                font.family: Theme.fontFamily
                font.pixelSize: panel.applicationStyle.fontSizeTitle
                font.bold: true
            }
            Text {
                objectName: "seriesCount"
                text: String(panel.visibleSeriesCount)
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                color: panel.applicationStyle.secondaryTextColor
                font.family: Theme.fontFamily
                font.pixelSize: panel.applicationStyle.fontSizeCaption
            }
            AppHelpButton {
                objectName: "seriesHelp"
                densityMode: panel.densityMode
                helpTitle: "Сравнение графиков"
                helpText: "Перетащите запись из списка на график, чтобы добавить её для сравнения.\n\n"
                          + "Флажок показывает или скрывает спектр. Цветная кнопка меняет цвет линии. "
                          + "Выбор спектра делает его активным для работы с маркерами. "
                          + "Кнопка удаления убирает спектр из сравнения.\n\n"
                          + "Режим сравнения на графике переключает наложение, изометрию и несколько осей."
            }
        }

        Rectangle {
            objectName: "primaryCard"
            visible: panel.hasRecord
            Layout.fillWidth: true
            Layout.preferredHeight: panel.primaryExceedance ? 68 : 54
            radius: 5
            color: panel.cardFill(panel.primaryExceedance,
                                  panel.analysisController ? panel.analysisController.pointStatePriority : NaN)
            border.width: panel.applicationStyle.borderWidth
            border.color: panel.primaryExceedance ? panel.primaryExceedanceColor
                                                  : panel.applicationStyle.disabledBorderColor

            RowLayout {
                anchors.fill: parent
                anchors.margins: 5
                spacing: 5

                AppCheckBox {
                    objectName: "primaryVisibility"
                    densityMode: panel.densityMode
                    checked: panel.analysisController ? panel.analysisController.primarySpectrumVisible !== false : true
                    Accessible.description: "Показать основной спектр"
                    onToggled: {
                        if (panel.analysisController)
                            panel.analysisController.primarySpectrumVisible = checked
                    }
                }
                AnalysisMarkerColorSelector {
                    objectName: "primaryColorSelector"
                    densityMode: panel.densityMode
                    selectedColor: panel.primaryColor
                    toolTipText: "Выбрать цвет основного спектра"
                    // Stored as text, as the controller keeps its colours.
                    onColorSelected: value => {
                        if (panel.analysisController)
                            panel.analysisController.primarySpectrumColor = String(value)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 1

                    Text {
                        objectName: "primaryLabel"
                        text: panel.hasRecord ? panel.primaryLabel() : ""
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        renderType: Text.NativeRendering
                        color: panel.applicationStyle.textColor
                        font.family: Theme.fontFamily
                        font.pixelSize: panel.applicationStyle.fontSizeCaption
                        font.bold: true
                    }
                    Text {
                        objectName: "primaryFileName"
                        text: panel.hasRecord ? panel.primaryFileName() : ""
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideMiddle
                        renderType: Text.NativeRendering
                        color: panel.applicationStyle.secondaryTextColor
                        font.family: Theme.fontFamily
                        font.pixelSize: panel.applicationStyle.fontSizeTiny
                    }
                    Text {
                        objectName: "primaryExceedance"
                        visible: panel.primaryExceedance
                        text: panel.analysisController
                              ? panel.exceedanceText(panel.analysisController.pointRmsValue,
                                                     panel.analysisController.spectrumExceedanceThreshold) : ""
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        renderType: Text.NativeRendering
                        color: panel.primaryExceedanceColor
                        font.family: Theme.fontFamily
                        font.pixelSize: panel.applicationStyle.fontSizeTiny
                        font.bold: true
                    }
                }
            }
        }

        ListView {
            id: spectraList

            objectName: "spectraList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            reuseItems: true
            model: panel.comparisonSpectra
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: AppScrollBar {
                objectName: "spectraScrollBar"
            }

            // qmllint disable unqualified
            delegate: Rectangle {
                id: spectrumRow

                required property var modelData
                required property int index
                readonly property var entry: modelData !== undefined && modelData !== null ? modelData : ({})
                readonly property bool exceedance: entry.hasExceedance === true

                objectName: "spectrumRow"
                width: ListView.view ? ListView.view.width : 0
                height: exceedance ? 72 : 58
                radius: 5
                color: panel.cardFill(exceedance, entry.statePriority)
                border.width: panel.applicationStyle.borderWidth
                border.color: exceedance ? panel.entryExceedanceColor(entry) : panel.applicationStyle.disabledBorderColor

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 5
                    spacing: 5

                    AppCheckBox {
                        objectName: "spectrumVisibility"
                        densityMode: panel.densityMode
                        // As the controller reads it: only false hides a
                        // spectrum, so an entry without the field is shown.
                        checked: spectrumRow.entry.visible !== false
                        Accessible.description: "Показать этот спектр"
                        onToggled: {
                            if (panel.analysisController)
                                panel.analysisController.setComparisonSpectrumVisible(spectrumRow.index, checked)
                        }
                    }
                    AnalysisMarkerColorSelector {
                        objectName: "spectrumColorSelector"
                        densityMode: panel.densityMode
                        selectedColor: panel.filled(spectrumRow.entry.color) ? spectrumRow.entry.color
                                                                             : panel.applicationStyle.chartPrimaryColor
                        toolTipText: "Выбрать цвет спектра"
                        onColorSelected: value => {
                            if (panel.analysisController)
                                panel.analysisController.setComparisonSpectrumColor(spectrumRow.index, value)
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 1

                        Text {
                            objectName: "spectrumLabel"
                            text: panel.filled(spectrumRow.entry.label) ? String(spectrumRow.entry.label) : ""
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            renderType: Text.NativeRendering
                            color: panel.applicationStyle.textColor
                            font.family: Theme.fontFamily
                            font.pixelSize: panel.applicationStyle.fontSizeCaption
                            font.bold: true
                        }
                        Text {
                            objectName: "spectrumFileName"
                            text: panel.filled(spectrumRow.entry.fileName) ? String(spectrumRow.entry.fileName) : ""
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            elide: Text.ElideMiddle
                            renderType: Text.NativeRendering
                            color: panel.applicationStyle.secondaryTextColor
                            font.family: Theme.fontFamily
                            font.pixelSize: panel.applicationStyle.fontSizeTiny
                        }
                        Text {
                            objectName: "spectrumExceedance"
                            visible: spectrumRow.exceedance
                            text: panel.exceedanceText(spectrumRow.entry.rmsValue, spectrumRow.entry.exceedanceThreshold)
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            renderType: Text.NativeRendering
                            color: panel.entryExceedanceColor(spectrumRow.entry)
                            font.family: Theme.fontFamily
                            font.pixelSize: panel.applicationStyle.fontSizeTiny
                            font.bold: true
                        }
                    }
                    AppToolButton {
                        objectName: "spectrumRemove"
                        visible: panel.removalEnabled
                        densityMode: panel.densityMode
                        text: "×"
                        font.pixelSize: panel.applicationStyle.fontSizeHeading
                        Accessible.description: "Убрать спектр"
                        onClicked: {
                            if (panel.analysisController)
                                panel.analysisController.removeComparisonSpectrum(spectrumRow.index)
                        }
                    }
                }
            }

            // qmllint enable unqualified

            Text {
                objectName: "emptyText"
                visible: spectraList.count === 0
                anchors.centerIn: parent
                width: Math.max(0, spectraList.width - 20)
                text: "Дополнительные спектры пока не добавлены"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                renderType: Text.NativeRendering
                color: panel.applicationStyle.borderColor
                font.family: Theme.fontFamily
                font.pixelSize: panel.applicationStyle.fontSizeTiny
            }
        }

        AppButton {
            objectName: "clearComparison"
            visible: panel.removalEnabled
            enabled: panel.countOf(panel.comparisonSpectra) > 0
            densityMode: panel.densityMode
            text: "Очистить сравнение"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            onClicked: {
                if (panel.analysisController)
                    panel.analysisController.clearComparisonSpectra(true)
            }
        }
    }
}
