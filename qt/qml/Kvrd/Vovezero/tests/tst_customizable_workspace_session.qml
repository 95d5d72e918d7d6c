import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The test host in a secondary window over the program's own session: a
// floating panel whose stored window lay on a screen that is gone opens
// inside the usable area that the session answers for the host's screen.
TestCase {
    id: testCase
    name: "CustomizableWorkspaceSession"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        ResponsiveWindow {
            property alias workspace: hosted
            width: 900
            height: 500
            title: "Host"
            WorkspaceTestHost {
                id: hosted
                anchors.fill: parent
                settingsKey: "Session"
            }
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
    }

    function test_window_of_a_gone_screen_comes_back() {
        const gone = { name: "Gone", x: 5000, y: 0, width: 1600, height: 900 }
        testTools.setSetting("CustomWorkspace/Session/stateJson", JSON.stringify({
            version: 2,
            tree: { type: "split", orientation: 1, ratio: 0.5, first: { type: "panel", panel: "panel0" },
                    second: { type: "split", orientation: 1, ratio: 0.5, first: { type: "panel", panel: "panel1" },
                              second: { type: "panel", panel: "panel2" } } },
            floating: { panel1: true },
            geometries: { panel1: { x: 6200, y: 500, width: 700, height: 500, screen: gone } }
        }))
        const host = createTemporaryObject(windowComponent, testCase)
        verify(host)
        host.show()
        tryCompare(host, "visible", true)
        const ws = host.workspace
        tryCompare(ws, "ready", true)
        const win = ws.frameFor("panel1").floatingWindow
        tryCompare(win, "visible", true)
        compare(win.transientParent, host)
        const area = projectSession.availableWindowGeometry(host, false, "")
        verify(area.width > 0 && area.height > 0, JSON.stringify(area))
        // Restored on the next turn: inside the host screen's usable area.
        tryVerify(() => win.x >= area.x && win.y >= area.y && win.x + win.width <= area.x + area.width
                  && win.y + win.height <= area.y + area.height && win.x !== 6200 - 80)
        tryVerify(() => win.x > area.x + area.width / 2, 5000, "kept its place on the right: " + win.x)
        compare(win.screen.name, host.screen.name)
        compare(ws.frameFor("panel1").parent, ws.frameFor("panel1").windowHost)
        compare(ws.items[1].parent, ws.frameFor("panel1").bodyItem.contentItem)
    }
}
