.pragma library

// Geometry maths of the UI's windows: fitting a geometry record {x, y, width,
// height} into one screen's usable area {x, y, width, height, name}, carrying
// it in proportion from one area to another, and the first size of a window
// from a reference size. Pure functions that return new records; they never
// throw, whatever the records hold (stored geometries come from files that
// people can edit). Only the four final values are rounded, halves upwards.

// The area that reference sizes are meant for (a var: the importers read it).
var referenceArea = Object.freeze({ x: 0, y: 0, width: 1920, height: 1040 })

// Size of a window that neither its geometry nor its minimum size gives.
const fallbackWidth = 640
const fallbackHeight = 440

// The number that a stored value stands for: a number as it is, a text that
// reads as one; NaN for everything else (missing, null, a truth value, an
// object, a blank text), so that such a value takes its fallback.
function numberOf(value) {
    if (typeof value === "number")
        return value
    if (typeof value === "string" && value.trim() !== "")
        return Number(value)
    return NaN
}

function finiteNumber(value) {
    return typeof value === "number" && isFinite(value)
}

function positive(value, fallback) {
    const n = numberOf(value)
    return isFinite(n) && n > 0 ? n : fallback
}

// A usable area: present, with finite x and y and a finite size above 0.
function validArea(area) {
    return !!area && typeof area === "object" && finiteNumber(area.x) && finiteNumber(area.y)
           && finiteNumber(area.width) && area.width > 0 && finiteNumber(area.height) && area.height > 0
}

// One axis of `bounded`: the rounded size and the rounded start of a window
// whose wanted start is `start` and wanted size `size`, inside [origin,
// origin + extent]. Without an extent (no valid area) only the size rules hold
// and a missing start becomes 0.
function fitAxis(start, size, minimum, fallback, origin, extent) {
    const wanted = positive(size, minimum > 0 ? minimum : fallback)
    const s = numberOf(start)
    if (extent === undefined) {
        const length = Math.round(Math.max(minimum, wanted))
        return { start: Math.round(isFinite(s) ? s : 0), length: length }
    }
    const length = Math.round(Math.min(extent, Math.max(Math.min(minimum, extent), wanted)))
    const from = isFinite(s) ? s : origin + (extent - length) / 2
    // The far edge is pulled inside first, so the near edge wins.
    return { start: Math.round(Math.max(origin, Math.min(origin + extent - length, from))), length: length }
}

// `geometry` fitted into `area`: never larger than the area, never below the
// minimum size unless the area is smaller, centred on a missing coordinate.
function bounded(geometry, area, minimumWidth, minimumHeight) {
    const g = geometry && typeof geometry === "object" ? geometry : {}
    const minW = positive(minimumWidth, 0)
    const minH = positive(minimumHeight, 0)
    const valid = validArea(area)
    const h = fitAxis(g.x, g.width, minW, fallbackWidth, valid ? area.x : 0, valid ? area.width : undefined)
    const v = fitAxis(g.y, g.height, minH, fallbackHeight, valid ? area.y : 0, valid ? area.height : undefined)
    return { x: h.start, y: v.start, width: h.length, height: v.length }
}

// `geometry` carried in proportion from the area `source` into `area`, then
// fitted; only fitted when `source` is not a valid area.
function mapped(geometry, source, area, minimumWidth, minimumHeight) {
    if (!validArea(source) || !validArea(area))
        return bounded(geometry, area, minimumWidth, minimumHeight)
    const g = geometry && typeof geometry === "object" ? geometry : {}
    const sx = area.width / source.width
    const sy = area.height / source.height
    return bounded({
                       x: area.x + sx * (numberOf(g.x) - source.x),
                       y: area.y + sy * (numberOf(g.y) - source.y),
                       width: sx * numberOf(g.width),
                       height: sy * numberOf(g.height)
                   }, area, minimumWidth, minimumHeight)
}

// A reference size scaled from the reference area to `area` (the height only
// when `scaleHeight` is not false), centred in it.
function initial(width, height, area, minimumWidth, minimumHeight, scaleHeight) {
    const valid = validArea(area)
    const w = numberOf(width)
    const h = numberOf(height)
    return bounded({
                       x: NaN,
                       y: NaN,
                       width: valid ? w * area.width / referenceArea.width : w,
                       height: valid && scaleHeight !== false ? h * area.height / referenceArea.height : h
                   }, area, minimumWidth, minimumHeight)
}

// Both areas valid and equal in position and size; the screen name is not
// compared, so two screens with the same area count as one.
function sameArea(first, second) {
    return validArea(first) && validArea(second) && first.x === second.x && first.y === second.y
           && first.width === second.width && first.height === second.height
}
