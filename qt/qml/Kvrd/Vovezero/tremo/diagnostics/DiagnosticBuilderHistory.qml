import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The builder's edit history: the states undo and redo step through, each
// with the canonical content (the generator's historyContent) that decides
// whether an edit is a step and whether the scheme is dirty; edits of one
// kind in quick succession merge into one step. The content is written from
// a per-block cache kept in step with the block list, so an edit renews only
// the blocks it changed. The states and the cache live on the window.
//
// A captured state keeps its content as its pieces (the head, each block's
// text, the tail) and writes the whole text only when it is first read: an
// edit's comparisons go piece by piece, so a keystroke makes no text of the
// whole scheme, whose every copy would count towards the script engine's next
// collection of the whole window.
QtObject {
    id: history

    // The window (DiagnosticBuilderWindow).
    required property var host

    // host.historySavedContent as a script text, read once per change: each
    // read of the string property makes a new text of the whole scheme.
    readonly property var savedContentText: host.historySavedContent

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
        const pieces = historyContentPieces(name, comment)
        return pieces === null ? Generator.historyContent(name, historyBlocks(), comment)
                               : pieces.head + pieces.parts.join(",") + pieces.tail
    }

    // historyBlocksContent(name, comment) as its pieces {head, parts, tail},
    // the text being head + parts.join(",") + tail; null where the content
    // is not written from the kept pieces.
    function historyContentPieces(name, comment) {
        const entries = historyBlockEntries()
        const empty = Generator.historyContent(name, [], comment)
        const head = "{\"blocks\":["
        if (!empty.startsWith(head + "]"))
            return null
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
        return { head: head, parts: parts, tail: empty.substring(head.length) }
    }

    // The pieces a state keeps of its content, or null (a text, a state
    // whose content was written whole, a copy of a state).
    function contentPiecesOf(value) {
        if (value === null || typeof value !== "object")
            return null
        const kept = Object.getOwnPropertyDescriptor(value, "contentPieces")
        return kept !== undefined ? kept.value : null
    }

    // The content of `value`: its text, or a state's `content`.
    function contentText(value) {
        return value !== null && typeof value === "object" ? value.content : value
    }

    // Whether the pieces write out `text`, compared in place.
    function piecesWrite(pieces, text) {
        const parts = pieces.parts
        let length = pieces.head.length + pieces.tail.length + Math.max(0, parts.length - 1)
        for (let i = 0; i < parts.length; ++i)
            length += parts[i].length
        if (typeof text !== "string" || text.length !== length || !text.startsWith(pieces.head))
            return false
        let at = pieces.head.length
        for (let i = 0; i < parts.length; ++i) {
            if (i > 0) {
                if (text.charCodeAt(at) !== 44) // ","
                    return false
                ++at
            }
            if (!text.startsWith(parts[i], at))
                return false
            at += parts[i].length
        }
        return text.startsWith(pieces.tail, at)
    }

    // contentText(a) === contentText(b) for two states or content texts,
    // without writing out the text of a state kept as pieces. Each block's
    // text is the JSON text of one object, so two lists of as many such texts
    // write the same text exactly when they match text by text; lists of
    // different lengths are compared as written out.
    function sameContent(a, b) {
        const left = contentPiecesOf(a), right = contentPiecesOf(b)
        if (left !== null && right !== null && left.parts.length === right.parts.length) {
            if (left.head !== right.head || left.tail !== right.tail)
                return false
            for (let i = 0; i < left.parts.length; ++i) {
                if (left.parts[i] !== right.parts[i])
                    return false
            }
            return true
        }
        if (left !== null && right === null && typeof b === "string")
            return piecesWrite(left, b)
        if (right !== null && left === null && typeof a === "string")
            return piecesWrite(right, a)
        return contentText(a) === contentText(b)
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
        const name = host.text(state.name).trim(), comment = host.text(state.comment).trim()
        const pieces = historyContentPieces(name, comment)
        if (pieces === null) {
            state.content = historyBlocksContent(name, comment)
            return state
        }
        // Written out on the first read, then kept as a plain member.
        Object.defineProperty(state, "content", {
            get: function () {
                const text = pieces.head + pieces.parts.join(",") + pieces.tail
                Object.defineProperty(state, "content", { value: text, writable: true, enumerable: true,
                                                          configurable: true })
                return text
            },
            enumerable: true,
            configurable: true
        })
        Object.defineProperty(state, "contentPieces", { value: pieces })
        return state
    }

    function recordHistory(mergeKey) {
        const key = mergeKey === undefined || mergeKey === null ? "" : String(mergeKey)
        const state = captureHistoryState()
        const now = currentTime()
        if (host.historyCurrent && !sameContent(host.historyCurrent, state)) {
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
        host.schemeDirty = !sameContent(state, savedContentText)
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
            host.schemeDirty = !sameContent(host.historyCurrent, savedContentText)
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
