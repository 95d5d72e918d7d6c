import QtQuick
import QtTest
import Kvrd.Vovezero
import "support/theme_tables.js" as Tables

// The size half of the Theme: density, interface scale, size tokens and the
// functions scaled, fontSize, metric and forDensity.
TestCase {
    id: testCase
    name: "ThemeMetrics"

    readonly property var densities: ["compact", "normal", "touch"]

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.uiScale = 1
        Theme.viewportScale = 1
        Theme.densityMode = "normal"
    }

    function test_defaults() {
        compare(Theme.densityMode, "normal")
        compare(Theme.uiScale, 1)
        compare(Theme.viewportScale, 1)
        compare(Theme.effectiveScale, 1)
        compare(Theme.fontFamily, "Segoe UI")
        compare(Theme.minimumFontSize, 12)
        compare(Theme.scrollBarSize, 10)
    }

    function test_size_tokens_data() {
        return Tables.sizeTokens.map(t => ({ tag: t[0], name: t[0], compact: t[1], normal: t[2], touch: t[3] }))
    }

    function test_size_tokens(row) {
        compare(Theme.sizeTokens[row.name], { compact: row.compact, normal: row.normal, touch: row.touch })
    }

    function test_size_token_order() {
        compare(Object.keys(Theme.sizeTokens), Tables.sizeTokens.map(t => t[0]))
    }

    // The worked values of the design at the four interface scales.
    function test_worked_values_data() {
        return [
            { tag: "1", ui: 1, viewport: 1, controlHeight: [30, 38, 48], fontSizeBody: [12, 13, 15],
              fontSizeTiny: [12, 12, 12], controlRadius: 3, scrollBar: 10 },
            { tag: "1.25", ui: 1.25, viewport: 1, controlHeight: [38, 48, 60], fontSizeBody: [14, 16, 19],
              fontSizeTiny: [12, 13, 15], controlRadius: 4, scrollBar: 13 },
            { tag: "1.5", ui: 1.5, viewport: 1, controlHeight: [45, 57, 72], fontSizeBody: [17, 20, 23],
              fontSizeTiny: [14, 15, 18], controlRadius: 5, scrollBar: 15 },
            { tag: "0.9 x 0.82", ui: 0.9, viewport: 0.82, controlHeight: [22, 28, 35],
              fontSizeBody: [12, 12, 12], fontSizeTiny: [12, 12, 12], controlRadius: 2, scrollBar: 7 }
        ]
    }

    function test_worked_values(row) {
        Theme.uiScale = row.ui
        Theme.viewportScale = row.viewport
        fuzzyCompare(Theme.effectiveScale, row.ui * row.viewport, 1e-12)
        for (const name of ["controlHeight", "fontSizeBody", "fontSizeTiny"])
            compare(densities.map(d => Theme.metric(name, d)), row[name], name)
        compare(Theme.metric("controlRadius", "compact"), row.controlRadius)
        compare(Theme.scrollBarSize, row.scrollBar)
    }

    // Font tokens below the floor give 12 at scale 1; the others are unscaled.
    function test_metrics_at_scale_one_data() {
        return Tables.sizeTokens.map(t => ({ tag: t[0], name: t[0], values: [t[1], t[2], t[3]] }))
    }

    function test_metrics_at_scale_one(row) {
        const font = row.name.indexOf("fontSize") === 0
        compare(densities.map(d => Theme.metric(row.name, d)), row.values.map(v => font ? Math.max(12, v) : v))
    }

    function test_scaled_data() {
        return [
            { tag: "whole", scale: 1, value: 7, result: 7 },
            { tag: "half rounds up", scale: 1.5, value: 5, result: 8 },
            { tag: "37.5 rounds up", scale: 1.25, value: 30, result: 38 },
            { tag: "below half rounds down", scale: 1.25, value: 9, result: 11 },
            { tag: "zero gives one", scale: 1, value: 0, result: 1 },
            { tag: "negative gives one", scale: 1.5, value: -5, result: 1 },
            { tag: "tiny scale keeps one", scale: 0.738, value: 1, result: 1 },
            { tag: "numeric text", scale: 1.5, value: "10", result: 15 },
            { tag: "fraction", scale: 1, value: 2.5, result: 3 }
        ]
    }

    function test_scaled(row) {
        Theme.uiScale = row.scale
        compare(Theme.scaled(row.value), row.result)
    }

    function test_not_a_number_stays_not_a_number_data() {
        return [
            { tag: "text", value: "wide" },
            { tag: "undefined", value: undefined },
            { tag: "NaN", value: NaN },
            { tag: "object", value: ({}) }
        ]
    }

    function test_not_a_number_stays_not_a_number(row) {
        verify(isNaN(Theme.scaled(row.value)))
        verify(isNaN(Theme.fontSize(row.value)))
    }

    function test_font_size() {
        compare(Theme.fontSize(0), 12)
        compare(Theme.fontSize(11), 12)
        compare(Theme.fontSize(13), 13)
        Theme.uiScale = 1.5
        compare(Theme.fontSize(9), 14)
        compare(Theme.fontSize(7.5), 12)
    }

    // metric falls back to "normal" for any other density, never to the Theme's.
    function test_metric_density_data() {
        return [
            { tag: "compact", density: "compact", result: 30 },
            { tag: "touch", density: "touch", result: 48 },
            { tag: "normal", density: "normal", result: 38 },
            { tag: "missing", density: undefined, result: 38 },
            { tag: "empty", density: "", result: 38 },
            { tag: "null", density: null, result: 38 },
            { tag: "other letter case", density: "Touch", result: 38 },
            { tag: "unknown", density: "dense", result: 38 }
        ]
    }

    function test_metric_density(row) {
        Theme.densityMode = "touch"
        compare(Theme.metric("controlHeight", row.density), row.result)
        Theme.densityMode = "compact"
        compare(Theme.metric("controlHeight", row.density), row.result)
    }

    function test_metric_unknown_name_data() {
        return [
            { tag: "unknown", name: "buttonHeight" },
            { tag: "font prefix", name: "fontSizeHuge" },
            { tag: "empty", name: "" },
            { tag: "undefined", name: undefined },
            { tag: "prototype member", name: "toString" },
            { tag: "prototype", name: "__proto__" },
            { tag: "other letter case", name: "ControlHeight" }
        ]
    }

    function test_metric_unknown_name(row) {
        let error = null
        try {
            Theme.metric(row.name, "normal")
        } catch (e) {
            error = e
        }
        verify(error instanceof TypeError, String(error))
    }

    // forDensity follows the Theme's density for an empty density, and every
    // other unknown value gives the normal style.
    function test_for_density_data() {
        return [
            { tag: "compact", density: "compact", theme: "normal", style: "compact" },
            { tag: "touch", density: "touch", theme: "compact", style: "touch" },
            { tag: "normal", density: "normal", theme: "touch", style: "normal" },
            { tag: "empty follows the Theme", density: "", theme: "touch", style: "touch" },
            { tag: "undefined follows the Theme", density: undefined, theme: "compact", style: "compact" },
            { tag: "null follows the Theme", density: null, theme: "touch", style: "touch" },
            { tag: "unknown Theme density", density: "", theme: "dense", style: "normal" },
            { tag: "other letter case", density: "Touch", theme: "touch", style: "normal" },
            { tag: "unknown", density: "wide", theme: "compact", style: "normal" }
        ]
    }

    function test_for_density(row) {
        Theme.densityMode = row.theme
        verify(Theme.forDensity(row.density) === Theme[row.style + "Style"])
    }

    // Bindings that call the functions follow the scale with no other action.
    function test_scale_change_reaches_bindings() {
        const probe = createTemporaryQmlObject("import QtQml; import Kvrd.Vovezero; QtObject {"
                                               + " readonly property int size: Theme.scaled(20);"
                                               + " readonly property int font: Theme.metric('fontSizeTiny', 'touch') }",
                                               testCase)
        compare(probe.size, 20)
        compare(probe.font, 12)
        Theme.viewportScale = 0.82
        Theme.uiScale = 1.5
        compare(probe.size, 25)
        compare(probe.font, 15)
        compare(Theme.scrollBarSize, 12)
    }
}
