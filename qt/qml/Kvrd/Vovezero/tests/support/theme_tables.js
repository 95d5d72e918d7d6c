.pragma library

// The appearance tables of the Theme as the user-facing design states them,
// written out literally, so the tests compare against the design and not
// against the Theme's own bindings.

// Every colour token in declaration order: [name, dark value, light value]. A
// token that follows another token has that token's value here.
const colorTokens = [
    ["defaultMarkerColor", "#005FCC", "#005FCC"],
    ["defaultHarmonicColor", "#6F42C1", "#6F42C1"],
    ["dataNormalColor", "#16A34A", "#16A34A"],
    ["dataAttentionColor", "#06B6D4", "#06B6D4"],
    ["dataWarningColor", "#EAB308", "#EAB308"],
    ["dataAlarmColor", "#DC2626", "#DC2626"],
    ["backgroundColor", "#11171D", "#F2F4F6"],
    ["panelColor", "#1C242C", "#FFFFFF"],
    ["panelAlternativeColor", "#161D24", "#F7F8FA"],
    ["borderColor", "#45515D", "#B8C1CA"],
    ["subtleBorderColor", "#313C47", "#DDE2E7"],
    ["controlBorderColor", "#5C6975", "#C5CDD5"],
    ["disabledBorderColor", "#303A44", "#DFE4E8"],
    ["textColor", "#F0F3F5", "#1C2732"],
    ["controlTextColor", "#F0F3F5", "#263442"],
    ["mutedTextColor", "#AAB4BD", "#586674"],
    ["secondaryTextColor", "#AAB4BD", "#657381"],
    ["disabledTextColor", "#7F8A94", "#89949E"],
    ["stronglyDisabledTextColor", "#7F8A94", "#929CA5"],
    ["placeholderTextColor", "#939EA8", "#74818D"],
    ["inverseTextColor", "#FFFFFF", "#FFFFFF"],
    ["accentColor", "#A89BE8", "#6748B5"],
    ["accentHoverColor", "#B9AFF0", "#593CA1"],
    ["accentPressedColor", "#CBC3F5", "#493184"],
    ["primaryActionColor", "#765FC2", "#5B3FA3"],
    ["primaryActionHoverColor", "#866FD0", "#4E358E"],
    ["primaryActionPressedColor", "#6650AE", "#402B76"],
    ["progressFillColor", "#765FC2", "#5B3FA3"],
    ["progressTrackColor", "#11171D", "#DDE2E7"],
    ["selectedColor", "#38304E", "#E9E4F4"],
    ["selectedHoverColor", "#443A5E", "#DFD8EE"],
    ["selectedPressedColor", "#51466E", "#D2C8E6"],
    ["selectionSurfaceColor", "#2B2736", "#F3F0F8"],
    ["dropTargetOverlayColor", "#66765FC2", "#665B3FA3"],
    ["successColor", "#8AB49C", "#087A36"],
    ["warningColor", "#C9B784", "#934900"],
    ["errorColor", "#CF969C", "#B00020"],
    ["dangerColor", "#CF969C", "#DC2626"],
    ["dangerTextColor", "#DFBCC2", "#B42318"],
    ["dangerBorderColor", "#CF969C", "#D92D20"],
    ["dangerHoverColor", "#45373C", "#FFF1F0"],
    ["dangerPressedColor", "#584149", "#FBCFCB"],
    ["errorActionColor", "#B00020", "#B00020"],
    ["dangerActionColor", "#DC2626", "#DC2626"],
    ["dangerActionHoverColor", "#B91C1C", "#B91C1C"],
    ["dangerActionPressedColor", "#991B1B", "#991B1B"],
    ["positiveActionColor", "#087A36", "#087A36"],
    ["secondaryAccentColor", "#765FC2", "#5B3FA3"],
    ["navigationColor", "#A89BE8", "#6748B5"],
    ["navigationFillColor", "#26765FC2", "#265B3FA3"],
    ["warningSurfaceColor", "#332F25", "#FFFBEB"],
    ["errorSurfaceColor", "#35282C", "#FEF2F2"],
    ["controlColor", "#222C35", "#F7F8F9"],
    ["controlHoverColor", "#2B3742", "#EDF1F4"],
    ["controlPressedColor", "#34424E", "#E1E7EB"],
    ["disabledControlColor", "#1A2229", "#F1F3F5"],
    ["readOnlyControlColor", "#182027", "#F5F7F8"],
    ["pressedOverlayColor", "#000000", "#000000"],
    ["focusColor", "#A89BE8", "#6748B5"],
    ["shellColor", "#17141E", "#211A30"],
    ["shellBorderColor", "#3D3749", "#453A59"],
    ["shellControlBorderColor", "#554D63", "#5B4C70"],
    ["shellControlHoverColor", "#2B2536", "#342944"],
    ["shellControlPressedColor", "#110E16", "#181121"],
    ["shellSecondaryTextColor", "#B5AFBE", "#D5CCE0"],
    ["shellDangerHoverColor", "#45373C", "#3A2E34"],
    ["shellDangerPressedColor", "#584149", "#492830"],
    ["shellDangerBorderColor", "#87656E", "#80545C"],
    ["shellDangerTextColor", "#DFBCC2", "#FECACA"],
    ["panelCloseColor", "#CF969C", "#B42318"],
    ["panelCloseHoverColor", "#E2B2B7", "#962018"],
    ["panelClosePressedColor", "#BC838B", "#791A14"],
    ["chartBackgroundColor", "#1C242C", "#FFFFFF"],
    ["chartTextColor", "#AAB4BD", "#3F4D59"],
    ["chartGridMajorColor", "#37434E", "#DDE2E7"],
    ["chartGridMinorColor", "#28333D", "#EDF0F2"],
    ["chartAxisColor", "#45515D", "#B8C1CA"],
    ["chartPrimaryColor", "#9BB7D6", "#005FCC"],
    ["chartPrimarySelectionColor", "#249BB7D6", "#14005FCC"],
    ["chartTrendColor", "#8AB49C", "#054B1F"],
    ["chartExceedanceColor", "#CF969C", "#DC2626"],
    ["chartCursorColor", "#AAB4BD", "#657381"],
    ["accentTextColor", "#FFFFFF", "#FFFFFF"],
    ["actionTextColor", "#FFFFFF", "#FFFFFF"],
    ["overlayColor", "#CC111015", "#CC211A30"],
    ["overlayTextColor", "#FFFFFF", "#FFFFFF"],
    ["floatingSurfaceColor", "#1C242C", "#FFFFFF"],
    ["scrollTrackColor", "#161D24", "#F7F8FA"],
    ["scrollThumbColor", "#5C6975", "#AAB4BD"],
    ["scrollHoverColor", "#7F8A94", "#7B8995"],
    ["scrollPressedColor", "#A89BE8", "#6748B5"],
    ["reportActionColor", "#A64F00", "#A64F00"],
    ["reportActionHoverColor", "#8F4300", "#8F4300"],
    ["reportActionPressedColor", "#753600", "#753600"],
    ["neutralStatusColor", "#7F8A94", "#74818D"]
]

