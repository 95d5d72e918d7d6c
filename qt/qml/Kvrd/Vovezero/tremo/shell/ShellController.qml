import QtQml
import QtQml.Models

// The notice list of the run. Callers report through notify(key, ...); the
// controller also watches the project session and reports project changes,
// failed operations and 3D-model preparations itself.
//
// Rules: one notice per key, newest report first, at most 100 notices. A report
// with a kept key replaces that notice and moves it to the top; an unchanged
// report (same title, message, level and detail text) below "warning" is
// dropped, an unchanged "warning" or "error" counts a repeat. Every report that
// is kept is written to `journal` with the source "events". After every call
// `unreadCount` equals the number of unread notices and `visibleNotifications`
// holds copies of the notices that pass `problemsOnly`, in list order.
QtObject {
    id: controller

    property var session: null
    property var journal: null
    // Request id of a running 3D-model preparation → its notice key; replaced,
    // never changed in place, and free of a prototype (ids come from callers).
    property var preparationKeys: Object.create(null)
    property string previousProject: ""
    property int unreadCount: 0
    property int notificationSequence: 0
    property bool problemsOnly: false

    readonly property int maximumNotices: 100
    readonly property ListModel notifications: ListModel {}
    readonly property ListModel visibleNotifications: ListModel {}

    readonly property Connections sessionConnections: Connections {
        target: controller.session
        // The session of a build without 3D preparation lacks those signals.
        ignoreUnknownSignals: true

        function onProjectChanged() {
            controller.projectUpdated()
        }

        function onErrorChanged() {
            const text = controller.sessionText("errorMessage")
            if (text !== "")
                controller.notify("error:" + controller.sessionText("filePath") + ":" + text, "Ошибка операции",
                                  text, "error")
        }

        function onModelPreparationStarted(fileName, requestId) {
            const key = "prepare:" + controller.sessionText("filePath") + ":" + String(fileName)
            const keys = Object.create(null)
            for (const id in controller.preparationKeys)
                keys[id] = controller.preparationKeys[id]
            keys[String(requestId)] = key
            controller.preparationKeys = keys
            controller.notify(key, "Подготовка 3D-модели", String(fileName), "progress")
        }

        function onModelPreparationFinished(fileName, source, requestId) {
            controller.notifyPreparation(requestId, "3D-модель подготовлена", String(fileName), "success")
        }

        function onModelPreparationFailed(fileName, message, requestId) {
            controller.notifyPreparation(requestId, "Ошибка подготовки 3D-модели",
                                         String(fileName) + "\n" + String(message), "error")
        }

        function onModelPreparationCancelled(fileName, requestId) {
            controller.notifyPreparation(requestId, "Подготовка модели приостановлена", String(fileName), "info")
        }
    }

    // Keys of `notifications` in list order, so that a report finds its notice
    // without reading the model's rows.
    property var noticeKeys: []

    Component.onCompleted: projectUpdated()

    onProblemsOnlyChanged: refreshVisible()

    function sessionText(name) {
        if (!session)
            return ""
        const value = session[name]
        return value === undefined || value === null ? "" : String(value)
    }

    function projectLoaded() {
        return !!session && session.loaded === true
    }

    // "Проект: <title>\nФайл: <path>" while a project is open, else empty.
    function projectContext() {
        if (!projectLoaded())
            return ""
        return "Проект: " + sessionText("title") + "\nФайл: " + sessionText("filePath")
    }

    function isProblem(level) {
        return level === "error" || level === "warning"
    }

    function passesFilter(level) {
        return !problemsOnly || isProblem(level)
    }

    function notifyPreparation(requestId, title, message, level) {
        const key = preparationKeys[String(requestId)]
        if (key !== undefined)
            notify(key, title, message, level)
    }

    function writeJournal(notice) {
        if (journal)
            journal.writeEvent(notice.level, "events", notice.title + ": " + notice.detailText)
    }

    function keyIndex(key) {
        if (noticeKeys.length !== notifications.count) {
            const keys = []
            for (let i = 0; i < notifications.count; ++i)
                keys.push(notifications.get(i).eventKey)
            noticeKeys = keys
        }
        return noticeKeys.indexOf(key)
    }

    // Index in `visibleNotifications` of the visible copy of notice `index`,
    // or -1 when that notice does not pass the filter.
    function visibleIndex(index) {
        if (!problemsOnly)
            return index
        let shown = 0
        for (let i = 0; i < index; ++i) {
            if (passesFilter(notifications.get(i).level))
                ++shown
        }
        return passesFilter(notifications.get(index).level) ? shown : -1
    }

    function notify(eventKey, title, message, level, extraDetails) {
        const now = new Date()
        const context = projectContext()
        const hasExtra = extraDetails !== undefined && extraDetails !== null && String(extraDetails) !== ""
        const notice = {
            eventKey: String(eventKey),
            title: String(title),
            message: String(message),
            level: String(level),
            time: Qt.formatDateTime(now, "HH:mm:ss"),
            unread: true,
            detailText: context + (context !== "" ? "\n\n" : "") + (hasExtra ? String(extraDetails) : String(message)),
            timestamp: Qt.formatDateTime(now, "dd.MM.yyyy HH:mm:ss"),
            repeatCount: 1
        }
        const index = keyIndex(notice.eventKey)
        if (index >= 0)
            replaceNotice(index, notice)
        else
            insertNotice(notice)
    }

    function replaceNotice(index, notice) {
        const stored = notifications.get(index)
        const unchanged = stored.title === notice.title && stored.message === notice.message
                          && stored.level === notice.level && stored.detailText === notice.detailText
        if (unchanged && !isProblem(notice.level))
            return
        writeJournal(notice)
        if (unchanged)
            notice.repeatCount = stored.repeatCount + 1
        const wasUnread = stored.unread
        const oldVisible = visibleIndex(index)
        notifications.set(index, notice)
        notifications.move(index, 0, 1)
        noticeKeys.splice(index, 1)
        noticeKeys.unshift(notice.eventKey)
        if (oldVisible >= 0)
            visibleNotifications.remove(oldVisible)
        if (passesFilter(notice.level))
            visibleNotifications.insert(0, notice)
        if (!wasUnread)
            unreadCount += 1
    }

    function insertNotice(notice) {
        notifications.insert(0, notice)
        noticeKeys.unshift(notice.eventKey)
        writeJournal(notice)
        if (passesFilter(notice.level))
            visibleNotifications.insert(0, notice)
        let change = 1
        if (notifications.count > maximumNotices) {
            const oldest = notifications.get(maximumNotices)
            if (oldest.unread)
                change -= 1
            if (passesFilter(oldest.level))
                visibleNotifications.remove(visibleNotifications.count - 1)
            notifications.remove(maximumNotices)
            noticeKeys.pop()
        }
        if (change !== 0)
            unreadCount += change
    }

    function markRead() {
        for (let i = 0; i < notifications.count; ++i)
            notifications.setProperty(i, "unread", false)
        for (let i = 0; i < visibleNotifications.count; ++i)
            visibleNotifications.setProperty(i, "unread", false)
        unreadCount = 0
    }

    function clearNotifications() {
        notifications.clear()
        noticeKeys = []
        unreadCount = 0
        refreshVisible()
    }

    function refreshVisible() {
        visibleNotifications.clear()
        for (let i = 0; i < notifications.count; ++i) {
            const notice = notifications.get(i)
            if (passesFilter(notice.level))
                visibleNotifications.append(copyOf(notice))
        }
    }

    function copyOf(notice) {
        return {
            eventKey: notice.eventKey,
            title: notice.title,
            message: notice.message,
            level: notice.level,
            time: notice.time,
            unread: notice.unread,
            detailText: notice.detailText,
            timestamp: notice.timestamp,
            repeatCount: notice.repeatCount
        }
    }

    // Puts the notice's text on the clipboard through the session: title,
    // timestamp, message, detail text and the repeat count when above 1.
    function copyNotice(item) {
        if (!session || typeof session.copyNotificationText !== "function" || !item)
            return false
        let text = String(item.title) + " · " + String(item.timestamp) + "\n" + String(item.message) + "\n"
                   + String(item.detailText)
        if (Number(item.repeatCount) > 1)
            text += "\nПовторений: " + item.repeatCount
        return session.copyNotificationText(text) === true
    }

    // Follows the session's project: rewrites the progress notices of a
    // project that was closed or replaced, and posts "Проект открыт" or
    // "Проект закрыт". The preparation keys belong to one project file; the
    // session also reports saves and edits here, which keep them.
    function projectUpdated() {
        const current = projectLoaded() ? sessionText("filePath") : ""
        if (current !== previousProject)
            preparationKeys = Object.create(null)
        if (previousProject !== "" && previousProject !== current)
            retireProgressNotices()
        if (current !== "" && current !== previousProject) {
            notificationSequence += 1
            notify("project:" + notificationSequence, "Проект открыт", sessionText("title"), "success")
        } else if (current === "" && previousProject !== "") {
            notificationSequence += 1
            notify("project:" + notificationSequence, "Проект закрыт", "Можно открыть другой проект.", "info")
        }
        previousProject = current
        refreshVisible()
    }

    function retireProgressNotices() {
        for (let i = 0; i < notifications.count; ++i) {
            if (notifications.get(i).level !== "progress")
                continue
            notifications.setProperty(i, "level", "info")
            notifications.setProperty(i, "title", "Загрузка предыдущего проекта")
            notifications.setProperty(i, "message", notifications.get(i).message
                                      + " · Проект закрыт; состояние больше не отслеживается.")
        }
    }
}
