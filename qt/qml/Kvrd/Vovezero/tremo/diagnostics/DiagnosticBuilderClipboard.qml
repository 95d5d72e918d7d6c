import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The block clipboard: the canvas-selected blocks copied or cut to the
// system clipboard as JSON of the builder's own format, and pasted back with
// fresh identities and their connections kept where they still fit.
QtObject {
    id: clipboard

    // The window (DiagnosticBuilderWindow).
    required property var host

    // Snapshots of the canvas-selected blocks in scheme order.
    function selectedClipboardBlocks() {
        const blocks = []
        for (let i = 0; i < host.pipelineModel.count; ++i) {
            const block = host.blockAt(i)
            if (host.schemeCanvas.isSelected(block.uid))
                blocks.push(host.snapshotOf(block))
        }
        return blocks
    }

    function copySelectedBlocks(cut) {
        if (!host.schemeActive || host.restoringScheme)
            return
        const blocks = selectedClipboardBlocks()
        if (blocks.length === 0)
            return
        for (const block of blocks) {
            if (!host.blockDefinition(block) || host.isControlService(block)) {
                host.setStatus("error", "Служебные входы и выходы вложенной схемы " + "нельзя вырезать или копировать.")
                return
            }
        }
        const copied = Object.create(null)
        for (const block of blocks)
            copied[block.uid] = true
        const captured = cut ? host.captureHistoryState() : null
        const outgoing = []
        if (cut) {
            for (let i = 0; i < host.pipelineModel.count; ++i) {
                const block = host.blockAt(i)
                if (copied[host.text(block.uid)] === true)
                    continue
                const inputs = block.inputs || {}
                for (const key of Object.keys(inputs)) {
                    const reference = host.text(inputs[key])
                    if (reference !== "" && copied[host.sourceBlockUid(reference)] === true)
                        outgoing.push({ target: host.text(block.uid), key: key, reference: reference })
                }
            }
        }
        const payload = JSON.stringify({ format: "kvrd-diagnostic-blocks", version: 1, context: host.clipboardContext,
                                         blocks: blocks, outgoing: outgoing })
        const session = host.sessionObject()
        const written = session && typeof session.copyNotificationText === "function"
                && session.copyNotificationText(payload) === true
        if (!written) {
            host.setStatus("error", "Не удалось записать блоки в буфер обмена.")
            return
        }
        if (cut) {
            for (let i = host.pipelineModel.count - 1; i >= 0; --i) {
                if (copied[host.text(host.pipelineModel.get(i).uid)] === true)
                    host.pipelineModel.remove(i)
            }
            host.clearReferences(copied)
            host.selectedBlockIndex = -1
            host.schemeCanvas.clearSelection()
            host.touchRevisions()
            host.historyCurrent = captured
            host.markSchemeChanged()
        }
        host.setStatus("info", (cut ? "Вырезано блоков: " : "Скопировано блоков: ") + blocks.length + ".")
    }

    function canPasteConnection(reference, targetIndex, inputKey) {
        const parts = Generator.sourceParts(reference)
        const sourceIndex = host.blockIndex(parts.uid)
        if (sourceIndex < 0 || targetIndex < 0 || targetIndex >= host.pipelineModel.count)
            return false
        const outputs = Generator.blockOutputDefinitions(host.blockAt(sourceIndex))
        let output = null
        if (parts.port !== "")
            output = outputs.find(port => host.text(port.key) === parts.port) || null
        else if (outputs.length > 0)
            output = outputs[0]
        const target = host.blockAt(targetIndex)
        const input = Generator.blockInputDefinitions(target).find(port => host.text(port.key) === host.text(inputKey)) || null
        if (!output || !input || host.text(output.type) === "" || host.text(input.type) === "")
            return false
        return Generator.typesCompatible(output.type, input.type)
                && !Generator.connectionCreatesCycle(host.pipelineSnapshot(), reference, target.uid)
    }

    // Clipboard text is outside input: it is parsed here and checked whole
    // before the list is touched.
    function pasteBlocks() {
        if (!host.schemeActive || host.restoringScheme)
            return
        const session = host.sessionObject()
        const clipboard = session && typeof session.clipboardText === "function" ? host.text(session.clipboardText()) : ""
        let payload = null
        try {
            payload = JSON.parse(clipboard)
        } catch (error) {
            return
        }
        if (!payload || typeof payload !== "object" || payload.format !== "kvrd-diagnostic-blocks"
                || payload.version !== 1 || !Array.isArray(payload.blocks) || payload.blocks.length === 0)
            return
        const identities = Object.create(null)
        let number = host.nextBlockNumber
        let minimumX = Infinity
        let minimumY = Infinity
        for (const block of payload.blocks) {
            const valid = block !== null && typeof block === "object"
            const uid = valid ? host.text(block.uid) : ""
            if (!valid || !host.blockDefinition(block) || host.isControlService(block) || !host.controlBlockAllowed(block.type)
                    || uid === "" || identities[uid] !== undefined || typeof block.nodeX !== "number"
                    || !isFinite(block.nodeX) || typeof block.nodeY !== "number" || !isFinite(block.nodeY)) {
                host.setStatus("error", "Эти блоки нельзя вставить в текущую схему.")
                return
            }
            identities[uid] = "block_" + number
            ++number
            minimumX = Math.min(minimumX, block.nodeX)
            minimumY = Math.min(minimumY, block.nodeY)
        }
        host.pasteCount = clipboard === host.lastPastedText ? host.pasteCount + 1 : 0
        host.lastPastedText = clipboard
        const anchor = host.schemeCanvas.pastePosition()
        const sameScheme = payload.context === host.clipboardContext
        const rewritten = reference => {
            const parts = Generator.sourceParts(reference)
            if (identities[parts.uid] !== undefined)
                return host.sourceReference(identities[parts.uid], parts.port)
            return sameScheme && host.blockIndex(parts.uid) >= 0 ? host.text(reference) : ""
        }
        const inserted = []
        for (const source of payload.blocks) {
            const block = host.plainGraphValue(source)
            block.uid = identities[host.text(source.uid)]
            const inputs = block.inputs && typeof block.inputs === "object" ? block.inputs : {}
            for (const key of Object.keys(inputs))
                inputs[key] = host.text(inputs[key]) === "" ? "" : rewritten(inputs[key])
            block.inputs = inputs
            block.nodeX = Math.round(anchor.x + source.nodeX - minimumX + 24 * host.pasteCount)
            block.nodeY = Math.round(anchor.y + source.nodeY - minimumY + 24 * host.pasteCount)
            const snapshot = host.snapshotOf(block)
            if (host.editingControlScheme && host.pipelineModel.count > 0)
                host.pipelineModel.insert(host.pipelineModel.count - 1, snapshot)
            else
                host.pipelineModel.append(snapshot)
            inserted.push(snapshot.uid)
        }
        for (const uid of inserted) {
            const index = host.blockIndex(uid)
            const inputs = host.blockAt(index).inputs || {}
            let changed = false
            for (const key of Object.keys(inputs)) {
                if (host.text(inputs[key]) !== "" && !canPasteConnection(inputs[key], index, key)) {
                    inputs[key] = ""
                    changed = true
                }
            }
            if (changed)
                host.writeRole(index, "inputs", inputs)
        }
        if (sameScheme && Array.isArray(payload.outgoing)) {
            for (const entry of payload.outgoing) {
                if (!entry || typeof entry !== "object")
                    continue
                const targetIndex = host.blockIndex(entry.target)
                const parts = Generator.sourceParts(entry.reference)
                if (targetIndex < 0 || identities[parts.uid] === undefined)
                    continue
                const inputs = host.blockAt(targetIndex).inputs || {}
                const key = host.text(entry.key)
                if (host.text(inputs[key]) !== "")
                    continue
                const reference = host.sourceReference(identities[parts.uid], parts.port)
                if (!canPasteConnection(reference, targetIndex, key))
                    continue
                inputs[key] = reference
                host.writeRole(targetIndex, "inputs", inputs)
            }
        }
        host.nextBlockNumber = number
        host.selectedBlockIndex = host.blockIndex(inserted[inserted.length - 1])
        host.touchRevisions()
        host.schemeCanvas.selectedUids = inserted
        host.markSchemeChanged()
        host.setStatus("info", "Вставлено блоков: " + inserted.length + ".")
    }
}
