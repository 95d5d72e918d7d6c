import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// DiagnosticBuilderWindow's block clipboard over the root-context fake
// session's clipboard: copy and paste within a scheme and into another
// window, repeated pastes, a cut that restores its outgoing connections,
// payloads ignored or refused, pasting into a loop body, and a failed write.
TestCase {
    id: testCase
    name: "DiagnosticBuilderClipboard"
    when: windowShown

    Component {
        id: windowComponent
        DiagnosticBuilderWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        projectSession.resetJsonServices()
    }

    function openWindow() {
        const w = createTemporaryObject(windowComponent, testCase)
        verify(w)
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        w.editingFileName = "a.js"
        w.schemeActive = true
        w.resetHistory()
        return w
    }

    // block_1 input → block_2 level → block_3 output.
    function chain(w) {
        w.addBlock("analogInput")
        w.addBlock("rms")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(1, "source", "block_1")
        w.updateBlockInput(2, "value", "block_2")
    }

    function payload(blocks, extra) {
        return JSON.stringify(Object.assign({ format: "kvrd-diagnostic-blocks", version: 1, context: "x",
                                              blocks: blocks, outgoing: [] }, extra || {}))
    }

    function plainBlock(uid, type, x) {
        return { uid: uid, type: type, title: "", comment: "", parameters: {}, inputs: {}, nodeX: x, nodeY: 10 }
    }

    function test_copy_and_paste_in_one_scheme() {
        const w = openWindow()
        chain(w)
        w.schemeCanvas.selectedUids = ["block_2", "block_3"]
        w.copySelectedBlocks(false)
        compare(w.statusMessage, "Скопировано блоков: 2.")
        const text = projectSession.clipboardText()
        const copied = JSON.parse(text)
        compare(Object.keys(copied), ["format", "version", "context", "blocks", "outgoing"])
        compare(copied.blocks.map(b => b.uid), ["block_2", "block_3"])
        compare(copied.outgoing, [])
        compare(w.pipelineModel.count, 3)
        const steps = w.undoStates.length
        w.pasteBlocks()
        compare(w.statusMessage, "Вставлено блоков: 2.")
        compare(w.pipelineModel.count, 5)
        compare(w.blockAt(3).uid, "block_4")
        compare(w.blockAt(3).inputs.source, "block_1")
        compare(w.blockAt(4).inputs.value, "block_4")
        compare(w.schemeCanvas.selectedUids, ["block_4", "block_5"])
        compare(w.selectedBlockIndex, 4)
        compare(w.nextBlockNumber, 6)
        compare(w.undoStates.length, steps + 1)
        // Three pastes of one text: each 24 further.
        const anchor = w.schemeCanvas.pastePosition()
        compare([w.blockAt(3).nodeX, w.blockAt(3).nodeY], [Math.round(anchor.x), Math.round(anchor.y)])
        w.pasteBlocks()
        w.pasteBlocks()
        compare([w.blockAt(5).nodeX, w.blockAt(7).nodeX], [Math.round(anchor.x) + 24, Math.round(anchor.x) + 48])
        w.undoEdit()
        compare(w.pipelineModel.count, 7)
    }

    function test_paste_into_another_window_drops_outer_references() {
        const first = openWindow()
        chain(first)
        first.schemeCanvas.selectedUids = ["block_2", "block_3"]
        first.copySelectedBlocks(false)
        const second = openWindow()
        second.addBlock("analogInput")
        second.pasteBlocks()
        compare(second.pipelineModel.count, 3)
        compare(second.blockAt(1).inputs.source, "")
        compare(second.blockAt(2).inputs.value, "block_2")
    }

    function test_cut_restores_outgoing_connections() {
        const w = openWindow()
        chain(w)
        w.schemeCanvas.selectedUids = ["block_2"]
        w.copySelectedBlocks(true)
        compare(w.statusMessage, "Вырезано блоков: 1.")
        compare(JSON.parse(projectSession.clipboardText()).outgoing,
                [{ target: "block_3", key: "value", reference: "block_2" }])
        compare(w.pipelineModel.count, 2)
        compare(w.blockAt(1).inputs.value, "")
        w.pasteBlocks()
        compare(w.blockAt(2).uid, "block_4")
        compare(w.blockAt(2).inputs.source, "block_1")
        compare(w.blockAt(1).inputs.value, "block_4")
        // A filled input is not overwritten.
        w.undoEdit()
        w.addBlock("constant")
        w.updateBlockInput(1, "value", "block_5")
        w.pasteBlocks()
        compare(w.blockAt(1).inputs.value, "block_5")
        // One undo brings the cut back.
        w.undoEdit()
        w.undoEdit()
        w.undoEdit()
        w.undoEdit()
        compare(w.pipelineModel.count, 3)
        compare(w.blockAt(2).inputs.value, "block_2")
    }

    function test_failed_write_leaves_the_cut_undone() {
        const w = openWindow()
        chain(w)
        projectSession.clipboardAvailable = false
        w.schemeCanvas.selectedUids = ["block_2"]
        w.copySelectedBlocks(true)
        compare(w.statusLevel, "error")
        compare(w.statusMessage, "Не удалось записать блоки в буфер обмена.")
        compare(w.pipelineModel.count, 3)
        compare(w.blockAt(2).inputs.value, "block_2")
    }

    function test_ignored_payloads_data() {
        return [
            { tag: "not JSON", text: "{блоки" },
            { tag: "empty", text: "" },
            { tag: "a number", text: "5" },
            { tag: "another format", text: payload([plainBlock("a", "rms", 0)], { format: "other" }) },
            { tag: "version 2", text: payload([plainBlock("a", "rms", 0)], { version: 2 }) },
            { tag: "no blocks", text: payload([]) },
            { tag: "blocks not a list", text: payload({ a: 1 }) }
        ]
    }

    function test_ignored_payloads(row) {
        const w = openWindow()
        w.addBlock("rms")
        w.setStatus("info", "до")
        projectSession.clipboard = row.text
        w.pasteBlocks()
        compare(w.pipelineModel.count, 1)
        compare(w.statusMessage, "до")
    }

    function test_refused_payloads_data() {
        return [
            { tag: "repeated uid", blocks: [plainBlock("a", "rms", 0), plainBlock("a", "rms", 5)] },
            { tag: "service block", blocks: [plainBlock("a", "controlValue", 0)] },
            { tag: "unknown type", blocks: [plainBlock("a", "нет", 0)] },
            { tag: "no uid", blocks: [plainBlock("", "rms", 0)] },
            { tag: "position not a number", blocks: [plainBlock("a", "rms", "5")] },
            { tag: "position infinite", blocks: [plainBlock("a", "rms", 0), plainBlock("b", "rms", Infinity)] },
            { tag: "a null block", blocks: [plainBlock("a", "rms", 0), null] }
        ]
    }

    function test_refused_payloads(row) {
        const w = openWindow()
        w.addBlock("rms")
        projectSession.clipboard = JSON.stringify({ format: "kvrd-diagnostic-blocks", version: 1, context: "",
                                                    blocks: row.blocks, outgoing: [] })
        w.pasteBlocks()
        compare(w.statusLevel, "error")
        compare(w.statusMessage, "Эти блоки нельзя вставить в текущую схему.")
        compare(w.pipelineModel.count, 1)
        compare(w.nextBlockNumber, 2)
    }

    function test_service_blocks_are_not_copied() {
        const w = openWindow()
        w.addBlock("controlValue")
        w.addBlock("rms")
        w.schemeCanvas.selectedUids = ["block_1", "block_2"]
        w.copySelectedBlocks(false)
        compare(w.statusMessage, "Служебные входы и выходы вложенной схемы нельзя вырезать или копировать.")
        compare(projectSession.clipboardText(), "")
    }

    function test_paste_into_loop_body() {
        const w = openWindow()
        w.addBlock("controlValue")
        w.addBlock("controlReturn")
        w.editingControl = { id: "block_9", type: "forLoop", title: "FOR", kind: "for" }
        projectSession.clipboard = payload([plainBlock("a", "add", 0)])
        w.pasteBlocks()
        compare(w.pipelineModel.count, 3)
        compare(w.blockAt(1).type, "add")
        compare(w.blockAt(2).type, "controlReturn")
        projectSession.clipboard = payload([plainBlock("s", "autoSpectrum", 0)])
        w.pasteBlocks()
        compare(w.statusMessage, "Эти блоки нельзя вставить в текущую схему.")
        compare(w.pipelineModel.count, 3)
    }
}
