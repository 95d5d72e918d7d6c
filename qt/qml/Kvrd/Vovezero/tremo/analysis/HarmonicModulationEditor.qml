import QtQuick
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "../utils/MarkerFormat.js" as MarkerFormat

// The editor of one modulation of a harmonic marker: a header row with the
// modulation's name, offset and sideband count and its colour, line width,
// visibility and remove controls, and below it, while expanded, a table of
// every visible spectrum's value at every sideband line. It owns no marker
// data: each edit is a request to the analysis controller, and the host passes
// the changed record back through `modulationData`.
Rectangle {
    id: editor

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property var analysisController: null
    property int harmonicIndex: -1
    property int modulationIndex: -1
    property var modulationData: ({})
    property real baseFrequency: 0
    property string harmonicName: "H"
    property bool expanded: true
    property bool valuesVisible: true
    property real nameColumnWidth: Theme.scaled(128)
    property real xColumnWidth: Theme.scaled(96)
    property real yColumnWidth: Theme.scaled(88)
    property real countColumnWidth: Theme.scaled(76)
    readonly property real tableSpacing: Theme.scaled(4)
    readonly property real actionsColumnWidth: 4 * Theme.scaled(30) + 3 * tableSpacing

    readonly property var record: modulationData !== undefined && modulationData !== null
                                  && typeof modulationData === "object" ? modulationData : ({})
    readonly property bool hasRecord: Object.keys(record).length > 0
    readonly property int harmonicOrder: {
        let order = Number(record.harmonicOrder)
        if (!isFinite(order) || order === 0)
            order = 1
        return Math.max(1, Math.round(order))
    }
    readonly property int recordCount: {
        const count = Number(record.count)
        return record.count === undefined || record.count === null || !isFinite(count) ? 1 : Math.max(1, count)
    }
    readonly property int sidebandCount: {
        const count = Math.round(Number(record.count))
        return record.count === undefined || record.count === null || !isFinite(count) ? 1 : Math.max(1, count)
    }
    readonly property int valueRowCount: 2 * sidebandCount
    readonly property int visibleSeriesCount: {
        const controller = analysisController
        if (!controller || typeof controller.visibleSpectrumSeries !== "function")
            return 1
        const series = controller.visibleSpectrumSeries()
        const length = series ? Number(series.length) : 0
        return Math.max(1, isFinite(length) ? length : 0)
    }
    readonly property real offsetValue: record.frequency === undefined || record.frequency === null
                                        ? 10 : Number(record.frequency)
    readonly property string defaultName: "М" + (modulationIndex + 1)
    readonly property string displayName: {
        const label = record.label === undefined || record.label === null ? "" : String(record.label).trim()
        return label.length > 0 ? label : defaultName
    }
    readonly property var seriesRows: {
        const controller = analysisController
        // The spectra the readings come from; read here so that the rows
        // follow them whatever the controller reads internally.
        if (controller) {
            void controller.spectrumPoints
            void controller.comparisonSpectra
            void controller.primarySpectrumVisible
            void controller.primarySpectrumColor
            void controller.currentRecordKey
        }
        return visible && expanded && valuesVisible ? buildSeriesRows() : []
    }

    signal expansionToggled(bool expanded)

    color: "transparent"
    implicitHeight: content.implicitHeight

    function harmonicCenter(order) {
        const base = Number(baseFrequency)
        const n = Number(order)
        if (!analysisController)
            return base * n
        const peak = Number(analysisController.harmonicPeakFrequency(base, n))
        return isFinite(peak) ? peak : base * n
    }

    function lineStep(rowIndex) {
        const k = rowIndex % valueRowCount
        return Math.floor(k / 2) + 1
    }

    function lineSign(rowIndex) {
        return (rowIndex % valueRowCount) % 2 === 0 ? 1 : -1
    }

    function lineFrequency(centre, rowIndex) {
        return centre + lineSign(rowIndex) * lineStep(rowIndex) * Math.abs(offsetValue)
    }

    function sidebandFrequency(rowIndex) {
        return lineFrequency(harmonicCenter(harmonicOrder), rowIndex)
    }

    function sidebandName(rowIndex) {
        const step = lineStep(rowIndex)
        return harmonicName + (harmonicOrder > 1 ? " ×" + harmonicOrder : "") + (lineSign(rowIndex) > 0 ? "+" : "-")
               + displayName + (step > 1 ? "×" + step : "")
    }

    function seriesValuesAt(frequency) {
        if (!analysisController || !isFinite(Number(frequency)))
            return []
        const readings = analysisController.spectrumSeriesMetrics(Number(frequency))
        return readings !== undefined && readings !== null && readings.length !== undefined ? readings : []
    }

    function buildSeriesRows() {
        // The centre is asked once for all lines.
        const centre = harmonicCenter(harmonicOrder)
        const frequencies = []
        for (let i = 0; i < valueRowCount; ++i)
            frequencies.push(lineFrequency(centre, i))
        const controller = analysisController
        let batch = []
        if (controller && typeof controller.spectrumSeriesMetricsForFrequencies === "function") {
            const answer = controller.spectrumSeriesMetricsForFrequencies(frequencies)
            if (answer !== undefined && answer !== null && answer.length !== undefined)
                batch = answer
        }
        const rows = []
        for (let j = 0; j < frequencies.length; ++j) {
            const readings = batch.length > j && batch[j] !== undefined && batch[j] !== null
                             && batch[j].length !== undefined ? batch[j] : seriesValuesAt(frequencies[j])
            const lineName = sidebandName(j)
            for (let r = 0; r < readings.length; ++r) {
                const reading = readings[r] !== undefined && readings[r] !== null ? readings[r] : ({})
                const label = reading.label === undefined || reading.label === null ? "" : String(reading.label)
                rows.push({
                    lineName: lineName,
                    seriesLabel: label.length > 0 ? label : "График",
                    color: reading.color,
                    x: frequencies[j],
                    y: reading.y
                })
            }
        }
        return rows
    }

    function amplitudeAt(frequency) {
        const f = Number(frequency)
        if (!analysisController || !isFinite(f))
            return NaN
        const range = analysisController.visibleSpectrumRange()
        if (range && (f < Number(range.minimum) || f > Number(range.maximum)))
            return NaN
        const metrics = analysisController.spectrumCursorMetrics(f)
        return metrics ? Number(metrics.amplitude) : NaN
    }

    function formatValue(value) {
        return MarkerFormat.reading(value) // qmllint disable type
    }

    function formatFrequency(value) {
        const number = Number(value)
        return isFinite(number) ? number.toFixed(3) : "-"
    }

    // Every edit goes to the controller; its answer is not read, the host
    // passes the record back.
    function updateModulation(propertyName, value) {
        if (!analysisController)
            return
        analysisController.updateHarmonicModulation(harmonicIndex, modulationIndex, propertyName, value)
    }

    function commitLabel() {
        const typed = String(labelField.text).trim()
        updateModulation("label", typed === defaultName ? "" : typed)
        labelField.text = Qt.binding(() => editor.displayName)
    }

    ColumnLayout {
        id: content

        width: editor.width
        spacing: editor.tableSpacing

        RowLayout {
            objectName: "modulationMarkerRow"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: editor.tableSpacing

            RowLayout {
                objectName: "modulationNameColumn"
                Layout.minimumWidth: editor.nameColumnWidth
                Layout.preferredWidth: editor.nameColumnWidth
                Layout.maximumWidth: editor.nameColumnWidth
                spacing: Theme.scaled(4)

                AppTreeToggleButton {
                    objectName: "modulationToggle"
                    readonly property int side: editor.applicationStyle.smallToolButtonSize

                    densityMode: editor.densityMode
                    expanded: editor.expanded
                    Layout.minimumWidth: side
                    Layout.preferredWidth: side
                    Layout.maximumWidth: side
                    Layout.preferredHeight: side
                    Accessible.name: (editor.expanded ? "Свернуть: " : "Развернуть: ") + labelField.text
                    onClicked: editor.expansionToggled(!editor.expanded)
                }

                AppTextField {
                    id: labelField

                    objectName: "modulationLabelField"
                    text: editor.displayName
                    placeholderText: "Название модуляции"
                    maximumLength: 40
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: 30
                    leftPadding: 7
                    rightPadding: 7
                    verticalAlignment: TextInput.AlignVCenter
                    font.pixelSize: labelField.applicationStyle.fontSizeBody
                    font.weight: Font.DemiBold
                    color: labelField.applicationStyle.textColor
                    selectionColor: labelField.applicationStyle.selectedColor
                    selectedTextColor: labelField.applicationStyle.textColor
                    selectByMouse: true
                    onEditingFinished: editor.commitLabel()
                }
            }

            RowLayout {
                objectName: "modulationOffsetColumn"
                Layout.minimumWidth: editor.xColumnWidth
                Layout.preferredWidth: editor.xColumnWidth
                Layout.maximumWidth: editor.xColumnWidth
                Layout.preferredHeight: 30
                spacing: 4

                Text {
                    objectName: "offsetSign"
                    text: "±"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Layout.alignment: Qt.AlignVCenter
                    renderType: Text.NativeRendering
                    color: editor.applicationStyle.mutedTextColor
                    font.family: Theme.fontFamily
                    font.pixelSize: editor.applicationStyle.fontSizeBody
                }

                MarkerFrequencyField {
                    id: modulationFrequencyField

                    objectName: "modulationOffsetField"
                    sourceValue: editor.offsetValue
                    sourceOwner: editor.analysisController
                    sourceKey: editor.hasRecord && editor.record.modulationUuid !== undefined
                               && editor.record.modulationUuid !== null ? String(editor.record.modulationUuid) : ""
                    // Number.MIN_VALUE: only positive offsets pass.
                    numericMinimum: 5e-324
                    horizontalAlignment: TextInput.AlignHCenter
                    font.pixelSize: modulationFrequencyField.applicationStyle.fontSizeCaption
                    selectByMouse: true
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: 30
                    Accessible.name: "Отступ от гармоники, Гц"
                    Accessible.description: "Расстояние от гармоники до первой боковой линии; шаг следующих линий, в герцах"
                    onValueEdited: value => editor.updateModulation("frequency", value)

                    HoverHandler {
                        id: offsetHover
                    }

                    AppToolTip {
                        objectName: "offsetToolTip"
                        target: modulationFrequencyField
                        densityMode: editor.densityMode
                        active: offsetHover.hovered
                        delay: 500
                        text: "Отступ от гармоники, Гц. Боковые линии: частота гармоники ± отступ, ± 2 × отступ и далее."
                    }
                }
            }

            AppSpinBox {
                id: countSpinBox

                objectName: "modulationCountSpinBox"
                densityMode: editor.densityMode
                from: 1
                to: 50
                stepSize: 1
                editable: true
                value: editor.recordCount
                leftPadding: 6
                rightPadding: 24
                Layout.minimumWidth: editor.countColumnWidth
                Layout.preferredWidth: editor.countColumnWidth
                Layout.maximumWidth: editor.countColumnWidth
                Layout.preferredHeight: 30
                Accessible.name: "Количество модулирующих"

                function commitCount(requestedValue) {
                    const v = Math.min(to, Math.max(from, Math.round(Number(requestedValue))))
                    if (!isFinite(v))
                        return
                    editor.updateModulation("count", v)
                }

                // The value follows the record at all times: a user change is
                // a request, and the box shows what the host passes back. A
                // commit writes `value` even when nothing changed, so the
                // binding is set again after every commit.
                function followRecord() {
                    value = Qt.binding(() => editor.recordCount)
                }

                onValueModified: {
                    commitCount(value)
                    followRecord()
                }

                // The box's own step buttons stay for its keys; these replace
                // them on screen.
                Component.onCompleted: {
                    for (let i = 0; i < children.length; ++i) {
                        const child = children[i]
                        if (child.objectName === "upIndicator" || child.objectName === "downIndicator")
                            child.visible = false
                    }
                }

                HoverHandler {
                    id: countHover
                }

                AppToolTip {
                    objectName: "countToolTip"
                    target: countSpinBox
                    densityMode: editor.densityMode
                    active: countHover.hovered
                    delay: 500
                    text: "Кол-во модулирующих линий с каждой стороны гармоники"
                }

                contentItem: TextInput {
                    objectName: "countInput"
                    text: countSpinBox.textFromValue(countSpinBox.value, countSpinBox.locale) // qmllint disable type
                    font: countSpinBox.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    renderType: Text.NativeRendering
                    clip: true
                    color: countSpinBox.applicationStyle.textColor
                    selectionColor: countSpinBox.applicationStyle.selectedColor
                    selectedTextColor: countSpinBox.applicationStyle.textColor
                    readOnly: !countSpinBox.editable
                    validator: countSpinBox.validator
                    inputMethodHints: Qt.ImhDigitsOnly
                    selectByMouse: true
                    onEditingFinished: {
                        countSpinBox.commitInput()
                        countSpinBox.followRecord()
                    }
                }

                // qmllint disable deferred-property-id
                up.indicator: Rectangle {
                    objectName: "countIncrease"
                    z: 2
                    x: countSpinBox.width - width
                    y: 0
                    implicitWidth: 22
                    implicitHeight: 15
                    border.width: 1
                    border.color: countSpinBox.applicationStyle.controlBorderColor
                    color: increaseMouseArea.pressed ? countSpinBox.applicationStyle.controlPressedColor
                         : increaseMouseArea.containsMouse ? countSpinBox.applicationStyle.controlHoverColor
                         : countSpinBox.applicationStyle.controlColor

                    Text {
                        anchors.centerIn: parent
                        text: "+"
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        color: countSpinBox.applicationStyle.mutedTextColor
                        font.family: Theme.fontFamily
                        font.pixelSize: countSpinBox.applicationStyle.fontSizeSubtitle
                        font.bold: true
                    }

                    MouseArea {
                        id: increaseMouseArea

                        objectName: "increaseMouseArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: countSpinBox.value < countSpinBox.to
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: countSpinBox.commitCount(countSpinBox.value + 1)
                    }
                }

                down.indicator: Rectangle {
                    objectName: "countDecrease"
                    z: 2
                    x: countSpinBox.width - width
                    y: countSpinBox.height - height
                    implicitWidth: 22
                    implicitHeight: 15
                    border.width: 1
                    border.color: countSpinBox.applicationStyle.controlBorderColor
                    color: decreaseMouseArea.pressed ? countSpinBox.applicationStyle.controlPressedColor
                         : decreaseMouseArea.containsMouse ? countSpinBox.applicationStyle.controlHoverColor
                         : countSpinBox.applicationStyle.controlColor

                    Text {
                        anchors.centerIn: parent
                        text: "-"
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        color: countSpinBox.applicationStyle.mutedTextColor
                        font.family: Theme.fontFamily
                        font.pixelSize: countSpinBox.applicationStyle.fontSizeSubtitle
                        font.bold: true
                    }

                    MouseArea {
                        id: decreaseMouseArea

                        objectName: "decreaseMouseArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: countSpinBox.value > countSpinBox.from
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: countSpinBox.commitCount(countSpinBox.value - 1)
                    }
                }

                // qmllint enable deferred-property-id

                background: Rectangle {
                    objectName: "countBackground"
                    radius: 5
                    color: countSpinBox.enabled ? countSpinBox.applicationStyle.panelColor
                                                : countSpinBox.applicationStyle.controlColor
                    border.width: countSpinBox.activeFocus ? 2 : 1
                    border.color: countSpinBox.activeFocus ? countSpinBox.applicationStyle.accentColor
                                                           : countSpinBox.applicationStyle.controlBorderColor
                }
            }

            RowLayout {
                objectName: "modulationActionsColumn"
                Layout.minimumWidth: editor.actionsColumnWidth
                Layout.preferredWidth: editor.actionsColumnWidth
                Layout.maximumWidth: editor.actionsColumnWidth
                spacing: editor.tableSpacing

                AnalysisMarkerColorSelector {
                    objectName: "modulationColorSelector"
                    densityMode: editor.densityMode
                    selectedColor: editor.record.colorValue !== undefined && editor.record.colorValue !== null
                                   && String(editor.record.colorValue) !== ""
                                   ? editor.record.colorValue : Theme.defaultHarmonicColor
                    // The controller stores the value as text; a colour value
                    // would reach the model as an object.
                    onColorSelected: value => editor.updateModulation("colorValue", String(value))
                }

                MarkerBoldButton {
                    objectName: "modulationBoldButton"
                    densityMode: editor.densityMode
                    boldMarker: editor.hasRecord && Number(editor.record.lineWidth) >= 2
                    onUserToggled: bold => editor.updateModulation("lineWidth", bold ? 3 : 1)
                }

                MarkerVisibilityCheckBox {
                    id: visibilityBox

                    objectName: "modulationVisibilityBox"
                    densityMode: editor.densityMode
                    checked: editor.hasRecord && editor.record.markerVisible !== false
                    Accessible.description: "Показывать модулирующие линии"
                    onClicked: {
                        editor.updateModulation("markerVisible", checked)
                        checked = Qt.binding(() => editor.hasRecord && editor.record.markerVisible !== false)
                    }
                }

                MarkerRemoveButton {
                    objectName: "modulationRemoveButton"
                    densityMode: editor.densityMode
                    Accessible.description: "Удалить модуляцию"
                    onClicked: {
                        if (editor.analysisController)
                            editor.analysisController.removeHarmonicModulation(editor.harmonicIndex,
                                                                               editor.modulationIndex)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "modulationValuesBlock"
            visible: editor.expanded && editor.valuesVisible
            Layout.fillWidth: true
            Layout.leftMargin: Theme.scaled(16)
            spacing: Theme.scaled(4)

            MarkerValuesTable {
                objectName: "modulationSeriesValues"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                densityMode: editor.densityMode
                nameColumnWidth: editor.nameColumnWidth - Theme.scaled(16)
                xColumnWidth: editor.xColumnWidth
                yColumnWidth: editor.yColumnWidth
                maximumVisibleRows: editor.visibleSeriesCount > 1 ? 12 : 6
                values: editor.seriesRows
                valueFormatter: editor.formatValue
                frequencyFormatter: editor.formatFrequency
            }
        }
    }
}
