import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// MessagesPanel over the program's own log model (and a fake journal where the
// model would reach the desktop): the level selector, the delayed search, the
// empty list, read marking shown and hidden, saving the visible rows, clearing,
// two panels over one model, the title bar of both hosts, and a log flood.
TestCase {
    id: testCase
    name: "MessagesPanel"
    when: windowShown
    visible: true
    width: 640
    height: 560

    readonly property var log: applicationLog // qmllint disable unqualified

    FileDialogUser {
        id: user
        testCase: testCase
    }

    Component {
        id: panelComponent
        MessagesPanel {
            width: 520
            height: 480
        }
    }

    Component {
        id: fakeJournalComponent
        FakeLogJournal {}
    }

    Component {
        id: hiddenWindowComponent
        Window {
            property alias panel: hosted
            width: 520
            height: 480
            visible: false
            MessagesPanel {
                id: hosted
                anchors.fill: parent
            }
        }
    }

    function initTestCase() {
        // The start row arrives through the logger before the first test.
        tryVerify(() => log.count > 0, 5000)
    }

    function init() {
        failOnWarning(/.?/)
        log.levelFilter = "all"
        log.searchText = ""
        log.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        log.levelFilter = "all"
        log.searchText = ""
        // A save still running ends before the next test.
        tryCompare(log, "exporting", false, 5000)
    }

    function createPanel(properties) {
        const p = createTemporaryObject(panelComponent, testCase, properties || {})
        verify(p)
        // The layouts are placed at the first frame.
        testTools.waitForFrame(p)
        return p
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function entries(panel) {
        const list = child(panel, "logList")
        list.forceLayout()
        return Array.from(list.contentItem.children).filter(item => item.objectName === "logEntry")
                    .sort((a, b) => a.y - b.y)
    }

    // Writes rows oldest first and waits until the panel lists them.
    function write(rows) {
        const before = log.count
        for (const row of rows)
            log.writeEvent(row[0], row[1], row[2])
        tryCompare(log, "count", before + rows.length, 5000)
    }

    function writeThree() {
        write([["info", "net", "Подключено"], ["warning", "disk", "Low space"], ["error", "disk", "Write failed"]])
    }

    function test_level_selector_data() {
        return [
            { tag: "all", filter: "all", index: 0 },
            { tag: "problems", filter: "problems", index: 1 },
            { tag: "error", filter: "error", index: 2 },
            { tag: "debug", filter: "debug", index: 3 },
            { tag: "outside the list", filter: "warning", index: -1 }
        ]
    }

    // The selector shows the model's filter and a pick sets it, in every panel.
    function test_level_selector(row) {
        const a = createPanel()
        const b = createPanel()
        const selectorA = child(a, "levelSelector")
        const selectorB = child(b, "levelSelector")
        compare(selectorA.model, ["Все уровни", "Проблемы", "Ошибки", "Отладка"])
        log.levelFilter = row.filter
        compare(selectorA.currentIndex, row.index)
        compare(selectorB.currentIndex, row.index)
        const pick = (row.index + 2) % 4
        selectorA.currentIndex = pick
        selectorA.activated(pick)
        compare(log.levelFilter, ["all", "problems", "error", "debug"][pick])
        compare(selectorB.currentIndex, pick)
        log.levelFilter = row.filter
        compare(selectorA.currentIndex, row.index, "the pick keeps following the model")
    }

    function typeText(field, text) {
        field.forceActiveFocus()
        for (const c of text)
            keyClick(c)
    }

    function test_search_data() {
        const today = Qt.formatDateTime(new Date(), "dd.MM.yyyy")
        return [
            { tag: "message, case ignored", text: "wRITE", messages: ["Write failed"] },
            { tag: "source", text: "DISK", messages: ["Write failed", "Low space"] },
            { tag: "timestamp", text: today, messages: ["Write failed", "Low space", "Подключено"] },
            { tag: "nothing", text: "zzz", messages: [] }
        ]
    }

    // Typing reaches the model only after 180 ms without a key; each key
    // restarts the pause. The other panel shows the same search.
    function test_search(row) {
        writeThree()
        const a = createPanel()
        const b = createPanel()
        const field = child(a, "search")
        const timer = child(a, "searchTimer")
        compare(timer.interval, 180)
        compare(child(a, "search").placeholderText, "Поиск по сообщениям, источнику и времени")
        typeText(field, row.text.slice(0, 1))
        wait(120)
        typeText(field, row.text.slice(1))
        compare(log.searchText, "", "not applied while typing")
        verify(timer.running)
        tryCompare(log, "searchText", row.text, 10000)
        compare(log.count, row.messages.length)
        compare(entries(a).map(e => e.message), row.messages)
        compare(child(b, "search").text, row.text)
        compare(child(a, "logEmptyState").visible, row.messages.length === 0)
    }

    function test_empty_filter() {
        writeThree()
        const p = createPanel()
        const empty = child(p, "logEmptyState")
        verify(!empty.visible)
        log.levelFilter = "debug"
        compare(log.count, 0)
        verify(empty.visible)
        compare(empty.text, "Нет сообщений, соответствующих фильтру")
        verify(!child(p, "saveLog").enabled, "nothing visible to save")
        log.levelFilter = "problems"
        compare(entries(p).map(e => e.level), ["error", "warning"])
        verify(child(p, "saveLog").enabled)
    }

    // A new error at the top on the error surface with an "ERROR" header in
    // the error colour; the counter stays 0 while the panel is seen.
    function test_entries_and_read_marking_shown() {
        const p = createPanel()
        verify(p.journalExposed)
        writeThree()
        compare(log.unreadCount, 0)
        const shown = entries(p)
        compare(shown.length, 3)
        const top = shown[0]
        compare(String(top.color), String(Theme.errorSurfaceColor))
        const header = child(top, "entryHeader")
        compare(header.text, top.timestamp + " · ERROR · disk")
        compare(String(header.color), String(Theme.errorColor))
        compare(String(child(shown[1], "entryHeader").color), String(Theme.warningColor))
        compare(String(child(shown[2], "entryHeader").color), String(Theme.secondaryTextColor))
        compare(String(shown[2].color), String(Theme.panelAlternativeColor))
        compare(child(top, "entryMessage").text, "Write failed")
    }

    Component {
        id: shellComponent
        ShellController {}
    }

    QtObject {
        id: shellSession
        property bool loaded: true
        property string title: "Цех"
        property string filePath: "/data/plant.kvrd"
    }

    // A notice of the notification centre reaches the journal as one line
    // (its line feeds written as backslash and "n", as the files keep it);
    // the panel shows the breaks.
    function test_notice_line_breaks() {
        const p = createPanel()
        const shell = createTemporaryObject(shellComponent, testCase, { session: shellSession, journal: log })
        shell.notify("model:picture.png", "Модель открыта", "Насос", "success")
        let message = null
        tryVerify(() => {
            message = entries(p).map(e => child(e, "entryMessage")).find(m => m.text.startsWith("Модель открыта"))
            return !!message
        }, 5000)
        compare(message.text, "Модель открыта: Проект: Цех\nФайл: /data/plant.kvrd\n\nНасос")
        compare(message.lineCount, 4)
    }

    function test_read_marking_hidden_window() {
        const w = createTemporaryObject(hiddenWindowComponent, testCase)
        verify(!w.panel.journalExposed)
        write([["error", "disk", "Первая"], ["error", "disk", "Вторая"]])
        compare(log.unreadCount, 2)
        w.show()
        tryCompare(w.panel, "journalExposed", true)
        compare(log.unreadCount, 0)
        w.hide()
        tryCompare(w.panel, "journalExposed", false)
        write([["error", "disk", "Третья"]])
        compare(log.unreadCount, 1)
        w.panel.visible = false
        w.show()
        verify(!w.panel.journalExposed, "a hidden panel in a shown window")
        compare(log.unreadCount, 1)
        w.panel.visible = true
        compare(log.unreadCount, 0)
    }

    // The save dialog accepted with `url`; a file that is there already is
    // replaced by a click on "Да" in the question the dialog then asks.
    function acceptSave(panel, url) {
        const dialog = child(panel, "exportDialog")
        dialog.selectedFile = url
        dialog.accepted()
        if (!FileDialogSupport.existingFile(url))
            return
        const question = user.replaceQuestion(dialog)
        const yes = question.footer.standardButton(T.Dialog.Yes)
        compare(yes.text, "Да")
        mouseClick(yes)
        tryCompare(question, "visible", false)
    }

    // Three visible rows saved newest first as tab-separated UTF-8 lines.
    function test_save() {
        writeThree()
        const p = createPanel()
        const dialog = child(p, "exportDialog")
        compare(dialog.title, "Сохранить видимые сообщения журнала")
        compare(dialog.defaultSuffix, "txt")
        compare(dialog.nameFilters, ["Текстовый журнал (*.txt)"])
        const save = child(p, "saveLog")
        const status = child(p, "logStatus")
        verify(save.enabled)
        verify(!status.visible)
        const path = TestFiles.folder + "/saved/журнал.txt"
        TestFiles.write(path, "")
        acceptSave(p, TestFiles.url(path))
        verify(log.exporting)
        verify(!save.enabled, "disabled during the save")
        compare(status.text, "Сохранение журнала…")
        verify(status.visible)
        tryCompare(log, "exporting", false, 5000)
        compare(status.text, "Журнал сохранён")
        verify(save.enabled)
        const file = TestFiles.read(path)
        verify(!file.byteOrderMark)
        verify(file.text.endsWith("\n"))
        const lines = file.text.slice(0, -1).split("\n")
        const shown = entries(p)
        compare(lines.length, 3)
        for (let i = 0; i < 3; ++i)
            compare(lines[i], [shown[i].timestamp, shown[i].level.toUpperCase(), shown[i].source,
                               shown[i].message].join("\t"))
        compare(lines[0].split("\t").slice(1), ["ERROR", "disk", "Write failed"])
        compare(lines[2].split("\t").slice(1), ["INFO", "net", "Подключено"])
    }

    Component {
        id: leastHeightHost
        // As the explorer holds the panel: never lower than the least height
        // it reports, so that it grows at once for a status line.
        Item {
            property alias panel: held
            width: 520
            height: Math.max(100, held.leastHeight)

            MessagesPanel {
                id: held
                anchors.fill: parent
            }
        }
    }

    function test_status_line_under_the_list_data() {
        return [
            { tag: "saved", status: "Журнал сохранён" },
            { tag: "failed, on two lines", status: "Не удалось сохранить журнал: " + "/очень/длинный/путь".repeat(12) }
        ]
    }

    // The status line of a save takes its place under the list, at the
    // panel's width, when the panel grows for it the moment it shows (it
    // stayed at the top left over the level selector, at its own width).
    // The journal is a fake, whose status starts empty as the program's does
    // at its start, and takes the texts the program's gives a save.
    function test_status_line_under_the_list(row) {
        const journal = createTemporaryObject(fakeJournalComponent, testCase)
        for (let i = 0; i < 3; ++i)
            journal.append({ level: "info", timestamp: "19.12.2026 10:00:0" + i + ".000", source: "net", message: "m" + i })
        const host = createTemporaryObject(leastHeightHost, testCase)
        verify(host)
        const p = host.panel
        p.journal = journal
        testTools.waitForFrame(host)
        const status = child(p, "logStatus")
        const list = child(p, "logList")
        verify(!status.visible)
        const before = host.height
        acceptSave(p, TestFiles.url(TestFiles.folder + "/placed/out.txt"))
        compare(journal.calls.map(call => call.name), ["saveVisible"])
        journal.statusMessage = "Сохранение журнала…"
        journal.statusMessage = row.status
        verify(host.height > before, "the panel grew for the line")
        testTools.waitForFrame(host)
        const line = status.mapToItem(p, 0, 0)
        const listBottom = list.mapToItem(p, 0, list.height).y
        verify(line.y >= listBottom, "under the list: " + line.y + " < " + listBottom)
        verify(line.y + status.height <= p.height, "inside the panel")
        compare(status.width, list.width)
    }

    // A parent that is a regular file makes the save fail (permissions prove
    // nothing for root); an earlier file stays as it was.
    function test_save_failure() {
        writeThree()
        const p = createPanel()
        const earlier = TestFiles.folder + "/failure/earlier.txt"
        TestFiles.write(earlier, "раньше\n")
        const blocker = TestFiles.folder + "/failure/blocker"
        TestFiles.write(blocker, "x")
        acceptSave(p, TestFiles.url(blocker + "/out.txt"))
        tryCompare(log, "exporting", false, 5000)
        const status = child(p, "logStatus")
        verify(status.text.startsWith("Не удалось сохранить журнал: "), status.text)
        verify(status.text.length > "Не удалось сохранить журнал: ".length, "with the system's reason")
        compare(TestFiles.read(earlier).text, "раньше\n")
        compare(TestFiles.read(blocker).text, "x")
        verify(!TestFiles.read(blocker + "/out.txt").exists)
    }

    // While a save runs a second one is refused, and so is a URL that is no
    // local file; neither changes a text.
    function test_save_refused() {
        writeThree()
        const p = createPanel()
        const first = TestFiles.folder + "/refused/first.txt"
        const second = TestFiles.folder + "/refused/second.txt"
        TestFiles.write(TestFiles.folder + "/refused/.keep", "")
        acceptSave(p, TestFiles.url(first))
        verify(log.exporting)
        acceptSave(p, TestFiles.url(second))
        compare(log.statusMessage, "Сохранение журнала…")
        tryCompare(log, "exporting", false, 5000)
        compare(log.statusMessage, "Журнал сохранён")
        verify(TestFiles.read(first).exists)
        verify(!TestFiles.read(second).exists, "the second save did nothing")
        acceptSave(p, "https://example.invalid/log.txt")
        verify(!log.exporting)
        compare(log.statusMessage, "Журнал сохранён")
    }

    // "Очистить" empties the list and leaves the log files and saved files.
    function test_clear_keeps_files() {
        writeThree()
        const p = createPanel()
        const clear = child(p, "clearLog")
        compare(clear.toolTipText, "Очистить список в панели. Файлы журнала останутся на диске")
        const folder = log.logDirectory
        tryVerify(() => TestFiles.files(folder, "log_*").length > 0, 5000)
        const files = TestFiles.files(folder, "log_*")
        const sizes = files.map(name => TestFiles.read(folder + "/" + name).size)
        mouseClick(clear)
        compare(log.count, 0)
        verify(child(p, "logEmptyState").visible)
        compare(TestFiles.files(folder, "log_*"), files)
        for (let i = 0; i < files.length; ++i)
            verify(TestFiles.read(folder + "/" + files[i]).size >= sizes[i])
    }

    function test_actions_with_fake_journal() {
        const journal = createTemporaryObject(fakeJournalComponent, testCase)
        journal.append({ level: "info", timestamp: "19.12.2026 10:00:00.000", source: "net", message: "a" })
        journal.append({ level: "error", timestamp: "19.12.2026 10:00:01.000", source: "net", message: "b" })
        const p = createPanel({ journal: journal })
        mouseClick(child(p, "openLogFolder"))
        compare(journal.callsOf("openFolder").length, 1)
        const second = entries(p)[1]
        mouseClick(child(second, "copyEntry"))
        compare(journal.callsOf("copyRow"), [{ name: "copyRow", args: [1] }])
        mouseClick(child(p, "clearLog"))
        compare(journal.callsOf("clear").length, 1)
        journal.exporting = true
        journal.append({ level: "info", timestamp: "19.12.2026 10:00:02.000", source: "net", message: "c" })
        verify(!child(p, "saveLog").enabled, "disabled while the model exports")
        journal.exporting = false
        verify(child(p, "saveLog").enabled)
        journal.statusMessage = "Журнал сохранён"
        compare(child(p, "logStatus").text, "Журнал сохранён")
    }

    // Without a journal: an empty list, the first level, an empty search, save
    // disabled, the other buttons harmless.
    function test_without_journal() {
        const p = createPanel({ journal: null })
        compare(child(p, "levelSelector").currentIndex, 0)
        compare(child(p, "search").text, "")
        verify(child(p, "logEmptyState").visible)
        verify(!child(p, "saveLog").enabled)
        verify(!child(p, "logStatus").visible)
        mouseClick(child(p, "openLogFolder"))
        mouseClick(child(p, "clearLog"))
        child(p, "levelSelector").activated(2)
        typeText(child(p, "search"), "x")
        wait(250)
        compare(log.levelFilter, "all")
        compare(log.searchText, "")
    }

    function test_title_bar_data() {
        return [
            { tag: "dock panel", dockable: true },
            { tag: "messages window", dockable: false }
        ]
    }

    function test_title_bar(row) {
        const p = createPanel({ dockable: row.dockable, controller: testCase })
        const bar = child(p, "messagesTitleBar")
        compare(bar.title, "Сообщения")
        verify(!bar.separatorVisible)
        verify(bar.closeButtonVisible)
        compare(bar.lockButtonVisible, row.dockable)
        compare(bar.dragToDetachEnabled, row.dockable)
        compare(bar.locked, true)
        p.locked = false
        compare(bar.locked, false)
        p.titleBarVisible = false
        verify(!bar.visible)
    }

    SignalSpy {
        id: spy
    }

    function test_signals_data() {
        return [
            { tag: "close", signal: "closeRequested", args: [] },
            { tag: "lock", signal: "lockToggled", args: [false] },
            { tag: "detach", signal: "detachRequested", args: [310, 220, 14, 9] },
            { tag: "maximize", signal: "maximizeRequested", args: [] }
        ]
    }

    // The title bar's four signals leave the panel with their arguments.
    function test_signals(row) {
        const p = createPanel()
        const bar = child(p, "messagesTitleBar")
        spy.clear()
        spy.target = p
        spy.signalName = row.signal
        bar[row.signal].apply(bar, row.args)
        compare(spy.count, 1)
        compare(Array.from(spy.signalArguments[0]), row.args)
    }

    function test_compact_layout_data() {
        return [
            { tag: "wide", width: 520, columns: 2 },
            { tag: "narrow", width: Theme.scaled(360) - 1, columns: 1 }
        ]
    }

    function test_compact_layout(row) {
        const p = createPanel({ width: row.width })
        compare(p.compactLayout, row.columns === 1)
        const filters = child(p, "logFilters")
        compare(filters.columns, row.columns)
        const selector = child(p, "levelSelector")
        const search = child(p, "search")
        testTools.waitForFrame(p)
        if (row.columns === 1) {
            verify(search.y > selector.y, "the selector above the search field")
            compare(selector.width, filters.width)
        } else {
            compare(selector.width, Theme.scaled(150))
            compare(search.y, selector.y)
        }
        const actions = child(p, "logActions")
        for (const name of ["saveLog", "openLogFolder", "clearLog"])
            verify(child(p, name).width <= actions.width)
    }

    function test_least_height_data() {
        return [
            { tag: "wide with its title bar", width: 520, titleBar: true, status: "" },
            { tag: "narrow in a tab group", width: Theme.scaled(300), titleBar: false, status: "" },
            { tag: "with the status line", width: 520, titleBar: true, status: "Журнал сохранён" }
        ]
    }

    // At its least height the panel shows its title bar (or, in a tab group,
    // the room of one), the filters and actions whole, and five whole rows
    // of one line under them; a row lower, four.
    function test_least_height(row) {
        const journal = createTemporaryObject(fakeJournalComponent, testCase)
        for (let i = 0; i < 7; ++i)
            journal.append({ level: i === 0 ? "warning" : "info", timestamp: "19.12.2026 10:00:0" + i + ".000",
                             source: "qt.vovezero.recorder", message: "Строка " + i })
        journal.statusMessage = row.status
        const p = createPanel({ journal: journal, width: row.width, titleBarVisible: row.titleBar })
        tryVerify(() => p.leastRowHeight > 0, 5000, "a row's least height")
        const list = child(p, "logList")
        const whole = () => entries(p).filter(e => {
            const top = e.mapToItem(list, 0, 0).y
            return top >= -0.5 && top + e.height <= list.height + 0.5
        }).length
        p.height = p.leastHeight
        tryVerify(() => whole() === 5, 5000, "five whole rows in " + list.height + ": " + whole())
        for (const name of ["logFilters", "logActions"]) {
            const item = child(p, name)
            verify(item.mapToItem(p, 0, 0).y >= 0 && item.mapToItem(list, 0, item.height).y <= 0.5, name + " whole")
        }
        compare(child(p, "logStatus").visible, row.status !== "")
        if (row.status !== "") {
            const status = child(p, "logStatus")
            verify(status.mapToItem(p, 0, status.height).y <= p.height, "the status line whole")
        }
        if (!row.titleBar)
            verify(p.leastHeight >= child(p, "messagesTitleBar").implicitHeight + 5 * p.leastRowHeight,
                   "the room of a tab group's bar")
        p.height = p.leastHeight - p.leastRowHeight
        tryVerify(() => whole() === 4, 5000, "four whole rows a row lower: " + whole())
    }

    // 10 000 error lines a second for 3 s with the panel shown, then a burst
    // beyond the queue's capacity: the event loop keeps turning, the model
    // reports the lines it dropped, and nothing stays unread.
    function test_flood() {
        const p = createPanel()
        for (let batch = 0; batch < 300; ++batch) {
            for (let i = 0; i < 100; ++i)
                log.writeEvent("error", "flood", "Строка " + (batch * 100 + i))
            wait(10)
            compare(log.unreadCount, 0, "batch " + batch)
        }
        // A burst beyond the queue's capacity within one turn drops lines
        // whatever the machine's speed made of the paced batches above.
        for (let i = 0; i < 6000; ++i)
            log.writeEvent("error", "flood", "Всплеск " + i)
        wait(10)
        compare(log.unreadCount, 0, "after the burst")
        log.searchText = "Поток сообщений слишком велик"
        tryVerify(() => log.count > 0, 10000, "the dropped-lines row")
        const row = entries(p)[0]
        compare(row.level, "warning")
        compare(row.source, "logger")
        verify(/^Поток сообщений слишком велик: \d+ строк пропущено в панели\. Проверьте файлы журнала\.$/
               .test(row.message), row.message)
        compare(log.unreadCount, 0)
    }
    Component {
        id: lookWindowComponent
        Window {
            property alias panel: shownPanel
            width: 560
            height: 460
            visible: false
            color: Theme.backgroundColor
            MessagesPanel {
                id: shownPanel
                anchors.fill: parent
                anchors.margins: 8
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)) * 255
    }

    function expectAt(win, item, x, y, colour, label) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= 2, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    // Whether some pixel of the item's area is drawn in the colour (text).
    function drawsColour(win, item, colour) {
        for (let y = 1; y < item.height - 1; y += 1) {
            for (let x = 1; x < Math.min(item.width, item.contentWidth) - 1; x += 1) {
                const p = item.mapToItem(win.contentItem, x, y)
                if (distance(testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y)), colour) <= 24)
                    return true
            }
        }
        return false
    }

    function test_look_panel_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // An error, a warning, an info entry and a notice of several lines.
    function test_look_panel(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        write([["info", "events", "Модель открыта: Проект: Цех\nФайл: /data/plant.kvrd\n\nНасос"],
               ["info", "application", "Журнал приложения запущен"],
               ["warning", "events", "Мало места на диске: Осталось 2 % на /data"],
               ["error", "events", "Ошибка операции: Не удалось сохранить настройки анализатора: доступ запрещён"]])
        const w = createTemporaryObject(lookWindowComponent, testCase)
        w.show()
        tryCompare(w.panel, "journalExposed", true)
        wait(300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "messages-panel-" + row.mode + ".png"))
        const shown = entries(w.panel)
        compare(shown.length, 4)
        compare(child(shown[3], "entryMessage").lineCount, 4)
        expectAt(w, shown[0], shown[0].width - 4, shown[0].height / 2, Theme.errorSurfaceColor, "error surface")
        expectAt(w, shown[1], shown[1].width - 4, shown[1].height / 2, Theme.panelAlternativeColor, "entry surface")
        expectAt(w, w.panel, w.panel.width / 2, w.panel.height - 3, Theme.panelColor, "panel surface")
        const headers = shown.map(e => child(e, "entryHeader"))
        verify(drawsColour(w, headers[0], Theme.errorColor), "error header colour")
        verify(drawsColour(w, headers[1], Theme.warningColor), "warning header colour")
        verify(!drawsColour(w, headers[2], Theme.errorColor), "info header in the secondary colour")
        verify(drawsColour(w, headers[2], Theme.secondaryTextColor), "info header colour")
    }
}
