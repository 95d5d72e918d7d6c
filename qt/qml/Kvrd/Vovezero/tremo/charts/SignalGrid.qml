import QtQuick
import "../style"

// The grid a chart shows, for spectra and time signals alike: minor and major
// lines as thin rectangles, tick labels and both axis titles, laid out in the
// chart's own coordinates. Every list and label is a binding over the chart's
// window, plot rectangle and axis mode, so zoom and pan only move items. The
// widest Y label sets axisLeftMargin, which widens the chart's left margin.
Item {
    id: grid

    objectName: "spectrumAxisGrid"

    // The chart (SpectrumChart): its window, plot rectangle, axis mode,
    // colours, titles and mapX.
    required property var spectrum

    readonly property var applicationStyle: Theme.forDensity(spectrum.densityMode)
    readonly property SpectrumGrid formatter: SpectrumGrid {
        densityMode: grid.spectrum.densityMode
    }
    readonly property FontMetrics tickFont: FontMetrics {
        font.family: grid.applicationStyle.fontFamily
        font.pixelSize: grid.applicationStyle.fontSizeCaption
    }

    readonly property real minimumX: spectrum.minimumX
    readonly property real maximumX: spectrum.maximumX
    readonly property real minimumY: spectrum.minimumY
    readonly property real maximumY: spectrum.maximumY
    readonly property real tickDivisor: spectrum.frequencyTickDivisor
    readonly property bool liveAxis: spectrum.liveFrequencyAxis

    readonly property bool useDecadeTicks: spectrum.logarithmicXAxis && maximumX / minimumX >= 10
    readonly property real frequencyLabelSpacing: Math.max(
        Theme.scaled(72),
        tickFont.advanceWidth(decimalTick(maximumX / tickDivisor, (maximumX - minimumX) / (8 * tickDivisor)))
        + Theme.scaled(16))
    readonly property real stepX: formatter.gridStep(minimumX, maximumX, liveAxis
        ? Math.max(1, Math.min(8, Math.floor(spectrum.plotWidth / frequencyLabelSpacing)))
        : Math.max(4, Math.min(8, Math.floor(spectrum.plotWidth / 170))))
    readonly property real stepY: formatter.gridStep(minimumY, maximumY,
                                                     Math.max(3, Math.min(7, Math.floor(spectrum.plotHeight / 70))))
    readonly property var majorX: useDecadeTicks ? logarithmicTicks(minimumX, maximumX, true)
                                                 : ticks(minimumX, maximumX, stepX, 32)
    readonly property var minorX: useDecadeTicks ? logarithmicTicks(minimumX, maximumX, false)
                                                 : ticks(minimumX, maximumX, stepX / 5, 180)
    readonly property var majorY: ticks(minimumY, maximumY, stepY, 32)
    readonly property var minorY: ticks(minimumY, maximumY, stepY / 5, 180)
    readonly property var xLabels: majorX.map(value => xLabel(value))
    readonly property var yLabels: majorY.map(value => liveAxis ? decimalTick(value, stepY)
                                                                : formatter.formatAxis(value, stepY))
    readonly property real axisLeftMargin: Math.ceil(widestLabel(yLabels) + 12 + tickFont.height / 2
                                                     + Theme.scaled(10))
    readonly property real minorLineWidth: Math.max(1, applicationStyle.chartGridMinorWidth)

    // Multiples of the step within the range, at most `limit`; a tick within
    // step × 1e-9 of zero is exactly 0.
    function ticks(minimum, maximum, step, limit) {
        const lo = Number(minimum), hi = Number(maximum), s = Number(step)
        const result = []
        if (!isFinite(lo) || !isFinite(hi) || !isFinite(s) || hi <= lo || s <= 0)
            return result
        const first = Math.ceil((lo - s * 1e-9) / s) * s
        for (let i = 0; i < limit; ++i) {
            const v = first + i * s
            if (v > hi + s * 1e-9)
                break
            result.push(Math.abs(v) < s * 1e-9 ? 0 : v)
        }
        return result
    }

    // Decade ticks: majors 1, 2, 5 (one per decade over more than two decades),
    // minors the other multipliers; the two lists never share a value.
    function logarithmicTicks(minimum, maximum, major) {
        const lo = Number(minimum), hi = Number(maximum)
        const result = []
        if (!(lo > 0) || !isFinite(hi) || !(hi > lo))
            return result
        const d0 = Math.floor(Math.log10(lo))
        const d1 = Math.ceil(Math.log10(hi))
        const narrow = d1 - d0 <= 2
        const multipliers = major ? (narrow ? [1, 2, 5] : [1])
                                  : (narrow ? [3, 4, 6, 7, 8, 9] : [2, 3, 4, 5, 6, 7, 8, 9])
        for (let d = d0; d <= d1; ++d) {
            for (let m = 0; m < multipliers.length; ++m) {
                const v = Math.pow(10, d) * multipliers[m]
                if (v >= lo && v <= hi)
                    result.push(v)
            }
        }
        return result
    }

    function decimalTick(value, step) {
        return formatter.formatAxis(value, step).replace(".", ",")
    }

    function xLabel(value) {
        if (liveAxis)
            return decimalTick(value / tickDivisor, stepX / tickDivisor)
        if (spectrum.previewKind === "signal")
            return formatter.formatAxis(value, stepX)
        return formatter.formatFrequency(value, useDecadeTicks ? NaN : stepX)
    }

    function widestLabel(labels) {
        let widest = 0
        for (let i = 0; i < labels.length; ++i)
            widest = Math.max(widest, tickFont.advanceWidth(labels[i]))
        return widest
    }

    function xPosition(value) {
        return spectrum.mapX(value, spectrum.plotLeft, spectrum.plotWidth)
    }

    function yPosition(value) {
        return spectrum.plotTop + spectrum.plotHeight
               - (value - minimumY) / Math.max(1e-9, maximumY - minimumY) * spectrum.plotHeight
    }

    // The delegates read the grid by its id.
    // qmllint disable unqualified
    Repeater {
        model: grid.minorX.length

        Rectangle {
            required property int index
            readonly property real position: Math.round(grid.xPosition(grid.minorX[index]))
            visible: isFinite(position)
            x: position - width / 2
            y: grid.spectrum.plotTop
            width: grid.minorLineWidth
            height: grid.spectrum.plotHeight
            color: grid.spectrum.minorGridColor
        }
    }

    Repeater {
        model: grid.minorY.length

        Rectangle {
            required property int index
            x: grid.spectrum.plotLeft
            y: Math.round(grid.yPosition(grid.minorY[index])) - height / 2
            width: grid.spectrum.plotWidth
            height: grid.minorLineWidth
            color: grid.spectrum.minorGridColor
        }
    }

    Repeater {
        model: grid.majorX.length

        Item {
            id: majorXLine
            required property int index
            readonly property real position: Math.round(grid.xPosition(grid.majorX[index]))
            visible: isFinite(position)
            x: position
            y: grid.spectrum.plotTop

            Rectangle {
                width: grid.applicationStyle.chartGridMajorWidth
                height: grid.spectrum.plotHeight
                color: grid.spectrum.gridColor
            }
            Text {
                objectName: "spectrumXTickLabel" + majorXLine.index
                x: Math.round(-width / 2)
                y: Math.round(grid.spectrum.plotHeight + 3)
                text: grid.xLabels[majorXLine.index] ?? ""
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                color: grid.spectrum.textColor
                font.family: grid.applicationStyle.fontFamily
                font.pixelSize: grid.applicationStyle.fontSizeCaption
            }
        }
    }

    Repeater {
        model: grid.majorY.length

        Item {
            id: majorYLine
            required property int index
            x: grid.spectrum.plotLeft
            y: Math.round(grid.yPosition(grid.majorY[index]))

            Rectangle {
                width: grid.spectrum.plotWidth
                height: grid.applicationStyle.chartGridMajorWidth
                color: grid.spectrum.gridColor
            }
            Text {
                objectName: "spectrumYTickLabel" + majorYLine.index
                x: Math.round(-width - 5)
                y: Math.round(-height / 2)
                text: grid.yLabels[majorYLine.index] ?? ""
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                color: grid.spectrum.textColor
                font.family: grid.applicationStyle.fontFamily
                font.pixelSize: grid.applicationStyle.fontSizeCaption
            }
        }
    }

    // qmllint enable unqualified

    Text {
        objectName: "spectrumXAxisTitle"
        x: Math.round(grid.spectrum.plotLeft + (grid.spectrum.plotWidth - width) / 2)
        y: Math.round(grid.height - height - 2)
        text: grid.spectrum.xAxisTitle
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
        color: grid.spectrum.textColor
        font.family: grid.applicationStyle.fontFamily
        font.pixelSize: grid.applicationStyle.fontSizeCaption
    }

    Text {
        objectName: "spectrumYAxisTitle"
        x: Math.round(12 - width / 2)
        y: Math.round(grid.spectrum.plotTop + (grid.spectrum.plotHeight - height) / 2)
        rotation: -90
        text: grid.spectrum.displayYAxisTitle
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
        color: grid.spectrum.textColor
        font.family: grid.applicationStyle.fontFamily
        font.pixelSize: grid.applicationStyle.fontSizeCaption
    }
}
