import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// CustomizableWorkspace over a host of three panels with text fields: the
// default trees from the weights, the panel count check, stored documents
// (used, written back, or dropped with one notice), remembered ratios per set
// of shown panels, the panel state operations with the panel items living on,
// availability, the frozen layout of a busy host, the save debounce and the
// synchronous saves, and stored window geometries on the second screen.
TestCase {
    id: testCase
    name: "CustomizableWorkspace"
    when: windowShown
    visible: true
    width: 1000
    height: 600

    Component {
        id: hostComponent
        WorkspaceTestHost {}
    }

    // Two panel items for three titles.
    Component {
        id: mismatchComponent
        CustomizableWorkspace {
            settingsKey: "Mismatch"
            panelTitles: ["a", "b", "c"]
            width: 600
            height: 300
            Item {}
            Item {}
            QtObject {}
        }
    }

    // 22 panels: the repeater and its 21 items.
    Component {
        id: deepComponent
        CustomizableWorkspace {
            settingsKey: "Deep"
            panelTitles: new Array(22).fill("p")
            width: 600
            height: 300
            Repeater {
                model: 21
                Item {}
            }
        }
    }

    Component {
        id: windowComponent
        Window {
            property alias workspace: hosted
            width: 900
            height: 500
            visible: true
            WorkspaceTestHost {
                id: hosted
                anchors.fill: parent
                settingsKey: "Closing"
            }
        }
    }

    Component {
        id: probeWindowComponent
        Window {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
        applicationLog.searchText = ""
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    // Window shortcuts need the test's window to be the focus window.
    function activate() {
        const win = testCase.Window.window
        win.requestActivate()
        tryCompare(win, "active", true)
    }

    function makeHost(props) {
        const ws = createTemporaryObject(hostComponent, testCase, props || {})
        verify(ws)
        settle(ws)
        return ws
    }

    function stored(key) {
        const text = testTools.setting("CustomWorkspace/" + key, "stateJson")
        return text === undefined ? undefined : JSON.parse(text)
    }

    function store(key, doc) {
        testTools.setSetting("CustomWorkspace/" + key + "/stateJson", typeof doc === "string" ? doc : JSON.stringify(doc))
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function cut(orientation, ratio, first, second) {
        return { type: "split", orientation: orientation, ratio: ratio, first: first, second: second }
    }

    function shownPanels(ws) {
        return ws.layoutObject.collectPanels(ws.layoutObject.layoutTree)
    }

    function frame(ws, key) {
        const f = ws.frameFor(key)
        verify(f, key + " has a frame")
        return f
    }

    // Default trees -------------------------------------------------------------------------------

    function test_default_tree_data() {
        return [
            { tag: "weights", weights: [260, 540, 290], orientation: 1, ratios: [0.2385, 0.6506], edges: [2, 4, 4] },
            { tag: "no weights", weights: [], orientation: 1, ratios: [1 / 3, 1 / 2], edges: [2, 4, 4] },
            { tag: "vertical", weights: [], orientation: 2, ratios: [1 / 3, 1 / 2], edges: [1, 8, 8] },
            // 0.5 stays the numerator but counts as 1 in the sums; 0 and a
            // text count as 1.
            { tag: "below one", weights: [0.5, 0, "x"], orientation: 1, ratios: [0.5 / 3, 1 / 2], edges: [2, 4, 4] },
            { tag: "clamped", weights: [0.01, 1000], orientation: 1, ratios: [0.02, 1000 / 1001], edges: [2, 4, 4] }
        ]
    }

    function test_default_tree(row) {
        const ws = makeHost({ initialWeights: row.weights, orientation: row.orientation })
        const tree = ws.savedTree
        compare(tree.type, "split")
        compare(tree.orientation, row.orientation)
        compare(tree.first, pane("panel0"))
        fuzzyCompare(tree.ratio, row.ratios[0], 0.0001)
        compare(tree.second.type, "split")
        compare([tree.second.first, tree.second.second], [pane("panel1"), pane("panel2")])
        fuzzyCompare(tree.second.ratio, Math.min(0.98, row.ratios[1]), 0.0001)
        compare(JSON.stringify(ws.layoutObject.layoutTree), JSON.stringify(tree))
        compare([0, 1, 2].map(i => ws.defaultEdge(ws.keyAt(i))), row.edges)
        compare([ws.hiddenPanels, ws.floatingPanels, ws.collapsedEdges, ws.splitRatios], [{}, {}, {}, {}])
        // Every panel item sits in its frame's body inside a dock slot.
        for (let i = 0; i < 3; ++i) {
            const f = frame(ws, ws.keyAt(i))
            compare(ws.items[i].parent, f.bodyItem.contentItem)
            compare(f.parent, ws.layoutObject.slotForPanel(ws.keyAt(i)))
            verify(f.parent !== ws.layoutObject.parkingArea)
        }
    }

    function test_count_mismatch() {
        const doc = { version: 2, tree: cut(1, 0.5, pane("panel0"), pane("panel1")) }
        store("Mismatch", doc)
        ignoreWarning("Workspace panel count mismatch: Mismatch")
        const ws = createTemporaryObject(mismatchComponent, testCase)
        verify(ws)
        tryVerify(() => ws.layoutObject.rebuilding === false)
        wait(50)
        verify(!ws.ready)
        compare(ws.contentPanels.length, 0)
        compare(ws.panelFrames.count, 0)
        compare(ws.layoutObject.layoutTree, null)
        verify(!ws.hintLabel.visible)
        verify(!ws.saveTimer.running)
        ws.resetLayout()
        ws.save(true)
        ws.destroy()
        wait(0)
        compare(stored("Mismatch"), doc)
    }

    // Stored documents ------------------------------------------------------------------------------

    function validDoc(version) {
        return {
            version: version,
            tree: cut(2, 0.4, { type: "tabs", panels: ["panel2", "panel0"], activePanel: "panel0" }, pane("panel1")),
            hidden: { panel1: true },
            edges: { panel1: 8 },
            floating: {},
            ratios: { "2:panel0,panel1,panel2": 0.3 },
            geometries: {}
        }
    }

    function test_stored_version_one_written_as_two() {
        store("Test", validDoc(1))
        const ws = makeHost()
        compare(ws.savedTree, validDoc(1).tree)
        compare(ws.hiddenPanels, { panel1: true })
        compare(ws.collapsedEdges, { panel1: 8 })
        compare(ws.panelsAtEdge(8), ["panel1"])
        compare(shownPanels(ws), ["panel2", "panel0"])
        compare(ws.saveTimer.interval, 500)
        verify(ws.saveTimer.running)
        tryVerify(() => stored("Test").version === 2)
        const doc = stored("Test")
        compare(Object.keys(doc), ["version", "tree", "hidden", "edges", "floating", "ratios", "geometries"])
        compare(doc.tree, validDoc(1).tree)
        compare(doc.hidden, { panel1: true })
    }

    function test_stored_rejected_data() {
        const good = validDoc(2)
        const withTree = tree => Object.assign({}, good, { tree: tree })
        return [
            { tag: "version 3", text: JSON.stringify(Object.assign({}, good, { version: 3 })) },
            { tag: "version as text", text: JSON.stringify(Object.assign({}, good, { version: "2" })) },
            { tag: "not JSON", text: "{\"version\": 2, \"tree\": " },
            { tag: "not an object", text: "[1, 2]" },
            { tag: "panel missing", text: JSON.stringify(withTree(cut(1, 0.5, pane("panel0"), pane("panel1")))) },
            { tag: "panel twice", text: JSON.stringify(withTree(cut(1, 0.5, pane("panel0"),
                                                                    cut(1, 0.5, pane("panel1"), { type: "tabs", panels: ["panel2", "panel0"], activePanel: "panel2" })))) },
            { tag: "unknown panel", text: JSON.stringify(withTree(cut(1, 0.5, pane("panel0"), cut(1, 0.5, pane("panel1"), pane("panel3"))))) },
            { tag: "orientation 0", text: JSON.stringify(withTree(cut(0, 0.5, pane("panel0"), cut(1, 0.5, pane("panel1"), pane("panel2"))))) },
            { tag: "ratio not finite", text: JSON.stringify(withTree(cut(1, "wide", pane("panel0"), cut(1, 0.5, pane("panel1"), pane("panel2"))))) },
            { tag: "tab selection", text: JSON.stringify(withTree(cut(1, 0.5, pane("panel0"), { type: "tabs", panels: ["panel1", "panel2"], activePanel: "panel0" }))) },
            { tag: "empty tabs", text: JSON.stringify(withTree(cut(1, 0.5, pane("panel0"), cut(1, 0.5, { type: "tabs", panels: [], activePanel: "panel1" }, cut(1, 0.5, pane("panel1"), pane("panel2")))))) },
            { tag: "unknown node type", text: JSON.stringify(withTree(cut(1, 0.5, pane("panel0"), cut(1, 0.5, pane("panel1"), { type: "box", panel: "panel2" })))) },
            // Converting the ratio to a number throws.
            { tag: "throws", text: JSON.stringify(withTree(cut(1, { valueOf: 1, toString: 1 }, pane("panel0"), cut(1, 0.5, pane("panel1"), pane("panel2"))))) }
        ]
    }

    function test_stored_rejected(row) {
        const key = "Rejected" + row.tag.replace(/[^A-Za-z0-9]/g, "")
        testTools.setSetting("CustomWorkspace/" + key + "/stateJson", row.text)
        applicationLog.levelFilter = "all"
        applicationLog.searchText = "«" + key + "»"
        const ws = createTemporaryObject(hostComponent, null)
        const spy = spyOn(ws, "storedLayoutRejected")
        ws.settingsKey = key
        ws.parent = testCase
        settle(ws)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], key)
        compare(ws.savedTree, ws.defaultTree())
        compare([ws.hiddenPanels, ws.collapsedEdges, ws.floatingPanels, ws.splitRatios, ws.savedGeometries],
                [{}, {}, {}, {}, {}])
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
        tryCompare(applicationLog, "count", 1, 5000)
        // The next save replaces the stored text with a valid document.
        tryVerify(() => testTools.setting("CustomWorkspace/" + key, "stateJson") !== row.text)
        compare(stored(key).tree, ws.defaultTree())
        compare(applicationLog.count, 1)
        compare(spy.count, 1)
    }

    // A chain of `splits` splits, each with one panel first; the last split's
    // second child is a tab group of the remaining panels.
    function chain(splits, panels) {
        let node = { type: "tabs", panels: [], activePanel: "" }
        for (let i = splits; i < panels; ++i)
            node.panels.push("panel" + i)
        node.activePanel = node.panels[0]
        if (node.panels.length === 1)
            node = pane(node.panels[0])
        for (let i = splits - 1; i >= 0; --i)
            node = cut(1, 0.5, pane("panel" + i), node)
        return node
    }

    function test_tree_depth() {
        testTools.setSetting("CustomWorkspace/Deep/stateJson", JSON.stringify({ version: 2, tree: chain(21, 22) }))
        const ws = createTemporaryObject(deepComponent, testCase)
        const spy = spyOn(ws, "storedLayoutRejected")
        settle(ws)
        compare(ws.panelCount(), 22)
        compare(spy.count, 1)
        compare(ws.savedTree, ws.defaultTree())
        // Leaves at depth 20 pass, at depth 21 fail.
        verify(ws.validTree(chain(20, 22)))
        verify(!ws.validTree(chain(21, 22)))
    }

    function test_fresh_key_tells_nothing() {
        applicationLog.searchText = "«Test»"
        const ws = createTemporaryObject(hostComponent, null)
        const spy = spyOn(ws, "storedLayoutRejected")
        ws.parent = testCase
        settle(ws)
        tryVerify(() => stored("Test") !== undefined)
        compare(spy.count, 0)
        compare(applicationLog.count, 0)
    }

    // Ratio keys -------------------------------------------------------------------------------------

    function test_ratio_keys() {
        const ws = makeHost()
        const dock = ws.layoutObject
        ws.collapsePanels(["panel1"], 4)
        settle(ws)
        compare(ws.ratioKey(ws.savedTree), "1:panel0,panel1,panel2")
        fuzzyCompare(ws.splitRatios["1:panel0,panel1,panel2"], 1 / 3, 0.0001)
        fuzzyCompare(ws.splitRatios["1:panel1,panel2"], 0.5, 0.0001)
        compare(Object.keys(ws.splitRatios).length, 2)
        // No ratio for this pair yet: the outer split's own ratio.
        compare(shownPanels(ws), ["panel0", "panel2"])
        fuzzyCompare(dock.layoutTree.ratio, 1 / 3, 0.0001)
        // The divider moves; the dock reports the edit.
        dock.rememberRatio(dock.layoutTree, 0.7)
        fuzzyCompare(ws.splitRatios["1:panel0,panel2"], 0.7, 0.0001)

        // The strip's tab brings panel1 back with the full set's ratios.
        const tab = findChild(ws, "edgeStripTab_panel1")
        verify(tab && tab.enabled)
        mouseClick(tab)
        settle(ws)
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
        fuzzyCompare(dock.layoutTree.ratio, 1 / 3, 0.0001)
        fuzzyCompare(dock.layoutTree.second.ratio, 0.5, 0.0001)
        fuzzyCompare(ws.splitRatios["1:panel0,panel2"], 0.7, 0.0001)
        // Collapsed again, the pair gets its own ratio back.
        ws.collapsePanels(["panel1"], 4)
        settle(ws)
        fuzzyCompare(dock.layoutTree.ratio, 0.7, 0.0001)
        // The tree keeps the default layout's ratios; the live ones are in the map.
        fuzzyCompare(ws.savedTree.ratio, 1 / 3, 0.0001)
    }

    // State operations -------------------------------------------------------------------------------

    function fieldsSurvive(ws) {
        for (let i = 0; i < 3; ++i) {
            compare(ws.fields[i].text, "text " + i)
            compare(ws.items[i].parent, frame(ws, ws.keyAt(i)).bodyItem.contentItem)
        }
    }

    function test_state_operations() {
        const ws = makeHost()
        const dock = ws.layoutObject
        for (let i = 0; i < 3; ++i)
            ws.fields[i].text = "text " + i
        const owner = ws.ownerWindow
        verify(owner)

        // Collapse: the panel leaves the dock for its strip.
        ws.collapsePanels(["panel0", "nonsense"], 2)
        settle(ws)
        compare(shownPanels(ws), ["panel1", "panel2"])
        compare(ws.panelsAtEdge(2), ["panel0"])
        compare([ws.hiddenPanels, ws.collapsedEdges, ws.floatingPanels],
                [{ panel0: true }, { panel0: 2 }, { panel0: false }])
        verify(!frame(ws, "panel0").visible)
        compare(frame(ws, "panel0").parent, dock.parkingArea)
        fieldsSurvive(ws)

        // Show: back in its place.
        ws.showPanel("panel0", true)
        settle(ws)
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
        compare(ws.hiddenPanels, { panel0: false })
        verify(frame(ws, "panel0").visible)
        fieldsSurvive(ws)

        // Detach: its own window, transient for the host's window.
        const f1 = frame(ws, "panel1")
        ws.detachPanel("panel1", 400, 300)
        settle(ws)
        compare(ws.floatingPanels, { panel0: false, panel1: true })
        compare(shownPanels(ws), ["panel0", "panel2"])
        tryCompare(f1.floatingWindow, "visible", true)
        compare(f1.parent, f1.windowHost)
        compare(f1.floatingWindow.transientParent, owner)
        compare(f1.floatingWindow.title, "График")
        fieldsSurvive(ws)

        // Return: docked where the tree has it; the window's geometry is kept.
        ws.returnPanel("panel1")
        settle(ws)
        verify(!f1.floatingWindow.visible)
        compare(ws.floatingPanels.panel1, false)
        verify(ws.savedGeometries.panel1 !== undefined)
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
        fieldsSurvive(ws)

        // A collapsed floating panel leaves its window; showing docks it.
        ws.detachPanel("panel2", 500, 300)
        settle(ws)
        tryCompare(frame(ws, "panel2").floatingWindow, "visible", true)
        ws.collapsePanels(["panel2"], 8)
        settle(ws)
        verify(!frame(ws, "panel2").floatingWindow.visible)
        compare(ws.floatingPanels.panel2, false)
        compare(ws.panelsAtEdge(8), ["panel2"])

        // Return all: maps emptied, ratios and geometries kept.
        dock.rememberRatio(dock.layoutTree, 0.6)
        ws.detachPanel("panel0", 450, 300)
        settle(ws)
        ws.returnAllPanels()
        settle(ws)
        compare([ws.hiddenPanels, ws.floatingPanels, ws.collapsedEdges], [{}, {}, {}])
        verify(Object.keys(ws.splitRatios).length > 0)
        verify(ws.savedGeometries.panel0 !== undefined && ws.savedGeometries.panel1 !== undefined)
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
        fieldsSurvive(ws)

        // Reset: the default tree with every map empty.
        ws.collapsePanels(["panel2"], 4)
        settle(ws)
        ws.resetLayout()
        settle(ws)
        compare(ws.savedTree, ws.defaultTree())
        compare([ws.hiddenPanels, ws.floatingPanels, ws.collapsedEdges, ws.splitRatios, ws.savedGeometries],
                [{}, {}, {}, {}, {}])
        fieldsSurvive(ws)
    }

    function test_collapse_all_shows_hint() {
        const ws = makeHost()
        ws.collapsePanels(["panel0", "panel1", "panel2"], 2)
        settle(ws)
        compare(ws.layoutObject.layoutTree, null)
        verify(ws.hintLabel.visible)
        compare(ws.hintLabel.text, "Верните панель щелчком по вкладке у края. Ctrl+0 восстанавливает стандартную раскладку.")
        compare(ws.hintLabel.textFormat, Text.PlainText)
        compare(ws.panelsAtEdge(2), ["panel0", "panel1", "panel2"])
        activate()
        keySequence("Ctrl+0")
        settle(ws)
        verify(!ws.hintLabel.visible)
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
    }

    function test_availability_data() {
        return [
            { tag: "docked" },
            { tag: "collapsed", collapse: 4 },
            { tag: "floating", detach: true }
        ]
    }

    function test_availability(row) {
        const ws = makeHost()
        const f = frame(ws, "panel1")
        if (row.collapse)
            ws.collapsePanels(["panel1"], row.collapse)
        if (row.detach)
            ws.detachPanel("panel1", 400, 300)
        settle(ws)
        const shown = shownPanels(ws)
        const maps = JSON.stringify([ws.hiddenPanels, ws.collapsedEdges, ws.floatingPanels])
        ws.fields[1].text = "kept"

        ws.panelAvailability = [true, false]
        settle(ws)
        compare(shownPanels(ws), ["panel0", "panel2"])
        compare(ws.panelsAtEdge(4), [])
        verify(!f.visible)
        verify(!f.floatingWindow.visible)
        compare(JSON.stringify([ws.hiddenPanels, ws.collapsedEdges, ws.floatingPanels]), maps)

        ws.panelAvailability = [true, "yes", null]
        settle(ws)
        compare(shownPanels(ws), shown)
        compare(ws.panelsAtEdge(4), row.collapse ? ["panel1"] : [])
        compare(f.visible, !row.collapse)
        compare(f.floatingWindow.visible, !!row.detach)
        compare(ws.fields[1].text, "kept")
    }

    function test_not_interactive() {
        const ws = makeHost()
        const dock = ws.layoutObject
        ws.detachPanel("panel2", 500, 300)
        ws.collapsePanels(["panel1"], 4)
        settle(ws)
        const f0 = frame(ws, "panel0")
        const f2 = frame(ws, "panel2")
        tryCompare(f2.floatingWindow, "visible", true)
        ws.interactive = false

        compare(dock.lockedPanels, { panel0: true, panel1: true, panel2: true })
        verify(!dock.tabDraggingEnabled)
        verify(!findChild(ws, "edgeStripTab_panel1").enabled)
        verify(!f0.dragArea.enabled)
        // No menu, no drag, no collapse, no detach, no reset.
        mouseClick(f0.dragArea, 20, 10, Qt.RightButton)
        verify(!ws.contextMenu.visible)
        ws.openPanelMenu("panel0", f0.dragArea, 10, 10)
        verify(!ws.contextMenu.visible)
        mousePress(f0.dragArea, 20, 10)
        mouseMove(f0.dragArea, 80, 60)
        mouseRelease(f0.dragArea, 80, 60)
        compare(ws.draggingPanel, "")
        ws.updateDrag("panel0", 10, 10)
        compare(ws.dropPreview, null)
        ws.collapsePanels(["panel0"], 2)
        ws.detachPanel("panel0", 10, 10)
        activate()
        keySequence("Ctrl+0")
        settle(ws)
        compare([ws.hiddenPanels, ws.floatingPanels],
                [{ panel1: true, panel2: false }, { panel1: false, panel2: true }])

        // Closing the panel's window still docks it.
        f2.floatingWindow.close()
        settle(ws)
        verify(!f2.floatingWindow.visible)
        compare(ws.floatingPanels.panel2, false)
        compare(shownPanels(ws), ["panel0", "panel2"])
    }

    // Saving -----------------------------------------------------------------------------------------

    function test_save_postponed_data() {
        return [
            { tag: "panel drag" },
            { tag: "divider drag" },
            { tag: "rebuild" }
        ]
    }

    function test_save_postponed(row) {
        const ws = makeHost({ settingsKey: "Save" })
        tryVerify(() => stored("Save") !== undefined)
        const timer = ws.saveTimer
        const fired = spyOn(timer, "triggered")
        const dock = ws.layoutObject
        ws.collapsePanels(["panel2"], 4)
        settle(ws)
        if (row.tag === "panel drag")
            ws.updateDrag("panel0", -100, -100)
        else if (row.tag === "divider drag")
            dock.activeResizeCount = 1
        else
            dock.rebuilding = true
        verify(timer.running)
        fired.clear()
        fired.wait(5000)
        fired.wait(5000)
        // Retried every 500 ms, written at the first free try.
        verify(timer.running)
        compare(stored("Save").hidden, {})
        if (row.tag === "panel drag")
            ws.cancelDrag()
        else if (row.tag === "divider drag")
            dock.activeResizeCount = 0
        else
            dock.rebuilding = false
        fired.wait(5000)
        compare(stored("Save").hidden, { panel2: true })
        verify(!timer.running)
    }

    function test_save_bursts_once() {
        const ws = makeHost({ settingsKey: "Burst" })
        tryVerify(() => stored("Burst") !== undefined)
        const fired = spyOn(ws.saveTimer, "triggered")
        ws.collapsePanels(["panel2"], 4)
        ws.showPanel("panel2", true)
        ws.collapsePanels(["panel1"], 2)
        settle(ws)
        fired.wait(5000)
        wait(700)
        compare(fired.count, 1)
        compare(stored("Burst").hidden, { panel1: true, panel2: false })
    }

    function test_empty_key_never_writes() {
        const ws = makeHost({ settingsKey: "" })
        ws.collapsePanels(["panel0"], 2)
        settle(ws)
        ws.save(true)
        ws.destroy()
        wait(0)
        compare(testTools.setting("CustomWorkspace", "stateJson"), undefined)
        compare(testTools.setting("CustomWorkspace/stateJson"), undefined)
    }

    function test_synchronous_save_at_close_and_destruction() {
        const win = createTemporaryObject(windowComponent, null)
        const ws = win.workspace
        settle(ws)
        ws.collapsePanels(["panel0"], 8)
        settle(ws)
        ws.saveTimer.stop()
        // A divider held down does not postpone the closing save.
        ws.layoutObject.activeResizeCount = 1
        win.close()
        compare(stored("Closing").hidden, { panel0: true })
        compare(stored("Closing").edges, { panel0: 8 })
        ws.layoutObject.activeResizeCount = 0

        // Written to the category the key names when saving.
        ws.settingsKey = "Closing/Renamed"
        ws.showPanel("panel0", true)
        ws.saveTimer.stop()
        win.destroy()
        tryVerify(() => stored("Closing/Renamed") !== undefined)
        compare(stored("Closing/Renamed").hidden, { panel0: false })
        compare(stored("Closing").hidden, { panel0: true })

        // Read back by a new workspace of that key.
        const again = makeHost({ settingsKey: "Closing" })
        compare(again.hiddenPanels, { panel0: true })
        compare(again.panelsAtEdge(8), ["panel0"])
        compare(shownPanels(again), ["panel1", "panel2"])
    }

    // Geometries -------------------------------------------------------------------------------------

    function test_geometry_restored_on_secondary_screen() {
        const probe = createTemporaryObject(probeWindowComponent, testCase)
        const area = projectSession.availableWindowGeometry(probe, false, "Secondary")
        compare(area.name, "Secondary")
        const doc = validDoc(2)
        doc.tree = ({ type: "split", orientation: 1, ratio: 0.5, first: pane("panel0"),
                      second: cut(1, 0.5, pane("panel1"), pane("panel2")) })
        doc.hidden = {}
        doc.edges = {}
        doc.ratios = {}
        doc.floating = { panel0: true }
        const screen = { name: "Secondary", x: area.x, y: area.y, width: area.width, height: area.height }
        doc.geometries = {
            panel0: { x: area.x + 100, y: area.y + 50, width: 500, height: 400, screen: screen },
            panel1: { x: area.x + 300, y: area.y + 200, width: 420, height: 300, screen: screen }
        }
        store("Geometry", doc)
        const ws = makeHost({ settingsKey: "Geometry" })
        const w0 = frame(ws, "panel0").floatingWindow
        const w1 = frame(ws, "panel1").floatingWindow
        tryVerify(() => w0.x === area.x + 100 && w0.y === area.y + 50)
        compare([w0.width, w0.height], [500, 400])
        verify(w0.visible)
        tryCompare(w0.screen, "name", "Secondary")
        // Not floating: restored all the same, for a later opening.
        tryVerify(() => w1.x === area.x + 300 && w1.y === area.y + 200)
        compare([w1.width, w1.height], [420, 300])
        verify(!w1.visible)
        ws.detachPanel("panel1", NaN, NaN)
        tryCompare(w1, "visible", true)
        compare([w1.x, w1.y, w1.width, w1.height], [area.x + 300, area.y + 200, 420, 300])
    }

    // Stored geometry records are taken without checks; odd ones move no
    // window and break nothing.
    function test_odd_stored_geometries() {
        const doc = validDoc(2)
        doc.hidden = {}
        doc.floating = { panel2: true }
        doc.geometries = {
            panel0: { x: "left", y: null, width: {}, height: [], screen: { name: { toString: 1 } } },
            panel1: 7,
            panel2: { x: 100, y: 100, width: 300, height: 200, screen: "Primary" }
        }
        store("Odd", doc)
        const ws = makeHost({ settingsKey: "Odd" })
        const w2 = frame(ws, "panel2").floatingWindow
        tryCompare(w2, "visible", true)
        wait(50)
        verify(isFinite(w2.x) && isFinite(w2.y) && w2.width >= 280 && w2.height >= 220)
        const w0 = frame(ws, "panel0").floatingWindow
        verify(isFinite(w0.x) && isFinite(w0.width))
        ws.detachPanel("panel0", NaN, NaN)
        tryCompare(w0, "visible", true)
        verify(w0.width >= 280 && w0.height >= 220)
    }
}
