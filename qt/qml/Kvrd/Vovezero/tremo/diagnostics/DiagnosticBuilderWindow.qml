import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// Stand-in of the diagnostics builder window: its inputs and the request to
// run diagnostics. It works with and without a project. A close request
// hides it.
ResponsiveWindow {
    id: window

    property string projectTitle: ""
    property bool projectLoaded: false
    property var channelOptions: []

    signal diagnosticRunRequested()

    title: "Конструктор диагностики"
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
