import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// One measurement row of the oscilloscope's settings popup: the channel and
// "−" above, the metric and the controller's value below, then a thin line.
ColumnLayout {
    id: measurementRow

    required property var scope
    required property var row
    required property int channelIndex

    objectName: "measurementRow"
    Layout.fillWidth: true
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        AppComboBox {
            objectName: "measurementChannelCombo"
            Layout.fillWidth: true
            model: measurementRow.scope.channelChoices
            textRole: "text"
            currentIndex: measurementRow.channelIndex
            onActivated: index => measurementRow.scope.updateMeasurement(
                             measurementRow.row.id, "port", measurementRow.scope.channelChoices[index].port)
        }
        AppButton {
            objectName: "removeMeasurementButton"
            text: "−"
            onClicked: measurementRow.scope.removeMeasurement(measurementRow.row.id)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        AppComboBox {
            objectName: "metricCombo"
            Layout.preferredWidth: Math.max(Theme.scaled(135), implicitWidth)
            model: measurementRow.scope.metricTypes
            textRole: "name"
            currentIndex: measurementRow.scope.metricTypes.findIndex(type => type.key === measurementRow.row.metric)
            onActivated: index => measurementRow.scope.updateMeasurement(
                             measurementRow.row.id, "metric", measurementRow.scope.metricTypes[index].key)
        }
        AppLabel {
            objectName: "measurementValue"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: measurementRow.scope.measurementValue(measurementRow.row)
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.subtleBorderColor
    }
}
