import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style"
import "../utils/HarmonicOrders.js" as HarmonicOrders
import "../utils/IdUtils.js" as IdUtils

// The harmonic markers of the spectrum being edited: one row per marker (a
// base frequency, its harmonic orders and its modulation sidebands). Rows
// carry no declared roles. The nested lists `harmonicOrders` and `modulations`
// are read both as the nested list models that `append` and `set` make and as
// the plain arrays that `setProperty` stores. Modulations are kept in their
// normalised form: one entry per harmonic order (0 for every order).
ListModel {
    id: model

    dynamicRoles: true

    readonly property string namePrefix: "H"
    // The source of random numbers in [0, 1) for the colour of a new
    // modulation; a test puts a seeded one here.
    property var randomSource: Math.random

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // A number from a field: NaN for a missing, null or empty value.
    function numberOf(value) {
        if (value === undefined || value === null || value === "")
            return NaN
        return Number(value)
    }

    function validIndex(index) {
        var i = Number(index)
        return i >= 0 && i < count && i === Math.floor(i)
    }

    function isInteger(value) {
        return isFinite(value) && value === Math.floor(value)
    }

    // The elements of a nested list model or a plain array as an array.
    function listItems(value) {
        if (value === undefined || value === null || typeof value !== "object")
            return []
        if (Array.isArray(value))
            return value.slice()
        var result = []
        if (typeof value.get === "function") {
            var n = Number(value.count)
            for (var i = 0; i < n; ++i)
                result.push(value.get(i))
            return result
        }
        var length = Number(value.length)
        for (var k = 0; isFinite(length) && k < length; ++k)
            result.push(value[k])
        return result
    }

    function lineWidthOf(value) {
        return Number(value) >= 2 ? 3 : 1
    }

    function flagOf(value) {
        return value === undefined || value === null ? true : !!value
    }

    function rowColor(row) {
        var colour = textOf(row.colorValue)
        return colour !== "" ? colour : String(Theme.defaultHarmonicColor)
    }

    // ---- names ----

    function oldNumber(row, i) {
        var stored = row.itemId
        if (stored === undefined || stored === null || stored === "")
            return i + 1
        var number = Number(stored)
        return isFinite(number) ? number : i + 1
    }

    function isCustomized(row, i) {
        var flag = row.markerNameCustomized
        if (flag !== undefined && flag !== null)
            return flag === true
        var name = textOf(row.markerName).trim()
        return name !== "" && name !== namePrefix + oldNumber(row, i)
    }

    function renumber() {
        for (var i = 0; i < count; ++i) {
            var row = get(i)
            var customized = isCustomized(row, i)
            var orders = ordersAt(i)
            var update = {
                harmonicOrders: HarmonicOrders.entries(orders), // qmllint disable type
                harmonicCount: orders.length,
                markerUuid: IdUtils.ensureUuid(row.markerUuid, "harmonic"), // qmllint disable type
                itemId: i + 1,
                lineWidth: lineWidthOf(row.lineWidth),
                modulations: normalizedModulations(row.modulations, row.colorValue, orders.length),
                markerNameCustomized: customized
            }
            if (!customized)
                update.markerName = namePrefix + (i + 1)
            set(i, update)
        }
    }

    function setMarkerName(index, markerName) {
        if (!validIndex(index))
            return false
        var fallback = namePrefix + (Number(index) + 1)
        var name = textOf(markerName).trim()
        var customized = name !== "" && name !== fallback
        set(index, { markerNameCustomized: customized, markerName: customized ? name : fallback })
        return true
    }

    // ---- rows ----

    function add(frequency, colorValue, snapToMaximum) {
        renumber()
        var colour = textOf(colorValue)
        var number = count + 1
        append({
            markerUuid: IdUtils.createUuid("harmonic"), // qmllint disable type
            itemId: number,
            markerName: namePrefix + number,
            markerNameCustomized: false,
            frequency: Number(frequency),
            harmonicCount: 1,
            harmonicOrders: [{ order: 1 }],
            lineWidth: 1,
            colorValue: colour !== "" ? colour : String(Theme.defaultHarmonicColor),
            snapToMaximum: snapToMaximum === undefined ? true : !!snapToMaximum,
            labelVisible: true,
            markerVisible: true,
            modulations: []
        })
        return count - 1
    }

    function updateFrequency(index, frequency) {
        if (!validIndex(index))
            return false
        setProperty(Number(index), "frequency", Number(frequency))
        return true
    }

    function removeAt(index) {
        if (!validIndex(index))
            return false
        remove(Number(index))
        renumber()
        return true
    }

    function indexByUuid(markerUuid) {
        var wanted = textOf(markerUuid)
        if (wanted === "")
            return -1
        for (var i = 0; i < count; ++i) {
            if (textOf(get(i).markerUuid) === wanted)
                return i
        }
        return -1
    }

    function removeByUuid(markerUuid) {
        return removeAt(indexByUuid(markerUuid))
    }

    // ---- orders ----

    function ordersAt(index) {
        if (!validIndex(index))
            return []
        var row = get(index)
        var source = row.harmonicOrders
        if (source !== undefined && source !== null)
            source = listItems(source)
        return HarmonicOrders.orders(source, row.harmonicCount) // qmllint disable type
    }

    // Writes the orders and drops the modulations of orders the marker no
    // longer has, in one row update.
    function setOrders(index, orders) {
        if (!validIndex(index))
            return false
        var source = orders === undefined || orders === null ? [] : listItems(orders)
        var values = HarmonicOrders.orders(source, 0) // qmllint disable type
        var kept = modulationArray(index).filter(function (modulation) {
            return modulation.harmonicOrder === 0 || values.indexOf(modulation.harmonicOrder) >= 0
        })
        set(Number(index), {
            harmonicOrders: HarmonicOrders.entries(values), // qmllint disable type
            harmonicCount: values.length,
            modulations: kept
        })
        return true
    }

    function setHarmonicCount(index, requestedCount) {
        var requested = numberOf(requestedCount)
        if (!validIndex(index) || !isFinite(requested))
            return false
        var target = Math.min(HarmonicOrders.maximumOrder, Math.max(0, Math.floor(requested))) // qmllint disable type
        var values = ordersAt(index).slice(0, target)
        while (values.length < target) {
            var next = HarmonicOrders.nextOrder(values) // qmllint disable type
            if (next < 0)
                break
            values.push(next)
            values.sort(function (a, b) { return a - b })
        }
        return setOrders(index, values)
    }

    // Order 1 and exactly `requestedCount` further orders.
    function setSuperharmonicCount(index, requestedCount) {
        var requested = numberOf(requestedCount)
        if (!validIndex(index) || !isInteger(requested) || requested < 0 || requested > 99)
            return false
        var values = [1].concat(ordersAt(index).filter(function (order) { return order > 1 }).slice(0, requested))
        while (values.length <= requested) {
            var next = HarmonicOrders.nextOrder(values) // qmllint disable type
            if (next < 0)
                break
            values.push(next)
        }
        return setOrders(index, values)
    }

    function removeOrder(index, order) {
        var values = ordersAt(index)
        var position = values.indexOf(Number(order))
        if (position < 0)
            return false
        values.splice(position, 1)
        return setOrders(index, values)
    }

    // ---- modulations ----

    function modulationArray(index) {
        if (!validIndex(index))
            return []
        var row = get(index)
        return normalizedModulations(row.modulations, row.colorValue, row.harmonicCount)
    }

    // Entries of any older or partial form in the normalised form. An entry
    // without an order (the older form, one modulation for every order) is
    // expanded into one entry per order 1..harmonicCount.
    function normalizedModulations(source, fallbackColor, harmonicCount) {
        var items = listItems(source)
        var orders = Math.round(numberOf(harmonicCount))
        orders = isFinite(orders) ? Math.max(1, orders) : 1
        var fallback = textOf(fallbackColor)
        if (fallback === "")
            fallback = String(Theme.defaultHarmonicColor)
        var result = []
        for (var p = 0; p < items.length; ++p) {
            var entry = items[p] !== undefined && items[p] !== null && typeof items[p] === "object" ? items[p] : ({})
            var frequency = Math.abs(numberOf(entry.frequency))
            var sidebands = Math.round(numberOf(entry.count))
            var colour = textOf(entry.colorValue)
            var normalized = {
                modulationUuid: IdUtils.ensureUuid(entry.modulationUuid, "modulation"), // qmllint disable type
                harmonicOrder: 0,
                frequency: isFinite(frequency) ? frequency : 10,
                count: isFinite(sidebands) ? Math.max(0, sidebands) : 1,
                lineWidth: lineWidthOf(entry.lineWidth),
                colorValue: colour !== "" ? colour : fallback,
                label: textOf(entry.label),
                labelVisible: flagOf(entry.labelVisible),
                markerVisible: flagOf(entry.markerVisible)
            }
            var order = numberOf(entry.harmonicOrder)
            if (isFinite(order) && order >= 0) {
                normalized.harmonicOrder = Math.round(order)
                result.push(normalized)
                continue
            }
            for (var k = 1; k <= orders; ++k) {
                var copy = Object.assign({}, normalized)
                copy.harmonicOrder = k
                if (copy.label.trim() === "")
                    copy.label = "М" + (p + 1)
                if (k > 1)
                    copy.modulationUuid = IdUtils.createUuid("modulation") // qmllint disable type
                result.push(copy)
            }
        }
        return result
    }

    function storeModulations(index, list) {
        set(Number(index), { modulations: list })
    }

    function addModulation(index, harmonicOrder) {
        var order = harmonicOrder === undefined ? 1 : numberOf(harmonicOrder)
        if (!validIndex(index) || !isInteger(order) || order < 1 || ordersAt(index).indexOf(order) < 0)
            return -1
        var colour = nextModulationColor()
        if (colour === "")
            return -1
        var list = modulationArray(index)
        list.push({
            modulationUuid: IdUtils.createUuid("modulation"), // qmllint disable type
            harmonicOrder: order,
            frequency: 10,
            count: 1,
            lineWidth: 1,
            colorValue: colour,
            label: "",
            labelVisible: true,
            markerVisible: true
        })
        storeModulations(index, list)
        return list.length - 1
    }

    function setModulationParameters(index, modulationIndex, frequency, sidebandCount) {
        var f = numberOf(frequency)
        var n = numberOf(sidebandCount)
        if (!validIndex(index) || !isFinite(f) || f < 0 || !isInteger(n) || n < 0)
            return false
        var row = get(index)
        var list = modulationArray(index)
        var position = numberOf(modulationIndex)
        if (list.length === 0) {
            if (position !== -1 || n > 100 || (f === 0 && n === 0))
                return false
            storeModulations(index, normalizedModulations([{
                harmonicOrder: 0,
                frequency: f,
                count: n,
                lineWidth: row.lineWidth,
                colorValue: textOf(row.colorValue)
            }], row.colorValue, row.harmonicCount))
            return true
        }
        if (!isInteger(position) || position < 0 || position >= list.length)
            return false
        var entry = list[position]
        if (n > 100 && n !== entry.count)
            return false
        entry.frequency = f
        entry.count = n
        storeModulations(index, list)
        return true
    }

    function updateModulation(index, modulationIndex, propertyName, value) {
        var list = modulationArray(index)
        var position = numberOf(modulationIndex)
        if (!isInteger(position) || position < 0 || position >= list.length)
            return false
        var entry = list[position]
        switch (textOf(propertyName)) {
        case "frequency":
            var frequency = Math.abs(numberOf(value))
            if (!isFinite(frequency) || !(frequency > 0))
                return false
            entry.frequency = frequency
            break
        case "count":
            var sidebands = Math.round(numberOf(value))
            if (!isFinite(sidebands))
                return false
            entry.count = Math.max(1, sidebands)
            break
        case "lineWidth":
            entry.lineWidth = lineWidthOf(value)
            break
        case "colorValue":
            entry.colorValue = textOf(value)
            break
        case "label":
            entry.label = textOf(value)
            break
        case "labelVisible":
            entry.labelVisible = !!value
            break
        case "markerVisible":
            entry.markerVisible = !!value
            break
        default:
            return false
        }
        var row = get(index)
        storeModulations(index, normalizedModulations(list, row.colorValue, row.harmonicCount))
        return true
    }

    function removeModulation(index, modulationIndex) {
        var list = modulationArray(index)
        var position = numberOf(modulationIndex)
        if (!isInteger(position) || position < 0 || position >= list.length)
            return false
        list.splice(position, 1)
        storeModulations(index, list)
        return true
    }

    // ---- colours ----

    // The comparison form of a colour text, so that two texts of one colour
    // compare equal: "#rrggbb" in lower case for "#RRGGBB" texts, the
    // colour's own text form for other colour texts ("#AARRGGBB", names),
    // and the lower-cased text for a text that names no colour.
    function colorKey(value) {
        var text = textOf(value).trim().toLowerCase()
        if (/^#[0-9a-f]{6}$/.test(text))
            return text
        try {
            return String(Qt.color(text))
        } catch (error) {
            return text
        }
    }

    function randomNumber() {
        var value = Number(typeof randomSource === "function" ? randomSource() : Math.random())
        return isFinite(value) ? Math.min(Math.max(value, 0), 0.9999999999) : 0
    }

    function hex(component) {
        var text = component.toString(16)
        return text.length < 2 ? "0" + text : text
    }

    function nextModulationColor() {
        var used = Object.create(null)
        var usedCount = 0
        function use(colour) {
            var key = colorKey(colour)
            if (used[key] !== true) {
                used[key] = true
                ++usedCount
            }
        }
        for (var i = 0; i < count; ++i) {
            var row = get(i)
            var colour = rowColor(row)
            use(colour)
            var modulations = listItems(row.modulations)
            for (var m = 0; m < modulations.length; ++m) {
                var own = modulations[m] !== null && typeof modulations[m] === "object"
                          ? textOf(modulations[m].colorValue) : ""
                use(own !== "" ? own : colour)
            }
        }
        var palette = listItems(Theme.markerColors)
        var free = []
        for (var p = 0; p < palette.length; ++p) {
            if (used[colorKey(palette[p])] !== true)
                free.push(String(palette[p]))
        }
        if (free.length > 0)
            return free[Math.min(free.length - 1, Math.floor(randomNumber() * free.length))]
        var total = 192 * 192 * 192
        var start = Math.floor(randomNumber() * total)
        var steps = Math.min(usedCount, total - 1)
        for (var step = 0; step <= steps; ++step) {
            var code = (start + step) % total
            var candidate = "#" + hex(64 + code % 192) + hex(64 + Math.floor(code / 192) % 192)
                    + hex(64 + Math.floor(code / 36864))
            if (used[candidate] !== true)
                return candidate
        }
        return ""
    }
}
