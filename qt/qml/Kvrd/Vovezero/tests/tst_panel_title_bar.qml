import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"
import "support/frames.js" as Frames

// PanelTitleBar: the default move window, the labels' eliding and places,
// action controls that live only while the bar is visible, the help button
// only with help, the grab point right of the lock button, clicks that only
// emit, and the drag signals passed on unchanged. The look check grabs a full
// bar at each density in light and dark.
TestCase {
    id: testCase
    name: "PanelTitleBar"
    when: windowShown
    visible: true
    width: 700
    height: 200

    // Counts the lives of the action controls.
    property int actionsCreated: 0
    property int actionsDestroyed: 0

    Component {
        id: actionComponent
        AppToolButton {
            objectName: "action"
            text: "Действие"
            Component.onCompleted: ++testCase.actionsCreated
            Component.onDestruction: ++testCase.actionsDestroyed
        }
    }

    Component {
        id: barComponent
        PanelTitleBar {
            width: 600
        }
    }

    Component {
        id: hostComponent
        FakeDockHostWindow {
            property alias bar: hostedBar
            visible: true
            PanelTitleBar {
                id: hostedBar
                y: 20
                width: parent.width
                dragToDetachEnabled: true
                lockButtonVisible: true
                title: "Спектр"
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
        actionsCreated = 0
        actionsDestroyed = 0
    }

    function cleanup() {
        Theme.densityMode = "normal"
        Theme.setThemeMode("system")
    }

    function makeBar(properties) {
        const bar = createTemporaryObject(barComponent, testCase, properties || {})
        verify(bar)
        testTools.waitForFrame(bar)
        return bar
    }

    function part(bar, name) {
        const item = findChild(bar, name)
        verify(item, name)
        return item
    }

    function argsOf(spy, index) {
        return Array.prototype.slice.call(spy.signalArguments[index])
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // x of an item in the bar's coordinates.
    function xIn(bar, item) {
        return item.mapToItem(bar, 0, 0).x
    }

    function test_defaults() {
        const bar = makeBar()
        compare(bar.implicitHeight, Theme.forDensity("normal").titleBarHeight)
        compare(String(bar.color), String(Theme.panelColor))
        compare(bar.counterMaximumWidth, Theme.scaled(360))
        compare(bar.moveWindow, null)
        compare(bar.closeButtonToolTipText, "Закрыть панель")
        compare(bar.closeButtonDescription, "Показать панель снова можно кнопкой на верхней панели")
        bar.title = "Записи"
        compare(bar.helpTitle, "Записи")
        for (const name of ["titleBarLockButton", "titleBarCounter", "titleBarHelp", "titleBarSeparator",
                            "workspacePanelCloseButton"])
            verify(!part(bar, name).visible, name)
        const separator = part(bar, "titleBarSeparator")
        bar.separatorVisible = true
        verify(separator.visible)
        compare([separator.y + separator.height, separator.width, separator.height], [bar.height, 600, 1])
        compare(String(separator.color), String(Theme.subtleBorderColor))
        const area = part(bar, "titleBarDragArea")
        compare([area.dragToDetachEnabled, area.moveWindow], [false, null])
        bar.dragToDetachEnabled = true
        compare(area.dragToDetachEnabled, true)
    }

    function test_density_data() {
        return [{ tag: "compact", density: "compact" }, { tag: "normal", density: "normal" },
                { tag: "touch", density: "touch" }]
    }

    function test_density(row) {
        const bar = makeBar({ densityMode: row.density, lockButtonVisible: true, closeButtonVisible: true,
                              helpText: "Справка", counterText: "12 записей" })
        const style = Theme.forDensity(row.density)
        compare(bar.height, style.titleBarHeight)
        const lock = part(bar, "titleBarLockButton")
        const close = part(bar, "workspacePanelCloseButton")
        const help = part(bar, "titleBarHelp").item
        for (const control of [lock, close, help])
            compare(control.densityMode, row.density)
        compare([close.width, close.height], [style.smallToolButtonSize, style.smallToolButtonSize])
        compare(part(bar, "titleBarRow").spacing, style.controlSpacing)
        compare(part(bar, "titleBarTitle").font.pixelSize, style.fontSizeTitle)
        compare(part(bar, "titleBarCounter").font.pixelSize, style.fontSizeCaption)
    }

    // A panel-hosting window's bar moves that window; any other bar moves
    // none, and an owner may still override the property.
    function test_default_move_window() {
        const host = createTemporaryObject(hostComponent, null)
        tryCompare(host, "visible", true)
        compare(host.bar.moveWindow, null)
        host.fixedPanelHost = true
        compare(host.bar.moveWindow, host)
        compare(part(host.bar, "titleBarDragArea").moveWindow, host)
        host.fixedPanelHost = false
        compare(host.bar.moveWindow, null)
        compare(makeBar().moveWindow, null)
    }

    // Plain texts: record and point names may hold markup.
    function test_labels_data() {
        return [
            { tag: "short", title: "Записи", counter: "3", titleElided: false, counterElided: false },
            { tag: "empty counter", title: "Записи", counter: "", titleElided: false, counterElided: false },
            { tag: "long counter", title: "Записи", counter: "Выбрано записей: ".repeat(20),
              titleElided: false, counterElided: true },
            { tag: "long title", title: "Очень длинное название точки измерения ".repeat(6), counter: "7",
              titleElided: true, counterElided: false },
            { tag: "markup", title: "<b>Точка</b> <img src=\"http://127.0.0.1:1/x.png\">", counter: "<i>2</i>",
              titleElided: false, counterElided: false }
        ]
    }

    function test_labels(row) {
        const bar = makeBar({ title: row.title, counterText: row.counter })
        const titleLabel = part(bar, "titleBarTitle")
        const counter = part(bar, "titleBarCounter")
        const area = part(bar, "titleArea")
        compare([titleLabel.textFormat, counter.textFormat], [Text.PlainText, Text.PlainText])
        compare([titleLabel.elide, counter.elide], [Text.ElideRight, Text.ElideRight])
        compare(counter.visible, row.counter !== "")
        compare(titleLabel.truncated, row.titleElided)
        compare(titleLabel.text, row.title)
        if (row.counter === "") {
            compare(titleLabel.width, area.width)
            return
        }
        compare(counter.truncated, row.counterElided)
        if (row.counterElided)
            compare(counter.width, bar.counterMaximumWidth)
        // The counter ends at the right end of the title area.
        compare(xIn(bar, counter) + counter.width, xIn(bar, area) + area.width)
        verify(xIn(bar, titleLabel) + titleLabel.width <= xIn(bar, counter))
    }

    // Short of room, the bar's other members give way before its title: the
    // counter first, then the help button, then the lock button; at its
    // least width the title shows whole beside every button, and only below
    // the room for the title and the close button does the title elide.
    function test_title_keeps_its_width_data() {
        return [
            { tag: "roomy", less: -80, counter: true, help: true, lock: true, elided: false },
            { tag: "least width", less: 0, counter: false, help: true, lock: true, elided: false },
            { tag: "no room for help", less: 1, counter: false, help: false, lock: true, elided: false },
            { tag: "no room for help and lock", counter: false, help: false, lock: false, elided: false, bare: true },
            // Then the title elides beside a few characters of the counter.
            { tag: "below the title's room", counter: true, help: false, lock: false, elided: true, bare: true,
              short: 20 }
        ]
    }

    function test_title_keeps_its_width(row) {
        const bar = makeBar({ title: "Мнемосхема", counterText: "Насосный агрегат с длинным названием",
                              helpText: "Справка", lockButtonVisible: true, closeButtonVisible: true })
        const titleLabel = part(bar, "titleBarTitle")
        const counter = part(bar, "titleBarCounter")
        const help = part(bar, "titleBarHelp")
        const lock = part(bar, "titleBarLockButton")
        const close = part(bar, "workspacePanelCloseButton")
        verify(bar.leastWidth > titleLabel.implicitWidth + close.implicitWidth)
        bar.width = row.bare ? bar.leastWidth - bar.helpRoom - bar.lockRoom - (row.short || 0)
                             : bar.leastWidth - row.less
        testTools.waitForFrame(bar)
        compare([counter.visible, help.visible, lock.visible, titleLabel.truncated],
                [row.counter, row.help, row.lock, row.elided])
        if (!row.elided)
            verify(titleLabel.width >= titleLabel.implicitWidth - 0.5, "the title whole")
        // Nothing covers the title, and the close button stays inside.
        const titleRight = xIn(bar, titleLabel) + titleLabel.width
        if (help.visible)
            verify(xIn(bar, help) >= titleRight, "the help button after the title")
        verify(xIn(bar, close) >= titleRight - 0.5, "the close button after the title")
        verify(xIn(bar, close) + close.width <= bar.width + 0.5, "the close button inside the bar")
        if (counter.visible && help.visible)
            verify(xIn(bar, counter) + counter.width <= xIn(bar, help) + 0.5, "the counter before the help button: "
                   + [xIn(bar, counter), counter.width, xIn(bar, help)])
    }

    // With a title action the title keeps its natural width, the action
    // follows it and the counter stays at the right end.
    function test_title_action() {
        const bar = makeBar({ title: "Тренды", counterText: "4 канала", titleAction: actionComponent })
        const titleLabel = part(bar, "titleBarTitle")
        const counter = part(bar, "titleBarCounter")
        const area = part(bar, "titleArea")
        const loader = part(bar, "titleBarTitleAction")
        verify(loader.visible)
        const spacing = bar.applicationStyle.controlSpacing
        fuzzyCompare(titleLabel.width, titleLabel.implicitWidth, 1)
        fuzzyCompare(xIn(bar, loader), xIn(bar, titleLabel) + titleLabel.width + spacing, 1)
        fuzzyCompare(xIn(bar, counter) + counter.width, xIn(bar, area) + area.width, 1)
        verify(part(bar, "titleBarSpacer").visible)
        // A title too long for its space gives way to the action and counter.
        bar.title = "Тренды параметров вибрации по всем точкам маршрута ".repeat(3)
        testTools.waitForFrame(bar)
        verify(titleLabel.truncated)
        verify(titleLabel.width < titleLabel.implicitWidth)
        fuzzyCompare(xIn(bar, loader), xIn(bar, titleLabel) + titleLabel.width + spacing, 1)
        verify(xIn(bar, loader) + loader.width <= xIn(bar, counter) - spacing + 1)
        fuzzyCompare(xIn(bar, counter) + counter.width, xIn(bar, area) + area.width, 1)
        bar.title = "Тренды"
        testTools.waitForFrame(bar)
        // The action handles its own input; the labels let it through to the
        // drag area.
        const maximize = spy(bar, "maximizeRequested")
        mouseDoubleClickSequence(loader.item, loader.item.width / 2, loader.item.height / 2)
        compare(maximize.count, 0)
        mouseDoubleClickSequence(titleLabel, titleLabel.width / 2, titleLabel.height / 2)
        mouseDoubleClickSequence(counter, counter.width / 2, counter.height / 2)
        compare(maximize.count, 2)
        bar.titleAction = null
        testTools.waitForFrame(bar)
        verify(!loader.visible && !part(bar, "titleBarSpacer").visible)
        fuzzyCompare(titleLabel.width + spacing + counter.width, area.width, 1)
    }

    // Hiding the bar destroys both action controls; showing it makes new ones.
    function test_actions_live_while_visible() {
        const bar = makeBar({ titleAction: actionComponent, headerAction: actionComponent })
        compare([actionsCreated, actionsDestroyed], [2, 0])
        const header = part(bar, "titleBarHeaderAction")
        verify(header.visible && header.item)
        bar.visible = false
        compare([actionsCreated, actionsDestroyed], [2, 2])
        compare([header.item, part(bar, "titleBarTitleAction").item], [null, null])
        bar.visible = true
        compare([actionsCreated, actionsDestroyed], [4, 2])
        verify(header.visible && part(bar, "titleBarTitleAction").visible)
        // The close button follows the header action at the right end.
        bar.closeButtonVisible = true
        testTools.waitForFrame(bar)
        const close = part(bar, "workspacePanelCloseButton")
        compare(xIn(bar, close) + close.width, bar.width)
        compare(xIn(bar, header) + header.width + bar.applicationStyle.controlSpacing, xIn(bar, close))
    }

    // No help text, no help button, and no gap where it would be.
    function test_help_only_with_text() {
        const bar = makeBar({ closeButtonVisible: true, title: "Сообщения" })
        const loader = part(bar, "titleBarHelp")
        const area = part(bar, "titleArea")
        const close = part(bar, "workspacePanelCloseButton")
        const spacing = bar.applicationStyle.controlSpacing
        compare([loader.item, loader.visible], [null, false])
        compare(area.width, bar.width - close.width - spacing)
        bar.helpText = "Журнал событий программы."
        verify(loader.item)
        compare(loader.item.helpText, "Журнал событий программы.")
        compare(loader.item.helpTitle, "Сообщения")
        bar.helpTitle = "Справка по сообщениям"
        compare(loader.item.helpTitle, "Справка по сообщениям")
        testTools.waitForFrame(bar)
        compare(area.width, bar.width - close.width - loader.width - 2 * spacing)
        bar.helpText = ""
        compare(loader.item, null)
        testTools.waitForFrame(bar)
        compare(area.width, bar.width - close.width - spacing)
    }

    // The grab point of a detach is in the title area's coordinates, which
    // begin right of a visible lock button.
    function test_grab_point_right_of_lock_data() {
        return [{ tag: "lock shown", lock: true }, { tag: "lock hidden", lock: false }]
    }

    function test_grab_point_right_of_lock(row) {
        const host = createTemporaryObject(hostComponent, null)
        tryCompare(host, "visible", true)
        const bar = host.bar
        bar.lockButtonVisible = row.lock
        testTools.waitForFrame(host.contentItem)
        const lock = part(bar, "titleBarLockButton")
        const area = part(bar, "titleArea")
        const left = row.lock ? lock.width + bar.applicationStyle.controlSpacing : 0
        compare(xIn(bar, area), left)
        const detach = spy(bar, "detachRequested")
        mousePress(bar, left + 3, 7)
        mouseMove(bar, left + 40, 9, -1, Qt.LeftButton)
        mouseRelease(bar, left + 40, 9)
        compare(detach.count, 1)
        const g = bar.mapToGlobal(left + 40, 9)
        compare(argsOf(detach, 0), [g.x, g.y, 3, 7])
    }

    // A click on lock or close only asks; the bar keeps its state and shows.
    function test_clicks_only_emit() {
        const bar = makeBar({ lockButtonVisible: true, closeButtonVisible: true,
                              closeButtonToolTipText: "Закрыть журнал", closeButtonDescription: "Вернуть: меню" })
        const lock = part(bar, "titleBarLockButton")
        const close = part(bar, "workspacePanelCloseButton")
        compare([close.toolTipText, close.Accessible.name, close.Accessible.description],
                ["Закрыть журнал", "Закрыть журнал", "Вернуть: меню"])
        const toggled = spy(bar, "lockToggled")
        const closed = spy(bar, "closeRequested")
        mouseClick(lock)
        compare(toggled.count, 1)
        compare(argsOf(toggled, 0), [true])
        compare([bar.locked, lock.locked], [false, false])
        bar.locked = true
        compare(lock.locked, true)
        mouseClick(lock)
        compare(argsOf(toggled, 1), [false])
        compare(bar.locked, true)
        mouseClick(close)
        compare(closed.count, 1)
        verify(bar.visible)
        // Neither click reached the drag area.
        compare(spy(bar, "maximizeRequested").count, 0)
    }

    function test_drag_signals_passed_on_data() {
        return [
            { tag: "detachRequested", args: [1520.5, -30.25, 3.5, 7.75] },
            { tag: "windowMoveStarted", args: [-1.5, 2000.125] },
            { tag: "windowMoveUpdated", args: [0, 0.5] },
            { tag: "windowMoveFinished", args: [3199.75, 799.5] },
            { tag: "maximizeRequested", args: [] }
        ]
    }

    function test_drag_signals_passed_on(row) {
        const bar = makeBar()
        const area = part(bar, "titleBarDragArea")
        const received = spy(bar, row.tag)
        area[row.tag].apply(area, row.args)
        compare(received.count, 1)
        compare(argsOf(received, 0), row.args)
    }

    // The look: a bar with every part, at each density in light and dark.
    Component {
        id: lookComponent
        Window {
            id: lookWindow
            property alias bar: lookBar
            property string densityMode: "normal"
            readonly property int graphicsApi: lookBar.GraphicsInfo.api
            width: 1032
            height: 80
            visible: true
            color: Theme.backgroundColor
            title: "Panel title bar"

            // Wide enough for every member whole, the counter too, at each
            // density.
            PanelTitleBar {
                id: lookBar
                x: 16
                y: 24
                width: 1000
                densityMode: lookWindow.densityMode
                title: "Спектр точки «Подшипник 2, вертикально»"
                counterText: "128 записей"
                lockButtonVisible: true
                locked: true
                helpText: "Спектр выбранной записи."
                closeButtonVisible: true
                separatorVisible: true
                titleAction: Component {
                    AppToolButton {
                        text: "Сравнить"
                        densityMode: lookWindow.densityMode
                        implicitHeight: applicationStyle.smallToolButtonSize
                    }
                }
                headerAction: Component {
                    AppToolButton {
                        text: "⋯"
                        compactIcon: true
                        densityMode: lookWindow.densityMode
                    }
                }
            }
        }
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
    }

    function closestIn(window, item, target) {
        let best = 255
        for (let y = 0; y < item.height; ++y)
            for (let x = 0; x < item.width; ++x)
                best = Math.min(best, distance(pixelAt(window, item, x + 0.5, y + 0.5), target))
        return best
    }

    function test_look_title_bar_data() {
        const rows = []
        for (const density of ["compact", "normal", "touch"])
            for (const mode of ["light", "dark"])
                rows.push({ tag: density + " " + mode, density: density, mode: mode })
        return rows
    }

    function test_look_title_bar(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const w = createTemporaryObject(lookComponent, null, { densityMode: row.density })
        verify(w)
        w.requestActivate()
        tryCompare(w, "active", true)
        wait(300)
        Frames.drawn(testCase, w)
        verify(w.graphicsApi !== GraphicsInfo.Software && w.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(w, "panel-title-bar-" + row.density + "-" + row.mode + ".png"))

        const bar = w.bar
        const style = bar.applicationStyle
        compare(bar.height, style.titleBarHeight)
        const close = part(bar, "workspacePanelCloseButton")
        compare([close.width, close.height], [style.smallToolButtonSize, style.smallToolButtonSize])
        const lock = part(bar, "titleBarLockButton")
        compare([lock.width, lock.height], [style.smallToolButtonSize, style.smallToolButtonSize])

        const counter = part(bar, "titleBarCounter")
        verify(!counter.truncated)
        verify(closestIn(w, counter, Theme.secondaryTextColor) <= 24,
               "counter text: " + closestIn(w, counter, Theme.secondaryTextColor))
        const titleLabel = part(bar, "titleBarTitle")
        verify(closestIn(w, titleLabel, Theme.textColor) <= 24, "title text")

        // The separator row below the title area, the bar's surface above it.
        const area = part(bar, "titleArea")
        const spacer = part(bar, "titleBarSpacer")
        const sx = xIn(bar, spacer) + spacer.width / 2
        verify(distance(pixelAt(w, bar, sx, bar.height - 0.5), Theme.subtleBorderColor) <= 2,
               "separator: " + pixelAt(w, bar, sx, bar.height - 0.5))
        verify(distance(pixelAt(w, bar, sx, bar.height / 2), Theme.panelColor) <= 2,
               "bar surface: " + pixelAt(w, bar, sx, bar.height / 2))
        verify(distance(pixelAt(w, w.contentItem, 4, 4), Theme.backgroundColor) <= 2, "window background")
        verify(closestIn(w, close, Theme.panelCloseColor) <= 24, "close cross")
        verify(xIn(bar, area) >= lock.width)
    }
}
