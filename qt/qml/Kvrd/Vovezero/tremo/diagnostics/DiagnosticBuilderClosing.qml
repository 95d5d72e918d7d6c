import QtQml

// Closing the window: the answer to the unsaved-changes question (save,
// discard or stay) and the discard that leaves the window with no scheme.
QtObject {
    id: closeDecision

    // The window (DiagnosticBuilderWindow).
    required property var host

    function discardSchemeChanges() {
        host.schemeCanvas.finishGroupMove(false)
        host.schemeCanvas.clearSelection()
        host.schemeCanvas.cancelConnection()
        host.catalogDragging = false
        host.catalogDragCanDrop = false
        host.catalogDragType = ""
        host.catalogDragTitle = ""
        host.editingComposite = null
        host.editingControl = null
        host.editingControlBranch = ""
        host.parentEditorModel = null
        host.parentEditorHistory = null
        host.parentEditorDirty = false
        host.pipelineModel.clear()
        host.selectedBlockIndex = -1
        host.nextBlockNumber = 1
        host.touchRevisions()
        host.scriptNameField.text = ""
        host.scriptCommentField.text = ""
        host.editingFileName = ""
        host.editingFilePath = ""
        host.editingFileFolder = ""
        host.editingScriptSource = ""
        host.savedSchemeDraft = false
        host.schemeActive = false
        host.schemeDirty = false
        host.schemeCanvas.restoreView({})
        host.resetHistory()
        host.setStatus("info", "")
    }

    function closeDecided() {
        host.closeConfirmed = true
        try {
            host.close()
        } finally {
            host.closeConfirmed = false
        }
    }

    function answerCloseDialog(answer) {
        if (answer === "cancel") {
            host.closeDialog.close()
        } else if (answer === "discard") {
            host.closeDialog.close()
            discardSchemeChanges()
            closeDecided()
        } else if (answer === "save") {
            if (!host.hasUnsavedSchemeChanges || host.saveScheme() === true) {
                host.closeDialog.close()
                closeDecided()
            } else {
                host.closeDialogError = host.statusMessage !== "" ? host.statusMessage
                                                                  : "Не удалось сохранить изменения. Конструктор "
                                                                    + "остаётся открытым."
            }
        }
    }
}
