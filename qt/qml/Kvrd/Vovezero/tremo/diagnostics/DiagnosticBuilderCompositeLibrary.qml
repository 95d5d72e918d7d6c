import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The megablock library of the catalogue: its refresh and the removal of a
// megablock.
QtObject {
    id: library

    // The window (DiagnosticBuilderWindow).
    required property var host

    function refreshCompositeLibrary() {
        const session = host.sessionObject()
        if (!session || typeof session.diagnosticBlockLibrary !== "function")
            return
        const reply = session.diagnosticBlockLibrary() || {}
        host.blockCatalog.projectBlocks = host.projectLoaded ? Generator.listItems(host.plainGraphValue(reply.projectBlocks)) : []
        host.blockCatalog.globalBlocks = Generator.listItems(host.plainGraphValue(reply.globalBlocks))
        if (reply.success !== true && host.text(reply.error) !== "")
            host.setStatus("error", "Не все мегаблоки загружены:\n" + host.text(reply.error))
    }

    function requestRemoveComposite(composite) {
        const entry = composite && typeof composite === "object" ? host.plainGraphValue(composite) : null
        if (!entry || host.text(entry.id) === "")
            return
        host.pendingDeleteComposite = entry
        host.removeCompositeDialogItem.open()
    }

    function cancelRemoveComposite() {
        host.removeCompositeDialogItem.close()
        host.pendingDeleteComposite = null
    }

    function confirmRemoveComposite() {
        const entry = host.pendingDeleteComposite
        host.removeCompositeDialogItem.close()
        host.pendingDeleteComposite = null
        if (!entry)
            return false
        const session = host.sessionObject()
        const reply = (session && typeof session.removeDiagnosticBlock === "function"
                       ? session.removeDiagnosticBlock(host.text(entry.id), host.text(entry.scope)) : null) || {}
        if (reply.success !== true) {
            host.setStatus("error", host.text(reply.error) !== "" ? host.text(reply.error) : "Не удалось удалить мегаблок.")
            return false
        }
        refreshCompositeLibrary()
        host.setStatus("success", "Мегаблок «" + host.text(entry.name) + "» удалён из библиотеки. Уже добавленные в схемы "
                  + "экземпляры продолжат работать.")
        return true
    }
}
