import QtQuick
import "../style"

// The close button of a chart's title bar.
PanelCloseButton {
    id: closeButton

    // The chart (SpectrumChart).
    required property var chart

    objectName: "chartCloseButton"
    x: Math.max(5, chart.width - width - chart.buttonRightInset())
    y: chart.buttonY(closeButton)
    z: 1001
    visible: chart.titleBarVisible && chart.closeButtonVisible
    densityMode: chart.densityMode
    onClicked: chart.closeRequested()
}
