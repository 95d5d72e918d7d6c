import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The mnemonic navigation bar and node list over the real controller and
// route model: the up button, the path kept scrolled to its end, the compact
// navigate button, the menu's headings and point entries, the list's
// messages, the highlight, state dots that follow data changes, right taps
// and names shown as text; and their look in light and dark.
TestCase {
    id: testCase

    name: "MnemonicNavigationBar"
    when: windowShown
    visible: true
    width: 600
    height: 420

    Component {
        id: nodeComponent

        QtObject {
            property string name: ""
            property bool point: false
        }
    }

    Component {
        id: modelComponent

        RouteTreeModel {}
    }

    Component {
        id: controllerComponent

        MnemonicNavigationController {}
    }

    Component {
        id: barComponent

        MnemonicNavigationBar {
            width: testCase.width
        }
    }

    Component {
        id: listComponent

        MnemonicNodeList {
            width: 360
            height: 320
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 420
            height: 400
            visible: true
            color: Theme.backgroundColor
            title: "Mnemonic navigation"

            Item {
                id: lookContent

                anchors.fill: parent
            }
        }
    }

    QtObject {
        id: adapter

        function nodeProperty(node, name) {
            return node ? node[name] : undefined
        }

        function nodeIsPoint(node) {
            return !!node && node.point === true
        }
    }

    property var nodes: ({})
    property var model: null
    property var navigation: null

    function init() {
        failOnWarning(/.?/)
        nodes = {
            r: makeNode("Цех"), g: makeNode("Линия"), o: makeNode("<b>x</b>"), p: makeNode("Подшипник", true),
            q: makeNode("Вал", true), s: makeNode("Склад")
        }
        model = createTemporaryObject(modelComponent, testCase)
        model.replace(rows(), true, true, "tree")
        navigation = createTemporaryObject(controllerComponent, testCase, { routeModel: model, kvrdAdapter: adapter })
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.densityMode = "normal"
    }

    function makeNode(name, point) {
        return createTemporaryObject(nodeComponent, testCase, { name: name, point: !!point })
    }

    function row(key, parentKey, node) {
        return { key: key, parentKey: parentKey, nodeId: key, name: node.name, sourceNode: node, depth: 0,
                 expanded: true, hasChildren: true }
    }

    function rows() {
        const n = nodes
        return [row("r", "", n.r), row("r/g", "r", n.g), row("r/g/o", "r/g", n.o), row("r/g/o/p", "r/g/o", n.p),
                row("r/g/o/q", "r/g/o", n.q), row("s", "", n.s)]
    }

    function makeBar(parentItem) {
        const bar = createTemporaryObject(barComponent, parentItem || testCase, { navigation: navigation })
        verify(bar)
        return bar
    }

    function makeList(parentItem) {
        const list = createTemporaryObject(listComponent, parentItem || testCase, { navigation: navigation })
        verify(list)
        return list
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function crumbs(bar) {
        const found = []
        for (let i = 0; findChild(bar, "crumb" + i); ++i)
            found.push(findChild(bar, "crumb" + i))
        return found
    }

    // ---- the bar

    function test_up_button() {
        const bar = makeBar()
        const up = part(bar, "mnemonicUpButton")
        verify(!up.enabled)
        navigation.visitKey("r")
        verify(!up.enabled)
        navigation.visitKey("r/g/o")
        verify(up.enabled)
        compare(up.toolTipText, "На уровень выше")
        compare(up.Accessible.name, "На уровень выше")
        compare(up.width, bar.applicationStyle.toolButtonSize)
        mouseClick(up)
        compare(navigation.currentKey, "r/g")
    }

    function test_path() {
        const bar = makeBar()
        compare(crumbs(bar).length, 0)
        navigation.visitKey("r/g/o")
        tryCompare(crumbs(bar), "length", 3)
        const list = crumbs(bar)
        verify(!part(list[0], "crumbSeparator").visible)
        verify(part(list[1], "crumbSeparator").visible)
        compare(part(list[2], "crumbButton").text, "<b>x</b>")
        compare(part(list[2], "crumbButton").contentItem.textFormat, Text.PlainText)
        compare(part(list[2], "crumbButton").font.weight, Font.Bold)
        compare(part(list[0], "crumbButton").font.weight, Font.Normal)
        const first = part(list[0], "crumbButton")
        const strip = part(bar, "mnemonicBreadcrumbs")
        // The row lays its crumbs out on the next polish.
        tryVerify(() => strip.contentWidth > 0)
        mouseClick(first)
        compare(navigation.currentKey, "r")
    }

    function test_long_path_keeps_its_end_in_view() {
        const chain = [row("k0", "", makeNode("Очень длинное имя узла маршрута номер 0"))]
        for (let i = 1; i < 8; ++i)
            chain.push(row("k" + i, "k" + (i - 1), makeNode("Очень длинное имя узла маршрута номер " + i)))
        model.replace(chain, true, true, "tree")
        const bar = makeBar()
        navigation.visitKey("k7")
        const strip = part(bar, "mnemonicBreadcrumbs")
        tryVerify(() => strip.contentWidth > strip.width)
        tryCompare(strip, "contentX", strip.contentWidth - strip.width)
        crumbs(bar).forEach(crumb => verify(part(crumb, "crumbButton").width <= Theme.scaled(220)))
        const last = part(crumbs(bar)[7], "crumbButton")
        const end = last.mapToItem(strip, last.width, 0)
        verify(end.x <= strip.width + 0.5, "the current level is in view: " + end.x)
    }

    function test_compact_navigate_button_data() {
        return [{ tag: "wide", width: 500, compact: false }, { tag: "narrow", width: 300, compact: true }]
    }

    function test_compact_navigate_button(data) {
        const bar = makeBar()
        bar.width = data.width
        compare(bar.compact, data.compact)
        const button = part(bar, "mnemonicNavigateButton")
        compare(button.text, data.compact ? "" : "Перейти")
        compare(part(bar, "navigateText").visible, !data.compact)
        compare(button.width, data.compact ? bar.applicationStyle.toolButtonSize : Theme.scaled(100))
        compare(button.toolTipText, "Дочерние узлы и соседние объекты")
        compare(button.Accessible.name, "Перейти к узлу маршрута")
    }

    // The chevron and the text lie inside the navigate button at every width
    // and density, a long path beside them included.
    function test_chevron_inside_the_button_data() {
        return [
            { tag: "narrow normal", width: 300, density: "normal", longPath: false },
            { tag: "threshold normal", width: 340, density: "normal", longPath: false },
            { tag: "wide normal", width: 1600, density: "normal", longPath: false },
            { tag: "wide normal long path", width: 1600, density: "normal", longPath: true },
            { tag: "wide compact", width: 1600, density: "compact", longPath: false },
            { tag: "narrow touch", width: 300, density: "touch", longPath: false },
            { tag: "middle touch", width: 500, density: "touch", longPath: false },
            { tag: "wide touch long path", width: 1600, density: "touch", longPath: true },
            // As a maximised pane: widened while hidden, then shown in another window.
            { tag: "widened while hidden, moved", width: 1600, density: "normal", longPath: false, moved: true },
            { tag: "narrowed while hidden, moved", width: 300, density: "touch", longPath: false, moved: true,
              from: 1600 }
        ]
    }

    function test_chevron_inside_the_button(data) {
        Theme.densityMode = data.density
        if (data.longPath) {
            const chain = [row("k0", "", makeNode("Очень длинное имя узла маршрута номер 0"))]
            for (let i = 1; i < 8; ++i)
                chain.push(row("k" + i, "k" + (i - 1), makeNode("Очень длинное имя узла маршрута номер " + i)))
            model.replace(chain, true, true, "tree")
        }
        const bar = makeBar()
        navigation.visitKey(data.longPath ? "k7" : "r/g/o")
        const button = part(bar, "mnemonicNavigateButton")
        const chevron = part(bar, "navigateChevron")
        if (data.moved) {
            bar.width = data.from || 300
            waitForItemPolished(bar)
            bar.visible = false
            bar.width = data.width
            const window = createTemporaryObject(lookComponent, testCase)
            bar.parent = window.content
            bar.visible = true
        } else {
            bar.width = data.width
        }
        tryVerify(() => chevron.width > 0 && button.width > 0)
        waitForItemPolished(bar)
        tryCompare(button, "width", button.fittedWidth)
        const left = chevron.mapToItem(button, 0, 0)
        const right = chevron.mapToItem(button, chevron.width, chevron.height)
        verify(left.x >= 0 && right.x <= button.width, "chevron " + left.x + ".." + right.x + " in " + button.width)
        verify(left.y >= 0 && right.y <= button.height, "chevron " + left.y + ".." + right.y + " in " + button.height)
        const end = button.mapToItem(bar, button.width, 0)
        verify(end.x <= bar.width + 0.5, "the button ends inside the bar: " + end.x)
        const text = part(bar, "navigateText")
        if (text.visible) {
            const start = text.mapToItem(button, 0, 0)
            verify(start.x >= 0 && start.x + text.width <= left.x, "the text lies left of the chevron")
        }
    }

    // Choosing an entry closes the menu, also one that opens another level
    // and so replaces the entries while it is being chosen.
    function test_choice_closes_the_menu_data() {
        return [
            { tag: "a child group", level: "r", entry: "Линия", key: "r/g" },
            { tag: "a point", level: "r/g/o", entry: "Подшипник · точка", key: "r/g/o" }
        ]
    }

    function test_choice_closes_the_menu(data) {
        const bar = makeBar()
        navigation.visitKey(data.level)
        const menu = bar.navigationMenu
        mouseClick(part(bar, "mnemonicNavigateButton"))
        tryCompare(menu, "opened", true)
        let chosen = null
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).text === data.entry)
                chosen = menu.itemAt(i)
        }
        verify(chosen, data.entry)
        mouseClick(chosen)
        compare(navigation.currentKey, data.key)
        tryCompare(menu, "visible", false)
        compare(part(bar, "navigateChevron").rotation, 0)
    }

    function test_menu() {
        const bar = makeBar()
        navigation.visitKey("r/g/o")
        const menu = bar.navigationMenu
        const chevron = part(bar, "navigateChevron")
        compare(chevron.rotation, 0)
        mouseClick(part(bar, "mnemonicNavigateButton"))
        tryCompare(menu, "opened", true)
        compare(chevron.rotation, 180)
        const texts = []
        for (let i = 0; i < menu.count; ++i)
            texts.push([menu.itemAt(i).text, menu.itemAt(i).enabled])
        compare(texts, [["Дочерние узлы", false], ["Подшипник · точка", true], ["Вал · точка", true]])
        const points = createTemporaryObject(spyComponent, testCase, { target: navigation,
                                                                       signalName: "pointRequested" })
        mouseClick(menu.itemAt(0))
        compare(points.count, 0)
        mouseClick(menu.itemAt(1))
        compare(points.count, 1)
        compare(points.signalArguments[0][0], nodes.p)
        compare(navigation.currentKey, "r/g/o")
        menu.close()
        tryCompare(menu, "visible", false)
    }

    // The navigate button toggles the menu: a second click closes it.
    function test_button_closes_the_open_menu() {
        const bar = makeBar()
        navigation.visitKey("r/g/o")
        const menu = bar.navigationMenu
        const button = part(bar, "mnemonicNavigateButton")
        mouseClick(button)
        tryCompare(menu, "opened", true)
        mouseClick(button)
        tryCompare(menu, "visible", false)
        compare(part(bar, "navigateChevron").rotation, 0)
        mouseClick(button)
        tryCompare(menu, "opened", true)
        menu.close()
        tryCompare(menu, "visible", false)
    }

    Component {
        id: asyncLoaderComponent

        Loader {
            asynchronous: true
            active: false
            width: testCase.width

            sourceComponent: MnemonicNavigationBar {
                width: testCase.width
                navigation: testCase.navigation
            }
        }
    }

    // The entries keep their order also when the bar is made by an
    // asynchronous load, as the program's workspace is: its entries are then
    // made one by one and announced last first. Many roots, one of them with
    // two points, with and without a level.
    function test_menu_order_after_an_asynchronous_load_data() {
        return [
            { tag: "roots", level: "" },
            { tag: "a level", level: "k2" }
        ]
    }

    function test_menu_order_after_an_asynchronous_load(data) {
        const all = []
        for (let i = 0; i < 10; ++i)
            all.push(row("k" + i, "", makeNode("Корень " + i)))
        all.splice(3, 0, row("k2/a", "k2", makeNode("А", true)), row("k2/b", "k2", makeNode("Б", true)))
        model.replace(all, true, true, "tree")
        if (data.level !== "")
            verify(navigation.visitKey(data.level))
        const expected = data.level === "" ? ["Корни маршрута"] : ["Дочерние узлы", "А · точка", "Б · точка",
                                                                  "На этом уровне"]
        for (let i = 0; i < 10; ++i) {
            if ("k" + i !== data.level)
                expected.push("Корень " + i)
        }
        compare(navigation.menuRows.length, expected.length)
        const loader = createTemporaryObject(asyncLoaderComponent, testCase)
        loader.active = true
        tryCompare(loader, "status", Loader.Ready, 5000)
        const menu = loader.item.navigationMenu
        tryCompare(menu, "count", expected.length, 5000)
        const texts = []
        for (let i = 0; i < menu.count; ++i)
            texts.push(menu.itemAt(i).text)
        compare(texts, expected)
    }

    // ---- the list

    function test_list_messages_data() {
        return [
            { tag: "no level, roots", level: "", complete: true, message: "Выберите узел маршрута", count: 2,
              empty: "" },
            { tag: "no level, no rows", level: "", complete: true, clear: true, message: null, count: 0,
              empty: "Нет доступных узлов маршрута" },
            { tag: "a level with children", level: "r/g/o", complete: true,
              message: "Для этого узла мнемосхема не задана", count: 2, empty: "" },
            { tag: "a level without children", level: "s", complete: true,
              message: "Для этого узла мнемосхема не задана", count: 0, empty: "Дочерних узлов нет" },
            { tag: "children unknown", level: "s", complete: false,
              message: "Для этого узла мнемосхема не задана", count: 0, empty: "Дочерние узлы недоступны" }
        ]
    }

    function test_list_messages(data) {
        model.replace(data.clear ? [] : rows(), data.complete, true, "tree")
        if (data.level !== "")
            verify(navigation.visitKey(data.level))
        const list = makeList()
        const message = part(list, "schemeMessage")
        compare(message.visible, data.message !== null)
        if (data.message !== null)
            compare(message.text, data.message)
        compare(part(list, "listHint").visible, data.count > 0)
        const view = part(list, "mnemonicChildNodes")
        compare(view.count, data.count)
        compare(part(list, "emptyMessage").visible, data.count === 0)
        if (data.count === 0)
            compare(part(list, "emptyMessage").text, data.empty)
    }

    function test_entries() {
        navigation.visitKey("r/g")
        const list = makeList()
        const view = part(list, "mnemonicChildNodes")
        compare(view.count, 1)
        const entry = view.itemAtIndex(0)
        compare(part(entry, "entryName").text, "<b>x</b>")
        compare(part(entry, "entryName").textFormat, Text.PlainText)
        compare(part(entry, "entryMark").text, "›")
        verify(!entry.highlighted)
        navigation.selectedNode = nodes.o
        verify(entry.highlighted)
        compare(part(entry, "entryBackground").color, Theme.selectedColor)
        const navigations = createTemporaryObject(spyComponent, testCase, { target: navigation,
                                                                            signalName: "navigationRequested" })
        mouseClick(entry)
        compare(navigation.currentKey, "r/g/o")
        compare(navigations.count, 1)
        const point = view.itemAtIndex(0)
        compare(part(point, "entryMark").text, "Точка")
    }

    function test_state_dots_follow_data_changes() {
        navigation.visitKey("r/g/o")
        const list = makeList()
        const view = part(list, "mnemonicChildNodes")
        const dot = part(view.itemAtIndex(0), "stateDot")
        compare(dot.color, Theme.neutralStatusColor)
        const resets = createTemporaryObject(spyComponent, testCase, { target: model, signalName: "modelReset" })
        verify(model.updateNodeState("r/g/o/p", "Авария", String(Theme.dataAlarmColor), 3, true, false, true))
        tryCompare(dot, "color", Theme.dataAlarmColor)
        compare(resets.count, 0)
        tryVerify(() => view.itemAtIndex(1) !== null)
        compare(part(view.itemAtIndex(1), "stateDot").color, Theme.neutralStatusColor)
    }

    function test_right_taps() {
        navigation.visitKey("r")
        const list = makeList()
        const requests = createTemporaryObject(spyComponent, testCase, { target: list,
                                                                         signalName: "pointMenuRequested" })
        const view = part(list, "mnemonicChildNodes")
        mouseClick(view.itemAtIndex(0), 20, 10, Qt.RightButton)
        compare(requests.count, 0)
        navigation.visitKey("r/g/o")
        const entry = view.itemAtIndex(1)
        mouseClick(entry, 30, 12, Qt.RightButton)
        compare(requests.count, 1)
        compare(requests.signalArguments[0][0], nodes.q)
        compare(requests.signalArguments[0][1], entry)
        compare(requests.signalArguments[0][2], 30)
        compare(requests.signalArguments[0][3], 12)
        compare(navigation.currentKey, "r/g/o")
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_bar_and_list_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_bar_and_list(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        const bar = makeBar(window.content)
        bar.width = 420
        const list = makeList(window.content)
        list.y = bar.implicitHeight + 8
        list.width = 420
        navigation.visitKey("r/g/o")
        navigation.selectedNode = nodes.q
        model.updateNodeState("r/g/o/p", "Авария", String(Theme.dataAlarmColor), 3, true, false, true)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "mnemonic-navigation-" + data.mode + ".png"))
        const view = part(list, "mnemonicChildNodes")
        const dot = part(view.itemAtIndex(0), "stateDot")
        verify(distance(pixelAt(window, dot, dot.width / 2, dot.height / 2), Theme.dataAlarmColor) <= 10)
        const selected = view.itemAtIndex(1)
        verify(distance(pixelAt(window, selected, selected.width - 40, 4), Theme.selectedColor) <= 8)
        // The up arrow's stem is drawn in the accent colour.
        const arrow = part(bar, "upArrow")
        let accent = 0
        for (let y = arrow.height * 0.3; y <= arrow.height * 0.75; y += 2) {
            if (distance(pixelAt(window, arrow, arrow.width / 2, y), Theme.accentColor) <= 40)
                ++accent
        }
        verify(accent >= 3, "arrow samples " + accent)
        bar.width = 300
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "mnemonic-navigation-compact-" + data.mode + ".png"))
    }
}
