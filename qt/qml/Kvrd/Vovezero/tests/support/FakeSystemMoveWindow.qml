import QtQuick

// A move window with only the window system's move, which, like the offscreen
// platform, answers false.
FakeMoveWindow {
    function startSystemMove() {
        log("startSystemMove", [])
        return false
    }
}
