.pragma library

// Operations on a dock layout tree: nested two-child splits whose leaves are
// single panels or tab groups of panels.
//
//   {type: "panel", panel}
//   {type: "split", orientation, ratio, ratioKey (optional), first, second}
//   {type: "tabs", panels, activePanel}
//
// Orientation is Qt's value (1 horizontal: `first` on the left; anything else
// vertical: `first` on top); `ratio` is the share of `first`. A record whose
// type is neither "split" nor "tabs" is a panel leaf.
//
// Trees come from stored JSON that people can edit, so nothing here throws:
// a node that is not an object counts as null, a `panels` that is not an array
// as empty, and a node deeper than `maximumDepth` as null (this also bounds
// the recursion on a cyclic or absurdly deep value). The functions return new
// records and leave their input alone; only the `remember…` functions of
// DockLayout change a tree in place. `cfg` carries the owning layout's
// settings: {minimumSplitRatio, collapsiblePanels, panelMinimumWidths,
// panelMinimumHeights, lockedPanels}.

var maximumDepth = 100

// Least width of a panel and least height of a vertical split's child while
// panels are not collapsible, the divider's thickness and the tab group's
// margins on both sides, in pixels.
var panelBaseWidth = 180
var panelBaseHeight = 130
var dividerThickness = 9
var tabGroupMargins = 10

// The object itself, or null for anything else.
function nodeOf(value) {
    return value !== null && typeof value === "object" ? value : null
}

// A value as a name: its string form, "" when absent or when it has none.
function textOf(value) {
    if (value === undefined || value === null)
        return ""
    try {
        return String(value)
    } catch (e) {
        return ""
    }
}

// A number as it is, a text that reads as one; NaN for everything else.
function numberOf(value) {
    if (typeof value === "number")
        return value
    if (typeof value === "string" && value.trim() !== "")
        return Number(value)
    return NaN
}

// Whether `object` holds `key` itself, not through its prototype.
function hasOwn(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key)
}

function kindOf(node) {
    const type = node.type
    return type === "split" || type === "tabs" ? type : "panel"
}

function leafName(node) {
    const n = nodeOf(node)
    return n ? textOf(n.panel) : ""
}

// The names of a tab group, as texts; empty when `panels` is not an array.
function tabPanels(node) {
    const n = nodeOf(node)
    if (!n || !Array.isArray(n.panels))
        return []
    return n.panels.map(textOf)
}

function namesOf(list) {
    return Array.isArray(list) ? list.map(textOf) : []
}

function child(node, key, depth) {
    return depth >= maximumDepth ? null : nodeOf(node[key])
}

function boundedRatio(cfg, value) {
    let v = numberOf(value)
    if (!isFinite(v))
        v = 0.5
    const m = numberOf(cfg.minimumSplitRatio)
    const low = isFinite(m) ? m : 0.18
    return Math.min(1 - low, Math.max(low, v))
}

// A split record built by an operation: orientation as a number, ratio
// bounded. A missing child (only a malformed input has one) gives the other
// child in the split's place, so no result holds a split with a hole.
function rebuiltSplit(cfg, old, first, second, keepKey) {
    if (!first)
        return second
    if (!second)
        return first
    const split = { type: "split", orientation: numberOf(old.orientation), ratio: boundedRatio(cfg, old.ratio),
                    first: first, second: second }
    if (keepKey && old.ratioKey !== undefined)
        split.ratioKey = old.ratioKey
    return split
}

function leaf(panelName) {
    return { type: "panel", panel: panelName }
}

// removePanel ---------------------------------------------------------------

function removePanel(cfg, node, panelName) {
    return removeFrom(cfg, nodeOf(node), textOf(panelName), 0)
}

function removeFrom(cfg, node, name, depth) {
    if (!node)
        return null
    const kind = kindOf(node)
    if (kind === "tabs") {
        const kept = tabPanels(node).filter(p => p !== name)
        if (kept.length === 0)
            return null
        if (kept.length === 1)
            return leaf(kept[0])
        const old = textOf(node.activePanel)
        return { type: "tabs", panels: kept, activePanel: kept.indexOf(old) >= 0 ? old : kept[0] }
    }
    if (kind === "panel")
        return leafName(node) === name ? null : node
    const first = removeFrom(cfg, child(node, "first", depth), name, depth + 1)
    const second = removeFrom(cfg, child(node, "second", depth), name, depth + 1)
    return rebuiltSplit(cfg, node, first, second, true)
}

