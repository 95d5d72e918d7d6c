import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The recorder window as the screen shows it under a window manager, over the
// program's own session: a project made by the editor, a stream device fed by
// the simulator on 127.0.0.1 and points made from its channels by the
// recorder. The record's progress, "Начать запись" and "Остановить" are on the
// screen without scrolling at the size the window opens in and maximised, for
// a point of four channels and one of sixteen; a mobile device's
// "Подключить" and "Сформировать маршрут" are disabled with their reasons
// beside them; the notice of the channels a connection added goes once the
// point records them, ticked in the project editor; and the elapsed time and
// length of a record stay on show at the next point until its record starts.
// The screen is the run's: 1920 × 1080, and 1100 × 720 in the run named so.
// Screenshots in light and dark go to look/.
// Runs whole under Xvfb with openbox only.
TestCase {
    id: testCase
    name: "RecorderWindowWm"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: streamComponent

        LiveStreamFixture {
            rate: 1000
            frequencies: [50, 120, 200]
        }
    }

    Component {
        id: windowComponent
        RecorderWindow {}
    }

    Component {
        id: editorComponent
        ProjectEditorWindow {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    // The project editor a case opened, destroyed by the case or here.
    property var editorWindow: null

    function cleanup() {
        if (editorWindow)
            editorWindow.destroy()
        editorWindow = null
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        projectSession.recorder.disconnectDevice()
        if (projectSession.loaded)
            projectSession.closeProject()
    }

    function part(root, name) {
        const found = findChild(root.contentItem || root, name)
        verify(found !== null, name + " found")
        return found
    }

    function activate(combo, index) {
        combo.currentIndex = index
        combo.activated(index)
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // "1920x1080" or "1100x720": the screen of the run, for the file names.
    function screenTag(w) {
        return w.screen.width + "x" + w.screen.height
    }

    function newProject(name) {
        const folder = TestFiles.folder + "/" + name
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Станция", false)
        verify(made.success, made.error)
    }

    // A point "name" made by the recorder from the first `count` channels of
    // the stream device; the device is released again.
    function streamPoint(device, name, count) {
        const recorder = projectSession.recorder
        verify(recorder.configureRoute("empty", device, device), recorder.errorMessage)
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        // The inputs become usable once the stream reports them online.
        tryVerify(() => {
            recorder.selectAllChannels(true)
            return recorder.selectedChannelCount === count
        }, 20000, count + " inputs usable: " + JSON.stringify(recorder.availableChannels))
        verify(recorder.createRecordingPoint(name), recorder.errorMessage)
        verify(recorder.disconnectDevice())
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
    }

    function shownWindow() {
        const w = createTemporaryObject(windowComponent, testCase, { controller: projectSession.recorder })
        w.show()
        tryVerify(() => w.visible && testTools.frameMargins(w).top > 0, 20000, "framed by the window manager")
        tryVerify(() => part(w, "deviceCombo").currentIndex >= 0, 5000, "a device selected after showing")
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        return w
    }

    // Clicks an item that must be seen where it stands: no scrolling first.
    function clickInView(w, name) {
        const item = part(w, name)
        expectInView(w, item, name)
        verify(item.enabled, name + " enabled")
        mouseClick(item)
        return item
    }

    // The item lies whole inside every clipping item above it, inside the
    // window and on the screen: the user sees it without scrolling.
    function expectInView(w, item, what) {
        const problem = viewProblem(w, item)
        verify(problem === "", what + problem)
    }

    // Why the item is not whole in view, "" when it is: it is hidden, or
    // outside a clipping item above it, the window or the screen.
    function viewProblem(w, item) {
        if (!(item.visible && item.width > 0 && item.height > 0))
            return " not shown"
        const at = item.mapToItem(null, 0, 0)
        const inside = (x, y, width, height) => at.x >= x - 0.5 && at.y >= y - 0.5
                       && at.x + item.width <= x + width + 0.5 && at.y + item.height <= y + height + 0.5
        for (let p = item.parent; p; p = p.parent) {
            if (!p.clip)
                continue
            const c = p.mapToItem(null, 0, 0)
            if (!inside(c.x, c.y, p.width, p.height))
                return " at " + JSON.stringify(at) + " outside the clipped " + p.objectName + " "
                       + JSON.stringify({ x: c.x, y: c.y, width: p.width, height: p.height })
        }
        if (!inside(0, 0, w.width, w.height))
            return " outside the window: " + JSON.stringify(at) + " in " + w.width + " × " + w.height
        const g = item.mapToGlobal(0, 0)
        const s = w.screen
        if (!(g.x >= s.virtualX && g.y >= s.virtualY && g.x + item.width <= s.virtualX + s.width
              && g.y + item.height <= s.virtualY + s.height))
            return " off the screen: " + JSON.stringify(g) + " on " + s.width + " × " + s.height
        return ""
    }

    // The screen shows the colour at a point of the item (grabbed again until
    // it does: a button's fill fades in over its hover animation).
    function expectOnScreen(w, item, x, y, expected, what) {
        const p = item.mapToGlobal(x, y)
        let seen = ""
        for (let waited = 0; waited < 5000; waited += 100) {
            verify(testTools.grabScreen(w, "recorder-wm-probe.png"))
            seen = testTools.screenPixel(p.x, p.y)
            if (distance(seen, expected) <= 8)
                break
            wait(100)
        }
        verify(distance(seen, expected) <= 8, what + ": the screen shows " + seen + " where " + Qt.color(expected)
               + " is drawn")
    }

    // The colour a button's fill settles at, the pointer away from it.
    function restingFill(button) {
        const style = button.currentStyle()
        return !button.enabled ? style.disabledControlColor : button.emphasized ? button.actionColor
                                                                                : style.controlColor
    }

    // A screenshot in the theme once the window's buttons have taken its colours.
    function shoot(w, name, mode) {
        Theme.setThemeMode(mode)
        mouseMove(part(w, "headerBand"), 4, 4)
        for (const buttonName of ["disconnectButton", "connectButton", "configureRouteButton", "previousPointButton",
                                  "nextPointButton", "startRecordButton", "stopRecordButton"]) {
            const button = part(w, buttonName)
            if (button.visible)
                tryVerify(() => distance(button.background.color, restingFill(button)) === 0, 5000,
                          buttonName + " in the " + mode + " colours")
        }
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabScreen(w, "recorder-wm-" + screenTag(w) + "-" + name + "-" + mode + ".png"))
    }

    // The screen shows the window as it draws itself, no other window over
    // it: points of the route panel, which holds no live data, are compared.
    function expectWindowOnScreen(w) {
        const panel = part(w, "routePanel")
        const points = [[0.25, 0.2], [0.75, 0.35], [0.5, 0.5], [0.25, 0.75], [0.75, 0.9]]
        tryVerify(() => {
            testTools.waitForFrame(w.contentItem, 5000)
            if (!testTools.grabWindow(w, "") || !testTools.grabScreen(w, "recorder-wm-probe.png"))
                return false
            return points.every(([fx, fy]) => {
                const inWindow = panel.mapToItem(null, fx * panel.width, fy * panel.height)
                const onScreen = panel.mapToGlobal(fx * panel.width, fy * panel.height)
                return distance(testTools.grabbedPixel(inWindow.x, inWindow.y),
                                testTools.screenPixel(onScreen.x, onScreen.y)) <= 8
            })
        }, 10000, "the screen shows the recorder window")
    }

    // Connected through the window's button, with the cards showing data.
    function connectInWindow(w) {
        const recorder = projectSession.recorder
        clickInView(w, "connectButton")
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
        tryVerify(() => !part(w, "signalHint").visible && recorder.liveChannels.length > 0
                        && recorder.liveChannels.every(c => c.valid === true), 20000,
                  "the cards show data: " + part(w, "signalHint").text)
    }

    function test_record_actions_in_view_data() {
        return [{ tag: "4 channels", channels: 4 }, { tag: "16 channels", channels: 16 }]
    }

    // Opened, then maximised: "Начать запись" and the progress stand below
    // the channel cards in view, and so does "Остановить" while the record runs.
    function test_record_actions_in_view(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        const stream = createTemporaryObject(streamComponent, testCase, { channels: row.channels })
        verify(stream.start())
        newProject("recorder-wm-" + row.channels)
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        streamPoint(device, "Насос", row.channels)

        const w = shownWindow()
        compare(w.visibility, Window.Windowed)
        activate(part(w, "routeMode"), 2)
        clickInView(w, "configureRouteButton")
        tryCompare(recorder, "currentIndex", 0)
        connectInWindow(w)
        compare(part(w, "channelCount").text, row.channels + " каналов")
        // A record long enough to be stopped by hand.
        activate(part(w, "durationMode"), 1)
        part(w, "durationSeconds").contentItem.text = "30"

        for (const state of ["opening", "maximised"]) {
            if (state === "maximised") {
                w.showMaximized()
                tryCompare(w, "visibility", Window.Maximized)
                tryVerify(() => w.width > w.screen.width - 40, 10000, "maximised: " + w.width + " × " + w.height)
            }
            testTools.waitForFrame(w.contentItem, 5000)
            const start = part(w, "startRecordButton")
            tryVerify(() => start.enabled, 5000, "start enabled")
            for (const name of ["progressTrack", "elapsedText", "startRecordButton"])
                expectInView(w, part(w, name), name + " " + state)
            shoot(w, row.channels + "-" + state, "light")
            expectOnScreen(w, start, 4, start.height / 2, start.background.color, "Начать запись " + state)

            clickInView(w, "startRecordButton")
            tryVerify(() => recorder.recording, 20000, "recording: " + recorder.status)
            const fill = part(w, "progressFill")
            tryVerify(() => fill.width >= 8, 10000, "progress drawn: " + fill.width)
            for (const name of ["progressTrack", "elapsedText", "stopRecordButton"])
                expectInView(w, part(w, name), name + " while recording " + state)
            shoot(w, row.channels + "-" + state + "-recording", "dark")
            expectOnScreen(w, fill, 3, fill.height / 2, Theme.progressFillColor, "progress " + state)
            clickInView(w, "stopRecordButton")
            tryVerify(() => !recorder.recording, 30000, "saved: " + recorder.status)
            compare(part(w, "statusText").text, "Запись точки «Насос» сохранена.")
            Theme.setThemeMode("light")
        }
        w.close()
        tryCompare(w, "visible", false)
    }

    // At 150 % the window's least size is capped to the screen, and on the
    // short screen its route panel has less room than its column: the panel
    // scrolls, by the wheel over its scroll bar, to the two route rows it keeps
    // room for, and a click on a row makes that point the current one.
    function test_route_rows_reached_at_150_percent() {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        Theme.uiScale = 1.5
        const stream = createTemporaryObject(streamComponent, testCase, { channels: 2 })
        verify(stream.start())
        newProject("recorder-wm-150")
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        const pump = projectSession.editor.apply("object", "", { name: "Насос" }, "")
        verify(pump.success, pump.error)
        for (const label of ["Опора 1", "Опора 2"]) {
            const made = projectSession.editor.apply("point", "", { label: label, isDeviceSelected: true,
                                                                     deviceUuid: device, channelsToWrite: [] },
                                                     pump.key)
            verify(made.success, made.error)
        }

        const w = shownWindow()
        activate(part(w, "routeMode"), 1)
        clickInView(w, "configureRouteButton")
        tryCompare(recorder, "currentIndex", 0)
        compare(part(w, "pointCount").text, "2")
        const shown = item => viewProblem(w, item) === ""
        for (let index = 1; index >= 0; --index) {
            const list = part(w, "routeList")
            const row = findChild(list, "routeRow" + index)
            verify(row !== null, "route row " + index + " made, in a list " + list.height + " px high")
            for (let turn = 0; turn < 30 && !shown(row); ++turn) {
                const bar = findChild(w.contentItem, "routeScrollBar")
                if (!bar || !bar.visible)
                    break
                mouseWheel(bar, bar.width / 2, bar.height / 2, 0, index > 0 ? -120 : 120)
                testTools.waitForFrame(w.contentItem, 5000)
            }
            expectInView(w, row, "route row " + index + " at " + w.width + " × " + w.height)
            mouseClick(row)
            tryCompare(recorder, "currentIndex", index)
        }
        const bar = findChild(w.contentItem, "routeScrollBar")
        if (bar && bar.visible) {
            const column = part(w, "routeColumn")
            const combo = part(w, "deviceCombo")
            verify(combo.mapToItem(column, combo.width, 0).x <= bar.mapToItem(column, 0, 0).x,
                   "the controls end left of the scroll bar")
        }
        // The record's start stays in view beside a pane narrower than the
        // cards' least width; the cards scroll sideways to "Подключить".
        expectInView(w, part(w, "startRecordButton"), "Начать запись at " + w.width + " × " + w.height)
        const connect = part(w, "connectButton")
        for (let turn = 0; turn < 30 && !shown(connect); ++turn) {
            const sideways = findChild(w.contentItem, "workAreaHorizontalBar")
            if (!sideways || !sideways.visible)
                break
            mouseWheel(sideways, sideways.width / 2, sideways.height / 2, -120, 0)
            testTools.waitForFrame(w.contentItem, 5000)
        }
        expectInView(w, connect, "Подключить at " + w.width + " × " + w.height)
        mouseClick(connect)
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
        tryVerify(() => part(w, "startRecordButton").enabled, 20000, "start enabled")
        expectInView(w, part(w, "startRecordButton"), "Начать запись connected")
        shoot(w, "150-route", "light")
        shoot(w, "150-route", "dark")
        w.close()
        tryCompare(w, "visible", false)
    }

    // A mobile device's "Подключить" and "Сформировать маршрут"; the notice of
    // added channels before and after they are ticked for the point; the
    // elapsed time at the next point.
    function test_device_card_texts_follow_the_state() {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        const stream = createTemporaryObject(streamComponent, testCase, { channels: 2 })
        verify(stream.start())
        newProject("recorder-wm-texts")
        const editor = projectSession.editor
        const recorder = projectSession.recorder
        const apply = (kind, key, values, parentKey) => {
            const reply = editor.apply(kind, key || "", values, parentKey || "")
            verify(reply.success, kind + ": " + reply.error)
            return reply
        }
        // The stream device without channels: connecting takes its inputs in.
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        const mobile = apply("device", "", { alias: "Переносной", deviceName: "w420", deviceId: "0",
                                             isMobile: true }).uuid
        const pump = apply("object", "", { name: "Насос" }).key
        for (const label of ["Опора 1", "Опора 2"])
            apply("point", "", { label: label, isDeviceSelected: true, deviceUuid: device, channelsToWrite: [] },
                  pump)
        // A point of the mobile device: a route of it is offered.
        apply("point", "", { label: "Опора П", isDeviceSelected: true, deviceUuid: mobile, channelsToWrite: [] },
              pump)

        const w = shownWindow()
        const combo = part(w, "deviceCombo")
        const connect = part(w, "connectButton")
        const refusal = part(w, "connectRefusalText")
        const route = part(w, "configureRouteButton")
        activate(part(w, "routeMode"), 1)
        verify(!refusal.visible)
        verify(connect.enabled)
        verify(route.enabled)

        // The mobile device: both buttons are disabled and say why beside them.
        activate(combo, combo.find("Переносной"))
        compare(part(w, "choiceCombo").currentText, "Все точки устройства · 1")
        verify(!connect.enabled)
        verify(!route.enabled, "Сформировать маршрут disabled for a mobile device")
        const routeRefusal = part(w, "routeRefusalText")
        const reasons = [
            [connect, refusal, "Для мобильного устройства используйте обмен записями в редакторе проекта."],
            [route, routeRefusal, "Мобильное устройство используется через обмен записями. Для онлайн-измерений "
                                  + "выберите АЦП или Rivulet."]
        ]
        for (const [button, reason, told] of reasons) {
            compare(reason.text, told)
            expectInView(w, reason, "the reason of " + button.text)
            compare(String(reason.color), String(Theme.warningColor))
            tryVerify(() => reason.mapToItem(button, 0, 0).y >= button.height, 5000,
                      "the reason below " + button.text)
            mouseClick(button)
        }
        compare(recorder.errorMessage, "")
        verify(!recorder.connecting && !recorder.connected)
        compare(recorder.routePoints.length, 0)
        shoot(w, "mobile", "light")
        shoot(w, "mobile", "dark")
        Theme.setThemeMode("light")
        activate(combo, combo.find("Rivulet · " + stream.identifier))
        verify(connect.enabled)
        verify(!refusal.visible)
        verify(route.enabled)
        verify(!routeRefusal.visible)

        // Connected: the inputs taken in are named until the point records
        // them; the rate taken over is said after them.
        const name = "«Rivulet · " + stream.identifier + "»"
        const rate = Number(recorder.devices.find(entry => entry.label === "Rivulet · " + stream.identifier).rate)
        const rateNotice = rate !== 1000 ? "При подключении частота устройства " + name + " изменена с " + rate
                                           + " на 1000 Гц." : ""
        activate(part(w, "routeMode"), 1)
        clickInView(w, "configureRouteButton")
        tryCompare(recorder, "currentIndex", 0)
        compare(part(w, "pointCount").text, "2")
        connectInWindow(w)
        const notice = part(w, "deviceChangeNotice")
        tryVerify(() => notice.visible, 5000)
        compare(notice.text, "При подключении в устройство " + name + " проекта добавлены каналы драйвера: s0c0, s0c1."
                + " Точки их не записывают, пока каналы не отмечены в редакторе проекта: «Точки измерения» → "
                + "«Каналы записи»." + (rateNotice !== "" ? " " + rateNotice : ""))
        expectInView(w, notice, "the notice")
        shoot(w, "notice", "light")
        clickInView(w, "disconnectButton")
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
        verify(notice.visible, "the notice stays after the release")

        // Both ticked for "Опора 1" in the project editor's points form.
        const windowsBefore = testTools.windowCount()
        const e = editorComponent.createObject(testCase)
        editorWindow = e
        e.transientParent = null
        e.show()
        tryVerify(() => e.visible && testTools.frameMargins(e).top > 0, 20000, "the editor framed")
        mouseClick(part(e, "editorTabs").itemAt(1))
        const points = part(e, "projectPointsWorkspace")
        tryCompare(points, "ready", true)
        tryCompare(points.layoutObject, "rebuilding", false)
        const index = e.points.findIndex(p => p.label === "Опора 1")
        verify(index >= 0)
        const rowOfPoint = part(e, "pointRow" + index)
        mouseClick(rowOfPoint)
        const form = part(e, "pointPropertiesScroll").contentItem
        // An item of the form is scrolled until it is in view after a frame:
        // the form can still take its two columns as the window settles, which
        // moves every row. "Применить" stands below the form.
        const clickForm = item => {
            let inForm = false
            for (let p = item.parent; p && !inForm; p = p.parent)
                inForm = p === form.contentItem
            if (inForm)
                tryVerify(() => {
                    const at = item.mapToItem(form.contentItem, 0, 0)
                    form.contentY = Math.max(0, Math.min(at.y - 20, form.contentHeight - form.height))
                    testTools.waitForFrame(e.contentItem, 5000)
                    const shown = item.mapToItem(form, 0, 0)
                    return shown.y >= 0 && shown.y + item.height <= form.height
                }, 5000, item.objectName + " in view")
            mouseClick(item)
        }
        for (const name of ["pointChannel0", "pointChannel1"]) {
            const box = findChild(part(e, "pointChannels"), name)
            verify(box, name)
            clickForm(box)
            verify(box.checked, name + " ticked")
        }
        clickForm(part(e, "applyPointButton"))
        compare(e.messageText, "Точка сохранена")
        // Destroyed, not hidden: an editor that this file hides is shown
        // again moments later, over the recorder.
        editorWindow = null
        e.destroy()
        tryVerify(() => testTools.windowCount() <= windowsBefore, 5000, "the editor gone")
        expectWindowOnScreen(w)
        tryCompare(notice, "text", rateNotice)
        compare(notice.visible, rateNotice !== "")
        compare(recorder.currentPoint.channelCount, 2)
        shoot(w, "notice-gone", "dark")
        Theme.setThemeMode("light")

        // A one-second record of the first point; its elapsed time, length
        // and progress stay on show at the next point and back at the first
        // until a record starts, from 0 (read as the start is announced: a
        // later look would race the record's clock). Only the first point
        // has its channels ticked.
        const elapsed = part(w, "elapsedText")
        const fill = part(w, "progressFill")
        const track = part(w, "progressTrack")
        let atStart = null
        const seeStart = () => {
            if (recorder.recording && atStart === null)
                atStart = { elapsed: elapsed.text, fill: fill.width }
        }
        recorder.stateChanged.connect(seeStart)
        // The elapsed text gives the seconds since the start: the whole
        // second, or more on a machine too slow to take the samples in time,
        // never more than the test has waited.
        const recordOneSecond = () => {
            activate(part(w, "durationMode"), 1)
            part(w, "durationSeconds").contentItem.text = "1"
            atStart = null
            const startedAt = Date.now()
            clickInView(w, "startRecordButton")
            tryVerify(() => recorder.recording, 20000, "recording: " + recorder.status)
            compare(atStart, { elapsed: "Прошло: 0 с из 1 с", fill: 0 })
            tryVerify(() => !recorder.recording, 30000, "saved: " + recorder.status)
            const wallSeconds = Math.floor((Date.now() - startedAt) / 1000)
            const shown = /^Прошло: (\d+) с из 1 с$/.exec(elapsed.text)
            verify(shown !== null, elapsed.text)
            verify(Number(shown[1]) >= 1 && Number(shown[1]) <= Math.max(1, wallSeconds),
                   elapsed.text + " after " + wallSeconds + " s")
            return elapsed.text
        }
        connectInWindow(w)
        const recorded = recordOneSecond()
        compare(fill.width, track.width)
        shoot(w, "recorded", "light")
        clickInView(w, "nextPointButton")
        tryCompare(recorder, "currentIndex", 1)
        tryVerify(() => part(w, "startRecordButton").enabled, 5000, "the next point can be recorded")
        compare(elapsed.text, recorded)
        compare(fill.width, track.width)
        shoot(w, "next-point", "light")
        shoot(w, "next-point", "dark")
        Theme.setThemeMode("light")
        clickInView(w, "previousPointButton")
        tryCompare(recorder, "currentIndex", 0)
        compare(elapsed.text, recorded)
        recordOneSecond()
        recorder.stateChanged.disconnect(seeStart)
        w.close()
        tryCompare(w, "visible", false)
    }
}
