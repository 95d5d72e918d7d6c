import QtQuick

// Test double of the session's classifier members, shared by the classifier
// page's tests. Synchronous members answer `answers.replies[name]` (a reply
// map, or a function of the arguments) else the defaults below, in the
// session's reply shapes ({success: false, error} on failure); every call is
// logged in `answers.calls`. The model build and the CSV test answer
// {success: true} / {success: true, requestId} at once and end on a later turn
// with classifierBuildFinished / classifierTestFinished, unless the test holds
// the kind ("build", "test") and answers it itself. A test emits the progress,
// history and project signals by calling them. A scripted
// `replies.startClassifierModelBuild` answers the build start instead (a
// refused start), and `replies.testClassifierModel` the test start (a
// refused start, or a function that throws). `recorder` is the recorder double; `classifierCapture`
// answers start() with `replies.captureStart` (default {success: true}), and
// a test sets its state as the capture would.
QtObject {
    id: session

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["answers", "reset", "deliver"]

    property bool loaded: true
    property bool classifierBuildRunning: false
    property bool classifierTestRunning: false
    property bool classifierTestInteractiveRunning: false
    property string classifierMonitorStatus: ""
    property bool classifierMonitoringAvailable: false
    property string classifierMonitoringUnavailableReason: "Автоматический мониторинг CSV временно отключён."
    readonly property FakeDiagnosticRunner diagnosticRunner: FakeDiagnosticRunner {}
    readonly property FakeRecorderController recorder: FakeRecorderController {}
    readonly property QtObject classifierCapture: QtObject {
        property bool recording: false
        property int count: 0
        property string filePath: ""
        property string status: ""

        signal changed()

        function start(file, names, sources, maxPoints, maxSeconds, intervalMs) {
            const reply = session.answers.now("captureStart", [file, names, sources, maxPoints, maxSeconds,
                                                               intervalMs])
            if (reply && reply.success === true) {
                filePath = String(file)
                count = 0
                recording = true
                changed()
            }
            return reply
        }

        // The capture's answer: the interval rounded up to whole 300 ms ticks.
        function effectiveIntervalMs(intervalMs) {
            return intervalMs < 1 ? 0 : Math.ceil(intervalMs / 300) * 300
        }

        function stop() {
            session.answers.log("captureStop", [])
            if (recording) {
                recording = false
                changed()
            }
        }
    }

    signal projectAboutToChange()
    signal projectChanged()
    signal classifierMonitorChanged()
    signal classifierBuildProgress(int percent)
    signal classifierBuildFinished(var response)
    signal classifierTestHistoryChanged()
    signal classifierTestEstimate(var requestId, int remainingSeconds)
    signal classifierTestProgress(var requestId, int percent)
    signal classifierTestFinished(var requestId, var response)

    readonly property FakeAnswers answers: FakeAnswers {
        deliver: session.deliver
        errorStyle: "success"
        defaults: ({
            classifierSettings: { success: true, nodeName: "", pointName: "", pointScript: "",
                                  pointScriptExists: false, pointRequired: false, legacySettings: false,
                                  settings: {} },
            saveClassifierSettings: { success: true },
            saveClassifierTrainingSource: { success: true },
            saveClassifierApplication: { success: true },
            saveClassifierMonitoring: { success: false, error: "Автоматический мониторинг CSV временно отключён." },
            runClassifierMonitoring: { success: false, error: "Автоматический мониторинг CSV временно отключён." },
            buildClassifierModel: { success: false, error: "Модель не построена." },
            build: { success: false, error: "Модель не построена." },
            test: { success: false, error: "Проверка не выполнена." },
            classifierTestHistory: { success: true, entries: [], warning: "" },
            loadClassifierTestResult: { success: false, error: "Результат не найден." },
            inspectClassifierCsv: { success: false, error: "Файл не найден." },
            classifierCsvChart: { success: false, error: "Файл не найден." },
            captureStart: { success: true }
        })
    }

    function deliver(kind, requestId, reply) {
        if (kind === "build") {
            classifierBuildRunning = false
            classifierBuildFinished(reply)
        } else if (kind === "test") {
            classifierTestRunning = false
            classifierTestInteractiveRunning = false
            classifierTestFinished(requestId, reply)
        }
    }

    function reset() {
        classifierBuildRunning = false
        classifierTestRunning = false
        classifierTestInteractiveRunning = false
        classifierMonitorStatus = ""
        answers.reset()
    }

    function classifierSettings(targetNode) {
        return answers.now("classifierSettings", [targetNode])
    }

    function saveClassifierSettings(targetNode, settings) {
        return answers.now("saveClassifierSettings", [targetNode, settings])
    }

    function saveClassifierTrainingSource(targetNode, settings) {
        return answers.now("saveClassifierTrainingSource", [targetNode, settings])
    }

    function saveClassifierApplication(targetNode, settings) {
        return answers.now("saveClassifierApplication", [targetNode, settings])
    }

    function saveClassifierMonitoring(targetNode, settings) {
        return answers.now("saveClassifierMonitoring", [targetNode, settings])
    }

    function runClassifierMonitoring(targetNode) {
        return answers.now("runClassifierMonitoring", [targetNode])
    }

    function stopClassifierMonitoring() {
        answers.log("stopClassifierMonitoring", [])
    }

    function startClassifierModelBuild(targetNode) {
        if (Object.prototype.hasOwnProperty.call(answers.replies, "startClassifierModelBuild"))
            return answers.now("startClassifierModelBuild", [targetNode])
        answers.request("build", [targetNode])
        classifierBuildRunning = true
        return { success: true }
    }

    function buildClassifierModel(targetNode) {
        return answers.now("buildClassifierModel", [targetNode])
    }

    function cancelClassifierModelBuild() {
        answers.log("cancelClassifierModelBuild", [])
    }

    function testClassifierModel(targetNode, file, columnIndexes, tag, delimiter, background, ranges) {
        if (Object.prototype.hasOwnProperty.call(answers.replies, "testClassifierModel"))
            return answers.now("testClassifierModel", [targetNode, file, columnIndexes, tag, delimiter, !!background,
                                                       ranges === undefined ? [] : ranges])
        const requestId = answers.request("test", [targetNode, file, columnIndexes, tag, delimiter, !!background,
                                                   ranges === undefined ? [] : ranges])
        classifierTestRunning = true
        classifierTestInteractiveRunning = !background
        return { success: true, requestId: requestId }
    }

    function cancelClassifierTest(requestId) {
        answers.log("cancelClassifierTest", [requestId])
    }

    function classifierTestHistory(targetNode) {
        return answers.now("classifierTestHistory", [targetNode])
    }

    function loadClassifierTestResult(targetNode, resultId) {
        return answers.now("loadClassifierTestResult", [targetNode, resultId])
    }

    function classifierResultPoint(targetNode, pointUuid) {
        answers.log("classifierResultPoint", [targetNode, pointUuid])
        return null
    }

    function inspectClassifierCsv(file, previewOnly) {
        return answers.now("inspectClassifierCsv", [file, !!previewOnly])
    }

    function classifierCsvChart(file, columnIndexes, maxPoints) {
        return answers.now("classifierCsvChart", [file, columnIndexes, maxPoints === undefined ? 1200 : maxPoints])
    }
}
