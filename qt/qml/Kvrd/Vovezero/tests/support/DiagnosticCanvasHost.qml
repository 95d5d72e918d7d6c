import QtQuick
import Kvrd.Vovezero

// A diagnostic node canvas over a block list, with the builder's part played
// here: each change signal is applied to the list and `revision` goes up.
// Every signal is logged as { name, args } in `log`.
Item {
    id: host

    property alias canvas: canvas
    property alias blocks: blockList
    property alias catalog: catalog
    property var log: []
    // When false the signals are only logged, nothing is applied.
    property bool applyChanges: true

    width: 900
    height: 640

    function record(name, args) {
        const next = log.slice()
        next.push({ name: name, args: args })
        log = next
    }

    function signalsNamed(name) {
        return log.filter(entry => entry.name === name).map(entry => entry.args)
    }

    function clearLog() {
        log = []
    }

    // Appends the blocks with their port lists as the builder stores them
    // (the generator's definitions) and the given positions, [[x, y], ...].
    function load(list, positions) {
        blockList.clear()
        for (let i = 0; i < list.length; ++i) {
            const block = list[i]
            const at = positions && positions[i] ? positions[i] : [40 + 300 * i, 40]
            blockList.append({ uid: block.uid, type: block.type, title: block.title || "", comment: block.comment || "",
                               parameters: block.parameters || {}, inputs: block.inputs || {},
                               inputPorts: DiagnosticScriptGenerator.blockInputDefinitions(block),
                               outputPorts: DiagnosticScriptGenerator.blockOutputDefinitions(block),
                               nodeX: at[0], nodeY: at[1] })
        }
        canvas.revision += 1
        clearLog()
    }

    function card(index) {
        return canvas.cardAt(index)
    }

    ListModel {
        id: blockList
        dynamicRoles: true
    }

    DiagnosticBlockCatalog {
        id: catalog
    }

    DiagnosticNodeCanvas {
        id: canvas
        objectName: "diagnosticBuilderCanvas"
        anchors.fill: parent
        blockModel: blockList
        blockCatalog: catalog

        onBlockSelected: function (index) {
            host.record("blockSelected", [index])
            if (host.applyChanges)
                canvas.selectedIndex = index
        }
        onBlocksMoved: function (positions) {
            host.record("blocksMoved", [positions])
            if (!host.applyChanges)
                return
            for (const p of positions) {
                const i = canvas.indexForUid(p.uid)
                blockList.setProperty(i, "nodeX", p.x)
                blockList.setProperty(i, "nodeY", p.y)
            }
            canvas.revision += 1
        }
        onBlockMoved: function (index, x, y) {
            host.record("blockMoved", [index, x, y])
        }
        onBlockRemoved: function (index) {
            host.record("blockRemoved", [index])
            if (!host.applyChanges)
                return
            blockList.remove(index)
            canvas.revision += 1
        }
        onInputConnected: function (index, inputKey, sourceUid) {
            host.record("inputConnected", [index, inputKey, sourceUid])
            if (!host.applyChanges)
                return
            const old = blockList.get(index).inputs
            const next = {}
            for (const key in old) {
                if (typeof old[key] !== "function" && key !== "objectName")
                    next[key] = old[key]
            }
            next[inputKey] = sourceUid
            blockList.setProperty(index, "inputs", next)
            canvas.revision += 1
        }
        onConnectionRejected: function (message) {
            host.record("connectionRejected", [message])
        }
        onBlockOpenRequested: function (index) {
            host.record("blockOpenRequested", [index])
        }
        onCutRequested: host.record("cutRequested", [])
        onCopyRequested: host.record("copyRequested", [])
        onPasteRequested: host.record("pasteRequested", [])
        onUndoRequested: host.record("undoRequested", [])
        onRedoRequested: host.record("redoRequested", [])
        onDeleteSelectionRequested: host.record("deleteSelectionRequested", [])
    }
}
