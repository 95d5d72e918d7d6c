import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The builder's edit history: the states undo and redo step through, each
// with the canonical content (the generator's historyContent) that decides
// whether an edit is a step and whether the scheme is dirty; edits of one
// kind in quick succession merge into one step. The content is written from
// a per-block cache kept in step with the block list, so an edit renews only
// the blocks it changed. The states and the cache live on the window.
QtObject {
    id: history

    // The window (DiagnosticBuilderWindow).
    required property var host

    // Keeps the window's historyBlockCache in step with the block list.
    readonly property Connections blockTracker: Connections {
        id: historyBlockTracker
        target: history.host.pipelineModel
        function onDataChanged(topLeft, bottomRight) {
            history.forgetHistoryBlocks(topLeft.row, bottomRight.row)
        }
        function onRowsInserted() {
            history.forgetAllHistoryBlocks()
        }
        function onRowsRemoved() {
            history.forgetAllHistoryBlocks()
        }
        function onRowsMoved() {
            history.forgetAllHistoryBlocks()
        }
        function onModelReset() {
            history.forgetAllHistoryBlocks()
        }
        function onLayoutChanged() {
            history.forgetAllHistoryBlocks()
        }
    }

    function forgetHistoryBlocks(first, last) {
        const cache = host.historyBlockCache
        for (let i = Math.max(0, first); i <= last && i < cache.length; ++i)
            cache[i] = null
    }

    function forgetAllHistoryBlocks() {
        host.historyBlockCache = []
    }

    function historyBlockEntries() {
        const cache = host.historyBlockCache
        const count = host.pipelineModel.count
        if (cache.length !== count)
            cache.length = count
        for (let i = 0; i < count; ++i) {
            if (!cache[i])
                cache[i] = { block: host.snapshotOf(host.blockAt(i)), context: null, content: "" }
        }
        return cache
    }

    // pipelineSnapshot() from the kept pieces; the blocks are shared, not copies.
    function historyBlocks() {
        return historyBlockEntries().map(entry => entry.block)
    }

    // Generator.historyContent(name, historyBlocks(), comment) from the kept
    // pieces: the document of an empty scheme with each block's canonical text
    // in its list. A block's text depends on the others only through its place
    // (when it has no identity) and its plot name (the count of earlier
    // spectra of its title); it is written again when either changed.
    function historyBlocksContent(name, comment) {
        const entries = historyBlockEntries()
        const empty = Generator.historyContent(name, [], comment)
        const head = "{\"blocks\":["
        if (!empty.startsWith(head + "]"))
            return Generator.historyContent(name, entries.map(entry => entry.block), comment)
        const counts = Object.create(null)
        const parts = []
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            const block = entry.block
            const spectrum = Generator.spectrumTypes.indexOf(host.text(block.type)) >= 0
            const outputName = spectrum ? Generator.uniqueOutputName(block, counts) : ""
            const context = (Generator.blockUid(block) === "" ? String(i) : "") + "\u0000" + outputName
            if (entry.context !== context) {
                const model = Generator.modelBlock(block, i, Object.create(null))
                if (spectrum)
                    model.outputName = outputName
                entry.content = JSON.stringify(Generator.sortedValue(model))
                entry.context = context
            }
            parts.push(entry.content)
        }
        return head + parts.join(",") + empty.substring(head.length)
    }

    function captureHistoryState() {
        const state = {
            blocks: historyBlocks(),
            nextBlockNumber: host.nextBlockNumber,
            name: host.scriptNameField.text,
            comment: host.scriptCommentField.text,
            selectedIndex: host.selectedBlockIndex,
            selection: host.schemeCanvas.selectedUids.slice()
        }
        state.content = historyBlocksContent(host.text(state.name).trim(), host.text(state.comment).trim())
        return state
    }

    function recordHistory(mergeKey) {
        const key = mergeKey === undefined || mergeKey === null ? "" : String(mergeKey)
        const state = captureHistoryState()
        const now = currentTime()
        if (host.historyCurrent && host.historyCurrent.content !== state.content) {
            const merge = key !== "" && key === host.historyMergeKey && now - host.historyEditTime < host.historyMergeInterval
                    && host.redoStates.length === 0
            if (!merge) {
                const undo = host.undoStates.concat([host.historyCurrent])
                host.undoStates = undo.length > host.historyLimit ? undo.slice(undo.length - host.historyLimit) : undo
            }
            host.redoStates = []
            host.historyMergeKey = key
            host.historyEditTime = now
        }
        host.historyCurrent = state
        host.schemeDirty = state.content !== host.historySavedContent
    }

    function restoreHistoryState(state) {
        host.restoringScheme = true
        try {
            host.schemeCanvas.finishGroupMove(false)
            host.schemeCanvas.cancelConnection()
            host.schemeCanvas.clearSelection()
            const blocks = host.plainGraphValue(state.blocks) || []
            host.pipelineModel.clear()
            for (const block of blocks)
                host.pipelineModel.append(block)
            host.nextBlockNumber = state.nextBlockNumber
            host.scriptNameField.text = host.text(state.name)
            host.scriptCommentField.text = host.text(state.comment)
            host.selectedBlockIndex = state.selectedIndex
            host.touchRevisions()
            host.schemeCanvas.selectedUids = Generator.listItems(state.selection).map(uid => host.text(uid))
            host.historyCurrent = captureHistoryState()
            host.historyMergeKey = ""
            host.schemeDirty = host.historyCurrent.content !== host.historySavedContent
        } finally {
            host.restoringScheme = false
        }
        host.schemeCanvas.forceActiveFocus()
    }

    function undoEdit() {
        if (!host.schemeActive || host.restoringScheme || host.undoStates.length === 0)
            return
        const undo = host.undoStates.slice()
        const state = undo.pop()
        host.undoStates = undo
        host.redoStates = host.redoStates.concat([captureHistoryState()])
        restoreHistoryState(state)
        host.setStatus("info", "Действие отменено.")
    }

    function redoEdit() {
        if (!host.schemeActive || host.restoringScheme || host.redoStates.length === 0)
            return
        const redo = host.redoStates.slice()
        const state = redo.pop()
        host.redoStates = redo
        host.undoStates = host.undoStates.concat([captureHistoryState()])
        restoreHistoryState(state)
        host.setStatus("info", "Отменённое действие возвращено.")
    }

    function currentTime() {
        const read = host.clock
        return typeof read === "function" ? Number(read()) : Date.now()
    }

    function newClipboardContext() {
        return String(Date.now()) + ":" + String(Math.random())
    }

    function resetHistory() {
        host.undoStates = []
        host.redoStates = []
        host.historyCurrent = captureHistoryState()
        host.historySavedContent = host.historyCurrent.content
        host.schemeDirty = false
        host.historyMergeKey = ""
        host.clipboardContext = newClipboardContext()
        host.lastPastedText = ""
        host.pasteCount = 0
    }
}
