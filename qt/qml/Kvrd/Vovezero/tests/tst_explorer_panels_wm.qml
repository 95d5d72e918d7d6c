import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support/explorer_layout.js" as ExplorerLayout

// hw plug-ins: Rivulet

// The explorer on screen under a reparenting window manager, at the sizes a
// new user meets (1100 × 720 windowed, 1920 × 1080 maximised), light and
// dark, over the program's own session: a project made by the editor whose
// points read a stream device at a 127.0.0.1 address nobody answers (a port
// held bound and never listened on). A point chosen in the route connects its device:
// the row says why it does not come up, and its tip shows the recorder's
// whole detail over the row. "Сообщения" opened by its toggle shows its
// toolbar and five whole rows, also with one more panel opened, or sits in
// an edge strip whose tab brings it back so; the strips the fit made are
// not stored. The whole screen is grabbed, and named items are sampled
// against the Theme's tokens. Runs whole under Xvfb with openbox only.
TestCase {
    id: testCase
    name: "ExplorerPanelsWm"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    Component {
        id: refusedComponent

        RefusedPortFixture {}
    }

    property var main: null
    property int projects: 0

    readonly property var journal: applicationLog // qmllint disable unqualified
    readonly property string reason: "В соединении отказано: по этому адресу служба не запущена."

    function init() {
        // Under Xvfb the render loop reports stopping an animation driver it
        // never started when a window with charts goes right after it drew;
        // every other warning fails.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        realSession.recorder.disconnectDevice()
        if (main)
            main.destroy()
        wait(0)
        main = null
        realSession.closeProject()
        Theme.setThemeMode("light")
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // The screen pixel under a point of an item, against a colour: the
    // screen of the last grab, grabbed again while a fade may still run.
    function expectOnScreen(item, x, y, expected, what) {
        const p = item.mapToGlobal(x, y)
        let seen = testTools.screenPixel(p.x, p.y)
        for (let waited = 0; distance(seen, expected) > 8 && waited < 5000; waited += 50) {
            wait(50)
            testTools.grabScreen(main, "")
            seen = testTools.screenPixel(p.x, p.y)
        }
        verify(distance(seen, expected) <= 8, what + ": the screen shows " + seen + " where " + expected + " is drawn")
    }

    function applied(kind, values, parentKey) {
        const reply = realSession.editor.apply(kind, "", values, parentKey === undefined ? "" : parentKey)
        verify(reply.success, kind + ": " + reply.error)
        return reply
    }

    // A port of 127.0.0.1 that refuses, held until the test function ends so
    // that no service of another test can take it meanwhile.
    function deadPort() {
        const refused = createTemporaryObject(refusedComponent, testCase)
        verify(refused.port > 0)
        return refused.port
    }

    // The project as a user makes it: created by the editor, a stream device
    // "Стойка" with two channels at `address`, a group with one machine and
    // its two points on that device.
    function makeProject(address) {
        const folder = realSession.fixtureFolder + "/panels-" + (++projects)
        verify(TestFiles.write(folder + "/.folder", ""))
        const reply = realSession.editor.createProject(TestFiles.url(folder), "Насосная станция", false)
        verify(reply.success, "createProject: " + reply.error)
        const device = realSession.editor.defaults("device")
        const channels = []
        for (const port of [0, 1]) {
            const channel = realSession.editor.defaults("channel")
            channel.portNumber = port
            channel.name = "Датчик " + (port + 1)
            channels.push(channel)
        }
        device.alias = "Стойка"
        device.deviceName = "Rivulet"
        device.deviceId = address
        device.isMobile = false
        device.signalsModel = channels
        const deviceUuid = applied("device", device).uuid
        const group = applied("group", { name: "Насосная станция" }).key
        const pump = applied("object", { name: "Насос 1" }, group).key
        for (const label of ["Опора 1", "Опора 2"])
            applied("point", { label: label, isDeviceSelected: true, deviceUuid: deviceUuid, channelsToWrite: [0, 1] },
                    pump)
        verify(realSession.saveProject(), realSession.errorMessage)
    }

    // The layout at rest with every panel placed.
    function settleLayout(explorer) {
        ExplorerLayout.settle(testCase, explorer)
    }

    // The main window over the session, framed by the manager, windowed at
    // the row's size or maximised as the program opens it.
    function openMain(row) {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const properties = { session: realSession }
        if (!row.maximized) {
            properties.visibility = Window.Windowed
            properties.width = row.width
            properties.height = row.height
        }
        main = component.createObject(null, properties)
        verify(main)
        if (!row.maximized) {
            wait(50)
            main.width = row.width
            main.height = row.height
        }
        tryVerify(() => main.visible && testTools.frameMargins(main).top > 0, 20000, "framed by the window manager")
        if (row.maximized)
            tryCompare(main, "visibility", Window.Maximized)
        else
            tryVerify(() => main.width === row.width && main.height === row.height, 5000,
                      "windowed at " + main.width + " × " + main.height)
        main.requestActivate()
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        verify(main.graphicsApi !== GraphicsInfo.Software, "the look check needs OpenGL")
        settleLayout(main.explorer)
        return main.explorer
    }

    function routeRow(explorer, name) {
        const list = find(explorer, "routeList")
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            list.forceLayout()
            const item = list.itemAtIndex(i)
            if (item && item.nodeName === name)
                return item
        }
        fail(name + " in the route")
        return null
    }

    // The screen in both themes, as `name`-<size>-<mode>.png, after
    // `prepare` and before `check` of each.
    function shots(name, size, prepare, check) {
        for (const mode of ["light", "dark"]) {
            Theme.setThemeMode(mode)
            wait(200)
            testTools.waitForFrame(main.contentItem, 5000)
            if (prepare)
                prepare()
            verify(testTools.grabScreen(main, name + "-" + size + "-" + mode + ".png"))
            check()
        }
        Theme.setThemeMode("light")
    }

    // Rows of the messages list that show whole, and whether its toolbar
    // does.
    function messagesFaults(explorer) {
        const pane = find(explorer, "messagesPane")
        const list = find(pane, "logList")
        list.forceLayout()
        const whole = Array.from(list.contentItem.children).filter(item => {
            if (item.objectName !== "logEntry" || !item.visible)
                return false
            const top = item.mapToItem(list, 0, 0).y
            return top >= -0.5 && top + item.height <= list.height + 0.5
        })
        const faults = []
        if (whole.length < 5)
            faults.push(whole.length + " whole rows in a list " + Math.round(list.height) + " high")
        for (const name of ["logFilters", "logActions"]) {
            const item = find(pane, name)
            const top = item.mapToItem(pane, 0, 0).y
            if (top < -0.5 || item.mapToItem(list, 0, item.height).y > 0.5)
                faults.push(name + " not whole")
        }
        return faults
    }

    function messagesShown(explorer) {
        const layout = explorer.workspaceDockLayoutObject
        return layout.collectPanels(layout.layoutTree).indexOf("messages") >= 0 && layout.registeredSlot("messages")
                && layout.registeredSlot("messages").visible
    }

    // A panel opened by its button in the toggle bar, as a user does.
    function openByToggle(explorer, name) {
        mouseClick(find(main.contentItem, "panelToggle_" + name))
        tryVerify(() => explorer.panelToggleStates[name] === true || explorer.dockingController.fitted(name) !== null,
                  10000, name + " opens")
        settleLayout(explorer)
    }

    // "Сообщения" legible where the layout shows it; where the fit moved it
    // to a strip (only at 1100 × 720), not stored so, and its tab brings it
    // back legible.
    function expectMessagesLegible(explorer, row, label) {
        const c = explorer.dockingController
        if (!messagesShown(explorer)) {
            verify(!row.maximized, label + ": at 1920 × 1080 the messages are shown")
            verify(c.fitted("messages") !== null, label + ": neither shown nor fitted")
            c.saveState(true)
            const doc = JSON.parse(testTools.setting("PanelLayout/stateJson"))
            verify(doc.edges.messages === undefined, label + ": the fit's strip stored")
            verify(doc.hidden.messages !== true, label + ": stored as hidden")
            mouseClick(find(main.contentItem, "edgeStripTab_messages"))
            tryVerify(() => explorer.panelToggleStates.messages === true, 10000, label + ": back from the strip")
            settleLayout(explorer)
            verify(messagesShown(explorer), label + ": shown from its strip")
        }
        const faults = messagesFaults(explorer)
        compare(faults, [], label + ": " + faults.join("; "))
    }

    function test_look_route_and_messages_data() {
        return [
            { tag: "1100 x 720", size: "1100x720", width: 1100, height: 720, maximized: false },
            { tag: "1920 x 1080", size: "1920x1080", maximized: true }
        ]
    }

    function test_look_route_and_messages(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        const port = deadPort()
        makeProject("127.0.0.1:" + port + "::0")
        const explorer = openMain(row)
        const recorder = realSession.recorder

        // The point chosen by a click: its device is connected for the live
        // panes, and the connection fails (the recorder's one warning).
        ignoreWarning(/^Устройство «Стойка» — Zevaziru .* в соединении отказано/)
        const point = routeRow(explorer, "Опора 1")
        mouseClick(point, point.width / 2, point.topPadding + 4)
        tryVerify(() => explorer.pointSelected, 10000, "the point is chosen")
        const label = find(point, "connectionReasonLabel")
        tryVerify(() => label.visible && label.text === reason, 15000, "the reason in the row: " + label.text)
        compare(find(point, "detailLabel").text, "подключение…")
        const list = find(explorer, "routeList")
        const top = label.mapToItem(list, 0, 0).y
        verify(top >= 0 && top + label.height <= list.height && label.mapToItem(point, 0, label.height).y <= point.height,
               "the reason whole in the row")
        // Its tip: the reason, then the recorder's whole detail, over the row.
        const tip = find(point, "connectionReasonToolTip")
        // Hovered again where its show time has run out.
        const hover = () => {
            if (tip.opened)
                return
            mouseMove(main.contentItem, 4, main.contentItem.height - 4)
            tryVerify(() => !tip.visible, 5000)
            mouseMove(label, 4, label.height / 2)
            tryVerify(() => tip.opened, 5000, "the reason's tip opens")
            wait(300)
        }
        hover()
        compare(tip.text, reason + "\n" + recorder.connectionDetail)
        verify(recorder.connectionDetail.indexOf("Проверьте, что Zevaziru запущен") >= 0, recorder.connectionDetail)
        const box = tip.background.mapToItem(null, 0, 0)
        const middle = label.mapToItem(null, label.width / 2, 0).x
        verify(box.x <= middle && middle <= box.x + tip.background.width, "the tip over the row")
        // The tip drawn over the chosen row, whose colour lies under it.
        shots("route-reason", row.size, hover, () => {
            expectOnScreen(tip.background, tip.background.width / 2, tip.background.height - 3, Theme.panelColor,
                           "the tip")
        })
        mouseMove(main.contentItem, 4, main.contentItem.height - 4)
        tryVerify(() => !tip.visible, 5000)

        // The device's warnings in the log (Qt Quick Test keeps Qt's own
        // messages, so they are written as the logger writes them), then
        // "Сообщения" opened by its toggle.
        for (let i = 1; i <= 6; ++i)
            journal.writeEvent("warning", "qt.vovezero.recorder", "Устройство «Стойка»: подключение не удалось, попытка " + i)
        tryVerify(() => journal.count >= 6, 5000)
        openByToggle(explorer, "messages")
        expectMessagesLegible(explorer, row, "messages")
        const entryOnScreen = () => {
            const pane = find(explorer, "messagesPane")
            const entry = Array.from(find(pane, "logList").contentItem.children)
                    .filter(item => item.objectName === "logEntry" && item.visible).sort((a, b) => a.y - b.y)[4]
            expectOnScreen(entry, entry.width - 10, 3, Theme.panelAlternativeColor, "the fifth row")
        }
        shots("messages", row.size, null, entryOnScreen)

        // One more panel opened: the messages stay legible, or give way to a
        // strip whose tab brings them back.
        openByToggle(explorer, "oscilloscope")
        expectMessagesLegible(explorer, row, "messages with the oscilloscope")
        shots("messages-oscilloscope", row.size, null, entryOnScreen)

        // The strips the fit made are not the user's: none is stored.
        const c = explorer.dockingController
        c.saveState(true)
        const doc = JSON.parse(testTools.setting("PanelLayout/stateJson"))
        compare(JSON.stringify(doc.edges), "{}", "edge strips stored")
        for (const entry of c.fittedPanels)
            verify(doc.hidden[entry.panel] !== true, entry.panel + " stored as hidden")
    }
}
