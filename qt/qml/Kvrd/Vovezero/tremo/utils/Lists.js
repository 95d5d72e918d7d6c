.pragma library

// A script array of a list value: an array itself, or a copy of a list from
// C++ (a QVariantList or QStringList property, a string list inside a map),
// which reaches script as a sequence that is not an Array; [] for anything
// else.
function listOf(value) {
    if (Array.isArray(value))
        return value
    if (value && typeof value === "object" && typeof value.length === "number")
        return Array.prototype.slice.call(value)
    return []
}
