.pragma library

// The JSON viewer's document rules as plain functions: parsing a stored member,
// the child keys, type names and previews of values, the path encoding and the
// flattening of a document into rows. Kept out of the window so that the walk
// over a large document runs as plain script calls, not as calls of the
// window's methods. visibleRows() gives the rows of flatten() without making
// them: a list whose rows are made when first read, so that expanding a node
// of 10^5 members costs what its expanded descendants cost, not its members.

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

// ---- the visible rows, made as they are read

// The member count of a container; 0 for any other value.
function memberCount(value) {
    if (!isContainer(value))
        return 0
    return Array.isArray(value) ? value.length : Object.keys(value).length
}

// The expanded paths (exactly true) grouped by the path of their parent:
// parent path -> encoded last parts. An encoded key never holds "/".
function expandedByParent(expanded) {
    const groups = new Map()
    const paths = expanded !== null && typeof expanded === "object" ? Object.keys(expanded) : []
    for (let i = 0; i < paths.length; ++i) {
        const path = paths[i]
        if (expanded[path] !== true)
            continue
        const cut = path.lastIndexOf("/")
        if (cut < 0)
            continue
        const parent = path.substring(0, cut)
        let parts = groups.get(parent)
        if (!parts) {
            parts = []
            groups.set(parent, parts)
        }
        parts.push(path.substring(cut + 1))
    }
    return groups
}

const arrayIndexPattern = /^(?:0|[1-9][0-9]*)$/

// The index of the member of `node` whose encoded key is `part`, or -1.
function memberIndex(node, part) {
    if (node.keys === null) {
        if (!arrayIndexPattern.test(part))
            return -1
        const index = Number(part)
        return index < node.length ? index : -1
    }
    let key
    try {
        key = decodeURIComponent(part)
    } catch (error) {
        key = undefined
    }
    if (key !== undefined && pathPart(key) === part) {
        if (!node.index) {
            if (node.keys.length <= 8)
                return node.keys.indexOf(key)
            node.index = new Map()
            for (let i = 0; i < node.keys.length; ++i)
                node.index.set(node.keys[i], i)
        }
        const found = node.index.get(key)
        return found === undefined ? -1 : found
    }
    // A key with a lone surrogate is encoded unit by unit.
    for (let i = 0; i < node.keys.length; ++i) {
        if (pathPart(node.keys[i]) === part)
            return i
    }
    return -1
}

// An expanded container of the visible tree: its members in order, its
// expanded members with children (by member index) and its row count below it.
function treeNode(value, path, depth, groups) {
    const keys = Array.isArray(value) ? null : Object.keys(value)
    const node = { value: value, path: path, depth: depth, keys: keys,
                   length: keys === null ? value.length : keys.length, index: null, open: [], size: 0 }
    const parts = groups.get(path)
    if (parts) {
        for (let i = 0; i < parts.length; ++i) {
            const at = memberIndex(node, parts[i])
            if (at < 0)
                continue
            const child = keys === null ? value[at] : value[keys[at]]
            if (memberCount(child) > 0)
                node.open.push({ index: at, start: 0, before: 0,
                                 node: treeNode(child, path + "/" + parts[i], depth + 1, groups) })
        }
        node.open.sort((a, b) => a.index - b.index)
    }
    let below = 0
    for (let i = 0; i < node.open.length; ++i) {
        const open = node.open[i]
        open.before = below
        open.start = open.index + below
        below += open.node.size
    }
    node.size = node.length + below
    return node
}

// The row of member `index` of `node`, as appendValue makes it.
function memberRow(node, index, expanded) {
    const key = node.keys === null ? String(index) : node.keys[index]
    const value = node.keys === null ? node.value[index] : node.value[key]
    const path = node.path + "/" + pathPart(key)
    const count = memberCount(value)
    return {
        key: String(key),
        value: value,
        text: valueText(value, count),
        valueType: typeName(value),
        path: path,
        depth: node.depth + 1,
        hasChildren: count > 0,
        expanded: expanded[path] === true
    }
}

// The row at `position` (0 <= position < node.size) below `node`.
function rowBelow(node, position, expanded) {
    let current = node
    let at = position
    for (;;) {
        const open = current.open
        let low = 0, high = open.length - 1, found = -1
        while (low <= high) {
            const middle = (low + high) >> 1
            if (open[middle].start <= at) {
                found = middle
                low = middle + 1
            } else {
                high = middle - 1
            }
        }
        if (found < 0)
            return memberRow(current, at, expanded)
        const entry = open[found]
        if (at === entry.start)
            return memberRow(current, entry.index, expanded)
        if (at <= entry.start + entry.node.size) {
            at -= entry.start + 1
            current = entry.node
            continue
        }
        return memberRow(current, at - entry.before - entry.node.size, expanded)
    }
}

// The rows of flatten(doc, tabIndex, expanded) as an array of `count` holes
// whose prototype makes the row of a hole when it is read and stores it there,
// so a row read twice is the same object. The script engine answers `length`
// of a proxy itself, wrongly, so the list is a real array and only the
// prototype is a proxy (over Array.prototype, for the array methods).
function visibleRows(doc, tabIndex, expanded) {
    const root = isContainer(doc) ? treeNode(doc, String(tabIndex), -1, expandedByParent(expanded)) : null
    const count = root ? root.size : 0
    const rows = []
    if (count === 0)
        return rows
    const positionOf = name => typeof name === "string" && arrayIndexPattern.test(name) ? Number(name) : -1
    const rowMaker = new Proxy(Array.prototype, {
        get(target, name, receiver) {
            const position = receiver === rows ? positionOf(name) : -1
            if (position < 0)
                return Reflect.get(target, name, receiver)
            if (position >= count)
                return undefined
            const row = rowBelow(root, position, expanded)
            rows[position] = row
            return row
        },
        has(target, name) {
            const position = positionOf(name)
            return position >= 0 ? position < count : Reflect.has(target, name)
        }
    })
    rows.length = count
    Object.setPrototypeOf(rows, rowMaker)
    return rows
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
