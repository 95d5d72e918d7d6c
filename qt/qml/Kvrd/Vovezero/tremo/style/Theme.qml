pragma Singleton
import QtQuick
import Qt.labs.settings
import Kvrd.Platform
import "Contrast.js" as Contrast

// The one source of the interface's look: the appearance mode with every colour
// token, the control palette, the colour lists and icons, and the density modes
// with the interface scale and size tokens. One object per engine; the UI
// documents import this folder ("../style") or the module and both reach the
// same instance. Everything here is a live binding; only the mode is stored.
QtObject {
    id: themeRoot

    // Appearance mode ---------------------------------------------------------

    // The user's mode in the settings group "Appearance", key "themeMode".
    readonly property Settings appearanceSettings: Settings {
        category: "Appearance"
        property string themeMode: "system"
        // The main window's density and scale are read here once (below), and
        // never as properties: this object writes all its properties back
        // whenever one changes, which would store the values read at start
        // over the user's later choice.
    }

    // The stored mode when it is exactly "light" or "dark", else "system"; the
    // stored text itself is never rewritten here.
    readonly property string themeMode: {
        const stored = appearanceSettings.themeMode
        return stored === "light" || stored === "dark" ? stored : "system"
    }

    // In "system" mode only a dark platform scheme gives the dark palette; a
    // light or unknown one gives the light palette.
    readonly property bool dark: themeMode === "dark"
                                 || (themeMode === "system"
                                     && PlatformColorScheme.colorScheme === PlatformColorScheme.Dark)

    // Stores the mode at once (a property change alone is written about 500 ms
    // later), so a choice survives a crash right after it.
    function setThemeMode(mode) {
        const value = mode === "light" || mode === "dark" ? mode : "system"
        appearanceSettings.themeMode = value
        appearanceSettings.setValue("themeMode", value)
        appearanceSettings.sync()
    }

    // The text colour on a surface filled with `fill`.
    function actionTextFor(fill) {
        if (Qt.colorEqual(fill, primaryActionColor))
            return actionTextColor
        const c = Qt.color(fill)
        return Contrast.textColorForLuminance(Contrast.relativeLuminance(c.r, c.g, c.b))
    }

    // Colour tokens -----------------------------------------------------------

    readonly property color defaultMarkerColor: "#005FCC"
    readonly property color defaultHarmonicColor: "#6F42C1"
    readonly property color dataNormalColor: "#16A34A"
    readonly property color dataAttentionColor: "#06B6D4"
    readonly property color dataWarningColor: "#EAB308"
    readonly property color dataAlarmColor: "#DC2626"
    readonly property color backgroundColor: dark ? "#11171D" : "#F2F4F6"
    readonly property color panelColor: dark ? "#1C242C" : "#FFFFFF"
    readonly property color panelAlternativeColor: dark ? "#161D24" : "#F7F8FA"
    readonly property color borderColor: dark ? "#45515D" : "#B8C1CA"
    readonly property color subtleBorderColor: dark ? "#313C47" : "#DDE2E7"
    readonly property color controlBorderColor: dark ? "#5C6975" : "#C5CDD5"
    readonly property color disabledBorderColor: dark ? "#303A44" : "#DFE4E8"
    readonly property color textColor: dark ? "#F0F3F5" : "#1C2732"
    readonly property color controlTextColor: dark ? "#F0F3F5" : "#263442"
    readonly property color mutedTextColor: dark ? "#AAB4BD" : "#586674"
    readonly property color secondaryTextColor: dark ? "#AAB4BD" : "#657381"
    readonly property color disabledTextColor: dark ? "#7F8A94" : "#89949E"
    readonly property color stronglyDisabledTextColor: dark ? "#7F8A94" : "#929CA5"
    readonly property color placeholderTextColor: dark ? "#939EA8" : "#74818D"
    readonly property color inverseTextColor: "#FFFFFF"
    readonly property color accentColor: dark ? "#A89BE8" : "#6748B5"
    readonly property color accentHoverColor: dark ? "#B9AFF0" : "#593CA1"
    readonly property color accentPressedColor: dark ? "#CBC3F5" : "#493184"
    readonly property color primaryActionColor: dark ? "#765FC2" : "#5B3FA3"
    readonly property color primaryActionHoverColor: dark ? "#866FD0" : "#4E358E"
    readonly property color primaryActionPressedColor: dark ? "#6650AE" : "#402B76"
    readonly property color progressFillColor: primaryActionColor
    readonly property color progressTrackColor: dark ? "#11171D" : subtleBorderColor
    readonly property color selectedColor: dark ? "#38304E" : "#E9E4F4"
    readonly property color selectedHoverColor: dark ? "#443A5E" : "#DFD8EE"
    readonly property color selectedPressedColor: dark ? "#51466E" : "#D2C8E6"
    readonly property color selectionSurfaceColor: dark ? "#2B2736" : "#F3F0F8"
    readonly property color dropTargetOverlayColor: dark ? "#66765FC2" : "#665B3FA3"
    readonly property color successColor: dark ? "#8AB49C" : "#087A36"
    readonly property color warningColor: dark ? "#C9B784" : "#934900"
    readonly property color errorColor: dark ? "#CF969C" : "#B00020"
    readonly property color dangerColor: dark ? "#CF969C" : "#DC2626"
    readonly property color dangerTextColor: dark ? "#DFBCC2" : "#B42318"
    readonly property color dangerBorderColor: dark ? "#CF969C" : "#D92D20"
    readonly property color dangerHoverColor: dark ? "#45373C" : "#FFF1F0"
    readonly property color dangerPressedColor: dark ? "#584149" : "#FBCFCB"
    readonly property color errorActionColor: "#B00020"
    readonly property color dangerActionColor: "#DC2626"
    readonly property color dangerActionHoverColor: "#B91C1C"
    readonly property color dangerActionPressedColor: "#991B1B"
    readonly property color positiveActionColor: "#087A36"
    readonly property color secondaryAccentColor: primaryActionColor
    readonly property color navigationColor: accentColor
    readonly property color navigationFillColor: dark ? "#26765FC2" : "#265B3FA3"
    readonly property color warningSurfaceColor: dark ? "#332F25" : "#FFFBEB"
    readonly property color errorSurfaceColor: dark ? "#35282C" : "#FEF2F2"
    readonly property color controlColor: dark ? "#222C35" : "#F7F8F9"
    readonly property color controlHoverColor: dark ? "#2B3742" : "#EDF1F4"
    readonly property color controlPressedColor: dark ? "#34424E" : "#E1E7EB"
    readonly property color disabledControlColor: dark ? "#1A2229" : "#F1F3F5"
    readonly property color readOnlyControlColor: dark ? "#182027" : "#F5F7F8"
    readonly property color pressedOverlayColor: "#000000"
    readonly property color focusColor: accentColor
    readonly property color shellColor: dark ? "#17141E" : "#211A30"
    readonly property color shellBorderColor: dark ? "#3D3749" : "#453A59"
    readonly property color shellControlBorderColor: dark ? "#554D63" : "#5B4C70"
    readonly property color shellControlHoverColor: dark ? "#2B2536" : "#342944"
    readonly property color shellControlPressedColor: dark ? "#110E16" : "#181121"
    readonly property color shellSecondaryTextColor: dark ? "#B5AFBE" : "#D5CCE0"
    readonly property color shellDangerHoverColor: dark ? "#45373C" : "#3A2E34"
    readonly property color shellDangerPressedColor: dark ? "#584149" : "#492830"
    readonly property color shellDangerBorderColor: dark ? "#87656E" : "#80545C"
    readonly property color shellDangerTextColor: dark ? "#DFBCC2" : "#FECACA"
    readonly property color panelCloseColor: dark ? "#CF969C" : "#B42318"
    readonly property color panelCloseHoverColor: dark ? "#E2B2B7" : "#962018"
    readonly property color panelClosePressedColor: dark ? "#BC838B" : "#791A14"
    readonly property color chartBackgroundColor: panelColor
    readonly property color chartTextColor: dark ? "#AAB4BD" : "#3F4D59"
    readonly property color chartGridMajorColor: dark ? "#37434E" : subtleBorderColor
    readonly property color chartGridMinorColor: dark ? "#28333D" : "#EDF0F2"
    readonly property color chartAxisColor: borderColor
    readonly property color chartPrimaryColor: dark ? "#9BB7D6" : "#005FCC"
    readonly property color chartPrimarySelectionColor: dark ? "#249BB7D6" : "#14005FCC"
    readonly property color chartTrendColor: dark ? "#8AB49C" : "#054B1F"
    readonly property color chartExceedanceColor: dangerColor
    readonly property color chartCursorColor: secondaryTextColor
    readonly property color accentTextColor: "#FFFFFF"
    readonly property color actionTextColor: "#FFFFFF"
    readonly property color overlayColor: dark ? "#CC111015" : "#CC211A30"
    readonly property color overlayTextColor: "#FFFFFF"
    readonly property color floatingSurfaceColor: panelColor
    readonly property color scrollTrackColor: panelAlternativeColor
    readonly property color scrollThumbColor: dark ? "#5C6975" : "#AAB4BD"
    readonly property color scrollHoverColor: dark ? "#7F8A94" : "#7B8995"
    readonly property color scrollPressedColor: accentColor
    readonly property color reportActionColor: "#A64F00"
    readonly property color reportActionHoverColor: "#8F4300"
    readonly property color reportActionPressedColor: "#753600"
    readonly property color neutralStatusColor: dark ? "#7F8A94" : "#74818D"

    // The palette that windows and dialogs assign so that the Basic style's
    // controls take the theme's colours: the roles below in the active and
    // inactive groups, and in the disabled group with five roles overridden.
    // Each group is set on its own: a role set on the palette itself is written
    // into every group whenever its binding changes, which would undo the
    // disabled overrides after a mode switch.
    readonly property Palette controlPalette: Palette {
        active.window: themeRoot.panelColor
        active.windowText: themeRoot.textColor
        active.text: themeRoot.textColor
        active.button: themeRoot.controlColor
        active.buttonText: themeRoot.controlTextColor
        active.base: themeRoot.panelColor
        active.alternateBase: themeRoot.panelAlternativeColor
        active.brightText: themeRoot.inverseTextColor
        active.toolTipBase: themeRoot.panelColor
        active.toolTipText: themeRoot.controlTextColor
        active.highlight: themeRoot.accentColor
        active.highlightedText: themeRoot.accentTextColor
        active.link: themeRoot.accentColor
        active.linkVisited: themeRoot.accentHoverColor
        active.placeholderText: themeRoot.placeholderTextColor

        inactive.window: themeRoot.panelColor
        inactive.windowText: themeRoot.textColor
        inactive.text: themeRoot.textColor
        inactive.button: themeRoot.controlColor
        inactive.buttonText: themeRoot.controlTextColor
        inactive.base: themeRoot.panelColor
        inactive.alternateBase: themeRoot.panelAlternativeColor
        inactive.brightText: themeRoot.inverseTextColor
        inactive.toolTipBase: themeRoot.panelColor
        inactive.toolTipText: themeRoot.controlTextColor
        inactive.highlight: themeRoot.accentColor
        inactive.highlightedText: themeRoot.accentTextColor
        inactive.link: themeRoot.accentColor
        inactive.linkVisited: themeRoot.accentHoverColor
        inactive.placeholderText: themeRoot.placeholderTextColor

        disabled.window: themeRoot.panelColor
        disabled.windowText: themeRoot.disabledTextColor
        disabled.text: themeRoot.disabledTextColor
        disabled.button: themeRoot.controlColor
        disabled.buttonText: themeRoot.stronglyDisabledTextColor
        disabled.base: themeRoot.panelColor
        disabled.alternateBase: themeRoot.panelAlternativeColor
        disabled.brightText: themeRoot.inverseTextColor
        disabled.toolTipBase: themeRoot.panelColor
        disabled.toolTipText: themeRoot.controlTextColor
        disabled.highlight: themeRoot.accentColor
        disabled.highlightedText: themeRoot.disabledTextColor
        disabled.link: themeRoot.accentColor
        disabled.linkVisited: themeRoot.accentHoverColor
        disabled.placeholderText: themeRoot.disabledTextColor
    }

    // The palette of Qt Quick's own dialogs (the file dialog): the control
    // palette's roles and the surface roles those dialogs draw with, light
    // (header, footer and the chosen row's ground), midlight (a pressed row),
    // mid, dark (the frame) and shadow (the dimming behind). The chosen row is
    // `light` tinted by a sixth of `highlight` under `highlightedText`, so
    // that text takes the text colour; buttons, drawn without a frame, take
    // the pressed control colour to stand out from `light`.
    readonly property Palette dialogPalette: Palette {
        active.window: themeRoot.panelColor
        active.windowText: themeRoot.textColor
        active.text: themeRoot.textColor
        active.button: themeRoot.controlPressedColor
        active.buttonText: themeRoot.controlTextColor
        active.base: themeRoot.panelColor
        active.alternateBase: themeRoot.panelAlternativeColor
        active.brightText: themeRoot.inverseTextColor
        active.toolTipBase: themeRoot.panelColor
        active.toolTipText: themeRoot.controlTextColor
        active.highlight: themeRoot.accentColor
        active.highlightedText: themeRoot.textColor
        active.link: themeRoot.accentColor
        active.linkVisited: themeRoot.accentHoverColor
        active.placeholderText: themeRoot.placeholderTextColor
        active.light: themeRoot.panelAlternativeColor
        active.midlight: themeRoot.controlPressedColor
        active.mid: themeRoot.controlBorderColor
        active.dark: themeRoot.borderColor
        active.shadow: themeRoot.pressedOverlayColor

        inactive.window: themeRoot.panelColor
        inactive.windowText: themeRoot.textColor
        inactive.text: themeRoot.textColor
        inactive.button: themeRoot.controlPressedColor
        inactive.buttonText: themeRoot.controlTextColor
        inactive.base: themeRoot.panelColor
        inactive.alternateBase: themeRoot.panelAlternativeColor
        inactive.brightText: themeRoot.inverseTextColor
        inactive.toolTipBase: themeRoot.panelColor
        inactive.toolTipText: themeRoot.controlTextColor
        inactive.highlight: themeRoot.accentColor
        inactive.highlightedText: themeRoot.textColor
        inactive.link: themeRoot.accentColor
        inactive.linkVisited: themeRoot.accentHoverColor
        inactive.placeholderText: themeRoot.placeholderTextColor
        inactive.light: themeRoot.panelAlternativeColor
        inactive.midlight: themeRoot.controlPressedColor
        inactive.mid: themeRoot.controlBorderColor
        inactive.dark: themeRoot.borderColor
        inactive.shadow: themeRoot.pressedOverlayColor

        disabled.window: themeRoot.panelColor
        disabled.windowText: themeRoot.disabledTextColor
        disabled.text: themeRoot.disabledTextColor
        disabled.button: themeRoot.controlPressedColor
        disabled.buttonText: themeRoot.stronglyDisabledTextColor
        disabled.base: themeRoot.panelColor
        disabled.alternateBase: themeRoot.panelAlternativeColor
        disabled.brightText: themeRoot.inverseTextColor
        disabled.toolTipBase: themeRoot.panelColor
        disabled.toolTipText: themeRoot.controlTextColor
        disabled.highlight: themeRoot.accentColor
        disabled.highlightedText: themeRoot.disabledTextColor
        disabled.link: themeRoot.accentColor
        disabled.linkVisited: themeRoot.accentHoverColor
        disabled.placeholderText: themeRoot.disabledTextColor
        disabled.light: themeRoot.panelAlternativeColor
        disabled.midlight: themeRoot.controlPressedColor
        disabled.mid: themeRoot.controlBorderColor
        disabled.dark: themeRoot.borderColor
        disabled.shadow: themeRoot.pressedOverlayColor
    }

    // Colour lists --------------------------------------------------------------

    readonly property var markerColors: ["#DC2626", "#EF4444", "#F43F5E", "#E11D48", "#EC4899", "#DB2777",
        "#D946EF", "#EA580C", "#F97316", "#FB923C", "#F59E0B", "#FBBF24", "#FACC15", "#EAB308", "#84CC16",
        "#A3E635", "#4ADE80", "#22C55E", "#10B981", "#14B8A6", "#0D9488", "#06B6D4", "#0EA5E9", "#38BDF8",
        "#3B82F6", "#2563EB", "#005FCC", "#1D4ED8", "#4F46E5", "#6366F1", "#7C3AED", "#8B5CF6", "#6F42C1",
        "#A855F7", "#C026D3"]
    readonly property var comparisonColors: ["#6F42C1", "#22C55E", "#F59E0B", "#06B6D4", "#EC4899", "#84CC16",
        "#F97316", "#4F46E5", "#14B8A6", "#D946EF"]
    readonly property var markerCycle: ["#6F42C1", "#005FCC", "#22C55E", "#F59E0B", "#DC2626", "#06B6D4",
        "#EC4899", "#84CC16", "#F97316", "#4F46E5", "#14B8A6", "#D946EF"]
    // A new array whenever the mode changes.
    readonly property var chartSeriesColors: dark
        ? ["#9BB7D6", "#8AB49C", "#8DBCC3", "#B0A4D0", "#A9BD8D", "#89ADCA", "#C2A2CD", "#89B5AC", "#9AAED7",
           "#B3B6BF"]
        : ["#005FCC", "#047857", "#0891B2", "#4338CA", "#15803D", "#0369A1", "#6D28D9", "#0F766E", "#1D4ED8",
           "#334155"]
    // Traffic-light defaults, lowest level first, as Qt's lower-case colour names.
    readonly property var thresholdLevelColors: ({
        a: String(dataNormalColor),
        b: String(dataAttentionColor),
        c: String(dataWarningColor),
        d: String(dataAlarmColor)
    })

    // Icons ----------------------------------------------------------------------

    readonly property url helpIconSource: Qt.resolvedUrl(dark ? "../assets/help-info-dark.svg"
                                                              : "../assets/help-info.svg")
    readonly property url settingsIconSource: Qt.resolvedUrl(dark ? "../assets/settings-gear-dark.svg"
                                                                  : "../assets/settings-gear.svg")
    readonly property url calendarIconSource: Qt.resolvedUrl(dark ? "../assets/calendar-dark.svg"
                                                                  : "../assets/calendar.svg")
    readonly property url lockClosedIconSource: Qt.resolvedUrl(dark ? "../assets/lock-closed-dark.svg"
                                                                    : "../assets/lock-closed.svg")
    readonly property url lockOpenIconSource: Qt.resolvedUrl(dark ? "../assets/lock-open-dark.svg"
                                                                  : "../assets/lock-open.svg")

    // The project tree's icons (tremo/assets/project-tree/<name>.svg, and
    // "<name>-dark.svg" in dark mode): the node kinds, groups and objects also
    // by their type ("group-<type>", "object-<type>"), then the states as
    // "<kind>-<state>". The table maps each name to the URL of the current mode.
    readonly property var projectTreeIconNames: [
        "project", "group", "group-factory", "group-cnc-machine", "group-mechanism", "group-unit", "object",
        "object-sliding-bearing", "object-rolling-bearing", "object-ballscrew", "object-gear-transmission",
        "object-belt-drive", "object-chain-belt-drive", "object-pump", "object-planetary-gear",
        "object-turbine", "object-electrical-engine", "point", "route", "device", "device-mobile", "channel",
        "recording", "point-exceedance", "route-start", "device-connected", "device-disconnected",
        "channel-off", "recording-diagnostic", "recording-missing"
    ]
    readonly property var projectTreeIcons: {
        const table = Object.create(null)
        for (const name of projectTreeIconNames)
            table[name] = Qt.resolvedUrl("../assets/project-tree/" + name + (dark ? "-dark.svg" : ".svg"))
        return table
    }

    // Line widths (unscaled pixels), opacities, flags and durations (ms) ---------

    readonly property real borderWidth: 1
    readonly property real focusBorderWidth: 2
    readonly property real chartGridMinorWidth: 0.6
    readonly property real chartGridMajorWidth: 1
    readonly property real chartSeriesWidth: 1.5
    readonly property real chartPrimaryLineWidth: 1.4
    readonly property real chartMarkerBorderWidth: 1
    readonly property real disabledOpacity: 0.65
    readonly property real mutedOpacity: 0.72
    readonly property bool reducedMotion: false
    readonly property bool highContrast: false
    readonly property int hoverAnimationDuration: reducedMotion ? 0 : 100
    readonly property int popupAnimationDuration: reducedMotion ? 0 : 120
    readonly property int tabIndicatorDuration: 120
    readonly property int panelHighlightDuration: 650
    readonly property int loadingScanDuration: 1600
    readonly property int tooltipDelay: 400
    readonly property int tooltipTimeout: 5000

    // Density, interface scale and size metrics -----------------------------------

    // Written by the main window; the Theme does not store them. They start
    // at the values the main window stored (checked as it checks them), so
    // that the windows made with the main window, before it applies them, are
    // built at them: a layout of a window not yet shown can keep the sizes its
    // items had before a later change of scale until the window is resized.
    property string densityMode: "normal"
    property real uiScale: 1
    Component.onCompleted: {
        const density = appearanceSettings.value("densityMode", "normal")
        densityMode = density === "compact" || density === "touch" ? density : "normal"
        const scale = Number(appearanceSettings.value("uiScale", 1))
        uiScale = Number.isFinite(scale) ? Math.max(0.9, Math.min(1.5, scale)) : 1
    }
    property real viewportScale: 1
    readonly property real effectiveScale: uiScale * viewportScale

    readonly property ApplicationStyle normalStyle: ApplicationStyle {
        theme: themeRoot
        densityMode: "normal"
    }
    readonly property ApplicationStyle compactStyle: ApplicationStyle {
        theme: themeRoot
        densityMode: "compact"
    }
    readonly property ApplicationStyle touchStyle: ApplicationStyle {
        theme: themeRoot
        densityMode: "touch"
    }

    // Requested by name; the platform's font matching substitutes a missing one.
    readonly property string fontFamily: "Segoe UI"
    readonly property int minimumFontSize: 12

    // Unscaled sizes per density; the "fontSize" tokens are font pixel sizes.
    readonly property var sizeTokens: ({
        fontSizeTiny: { compact: 9, normal: 10, touch: 12 },
        fontSizeCaption: { compact: 10, normal: 11, touch: 13 },
        fontSizeBody: { compact: 11, normal: 13, touch: 15 },
        fontSizeControl: { compact: 11, normal: 13, touch: 15 },
        fontSizeSubtitle: { compact: 13, normal: 14, touch: 16 },
        fontSizeTitle: { compact: 14, normal: 16, touch: 18 },
        fontSizeHeading: { compact: 16, normal: 19, touch: 22 },
        controlHeight: { compact: 30, normal: 38, touch: 48 },
        smallControlHeight: { compact: 26, normal: 32, touch: 44 },
        toolButtonSize: { compact: 30, normal: 36, touch: 48 },
        smallToolButtonSize: { compact: 22, normal: 24, touch: 36 },
        smallToolIconSize: { compact: 16, normal: 16, touch: 24 },
        titleBarHeight: { compact: 22, normal: 24, touch: 36 },
        menuItemHeight: { compact: 30, normal: 36, touch: 48 },
        checkIndicatorSize: { compact: 16, normal: 18, touch: 24 },
        rowHeight: { compact: 32, normal: 38, touch: 48 },
        controlHorizontalPadding: { compact: 9, normal: 12, touch: 16 },
        buttonHorizontalPadding: { compact: 10, normal: 14, touch: 18 },
        controlVerticalPadding: { compact: 5, normal: 7, touch: 10 },
        controlSpacing: { compact: 5, normal: 8, touch: 12 },
        menuHorizontalPadding: { compact: 9, normal: 12, touch: 16 },
        tooltipPadding: { compact: 5, normal: 7, touch: 10 },
        outerMargin: { compact: 8, normal: 12, touch: 16 },
        panelSpacing: { compact: 6, normal: 10, touch: 14 },
        panelRadius: { compact: 4, normal: 6, touch: 8 },
        controlRadius: { compact: 3, normal: 4, touch: 6 },
        popupRadius: { compact: 4, normal: 6, touch: 8 }
    })

    readonly property int scrollBarSize: scaled(10)

    // The style object of a density; an empty density means the Theme's own.
    function forDensity(density) {
        const d = density ? density : densityMode
        if (d === "compact")
            return compactStyle
        if (d === "touch")
            return touchStyle
        return normalStyle
    }

    // A pixel size times the effective scale: whole, halves upward, at least 1;
    // a value that is not a number stays not-a-number.
    function scaled(value) {
        return Math.max(1, Math.floor(Number(value) * effectiveScale + 0.5))
    }

    function fontSize(value) {
        return Math.max(minimumFontSize, scaled(value))
    }

    // Size token `name` of a density ("normal" unless exactly "compact" or
    // "touch"), scaled; an unknown name is a TypeError.
    function metric(name, density) {
        if (!sizeTokens.hasOwnProperty(name))
            throw new TypeError("Theme.metric: unknown size token " + name)
        const d = density === "compact" || density === "touch" ? density : "normal"
        const value = sizeTokens[name][d]
        return String(name).indexOf("fontSize") === 0 ? fontSize(value) : scaled(value)
    }
}
