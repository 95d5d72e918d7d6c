.pragma library
.import "../utils/MeasurementFormat.js" as MeasurementFormat
.import Kvrd.Charts 1.0 as KvrdCharts

// The per-parameter charts of the classifier page: a line chart with an
// optional threshold and exceedance dots, and a bar chart of 0/1 flags. Each
// paint clears the canvas and draws everything again; the caller hands the
// Context2D, so a test can pass a recording one. `colors` holds the keys
// secondary, grid, error and warning. The per-sample scans (range, the line's
// points, the flagged samples) run in C++ (SampleLineTools): a long series is
// drawn through the first, lowest, highest and last sample of each pixel
// column, which covers the same pixels as every sample.

const noDataText = "Нет данных для графика"
const labelFont = "12px sans-serif"

function numberText(value) {
    return typeof value === "number" && isFinite(value) ? MeasurementFormat.decimal(value, 6) : "\u2013"
}

// Resets the context's state before a paint clears the canvas. A Qt Quick
// Context2D keeps its state between paints while each paint starts a new
// command buffer with the default state, so a style set to the value the last
// paint ended with would otherwise be skipped and drawn in the default black.
function clear(context, width, height) {
    if (typeof context.reset === "function")
        context.reset()
    context.clearRect(0, 0, width, height)
}

function finite(value) {
    return typeof value === "number" && isFinite(value)
}

function paintNoData(context, colors) {
    context.fillStyle = colors.secondary
    context.font = labelFont
    context.fillText(noDataText, 12, 24)
}

function paintXLabels(context, colors, left, right, baseline, count) {
    context.fillStyle = colors.secondary
    context.textBaseline = "top"
    context.textAlign = "left"
    context.fillText("1", left, baseline)
    context.textAlign = "right"
    context.fillText(String(count), right, baseline)
}

function verticalLine(context, x, top, bottom) {
    context.beginPath()
    context.moveTo(x, top)
    context.lineTo(x, bottom)
    context.stroke()
}

function horizontalLine(context, y, left, right) {
    context.beginPath()
    context.moveTo(left, y)
    context.lineTo(right, y)
    context.stroke()
}

// The last plan of each chart, keyed on its first series' values array: a
// repaint of the same arrays (a selection, a hover, a frame) reuses it instead
// of handing every sample to C++ again. The page's series arrays are replaced
// by each reply and never changed in place, so the arrays' identities, the
// width and the flags array fix the plan.
// Two empty arrays count as the same (a missing series is a new [] each time).
const planCache = new WeakMap()

function sameArray(a, b) {
    return a === b || (a.length === 0 && b.length === 0)
}

function keptPlan(valuesList, flags) {
    const key = valuesList.length > 0 ? valuesList[0] : null
    const kept = key !== null ? planCache.get(key) : undefined
    return kept && sameArray(kept.flags, flags) && kept.valuesList.length === valuesList.length
            && kept.valuesList.every((values, s) => sameArray(values, valuesList[s])) ? kept : null
}

function linePlan(valuesList, plotWidth, flags) {
    const kept = keptPlan(valuesList, flags)
    if (kept && kept.plotWidth === plotWidth)
        return kept.plan
    const plan = KvrdCharts.SampleLineTools.linePlan(valuesList, plotWidth, flags, true)
    if (valuesList.length > 0)
        planCache.set(valuesList[0], { valuesList: valuesList, plotWidth: plotWidth, flags: flags, plan: plan })
    return plan
}

// A plan for the count and the value range, which do not depend on the plot
// width: the kept plan of these arrays at any width, else a new one at
// `plotWidth`. The labels the range gives decide the final width.
function rangePlan(valuesList, plotWidth, flags) {
    const kept = keptPlan(valuesList, flags)
    return kept ? kept.plan : linePlan(valuesList, plotWidth, flags)
}

// Where the right-aligned value labels end: at `preferred` while the widest
// of `labels` fits left of it (2 px from the canvas edge), else far enough
// right for it to fit whole. The context's font must be set.
function labelRight(context, labels, preferred) {
    let widest = 0
    for (let i = 0; i < labels.length; ++i)
        widest = Math.max(widest, Number(context.measureText(labels[i]).width) || 0)
    return Math.max(preferred, Math.ceil(widest) + 2)
}

function strokeColor(entry, colors) {
    return entry ? entry.color : colors.secondary
}

function strokeWidth(entry) {
    const lineWidth = Number(entry && entry.width)
    return lineWidth > 0 ? lineWidth : 1.5
}

