.pragma library

// Where a floating notice stands in its corner of a window without covering
// the window's command buttons. The notice keeps its side and its margins;
// where a shown button lies under the place, the notice stands above it (and
// above every button that place covers in turn), and it never rises past the
// top margin.

// The command buttons of the window's content: the themed buttons (those
// with `accentButton` and `dangerButton`) that are shown, with a size, and
// whose area some part of the window shows, as rectangles in the content's
// coordinates clipped to what their clipping ancestors show. `skip` and its
// descendants are passed over.
function commandButtonAreas(content, skip) {
    const areas = []
    const visit = item => {
        if (!item || item === skip || !item.visible || item.opacity <= 0)
            return
        if (typeof item.accentButton === "boolean" && typeof item.dangerButton === "boolean") {
            const area = shownArea(content, item)
            if (area !== null)
                areas.push(area)
            return
        }
        const children = item.children
        for (let i = 0; i < children.length; ++i)
            visit(children[i])
    }
    visit(content)
    return areas
}

// The part of `item` that its clipping ancestors up to `content` leave
// shown, in `content`'s coordinates; null when none is.
function shownArea(content, item) {
    if (!(item.width > 0) || !(item.height > 0))
        return null
    const origin = item.mapToItem(content, 0, 0)
    let left = origin.x
    let top = origin.y
    let right = left + item.width
    let bottom = top + item.height
    for (let p = item.parent; p && p !== content; p = p.parent) {
        if (!p.clip)
            continue
        const at = p.mapToItem(content, 0, 0)
        left = Math.max(left, at.x)
        top = Math.max(top, at.y)
        right = Math.min(right, at.x + p.width)
        bottom = Math.min(bottom, at.y + p.height)
    }
    left = Math.max(left, 0)
    top = Math.max(top, 0)
    right = Math.min(right, content.width)
    bottom = Math.min(bottom, content.height)
    return right > left && bottom > top ? { x: left, y: top, width: right - left, height: bottom - top } : null
}

// How far above its bottom margin a notice of `width` × `height`, placed
// `margin` from the right and bottom edges of `content`, must stand so that
// it covers none of `areas`, keeping `gap` to the button below it; 0 when it
// covers none where it stands. The lift stops where the notice would pass the
// top margin.
function liftAbove(content, areas, width, height, margin, gap) {
    const right = content.width - margin
    const left = right - width
    const lowest = content.height - margin
    const highest = margin + height
    let bottom = lowest
    for (let pass = 0; pass <= areas.length; ++pass) {
        const covered = areas.filter(a => a.x < right && a.x + a.width > left && a.y < bottom
                                          && a.y + a.height > bottom - height)
        if (covered.length === 0)
            break
        const next = Math.min(...covered.map(a => a.y)) - gap
        if (next < highest)
            return Math.max(0, lowest - highest)
        bottom = next
    }
    return Math.max(0, lowest - bottom)
}
