import QtQml

// Test double of the session's job service ("projectSession.backgroundTasks"):
// a test sets `busy` and `tasks` itself; cancel(id) is only logged.
QtObject {
    objectName: "backgroundTasks"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["cancelled", "reset"]

    property bool busy: false
    // One map per queued or running job: {id, title, detail, progress, cancelling}.
    property var tasks: []
    // Ids passed to cancel, oldest first.
    property var cancelled: []

    function reset() {
        busy = false
        tasks = []
        cancelled = []
    }

    function cancel(id) {
        cancelled = cancelled.concat([String(id)])
    }
}
