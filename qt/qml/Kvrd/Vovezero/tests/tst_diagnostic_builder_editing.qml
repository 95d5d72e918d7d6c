import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// DiagnosticBuilderWindow's document state with the real canvas, catalogue
// and generator: adding, removing and connecting blocks, result values and
// re-typing, the refusals; the history (cap, merging under a replaced clock,
// no merge after undo, clean states, the dirty mark, restoring that fails)
// and the canonical history content; the close dialog's three answers and
// discarding; markup from data shown literally.
TestCase {
    id: testCase
    name: "DiagnosticBuilderEditing"
    when: windowShown

    Component {
        id: windowComponent
        DiagnosticBuilderWindow {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    property real now: 1000

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        now = 1000
    }

    // A shown window with an open, clean, empty scheme "schema.js".
    function openWindow(properties) {
        const w = createTemporaryObject(windowComponent, testCase, properties || {})
        verify(w)
        w.clock = () => testCase.now
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        w.editingFileName = "schema.js"
        w.scriptNameField.text = "schema"
        w.schemeActive = true
        w.resetHistory()
        return w
    }

    function uids(w) {
        const result = []
        for (let i = 0; i < w.pipelineModel.count; ++i)
            result.push(w.blockAt(i).uid)
        return result
    }

    function positions(w) {
        const result = []
        for (let i = 0; i < w.pipelineModel.count; ++i)
            result.push([w.blockAt(i).nodeX, w.blockAt(i).nodeY])
        return result
    }

    function select(w, index) {
        w.schemeCanvas.selectCard(index, false)
        compare(w.selectedBlockIndex, index)
    }

    // ---- adding ----

    function test_add_places_and_refusals() {
        const w = openWindow()
        for (let i = 0; i < 4; ++i)
            w.addBlock("rms")
        compare(positions(w), [[36, 36], [336, 36], [636, 36], [36, 186]])
        w.addBlockAt("rms", 500.5, 77)
        w.addBlockAt("rms", NaN, 77)
        compare(positions(w).slice(4), [[500.5, 77], [636, 186]])
        compare(uids(w), ["block_1", "block_2", "block_3", "block_4", "block_5", "block_6"])
        compare(w.selectedBlockIndex, 5)
        const block = w.blockAt(0)
        compare(block.title, "СКЗ")
        compare(block.inputs, { source: "" })
        compare(block.parameters, { time: 1, average: 3 })
        compare(JSON.stringify(block.outputPorts), JSON.stringify([{ key: "", title: "Выход", type: "number" }]))
        compare(w.statusMessage, "Схема изменена.")
        // An unknown type adds nothing and records nothing.
        const steps = w.undoStates.length
        w.addBlock("noSuchBlock")
        w.addBlockAt("composite:global:gone", 10, 10)
        compare(w.pipelineModel.count, 6)
        compare(w.undoStates.length, steps)
        compare(w.nextBlockNumber, 7)
    }

    function test_control_block_state() {
        const w = openWindow()
        w.addBlock("ifElse")
        w.addBlock("whileLoop")
        const branch = w.blockAt(0).control
        compare(branch.kind, "ifElse")
        compare(branch.whenTrue.name, "Ветка Да")
        compare(branch.whenFalse.blocks.map(b => b.id), ["control_value", "control_return"])
        const loop = w.blockAt(1).control
        compare(loop.body.blocks.map(b => b.type), ["controlValue", "controlIndex", "controlWhileReturn"])
        compare(loop.body.blocks[2].inputs, { value: "control_value", continue: "" })
    }

    function test_result_names() {
        const w = openWindow()
        w.addBlock("diagnosticOutput")
        w.addBlock("diagnosticOutput")
        compare(w.blockAt(0).parameters.name, "Результат")
        compare(w.blockAt(1).parameters.name, "Результат 2")
        w.addBlock("diagnosticOutput")
        compare(w.blockAt(2).parameters.name, "Результат 3")
        // A freed name is proposed again; "Метка точки" never is.
        select(w, 0)
        w.updateSelectedParameter("name", "Метка точки")
        compare(w.nextResultName(), "Результат")
    }

    function test_identities_continue_after_deletion() {
        const w = openWindow()
        for (let i = 0; i < 3; ++i)
            w.addBlock("rms")
        w.removeBlock(2)
        compare(w.selectedBlockIndex, 1)
        w.addBlock("rms")
        compare(uids(w), ["block_1", "block_2", "block_4"])
        w.removeBlock(7)
        w.removeBlock(-1)
        compare(w.pipelineModel.count, 3)
        w.removeBlock(0)
        w.removeBlock(0)
        w.removeBlock(0)
        compare(w.selectedBlockIndex, -1)
        compare(w.statusMessage, "Схема пуста.")
    }

    function test_removal_clears_references() {
        const w = openWindow()
        w.addBlock("analogInput")      // block_1
        w.addBlock("filterLowPass")    // block_2
        w.addBlock("phaseSpectrum")    // block_3
        w.addBlock("add")              // block_4
        w.updateBlockInput(1, "source", "block_1")
        w.updateBlockInput(2, "source", "block_1")
        w.updateBlockInput(2, "referenceSource", "block_2")
        w.updateBlockInput(3, "left", "block_1::second")
        w.updateBlockInput(3, "right", "block_10")
        w.removeBlock(0)
        compare(w.blockAt(0).inputs, { source: "" })
        compare(w.blockAt(1).inputs, { source: "", referenceSource: "block_2" })
        // The named port of the removed block goes; "block_10" is another block.
        compare(w.blockAt(2).inputs, { left: "", right: "block_10" })
    }

    function test_remove_selection_keeps_service_blocks() {
        const w = openWindow()
        w.addBlock("analogInput")
        w.addBlock("controlValue")
        w.addBlock("rms")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(2, "source", "block_1")
        w.updateBlockInput(3, "value", "block_3")
        w.schemeCanvas.selectedUids = ["block_1", "block_2", "block_3"]
        w.selectedBlockIndex = 2
        const steps = w.undoStates.length
        compare(w.deletableSelectionCount, 2)
        compare(w.removeSelectedBlocks(), 2)
        compare(w.statusMessage, "Удалено блоков: 2. Служебные блоки сохранены.")
        compare(uids(w), ["block_2", "block_4"])
        compare(w.blockAt(1).inputs.value, "")
        compare(w.selectedBlockIndex, -1)
        compare(w.schemeCanvas.selectedUids, [])
        compare(w.undoStates.length, steps + 1)
        w.undoEdit()
        compare(uids(w), ["block_1", "block_2", "block_3", "block_4"])
        compare(w.blockAt(3).inputs.value, "block_3")
        compare(w.schemeCanvas.selectedUids, ["block_1", "block_2", "block_3"])
        compare(w.selectedBlockIndex, 2)
        compare(w.restoringScheme, false)

        // Only service blocks selected: nothing, an info; one removed directly: an error.
        w.schemeCanvas.selectedUids = ["block_2"]
        compare(w.removeSelectedBlocks(), 0)
        compare(w.statusLevel, "info")
        compare(w.statusMessage, "Служебные входы и выходы вложенной схемы удалять нельзя.")
        w.removeBlock(1)
        compare(w.statusLevel, "error")
        compare(w.statusMessage, "Служебные входы и выходы вложенной схемы удалять нельзя.")
        compare(w.pipelineModel.count, 4)
        // Without a scheme, or while restoring, nothing happens.
        w.schemeCanvas.selectedUids = ["block_1"]
        w.restoringScheme = true
        compare(w.removeSelectedBlocks(), 0)
        w.restoringScheme = false
        w.schemeActive = false
        compare(w.removeSelectedBlocks(), 0)
        compare(w.pipelineModel.count, 4)
    }

    function test_cycle_refused() {
        const w = openWindow()
        w.addBlock("add")
        w.addBlock("multiply")
        w.updateBlockInput(1, "left", "block_1")
        const steps = w.undoStates.length
        w.updateBlockInput(0, "left", "block_2")
        compare(w.statusLevel, "error")
        compare(w.statusMessage, "Это соединение создаёт цикл: вход блока будет получать его же выход.")
        compare(w.blockAt(0).inputs.left, "")
        compare(w.undoStates.length, steps)
        w.updateBlockInput(0, "left", "block_1")
        compare(w.blockAt(0).inputs.left, "")
        // Disconnecting is never a cycle.
        w.updateBlockInput(1, "left", "")
        compare(w.blockAt(1).inputs.left, "")
    }

    function test_value_type_retypes_ports_data() {
        return [
            { tag: "constant", type: "constant", inputs: [], output: "string" },
            { tag: "selectValue", type: "selectValue", inputs: ["boolean", "string", "string"], output: "string" }
        ]
    }

    function test_value_type_retypes_ports(row) {
        const w = openWindow()
        w.addBlock(row.type)
        let revision = w.canvasRevision
        w.updateSelectedParameter("textValue", "abc")
        compare(w.canvasRevision, revision)
        compare(w.blockAt(0).outputPorts[0].type, "number")
        w.updateSelectedParameter("valueType", "string")
        verify(w.canvasRevision > revision)
        const block = w.blockAt(0)
        compare(block.outputPorts.map(p => p.type), [row.output])
        compare(block.inputPorts.map(p => p.type), row.inputs)
        compare(w.blockDefinition(block).outputType, "string")
        // The editor keeps the plain definition, with every parameter.
        compare(w.editorDefinition(block).outputType, "number")
        revision = w.canvasRevision
        w.updateSelectedParameter("valueType", "string")
        compare(w.canvasRevision, revision)
    }

    function test_result_values() {
        const w = openWindow()
        w.addBlock("diagnosticOutput")
        const keys = () => w.blockAt(0).inputPorts.map(p => p.key)
        w.changeResultInputs("value")
        compare(keys(), ["value"])
        w.changeResultInputs("")
        w.changeResultInputs("")
        compare(keys(), ["value", "value2", "value3"])
        compare(w.blockAt(0).inputPorts.map(p => p.title), ["Значение 1", "Значение 2", "Значение 3"])
        compare(w.blockAt(0).parameters.name_value3, "Результат 3")
        w.updateSelectedInput("value2", "block_9")
        w.changeResultInputs("value2")
        compare(keys(), ["value", "value3"])
        compare(w.blockAt(0).inputPorts.map(p => p.title), ["Значение 1", "Значение 2"])
        verify(!("value2" in w.blockAt(0).inputs))
        verify(!("name_value2" in w.blockAt(0).parameters))
        w.changeResultInputs("")
        compare(keys(), ["value", "value3", "value2"])
        compare(DiagnosticScriptGenerator.resultEntries(w.blockAt(0)).map(e => e.key), ["value", "value3", "value2"])
        compare(w.blockDefinition(w.blockAt(0)).inputs.length, 3)
        w.changeResultInputs("value3")
        w.changeResultInputs("value2")
        compare(keys(), ["value"])
        w.changeResultInputs("value")
        compare(keys(), ["value"])
    }

    function test_positions() {
        const w = openWindow()
        w.addBlock("rms")
        w.addBlock("rms")
        const steps = w.undoStates.length
        w.setBlockPosition(0, 10.4, 20.6)
        compare(positions(w)[0], [10, 21])
        w.setBlockPositions([{ uid: "block_1", x: 10, y: 21 }, { uid: "block_2", x: NaN, y: 5 }])
        compare(w.undoStates.length, steps + 1)
        w.setBlockPositions([{ uid: "block_1", x: 50, y: 60 }, { uid: "block_2", x: 70.7, y: 80 }])
        compare(positions(w), [[50, 60], [71, 80]])
        compare(w.undoStates.length, steps + 2)
        w.undoEdit()
        compare(positions(w), [[10, 21], [336, 36]])
    }

    function test_validation_message() {
        const w = openWindow()
        let result = w.validateScheme(true)
        verify(!result.valid)
        compare(w.statusLevel, "error")
        compare(w.statusMessage, "Добавьте входной сигнал и хотя бы один расчёт.")
        compare(w.validationMessage(["a", "b", "c", "d", "e"]), "a\nb\nc\nЕщё ошибок: 2")
        compare(w.validationMessage(["a", "b", "c"]), "a\nb\nc")
        w.addBlock("analogInput")
        w.addBlock("rms")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(1, "source", "block_1")
        w.updateBlockInput(2, "value", "block_2")
        w.setStatus("info", "")
        result = w.validateScheme(false)
        verify(result.valid, JSON.stringify(result.errors))
        compare(w.statusMessage, "")
        w.validateScheme(true)
        compare(w.statusLevel, "success")
        compare(w.statusMessage, "Схема корректна.")
    }

    // ---- history ----

    function test_undo_cap() {
        const w = openWindow()
        w.addBlock("rms")
        for (let i = 1; i <= 100; ++i)
            w.setBlockPosition(0, i, 0)
        compare(w.undoStates.length, 100)
        // The oldest state (no blocks) is gone: the earliest reachable holds the block.
        for (let i = 0; i < 100; ++i)
            w.undoEdit()
        verify(!w.canUndo)
        compare(w.pipelineModel.count, 1)
        compare(positions(w), [[36, 36]])
        compare(w.redoStates.length, 100)
        w.redoEdit()
        compare(positions(w), [[1, 0]])
        compare(w.statusMessage, "Отменённое действие возвращено.")
    }

    function test_typing_merges_data() {
        return [
            { tag: "within the window", pauses: [100, 749, 300], steps: 1 },
            { tag: "a pause of 750 ms", pauses: [100, 750, 100], steps: 2 },
            { tag: "every pause long", pauses: [800, 800, 800], steps: 4 }
        ]
    }

    function test_typing_merges(row) {
        const w = openWindow()
        w.addBlock("constant")
        w.updateSelectedParameter("valueType", "string")
        const before = w.undoStates.length
        const typed = "abcd"
        w.updateSelectedParameter("textValue", typed[0])
        for (let i = 0; i < row.pauses.length; ++i) {
            testCase.now += row.pauses[i]
            w.updateSelectedParameter("textValue", typed.substring(0, i + 2))
        }
        compare(w.undoStates.length - before, row.steps)
        w.undoEdit()
        const expected = row.steps === 1 ? "" : row.steps === 2 ? "ab" : "abc"
        compare(w.text(w.blockAt(0).parameters.textValue), expected)
    }

    function test_merge_rules() {
        const w = openWindow()
        w.addBlock("constant")
        w.addBlock("constant")
        select(w, 0)
        const base = w.undoStates.length
        w.updateSelectedParameter("value", 1)
        w.updateSelectedParameter("value", 2)
        compare(w.undoStates.length, base + 1)
        // Another key, or another block's key, starts a step.
        w.updateSelectedComment("x")
        compare(w.undoStates.length, base + 2)
        select(w, 1)
        w.updateSelectedParameter("value", 5)
        compare(w.undoStates.length, base + 3)
        // A selection empties the merge key.
        select(w, 0)
        select(w, 1)
        w.updateSelectedParameter("value", 6)
        compare(w.undoStates.length, base + 4)
        // After an undo the next edit never merges with an earlier one.
        w.undoEdit()
        compare(w.blockAt(1).parameters.value, 5)
        select(w, 1)
        w.updateSelectedParameter("value", 7)
        w.undoEdit()
        compare(w.blockAt(1).parameters.value, 5)
        w.redoEdit()
        w.updateSelectedParameter("value", 8)
        w.undoEdit()
        compare(w.blockAt(1).parameters.value, 7)
        // Unmerged keystrokes on the comment field of the scheme.
        const steps = w.undoStates.length
        w.scriptCommentField.text = "a"
        w.markSchemeChanged("scriptComment")
        w.scriptCommentField.text = "ab"
        w.markSchemeChanged("scriptComment")
        compare(w.undoStates.length, steps + 1)
    }

    function test_selection_and_unchanged_edits_record_nothing() {
        const w = openWindow()
        w.addBlock("rms")
        w.addBlock("rms")
        w.resetHistory()
        select(w, 0)
        select(w, 1)
        w.schemeCanvas.clearSelection()
        w.updateSelectedParameter("time", 1)
        select(w, 0)
        w.updateSelectedParameter("time", 1)
        w.updateSelectedComment("")
        w.setBlockPositions([{ uid: "block_1", x: 36, y: 36 }])
        compare(w.undoStates.length, 0)
        verify(!w.schemeDirty)
        // The current state follows the selection, without a step.
        compare(w.historyCurrent.selectedIndex, 0)
        compare(w.historyCurrent.selection, ["block_1"])
    }

    function test_clean_states_and_dirty_mark() {
        const w = openWindow()
        w.addBlock("rms")
        w.resetHistory()
        compare(w.fileLineText, "Файл: schema.js")
        w.setBlockPosition(0, 100, 100)
        verify(w.schemeDirty)
        compare(w.fileLineText, "Файл: schema.js •")
        w.setBlockPosition(0, 36, 36)
        verify(!w.schemeDirty)
        compare(w.fileLineText, "Файл: schema.js")
        w.setBlockPosition(0, 90, 90)
        w.addBlock("rms")
        verify(w.schemeDirty)
        w.undoEdit()
        w.undoEdit()
        verify(!w.schemeDirty)
        compare(w.fileLineText, "Файл: schema.js")
        compare(w.statusMessage, "Действие отменено.")
        w.redoEdit()
        verify(w.schemeDirty)
        w.savedSchemeDraft = true
        compare(w.fileLineText, "Файл: schema.js (черновик) •")
        // A change of the name or comment counts; surrounding blanks do not.
        w.undoEdit()
        w.scriptCommentField.text = "  "
        w.markSchemeChanged("scriptComment")
        verify(!w.schemeDirty)
        w.scriptCommentField.text = " x "
        w.markSchemeChanged("scriptComment")
        verify(w.schemeDirty)
    }

    function test_refusals_while_restoring_or_without_scheme() {
        const w = openWindow()
        w.addBlock("rms")
        w.addBlock("rms")
        w.restoringScheme = true
        w.undoEdit()
        w.addBlock("rms")
        compare(w.pipelineModel.count, 3)
        compare(w.undoStates.length, 2)
        w.restoringScheme = false
        w.undoEdit()
        compare(w.pipelineModel.count, 1)
        w.schemeActive = false
        w.undoEdit()
        w.redoEdit()
        compare(w.pipelineModel.count, 1)
    }

    function test_restoring_clears_flag_when_a_step_throws() {
        const w = openWindow()
        w.addBlock("rms")
        const failing = {
            get blocks() {
                throw new Error("broken state")
            }
        }
        let message = ""
        try {
            w.restoreHistoryState(failing)
        } catch (error) {
            message = String(error.message)
        }
        compare(message, "broken state")
        compare(w.restoringScheme, false)
        // Editing goes on recording.
        const steps = w.undoStates.length
        w.addBlock("rms")
        compare(w.undoStates.length, steps + 1)
    }

    function test_history_content_data() {
        const block = { uid: "b1", type: "rms", title: "СКЗ", comment: "", parameters: { time: 1, average: 3 },
                        inputs: { source: "" }, inputPorts: [], outputPorts: [], nodeX: 1, nodeY: 2 }
        return [
            { tag: "empty", name: "n", blocks: [], comment: "",
              expected: "{\"blocks\":[],\"comment\":\"\",\"generatorVersion\":8,\"name\":\"n\",\"schemaVersion\":8}" },
            { tag: "keys sorted at every depth", name: "n", blocks: [block], comment: "c",
              expected: "{\"blocks\":[{\"average\":3,\"comment\":\"\",\"id\":\"b1\",\"inputPorts\":"
                        + "[{\"key\":\"source\",\"title\":\"Вход\",\"type\":\"signal\"}],\"inputs\":{\"source\":\"\"},"
                        + "\"nodeX\":1,\"nodeY\":2,\"outputPorts\":[{\"key\":\"\",\"title\":\"СКЗ\",\"type\":\"number\"}],"
                        + "\"parameters\":{\"average\":3,\"time\":1},\"time\":1,\"title\":\"СКЗ\",\"type\":\"rms\"}],"
                        + "\"comment\":\"c\",\"generatorVersion\":8,\"name\":\"n\",\"schemaVersion\":8}" },
            { tag: "nested lists keep their order", name: "", comment: "",
              blocks: [{ uid: "c", type: "ifElse", control: { z: [{ b: 2, a: 1 }, 3], a: [] }, nodeX: 0, nodeY: 0 }],
              contains: "\"control\":{\"a\":[],\"z\":[{\"a\":1,\"b\":2},3]}" }
        ]
    }

    function test_history_content(row) {
        const content = DiagnosticScriptGenerator.historyContent(row.name, row.blocks, row.comment)
        if (row.expected !== undefined)
            compare(content, row.expected)
        else
            verify(content.indexOf(row.contains) >= 0, content)
        verify(content.indexOf("\"view\"") < 0)
        verify(content.indexOf("\"draft\"") < 0)
        compare(JSON.stringify(JSON.parse(content)), content)
    }

    // The history state after edits: the pieces kept per block give the same
    // blocks and content as a full snapshot of the list, whatever changed it.
    function test_history_state_follows_the_list_data() {
        const spectra = w => {
            w.addBlock("autoSpectrum")
            w.addBlock("rms")
            w.addBlock("autoSpectrum")
            w.addBlock("autoSpectrum")
        }
        return [
            { tag: "empty", edit: w => w.recordHistory("") },
            { tag: "one parameter", edit: w => {
                for (let i = 0; i < 5; ++i)
                    w.addBlock(["analogInput", "rms"][i % 2])
                select(w, 3)
                w.updateSelectedParameter("time", 4.5)
            } },
            { tag: "comment, connection and position", edit: w => {
                w.addBlock("analogInput")
                w.addBlock("rms")
                w.updateSelectedComment("насос")
                w.updateBlockInput(1, "source", "block_1")
                w.setBlockPosition(0, 400.4, 12)
            } },
            { tag: "plot names after a title earlier in the list changed", edit: w => {
                spectra(w)
                w.pipelineModel.setProperty(0, "title", "Другой")
                w.recordHistory("")
            } },
            { tag: "plot names after a spectrum was removed", edit: w => {
                spectra(w)
                w.removeBlock(0)
            } },
            { tag: "written straight into the list", edit: w => {
                w.addBlock("rms")
                w.addBlock("rms")
                const parameters = w.blockAt(1).parameters
                parameters.time = 9
                w.pipelineModel.setProperty(1, "parameters", parameters)
                w.pipelineModel.setProperty(0, "nodeX", 5)
                w.recordHistory("")
            } },
            { tag: "\"__proto__\" parameter", edit: w => {
                w.addBlock("rms")
                const parameters = w.blockAt(0).parameters
                Object.defineProperty(parameters, "__proto__", { value: { polluted: 1 }, enumerable: true,
                                                                  writable: true, configurable: true })
                w.pipelineModel.setProperty(0, "parameters", parameters)
                w.recordHistory("")
            } },
            { tag: "block without identity", edit: w => {
                w.addBlock("rms")
                w.addBlock("rms")
                w.pipelineModel.setProperty(1, "uid", "")
                w.recordHistory("")
            } },
            { tag: "moved, removed and cleared", edit: w => {
                for (let i = 0; i < 4; ++i)
                    w.addBlock("rms")
                w.moveBlock(0, 2)
                w.removeBlock(1)
                w.clearBlocks()
                w.addBlock("autoSpectrum")
            } },
            { tag: "undo and redo", edit: w => {
                spectra(w)
                select(w, 1)
                w.updateSelectedParameter("time", 2)
                w.undoEdit()
                w.undoEdit()
                w.redoEdit()
            } }
        ]
    }

    function test_history_state_follows_the_list(row) {
        const w = openWindow()
        w.scriptCommentField.text = " схема "
        row.edit(w)
        const fullContent = () => DiagnosticScriptGenerator.historyContent(w.scriptNameField.text.trim(),
                                                                         w.pipelineSnapshot(),
                                                                         w.scriptCommentField.text.trim())
        compare(JSON.stringify(w.historyCurrent.blocks), JSON.stringify(w.pipelineSnapshot()))
        // The states' contents compared piece by piece answer as their texts
        // do, against each other, a copy and texts.
        const compared = [w.historyCurrent].concat(w.undoStates, w.redoStates,
                                                   [Object.assign({}, w.historyCurrent), w.historySavedContent, "",
                                                    fullContent(), fullContent() + " "])
        const text = value => typeof value === "string" ? value : value.content
        for (let a = 0; a < compared.length; ++a) {
            for (let b = 0; b < compared.length; ++b)
                compare(w.sameHistoryContent(compared[a], compared[b]), text(compared[a]) === text(compared[b]),
                        "states " + a + " and " + b)
        }
        compare(Object.keys(w.historyCurrent),
                ["blocks", "nextBlockNumber", "name", "comment", "selectedIndex", "selection", "content"])
        compare(w.historyCurrent.content, fullContent())
        // Every recorded state restores to the list it was taken from.
        const states = w.undoStates.slice()
        for (let i = states.length - 1; i >= 0; --i) {
            w.undoEdit()
            compare(w.historyCurrent.content, states[i].content, "undo step " + i)
            compare(fullContent(), states[i].content, "undo step " + i)
        }
    }

    // ---- close and discard ----

    function dirtyWindow() {
        const w = openWindow()
        w.addBlock("rms")
        verify(w.schemeDirty)
        w.close()
        tryVerify(() => w.closeDialog.opened)
        verify(w.visible)
        return w
    }

    function test_close_unchanged_hides() {
        const w = openWindow()
        w.addBlock("rms")
        w.resetHistory()
        w.close()
        tryVerify(() => !w.visible)
        verify(!w.closeDialog.visible)
        w.show()
        compare(w.pipelineModel.count, 1)
        verify(w.schemeActive)
    }

    function test_close_dialog_cancel() {
        const w = dirtyWindow()
        compare(findChild(w.closeDialog.contentItem, "closeDialogText").text,
                "В файле «schema.js» есть несохранённые изменения.")
        mouseClick(findChild(w.closeDialog.footer, "closeDialogCancel"))
        tryVerify(() => !w.closeDialog.visible)
        verify(w.visible)
        verify(w.schemeDirty)
        compare(w.closeConfirmed, false)
    }

    function test_close_dialog_discard() {
        const w = dirtyWindow()
        mouseClick(findChild(w.closeDialog.footer, "closeDialogDiscard"))
        tryVerify(() => !w.visible)
        compare(w.closeConfirmed, false)
        verify(!w.schemeActive)
        verify(!w.schemeDirty)
        compare(w.pipelineModel.count, 0)
        compare(w.nextBlockNumber, 1)
        compare(w.editingFileName, "")
        compare(w.undoStates.length, 0)
        compare(w.statusMessage, "")
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        verify(findChild(w.contentItem, "diagnosticBuilderEmptyScheme").visible)
        verify(!w.builderWorkspace.visible)
        compare(w.title, "Конструктор диагностики")
    }

    function test_close_dialog_save() {
        const w = dirtyWindow()
        const save = findChild(w.closeDialog.footer, "closeDialogSave")
        const error = findChild(w.closeDialog.contentItem, "closeDialogError")
        verify(!error.visible)
        // The save fails (the open file has no markers): its status text, and the window stays.
        mouseClick(save)
        compare(error.text, "В открытом файле отсутствует схема конструктора.")
        verify(error.visible)
        verify(w.closeDialog.visible)
        verify(w.visible)
        // Refused without a text: the fallback.
        w.setStatus("info", "")
        w.creatingScheme = true
        mouseClick(save)
        compare(error.text, "Не удалось сохранить изменения. Конструктор остаётся открытым.")
        w.creatingScheme = false
        // A second close request clears the error text.
        w.closeDialog.close()
        tryVerify(() => !w.closeDialog.visible)
        w.close()
        tryVerify(() => w.closeDialog.opened)
        compare(w.closeDialogError, "")
        // Nothing unsaved any more: the dialog and the window close.
        w.resetHistory()
        w.recordHistory("")
        verify(!w.schemeDirty)
        mouseClick(save)
        tryVerify(() => !w.visible)
        verify(w.schemeActive)
        compare(w.pipelineModel.count, 1)
    }

    // ---- text from data ----

    function test_markup_shown_literally() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const w = openWindow()
        w.editingFileName = markup
        w.blockCatalog.globalBlocks = [{ id: "m", scope: "global", name: markup, comment: markup, inputs: [],
                                         outputs: [{ key: "", title: markup, type: "number" }],
                                         model: { blocks: [] } }]
        w.addBlock("composite:global:m")
        compare(w.blockAt(0).title, markup)
        compare(w.blockAt(0).comment, markup)
        compare(w.builderWorkspace.panelTitles[2], markup)
        w.addBlock("rms")
        w.updateSelectedComment(markup)
        w.schemeCanvas.selectCard(0, false)
        compare(findChild(w.contentItem, "blockCommentField").text, markup)
        w.setStatus("error", markup)
        const status = findChild(w.contentItem, "statusLine")
        compare(status.text, markup)
        compare(status.textFormat, Text.PlainText)
        const fileLine = findChild(w.contentItem, "fileLine")
        compare(fileLine.textFormat, Text.PlainText)
        verify(fileLine.text.indexOf(markup) >= 0)
        testTools.waitForFrame(w.contentItem)
        wait(50)
        compare(probe.connections, 0)
    }
}
