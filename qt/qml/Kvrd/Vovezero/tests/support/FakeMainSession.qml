import QtQml

// Test double of the project session as the main window sees it, handed to
// `Main` as its `session`: the project state with its signals, the opening
// and lock states, the services (editor, recorder, diagnostic runner,
// maintenance) and the session's commands. The commands follow the session's
// rules that the window relies on and answer as scripted: `saveResult`,
// `closeRefusal`, `markersWritable`, `snapshotAllowed`, `existingFiles`.
// Every call is logged as {name, args}.
QtObject {
    id: session

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: [
        "calls", "saveResult", "saveError", "closeRefusal", "markersWritable", "markerError", "existingFiles",
        "snapshotAllowed", "log", "callsOf", "openFakeProject"
    ]

    property var calls: []

    property bool loaded: false
    property string title: ""
    property string filePath: ""
    property bool dirty: false
    property string errorMessage: ""
    property var recentProjects: []
    property bool saveMarkersEnabled: true
    property string markerStorageError: ""
    // The object tree in pre-order: {name, uuid, depth, nodeType, scriptName}.
    property var hierarchy: []

    property bool opening: false
    property bool openingCancellable: false
    property string openingMessage: ""
    property bool projectInteractionLocked: false
    property bool classifierBuildRunning: false
    property bool classifierTestInteractiveRunning: false

    // Scripted answers.
    property bool saveResult: true
    property string saveError: "Не удалось записать файлы проекта."
    // When not empty, closeProject refuses with this text and the project stays.
    property string closeRefusal: ""
    property bool markersWritable: true
    property string markerError: "Нет доступа к файлу маркеров."
    // Local paths that openProjectInNewWindow finds readable.
    property var existingFiles: []

    readonly property QtObject editor: QtObject {
        readonly property var fakeOnly: ["diagnosticRunning", "existingFolders"]

        property bool exchangeBusy: false
        property string exchangeStatus: ""
        property bool diagnosticRunning: false
        // Local folders that exist for createProject.
        property var existingFolders: []

        signal exchangeProgressChanged()

        function cancelDeviceExchange() {
            session.log("cancelDeviceExchange", [])
            if (exchangeBusy)
                exchangeStatus = "Отмена получения данных…"
        }

        // The editor's refusals in its order; a success opens the new project.
        function createProject(folder, name, w460) {
            session.log("createProject", [folder, name, w460])
            const url = String(folder)
            const local = url.startsWith("file://") ? decodeURIComponent(url.substring(7)) : ""
            const trimmed = String(name).trim()
            let error = ""
            if (diagnosticRunning)
                error = "Сначала завершите диагностику."
            else if (session.opening)
                error = "Дождитесь завершения открытия проекта."
            else if (session.loaded)
                error = "Закройте текущий проект перед созданием нового."
            else if (trimmed === "")
                error = "Введите название проекта."
            else if (local === "" || existingFolders.indexOf(local) < 0)
                error = "Выберите существующую папку для проектов."
            if (error !== "")
                return { success: false, error: error, path: "" }
            const path = local + "/" + trimmed + "/" + trimmed + ".kvrd"
            session.openFakeProject(trimmed, path)
            return { success: true, error: "", path: path }
        }
    }

    readonly property FakeRecorderController recorder: FakeRecorderController {}

    readonly property FakeDiagnosticRunner diagnosticRunner: FakeDiagnosticRunner {}

    readonly property QtObject maintenance: QtObject {
        property bool draftAvailable: false
        property string message: ""

        signal changed()

        function createSnapshot() {
            session.log("createSnapshot", [])
            message = session.snapshotAllowed ? "Резервная копия создана."
                                              : "Не удалось создать резервную копию: диск заполнен"
            return session.snapshotAllowed
        }
    }
    property bool snapshotAllowed: true

    signal projectAboutToChange()
    signal projectChanged()
    signal errorChanged()
    signal openingFinished(bool success)
    signal classifierBuildProgress(int percent)
    signal classifierTestProgress(var requestId, int percent)

    onErrorMessageChanged: errorChanged()

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    // Opens a project as the session does after a successful open (a test
    // driver: the real openProject(url) starts an open).
    function openFakeProject(projectTitle, path) {
        projectAboutToChange()
        loaded = true
        title = projectTitle
        filePath = path
        dirty = false
        projectChanged()
    }

    function requestOpenProject(url) {
        log("requestOpenProject", [url])
        return true
    }

    function requestOpenPath(path) {
        log("requestOpenPath", [path])
        return true
    }

    // A local file with the suffix "kvrd" in any letter case that is listed
    // in `existingFiles` starts a new process; anything else is refused.
    function openProjectInNewWindow(url) {
        log("openProjectInNewWindow", [url])
        const text = String(url)
        if (!text.startsWith("file://")) {
            errorMessage = "Выберите локальный файл проекта .kvrd."
            return false
        }
        const path = decodeURIComponent(text.substring(7))
        if (!/\.kvrd$/i.test(path) || existingFiles.indexOf(path) < 0) {
            errorMessage = "Не удалось прочитать файл проекта .kvrd: " + path
            return false
        }
        log("startDetached", ["--project", path])
        errorMessage = ""
        return true
    }

    function saveProject() {
        log("saveProject", [])
        if (!loaded) {
            errorMessage = "Нет открытого проекта для сохранения."
            return false
        }
        if (!saveResult) {
            errorMessage = saveError
            return false
        }
        errorMessage = ""
        dirty = false
        projectChanged()
        return true
    }

    function closeProject() {
        log("closeProject", [])
        if (closeRefusal !== "") {
            errorMessage = closeRefusal
            return
        }
        projectAboutToChange()
        loaded = false
        title = ""
        filePath = ""
        dirty = false
        errorMessage = ""
        projectChanged()
    }

    function cancelOpening() {
        log("cancelOpening", [])
        if (!opening || !openingCancellable)
            return
        opening = false
        openingCancellable = false
        openingMessage = ""
        openingFinished(false)
    }

    function flushMarkers() {
        log("flushMarkers", [])
        if (markersWritable)
            return true
        markerStorageError = markerError
        return false
    }

    function quitApplication() {
        log("quitApplication", [])
    }

    function clearRecentProjects() {
        log("clearRecentProjects", [])
        recentProjects = []
    }

    function showProjectDirectory() {
        log("showProjectDirectory", [])
        return true
    }

    function cancelProjectExecution() {
        log("cancelProjectExecution", [])
    }
}
