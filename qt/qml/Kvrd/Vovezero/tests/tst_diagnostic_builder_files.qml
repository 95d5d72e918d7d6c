import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// DiagnosticBuilderWindow's scheme files over the program's own session and
// its script files (the fixture project's scripts folder, or a temporary
// folder for the standalone builder): new schemes and their placeholder,
// draft saves that keep the code around the markers byte for byte, "Создать
// скрипт" failing in validation, failing in generation (reported, nothing
// written) and succeeding, opening drafts, damaged, old and refused models,
// lost markers, the unsaved-changes dialog and the folder road.
TestCase {
    id: testCase
    name: "DiagnosticBuilderFiles"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        DiagnosticBuilderWindow {}
    }

    readonly property string throwLine: "throw new Error(\"Схема диагностики ещё не настроена.\");"

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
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

    // A script file holding `model` between the markers, with code around it.
    function writeScript(name, model) {
        const path = TestFiles.folder + "/" + name
        const text = "\"use strict\";\n\n/* KVRD_BUILDER_MODEL\n" + JSON.stringify(model, null, 2)
                + "\nKVRD_BUILDER_MODEL_END */\n\n// код\n"
        verify(TestFiles.write(path, text))
        return path
    }

    function block(id, type, inputs, extra) {
        return Object.assign({ id: id, type: type, title: "", comment: "", parameters: {}, inputs: inputs || {},
                               nodeX: 40, nodeY: 40 }, extra || {})
    }

    // A valid three-block scheme: input, level, output.
    function validBlocks() {
        return [block("block_1", "analogInput"), block("block_2", "rms", { source: "block_1" }),
                block("block_3", "diagnosticOutput", { value: "block_2" }, { parameters: { name: "СКЗ" } })]
    }

    function newScheme(w, name) {
        w.requestNewScheme(name)
        verify(!w.creatingScheme)
        verify(w.schemeActive, w.statusMessage)
        return w.editingFilePath
    }

    function build(w) {
        w.addBlock("analogInput")
        w.addBlock("rms")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(1, "source", "block_1")
        w.updateBlockInput(2, "value", "block_2")
    }

    // ---- new schemes and drafts ----

    function test_new_scheme_and_draft_save() {
        const w = openWindow()
        const path = newScheme(w, "Насос.JS")
        verify(path.indexOf("/scripts/") >= 0, path)
        compare(w.scriptNameField.text, "Насос")
        verify(w.savedSchemeDraft)
        compare(w.statusMessage, "Черновик схемы сохранён: " + path + "\nКод скрипта не пересоздан.")
        compare(findChild(w.contentItem, "fileLine").text, "Файл: " + w.editingFileName + " (черновик)")
        const placeholder = read(path)
        verify(placeholder.startsWith("\"use strict\";\n\n/* KVRD_BUILDER_MODEL\n"))
        verify(placeholder.endsWith("KVRD_BUILDER_MODEL_END */\n\n" + throwLine + "\n"))
        const model = projectSession.loadDiagnosticScriptModelFile(TestFiles.url(path)).model
        compare(model.name, "Насос")
        compare(model.draft, true)
        compare(model.blocks.length, 0)

        // A draft save replaces only the model; the code around it stays byte for byte.
        build(w)
        w.scriptCommentField.text = "Комментарий */ и KVRD_BUILDER_MODEL_END */"
        w.markSchemeChanged("scriptComment")
        verify(w.saveScheme())
        verify(!w.schemeDirty)
        const saved = read(path)
        const head = placeholder.substring(0, placeholder.indexOf("/* KVRD_BUILDER_MODEL"))
        const tail = placeholder.substring(placeholder.indexOf("KVRD_BUILDER_MODEL_END */"))
        verify(saved.startsWith(head))
        verify(saved.endsWith(tail))
        compare(saved.split("KVRD_BUILDER_MODEL_END */").length, 2)
        // Nothing unsaved: refused.
        verify(!w.saveScheme())

        // Reopened: the same scheme, the comment unchanged.
        const other = openWindow()
        verify(other.loadExternalGeneratedScript(TestFiles.url(path)))
        compare(other.statusMessage, "Черновик схемы открыт.")
        compare(other.pipelineModel.count, 3)
        compare(other.scriptCommentField.text, "Комментарий */ и KVRD_BUILDER_MODEL_END */")
        compare(other.blockAt(2).inputs.value, "block_2")
        compare(other.nextBlockNumber, 4)
        verify(other.savedSchemeDraft)
        verify(!other.schemeDirty)
        compare(other.undoStates.length, 0)
    }

    function test_existing_file_keeps_previous_scheme() {
        const w = openWindow()
        newScheme(w, "Дубль")
        w.addBlock("rms")
        verify(w.saveScheme())
        const fileName = w.editingFileName
        w.requestNewScheme("Дубль")
        compare(w.statusMessage, "Файл с таким именем уже существует. Выберите другое имя.")
        compare(w.newSchemeError, w.statusMessage)
        compare(w.editingFileName, fileName)
        compare(w.pipelineModel.count, 1)
        tryVerify(() => w.newSchemeDialogItem.opened)
        compare(findChild(w.contentItem, "newDiagnosticSchemeName").text, "Дубль")
    }

    function test_new_scheme_buttons_whole_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // "Создать" and "Отмена" of the new scheme's dialog show their whole
    // texts at the interface scale; at 100 % they keep their 108 pixels.
    function test_new_scheme_buttons_whole(data) {
        Theme.uiScale = data.scale
        // Made at 150 %, the unsaved-changes dialog notes a binding loop of its
        // own (known, and left as it is).
        if (data.scale !== 1)
            ignoreWarning(/QML DiagnosticBuilderUnsavedDialog: Binding loop detected for property "implicitHeight"$/)
        try {
            const w = openWindow()
            w.newSchemeDialogItem.open()
            tryVerify(() => w.newSchemeDialogItem.opened)
            for (const name of ["createNewDiagnosticScheme", "cancelNewDiagnosticScheme"]) {
                const button = findChild(w.contentItem, name)
                verify(button !== null, name)
                tryVerify(() => button.contentItem.implicitWidth <= button.contentItem.width + 0.5, 3000,
                          name + ": " + button.contentItem.width + " of " + button.contentItem.implicitWidth)
                if (data.scale === 1)
                    compare(button.width, 108)
            }
            w.newSchemeDialogItem.close()
        } finally {
            Theme.uiScale = 1
        }
    }

    // ---- complete scripts ----

    function test_create_script() {
        const w = openWindow()
        const path = newScheme(w, "скрипт")
        w.addBlock("analogInput")
        verify(w.saveScheme())
        const before = read(path)
        // Invalid: nothing written, still a draft.
        verify(!w.createScript())
        compare(w.statusLevel, "error")
        compare(read(path), before)
        verify(w.fileLineText.indexOf(" (черновик)") >= 0)

        // Valid, but the generator refuses an enumerator: reported, nothing written.
        w.addBlock("autoSpectrum")
        w.updateBlockInput(1, "source", "block_1")
        w.addBlock("rms")
        w.addBlock("diagnosticOutput")
        w.updateBlockInput(2, "source", "block_1")
        w.updateBlockInput(3, "value", "block_3")
        w.schemeCanvas.selectCard(1, false)
        w.updateSelectedParameter("view", "нет такого")
        verify(w.validateScheme(false).valid, w.statusMessage)
        w.setStatus("info", "")
        verify(!w.createScript())
        compare(w.statusLevel, "error")
        verify(w.statusMessage !== "")
        compare(read(path), before)
        verify(w.savedSchemeDraft)
        verify(w.schemeDirty)

        // Valid: regenerated, no longer a draft.
        w.updateSelectedParameter("view", "db")
        verify(w.createScript())
        compare(w.statusMessage, "Скрипт создан и сохранён: " + path)
        verify(!w.savedSchemeDraft)
        verify(!w.schemeDirty)
        const script = read(path)
        verify(script.indexOf(throwLine) < 0)
        verify(script.indexOf("diagnose") >= 0)
        // The runner of the project lists it.
        const runner = projectSession.diagnosticRunner
        runner.refreshScripts()
        tryVerify(() => Array.from(runner.scripts).some(entry => String(entry.fileName) === w.editingFileName),
                  3000, JSON.stringify(runner.scripts))
    }

    // ---- opening ----

    function test_open_models_data() {
        const unconnected = [block("block_1", "analogInput"), block("block_2", "rms")]
        return [
            { tag: "draft with unconnected inputs", model: { schemaVersion: 8, draft: true, blocks: unconnected },
              opens: true, status: "Черновик схемы открыт.", count: 2 },
            { tag: "the same without draft", model: { schemaVersion: 8, blocks: unconnected },
              opens: false, status: "Сохранённая схема повреждена:\n" },
            { tag: "uid instead of id", opens: true, count: 3,
              model: { schemaVersion: 8, blocks: validBlocks().map(b => {
                  const copy = Object.assign({ uid: b.id }, b)
                  delete copy.id
                  return copy
              }) } },
            { tag: "repeated identity", opens: false, status: "Блок 2: некорректный идентификатор.",
              model: { schemaVersion: 8, draft: true, blocks: [block("a", "rms"), block("a", "rms")] } },
            { tag: "empty identity", opens: false, status: "Блок 1: некорректный идентификатор.",
              model: { schemaVersion: 8, draft: true, blocks: [block("", "rms")] } },
            { tag: "unknown type", opens: false, status: "Блок 2: тип «нет» не поддерживается.",
              model: { schemaVersion: 8, draft: true, blocks: [block("a", "rms"), block("b", "нет")] } }
        ]
    }

    function test_open_models(row) {
        const w = openWindow()
        newScheme(w, "текущая")
        w.addBlock("constant")
        w.resetHistory()
        const path = writeScript("открыть.js", row.model)
        const ok = w.loadExternalGeneratedScript(TestFiles.url(path))
        compare(ok, row.opens)
        if (row.status !== undefined)
            verify(w.statusMessage.startsWith(row.status), w.statusMessage)
        if (row.opens) {
            compare(w.pipelineModel.count, row.count)
            compare(w.editingFileName, "открыть.js")
            compare(w.scriptNameField.text, "открыть")
        } else {
            compare(w.statusLevel, "error")
            compare(w.pipelineModel.count, 1)
            compare(w.blockAt(0).type, "constant")
            verify(w.editingFileName.startsWith("текущая"))
        }
    }

    function test_old_schema_adapted_and_file_untouched() {
        const w = openWindow()
        const model = { schemaVersion: 3, name: "старая", blocks: [
            block("i", "analogInput"),
            block("a", "rms", { source: "i" }, { title: "СКЗ", time: 2 }),
            block("b", "rms", { source: "i" }, { title: "СКЗ" })] }
        const path = writeScript("старая.js", model)
        const before = read(path)
        verify(w.loadExternalGeneratedScript(TestFiles.url(path)), w.statusMessage)
        compare(w.statusMessage, "Старая схема адаптирована для отображения. Исходный файл не изменён.")
        compare(w.pipelineModel.count, 5)
        compare(w.blockAt(3).parameters.name, "СКЗ")
        compare(w.blockAt(4).parameters.name, "СКЗ 2")
        compare(w.blockAt(3).inputs.value, "a")
        // A parameter kept as a block member in old models.
        compare(w.blockAt(1).parameters.time, 2)
        compare(read(path), before)
    }

    function test_lost_markers() {
        const w = openWindow()
        const path = newScheme(w, "маркеры")
        w.addBlock("rms")
        w.editingScriptSource = "// без схемы\n"
        const before = read(path)
        verify(!w.saveScheme())
        compare(w.statusMessage, "В открытом файле отсутствует схема конструктора.")
        compare(read(path), before)
    }

    function test_unsaved_changes_dialog() {
        const w = openWindow()
        newScheme(w, "первая")
        w.addBlock("rms")
        const path = writeScript("вторая.js", { schemaVersion: 8, draft: true, blocks: [block("x", "rms")] })
        w.requestOpenExternalGeneratedScript(TestFiles.url(path))
        tryVerify(() => w.unsavedDialog.opened)
        compare(w.unsavedDialog.contentItem.text,
                "В текущей схеме есть несохранённые изменения. Открыть другой файл без их сохранения?")
        w.answerUnsavedChanges(false)
        verify(w.editingFileName.startsWith("первая"))
        compare(String(w.pendingOpenScriptUrl), "")
        w.requestOpenExternalGeneratedScript(TestFiles.url(path))
        w.answerUnsavedChanges(true)
        compare(w.editingFileName, "вторая.js")
        // A new scheme waits the same way.
        w.addBlock("rms")
        w.requestNewScheme("третья")
        tryVerify(() => w.unsavedDialog.opened)
        compare(w.unsavedDialog.contentItem.text,
                "В текущей схеме есть несохранённые изменения. Создать новую схему без их сохранения?")
        w.answerUnsavedChanges(true)
        verify(w.editingFileName.startsWith("третья"))
        compare(w.pipelineModel.count, 0)
    }

    function test_standalone_folder_road() {
        const w = openWindow({ projectLoaded: false })
        w.requestNewScheme("отдельная")
        verify(w.creatingScheme)
        compare(w.pendingScriptName, "отдельная")
        w.scriptFolderCancelled()
        verify(!w.creatingScheme)
        compare(w.statusMessage, "Сохранение скрипта отменено.")
        verify(!w.schemeActive)
        const folder = TestFiles.folder + "/отдельно"
        verify(TestFiles.write(folder + "/.keep", ""))
        w.requestNewScheme("отдельная")
        w.scriptFolderChosen(TestFiles.url(folder))
        verify(w.schemeActive, w.statusMessage)
        compare(TestFiles.files(folder, "*.js"), ["отдельная.js"])
        compare(w.statusMessage, "Черновик схемы сохранён: " + w.editingFilePath + "\nКод скрипта не пересоздан.")
        verify(read(w.editingFilePath).indexOf(throwLine) >= 0)
        // Saved back into its own folder.
        w.addBlock("rms")
        verify(w.saveScheme())
        compare(TestFiles.files(folder, "*.js"), ["отдельная.js"])
        compare(projectSession.loadDiagnosticScriptModelFile(TestFiles.url(w.editingFilePath)).model.blocks.length, 1)
    }
}
