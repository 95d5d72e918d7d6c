import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The scheme's script file: a new scheme with its placeholder file (in the
// project's scripts folder, or a folder asked for without a project), draft
// saves that replace only the embedded model, "Создать скрипт" that
// validates and regenerates the code, and opening a script's scheme, each
// asking first when unsaved changes would be lost. The file state lives on
// the window.
QtObject {
    id: files

    // The window (DiagnosticBuilderWindow).
    required property var host
    // The window's dialog that picks a script to open.
    required property var openDialog
    // The window's dialog that picks the folder of a new script.
    required property var folderDialog

    function withoutScriptSuffix(name) {
        return host.text(name).replace(/\.js$/i, "")
    }

    // The placeholder file of a new scheme: the draft model between the
    // markers and a body that stops until the scheme is generated.
    function placeholderSource(model) {
        return "\"use strict\";\n\n/* KVRD_BUILDER_MODEL\n" + Generator.builderModelText(model)
                + "\nKVRD_BUILDER_MODEL_END */\n\nthrow new Error(\"Схема диагностики ещё не настроена.\");\n"
    }

    // The model a draft save writes: inside a nested scheme the whole parent
    // with the nested part folded back in.
    function draftSnapshot() {
        const model = host.editingNested && host.parentEditorModel
                      ? host.foldedParentModel()
                      : Generator.buildModel(host.scriptNameField.text.trim(), host.pipelineSnapshot(),
                                             host.schemeCanvas.viewState(), host.scriptCommentField.text.trim())
        model.draft = true
        return model
    }

    function activateSchemeFile(result) {
        host.editingFileName = host.text(result.fileName)
        host.editingFilePath = host.text(result.path)
        host.editingFileFolder = result.folder === undefined || result.folder === null ? "" : result.folder
        host.schemeActive = true
    }

    function openNewSchemeDialog() {
        if (host.editingNested || host.creatingScheme)
            return
        host.newSchemeError = ""
        host.newSchemeDialogItem.schemeNameField.text = ""
        host.newSchemeDialogItem.open()
    }

    function requestNewScheme(name) {
        const trimmed = host.text(name).trim()
        if (trimmed === "")
            return
        host.newSchemeDialogItem.close()
        host.pendingOpenScriptUrl = ""
        if (host.schemeDirty) {
            host.pendingNewSchemeName = trimmed
            host.unsavedDialog.open()
            return
        }
        createNewScheme(trimmed)
    }

    function createNewScheme(name) {
        host.pendingNewSchemeName = ""
        host.creatingScheme = true
        const model = Generator.buildModel(withoutScriptSuffix(name), [], undefined, "")
        model.draft = true
        host.pendingNewSchemeModel = model
        saveGeneratedScript(name, placeholderSource(model), false)
    }

    function endCreation() {
        host.creatingScheme = false
        host.pendingNewSchemeModel = null
        host.pendingScriptName = ""
        host.pendingScriptSource = ""
        host.pendingScriptFolder = ""
    }

    function scriptFolderChosen(folder) {
        host.pendingScriptFolder = folder
        saveGeneratedScript(host.pendingScriptName, host.pendingScriptSource, false)
    }

    function scriptFolderCancelled() {
        endCreation()
        host.setStatus("info", "Сохранение скрипта отменено.")
    }

    function saveGeneratedScript(name, source, overwrite, asDraft) {
        if (host.restoringScheme)
            return false
        const draft = host.creatingScheme || asDraft === true
        const session = host.sessionObject()
        if (host.creatingScheme && !host.projectLoaded && host.text(host.pendingScriptFolder) === "") {
            host.pendingScriptName = host.text(name)
            host.pendingScriptSource = host.text(source)
            folderDialog.open()
            return false
        }
        let reply = null
        if (session && host.creatingScheme && host.projectLoaded && typeof session.saveDiagnosticScript === "function")
            reply = session.saveDiagnosticScript(host.text(name), host.text(source), false)
        else if (session && typeof session.saveDiagnosticScriptToFolder === "function")
            reply = session.saveDiagnosticScriptToFolder(host.creatingScheme ? host.pendingScriptFolder
                                                                             : host.editingFileFolder,
                                                         host.text(name), host.text(source),
                                                         host.creatingScheme ? false : overwrite === true)
        reply = reply || {}
        if (reply.success === true) {
            if (host.creatingScheme) {
                host.restoreBuilderModel(host.pendingNewSchemeModel, host.text(reply.fileName), false)
                endCreation()
            }
            activateSchemeFile(reply)
            host.editingScriptSource = host.text(source)
            host.savedSchemeDraft = draft
            host.pendingScriptName = ""
            host.pendingScriptSource = ""
            host.pendingScriptFolder = ""
            host.schemeDirty = false
            host.historyCurrent = host.captureHistoryState()
            host.historySavedContent = host.historyCurrent.content
            host.historyMergeKey = ""
            host.setStatus("success", draft ? "Черновик схемы сохранён: " + host.text(reply.path)
                                              + "\nКод скрипта не пересоздан."
                                            : "Скрипт создан и сохранён: " + host.text(reply.path))
            return true
        }
        if (host.creatingScheme) {
            endCreation()
            const message = reply.exists === true ? "Файл с таким именем уже существует. Выберите другое имя."
                                                  : host.text(reply.error) !== "" ? host.text(reply.error)
                                                                                  : "Не удалось создать файл схемы."
            host.setStatus("error", message)
            host.newSchemeError = message
            const typed = host.text(name)
            Qt.callLater(function () { // qmllint disable type
                files.reopenNewSchemeDialog(typed)
            })
            return false
        }
        host.setStatus("error", host.text(reply.error) !== "" ? host.text(reply.error)
                                                              : "Не удалось сохранить скрипт.")
        return false
    }

    function reopenNewSchemeDialog(typed) {
        host.newSchemeDialogItem.open()
        host.newSchemeDialogItem.schemeNameField.text = typed
    }

    function saveScheme() {
        if (!host.schemeActive || host.creatingScheme || host.restoringScheme || !host.hasUnsavedSchemeChanges)
            return false
        const name = withoutScriptSuffix(host.editingFileName)
        const model = draftSnapshot()
        model.name = name
        const source = host.editingScriptSource
        const startMarker = "/* KVRD_BUILDER_MODEL"
        const endMarker = "KVRD_BUILDER_MODEL_END */"
        const begin = source.indexOf(startMarker)
        const end = begin < 0 ? -1 : source.indexOf(endMarker, begin)
        if (begin < 0 || end < 0) {
            host.setStatus("error", "В открытом файле отсутствует схема конструктора.")
            return false
        }
        const written = source.substring(0, begin) + startMarker + "\n" + Generator.builderModelText(model) + "\n"
                + endMarker + source.substring(end + endMarker.length)
        if (saveGeneratedScript(name, written, true, true) !== true)
            return false
        // The parent set aside is now what the file holds: leaving the nested
        // scheme with "Назад" keeps what was written.
        if (host.editingNested && host.parentEditorModel) {
            const stored = JSON.parse(JSON.stringify(model))
            host.parentEditorModel = stored
            host.parentEditorDirty = false
            if (host.parentEditorHistory) {
                const remembered = Object.assign({}, host.parentEditorHistory)
                remembered.saved = Generator.historyContent(host.text(stored.name).trim(), stored.blocks,
                                                            host.text(stored.comment).trim())
                host.parentEditorHistory = remembered
            }
        }
        return true
    }

    // Validates, regenerates and overwrites the open file. A generation error
    // (a megablock, a cycle, a refused enumerator) is reported and nothing is
    // written.
    function createScript() {
        if (!host.schemeActive || host.editingNested || host.creatingScheme || host.restoringScheme)
            return false
        if (!host.validateScheme(false).valid)
            return false
        const name = withoutScriptSuffix(host.editingFileName)
        if (name === "") {
            host.setStatus("error", "Файл схемы не выбран.")
            return false
        }
        let source = ""
        try {
            source = Generator.generate(name, host.pipelineSnapshot(), host.schemeCanvas.viewState(),
                                        host.scriptCommentField.text.trim())
        } catch (error) {
            host.setStatus("error", host.text(error && error.message !== undefined ? error.message : error))
            return false
        }
        return saveGeneratedScript(name, source, true) === true
    }

    // Why the open file does not run the scheme on the canvas: it holds a
    // draft (the placeholder's code, or code older than the draft's model),
    // or the scheme changed after the file was written. Empty when the file
    // holds the script generated from what the canvas shows.
    function staleScriptReason() {
        if (!host.schemeActive)
            return ""
        if (host.savedSchemeDraft)
            return "Скрипт схемы ещё не создан: в файле «" + host.editingFileName + "» черновик. Нажмите «Создать "
                    + "скрипт», затем «Запустить диагностику…»."
        if (host.hasUnsavedSchemeChanges)
            return "Схема изменена после создания скрипта «" + host.editingFileName + "». Нажмите «Создать "
                    + "скрипт», затем «Запустить диагностику…»."
        return ""
    }

    // The runner runs the open file, so it is asked for only while that file
    // holds the script of the scheme on the canvas; nothing is saved here.
    function requestDiagnosticRun() {
        if (host.creatingScheme || host.restoringScheme || host.editingNested)
            return false
        const reason = staleScriptReason()
        if (reason !== "") {
            host.setStatus("error", reason)
            return false
        }
        host.diagnosticRunRequested()
        return true
    }

    function openSchemeFileDialog() {
        if (host.editingNested || host.creatingScheme)
            return
        openDialog.open()
    }

    function requestOpenExternalGeneratedScript(fileUrl) {
        if (host.text(fileUrl) === "" || host.editingNested || host.creatingScheme)
            return
        if (host.schemeDirty) {
            host.pendingOpenScriptUrl = fileUrl
            host.pendingNewSchemeName = ""
            host.unsavedDialog.open()
            return
        }
        loadExternalGeneratedScript(fileUrl)
    }

    function loadExternalGeneratedScript(fileUrl) {
        host.pendingOpenScriptUrl = ""
        const session = host.sessionObject()
        const reply = (session && typeof session.loadDiagnosticScriptModelFile === "function"
                       ? session.loadDiagnosticScriptModelFile(fileUrl) : null) || {}
        if (reply.success !== true) {
            host.setStatus("error", host.text(reply.error) !== "" ? host.text(reply.error)
                                                                  : "Не удалось прочитать схему из скрипта.")
            return false
        }
        if (!host.restoreBuilderModel(reply.model, host.text(reply.fileName), false))
            return false
        activateSchemeFile(reply)
        host.editingScriptSource = host.text(reply.source)
        host.savedSchemeDraft = !!reply.model && reply.model.draft === true
        host.scriptNameField.text = withoutScriptSuffix(reply.fileName)
        host.resetHistory()
        return true
    }

    function answerUnsavedChanges(proceed) {
        host.unsavedDialog.close()
        const name = host.pendingNewSchemeName
        const url = host.pendingOpenScriptUrl
        host.pendingNewSchemeName = ""
        host.pendingOpenScriptUrl = ""
        if (!proceed)
            return
        if (name !== "")
            createNewScheme(name)
        else if (host.text(url) !== "")
            loadExternalGeneratedScript(url)
    }
}
