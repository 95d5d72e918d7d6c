import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/frames.js" as Frames

// DockLayout in a window with host-owned panel items bound to
// slotForPanel(name): folding and publication of rebuilds, parking, state of
// a panel across rebuilds, swapping, the width check, the return highlight and
// titles; the split view's geometry and divider drags with real mouse events;
// the tab group's header, selection, drags and maximising; drop placements
// over a known 1000 x 600 layout. The look check draws a tab group header wide
// and stacked, dividers idle, hovered, pressed and locked, and the highlight.
TestCase {
    id: testCase
    name: "DockLayout"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    // A layout with a panel item per name of `names`. Every panel's parent is
    // bound to its slot; `publications` lists the registry's keys at each
    // change of slotItems; `requests` the collapse requests; `actions` the
    // panel action records (name → record) that the provider answers.
    Component {
        id: hostComponent
        Item {
            id: host
            property alias layout: dock
            property var names: []
            property var panels: ({})
            property var publications: []
            property var requests: []
            // Per collapse request, whether the least-size check made it.
            property var fits: []
            // The least-size checks that found every shown panel held.
            property int heldChecks: 0
            property var actions: ({})
            property var calls: []
            width: 1000
            height: 600

            DockLayout {
                id: dock
                anchors.fill: parent
                panelActionProvider: name => host.actions[name] || null
                onCollapseRequested: (panels, edge, fit) => {
                    host.requests = host.requests.concat([[panels, edge]])
                    host.fits = host.fits.concat([fit])
                }
                onLeastSizesHeld: host.heldChecks += 1
            }

            Connections {
                target: dock
                function onSlotItemsChanged() {
                    host.publications = host.publications.concat([Object.keys(dock.slotItems).join(",")])
                }
            }

            Component {
                id: panelComponent
                Rectangle {
                    id: panel
                    property string name: ""
                    property alias field: field
                    property alias flick: flick
                    objectName: "panel_" + name
                    parent: dock.slotForPanel(name)
                    anchors.fill: parent
                    color: Theme.panelColor

                    TextInput {
                        id: field
                        objectName: "field"
                        width: 120
                        height: 20
                    }
                    Flickable {
                        id: flick
                        y: 30
                        width: 100
                        height: 60
                        contentHeight: 2000
                        clip: true
                    }
                }
            }

            function addPanels(list) {
                const all = Object.assign({}, panels)
                for (const name of list)
                    all[name] = panelComponent.createObject(host, { name: name })
                panels = all
                names = names.concat(list)
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function makeHost(names, props) {
        const host = createTemporaryObject(hostComponent, testCase, props || {})
        verify(host)
        host.addPanels(names || [])
        settle(host.layout)
        host.publications = []
        return host
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // Waits until the assigned tree is published (or parked) and its tab
    // groups have applied their selection.
    function settle(layout) {
        tryCompare(layout, "rebuilding", false)
        wait(0)
    }

    function show(host, tree) {
        host.layout.layoutTree = tree
        settle(host.layout)
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function cut(orientation, ratio, first, second) {
        return { type: "split", orientation: orientation, ratio: ratio, first: first, second: second }
    }

    function tabs(panels, activePanel) {
        return { type: "tabs", panels: panels, activePanel: activePanel }
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function rootSplit(layout) {
        const split = layout.currentNode.item.contentItem
        verify(split && split.objectName === "dockSplit", "the root is a split")
        return split
    }

    // Rebuild and publication ------------------------------------------------------

    // A split view's pane holding a layout, as the workspaces' panels do.
    Component {
        id: splitWindowComponent
        Window {
            property alias first: firstRow
            property alias layout: paneLayout
            width: 600
            height: 300
            visible: true
            SplitView {
                anchors.fill: parent
                Rectangle {
                    SplitView.preferredWidth: 150
                }
                Pane {
                    SplitView.fillWidth: true
                    ColumnLayout {
                        id: paneLayout
                        width: parent.width
                        Rectangle {
                            id: firstRow
                            implicitHeight: 20
                            Layout.fillWidth: true
                        }
                        Rectangle {
                            implicitHeight: 20
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    // Mended: a Qt 6.4 layout kept a destroyed child until its own polish,
    // and the split view, polished first in the next frame, resized it; the
    // layout then arranged the deleted child and the program crashed.
    function test_split_view_resizes_a_layout_whose_child_went() {
        const w = createTemporaryObject(splitWindowComponent, null)
        tryCompare(w, "visible", true)
        waitForRendering(w.contentItem)
        w.first.destroy()
        wait(0)
        w.width = 700
        waitForRendering(w.contentItem)
        tryCompare(w.layout.children, "length", 1)
        compare(w.layout.children[0].width, w.layout.width)
    }

    // A popup whose rows exist only while it shows, as the oscilloscope's
    // settings do, and whose layout is wider while it shows.
    Component {
        id: popupWindowComponent
        Window {
            property alias popup: rowsPopup
            property alias layout: popupLayout
            property alias rows: popupRows
            width: 600
            height: 300
            visible: true
            Popup {
                id: rowsPopup
                width: 300
                height: 200
                ColumnLayout {
                    id: popupLayout
                    width: rowsPopup.visible ? 260 : 100
                    Repeater {
                        id: popupRows
                        model: rowsPopup.visible ? 3 : 0
                        Rectangle {
                            implicitHeight: 20
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    // Mended: the rows went with the closed popup, and the popup's layout,
    // out of any window, kept them in its arrangement; as the popup opened
    // again, its width binding arranged the deleted rows before any frame (a
    // crash).
    function test_popup_opens_with_a_layout_whose_rows_went() {
        const w = createTemporaryObject(popupWindowComponent, null)
        tryCompare(w, "visible", true)
        waitForRendering(w.contentItem)
        for (let round = 0; round < 2; ++round) {
            w.popup.open()
            tryCompare(w.popup, "opened", true)
            waitForRendering(w.contentItem)
            compare(w.rows.count, 3)
            w.popup.close()
            tryCompare(w.popup, "visible", false)
            // The rows are deleted on a later turn of the event loop.
            wait(50)
            compare(w.rows.count, 0)
        }
        w.popup.open()
        tryCompare(w.popup, "opened", true)
        waitForRendering(w.contentItem)
        compare(w.rows.count, 3)
        for (let i = 0; i < 3; ++i)
            compare(w.rows.itemAt(i).width, 260)
    }

    function test_timers() {
        const layout = makeHost().layout
        compare([layout.rebuildTimer.interval, layout.publishLayoutTimer.interval, layout.minimumWidthTimer.interval,
                 layout.highlightStartTimer.interval], [0, 32, 50, 16])
        verify(!layout.publishLayoutTimer.repeat && layout.highlightStartTimer.repeat)
    }

    function test_two_assignments_build_once() {
        const host = makeHost(["a", "b", "c"])
        const layout = host.layout
        const loads = spyOn(layout.rootNode, "loaded")
        const nextLoads = spyOn(layout.nextNode, "loaded")
        layout.layoutTree = cut(1, 0.5, pane("a"), pane("b"))
        layout.layoutTree = cut(2, 0.5, pane("c"), pane("a"))
        verify(layout.rebuilding)
        settle(layout)
        compare(loads.count + nextLoads.count, 1)
        compare(host.publications, ["c,a"])
        compare(host.panels.c.parent, layout.slotItems.c)
        compare(host.panels.b.parent, layout.parkingArea)
    }

    function test_unpublished_tree_dropped() {
        const host = makeHost(["a", "b", "c"])
        const layout = host.layout
        layout.layoutTree = cut(1, 0.5, pane("a"), pane("b"))
        tryVerify(() => layout.pendingNode !== null)
        verify(layout.publishLayoutTimer.running)
        compare(host.panels.a.parent, layout.parkingArea, "not published yet")
        layout.layoutTree = pane("c")
        settle(layout)
        compare(host.publications, ["c"])
        compare(host.panels.a.parent, layout.parkingArea)
        compare(host.panels.c.parent, layout.slotItems.c)
        verify(layout.currentNode.item.contentItem.objectName === "dockSlot_c")
    }

    function test_null_tree_parks_at_once() {
        const host = makeHost(["a", "b"])
        const layout = host.layout
        show(host, cut(1, 0.5, pane("a"), pane("b")))
        const publishes = spyOn(layout.publishLayoutTimer, "triggered")
        const before = layout.slotRevision
        layout.layoutTree = null
        tryCompare(layout, "rebuilding", false)
        compare(publishes.count, 0, "no publication wait")
        compare(Object.keys(layout.slotItems), [])
        compare(layout.slotRevision, before + 1)
        compare([layout.currentNode, layout.pendingNode, layout.pendingSlots], [null, null, null])
        compare([host.panels.a.parent, host.panels.b.parent], [layout.parkingArea, layout.parkingArea])
        compare([layout.parkingArea.width, layout.parkingArea.height, layout.parkingArea.visible], [1, 1, false])
        // A malformed tree counts as none.
        show(host, pane("a"))
        show(host, 42)
        compare(host.panels.a.parent, layout.parkingArea)
    }

    // Any other type is a leaf; a leaf without a name and a node that is not
    // an object register nothing; a tree deeper than the operations look is
    // shown only down to that depth.
    function test_node_kinds() {
        const host = makeHost(["a", "b"])
        const layout = host.layout
        show(host, cut(1, 0.5, { type: "weird", panel: "a" }, cut(2, 0.5, pane(""), "b")))
        compare(Object.keys(layout.slotItems), ["a"])
        compare(host.panels.a.parent, layout.slotItems.a)
        let deep = pane("p0")
        for (let i = 1; i <= 5000; ++i)
            deep = cut(i % 2 + 1, 0.5, deep, pane("p" + i))
        layout.collapsiblePanels = true
        show(host, deep)
        const shown = Object.keys(layout.slotItems)
        verify(shown.length > 50 && shown.length <= 102, shown.length + " slots")
        compare(shown[shown.length - 1], "p5000")
        show(host, pane("b"))
        compare(Object.keys(layout.slotItems), ["b"])
    }

    function test_slots_and_maximised_area() {
        const host = makeHost(["a", "b"])
        const layout = host.layout
        show(host, cut(1, 0.5, pane("a"), tabs(["b", "zz"], "b")))
        compare(layout.slotForPanel("nowhere"), layout.parkingArea)
        compare(layout.slotItems.b.sharedPanelFrame, true)
        compare(layout.slotItems.a.sharedPanelFrame, false)
        compare(layout.panelGeometry("a"), { width: layout.slotItems.a.width, height: layout.slotItems.a.height })
        compare(layout.panelGeometry("nowhere"), null)
        verify(layout.panelIsDocked("zz") && !layout.panelIsDocked("nowhere"))
        const revision = layout.slotRevision
        layout.maximizedPanel = "nowhere"
        compare(layout.slotForPanel("nowhere"), layout.maximizedArea, "even when the tree does not show it")
        compare(layout.slotRevision, revision + 1)
        layout.maximizedPanel = "a"
        compare(host.panels.a.parent, layout.maximizedArea)
        compare(layout.panelGeometry("a"), { width: 1000, height: 600 })
        verify(layout.maximizedArea.visible && !layout.rootNode.visible && !layout.nextNode.visible)
        compare(layout.maximizedArea.z, 100)
        compare(host.panels.b.parent, layout.slotItems.b, "the others keep their hidden slots")
        layout.maximizedPanel = ""
        compare(host.panels.a.parent, layout.slotItems.a)
        compare(layout.slotRevision, revision + 3)
        const shown = layout.currentNode
        verify(shown.visible && shown.enabled && shown.opacity === 1)
        const other = shown === layout.rootNode ? layout.nextNode : layout.rootNode
        verify(!other.enabled && other.opacity === 0)
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        for (const c of text)
            keyClick(c)
    }

    // The panel item is the host's: it only moves between slots.
    function test_panel_state_survives() {
        const host = makeHost(["a", "b", "c"])
        const layout = host.layout
        const trees = [cut(1, 0.5, pane("a"), pane("b")), cut(2, 0.3, pane("b"), cut(1, 0.5, pane("c"), pane("a"))),
                       cut(1, 0.6, pane("c"), pane("a"))]
        show(host, trees[0])
        const panel = host.panels.a
        typeInto(panel.field, "Shaft 3")
        panel.flick.contentY = 700
        for (let i = 0; i < 20; ++i) {
            show(host, JSON.parse(JSON.stringify(trees[i % trees.length])))
            compare(panel.parent, layout.slotItems.a, "rebuild " + i)
        }
        show(host, cut(1, 0.5, pane("b"), tabs(["c", "a"], "a")))
        verify(panel.parent.sharedPanelFrame)
        layout.maximizedPanel = "a"
        compare(panel.parent, layout.maximizedArea)
        layout.maximizedPanel = ""
        compare(host.panels.a, panel)
        compare(panel.field.text, "Shaft 3")
        compare(panel.flick.contentY, 700)
        verify(panel.visible)
    }

    function test_swap_visible_panels_data() {
        return [
            { tag: "two leaves", first: "a", second: "b", swapped: true },
            { tag: "a tabbed panel", first: "a", second: "c", swapped: false },
            { tag: "while maximised", first: "a", second: "b", maximized: "c", swapped: false },
            { tag: "same name", first: "a", second: "a", swapped: false },
            { tag: "not shown", first: "a", second: "zz", swapped: false }
        ]
    }

    function test_swap_visible_panels(row) {
        const host = makeHost(["a", "b", "c", "d"])
        const layout = host.layout
        const tree = cut(1, 0.5, pane("a"), cut(2, 0.5, pane("b"), tabs(["c", "d"], "c")))
        show(host, tree)
        const slotA = layout.slotItems.a
        const slotB = layout.slotItems.b
        const edits = spyOn(layout, "layoutEdited")
        if (row.maximized)
            layout.maximizedPanel = row.maximized
        const revision = layout.slotRevision
        compare(layout.swapVisiblePanels(row.first, row.second), row.swapped)
        compare(edits.count, 0)
        if (!row.swapped) {
            compare([tree.first.panel, tree.second.first.panel], ["a", "b"])
            compare(layout.slotRevision, revision)
            return
        }
        compare([tree.first.panel, tree.second.first.panel], ["b", "a"])
        compare([layout.slotItems.a, layout.slotItems.b], [slotB, slotA])
        compare([slotA.panelName, slotB.panelName], ["b", "a"])
        compare(layout.slotRevision, revision + 1)
        compare([host.panels.a.parent, host.panels.b.parent], [slotB, slotA])
        verify(!layout.rebuilding, "no rebuild")
    }

    // Width check ------------------------------------------------------------------

    function test_width_check_data() {
        const pair = cut(1, 0.5, pane("a"), pane("b"))
        return [
            { tag: "first too narrow, left edge", tree: pair, widths: { a: 600, b: 600 }, expected: [[["a"], 2]] },
            { tag: "key order, right edge", tree: pair, widths: { b: 600, a: 600 }, expected: [[["b"], 4]] },
            { tag: "exact middle: right edge", tree: cut(2, 0.5, pane("a"), pane("b")), widths: { a: 1200 },
              expected: [[["a"], 4]] },
            { tag: "slot width + 1 reaches the minimum", tree: pair, widths: { a: 501, zz: 900 }, expected: [] },
            { tag: "junk values passed over", tree: pair, widths: { a: "wide", b: -5 }, expected: [] },
            { tag: "not collapsible", tree: pair, widths: { a: 600 }, collapsible: false, expected: [] }
        ]
    }

    // One panel per check; each scheduled check asks again until the host
    // collapses it.
    function test_width_check(row) {
        const collapsible = row.collapsible !== false
        const host = makeHost(["a", "b"])
        const layout = host.layout
        layout.collapsiblePanels = collapsible
        layout.panelMinimumWidths = row.widths
        const checks = spyOn(layout.minimumWidthTimer, "triggered")
        show(host, row.tree)
        if (!collapsible) {
            layout.scheduleMinimumWidthCheck()
            verify(!layout.minimumWidthTimer.running)
            layout.checkMinimumWidths()
            compare(host.requests, [])
            return
        }
        tryVerify(() => checks.count > 0 && !layout.minimumWidthTimer.running)
        compare(host.requests, row.expected)
        // The check's own requests, told apart from a user's; a check that
        // asks nothing says that every panel holds its least size.
        compare(host.fits, row.expected.map(() => true))
        compare(host.heldChecks > 0, row.expected.length === 0)
        layout.scheduleMinimumWidthCheck()
        const count = checks.count
        tryCompare(checks, "count", count + 1)
        compare(host.requests.length, row.expected.length * 2)
        // Nothing while a divider is dragged or a rebuild is under way.
        layout.activeResizeCount = 1
        layout.checkMinimumWidths()
        layout.activeResizeCount = 0
        wait(0)
        layout.minimumWidthTimer.stop()
        layout.layoutTree = JSON.parse(JSON.stringify(row.tree))
        layout.checkMinimumWidths()
        compare(host.requests.length, row.expected.length * 2)
        settle(layout)
    }

    // Highlight ------------------------------------------------------------------------

    // The size check over a 1000 x 600 layout: least heights, a split too
    // short for its children's least sizes (which squeezes every panel below
    // it that counts in them, though one of them has room in its own slot,
    // but not one beside a taller column), a panel that came into the tree
    // last (which others make room for) and one larger than the whole layout
    // (which gives way first even then).
    function test_size_check_data() {
        return [
            { tag: "too low: the nearer side of its middle", tree: cut(2, 0.5, pane("a"), pane("b")),
              heights: { a: 400, b: 400 }, expected: [[["a"], 4]] },
            { tag: "a column too low: the first in order gives way", tree: cut(1, 0.3, cut(2, 0.5, pane("a"), pane("b")),
                                                                             pane("c")),
              heights: { b: 350, a: 350 }, expected: [[["b"], 2]] },
            { tag: "a squeezed split: the first in order, whose own slot is wide enough",
              tree: cut(1, 0.9, pane("a"), pane("b")), widths: { a: 300, b: 800 }, expected: [[["a"], 2]] },
            { tag: "a column too low under a split: not the panel beside it",
              tree: cut(2, 0.8, cut(1, 0.5, pane("a"), cut(2, 0.5, pane("b"), pane("c"))), pane("d")),
              heights: { a: 100, b: 300, c: 300, d: 100 }, expected: [[["b"], 4]] },
            { tag: "two columns as low: the first in order",
              tree: cut(2, 0.8, cut(1, 0.5, pane("a"), pane("b")), pane("d")),
              heights: { a: 550, b: 550, d: 100 }, expected: [[["a"], 2]] },
            { tag: "the tab group's height counts", tree: cut(2, 0.5, tabs(["a", "c"], "a"), pane("b")),
              heights: { a: 300 }, expected: [] },
            { tag: "everything held", tree: cut(1, 0.5, pane("a"), pane("b")), widths: { a: 300, b: 300 },
              heights: { a: 600, b: 500 }, expected: [] },
            { tag: "the panel that came last stays", first: pane("a"), tree: cut(1, 0.5, pane("a"), pane("b")),
              widths: { b: 600, a: 600 }, expected: [[["a"], 2]] },
            { tag: "larger than the layout: first, although it came last", first: pane("a"),
              tree: cut(1, 0.5, pane("a"), pane("b")), widths: { a: 600, b: 1200 }, expected: [[["b"], 4]] }
        ]
    }

    function test_size_check(row) {
        const host = makeHost(["a", "b", "c", "d"])
        const layout = host.layout
        layout.collapsiblePanels = true
        layout.minimumSplitRatio = 0.02
        layout.panelMinimumWidths = row.widths || {}
        layout.panelMinimumHeights = row.heights || {}
        const checks = spyOn(layout.minimumWidthTimer, "triggered")
        if (row.first) {
            show(host, row.first)
            tryVerify(() => checks.count > 0 && !layout.minimumWidthTimer.running)
            host.requests = []
        }
        const before = checks.count
        show(host, row.tree)
        tryVerify(() => checks.count > before && !layout.minimumWidthTimer.running)
        compare(host.requests.slice(0, 1), row.expected)
    }

    function test_highlight_gives_up_for_parked_panel() {
        const host = makeHost(["a"])
        const layout = host.layout
        show(host, pane("a"))
        const ticks = spyOn(layout.highlightStartTimer, "triggered")
        layout.highlightPanel("parked")
        compare(layout.pendingHighlightPanel, "parked")
        tryCompare(layout, "pendingHighlightPanel", "")
        compare([ticks.count, layout.highlightAttempts, layout.highlightedPanel], [32, 32, ""])
        verify(!layout.highlightStartTimer.running && !layout.returnHighlightAnimation.running)
        compare(layout.returnHighlight.opacity, 0)
    }

    function test_highlight_frames_shown_panel() {
        const host = makeHost(["a", "b"])
        const layout = host.layout
        show(host, cut(1, 0.5, pane("a"), pane("b")))
        layout.highlightPanel("b")
        tryCompare(layout, "highlightedPanel", "b")
        compare(layout.pendingHighlightPanel, "")
        const frame = layout.returnHighlight
        compare(frame.parent, layout.slotItems.b)
        compare([frame.x, frame.y, frame.width, frame.height],
                [1, 1, layout.slotItems.b.width - 2, layout.slotItems.b.height - 2])
        compare([frame.border.width, frame.z], [2, 2000])
        verify(Qt.colorEqual(frame.border.color, Theme.accentColor))
        tryVerify(() => frame.visible && frame.opacity > 0)
        // Only an opacity of exactly 0 hides it; compare would allow a rest.
        tryVerify(() => !frame.visible, 5000)
        compare(frame.opacity, 0)
        compare(layout.highlightedPanel, "b", "kept afterwards")
    }

    function test_panel_title_data() {
        return [
            { tag: "default", name: "trends", titles: {}, expected: "Мастер-значения" },
            { tag: "custom", name: "trends", titles: { trends: "Тренды" }, expected: "Тренды" },
            { tag: "custom empty text wins", name: "route", titles: { route: "" }, expected: "" },
            { tag: "custom number", name: "route", titles: { route: 7 }, expected: "7" },
            { tag: "custom undefined", name: "route", titles: { route: undefined }, expected: "Маршрут" },
            { tag: "unknown name", name: "extra", titles: {}, expected: "extra" },
            { tag: "prototype member", name: "constructor", titles: {}, expected: "constructor" },
            { tag: "3D model", name: "object3d", titles: null, expected: "3D-модель" }
        ]
    }

    function test_panel_title(row) {
        const layout = makeHost().layout
        layout.customPanelTitles = row.titles
        compare(layout.panelTitle(row.name), row.expected)
    }

    // Split view --------------------------------------------------------------------------

    function test_split_geometry_data() {
        return [
            { tag: "half", width: 500, ratio: 0.5, expected: 250 },
            { tag: "the 180 floor", width: 500, ratio: 0.2, expected: 180 },
            { tag: "second child's least width", width: 500, ratio: 0.5, widths: { b: 300 }, expected: 191 },
            { tag: "narrower than both least widths: plain ratio", width: 300, ratio: 0.5, expected: 180 },
            { tag: "collapsible: no floor", width: 500, ratio: 0.1, collapsible: true, minimum: 0.02, expected: 50 },
            { tag: "vertical", width: 500, ratio: 0.5, orientation: 2, expected: 300 },
            { tag: "vertical, the 130 floor", width: 500, ratio: 0.2, orientation: 2, expected: 130 },
            { tag: "collapsible, vertical: second child's least height", width: 500, ratio: 0.5, orientation: 2,
              collapsible: true, minimum: 0.02, heights: { b: 400 }, expected: 191 },
            { tag: "collapsible, vertical: first child's least height", width: 500, ratio: 0.1, orientation: 2,
              collapsible: true, minimum: 0.02, heights: { a: 250, b: 100 }, expected: 250 },
            { tag: "collapsible, vertical, lower than both: plain ratio", width: 500, ratio: 0.5, orientation: 2,
              collapsible: true, minimum: 0.02, heights: { a: 400, b: 400 }, expected: 300 },
            { tag: "not collapsible: heights not held", width: 500, ratio: 0.5, orientation: 2,
              heights: { b: 400 }, expected: 300 }
        ]
    }

    function test_split_geometry(row) {
        const host = makeHost(["a", "b"])
        const layout = host.layout
        host.width = row.width
        layout.collapsiblePanels = !!row.collapsible
        if (row.minimum)
            layout.minimumSplitRatio = row.minimum
        layout.panelMinimumWidths = row.widths || {}
        layout.panelMinimumHeights = row.heights || {}
        const vertical = row.orientation === 2
        show(host, cut(vertical ? 2 : 1, row.ratio, pane("a"), pane("b")))
        const split = rootSplit(layout)
        const divider = child(split, "dockDivider")
        if (vertical) {
            compare(split.firstLoader.SplitView.preferredHeight, row.expected)
            compare(split.firstLoader.height, row.expected)
            compare([divider.height, split.secondLoader.y], [9, row.expected + 9])
        } else {
            compare(split.firstLoader.SplitView.preferredWidth, row.expected)
            compare(split.firstLoader.width, row.expected)
            compare([divider.width, divider.x], [9, row.expected])
        }
        compare(layout.slotItems.a.width, split.firstLoader.width)
    }

    // Drags the root divider from its middle by `delta` along the split with
    // real mouse events; answers the end point.
    function dragDivider(split, delta, steps) {
        const divider = child(split, "dockDivider")
        const horizontal = split.orientation === Qt.Horizontal
        const x = horizontal ? divider.x + Math.floor(divider.width / 2) : Math.floor(split.width / 2)
        const y = horizontal ? Math.floor(split.height / 2) : divider.y + Math.floor(divider.height / 2)
        mousePress(split, x, y)
        for (let i = 1; i <= steps; ++i)
            mouseMove(split, horizontal ? x + delta * i / steps : x, horizontal ? y : y + delta * i / steps, -1,
                      Qt.LeftButton)
        return horizontal ? [x + delta, y] : [x, y + delta]
    }

    function test_divider_drag_below_threshold_collapses_data() {
        return [
            { tag: "first child to the left edge", orientation: 1, delta: -480, thin: "first", expected: [["a"], 2] },
            { tag: "second child to the right edge", orientation: 1, delta: 471, thin: "second", expected: [["b"], 4] },
            { tag: "first child to the top edge", orientation: 2, delta: -280, thin: "first", expected: [["a"], 1] },
            { tag: "second child to the bottom edge", orientation: 2, delta: 271, thin: "second", expected: [["b"], 8] }
        ]
    }

    function test_divider_drag_below_threshold_collapses(row) {
        const host = makeHost(["a", "b"])
        const layout = host.layout
        layout.collapsiblePanels = true
        layout.minimumSplitRatio = 0.02
        const tree = cut(row.orientation, 0.5, pane("a"), pane("b"))
        show(host, tree)
        const split = rootSplit(layout)
        const edits = spyOn(layout, "layoutEdited")
        const end = dragDivider(split, row.delta, 8)
        compare(layout.activeResizeCount, 1)
        const loader = row.thin === "first" ? split.firstLoader : split.secondLoader
        compare(row.orientation === 1 ? loader.width : loader.height, 20)
        mouseRelease(split, end[0], end[1])
        compare(layout.activeResizeCount, 0)
        compare(host.requests, [row.expected])
        compare(host.fits, [false], "the user's collapse")
        compare([tree.ratio, edits.count], [0.5, 0])
    }

    function test_divider_release_stores_ratio() {
        const host = makeHost(["a", "b", "c"])
        const layout = host.layout
        const tree = cut(1, 0.5, pane("a"), cut(2, 0.5, pane("b"), pane("c")))
        show(host, tree)
        const split = rootSplit(layout)
        const edits = spyOn(layout, "layoutEdited")
        let end = dragDivider(split, 100, 4)
        mouseRelease(split, end[0], end[1])
        compare([tree.ratio, split.splitRatio, edits.count], [0.6, 0.6, 1])
        compare(host.requests, [])
        // A press and release in place stores nothing.
        end = dragDivider(split, 0, 1)
        mouseRelease(split, end[0], end[1])
        compare([tree.ratio, edits.count, layout.activeResizeCount], [0.6, 1, 0])
    }

    function test_locked_divider() {
        const host = makeHost(["a", "b", "c"])
        const layout = host.layout
        layout.lockedPanels = { c: true }
        const tree = cut(1, 0.5, pane("a"), cut(2, 0.5, pane("b"), pane("c")))
        show(host, tree)
        const split = rootSplit(layout)
        verify(split.resizeLocked)
        verify(!child(split, "dockDivider").enabled)
        const end = dragDivider(split, 100, 4)
        compare(layout.activeResizeCount, 0)
        mouseRelease(split, end[0], end[1])
        compare([tree.ratio, split.firstLoader.width], [0.5, 500])
        layout.lockedPanels = {}
        verify(child(split, "dockDivider").enabled)
    }

    function test_tree_destroyed_mid_drag() {
        const host = makeHost(["a", "b"])
        const layout = host.layout
        show(host, cut(1, 0.5, pane("a"), pane("b")))
        const split = rootSplit(layout)
        const edits = spyOn(layout, "layoutEdited")
        const end = dragDivider(split, 60, 3)
        compare(layout.activeResizeCount, 1)
        show(host, cut(2, 0.5, pane("b"), pane("a")))
        tryCompare(layout, "activeResizeCount", 0)
        compare(edits.count, 0, "the gone split stores no ratio")
        mouseRelease(testCase, end[0], end[1])
        compare(layout.activeResizeCount, 0)
    }

    // Tab group ----------------------------------------------------------------------------

    // An action record that notes its calls in host.calls.
    function record(host, name, extra) {
        const r = {
            title: "Панель " + name, locked: true, helpTitle: "Справка " + name, helpText: "Текст",
            headerAction: null,
            toggleLock: locked => host.calls.push("toggleLock:" + locked),
            close: () => host.calls.push("close:" + name)
        }
        return Object.assign(r, extra || {})
    }

    function tabHost(names, tree, withActions, props) {
        const host = makeHost(names, props)
        host.calls = []
        if (withActions) {
            const actions = {}
            for (const name of names)
                actions[name] = record(host, name)
            host.actions = actions
        }
        show(host, tree)
        return host
    }

    function test_tab_group_structure() {
        const host = makeHost(["a", "b"])
        host.actions = { b: record(host, "b", { settings: () => {} }) }
        const layout = host.layout
        show(host, cut(1, 0.5, pane("x"), tabs(["a", "b"], "b")))
        const group = child(layout, "dockTabs")
        compare(group.panels, ["a", "b"])
        compare([group.activeIndex, group.activePanel, group.selectionReady], [1, "b", true])
        for (const name of ["dockTabBar", "dockTab_a", "dockTab_b", "dockTabStack", "dockTabLockButton",
                            "dockTabActions", "dockTabHelpButton", "dockTabSettingsButton", "dockTabCloseButton"])
            verify(child(group, name).visible, name + " shown")
        compare(child(group, "dockTabStack").currentIndex, 1)
        compare(child(group, "dockTab_a").text, "a")
        compare(child(group, "dockTabCloseButton").toolTipText, "Закрыть: Панель b")
        compare(child(group, "dockTabHelpButton").helpTitle, "Справка b")
        verify(child(group, "dockTabLockButton").locked)
        compare(child(group, "dockTabSettingsButton").toolTipText, "Настройки маркеров")
        verify(child(group, "dockTab_b").Accessible.description.indexOf("Двойной щелчок") === 0)
        // The frame and the 5-pixel margin.
        compare([group.border.width, group.clip], [Theme.borderWidth, true])
        verify(Qt.colorEqual(group.color, Theme.panelColor) && Qt.colorEqual(group.border.color, Theme.borderColor))
        const slot = layout.slotItems.b
        compare(slot.tabGroup, group)
        compare(slot.mapToItem(group, 0, 0).x, 5)
        compare(slot.width, group.width - 10)
        compare(slot.mapToItem(group, 0, slot.height).y, group.height - 5)
        verify(!layout.slotItems.a.visible && slot.visible)
        // The tabs share the bar and never shrink below their own width.
        const bar = child(group, "dockTabBar")
        const tab = child(group, "dockTab_a")
        compare(tab.width, Math.max(tab.implicitWidth, (bar.availableWidth - bar.spacing) / 2))
    }

    function test_tab_group_without_record() {
        const host = tabHost(["a", "b"], tabs(["a", "b"], "a"), false)
        const group = child(host.layout, "dockTabs")
        verify(!child(group, "dockTabLockButton").visible && !child(group, "dockTabActions").visible)
        const bar = child(group, "dockTabBar")
        compare([bar.x, bar.width], [0, group.width - 10])
        compare(child(group, "dockTabHeader").height, bar.implicitHeight)
        compare(child(group, "dockTabCloseButton").toolTipText, "Закрыть: панель")
    }

    function test_settings_button_only_for_a_function_data() {
        return [
            { tag: "function", settings: () => {}, shown: true },
            { tag: "null", settings: null, shown: false },
            { tag: "text", settings: "open", shown: false }
        ]
    }

    function test_settings_button_only_for_a_function(row) {
        const host = makeHost(["a", "b"])
        host.actions = { a: record(host, "a", { settings: row.settings }) }
        show(host, tabs(["a", "b"], "a"))
        compare(child(host.layout, "dockTabSettingsButton").visible, row.shown)
    }

    function test_header_stacks_when_narrow_data() {
        return [{ tag: "wide", width: 1000, stacked: false }, { tag: "narrow", width: 200, stacked: true }]
    }

    function test_header_stacks_when_narrow(row) {
        const host = makeHost(["a", "b"])
        host.actions = { a: record(host, "a") }
        host.width = row.width
        show(host, tabs(["a", "b"], "a"))
        const group = child(host.layout, "dockTabs")
        const header = child(group, "dockTabHeader")
        const bar = child(group, "dockTabBar")
        const row2 = child(group, "dockTabActions")
        const lock = child(group, "dockTabLockButton")
        compare(group.lockHeaderWidth, lock.width + Theme.scaled(6))
        compare(group.stackedActions, row.stacked)
        compare(header.width < row2.implicitWidth + group.lockHeaderWidth + Theme.scaled(160), row.stacked)
        compare(row2.x + row2.width, header.width)
        if (row.stacked) {
            compare(header.height, bar.implicitHeight + row2.implicitHeight + Theme.scaled(4))
            compare(row2.y, bar.implicitHeight + Theme.scaled(4))
            compare(bar.x + bar.width, header.width)
        } else {
            compare(header.height, Math.max(bar.implicitHeight, row2.implicitHeight))
            compare(bar.x + bar.width, header.width - row2.width - Theme.scaled(6))
        }
        compare(bar.x, group.lockHeaderWidth)
    }

    function test_bad_active_panel_shows_first_tab_data() {
        return [
            { tag: "outside the group", active: "zz" },
            { tag: "absent", active: undefined },
            { tag: "not a text", active: 7 }
        ]
    }

    function test_bad_active_panel_shows_first_tab(row) {
        const host = tabHost(["a", "b", "c"], tabs(["a", "b", "c"], row.active), false)
        const group = child(host.layout, "dockTabs")
        compare([group.activeIndex, group.activePanel, child(group, "dockTabBar").currentIndex], [0, "a", 0])
        verify(host.panels.a.visible && !host.panels.b.visible)
    }

    function test_selection_reaches_the_tree() {
        const host = tabHost(["a", "b"], tabs(["a", "b"], "a"), false)
        const layout = host.layout
        const tree = layout.layoutTree
        const edits = spyOn(layout, "layoutEdited")
        const tab = child(layout, "dockTab_b")
        mouseClick(tab)
        compare([tree.activePanel, edits.count], ["b", 1])
        verify(host.panels.b.visible && !host.panels.a.visible)
        compare(child(layout, "dockTabs").activeIndex, 1)
    }

    function test_selection_while_rebuilding_does_not_reach_the_tree() {
        const host = tabHost(["a", "b"], tabs(["a", "b"], "a"), false)
        const layout = host.layout
        const next = tabs(["a", "b"], "a")
        const edits = spyOn(layout, "layoutEdited")
        layout.layoutTree = next
        tryVerify(() => layout.pendingNode !== null)
        wait(0)
        const pending = layout.pendingNode.item.contentItem
        compare(pending.selectionReady, false, "not ready while rebuilding")
        child(pending, "dockTabBar").currentIndex = 1
        compare([next.activePanel, edits.count], ["a", 0])
        settle(layout)
        compare([pending.activeIndex, pending.selectionReady, child(pending, "dockTabBar").currentIndex], [0, true, 0])
        compare(next.activePanel, "a")
    }

    // Whole pixels: the test's mouse events carry integer positions.
    function tabCentre(tab) {
        return [Math.floor(tab.width / 2), Math.floor(tab.height / 2)]
    }

    function test_tab_drag_threshold_data() {
        return [
            { tag: "5 + 2 px: no drag, the release selects", dx: 5, dy: 2, drags: false },
            { tag: "5 + 3 px: a drag", dx: 5, dy: 3, drags: true },
            { tag: "0 - 8 px: a drag", dx: 0, dy: -8, drags: true }
        ]
    }

    function test_tab_drag_threshold(row) {
        const host = tabHost(["a", "b"], tabs(["a", "b"], "a"), false)
        const layout = host.layout
        layout.tabDraggingEnabled = true
        const started = spyOn(layout, "panelDragStarted")
        const updated = spyOn(layout, "panelDragUpdated")
        const finished = spyOn(layout, "panelDragFinished")
        const tab = child(layout, "dockTab_b")
        const c = tabCentre(tab)
        mousePress(tab, c[0], c[1])
        mouseMove(tab, c[0] + row.dx / 2, c[1], -1, Qt.LeftButton)
        mouseMove(tab, c[0] + row.dx, c[1] + row.dy, -1, Qt.LeftButton)
        mouseRelease(tab, c[0] + row.dx, c[1] + row.dy)
        const group = child(layout, "dockTabs")
        const g = tab.mapToGlobal(c[0] + row.dx, c[1] + row.dy)
        if (row.drags) {
            compare(started.count, 1)
            compare(Array.from(started.signalArguments[0]), ["b", g.x, g.y, c[0], c[1]])
            compare(updated.count, 1)
            compare(finished.signalArguments.map(a => Array.from(a)), [["b", g.x, g.y]])
            compare(group.activeIndex, 0, "a drag selects nothing")
        } else {
            compare([started.count, updated.count, finished.count], [0, 0, 0])
            compare(group.activeIndex, 1)
            verify(tab.activeFocus)
        }
    }

    function test_tab_drag_canceled() {
        const host = tabHost(["a", "b"], tabs(["a", "b"], "a"), false)
        const layout = host.layout
        layout.tabDraggingEnabled = true
        const canceled = spyOn(layout, "panelDragCanceled")
        const tab = child(layout, "dockTab_b")
        mousePress(tab, 10, 10)
        mouseMove(tab, 30, 10, -1, Qt.LeftButton)
        tab.visible = false
        compare(canceled.count, 1)
        mouseRelease(testCase, 10, 10)
    }

    function test_double_click_maximises_data() {
        return [
            { tag: "through maximizedPanel, tab dragging on", dragging: true },
            { tag: "through maximizedPanel, tab dragging off", dragging: false },
            { tag: "through the record", dragging: true, record: true }
        ]
    }

    function test_double_click_maximises(row) {
        const host = makeHost(["a", "b"])
        host.calls = []
        if (row.record)
            host.actions = { b: record(host, "b", { maximize: () => host.calls.push("maximize") }) }
        const layout = host.layout
        layout.tabDraggingEnabled = row.dragging
        show(host, tabs(["a", "b"], "a"))
        const group = child(layout, "dockTabs")
        mouseDoubleClickSequence(child(layout, "dockTab_b"))
        compare(group.activePanel, "b")
        if (row.record) {
            compare([host.calls, layout.maximizedPanel], [["maximize"], ""])
            return
        }
        compare(layout.maximizedPanel, "b")
        compare(host.panels.b.parent, layout.maximizedArea)
        group.maximizeTab(1)
        compare(layout.maximizedPanel, "")
        compare(host.panels.b.parent, layout.slotItems.b)
    }

    function test_header_buttons_call_later() {
        const host = makeHost(["a", "b"])
        host.calls = []
        host.actions = { a: record(host, "a", { settings: () => host.calls.push("settings") }) }
        show(host, tabs(["a", "b"], "a"))
        const layout = host.layout
        child(layout, "dockTabLockButton").clicked()
        child(layout, "dockTabSettingsButton").clicked()
        child(layout, "dockTabCloseButton").clicked()
        compare(host.calls, [], "on the next turn")
        tryCompare(host.calls, "length", 3)
        compare(host.calls, ["toggleLock:false", "settings", "close:a"])
    }

    function test_markup_title_shown_as_text() {
        const host = makeHost(["a", "b"])
        host.layout.customPanelTitles = { a: "<b>x</b>" }
        host.actions = { a: record(host, "a", { title: "<i>y</i>" }) }
        show(host, tabs(["a", "b"], "a"))
        const tab = child(host.layout, "dockTab_a")
        compare(tab.text, "<b>x</b>")
        compare(tab.contentItem.textFormat, Text.PlainText)
        compare(child(host.layout, "dockTabCloseButton").toolTipText, "Закрыть: <i>y</i>")
    }

    // Drop placement ------------------------------------------------------------------------

    // A 1000 x 600 layout: "a" on the left (400 wide), then a tab group of
    // "b" and "c" from x 409 (591 wide) whose page starts below its header.
    function placementHost() {
        const host = makeHost(["a", "b", "c"])
        show(host, cut(1, 0.4, pane("a"), tabs(["b", "c"], "b")))
        const layout = host.layout
        const a = layout.slotItems.a
        const group = layout.slotItems.b.tabGroup
        compare([a.mapToItem(layout, 0, 0).x, a.mapToItem(layout, 0, 0).y, a.width, a.height], [0, 0, 400, 600])
        const o = group.mapToItem(layout, 0, 0)
        compare([o.x, o.y, group.width, group.height], [409, 0, 591, 600])
        return host
    }

    function at(layout, x, y, name) {
        const g = layout.mapToGlobal(x, y)
        return layout.dockPlacement(name || "dragged", g.x, g.y)
    }

    function edge(orientation, before, x, y, width, height) {
        return { targetPanel: "", swap: false, orientation: orientation, before: before, x: x, y: y, width: width,
                 height: height }
    }

    function target(panel, asTab, orientation, before, x, y, width, height, targetWidth, targetHeight) {
        return { targetPanel: panel, swap: false, asTab: asTab, orientation: orientation, before: before, x: x, y: y,
                 width: width, height: height, targetWidth: targetWidth, targetHeight: targetHeight }
    }

    function test_drop_placement_data() {
        return [
            { tag: "outside left", x: -1, y: 300, expected: null },
            { tag: "outside below", x: 500, y: 601, expected: null },
            { tag: "left edge zone", x: 10, y: 300, expected: edge(1, true, 0, 0, 500, 600) },
            { tag: "on the border", x: 0, y: 300, expected: edge(1, true, 0, 0, 500, 600) },
            { tag: "right edge zone", x: 990, y: 300, expected: edge(1, false, 500, 0, 500, 600) },
            { tag: "top edge zone", x: 500, y: 17, expected: edge(2, true, 0, 0, 1000, 300) },
            { tag: "bottom edge zone", x: 500, y: 590, expected: edge(2, false, 0, 300, 1000, 300) },
            { tag: "corner: left wins against top", x: 10, y: 10, expected: edge(1, true, 0, 0, 500, 600) },
            { tag: "corner: right wins against top", x: 990, y: 10, expected: edge(1, false, 500, 0, 500, 600) },
            { tag: "18 px: the slot's left side", x: 18, y: 300,
              expected: target("a", false, 1, true, 3, 3, 194, 594, 400, 600) },
            { tag: "centre of a panel", x: 200, y: 300,
              expected: target("a", true, 2, true, 6, 6, 388, 588, 400, 600) },
            { tag: "10 % from the right, 40 % from the top", x: 360, y: 240,
              expected: target("a", false, 1, false, 203, 3, 194, 594, 400, 600) },
            { tag: "top side of a panel", x: 200, y: 60,
              expected: target("a", false, 2, true, 3, 3, 394, 294, 400, 600) },
            { tag: "over the tab bar near its left end", x: 420, y: 20,
              expected: target("b", true, 2, true, 415, 6, 579, 588, 591, 600) },
            { tag: "group body near its left side", x: 420, y: 300,
              expected: target("b", false, 1, true, 412, 3, 289.5, 594, 591, 600) },
            { tag: "group bottom", x: 700, y: 560,
              expected: target("b", false, 2, false, 412, 303, 585, 294, 591, 600) },
            { tag: "over the divider: the nearer area, outside it", x: 404, y: 300,
              expected: target("a", false, 1, false, 203, 3, 194, 594, 400, 600) },
            { tag: "equally near two areas: the first registered", x: 404.5, y: 300,
              expected: target("a", false, 1, false, 203, 3, 194, 594, 400, 600) },
            { tag: "the dragged panel's own slot", x: 200, y: 300, name: "a",
              expected: target("a", true, 2, true, 6, 6, 388, 588, 400, 600) },
            { tag: "all slots hidden: the empty area", x: 500, y: 300, maximized: "a",
              expected: { targetPanel: "", orientation: 2, before: true, x: 4, y: 4, width: 992, height: 592,
                          targetWidth: 1000, targetHeight: 600 } },
            { tag: "no tree: the empty area at the edge too", x: 10, y: 300, noTree: true,
              expected: { targetPanel: "", orientation: 2, before: true, x: 4, y: 4, width: 992, height: 592,
                          targetWidth: 1000, targetHeight: 600 } },
            { tag: "zero-size layout", x: 0, y: 0, zeroSize: true, expected: null }
        ]
    }

    function test_drop_placement(row) {
        const host = placementHost()
        const layout = host.layout
        if (row.maximized)
            layout.maximizedPanel = row.maximized
        if (row.noTree)
            show(host, null)
        if (row.zeroSize)
            host.width = 0
        compare(at(layout, row.x, row.y, row.name), row.expected)
    }

    // Look check (Xvfb) -------------------------------------------------------------------------

    // A panel of the look window: the panel colour with its title, framed
    // unless its slot belongs to a tab group.
    component LookPanel: Rectangle {
        required property var layout
        required property string name
        parent: layout.slotForPanel(name)
        anchors.fill: parent
        color: Theme.panelColor
        border.width: parent && parent.sharedPanelFrame ? 0 : Theme.borderWidth
        border.color: Theme.subtleBorderColor
        radius: Theme.forDensity(Theme.densityMode).panelRadius
        Text {
            x: 8
            y: 6
            text: parent.layout.panelTitle(parent.name)
            textFormat: Text.PlainText
            color: Theme.secondaryTextColor
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
        }
    }

    Component {
        id: lookComponent
        Window {
            id: window
            property alias wide: wideLayout
            property alias narrow: narrowLayout
            property alias locked: lockedLayout
            readonly property int graphicsApi: wideLayout.GraphicsInfo.api
            width: 1000
            height: 640
            visible: true
            color: Theme.backgroundColor
            title: "Docking area"

            DockLayout {
                id: wideLayout
                x: 10
                y: 10
                width: 700
                height: 620
                panelActionProvider: name => name === "markers" ? {
                    title: "Маркеры", locked: true, helpTitle: "Маркеры", helpText: "Справка",
                    headerAction: null, settings: () => {}, toggleLock: () => {}, close: () => {}
                } : null
            }
            DockLayout {
                id: narrowLayout
                x: 740
                y: 10
                width: 230
                height: 300
                panelActionProvider: name => ({ title: name, locked: false, helpTitle: name, helpText: "",
                                                headerAction: null, toggleLock: () => {}, close: () => {} })
            }
            DockLayout {
                id: lockedLayout
                x: 720
                y: 320
                width: 270
                height: 310
                collapsiblePanels: true
                lockedPanels: ({ messages: true })
            }
            LookPanel { layout: wideLayout; name: "markers" }
            LookPanel { layout: wideLayout; name: "route" }
            LookPanel { layout: wideLayout; name: "spectrum" }
            LookPanel { layout: wideLayout; name: "signal" }
            LookPanel { layout: narrowLayout; name: "records" }
            LookPanel { layout: narrowLayout; name: "trends" }
            LookPanel { layout: lockedLayout; name: "oscilloscope" }
            LookPanel { layout: lockedLayout; name: "messages" }
        }
    }

    function test_look_docking_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(win, item, x, y, colour, label) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(p.x, p.y)
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function grab(win, name) {
        wait(300)
        Frames.drawn(testCase, win)
        verify(testTools.grabWindow(win, name))
    }

    function test_look_docking(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const win = createTemporaryObject(lookComponent, null)
        verify(win)
        win.requestActivate()
        tryCompare(win, "active", true)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const wide = win.wide
        const narrow = win.narrow
        wide.layoutTree = cut(1, 0.45, tabs(["markers", "route"], "markers"), cut(2, 0.5, pane("spectrum"), pane("signal")))
        narrow.layoutTree = tabs(["records", "trends"], "records")
        win.locked.layoutTree = cut(1, 0.5, pane("oscilloscope"), pane("messages"))
        settle(wide)
        settle(narrow)
        settle(win.locked)
        const stackedGroup = child(narrow, "dockTabs")
        verify(stackedGroup.stackedActions)
        const wideGroup = child(wide, "dockTabs")
        verify(!wideGroup.stackedActions && child(wideGroup, "dockTabSettingsButton").visible)

        const root = rootSplit(wide)
        const rootDivider = child(root, "dockDivider")
        const lower = root.secondLoader.item.contentItem
        const lowerDivider = child(lower, "dockDivider")
        const lockedSplit = rootSplit(win.locked)
        const lockedDivider = child(lockedSplit, "dockDivider")
        verify(!lockedDivider.enabled)

        // Hovered root divider; the vertical one idle; the locked one disabled.
        mouseMove(root, rootDivider.x + 4, root.height / 2)
        tryVerify(() => rootDivider.hovered)
        grab(win, "dock-layout-" + row.mode + "-hovered.png")
        expectAt(win, rootDivider, 0, 100, Theme.selectedHoverColor, "hovered divider fill")
        expectAt(win, rootDivider, 4, 100, Theme.accentColor, "hovered divider line")
        expectAt(win, lowerDivider, 40, 4, Theme.controlBorderColor, "idle divider line")
        expectAt(win, lowerDivider, 40, 1, Theme.backgroundColor, "idle divider fill")
        expectAt(win, lockedDivider, 4, 40, Theme.disabledBorderColor, "locked divider line")
        // The tab groups' frames and fills, the header rows.
        expectAt(win, wideGroup, 0, wideGroup.height / 2, Theme.borderColor, "tab group border")
        expectAt(win, wideGroup, wideGroup.width / 2, wideGroup.height - 20, Theme.panelColor, "tab group fill")
        const stackedRow = child(stackedGroup, "dockTabActions")
        const stackedBar = child(stackedGroup, "dockTabBar")
        verify(stackedRow.mapToItem(stackedGroup, 0, 0).y >= stackedBar.mapToItem(stackedGroup, 0, stackedBar.height).y)

        // Pressed root divider.
        mousePress(root, rootDivider.x + 4, root.height / 2)
        tryVerify(() => rootDivider.pressed)
        grab(win, "dock-layout-" + row.mode + "-pressed.png")
        expectAt(win, rootDivider, 0, 100, Theme.selectedColor, "pressed divider fill")
        expectAt(win, rootDivider, 4, 100, Theme.accentColor, "pressed divider line")
        mouseRelease(root, rootDivider.x + 4, root.height / 2)

        // The return highlight, held at full opacity for the grab.
        mouseMove(win.contentItem, 5, 635)
        wide.highlightPanel("spectrum")
        tryVerify(() => wide.returnHighlight.opacity === 1)
        wide.returnHighlightAnimation.pause()
        grab(win, "dock-layout-" + row.mode + "-highlight.png")
        const frame = wide.returnHighlight
        expectAt(win, frame, frame.width / 2, 0.5, Theme.accentColor, "highlight frame")
        expectAt(win, frame, frame.width / 2, 6, Theme.panelColor, "inside the frame")
        wide.returnHighlightAnimation.resume()
    }
}
