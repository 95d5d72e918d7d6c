import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token
import "support/background_jobs.js" as Jobs
import "support/reach.js" as Reach

// MaintenanceWindow over the fakes of the session's background queue,
// maintenance service and editor: the inspection that each showing starts,
// the job entries, the empty states, the guards of the copy buttons, the
// confirmed restore and a refused one, the cache summary and limit, closing
// that only hides, and two instances over the same services.
TestCase {
    id: testCase
    name: "MaintenanceWindow"
    when: windowShown
    visible: true
    width: 200
    height: 100

    readonly property var session: projectSession // qmllint disable unqualified
    readonly property var maintenance: session.maintenance
    readonly property var queue: session.backgroundTasks

    Component {
        id: windowComponent
        MaintenanceWindow {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        session.resetServices()
        session.reset()
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        Theme.viewportScale = 1
    }

    function createWindow() {
        const w = createTemporaryObject(windowComponent, testCase)
        verify(w)
        return w
    }

    // Shows the window and waits for the showing, which refreshes the service.
    function showWindow(w) {
        const before = maintenance.callsOf("refresh").length
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => maintenance.callsOf("refresh").length === before + 1, 10000, "the showing refreshes")
        return w
    }

    // Waits until the hide has been reported; a hide and a show within one
    // turn of the event loop are no new showing.
    function waitHidden(w) {
        tryCompare(w, "visible", false)
        // The change is reported on a later turn.
        wait(50)
    }

    function child(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found, name + " found")
        return found
    }

    // The delegates of a list with the given object name, in list order.
    function entries(list, name) {
        const items = Array.from(list.contentItem.children).filter(item => item.objectName === name)
        return items.sort((a, b) => a.y - b.y)
    }

    function entryChild(entry, name) {
        return findChild(entry, name)
    }

    function selectPage(w, index) {
        child(w, "maintenancePages").currentIndex = index
        wait(0)
    }

    function test_window_settings() {
        const w = createWindow()
        verify(!w.visible)
        compare(w.title, "Фоновые операции, восстановление и кэш")
        compare(w.minimumWidth, Theme.scaled(480))
        compare(w.minimumHeight, Theme.scaled(400))
        compare(Token.name(w.color), Token.name(Theme.backgroundColor))
        compare(w.flags, Qt.Window)
        compare(w.modality, Qt.NonModal)
        compare(w.maintenance, maintenance)
        compare(w.restoreId, "")
        showWindow(w)
        // Declared inside the test's window, it still stays independent.
        compare(w.transientParent, null)
        compare(child(w, "maintenanceHeading").text, w.title)
        compare(child(w, "maintenanceHeading").font.weight, Font.DemiBold)
        const pane = child(w, "maintenancePane")
        compare(pane.padding, Theme.scaled(16))
        compare(pane.font.pixelSize, Theme.forDensity(Theme.densityMode).fontSizeBody)
        compare(Token.name(pane.background.color), Token.name(Theme.backgroundColor))
        const pages = child(w, "maintenancePages")
        compare(pages.count, 3)
        compare(pages.currentIndex, 0)
        const texts = []
        for (let i = 0; i < pages.count; ++i) {
            const tab = pages.itemAt(i)
            texts.push(tab.text)
            compare(tab.width, Math.max(tab.implicitWidth, pages.availableWidth / 3))
        }
        compare(texts, ["Операции", "Восстановление", "Кэш"])
        compare(Token.name(child(w, "maintenanceStatus").color), Token.name(Theme.secondaryTextColor))
    }

    // Each showing refreshes: the inspection is a job on "Операции", the
    // cache buttons wait and the bar runs until it ends.
    function test_showing_starts_inspection() {
        const w = showWindow(createWindow())
        compare(maintenance.callsOf("refresh").length, 1)
        const jobs = child(w, "jobs")
        tryCompare(jobs, "count", 1)
        compare(entryChild(entries(jobs, "job")[0], "jobTitle").text, "Проверка кэша моделей")
        verify(!child(w, "jobsEmpty").visible)
        selectPage(w, 2)
        const inspect = child(w, "inspectCache"), clear = child(w, "clearUnusedCache")
        const bar = child(w, "cacheProgress")
        verify(!inspect.enabled)
        verify(!clear.enabled)
        verify(child(w, "clearMemoryCache").enabled)
        verify(bar.visible)
        verify(bar.indeterminate)

        maintenance.finishCacheJob(1572864, 3)
        verify(inspect.enabled)
        verify(clear.enabled)
        verify(!bar.visible)
        tryCompare(jobs, "count", 0)
        compare(child(w, "cacheSummary").text, "Кэш подготовленных 3D-моделей: 1.5 МБ, папок: 3")

        // Hiding does nothing; the next showing refreshes again.
        w.hide()
        waitHidden(w)
        compare(maintenance.callsOf("refresh").length, 1)
        showWindow(w)
        compare(maintenance.callsOf("refresh").length, 2)
        verify(maintenance.cacheBusy)
    }

    // Title, detail, bar and cancel button of each job, shown as plain text;
    // a cancel turns the button into a disabled "Отмена…".
    function test_job_entries() {
        const w = showWindow(createWindow())
        maintenance.finishCacheJob(0, 0)
        const unknown = Jobs.add(queue, "<b>Поиск записей</b>", "В очереди", -1)
        Jobs.add(queue, "Подготовка графиков", "Выполняется", 40)
        const jobs = child(w, "jobs")
        tryCompare(jobs, "count", 2)
        const list = entries(jobs, "job")
        compare(list.length, 2)
        const first = list[0], second = list[1]
        compare(entryChild(first, "jobTitle").text, "<b>Поиск записей</b>")
        compare(entryChild(first, "jobTitle").textFormat, Text.PlainText)
        compare(entryChild(first, "jobDetail").text, "В очереди")
        compare(entryChild(first, "jobDetail").textFormat, Text.PlainText)
        verify(entryChild(first, "jobProgress").indeterminate)
        compare(entryChild(first, "jobProgress").value, 0)
        compare(entryChild(first, "jobProgress").Accessible.name, "<b>Поиск записей</b>")
        verify(!entryChild(second, "jobProgress").indeterminate)
        compare(entryChild(second, "jobProgress").value, 40)
        compare(first.width, Math.max(0, jobs.width - Theme.scrollBarSize - Theme.scaled(8)))

        const cancel = entryChild(first, "jobCancel")
        compare(cancel.text, "Отменить")
        verify(cancel.enabled)
        testTools.waitForFrame(w.contentItem)
        mouseClick(cancel)
        compare(queue.cancelled, [unknown])
        // The queue marks the job until it ends.
        Jobs.markCancelling(queue, unknown)
        tryVerify(() => entries(jobs, "job").length === 2
                  && entryChild(entries(jobs, "job")[0], "jobCancel").text === "Отмена…")
        const cancelling = entryChild(entries(jobs, "job")[0], "jobCancel")
        verify(!cancelling.enabled)
        compare(entryChild(entries(jobs, "job")[0], "jobDetail").text, "Отмена…")
        verify(entryChild(entries(jobs, "job")[1], "jobCancel").enabled)
    }

    readonly property string idleDetail: "Здесь появятся поиск и получение записей, подготовка графиков, расчёты и "
                                         + "обслуживание кэша. Общая очередь выполняет не более двух задач одновременно."

    function test_jobs_empty_state_data() {
        return [
            { tag: "idle", exchange: false, job: false, visible: true, title: "Все операции завершены",
              detail: testCase.idleDetail },
            { tag: "exchange", exchange: true, job: false, visible: true, title: "Получение данных…",
              detail: "Сканирование папки: 12 файлов" },
            { tag: "exchange with a job", exchange: true, job: true, visible: false }
        ]
    }

    function test_jobs_empty_state(row) {
        const w = showWindow(createWindow())
        maintenance.finishCacheJob(0, 0)
        session.editor.exchangeStatus = "Сканирование папки: 12 файлов"
        session.editor.exchangeBusy = row.exchange
        if (row.job)
            Jobs.add(queue, "Получение записей", "Выполняется", 10)
        const empty = child(w, "jobsEmpty")
        tryCompare(empty, "visible", row.visible)
        if (!row.visible)
            return
        compare(empty.title, row.title)
        compare(empty.detail, row.detail)
        // The status text follows the exchange.
        if (row.exchange) {
            session.editor.exchangeStatus = "Импорт: 3 из 12"
            compare(empty.detail, "Импорт: 3 из 12")
        }
    }

    function test_recovery_page() {
        const w = showWindow(createWindow())
        selectPage(w, 1)
        const empty = child(w, "historyEmpty")
        const create = child(w, "createSnapshot")
        const history = child(w, "history")
        compare(child(w, "recoveryExplanation").text,
                "Сохраняются структура и настройки проекта. WAV-записи и база результатов в копии не входят. "
                + "Черновик создаётся каждые 45 секунд при наличии изменений; хранятся последний черновик и 10 "
                + "резервных копий.")
        verify(empty.visible)
        compare(empty.parent, history)
        compare(empty.width, history.width)
        compare(empty.title, "Проект не открыт")
        compare(empty.detail, "Откройте проект, чтобы увидеть его копии и черновик.")
        verify(!create.enabled)

        session.loaded = true
        compare(empty.title, "Резервных копий пока нет")
        compare(empty.detail, "Создайте первую копию кнопкой выше. При сохранении и удалении элементов копии будут "
                              + "создаваться автоматически.")
        maintenance.history = [
            { id: "draft.json", reason: "Черновик", created: "19.12.2026 12:00:45", draft: true },
            { id: "copy-2.json", reason: "<i>Ручная копия</i>", created: "19.12.2026 11:30:00", draft: false }
        ]
        tryCompare(history, "count", 2)
        verify(!empty.visible)
        const list = entries(history, "historyEntry")
        compare(entryChild(list[0], "historyLine").text, "Черновик · 19.12.2026 12:00:45")
        compare(entryChild(list[1], "historyLine").text, "<i>Ручная копия</i> · 19.12.2026 11:30:00")
        compare(entryChild(list[1], "historyLine").textFormat, Text.PlainText)
        compare(entryChild(list[0], "restoreEntry").text, "Восстановить черновик…")
        compare(entryChild(list[1], "restoreEntry").text, "Восстановить копию…")
    }

    function test_copy_guards_data() {
        return [
            { tag: "open project", loaded: true, opening: false, exchange: false, enabled: true },
            { tag: "no project", loaded: false, opening: false, exchange: false, enabled: false },
            { tag: "an open runs", loaded: true, opening: true, exchange: false, enabled: false },
            { tag: "an exchange runs", loaded: true, opening: false, exchange: true, enabled: false }
        ]
    }

    // "Создать копию сейчас" and every restore button only with an open
    // project, no open and no exchange; a made copy reports in the status line.
    function test_copy_guards(row) {
        maintenance.history = [{ id: "copy-1.json", reason: "Ручная копия", created: "19.12.2026 09:00:00", draft: false }]
        session.loaded = row.loaded
        session.opening = row.opening
        session.editor.exchangeBusy = row.exchange
        const w = showWindow(createWindow())
        selectPage(w, 1)
        const create = child(w, "createSnapshot")
        const history = child(w, "history")
        tryCompare(history, "count", 1)
        compare(create.enabled, row.enabled)
        compare(entryChild(entries(history, "historyEntry")[0], "restoreEntry").enabled, row.enabled)
        if (!row.enabled)
            return
        testTools.waitForFrame(w.contentItem)
        mouseClick(create)
        compare(maintenance.callsOf("createSnapshot").length, 1)
        compare(child(w, "maintenanceStatus").text, "Резервная копия создана.")
        tryCompare(history, "count", 2)
    }

    function test_restore_confirmation_data() {
        return [{ tag: "OK", button: Dialog.Ok }, { tag: "Cancel", button: Dialog.Cancel }]
    }

    // The entry's button stores its id and asks; OK restores that id, Cancel
    // changes nothing and the id stays.
    function test_restore_confirmation(row) {
        session.loaded = true
        maintenance.history = [
            { id: "copy-2.json", reason: "Ручная копия", created: "19.12.2026 11:30:00", draft: false },
            { id: "copy-1.json", reason: "Перед сохранением", created: "19.12.2026 09:00:00", draft: false }
        ]
        const w = showWindow(createWindow())
        selectPage(w, 1)
        const history = child(w, "history")
        tryCompare(history, "count", 2)
        testTools.waitForFrame(w.contentItem)
        mouseClick(entryChild(entries(history, "historyEntry")[1], "restoreEntry"))
        compare(w.restoreId, "copy-1.json")
        const dialog = findChild(w.contentItem, "restoreDialog") || findChild(w, "restoreDialog")
        verify(dialog)
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Восстановить структуру и настройки?")
        compare(dialog.width, Math.min(Theme.scaled(460), w.width - Theme.scaled(32)))
        compare(dialog.x, (w.width - dialog.width) / 2)
        compare(dialog.y, Math.max(Theme.scaled(16), (w.height - dialog.height) / 2))
        const message = findChild(dialog.contentItem.parent, "restoreMessage") || dialog.contentItem
        compare(message.wrapMode, Text.WordWrap)
        compare(dialog.contentHeight, message.implicitHeight)
        verify(message.text.indexOf("Проект будет переоткрыт с выбранной копией") === 0)
        compare(dialog.height, dialog.contentHeight + dialog.topPadding + dialog.bottomPadding
                               + dialog.header.implicitHeight + dialog.spacing
                               + dialog.footer.implicitHeight + dialog.spacing)

        const button = dialog.footer.standardButton(row.button)
        testTools.waitForFrame(w.contentItem)
        mouseClick(button)
        tryCompare(dialog, "visible", false)
        if (row.button === Dialog.Ok) {
            compare(maintenance.callsOf("restoreSnapshot").length, 1)
            compare(maintenance.callsOf("restoreSnapshot")[0].args, ["copy-1.json"])
            compare(child(w, "maintenanceStatus").text, "Структура и настройки восстановлены. Открытие проекта…")
        } else {
            compare(maintenance.callsOf("restoreSnapshot").length, 0)
            compare(w.restoreId, "copy-1.json")
            compare(child(w, "maintenanceStatus").text, "")
        }
    }

    // A restore refused while the recorder is busy: the service's text in the
    // status line, unchanged, and the project stays open.
    function test_restore_refused_while_recording() {
        session.loaded = true
        maintenance.recorderBusy = true
        maintenance.history = [{ id: "copy-1.json", reason: "Ручная копия", created: "19.12.2026 09:00:00", draft: false }]
        const w = showWindow(createWindow())
        selectPage(w, 1)
        const history = child(w, "history")
        tryCompare(history, "count", 1)
        testTools.waitForFrame(w.contentItem)
        mouseClick(entryChild(entries(history, "historyEntry")[0], "restoreEntry"))
        const dialog = findChild(w.contentItem, "restoreDialog") || findChild(w, "restoreDialog")
        tryCompare(dialog, "opened", true)
        testTools.waitForFrame(w.contentItem)
        mouseClick(dialog.footer.standardButton(Dialog.Ok))
        compare(maintenance.callsOf("restoreSnapshot").length, 1)
        const status = child(w, "maintenanceStatus")
        compare(status.text, "Завершите текущие операции и отключите рекордер перед восстановлением.")
        compare(status.textFormat, Text.PlainText)
        verify(session.loaded)
        verify(!session.opening)
    }

    function test_cache_summary_data() {
        return [
            { tag: "empty cache", bytes: 0, entries: 0, text: "0.0 МБ, папок: 0" },
            { tag: "one and a half mebibytes", bytes: 1572864, entries: 3, text: "1.5 МБ, папок: 3" },
            { tag: "whole mebibyte", bytes: 1048576, entries: 1, text: "1.0 МБ, папок: 1" },
            { tag: "rounded", bytes: 123456789, entries: 42, text: "117.7 МБ, папок: 42" },
            { tag: "beyond 32 bits", bytes: 6442450944, entries: 900, text: "6144.0 МБ, папок: 900" }
        ]
    }

    function test_cache_summary(row) {
        const w = showWindow(createWindow())
        maintenance.finishCacheJob(row.bytes, row.entries)
        selectPage(w, 2)
        compare(child(w, "cacheSummary").text, "Кэш подготовленных 3D-моделей: " + row.text)
    }

    // The limit's range and step; each user change is written at once, also
    // while a cache job runs (which the service then does not repeat); the
    // spin box keeps following the service after a user change.
    function test_cache_limit() {
        const w = showWindow(createWindow())
        selectPage(w, 2)
        const spin = child(w, "cacheLimit")
        compare(spin.from, 128)
        compare(spin.to, 16384)
        compare(spin.stepSize, 128)
        verify(spin.editable)
        compare(spin.Accessible.name, "Лимит кэша в мегабайтах")
        compare(spin.value, 1024)
        verify(maintenance.cacheBusy, "the inspection of the showing runs")
        compare(queue.tasks.length, 1)

        testTools.waitForFrame(w.contentItem)
        const up = findChild(spin, "upIndicator"), down = findChild(spin, "downIndicator")
        mouseClick(up)
        compare(spin.value, 1152)
        compare(maintenance.cacheLimitMb, 1152)
        compare(maintenance.callsOf("cacheLimitMb").length, 1)
        compare(queue.tasks.length, 1, "no second cache job while one runs")

        maintenance.finishCacheJob(0, 0)
        mouseClick(down)
        mouseClick(down)
        compare(maintenance.cacheLimitMb, 896)
        compare(maintenance.callsOf("cacheLimitMb").length, 3)

        // The service changes it: the spin box follows.
        maintenance.cacheLimitMb = 256
        compare(spin.value, 256)
        mouseClick(down)
        compare(spin.value, 128)
        verify(!spin.canDecrease)
        mouseClick(down)
        compare(maintenance.cacheLimitMb, 128)

        maintenance.cacheLimitMb = 16256
        compare(spin.value, 16256)
        mouseClick(up)
        compare(maintenance.cacheLimitMb, 16384)
        verify(!spin.canIncrease)

        // The wheel steps it too.
        maintenance.cacheLimitMb = 1024
        mouseWheel(spin, spin.width / 4, spin.height / 2, 0, 120)
        compare(maintenance.cacheLimitMb, 1152)
        mouseWheel(spin, spin.width / 4, spin.height / 2, 0, -120)
        compare(maintenance.cacheLimitMb, 1024)

        // A typed value, committed with Return.
        w.requestActivate()
        tryVerify(() => w.active)
        spin.contentItem.forceActiveFocus()
        spin.contentItem.selectAll()
        keyClick(Qt.Key_4)
        keyClick(Qt.Key_0)
        keyClick(Qt.Key_9)
        keyClick(Qt.Key_6)
        keyClick(Qt.Key_Return)
        compare(maintenance.cacheLimitMb, 4096)
        maintenance.cacheLimitMb = 2048
        compare(spin.value, 2048)
    }

    function test_cache_actions_in_view_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // On a screen of 1100 x 720 (a usable area of 1084 x 672 after the frame
    // margins, and the main window's viewport scale of its 701 rows under a
    // title bar) the window opens at its first size with the showing's
    // inspection running; on "Кэш" every cache button is in view without
    // scrolling, also with a status line of two rows.
    function test_cache_actions_in_view(row) {
        Theme.uiScale = row.scale
        Theme.viewportScale = 701 / 720
        session.scriptedArea = { x: 8, y: 40, width: 1084, height: 672, name: "Primary" }
        const w = showWindow(createWindow())
        verify(w.height <= 672 && w.width <= 1084, "the window opens inside the area: " + w.width + " x " + w.height)
        verify(maintenance.cacheBusy, "the inspection of the showing runs")
        maintenance.message = "Кэш: удалено папок 0. Занятые модели сохранены. Ошибок: 0. Повторите проверку позже."
        testTools.waitForFrame(w.contentItem)
        const pages = child(w, "maintenancePages")
        mouseClick(pages.itemAt(2))
        compare(pages.currentIndex, 2)
        testTools.waitForFrame(w.contentItem)
        verify(child(w, "cacheProgress").visible)
        for (const name of ["inspectCache", "clearUnusedCache", "clearMemoryCache"]) {
            const button = child(w, name)
            tryVerify(() => Reach.wholeInView(button, w), 3000, Reach.describe(button, w))
        }
        compare(child(w, "cachePage").contentItem.contentY, 0, "nothing is scrolled")
        // Gone before the cleanup puts the scales back.
        w.destroy()
        wait(0)
    }

    // A close request hides the window, which lives on with its tab; so does
    // "Закрыть".
    function test_close_hides_and_keeps_tab() {
        const w = showWindow(createWindow())
        selectPage(w, 2)
        w.close()
        waitHidden(w)
        showWindow(w)
        compare(child(w, "maintenancePages").currentIndex, 2)
        testTools.waitForFrame(w.contentItem)
        mouseClick(child(w, "maintenanceClose"))
        waitHidden(w)
        showWindow(w)
        compare(child(w, "maintenancePages").currentIndex, 2)
    }

    function jobTexts(w) {
        return entries(child(w, "jobs"), "job").map(entry => entryChild(entry, "jobTitle").text + " / "
                                                           + entryChild(entry, "jobCancel").text)
    }

    // Two instances over the same services show the same jobs and follow
    // the queue's changes alike.
    function test_two_instances() {
        const first = showWindow(createWindow())
        const second = showWindow(createWindow())
        compare(maintenance.callsOf("refresh").length, 2)
        const id = Jobs.add(queue, "Поиск записей", "В очереди", -1)
        Jobs.add(queue, "Расчёт спектров", "Выполняется", 15)
        tryCompare(child(first, "jobs"), "count", 3)
        tryCompare(child(second, "jobs"), "count", 3)
        compare(jobTexts(first), jobTexts(second))
        testTools.waitForFrame(first.contentItem)
        mouseClick(entryChild(entries(child(first, "jobs"), "job")[1], "jobCancel"))
        compare(queue.cancelled, [id])
        Jobs.markCancelling(queue, id)
        tryVerify(() => jobTexts(second)[1] === "Поиск записей / Отмена…")
        compare(jobTexts(first), jobTexts(second))
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(win, item, x, y, colour, label) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= 2, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function test_look_pages_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The three pages with a running job and a history list.
    function test_look_pages(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        session.loaded = true
        maintenance.history = [
            { id: "draft.json", reason: "Черновик", created: "19.12.2026 12:00:45", draft: true },
            { id: "copy-2.json", reason: "Ручная копия", created: "19.12.2026 11:30:00", draft: false },
            { id: "copy-1.json", reason: "Перед сохранением", created: "19.12.2026 09:00:00", draft: false }
        ]
        maintenance.cacheLimitMb = 2048
        const w = showWindow(createWindow())
        Jobs.add(queue, "Подготовка графиков", "Точка 4 из 10", 60)
        maintenance.message = "Резервная копия создана."
        const jobs = child(w, "jobs")
        tryCompare(jobs, "count", 2)
        wait(300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "maintenance-operations-" + row.mode + ".png"))
        expectAt(w, w.contentItem, 3, 3, Theme.backgroundColor, "window background")
        const running = entries(jobs, "job")[1]
        const bar = entryChild(running, "jobProgress")
        expectAt(w, bar, bar.width * 0.1, bar.height / 2, Theme.progressFillColor, "progress fill")
        expectAt(w, bar, bar.width * 0.9, bar.height / 2, Theme.progressTrackColor, "progress track")
        const cancel = entryChild(running, "jobCancel")
        expectAt(w, cancel, 5, cancel.height / 2, Theme.controlColor, "cancel button")

        selectPage(w, 1)
        wait(300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "maintenance-recovery-" + row.mode + ".png"))
        const create = child(w, "createSnapshot")
        expectAt(w, create, 5, create.height / 2, Theme.controlColor, "create button")

        selectPage(w, 2)
        wait(300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "maintenance-cache-" + row.mode + ".png"))
        const inspect = child(w, "inspectCache")
        expectAt(w, inspect, 5, inspect.height / 2, Theme.disabledControlColor, "cache button while busy")
    }
}
