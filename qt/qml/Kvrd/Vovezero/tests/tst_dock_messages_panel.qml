import QtQuick
import QtTest
import Kvrd.Vovezero

// The real messages panel docked as one of three host-owned panel items, over
// a real ShellController and the program's own started log model: its search
// text, level filter and scroll position survive twenty rebuilds, a move into
// a tab group and maximising, and it stays the same object; in a tab group it
// leaves its title bar to the group.
TestCase {
    id: testCase
    name: "DockMessagesPanel"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    readonly property var log: applicationLog // qmllint disable unqualified
    readonly property var session: projectSession // qmllint disable unqualified

    Component {
        id: hostComponent
        Item {
            id: host
            property alias layout: dock
            property alias messages: messagesPanel
            property alias shell: shellController
            width: 1000
            height: 600

            DockLayout {
                id: dock
                anchors.fill: parent
            }

            ShellController {
                id: shellController
                session: testCase.session
                journal: testCase.log
            }

            MessagesPanel {
                id: messagesPanel
                parent: dock.slotForPanel("messages")
                anchors.fill: parent
                controller: shellController
                titleBarVisible: !(parent && parent.sharedPanelFrame === true)
            }

            Rectangle {
                objectName: "routePanel"
                parent: dock.slotForPanel("route")
                anchors.fill: parent
                color: Theme.panelColor
            }

            Rectangle {
                objectName: "recordsPanel"
                parent: dock.slotForPanel("records")
                anchors.fill: parent
                color: Theme.panelColor
            }
        }
    }

    function initTestCase() {
        tryVerify(() => log.count > 0, 5000)
    }

    function init() {
        failOnWarning(/.?/)
        log.levelFilter = "all"
        log.searchText = ""
        log.clear()
    }

    function cleanup() {
        log.levelFilter = "all"
        log.searchText = ""
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function show(host, tree) {
        host.layout.layoutTree = tree
        tryCompare(host.layout, "rebuilding", false)
        wait(0)
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function cut(orientation, ratio, first, second) {
        return { type: "split", orientation: orientation, ratio: ratio, first: first, second: second }
    }

    function test_state_survives_docking() {
        const before = log.count
        for (let i = 0; i < 80; ++i)
            log.writeEvent(i % 2 ? "warning" : "info", "bearing", "Bearing " + i)
        tryCompare(log, "count", before + 80, 5000)

        const host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        const layout = host.layout
        const panel = host.messages
        const trees = [cut(1, 0.3, pane("route"), cut(2, 0.5, pane("records"), pane("messages"))),
                       cut(2, 0.6, pane("messages"), cut(1, 0.5, pane("route"), pane("records"))),
                       cut(1, 0.5, pane("records"), pane("messages"))]
        show(host, trees[0])
        compare(panel.parent, layout.slotItems.messages)
        verify(child(panel, "messagesTitleBar").visible)

        // The user's filter, search and scroll.
        const selector = child(panel, "levelSelector")
        selector.currentIndex = 1
        selector.activated(1)
        compare(log.levelFilter, "problems")
        const search = child(panel, "search")
        search.forceActiveFocus()
        for (const c of "Bear")
            keyClick(c)
        tryCompare(log, "searchText", "Bear", 5000)
        const list = child(panel, "logList")
        tryCompare(log, "count", 40, 5000)
        list.forceLayout()
        list.contentY = 400
        compare(list.contentY, 400)

        for (let i = 0; i < 20; ++i) {
            show(host, JSON.parse(JSON.stringify(trees[i % trees.length])))
            compare(panel.parent, layout.slotItems.messages, "rebuild " + i)
        }
        show(host, cut(1, 0.3, pane("route"), { type: "tabs", panels: ["records", "messages"],
                                                 activePanel: "messages" }))
        verify(panel.parent.sharedPanelFrame)
        verify(!child(panel, "messagesTitleBar").visible, "the tab group's header stands in for it")
        verify(panel.visible)
        layout.maximizedPanel = "messages"
        compare(panel.parent, layout.maximizedArea)
        verify(panel.visible && panel.width === layout.width)
        layout.maximizedPanel = ""

        compare(host.messages, panel)
        compare(findChild(host, "logList"), list, "the same list, never rebuilt")
        compare(search.text, "Bear")
        compare([log.searchText, log.levelFilter, selector.currentIndex], ["Bear", "problems", 1])
        compare(list.contentY, 400)

        // The controller's notices reach the docked panel through the log.
        log.searchText = ""
        host.shell.notify("dock:test", "Связь", "Bearing 99 not answering", "error")
        tryVerify(() => log.count > 40, 5000)
        list.positionViewAtBeginning()
        list.forceLayout()
        tryVerify(() => Array.from(list.contentItem.children).some(
                      item => item.objectName === "logEntry" && item.message.indexOf("Bearing 99") >= 0), 5000)
    }
}
