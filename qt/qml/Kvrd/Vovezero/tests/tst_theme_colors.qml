import QtQuick
import QtTest
import Kvrd.Platform
import Kvrd.Vovezero
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/style" as StyleFolder
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/style/Contrast.js" as Contrast
import "support/theme_tables.js" as Tables

// The appearance half of the Theme: the stored mode and its resolution, the
// colour tokens, the control palette, the lists, the icons and the constants.
TestCase {
    id: testCase
    name: "ThemeColors"

    readonly property string assets: "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/"

    Component {
        id: labelInStyleFolder
        AppLabel {}
    }

    Component {
        id: iconImage
        Image {
            asynchronous: false
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        testTools.resetApplicationPalette()
        testTools.setSettingsFolder("")
        Theme.setThemeMode("system")
    }

    // Colours compare as Qt's colour names: "#rrggbb", or "#aarrggbb" with alpha.
    function colorName(value) {
        return String(Qt.color(value))
    }

    function withModes(check) {
        Theme.setThemeMode("dark")
        compare(Theme.dark, true)
        check("dark")
        Theme.setThemeMode("light")
        compare(Theme.dark, false)
        check("light")
    }

    function test_tokens_data() {
        return Tables.colorTokens.map(t => ({ tag: t[0], name: t[0], dark: t[1], light: t[2] }))
    }

    function test_tokens(row) {
        withModes(mode => compare(colorName(Theme[row.name]), colorName(row[mode]), mode))
    }

    // The Theme declares exactly these colours, in this order.
    function test_token_list() {
        compare(Tables.colorTokens.length, 95)
        compare(testTools.declaredProperties(Theme, "QColor"), Tables.colorTokens.map(t => t[0]))
    }

    function test_palette_data() {
        return Tables.paletteRoles.map(r => ({ tag: r[0], role: r[0], token: r[1], disabledToken: r[2] }))
    }

    // The roles form the active group; the inactive group takes them as they
    // are, the disabled group overrides five of them.
    function test_palette(row) {
        withModes(mode => {
            const palette = Theme.controlPalette
            const active = colorName(Theme[row.token])
            const disabled = colorName(Theme[row.disabledToken !== null ? row.disabledToken : row.token])
            compare(colorName(palette[row.role]), active, mode + " palette")
            compare(colorName(palette.active[row.role]), active, mode + " active")
            compare(colorName(palette.inactive[row.role]), active, mode + " inactive")
            compare(colorName(palette.disabled[row.role]), disabled, mode + " disabled")
        })
    }

    function test_lists_data() {
        return [
            { tag: "markerColors", name: "markerColors", dark: Tables.markerColors, light: Tables.markerColors },
            { tag: "comparisonColors", name: "comparisonColors", dark: Tables.comparisonColors,
              light: Tables.comparisonColors },
            { tag: "markerCycle", name: "markerCycle", dark: Tables.markerCycle, light: Tables.markerCycle },
            { tag: "chartSeriesColors", name: "chartSeriesColors", dark: Tables.chartSeriesDark,
              light: Tables.chartSeriesLight }
        ]
    }

    function test_lists(row) {
        withModes(mode => compare(Theme[row.name], row[mode], mode))
    }

    function test_chart_series_is_a_new_array_per_mode() {
        Theme.setThemeMode("light")
        const light = Theme.chartSeriesColors
        Theme.setThemeMode("dark")
        verify(Theme.chartSeriesColors !== light)
        compare(light, Tables.chartSeriesLight)
    }

    function test_threshold_level_colors() {
        withModes(mode => compare(Theme.thresholdLevelColors,
                                  { a: "#16a34a", b: "#06b6d4", c: "#eab308", d: "#dc2626" }, mode))
        compare(Object.keys(Theme.thresholdLevelColors), ["a", "b", "c", "d"])
    }

    function test_icons_data() {
        return Tables.icons.map(i => ({ tag: i[0], name: i[0], dark: i[1], light: i[2] }))
    }

    // Each icon source is the file of its mode, and the file loads as an image
    // (which needs Qt's SVG image plug-in).
    function test_icons(row) {
        withModes(mode => {
            compare(String(Theme[row.name]), assets + row[mode], mode)
            const image = createTemporaryObject(iconImage, testCase, { source: Theme[row.name] })
            compare(image.status, Image.Ready, mode + " " + row[mode])
            verify(image.implicitWidth >= 18)
        })
    }

    function test_constants_data() {
        return Tables.constants.map(c => ({ tag: c[0], name: c[0], value: c[1] }))
    }

    function test_constants(row) {
        withModes(mode => {
            compare(typeof Theme[row.name], typeof row.value)
            fuzzyCompare(Theme[row.name], row.value, 1e-6, mode)
        })
    }

    // Mode resolution from the stored text, which itself is never rewritten.
    function test_stored_mode_data() {
        return [
            { tag: "light", stored: "light", mode: "light", dark: false },
            { tag: "dark", stored: "dark", mode: "dark", dark: true },
            { tag: "system", stored: "system", mode: "system", dark: false },
            { tag: "other letter case", stored: "Dark", mode: "system", dark: false },
            { tag: "upper case", stored: "LIGHT", mode: "system", dark: false },
            { tag: "empty", stored: "", mode: "system", dark: false },
            { tag: "padded", stored: " dark", mode: "system", dark: false },
            { tag: "another word", stored: "night", mode: "system", dark: false }
        ]
    }

    function test_stored_mode(row) {
        Theme.appearanceSettings.themeMode = row.stored
        compare(Theme.themeMode, row.mode)
        compare(Theme.dark, row.dark)
        compare(Theme.appearanceSettings.themeMode, row.stored)
    }

    // setThemeMode stores exactly "light" or "dark", anything else as "system",
    // and the store holds the value at once.
    function test_set_theme_mode_data() {
        return [
            { tag: "light", value: "light", stored: "light" },
            { tag: "dark", value: "dark", stored: "dark" },
            { tag: "system", value: "system", stored: "system" },
            { tag: "Dark", value: "Dark", stored: "system" },
            { tag: "empty", value: "", stored: "system" },
            { tag: "undefined", value: undefined, stored: "system" },
            { tag: "null", value: null, stored: "system" },
            { tag: "number", value: 2, stored: "system" },
            { tag: "object", value: ({ toString: () => "dark" }), stored: "system" },
            { tag: "array", value: ["dark"], stored: "system" }
        ]
    }

    function test_set_theme_mode(row) {
        Theme.setThemeMode(row.stored === "dark" ? "light" : "dark")
        Theme.setThemeMode(row.value)
        compare(Theme.appearanceSettings.themeMode, row.stored)
        compare(Theme.themeMode, row.stored)
        compare(Theme.dark, row.stored === "dark")
        compare(testTools.setting("Appearance/themeMode"), row.stored)
    }

    // "system" follows the platform's scheme live; "light" and "dark" ignore it.
    function test_system_mode_follows_platform_data() {
        return [
            { tag: "system, dark palette", mode: "system", window: "#202428", text: "#f0f0f0",
              scheme: PlatformColorScheme.Dark, dark: true },
            { tag: "system, light palette", mode: "system", window: "#f4f4f4", text: "#101010",
              scheme: PlatformColorScheme.Light, dark: false },
            { tag: "system, unknown scheme", mode: "system", window: "#808080", text: "#808080",
              scheme: PlatformColorScheme.Unknown, dark: false },
            { tag: "light, dark palette", mode: "light", window: "#202428", text: "#f0f0f0",
              scheme: PlatformColorScheme.Dark, dark: false },
            { tag: "dark, light palette", mode: "dark", window: "#f4f4f4", text: "#101010",
              scheme: PlatformColorScheme.Light, dark: true }
        ]
    }

    function test_system_mode_follows_platform(row) {
        Theme.setThemeMode(row.mode)
        compare(PlatformColorScheme.colorScheme, PlatformColorScheme.Light)
        let changes = 0
        const counter = () => ++changes
        Theme.darkChanged.connect(counter)
        testTools.setApplicationPalette(row.window, row.text)
        Theme.darkChanged.disconnect(counter)
        compare(PlatformColorScheme.colorScheme, row.scheme)
        compare(Theme.dark, row.dark)
        compare(colorName(Theme.panelColor), row.dark ? "#1c242c" : "#ffffff")
        compare(String(Theme.helpIconSource), assets + (row.dark ? "help-info-dark.svg" : "help-info.svg"))
        compare(changes, row.mode === "system" && row.dark ? 1 : 0)
        testTools.resetApplicationPalette()
        compare(PlatformColorScheme.colorScheme, PlatformColorScheme.Light)
        compare(Theme.dark, row.mode === "dark")
    }

    function test_action_text_for_data() {
        return [
            { tag: "primary action, light", mode: "light", fill: "#5B3FA3", text: "#FFFFFF" },
            { tag: "primary action, dark", mode: "dark", fill: "#765FC2", text: "#FFFFFF" },
            { tag: "primary action as a colour", mode: "dark", fill: Qt.color("#765FC2"), text: "#FFFFFF" },
            { tag: "warning yellow (0.50)", mode: "light", fill: "#EAB308", text: "#202124" },
            { tag: "alarm red (0.167)", mode: "light", fill: "#DC2626", text: "#FFFFFF" },
            { tag: "indigo marker (0.185)", mode: "light", fill: "#6366F1", text: "#202124" },
            { tag: "pink marker (0.178)", mode: "light", fill: "#DB2777", text: "#FFFFFF" },
            { tag: "alpha ignored", mode: "light", fill: "#00EAB308", text: "#202124" },
            { tag: "white", mode: "light", fill: "#FFFFFF", text: "#202124" },
            { tag: "black", mode: "light", fill: "#000000", text: "#FFFFFF" },
            { tag: "dark primary in light mode", mode: "light", fill: "#765FC2", text: "#FFFFFF" }
        ]
    }

    function test_action_text_for(row) {
        Theme.setThemeMode(row.mode)
        compare(colorName(Theme.actionTextFor(row.fill)), colorName(row.text))
    }

    // Dark text only strictly above 0.179, and the WCAG linearisation around
    // its knee at 0.04045.
    function test_luminance_rule() {
        compare(Contrast.textColorForLuminance(0.179), "#FFFFFF")
        compare(Contrast.textColorForLuminance(0.17900000000000002), "#202124")
        compare(Contrast.textColorForLuminance(0.17899999999999999), "#FFFFFF")
        fuzzyCompare(Contrast.linearise(0.04045), 0.04045 / 12.92, 1e-15)
        fuzzyCompare(Contrast.linearise(0.5), Math.pow(0.555 / 1.055, 2.4), 1e-15)
        fuzzyCompare(Contrast.relativeLuminance(1, 1, 1), 1, 1e-12)
        fuzzyCompare(Contrast.relativeLuminance(0xEA / 255, 0xB3 / 255, 0x08 / 255), 0.50, 0.01)
        fuzzyCompare(Contrast.relativeLuminance(0xDB / 255, 0x27 / 255, 0x77 / 255), 0.178, 0.001)
    }

    // One Theme per engine: the module import, the style folder imported by path
    // and the folder's own documents all reach the same object.
    function test_one_theme_per_engine() {
        verify(StyleFolder.Theme === Theme)
        Theme.setThemeMode("dark")
        compare(StyleFolder.Theme.dark, true)
        const label = createTemporaryObject(labelInStyleFolder, testCase)
        compare(colorName(label.color), "#f0f3f5")
        Theme.setThemeMode("light")
        compare(colorName(label.color), "#1c2732")
        verify(Theme.normalStyle.theme === Theme)
    }

    // A second engine has a Theme of its own that reads the same stored mode.
    function test_two_engines_read_one_stored_mode() {
        Theme.setThemeMode("dark")
        compare(testTools.themeInNewEngine(), { themeMode: "dark", dark: true, stored: "dark", error: "" })
        compare(testTools.themeInNewEngine("light").themeMode, "light")
        compare(testTools.setting("Appearance/themeMode"), "light")
    }

    // A stored value that is no mode reads "system" and the Theme still loads.
    function test_garbage_stored_mode_data() {
        return [
            { tag: "very long text", value: "dark".repeat(50000) },
            { tag: "number", value: 42 },
            { tag: "list", value: ["dark", "light"] },
            { tag: "map", value: { mode: "dark" } },
            { tag: "control characters", value: "dark\u0000\n" },
            { tag: "other letter case", value: "Light" }
        ]
    }

    function test_garbage_stored_mode(row) {
        testTools.setSetting("Appearance/themeMode", row.value)
        const theme = testTools.themeInNewEngine()
        compare(theme.error, "")
        compare(theme.themeMode, "system")
        compare(theme.dark, false)
        Theme.setThemeMode("dark")
        compare(testTools.themeInNewEngine().themeMode, "dark")
    }

    // With a settings folder that cannot be created the Theme keeps working and
    // follows the user's choice for the session.
    function test_unwritable_settings_location() {
        const ownFile = decodeURIComponent(String(Qt.resolvedUrl("tst_theme_colors.qml")).replace(/^file:\/\//, ""))
        testTools.setSettingsFolder(ownFile + "/settings")
        const theme = testTools.themeInNewEngine("dark")
        compare(theme.error, "")
        compare(theme.themeMode, "dark")
        compare(theme.dark, true)
    }
}
