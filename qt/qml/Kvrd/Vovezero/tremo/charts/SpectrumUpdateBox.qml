import QtQuick
import "../style"

// Newer data loading, or failed, over a chart's plot that stays shown,
// with a retry button after a failure.
// The children read the chart through the root's `chart`.
// qmllint disable unqualified
Rectangle {
    id: updateBox

    // The chart (SpectrumChart).
    required property var chart
    readonly property alias text: updateBoxText
    readonly property alias retryButton: updateBoxRetryButton

    readonly property int spacing: chart.applicationStyle.controlSpacing

    objectName: "chartUpdateBox"
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: spacing
    z: 1001
    width: Math.max(0, Math.min(chart.width - 2 * spacing, chart.previewLoading ? 260 : 520))
    height: updateRow.implicitHeight + 2 * spacing
    visible: chart.previewPanelState === "hidden" && chart.previewStateEnabled && chart.pointCount > 1
             && (chart.previewLoading || chart.previewError.length > 0)
    color: Theme.panelColor
    border.color: Theme.borderColor
    radius: chart.applicationStyle.controlRadius

    Row {
        id: updateRow

        anchors.fill: parent
        anchors.margins: updateBox.spacing
        spacing: updateBox.spacing

        ChartLoadingIndicator {
            width: 36
            height: 26
            kind: chart.previewKind
            visible: chart.previewLoading
        }
        AppLabel {
            id: updateBoxText

            objectName: "chartUpdateBoxText"
            width: Math.max(0, updateRow.width - (chart.previewLoading ? 36 + updateRow.spacing : 0)
                            - (updateBoxRetryButton.visible ? updateBoxRetryButton.width + updateRow.spacing
                                                            : 0))
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.WordWrap
            font.family: Theme.fontFamily
            font.pixelSize: chart.applicationStyle.fontSizeBody
            text: chart.previewLoading ? "Обновление графика…"
                                       : chart.previewError + " Показаны ранее загруженные данные."
            color: chart.previewLoading ? Theme.secondaryTextColor : Theme.errorColor
        }
        AppButton {
            id: updateBoxRetryButton

            objectName: "chartUpdateBoxRetryButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: !chart.previewLoading
            densityMode: chart.densityMode
            text: "Повторить"
            onClicked: chart.retryRequested()
        }
    }
}
