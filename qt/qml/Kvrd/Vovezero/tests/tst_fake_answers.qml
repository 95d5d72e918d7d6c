import QtQuick
import QtTest

// The scripted answers of the shared fakes: a request id at once and the
// reply on a later turn, or late, out of order, twice, with an error or never
// as a test scripts it; the profiler's call log.
TestCase {
    name: "FakeAnswers"

    readonly property var idPattern: /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

    SignalSpy {
        id: records
        target: kvrd
        signalName: "recordsReady"
    }

    SignalSpy {
        id: plots
        target: kvrd
        signalName: "plotDetailsReady"
    }

    SignalSpy {
        id: batches
        target: projectSession.diagnosticRunner
        signalName: "batchFinished"
    }

    SignalSpy {
        id: prepared
        target: projectSession
        signalName: "modelPreparationFinished"
    }

    SignalSpy {
        id: preparationFailed
        target: projectSession
        signalName: "modelPreparationFailed"
    }

    function init() {
        failOnWarning(/.?/)
        kvrd.reset()
        projectSession.resetServices()
        kvrdProfiler.reset()
        for (const spy of [records, plots, batches, prepared, preparationFailed])
            spy.clear()
    }

    function test_reply_on_a_later_turn() {
        const id = kvrd.requestRecords(null, "T1", 5)
        verify(idPattern.test(id), id)
        compare(records.count, 0)
        records.wait()
        compare(records.count, 1)
        compare(records.signalArguments[0][0], id)
        const reply = records.signalArguments[0][1]
        compare(reply.ok, true)
        compare(reply.data.tag, "T1")
        compare(reply.data.results, [])
        compare(kvrd.answers.callsOf("requestRecords")[0].args, [null, "T1", 5])
    }

    function test_scripted_reply_is_copied() {
        const data = { results: [{ tag: "T2" }], tags: ["T2"], tag: "T2", masterValueSample: {} }
        kvrd.answers.replies = { requestRecords: { ok: true, data: data } }
        kvrd.requestRecords(null, "T2", 1)
        records.wait()
        data.results[0].tag = "changed"
        compare(records.signalArguments[0][1].data.results[0].tag, "T2")
    }

    function test_held_answers_out_of_order_twice_error_never() {
        kvrd.answers.held = { requestRecords: true }
        const first = kvrd.requestRecords(null, "T1", 1)
        const second = kvrd.requestRecords(null, "T1", 1)
        const third = kvrd.requestRecords(null, "T1", 1)
        verify(first !== second && second !== third)
        compare(kvrd.answers.pending.length, 3)
        wait(20)
        compare(records.count, 0, "held requests wait")

        verify(kvrd.answers.answer(second))
        verify(kvrd.answers.fail(first, "readFailed", "Нет базы"))
        verify(kvrd.answers.answer(second, { ok: true, data: { tag: "again" } }))
        compare(records.count, 0, "answers come on a later turn")
        tryCompare(records, "count", 3)
        compare(records.signalArguments.map(a => a[0]), [second, first, second])
        compare(records.signalArguments[1][1], { ok: false, errorCode: "readFailed", errorMessage: "Нет базы" })
        compare(records.signalArguments[2][1].data.tag, "again")
        compare(kvrd.answers.pending.map(p => p.requestId), [third], "the third is never answered")
        verify(!kvrd.answers.answer("not-an-id"))
    }

    function test_cancel_turns_due_replies_into_cancelled() {
        kvrd.answers.held = { requestPlotDetails: true }
        const held = kvrd.requestPlotDetails({}, 0)
        kvrd.answers.held = {}
        const due = kvrd.requestPlotDetails({}, 1)
        kvrd.cancelPlotDetailsRequest()
        tryCompare(plots, "count", 2)
        const byId = {}
        byId[plots.signalArguments[0][0]] = plots.signalArguments[0][1]
        byId[plots.signalArguments[1][0]] = plots.signalArguments[1][1]
        compare(byId[held].errorCode, "cancelled")
        compare(byId[due], { ok: false, errorCode: "cancelled", errorMessage: "Загрузка отменена." })
    }

    function test_node_change_emits_item_changed() {
        const spy = createTemporaryObject(signalSpy, this, { target: kvrd, signalName: "item_changed" })
        kvrd.node = Qt.createQmlObject("import QtQml; QtObject {}", this)
        compare(spy.count, 1)
        kvrd.node = null
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    function test_runner_batch_finishes_later() {
        const runner = projectSession.diagnosticRunner
        runner.answers.replies = { startBatch: { savedCount: 2, skippedCount: 1 } }
        verify(runner.startBatch(" T1 ", {}, [], false))
        compare(batches.count, 0)
        batches.wait()
        compare(Array.from(batches.signalArguments[0]), ["T1", 2, 1])

        runner.answers.replies = { startBatchAccepted: false }
        verify(!runner.startBatch("T1", {}, [], false))
        wait(20)
        compare(batches.count, 1)
    }

    function test_model_preparation() {
        verify(projectSession.prepareModel("pump.glb", "r1"))
        prepared.wait()
        compare(prepared.signalArguments[0][0], "pump.glb")
        compare(prepared.signalArguments[0][2], "r1")

        projectSession.answers.held = { prepareModel: true }
        verify(projectSession.prepareModel("fan.glb", "r2"))
        const request = projectSession.answers.lastRequest("prepareModel")
        projectSession.answers.fail(request.requestId, "", "Не удалось подготовить модель.")
        preparationFailed.wait()
        compare(Array.from(preparationFailed.signalArguments[0]), ["fan.glb", "Не удалось подготовить модель.", "r2"])
    }

    function test_clipboard_text_is_a_function() {
        compare(typeof projectSession.clipboardText, "function")
        verify(projectSession.copyNotificationText("abc"))
        compare(projectSession.clipboardText(), "abc")
    }

    function test_profiler_records_calls() {
        compare(kvrdProfiler.begin(), -1)
        kvrdProfiler.end("load", 3)
        kvrdProfiler.mark("open")
        compare(kvrdProfiler.calls.map(c => c.name), ["begin", "end", "mark"])
        compare(kvrdProfiler.callsOf("end")[0].args, ["load", 3])
    }
}
