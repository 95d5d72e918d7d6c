// Random result rows, local rules and tags for comparing the traffic-light
// roads: values that script converts in unusual ways (numeric texts, blank
// texts, hex, lists of one number, records with their own "toString"),
// addresses with indices, numeric texts and inherited names, definitions and
// rules as records, texts and list-like records. makeRandomCases(seed, count,
// jsonOnly) answers [{rules, row, tag, fallback}]; with jsonOnly every value
// survives JSON.stringify unchanged (no NaN, Infinity, -0 or undefined).
function makeRandomCases(seed, count, jsonOnly) {
    var state = seed >>> 0
    function random() {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0
        return state / 4294967296
    }
    function pick(list) {
        return list[Math.floor(random() * list.length)]
    }
    function chance(p) {
        return random() < p
    }

    var jsonValues = [0, 1, 2, 2.5, 3, 4, -3, 7, 1e21, 1.5e-7, "2", " 3 ", "", " ", "\u00a02", "0x10", "0b11", "1e1",
                      "Infinity", "-Infinity", "abc", "1,5", true, false, null, [], [5], ["4"], [1, 2], [[3]], {},
                      { value: 2 }, { value: "3" }, { result: 9 }, { y: "1" }, { current: null, y: 4 },
                      { value: " " }, { toString: 1 }, [{ toString: 1 }], { valueOf: 5 }, "__proto__"]
    var scriptValues = [NaN, Infinity, -Infinity, -0, undefined]
    function value() {
        if (!jsonOnly && chance(0.1))
            return pick(scriptValues)
        return pick(jsonValues)
    }
    function limit() {
        if (!jsonOnly && chance(0.05))
            return pick(scriptValues)
        return pick([0, 1, 2, 2, 3, 3, 5, 10, "2", "4", null, "x", 1.5, -1])
    }
    var addresses = [["rms", "results"], ["value", "peak", "results"], [0, "list"], ["1", "list"], ["list"],
                     ["rms", "__proto__"], ["0"], [0], ["length", "list"], ["x"], "rms", [], [" 1 ", "list"],
                     [1.7, "list"], [true, "list"], ["constructor"], ["toString", "results"], [[1], "list"],
                     ["0x1", "list"], [null], ["length", "name"], [1, "name"], [-1, "list"], ["NaN"],
                     { length: 2, 0: "rms", 1: "results" }, { length: "1", 0: "0" }]
    function resultValues() {
        var values = {
            results: { rms: value(), peak: { value: value(), unit: "mm/s" }, toString: chance(0.2) ? 1 : undefined },
            list: [value(), { value: value() }, value()],
            name: "abc",
            "0": value(),
            "NaN": value()
        }
        if (chance(0.3))
            values = JSON.parse(JSON.stringify(values).replace('"results"', '"__proto__":{"rms":' + JSON.stringify(
                                    jsonValues[Math.floor(random() * 10)]) + '},"results"'))
        if (chance(0.3))
            values.__classifier = { success: pick([true, false, "true", 1]), value: pick([1, "1", 0, 2, true]) }
        if (jsonOnly)
            values = JSON.parse(JSON.stringify(values))
        var form = random()
        if (form < 0.3)
            return JSON.stringify(values)
        if (form < 0.35)
            return pick(["{bad", "", "5", "[1,2]", "null", '{"results":{"rms":1},"results":{"rms":9}}',
                         '{"__proto__":{"rms":4},"rms":2}', '{"results":{"rms":1e400}}', " {\"rms\": 3} "])
        return values
    }
    function definition() {
        var d = {}
        var name = pick(["key", "name", "none"])
        if (name !== "none")
            d[name] = pick(["rms", "0", "list", "name", "x", 0, "__proto__", "NaN"])
        if (chance(0.7))
            d[pick(["address", "path", "valueAddress"])] = pick(addresses)
        var form = random()
        if (form < 0.4)
            d.thresholds = { ab: limit(), bc: limit(), cd: limit() }
        else if (form < 0.5)
            d.thresholds = JSON.stringify({ "A/B": limit(), "B/C": limit(), "C/D": limit() })
        else if (form < 0.55)
            d.thresholds = null
        else {
            d[pick(["ab", "AB", "levelAB"])] = limit()
            d[pick(["bc", "BC", "levelBC"])] = limit()
            d[pick(["cd", "CD", "levelCD"])] = limit()
        }
        return d
    }
    function list(make) {
        var items = []
        var n = Math.floor(random() * 4)
        for (var i = 0; i < n; ++i)
            items.push(chance(0.1) ? value() : make())
        var form = random()
        if (form < 0.15)
            return JSON.stringify(items)
        if (form < 0.25) {
            var like = { length: chance(0.5) ? items.length : String(items.length) }
            for (var j = 0; j < items.length; ++j)
                like[j] = items[j]
            return like
        }
        if (form < 0.28)
            return { length: 4e9, 0: make() }
        return items
    }
    function metric() {
        var m = { metricKey: pick(["rms", "0", "", "x"]), ab: limit(), bc: limit(), cd: limit() }
        if (chance(0.6))
            m.address = pick(addresses)
        if (chance(0.2))
            m = { metricKey: m.metricKey, normal: limit(), warning: limit(), alarm: limit(), address: m.address }
        if (chance(0.3))
            m.colors = pick([{ a: "#00ff00", b: "#ABCDEF", c: "#12345", d: "#ff0000\n" },
                             '{"a":"#010203","d":"#0a0b0c"}', { b: 5 }, "x"])
        return m
    }
    function rule() {
        var r = {}
        var form = random()
        if (form < 0.5)
            r.metrics = list(metric)
        else if (form < 0.7)
            r = metric()
        if (chance(0.15))
            r.disabled = pick([true, "true", false])
        if (chance(0.2))
            r.useKvrd = pick([true, false, 1])
        return chance(0.1) ? JSON.stringify(r) : r
    }

    var cases = []
    for (var i = 0; i < count; ++i) {
        var rules = {}
        var tags = ["T", "U", "V", "0", "__proto__", "constructor"]
        for (var t = 0; t < tags.length; ++t) {
            if (chance(0.6)) {
                if (tags[t] === "__proto__")
                    rules = JSON.parse(JSON.stringify(rules).replace(/^\{/, '{"__proto__":' + JSON.stringify(
                                           rule()) + (Object.keys(rules).length > 0 ? "," : "")))
                else
                    rules[tags[t]] = rule()
            }
        }
        var row = { resultJSON: resultValues() }
        var options = random()
        if (options < 0.5)
            row.pointOptions = { masterValueModel: list(definition), name: "P" }
        else if (options < 0.65)
            row.pointOptions = JSON.stringify({ masterValues: list(definition) })
        else if (options < 0.8)
            row[pick(["masterValueModel", "masterValuesModel", "masterValueDefinitions", "masterValues"])] =
                list(definition)
        else if (options < 0.85)
            row.pointOptions = "{bad"
        if (chance(0.7))
            row[pick(["tag", "resultTag"])] = pick(tags.concat(["X", "", 0]))
        var tag = chance(0.5) ? undefined : pick(tags.concat(["", "X", null, 0]))
        if (jsonOnly) {
            row = JSON.parse(JSON.stringify(row))
            rules = JSON.parse(JSON.stringify(rules))
        }
        cases.push({ rules: chance(0.05) ? pick([null, undefined, "", 0]) : rules, row: chance(0.03) ? pick([null, "x", 5, []]) : row,
                     tag: tag, fallback: chance(0.6) })
    }
    return cases
}
