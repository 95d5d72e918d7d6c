import QtQuick

// A label of the cascade display: plain text in the chart style's caption
// font and the chart's text colour, sized to whole pixels.
Text {
    property var chart: null

    textFormat: Text.PlainText
    renderType: Text.NativeRendering
    font.family: chart ? chart.applicationStyle.fontFamily : ""
    font.pixelSize: chart ? chart.applicationStyle.fontSizeCaption : 11
    color: chart ? chart.textColor : "black"
    width: Math.ceil(implicitWidth)
    height: Math.ceil(implicitHeight)
}
