import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls these imports unused.
import "../style" // qmllint disable unused-imports
import "../views" // qmllint disable unused-imports

// The route period and results toolbar in a small frameless window outside
// the explorer's header. Its title bar moves it; the moves are reported as
// pointer positions for the owner's dock handling. Every close is accepted
// and asks the owner to put the toolbar back into the header.
ResponsiveWindow {
    id: window

    property var recordsController: null

    readonly property alias titleBar: bar
    readonly property alias periodToolbar: toolbar
    readonly property alias frameBorder: frame
    readonly property alias resizeHandles: handles
    readonly property alias moveTracker: tracker

    signal dockRequested()
    signal windowDragUpdated(real globalX, real globalY)
    signal windowDragFinished(real globalX, real globalY)

    width: 820
    height: 210
    minimumWidth: Theme.scaled(560)
    minimumHeight: Theme.scaled(180)
    visible: false
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.backgroundColor
    title: "Период и результаты – Tremoscope"

    function openPanel() {
        presentKeepingState()
    }

    onClosing: close => {
        close.accepted = true
        dockRequested()
    }

    ColumnLayout {
        objectName: "periodWindowColumn"
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        PanelTitleBar {
            id: bar
            objectName: "periodWindowTitleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            title: "Период и результаты"
            moveWindow: window
            closeButtonVisible: true
            closeButtonToolTipText: "Вернуть панель в рабочую область"
            closeButtonDescription: "Вернуть панель в рабочую область"
            onCloseRequested: window.close()
            onWindowMoveStarted: (globalX, globalY) => tracker.begin(globalX, globalY)
            onWindowMoveUpdated: (globalX, globalY) => tracker.pointerMoved(globalX, globalY)
            onWindowMoveFinished: (globalX, globalY) => tracker.finish(globalX, globalY)
        }

        RoutePeriodToolbarView {
            id: toolbar
            objectName: "periodWindowToolbar"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            recordsController: window.recordsController
        }
    }

    Rectangle {
        id: frame
        objectName: "periodWindowBorder"
        anchors.fill: parent
        z: 900
        color: "transparent"
        border.width: 1
        border.color: Theme.neutralStatusColor
    }

    WindowResizeHandles {
        id: handles
        objectName: "periodWindowResizeHandles"
        anchors.fill: parent
        z: 1000
        targetWindow: window
    }

    DockWindowMoveTracker {
        id: tracker
        objectName: "periodWindowMoveTracker"
        targetWindow: window
        onDragUpdated: (globalX, globalY) => window.windowDragUpdated(globalX, globalY)
        onDragFinished: (globalX, globalY) => window.windowDragFinished(globalX, globalY)
    }
}
