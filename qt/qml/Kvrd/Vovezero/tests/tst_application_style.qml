import QtQuick
import QtTest
import Kvrd.Vovezero
import "support/theme_tables.js" as Tables

// The three style objects: forwarded tokens, density metrics, and how controls
// pick their object by density.
TestCase {
    id: testCase
    name: "ApplicationStyle"

    // Forwarded unchanged from the Theme, in declaration order.
    readonly property var forwarded: [
        "backgroundColor", "panelColor", "panelAlternativeColor", "borderColor", "subtleBorderColor",
        "controlBorderColor", "disabledBorderColor", "textColor", "controlTextColor", "mutedTextColor",
        "secondaryTextColor", "disabledTextColor", "stronglyDisabledTextColor", "placeholderTextColor",
        "inverseTextColor", "accentColor", "accentHoverColor", "accentPressedColor", "primaryActionColor",
        "primaryActionHoverColor", "primaryActionPressedColor", "progressFillColor", "progressTrackColor",
        "selectedColor", "selectedHoverColor", "selectedPressedColor", "selectionSurfaceColor",
        "dropTargetOverlayColor", "successColor", "warningColor", "errorColor", "errorActionColor",
        "dangerColor", "dangerTextColor", "dangerBorderColor", "dangerHoverColor", "dangerPressedColor",
        "dangerActionColor", "dangerActionHoverColor", "dangerActionPressedColor", "positiveActionColor",
        "secondaryAccentColor", "navigationColor", "navigationFillColor", "warningSurfaceColor",
        "errorSurfaceColor", "controlColor", "controlHoverColor", "controlPressedColor",
        "disabledControlColor", "readOnlyControlColor", "pressedOverlayColor", "focusColor",
        "disabledOpacity", "mutedOpacity", "shellColor", "shellBorderColor", "shellControlBorderColor",
        "shellControlHoverColor", "shellControlPressedColor", "shellSecondaryTextColor",
        "shellDangerHoverColor", "shellDangerPressedColor", "shellDangerBorderColor",
        "shellDangerTextColor", "chartBackgroundColor", "chartTextColor", "chartGridMajorColor",
        "chartGridMinorColor", "chartAxisColor", "chartPrimaryColor", "chartPrimarySelectionColor",
        "chartTrendColor", "chartExceedanceColor", "chartCursorColor", "chartSeriesColors", "borderWidth",
        "focusBorderWidth", "chartGridMinorWidth", "chartGridMajorWidth", "chartSeriesWidth",
        "chartPrimaryLineWidth", "chartMarkerBorderWidth"
    ]
    readonly property var styles: ["normal", "compact", "touch"]

    // A sized control as the controls declare it.
    Component {
        id: sizedControl
        QtObject {
            property string densityMode: Theme.densityMode
            readonly property QtObject applicationStyle: Theme.forDensity(densityMode)
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        Theme.viewportScale = 1
        Theme.densityMode = "normal"
    }

    function same(a, b) {
        return typeof a === "object" && a !== null && typeof a.hslHue === "number" ? Qt.colorEqual(a, b)
                                                                                   : a === b
    }

    function test_forwarded_tokens_data() {
        return [{ tag: "dark", mode: "dark" }, { tag: "light", mode: "light" }]
    }

    function test_forwarded_tokens(row) {
        compare(forwarded.length, 83)
        Theme.setThemeMode(row.mode)
        for (const style of styles) {
            const object = Theme[style + "Style"]
            for (const name of forwarded) {
                verify(Theme[name] !== undefined, name)
                if (name === "chartSeriesColors")
                    compare(object[name], Theme[name], style + " " + name)
                else
                    verify(same(object[name], Theme[name]), style + " " + name + ": " + object[name])
            }
            compare(object.hoverAnimationDuration, 100)
            compare(object.fontFamily, "Segoe UI")
        }
    }

    // The forwarded colours follow a mode switch, the series list included.
    function test_mode_switch_reaches_style_objects() {
        Theme.setThemeMode("light")
        compare(String(Theme.normalStyle.panelColor), "#ffffff")
        Theme.setThemeMode("dark")
        compare(String(Theme.normalStyle.panelColor), "#1c242c")
        compare(Theme.normalStyle.chartSeriesColors, Tables.chartSeriesDark)
        compare(String(Theme.touchStyle.progressTrackColor), "#11171d")
    }

    function test_identity() {
        for (const style of styles) {
            const object = Theme[style + "Style"]
            verify(object.theme === Theme)
            compare(object.densityMode, style)
            compare(object.compactMode, style === "compact")
        }
        verify(Theme.normalStyle !== Theme.compactStyle && Theme.compactStyle !== Theme.touchStyle)
    }

    // Tokens that only the Theme has are absent from the style objects.
    function test_theme_only_names() {
        for (const name of ["themeMode", "dark", "controlPalette", "uiScale", "effectiveScale", "sizeTokens",
                            "scrollBarSize", "overlayColor", "scrollThumbColor", "markerColors",
                            "helpIconSource", "tooltipDelay", "setThemeMode", "metric", "forDensity"])
            compare(Theme.normalStyle[name], undefined, name)
    }

    function test_metrics_data() {
        const rows = []
        for (const scale of [1, 1.25, 1.5, 0.738])
            rows.push({ tag: "scale " + scale, scale: scale })
        return rows
    }

    // Each of the 27 sizes equals Theme.metric for the object's density, and
    // follows the interface scale with no other action.
    function test_metrics(row) {
        Theme.uiScale = row.scale
        for (const style of styles) {
            const object = Theme[style + "Style"]
            for (const token of Tables.sizeTokens)
                compare(object[token[0]], Theme.metric(token[0], style), style + " " + token[0])
        }
    }

    function test_worked_metrics() {
        compare(Theme.compactStyle.controlHeight, 30)
        compare(Theme.touchStyle.controlHeight, 48)
        compare(Theme.compactStyle.fontSizeTiny, 12)
        Theme.uiScale = 1.5
        compare(Theme.compactStyle.controlHeight, 45)
        compare(Theme.touchStyle.controlHeight, 72)
        compare(Theme.compactStyle.controlVerticalPadding, 8)
    }

    // A control pinned to a density keeps its object; one that follows the
    // Theme moves to the object of the Theme's new density.
    function test_controls_pick_style_by_density() {
        const pinned = createTemporaryObject(sizedControl, testCase, { densityMode: "touch" })
        const following = createTemporaryObject(sizedControl, testCase)
        verify(pinned.applicationStyle === Theme.touchStyle)
        verify(following.applicationStyle === Theme.normalStyle)
        const normal = Theme.normalStyle
        Theme.densityMode = "compact"
        verify(pinned.applicationStyle === Theme.touchStyle)
        verify(following.applicationStyle === Theme.compactStyle)
        verify(Theme.normalStyle === normal)
        compare(Theme.normalStyle.densityMode, "normal")
        compare(following.applicationStyle.controlHeight, 30)
    }
}
