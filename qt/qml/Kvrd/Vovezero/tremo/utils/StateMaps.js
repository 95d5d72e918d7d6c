.pragma library

// Maps from record keys to marker states. The keys come from marker files and
// project data ("__proto__", "constructor" and "toString" are keys like any
// other), so every map is prototype-free and is read by its own keys only.
// Maps are never changed in place by these functions: a change answers a new
// map that shares the unchanged entries.

function isObject(value) {
    return value !== null && typeof value === "object"
}

function create() {
    return Object.create(null)
}

function has(map, key) {
    return isObject(map) && Object.prototype.hasOwnProperty.call(map, key)
}

// The own entry of a key, else undefined.
function get(map, key) {
    return has(map, key) ? map[key] : undefined
}

// The own entry of a key when it is an object, else null.
function objectAt(map, key) {
    var value = get(map, key)
    return isObject(value) ? value : null
}

function keys(map) {
    return isObject(map) ? Object.keys(map) : []
}

// A prototype-free shallow copy of the own entries of a map.
function copy(map) {
    var result = create()
    var names = keys(map)
    for (var i = 0; i < names.length; ++i)
        result[names[i]] = map[names[i]]
    return result
}

function withEntry(map, key, value) {
    var result = copy(map)
    result[key] = value
    return result
}

function withoutEntry(map, key) {
    var result = copy(map)
    delete result[key]
    return result
}

// Plain data independent of the source, through its JSON text; null for a
// value without one (undefined, a function).
function deepCopy(value) {
    var text = JSON.stringify(value)
    return text === undefined ? null : JSON.parse(text)
}

// A prototype-free deep copy of a map; {} for anything but an object.
function copyJson(map) {
    var parsed = isObject(map) ? deepCopy(map) : null
    return isObject(parsed) && !Array.isArray(parsed) ? copy(parsed) : create()
}

// Whether two values have the same JSON text, so that a copy of a state
// counts as the state.
function sameJson(first, second) {
    return JSON.stringify(first) === JSON.stringify(second)
}
