import QtQuick
import "windows" // qmllint disable unused-imports

// The pool of detached workspace windows of the explorer (host), one per
// panel name. Each window docks through the host's workspace controller and
// tells the host when it is closed.
Item {
    id: toolWindows

    // The explorer whose panels these windows hold.
    required property var host

    readonly property alias routeWindow: routeWindow
    readonly property alias recordsWindow: recordsWindow
    readonly property alias spectrumWindow: spectrumWindow
    readonly property alias trendWindow: trendWindow
    readonly property alias signalWindow: signalWindow
    readonly property alias oscilloscopeWindow: oscilloscopeWindow
    readonly property alias liveSpectrumWindow: liveSpectrumWindow
    readonly property alias pointTableWindow: pointTableWindow
    readonly property alias markersPanelWindow: markersPanelWindow
    readonly property alias mnemonicWindow: mnemonicWindow
    readonly property alias messagesWindow: messagesWindow

    // The linter of Qt 6.4 does not see the root's ids from inside an inline
    // component (hence the marks).
    // qmllint disable unqualified
    // A window of the pool of detached workspaces.
    component PoolWindow: WorkspaceWindow {
        dockController: toolWindows.host.dockingController
        contentMargins: 0
        onDockRequested: toolWindows.host.handleDockWindowClosed(dockPanelName)
        onPanelGeometryChanged: toolWindows.host.dockingController.scheduleSave()
    }
    // qmllint enable unqualified

    PoolWindow {
        id: spectrumWindow
        objectName: "workspaceWindow_spectrum"
        dockPanelName: "spectrum"
        panelTitle: "Спектр"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: liveSpectrumWindow
        objectName: "workspaceWindow_liveSpectrum"
        dockPanelName: "liveSpectrum"
        panelTitle: "Спектроанализатор"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: trendWindow
        objectName: "workspaceWindow_trends"
        dockPanelName: "trends"
        panelTitle: "Мастер-значения"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: pointTableWindow
        objectName: "workspaceWindow_pointTable"
        dockPanelName: "pointTable"
        panelTitle: "Таблица показателей"
    }

    PoolWindow {
        id: oscilloscopeWindow
        objectName: "workspaceWindow_oscilloscope"
        dockPanelName: "oscilloscope"
        panelTitle: "Осциллограф"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: signalWindow
        objectName: "workspaceWindow_signal"
        dockPanelName: "signal"
        panelTitle: "Временной сигнал"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: markersPanelWindow
        objectName: "workspaceWindow_markers"
        dockPanelName: "markers"
        panelTitle: "Маркеры"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: mnemonicWindow
        objectName: "workspaceWindow_mnemonic"
        dockPanelName: "mnemonic"
        panelTitle: "Мнемосхема"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: messagesWindow
        objectName: "workspaceWindow_messages"
        dockPanelName: "messages"
        panelTitle: "Сообщения"
        width: 1000
        height: 550
        contentSpacing: 0
    }

    PoolWindow {
        id: routeWindow
        objectName: "workspaceWindow_route"
        dockPanelName: "route"
        panelTitle: "Маршрут"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: recordsWindow
        objectName: "workspaceWindow_records"
        dockPanelName: "records"
        panelTitle: "Записи точки"
        width: 1000
        height: 700
    }
}
