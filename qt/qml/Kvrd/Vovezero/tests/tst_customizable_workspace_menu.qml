import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The panel menu of a CustomizableWorkspace: a right press on a frame's
// header opens it at the press point and starts no drag; its entries in
// order, their availability, and each command through a real click.
TestCase {
    id: testCase
    name: "CustomizableWorkspaceMenu"
    when: windowShown
    visible: true
    width: 1100
    height: 640

    Component {
        id: hostComponent
        WorkspaceTestHost {
            x: 50
            y: 40
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function makeHost(props) {
        const ws = createTemporaryObject(hostComponent, testCase, props || {})
        verify(ws)
        settle(ws)
        return ws
    }

    function frame(ws, key) {
        const f = ws.frameFor(key)
        verify(f, key + " has a frame")
        return f
    }

    function openMenu(ws, key) {
        const f = frame(ws, key)
        mousePress(f.dragArea, 30, 8, Qt.RightButton)
        const menu = ws.contextMenu
        tryCompare(menu, "opened", true)
        mouseRelease(f.dragArea, 30, 8, Qt.RightButton)
        return menu
    }

    function menuTexts(menu) {
        const out = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            out.push(item.text === undefined ? "-" : item.text)
        }
        return out
    }

    function test_right_press_opens_menu() {
        const ws = makeHost()
        const f = frame(ws, "panel1")
        mousePress(f.dragArea, 30, 8, Qt.RightButton)
        const menu = ws.contextMenu
        tryCompare(menu, "opened", true)
        compare(ws.contextPanel, "panel1")
        compare(menu.parent, f.dragArea)
        compare([menu.x, menu.y], [30, 8])
        mouseMove(f.dragArea, 90, 60, -1, Qt.RightButton)
        compare(ws.draggingPanel, "")
        mouseRelease(f.dragArea, 90, 60, Qt.RightButton)
        compare(ws.draggingPanel, "")
        compare(menuTexts(menu), [
            "Свернуть к левому краю", "Свернуть к правому краю", "Свернуть к верхнему краю",
            "Свернуть к нижнему краю", "Открыть отдельным окном", "-", "Вернуть все панели в окно",
            "Восстановить стандартную раскладку    Ctrl+0"
        ])
        for (let i = 0; i < menu.count; ++i)
            verify(menu.itemAt(i).enabled)
        menu.close()
        tryCompare(menu, "visible", false)
        // Without a panel key only the last two commands are offered.
        ws.contextPanel = "elsewhere"
        compare([0, 1, 2, 3, 4, 6, 7].map(i => menu.itemAt(i).enabled), [false, false, false, false, false, true, true])
    }

    function test_menu_command_data() {
        return [
            { tag: "left", index: 0, hidden: { panel1: true }, edges: { panel1: 2 } },
            { tag: "right", index: 1, hidden: { panel1: true }, edges: { panel1: 4 } },
            { tag: "top", index: 2, hidden: { panel1: true }, edges: { panel1: 1 } },
            { tag: "bottom", index: 3, hidden: { panel1: true }, edges: { panel1: 8 } },
            { tag: "own window", index: 4, floating: { panel1: true }, hidden: { panel1: false } },
            { tag: "back to the workspace", index: 4, detach: true, text: "Вернуть в рабочую область",
              floating: { panel1: false }, hidden: { panel1: false } },
            { tag: "return all", index: 6, collapse: true, hidden: {}, floating: {}, edges: {} },
            { tag: "reset", index: 7, collapse: true, hidden: {}, floating: {}, edges: {}, reset: true }
        ]
    }

    function test_menu_command(row) {
        const ws = makeHost()
        const f = frame(ws, "panel1")
        if (row.detach) {
            ws.detachPanel("panel1", NaN, NaN)
            settle(ws)
            tryCompare(f.floatingWindow, "visible", true)
            testTools.waitForFrame(f.floatingWindow.contentItem)
        }
        if (row.collapse) {
            ws.collapsePanels(["panel2"], 2)
            ws.layoutObject.rememberRatio(ws.layoutObject.layoutTree, 0.4)
            settle(ws)
        }
        const menu = openMenu(ws, "panel1")
        const item = menu.itemAt(row.index)
        if (row.text)
            compare(item.text, row.text)
        mouseClick(item)
        tryCompare(menu, "visible", false)
        settle(ws)
        if (row.hidden)
            compare(ws.hiddenPanels, row.hidden)
        if (row.edges)
            compare(ws.collapsedEdges, row.edges)
        if (row.floating)
            compare(ws.floatingPanels, row.floating)
        if (row.collapse)
            compare(Object.keys(ws.splitRatios).length > 0, !row.reset)
        const win = f.floatingWindow
        if (row.index === 4 && !row.detach) {
            // No position set: the window's geometry places it in the middle of
            // the screen's usable area.
            tryCompare(win, "visible", true)
            const area = projectSession.availableWindowGeometry(win, false, "")
            tryVerify(() => Math.abs(win.x + win.width / 2 - (area.x + area.width / 2)) <= 1
                      && Math.abs(win.y + win.height / 2 - (area.y + area.height / 2)) <= 1, 5000,
                      "centred: " + win.x + ", " + win.y + " in " + JSON.stringify(area))
        }
        if (row.detach)
            verify(!win.visible)
    }
}
