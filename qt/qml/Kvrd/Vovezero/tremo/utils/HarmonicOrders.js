.pragma library

// Harmonic order lists of harmonic markers and the order rules of modulations.
// An order list is ascending, free of duplicates, and holds numbers 1..100.

var maximumOrder = 100

// The order an item describes: its `order` field when it has one, else itself.
// Only objects can carry the field; a number or a text is its own value.
function itemValue(item) {
    if (item !== null && (typeof item === "object" || typeof item === "function") && item.order !== undefined)
        return item.order
    return item
}

// Adds the order that `value` converts to into `seen` (a flag per order) and
// answers how many orders `seen` holds now.
function collect(seen, found, value) {
    var order = typeof value === "number" ? value : Number(value)
    if (order >= 1 && order <= maximumOrder && order === Math.floor(order) && seen[order] === 0) {
        seen[order] = 1
        return found + 1
    }
    return found
}

// Items from..to-1 of an array; a long list of plain numbers needs no call per
// item.
function collectSlice(source, seen, found, from, to) {
    for (var i = from; i < to && found < maximumOrder; ++i) {
        var item = source[i]
        if (typeof item !== "number") {
            found = collect(seen, found, itemValue(item))
        } else if (item >= 1 && item <= maximumOrder && item === Math.floor(item) && seen[item] === 0) {
            seen[item] = 1
            ++found
        }
    }
    return found
}

// A canonical array index ("0", "17"; not "01" or "1.0"), or -1.
function indexOfKey(key) {
    var index = Number(key)
    if (index >= 0 && index === Math.floor(index) && String(index) === key)
        return index
    return -1
}

function legacyOrders(legacyCount) {
    var n = Number(legacyCount)
    n = isFinite(n) ? Math.min(maximumOrder, Math.max(0, Math.floor(n))) : 1
    var result = []
    for (var order = 1; order <= n; ++order)
        result.push(order)
    return result
}

// Walks the items of `source` into `seen`, stopping once all 100 orders are
// there. Arrays and models are read by position; any other object (a parsed
// marker file, a text) only by the index keys it actually has, so a claimed
// length of billions costs nothing.
function collectSource(source, seen) {
    var count = source.length !== undefined ? Number(source.length) : Number(source.count)
    var found = 0
    var i
    if (typeof source.get === "function") {
        for (i = 0; i < count && found < maximumOrder; ++i)
            found = collect(seen, found, itemValue(source.get(i)))
    } else if (Array.isArray(source) && count <= 0x1000000) {
        // In slices: the engine compiles a function only after a few calls,
        // so one long loop would run interpreted to its end.
        for (i = 0; i < count && found < maximumOrder; i += 4096)
            found = collectSlice(source, seen, found, i, Math.min(count, i + 4096))
    } else {
        var keys = Object.keys(source)
        for (var k = 0; k < keys.length && found < maximumOrder; ++k) {
            var index = indexOfKey(keys[k])
            if (index >= 0 && index < count)
                found = collect(seen, found, itemValue(source[keys[k]]))
        }
    }
}

// The order list that `source` describes (an array of orders or order rows, a
// list model of order rows), or, without a source, orders 1..legacyCount.
function orders(source, legacyCount) {
    if (source === undefined || source === null)
        return legacyOrders(legacyCount)
    var seen = new Uint8Array(maximumOrder + 1)
    collectSource(source, seen)
    var result = []
    for (var order = 1; order <= maximumOrder; ++order) {
        if (seen[order] === 1)
            result.push(order)
    }
    return result
}

// One {order} row per element of an order list.
function entries(values) {
    var result = []
    var count = values ? values.length : 0
    for (var i = 0; i < count; ++i)
        result.push({ order: values[i] })
    return result
}

// The order to add after the ascending list `values`: one past the last, else
// the lowest free order, or -1 when every order is taken.
function nextOrder(values) {
    var count = values ? values.length : 0
    var candidate = count > 0 ? Number(values[count - 1]) + 1 : 1
    if (candidate <= maximumOrder)
        return candidate
    var taken = []
    for (var i = 0; i < count; ++i)
        taken[Number(values[i])] = true
    for (var order = 1; order <= maximumOrder; ++order) {
        if (!taken[order])
            return order
    }
    return -1
}

// The harmonic a modulation surrounds: 0 for every harmonic, 1 when unset.
function modulationOrder(modulation) {
    var value = modulation === undefined || modulation === null ? undefined : modulation.harmonicOrder
    var order = value === undefined || value === null ? NaN : Number(value)
    return isFinite(order) ? order : 1
}

function modulationAppliesToOrder(modulation, order) {
    var own = modulationOrder(modulation)
    return own === 0 || own === order
}

// Sidebands on each side of a harmonic: rounded, at least 0, 1 when unset.
function sidebandCount(modulation) {
    var count = Number(modulation === undefined || modulation === null ? undefined : modulation.count)
    return isFinite(count) ? Math.max(0, Math.round(count)) : 1
}
