import QtQuick
import Kvrd.Vovezero

// Stand-in of the spectrum chart that hosts a comparison display: the members
// such a display reads and writes, plain formatting, and a wheel spy that
// counts the wheel events reaching the chart underneath the display.
Item {
    id: chart

    // The members that only tests use.
    readonly property var fakeOnly: ["wheelCount", "wheelSpy"]

    property var analysisController: null
    property bool primarySpectrumVisible: true
    property var chartPoints: []
    property color lineColor: Theme.chartPrimaryColor
    property var comparisonSpectra: []
    property bool logarithmicXAxis: false
    property real wheelZoomFactor: 0.8
    property var cascadeViewport: null
    property real cascadeDepthFactor: 1
    property bool cascadeDimOthers: false
    property bool cascadeCursorEnabled: false
    property string selectionMode: "zoom"
    property string densityMode: Theme.densityMode
    property color textColor: Theme.chartTextColor
    readonly property var applicationStyle: Theme.forDensity(Theme.densityMode)
    property string xAxisTitle: "Частота, Гц"
    property string displayYAxisTitle: "Амплитуда"
    property int wheelCount: 0

    function formatFrequency(value) {
        return Number(value).toFixed(1)
    }

    function formatAxis(value) {
        return Number(value).toFixed(2)
    }

    WheelHandler {
        id: wheelSpy

        onWheel: ++chart.wheelCount
    }
}
