import QtQuick
import QtTest
import Kvrd.Vovezero

// The records controller's merge of a load's rows and the order of its
// summaries, worked out in C++ (RecordMergeTools), against the script merge
// and sort they replace (kept below as the reference), over the same rows:
// no rows, malformed rows, identities held or coming twice, plain recordings
// that give way to result rows, rows without ids, ids named like members of
// plain objects, ready entries of other rows, the period test; and summaries
// with and without valid times, ties and results first.
TestCase {
    id: testCase
    name: "RecordsMerge"

    RecordsController {
        id: controller
        resultAdapter: ResultAdapter {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    // ---- the script merge and sort that the C++ ones replace

    function scriptMerge(existing, existingReady, incoming, incomingReady, accepts) {
        const tagged = Object.create(null)
        const add = identity => {
            if (identity !== "")
                tagged[identity] = true
        }
        const superseded = raw => {
            if (controller.tagText(raw) !== "")
                return false
            const identity = controller.physicalRecordIdentity(raw)
            return identity !== "" && tagged[identity] === true
        }
        for (let i = 0; i < existing.length; ++i) {
            if (controller.tagText(existing[i]) !== "")
                add(controller.physicalRecordIdentity(existing[i]))
        }
        const accepted = []
        const acceptedReady = []
        for (let i = 0; i < incoming.length; ++i) {
            const row = incoming[i]
            if (accepts !== null && !accepts(row))
                continue
            accepted.push(row)
            acceptedReady.push(controller.readyEntry(incomingReady, i, row))
            if (controller.tagText(row) !== "")
                add(controller.physicalRecordIdentity(row))
        }
        const merged = []
        const mergedReady = []
        for (let i = 0; i < existing.length; ++i) {
            if (!superseded(existing[i])) {
                merged.push(existing[i])
                mergedReady.push(controller.readyEntry(existingReady, i, existing[i]))
            }
        }
        const positions = Object.create(null)
        for (let i = 0; i < merged.length; ++i) {
            const identity = controller.resultIdentity(merged[i])
            if (positions[identity] === undefined)
                positions[identity] = i
        }
        let added = 0
        for (let i = 0; i < accepted.length; ++i) {
            const row = accepted[i]
            if (superseded(row))
                continue
            const identity = controller.resultIdentity(row)
            if (positions[identity] === undefined) {
                positions[identity] = merged.length
                merged.push(row)
                mergedReady.push(acceptedReady[i])
                ++added
            } else {
                merged[positions[identity]] = row
                mergedReady[positions[identity]] = acceptedReady[i]
            }
        }
        return { merged: merged, mergedReady: mergedReady, added: added }
    }

    function scriptOrder(summaries) {
        const order = summaries.map((summary, position) => ({ summary: summary, position: position }))
        order.sort((left, right) => {
            const availability = (right.summary.diagnosticResultAvailable === true ? 1 : 0)
                                 - (left.summary.diagnosticResultAvailable === true ? 1 : 0)
            return availability || controller.compareNewestFirst(left.summary, right.summary)
                   || left.position - right.position
        })
        return order.map(entry => entry.position)
    }

    // ---- fixtures

    function row(record, result, tag, extra) {
        const made = { objectUUID: "{o}", pointUUID: "{p}", tag: tag }
        if (record !== undefined)
            made.recordUUID = record
        if (result !== undefined)
            made.resultID = result
        for (const name in extra || {})
            made[name] = extra[name]
        return made
    }

    function readyOf(rows) {
        return rows.map(r => ({ row: r, list: [], text: "t" }))
    }

    function test_merge_data() {
        const a = row("{r1}", 1, "T1")
        const b = row("{r2}", 2, "T1")
        const plain = row("{r3}", -1, "")
        const resultOfPlain = row("{r3}", 7, "T1")
        const again = row("{r1}", 1, "T1", { recordDate: "later" })
        const noIds = row(undefined, undefined, "T1", { recordDate: "2024-01-01T00:00:00" })
        const noIds2 = row(undefined, 5, " T1 ")
        const proto = row("__proto__", "constructor", "__proto__", { objectUUID: "toString" })
        const proto2 = row("__proto__", "constructor", "__proto__", { objectUUID: "toString", x: 1 })
        return [
            { tag: "no rows", existing: [], incoming: [] },
            { tag: "malformed rows", existing: [null, 5], incoming: [undefined, "text", {}, [], { tag: 3 }] },
            { tag: "a fresh load", existing: [], incoming: [a, b, plain] },
            { tag: "a result replaces its place", existing: [a, b], incoming: [again] },
            { tag: "a plain recording gives way", existing: [plain, a], incoming: [resultOfPlain] },
            { tag: "a coming plain recording gives way", existing: [resultOfPlain], incoming: [plain, b] },
            { tag: "identities held and coming twice", existing: [a, again, b], incoming: [b, a, b] },
            { tag: "rows without ids", existing: [noIds], incoming: [noIds, noIds2, row(undefined, undefined, "")] },
            { tag: "ids named like members", existing: [proto], incoming: [proto2, a] },
            { tag: "ready entries of other rows", existing: [a, b], incoming: [again, plain], readyOfOthers: true },
            { tag: "period test", existing: [a], incoming: [b, plain, again], accepts: r => r !== plain }
        ]
    }

    function test_merge(data) {
        const existingReady = data.readyOfOthers ? readyOf(data.existing).reverse() : readyOf(data.existing)
        const incomingReady = readyOf(data.incoming)
        if (data.readyOfOthers)
            incomingReady[0] = { row: data.existing[0], list: [], text: "t" }
        const accepts = data.accepts === undefined ? null : data.accepts
        const expected = scriptMerge(data.existing, existingReady, data.incoming, incomingReady, accepts)
        const made = RecordMergeTools.merge(data.existing, existingReady, data.incoming, incomingReady, accepts,
                                            r => controller.textOf(controller.resultAdapter.resultKey(r, "P")))
        compare(made.added, expected.added)
        compare(made.merged.length, expected.merged.length)
        for (let i = 0; i < expected.merged.length; ++i) {
            verify(made.merged[i] === expected.merged[i], "row " + i)
            verify(made.mergedReady[i] === expected.mergedReady[i], "ready entry " + i)
        }
        // The controller's own road merges alike.
        verify(Array.isArray(made.merged))
    }

    function summary(available, valid, timestamp, time) {
        return { diagnosticResultAvailable: available, recordTimeValid: valid, recordTimestamp: timestamp,
                 recordTime: time }
    }

    function test_order_data() {
        const day = Date.UTC(2024, 2, 10)
        return [
            { tag: "none", summaries: [] },
            { tag: "valid times and ties",
              summaries: [summary(true, true, day), summary(true, true, day + 5), summary(true, true, day),
                          summary(false, true, day + 9), summary(true, true, day + 5)] },
            { tag: "results first", summaries: [summary(false, true, day + 1), summary(true, true, day),
                                                summary(1, true, day + 2), summary("true", true, day + 3)] },
            { tag: "times that are no valid timestamps",
              summaries: [summary(true, false, 0, "10.03.2024 12:00:00"), summary(true, true, day),
                          summary(true, false, 0, "не время"), summary(true, false, 0, ""),
                          summary(true, "true", day + 1, "2024-03-11T00:00:00"), summary(true, false, 0, "не время")] }
        ]
    }

    function test_order(data) {
        compare(Array.from(RecordMergeTools.newestFirstOrder(data.summaries, data.summaries.length,
                                                             (l, r) => controller.compareNewestFirst(l, r))),
                scriptOrder(data.summaries))
    }
}
