.pragma library

// Raw results as the bridge's records reply carries them, for the records
// controller tests: one point ("{o1}"/"{p1}") unless the fields say otherwise.

// A diagnostic result of recording `recordUuid` under `tag`, recorded at the
// local time `time` ("2024-05-01T10:00:00").
function result(recordUuid, resultId, tag, time, extra) {
    const row = {
        objectUUID: "{o1}",
        pointUUID: "{p1}",
        recordUUID: recordUuid,
        resultID: resultId,
        tag: tag,
        recordDate: time,
        resultLength: 100,
        debugLength: 20
    }
    return assign(row, extra)
}

// A recording without a diagnostic result.
function recording(recordUuid, time, extra) {
    return assign({ objectUUID: "{o1}", pointUUID: "{p1}", recordUUID: recordUuid, resultID: -1, tag: "",
                    rawRecord: true, recordDate: time }, extra)
}

function assign(row, extra) {
    for (const name in extra)
        row[name] = extra[name]
    return row
}

// The records reply of the bridge.
function reply(results, tags) {
    return { ok: true, data: { results: results, tags: tags === undefined ? [] : tags } }
}

// The details reply of one full row.
function details(row) {
    return { ok: true, data: { results: [row] } }
}

// `count` results of `tag`, newest first, one a minute back from `newest`
// (a Date); record UUIDs "<prefix><n>".
function series(prefix, tag, count, newest, extra) {
    const rows = []
    for (let i = 0; i < count; ++i) {
        const time = new Date(newest.getTime() - i * 60000)
        rows.push(result(prefix + i, i + 1, tag, localText(time), extra))
    }
    return rows
}

function localText(date) {
    const pad = n => (n < 10 ? "0" : "") + n
    return date.getFullYear() + "-" + pad(date.getMonth() + 1) + "-" + pad(date.getDate()) + "T"
        + pad(date.getHours()) + ":" + pad(date.getMinutes()) + ":" + pad(date.getSeconds())
}
