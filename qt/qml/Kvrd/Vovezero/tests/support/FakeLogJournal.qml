import QtQml.Models

// A log model stand-in for the messages panel: rows with the log model's roles
// (add them with append), its filter, counter and status properties, and its
// invokables, which only log the call. `count` is the list's own.
ListModel {
    id: journal

    property string levelFilter: "all"
    property string searchText: ""
    property int unreadCount: 0
    property bool exporting: false
    property string statusMessage: ""
    // Every call, oldest first, as {name, args}.
    property var calls: []

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function markRead() {
        log("markRead", [])
        unreadCount = 0
    }

    function copyRow(row) {
        log("copyRow", [row])
        return row >= 0 && row < count
    }

    function saveVisible(target) {
        log("saveVisible", [target])
    }

    function openFolder() {
        log("openFolder", [])
    }

    function clear() {
        log("clear", [])
        if (count > 0)
            remove(0, count)
        unreadCount = 0
    }
}
