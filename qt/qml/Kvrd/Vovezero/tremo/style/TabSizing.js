.pragma library

// The widths of a tab bar's tabs, from their captions' own widths `own`, the
// bar's `availableWidth` and its `spacing`. The tabs share the bar equally
// while each caption fits its share; a tab whose caption needs more takes its
// own width and the others share the rest. Where the captions together are
// wider than the bar, each tab is as wide as its caption and the bar scrolls:
// a caption is cut only where no room is left.
function shared(own, availableWidth, spacing) {
    let room = availableWidth - (own.length - 1) * spacing
    const total = own.reduce((sum, w) => sum + w, 0)
    if (total >= room)
        return own.slice()
    const wide = own.map(() => false)
    let count = own.length
    for (let changed = true; changed && count > 0;) {
        changed = false
        for (let i = 0; i < own.length; ++i) {
            if (!wide[i] && own[i] > room / count) {
                wide[i] = true
                room -= own[i]
                --count
                changed = true
            }
        }
    }
    return own.map((w, i) => wide[i] ? w : room / count)
}

// Brings the chosen tab of a bar that scrolls whole into view (`contain`:
// ListView.Contain); the bar's content item is its list view.
function showCurrent(bar, contain) {
    const list = bar.contentItem
    if (list && typeof list["positionViewAtIndex"] === "function")
        list["positionViewAtIndex"](bar.currentIndex, contain)
}
