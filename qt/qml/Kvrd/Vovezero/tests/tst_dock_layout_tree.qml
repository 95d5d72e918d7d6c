import QtQuick
import QtTest
import Kvrd.Vovezero

// The tree operations of DockLayout as tables of small trees: removing
// (tab dissolution, clamped ratios, kept ratio keys), queries, placements and
// putting a panel back, the three inserts with their odd edge cases kept,
// ratio and tab memory in place, locks and least widths; then a seeded random
// sequence over the eleven-panel tree and malformed input that must not throw.
TestCase {
    id: testCase
    name: "DockLayoutTree"

    Component {
        id: layoutComponent
        DockLayout {
            width: 800
            height: 600
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function makeLayout(props) {
        const layout = createTemporaryObject(layoutComponent, testCase, props || {})
        verify(layout)
        return layout
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // Tree builders.
    function pane(name) {
        return { type: "panel", panel: name }
    }

    function cut(orientation, ratio, first, second, ratioKey) {
        const split = { type: "split", orientation: orientation, ratio: ratio, first: first, second: second }
        if (ratioKey !== undefined)
            split.ratioKey = ratioKey
        return split
    }

    function tabs(panels, activePanel) {
        return { type: "tabs", panels: panels, activePanel: activePanel }
    }

    // A text of a value with sorted keys and numbers to 12 digits, so that
    // trees compare by value.
    function canon(value) {
        if (value === undefined)
            return "undefined"
        if (typeof value === "number")
            return JSON.stringify(Number(value.toPrecision(12)))
        if (value === null || typeof value !== "object")
            return JSON.stringify(value)
        if (Array.isArray(value))
            return "[" + value.map(canon).join(",") + "]"
        return "{" + Object.keys(value).sort().map(k => JSON.stringify(k) + ":" + canon(value[k])).join(",") + "}"
    }

    function compareTree(actual, expected, label) {
        compare(canon(actual), canon(expected), label)
    }

    // A whole tree with the usual shapes: a, then b over a tab group c|d.
    function sample() {
        return cut(1, 0.3, pane("a"), cut(2, 0.6, pane("b"), tabs(["c", "d"], "c")))
    }

    // removePanel ---------------------------------------------------------------

    function test_remove_panel_data() {
        return [
            { tag: "only panel", tree: pane("a"), name: "a", expected: null },
            { tag: "one of two tabs dissolves the group", tree: tabs(["a", "b"], "a"), name: "a", expected: pane("b") },
            { tag: "active of three tabs: first remaining active", tree: tabs(["a", "b", "c"], "b"), name: "b",
              expected: tabs(["a", "c"], "a") },
            { tag: "inactive of three tabs keeps the active one", tree: tabs(["a", "b", "c"], "c"), name: "a",
              expected: tabs(["b", "c"], "c") },
            { tag: "tabs without activePanel", tree: { type: "tabs", panels: ["a", "b", "c"] }, name: "c",
              expected: tabs(["a", "b"], "a") },
            { tag: "tab names compared as strings", tree: tabs([1, 2, 3], "2"), name: "1", expected: tabs(["2", "3"], "2") },
            { tag: "the last tab", tree: tabs(["a"], "a"), name: "a", expected: null },
            { tag: "a child's only panel: the other child keeps its ratio",
              tree: cut(1, 0.3, pane("a"), cut(2, 0.7, pane("b"), pane("c"), "inner")), name: "a",
              expected: cut(2, 0.7, pane("b"), pane("c"), "inner") },
            { tag: "second child goes", tree: cut(1, 0.3, pane("a"), pane("b")), name: "b", expected: pane("a") },
            { tag: "absent panel: clamped ratios, kept keys",
              tree: cut(1, 0.95, pane("a"), cut(2, 0.05, pane("b"), tabs(["c", "d"], "d")), "outer"), name: "zz",
              expected: cut(1, 0.82, pane("a"), cut(2, 0.18, pane("b"), tabs(["c", "d"], "d")), "outer") },
            { tag: "absent panel with the main layout's bounds", minimum: 0.02,
              tree: cut(1, 0.99, pane("a"), pane("b")), name: "zz", expected: cut(1, 0.98, pane("a"), pane("b")) },
            { tag: "orientation as a number", tree: cut("2", 0.5, pane("a"), cut(1, 0.5, pane("b"), pane("c"))), name: "c",
              expected: cut(2, 0.5, pane("a"), pane("b")) },
            { tag: "leaf name as a string", tree: { type: "panel", panel: 5 }, name: "5", expected: null },
            { tag: "unknown type is a leaf", tree: { type: "weird", panel: "a" }, name: "a", expected: null },
            { tag: "panels as an object count as empty", tree: { type: "tabs", panels: { a: 1 } }, name: "x",
              expected: null },
            { tag: "split without second", tree: { type: "split", orientation: 1, ratio: 0.5, first: pane("a") },
              name: "x", expected: pane("a") },
            { tag: "text node", tree: "route", name: "route", expected: null },
            { tag: "number node", tree: 42, name: "42", expected: null },
            { tag: "undefined node", tree: undefined, name: "a", expected: null }
        ]
    }

    function test_remove_panel(row) {
        const layout = makeLayout(row.minimum !== undefined ? { minimumSplitRatio: row.minimum } : {})
        const before = canon(row.tree)
        compareTree(layout.removePanel(row.tree, row.name), row.expected)
        compare(canon(row.tree), before, "the input is left alone")
    }

    // The result is new down to the tab groups; panel leaves are shared.
    function test_remove_rebuilds_records() {
        const layout = makeLayout()
        const tree = sample()
        const result = layout.removePanel(tree, "zz")
        verify(result !== tree && result.second !== tree.second && result.second.second !== tree.second.second)
        verify(result.first === tree.first && result.second.first === tree.second.first)
        compare(layout.treeWithoutPanel("a"), null, "no tree: nothing to remove from")
        layout.layoutTree = tree
        compareTree(layout.treeWithoutPanel("a"), cut(2, 0.6, pane("b"), tabs(["c", "d"], "c")))
    }

    // Queries -------------------------------------------------------------------

    function test_bounded_ratio_data() {
        return [
            { tag: "text", value: "abc", expected: 0.5 },
            { tag: "absent", value: undefined, expected: 0.5 },
            { tag: "null", value: null, expected: 0.5 },
            { tag: "infinite", value: Infinity, expected: 0.5 },
            { tag: "minus infinite", value: -Infinity, expected: 0.5 },
            { tag: "NaN", value: NaN, expected: 0.5 },
            { tag: "object", value: { ratio: 0.3 }, expected: 0.5 },
            { tag: "0", value: 0, expected: 0.18 },
            { tag: "1", value: 1, expected: 0.82 },
            { tag: "inside", value: 0.3, expected: 0.3 },
            { tag: "numeric text", value: "0.4", expected: 0.4 },
            { tag: "0, main layout", value: 0, minimum: 0.02, expected: 0.02 },
            { tag: "1, main layout", value: 1, minimum: 0.02, expected: 0.98 }
        ]
    }

    function test_bounded_ratio(row) {
        const layout = makeLayout(row.minimum !== undefined ? { minimumSplitRatio: row.minimum } : {})
        fuzzyCompare(layout.boundedRatio(row.value), row.expected, 1e-12)
    }

    function test_queries_data() {
        const tree = sample()
        return [
            { tag: "leaf", tree: tree, name: "a", contains: true },
            { tag: "tab", tree: tree, name: "d", contains: true },
            { tag: "absent", tree: tree, name: "e", contains: false },
            { tag: "null", tree: null, name: "a", contains: false },
            { tag: "number name", tree: tabs([7, 8], "7"), name: "8", contains: true },
            { tag: "all of several", tree: tree, names: ["d", "a"], all: true },
            { tag: "one missing", tree: tree, names: ["a", "e"], all: false },
            { tag: "empty list", tree: tree, names: [], all: false },
            { tag: "not a list", tree: tree, names: "a", all: false }
        ]
    }

    function test_queries(row) {
        const layout = makeLayout()
        if (row.names !== undefined)
            compare(layout.containsAllPanels(row.tree, row.names), row.all)
        else
            compare(layout.containsPanel(row.tree, row.name), row.contains)
    }

    function test_collect_panels_data() {
        return [
            { tag: "depth first, tab order", tree: cut(2, 0.5, cut(1, 0.5, tabs(["d", "c"], "c"), pane("a")), pane("b")),
              expected: ["d", "c", "a", "b"] },
            { tag: "null", tree: null, expected: [] },
            { tag: "leaf as string", tree: pane(3), expected: ["3"] },
            { tag: "malformed panels", tree: cut(1, 0.5, { type: "tabs", panels: "ab" }, pane("b")), expected: ["b"] }
        ]
    }

    function test_collect_panels(row) {
        compare(makeLayout().collectPanels(row.tree), row.expected)
    }

    // Placements ----------------------------------------------------------------

    function test_panel_placements_data() {
        const tree = cut(1, 0.3, pane("a"), cut(2, 0.95, pane("b"), tabs(["c", "d", "e"], "c")))
        return [
            { tag: "alone in the left child", tree: tree, name: "a",
              expected: [{ orientation: 1, ratio: 0.3, before: true, siblingPanels: ["b", "c", "d", "e"] }] },
            { tag: "tab, then each split outwards, ratios bounded", tree: tree, name: "d",
              expected: [{ asTab: true, siblingPanels: ["c", "e"] },
                         { orientation: 2, ratio: 0.82, before: false, siblingPanels: ["b"] },
                         { orientation: 1, ratio: 0.3, before: false, siblingPanels: ["a"] }] },
            { tag: "absent panel", tree: tree, name: "x", expected: [] },
            { tag: "tab group of one gives no tab record", tree: cut(1, 0.5, tabs(["a"], "a"), pane("b")), name: "a",
              expected: [{ orientation: 1, ratio: 0.5, before: true, siblingPanels: ["b"] }] },
            { tag: "root leaf", tree: pane("a"), name: "a", expected: [] }
        ]
    }

    function test_panel_placements(row) {
        compareTree(makeLayout().panelPlacements(row.name, row.tree), row.expected)
    }

    function test_panel_placements_source() {
        const layout = makeLayout()
        layout.layoutTree = cut(1, 0.4, pane("a"), pane("b"))
        compareTree(layout.panelPlacements("a"), [{ orientation: 1, ratio: 0.4, before: true, siblingPanels: ["b"] }])
        compare(layout.panelPlacements("a", null), [], "an explicit null is an empty tree")
        compare(layout.panelPlacements("a", undefined), [], "an explicit undefined too")
    }

    function test_saved_placement_data() {
        const tree = cut(1, 0.3, pane("a"), cut(2, 0.6, pane("b"), tabs(["c", "d"], "c")))
        return [
            { tag: "round trip of a leaf", tree: tree, name: "a", expected: tree },
            { tag: "round trip of the lower leaf", tree: cut(2, 0.6, pane("b"), pane("c")), name: "c",
              expected: cut(2, 0.6, pane("b"), pane("c")) },
            { tag: "back into its tab group", tree: tree, name: "c", expected: cut(1, 0.3, pane("a"), cut(2, 0.6, pane("b"), tabs(["d", "c"], "c"))) },
            { tag: "no sibling docked: below everything at half", tree: tree, name: "x",
              placements: [{ orientation: 1, ratio: 0.3, before: true, siblingPanels: ["gone"] }],
              expected: cut(2, 0.5, tree, pane("x")) },
            { tag: "placements not a list", tree: pane("a"), name: "x", placements: { asTab: true },
              expected: cut(2, 0.5, pane("a"), pane("x")) },
            { tag: "an empty layout: the panel alone", tree: pane("x"), name: "x", placements: [],
              expected: pane("x") },
            { tag: "first placement without siblings, the next one used", tree: cut(1, 0.5, pane("a"), pane("b")), name: "x",
              placements: [{ asTab: true, siblingPanels: ["gone"] },
                           { orientation: 2, ratio: 0.25, before: false, siblingPanels: ["b", "gone"] }],
              expected: cut(1, 0.5, pane("a"), cut(2, 0.25, pane("b"), pane("x"))) },
            { tag: "tab siblings spread over a split: the panel is not put back",
              tree: cut(1, 0.5, pane("a"), pane("b")), name: "x", placements: [{ asTab: true, siblingPanels: ["a", "b"] }],
              expected: cut(1, 0.5, pane("a"), pane("b")) },
            { tag: "malformed entries passed over", tree: pane("a"), name: "x",
              placements: [7, null, "text", { orientation: 1, ratio: 0.3, before: true, siblingPanels: ["a"] }],
              expected: cut(1, 0.3, pane("x"), pane("a")) }
        ]
    }

    // The placements default to the ones of the panel in the tree itself.
    function test_saved_placement(row) {
        const layout = makeLayout()
        layout.layoutTree = row.tree
        const placements = row.placements !== undefined ? row.placements : layout.panelPlacements(row.name)
        compareTree(layout.treeWithPanelAtSavedPlacement(row.name, placements), row.expected)
    }

    // Inserts -------------------------------------------------------------------

    function test_insert_beside_group_data() {
        const tree = cut(1, 0.3, pane("a"), cut(2, 0.5, pane("b"), pane("c"), "k"))
        const left = { orientation: 1, ratio: 0.4, before: true }
        return [
            { tag: "beside one anchor", tree: tree, placement: left, anchors: ["b"],
              expected: cut(1, 0.3, pane("a"), cut(2, 0.5, cut(1, 0.4, pane("x"), pane("b")), pane("c"))) },
            { tag: "beside the smallest subtree with all anchors", tree: tree, placement: left, anchors: ["c", "b"],
              expected: cut(1, 0.3, pane("a"), cut(1, 0.4, pane("x"), cut(2, 0.5, pane("b"), pane("c"), "k"))) },
            { tag: "anchors over the root's children", tree: tree, placement: { orientation: 2, ratio: 0.9 },
              anchors: ["a", "c"], expected: cut(2, 0.82, tree, pane("x")) },
            { tag: "no anchors: beside the whole tree", tree: tree, placement: left, anchors: [],
              expected: cut(1, 0.4, pane("x"), tree) },
            { tag: "placement not an object", tree: pane("a"), placement: null, anchors: ["a"],
              expected: { type: "split", orientation: NaN, ratio: 0.5, first: pane("a"), second: pane("x") } },
            { tag: "null tree", tree: null, placement: left, anchors: ["a"], expected: null }
        ]
    }

    function test_insert_beside_group(row) {
        compareTree(makeLayout().insertBesidePanelGroup(row.tree, "x", row.placement, row.anchors), row.expected)
    }

    function test_insert_into_tabs_data() {
        return [
            { tag: "leaf anchor forms a group", tree: cut(1, 0.5, pane("a"), pane("b")), anchors: ["b"],
              expected: cut(1, 0.5, pane("a"), tabs(["b", "x"], "x")) },
            { tag: "group anchor", tree: tabs(["c", "d"], "c"), anchors: ["d"], expected: tabs(["c", "d", "x"], "x") },
            { tag: "already a tab: no second copy", tree: tabs(["c", "x"], "c"), anchors: ["c"],
              expected: tabs(["c", "x"], "x") },
            { tag: "descending rebuilds the split without its key", tree: cut(1, 0.99, pane("a"), pane("b"), "k"),
              anchors: ["a"], expected: cut(1, 0.82, tabs(["a", "x"], "x"), pane("b")) },
            { tag: "anchor absent", tree: cut(1, 0.5, pane("a"), pane("b")), anchors: ["zz"], same: true },
            { tag: "anchors in both children: the split unchanged", tree: cut(1, 0.5, pane("a"), tabs(["b", "c"], "b")),
              anchors: ["a", "c"], same: true },
            { tag: "no anchors", tree: pane("a"), anchors: [], same: true },
            { tag: "null", tree: null, anchors: ["a"], expected: null }
        ]
    }

    function test_insert_into_tabs(row) {
        const result = makeLayout().insertIntoTabs(row.tree, "x", row.anchors)
        if (row.same)
            verify(result === row.tree, "the same record: " + canon(result))
        else
            compareTree(result, row.expected)
    }

    function test_insert_at_target_data() {
        const pair = cut(1, 0.5, pane("a"), pane("b"), "k")
        return [
            { tag: "into an empty area", tree: null, args: ["b", 2, true, 0.3, false], expected: pane("x") },
            { tag: "whole tree, before", tree: pair, args: ["", 2, true, 0.3, false], expected: cut(2, 0.3, pane("x"), pair) },
            { tag: "whole tree, after: the new panel's share", tree: pair, args: [undefined, 1, false, 0.3, false],
              expected: cut(1, 0.7, pair, pane("x")) },
            { tag: "below a leaf, ratio as passed", tree: pair, args: ["b", 2, false, 0.3, false],
              expected: cut(1, 0.5, pane("a"), cut(2, 0.7, pane("b"), pane("x"))) },
            { tag: "left of a leaf, unbounded fresh ratio", tree: pair, args: ["a", 1, true, 0.01, false],
              expected: cut(1, 0.5, cut(1, 0.01, pane("x"), pane("a")), pane("b")) },
            { tag: "a group holding the target splits as a whole", tree: cut(2, 0.5, pane("a"), tabs(["c", "d"], "c")),
              args: ["d", 1, true, 0.4, false], expected: cut(2, 0.5, pane("a"), cut(1, 0.4, pane("x"), tabs(["c", "d"], "c"))) },
            { tag: "as a tab", tree: cut(2, 0.5, pane("a"), tabs(["c", "d"], "c")), args: ["d", 1, true, 0.4, true],
              expected: cut(2, 0.5, pane("a"), tabs(["c", "d", "x"], "x")) },
            { tag: "target not in the tree: the rebuilt tree without the panel",
              tree: cut(1, 0.95, pane("a"), pane("b"), "k"), args: ["zz", 1, true, 0.4, false],
              expected: cut(1, 0.82, pane("a"), pane("b")) },
            { tag: "target not in a leaf", tree: pane("a"), args: ["zz", 1, true, 0.4, false], expected: pane("a") },
            { tag: "split without second: the panel once, no hole",
              tree: { type: "split", orientation: 1, ratio: 0.5, first: pane("a") }, args: ["a", 2, true, 0.4, false],
              expected: cut(2, 0.4, pane("x"), pane("a")) }
        ]
    }

    function test_insert_at_target(row) {
        const a = row.args
        compareTree(makeLayout().insertAtTarget(row.tree, "x", a[0], a[1], a[2], a[3], a[4]), row.expected)
    }

    function test_tree_with_panel_data() {
        return [
            { tag: "moves a panel: removed first, ratio bounded", args: ["a", "b", 2, true, 0.99, false],
              expected: cut(2, 0.6, cut(2, 0.82, pane("a"), pane("b")), tabs(["c", "d"], "c")) },
            { tag: "into a group, asTab as a truth value", args: ["a", "c", 1, false, 0.5, "yes"],
              expected: cut(2, 0.6, pane("b"), tabs(["c", "d", "a"], "a")) },
            { tag: "beside everything", args: ["x", "", 1, false, 0.25, false],
              expected: cut(1, 0.75, sample(), pane("x")) }
        ]
    }

    function test_tree_with_panel(row) {
        const layout = makeLayout()
        layout.layoutTree = sample()
        const a = row.args
        compareTree(layout.treeWithPanel(a[0], a[1], a[2], a[3], a[4], a[5]), row.expected)
        compareTree(layout.layoutTree, sample(), "the current tree is left alone")
    }

    // In-place memory -----------------------------------------------------------

    function test_remember_ratio_data() {
        return [
            { tag: "moved", stored: 0.5, value: 0.6, ratio: 0.6, edits: 1 },
            { tag: "bounded", stored: 0.5, value: 0.99, ratio: 0.82, edits: 1 },
            { tag: "less than 0.0001 away", stored: 0.5, value: 0.50009, ratio: 0.5, edits: 0 },
            { tag: "stored ratio not a number", stored: "wide", value: 0.4, ratio: 0.4, edits: 1 }
        ]
    }

    function test_remember_ratio(row) {
        const layout = makeLayout()
        const edits = spyOn(layout, "layoutEdited")
        const split = cut(1, row.stored, pane("a"), pane("b"))
        layout.rememberRatio(split, row.value)
        compare(split.ratio, row.ratio)
        compare(edits.count, row.edits)
        layout.rememberRatio(null, 0.3)
        layout.rememberRatio(12, 0.3)
        compare(edits.count, row.edits)
    }

    // Every group holding the name takes it as active; the edit is reported
    // also when nothing changed, but not while a rebuild is under way.
    function test_remember_tab_selection() {
        const layout = makeLayout()
        const edits = spyOn(layout, "layoutEdited")
        const tree = cut(1, 0.5, tabs(["a", "b"], "a"), cut(2, 0.5, tabs(["c", "b"], "c"), tabs(["d", "e"], "d")))
        layout.layoutTree = tree
        verify(layout.rebuilding)
        layout.rememberTabSelection("b")
        compare([tree.first.activePanel, tree.second.first.activePanel, tree.second.second.activePanel], ["b", "b", "d"])
        compare(edits.count, 0, "not while rebuilding")
        tryCompare(layout, "rebuilding", false)
        layout.rememberTabSelection("zz")
        compare(edits.count, 1)
        compare(tree.second.second.activePanel, "d")
    }

    // Locks and least widths -------------------------------------------------------

    function test_locked_data() {
        const tree = cut(1, 0.5, pane("a"), cut(2, 0.5, pane("b"), tabs(["c", "d"], "c")))
        return [
            { tag: "deep leaf", locked: { b: true }, node: tree, expected: true },
            { tag: "tab", locked: { d: 1 }, node: tree, expected: true },
            { tag: "false value", locked: { a: false, b: 0 }, node: tree, expected: false },
            { tag: "other subtree", locked: { a: true }, node: tree.second, expected: false },
            { tag: "no map", locked: null, node: tree, expected: false },
            { tag: "null node", locked: { a: true }, node: null, expected: false }
        ]
    }

    function test_locked(row) {
        const layout = makeLayout({ lockedPanels: row.locked })
        compare(layout.nodeContainsLockedPanel(row.node), row.expected)
    }

    function test_minimum_node_width_data() {
        const pair = cut(1, 0.5, pane("a"), pane("b"))
        return [
            { tag: "two leaves", node: pair, expected: 369 },
            { tag: "two leaves, collapsible", node: pair, collapsible: true, expected: 9 },
            { tag: "configured width", node: pair, widths: { a: 250 }, expected: 439 },
            { tag: "configured width, collapsible", node: pair, widths: { a: 250 }, collapsible: true, expected: 259 },
            { tag: "numeric text width, junk ignored", node: pair, widths: { a: "200", b: "wide" }, expected: 389 },
            { tag: "vertical split: the wider child", node: cut(2, 0.5, pane("a"), pane("b")), widths: { b: 300 }, expected: 300 },
            { tag: "tab group margins", node: tabs(["a", "b"], "a"), widths: { b: 300 }, expected: 310 },
            { tag: "tab group, collapsible", node: tabs(["a", "b"], "a"), collapsible: true, expected: 10 },
            { tag: "nested", node: cut(1, 0.5, tabs(["a", "b"], "a"), cut(2, 0.5, pane("c"), pane("d"))), expected: 379 },
            { tag: "null", node: null, expected: 0 },
            { tag: "widths not a map", node: pane("a"), widths: 400, expected: 180 }
        ]
    }

    function test_minimum_node_width(row) {
        const layout = makeLayout({ collapsiblePanels: !!row.collapsible,
                                    panelMinimumWidths: row.widths !== undefined ? row.widths : {} })
        compare(layout.minimumNodeWidth(row.node), row.expected)
    }

    // Random sequences and malformed input ---------------------------------------

    readonly property var panelNames: ["route", "records", "signal", "oscilloscope", "spectrum", "trends", "markers",
                                       "mnemonic", "messages", "pointTable", "liveSpectrum"]

    function defaultTree() {
        return cut(1, 0.22, tabs(["route", "records"], "route"),
                 cut(1, 0.7, cut(2, 0.55, tabs(["spectrum", "signal", "oscilloscope"], "spectrum"),
                             cut(1, 0.5, tabs(["trends", "markers"], "trends"), pane("mnemonic"), "bottom")),
                   cut(2, 0.5, tabs(["pointTable", "liveSpectrum"], "pointTable"), pane("messages"))), "root")
    }

    // Problems of a tree as texts: a panel twice or unknown, a split with a
    // missing child or a ratio out of bounds, a tab group of fewer than two.
    function treeProblems(tree, minimum) {
        const problems = []
        const seen = Object.create(null)
        function note(name) {
            if (seen[name])
                problems.push("twice: " + name)
            if (panelNames.indexOf(name) < 0)
                problems.push("unknown: " + name)
            seen[name] = true
        }
        const stack = tree === null ? [] : [tree]
        while (stack.length > 0) {
            const n = stack.pop()
            if (n === null || typeof n !== "object") {
                problems.push("not a record: " + n)
            } else if (n.type === "split") {
                if (!n.first || !n.second)
                    problems.push("split with a missing child")
                if (!(n.ratio >= minimum - 1e-9 && n.ratio <= 1 - minimum + 1e-9))
                    problems.push("ratio " + n.ratio)
                stack.push(n.second, n.first)
            } else if (n.type === "tabs") {
                if (!Array.isArray(n.panels) || n.panels.length < 2)
                    problems.push("tab group of " + JSON.stringify(n.panels))
                else if (n.panels.indexOf(n.activePanel) < 0)
                    problems.push("active tab " + n.activePanel)
                for (const p of n.panels || [])
                    note(p)
            } else {
                note(n.panel)
            }
        }
        return problems
    }

    function test_random_sequence_data() {
        return [{ tag: "seed 1", seed: 1 }, { tag: "seed 7", seed: 7 }, { tag: "seed 2024", seed: 2024 }]
    }

    // Removes and inserts as the controllers make them: moves beside or into
    // a shown panel, hiding with its placements, and putting back.
    function test_random_sequence(row) {
        const layout = makeLayout({ minimumSplitRatio: 0.02 })
        let state = row.seed
        function random() {
            state = (state * 1103515245 + 12345) % 2147483648
            return state / 2147483648
        }
        function pick(list) {
            return list[Math.floor(random() * list.length)]
        }
        let tree = defaultTree()
        const saved = Object.create(null)
        for (let step = 0; step < 400; ++step) {
            layout.layoutTree = tree
            const shown = layout.collectPanels(tree)
            const hidden = panelNames.filter(p => shown.indexOf(p) < 0)
            const action = random()
            if (action < 0.3 && shown.length > 1) {
                const name = pick(shown)
                saved[name] = layout.panelPlacements(name)
                tree = layout.treeWithoutPanel(name)
            } else if (action < 0.5 && hidden.length > 0) {
                const name = pick(hidden)
                tree = layout.treeWithPanelAtSavedPlacement(name, saved[name])
            } else if (shown.length > 1) {
                const name = pick(shown)
                const others = shown.filter(p => p !== name)
                tree = layout.treeWithPanel(name, pick(others), random() < 0.5 ? 1 : 2, random() < 0.5, random(),
                                            random() < 0.3)
                verify(layout.containsPanel(tree, name), "a move next to a shown panel keeps it at step " + step)
            }
            compare(treeProblems(tree, 0.02), [], "step " + step + ": " + JSON.stringify(tree))
        }
        layout.layoutTree = null
    }

    // A 5000-deep chain, built without recursion.
    function deepTree() {
        let node = pane("p0")
        for (let i = 1; i <= 5000; ++i)
            node = cut(i % 2 + 1, 0.5, node, pane("p" + i))
        return node
    }

    function test_malformed_input_data() {
        const cyclic = cut(1, 0.5, null, pane("b"))
        cyclic.first = cyclic
        const bare = Object.create(null)
        bare.type = "tabs"
        bare.panels = ["a", "b"]
        const bareName = Object.create(null)
        return [
            { tag: "number", node: 17 },
            { tag: "text", node: "split" },
            { tag: "true", node: true },
            { tag: "array", node: ["a", "b"] },
            { tag: "function", node: function () { return pane("a") } },
            { tag: "panels as an object", node: { type: "tabs", panels: { 0: "a", length: 1 }, activePanel: "a" } },
            { tag: "split without second", node: { type: "split", orientation: 1, ratio: 0.5, first: pane("a") } },
            { tag: "split of texts", node: { type: "split", orientation: "x", ratio: "y", first: "a", second: 3 } },
            { tag: "prototype-free record", node: bare },
            { tag: "panel without string form", node: { type: "panel", panel: bareName } },
            { tag: "cyclic", node: cyclic },
            { tag: "5000 deep", node: deepTree() }
        ]
    }

    // Every operation answers something for any node and never throws.
    function test_malformed_input(row) {
        const layout = makeLayout({ panelMinimumWidths: { a: "x" }, lockedPanels: { b: true } })
        const node = row.node
        const answers = []
        try {
            answers.push(layout.removePanel(node, "a"), layout.containsPanel(node, "a"),
                         layout.containsAllPanels(node, ["a", "b"]), layout.collectPanels(node),
                         layout.panelPlacements("a", node), layout.insertBesidePanelGroup(node, "x", node, ["a"]),
                         layout.insertIntoTabs(node, "x", ["a"]), layout.insertAtTarget(node, "x", "a", 1, true, 0.5, true),
                         layout.insertAtTarget(node, "x", "b", 2, false, 0.5, false), layout.boundedRatio(node),
                         layout.nodeContainsLockedPanel(node), layout.minimumNodeWidth(node))
            layout.rememberRatio(node, 0.4)
            layout.layoutTree = node
            answers.push(layout.treeWithoutPanel("a"), layout.treeWithPanel("x", "b", 1, true, 0.5, false),
                         layout.treeWithPanelAtSavedPlacement("x", [{ asTab: true, siblingPanels: ["a"] }]),
                         layout.panelPlacements("b"), layout.panelIsDocked("a"))
            layout.rememberTabSelection("a")
        } catch (e) {
            fail("threw " + e)
        }
        compare(answers.length, 17)
        verify(isFinite(layout.minimumNodeWidth(node)))
        verify(Array.isArray(layout.collectPanels(node)))
        layout.layoutTree = null
    }
}
