import QtQuick

// Test double of the explorer's workspace controller as a panel title bar sees
// it: detachPanel starts an embedded drag (with coordinates), update and
// finish do nothing while no drag is under way, and cancel ends the drag.
// Every call is logged with whether a drag was under way when it came.
QtObject {
    id: controller

    property string embeddedDragPanel: ""
    // Every call, oldest first, as {name, args, dragging}.
    property var calls: []
    // Positions at which a drag under way was updated or dropped.
    property var updates: []
    property var drops: []

    function reset() {
        embeddedDragPanel = ""
        calls = []
        updates = []
        drops = []
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function callNames() {
        return calls.map(call => call.name)
    }

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args, dragging: embeddedDragPanel !== "" }])
    }

    function detachPanel(name, globalX, globalY, pressOffsetX, pressOffsetY) {
        log("detachPanel", [name, globalX, globalY, pressOffsetX, pressOffsetY])
        if (globalX === undefined || globalY === undefined)
            return
        embeddedDragPanel = name
        updateEmbeddedDrag(globalX, globalY)
    }

    function updateEmbeddedDrag(globalX, globalY) {
        log("updateEmbeddedDrag", [globalX, globalY])
        if (embeddedDragPanel !== "")
            updates = updates.concat([[globalX, globalY]])
    }

    function finishEmbeddedDrag(globalX, globalY) {
        log("finishEmbeddedDrag", [globalX, globalY])
        if (embeddedDragPanel === "")
            return
        drops = drops.concat([[embeddedDragPanel, globalX, globalY]])
        embeddedDragPanel = ""
    }

    function cancelEmbeddedDrag() {
        log("cancelEmbeddedDrag", [])
        embeddedDragPanel = ""
    }
}
