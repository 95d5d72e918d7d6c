.pragma library

// Record summaries as the workspace's result adapter hands them to the JSON
// viewer: {pointName, recordTime, recordFileName, rawResult}, the raw result
// row holding the four documents as stored text or as parsed values.

// A record whose documents cover each kind of source member: result text with
// white space around it, object options already parsed, point options absent
// and record options as plain text.
function mixed() {
    return {
        pointName: "Подшипник 1",
        recordTime: "12.03.2025 14:05:33",
        recordFileName: "/data/records/pump-1/2025-03-12_14-05-33.wav",
        rawResult: {
            resultJSON: "  \n{\"b\": 1, \"a\": [true, null]}\t ",
            objectOptions: { speed: 1480, name: "Насос" },
            recordOptions: "not json"
        }
    }
}

// Rows of depths 0 to 2 with every value type, for the look check and the
// colour tests.
function allTypes() {
    return {
        pointName: "Вал",
        recordTime: "01.02.2025 08:00:00",
        recordFileName: "pump-2.wav",
        rawResult: {
            resultJSON: JSON.stringify({
                tag: "vibro",
                value: 4.25,
                passed: true,
                missing: null,
                channels: [
                    { name: "X", rms: 1.5, ok: false, note: null, spectrum: [1, 2, 3] },
                    { name: "Y", rms: 0.75 }
                ],
                empty: {},
                none: []
            }),
            objectOptions: "{}",
            pointOptions: "[]",
            recordOptions: JSON.stringify({ recordFileName: "pump-2.wav", rate: 25600 })
        }
    }
}

// A record whose result is the given value (text or parsed).
function withResult(result, extra) {
    const record = {
        pointName: "Точка 7",
        recordTime: "05.05.2025 10:10:10",
        recordFileName: "r.wav",
        rawResult: { resultJSON: result }
    }
    for (const key in extra)
        record[key] = extra[key]
    return record
}

// Nested objects `depth` levels deep: {"l0": {"l1": ... {"leaf": 1}}}.
function nested(depth) {
    let value = { leaf: 1 }
    for (let i = depth - 1; i >= 0; --i) {
        const outer = {}
        outer["l" + i] = value
        value = outer
    }
    return value
}

// An array of `count` numbers.
function longArray(count) {
    const values = new Array(count)
    for (let i = 0; i < count; ++i)
        values[i] = i * 0.5
    return values
}

// `objects` objects of `keys` members each, under one array member "items".
function manyObjects(objects, keys) {
    const items = new Array(objects)
    for (let i = 0; i < objects; ++i) {
        const item = {}
        for (let k = 0; k < keys; ++k)
            item["k" + k] = i * keys + k
        items[i] = item
    }
    return { items: items }
}
