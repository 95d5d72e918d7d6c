import QtQuick
import QtTest
import Kvrd.Vovezero

// The band and harmonic marker models: names and renumbering, harmonic
// orders, modulation sidebands in their normalised form (including the older
// all-orders form), and the colour of a new modulation.
TestCase {
    name: "MarkerModels"

    BandMarkersModel {
        id: bands
    }

    HarmonicMarkersModel {
        id: harmonics
    }

    function init() {
        failOnWarning(/.?/)
        bands.clear()
        harmonics.clear()
        harmonics.randomSource = Math.random
    }

    // A seeded source: a linear congruential sequence in [0, 1).
    function seededSource(seed) {
        let state = seed >>> 0
        return function () {
            state = (Math.imul(state, 1664525) + 1013904223) >>> 0
            return state / 4294967296
        }
    }

    function names(model) {
        const result = []
        for (let i = 0; i < model.count; ++i)
            result.push(model.get(i).markerName + (model.get(i).markerNameCustomized ? "*" : ""))
        return result
    }

    function modulationsOf(index) {
        return harmonics.modulationArray(index)
    }

    // ---- names ----

    function test_add_numbers_rows_without_item_ids_data() {
        return [
            { tag: "bands", kind: "band", prefix: "B" },
            { tag: "harmonics", kind: "harmonic", prefix: "H" }
        ]
    }

    function test_add_numbers_rows_without_item_ids(data) {
        const model = data.kind === "band" ? bands : harmonics
        // Rows of an older state: no itemId, no flag, no identity.
        model.append({ markerName: "" , leftFrequency: 1, rightFrequency: 2, frequency: 5 })
        model.append({ markerName: data.prefix + "2", leftFrequency: 3, rightFrequency: 4, frequency: 6 })
        const index = data.kind === "band" ? bands.add(20, 10, "", 0.5) : harmonics.add(7, "", undefined)
        compare(index, 2)
        compare(names(model), [data.prefix + "1", data.prefix + "2", data.prefix + "3"])
        for (let i = 0; i < 3; ++i) {
            compare(model.get(i).itemId, i + 1)
            verify(String(model.get(i).markerUuid).length > 0)
        }
        verify(model.get(0).markerUuid !== model.get(1).markerUuid)
        if (data.kind === "band") {
            compare(bands.get(2).leftFrequency, 10)
            compare(bands.get(2).rightFrequency, 20)
            compare(bands.get(2).valueType, "rms")
            compare(bands.get(2).colorValue, String(Theme.defaultMarkerColor))
        } else {
            compare(harmonics.get(2).snapToMaximum, true)
            compare(harmonics.ordersAt(2), [1])
            compare(harmonics.get(2).colorValue, String(Theme.defaultHarmonicColor))
        }
    }

    function test_removal_renumbers_unnamed_rows_only() {
        bands.add(1, 2, "#112233", 0)
        bands.add(3, 4, "#112233", 0)
        bands.add(5, 6, "#112233", 0)
        bands.add(7, 8, "#112233", 0)
        verify(bands.setMarkerName(3, "Подшипник"))
        verify(bands.removeAt(1))
        compare(names(bands), ["B1", "B2", "Подшипник*"])
        compare(bands.get(2).itemId, 3)
        verify(!bands.removeAt(3))
        verify(!bands.removeAt(-1))
        const uuid = bands.get(0).markerUuid
        compare(bands.indexByUuid(uuid), 0)
        compare(bands.indexByUuid(""), -1)
        verify(bands.removeByUuid(uuid))
        compare(names(bands), ["B1", "Подшипник*"])
        verify(!bands.removeByUuid("missing"))
    }

    // A stored row without the flag: customised when its name is not the
    // default of its old number.
    function test_customisation_guess_for_old_rows_data() {
        return [
            { tag: "default name", name: "H2", customized: false, shown: "H2" },
            { tag: "other number", name: "H7", customized: true, shown: "H7" },
            { tag: "blank", name: "   ", customized: false, shown: "H2" },
            { tag: "own name", name: "Зубцовая", customized: true, shown: "Зубцовая" }
        ]
    }

    function test_customisation_guess_for_old_rows(data) {
        harmonics.append({ frequency: 10 })
        harmonics.append({ frequency: 20, markerName: data.name })
        harmonics.renumber()
        compare(harmonics.get(1).markerNameCustomized, data.customized)
        compare(harmonics.get(1).markerName, data.shown)
        compare(harmonics.get(0).markerName, "H1")
    }

    function test_set_marker_name_data() {
        return [
            { tag: "blank", name: "  ", shown: "H1", customized: false },
            { tag: "default", name: "H1", customized: false, shown: "H1" },
            { tag: "missing", name: undefined, customized: false, shown: "H1" },
            { tag: "trimmed", name: "  Ротор ", customized: true, shown: "Ротор" },
            { tag: "markup kept as text", name: "<b>x</b>", customized: true, shown: "<b>x</b>" }
        ]
    }

    function test_set_marker_name(data) {
        harmonics.add(10, "", true)
        verify(harmonics.setMarkerName(0, "Другое"))
        verify(harmonics.setMarkerName(0, data.name))
        compare(harmonics.get(0).markerName, data.shown)
        compare(harmonics.get(0).markerNameCustomized, data.customized)
        verify(!harmonics.setMarkerName(1, "x"))
    }

    function test_band_value_type_and_range() {
        bands.append({ leftFrequency: 1, rightFrequency: 2, valueType: "peak" })
        bands.append({ leftFrequency: 1, rightFrequency: 2, valueType: "power density" })
        bands.append({ leftFrequency: 1, rightFrequency: 2, valueType: "avg" })
        bands.renumber()
        compare([0, 1, 2].map(i => bands.get(i).valueType), ["peak", "power density", "rms"])
        verify(bands.updateRange(0, 9, 4, 1.5))
        compare([bands.get(0).leftFrequency, bands.get(0).rightFrequency, bands.get(0).rmsValue], [4, 9, 1.5])
        verify(!bands.updateRange(3, 1, 2, 0))
    }

    // ---- orders ----

    function test_harmonic_count_data() {
        return [
            { tag: "3 on [1, 5]", orders: [1, 5], count: 3, accepted: true, expected: [1, 5, 6] },
            { tag: "1", orders: [1, 5], count: 1, accepted: true, expected: [1] },
            { tag: "0", orders: [1, 5], count: 0, accepted: true, expected: [] },
            { tag: "2.9 floors", orders: [1, 5], count: 2.9, accepted: true, expected: [1, 5] },
            { tag: "text number", orders: [1], count: "2", accepted: true, expected: [1, 2] },
            { tag: "abc", orders: [1, 5], count: "abc", accepted: false, expected: [1, 5] },
            { tag: "null", orders: [1, 5], count: null, accepted: false, expected: [1, 5] },
            { tag: "infinite", orders: [1, 5], count: Infinity, accepted: false, expected: [1, 5] },
            { tag: "wraps to a free order", orders: [1, 100], count: 3, accepted: true, expected: [1, 2, 100] }
        ]
    }

    function test_harmonic_count(data) {
        harmonics.add(10, "#112233", true)
        verify(harmonics.setOrders(0, data.orders))
        compare(harmonics.setHarmonicCount(0, data.count), data.accepted)
        compare(harmonics.ordersAt(0), data.expected)
        compare(harmonics.get(0).harmonicCount, data.expected.length)
    }

    function test_harmonic_count_limits() {
        harmonics.add(10, "", true)
        verify(harmonics.setHarmonicCount(0, 150))
        compare(harmonics.ordersAt(0).length, 100)
        compare(harmonics.ordersAt(0)[99], 100)
        verify(harmonics.setHarmonicCount(0, 100))
        compare(harmonics.get(0).harmonicCount, 100)
        verify(!harmonics.setHarmonicCount(1, 2))
        compare(harmonics.ordersAt(1), [])
    }

    function test_superharmonic_count_data() {
        return [
            { tag: "2 on [1, 3, 7, 9]", orders: [1, 3, 7, 9], count: 2, accepted: true, expected: [1, 3, 7] },
            { tag: "0", orders: [1, 3, 7, 9], count: 0, accepted: true, expected: [1] },
            { tag: "grows", orders: [3], count: 2, accepted: true, expected: [1, 3, 4] },
            { tag: "99", orders: [1], count: 99, accepted: true, expected: null },
            { tag: "100 refused", orders: [1, 3], count: 100, accepted: false, expected: [1, 3] },
            { tag: "fraction refused", orders: [1, 3], count: 1.5, accepted: false, expected: [1, 3] },
            { tag: "negative refused", orders: [1, 3], count: -1, accepted: false, expected: [1, 3] }
        ]
    }

    function test_superharmonic_count(data) {
        harmonics.add(10, "", true)
        verify(harmonics.setOrders(0, data.orders))
        compare(harmonics.setSuperharmonicCount(0, data.count), data.accepted)
        if (data.expected === null)
            compare(harmonics.ordersAt(0).length, 100)
        else
            compare(harmonics.ordersAt(0), data.expected)
    }

    function test_remove_order_drops_only_its_modulations() {
        harmonics.add(10, "#112233", true)
        verify(harmonics.setOrders(0, [1, 2, 3]))
        verify(harmonics.addModulation(0, 3) >= 0)
        verify(harmonics.addModulation(0, 2) >= 0)
        verify(harmonics.setModulationParameters(0, 0, 5, 2))
        harmonics.set(0, { modulations: modulationsOf(0).concat([{ harmonicOrder: 0, frequency: 4 }]) })
        verify(harmonics.removeOrder(0, 3))
        compare(harmonics.ordersAt(0), [1, 2])
        compare(modulationsOf(0).map(m => m.harmonicOrder), [2, 0])
        verify(!harmonics.removeOrder(0, 3))
        verify(!harmonics.removeOrder(4, 1))
    }

    // ---- modulations ----

    function test_old_all_orders_modulation_is_expanded() {
        const source = [{ harmonicOrder: 2, frequency: 3, label: "Своя" },
                        { modulationUuid: "old-id", frequency: -12.5 }]
        const result = harmonics.normalizedModulations(source, "#abcdef", 3)
        compare(result.length, 4)
        compare(result[0].label, "Своя")
        compare(result[0].harmonicOrder, 2)
        const copies = result.slice(1)
        compare(copies.map(m => m.harmonicOrder), [1, 2, 3])
        compare(copies.map(m => m.frequency), [12.5, 12.5, 12.5])
        compare(copies.map(m => m.count), [1, 1, 1])
        compare(copies.map(m => m.label), ["М2", "М2", "М2"])
        compare(copies.map(m => m.colorValue), ["#abcdef", "#abcdef", "#abcdef"])
        compare(copies[0].modulationUuid, "old-id")
        verify(copies[1].modulationUuid !== "old-id" && copies[2].modulationUuid !== "old-id")
        verify(copies[1].modulationUuid !== copies[2].modulationUuid)
    }

    function test_normalised_fields_data() {
        return [
            { tag: "empty entry", entry: {}, count: 2, field: "frequency", value: 10 },
            { tag: "missing count", entry: { harmonicOrder: 1 }, count: 1, field: "count", value: 1 },
            { tag: "negative count", entry: { harmonicOrder: 1, count: -3 }, count: 1, field: "count", value: 0 },
            { tag: "text count", entry: { harmonicOrder: 1, count: "2.6" }, count: 1, field: "count", value: 3 },
            { tag: "NaN frequency", entry: { harmonicOrder: 1, frequency: NaN }, count: 1, field: "frequency", value: 10 },
            { tag: "bold", entry: { harmonicOrder: 1, lineWidth: 2 }, count: 1, field: "lineWidth", value: 3 },
            { tag: "thin", entry: { harmonicOrder: 1, lineWidth: "x" }, count: 1, field: "lineWidth", value: 1 },
            { tag: "hidden", entry: { harmonicOrder: 1, markerVisible: false }, count: 1, field: "markerVisible", value: false },
            { tag: "shown", entry: { harmonicOrder: 1 }, count: 1, field: "labelVisible", value: true },
            { tag: "null label", entry: { harmonicOrder: 1, label: null }, count: 1, field: "label", value: "" },
            { tag: "order rounded", entry: { harmonicOrder: 2.4 }, count: 1, field: "harmonicOrder", value: 2 },
            { tag: "null entry", entry: null, count: 1, field: "label", value: "М1" }
        ]
    }

    function test_normalised_fields(data) {
        const result = harmonics.normalizedModulations([data.entry], "", data.count)
        compare(result[0][data.field], data.value)
        compare(result[0].colorValue, String(Theme.defaultHarmonicColor))
    }

    // The nested list model that set/append make and the plain array that
    // setProperty stores are both read.
    function test_nested_lists_both_read_paths() {
        harmonics.add(10, "#112233", true)
        harmonics.set(0, { harmonicOrders: [{ order: 4 }, { order: 2 }], modulations: [{ harmonicOrder: 2, frequency: 1 }] })
        verify(harmonics.get(0).harmonicOrders.count !== undefined)
        compare(harmonics.ordersAt(0), [2, 4])
        compare(harmonics.modulationArray(0).length, 1)
        harmonics.setProperty(0, "harmonicOrders", [{ order: 7 }, 3])
        harmonics.setProperty(0, "modulations", [{ harmonicOrder: 7, frequency: 1 }, { harmonicOrder: 3 }])
        compare(harmonics.ordersAt(0), [3, 7])
        compare(harmonics.modulationArray(0).map(m => m.harmonicOrder), [7, 3])
        verify(harmonics.setOrders(0, harmonics.get(0).harmonicOrders))
        compare(harmonics.ordersAt(0), [3, 7])
        harmonics.renumber()
        compare(harmonics.get(0).harmonicCount, 2)
        compare(harmonics.modulationArray(0).length, 2)
    }

    function test_add_modulation() {
        harmonics.add(10, "#112233", true)
        verify(harmonics.setOrders(0, [1, 3]))
        compare(harmonics.addModulation(0, 2), -1)
        compare(harmonics.addModulation(0, 1.5), -1)
        compare(harmonics.addModulation(0, 0), -1)
        compare(harmonics.addModulation(1, 1), -1)
        compare(harmonics.modulationArray(0).length, 0)
        compare(harmonics.addModulation(0), 0)
        compare(harmonics.addModulation(0, 3), 1)
        const added = harmonics.modulationArray(0)[1]
        compare([added.harmonicOrder, added.frequency, added.count, added.lineWidth, added.label],
                [3, 10, 1, 1, ""])
        verify(/^#[0-9A-Fa-f]{6}$/.test(added.colorValue), added.colorValue)
    }

    function test_set_modulation_parameters_data() {
        return [
            { tag: "both zero refused", existing: false, index: -1, f: 0, n: 0, accepted: false },
            { tag: "shared at frequency 0", existing: false, index: -1, f: 0, n: 4, accepted: true, order: 0 },
            { tag: "needs index -1", existing: false, index: 0, f: 5, n: 4, accepted: false },
            { tag: "more than 100 new", existing: false, index: -1, f: 5, n: 101, accepted: false },
            { tag: "negative frequency", existing: false, index: -1, f: -1, n: 1, accepted: false },
            { tag: "fraction count", existing: false, index: -1, f: 1, n: 1.5, accepted: false },
            { tag: "text numbers", existing: true, index: 0, f: "7.5", n: "2", accepted: true, order: 1 },
            { tag: "no such entry", existing: true, index: 1, f: 5, n: 2, accepted: false },
            { tag: "more than 100", existing: true, index: 0, f: 5, n: 150, accepted: false },
            { tag: "zero accepted", existing: true, index: 0, f: 0, n: 0, accepted: true, order: 1 }
        ]
    }

    function test_set_modulation_parameters(data) {
        harmonics.add(10, "#112233", true)
        harmonics.setProperty(0, "lineWidth", 3)
        if (data.existing)
            verify(harmonics.addModulation(0, 1) === 0)
        const before = JSON.stringify(harmonics.modulationArray(0))
        compare(harmonics.setModulationParameters(0, data.index, data.f, data.n), data.accepted)
        const list = harmonics.modulationArray(0)
        if (!data.accepted) {
            compare(JSON.stringify(list), before)
            return
        }
        compare(list.length, 1)
        compare(list[0].harmonicOrder, data.order)
        compare(list[0].frequency, Number(data.f))
        compare(list[0].count, Number(data.n))
        if (!data.existing) {
            compare(list[0].lineWidth, 3)
            compare(list[0].colorValue, "#112233")
        }
    }

    function test_update_modulation_data() {
        return [
            { tag: "count 0 stores 1", name: "count", value: 0, accepted: true, field: "count", stored: 1 },
            { tag: "count rounded", name: "count", value: 2.6, accepted: true, field: "count", stored: 3 },
            { tag: "count NaN", name: "count", value: NaN, accepted: false },
            { tag: "frequency 0", name: "frequency", value: 0, accepted: false },
            { tag: "frequency negative", name: "frequency", value: -4, accepted: true, field: "frequency", stored: 4 },
            { tag: "frequency text", name: "frequency", value: "abc", accepted: false },
            { tag: "width", name: "width", value: 2, accepted: false },
            { tag: "line width", name: "lineWidth", value: 2, accepted: true, field: "lineWidth", stored: 3 },
            { tag: "colour", name: "colorValue", value: "#00ff00", accepted: true, field: "colorValue", stored: "#00ff00" },
            { tag: "label", name: "label", value: "<i>М</i>", accepted: true, field: "label", stored: "<i>М</i>" },
            { tag: "label missing", name: "label", value: undefined, accepted: true, field: "label", stored: "" },
            { tag: "hidden", name: "markerVisible", value: 0, accepted: true, field: "markerVisible", stored: false }
        ]
    }

    function test_update_modulation(data) {
        harmonics.add(10, "#112233", true)
        compare(harmonics.addModulation(0, 1), 0)
        harmonics.setProperty(0, "modulations", harmonics.modulationArray(0).map(m => Object.assign(m, { label: "L" })))
        const before = JSON.stringify(harmonics.modulationArray(0))
        compare(harmonics.updateModulation(0, 0, data.name, data.value), data.accepted)
        if (data.accepted)
            compare(harmonics.modulationArray(0)[0][data.field], data.stored)
        else
            compare(JSON.stringify(harmonics.modulationArray(0)), before)
        verify(!harmonics.updateModulation(0, 1, "count", 2))
        verify(!harmonics.updateModulation(3, 0, "count", 2))
    }

    function test_remove_modulation() {
        harmonics.add(10, "#112233", true)
        compare(harmonics.addModulation(0, 1), 0)
        compare(harmonics.addModulation(0, 1), 1)
        const second = harmonics.modulationArray(0)[1].modulationUuid
        verify(!harmonics.removeModulation(0, 2))
        verify(harmonics.removeModulation(0, 0))
        compare(harmonics.modulationArray(0).map(m => m.modulationUuid), [second])
    }

    // ---- colours ----

    function test_next_modulation_colour_picks_free_palette_colours() {
        const palette = Theme.markerColors.map(c => String(c))
        // Every palette colour but three is used, in other letter cases and
        // as marker and modulation colours.
        const free = [palette[3], palette[10], palette[20]]
        const used = palette.filter(c => free.indexOf(c) < 0 && c !== palette[30])
        for (let i = 0; i < used.length; i += 2) {
            harmonics.add(i, used[i].toLowerCase(), true)
            if (i + 1 < used.length)
                harmonics.set(harmonics.count - 1, { modulations: [{ harmonicOrder: 1, colorValue: used[i + 1] }] })
        }
        // A fourth free colour is taken by a text of the same colour in
        // another form.
        const sameColour = "#FF" + palette[30].substr(1)
        harmonics.set(0, { modulations: harmonics.modulationArray(0).concat([{ harmonicOrder: 1, colorValue: sameColour }]) })
        harmonics.randomSource = seededSource(7)
        const seen = {}
        for (let k = 0; k < 60; ++k) {
            const colour = harmonics.nextModulationColor()
            verify(free.indexOf(colour) >= 0, colour)
            seen[colour] = true
        }
        compare(Object.keys(seen).length, 3)
        // The lowest and highest draws reach the ends of the free list.
        harmonics.randomSource = () => 0
        compare(harmonics.nextModulationColor(), free[0])
        harmonics.randomSource = () => 0.9999999
        compare(harmonics.nextModulationColor(), free[2])
    }

    function test_next_modulation_colour_generates_when_palette_used() {
        const palette = Theme.markerColors.map(c => String(c))
        for (let i = 0; i < palette.length; ++i)
            harmonics.add(i, palette[i], true)
        harmonics.randomSource = seededSource(11)
        for (let k = 0; k < 20; ++k) {
            const colour = harmonics.nextModulationColor()
            verify(/^#[0-9a-f]{6}$/.test(colour), colour)
            for (let c = 0; c < 3; ++c) {
                const component = parseInt(colour.substr(1 + 2 * c, 2), 16)
                verify(component >= 64 && component <= 255, colour)
            }
        }
        // The first candidate of a draw of 0 is #404040; when that is used,
        // the next code follows.
        harmonics.randomSource = () => 0
        compare(harmonics.nextModulationColor(), "#404040")
        harmonics.add(99, "#404040", true)
        compare(harmonics.nextModulationColor(), "#414040")
    }
}
