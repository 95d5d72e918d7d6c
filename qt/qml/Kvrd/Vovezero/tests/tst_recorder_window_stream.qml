import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// hw plug-ins: Rivulet

// The recorder window over the program's own session and recorder: a
// project made by the editor with a stream device fed by the simulator on
// 127.0.0.1 and a point made from the device's channels. Through the
// window the route is formed, the device connected, the live cards fill,
// and a record of 2 s is saved under the project's records/ folder. Then the
// same from the main window: its header's "Рекордер" opens the window, and
// the record is one of the point's records.
TestCase {
    id: testCase
    name: "RecorderWindowStream"
    when: windowShown
    visible: true
    width: 200
    height: 100

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: streamComponent

        LiveStreamFixture {
            channels: 2
            rate: 1000
            frequencies: [50, 120]
        }
    }

    Component {
        id: refusedComponent

        RefusedPortFixture {}
    }

    Component {
        id: windowComponent
        RecorderWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        projectSession.recorder.disconnectDevice()
        if (projectSession.loaded)
            projectSession.closeProject()
    }

    function part(w, name) {
        const found = findChild(w.contentItem, name)
        verify(found !== null, name + " found")
        return found
    }

    function click(w, name) {
        const item = part(w, name)
        verify(item.visible && item.enabled, name + " clickable")
        const area = part(w, "workArea")
        const column = part(w, "workColumn")
        for (let p = item.parent; p; p = p.parent) {
            if (p === column) {
                // Scrolled to again until the item stays whole in view: rows
                // that arrive meanwhile (the live signal cards) move it, and
                // a press outside the clipped area reaches nothing.
                tryVerify(() => {
                    const top = item.mapToItem(column, 0, 0).y
                    area.contentY = Math.max(0, Math.min(top - 20, area.contentHeight - area.height))
                    testTools.waitForFrame(w.contentItem)
                    const y = item.mapToItem(area, 0, 0).y
                    return y >= 0 && y + item.height <= area.height
                }, 5000, name + " in view")
                break
            }
        }
        mouseClick(item)
    }

    // A stream device of the project, fed by `stream`, with the point "P1"
    // made from its two channels; the device is released again.
    function streamPoint(stream) {
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        verify(recorder.configureRoute("empty", device, device), recorder.errorMessage)
        verify(recorder.connectDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.receiving, 20000, "frames arrive: " + recorder.connectionStatus)
        // The inputs become usable once the stream reports them online.
        tryVerify(() => {
            recorder.selectAllChannels(true)
            return recorder.selectedChannelCount === 2
        }, 20000, "both inputs usable: " + JSON.stringify(recorder.availableChannels))
        verify(recorder.createRecordingPoint("P1"), recorder.errorMessage)
        verify(recorder.disconnectDevice())
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
        return device
    }

    function activate(combo, index) {
        combo.currentIndex = index
        combo.activated(index)
    }

    // Connected through the window's button, with the cards showing data: a
    // record starts only once the stream has reported its inputs online, and
    // until then each card says "АЦП канала недоступен".
    function connectInWindow(w) {
        const recorder = projectSession.recorder
        click(w, "connectButton")
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
        tryVerify(() => !part(w, "signalHint").visible && recorder.liveChannels.length > 0
                        && recorder.liveChannels.every(c => c.valid === true), 20000,
                  "the cards show data: " + part(w, "signalHint").text)
    }

    function test_form_connect_and_record() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/recorder-stream"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        // A point made by the recorder from the stream device's channels.
        const device = streamPoint(stream)

        const w = createTemporaryObject(windowComponent, testCase, { controller: recorder })
        w.show()
        tryCompare(w, "visible", true)
        compare(w.title, "Рекордер – Route")
        const deviceCombo = part(w, "deviceCombo")
        tryVerify(() => deviceCombo.currentIndex >= 0, 5000, "a device selected after showing")
        compare(String(deviceCombo.currentValue), String(device))

        activate(part(w, "routeMode"), 2)
        compare(w.choices.length, 1)
        compare(part(w, "choiceCombo").currentText, "P1")
        click(w, "configureRouteButton")
        tryCompare(recorder, "currentIndex", 0)
        compare(part(w, "pointCount").text, "1")
        compare(part(w, "routeList").count, 1)

        connectInWindow(w)
        tryVerify(() => part(w, "channelCount").text === "2 каналов", 20000)
        compare(part(w, "signalCard").children.length > 0, true)
        compare(part(w, "connectionText").text, "● Устройство подключено")

        activate(part(w, "durationMode"), 1)
        const seconds = part(w, "durationSeconds")
        seconds.contentItem.text = "2"
        part(w, "commentField").text = "Прогон"
        const startedAt = Date.now()
        click(w, "startRecordButton")
        tryVerify(() => recorder.recording, 20000, "recording: " + recorder.status)
        verify(part(w, "stopRecordButton").visible)
        verify(!part(w, "startRecordButton").visible)
        tryVerify(() => !recorder.recording, 30000, "saved: " + recorder.status)
        const wallSeconds = Math.floor((Date.now() - startedAt) / 1000)

        compare(part(w, "statusText").text, "Запись точки «P1» сохранена.")
        const path = recorder.recordPath
        const pointUuid = String(recorder.currentPoint.uuid).replace(/[{}]/g, "")
        verify(pointUuid !== "")
        const folderOfPoint = path.substring(0, path.lastIndexOf("/"))
        compare(folderOfPoint.replace(/[{}]/g, ""), folder + "/Route/records/" + pointUuid)
        verify(/\.wav$/i.test(path), path)
        verify(TestFiles.read(path).isFile, path)
        compare(part(w, "recordPathText").text, path)
        // The save's route change leaves the point current: the stop mode
        // and the length the operator set stay for its next record.
        compare(w.stopMode, "custom")
        compare(seconds.value, 2)
        compare(recorder.durationSeconds, 2)
        const list = part(w, "routeList")
        tryVerify(() => list.itemAtIndex(0) && findChild(list.itemAtIndex(0), "recordedMark").checked, 5000)
        // The whole record is counted, not the stopwatch that started after
        // it. The text gives the seconds since the start, so a machine too
        // slow to take the samples in time shows more, never more than the
        // test has waited.
        const elapsedText = part(w, "elapsedText").text
        const shown = /^Прошло: (\d+) с из 2 с$/.exec(elapsedText)
        verify(shown !== null, elapsedText)
        verify(Number(shown[1]) >= 2 && Number(shown[1]) <= Math.max(2, wallSeconds),
               elapsedText + " after " + wallSeconds + " s")

        w.close()
        tryCompare(w, "visible", false)
        tryVerify(() => !recorder.connected, 20000)
    }

    function plain(uuid) {
        return String(uuid).replace(/[{}]/g, "").toLowerCase()
    }

    function shownWindow() {
        const w = createTemporaryObject(windowComponent, testCase, { controller: projectSession.recorder })
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => part(w, "deviceCombo").currentIndex >= 0, 5000, "a device selected after showing")
        // Clicked once drawn: until its first frame the window's layouts have
        // not given its panels their heights.
        testTools.waitForFrame(w.contentItem)
        return w
    }

    // The channel cards from top to bottom.
    function cardsOf(w) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === "channelCard")
                    found.push(item.children[i])
                walk(item.children[i])
            }
        }
        walk(part(w, "signalCard"))
        return found.sort((a, b) => a.y - b.y)
    }

    // The explorer's point view connects the device of a selected point by
    // itself (also when a project opens with a point selected). The window
    // then shows that device, not the project's first one, also after the
    // device list is rebuilt, and takes the connection over: its cards read
    // the data that flows, RMS included, and the explorer's release of the
    // point leaves the recorder's connection up.
    function test_point_view_connection_in_the_window() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/recorder-point-view"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        // The project's first device: one that is never connected here.
        verify(recorder.addStreamDevice("127.0.0.1:1::0") !== "", recorder.errorMessage)
        const device = streamPoint(stream)

        const w = shownWindow()
        const combo = part(w, "deviceCombo")
        compare(combo.currentIndex, 0)
        verify(recorder.connectPointDevice(device), recorder.errorMessage)
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
        compare(plain(combo.currentValue), plain(device))
        verify(!combo.enabled)
        recorder.refresh()
        compare(plain(combo.currentValue), plain(device), "the device in use after the list is rebuilt")

        tryVerify(() => cardsOf(w).length === 2, 20000, "the live cards")
        for (const card of cardsOf(w)) {
            const rms = findChild(card, "channelRms")
            tryVerify(() => /^RMS \d+\.\d{3} · порт \d$/.test(rms.text), 20000, rms.text)
            verify(!findChild(card, "channelState").visible, findChild(card, "channelState").text)
            verify(/^-?\d+\.\d{3} $/.test(findChild(card, "channelValue").text), findChild(card, "channelValue").text)
        }
        recorder.releasePointDevice()
        wait(100)
        verify(recorder.connected, "the recorder keeps the connection it shows")
    }

    // A stream device whose address nobody answers (a port held bound and
    // never listened on), connected through the main window's recorder: the window says
    // which device at which address, what was tried, why it failed and what
    // to do, and goes on saying it while the driver retries. (The line that
    // "Сообщения" gets is the controller's warning; Qt Quick Test keeps Qt's
    // messages to itself, so the controller's test reads it from the log.)
    function test_unreachable_device_is_told() {
        if (projectSession.loaded)
            projectSession.closeProject()
        const refused = createTemporaryObject(refusedComponent, testCase)
        const deadPort = refused.port
        verify(deadPort > 0)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const main = createTemporaryObject(component, null, { session: projectSession, visibility: Window.Windowed,
                                                              width: 1400, height: 900 })
        const folder = TestFiles.folder + "/recorder-unreachable"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", false)
        verify(made.success, made.error)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const address = "127.0.0.1:" + deadPort + "::0"
        verify(projectSession.recorder.addStreamDevice(address) !== "", projectSession.recorder.errorMessage)

        const button = findChild(main.header, "recorderButton")
        tryVerify(() => button.visible && button.enabled, 5000)
        mouseClick(button)
        const w = findChild(main, "recorderWindow")
        tryCompare(w, "visible", true)
        tryVerify(() => part(w, "deviceCombo").currentIndex >= 0, 5000)
        activate(part(w, "routeMode"), 3)
        click(w, "configureRouteButton")
        // The failure's one line of the log, a warning.
        ignoreWarning(/^Устройство «Rivulet · 127\.0\.0\.1:\d+::0» — Zevaziru .* в соединении отказано/)
        click(w, "connectButton")
        const detail = part(w, "connectionDetailText")
        const told = "Устройство «Rivulet · " + address + "» — Zevaziru 127.0.0.1:" + deadPort + ", слот 0. "
                + "Запрос конфигурации http://127.0.0.1:" + deadPort + "/zevaziruConfig?index=0 не прошёл: "
                + "в соединении отказано: по этому адресу служба не запущена. Драйвер повторяет запрос каждую "
                + "секунду. Проверьте, что Zevaziru запущен по этому адресу, или исправьте адрес устройства в "
                + "редакторе проекта."
        tryVerify(() => detail.visible && detail.text === told, 10000, detail.text)
        verify(part(w, "connectionStatusText").visible)
        compare(part(w, "statusText").text, told)
        wait(2500) // the driver retries every second
        compare(detail.text, told)
        compare(part(w, "statusText").text, told)

        click(w, "disconnectButton")
        tryVerify(() => !projectSession.recorder.connecting, 5000)
        verify(!detail.visible)
        w.close()
        projectSession.closeProject()
    }

    // Connecting a device whose channel list lacks the driver's inputs takes
    // them into the project (it is then unsaved); the window says so.
    function test_connection_says_what_it_changed() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/recorder-notice"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        verify(projectSession.saveProject(), projectSession.errorMessage)
        verify(!projectSession.dirty)
        const rate = Number(recorder.devices.find(entry => plain(entry.uuid) === plain(device)).rate)

        const w = shownWindow()
        const notice = part(w, "deviceChangeNotice")
        verify(!notice.visible)
        compare(plain(part(w, "deviceCombo").currentValue), plain(device))
        activate(part(w, "routeMode"), 3)
        click(w, "configureRouteButton")
        click(w, "connectButton")
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
        verify(projectSession.dirty)
        tryVerify(() => notice.visible, 5000)
        const name = "«Rivulet · " + stream.identifier + "»"
        compare(notice.text, "При подключении в устройство " + name + " проекта добавлены каналы драйвера: s0c0, s0c1."
                + " Точки их не записывают, пока каналы не отмечены в редакторе проекта: «Точки измерения» → "
                + "«Каналы записи»."
                + (rate !== 1000 ? " При подключении частота устройства " + name + " изменена с " + rate
                                   + " на 1000 Гц." : ""))
        verify(recorder.disconnectDevice())
        tryVerify(() => !recorder.connected && !recorder.connecting, 20000)
        verify(recorder.connectDevice(device), recorder.errorMessage)
        verify(!notice.visible, "a new connection starts without a notice")
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
        verify(!notice.visible, "nothing more to take over")
    }

    // A point of a new stream device that has no channel ticked: the
    // connection says what it added where, and the refused record says where
    // the point's channels are ticked.
    function test_refused_record_says_where_channels_are_chosen() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/recorder-no-channels"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        const device = recorder.addStreamDevice(stream.identifier)
        verify(device !== "", recorder.errorMessage)
        const apply = (kind, values, parentKey) => {
            const reply = projectSession.editor.apply(kind, "", values, parentKey || "")
            verify(reply.success, kind + ": " + reply.error)
            return reply
        }
        const pump = apply("object", { name: "Насос" }).key
        apply("point", { label: "Опора", isDeviceSelected: true, deviceUuid: device, channelsToWrite: [] }, pump)

        const w = shownWindow()
        compare(plain(part(w, "deviceCombo").currentValue), plain(device))
        activate(part(w, "routeMode"), 2)
        compare(part(w, "choiceCombo").currentText, "Опора")
        click(w, "configureRouteButton")
        tryCompare(recorder, "currentIndex", 0)
        click(w, "connectButton")
        tryVerify(() => recorder.connected && recorder.receiving, 20000, "connected: " + recorder.connectionStatus)
        tryVerify(() => part(w, "deviceChangeNotice").visible, 5000)
        verify(part(w, "deviceChangeNotice").text.indexOf("«Точки измерения» → «Каналы записи»") > 0,
               part(w, "deviceChangeNotice").text)
        click(w, "startRecordButton")
        compare(part(w, "statusText").text, "У точки нет доступных каналов для записи. Каналы точки «Опора» "
                + "отмечаются в редакторе проекта: «Точки измерения» → «Каналы записи».")
        compare(String(part(w, "statusText").color), String(Theme.errorColor))
        verify(!recorder.recording)
    }

    // A click on "Остановить" that comes when a timed record has just ended
    // meets "Начать запись" in its place: it starts no second record.
    function test_stop_after_the_end_starts_no_record() {
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const folder = TestFiles.folder + "/recorder-stop-end"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", false)
        verify(made.success, made.error)
        const recorder = projectSession.recorder
        streamPoint(stream)
        const w = shownWindow()
        activate(part(w, "routeMode"), 2)
        click(w, "configureRouteButton")
        tryCompare(recorder, "currentIndex", 0)
        connectInWindow(w)
        activate(part(w, "durationMode"), 1)
        part(w, "durationSeconds").contentItem.text = "1"
        click(w, "startRecordButton")
        tryVerify(() => recorder.recording, 20000, "recording: " + recorder.status)
        testTools.waitForFrame(w.contentItem)
        const stop = part(w, "stopRecordButton")
        const at = stop.mapToItem(w.contentItem, stop.width / 2, stop.height / 2)
        tryVerify(() => !recorder.recording, 30000, "saved: " + recorder.status)
        // The click lands once the window shows "Начать запись" there.
        testTools.waitForFrame(w.contentItem)
        const start = part(w, "startRecordButton")
        verify(start.visible && start.contains(start.mapFromItem(w.contentItem, at.x, at.y)),
               "the start button in the stop button's place")
        mouseClick(w.contentItem, at.x, at.y)
        wait(50)
        verify(!recorder.recording, "no second record: " + recorder.status)
        compare(part(w, "statusText").text, "Запись точки «P1» сохранена.")
        compare(recorder.pointRecords().length, 1)
        w.close()
        tryVerify(() => !recorder.connected, 20000)
    }

    function test_main_window_header_to_a_record_of_the_point() {
        if (projectSession.loaded)
            projectSession.closeProject()
        const stream = createTemporaryObject(streamComponent, testCase)
        verify(stream.start())
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const main = createTemporaryObject(component, null, { session: projectSession, visibility: Window.Windowed,
                                                              width: 1400, height: 900 })
        verify(main)
        const button = findChild(main.header, "recorderButton")
        verify(button !== null, "the header's recorder control")
        testTools.waitForFrame(main.contentItem)
        verify(!button.visible, "no recorder without a project")

        const folder = TestFiles.folder + "/recorder-main"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Route", false)
        verify(made.success, made.error)
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const recorder = projectSession.recorder
        streamPoint(stream)

        tryVerify(() => button.visible && button.enabled, 5000)
        compare(button.text, "Рекордер")
        mouseClick(button)
        const w = findChild(main, "recorderWindow")
        tryCompare(w, "visible", true)
        compare(w.controller, recorder)
        compare(w.transientParent, null)

        activate(part(w, "routeMode"), 2)
        compare(part(w, "choiceCombo").currentText, "P1")
        click(w, "configureRouteButton")
        tryCompare(recorder, "currentIndex", 0)
        compare(recorder.routePoints[0].recordCount, 0)
        connectInWindow(w)
        activate(part(w, "durationMode"), 1)
        part(w, "durationSeconds").contentItem.text = "2"
        click(w, "startRecordButton")
        tryVerify(() => recorder.recording, 20000, "recording: " + recorder.status)
        tryVerify(() => !recorder.recording, 30000, "saved: " + recorder.status)
        compare(part(w, "statusText").text, "Запись точки «P1» сохранена.")

        // The project lists the record under the point, with its file.
        const path = recorder.recordPath
        verify(TestFiles.read(path).isFile, path)
        tryVerify(() => recorder.routePoints[0].recordCount === 1, 5000, JSON.stringify(recorder.routePoints))
        const records = recorder.pointRecords()
        compare(records.length, 1, JSON.stringify(records))
        compare(JSON.stringify(records[0]).indexOf(path.substring(path.lastIndexOf("/") + 1)) >= 0, true,
                JSON.stringify(records[0]))

        w.close()
        tryCompare(w, "visible", false)
        tryVerify(() => !recorder.connected, 20000)
        projectSession.closeProject()
        tryVerify(() => !button.visible, 5000, "gone with the project")
    }
}
