import QtQuick

// The Theme presented for one density: colours, opacities, line widths and the
// hover duration exactly as the Theme has them, font sizes and size metrics
// resolved for this density and scaled. The Theme creates the only three
// (normalStyle, compactStyle, touchStyle) and sets `theme` on each.
QtObject {
    property var theme: null
    property string densityMode: theme ? theme.densityMode : "normal"
    readonly property bool compactMode: densityMode === "compact"
    readonly property string fontFamily: theme.fontFamily

    readonly property int fontSizeTiny: theme.metric("fontSizeTiny", densityMode)
    readonly property int fontSizeCaption: theme.metric("fontSizeCaption", densityMode)
    readonly property int fontSizeBody: theme.metric("fontSizeBody", densityMode)
    readonly property int fontSizeControl: theme.metric("fontSizeControl", densityMode)
    readonly property int fontSizeSubtitle: theme.metric("fontSizeSubtitle", densityMode)
    readonly property int fontSizeTitle: theme.metric("fontSizeTitle", densityMode)
    readonly property int fontSizeHeading: theme.metric("fontSizeHeading", densityMode)

    readonly property color backgroundColor: theme.backgroundColor
    readonly property color panelColor: theme.panelColor
    readonly property color panelAlternativeColor: theme.panelAlternativeColor
    readonly property color borderColor: theme.borderColor
    readonly property color subtleBorderColor: theme.subtleBorderColor
    readonly property color controlBorderColor: theme.controlBorderColor
    readonly property color disabledBorderColor: theme.disabledBorderColor
    readonly property color textColor: theme.textColor
    readonly property color controlTextColor: theme.controlTextColor
    readonly property color mutedTextColor: theme.mutedTextColor
    readonly property color secondaryTextColor: theme.secondaryTextColor
    readonly property color disabledTextColor: theme.disabledTextColor
    readonly property color stronglyDisabledTextColor: theme.stronglyDisabledTextColor
    readonly property color placeholderTextColor: theme.placeholderTextColor
    readonly property color inverseTextColor: theme.inverseTextColor
    readonly property color accentColor: theme.accentColor
    readonly property color accentHoverColor: theme.accentHoverColor
    readonly property color accentPressedColor: theme.accentPressedColor
    readonly property color primaryActionColor: theme.primaryActionColor
    readonly property color primaryActionHoverColor: theme.primaryActionHoverColor
    readonly property color primaryActionPressedColor: theme.primaryActionPressedColor
    readonly property color progressFillColor: theme.progressFillColor
    readonly property color progressTrackColor: theme.progressTrackColor
    readonly property color selectedColor: theme.selectedColor
    readonly property color selectedHoverColor: theme.selectedHoverColor
    readonly property color selectedPressedColor: theme.selectedPressedColor
    readonly property color selectionSurfaceColor: theme.selectionSurfaceColor
    readonly property color dropTargetOverlayColor: theme.dropTargetOverlayColor
    readonly property color successColor: theme.successColor
    readonly property color warningColor: theme.warningColor
    readonly property color errorColor: theme.errorColor
    readonly property color errorActionColor: theme.errorActionColor
    readonly property color dangerColor: theme.dangerColor
    readonly property color dangerTextColor: theme.dangerTextColor
    readonly property color dangerBorderColor: theme.dangerBorderColor
    readonly property color dangerHoverColor: theme.dangerHoverColor
    readonly property color dangerPressedColor: theme.dangerPressedColor
    readonly property color dangerActionColor: theme.dangerActionColor
    readonly property color dangerActionHoverColor: theme.dangerActionHoverColor
    readonly property color dangerActionPressedColor: theme.dangerActionPressedColor
    readonly property color positiveActionColor: theme.positiveActionColor
    readonly property color secondaryAccentColor: theme.secondaryAccentColor
    readonly property color navigationColor: theme.navigationColor
    readonly property color navigationFillColor: theme.navigationFillColor
    readonly property color warningSurfaceColor: theme.warningSurfaceColor
    readonly property color errorSurfaceColor: theme.errorSurfaceColor
    readonly property color controlColor: theme.controlColor
    readonly property color controlHoverColor: theme.controlHoverColor
    readonly property color controlPressedColor: theme.controlPressedColor
    readonly property color disabledControlColor: theme.disabledControlColor
    readonly property color readOnlyControlColor: theme.readOnlyControlColor
    readonly property color pressedOverlayColor: theme.pressedOverlayColor
    readonly property color focusColor: theme.focusColor
    readonly property real disabledOpacity: theme.disabledOpacity
    readonly property real mutedOpacity: theme.mutedOpacity
    readonly property color shellColor: theme.shellColor
    readonly property color shellBorderColor: theme.shellBorderColor
    readonly property color shellControlBorderColor: theme.shellControlBorderColor
    readonly property color shellControlHoverColor: theme.shellControlHoverColor
    readonly property color shellControlPressedColor: theme.shellControlPressedColor
    readonly property color shellSecondaryTextColor: theme.shellSecondaryTextColor
    readonly property color shellDangerHoverColor: theme.shellDangerHoverColor
    readonly property color shellDangerPressedColor: theme.shellDangerPressedColor
    readonly property color shellDangerBorderColor: theme.shellDangerBorderColor
    readonly property color shellDangerTextColor: theme.shellDangerTextColor
    readonly property color chartBackgroundColor: theme.chartBackgroundColor
    readonly property color chartTextColor: theme.chartTextColor
    readonly property color chartGridMajorColor: theme.chartGridMajorColor
    readonly property color chartGridMinorColor: theme.chartGridMinorColor
    readonly property color chartAxisColor: theme.chartAxisColor
    readonly property color chartPrimaryColor: theme.chartPrimaryColor
    readonly property color chartPrimarySelectionColor: theme.chartPrimarySelectionColor
    readonly property color chartTrendColor: theme.chartTrendColor
    readonly property color chartExceedanceColor: theme.chartExceedanceColor
    readonly property color chartCursorColor: theme.chartCursorColor
    readonly property var chartSeriesColors: theme.chartSeriesColors
    readonly property real borderWidth: theme.borderWidth
    readonly property real focusBorderWidth: theme.focusBorderWidth
    readonly property real chartGridMinorWidth: theme.chartGridMinorWidth
    readonly property real chartGridMajorWidth: theme.chartGridMajorWidth
    readonly property real chartSeriesWidth: theme.chartSeriesWidth
    readonly property real chartPrimaryLineWidth: theme.chartPrimaryLineWidth
    readonly property real chartMarkerBorderWidth: theme.chartMarkerBorderWidth

    readonly property int controlHeight: theme.metric("controlHeight", densityMode)
    readonly property int smallControlHeight: theme.metric("smallControlHeight", densityMode)
    readonly property int toolButtonSize: theme.metric("toolButtonSize", densityMode)
    readonly property int smallToolButtonSize: theme.metric("smallToolButtonSize", densityMode)
    readonly property int smallToolIconSize: theme.metric("smallToolIconSize", densityMode)
    readonly property int titleBarHeight: theme.metric("titleBarHeight", densityMode)
    readonly property int menuItemHeight: theme.metric("menuItemHeight", densityMode)
    readonly property int checkIndicatorSize: theme.metric("checkIndicatorSize", densityMode)
    readonly property int rowHeight: theme.metric("rowHeight", densityMode)
    readonly property int controlHorizontalPadding: theme.metric("controlHorizontalPadding", densityMode)
    readonly property int buttonHorizontalPadding: theme.metric("buttonHorizontalPadding", densityMode)
    readonly property int controlVerticalPadding: theme.metric("controlVerticalPadding", densityMode)
    readonly property int controlSpacing: theme.metric("controlSpacing", densityMode)
    readonly property int menuHorizontalPadding: theme.metric("menuHorizontalPadding", densityMode)
    readonly property int tooltipPadding: theme.metric("tooltipPadding", densityMode)
    readonly property int outerMargin: theme.metric("outerMargin", densityMode)
    readonly property int panelSpacing: theme.metric("panelSpacing", densityMode)
    readonly property int panelRadius: theme.metric("panelRadius", densityMode)
    readonly property int controlRadius: theme.metric("controlRadius", densityMode)
    readonly property int popupRadius: theme.metric("popupRadius", densityMode)

    readonly property int hoverAnimationDuration: theme.hoverAnimationDuration
}
