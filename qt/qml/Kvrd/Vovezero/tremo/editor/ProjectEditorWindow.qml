import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// Stand-in of the project editor window: a tool window of the main window,
// which shows, raises, activates and hides it and reads its `visible`. A
// close request hides it.
ResponsiveWindow {
    id: window

    title: "Редактор проекта"
    width: 1100
    height: 720
    minimumWidth: Theme.scaled(640)
    minimumHeight: Theme.scaled(440)
    visible: false
    color: Theme.backgroundColor

    onClosing: function (close) {
        close.accepted = false
        window.hide()
    }
}
