import QtQuick
import "../style"

// The toolbar of a spectrum chart: the amplitude and frequency scale pickers,
// the comparison mode while there is something to compare, and the cascade
// display's own controls.
// The children read the chart through the root's `chart`.
// qmllint disable unqualified
Item {
    id: comparisonToolbar

    // The chart (SpectrumChart).
    required property var chart
    readonly property alias amplitudeScalePicker: amplitudeScalePicker
    readonly property alias frequencyScalePicker: frequencyScalePicker
    readonly property alias comparisonModePicker: comparisonModePicker
    readonly property alias cascadeToolbar: cascadeToolbar

    readonly property real controlHeight: Theme.metric("smallControlHeight", "compact")

    objectName: "spectrumComparisonToolbar"
    x: 8
    y: chart.headerBottom
    z: 1001
    width: Math.max(0, chart.width - 16 - (chart.legendShown() ? chart.spectrumLegend.width + 8 : 0))
    height: toolbarRow.implicitHeight
    visible: chart.displayScaleControlsVisible

    Flow {
        id: toolbarRow

        width: parent.width
        spacing: Theme.scaled(12)

        AppComboBox {
            id: amplitudeScalePicker

            objectName: "spectrumAmplitudeScale"
            Accessible.name: "Единицы оси Y"
            densityMode: "compact"
            font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
            width: Math.min(implicitWidth, toolbarRow.width)
            height: comparisonToolbar.controlHeight
            model: chart.phaseSpectrum ? ["Y: фаза"] : ["Y: линейные", "Y: дБ"]
            currentIndex: !chart.phaseSpectrum && chart.effectiveAmplitudeScale === "decibel" ? 1 : 0
            enabled: !chart.phaseSpectrum
            onActivated: index => {
                chart.setAmplitudeScale(index === 1 ? "decibel" : "linear")
                currentIndex = Qt.binding(() => !chart.phaseSpectrum
                                                && chart.effectiveAmplitudeScale === "decibel" ? 1 : 0)
            }
        }
        AppComboBox {
            id: frequencyScalePicker

            objectName: "spectrumFrequencyScale"
            Accessible.name: "Масштаб оси X"
            densityMode: "compact"
            font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
            width: Math.min(implicitWidth, toolbarRow.width)
            height: comparisonToolbar.controlHeight
            model: ["X: линейная", "X: логарифмическая"]
            currentIndex: chart.logarithmicXAxis ? 1 : 0
            enabled: currentIndex === 1 || isFinite(chart.firstPositiveFrequency())
            onActivated: index => {
                chart.setFrequencyScale(index === 1 ? "logarithmic" : "linear")
                currentIndex = Qt.binding(() => chart.logarithmicXAxis ? 1 : 0)
            }
        }
        AppComboBox {
            id: comparisonModePicker

            objectName: "spectrumComparisonMode"
            Accessible.name: "Режим сравнения спектров"
            densityMode: "compact"
            font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
            width: Math.min(implicitWidth, toolbarRow.width)
            height: comparisonToolbar.controlHeight
            visible: chart.comparisonModeAvailable
            model: ["Наложение", "Изометрия", "Мультиось"]
            currentIndex: chart.comparisonMode === "isometry" ? 1 : chart.comparisonMode === "multiAxis" ? 2 : 0
            onActivated: index => {
                chart.comparisonMode = index === 1 ? "isometry" : index === 2 ? "multiAxis" : "overlay"
                currentIndex = Qt.binding(() => chart.comparisonMode === "isometry" ? 1
                                                : chart.comparisonMode === "multiAxis" ? 2 : 0)
            }
        }
        Loader {
            id: cascadeToolbar

            readonly property real remainingWidth: toolbarRow.width - amplitudeScalePicker.width
                - frequencyScalePicker.width - (comparisonModePicker.visible ? comparisonModePicker.width : 0)
                - toolbarRow.spacing * (comparisonModePicker.visible ? 3 : 2)

            objectName: "cascadeToolbar"
            sourceComponent: chart.cascadeLoader.item && chart.cascadeLoader.item.toolbar // qmllint disable type
                             ? chart.cascadeLoader.item.toolbar : null // qmllint disable type
            visible: item !== null
            width: remainingWidth >= Theme.scaled(300) ? remainingWidth : toolbarRow.width
            height: item ? item.implicitHeight : 0 // qmllint disable type
        }
    }
}