// Queries -------------------------------------------------------------------

function containsPanel(node, panelName) {
    return containsIn(nodeOf(node), textOf(panelName), 0)
}

function containsIn(node, name, depth) {
    if (!node)
        return false
    const kind = kindOf(node)
    if (kind === "tabs")
        return tabPanels(node).indexOf(name) >= 0
    if (kind === "panel")
        return leafName(node) === name
    return containsIn(child(node, "first", depth), name, depth + 1)
            || containsIn(child(node, "second", depth), name, depth + 1)
}

function containsAllPanels(node, panelNames) {
    const names = namesOf(panelNames)
    if (names.length === 0)
        return false
    const n = nodeOf(node)
    for (const name of names) {
        if (!containsIn(n, name, 0))
            return false
    }
    return true
}

function collectPanels(node) {
    const out = []
    collectInto(nodeOf(node), out, 0)
    return out
}

function collectInto(node, out, depth) {
    if (!node)
        return
    const kind = kindOf(node)
    if (kind === "tabs") {
        for (const p of tabPanels(node))
            out.push(p)
    } else if (kind === "panel") {
        out.push(leafName(node))
    } else {
        collectInto(child(node, "first", depth), out, depth + 1)
        collectInto(child(node, "second", depth), out, depth + 1)
    }
}

// Placements: where a panel sat, innermost level first --------------------

function panelPlacements(cfg, tree, panelName) {
    return placementsIn(cfg, nodeOf(tree), textOf(panelName), 0)
}

function placementsIn(cfg, node, name, depth) {
    if (!node)
        return []
    const kind = kindOf(node)
    if (kind === "tabs") {
        const panels = tabPanels(node)
        if (panels.indexOf(name) < 0)
            return []
        const others = panels.filter(p => p !== name)
        return others.length > 0 ? [{ asTab: true, siblingPanels: others }] : []
    }
    if (kind === "panel")
        return []
    const first = child(node, "first", depth)
    const second = child(node, "second", depth)
    const before = containsIn(first, name, depth + 1)
    const branch = before ? first : second
    if (!before && !containsIn(branch, name, depth + 1))
        return []
    const inner = placementsIn(cfg, branch, name, depth + 1)
    inner.push({ orientation: numberOf(node.orientation), ratio: boundedRatio(cfg, node.ratio), before: before,
                 siblingPanels: collectPanels(before ? second : first) })
    return inner
}

// Inserts -------------------------------------------------------------------

function insertBesidePanelGroup(cfg, node, panelName, placement, anchors) {
    return besideIn(cfg, nodeOf(node), textOf(panelName), nodeOf(placement) || {}, namesOf(anchors), 0)
}

function besideIn(cfg, node, name, placement, anchors, depth) {
    if (!node)
        return null
    if (kindOf(node) === "split") {
        const first = child(node, "first", depth)
        const second = child(node, "second", depth)
        if (containsAllPanels(first, anchors))
            return rebuiltSplit(cfg, node, besideIn(cfg, first, name, placement, anchors, depth + 1), second, false)
        if (containsAllPanels(second, anchors))
            return rebuiltSplit(cfg, node, first, besideIn(cfg, second, name, placement, anchors, depth + 1), false)
    }
    const before = !!placement.before
    return { type: "split", orientation: numberOf(placement.orientation), ratio: boundedRatio(cfg, placement.ratio),
             first: before ? leaf(name) : node, second: before ? node : leaf(name) }
}

function insertIntoTabs(cfg, node, panelName, anchors) {
    return tabsIn(cfg, nodeOf(node), textOf(panelName), namesOf(anchors), 0)
}

