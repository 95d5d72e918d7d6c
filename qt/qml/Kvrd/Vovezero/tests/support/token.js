.pragma library

// Resolves a colour named in a test table to "#rrggbb" or "#aarrggbb": "name"
// is read from the control's style object, "Theme.name" from the Theme,
// "text:name" is the readable text colour on the style's colour `name`, and a
// "#" colour or "transparent" stands as it is.
function resolve(theme, style, spec) {
    if (spec === "transparent")
        return "#00000000"
    if (spec.indexOf("#") === 0)
        return name(spec)
    if (spec.indexOf("Theme.") === 0)
        return name(theme[spec.slice(6)])
    if (spec.indexOf("text:") === 0)
        return name(theme.actionTextFor(style[spec.slice(5)]))
    if (style[spec] === undefined)
        throw new Error("unknown token " + spec)
    return name(style[spec])
}

function name(value) {
    return String(Qt.color(value))
}
