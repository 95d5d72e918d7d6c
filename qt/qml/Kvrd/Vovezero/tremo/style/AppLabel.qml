import QtQuick
import QtQuick.Controls.Basic

// A Basic label in the theme's text colours. Plain text unless the caller asks
// for rich text, so markup from data is never rendered.
Label {
    textFormat: Text.PlainText
    color: enabled ? Theme.textColor : Theme.disabledTextColor
    linkColor: Theme.accentColor
}
