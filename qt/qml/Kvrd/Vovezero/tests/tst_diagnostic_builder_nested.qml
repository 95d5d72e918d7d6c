import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// DiagnosticBuilderWindow's nested schemes over the root-context fake
// session: the default branch and loop schemes with the header's nested line,
// "Назад" leaving the parent and its undo list as they were, "Применить" as
// one parent undo step, an invalid result staying, a second level refused,
// the parent that cannot be restored, and the look of the window editing a
// branch and of the megablock dialog.
TestCase {
    id: testCase
    name: "DiagnosticBuilderNested"
    when: windowShown

    Component {
        id: windowComponent
        DiagnosticBuilderWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
        projectSession.resetJsonServices()
    }

    function cleanup() {
        Theme.setThemeMode("light")
    }

    function openWindow() {
        const w = createTemporaryObject(windowComponent, testCase, { projectLoaded: true })
        verify(w)
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        w.editingFileName = "a.js"
        w.scriptNameField.text = "a"
        w.schemeActive = true
        w.resetHistory()
        tryCompare(w.builderWorkspace, "ready", true)
        tryVerify(() => w.schemeCanvas.visible && w.schemeCanvas.width > 0, 3000, "the canvas is laid out")
        return w
    }

    function part(w, name) {
        const item = findChild(w.contentItem, name)
        verify(item, name)
        return item
    }

    // block_1 input → block_2 rms; block_3 constant; block_4 "rms > constant";
    // block_5 the control block (condition block_4, value block_2 for IF/ELSE,
    // initial block_2 for loops); block_6 output of the control block.
    function parentScheme(w, controlType) {
        w.addBlock("analogInput")
        w.addBlock("rms")
        w.addBlock("constant")
        w.addBlock("greaterThan")
        w.addBlock(controlType)
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(1, "source", "block_1")
        w.updateBlockInput(3, "left", "block_2")
        w.updateBlockInput(3, "right", "block_3")
        if (controlType === "ifElse") {
            w.updateBlockInput(4, "condition", "block_4")
            w.updateBlockInput(4, "value", "block_2")
        } else {
            w.updateBlockInput(4, "initial", "block_2")
        }
        w.updateBlockInput(5, "value", "block_5")
    }

    function blocks(w) {
        const result = []
        for (let i = 0; i < w.pipelineModel.count; ++i)
            result.push(w.blockAt(i))
        return result
    }

    // ---- default schemes ----

    function test_default_nested_schemes_data() {
        return [
            { tag: "IF/ELSE, branch Да", type: "ifElse", branch: "whenTrue", name: "Ветка Да",
              line: "IF / ELSE → Ветка «Да»",
              types: ["controlValue", "controlReturn"], returnInputs: { value: "control_value" } },
            { tag: "IF/ELSE, branch Нет", type: "ifElse", branch: "whenFalse", name: "Ветка Нет",
              line: "IF / ELSE → Ветка «Нет»",
              types: ["controlValue", "controlReturn"], returnInputs: { value: "control_value" } },
            { tag: "FOR body", type: "forLoop", branch: "body", name: "Тело цикла", line: "FOR → Тело цикла",
              types: ["controlValue", "controlIndex", "controlReturn"], returnInputs: { value: "control_value" } },
            { tag: "WHILE body", type: "whileLoop", branch: "body", name: "Тело цикла", line: "WHILE → Тело цикла",
              types: ["controlValue", "controlIndex", "controlWhileReturn"],
              returnInputs: { value: "control_value", continue: "" } }
        ]
    }

    function test_default_nested_schemes(row) {
        const w = openWindow()
        parentScheme(w, row.type)
        verify(!part(w, "nestedSchemeLine").visible)
        verify(w.openControlEditor(4, row.branch))
        compare(w.statusMessage, "Редактируется: " + row.name)
        compare(w.editingControl, { id: "block_5", type: row.type, title: w.blockCatalog.definition(row.type).title,
                                    kind: w.blockCatalog.definition(row.type).controlKind })
        compare(w.editingControlBranch, row.branch)
        compare(blocks(w).map(b => b.type), row.types)
        compare(w.blockAt(w.pipelineModel.count - 1).inputs, row.returnInputs)
        compare(w.scriptNameField.text, row.name)
        // The nested line in the accent colour; the nested scheme's tools.
        verify(part(w, "nestedSchemeLine").visible)
        compare(part(w, "nestedSchemeText").text, row.line)
        compare(part(w, "nestedSchemeText").color, w.applicationStyle.accentColor)
        verify(part(w, "applyNestedButton").visible && part(w, "leaveNestedButton").visible)
        for (const hidden of ["saveCompositeButton", "validateButton", "createScriptButton", "runDiagnosticsButton"])
            verify(!part(w, hidden).visible, hidden)
        verify(!part(w, "newSchemeButton").enabled && !part(w, "openSchemeButton").enabled)
        verify(!part(w, "clearBlocksButton").enabled)
        compare(w.undoStates.length, 0)
        // The nested scheme is clean, the parent's changes still count.
        verify(!w.schemeDirty)
        verify(w.parentEditorDirty)
        verify(w.hasUnsavedSchemeChanges)
        verify(part(w, "saveSchemeButton").enabled)
        // A second level is refused.
        verify(!w.openControlEditor(0, row.branch))
        compare(w.statusMessage, "Сначала завершите редактирование текущей вложенной схемы.")
        compare(w.editingControlBranch, row.branch)
    }

    // The double click opens the first branch, or the loop body; other
    // blocks open nothing.
    function test_block_editor_opens_first_branch() {
        const w = openWindow()
        parentScheme(w, "ifElse")
        w.openBlockEditor(1)
        verify(!w.editingNested)
        w.openBlockEditor(4)
        compare(w.editingControlBranch, "whenTrue")
    }

    // ---- leaving and applying ----

    function test_back_keeps_the_parent() {
        const w = openWindow()
        parentScheme(w, "ifElse")
        const before = w.pipelineSnapshot()
        const undo = w.undoStates.length
        verify(undo > 0)
        const dirty = w.schemeDirty
        const context = w.clipboardContext
        verify(w.openControlEditor(4, "whenFalse"))
        verify(w.clipboardContext !== context)
        w.addBlock("add")
        compare(w.undoStates.length, 1)
        verify(w.hasUnsavedSchemeChanges)
        verify(w.finishNestedEditing(false))
        compare(w.statusMessage, "Редактирование вложенной схемы отменено.")
        verify(!w.editingNested)
        compare(w.parentEditorModel, null)
        compare(w.pipelineSnapshot(), before)
        compare(w.undoStates.length, undo)
        compare(w.schemeDirty, dirty)
        compare(w.clipboardContext, context)
        compare(w.scriptNameField.text, "a")
    }

    function test_apply_is_one_undo_step() {
        const w = openWindow()
        parentScheme(w, "whileLoop")
        const before = w.pipelineSnapshot()
        const undo = w.undoStates.length
        verify(w.openControlEditor(4, "body"))
        // Value + index, continue while the index is below the value; the
        // return block stays last.
        w.addBlock("add")
        w.addBlock("lessThan")
        compare(w.blockAt(w.pipelineModel.count - 1).type, "controlWhileReturn")
        w.updateBlockInput(2, "left", "control_value")
        w.updateBlockInput(2, "right", "control_index")
        w.updateBlockInput(3, "left", "control_index")
        w.updateBlockInput(3, "right", "control_value")
        w.updateBlockInput(4, "value", "block_1")
        w.updateBlockInput(4, "continue", "block_2")
        verify(w.finishControlEditing(true), w.statusMessage)
        compare(w.statusLevel, "success")
        compare(w.statusMessage, "Вложенная схема сохранена.")
        verify(!w.editingNested)
        compare(w.undoStates.length, undo + 1)
        verify(w.schemeDirty)
        const body = w.blockAt(4).control.body
        compare(body.blocks.map(b => b.type), ["controlValue", "controlIndex", "add", "lessThan",
                                               "controlWhileReturn"])
        compare(body.blocks[4].inputs, { value: "block_1", continue: "block_2" })
        verify(w.validateScheme(false).valid, w.statusMessage)
        // One undo brings the default body back.
        w.undoEdit()
        compare(w.pipelineSnapshot(), before)
        compare(w.blockAt(4).control.body.blocks.length, 3)
    }

    function test_invalid_nested_scheme_stays() {
        const w = openWindow()
        parentScheme(w, "forLoop")
        verify(w.openControlEditor(4, "body"))
        w.addBlock("multiply")
        const count = w.pipelineModel.count
        verify(!w.finishControlEditing(true))
        compare(w.statusLevel, "error")
        verify(w.statusMessage !== "")
        verify(w.editingNested)
        compare(w.pipelineModel.count, count)
        compare(w.undoStates.length, 1)
    }

    // The parent cannot come back (its model damaged meanwhile): the restore's
    // text, and the nested editor stays with its state.
    function test_parent_restore_failure() {
        const w = openWindow()
        parentScheme(w, "ifElse")
        verify(w.openControlEditor(4, "whenTrue"))
        const damaged = JSON.parse(JSON.stringify(w.parentEditorModel))
        damaged.blocks[1].type = "нет такого"
        w.parentEditorModel = damaged
        verify(!w.finishControlEditing(false))
        compare(w.statusMessage, "Блок 2: тип «нет такого» не поддерживается.")
        verify(w.editingNested)
        compare(w.editingControlBranch, "whenTrue")
        verify(w.parentEditorHistory !== null)
        compare(w.pipelineModel.count, 2)
    }

    // Discarding the scheme ends the nested editing without applying it.
    function test_discard_ends_nested_editing() {
        const w = openWindow()
        parentScheme(w, "ifElse")
        verify(w.openControlEditor(4, "whenTrue"))
        w.discardSchemeChanges()
        verify(!w.editingNested)
        compare(w.parentEditorModel, null)
        compare(w.parentEditorHistory, null)
        compare(w.pipelineModel.count, 0)
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(w, item, x, y, colour, label) {
        const p = item.mapToItem(w.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function nearestDistance(w, item, colour) {
        let best = 255
        for (let y = 1; y < item.height - 1; ++y) {
            for (let x = 1; x < item.width - 1; ++x) {
                const p = item.mapToItem(w.contentItem, x, y)
                best = Math.min(best, distance(testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y)), colour))
            }
        }
        return best
    }

    function test_look_nested_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_nested(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const w = openWindow()
        w.width = Theme.scaled(1180)
        w.height = 720
        w.projectTitle = "Цех 1"
        parentScheme(w, "ifElse")
        verify(w.openControlEditor(4, "whenTrue"))
        w.addBlock("multiply")
        wait(200)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "diagnostic-builder-nested-" + row.mode + ".png"))
        const style = w.applicationStyle
        const line = part(w, "nestedSchemeLine")
        expectAt(w, line, line.width - 3, line.height / 2, style.selectionSurfaceColor, "nested line surface")
        verify(nearestDistance(w, part(w, "nestedSchemeText"), style.accentColor) <= 24,
               "nested line text in the accent colour")
        const apply = part(w, "applyNestedButton")
        const compact = w.compactStyle
        expectAt(w, apply, 4, apply.height / 2, compact.primaryActionColor, "apply button accent")
    }

    function test_look_megablock_dialog_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_megablock_dialog(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const w = openWindow()
        w.width = Theme.scaled(1180)
        w.height = 720
        parentScheme(w, "ifElse")
        verify(w.openCompositeSaveDialog())
        const dialog = w.compositeSaveDialogItem
        tryVerify(() => dialog.opened)
        wait(200)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "diagnostic-builder-megablock-dialog-" + row.mode + ".png"))
        const confirm = findChild(dialog.footer, "compositeSaveConfirm")
        verify(confirm)
        const p = confirm.mapToItem(w.contentItem, 4, confirm.height / 2)
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, confirm.applicationStyle.primaryActionColor) <= 3, "save button accent: " + actual)
        compare(dialog.nameText, "a")
        compare(dialog.scope, "project")
        compare(dialog.mode, "whole")
    }
}