// The control palette: [role, token, token of the disabled group (or null when
// the disabled group keeps the active colour)].
const paletteRoles = [
    ["window", "panelColor", null],
    ["windowText", "textColor", "disabledTextColor"],
    ["text", "textColor", "disabledTextColor"],
    ["button", "controlColor", null],
    ["buttonText", "controlTextColor", "stronglyDisabledTextColor"],
    ["base", "panelColor", null],
    ["alternateBase", "panelAlternativeColor", null],
    ["brightText", "inverseTextColor", null],
    ["toolTipBase", "panelColor", null],
    ["toolTipText", "controlTextColor", null],
    ["highlight", "accentColor", null],
    ["highlightedText", "accentTextColor", "disabledTextColor"],
    ["link", "accentColor", null],
    ["linkVisited", "accentHoverColor", null],
    ["placeholderText", "placeholderTextColor", "disabledTextColor"]
]

const markerColors = ["#DC2626", "#EF4444", "#F43F5E", "#E11D48", "#EC4899", "#DB2777", "#D946EF", "#EA580C",
    "#F97316", "#FB923C", "#F59E0B", "#FBBF24", "#FACC15", "#EAB308", "#84CC16", "#A3E635", "#4ADE80", "#22C55E",
    "#10B981", "#14B8A6", "#0D9488", "#06B6D4", "#0EA5E9", "#38BDF8", "#3B82F6", "#2563EB", "#005FCC", "#1D4ED8",
    "#4F46E5", "#6366F1", "#7C3AED", "#8B5CF6", "#6F42C1", "#A855F7", "#C026D3"]
