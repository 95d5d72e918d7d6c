import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// Stand-in of the diagnostics runner window: its inputs and the batch signal,
// emitted when the runner reports that a batch of a tag has finished. A close
// request hides it.
ResponsiveWindow {
    id: window

    property var runner: null
    property var session: null

    signal batchCompleted(string tag)

    title: "Диагностика"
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

    Connections {
        target: window.runner
        // A runner without batches (a test's state double) lacks the signal.
        ignoreUnknownSignals: true

        function onBatchFinished(tag) {
            window.batchCompleted(String(tag))
        }
    }
}