function tabsIn(cfg, node, name, anchors, depth) {
    if (!node)
        return null
    const kind = kindOf(node)
    if (kind === "tabs") {
        const panels = tabPanels(node)
        if (!panels.some(p => anchors.indexOf(p) >= 0))
            return node
        if (panels.indexOf(name) < 0)
            panels.push(name)
        return { type: "tabs", panels: panels, activePanel: name }
    }
    if (kind === "panel") {
        const own = leafName(node)
        if (anchors.indexOf(own) < 0)
            return node
        return { type: "tabs", panels: [own, name], activePanel: name }
    }
    const first = child(node, "first", depth)
    const second = child(node, "second", depth)
    if (containsAllPanels(first, anchors))
        return rebuiltSplit(cfg, node, tabsIn(cfg, first, name, anchors, depth + 1), second, false)
    if (containsAllPanels(second, anchors))
        return rebuiltSplit(cfg, node, first, tabsIn(cfg, second, name, anchors, depth + 1), false)
    // Anchors spread over both children: the split as it is, without the panel.
    return node
}

// `ratio` is the new panel's share; it is taken as passed.
function insertAtTarget(cfg, node, panelName, targetPanel, orientation, before, ratio, asTab) {
    const name = textOf(panelName)
    const n = nodeOf(node)
    if (!n)
        return leaf(name)
    const target = textOf(targetPanel)
    if (target === "")
        return splitWhole(n, name, orientation, before, ratio)
    return targetIn(cfg, n, name, target, orientation, !!before, ratio, !!asTab, 0)
}

function splitWhole(node, name, orientation, before, ratio) {
    const first = !!before
    return { type: "split", orientation: orientation, ratio: first ? ratio : 1 - ratio,
             first: first ? leaf(name) : node, second: first ? node : leaf(name) }
}

function targetIn(cfg, node, name, target, orientation, before, ratio, asTab, depth) {
    // Inside a split a missing child stays missing; rebuiltSplit drops it.
    if (!node)
        return null
    if (asTab && containsIn(node, target, depth))
        return tabsIn(cfg, node, name, [target], depth)
    if (kindOf(node) !== "split")
        return containsIn(node, target, depth) ? splitWhole(node, name, orientation, before, ratio) : node
    return rebuiltSplit(cfg, node,
                        targetIn(cfg, child(node, "first", depth), name, target, orientation, before, ratio, asTab,
                                 depth + 1),
                        targetIn(cfg, child(node, "second", depth), name, target, orientation, before, ratio, asTab,
                                 depth + 1),
                        false)
}

// The panel back where its placements say, beside the first recorded
// neighbours that the tree still holds; below everything when none is left.
function treeWithPanelAtSavedPlacement(cfg, tree, panelName, placements) {
    const name = textOf(panelName)
    const base = removePanel(cfg, tree, name)
    const list = Array.isArray(placements) ? placements : []
    for (const entry of list) {
        const placement = nodeOf(entry)
        if (!placement)
            continue
        const present = namesOf(placement.siblingPanels).filter(p => containsIn(base, p, 0))
        if (present.length === 0)
            continue
        if (placement.asTab)
            return insertIntoTabs(cfg, base, name, present)
        return insertBesidePanelGroup(cfg, base, name, placement, present)
    }
    return insertAtTarget(cfg, base, name, "", 2, false, 0.5, false)
}

// Views' helpers --------------------------------------------------------------

function panelLocked(cfg, panelName) {
    const locked = nodeOf(cfg.lockedPanels)
    if (!locked)
        return false
    try {
        return !!locked[textOf(panelName)]
    } catch (e) {
        return false
    }
}

function nodeContainsLockedPanel(cfg, node) {
    return lockedIn(cfg, nodeOf(node), 0)
}

function lockedIn(cfg, node, depth) {
    if (!node)
        return false
    const kind = kindOf(node)
    if (kind === "tabs")
        return tabPanels(node).some(p => panelLocked(cfg, p))
    if (kind === "panel")
        return panelLocked(cfg, leafName(node))
    return lockedIn(cfg, child(node, "first", depth), depth + 1)
            || lockedIn(cfg, child(node, "second", depth), depth + 1)
}

// A panel's entry of a map of least sizes, 0 when absent or not a number.
function configuredSize(sizes, name) {
    const map = nodeOf(sizes)
    if (!map)
        return 0
    let w = NaN
    try {
        w = numberOf(map[name])
    } catch (e) {
        w = NaN
    }
    return isFinite(w) ? w : 0
}

