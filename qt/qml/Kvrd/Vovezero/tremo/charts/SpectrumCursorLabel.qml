import QtQuick

// The text line of a chart's cursor, or the point RMS against its
// threshold while the cursor is hidden.
// The children read the chart through the root's `chart`.
// qmllint disable unqualified
Rectangle {
    id: cursorTextLabel

    // The chart (SpectrumChart).
    required property var chart

    readonly property bool pointRmsMode: !chart.cursorVisible && chart.showExceedanceIndicators
                                         && chart.primarySpectrumVisible && isFinite(chart.pointRmsValue)
                                         && isFinite(chart.spectrumExceedanceThreshold)
    readonly property bool exceeded: pointRmsMode && chart.pointRmsValue > chart.spectrumExceedanceThreshold

    objectName: "cursorTextLabel"
    z: 150
    anchors.right: parent.right
    anchors.rightMargin: chart.plotRight + 6
    y: chart.plotTop + 6
    width: cursorLabelText.implicitWidth + 8
    height: cursorLabelText.implicitHeight + 8
    radius: chart.applicationStyle.controlRadius
    visible: !chart.cascadeVisible && ((chart.cursorVisible && chart.cursorSeriesReadings.length === 0)
                                       || pointRmsMode)
    color: !pointRmsMode ? chart.applicationStyle.selectionSurfaceColor
        : !exceeded ? chart.applicationStyle.controlColor
        : chart.pointStatePriority >= 2 ? chart.applicationStyle.errorSurfaceColor
        : chart.applicationStyle.warningSurfaceColor

    Text {
        id: cursorLabelText

        objectName: "cursorLabelText"
        x: 4
        y: 4
        renderType: Text.NativeRendering
        textFormat: Text.PlainText
        // The cursor's line is laid out only while shown: the readings
        // overlay stands in its place beside them.
        text: !cursorTextLabel.pointRmsMode ? (cursorTextLabel.visible ? chart.cursorText : "")
            : "СКЗ " + chart.pointRmsValue.toFixed(3) + (cursorTextLabel.exceeded ? " > " : " ≤ ")
              + chart.formatAxis(chart.spectrumExceedanceThreshold)
        font.bold: cursorTextLabel.pointRmsMode
        color: !cursorTextLabel.pointRmsMode ? chart.applicationStyle.textColor
            : cursorTextLabel.exceeded ? chart.spectrumExceedanceColor : chart.applicationStyle.mutedTextColor
    }
}
