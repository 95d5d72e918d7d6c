import QtQuick
import QtTest
import Kvrd.Vovezero

// The live channel card over hand-made entries of `liveChannels`: the dense
// and plot thresholds, the plot and value font sizes, the RMS and port texts,
// the invalid states with their colours, the vertical scale of the plot and
// the transitioning state.
TestCase {
    id: testCase
    name: "LiveChannelCard"
    when: windowShown
    visible: true
    width: 1100
    height: 600

    Component {
        id: cardComponent
        LiveChannelCard {
            channel: ({})
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function entry(extra) {
        const samples = []
        for (let i = 0; i < 64; ++i)
            samples.push({ x: i / 63, y: Math.sin(2 * Math.PI * i / 16) })
        const e = { name: "Подшипник 1", unit: "мм/с", color: "#2080ff", port: 3, valid: true, rms: 0.7071,
                    minimum: -1, maximum: 1, rmsWindowSeconds: 0.1, samples: samples, dataError: "", warning: "" }
        for (const key in extra || {})
            e[key] = extra[key]
        return e
    }

    function makeCard(width, height, channel, receiving) {
        const card = createTemporaryObject(cardComponent, testCase, { width: width, height: height,
                                               channel: channel === undefined ? entry() : channel,
                                               receiving: receiving === undefined ? true : receiving })
        verify(card !== null)
        return card
    }

    function part(card, name) {
        const found = findChild(card, name)
        verify(found !== null, name + " found")
        return found
    }

    function test_geometry_data() {
        return [
            { tag: "the example card", width: 300, height: 100, dense: true, plot: true, font: 38 },
            { tag: "111 px high is dense", width: 500, height: 111, dense: true, plot: true, font: 42 },
            { tag: "112 px high is not", width: 500, height: 112, dense: false, plot: true, font: 42 },
            { tag: "69 px high: no plot", width: 500, height: 69, dense: true, plot: false, font: 28 },
            { tag: "70 px high: plot", width: 500, height: 70, dense: true, plot: true, font: 28 },
            { tag: "239 px wide: no plot", width: 239, height: 200, dense: false, plot: false, font: 31 },
            { tag: "240 px wide: plot", width: 240, height: 200, dense: false, plot: true, font: 31 },
            { tag: "wide and high: 96 px at most", width: 1000, height: 400, dense: false, plot: true, font: 96 },
            { tag: "width bound", width: 500, height: 200, dense: false, plot: true, font: 65 }
        ]
    }

    // The caption moves into the header on a dense card, the plot needs
    // 240 × 70 px, and the value font follows max(28, min(96, 38 % h, 13 % w)).
    function test_geometry(data) {
        const card = makeCard(data.width, data.height)
        compare(card.denseCard, data.dense)
        compare(part(card, "headerCaption").visible, data.dense)
        compare(part(card, "bodyCaption").visible, !data.dense)
        compare(part(card, "plot").visible, data.plot)
        compare(card.valueFontSize, data.font)
        compare(part(card, "liveChannelRms").font.pixelSize, data.font)
    }

    // 300 × 100 px: a plot 35 % of the card wide, at most 54.4 px high; from
    // 360 px on, 45 %.
    function test_plot_size_data() {
        return [
            { tag: "300 x 100", width: 300, height: 100, preferred: 105, maximum: 54.4 },
            { tag: "359 x 300", width: 359, height: 300, preferred: 125.65, maximum: 180 },
            { tag: "360 x 100", width: 360, height: 100, preferred: 162, maximum: 54.4 },
            { tag: "low", width: 600, height: 70, preferred: 270, maximum: 28.9 }
        ]
    }

    function test_plot_size(data) {
        const card = makeCard(data.width, data.height)
        fuzzyCompare(card.plotPreferredWidth, data.preferred, 1e-9)
        fuzzyCompare(card.plotMaximumHeight, data.maximum, 1e-9)
        const plot = part(card, "plot")
        testTools.waitForFrame(card)
        fuzzyCompare(plot.width, data.preferred, 0.5)
        verify(plot.height <= data.maximum + 1e-9, "plot height " + plot.height)
        verify(plot.height > 0)
        // Centred in the body row: the value column takes the rest.
        verify(plot.x + plot.width <= data.width - 8 + 0.5)
    }

    function test_texts_data() {
        return [
            { tag: "four digits", extra: { rms: 12.3456 }, value: "12.35" },
            { tag: "short", extra: { rms: 0.5 }, value: "0.5" },
            { tag: "tiny, no exponent", extra: { rms: 0.000000123456 }, value: "0.0000001235" },
            { tag: "large, no exponent", extra: { rms: 1234567 }, value: "1235000" },
            { tag: "rms as text", extra: { rms: "2.5" }, value: "2.5" },
            { tag: "window 0.1 s", extra: { rmsWindowSeconds: 0.1 }, port: "Порт 3 · 100 мс" },
            { tag: "window rounded", extra: { rmsWindowSeconds: 0.0255 }, port: "Порт 3 · 26 мс" },
            { tag: "window 0", extra: { rmsWindowSeconds: 0 }, port: "Порт 3" },
            { tag: "no window", extra: { rmsWindowSeconds: undefined }, port: "Порт 3" },
            { tag: "unit", extra: {}, caption: "СКЗ, мм/с" },
            { tag: "no unit", extra: { unit: "" }, caption: "СКЗ" },
            { tag: "no name", extra: { name: "" }, name: "Канал" },
            { tag: "name", extra: {}, name: "Подшипник 1" }
        ]
    }

    function test_texts(data) {
        const card = makeCard(500, 200, entry(data.extra))
        if (data.value !== undefined) {
            compare(part(card, "liveChannelRms").text, data.value)
            compare(String(part(card, "liveChannelRms").color), String(Theme.textColor))
        }
        if (data.port !== undefined)
            compare(part(card, "portLabel").text, data.port)
        if (data.caption !== undefined) {
            compare(card.rmsCaption, data.caption)
            compare(part(card, "bodyCaption").text, data.caption)
        }
        if (data.name !== undefined)
            compare(part(card, "channelName").text, data.name)
    }

    function test_invalid_data() {
        return [
            { tag: "not receiving", receiving: false, extra: {}, state: "Нет новых данных", error: false },
            { tag: "not receiving, data error", receiving: false, extra: { dataError: "Перегрузка входа" },
              state: "Перегрузка входа", error: true },
            { tag: "not valid", receiving: true, extra: { valid: false }, state: "Ожидание данных", error: false },
            { tag: "valid as text", receiving: true, extra: { valid: "true" }, state: "Ожидание данных", error: false },
            { tag: "data error", receiving: true, extra: { valid: false, dataError: "Нет сигнала" },
              state: "Нет сигнала", error: true },
            { tag: "rms not finite", receiving: true, extra: { rms: NaN }, state: "Ожидание данных", error: false },
            { tag: "rms missing", receiving: true, extra: { rms: undefined }, state: "Ожидание данных",
              error: false }
        ]
    }

    // No valid value: a dash in the secondary colour, no line, the state text
    // with the controller's reason in the error colour or the waiting text.
    function test_invalid(data) {
        const card = makeCard(500, 200, entry(data.extra), data.receiving)
        verify(!card.validData)
        const value = part(card, "liveChannelRms")
        compare(value.text, "–")
        compare(String(value.color), String(Theme.secondaryTextColor))
        const state = part(card, "stateText")
        verify(state.visible)
        compare(state.text, data.state)
        compare(state.textFormat, Text.PlainText)
        compare(String(state.color), String(data.error ? Theme.errorColor : Theme.secondaryTextColor))
        compare(part(card, "signalLine").points.length, 0)
        compare(card.dataMinimum, 0)
        compare(card.dataMaximum, 1)
    }

    function test_scale_data() {
        return [
            { tag: "constant 5", value: 5, span: 0.005 },
            { tag: "constant -2", value: -2, span: 0.002 },
            { tag: "all zero", value: 0, span: 1e-9 }
        ]
    }

    // A constant signal: the span is 0.1 % of the value (at least 1e-9), and
    // the line lies across the middle of the viewport.
    function test_scale(data) {
        const samples = []
        for (let i = 0; i < 32; ++i)
            samples.push({ x: i / 31, y: data.value })
        const card = makeCard(500, 200, entry({ minimum: data.value, maximum: data.value, rms: Math.abs(data.value),
                                                samples: samples }))
        fuzzyCompare(card.dataSpan, data.span, data.span * 1e-9)
        fuzzyCompare(card.padding, data.span * 0.08, data.span * 1e-9)
        const line = part(card, "signalLine")
        compare(line.points.length, 32)
        const viewport = line.viewport
        compare(viewport.x, 0)
        compare(viewport.width, 1)
        fuzzyCompare(viewport.y + viewport.height / 2, data.value, data.span * 1e-6)
        fuzzyCompare(viewport.height, data.span * 0.16, data.span * 1e-6)
        compare(String(line.lineColor), "#2080ff")
        compare(line.lineWidth, 1.5)
        compare(line.pointBudget, 600)
    }

    // A sine from -1 to 1: the viewport spans the window's extremes widened
    // by 8 % of the span on each side.
    function test_scale_of_a_sine() {
        const card = makeCard(500, 200)
        const viewport = part(card, "signalLine").viewport
        fuzzyCompare(viewport.y, -1.16, 1e-9)
        fuzzyCompare(viewport.height, 2.32, 1e-9)
    }

    function test_transitioning_empties_the_plot_only() {
        const card = makeCard(500, 200, entry({ warning: "Обрыв IEPE" }))
        const line = part(card, "signalLine")
        compare(line.points.length, 64)
        card.transitioning = true
        compare(line.points.length, 0)
        compare(part(card, "liveChannelRms").text, "0.7071")
        verify(!part(card, "stateText").visible)
        compare(part(card, "warningLine").text, "Обрыв IEPE")
        verify(part(card, "warningLine").visible)
        card.transitioning = false
        compare(line.points.length, 64)
        // A hidden card draws nothing either.
        card.visible = false
        compare(line.points.length, 0)
    }

    function test_fallbacks() {
        const card = makeCard(500, 200, {})
        compare(part(card, "channelName").text, "Канал")
        compare(part(card, "portLabel").text, "Порт ")
        compare(String(card.channelColor), String(Theme.chartPrimaryColor))
        compare(String(part(card, "colourBar").color), String(Theme.chartPrimaryColor))
        compare(part(card, "liveChannelRms").text, "–")
        verify(!part(card, "warningLine").visible)
        compare(part(card, "signalLine").points.length, 0)
        const empty = makeCard(500, 200, null)
        compare(part(empty, "channelName").text, "Канал")
        // Valid, but without samples: no line.
        const bare = makeCard(500, 200, entry({ samples: undefined }))
        compare(part(bare, "liveChannelRms").text, "0.7071")
        compare(part(bare, "signalLine").points.length, 0)
    }

    function test_warning_line() {
        const card = makeCard(500, 200, entry({ warning: "Перегрузка" }))
        const warning = part(card, "warningLine")
        verify(warning.visible)
        compare(String(warning.color), String(Theme.warningColor))
        compare(warning.textFormat, Text.PlainText)
        compare(String(card.color), String(Theme.panelColor))
        compare(String(card.border.color), String(Theme.subtleBorderColor))
        compare(card.radius, Theme.forDensity("compact").panelRadius)
    }
}
