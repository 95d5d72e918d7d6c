import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// Stand-in of the recorder window: its input and its life as a tool window
// of the main window, which shows, raises, activates and hides it. A close
// request hides it.
ResponsiveWindow {
    id: window

    // The recorder controller of the project session.
    property var controller: null

    title: "Рекордер"
    width: 960
    height: 640
    minimumWidth: Theme.scaled(480)
    minimumHeight: Theme.scaled(360)
    visible: false
    color: Theme.backgroundColor

    onClosing: function (close) {
        close.accepted = false
        window.hide()
    }
}
