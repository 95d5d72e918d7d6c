import QtQml

// Stand-in of "kvrdProfiler" for the UI tests: no report is written, begin()
// answers -1, and every call is logged in `calls` as {name, args}, appended in
// place without a change signal (the screens call it often, from bindings too).
// A test that checks timed stages sets `enabled` (off by default, as in a run
// without profiling); begin() then answers the count of calls so far, so each
// end() can be matched to its begin().
QtObject {
    objectName: "kvrdProfiler"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["calls", "callsOf", "log", "reset", "stages"]

    property bool enabled: false
    property var calls: []

    function callsOf(name: string): var {
        return calls.filter(call => call.name === name)
    }
    function log(name: string, args: var) {
        calls.push({ name: name, args: args })
    }
    function reset() {
        calls = []
    }
    // The calls other than begin() as "name:first argument", in call order.
    function stages(): var {
        return calls.filter(call => call.name !== "begin").map(call => call.name + ":" + call.args[0])
    }

    function begin(): real {
        log("begin", [])
        return enabled ? calls.length - 1 : -1
    }
    function end(stage: string, started: real) {
        log("end", [stage, started])
    }
    function mark(action: string) {
        log("mark", [action])
    }
    function record(stage: string, milliseconds: real) {
        log("record", [stage, milliseconds])
    }
    function recordBatching(layer: string, elements: int, batches: int, texturePages: int) {
        log("recordBatching", [layer, elements, batches, texturePages])
    }
    function recordModel(stage: string, started: real, inserted: int, removed: int, moved: int, changed: int, rows: int) {
        log("recordModel", [stage, started, inserted, removed, moved, changed, rows])
    }
}
