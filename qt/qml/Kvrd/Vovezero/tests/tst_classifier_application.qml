import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The application section of the classifier page against
// FakeClassifierSession: the script choice, saving through the application
// path while monitoring is unavailable, the session's refusals, a node that
// is no single point, the monitoring reason and "Последняя CSV-проверка".
TestCase {
    id: testCase
    name: "ClassifierApplication"
    when: windowShown
    visible: true
    width: 1200
    height: 760

    property var session: null
    property var page: null

    Component {
        id: sessionComponent
        FakeClassifierSession {}
    }

    Component {
        id: nodeComponent
        FakeTreeNode {}
    }

    Component {
        id: pageComponent
        ClassifierSettingsPage {
            width: 1200
            height: 760
        }
    }

    // The page as the object settings window holds it: in a window body,
    // whose texts take the body font of the interface scale.
    Component {
        id: bodyPageComponent

        Item {
            readonly property alias page: bodyPage

            width: 1100
            height: 660

            WindowBodyContent {
                ClassifierSettingsPage {
                    id: bodyPage

                    anchors.fill: parent
                }
            }
        }
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("CustomWorkspace")
        session = createTemporaryObject(sessionComponent, testCase)
        session.diagnosticRunner.scripts = [{ text: "Вибрация", fileName: "vib.js" },
                                            { text: "Ток", fileName: "cur.js" }]
    }

    function cleanup() {
        Theme.uiScale = 1
        page = null
    }

    function loadedPage(settings, extra) {
        const reply = { success: true, nodeName: "Насос", pointName: "Опора 1", pointScript: "vib.js",
                        pointScriptExists: true, pointRequired: false, legacySettings: false,
                        settings: settings || { quantity_params: 2, name_params_arr: ["A", "B"],
                                                classifier_result_paths: ["/Вибрация/СКЗ/value", ""],
                                                classifier_enabled: true } }
        for (const key in extra || {})
            reply[key] = extra[key]
        session.answers.replies.classifierSettings = reply
        page = createTemporaryObject(pageComponent, testCase, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }) })
        verify(page)
        tryCompare(page, "resettingModels", false)
        tryVerify(() => page.message.length > 0)
        page.currentSection = 3
        return page
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    function test_save_application() {
        loadedPage()
        compare(item("classifierApplicationPoint").text, "Точка: Опора 1 · скрипт: vib.js")
        const box = page.applicationSection.scriptBox
        compare(box.currentIndex, 0)
        compare(box.displayText, "Вибрация")
        box.activated(1)
        compare(page.applicationScriptName, "cur.js")
        const rows = page.applicationSection.sourceRows
        tryCompare(rows, "count", 2)
        const path = findChild(rows.itemAt(1), "classifierSourcePath")
        compare(path.text, "B", "an empty stored path shows the name")
        path.text = "/Ток/value"
        path.textEdited()
        const check = item("classifierEnabled")
        compare(check.checked, true)
        check.toggle()
        check.clicked()
        compare(page.classifierEnabledChecked, false)
        mouseClick(item("classifierApplicationSave"))
        const calls = session.answers.callsOf("saveClassifierApplication")
        compare(calls.length, 1)
        compare(calls[0].args[0], page.selectedNode)
        compare(calls[0].args[1], { enabled: false, paths: ["/Вибрация/СКЗ/value", "/Ток/value"], script: "cur.js" })
        compare(session.answers.callsOf("saveClassifierMonitoring").length, 0, "monitoring is off")
        compare(item("classifierMonitorMessage").text,
                "Применение модели к WAV-записям этой точки сохранено. Запустите обычную диагностику.")
        compare(item("classifierApplicationPoint").text, "Точка: Опора 1 · скрипт: cur.js", "at once")
        compare(item("classifierScriptLine").text, "Точка: Опора 1 · скрипт: cur.js", "and in the testing section")
    }

    // The source rows renewed by a model reset while another section is
    // shown, with the old rows deleted before the page draws again (as a busy
    // event loop can order it): the tab then opens on the new rows, laid out
    // one under the other at the new width, and no deleted row is measured
    // or placed.
    function test_rows_renewed_while_hidden() {
        loadedPage()
        const rows = page.applicationSection.sourceRows
        tryCompare(rows, "count", 2)
        verify(testTools.waitForFrame(page))
        mouseClick(page.sectionTabs.itemAt(0))
        tryCompare(page, "currentSection", 0)
        // A narrower window: the hidden section keeps its old width until it
        // is shown again, so showing it lays its rows out at once.
        page.width = 1000
        verify(testTools.waitForFrame(page))

        page.startModelReset()
        page.finishModelReset()
        compare(rows.count, 2, "the rows are made again at once")
        testTools.sendDeferredDeletes()
        mouseClick(page.sectionTabs.itemAt(3))
        compare(page.currentSection, 3)
        verify(testTools.waitForFrame(page))
        const first = rows.itemAt(0)
        const second = rows.itemAt(1)
        compare(findChild(first, "classifierSourceName").text, "A")
        compare(findChild(second, "classifierSourceName").text, "B")
        verify(first.width > 0 && first.width < page.width && first.height > 0, "the first row is laid out at the new width")
        compare(second.width, first.width)
        verify(second.mapToItem(first, 0, 0).y >= first.height, "the second row stands under the first")
    }

    // A stored script the project no longer has: no entry, sent unchanged.
    function test_missing_script() {
        loadedPage({ quantity_params: 1, name_params_arr: ["A"], classifier_script: "old.js" })
        compare(page.applicationScriptName, "old.js")
        const box = page.applicationSection.scriptBox
        compare(box.currentIndex, -1)
        compare(box.displayText, "Выберите скрипт точки")
        verify(page.saveMonitoring())
        compare(session.answers.callsOf("saveClassifierApplication")[0].args[1].script, "old.js")
    }

    function test_refusals_data() {
        return [
            { tag: "session text", reply: { success: false, error: "Сначала создайте модель." },
              text: "Сначала создайте модель." },
            { tag: "no text", reply: { success: false }, text: "Не удалось сохранить настройки." },
            { tag: "no reply", reply: null, text: "Не удалось сохранить настройки." }
        ]
    }

    // A refusal shows in the error colour, a save that passed after it in
    // the label's own.
    function test_refusals(data) {
        loadedPage()
        session.answers.replies.saveClassifierApplication = () => data.reply
        compare(page.saveMonitoring(), false)
        compare(page.monitorMessage, data.text)
        compare(page.selectedPointScript, "vib.js", "the point line keeps the stored script")
        const label = item("classifierMonitorMessage")
        verify(Qt.colorEqual(label.color, page.applicationStyle.errorColor), String(label.color))
        session.answers.replies.saveClassifierApplication = { success: true }
        verify(page.saveMonitoring())
        verify(Qt.colorEqual(label.color, Theme.textColor), String(label.color))
    }

    // A save refused while the recorder is busy names the device it holds
    // and offers the recorder's disconnect, unless a record or a live
    // diagnostic runs on it; a refusal for any other cause names nothing.
    // The session's texts: a device held is to be disconnected, a record or
    // a computation waited for.
    function test_refused_by_the_recorder_data() {
        const held = { busy: true, connecting: true, connectionDeviceUuid: "{A1B2}",
                       connectionStatus: "Связь потеряна. Восстанавливаем подключение к устройству…" }
        const release = "Перед сохранением применения отключите устройство рекордера."
        const wait = "Дождитесь завершения расчёта или записи."
        return [
            { tag: "device held", recorder: held, error: release,
              text: "Рекордер удерживает устройство «Стенд»: Связь потеряна. Восстанавливаем подключение к устройству…",
              releasable: true },
            { tag: "unknown device", recorder: Object.assign({}, held, { connectionDeviceUuid: "{C3}" }),
              error: release,
              text: "Рекордер удерживает устройство «C3»: Связь потеряна. Восстанавливаем подключение к устройству…",
              releasable: true },
            { tag: "recording", recorder: Object.assign({}, held, { connecting: false, connected: true,
                                                                    recording: true }),
              error: wait, text: "Рекордер ведёт запись или диагностику: устройство «Стенд» занято до её завершения.",
              releasable: false },
            { tag: "recorder idle", recorder: {}, error: wait, text: null }
        ]
    }

    function test_refused_by_the_recorder(data) {
        loadedPage()
        const recorder = session.recorder
        recorder.devices = [{ uuid: "a1b2", label: "Стенд", alias: "Стенд" }]
        for (const key in data.recorder)
            recorder[key] = data.recorder[key]
        session.answers.replies.saveClassifierApplication = { success: false, error: data.error }
        const hold = item("classifierRecorderHold")
        verify(!hold.visible, "nothing before a refusal")
        mouseClick(item("classifierApplicationSave"))
        compare(item("classifierMonitorMessage").text, data.error)
        if (data.text === null) {
            verify(!hold.visible)
            return
        }
        verify(hold.visible)
        compare(item("classifierRecorderHoldText").text, data.text)
        const release = item("classifierReleaseDevice")
        compare(release.enabled, data.releasable)
        if (!data.releasable)
            return

        // A refused disconnect shows the recorder's text; the hold stays.
        recorder.answers.replies.disconnectDevice = () => {
            recorder.errorMessage = "Дождитесь завершения записи и диагностики."
            return false
        }
        mouseClick(release)
        compare(page.monitorMessage, "Дождитесь завершения записи и диагностики.")
        verify(hold.visible)
        recorder.answers.replies.disconnectDevice = () => {
            recorder.busy = false
            recorder.connecting = false
            return true
        }
        mouseClick(release)
        compare(recorder.answers.callsOf("disconnectDevice").length, 2)
        verify(!hold.visible)
        compare(page.monitorMessage, "Устройство «" + (data.tag === "device held" ? "Стенд" : "C3")
                + "» отключено. Сохраните применение ещё раз.")
    }

    function test_recorder_hold_in_view_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // In a maximised 1100 × 720 object settings window, a save refused for
    // the held device brings the refusal, the held device and the whole
    // «Отключить устройство» into the section's view, where a click on it
    // lets the device go.
    function test_recorder_hold_in_view(data) {
        Theme.uiScale = data.scale
        session.answers.replies.classifierSettings = {
            success: true, nodeName: "Подшипник 1", pointName: "Подшипник 1", pointScript: "default.js",
            pointScriptExists: true, pointRequired: false, legacySettings: false,
            settings: { quantity_params: 2, name_params_arr: ["skz0", "skz1"], classifier_enabled: true } }
        session.answers.replies.saveClassifierApplication = {
            success: false, error: "Перед сохранением применения отключите устройство рекордера." }
        const recorder = session.recorder
        recorder.devices = [{ uuid: "a1b2", label: "Zevaziru" }]
        recorder.connectionDeviceUuid = "{a1b2}"
        recorder.connectionStatus = "Данные поступают. Каналов: 4, частота: 25600 Гц."
        recorder.connected = true
        recorder.busy = true
        recorder.answers.replies.disconnectDevice = () => {
            recorder.busy = false
            recorder.connected = false
            return true
        }
        page = createTemporaryObject(bodyPageComponent, testCase).page
        page.session = session
        page.selectedNode = createTemporaryObject(nodeComponent, testCase, { name: "Подшипник 1" })
        tryCompare(page, "resettingModels", false)
        tryVerify(() => page.message.length > 0)
        mouseClick(page.sectionTabs.itemAt(3))
        tryCompare(page, "currentSection", 3)
        const view = item("classifierApplicationScroll")
        const inView = target => {
            const at = target.mapToItem(view, 0, 0)
            return target.visible && target.width > 0 && at.y >= -0.5 && at.y + target.height <= view.height + 0.5
        }
        const save = item("classifierApplicationSave")
        tryVerify(() => save.visible && save.width > 0)
        for (let i = 0; i < 20 && !inView(save); ++i) {
            mouseWheel(view, 8, 8, 0, -120)
            verify(testTools.waitForFrame(view))
        }
        verify(inView(save), "«Сохранить» reached by the wheel")
        mouseClick(save)
        const release = item("classifierReleaseDevice")
        tryVerify(() => release.visible && release.width > 0)
        verify(testTools.waitForFrame(view))
        tryVerify(() => inView(release), 2000, "«Отключить устройство» whole in the view")
        verify(inView(item("classifierRecorderHoldText")), "the held device in view")
        verify(inView(item("classifierMonitorMessage")), "the refusal in view")

        // A scroll of the user's own ends it: a new status of the recorder
        // leaves the view where the wheel put it.
        const flick = view.contentItem
        const revealed = flick.contentY
        mouseWheel(view, 8, 8, 0, 120)
        tryVerify(() => !flick.moving && flick.contentY < revealed - 0.5, 3000, "scrolled up")
        const scrolled = flick.contentY
        recorder.connectionStatus = "Связь потеряна. Восстанавливаем подключение к устройству… Следующая попытка через 5 с."
        verify(testTools.waitForFrame(view))
        compare(flick.contentY, scrolled)
        for (let i = 0; i < 20 && !inView(release); ++i) {
            mouseWheel(view, 8, 8, 0, -120)
            verify(testTools.waitForFrame(view))
        }
        mouseClick(release)
        compare(recorder.answers.callsOf("disconnectDevice").length, 1)
        compare(page.monitorMessage, "Устройство «Zevaziru» отключено. Сохраните применение ещё раз.")
    }

    // The recorder lets the device go by itself (its own window, a lost
    // device given up): the refusal that named the hold goes with it, and a
    // refusal for another cause stays.
    function test_hold_ends_in_the_recorder() {
        loadedPage()
        const recorder = session.recorder
        recorder.devices = [{ uuid: "a1b2", label: "Стенд" }]
        recorder.connectionDeviceUuid = "{a1b2}"
        recorder.connected = true
        recorder.busy = true
        session.answers.replies.saveClassifierApplication = {
            success: false, error: "Перед сохранением применения отключите устройство рекордера." }
        mouseClick(item("classifierApplicationSave"))
        verify(item("classifierRecorderHold").visible)
        recorder.connected = false
        recorder.busy = false
        verify(!item("classifierRecorderHold").visible)
        compare(page.monitorMessage, "")
        verify(!item("classifierMonitorMessage").visible)

        session.answers.replies.saveClassifierApplication = { success: false,
                                                              error: "Сначала создайте модель для этой точки." }
        mouseClick(item("classifierApplicationSave"))
        recorder.busy = true
        recorder.busy = false
        compare(page.monitorMessage, "Сначала создайте модель для этой точки.")
    }

    // A save refused for a record on a held device: the refusal shown names
    // the cause that holds now as the record ends, another starts, the runner
    // computes and the recorder lets the device go, and goes when nothing
    // refuses any more.
    function test_refusal_follows_the_state() {
        loadedPage()
        const recorder = session.recorder
        const runner = session.diagnosticRunner
        recorder.devices = [{ uuid: "a1b2", label: "Стенд" }]
        recorder.connectionDeviceUuid = "{a1b2}"
        recorder.connected = true
        recorder.recording = true
        recorder.busy = true
        const wait = "Дождитесь завершения расчёта или записи."
        const release = "Перед сохранением применения отключите устройство рекордера."
        session.answers.replies.saveClassifierApplication = { success: false, error: wait }
        mouseClick(item("classifierApplicationSave"))
        const message = item("classifierMonitorMessage")
        const button = item("classifierReleaseDevice")
        compare(message.text, wait)
        compare(button.enabled, false)

        const steps = [
            { tag: "record ended", set: () => recorder.recording = false, text: release, releasable: true },
            { tag: "live diagnostic", set: () => recorder.diagnosticRunning = true, text: wait, releasable: false },
            { tag: "diagnostic ended", set: () => recorder.diagnosticRunning = false, text: release,
              releasable: true },
            { tag: "runner computes", set: () => runner.running = true, text: wait, releasable: true },
            { tag: "device gone", set: () => { recorder.connected = false; recorder.busy = false }, text: wait,
              hold: false },
            { tag: "runner done", set: () => runner.running = false, text: "" }
        ]
        for (const step of steps) {
            step.set()
            compare(page.monitorMessage, step.text, step.tag)
            compare(message.visible, step.text.length > 0, step.tag)
            if (step.text.length > 0)
                verify(Qt.colorEqual(message.color, page.applicationStyle.errorColor), step.tag)
            const hold = step.hold !== false && step.text.length > 0
            compare(item("classifierRecorderHold").visible, hold, step.tag)
            if (hold)
                compare(button.enabled, step.releasable, step.tag)
        }
        runner.running = true
        compare(page.monitorMessage, "", "a refusal that went stays gone")
        runner.running = false
    }

    // Without a single point the controls are disabled, but saving still
    // asks the session, which answers with its text.
    function test_no_single_point() {
        loadedPage(undefined, { pointRequired: true })
        compare(item("classifierEnabled").enabled, false)
        compare(page.applicationSection.scriptBox.enabled, false)
        session.answers.replies.saveClassifierApplication = { success: false, error: "Выберите точку объекта." }
        const save = item("classifierApplicationSave")
        verify(save.enabled)
        mouseClick(save)
        compare(session.answers.callsOf("saveClassifierApplication").length, 1)
        compare(page.monitorMessage, "Выберите точку объекта.")
        page.selectedNode = null
        compare(page.saveMonitoring(), false, "no node: no call")
        compare(session.answers.callsOf("saveClassifierApplication").length, 1)
    }

    function test_monitoring_hidden() {
        loadedPage()
        const reason = item("classifierMonitoringReason")
        verify(reason.visible)
        compare(reason.text, "Автоматический мониторинг CSV временно отключён.")
        compare(reason.color, page.applicationStyle.warningColor)
        verify(!item("classifierMonitorMode").visible)
        verify(!item("classifierResultsDirectory").visible)
        verify(!item("classifierMonitorEnabled").visible)
        verify(!item("classifierMonitorTag").visible)
    }

    function test_latest_check_data() {
        return [
            { tag: "with entries", entries: [{ result_id: "new" }, { result_id: "old" }], opened: "new" },
            { tag: "without entries", entries: [], opened: null },
            { tag: "refused", reply: { success: false, error: "x" }, opened: null }
        ]
    }

    function test_latest_check(data) {
        loadedPage()
        session.answers.replies.classifierTestHistory = data.reply || { success: true, entries: data.entries }
        session.answers.replies.loadClassifierTestResult = (node, id) => ({ success: true, result: { result_id: id } })
        mouseClick(item("classifierLatestCheck"))
        if (data.opened) {
            compare(page.currentSection, 2)
            compare(page.testResult.result_id, data.opened)
        } else {
            compare(page.currentSection, 3, "the section stays as it is")
            compare(session.answers.callsOf("loadClassifierTestResult").length, 0)
        }
    }

    function test_markup_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        loadedPage({ quantity_params: 1, name_params_arr: [markup] }, { pointName: markup })
        const point = item("classifierApplicationPoint")
        compare(point.text, "Точка: " + markup + " · скрипт: vib.js")
        compare(point.textFormat, Text.PlainText)
        const rows = page.applicationSection.sourceRows
        tryCompare(rows, "count", 1)
        const name = findChild(rows.itemAt(0), "classifierSourceName")
        compare(name.text, markup)
        compare(name.textFormat, Text.PlainText)
        session.answers.replies.saveClassifierApplication = { success: false, error: markup }
        page.saveMonitoring()
        compare(item("classifierMonitorMessage").textFormat, Text.PlainText)
        testTools.waitForFrame(point)
        wait(300)
        compare(probe.connections, 0, "no request for the image")
    }

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 1200
            height: 760
            visible: true
            color: Theme.backgroundColor
            title: "Classifier application"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, target, x, y) {
        const p = target.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_recorder_hold_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The section after a save refused while the recorder holds a device:
    // the refusal in the error colour, the held device in the warning colour
    // and its release.
    function test_look_recorder_hold(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        session.answers.replies.classifierSettings = {
            success: true, nodeName: "Насос", pointName: "Опора 1", pointScript: "vib.js", pointScriptExists: true,
            pointRequired: false, legacySettings: false,
            settings: { quantity_params: 2, name_params_arr: ["СКЗ", "Пик"], classifier_enabled: true } }
        session.answers.replies.saveClassifierApplication = {
            success: false, error: "Перед сохранением применения отключите устройство рекордера." }
        const recorder = session.recorder
        recorder.devices = [{ uuid: "a1b2", label: "Поток стенда" }]
        recorder.connectionDeviceUuid = "{a1b2}"
        recorder.connectionStatus = "Связь потеряна. Восстанавливаем подключение к устройству…"
        recorder.connecting = true
        recorder.busy = true
        page = createTemporaryObject(pageComponent, window.content, {
            session: session, selectedNode: createTemporaryObject(nodeComponent, testCase, { name: "Насос" }),
            width: 1200, height: 760 })
        tryCompare(page, "resettingModels", false)
        tryVerify(() => page.message.length > 0)
        page.currentSection = 3
        const save = item("classifierApplicationSave")
        tryVerify(() => save.visible && save.width > 0)
        save.clicked()
        const text = item("classifierRecorderHoldText")
        const release = item("classifierReleaseDevice")
        tryVerify(() => text.visible && text.width > 0 && release.visible && release.width > 0)
        wait(50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "classifier-recorder-hold-" + data.mode + ".png"))
        let ink = 255
        for (let x = 0; x < Math.min(text.width, 200); x += 1) {
            for (let y = 0; y < text.height; y += 1)
                ink = Math.min(ink, distance(pixelAt(window, text, x, y), page.applicationStyle.warningColor))
        }
        verify(ink <= 40, "the hold text in the warning colour " + ink)
        const refusal = item("classifierMonitorMessage")
        ink = 255
        for (let x = 0; x < Math.min(refusal.width, 200); x += 1) {
            for (let y = 0; y < refusal.height; y += 1)
                ink = Math.min(ink, distance(pixelAt(window, refusal, x, y), page.applicationStyle.errorColor))
        }
        verify(ink <= 40, "the refusal in the error colour " + ink)
        Theme.setThemeMode("light")
    }
}
