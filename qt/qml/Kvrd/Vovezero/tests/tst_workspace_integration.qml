import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// WorkspaceController over a real DockLayout in a real window, with the real
// messages panel (over a real ShellController and the program's log model) as
// the "messages" panel item, parented to panelHost("messages"): opening,
// hiding, collapsing to an edge strip and returning keep the same item with
// its search text, and the stored document lists the panel hidden or at its
// edge.
TestCase {
    id: testCase
    name: "WorkspaceIntegration"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    readonly property var log: applicationLog // qmllint disable unqualified
    readonly property var session: projectSession // qmllint disable unqualified

    Component {
        id: hostComponent
        FakeWorkspaceView {
            id: host
            property alias controller: workspace
            property alias messages: messagesPanel
            property alias strip: bottomStrip
            dockingController: workspace

            WorkspaceController {
                id: workspace
                view: host
            }

            ShellController {
                id: shellController
                session: testCase.session
                journal: testCase.log
            }

            MessagesPanel {
                id: messagesPanel
                parent: workspace.panelHost("messages")
                anchors.fill: parent
                controller: shellController
            }

            WorkspaceEdgeStrip {
                id: bottomStrip
                workspace: workspace
                edge: Qt.BottomEdge
                z: 2
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: implicitHeight
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        log.levelFilter = "all"
        log.searchText = ""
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

    function settle(host) {
        tryVerify(() => !host.controller.transitioning && !host.workspaceDockLayoutObject.rebuilding
                  && Object.keys(host.controller.pendingPanelVisibility).length === 0, 10000)
        wait(0)
    }

    // The document once written to the store.
    function stored(host) {
        host.controller.saveTimer.stop()
        host.controller.saveState(false)
        const text = host.controller.layoutSettings.stateJson
        tryVerify(() => testTools.setting("PanelLayout/stateJson") === text, 5000)
        return JSON.parse(testTools.setting("PanelLayout/stateJson"))
    }

    function test_messages_panel_keeps_its_item() {
        const host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        const controller = host.controller
        const layout = host.workspaceDockLayoutObject
        tryVerify(() => controller.ready)
        settle(host)
        const panel = host.messages
        // Hidden by default: parked outside the shown tree.
        verify(!layout.panelIsDocked("messages"))
        compare(stored(host).hidden.messages, true)

        controller.openWorkspacePanel("messages")
        settle(host)
        verify(layout.panelIsDocked("messages"))
        compare(panel.parent, layout.slotItems.messages)
        const search = child(panel, "search")
        search.forceActiveFocus()
        for (const c of "Bear")
            keyClick(c)
        tryCompare(log, "searchText", "Bear", 5000)

        controller.hideWorkspacePanel("messages")
        settle(host)
        verify(!layout.panelIsDocked("messages"))
        compare(host.messages, panel)
        compare(stored(host).hidden.messages, true)

        controller.openWorkspacePanel("messages")
        settle(host)
        controller.collapsePanels(["messages"], 8)
        settle(host)
        verify(!layout.panelIsDocked("messages"))
        let doc = stored(host)
        compare(doc.hidden.messages, true)
        compare(doc.edges.messages, 8)
        verify(host.strip.visible)

        // Back through the strip's tab.
        const tab = child(host.strip, "edgeStripTab_messages")
        tryVerify(() => tab.enabled)
        mouseClick(tab)
        settle(host)
        verify(layout.panelIsDocked("messages"))
        compare(panel.parent, layout.slotItems.messages)
        compare(child(panel, "search").text, "Bear")
        compare(log.searchText, "Bear")
        doc = stored(host)
        compare(doc.hidden.messages, false)
        verify(!("messages" in doc.edges))
        verify(!host.strip.visible)
    }
}
