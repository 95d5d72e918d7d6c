import QtQuick
import QtQuick.Controls.Basic

// A Basic progress bar whose fill and track take the theme's colours.
ProgressBar {
    palette.dark: enabled ? Theme.progressFillColor : Theme.disabledTextColor
    palette.midlight: Theme.progressTrackColor
}