function configuredWidth(cfg, name) {
    return configuredSize(cfg.panelMinimumWidths, name)
}

function minimumNodeWidth(cfg, node) {
    return widthOf(cfg, nodeOf(node), cfg.collapsiblePanels ? 0 : panelBaseWidth, 0)
}

function widthOf(cfg, node, base, depth) {
    if (!node)
        return 0
    const kind = kindOf(node)
    if (kind === "panel")
        return Math.max(base, configuredWidth(cfg, leafName(node)))
    if (kind === "tabs")
        return tabPanels(node).reduce((w, p) => Math.max(w, configuredWidth(cfg, p)), base) + tabGroupMargins
    const a = widthOf(cfg, child(node, "first", depth), base, depth + 1)
    const b = widthOf(cfg, child(node, "second", depth), base, depth + 1)
    return numberOf(node.orientation) === 1 ? a + b + dividerThickness : Math.max(a, b)
}

// The least height at which a subtree shows each of its panels at its entry
// of `panelMinimumHeights`: a tab group is as tall as its tallest panel's
// entry (an entry counts the panel's own header, which the tab bar replaces),
// a vertical split adds its children and its divider, a horizontal split
// takes the taller child.
function minimumNodeHeight(cfg, node) {
    return heightOf(cfg, nodeOf(node), 0)
}

function heightOf(cfg, node, depth) {
    if (!node)
        return 0
    const kind = kindOf(node)
    if (kind === "panel")
        return configuredSize(cfg.panelMinimumHeights, leafName(node))
    if (kind === "tabs")
        return tabPanels(node).reduce((h, p) => Math.max(h, configuredSize(cfg.panelMinimumHeights, p)), 0)
    const a = heightOf(cfg, child(node, "first", depth), depth + 1)
    const b = heightOf(cfg, child(node, "second", depth), depth + 1)
    return numberOf(node.orientation) === 1 ? Math.max(a, b) : a + b + dividerThickness
}

// Whether a panel's least size along an axis (widths across, heights down)
// counts in that of the subtree: through a split along the axis, whose
// children add up, it does; through a split across it, only on the side that
// is the longer one, since there the other side sets the subtree's least size
// and the panel giving way would free nothing.
function panelCountsInLeastSize(cfg, node, panelName, horizontal) {
    const name = textOf(panelName)
    const base = cfg.collapsiblePanels ? 0 : panelBaseWidth
    const least = n => horizontal ? widthOf(cfg, n, base, 0) : heightOf(cfg, n, 0)
    let n = nodeOf(node)
    for (let depth = 0; n && kindOf(n) === "split"; ++depth) {
        const first = child(n, "first", depth)
        const second = child(n, "second", depth)
        const inFirst = containsIn(first, name, depth + 1)
        if (!inFirst && !containsIn(second, name, depth + 1))
            return false
        const side = inFirst ? first : second
        if ((numberOf(n.orientation) === 1) !== horizontal && least(side) + 1 < least(inFirst ? second : first))
            return false
        n = side
    }
    return n !== null && containsIn(n, name, 0)
}

// Visits the tab groups and splits of a tree, setting `activePanel` of every
// group that holds the panel, in place.
function markTabSelection(node, panelName, depth) {
    const n = nodeOf(node)
    if (!n || depth > maximumDepth)
        return
    const kind = kindOf(n)
    if (kind === "tabs") {
        if (tabPanels(n).indexOf(panelName) >= 0)
            n.activePanel = panelName
    } else if (kind === "split") {
        markTabSelection(n.first, panelName, depth + 1)
        markTabSelection(n.second, panelName, depth + 1)
    }
}

// The panel leaf (not a tab) that shows the panel, or null.
function findLeaf(node, panelName, depth) {
    const n = nodeOf(node)
    if (!n || depth > maximumDepth)
        return null
    const kind = kindOf(n)
    if (kind === "panel")
        return leafName(n) === panelName ? n : null
    if (kind === "tabs")
        return null
    return findLeaf(n.first, panelName, depth + 1) || findLeaf(n.second, panelName, depth + 1)
}
