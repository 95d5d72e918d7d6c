import QtQml

// Stand-in of "kvrdProfiler" for the UI tests: no report is written, so every
// timing call does nothing and begin() answers -1.
QtObject {
    objectName: "kvrdProfiler"

    readonly property bool enabled: false

    function begin(): real {
        return -1
    }
    function end(stage: string, started: real) {
    }
    function mark(action: string) {
    }
    function record(stage: string, milliseconds: real) {
    }
    function recordBatching(layer: string, elements: int, batches: int, texturePages: int) {
    }
    function recordModel(stage: string, started: real, inserted: int, removed: int, moved: int, changed: int, rows: int) {
    }
}
