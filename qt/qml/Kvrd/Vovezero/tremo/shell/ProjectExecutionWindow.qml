import QtQuick
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The modal window that is up exactly while a run locks the project: a
// classifier model build, a foreground classifier test or a diagnostic run
// (in that order of precedence), with its progress and the stop button. It is
// the one window that the session's input filter lets the user operate while
// the project is locked: the filter passes input to a window whose
// projectExecutionStopSurface is true, and keys only to the item named
// "projectExecutionStopButton", which takes the focus whenever the window
// shows. After a stop the window stays up with the stopping texts until the
// lock falls.
ResponsiveWindow {
    id: window

    required property var session
    readonly property bool projectExecutionStopSurface: true
    readonly property bool locked: !!session && session.projectInteractionLocked === true
    readonly property bool building: !!session && session.classifierBuildRunning === true
    readonly property bool testing: !!session && session.classifierTestInteractiveRunning === true
    readonly property var runner: session ? session.diagnosticRunner : null
    property int classifierProgress: 0
    property bool stopping: false

    // Asks the session to stop the run, once per showing and only while the
    // project is locked.
    function stopExecution() {
        if (!locked || stopping)
            return
        stopping = true
        session.cancelProjectExecution()
    }

    windowGeometry.scaleInitialSize: false
    visible: locked
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint
    color: Theme.panelColor
    title: building ? "Создание модели" : testing ? "Проверка модели" : "Диагностика"
    width: Theme.scaled(480)
    minimumWidth: Theme.scaled(320)
    minimumHeight: Theme.scaled(200)

    // Each locked run starts afresh. The reset is tied to the lock rather than
    // to the showing, which the window system completes a little later: a
    // progress report that arrives in between is kept, and a lock that falls
    // and returns before the window has hidden still resets.
    onLockedChanged: {
        if (!locked)
            return
        stopping = false
        classifierProgress = 0
    }

    onVisibleChanged: {
        if (visible === showing.handled)
            return
        showing.handled = visible
        if (!visible)
            return
        // A fitting writes the width, which ends its binding; each showing
        // starts again from the declared width at the scale of that moment.
        width = Theme.scaled(480)
        windowGeometry.prepare(false)
        const owner = transientParent
        if (owner) {
            x = owner.x + Math.trunc((owner.width - width) / 2)
            y = owner.y + Math.trunc((owner.height - height) / 2)
        }
        raise()
        requestActivate()
        stopButton.forceActiveFocus(Qt.ActiveWindowFocusReason)
    }

    onClosing: function (close) {
        if (window.locked)
            close.accepted = false
    }

    // The visibility last acted on. Qt Quick reports a change of `visible` a
    // turn late and the handler reads the state of that later moment, so one
    // showing can be reported twice; only a change from this state counts.
    QtObject {
        id: showing
        property bool handled: false
    }

    // The height follows the content. A Binding object, because the window's
    // geometry writes the height when it fits the window on showing, which
    // would end a plain binding: a longer status text later would be cut off.
    Binding {
        target: window
        property: "height"
        value: Math.max(window.minimumHeight, statusLayout.implicitHeight + Theme.scaled(48))
    }

    Connections {
        target: window.session
        function onClassifierBuildProgress(percent) {
            if (window.building)
                window.classifierProgress = percent
        }
        function onClassifierTestProgress(requestId, percent) {
            if (window.testing)
                window.classifierProgress = percent
        }
    }

    // The content, in the body font of the interface scale.
    WindowBodyContent {
        objectName: "executionContent"

        ColumnLayout {
            id: statusLayout
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Theme.scaled(24)
            spacing: Theme.scaled(14)

            AppLabel {
                objectName: "executionStatus"
                Layout.fillWidth: true
                text: window.stopping ? "Остановка выполнения…"
                    : window.building ? "Создаётся модель классификатора"
                    : window.testing ? "Выполняется проверка модели"
                    : window.runner ? String(window.runner.status ?? "") : ""
                textFormat: Text.PlainText
                color: Theme.textColor
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }

            AppProgressBar {
                objectName: "executionProgress"
                Layout.fillWidth: true
                from: 0
                to: 100
                value: window.building || window.testing ? window.classifierProgress
                     : window.runner ? Number(window.runner.progress ?? 0) * 100 : 0
                Accessible.name: "Ход выполнения"
            }

            AppLabel {
                objectName: "executionHint"
                Layout.fillWidth: true
                text: window.stopping ? "Дождитесь завершения остановки."
                    : "Действия в проекте временно заблокированы. Дождитесь завершения или остановите выполнение."
                color: Theme.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            AppButton {
                id: stopButton
                objectName: "projectExecutionStopButton"
                Layout.alignment: Qt.AlignRight
                text: window.stopping ? "Остановка…" : "Остановить"
                enabled: window.locked && !window.stopping
                onClicked: window.stopExecution()
                Keys.onReturnPressed: window.stopExecution()
                Keys.onEnterPressed: window.stopExecution()
            }
        }
    }
}
