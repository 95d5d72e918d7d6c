import QtQuick

// Test double of the program's project session ("projectSession" in the root
// context), with the members the UI uses and a log of the calls made to it.
//
// availableWindowGeometry follows the session's rule over the platform's
// screens: the named screen, else (preferOwner) the screen of the window's
// transient parent, else the screen under the window's centre, else the
// window's own screen, else the first; its area with the frame margins raised
// to 8 at the left, right and bottom and 40 at the top (the offscreen screens
// have no task bars, so the available area is the whole screen). A test can
// script the answer instead: set `scriptedArea` to the map to answer (an
// empty map, a changed area of the same screen, another screen's name).
QtObject {
    id: session

    objectName: "projectSession"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: [
        "calls", "scriptedArea", "reset", "callsOf", "log", "screenNamed", "screenAt", "isWindow",
        "resetServices", "clipboardAvailable", "clipboard", "savedDocuments", "scriptedSaveReply",
        "copiedTexts", "resetJsonServices", "resetNotices", "answers", "deliver", "trendRows",
        "trendAppendError", "trendHistoryError", "resetTrends",
        "markerData", "markerCalls", "markerFailure", "resetMarkers", "switchProject", "failMarkerStorage",
        "markerCallsOf", "canonicalJson", "storedContext", "contextSaves", "contextStoreFails",
        "missingProjectFiles"
    ]

    // Every call, oldest first, as {name, args}.
    property var calls: []
    // When not undefined, availableWindowGeometry answers a copy of it.
    property var scriptedArea: undefined

    function reset() {
        calls = []
        scriptedArea = undefined
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    function screenNamed(name) {
        const screens = Qt.application.screens
        for (let i = 0; i < screens.length; ++i) {
            if (screens[i].name === name)
                return screens[i]
        }
        return null
    }

    function screenAt(x, y) {
        const screens = Qt.application.screens
        for (let i = 0; i < screens.length; ++i) {
            const s = screens[i]
            if (x >= s.virtualX && x < s.virtualX + s.width && y >= s.virtualY && y < s.virtualY + s.height)
                return s
        }
        return null
    }

    function isWindow(object) {
        return !!object && typeof object === "object" && typeof object.requestActivate === "function"
               && object.screen !== undefined
    }

    function availableWindowGeometry(window, preferOwner, screenName) {
        const name = screenName === undefined ? "" : String(screenName)
        log("availableWindowGeometry", [window, !!preferOwner, name])
        if (scriptedArea !== undefined)
            return Object.assign({}, scriptedArea)
        if (!isWindow(window))
            return {}
        let screen = name !== "" ? screenNamed(name) : null
        if (!screen && preferOwner && isWindow(window.transientParent) && window.transientParent.screen)
            screen = screenNamed(window.transientParent.screen.name)
        if (!screen)
            screen = screenAt(window.x + window.width / 2, window.y + window.height / 2)
        if (!screen && window.screen)
            screen = screenNamed(window.screen.name)
        if (!screen && Qt.application.screens.length > 0)
            screen = Qt.application.screens[0]
        if (!screen)
            return {}
        const left = 8, top = 40, right = 8, bottom = 8
        return {
            x: screen.virtualX + left,
            y: screen.virtualY + top,
            width: Math.max(1, screen.width - left - right),
            height: Math.max(1, screen.height - top - bottom),
            name: screen.name
        }
    }

    // Fits a window that is neither maximised nor full-screen into the area
    // availableWindowGeometry answers for it: the minimum size lowered to the
    // area, then the window moved and shrunk to lie inside it.
    function ensurePanelWindowVisible(window) {
        log("ensurePanelWindowVisible", [window])
        if (!isWindow(window) || window.visibility === Window.Maximized || window.visibility === Window.FullScreen)
            return
        const area = availableWindowGeometry(window, false, "")
        calls = calls.slice(0, calls.length - 1)
        if (!(area.width > 0) || !(area.height > 0))
            return
        // Only changed values are written, so that bindings of the window stay.
        const put = (name, value) => {
            if (window[name] !== value)
                window[name] = value
        }
        put("minimumWidth", Math.min(window.minimumWidth, area.width))
        put("minimumHeight", Math.min(window.minimumHeight, area.height))
        put("width", Math.min(window.width, area.width))
        put("height", Math.min(window.height, area.height))
        put("x", Math.max(area.x, Math.min(window.x, area.x + area.width - window.width)))
        put("y", Math.max(area.y, Math.min(window.y, area.y + area.height - window.height)))
    }

    // The shared job service of the session (support/FakeBackgroundTasks.qml).
    readonly property QtObject backgroundTasks: FakeBackgroundTasks {}

    // The project state and the services that the maintenance window reads;
    // resetServices() returns them to a closed project with idle services.
    property bool loaded: false
    property bool opening: false
    readonly property FakeEditorExchange editor: FakeEditorExchange {}
    readonly property FakeDiagnosticRunner diagnosticRunner: FakeDiagnosticRunner {}
    readonly property FakeRecorderController recorder: FakeRecorderController {}
    readonly property FakeProjectMaintenance maintenance: FakeProjectMaintenance {
        queue: session.backgroundTasks
        projectState: session
    }

    function resetServices() {
        loaded = false
        dirty = false
        opening = false
        maintenance.reset()
        backgroundTasks.reset()
        editor.reset()
        diagnosticRunner.reset()
        recorder.reset()
        answers.reset()
    }

    // Clipboard and JSON saving. copyNotificationText answers
    // `clipboardAvailable` and keeps the text in `clipboard`, which
    // clipboardText() answers;
    // saveJsonDocument answers by the session's rules for the location (a local
    // file only, ".json" appended unless present in any letter case) and
    // writes nothing: `savedDocuments` keeps {path, value} of each accepted
    // save, and a test sets `scriptedSaveReply` to answer that instead (a
    // refusal, a reply without text, null).
    property bool clipboardAvailable: true
    property string clipboard: ""
    property var savedDocuments: []
    property var scriptedSaveReply: undefined
    // Every text copied, oldest first (the last one is also `clipboard`).
    property var copiedTexts: []

    function resetJsonServices() {
        clipboardAvailable = true
        clipboard = ""
        savedDocuments = []
        scriptedSaveReply = undefined
    }

    function copyNotificationText(text) {
        log("copyNotificationText", [text])
        if (!clipboardAvailable)
            return false
        clipboard = String(text)
        copiedTexts = copiedTexts.concat([clipboard])
        return true
    }

    function clipboardText() {
        return clipboard
    }

    function saveJsonDocument(file, value) {
        log("saveJsonDocument", [file, value])
        if (scriptedSaveReply !== undefined)
            return scriptedSaveReply
        const url = String(file)
        if (!url.startsWith("file:///"))
            return { success: false, error: "Выберите локальный файл JSON." }
        let path = decodeURIComponent(url.substring("file://".length))
        if (!/\.json$/i.test(path))
            path += ".json"
        savedDocuments = savedDocuments.concat([{ path: path, value: value === undefined ? null : value }])
        return { success: true, path: path }
    }

    // The open project's title and file and the last failure, with the
    // session's signals; tests set the values and emit the signal themselves.
    property string title: ""
    property string filePath: ""
    property var recentProjects: []
    property string errorMessage: ""
    // The project paths whose files recentProjectMissing finds gone.
    property var missingProjectFiles: []

    function recentProjectMissing(path) {
        return missingProjectFiles.indexOf(String(path)) >= 0
    }
    signal projectAboutToChange()
    signal projectChanged()
    signal errorChanged()
    signal recordCollectionChanged(string pointUuid)
    signal memoryCachesCleared()
    // The traffic-light rules by tag and the fallback to the points' own
    // master-value definitions; tests set them.
    property var trafficLightRules: ({})
    property bool trafficLightKvrdFallbackEnabled: true
    signal modelPreparationStarted(string fileName, string requestId)
    signal modelPreparationFinished(string fileName, url source, string requestId)
    signal modelPreparationFailed(string fileName, string message, string requestId)
    signal modelPreparationCancelled(string fileName, string requestId)

    // Returns the notice members above to a closed project with a clipboard.
    function resetNotices() {
        title = ""
        filePath = ""
        errorMessage = ""
        clipboardAvailable = true
        clipboard = ""
        copiedTexts = []
    }

    signal modelPreparationQueued(string fileName, string requestId)

    // The unsaved-changes flag, which a test sets; saveProject() answers
    // `answers.replies.saveProject` (true by default) and, like the session,
    // clears the flag on success. A failing test sets `errorMessage` itself.
    property bool dirty: false

    function saveProject() {
        const ok = answers.now("saveProject", []) === true
        if (ok)
            dirty = false
        return ok
    }

    // The route drag and the 3D model preparation answer through `answers`
    // (FakeAnswers). startRoutePointDrag answers `replies.startRoutePointDrag`
    // (false: not dropped as a copy). prepareModel answers true and, on a
    // later turn, modelPreparationStarted and then modelPreparationFinished
    // with the reply's `source`, or modelPreparationFailed with its `error`;
    // the kind "prepareModel" can be held like any other. The request id is
    // the caller's.
    readonly property FakeAnswers answers: FakeAnswers {
        deliver: session.deliver
        errorStyle: "success"
        defaults: ({
            startRoutePointDrag: false,
            saveProject: true,
            prepareModel: fileName => ({ success: true, source: "file:///prepared/" + fileName + ".qml" }),
            recordMetadata: { success: true, fileName: "", duration: 0, channelCount: 0, channelNames: [],
                              channels: [], comment: "", useForDiagn: false, tacho: {} },
            updateRecordMetadata: { success: true },
            refreshRecordMetadata: { success: true },
            refreshPointRecords: { success: true, count: 0 },
            deleteRecord: { success: true },
            deletePointRecords: { success: true, count: 0 },
            showRecordDirectory: true,
            inspectRecordFile: { success: true, fileName: "", duration: 0, channelCount: 0, channelNames: [],
                                 channels: [], comment: "", tacho: {} },
            importRecordFiles: { success: true, count: 1 },
            importRecordFolder: { success: true, count: 0 }
        })
    }

    function deliver(kind, requestId, reply) {
        if (kind !== "prepareModel")
            return
        const entry = answers.find(requestId)
        const fileName = entry.args[0]
        const callerId = entry.args[1]
        modelPreparationStarted(fileName, callerId)
        if (reply && reply.success)
            modelPreparationFinished(fileName, reply.source, callerId)
        else
            modelPreparationFailed(fileName, reply && reply.error ? reply.error : "", callerId)
    }

    function startRoutePointDrag(sourceItem, nodeKey) {
        return answers.now("startRoutePointDrag", [sourceItem, nodeKey])
    }

    function prepareModel(fileName, requestId) {
        answers.request("prepareModel", [String(fileName), requestId === undefined ? "" : String(requestId)])
        return true
    }

    function cancelModelPreparation(requestId) {
        answers.log("cancelModelPreparation", [requestId])
    }

    // Project media and prepared scenes. The three look-ups answer at once
    // `answers.replies[name]` (a value, or a function of the file name) and,
    // unscripted, a media file "file:///project/media/<name>" of 1024 bytes
    // with no prepared scene yet (an empty URL). They are not logged: the view
    // calls them from bindings, and a log written there would be read there.
    // invalidatePreparedModel is logged in `answers.calls`. quick3DAvailable
    // is true unless a test says otherwise.
    property bool quick3DAvailable: true

    function projectMediaUrl(fileName) {
        const replies = answers.replies
        if (!Object.prototype.hasOwnProperty.call(replies, "projectMediaUrl"))
            return "file:///project/media/" + String(fileName)
        const reply = replies.projectMediaUrl
        return typeof reply === "function" ? reply(String(fileName)) : reply
    }

    function projectMediaFileSize(fileName) {
        const replies = answers.replies
        if (!Object.prototype.hasOwnProperty.call(replies, "projectMediaFileSize"))
            return 1024
        const reply = replies.projectMediaFileSize
        return typeof reply === "function" ? reply(String(fileName)) : reply
    }

    function preparedModelUrl(fileName) {
        const replies = answers.replies
        if (!Object.prototype.hasOwnProperty.call(replies, "preparedModelUrl"))
            return ""
        const reply = replies.preparedModelUrl
        return typeof reply === "function" ? reply(String(fileName)) : reply
    }

    function invalidatePreparedModel(fileName) {
        answers.log("invalidatePreparedModel", [String(fileName)])
    }
    // End of project media and prepared scenes.

    // The record operations of the records panel answer at once through
    // `answers` (`answers.replies[name]`, else the success replies above) and
    // are logged in `answers.calls`; nothing is stored.
    function recordMetadata(reference) {
        return answers.now("recordMetadata", [reference])
    }

    function updateRecordMetadata(reference, values) {
        return answers.now("updateRecordMetadata", [reference, values])
    }

    function refreshRecordMetadata(reference) {
        return answers.now("refreshRecordMetadata", [reference])
    }

    function refreshPointRecords(pointUuid) {
        return answers.now("refreshPointRecords", [pointUuid])
    }

    function deleteRecord(reference) {
        return answers.now("deleteRecord", [reference])
    }

    function deletePointRecords(pointUuid) {
        return answers.now("deletePointRecords", [pointUuid])
    }

    function showRecordDirectory(reference) {
        return answers.now("showRecordDirectory", [reference])
    }

    function inspectRecordFile(file) {
        return answers.now("inspectRecordFile", [file])
    }

    function importRecordFiles(pointUuid, files, copyIntoProject, values) {
        return answers.now("importRecordFiles", [pointUuid, files, copyIntoProject, values])
    }

    function importRecordFolder(pointUuid, folder, copyIntoProject, recursive) {
        return answers.now("importRecordFolder", [pointUuid, folder, copyIntoProject, recursive])
    }

    // The live trends database as an in-memory table: `trendRows` holds every
    // stored sample as {series, timeMs, value, newSegment}, oldest first. A
    // test scripts failures with `trendAppendError` and `trendHistoryError`:
    // a non-empty text fails those calls with that text as `errorMessage`, as
    // the session does when the database cannot be opened.
    property var trendRows: []
    property string trendAppendError: ""
    property string trendHistoryError: ""

    function resetTrends() {
        trendRows = []
        trendAppendError = ""
        trendHistoryError = ""
    }

    function appendTrendSamples(samples, timeMs) {
        log("appendTrendSamples", [samples, timeMs])
        if (samples.length === 0)
            return true
        if (trendAppendError !== "") {
            errorMessage = trendAppendError
            return false
        }
        const rows = samples.map(sample => ({ series: String(sample.series), timeMs: Number(timeMs),
                                              value: Number(sample.value), newSegment: sample.newSegment === true }))
        trendRows = trendRows.concat(rows)
        return true
    }

    function liveTrendHistory(series, fromMs) {
        log("liveTrendHistory", [series, fromMs])
        if (trendHistoryError !== "") {
            errorMessage = trendHistoryError
            return []
        }
        return trendRows.filter(row => row.series === series && row.timeMs >= fromMs)
            .map(row => ({ x: row.timeMs, y: row.value, newSegment: row.newSegment }))
    }

    // The marker store: {group: {key: state}} of the open project, kept as
    // JSON-equal copies. markerStates answers a copy of a group;
    // setMarkerState ignores an empty key, a group other than the three, a
    // call without a project (`filePath` empty) and a state whose JSON text
    // with sorted keys equals the stored one; otherwise it stores a copy and
    // emits markerStateChanged synchronously, as the session does. Marker
    // calls are logged in `markerCalls` (not in `calls`). A test sets
    // `markerData` to the content of a marker file, switches projects with
    // switchProject(path) and scripts a storage failure with
    // failMarkerStorage(text); a call named in `markerFailure` throws.
    property var markerData: ({})
    property var markerCalls: []
    property string markerFailure: ""
    property bool saveMarkersEnabled: false
    property string markerStorageError: ""
    signal markerStateChanged(string group, string key, var state)

    function resetMarkers() {
        markerData = {}
        markerCalls = []
        markerFailure = ""
        saveMarkersEnabled = false
        markerStorageError = ""
    }

    function markerCallsOf(name) {
        return markerCalls.filter(call => call.name === name)
    }

    // JSON text with the keys of every object sorted, so that two states
    // differing only in key order compare equal.
    function canonicalJson(value) {
        const sorted = item => {
            if (Array.isArray(item))
                return item.map(sorted)
            if (item === null || typeof item !== "object")
                return item
            const result = Object.create(null)
            for (const name of Object.keys(item).sort())
                result[name] = sorted(item[name])
            return result
        }
        return JSON.stringify(sorted(value === undefined ? null : value))
    }

    function markerStates(group) {
        markerCalls.push({ name: "markerStates", args: [group] })
        if (markerFailure === "markerStates")
            throw new Error("markerStates failed")
        const states = Object.prototype.hasOwnProperty.call(markerData, group) ? markerData[group] : {}
        return JSON.parse(JSON.stringify(states === undefined || states === null ? {} : states))
    }

    function setMarkerState(group, key, state) {
        markerCalls.push({ name: "setMarkerState", args: [group, key, JSON.parse(canonicalJson(state))] })
        if (markerFailure === "setMarkerState")
            throw new Error("setMarkerState failed")
        const name = String(group)
        const text = String(key)
        if (filePath === "" || text === "" || ["spectrum", "signal", "cascade"].indexOf(name) < 0)
            return
        const data = Object.assign({}, markerData)
        const entries = Object.assign(Object.create(null),
                                      Object.prototype.hasOwnProperty.call(data, name) ? data[name] : {})
        if (Object.prototype.hasOwnProperty.call(entries, text) && canonicalJson(entries[text]) === canonicalJson(state))
            return
        entries[text] = JSON.parse(JSON.stringify(state))
        data[name] = entries
        markerData = data
        markerStateChanged(name, text, JSON.parse(JSON.stringify(state)))
    }

    function flushMarkers() {
        markerCalls.push({ name: "flushMarkers", args: [] })
        return markerStorageError === ""
    }

    // Opens another project: its path, the given marker file content (none
    // when missing), then projectChanged().
    function switchProject(path, data) {
        filePath = String(path)
        markerData = data === undefined || data === null ? {} : data
        markerStorageError = ""
        projectChanged()
    }

    // A marker file that could not be read: states stay in memory only.
    function failMarkerStorage(text) {
        saveMarkersEnabled = false
        markerStorageError = String(text)
    }

    // The workspace context store: workspaceContext answers `storedContext`
    // (any value a test puts there; an empty record when null) and
    // saveWorkspaceContext keeps a JSON copy of each accepted record in
    // `contextSaves` and `storedContext`. It answers false without a project
    // (`filePath` empty) and while `contextStoreFails` is true.
    property var storedContext: null
    property var contextSaves: []
    property bool contextStoreFails: false

    function workspaceContext() {
        return storedContext === null || storedContext === undefined ? {} : storedContext
    }

    function saveWorkspaceContext(state) {
        if (filePath === "" || contextStoreFails)
            return false
        const copy = JSON.parse(JSON.stringify(state))
        contextSaves = contextSaves.concat([copy])
        storedContext = copy
        return true
    }
}
