import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "../utils/MarkerFormat.js" as MarkerFormat

// The band marker cards: name, colour, visibility and removal, the two edges
// (sent while typing, never crossing each other), and the band value: per
// visible spectrum with its value type in the spectrum form, or the
// frequency whose period is the band's length in the time form. Attribute
// changes are written into the band model here, then saved and announced
// through the controller; edge moves, removal and selection go through the
// controller. The list is laid out at its content height; the host scrolls.
Item {
    id: panel

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property var analysisController: null
    property var bandModel: null
    property bool showPeriodFrequency: false
    readonly property var valueTypes: ["rms", "peak", "power density"]
    // Raised on every markersUpdated of the controller, so that the band
    // values follow the chart.
    property int metricsRevision: 0

    implicitHeight: Math.max(0, bandList.contentHeight)
    clip: true

    Connections {
        target: panel.analysisController
        ignoreUnknownSignals: true

        function onMarkersUpdated() {
            ++panel.metricsRevision
        }
    }

    function isObject(value) {
        return value !== null && value !== undefined && (typeof value === "object" || typeof value === "function")
    }

    function formatValue(value) {
        return MarkerFormat.reading(value) // qmllint disable type
    }

    function valueTypeLabel(valueType) {
        if (valueType === "peak")
            return "Пик"
        if (valueType === "power density")
            return "Плотность мощности"
        return "СКЗ"
    }

    function valueTypeIndex(valueType) {
        const index = valueTypes.indexOf(valueType)
        return index < 0 ? 0 : index
    }

    function bandSeriesValues(left, right, valueType) {
        const controller = analysisController
        if (!isObject(controller) || typeof controller.bandSeriesMetrics !== "function")
            return []
        const result = controller.bandSeriesMetrics(left, right, valueType)
        return Array.isArray(result) ? result : []
    }

    // Writes one attribute of a band, then saves and announces it.
    function setBandProperty(index, role, value) {
        if (!isObject(bandModel) || !(index >= 0 && index < bandModel.count))
            return
        bandModel.setProperty(index, role, value)
        saveAndAnnounce()
    }

    function saveAndAnnounce() {
        const controller = analysisController
        if (!isObject(controller))
            return
        if (typeof controller.saveCurrentMarkers === "function")
            controller.saveCurrentMarkers()
        if (typeof controller.markersUpdated === "function")
            controller.markersUpdated()
    }

    Column {
        width: panel.width
        spacing: Theme.scaled(5)

        ListView {
            id: bandList

            objectName: "bandList"
            width: parent.width
            height: contentHeight
            spacing: Theme.scaled(3)
            clip: true
            interactive: false
            reuseItems: true
            model: panel.bandModel

            // qmllint disable unqualified
            delegate: Rectangle {
                id: card

                required property int index
                required property var model

                readonly property var row: model
                readonly property real leftFrequency: Number(row.leftFrequency)
                readonly property real rightFrequency: Number(row.rightFrequency)
                readonly property string valueType: row.valueType === undefined || row.valueType === null
                                                    ? "rms" : String(row.valueType)
                readonly property bool selected: panel.isObject(panel.analysisController)
                                                 && panel.analysisController.selectedBandIndex === index
                readonly property var seriesValues: {
                    const controller = panel.analysisController
                    const revision = panel.metricsRevision
                    if (panel.showPeriodFrequency || !panel.isObject(controller) || revision < 0)
                        return []
                    // The visible spectra are inputs of the values.
                    const inputs = [controller.spectrumPoints, controller.comparisonSpectra,
                                    controller.primarySpectrumVisible]
                    return inputs ? panel.bandSeriesValues(leftFrequency, rightFrequency, valueType) : []
                }
                readonly property real seriesValuesHeight: !panel.showPeriodFrequency && seriesValues.length > 1
                                                           ? Theme.scaled(24)
                                                             + Math.min(8, seriesValues.length) * Theme.scaled(20)
                                                           : 0
                readonly property string defaultName: "B" + String(row.itemId)
                readonly property string shownName: row.markerName === undefined || row.markerName === null
                                                    ? defaultName : String(row.markerName)
                readonly property string valueText: {
                    if (panel.showPeriodFrequency)
                        return panel.formatValue(1 / (rightFrequency - leftFrequency))
                    if (seriesValues.length > 1)
                        return String(seriesValues.length) + " знач."
                    return panel.formatValue(seriesValues.length === 1 ? seriesValues[0].y : NaN)
                }

                objectName: "bandDelegate"
                width: bandList.width
                height: Theme.scaled(96) + (panel.showPeriodFrequency ? 0 : Theme.scaled(36)) + seriesValuesHeight
                radius: Theme.scaled(5)
                border.width: Theme.scaled(1)
                border.color: panel.applicationStyle.subtleBorderColor
                color: selected ? (Theme.dark ? Theme.selectionSurfaceColor : panel.applicationStyle.selectedColor)
                                : panel.applicationStyle.panelAlternativeColor

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onTapped: {
                        if (panel.isObject(panel.analysisController))
                            panel.analysisController.selectMarker("band", card.index)
                    }
                }

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: Theme.scaled(4)
                    spacing: Theme.scaled(2)

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.scaled(5)

                        AppTextField {
                            id: nameField

                            objectName: "bandNameField"
                            Layout.fillWidth: true
                            Layout.preferredHeight: Theme.scaled(30)
                            densityMode: panel.densityMode
                            leftPadding: Theme.scaled(7)
                            rightPadding: Theme.scaled(7)
                            color: panel.applicationStyle.textColor
                            font.pixelSize: panel.applicationStyle.fontSizeBody
                            font.weight: Font.DemiBold
                            verticalAlignment: TextInput.AlignVCenter
                            selectionColor: panel.applicationStyle.selectedColor
                            selectedTextColor: panel.applicationStyle.textColor
                            placeholderText: "Название маркера"
                            maximumLength: 40
                            selectByMouse: true
                            text: card.shownName
                            background: Rectangle {
                                radius: Theme.scaled(5)
                                color: nameField.activeFocus ? panel.applicationStyle.panelColor : "transparent"
                                border.width: nameField.activeFocus ? Theme.scaled(2) : Theme.scaled(1)
                                border.color: nameField.activeFocus ? panel.applicationStyle.accentColor
                                                                    : "transparent"
                            }
                            onEditingFinished: {
                                if (panel.isObject(panel.bandModel))
                                    panel.bandModel.setMarkerName(card.index, text)
                                text = Qt.binding(() => card.shownName)
                                panel.saveAndAnnounce()
                            }
                        }
                        AnalysisMarkerColorSelector {
                            objectName: "bandColorSelector"
                            densityMode: panel.densityMode
                            selectedColor: card.row.colorValue ? card.row.colorValue : Theme.defaultMarkerColor
                            // Stored as its text ("#rrggbb"): a colour value is
                            // dropped by a text role and written as channels.
                            onColorSelected: value => panel.setBandProperty(card.index, "colorValue", String(value))
                        }
                        MarkerVisibilityCheckBox {
                            objectName: "bandVisibilityCheckBox"
                            densityMode: panel.densityMode
                            checked: card.row.markerVisible !== false
                            Accessible.description: "Показывать полосу на графике"
                            onClicked: {
                                const shown = checked
                                checked = Qt.binding(() => card.row.markerVisible !== false)
                                panel.setBandProperty(card.index, "markerVisible", shown)
                            }
                        }
                        MarkerRemoveButton {
                            objectName: "bandRemoveButton"
                            densityMode: panel.densityMode
                            Accessible.description: "Удалить полосовой маркер"
                            onClicked: {
                                if (panel.isObject(panel.analysisController))
                                    panel.analysisController.removeBand(card.index)
                            }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.scaled(6)

                        Repeater {
                            model: 3

                            ColumnLayout {
                                id: column

                                required property int index
                                readonly property bool edge: index < 2
                                readonly property bool leftEdge: index === 0

                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.minimumWidth: 0
                                spacing: Theme.scaled(2)

                                Text {
                                    objectName: "bandCaption"
                                    Layout.fillWidth: true
                                    text: column.index === 0 ? "X начало" : column.index === 1 ? "X конец"
                                        : panel.showPeriodFrequency ? "X" : panel.valueTypeLabel(card.valueType)
                                    textFormat: Text.PlainText
                                    renderType: Text.NativeRendering
                                    elide: Text.ElideRight
                                    color: panel.applicationStyle.controlTextColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: panel.applicationStyle.fontSizeBody
                                    font.weight: Font.DemiBold
                                }
                                MarkerFrequencyField {
                                    id: edgeField

                                    readonly property bool crossing: numericAcceptableInput
                                                                     && (column.leftEdge
                                                                         ? numberValue >= card.rightFrequency
                                                                         : numberValue <= card.leftFrequency)

                                    objectName: column.leftEdge ? "leftFrequencyField" : "rightFrequencyField"
                                    visible: column.edge
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: Theme.scaled(30)
                                    densityMode: panel.densityMode
                                    leftPadding: Theme.scaled(6)
                                    rightPadding: Theme.scaled(6)
                                    horizontalAlignment: TextInput.AlignHCenter
                                    color: panel.applicationStyle.textColor
                                    font.pixelSize: panel.applicationStyle.fontSizeBody
                                    selectionColor: panel.applicationStyle.selectedColor
                                    selectedTextColor: panel.applicationStyle.textColor
                                    numericMinimum: 0
                                    selectByMouse: true
                                    sourceValue: column.leftEdge ? card.leftFrequency : card.rightFrequency
                                    sourceOwner: panel.analysisController
                                    sourceKey: card.row.markerUuid === undefined ? "" : String(card.row.markerUuid)
                                    invalidInput: crossing
                                    background: Rectangle {
                                        radius: Theme.scaled(5)
                                        color: panel.applicationStyle.panelColor
                                        border.width: edgeField.activeFocus ? Theme.scaled(2) : Theme.scaled(1)
                                        border.color: !edgeField.numericAcceptableInput || edgeField.crossing
                                                      ? Theme.errorColor
                                                      : edgeField.activeFocus ? panel.applicationStyle.accentColor
                                                                              : panel.applicationStyle.controlBorderColor
                                    }
                                    onValueEdited: value => {
                                        const controller = panel.analysisController
                                        if (!panel.isObject(controller))
                                            return
                                        if (column.leftEdge && value < card.rightFrequency)
                                            controller.updateBand(card.index, value, card.rightFrequency)
                                        else if (!column.leftEdge && value > card.leftFrequency)
                                            controller.updateBand(card.index, card.leftFrequency, value)
                                    }
                                }
                                TextField {
                                    objectName: "bandValueField"
                                    visible: !column.edge
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: Theme.scaled(30)
                                    readOnly: true
                                    activeFocusOnTab: false
                                    activeFocusOnPress: false
                                    selectByMouse: true
                                    horizontalAlignment: TextInput.AlignHCenter
                                    verticalAlignment: TextInput.AlignVCenter
                                    color: panel.applicationStyle.textColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: panel.applicationStyle.fontSizeCaption
                                    text: card.valueText
                                    background: Rectangle {
                                        radius: Theme.scaled(5)
                                        color: panel.applicationStyle.panelAlternativeColor
                                        border.width: Theme.scaled(1)
                                        border.color: panel.applicationStyle.controlBorderColor
                                    }
                                }
                            }
                        }
                    }

                    AppComboBox {
                        objectName: "bandValueTypeSelector"
                        visible: !panel.showPeriodFrequency
                        Layout.fillWidth: true
                        Layout.preferredHeight: Theme.scaled(32)
                        densityMode: panel.densityMode
                        model: ["СКЗ", "Пик", "Плотность мощности"]
                        currentIndex: panel.valueTypeIndex(card.valueType)
                        onActivated: position => panel.setBandProperty(card.index, "valueType",
                                                                       panel.valueTypes[position])
                    }

                    MarkerSeriesValues {
                        objectName: "bandSeriesValues"
                        visible: !panel.showPeriodFrequency && card.seriesValues.length > 1
                        Layout.fillWidth: true
                        Layout.preferredHeight: card.seriesValuesHeight
                        densityMode: panel.densityMode
                        values: visible ? card.seriesValues : []
                        headerText: panel.valueTypeLabel(card.valueType) + " по графикам"
                        valueFormatter: panel.formatValue
                    }

                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
