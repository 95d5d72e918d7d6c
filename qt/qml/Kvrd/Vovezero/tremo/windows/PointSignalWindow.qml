import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../recorder"

// The live oscilloscope of one input of a measuring device in a window of
// its own. The explorer creates it hidden, keeps one per device and port,
// connects the device and calls present(); the view follows the recorder's
// connection. Closing emits closed() and destroys the window.
ResponsiveWindow {
    id: window

    required property string deviceUuid
    required property int port
    required property string channelName
    required property string caption
    property alias attemptError: signalView.attemptError

    readonly property alias signalView: signalView

    signal closed()

    width: 840
    height: 420
    minimumWidth: Theme.scaled(360)
    minimumHeight: Theme.scaled(240)
    visible: false
    transientParent: null
    color: Theme.panelColor
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint
    title: "Осциллограф · " + channelName + " · " + caption

    // The explorer creates this window under one of its items, which would
    // make the explorer's window its transient parent.
    onTransientParentChanged: function () {
        if (window.transientParent !== null)
            window.transientParent = null
    }

    onClosing: function (close) {
        closed()
        destroyTimer.start()
    }

    function present() {
        transientParent = null
        presentKeepingState()
    }

    Timer {
        id: destroyTimer
        interval: 0
        onTriggered: window.destroy()
    }

    // The content, in the body font of the interface scale.
    WindowBodyContent {
        objectName: "pointSignalContent"

        PointSignalView {
            id: signalView
            objectName: "pointSignalView"
            anchors.fill: parent
            anchors.margins: Theme.scaled(6)
            controller: typeof projectSession === "undefined" ? null : projectSession.recorder // qmllint disable unqualified
            deviceUuid: window.deviceUuid
            port: window.port
            channelName: window.channelName
            caption: window.caption
            hasChannels: true
        }
    }
}