// A line chart of `series` ({values, color, width}) with an optional threshold
// line, exceedance dots on the first series and a selected-sample line. Given
// a SampleLine item over the canvas (`line`), the canvas gets the grid and the
// labels, and the item the lines, the threshold, the dots and the selected
// sample, from the plan's packed points.
function paintLine(context, width, height, series, threshold, signals, includeZero, colors, selectedSample, line) {
    clear(context, width, height)
    const scene = line || null
    const list = Array.isArray(series) ? series : []
    const valuesOf = entry => entry && Array.isArray(entry.values) ? entry.values : []
    const valuesList = list.map(valuesOf)
    const flags = Array.isArray(signals) ? signals : []
    const range = rangePlan(valuesList, Math.max(1, width - 68), flags)
    const count = range.count
    let minimum = range.minimum
    let maximum = range.maximum
    const hasValue = minimum <= maximum
    if (count === 0 || !hasValue) {
        if (scene)
            scene.clear()
        paintNoData(context, colors)
        return
    }
    const hasThreshold = finite(threshold)
    if (hasThreshold) {
        minimum = Math.min(minimum, threshold)
        maximum = Math.max(maximum, threshold)
    }
    if (includeZero) {
        minimum = Math.min(minimum, 0)
        maximum = Math.max(maximum, 0)
    }
    const pad = maximum <= minimum ? Math.max(1, Math.abs(maximum) * 0.1) : (maximum - minimum) * 0.06
    minimum -= pad
    maximum += pad

    const span = maximum - minimum
    const labels = []
    for (let k = 0; k <= 4; ++k)
        labels.push(numberText(maximum - span * k / 4))
    context.font = labelFont
    // The labels end 6 px left of the plot.
    const labelsEnd = labelRight(context, labels, 52)
    const left = labelsEnd + 6
    const top = 10
    const plotWidth = Math.max(1, width - left - 10)
    const plotHeight = Math.max(1, height - 34)
    const plan = linePlan(valuesList, plotWidth, flags)
    const denominator = Math.max(1, count - 1)
    const x = i => left + plotWidth * i / denominator
    const y = v => top + plotHeight * (maximum - v) / span

    context.lineWidth = 1
    context.strokeStyle = colors.grid
    context.fillStyle = colors.secondary
    context.textAlign = "right"
    context.textBaseline = "middle"
    for (let k = 0; k <= 4; ++k) {
        const value = maximum - span * k / 4
        horizontalLine(context, y(value), left, left + plotWidth)
        context.fillStyle = colors.secondary
        context.fillText(labels[k], labelsEnd, y(value))
    }

    const selected = finite(selectedSample) && selectedSample >= 0 && selectedSample < count
    if (scene) {
        scene.show({
            left: left, top: top, width: plotWidth, height: plotHeight, minimum: minimum, maximum: maximum,
            count: count,
            lines: list.map((entry, s) => ({ points: plan.points[s], color: strokeColor(entry, colors),
                                              width: strokeWidth(entry) })),
            threshold: hasThreshold ? threshold : NaN, thresholdColor: colors.error,
            dots: Array.isArray(signals) ? plan.dotPoints : null, dotColor: colors.error,
            selected: selected ? selectedSample : NaN, selectedColor: colors.warning
        })
        paintXLabels(context, colors, left, left + plotWidth, top + plotHeight + 5, count)
        return
    }

    for (let s = 0; s < list.length; ++s) {
        const values = valuesOf(list[s])
        const indices = plan.runs[s]
        context.strokeStyle = strokeColor(list[s], colors)
        context.lineWidth = strokeWidth(list[s])
        context.beginPath()
        let drawing = false
        for (let k = 0; k < indices.length; ++k) {
            const i = indices[k]
            if (i < 0) {
                drawing = false
                continue
            }
            if (drawing)
                context.lineTo(x(i), y(values[i]))
            else
                context.moveTo(x(i), y(values[i]))
            drawing = true
        }
        context.stroke()
    }

    if (hasThreshold) {
        context.strokeStyle = colors.error
        context.lineWidth = 2
        horizontalLine(context, y(threshold), left, left + plotWidth)
    }

    if (Array.isArray(signals)) {
        const first = list.length > 0 ? valuesOf(list[0]) : []
        const dots = plan.dots
        context.fillStyle = colors.error
        for (let k = 0; k < dots.length; ++k) {
            const i = dots[k]
            context.beginPath()
            context.arc(x(i), y(first[i]), 3, 0, Math.PI * 2)
            context.fill()
        }
    }

    if (selected) {
        context.strokeStyle = colors.warning
        context.lineWidth = 1
        verticalLine(context, x(selectedSample), top, top + plotHeight)
    }

    paintXLabels(context, colors, left, left + plotWidth, top + plotHeight + 5, count)
}

// A bar chart of per-sample flags: a bar at every non-zero flag.
function paintSignals(context, width, height, signals, colors, selectedSample) {
    clear(context, width, height)
    if (!Array.isArray(signals) || signals.length === 0) {
        paintNoData(context, colors)
        return
    }
    const n = signals.length
    const left = 32
    const top = 8
    const plotWidth = Math.max(1, width - 42)
    const plotHeight = Math.max(1, height - 30)
    const denominator = Math.max(1, n - 1)
    const x = i => left + i * plotWidth / denominator

    context.font = labelFont
    context.strokeStyle = colors.grid
    context.fillStyle = colors.secondary
    context.textAlign = "right"
    context.textBaseline = "middle"
    context.lineWidth = 1
    horizontalLine(context, top + plotHeight, left, left + plotWidth)
    context.fillStyle = colors.secondary
    context.fillText("0", 26, top + plotHeight)
    horizontalLine(context, top, left, left + plotWidth)
    context.fillStyle = colors.secondary
    context.fillText("1", 26, top)

    context.strokeStyle = colors.error
    context.lineWidth = Math.max(1, plotWidth / n)
    const flagged = KvrdCharts.SampleLineTools.flaggedIndices(signals)
    for (let k = 0; k < flagged.length; ++k)
        verticalLine(context, x(flagged[k]), top + plotHeight, top)

    if (finite(selectedSample) && selectedSample >= 0 && selectedSample < n) {
        context.strokeStyle = colors.warning
        context.lineWidth = 1
        verticalLine(context, x(selectedSample), top, top + plotHeight)
    }

    paintXLabels(context, colors, left, left + plotWidth, top + plotHeight + 5, n)
}
