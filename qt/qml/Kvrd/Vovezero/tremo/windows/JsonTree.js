.pragma library

// The JSON viewer's document rules as plain functions: parsing a stored member,
// the child keys, type names and previews of values, the path encoding and the
// flattening of a document into rows. Kept out of the window so that the walk
// over a large document runs as plain script calls, not as calls of the
// window's methods.

function parsedValue(value) {
    if (typeof value !== "string")
        return value === undefined ? null : value
    const trimmed = value.trim()
    if (trimmed.length === 0)
        return ""
    const first = trimmed[0], last = trimmed[trimmed.length - 1]
    if ((first !== "{" && first !== "[") || (last !== "}" && last !== "]"))
        return value
    try {
        return JSON.parse(trimmed)
    } catch (error) {
        return value
    }
}

function isArray(value) {
    return Array.isArray(value)
}

function isContainer(value) {
    return value !== null && typeof value === "object"
}

function keysFor(value) {
    if (!isContainer(value))
        return []
    if (Array.isArray(value)) {
        const keys = new Array(value.length)
        for (let i = 0; i < value.length; ++i)
            keys[i] = String(i)
        return keys
    }
    return Object.keys(value)
}

function typeName(value) {
    if (value === null)
        return "null"
    if (Array.isArray(value))
        return "array"
    return isContainer(value) ? "object" : typeof value
}

// `keyCount` is the number of keys of an object when the caller has them.
function valueText(value, keyCount) {
    if (value === null)
        return "null"
    if (Array.isArray(value))
        return "[" + value.length + " элементов]"
    if (isContainer(value))
        return "{" + (keyCount === undefined ? Object.keys(value).length : keyCount) + " полей}"
    if (typeof value === "string")
        return "\"" + value + "\""
    return String(value)
}

// The percent-encoded key. encodeURIComponent refuses a lone surrogate, which
// a JSON escape can carry; such a key is encoded one UTF-16 unit at a time,
// the unencodable units as %uXXXX, which no ordinary key yields (a "%" of a
// key is always encoded as %25).
function pathPart(key) {
    const text = String(key)
    try {
        return encodeURIComponent(text)
    } catch (error) {
        let encoded = ""
        for (let i = 0; i < text.length; ++i) {
            try {
                encoded += encodeURIComponent(text[i])
            } catch (unitError) {
                encoded += "%u" + text.charCodeAt(i).toString(16).toUpperCase().padStart(4, "0")
            }
        }
        return encoded
    }
}

// Appends the row of one value to `target` and, when `expanded` holds exactly
// true under its path, the rows of its children, depth first.
function appendValue(target, key, value, path, depth, expanded) {
    const keys = keysFor(value)
    const row = {
        key: String(key),
        value: value,
        text: valueText(value, keys.length),
        valueType: typeName(value),
        path: path,
        depth: depth,
        hasChildren: keys.length > 0,
        expanded: expanded[path] === true
    }
    target.push(row)
    if (row.hasChildren && row.expanded) {
        for (let i = 0; i < keys.length; ++i)
            appendValue(target, keys[i], value[keys[i]], path + "/" + pathPart(keys[i]), depth + 1, expanded)
    }
}

// The visible rows of a document on tab `tabIndex`.
function flatten(doc, tabIndex, expanded) {
    const result = []
    const keys = keysFor(doc)
    const prefix = tabIndex + "/"
    for (let i = 0; i < keys.length; ++i)
        appendValue(result, keys[i], doc[keys[i]], prefix + pathPart(keys[i]), 0, expanded)
    return result
}

// A prototype-free map of the paths of the document's members that have
// children.
function firstLevelPaths(doc, tabIndex) {
    const paths = Object.create(null)
    const keys = keysFor(doc)
    const prefix = tabIndex + "/"
    for (let i = 0; i < keys.length; ++i) {
        if (hasMembers(doc[keys[i]]))
            paths[prefix + pathPart(keys[i])] = true
    }
    return paths
}

function hasMembers(value) {
    return isContainer(value) && (Array.isArray(value) ? value.length > 0 : Object.keys(value).length > 0)
}

// The part of a key or preview that a row lays out: Qt's text layout of one
// wrapped line grows with the square of its length (a 300 000-character
// preview takes seconds), so a row shows at most `shownLength` characters and
// an ellipsis; the value dialog and copying have the whole value.
const shownLength = 10000

function shownText(text) {
    return text.length > shownLength ? text.substring(0, shownLength) + "…" : text
}

// Two-space JSON; empty for undefined; the value as text when JSON has no
// text for it (a cycle throws, a function gives none).
function jsonText(value) {
    if (value === undefined)
        return ""
    try {
        const text = JSON.stringify(value, null, 2)
        return typeof text === "string" ? text : String(value)
    } catch (error) {
        return String(value)
    }
}
