import QtQml
import "DiagnosticScriptGenerator.js" as Generator

// The edits of the block list: adding, removing, moving and clearing
// blocks, their inputs, parameters, comments and positions.
QtObject {
    id: editing

    // The window (DiagnosticBuilderWindow).
    required property var host

    function addBlock(type) {
        addBlockAt(type, undefined, undefined)
    }

    function addBlockAt(type, x, y) {
        const definition = host.blockCatalog.definition(host.text(type))
        if (!definition)
            return
        const inputs = {}
        for (const input of Generator.listItems(definition.inputs))
            inputs[host.text(input.key)] = ""
        const parameters = host.blockCatalog.defaultParameters(definition.type)
        if (definition.type === "diagnosticOutput")
            parameters.name = host.nextResultName()
        const composite = definition.composite ? host.plainGraphValue(definition.composite) : null
        const n = host.pipelineModel.count
        const placed = typeof x === "number" && isFinite(x) && typeof y === "number" && isFinite(y)
        host.pipelineModel.append({
            uid: "block_" + host.nextBlockNumber,
            type: definition.type,
            title: definition.title,
            comment: composite ? host.text(composite.comment) : "",
            inputPorts: host.plainGraphValue(definition.inputs) || [],
            outputPorts: host.outputPorts(definition),
            composite: composite || {},
            control: definition.controlKind ? host.createControlState(definition.controlKind) : {},
            parameters: parameters,
            inputs: inputs,
            nodeX: placed ? x : 36 + (n % 3) * 300,
            nodeY: placed ? y : 36 + Math.floor(n / 3) * 150
        })
        if (host.editingControlScheme) {
            for (let i = 0; i < host.pipelineModel.count - 1; ++i) {
                const blockType = host.text(host.pipelineModel.get(i).type)
                if (blockType === "controlReturn" || blockType === "controlWhileReturn") {
                    host.pipelineModel.move(i, host.pipelineModel.count - 1, 1)
                    break
                }
            }
        }
        ++host.nextBlockNumber
        host.selectedBlockIndex = host.editingControlScheme && host.pipelineModel.count > 1 ? host.pipelineModel.count - 2
                                                                             : host.pipelineModel.count - 1
        host.touchRevisions()
        host.markSchemeChanged()
    }

    // Empties every input of the other blocks whose source block is in `removed`
    // (a map of identities); a block is written only when an input changed.
    function clearReferences(removed) {
        for (let i = 0; i < host.pipelineModel.count; ++i) {
            const block = host.blockAt(i)
            if (removed[host.text(block.uid)] === true)
                continue
            const inputs = block.inputs || {}
            let changed = false
            for (const key of Object.keys(inputs)) {
                if (host.text(inputs[key]) !== "" && removed[host.sourceBlockUid(inputs[key])] === true) {
                    inputs[key] = ""
                    changed = true
                }
            }
            if (changed)
                host.writeRole(i, "inputs", inputs)
        }
    }

    function removeBlock(index) {
        if (index < 0 || index >= host.pipelineModel.count)
            return
        const block = host.blockAt(index)
        if (host.isControlService(block)) {
            host.setStatus("error", "Служебные входы и выходы вложенной схемы удалять нельзя.")
            return
        }
        const removed = Object.create(null)
        removed[host.text(block.uid)] = true
        clearReferences(removed)
        host.pipelineModel.remove(index)
        host.selectedBlockIndex = host.pipelineModel.count === 0 ? -1 : Math.min(index, host.pipelineModel.count - 1)
        host.touchRevisions()
        host.markSchemeChanged()
    }

    function removeSelectedBlocks() {
        if (!host.schemeActive || host.restoringScheme)
            return 0
        const removed = Object.create(null)
        let count = 0
        let keptService = false
        for (const uid of host.schemeCanvas.selectedUids) {
            const index = host.blockIndex(uid)
            if (index < 0)
                continue
            if (host.isControlService(host.blockAt(index))) {
                keptService = true
            } else if (removed[uid] !== true) {
                removed[uid] = true
                ++count
            }
        }
        if (count === 0) {
            if (keptService)
                host.setStatus("info", "Служебные входы и выходы вложенной схемы удалять нельзя.")
            return 0
        }
        host.schemeCanvas.finishGroupMove(false)
        host.schemeCanvas.cancelConnection()
        const captured = host.captureHistoryState()
        for (let i = host.pipelineModel.count - 1; i >= 0; --i) {
            if (removed[host.text(host.pipelineModel.get(i).uid)] === true)
                host.pipelineModel.remove(i)
        }
        clearReferences(removed)
        host.selectedBlockIndex = -1
        host.schemeCanvas.clearSelection()
        host.touchRevisions()
        host.historyCurrent = captured
        host.markSchemeChanged()
        host.setStatus("info", "Удалено блоков: " + count + "." + (keptService ? " Служебные блоки сохранены." : ""))
        host.schemeCanvas.forceActiveFocus()
        return count
    }

    function clearBlocks() {
        host.pipelineModel.clear()
        host.selectedBlockIndex = -1
        host.touchRevisions()
        host.markSchemeChanged()
    }

    function moveBlock(index, offset) {
        const target = index + offset
        if (index < 0 || index >= host.pipelineModel.count || target < 0 || target >= host.pipelineModel.count)
            return
        host.pipelineModel.move(index, target, 1)
        host.selectedBlockIndex = target
        host.touchRevisions()
        host.markSchemeChanged()
    }

    function updateBlockInput(index, key, value) {
        if (index < 0 || index >= host.pipelineModel.count)
            return
        const reference = host.text(value)
        const block = host.blockAt(index)
        if (reference !== "" && Generator.connectionCreatesCycle(host.pipelineSnapshot(), reference, block.uid)) {
            host.setStatus("error", "Это соединение создаёт цикл: вход блока будет получать его же выход.")
            return
        }
        const inputs = block.inputs || {}
        inputs[host.text(key)] = reference
        host.writeRole(index, "inputs", inputs)
        host.selectedBlockIndex = index
        host.touchRevisions()
        host.markSchemeChanged()
    }

    function updateSelectedInput(key, value) {
        updateBlockInput(host.selectedBlockIndex, key, value)
    }

    function updateSelectedParameter(key, value) {
        const index = host.selectedBlockIndex
        if (index < 0 || index >= host.pipelineModel.count)
            return
        const block = host.blockAt(index)
        const parameters = block.parameters || {}
        if (parameters[key] === value)
            return
        parameters[key] = value
        host.writeRole(index, "parameters", parameters)
        if (key === "valueType") {
            block.parameters = parameters
            const definition = host.blockDefinition(block)
            host.writeRole(index, "inputPorts", host.plainGraphValue(definition ? definition.inputs : []) || [])
            host.writeRole(index, "outputPorts", host.outputPorts(definition))
            ++host.canvasRevision
        }
        ++host.modelRevision
        host.markSchemeChanged("parameter:" + block.uid + ":" + key)
    }

    function updateSelectedComment(value) {
        const index = host.selectedBlockIndex
        if (index < 0 || index >= host.pipelineModel.count)
            return
        const comment = host.text(value)
        const block = host.blockAt(index)
        if (host.text(block.comment) === comment)
            return
        host.writeRole(index, "comment", comment)
        host.touchRevisions()
        host.markSchemeChanged("comment:" + block.uid)
    }

    function changeResultInputs(removeKey) {
        const index = host.selectedBlockIndex
        if (index < 0 || index >= host.pipelineModel.count)
            return
        const block = host.blockAt(index)
        if (host.text(block.type) !== "diagnosticOutput")
            return
        const remove = host.text(removeKey)
        const entries = Generator.resultEntries(block)
        const parameters = block.parameters || {}
        const inputs = block.inputs || {}
        let keys = entries.map(entry => entry.key)
        if (remove !== "") {
            if (remove === "value" || keys.length <= 1 || keys.indexOf(remove) < 0)
                return
            keys = keys.filter(key => key !== remove)
            delete inputs[remove]
            delete parameters[Generator.resultNameKey(remove)]
        } else {
            let n = 2
            while (keys.indexOf("value" + n) >= 0)
                ++n
            const added = "value" + n
            parameters[Generator.resultNameKey(added)] = host.nextResultName()
            inputs[added] = ""
            keys.push(added)
        }
        const ports = keys.map((key, i) => ({ key: key, title: "Значение " + (i + 1), type: "scalar" }))
        host.writeRole(index, "parameters", parameters)
        host.writeRole(index, "inputs", inputs)
        host.writeRole(index, "inputPorts", ports)
        host.touchRevisions()
        host.markSchemeChanged()
    }

    function setBlockPosition(index, x, y) {
        if (index < 0 || index >= host.pipelineModel.count)
            return
        host.writeRole(index, "nodeX", Math.round(x))
        host.writeRole(index, "nodeY", Math.round(y))
        ++host.canvasRevision
        host.markSchemeChanged()
    }

    function setBlockPositions(positions) {
        const entries = Generator.listItems(positions)
        const byUid = Object.create(null)
        for (const entry of entries) {
            if (entry && isFinite(entry.x) && isFinite(entry.y) && typeof entry.x === "number"
                    && typeof entry.y === "number")
                byUid[host.text(entry.uid)] = entry
        }
        let changed = false
        for (let i = 0; i < host.pipelineModel.count; ++i) {
            const item = host.pipelineModel.get(i)
            const entry = byUid[host.text(item.uid)]
            if (!entry)
                continue
            const x = Math.round(entry.x)
            const y = Math.round(entry.y)
            if (Number(item.nodeX) === x && Number(item.nodeY) === y)
                continue
            host.writeRole(i, "nodeX", x)
            host.writeRole(i, "nodeY", y)
            changed = true
        }
        if (changed) {
            ++host.canvasRevision
            host.markSchemeChanged()
        }
    }
}