const comparisonColors = ["#6F42C1", "#22C55E", "#F59E0B", "#06B6D4", "#EC4899", "#84CC16", "#F97316", "#4F46E5",
    "#14B8A6", "#D946EF"]
const markerCycle = ["#6F42C1", "#005FCC", "#22C55E", "#F59E0B", "#DC2626", "#06B6D4", "#EC4899", "#84CC16",
    "#F97316", "#4F46E5", "#14B8A6", "#D946EF"]
const chartSeriesDark = ["#9BB7D6", "#8AB49C", "#8DBCC3", "#B0A4D0", "#A9BD8D", "#89ADCA", "#C2A2CD", "#89B5AC",
    "#9AAED7", "#B3B6BF"]
const chartSeriesLight = ["#005FCC", "#047857", "#0891B2", "#4338CA", "#15803D", "#0369A1", "#6D28D9", "#0F766E",
    "#1D4ED8", "#334155"]

// [property, dark file, light file] below qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/.
const icons = [
    ["helpIconSource", "help-info-dark.svg", "help-info.svg"],
    ["settingsIconSource", "settings-gear-dark.svg", "settings-gear.svg"],
    ["calendarIconSource", "calendar-dark.svg", "calendar.svg"],
    ["lockClosedIconSource", "lock-closed-dark.svg", "lock-closed.svg"],
    ["lockOpenIconSource", "lock-open-dark.svg", "lock-open.svg"]
]

// Mode-independent constants: [name, value].
const constants = [
    ["borderWidth", 1], ["focusBorderWidth", 2], ["chartGridMinorWidth", 0.6], ["chartGridMajorWidth", 1],
    ["chartSeriesWidth", 1.5], ["chartPrimaryLineWidth", 1.4], ["chartMarkerBorderWidth", 1],
    ["disabledOpacity", 0.65], ["mutedOpacity", 0.72], ["reducedMotion", false], ["highContrast", false],
    ["hoverAnimationDuration", 100], ["popupAnimationDuration", 120], ["tabIndicatorDuration", 120],
    ["panelHighlightDuration", 650], ["loadingScanDuration", 1600], ["tooltipDelay", 400], ["tooltipTimeout", 5000]
]

// Unscaled size tokens: [name, compact, normal, touch].
const sizeTokens = [
    ["fontSizeTiny", 9, 10, 12], ["fontSizeCaption", 10, 11, 13], ["fontSizeBody", 11, 13, 15],
    ["fontSizeControl", 11, 13, 15], ["fontSizeSubtitle", 13, 14, 16], ["fontSizeTitle", 14, 16, 18],
    ["fontSizeHeading", 16, 19, 22], ["controlHeight", 30, 38, 48], ["smallControlHeight", 26, 32, 44],
    ["toolButtonSize", 30, 36, 48], ["smallToolButtonSize", 22, 24, 36], ["smallToolIconSize", 16, 16, 24],
    ["titleBarHeight", 22, 24, 36], ["menuItemHeight", 30, 36, 48], ["checkIndicatorSize", 16, 18, 24],
    ["rowHeight", 32, 38, 48], ["controlHorizontalPadding", 9, 12, 16], ["buttonHorizontalPadding", 10, 14, 18],
    ["controlVerticalPadding", 5, 7, 10], ["controlSpacing", 5, 8, 12], ["menuHorizontalPadding", 9, 12, 16],
    ["tooltipPadding", 5, 7, 10], ["outerMargin", 8, 12, 16], ["panelSpacing", 6, 10, 14],
    ["panelRadius", 4, 6, 8], ["controlRadius", 3, 4, 6], ["popupRadius", 4, 6, 8]
]
