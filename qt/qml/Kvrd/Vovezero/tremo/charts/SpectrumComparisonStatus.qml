import QtQuick

// The comparison spectra above their thresholds, one line each, over the
// top right corner of a chart's plot while the cursor is hidden.
// qmllint disable unqualified
Column {
    id: comparisonStatusColumn

    // The chart (SpectrumChart).
    required property var chart

    readonly property var statuses: chart.comparisonExceedanceStatuses()

    objectName: "comparisonStatusColumn"
    z: 121
    anchors.right: parent.right
    anchors.rightMargin: chart.plotRight + 6
    y: chart.plotTop + (chart.cursorTextLabel.pointRmsMode ? 36 : 6)
    spacing: 3
    visible: !chart.cascadeVisible && chart.showExceedanceIndicators && !chart.cursorVisible
             && statuses.length > 0

    Repeater {
        model: comparisonStatusColumn.statuses

        delegate: Rectangle {
            id: statusBox

            required property var modelData

            objectName: "comparisonStatus"
            anchors.right: parent ? parent.right : undefined
            width: statusText.width + 10
            height: statusText.implicitHeight + 4
            radius: chart.applicationStyle.controlRadius
            color: statusBox.modelData.statePriority >= 2 ? chart.applicationStyle.errorSurfaceColor
                                                          : chart.applicationStyle.warningSurfaceColor

            Text {
                id: statusText

                objectName: "comparisonStatusText"
                x: 5
                y: 2
                width: Math.min(implicitWidth, 0.55 * chart.plotWidth)
                renderType: Text.NativeRendering
                textFormat: Text.PlainText
                text: statusBox.modelData.label + " · СКЗ "
                      + (isFinite(statusBox.modelData.rmsValue) ? statusBox.modelData.rmsValue.toFixed(3) : "-")
                      + " > " + chart.formatAxis(statusBox.modelData.threshold)
                color: statusBox.modelData.color
                font.bold: true
                font.pixelSize: chart.applicationStyle.fontSizeTiny
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideLeft
            }
        }
    }
}
