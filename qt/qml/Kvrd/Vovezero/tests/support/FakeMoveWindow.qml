import QtQuick

// Test double of a panel's move window that can only be maximised and
// restored: no startPanelMove, no startSystemMove. Calls are logged.
QtObject {
    property int visibility: Window.Windowed
    // Every call, oldest first, as {name, args}.
    property var calls: []

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    function callNames() {
        return calls.map(call => call.name)
    }

    function showNormal() {
        log("showNormal", [])
        visibility = Window.Windowed
    }

    function showMaximized() {
        log("showMaximized", [])
        visibility = Window.Maximized
    }
}
