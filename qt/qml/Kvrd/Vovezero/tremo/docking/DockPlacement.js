.pragma library

// Where a panel dropped at a point of a docking area would land. Pure maths
// over the layout's size and the areas of its shown slots; DockLayout maps the
// items into its own coordinates and calls placementAt.
//
// An answer is null (no drop here) or a record whose x, y, width and height are
// the preview rectangle in the layout's coordinates:
//   outer edge  {targetPanel "", swap false, orientation, before, x, y, width, height}
//   empty area  {targetPanel "", orientation 2, before true, x, y, width, height, targetWidth, targetHeight}
//   at a panel  {targetPanel, swap false, asTab, orientation, before, x, y, width, height, targetWidth,
//                targetHeight}

// Distance from the layout's border, in unscaled pixels, that docks to a whole side.
var edgeZone = 18
// Share of an area's size along each side outside its central (tab) box.
var centreMargin = 0.22
// Insets of the previews.
var emptyInset = 4
var previewInset = 3

// `areas`: the candidate slots in registry order, each {panel, x, y, width,
// height, inTabs, slotTop}: the slot's area (its whole tab group when inTabs),
// and the top of the slot itself.
function placementAt(px, py, width, height, hasTree, areas) {
    if (!(width >= 1) || !(height >= 1) || !isFinite(px) || !isFinite(py))
        return null
    if (px < 0 || px > width || py < 0 || py > height)
        return null
    const d = Math.min(px, width - px, py, height - py)
    if (hasTree && d < edgeZone)
        return outerEdge(px, py, width, height, d)
    const target = nearestArea(px, py, areas)
    if (!target)
        return { targetPanel: "", orientation: 2, before: true, x: emptyInset, y: emptyInset,
                 width: Math.max(0, width - 2 * emptyInset), height: Math.max(0, height - 2 * emptyInset),
                 targetWidth: Math.max(1, width), targetHeight: Math.max(1, height) }
    return atArea(px, py, target)
}

// Left and right win a tie against top and bottom, left against right, top
// against bottom.
function outerEdge(px, py, width, height, d) {
    const horizontal = d === px || d === width - px
    const before = horizontal ? d === px : d === py
    return {
        targetPanel: "", swap: false, orientation: horizontal ? 1 : 2, before: before,
        x: horizontal && !before ? width / 2 : 0,
        y: !horizontal && !before ? height / 2 : 0,
        width: horizontal ? width / 2 : width,
        height: horizontal ? height : height / 2
    }
}

// The area with the least squared distance to the point (0 inside); the first
// one wins a tie.
function nearestArea(px, py, areas) {
    let best = null
    let bestDistance = Infinity
    const list = Array.isArray(areas) ? areas : []
    for (const a of list) {
        const dx = Math.max(a.x - px, 0, px - a.x - a.width)
        const dy = Math.max(a.y - py, 0, py - a.y - a.height)
        const distance = dx * dx + dy * dy
        if (distance < bestDistance) {
            best = a
            bestDistance = distance
        }
    }
    return best
}

function atArea(px, py, a) {
    const fx = (px - a.x) / Math.max(1, a.width)
    const fy = (py - a.y) / Math.max(1, a.height)
    const left = fx
    const right = 1 - fx
    const top = fy
    const bottom = 1 - fy
    const nearest = Math.min(left, right, top, bottom)
    const centre = nearest > centreMargin
    const overTabBar = a.inTabs && py >= a.y && py < a.slotTop && fx >= 0 && fx <= 1
    const asTab = centre || overTabBar
    let x = a.x
    let y = a.y
    let w = a.width
    let h = a.height
    let orientation = 2
    let before = true
    if (asTab) {
        x += previewInset
        y += previewInset
        w -= 2 * previewInset
        h -= 2 * previewInset
    } else if (nearest === left || nearest === right) {
        orientation = 1
        before = nearest === left
        w = a.width / 2
        if (!before)
            x += a.width - w
    } else {
        before = nearest === top
        h = a.height / 2
        if (!before)
            y += a.height - h
    }
    return {
        targetPanel: a.panel, swap: false, asTab: asTab, orientation: orientation, before: before,
        x: x + previewInset, y: y + previewInset,
        width: Math.max(0, w - 2 * previewInset), height: Math.max(0, h - 2 * previewInset),
        targetWidth: Math.max(1, a.width), targetHeight: Math.max(1, a.height)
    }
}
