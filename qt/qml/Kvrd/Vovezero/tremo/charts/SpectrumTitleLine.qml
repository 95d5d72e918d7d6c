import QtQuick
import "../style"

// The title line of a chart without a panel title bar.
AppLabel {
    id: titleLine

    // The chart (SpectrumChart).
    required property var chart

    objectName: "chartTitleLine"
    x: 10
    y: 4
    height: 24
    width: Math.max(0, chart.width - 10 - (chart.legendShown() ? chart.spectrumLegend.width + 12 : 10)
                    - (chart.helpButtonVisible ? chart.helpButton.width + 8 : 0)
                    - (chart.closeButtonVisible ? chart.closeButton.width + 4 : 0))
    visible: chart.titleBarVisible && !chart.lockButtonVisible && chart.title.length > 0
    text: chart.title
    color: chart.headingColor
    font.pixelSize: chart.applicationStyle.fontSizeTitle
    font.bold: true
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    renderType: Text.NativeRendering
}
