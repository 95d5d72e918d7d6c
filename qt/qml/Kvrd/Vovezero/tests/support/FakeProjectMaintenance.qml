import QtQml
import "background_jobs.js" as Jobs

// Test double of the project maintenance service over a fake queue and a
// fake session's state. It keeps the service's rules that the windows rely
// on: the conditions and texts of createSnapshot and restoreSnapshot, cache
// jobs queued as background jobs with cacheBusy set until finishCacheJob(),
// requests ignored while one runs, and the limit clamped and stored, followed
// by a check. Every call and every write of the limit is logged.
QtObject {
    id: maintenance

    objectName: "maintenance"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: [
        "queue", "projectState", "recorderBusy", "cacheJobId", "snapshotCount", "calls", "reset", "callsOf",
        "log", "copiesAllowed", "startCacheJob", "finishCacheJob"
    ]

    // Set by the owner: the queue that carries the cache jobs and the session
    // whose loaded, opening and editor.exchangeBusy gate the copies.
    property QtObject queue: null
    property QtObject projectState: null

    property var history: []
    property string message: ""
    property bool draftAvailable: false
    property bool cacheBusy: false
    property real cacheBytes: 0
    property int cacheEntries: 0
    property int cacheLimitMb: 1024
    // The recorder controller is busy: a restore is refused.
    property bool recorderBusy: false
    property string cacheJobId: ""
    property int snapshotCount: 0
    // Every call, oldest first, as {name, args}; writes of the limit appear
    // as "cacheLimitMb" with the clamped value.
    property var calls: []

    signal changed()

    function reset() {
        // First: a changed limit starts a check, which the lines below undo.
        cacheLimitMb = 1024
        history = []
        message = ""
        draftAvailable = false
        cacheBusy = false
        cacheBytes = 0
        cacheEntries = 0
        cacheJobId = ""
        snapshotCount = 0
        recorderBusy = false
        calls = []
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    function copiesAllowed() {
        return !!projectState && projectState.loaded && !projectState.opening
               && !(projectState.editor && projectState.editor.exchangeBusy)
    }

    function refresh() {
        log("refresh", [])
        startCacheJob("Проверка кэша моделей")
    }

    function createSnapshot() {
        log("createSnapshot", [])
        if (!copiesAllowed()) {
            message = "Откройте проект и дождитесь завершения получения данных."
            return false
        }
        snapshotCount += 1
        history = [{ id: "snapshot-" + snapshotCount + ".json", reason: "Ручная копия",
                     created: "19.12.2026 10:0" + snapshotCount + ":00", draft: false }].concat(history)
        message = "Резервная копия создана."
        return true
    }

    function restoreSnapshot(id) {
        log("restoreSnapshot", [id])
        if (!copiesAllowed() || recorderBusy) {
            message = "Завершите текущие операции и отключите рекордер перед восстановлением."
            return false
        }
        if (!history.some(item => item.id === id)) {
            message = "Не удалось прочитать копию. Она повреждена или относится к другому проекту."
            return false
        }
        message = "Структура и настройки восстановлены. Открытие проекта…"
        return true
    }

    function startCacheJob(title) {
        if (cacheBusy)
            return
        cacheBusy = true
        cacheJobId = queue ? Jobs.add(queue, title, "Выполняется", -1) : ""
    }

    function inspectCache() {
        log("inspectCache", [])
        startCacheJob("Проверка кэша моделей")
    }

    function clearUnusedCache() {
        log("clearUnusedCache", [])
        startCacheJob("Очистка кэша моделей")
    }

    function clearMemoryCache() {
        log("clearMemoryCache", [])
        message = "Кэш результатов и предварительных графиков в памяти очищен."
    }

    // Ends the running cache job with the measured cache.
    function finishCacheJob(bytes, entries) {
        if (queue && cacheJobId !== "")
            Jobs.finish(queue, cacheJobId)
        cacheJobId = ""
        cacheBytes = bytes
        cacheEntries = entries
        cacheBusy = false
    }

    onCacheLimitMbChanged: {
        const clamped = Math.max(128, Math.min(16384, cacheLimitMb))
        if (clamped !== cacheLimitMb) {
            cacheLimitMb = clamped
            return
        }
        log("cacheLimitMb", [cacheLimitMb])
        startCacheJob("Проверка кэша моделей")
    }

    onHistoryChanged: changed()
    onMessageChanged: changed()
    onCacheBusyChanged: changed()
}
