import QtQuick
import QtQml.Models
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// ShellController: the rules of notify (new keys, the cap of 100, dropped and
// counted repeats, changed reports, extra details), the problems filter, read
// marking, clearing and copying; its watchers of the session (fake session);
// and its journal lines in the program's own log model and log file. The list
// invariants are checked after every step.
TestCase {
    id: testCase
    name: "ShellController"
    when: windowShown

    readonly property var session: projectSession // qmllint disable unqualified

    Component {
        id: controllerComponent
        ShellController {}
    }

    // A journal that keeps its lines.
    Component {
        id: journalComponent
        QtObject {
            property var lines: []
            function writeEvent(level, source, text) {
                lines = lines.concat([{ level: level, source: source, text: text }])
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        session.resetNotices()
        session.resetServices()
        session.reset()
    }

    // A controller with a recording journal and no session unless asked.
    function make(withSession) {
        const journal = createTemporaryObject(journalComponent, testCase)
        const c = createTemporaryObject(controllerComponent, testCase,
                                        { journal: journal, session: withSession ? session : null })
        verify(c)
        checkInvariants(c)
        return c
    }

    function openProject(path, title) {
        session.filePath = path
        session.title = title
        session.loaded = path !== ""
        session.projectChanged()
    }

    function notices(model) {
        const list = []
        for (let i = 0; i < model.count; ++i)
            list.push(model.get(i))
        return list
    }

    function keys(model) {
        return notices(model).map(n => n.eventKey)
    }

    function find(c, key) {
        const i = keys(c.notifications).indexOf(key)
        return i < 0 ? null : c.notifications.get(i)
    }

    function indexOf(c, key) {
        return keys(c.notifications).indexOf(key)
    }

    // One notice per key, at most 100, the unread counter, and the visible
    // list as copies of the notices that pass the filter, in list order.
    function checkInvariants(c, step) {
        const where = step === undefined ? "" : " after " + step
        const all = notices(c.notifications)
        verify(all.length <= 100, "at most 100 notices" + where)
        const seen = {}
        for (const n of all) {
            verify(!seen[n.eventKey], "one notice for " + n.eventKey + where)
            seen[n.eventKey] = true
        }
        compare(c.unreadCount, all.filter(n => n.unread).length, "unread counter" + where)
        const expected = all.filter(n => !c.problemsOnly || n.level === "error" || n.level === "warning")
        const shown = notices(c.visibleNotifications)
        compare(shown.length, expected.length, "visible count" + where)
        const roles = ["eventKey", "title", "message", "level", "time", "timestamp", "detailText", "repeatCount"]
        for (let i = 0; i < shown.length; ++i) {
            for (const role of roles)
                compare(shown[i][role], expected[i][role], "visible " + i + " " + role + where)
        }
    }

    function notify(c, key, title, message, level, extra) {
        c.notify(key, title, message, level, extra)
        checkInvariants(c, "notify " + key)
    }

    function test_new_key() {
        const c = make(false)
        notify(c, "k", "Сохранение", "Проект сохранён", "success")
        compare(c.notifications.count, 1)
        const n = c.notifications.get(0)
        compare(n.eventKey, "k")
        compare(n.title, "Сохранение")
        compare(n.message, "Проект сохранён")
        compare(n.level, "success")
        compare(n.unread, true)
        compare(n.repeatCount, 1)
        compare(n.detailText, "Проект сохранён")
        verify(/^\d\d:\d\d:\d\d$/.test(n.time), n.time)
        verify(/^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/.test(n.timestamp), n.timestamp)
        compare(n.timestamp.slice(11), n.time)
        compare(c.unreadCount, 1)
        compare(c.journal.lines, [{ level: "success", source: "events", text: "Сохранение: Проект сохранён" }])
    }

    function test_capacity_data() {
        return [
            { tag: "oldest unread", oldestRead: false, unread: 100 },
            { tag: "oldest read", oldestRead: true, unread: 100 }
        ]
    }

    // The 101st key pushes the oldest notice out; an unread one takes its
    // count along.
    function test_capacity(row) {
        const c = make(false)
        notify(c, "k0", "T0", "M", "info")
        if (row.oldestRead)
            c.markRead()
        for (let i = 1; i < 100; ++i)
            c.notify("k" + i, "T" + i, "M", "info")
        checkInvariants(c)
        compare(c.notifications.count, 100)
        compare(c.unreadCount, row.oldestRead ? 99 : 100)
        notify(c, "k100", "T100", "M", "warning")
        compare(c.notifications.count, 100)
        compare(c.unreadCount, row.unread)
        compare(indexOf(c, "k0"), -1)
        compare(indexOf(c, "k100"), 0)
        compare(c.notifications.get(99).eventKey, "k1")
        compare(c.journal.lines.length, 101)
    }

    function test_repeat_data() {
        const rows = []
        for (const level of ["info", "success", "progress", "warning", "error"]) {
            for (const read of [false, true])
                rows.push({ tag: level + (read ? ", read" : ", unread"), level: level, read: read,
                            counted: level === "warning" || level === "error" })
        }
        return rows
    }

    // An unchanged report: dropped below "warning" (no line, no move, no new
    // time, the unread state kept); counted for warnings and errors.
    function test_repeat(row) {
        const c = make(false)
        notify(c, "a", "Связь", "Нет ответа", row.level)
        notify(c, "b", "Другое", "x", "info")
        if (row.read)
            c.markRead()
        const i = indexOf(c, "a")
        compare(i, 1)
        c.notifications.setProperty(i, "time", "00:00:00")
        c.notifications.setProperty(i, "timestamp", "01.01.2000 00:00:00")
        c.refreshVisible()
        const unreadBefore = c.unreadCount
        const linesBefore = c.journal.lines.length
        notify(c, "a", "Связь", "Нет ответа", row.level)
        const a = find(c, "a")
        if (!row.counted) {
            compare(indexOf(c, "a"), 1, "not moved")
            compare(a.time, "00:00:00")
            compare(a.timestamp, "01.01.2000 00:00:00")
            compare(a.unread, !row.read)
            compare(a.repeatCount, 1)
            compare(c.unreadCount, unreadBefore)
            compare(c.journal.lines.length, linesBefore)
            return
        }
        compare(indexOf(c, "a"), 0, "moved to the top")
        compare(a.repeatCount, 2)
        verify(a.time !== "00:00:00")
        verify(a.timestamp !== "01.01.2000 00:00:00")
        compare(a.unread, true)
        compare(c.unreadCount, unreadBefore + (row.read ? 1 : 0))
        compare(c.journal.lines.length, linesBefore + 1)
        compare(c.journal.lines[linesBefore], { level: row.level, source: "events", text: "Связь: Нет ответа" })
        notify(c, "a", "Связь", "Нет ответа", row.level)
        compare(find(c, "a").repeatCount, 3)
    }

    function test_changed_data() {
        return [
            { tag: "title", title: "Связь потеряна", message: "Нет ответа", level: "error", extra: undefined },
            { tag: "message", title: "Связь", message: "Таймаут", level: "error", extra: undefined },
            { tag: "level", title: "Связь", message: "Нет ответа", level: "warning", extra: undefined },
            { tag: "detail text", title: "Связь", message: "Нет ответа", level: "error", extra: "Порт 502" },
            { tag: "project opened", title: "Связь", message: "Нет ответа", level: "error", extra: undefined,
              project: true }
        ]
    }

    // A changed report replaces the notice, moves it up and starts counting
    // again; the project context is part of the detail text.
    function test_changed(row) {
        const c = make(true)
        notify(c, "a", "Связь", "Нет ответа", "error")
        notify(c, "a", "Связь", "Нет ответа", "error")
        compare(find(c, "a").repeatCount, 2)
        notify(c, "b", "Другое", "x", "info")
        c.markRead()
        if (row.project) {
            session.title = "Насосная"
            session.filePath = "/data/pump.kvrd"
            session.loaded = true
        }
        const lines = c.journal.lines.length
        notify(c, "a", row.title, row.message, row.level, row.extra)
        const a = find(c, "a")
        compare(indexOf(c, "a"), 0)
        compare(a.repeatCount, 1)
        compare(a.title, row.title)
        compare(a.message, row.message)
        compare(a.level, row.level)
        compare(a.unread, true)
        compare(c.unreadCount, 1)
        compare(c.journal.lines.length, lines + 1)
        if (row.project)
            compare(a.detailText, "Проект: Насосная\nФайл: /data/pump.kvrd\n\nНет ответа")
    }

    function test_extra_details_data() {
        return [
            { tag: "no project", project: false, detail: "Код 7: отказ записи" },
            { tag: "project", project: true, detail: "Проект: Цех\nФайл: /p/c.kvrd\n\nКод 7: отказ записи" },
            { tag: "empty extra", project: false, extra: "", detail: "Запись не удалась" }
        ]
    }

    function test_extra_details(row) {
        const c = make(true)
        if (row.project) {
            session.title = "Цех"
            session.filePath = "/p/c.kvrd"
            session.loaded = true
        }
        notify(c, "rec", "Запись", "Запись не удалась", "error", row.extra === undefined ? "Код 7: отказ записи"
                                                                                          : row.extra)
        const n = c.notifications.get(0)
        compare(n.message, "Запись не удалась")
        compare(n.detailText, row.detail)
        compare(c.journal.lines[c.journal.lines.length - 1].text, "Запись: " + row.detail)
    }

    // The filter shows warnings and errors only, progress is no problem, and
    // reports made while it is on keep the visible list right.
    function test_problems_only() {
        const c = make(false)
        const levels = ["info", "success", "warning", "progress", "error"]
        for (const level of levels)
            notify(c, level, level, "m", level)
        compare(c.visibleNotifications.count, 5)
        c.problemsOnly = true
        checkInvariants(c, "filter on")
        compare(keys(c.visibleNotifications), ["error", "warning"])
        notify(c, "progress", "progress", "m2", "progress")
        notify(c, "info", "info", "m2", "warning")
        notify(c, "error", "error", "m2", "info")
        compare(keys(c.visibleNotifications), ["info", "warning"])
        for (let i = 0; i < 100; ++i)
            c.notify("n" + i, "T", "m", i % 2 ? "error" : "success")
        checkInvariants(c, "eviction under the filter")
        c.problemsOnly = false
        checkInvariants(c, "filter off")
    }

    function test_mark_read_and_clear() {
        const c = make(false)
        notify(c, "a", "A", "m", "error")
        notify(c, "a", "A", "m", "error")
        notify(c, "b", "B", "m", "info")
        compare(c.unreadCount, 2)
        c.markRead()
        checkInvariants(c, "markRead")
        compare(c.unreadCount, 0)
        compare(keys(c.notifications), ["b", "a"])
        compare(find(c, "a").repeatCount, 2)
        notify(c, "b", "B", "m", "info")
        compare(c.unreadCount, 0, "a dropped report stays read")
        c.clearNotifications()
        checkInvariants(c, "clear")
        compare(c.notifications.count, 0)
        compare(c.visibleNotifications.count, 0)
        notify(c, "a", "A", "m", "error")
        compare(c.unreadCount, 1)
        compare(find(c, "a").repeatCount, 1)
    }

    function test_copy_notice_data() {
        const item = { title: "Связь", timestamp: "19.12.2026 10:00:00", message: "Нет ответа", detailText: "Порт 502" }
        return [
            { tag: "single", item: Object.assign({ repeatCount: 1 }, item), session: true, result: true,
              text: "Связь · 19.12.2026 10:00:00\nНет ответа\nПорт 502" },
            { tag: "repeated", item: Object.assign({ repeatCount: 3 }, item), session: true, result: true,
              text: "Связь · 19.12.2026 10:00:00\nНет ответа\nПорт 502\nПовторений: 3" },
            { tag: "no clipboard", item: Object.assign({ repeatCount: 1 }, item), session: true, clipboard: false,
              result: false },
            { tag: "no session", item: Object.assign({ repeatCount: 1 }, item), session: false, result: false }
        ]
    }

    function test_copy_notice(row) {
        const c = make(row.session)
        session.clipboardAvailable = row.clipboard !== false
        compare(c.copyNotice(row.item), row.result)
        compare(session.copiedTexts, row.result ? [row.text] : [])
        compare(session.callsOf("copyNotificationText").length, row.session ? 1 : 0)
    }

    // Opened, switched directly and closed; a report of a save changes nothing.
    function test_project_watch() {
        const c = make(true)
        compare(c.notifications.count, 0)
        openProject("/p/a.kvrd", "Участок А")
        checkInvariants(c, "open")
        compare(keys(c.notifications), ["project:1"])
        let n = c.notifications.get(0)
        compare([n.title, n.message, n.level], ["Проект открыт", "Участок А", "success"])
        compare(n.detailText, "Проект: Участок А\nФайл: /p/a.kvrd\n\nУчасток А")
        session.modelPreparationStarted("pump.glb", "r1")
        checkInvariants(c, "preparation")
        session.projectChanged()
        checkInvariants(c, "save")
        compare(c.notifications.count, 2, "a save posts nothing")
        compare(c.notifications.get(0).level, "progress")

        const unreadBefore = c.unreadCount
        openProject("/p/b.kvrd", "Участок Б")
        checkInvariants(c, "switch")
        compare(keys(c.notifications), ["project:2", "prepare:/p/a.kvrd:pump.glb", "project:1"])
        compare(c.notifications.get(0).title, "Проект открыт")
        compare(c.notifications.get(0).message, "Участок Б")
        const old = c.notifications.get(1)
        compare(old.level, "info")
        compare(old.title, "Загрузка предыдущего проекта")
        compare(old.message, "pump.glb · Проект закрыт; состояние больше не отслеживается.")
        compare(old.unread, true)
        compare(old.detailText, "Проект: Участок А\nФайл: /p/a.kvrd\n\npump.glb")
        compare(c.unreadCount, unreadBefore + 1)

        openProject("", "")
        checkInvariants(c, "close")
        n = c.notifications.get(0)
        compare(n.eventKey, "project:3")
        compare([n.title, n.message, n.level, n.detailText],
                ["Проект закрыт", "Можно открыть другой проект.", "info", "Можно открыть другой проект."])
        compare(c.previousProject, "")
        compare(c.notificationSequence, 3)
        session.projectChanged()
        compare(c.notifications.count, 4, "no second close notice")
    }

    function test_error_changed_data() {
        return [
            { tag: "empty", text: "", keys: [] },
            { tag: "text", text: "Нет открытого проекта для сохранения.",
              keys: ["error:/p/a.kvrd:Нет открытого проекта для сохранения."] }
        ]
    }

    function test_error_changed(row) {
        const c = make(true)
        session.filePath = "/p/a.kvrd"
        session.errorMessage = row.text
        session.errorChanged()
        checkInvariants(c)
        compare(keys(c.notifications), row.keys)
        if (row.keys.length === 0)
            return
        const n = c.notifications.get(0)
        compare([n.title, n.message, n.level], ["Ошибка операции", row.text, "error"])
        session.errorChanged()
        checkInvariants(c)
        compare(c.notifications.get(0).repeatCount, 2)
    }

    function test_preparation_data() {
        return [
            { tag: "finished", signal: "finished", title: "3D-модель подготовлена", message: "pump.glb",
              level: "success" },
            { tag: "failed", signal: "failed", title: "Ошибка подготовки 3D-модели",
              message: "pump.glb\nНе удалось подготовить 3D-модель.", level: "error" },
            { tag: "cancelled", signal: "cancelled", title: "Подготовка модели приостановлена", message: "pump.glb",
              level: "info" },
            { tag: "unknown request", signal: "finished", id: "other" },
            { tag: "across a save", signal: "finished", save: true, title: "3D-модель подготовлена",
              message: "pump.glb", level: "success" },
            { tag: "project replaced", signal: "finished", replace: true }
        ]
    }

    // The four preparation signals share one notice per model and project;
    // the final report needs a known request id, which a save keeps.
    function test_preparation(row) {
        const c = make(true)
        openProject("/p/a.kvrd", "А")
        session.modelPreparationStarted("pump.glb", "r1")
        checkInvariants(c, "started")
        const key = "prepare:/p/a.kvrd:pump.glb"
        compare(c.preparationKeys["r1"], key)
        let n = find(c, key)
        compare([n.title, n.message, n.level], ["Подготовка 3D-модели", "pump.glb", "progress"])
        if (row.save)
            session.projectChanged()
        if (row.replace)
            openProject("/p/b.kvrd", "Б")
        const count = c.notifications.count
        const id = row.id === undefined ? "r1" : row.id
        if (row.signal === "finished")
            session.modelPreparationFinished("pump.glb", "file:///cache/pump.qml", id)
        else if (row.signal === "failed")
            session.modelPreparationFailed("pump.glb", "Не удалось подготовить 3D-модель.", id)
        else
            session.modelPreparationCancelled("pump.glb", id)
        checkInvariants(c, row.signal)
        n = find(c, key)
        if (row.title === undefined) {
            compare(c.notifications.count, count)
            compare(n.level, row.replace ? "info" : "progress")
            return
        }
        compare(indexOf(c, key), 0)
        compare(c.notifications.count, count)
        compare([n.title, n.message, n.level], [row.title, row.message, row.level])
        compare(c.preparationKeys["r1"], key, "the entry stays after the final report")
    }

    function test_prototype_free_request_ids() {
        const c = make(true)
        openProject("/p/a.kvrd", "А")
        session.modelPreparationFinished("x.glb", "", "toString")
        session.modelPreparationFinished("x.glb", "", "__proto__")
        compare(c.notifications.count, 1)
        session.modelPreparationStarted("x.glb", "__proto__")
        compare(c.preparationKeys["__proto__"], "prepare:/p/a.kvrd:x.glb")
        session.modelPreparationCancelled("x.glb", "__proto__")
        compare(c.notifications.get(0).title, "Подготовка модели приостановлена")
    }

    function test_open_project_at_completion() {
        session.title = "Цех"
        session.filePath = "/p/c.kvrd"
        session.loaded = true
        const c = make(true)
        compare(keys(c.notifications), ["project:1"])
        compare(c.notifications.get(0).title, "Проект открыт")
        compare(c.previousProject, "/p/c.kvrd")
    }

    function test_no_session_no_journal() {
        const c = createTemporaryObject(controllerComponent, testCase)
        c.notify("a", "A", "m", "error")
        c.notify("a", "A", "m", "error")
        checkInvariants(c)
        compare(c.notifications.get(0).repeatCount, 2)
        compare(c.notifications.get(0).detailText, "m")
        verify(!c.copyNotice(c.notifications.get(0)))
    }

    // 10 000 reports over 150 keys and all levels, with read marks and filter
    // changes among them.
    function test_flood() {
        const c = make(false)
        const levels = ["info", "success", "warning", "error", "progress"]
        for (let i = 0; i < 10000; ++i) {
            const k = (i * 7919) % 150
            c.notify("k" + k, "T" + (k % 3), "M" + (i % 4 === 0 ? i : 0), levels[(i >> 3) % 5])
            if (i % 997 === 0)
                c.markRead()
            if (i % 2503 === 0)
                c.problemsOnly = !c.problemsOnly
            if (i % 50 === 0)
                checkInvariants(c, "report " + i)
        }
        checkInvariants(c, "the flood")
        compare(c.notifications.count, 100)
    }

    // The journal lines in the program's log model and, with its file log
    // running, in the log file.
    function test_journal_in_application_log() {
        const log = applicationLog // qmllint disable unqualified
        // The log's start row comes first, then the list starts empty.
        tryVerify(() => log.count > 0, 5000)
        log.clear()
        const c = createTemporaryObject(controllerComponent, testCase, { journal: log })
        c.notify("save", "Сохранение", "Ошибка записи\nдиск заполнен\r", "warning")
        c.notify("save", "Сохранение", "Ошибка записи\nдиск заполнен\r", "warning")
        c.notify("done", "Готово", "ok", "success")
        c.notify("done", "Готово", "ok", "success")
        tryCompare(log, "count", 3, 5000)
        const rows = rowsOf(log)
        compare(rows.map(r => r.source), ["events", "events", "events"])
        compare(rows.map(r => r.level), ["info", "warning", "warning"])
        compare(rows[0].message, "Готово: ok")
        compare(rows[1].message, "Сохранение: Ошибка записи\\nдиск заполнен")

        const folder = log.logDirectory
        tryVerify(() => TestFiles.files(folder, "log_*").some(
                      name => TestFiles.read(folder + "/" + name).text.indexOf("Готово: ok") >= 0), 5000,
                  "the line is in the log file")
        const text = TestFiles.files(folder, "log_*").map(name => TestFiles.read(folder + "/" + name).text).join("")
        verify(text.indexOf("Сохранение: Ошибка записи\\nдиск заполнен") >= 0, "escaped line breaks in the file")
        verify(text.indexOf("events") >= 0)
    }

    Instantiator {
        id: logRowReader
        model: null
        delegate: QtObject {
            required property string level
            required property string source
            required property string message
        }
    }

    function rowsOf(log) {
        logRowReader.model = null
        logRowReader.model = log
        const rows = []
        for (let i = 0; i < logRowReader.count; ++i) {
            const o = logRowReader.objectAt(i)
            rows.push({ level: o.level, source: o.source, message: o.message })
        }
        logRowReader.model = null
        return rows
    }
}
