import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// NotificationCenter over a ShellController with the fake session: read
// marking while exposed, the filters and the clear button, the cards and their
// copy status, the compact layouts and the view without a controller.
TestCase {
    id: testCase
    name: "NotificationCenter"
    when: windowShown
    visible: true
    width: 480
    height: 640

    readonly property var session: projectSession // qmllint disable unqualified

    Component {
        id: controllerComponent
        ShellController {}
    }

    Component {
        id: centerComponent
        NotificationCenter {
            width: 420
            height: 600
        }
    }

    Component {
        id: hiddenWindowComponent
        Window {
            property alias center: hosted
            width: 420
            height: 600
            visible: false
            color: Theme.backgroundColor
            NotificationCenter {
                id: hosted
                anchors.fill: parent
                anchors.margins: 8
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
        Theme.setThemeMode("system")
    }

    function makeController() {
        const c = createTemporaryObject(controllerComponent, testCase, { session: session })
        verify(c)
        return c
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function createCenter(properties) {
        const v = createTemporaryObject(centerComponent, testCase, properties || {})
        verify(v)
        // The layouts are placed at the first frame.
        testTools.waitForFrame(v)
        return v
    }

    function cards(center) {
        const list = child(center, "notificationList")
        list.forceLayout()
        return Array.from(list.contentItem.children).filter(item => item.objectName === "notice")
                    .sort((a, b) => a.y - b.y)
    }

    // Exposed: every notice read at once, and arrivals stay read; hidden: the
    // counter grows until the view is shown.
    function test_read_marking() {
        const c = makeController()
        c.notify("a", "A", "m", "error")
        c.notify("b", "B", "m", "info")
        compare(c.unreadCount, 2)
        const w = createTemporaryObject(hiddenWindowComponent, testCase)
        verify(w)
        w.center.controller = c
        verify(!w.center.exposed)
        compare(c.unreadCount, 2)
        w.show()
        tryCompare(w.center, "exposed", true)
        compare(c.unreadCount, 0)
        c.notify("c", "C", "m", "warning")
        c.notify("a", "A", "m", "error")
        compare(c.unreadCount, 0, "arrivals while exposed stay read")
        for (let i = 0; i < c.notifications.count; ++i)
            verify(!c.notifications.get(i).unread)
        w.hide()
        tryCompare(w.center, "exposed", false)
        c.notify("d", "D", "m", "info")
        compare(c.unreadCount, 1)
    }

    function test_filters_and_clear() {
        const c = makeController()
        const v = createCenter({ controller: c })
        const all = child(v, "allFilter")
        const problems = child(v, "problemFilter")
        const clear = child(v, "clearNotifications")
        const empty = child(v, "notificationEmptyState")
        compare(child(v, "notificationHeading").text, "События текущего сеанса")
        verify(all.checked)
        verify(!problems.checked)
        verify(!clear.enabled)
        verify(empty.visible)
        compare(empty.text, "Пока нет уведомлений")
        c.notify("a", "A", "m", "info")
        c.notify("b", "B", "m", "warning")
        verify(clear.enabled)
        compare(cards(v).length, 2)
        mouseClick(problems)
        verify(c.problemsOnly)
        verify(problems.checked)
        verify(!all.checked)
        compare(cards(v).map(card => card.title), ["B"])
        mouseClick(problems)
        verify(c.problemsOnly, "a second click keeps the filter")
        verify(problems.checked)
        c.problemsOnly = false
        verify(all.checked, "the buttons follow the controller")
        verify(!problems.checked)
        c.problemsOnly = true
        c.notify("b", "B", "changed", "info")
        verify(empty.visible)
        compare(empty.text, "Ошибок и предупреждений нет")
        verify(clear.enabled, "notices kept behind the filter")
        mouseClick(all)
        verify(!c.problemsOnly)
        mouseClick(clear)
        compare(c.notifications.count, 0)
        verify(!clear.enabled)
        compare(empty.text, "Пока нет уведомлений")
    }

    // A card shows the notice's roles; error cards take the error surface.
    function test_card() {
        const c = makeController()
        session.title = "Цех"
        session.filePath = "/p/c.kvrd"
        session.loaded = true
        c.notify("w", "Мало места", "Осталось 2 %", "warning")
        c.notify("e", "Связь <b>потеряна</b>", "Порт 502", "error", "Нет ответа от 10.0.0.7")
        c.notify("e", "Связь <b>потеряна</b>", "Порт 502", "error", "Нет ответа от 10.0.0.7")
        const v = createCenter({ controller: c })
        const shown = cards(v)
        compare(shown.length, 2)
        const error = shown[0]
        const warning = shown[1]
        compare(String(error.color), String(Theme.errorSurfaceColor))
        compare(String(error.border.color), String(Theme.dangerBorderColor))
        compare(String(warning.color), String(Theme.panelAlternativeColor))
        compare(String(warning.border.color), String(Theme.subtleBorderColor))
        const title = child(error, "noticeTitle")
        compare(title.text, "Связь <b>потеряна</b>")
        compare(title.textFormat, Text.PlainText)
        verify(title.font.bold)
        compare(String(title.color), String(Theme.textColor))
        compare(String(child(warning, "noticeTitle").color), String(Theme.warningColor))
        compare(child(error, "noticeIcon").status, "error")
        compare(child(error, "noticeMessage").text, "Порт 502")
        compare(child(error, "noticeMessage").maximumLineCount, 2)
        const repeats = child(error, "noticeRepeats")
        verify(repeats.visible)
        compare(repeats.text, "Повторений: 2")
        verify(!child(warning, "noticeRepeats").visible)
        const details = child(error, "noticeDetails")
        verify(!details.visible)
        const detailButton = child(error, "detailButton")
        compare(detailButton.text, "Подробнее")
        const height = error.height
        mouseClick(detailButton)
        verify(error.expanded)
        compare(detailButton.text, "Свернуть")
        verify(details.visible)
        compare(details.text, error.timestamp + "\nПроект: Цех\nФайл: /p/c.kvrd\n\nНет ответа от 10.0.0.7")
        tryVerify(() => error.height > height, 10000, "the card grows with its details")
        mouseClick(detailButton)
        verify(!details.visible)
    }

    function test_copy_data() {
        return [
            { tag: "copied", clipboard: true, status: "Скопировано" },
            { tag: "no clipboard", clipboard: false, status: "Не удалось скопировать" }
        ]
    }

    // The copy status shows the answer and goes 2500 ms after the last click.
    function test_copy(row) {
        const c = makeController()
        c.notify("e", "Связь", "Порт 502", "error")
        c.notify("e", "Связь", "Порт 502", "error")
        session.clipboardAvailable = row.clipboard
        const v = createCenter({ controller: c })
        const card = cards(v)[0]
        const copy = child(card, "copyButton")
        const status = child(card, "copyStatus")
        const timer = child(card, "copyStatusTimer")
        compare(copy.text, "Копировать")
        compare(timer.interval, 2500)
        verify(!status.visible)
        mouseClick(copy)
        compare(card.copyStatus, row.status)
        compare(status.text, row.status)
        verify(status.visible)
        verify(timer.running)
        if (row.clipboard)
            compare(session.copiedTexts, [card.title + " · " + card.timestamp + "\nПорт 502\nПорт 502\nПовторений: 2"])
        // A second click restarts the pause.
        timer.interval = 400
        timer.restart()
        wait(250)
        mouseClick(copy)
        wait(250)
        compare(card.copyStatus, row.status, "still shown after the restart")
        tryCompare(card, "copyStatus", "", 10000)
        verify(!status.visible)
    }

    function test_compact_data() {
        return [
            { tag: "wide", width: 420, compact: false, headerColumns: 2, filterColumns: 2, titleColumns: 3,
              actionsCompact: false },
            { tag: "narrow", width: Theme.scaled(300) - 1, compact: true, headerColumns: 1, filterColumns: 2,
              titleColumns: 3, actionsCompact: false },
            { tag: "very narrow", width: 170, compact: true, headerColumns: 1, filterColumns: 1, titleColumns: 2,
              actionsCompact: true }
        ]
    }

    function test_compact(row) {
        const c = makeController()
        c.notify("e", "Связь", "Порт 502", "error")
        const v = createCenter({ controller: c, width: row.width })
        compare(v.compactLayout, row.compact)
        compare(child(v, "notificationHeaderRow").columns, row.headerColumns)
        compare(child(v, "noticeFilters").columns, row.filterColumns)
        const card = cards(v)[0]
        compare(card.width, Math.max(0, child(v, "notificationList").width - Theme.scrollBarSize - 4))
        const grid = child(card, "noticeTitleGrid")
        compare(grid.columns, row.titleColumns)
        const title = child(card, "noticeTitle")
        const time = child(card, "noticeTime")
        testTools.waitForFrame(v)
        if (row.titleColumns === 2)
            verify(time.y >= title.y + title.height, "the time under the title")
        else
            compare(time.y + time.height / 2, title.y + title.height / 2, "the time right of the title")
        const actions = child(card, "noticeActions")
        compare(actions.compact, row.actionsCompact)
        compare(actions.columns, row.actionsCompact ? 1 : 3)
        const detailButton = child(card, "detailButton")
        const copyButton = child(card, "copyButton")
        if (row.actionsCompact) {
            compare(detailButton.width, actions.width)
            compare(copyButton.width, actions.width)
        } else {
            compare(copyButton.x + copyButton.width, actions.width, "the copy button at the right")
        }
    }

    // Without a controller: an empty list, no filter checked, clicks harmless.
    function test_without_controller() {
        const v = createCenter()
        verify(v.exposed)
        const empty = child(v, "notificationEmptyState")
        verify(empty.visible)
        compare(empty.text, "Пока нет уведомлений")
        verify(!child(v, "allFilter").checked)
        verify(!child(v, "problemFilter").checked)
        verify(!child(v, "clearNotifications").enabled)
        mouseClick(child(v, "problemFilter"))
        mouseClick(child(v, "allFilter"))
        verify(!child(v, "allFilter").checked)
        verify(!child(v, "problemFilter").checked)
        compare(child(v, "notificationList").count, 0)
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

    // Whether some pixel of the label's text area is drawn in the colour.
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

    function test_look_center_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A repeated error, an expanded warning card and an info notice.
    function test_look_center(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const c = makeController()
        c.notify("i", "Проект открыт", "Участок А", "success")
        c.notify("w", "Мало места на диске", "Осталось 2 % на /data", "warning", "Раздел /data: свободно 1,2 ГБ")
        c.notify("e", "Ошибка операции", "Не удалось сохранить настройки анализатора: доступ запрещён", "error")
        c.notify("e", "Ошибка операции", "Не удалось сохранить настройки анализатора: доступ запрещён", "error")
        c.notify("e", "Ошибка операции", "Не удалось сохранить настройки анализатора: доступ запрещён", "error")
        const w = createTemporaryObject(hiddenWindowComponent, testCase)
        w.center.controller = c
        w.show()
        tryCompare(w.center, "exposed", true)
        const shown = cards(w.center)
        compare(shown.length, 3)
        mouseClick(child(shown[1], "detailButton"))
        wait(300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "notification-center-" + row.mode + ".png"))
        const error = shown[0]
        expectAt(w, error, error.width - 6, error.height / 2, Theme.errorSurfaceColor, "error surface")
        expectAt(w, error, error.width / 2, 0.5, Theme.dangerBorderColor, "error border")
        const warning = shown[1]
        expectAt(w, warning, warning.width - 6, warning.height - 6, Theme.panelAlternativeColor, "card surface")
        expectAt(w, w.contentItem, 2, 2, Theme.backgroundColor, "window background")
        verify(child(error, "noticeTitle").font.bold, "bold title")
        verify(drawsColour(w, child(warning, "noticeTitle"), Theme.warningColor), "warning title colour")
        verify(!drawsColour(w, child(error, "noticeTitle"), Theme.warningColor), "error title in the text colour")
    }
}
