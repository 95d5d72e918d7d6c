import QtQuick
import QtQuick.Controls.Basic

// A Basic busy indicator drawn in the theme's progress colour.
BusyIndicator {
    palette.dark: enabled ? Theme.progressFillColor : Theme.disabledTextColor
}
