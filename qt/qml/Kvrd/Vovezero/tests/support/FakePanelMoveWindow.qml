import QtQuick

// A move window like a detached panel window: its own startPanelMove beside
// the window system's move.
FakeMoveWindow {
    function startPanelMove(globalX, globalY) {
        log("startPanelMove", [globalX, globalY])
    }

    function startSystemMove() {
        log("startSystemMove", [])
        return false
    }
}
