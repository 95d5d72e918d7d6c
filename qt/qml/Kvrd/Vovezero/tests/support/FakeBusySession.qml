import QtQml

// Test double of the project session's opening and locking state, handed to
// the shell's modal windows as their `session`. A test drives the two stages
// of an asynchronous open (beginCheck, beginLoad, endOpening) and the project
// lock with its three kinds of run; cancelOpening behaves as the session's
// does, and every call is logged.
QtObject {
    id: session

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["calls", "callsOf", "log", "beginCheck", "beginLoad", "endOpening"]

    property bool opening: false
    property bool openingCancellable: false
    property string openingMessage: ""

    property bool projectInteractionLocked: false
    property bool classifierBuildRunning: false
    property bool classifierTestInteractiveRunning: false
    readonly property FakeDiagnosticRunner diagnosticRunner: FakeDiagnosticRunner {}

    // Every call, oldest first, as {name, args}.
    property var calls: []

    signal openingFinished(bool success)
    signal classifierBuildProgress(int percent)
    signal classifierTestProgress(var requestId, int percent)

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    // The check stage of an open: cancellable.
    function beginCheck() {
        opening = true
        openingCancellable = true
        openingMessage = "Проверка файлов проекта…"
    }

    // The load stage: no longer cancellable.
    function beginLoad() {
        openingCancellable = false
        openingMessage = "Открытие проекта через SDK…"
    }

    function endOpening(success) {
        opening = false
        openingCancellable = false
        openingMessage = ""
        openingFinished(success)
    }

    function cancelOpening() {
        log("cancelOpening", [])
        if (opening && openingCancellable)
            endOpening(false)
    }

    // The build and the test end later, by the test's hand; the runner stops
    // at once, as the session's runner does.
    function cancelProjectExecution() {
        log("cancelProjectExecution", [])
    }
}
