import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The records list over the real bridge takes the summaries that the read
// built on the pool: each row equals normalizeSummary's answer for its raw
// result, member by member, while the script summarises only the rows that
// the pool left to it; a summary built under other rules or another point
// name is not taken.
TestCase {
    name: "RecordsSummariesReal"

    RealProjectSession {
        id: realSession
    }
    KvrdAdapter {
        id: adapter
        bridge: realSession.bridge
    }
    MasterValuesAdapter {
        id: masterValues
        property int stateCalls: 0
        function resultState(result, tagOverride) {
            ++stateCalls
            return ResultStateTools.resultState(result, tagOverride, localRules, stateSettings)
        }
    }
    ResultAdapter {
        id: results
        masterValuesAdapter: masterValues
    }
    RecordsModel {
        id: records
    }
    SelectionController {
        id: selection
    }
    RecordsController {
        id: controller
        kvrdAdapter: adapter
        resultAdapter: results
        model: records
        selectionController: selection
        session: realSession
    }
    SignalSpy {
        id: loadedSpy
        target: controller
        signalName: "loaded"
    }

    function init() {
        failOnWarning(/.?/)
    }

    function uuid(n) {
        const digits = String(n)
        return "{00000000-0000-4000-8000-" + "000000000000".slice(digits.length) + digits + "}"
    }

    function isoText(date) {
        const pad = n => (n < 10 ? "0" : "") + n
        return date.getFullYear() + "-" + pad(date.getMonth() + 1) + "-" + pad(date.getDate()) + "T"
            + pad(date.getHours()) + ":" + pad(date.getMinutes()) + ":" + pad(date.getSeconds())
    }

    function shown(value) {
        return typeof value === "number" && isNaN(value) ? "NaN" : typeof value + ":" + String(value)
    }

    // Every row of the list against normalizeSummary of its raw result.
    function compareWithScript(label) {
        const names = controller.listOf(ResultSummaryTools.summaryFieldNames)
        const pointName = controller.nodeNameOf(controller.currentNode)
        verify(records.count > 0)
        for (let i = 0; i < records.count; ++i) {
            const row = records.get(i)
            const expected = results.normalizeSummary(controller.rawResultAt(i), pointName)
            for (const name of names)
                compare(shown(row[name]), shown(expected[name]), label + ": row " + i + " " + name)
        }
    }

    function test_ready_summaries() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        const pointUuid = made.points.P0
        verify(realSession.selectNode(pointUuid))
        masterValues.localRules = { T1: { metrics: [{ metricKey: "rms", ab: 10, bc: 20, cd: 30 }] } }

        // Rows of both tags: values under and over the rule's levels, a
        // result without a known state, and one that only the script reads.
        const newest = new Date(Date.now() + 86400000)
        newest.setMilliseconds(0)
        const added = []
        for (let i = 0; i < 60; ++i) {
            const values = i === 7 ? { "__proto__": { rms: 99 }, rms: 1 }
                                   : { rms: i, "INFO / Тип измерения": "Вибрация " + (i % 3), peaks: [i, i + 1] }
            added.push({ objectUUID: made.objectUuid, pointUUID: pointUuid, recordUUID: uuid(i + 1),
                         tag: i % 2 === 0 ? "T1" : "T2",
                         resultJSON: i === 7 ? '{"__proto__": {"rms": 99}, "rms": 1}' : JSON.stringify(values),
                         recordDate: isoText(new Date(newest.getTime() - i * 60000)) })
        }
        compare(realSession.insertPointResults(added), 60)

        controller.selectedTagFilters = [{ tag: "T1", fromText: "", toText: "" },
                                         { tag: "T2", fromText: "", toText: "" }]
        loadedSpy.clear()
        masterValues.stateCalls = 0
        verify(controller.loadSelectedTags(realSession.bridge.node, controller.loadLimit))
        tryCompare(loadedSpy, "count", 1, 60000)
        compare(controller.errorMessage, "")
        const built = masterValues.stateCalls
        // The pool built all but the "__proto__" row (whose state the script
        // asks for when it summarises it).
        verify(built <= 2, "states asked for in script: " + built)
        verify(records.count >= 60)
        compareWithScript("first rules")

        // Other rules: a new read, whose summaries follow them.
        masterValues.localRules = { T1: { metrics: [{ metricKey: "rms", ab: 1, bc: 2, cd: 3 }] } }
        verify(controller.reload())
        tryCompare(loadedSpy, "count", 2, 60000)
        compareWithScript("second rules")

        // A summary built under the earlier rules, or for another row, is
        // not taken.
        const index = controller.rawResults.findIndex(row => row.tag === "T1" && row.recordUUID === uuid(5))
        verify(index >= 0)
        const raw = controller.rawResults[index]
        const pointName = controller.nodeNameOf(controller.currentNode)
        const build = { ready: controller.rawReadySummaries, readyText: controller.summaryRequest().text,
                        readyNames: controller.listOf(ResultSummaryTools.summaryFieldNames) }
        compare(controller.readySummaryOf(raw, index, build).statePriority, 3)
        compare(controller.readySummaryOf(raw, index + 1, build), null)
        masterValues.localRules = { T1: { metrics: [{ metricKey: "rms", ab: 100, bc: 200, cd: 300 }] } }
        build.readyText = controller.summaryRequest().text
        compare(controller.readySummaryOf(raw, index, build), null)
        const summary = controller.summaryOf(raw, index, pointName, build)
        compare(summary.statePriority, 0)
        compare(summary.statePriority, results.normalizeSummary(raw, pointName).statePriority)
        compare(summary.sourceResultIndex, index)
    }
}
