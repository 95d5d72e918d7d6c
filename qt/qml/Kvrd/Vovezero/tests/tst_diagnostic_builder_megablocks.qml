import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// DiagnosticBuilderWindow's megablocks over the program's own session and its
// block libraries (the fixture project's, and the user's under the test
// HOME): saving the whole scheme and a branch, the refusals, two saves making
// two entries, library read errors, removal, an update from the nested editor
// reaching every instance, Ctrl+S inside a megablock and inside a branch
// writing the whole file, and a scheme built in the window, written by
// "Создать скрипт" and run by the real runner over a recording.
TestCase {
    id: testCase
    name: "DiagnosticBuilderMegablocks"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        DiagnosticBuilderWindow {}
    }

    property var fixture: null

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        fixture = projectSession.openResultsFixture()
        verify(fixture.success, fixture.error)
        // Each case starts with an empty user library.
        const library = projectSession.diagnosticBlockLibrary()
        for (const entry of library.globalBlocks)
            verify(projectSession.removeDiagnosticBlock(entry.id, "global").success)
    }

    function openWindow(properties) {
        const w = createTemporaryObject(windowComponent, testCase, properties || { projectLoaded: true })
        verify(w)
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        return w
    }

    function read(path) {
        const file = TestFiles.read(path)
        verify(file.exists, path)
        return file.text
    }

    function newScheme(w, name) {
        w.requestNewScheme(name)
        verify(w.schemeActive, w.statusMessage)
        return w.editingFilePath
    }

    // block_1 input → block_2 rms (one half-second window, so that a 2 s
    // recording ends it) → block_3 output "СКЗ".
    function levelScheme(w) {
        w.addBlock("analogInput")
        w.addBlock("rms")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(1, "source", "block_1")
        w.updateBlockInput(2, "value", "block_2")
        w.schemeCanvas.selectCard(1, false)
        w.updateSelectedParameter("time", 0.5)
        w.updateSelectedParameter("average", 1)
        w.schemeCanvas.selectCard(2, false)
        w.updateSelectedParameter("name", "СКЗ")
    }

    function saveFromDialog(w, name, mode, scope) {
        verify(w.openCompositeSaveDialog(), w.statusMessage)
        const dialog = w.compositeSaveDialogItem
        dialog.nameField.text = name
        dialog.modeChoice.currentIndex = mode === "selection" ? 1 : 0
        dialog.scopeChoice.currentIndex = scope === "project" ? 0 : 1
        return w.saveCompositeFromDialog()
    }

    function entries(scope) {
        const library = projectSession.diagnosticBlockLibrary()
        return Array.from(scope === "project" ? library.projectBlocks : library.globalBlocks)
    }

    function uid(w, index) {
        return w.blockAt(index).uid
    }

    function blocks(w) {
        const result = []
        for (let i = 0; i < w.pipelineModel.count; ++i)
            result.push(w.blockAt(i))
        return result
    }

    // ---- saving ----

    function test_save_whole_scheme_and_branch() {
        const w = openWindow()
        newScheme(w, "Уровень")
        levelScheme(w)
        verify(w.openCompositeSaveDialog())
        const dialog = w.compositeSaveDialogItem
        tryVerify(() => dialog.opened)
        compare(dialog.nameText, "Уровень")
        compare(dialog.scope, "project")
        compare(dialog.mode, "whole")
        dialog.close()

        const before = w.pipelineSnapshot()
        verify(saveFromDialog(w, "Контроль", "whole", "project"), w.statusMessage)
        compare(w.statusMessage, "Мегаблок «Контроль» сохранён в библиотеке проекта.")
        verify(!dialog.visible)
        compare(w.pipelineSnapshot(), before)
        // Two saves, two entries with ids of the window's form.
        verify(saveFromDialog(w, "Контроль", "whole", "project"), w.statusMessage)
        const saved = entries("project")
        compare(saved.length, 2)
        verify(saved[0].id !== saved[1].id)
        for (const entry of saved) {
            verify(/^mega_[0-9a-z]+_[0-9a-z]{1,4}$/.test(entry.id), entry.id)
            compare(entry.kind, "kvrd-diagnostic-block")
            compare(entry.scope, "project")
            compare(entry.inputs.length, 1)
            compare(entry.outputs.map(o => o.title), ["СКЗ"])
        }
        // The catalogue offers them.
        compare(w.blockCatalog.projectBlocks.length, 2)
        verify(w.blockCatalog.groups.some(group => group.title === "Мегаблоки проекта"))

        // A branch ending in a comparison: it, what it depends on and a result named after it.
        w.addBlock("constant")
        w.addBlock("greaterThan")
        w.updateBlockInput(4, "left", "block_2")
        w.updateBlockInput(4, "right", "block_4")
        w.schemeCanvas.selectCard(4, false)
        verify(saveFromDialog(w, "Порог", "selection", "global"), w.statusMessage)
        compare(w.statusMessage, "Мегаблок «Порог» сохранён в общей библиотеке.")
        const branch = entries("global")
        compare(branch.length, 1)
        const inner = branch[0].model.blocks
        compare(inner.map(b => b.type), ["analogInput", "rms", "constant", "greaterThan", "diagnosticOutput"])
        compare(inner[4].parameters.name, "БОЛЬШЕ")
        compare(inner[4].inputs.value, "block_5")
        verify(/^fragment_output_/.test(inner[4].id))
        compare(branch[0].outputs.map(o => o.type), ["boolean"])
        compare(w.blockCatalog.globalBlocks.length, 1)
    }

    function test_save_refusals_data() {
        return [
            { tag: "empty name", name: "  ", scope: "global", setup: "level",
              message: "Укажите название мегаблока.", invalidName: true },
            { tag: "project library without a project", name: "М", scope: "project", setup: "level",
              standalone: true, message: "Для проектного мегаблока сначала откройте проект." },
            { tag: "no selected block", name: "М", scope: "global", setup: "level", mode: "selection",
              select: -1, message: "Выберите конечный блок ветви." },
            { tag: "branch of a filter", name: "М", scope: "global", setup: "filter", mode: "selection",
              select: 1, message: "Для ветви выберите блок с одним числовым или логическим выходом." },
            // The scheme's own check answers before the megablock's rules.
            { tag: "no input", name: "М", scope: "global", setup: "constant",
              contains: "Добавьте хотя бы один входной сигнал записи." },
            { tag: "no output", name: "М", scope: "global", setup: "input",
              contains: "Добавьте хотя бы один блок «Вывод результата»." }
        ]
    }

    function test_save_refusals(row) {
        const w = openWindow({ projectLoaded: !row.standalone })
        w.editingFileName = "a.js"
        w.schemeActive = true
        w.resetHistory()
        if (row.setup === "level") {
            levelScheme(w)
        } else if (row.setup === "filter") {
            w.addBlock("analogInput")
            w.addBlock("filterLowPass")
            w.updateBlockInput(1, "source", "block_1")
        } else if (row.setup === "constant") {
            w.addBlock("constant")
            w.addBlock("diagnosticOutput")
            w.updateBlockInput(1, "value", "block_1")
        } else {
            w.addBlock("analogInput")
            w.addBlock("rms")
            w.updateBlockInput(1, "source", "block_1")
        }
        if (row.select !== undefined) {
            w.schemeCanvas.clearSelection()
            w.selectedBlockIndex = row.select
            if (row.select >= 0)
                w.schemeCanvas.selectCard(row.select, false)
        }
        verify(!saveFromDialog(w, row.name, row.mode, row.scope))
        compare(w.statusLevel, "error")
        if (row.message !== undefined)
            compare(w.statusMessage, row.message)
        else
            verify(w.statusMessage.split("\n").indexOf(row.contains) >= 0, w.statusMessage)
        compare(w.compositeSaveDialogItem.nameField.invalidInput, row.invalidName === true)
        // The status dialog opens above the still open save dialog, in the error colour.
        tryVerify(() => w.compositeStatusDialogItem.opened)
        verify(w.compositeSaveDialogItem.opened)
        compare(w.compositeStatusDialogItem.contentItem.text, w.statusMessage)
        compare(w.compositeStatusDialogItem.contentItem.color, w.applicationStyle.errorColor)
        compare(entries("global").length, 0)
        if (!row.standalone)
            compare(entries("project").length, 0)
        // Typing clears the name's mark.
        if (row.invalidName) {
            w.compositeStatusDialogItem.close()
            const field = w.compositeSaveDialogItem.nameField
            field.forceActiveFocus()
            keyClick(Qt.Key_A)
            verify(!field.invalidInput)
        }
    }

    function test_empty_scheme_refused() {
        const w = openWindow()
        newScheme(w, "Пусто")
        verify(!w.openCompositeSaveDialog())
        compare(w.statusMessage, "Сначала создайте схему для мегаблока.")
        verify(!w.compositeSaveDialogItem.visible)
    }

    // ---- the library ----

    function test_library_read_errors_keep_readable_entries() {
        const w = openWindow()
        newScheme(w, "Чтение")
        levelScheme(w)
        verify(saveFromDialog(w, "Целый", "whole", "global"))
        const file = projectSession.saveDiagnosticBlock({ id: "probe", name: "x", model: {}, inputs: [], outputs: [] },
                                                        "global", false)
        verify(file.success, file.error)
        const folder = file.path.substring(0, file.path.lastIndexOf("/"))
        verify(TestFiles.write(folder + "/probe.json", "{ нет"))
        w.refreshCompositeLibrary()
        compare(w.statusLevel, "error")
        compare(w.statusMessage, "Не все мегаблоки загружены:\nprobe.json: повреждён JSON.")
        compare(w.blockCatalog.globalBlocks.length, 1)
        compare(w.blockCatalog.globalBlocks[0].name, "Целый")
        verify(projectSession.removeDiagnosticBlock("probe", "global").success)
    }

    function test_remove_megablock() {
        const w = openWindow()
        newScheme(w, "Удаление")
        levelScheme(w)
        verify(saveFromDialog(w, "Удаляемый <b>", "whole", "project"))
        const entry = w.blockCatalog.projectBlocks[0]
        const type = "composite:project:" + entry.id
        // An instance in the scheme, fed by the input.
        w.addBlock(type)
        w.updateBlockInput(3, entry.inputs[0].key, "block_1")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(4, "value", "block_4")

        // Ignored without an id; refused by the dialog's "Отмена".
        w.requestRemoveComposite({ name: "без id" })
        verify(!w.removeCompositeDialogItem.visible)
        w.requestRemoveComposite(entry)
        tryVerify(() => w.removeCompositeDialogItem.opened)
        compare(w.removeCompositeDialogItem.contentItem.text,
                "Удалить мегаблок «Удаляемый <b>» из библиотеки? Уже вставленные в схемы экземпляры "
                + "останутся работоспособными.")
        compare(w.removeCompositeDialogItem.contentItem.textFormat, Text.PlainText)
        mouseClick(findChild(w.removeCompositeDialogItem.footer, "removeCompositeCancel"))
        tryVerify(() => !w.removeCompositeDialogItem.visible)
        compare(w.pendingDeleteComposite, null)
        compare(entries("project").length, 1)

        // Confirmed: the file goes, the instance keeps working.
        w.requestRemoveComposite(entry)
        verify(w.confirmRemoveComposite())
        compare(w.statusMessage, "Мегаблок «Удаляемый <b>» удалён из библиотеки. Уже добавленные в схемы "
                + "экземпляры продолжат работать.")
        compare(entries("project").length, 0)
        compare(w.blockCatalog.projectBlocks.length, 0)
        compare(w.blockAt(3).type, type)
        verify(w.createScript(), w.statusMessage)
        verify(read(w.editingFilePath).indexOf("diagnose") >= 0)

        // A refused removal keeps the library's text.
        w.requestRemoveComposite({ id: "не так", scope: "global", name: "x" })
        verify(!w.confirmRemoveComposite())
        compare(w.statusLevel, "error")
        compare(w.statusMessage, "Некорректный идентификатор мегаблока.")
    }

    // ---- editing an instance ----

    // A parent with two instances of one megablock, each fed by the input and
    // read by an output; answers the library entry.
    function parentWithInstances(w) {
        levelScheme(w)
        verify(saveFromDialog(w, "Уровень", "whole", "project"))
        const entry = w.blockCatalog.projectBlocks[0]
        w.clearBlocks()
        w.addBlock("analogInput")
        w.addBlock("composite:project:" + entry.id)
        w.addBlock("composite:project:" + entry.id)
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(1, entry.inputs[0].key, uid(w, 0))
        w.updateBlockInput(2, entry.inputs[0].key, uid(w, 0))
        w.updateBlockInput(3, "value", uid(w, 1))
        w.schemeCanvas.selectCard(3, false)
        w.changeResultInputs("")
        w.updateBlockInput(3, "value2", uid(w, 2))
        verify(w.validateScheme(false).valid, w.statusMessage)
        return entry
    }

    function test_update_reaches_every_instance() {
        const w = openWindow()
        newScheme(w, "Экземпляры")
        const entry = parentWithInstances(w)
        const undo = w.undoStates.length
        const before = w.pipelineSnapshot()

        verify(w.openCompositeEditor(1), w.statusMessage)
        compare(w.statusMessage, "Редактируется мегаблок «Уровень».")
        compare(findChild(w.contentItem, "nestedSchemeText").text, "Мегаблок «Уровень»")
        compare(w.undoStates.length, 0)
        // A second level is refused.
        verify(!w.openCompositeEditor(0))
        compare(w.statusMessage, "Сначала завершите редактирование текущей вложенной схемы.")
        // The inner scheme measures the peak-to-peak value instead.
        compare(blocks(w).map(b => b.type), ["analogInput", "rms", "diagnosticOutput"])
        w.addBlock("peakToPeak")
        w.updateBlockInput(3, "source", "block_1")
        w.updateBlockInput(2, "value", "block_4")
        w.schemeCanvas.selectCard(2, false)
        w.updateSelectedParameter("name", "Размах")

        verify(w.finishCompositeEditing(true), w.statusMessage)
        compare(w.statusMessage, "Мегаблок обновлён. Схема использует новую версию.")
        verify(!w.editingNested)
        compare(w.undoStates.length, undo + 1)
        for (const index of [1, 2]) {
            const instance = w.blockAt(index)
            compare(instance.composite.model.blocks.map(b => b.type),
                    ["analogInput", "rms", "diagnosticOutput", "peakToPeak"])
            compare(instance.outputPorts.map(p => p.title), ["Размах"])
            compare(instance.inputs[entry.inputs[0].key], uid(w, 0))
        }
        const updated = entries("project")
        compare(updated.length, 1)
        compare(updated[0].id, entry.id)
        compare(updated[0].outputs.map(o => o.title), ["Размах"])
        compare(w.blockCatalog.projectBlocks[0].outputs[0].title, "Размах")

        // One parent undo brings back the old instances; the library stays updated.
        w.undoEdit()
        compare(w.pipelineSnapshot(), before)
        compare(w.blockAt(2).outputPorts.map(p => p.title), ["СКЗ"])
        compare(entries("project")[0].outputs[0].title, "Размах")
    }

    function test_update_failures() {
        const w = openWindow()
        newScheme(w, "Сбои")
        parentWithInstances(w)
        verify(w.openCompositeEditor(1))
        // Invalid inner scheme: stays.
        w.updateBlockInput(1, "source", "")
        verify(!w.finishCompositeEditing(true))
        compare(w.statusLevel, "error")
        verify(w.editingNested)
        w.updateBlockInput(1, "source", "block_1")
        // The parent cannot be restored: the library is written, the prefix
        // names it, and the nested editor stays.
        const damaged = JSON.parse(JSON.stringify(w.parentEditorModel))
        damaged.blocks[0].id = ""
        w.parentEditorModel = damaged
        verify(!w.finishCompositeEditing(true))
        compare(w.statusMessage, "Мегаблок сохранён, но не удалось восстановить родительскую схему. "
                + "Блок 1: некорректный идентификатор.")
        verify(w.editingNested)
        compare(w.editingComposite.name, "Уровень")
        // "Назад" over the same damage: the restore's text alone.
        verify(!w.finishCompositeEditing(false))
        compare(w.statusMessage, "Блок 1: некорректный идентификатор.")
        verify(w.editingNested)
    }

    // ---- drafts inside nested schemes ----

    function test_draft_inside_a_megablock_writes_the_whole_file() {
        const w = openWindow()
        const path = newScheme(w, "Вложенный черновик")
        const entry = parentWithInstances(w)
        const library = read(libraryPath(entry))
        verify(w.openCompositeEditor(2))
        w.schemeCanvas.selectCard(2, false)
        w.updateSelectedParameter("name", "Новое имя")
        verify(w.hasUnsavedSchemeChanges)
        verify(w.saveScheme(), w.statusMessage)
        verify(!w.hasUnsavedSchemeChanges)
        verify(w.editingNested)
        // The file holds the parent with the edited model in both instances.
        const model = projectSession.loadDiagnosticScriptModelFile(TestFiles.url(path)).model
        compare(model.blocks.length, 4)
        for (const index of [1, 2]) {
            compare(model.blocks[index].composite.model.blocks[2].parameters.name, "Новое имя")
            compare(model.blocks[index].outputPorts[0].title, "Новое имя")
        }
        compare(read(libraryPath(entry)), library)
        // Reopened: the scheme is whole.
        const other = openWindow()
        verify(other.loadExternalGeneratedScript(TestFiles.url(path)), other.statusMessage)
        compare(other.pipelineModel.count, 4)
        compare(other.blockAt(2).composite.model.blocks[2].parameters.name, "Новое имя")
        // "Назад" keeps what was written, the parent clean.
        verify(w.finishCompositeEditing(false))
        verify(!w.schemeDirty, w.statusMessage)
        compare(w.blockAt(1).composite.model.blocks[2].parameters.name, "Новое имя")
    }

    function libraryPath(entry) {
        const folder = projectSession.filePath.substring(0, projectSession.filePath.lastIndexOf("/"))
        return folder + "/diagnostic_blocks/" + entry.id + ".json"
    }

    function test_draft_inside_a_branch_round_trip() {
        const w = openWindow()
        const path = newScheme(w, "Ветка")
        w.addBlock("analogInput")
        w.addBlock("ifElse")
        verify(w.saveScheme())
        verify(w.openControlEditor(1, "whenFalse"))
        w.addBlock("constant")
        w.updateBlockInput(2, "value", "block_1")
        verify(w.saveScheme(), w.statusMessage)
        verify(!w.hasUnsavedSchemeChanges)
        compare(w.fileLineText, "Файл: " + w.editingFileName + " (черновик)")
        const other = openWindow()
        verify(other.loadExternalGeneratedScript(TestFiles.url(path)), other.statusMessage)
        compare(other.pipelineModel.count, 2)
        const control = other.blockAt(1).control
        compare(control.whenFalse.blocks.map(b => b.type), ["controlValue", "constant", "controlReturn"])
        compare(control.whenFalse.blocks[2].inputs.value, "block_1")
        compare(control.whenTrue.blocks.length, 2)
        // Back in the parent: clean, the saved branch in place.
        verify(w.finishControlEditing(false))
        verify(!w.schemeDirty)
        compare(w.blockAt(1).control.whenFalse.blocks.length, 3)
    }

    // ---- stored files hold data only ----

    // Clicks an item once it can take the click.
    function clickItem(item) {
        verify(item)
        tryVerify(() => item.visible && item.enabled && item.width > 0, 5000, item.objectName + " clickable")
        verify(testTools.waitForFrame(item.Window.window.contentItem))
        mouseClick(item)
    }

    // A click on the card of the block at `index`, beside its badge.
    function selectCard(w, index) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "diagnosticNodeCard")
                    found.push(child)
                else
                    walk(child)
            }
        }
        walk(w.schemeCanvas)
        const card = found.find(c => c.index === index)
        verify(card, "the card of block " + index)
        verify(testTools.waitForFrame(w.contentItem))
        mouseClick(card, card.width / 2, 14)
        tryCompare(w, "selectedBlockIndex", index)
    }

    // An entry of a choice list taken by a click, arrow keys and Enter.
    function chooseEntry(box, text) {
        const index = box.find(text)
        verify(index >= 0, text + " offered")
        clickItem(box)
        tryCompare(box.popup, "opened", true)
        for (let i = 0; i < box.count && box.highlightedIndex < index; ++i)
            keyClick(Qt.Key_Down)
        compare(box.highlightedIndex, index)
        keyClick(Qt.Key_Return)
        tryCompare(box, "currentIndex", index)
    }

    // Every member of a stored port list that is not text.
    function portFaults(blocks) {
        const faults = []
        for (const block of blocks) {
            for (const list of ["inputPorts", "outputPorts"]) {
                for (const port of block[list] || []) {
                    for (const key of Object.keys(port)) {
                        if (typeof port[key] !== "string")
                            faults.push(block.id + "." + list + "." + key + " = " + JSON.stringify(port[key]))
                    }
                }
            }
        }
        return faults
    }

    // "В мегаблок…" on the canvas's selection, the mode chosen in the dialog,
    // "Сохранить": the file holds the ports as data only. Opened by
    // "Открыть внутреннюю схему" and written again by "Применить", a file
    // whose ports carry a stray "get": null (as files of earlier versions do)
    // still loads and is written clean.
    function test_saved_files_hold_data_only_data() {
        return [
            { tag: "whole scheme", mode: "Всю схему", blocks: 3 },
            { tag: "selected branch", mode: "Выбранную ветвь", blocks: 3 }
        ]
    }

    function test_saved_files_hold_data_only(row) {
        const w = openWindow()
        w.width = 1500
        w.height = 1000
        newScheme(w, "Данные")
        levelScheme(w)
        selectCard(w, 1)
        clickItem(findChild(w.contentItem, "saveCompositeButton"))
        const dialog = w.compositeSaveDialogItem
        tryVerify(() => dialog.opened)
        chooseEntry(dialog.modeChoice, row.mode)
        clickItem(findChild(dialog.footer, "compositeSaveConfirm"))
        tryVerify(() => !dialog.visible, 5000, w.statusMessage)
        compare(w.statusLevel, "success", w.statusMessage)
        const entry = entries("project")[0]
        const path = libraryPath(entry)
        const stored = JSON.parse(read(path))
        compare(stored.model.blocks.length, row.blocks)
        compare(portFaults(stored.model.blocks), [])

        // A file of an earlier version, every port with "get": null.
        for (const block of stored.model.blocks) {
            for (const port of block.inputPorts.concat(block.outputPorts))
                port.get = null
        }
        verify(TestFiles.write(path, JSON.stringify(stored, null, 4)))
        w.refreshCompositeLibrary()
        compare(w.statusLevel, "success", w.statusMessage)
        w.clearBlocks()
        w.addBlock("composite:project:" + entry.id)
        compare(w.blockAt(0).outputPorts.map(p => p.title), ["СКЗ"])
        selectCard(w, 0)
        clickItem(findChild(w.contentItem, "openCompositeButton"))
        tryVerify(() => w.editingNested, 5000, w.statusMessage)
        compare(blocks(w).map(b => b.type), stored.model.blocks.map(b => b.type))
        clickItem(findChild(w.contentItem, "applyNestedButton"))
        tryVerify(() => !w.editingNested, 5000, w.statusMessage)
        compare(w.statusMessage, "Мегаблок обновлён. Схема использует новую версию.")
        const rewritten = JSON.parse(read(path))
        compare(rewritten.model.blocks.length, row.blocks)
        compare(portFaults(rewritten.model.blocks), [])
    }

    // ---- end to end ----

    function test_scheme_with_megablock_and_branch_runs() {
        const w = openWindow()
        newScheme(w, "Сквозной")
        // The megablock: the RMS level of its input.
        levelScheme(w)
        verify(saveFromDialog(w, "Уровень", "whole", "project"))
        const entry = w.blockCatalog.projectBlocks[0]
        w.clearBlocks()
        // input → megablock → (level > 0.1 ? level × 2 : level) → output.
        w.addBlock("analogInput")
        w.addBlock("composite:project:" + entry.id)
        w.addBlock("constant")
        w.addBlock("greaterThan")
        w.addBlock("ifElse")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(1, entry.inputs[0].key, uid(w, 0))
        w.schemeCanvas.selectCard(2, false)
        w.updateSelectedParameter("value", 0.1)
        w.updateBlockInput(3, "left", uid(w, 1))
        w.updateBlockInput(3, "right", uid(w, 2))
        w.updateBlockInput(4, "condition", uid(w, 3))
        w.updateBlockInput(4, "value", uid(w, 1))
        w.updateBlockInput(5, "value", uid(w, 4))
        w.schemeCanvas.selectCard(5, false)
        w.updateSelectedParameter("name", "Итог")
        w.openBlockEditor(4)
        compare(w.editingControlBranch, "whenTrue")
        w.addBlock("constant")
        w.addBlock("multiply")
        w.schemeCanvas.selectCard(1, false)
        w.updateSelectedParameter("value", 2)
        w.updateBlockInput(2, "left", "control_value")
        w.updateBlockInput(2, "right", "block_1")
        w.updateBlockInput(3, "value", "block_2")
        verify(w.finishControlEditing(true), w.statusMessage)

        verify(w.createScript(), w.statusMessage)
        const name = w.editingFileName
        verify(w.editingFilePath.indexOf("/scripts/") >= 0)
        const runner = projectSession.diagnosticRunner
        runner.refreshScripts()
        verify(Array.from(runner.scripts).some(script => String(script.fileName) === name))

        // A recording of P0 (sines from the system's WAV writer, imported by
        // the fixture), handed over as the runner's record rows hold it.
        const metadata = projectSession.recordMetadata({ pointUUID: fixture.points.P0,
                                                         recordUUID: fixture.records.P0[0] })
        verify(metadata.success, JSON.stringify(metadata))
        const folder = metadata.filePath.substring(0, metadata.filePath.lastIndexOf("/"))
        const record = { pointUUID: metadata.pointUUID, recordUUID: metadata.recordUUID,
                         recordOptions: { recordFileName: metadata.fileName, recordPath: folder,
                                          signalsModel: metadata.channels } }
        verify(runner.start(name, record), runner.errorMessage)
        tryVerify(() => !runner.running, 20000, runner.status)
        compare(runner.errorMessage, "")
        // The fixture's first channel has an RMS level of 1, above the
        // threshold: the branch "Да" doubles it.
        const value = Number(runner.results["Итог"].value)
        verify(Math.abs(value - 2) < 1e-3, JSON.stringify(runner.results))
    }
}
