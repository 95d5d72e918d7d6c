.pragma library

// Where items of a window can be seen and reached: an item's rectangle in the
// window's content, cut by the window and by every clipping item above it,
// and the horizontal scroll bars a screen shows.

function visibleRect(item, window) {
    const root = window.contentItem
    const p = item.mapToItem(root, 0, 0)
    const r = { x: 0, y: 0, right: window.width, bottom: window.height }
    for (let a = item.parent; a && a !== root; a = a.parent) {
        if (!a.clip)
            continue
        const o = a.mapToItem(root, 0, 0)
        r.x = Math.max(r.x, o.x)
        r.y = Math.max(r.y, o.y)
        r.right = Math.min(r.right, o.x + a.width)
        r.bottom = Math.min(r.bottom, o.y + a.height)
    }
    return { item: { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height }, view: r }
}

// Whether the whole item shows: inside the window and every clip above it.
function wholeInView(item, window) {
    const v = visibleRect(item, window)
    return v.item.x >= v.view.x - 0.5 && v.item.y >= v.view.y - 0.5 && v.item.right <= v.view.right + 0.5
            && v.item.bottom <= v.view.bottom + 0.5
}

// Whether the item lies whole across: its left and right edges inside.
function wholeAcross(item, window) {
    const v = visibleRect(item, window)
    return v.item.x >= v.view.x - 0.5 && v.item.right <= v.view.right + 0.5
}

// A text for a failure message: the item's place and the view it lies in.
function describe(item, window) {
    const v = visibleRect(item, window)
    const n = x => Math.round(x)
    return item.objectName + " at " + n(v.item.x) + ".." + n(v.item.right) + " x " + n(v.item.y) + ".." + n(v.item.bottom)
            + " in the view " + n(v.view.x) + ".." + n(v.view.right) + " x " + n(v.view.y) + ".." + n(v.view.bottom)
}

// The object names of the horizontal scroll bars shown below `item`: visible,
// and with less than the whole content in view.
function shownHorizontalBars(item) {
    const found = []
    const visit = (node, depth) => {
        if (!node || !node.visible || depth > 80)
            return
        if (node.orientation === 1 && node.size !== undefined && node.policy !== undefined && node.width > 0
                && node.size < 0.999)
            found.push((node.objectName || "scroll bar") + " of " + (node.parent ? node.parent.objectName : "")
                       + " (" + node.size.toFixed(3) + ")")
        for (let i = 0; i < node.children.length; ++i)
            visit(node.children[i], depth + 1)
    }
    visit(item, 0)
    return found
}
