import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../style/Contrast.js" as Contrast
import "DiagnosticScriptGenerator.js" as ScriptGenerator
// ConnectionRouter.
import Kvrd.Vovezero

// The scheme area of the diagnostics builder: the builder's blocks as cards on
// a zoomable scene that grows to the right and downwards, the connections
// between them, selection, group moves, connection making and the view. The
// canvas never edits the block list: every change leaves as a signal, the
// builder applies it and increments `revision`. The builder keeps the view
// through viewState() and restoreView().
Rectangle {
    id: canvas

    // Inputs set by the builder.
    property var blockModel: null
    property var blockCatalog: null
    property int selectedIndex: -1
    property int revision: 0

    // Selection, in the order the blocks were selected, and its connections.
    property var selectedUids: []
    readonly property bool connectionFocusActive: selectedUids.length > 0 && !draggingConnection
    readonly property var connectionFocus: {
        canvas.revision
        return canvas.buildConnectionFocus(canvas.selectedUids)
    }

    // A group move: the cards with their start positions.
    property var movingCards: []
    property bool groupMoved: false

    // The view and the scene's size in scene units.
    property real zoom: 1
    property real workspaceWidth: 1600
    property real workspaceHeight: 1000
    readonly property real workspaceStep: 800
    readonly property real workspaceMargin: 600

    // A pending connection from an output port.
    property int pendingSourceIndex: -1
    property string pendingSourceUid: ""
    property string pendingSourceType: ""
    property int pendingSourcePortIndex: 0
    property bool draggingConnection: false
    property real connectionCursorX: 0
    property real connectionCursorY: 0

    // The rubber band, in scene units.
    property bool bandPressed: false
    property bool bandCancelled: false
    property real bandStartX: 0
    property real bandStartY: 0
    property real bandEndX: 0
    property real bandEndY: 0
    property var bandInitialSelection: []

    // The connections' paths as ConnectionRouter laid them out, one entry
    // {target, source, sourceUid, route} per connection in painting order;
    // laid out again at the next paint once a card moves or the list changes.
    property var connectionRoutes: []
    property bool routesDirty: true

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)

    // The palette of cards and connections: the dark theme's own colours,
    // the light theme's style tokens. No other colour is written in this file.
    readonly property bool darkTheme: Theme.dark
    readonly property color nodeSurfaceColor: darkTheme ? "#363636" : applicationStyle.panelColor
    readonly property color selectedNodeSurfaceColor: darkTheme ? "#33333E" : applicationStyle.selectionSurfaceColor
    readonly property color nodeOutlineColor: darkTheme ? "#878791" : applicationStyle.borderColor
    readonly property color connectionHighlightColor: darkTheme ? "#A39AFF" : applicationStyle.focusColor
    readonly property color portOutlineColor: darkTheme ? "#D8D8DE" : applicationStyle.secondaryTextColor
    readonly property color portLabelColor: darkTheme ? "#E4E4E7" : applicationStyle.secondaryTextColor
    readonly property color cardGlyphColor: "#FFFFFF"
    readonly property var darkCategoryColors: ["#485F78", "#5E526F", "#625173", "#505B62", "#42636A", "#486451",
                                               "#79613E", "#5C626D"]
    readonly property var lightCategoryColors: ["#1565c0", "#6d4c9f", "#7c3aed", "#455a64", "#00838f", "#2e7d32",
                                                "#d97706", "#64748b"]
    readonly property var darkConnectionColors: ["#8BBEF7", "#BDA7EC", "#C5A5F3", "#AEBFCC", "#7AC7D2", "#91CA9C",
                                                 "#E5BD7A", "#B9C0CF"]

    // The cards' bodies let the connections behind them show through, so
    // that a connection passing behind a card it does not join never reads
    // as two connections meeting at that card; texts and ports stay opaque.
    readonly property real cardBodyAlpha: 0.72
    // Connections behind the selection's are dimmed, yet each keeps this
    // contrast to the canvas (the least for lines a user must make out).
    readonly property real dimmedConnectionContrast: 3
    readonly property real dimmedConnectionAlpha: 0.18
    readonly property real cardWidth: 252
    readonly property real toolbarHeight: 42
    readonly property real snapDistance: 24
    readonly property real dragThreshold: 4
    readonly property real sceneWidth: Math.max(workspaceWidth, viewport.width / zoom)
    readonly property real sceneHeight: Math.max(workspaceHeight, viewport.height / zoom)

    readonly property alias viewport: viewport
    readonly property alias scene: scene
    readonly property alias connectionLayer: connectionLayer

    signal blockSelected(int index)
    signal blocksMoved(var positions)
    signal blockMoved(int index, real x, real y)
    signal blockRemoved(int index)
    signal inputConnected(int index, string inputKey, string sourceUid)
    signal connectionRejected(string message)
    signal blockOpenRequested(int index)
    signal cutRequested()
    signal copyRequested()
    signal pasteRequested()
    signal undoRequested()
    signal redoRequested()
    signal deleteSelectionRequested()

    // ---- lists and references

    function text(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function finiteOr(value, fallback) {
        const number = Number(value)
        return value !== undefined && value !== null && value !== "" && isFinite(number) ? number : fallback
    }

    function clamp(value, minimum, maximum) {
        return Math.max(minimum, Math.min(maximum, value))
    }

    function listCount(list) {
        if (list === undefined || list === null)
            return 0
        const length = Number(list.length)
        if (list.length !== undefined && list.length !== null && isFinite(length))
            return length
        const count = Number(list.count)
        if (list.count !== undefined && list.count !== null && isFinite(count))
            return count
        return 0
    }

    function listItem(list, i) {
        if (list === undefined || list === null)
            return null
        if (typeof list.get === "function")
            return list.get(i)
        return list[i]
    }

    function sourceParts(reference) {
        return ScriptGenerator.sourceParts(reference)
    }

    function sourceReference(uid, outputKey) {
        return ScriptGenerator.sourceReference(uid, outputKey)
    }

    function typeTitle(type) {
        return ScriptGenerator.typeTitle(type)
    }

    function compatibleTypes(outputType, inputType) {
        return ScriptGenerator.typesCompatible(outputType, inputType)
    }

    function blockCount() {
        return blockModel ? listCount(blockModel) : 0
    }

    function indexForUid(uid) {
        const wanted = text(uid)
        const count = blockCount()
        for (let i = 0; i < count; ++i) {
            const block = listItem(blockModel, i)
            if (block && text(block.uid) === wanted)
                return i
        }
        return -1
    }

    function cardAt(index) {
        return index >= 0 && index < cardRepeater.count ? cardRepeater.itemAt(index) : null
    }

    // ---- colours

    // The row of the block colour tables for a block type; 8 is "anything else".
    function categoryRow(type) {
        const t = text(type)
        if (t === "analogInput")
            return 0
        if (t.startsWith("filter"))
            return 1
        if (t.startsWith("composite:"))
            return 2
        if (t === "diagnosticOutput")
            return 3
        if (t.indexOf("Spectrum") >= 0)
            return 4
        if (t.startsWith("logical") || t === "selectValue")
            return 5
        if (t === "greaterThan" || t === "lessThan" || t === "equal" || t === "notEqual")
            return 6
        if (t === "constant")
            return 7
        return 8
    }

    // A card fill: its colour at the body's alpha.
    function bodyColor(colour) {
        return Qt.rgba(colour.r, colour.g, colour.b, cardBodyAlpha)
    }

    function categoryColor(type) {
        const row = categoryRow(type)
        if (darkTheme)
            return row < 8 ? Qt.color(darkCategoryColors[row]) : Theme.primaryActionColor
        return row < 8 ? Qt.color(lightCategoryColors[row]) : applicationStyle.accentColor
    }

    function connectionColor(type) {
        if (!darkTheme)
            return categoryColor(type)
        const row = categoryRow(type)
        return row < 8 ? Qt.color(darkConnectionColors[row]) : connectionHighlightColor
    }

    // The opacity of a dimmed connection of this colour: the least, from
    // dimmedConnectionAlpha up, at which the colour over the canvas keeps
    // dimmedConnectionContrast (by WCAG's relative luminance); full where the
    // colour itself does not reach it.
    function dimmedAlpha(colour) {
        const c = Qt.color(colour), b = canvas.color
        const background = Contrast.relativeLuminance(b.r, b.g, b.b)
        const contrastAt = function (a) {
            const l = Contrast.relativeLuminance(a * c.r + (1 - a) * b.r, a * c.g + (1 - a) * b.g,
                                                 a * c.b + (1 - a) * b.b)
            return (Math.max(l, background) + 0.05) / (Math.min(l, background) + 0.05)
        }
        if (contrastAt(dimmedConnectionAlpha) >= dimmedConnectionContrast)
            return dimmedConnectionAlpha
        if (contrastAt(1) <= dimmedConnectionContrast)
            return 1
        let low = dimmedConnectionAlpha, high = 1
        for (let i = 0; i < 12; ++i) {
            const middle = (low + high) / 2
            if (contrastAt(middle) >= dimmedConnectionContrast)
                high = middle
            else
                low = middle
        }
        return Math.ceil(high * 1000) / 1000
    }

    // ---- card geometry

    function inputPortY(i) {
        return 65 + 28 * i
    }

    function outputPortY(i) {
        return 65 + 28 * Math.max(0, i)
    }

    function cardBaseHeight(inputCount, outputCount) {
        return inputCount === 0 && outputCount === 0 ? 60 : 58 + 28 * Math.max(inputCount, outputCount)
    }

    function hasCommentText(comment) {
        return text(comment).trim() !== ""
    }

    function portKeys(ports, count) {
        const keys = []
        for (let i = 0; i < count; ++i) {
            const port = listItem(ports, i)
            keys.push(text(port ? port.key : ""))
        }
        return keys
    }

    function sourcesOf(connected, keys) {
        const map = connected !== undefined && connected !== null ? connected : {}
        return keys.map(function (key) {
            return Object.prototype.hasOwnProperty.call(map, key) ? canvas.text(map[key]) : ""
        })
    }

    // ---- workspace

    function ensureWorkspaceContains(x, y) {
        if (x + workspaceMargin > workspaceWidth)
            workspaceWidth = Math.ceil((x + workspaceMargin) / workspaceStep) * workspaceStep
        if (y + workspaceMargin > workspaceHeight)
            workspaceHeight = Math.ceil((y + workspaceMargin) / workspaceStep) * workspaceStep
    }

    function ensureBlocksVisible() {
        const count = blockCount()
        for (let i = 0; i < count; ++i) {
            const block = listItem(blockModel, i)
            ensureWorkspaceContains(finiteOr(block ? block.nodeX : 0, 0) + 300,
                                    finiteOr(block ? block.nodeY : 0, 0) + 180)
        }
    }

    function ensureNavigationSpace() {
        if (zoom > 0)
            ensureWorkspaceContains((viewport.contentX + viewport.width) / zoom,
                                    (viewport.contentY + viewport.height) / zoom)
    }

    // ---- selection

    function isSelected(uid) {
        return selectedUids.indexOf(text(uid)) >= 0
    }

    function emitSelectionIndex() {
        blockSelected(selectedUids.length > 0 ? indexForUid(selectedUids[selectedUids.length - 1]) : -1)
    }

    function selectCard(index, toggle) {
        const block = listItem(blockModel, index)
        if (!block)
            return
        const uid = text(block.uid)
        let next = selectedUids.slice()
        const at = next.indexOf(uid)
        if (toggle) {
            if (at >= 0)
                next.splice(at, 1)
            else
                next.push(uid)
        } else if (at < 0) {
            next = [uid]
        }
        selectedUids = next
        if (isSelected(uid))
            blockSelected(index)
        else
            emitSelectionIndex()
    }

    function selectAllBlocks() {
        const next = []
        const count = blockCount()
        for (let i = 0; i < count; ++i) {
            const block = listItem(blockModel, i)
            next.push(text(block ? block.uid : ""))
        }
        selectedUids = next
        blockSelected(count > 0 ? count - 1 : -1)
    }

    function clearSelection() {
        selectedUids = []
        blockSelected(-1)
    }

    function dropMissingSelection() {
        const kept = selectedUids.filter(function (uid) {
            return canvas.indexForUid(uid) >= 0
        })
        if (kept.length !== selectedUids.length)
            selectedUids = kept
    }

    onSelectedIndexChanged: {
        if (!blockModel || selectedIndex < 0 || selectedIndex >= blockCount()) {
            if (selectedUids.length > 0)
                selectedUids = []
            return
        }
        const block = listItem(blockModel, selectedIndex)
        const uid = text(block ? block.uid : "")
        if (!isSelected(uid))
            selectedUids = [uid]
    }

    onRevisionChanged: {
        dropMissingSelection()
        ensureBlocksVisible()
        invalidateRoutes()
    }

    onBlockModelChanged: {
        ensureBlocksVisible()
        invalidateRoutes()
    }

    // The focus sets of the selection: `selected` and `related` map uids to
    // true, `inputs` and `outputs` map uids to sets of port keys.
    function buildConnectionFocus(selection) {
        const focus = { selected: Object.create(null), related: Object.create(null), inputs: Object.create(null),
                        outputs: Object.create(null) }
        const chosen = selection || []
        for (let s = 0; s < chosen.length; ++s)
            focus.selected[text(chosen[s])] = true
        if (!blockModel || chosen.length === 0)
            return focus
        const blocks = ScriptGenerator.listItems(blockModel)
        const byUid = Object.create(null)
        for (let i = 0; i < blocks.length; ++i) {
            if (blocks[i])
                byUid[text(blocks[i].uid)] = blocks[i]
        }
        for (let t = 0; t < blocks.length; ++t) {
            const target = blocks[t]
            if (!target)
                continue
            const targetUid = text(target.uid)
            const connected = target.inputs !== undefined && target.inputs !== null ? target.inputs : {}
            const ports = target.inputPorts
            const portCount = listCount(ports)
            for (let j = 0; j < portCount; ++j) {
                const port = listItem(ports, j)
                const key = text(port ? port.key : "")
                const parts = sourceParts(Object.prototype.hasOwnProperty.call(connected, key) ? connected[key] : "")
                if (!(parts.uid in byUid))
                    continue
                const sourceSelected = parts.uid in focus.selected
                const targetSelected = targetUid in focus.selected
                if (!sourceSelected && !targetSelected)
                    continue
                if (!sourceSelected)
                    focus.related[parts.uid] = true
                if (!targetSelected)
                    focus.related[targetUid] = true
                if (!(targetUid in focus.inputs))
                    focus.inputs[targetUid] = Object.create(null)
                focus.inputs[targetUid][key] = true
                let outputKey = parts.port
                if (outputKey === "") {
                    const outputs = byUid[parts.uid].outputPorts
                    const first = listCount(outputs) > 0 ? listItem(outputs, 0) : null
                    outputKey = text(first ? first.key : "")
                }
                if (!(parts.uid in focus.outputs))
                    focus.outputs[parts.uid] = Object.create(null)
                focus.outputs[parts.uid][outputKey] = true
            }
        }
        return focus
    }

    function portHasHighlightedConnection(uid, key, input) {
        if (!connectionFocusActive)
            return false
        const table = input ? connectionFocus.inputs : connectionFocus.outputs
        const entry = table[text(uid)]
        return entry !== undefined && entry[text(key)] === true
    }

    function isFocusNeighbour(uid) {
        return connectionFocusActive && connectionFocus.related[text(uid)] === true
    }

    // ---- moving

    function beginGroupMove() {
        const cards = []
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i)
            if (card && isSelected(card.uid))
                cards.push({ item: card, uid: card.uid, x: card.x, y: card.y })
        }
        movingCards = cards
        groupMoved = false
    }

    function moveGroup(dx, dy) {
        if (movingCards.length === 0)
            return
        let mx = dx, my = dy
        for (const start of movingCards) {
            mx = Math.max(mx, 12 - start.x)
            my = Math.max(my, 12 - start.y)
        }
        let right = 0, bottom = 0
        for (const moving of movingCards) {
            moving.item.x = moving.x + mx
            moving.item.y = moving.y + my
            right = Math.max(right, moving.item.x + moving.item.width)
            bottom = Math.max(bottom, moving.item.y + moving.item.height)
        }
        ensureWorkspaceContains(right, bottom)
        groupMoved = true
        invalidateRoutes()
    }

    function finishGroupMove(commit) {
        const moved = movingCards
        movingCards = []
        if (commit && groupMoved) {
            blocksMoved(moved.map(function (moving) {
                return { uid: moving.uid, x: moving.item.x, y: moving.item.y }
            }))
        }
        for (const moving of moved)
            moving.item.bindPosition()
        groupMoved = false
        invalidateRoutes()
    }

    // ---- connections

    function requestConnectionPaint() {
        connectionLayer.requestPaint()
    }

    // The cards or their connections changed: the paths are laid out again
    // at the next paint.
    function invalidateRoutes() {
        routesDirty = true
        connectionLayer.requestPaint()
    }

    // Lays out every connection between existing cards (ConnectionRouter):
    // the cards' rectangles and port rows, each connection by its card and
    // row indices; a uid held by two cards names the later one.
    function layOutConnections() {
        const cards = []
        const indexByUid = Object.create(null)
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i)
            if (card) {
                cards.push({ x: card.x, y: card.y, width: card.width, height: card.height, inputs: card.inputCount,
                             outputs: card.outputCount })
                indexByUid[card.uid] = i
            } else {
                cards.push({ x: 0, y: 0, width: 0, height: 0, inputs: 0, outputs: 0 })
            }
        }
        const links = []
        const entries = []
        for (let t = 0; t < cardRepeater.count; ++t) {
            const target = cardRepeater.itemAt(t)
            if (!target)
                continue
            const references = target.inputSources
            for (let j = 0; j < references.length; ++j) {
                const parts = sourceParts(references[j])
                if (!(parts.uid in indexByUid))
                    continue
                const s = indexByUid[parts.uid]
                const source = cardRepeater.itemAt(s)
                links.push({ source: s, output: source.outputIndexForKey(parts.port), target: t, input: j })
                entries.push({ target: target, source: source, sourceUid: parts.uid, route: null })
            }
        }
        const routes = ConnectionRouter.route(cards, links, inputPortY(0), inputPortY(1) - inputPortY(0))
        for (let k = 0; k < entries.length; ++k)
            entries[k].route = routes[k]
        connectionRoutes = entries
        routesDirty = false
    }

    function startConnection(index, reference, outputType, portIndex) {
        pendingSourceIndex = index
        pendingSourceUid = text(reference)
        pendingSourceType = text(outputType)
        const number = Number(portIndex)
        pendingSourcePortIndex = isFinite(number) && number !== 0 ? number : 0
        blockSelected(index)
        requestConnectionPaint()
    }

    function updateDraggedConnection(item, x, y) {
        const point = item.mapToItem(scene, x, y)
        connectionCursorX = point.x
        connectionCursorY = point.y
        requestConnectionPaint()
    }

    // The nearest input within the snap distance, the later one on equal
    // distances, receives the connection.
    function finishDraggedConnection() {
        let best = null
        let bestDistance = Infinity
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i)
            if (!card)
                continue
            const count = listCount(card.inputPortList)
            for (let j = 0; j < count; ++j) {
                const distance = Math.sqrt(Math.pow(connectionCursorX - card.x, 2)
                                           + Math.pow(connectionCursorY - (card.y + inputPortY(j)), 2))
                if (distance <= snapDistance && distance <= bestDistance) {
                    const port = listItem(card.inputPortList, j)
                    bestDistance = distance
                    best = { index: i, key: text(port ? port.key : ""), type: text(port ? port.type : "") }
                }
            }
        }
        draggingConnection = false
        if (best)
            finishConnection(best.index, best.key, best.type)
        else
            cancelConnection()
    }

    function finishConnection(targetIndex, inputKey, inputType) {
        if (pendingSourceIndex < 0) {
            blockSelected(targetIndex)
            return
        }
        if (!blockModel || targetIndex < 0 || targetIndex >= blockCount()
                || indexForUid(sourceParts(pendingSourceUid).uid) < 0) {
            cancelConnection()
            return
        }
        const target = listItem(blockModel, targetIndex)
        if (ScriptGenerator.connectionCreatesCycle(blockModel, pendingSourceUid, text(target ? target.uid : ""))) {
            connectionRejected("Это соединение создаёт цикл: вход блока будет получать его же выход.")
            cancelConnection()
            return
        }
        if (!compatibleTypes(pendingSourceType, inputType)) {
            connectionRejected("Несовместимые типы: «" + pendingSourceType + "» и «" + text(inputType) + "».")
            cancelConnection()
            return
        }
        inputConnected(targetIndex, text(inputKey), pendingSourceUid)
        cancelConnection()
    }

    function cancelConnection() {
        draggingConnection = false
        pendingSourceIndex = -1
        pendingSourceUid = ""
        pendingSourceType = ""
        pendingSourcePortIndex = 0
        requestConnectionPaint()
    }

    function strokeCurve(context, start, end) {
        const bend = Math.max(42, Math.abs(end.x - start.x) * 0.45)
        context.beginPath()
        context.moveTo(start.x, start.y)
        context.bezierCurveTo(start.x + bend, start.y, end.x - bend, end.y, end.x, end.y)
        context.stroke()
    }

    // Strokes a laid-out path: [x0, y0] and six numbers per cubic segment.
    function strokePath(context, path) {
        context.beginPath()
        context.moveTo(path[0], path[1])
        for (let k = 2; k + 5 < path.length; k += 6)
            context.bezierCurveTo(path[k], path[k + 1], path[k + 2], path[k + 3], path[k + 4], path[k + 5])
        context.stroke()
    }

    // Draws every connection and the dragged one on a 2D context, in scene
    // units after the initial transform; the layer passes its own context.
    function paintConnections(context) {
        context.reset()
        context.scale(zoom, zoom)
        context.translate(-connectionLayer.x, -connectionLayer.y)
        context.lineWidth = 2
        context.lineCap = "round"
        if (!blockModel || !blockCatalog)
            return
        if (routesDirty)
            layOutConnections()
        // The visible part of the scene, widened by the line width and the
        // arrowhead: a path lies inside the box of its points, so one whose
        // box misses this rectangle cannot show and is skipped.
        const visibleLeft = connectionLayer.x - 12
        const visibleTop = connectionLayer.y - 12
        const visibleRight = connectionLayer.x + connectionLayer.width / zoom + 12
        const visibleBottom = connectionLayer.y + connectionLayer.height / zoom + 12
        // Zoomed out, a line keeps its width on the screen: thinner, a
        // dimmed line would blend into the canvas below its contrast.
        const lineScale = zoom > 0 && zoom < 1 ? 1 / zoom : 1
        const focusActive = connectionFocusActive
        const passes = focusActive ? 2 : 1
        const entries = connectionRoutes
        for (let pass = 0; pass < passes; ++pass) {
            for (let k = 0; k < entries.length; ++k) {
                const entry = entries[k]
                const route = entry.route
                const path = route ? route.path : null
                if (!path || path.length < 8)
                    continue
                const highlighted = focusActive && (isSelected(entry.target.uid) || isSelected(entry.sourceUid))
                if (passes === 2 && highlighted !== (pass === 1))
                    continue
                if (route.right < visibleLeft || route.left > visibleRight || route.bottom < visibleTop
                        || route.top > visibleBottom)
                    continue
                context.globalAlpha = focusActive && !highlighted ? entry.source.dimmedLineAlpha : 1
                context.lineWidth = (highlighted ? 4 : 2) * lineScale
                context.strokeStyle = highlighted ? connectionHighlightColor : entry.source.lineColor
                strokePath(context, path)
                if (highlighted) {
                    const ex = path[path.length - 2], ey = path[path.length - 1]
                    context.fillStyle = connectionHighlightColor
                    context.beginPath()
                    context.moveTo(ex, ey)
                    context.lineTo(ex - 10, ey - 5)
                    context.lineTo(ex - 10, ey + 5)
                    context.closePath()
                    context.fill()
                }
            }
        }
        context.globalAlpha = 1
        context.lineWidth = 2 * lineScale
        if (!draggingConnection || pendingSourceIndex < 0)
            return
        let from = undefined
        const wanted = sourceParts(pendingSourceUid).uid
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i)
            if (card && card.uid === wanted)
                from = card
        }
        if (from === undefined)
            return
        context.strokeStyle = connectionColor(from.blockType)
        context.setLineDash([7, 5])
        strokeCurve(context, { x: from.x + from.width, y: from.y + outputPortY(pendingSourcePortIndex) },
                    { x: connectionCursorX, y: connectionCursorY })
        context.setLineDash([])
    }

    // ---- view

    function setZoom(value, anchorX, anchorY) {
        if (movingCards.length > 0 || bandPressed)
            return
        const next = clamp(Number(value), 0.1, 3)
        if (!isFinite(next) || next === zoom)
            return
        const ax = anchorX === undefined || anchorX === null || !isFinite(Number(anchorX)) ? viewport.width / 2
                                                                                           : Number(anchorX)
        const ay = anchorY === undefined || anchorY === null || !isFinite(Number(anchorY)) ? viewport.height / 2
                                                                                           : Number(anchorY)
        const sx = (viewport.contentX + ax) / zoom
        const sy = (viewport.contentY + ay) / zoom
        viewport.cancelFlick()
        ensureBlocksVisible()
        ensureWorkspaceContains(sx + (viewport.width - ax) / next, sy + (viewport.height - ay) / next)
        zoom = next
        viewport.contentX = Math.max(0, sx * zoom - ax)
        viewport.contentY = Math.max(0, sy * zoom - ay)
        requestConnectionPaint()
    }

    // Zoom from the wheel: the vertical angle delta, else the pixel delta;
    // answers whether the event was used.
    function wheelZoom(angleDeltaY, pixelDeltaY, x, y) {
        let delta = Number(angleDeltaY)
        if (delta === 0 || !isFinite(delta))
            delta = Number(pixelDeltaY)
        if (delta === 0 || !isFinite(delta))
            return false
        let steps = clamp(delta / 120, -4, 4)
        if (Math.abs(steps) < 0.01)
            steps = delta > 0 ? 1 : -1
        setZoom(zoom * Math.pow(1.12, steps), x, y)
        return true
    }

    function cardBounds() {
        let box = null
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i)
            if (!card)
                continue
            if (box === null) {
                box = { left: card.x, top: card.y, right: card.x + card.width, bottom: card.y + card.height }
            } else {
                box.left = Math.min(box.left, card.x)
                box.top = Math.min(box.top, card.y)
                box.right = Math.max(box.right, card.x + card.width)
                box.bottom = Math.max(box.bottom, card.y + card.height)
            }
        }
        return box
    }

    function resetView() {
        viewport.cancelFlick()
        ensureBlocksVisible()
        const box = cardBounds()
        if (box === null || viewport.width <= 0 || viewport.height <= 0) {
            zoom = 1
            viewport.contentX = 0
            viewport.contentY = 0
        } else {
            const padding = 32
            const fitted = Math.min((viewport.width - 2 * padding) / Math.max(1, box.right - box.left),
                                    (viewport.height - 2 * padding) / Math.max(1, box.bottom - box.top))
            zoom = clamp(fitted, 0.1, 1)
            const left = Math.max(0, (box.left + box.right) / 2 - viewport.width / (2 * zoom))
            const top = Math.max(0, (box.top + box.bottom) / 2 - viewport.height / (2 * zoom))
            ensureWorkspaceContains(left + viewport.width / zoom, top + viewport.height / zoom)
            viewport.contentX = left * zoom
            viewport.contentY = top * zoom
        }
        ensureNavigationSpace()
        requestConnectionPaint()
    }

    function viewState() {
        return { zoom: zoom, contentX: viewport.contentX, contentY: viewport.contentY, workspaceWidth: workspaceWidth,
                 workspaceHeight: workspaceHeight }
    }

    function storedNumber(state, key, fallback) {
        if (state === null || typeof state !== "object")
            return fallback
        const value = state[key]
        return typeof value === "number" && isFinite(value) ? value : fallback
    }

    function restoreView(state) {
        setZoom(storedNumber(state, "zoom", 1))
        Qt.callLater(function () { // qmllint disable type
            canvas.workspaceWidth = Math.max(1600, canvas.storedNumber(state, "workspaceWidth", 0))
            canvas.workspaceHeight = Math.max(1000, canvas.storedNumber(state, "workspaceHeight", 0))
            canvas.ensureBlocksVisible()
            canvas.viewport.contentX = canvas.clamp(canvas.storedNumber(state, "contentX", 0), 0,
                                                    Math.max(0, canvas.viewport.contentWidth - canvas.viewport.width))
            canvas.viewport.contentY = canvas.clamp(canvas.storedNumber(state, "contentY", 0), 0,
                                                    Math.max(0, canvas.viewport.contentHeight
                                                             - canvas.viewport.height))
            canvas.requestConnectionPaint()
        })
    }

    function fittedContentHeight() {
        const box = cardBounds()
        const bottom = box === null ? 0 : box.bottom
        return toolbarHeight + Math.max(200, bottom * zoom - viewport.contentY + 32)
    }

    function pastePosition() {
        return { x: Math.max(12, (viewport.contentX + viewport.width / 3) / zoom),
                 y: Math.max(12, (viewport.contentY + viewport.height / 3) / zoom) }
    }

    function blockDropPosition(sceneX, sceneY) {
        const point = viewport.mapFromItem(null, sceneX, sceneY)
        if (!(point.x >= 0 && point.y >= 0 && point.x <= viewport.width && point.y <= viewport.height))
            return { accepted: false, x: 0, y: 0 }
        const x = (viewport.contentX + point.x) / zoom
        const y = (viewport.contentY + point.y) / zoom
        return { accepted: true, x: Math.max(12, x - cardWidth / 2), y: Math.max(12, y - 30) }
    }

    function blockDropGlobalPosition(globalX, globalY) {
        if (!visible)
            return { accepted: false, x: 0, y: 0 }
        for (let item = canvas; item; item = item.parent) {
            if (!item.clip)
                continue
            const local = item.mapFromGlobal(globalX, globalY)
            if (!(local.x >= 0 && local.y >= 0 && local.x <= item.width && local.y <= item.height))
                return { accepted: false, x: 0, y: 0 }
        }
        const inWindow = canvas.mapToItem(null, canvas.mapFromGlobal(globalX, globalY))
        return blockDropPosition(inWindow.x, inWindow.y)
    }

    // ---- keyboard

    function handleKey(event) {
        if (event.key === Qt.Key_Escape) {
            bandCancelled = true
            bandPressed = false
            finishGroupMove(false)
            clearSelection()
            cancelConnection()
            event.accepted = true
            return
        }
        if (movingCards.length > 0 || draggingConnection || bandPressed)
            return
        if (event.key === Qt.Key_Delete && event.modifiers === Qt.NoModifier) {
            deleteSelectionRequested()
        } else if (event.matches(StandardKey.SelectAll)) {
            selectAllBlocks()
        } else if (event.matches(StandardKey.Cut)) {
            cutRequested()
        } else if (event.matches(StandardKey.Copy)) {
            copyRequested()
        } else if (event.matches(StandardKey.Paste)) {
            pasteRequested()
        } else if (event.matches(StandardKey.Undo)) {
            undoRequested()
        } else if (event.matches(StandardKey.Redo)
                   || (event.key === Qt.Key_Z
                       && (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier | Qt.AltModifier
                                              | Qt.MetaModifier)) === (Qt.ControlModifier | Qt.ShiftModifier))) {
            redoRequested()
        } else {
            return
        }
        event.accepted = true
    }

    color: applicationStyle.panelAlternativeColor
    clip: true
    activeFocusOnTab: true
    implicitWidth: 900
    implicitHeight: 600

    Keys.onPressed: function (event) {
        canvas.handleKey(event)
    }

    Component.onCompleted: ensureBlocksVisible()
    onWidthChanged: ensureNavigationSpace()
    onHeightChanged: ensureNavigationSpace()
    onConnectionFocusChanged: requestConnectionPaint()
    onConnectionFocusActiveChanged: requestConnectionPaint()
    onDarkThemeChanged: requestConnectionPaint()
    onZoomChanged: requestConnectionPaint()

    Column {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: toolbar
            objectName: "diagnosticCanvasToolbar"
            width: parent.width
            height: canvas.toolbarHeight
            color: canvas.applicationStyle.panelColor
            border.width: 0

            RowLayout {
                anchors.fill: parent
                spacing: 6

                Text {
                    id: statusLabel
                    objectName: "diagnosticCanvasStatus"
                    Layout.fillWidth: true
                    text: canvas.draggingConnection
                          ? "Создание соединения"
                          : (canvas.selectedUids.length > 0 ? "Выделено: " + canvas.selectedUids.length : "Схема")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    color: canvas.pendingSourceIndex >= 0 ? canvas.applicationStyle.accentColor
                                                          : canvas.applicationStyle.secondaryTextColor
                    font.family: Theme.fontFamily
                    font.pixelSize: canvas.applicationStyle.fontSizeBody
                }

                AppHelpButton {
                    objectName: "diagnosticCanvasHelp"
                    helpTitle: "Управление схемой диагностики"
                    helpText: "ЛКМ по блоку – выбрать его и открыть параметры. Перетаскивание блока – изменить "
                              + "расположение. ЛКМ по свободному месту с перетаскиванием – выделить рамкой.\n\n"
                              + "Shift – добавить блок к выделению. Ctrl+A – выделить все блоки. Delete – удалить "
                              + "выделенные. Esc – снять выделение или отменить соединение.\n\n"
                              + "Для соединения ведите линию от выходной точки блока к совместимой входной точке "
                              + "другого блока.\n\n"
                              + "Колесо мыши и кнопки −/+ изменяют масштаб. «По центру» возвращает схему в центр."
                }

                AppButton {
                    objectName: "diagnosticCanvasCancelConnection"
                    text: "Отмена"
                    visible: canvas.pendingSourceIndex >= 0
                    onClicked: canvas.cancelConnection()
                }

                AppToolButton {
                    objectName: "diagnosticCanvasZoomOut"
                    text: "-"
                    Accessible.name: "Уменьшить масштаб"
                    onClicked: canvas.setZoom(canvas.zoom - 0.1)
                }

                Text {
                    objectName: "diagnosticCanvasZoomLabel"
                    Layout.preferredWidth: 48
                    text: Math.round(canvas.zoom * 100) + "%"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: canvas.applicationStyle.secondaryTextColor
                    font.family: Theme.fontFamily
                    font.pixelSize: canvas.applicationStyle.fontSizeBody
                }

                AppToolButton {
                    objectName: "diagnosticCanvasZoomIn"
                    text: "+"
                    Accessible.name: "Увеличить масштаб"
                    onClicked: canvas.setZoom(canvas.zoom + 0.1)
                }

                AppButton {
                    objectName: "diagnosticCanvasResetView"
                    text: "По центру"
                    onClicked: canvas.resetView()
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(0, canvas.height - canvas.toolbarHeight)

            Flickable {
                id: viewport
                objectName: "diagnosticCanvasViewport"
                anchors.fill: parent
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: canvas.sceneWidth * canvas.zoom
                contentHeight: canvas.sceneHeight * canvas.zoom
                // The viewport neither drags nor flicks: its bars scroll it to
                // every card and connection (besides the middle-button pan).
                ScrollBar.horizontal: AppScrollBar {
                    objectName: "diagnosticCanvasHorizontalBar"
                }
                ScrollBar.vertical: AppScrollBar {
                    objectName: "diagnosticCanvasVerticalBar"
                }

                // A scroll can come from the viewport's own bounds fix-up while the
                // content size is being bound, so the growth waits for the end of
                // the turn instead of re-entering that binding.
                onContentXChanged: {
                    Qt.callLater(canvas.ensureNavigationSpace) // qmllint disable type
                    canvas.requestConnectionPaint()
                }
                onContentYChanged: {
                    Qt.callLater(canvas.ensureNavigationSpace) // qmllint disable type
                    canvas.requestConnectionPaint()
                }
                onWidthChanged: canvas.ensureNavigationSpace()
                onHeightChanged: canvas.ensureNavigationSpace()

                Item {
                    width: canvas.sceneWidth * canvas.zoom
                    height: canvas.sceneHeight * canvas.zoom

                    Item {
                        id: scene
                        objectName: "diagnosticCanvasScene"
                        width: canvas.sceneWidth
                        height: canvas.sceneHeight
                        scale: canvas.zoom
                        transformOrigin: Item.TopLeft

                        MouseArea {
                            id: bandArea
                            objectName: "diagnosticCanvasBandArea"
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton
                            preventStealing: true

                            onPressed: function (mouse) {
                                canvas.forceActiveFocus()
                                canvas.bandCancelled = false
                                canvas.bandStartX = mouse.x
                                canvas.bandStartY = mouse.y
                                canvas.bandEndX = mouse.x
                                canvas.bandEndY = mouse.y
                                canvas.bandInitialSelection = (mouse.modifiers & Qt.ShiftModifier)
                                        ? canvas.selectedUids.slice() : []
                                canvas.bandPressed = true
                            }
                            onPositionChanged: function (mouse) {
                                if (!canvas.bandPressed)
                                    return
                                canvas.bandEndX = mouse.x
                                canvas.bandEndY = mouse.y
                            }
                            onReleased: function (mouse) {
                                if (!canvas.bandPressed)
                                    return
                                canvas.bandEndX = mouse.x
                                canvas.bandEndY = mouse.y
                                canvas.bandPressed = false
                                if (!canvas.bandCancelled)
                                    canvas.finishBand()
                            }
                            onCanceled: canvas.bandPressed = false
                        }

                        Canvas {
                            id: connectionLayer
                            objectName: "diagnosticConnectionLayer"
                            x: viewport.contentX / canvas.zoom
                            y: viewport.contentY / canvas.zoom
                            z: 1
                            width: viewport.width
                            height: viewport.height
                            scale: 1 / canvas.zoom
                            transformOrigin: Item.TopLeft

                            onPaint: canvas.paintConnections(getContext("2d"))
                            onXChanged: requestPaint()
                            onYChanged: requestPaint()
                            onWidthChanged: requestPaint()
                            onHeightChanged: requestPaint()
                            onScaleChanged: requestPaint()
                        }

                        Repeater {
                            id: cardRepeater
                            model: canvas.blockModel

                            onItemAdded: Qt.callLater(canvas.invalidateRoutes) // qmllint disable type
                            onItemRemoved: Qt.callLater(canvas.invalidateRoutes) // qmllint disable type

                            // The delegate reads the canvas by id; the linter of Qt 6.4
                            // counts that as unqualified.
                            // qmllint disable unqualified
                            delegate: Rectangle {
                                id: card

                                required property int index
                                required property var model

                                readonly property string uid: canvas.text(card.model.uid)
                                readonly property string blockType: canvas.text(card.model.type)
                                readonly property var inputsMap: card.model.inputs
                                readonly property var inputPortList: card.model.inputPorts
                                readonly property var outputPortList: card.model.outputPorts
                                readonly property int inputCount: canvas.listCount(card.inputPortList)
                                readonly property int outputCount: canvas.listCount(card.outputPortList)
                                // Plain copies for the painting: the keys of the ports and the
                                // source reference of each input row.
                                readonly property var inputKeys: canvas.portKeys(card.inputPortList, card.inputCount)
                                readonly property var outputKeys: canvas.portKeys(card.outputPortList,
                                                                                  card.outputCount)
                                readonly property var inputSources: canvas.sourcesOf(card.inputsMap, card.inputKeys)
                                readonly property color lineColor: canvas.connectionColor(card.blockType)
                                readonly property real dimmedLineAlpha: canvas.dimmedAlpha(card.lineColor)
                                readonly property real baseHeight: canvas.cardBaseHeight(card.inputCount,
                                                                                         card.outputCount)
                                readonly property bool hasComment: canvas.hasCommentText(card.model.comment)
                                readonly property real modelX: canvas.finiteOr(card.model.nodeX, 0)
                                readonly property real modelY: canvas.finiteOr(card.model.nodeY, 0)
                                readonly property bool selected: canvas.isSelected(card.uid)
                                readonly property bool neighbour: canvas.isFocusNeighbour(card.uid)
                                readonly property bool opensScheme: card.blockType.startsWith("composite:")
                                                                    || card.blockType === "ifElse"
                                                                    || card.blockType === "forLoop"
                                                                    || card.blockType === "whileLoop"
                                property bool moveArmed: false
                                property real pressSceneX: 0
                                property real pressSceneY: 0

                                function outputIndexForKey(key) {
                                    const at = card.outputKeys.indexOf(canvas.text(key))
                                    return at < 0 ? 0 : at
                                }

                                // Ties the position to the block list again after a move.
                                function bindPosition() {
                                    card.x = Qt.binding(function () {
                                        return card.modelX
                                    })
                                    card.y = Qt.binding(function () {
                                        return card.modelY
                                    })
                                }

                                objectName: "diagnosticNodeCard"
                                x: card.modelX
                                y: card.modelY
                                z: card.selected ? 4 : (card.neighbour ? 3 : 2)
                                width: canvas.cardWidth
                                height: card.baseHeight + (card.hasComment ? 30 : 0)
                                radius: 9
                                color: canvas.bodyColor(card.selected ? canvas.selectedNodeSurfaceColor
                                                                      : canvas.nodeSurfaceColor)
                                border.width: card.selected ? 3 : 2
                                border.color: card.selected || card.neighbour ? canvas.connectionHighlightColor
                                                                              : canvas.nodeOutlineColor
                                opacity: canvas.connectionFocusActive && !card.selected && !card.neighbour ? 0.65 : 1

                                onXChanged: canvas.invalidateRoutes()
                                onYChanged: canvas.invalidateRoutes()
                                onHeightChanged: canvas.invalidateRoutes()
                                onInputSourcesChanged: canvas.invalidateRoutes()
                                onOutputKeysChanged: canvas.invalidateRoutes()

                                MouseArea {
                                    objectName: "cardPressArea"
                                    anchors.fill: parent
                                    acceptedButtons: Qt.LeftButton
                                    preventStealing: true

                                    onPressed: function (mouse) {
                                        canvas.forceActiveFocus()
                                        canvas.selectCard(card.index, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                                        card.moveArmed = canvas.isSelected(card.uid)
                                        if (!card.moveArmed)
                                            return
                                        const point = mapToItem(scene, mouse.x, mouse.y)
                                        card.pressSceneX = point.x
                                        card.pressSceneY = point.y
                                        canvas.beginGroupMove()
                                    }
                                    onPositionChanged: function (mouse) {
                                        if (!card.moveArmed || canvas.movingCards.length === 0)
                                            return
                                        const point = mapToItem(scene, mouse.x, mouse.y)
                                        const dx = point.x - card.pressSceneX
                                        const dy = point.y - card.pressSceneY
                                        if (canvas.groupMoved || Math.abs(dx) * canvas.zoom > canvas.dragThreshold
                                                || Math.abs(dy) * canvas.zoom > canvas.dragThreshold)
                                            canvas.moveGroup(dx, dy)
                                    }
                                    onReleased: {
                                        if (!card.moveArmed)
                                            return
                                        card.moveArmed = false
                                        if (canvas.movingCards.length > 0)
                                            canvas.finishGroupMove(true)
                                    }
                                    onCanceled: {
                                        if (!card.moveArmed)
                                            return
                                        card.moveArmed = false
                                        if (canvas.movingCards.length > 0)
                                            canvas.finishGroupMove(false)
                                    }
                                    onDoubleClicked: {
                                        if (card.opensScheme)
                                            canvas.blockOpenRequested(card.index)
                                    }
                                }

                                Row {
                                    x: 12
                                    y: 8
                                    width: card.width - 20
                                    height: 38
                                    spacing: 8

                                    Rectangle {
                                        objectName: "cardBadge"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 30
                                        height: 30
                                        radius: 15
                                        color: canvas.categoryColor(card.blockType)

                                        Text {
                                            anchors.centerIn: parent
                                            text: String(card.index + 1)
                                            textFormat: Text.PlainText
                                            renderType: Text.QtRendering
                                            color: canvas.cardGlyphColor
                                            font.bold: true
                                            font.family: Theme.fontFamily
                                            font.pixelSize: canvas.applicationStyle.fontSizeBody
                                        }
                                    }

                                    Text {
                                        objectName: "cardTitle"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.max(0, parent.width - 30 - 34 - 2 * parent.spacing)
                                        text: canvas.text(card.model.title)
                                        textFormat: Text.PlainText
                                        renderType: Text.QtRendering
                                        elide: Text.ElideRight
                                        color: canvas.applicationStyle.textColor
                                        font.bold: true
                                        font.family: Theme.fontFamily
                                        font.pixelSize: canvas.applicationStyle.fontSizeSubtitle
                                    }

                                    Button {
                                        id: deleteButton
                                        objectName: "cardDeleteButton"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 34
                                        height: 34
                                        padding: 0
                                        topInset: 0
                                        bottomInset: 0
                                        leftInset: 0
                                        rightInset: 0
                                        hoverEnabled: true
                                        Accessible.name: "Удалить блок"
                                        onClicked: canvas.blockRemoved(card.index)

                                        background: Rectangle {
                                            radius: 7
                                            color: deleteButton.pressed
                                                   ? canvas.applicationStyle.dangerActionPressedColor
                                                   : (deleteButton.hovered ? canvas.applicationStyle.dangerActionHoverColor
                                                                           : canvas.applicationStyle.dangerActionColor)
                                        }
                                        contentItem: Item {
                                            Repeater {
                                                model: [45, -45]

                                                Rectangle {
                                                    required property var modelData
                                                    anchors.centerIn: parent
                                                    width: 16
                                                    height: 2
                                                    radius: 1
                                                    antialiasing: true
                                                    rotation: modelData
                                                    color: canvas.cardGlyphColor
                                                }
                                            }
                                        }
                                    }
                                }

                                // Input rows: labels in a column, port circles on the left edge.
                                Column {
                                    x: 18
                                    y: 54
                                    width: card.width - 36
                                    spacing: 6

                                    Repeater {
                                        model: card.inputCount

                                        Item {
                                            required property int index
                                            readonly property var port: canvas.listItem(card.inputPortList, index)
                                            width: parent.width
                                            height: 22

                                            Text {
                                                objectName: "inputLabel"
                                                width: card.outputCount > 0 ? parent.width * 0.52 : parent.width
                                                height: parent.height
                                                verticalAlignment: Text.AlignVCenter
                                                text: canvas.text(parent.port ? parent.port.title : "") + " · "
                                                      + canvas.typeTitle(parent.port ? parent.port.type : "")
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                color: canvas.portLabelColor
                                                font.family: Theme.fontFamily
                                                font.pixelSize: canvas.applicationStyle.fontSizeCaption
                                            }
                                        }
                                    }
                                }

                                Repeater {
                                    model: card.inputCount

                                    Rectangle {
                                        id: inputPort
                                        required property int index
                                        readonly property var port: canvas.listItem(card.inputPortList, index)
                                        readonly property string key: canvas.text(port ? port.key : "")
                                        readonly property string portType: canvas.text(port ? port.type : "")
                                        readonly property bool connected: {
                                            const map = card.inputsMap
                                            return map !== undefined && map !== null
                                                    && Object.prototype.hasOwnProperty.call(map, inputPort.key)
                                                    && canvas.text(map[inputPort.key]) !== ""
                                        }
                                        objectName: "inputPort_" + key
                                        x: -6
                                        y: canvas.inputPortY(index) - 6
                                        z: 8
                                        width: 12
                                        height: 12
                                        radius: 6
                                        border.width: 2
                                        color: connected ? canvas.connectionColor(card.blockType) : canvas.nodeSurfaceColor
                                        border.color: canvas.portHasHighlightedConnection(card.uid, key, true)
                                                      || (canvas.pendingSourceIndex >= 0 && portType === canvas.pendingSourceType)
                                                      ? canvas.connectionHighlightColor : canvas.portOutlineColor

                                        MouseArea {
                                            objectName: "inputPortArea"
                                            anchors.centerIn: parent
                                            width: 26
                                            height: 26
                                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                                            cursorShape: Qt.CrossCursor
                                            onClicked: function (mouse) {
                                                if (mouse.button === Qt.RightButton)
                                                    canvas.inputConnected(card.index, inputPort.key, "")
                                                else
                                                    canvas.finishConnection(card.index, inputPort.key, inputPort.portType)
                                            }
                                        }
                                    }
                                }

                                Repeater {
                                    model: card.outputCount

                                    Item {
                                        id: outputRow
                                        required property int index
                                        readonly property var port: canvas.listItem(card.outputPortList, index)
                                        readonly property string key: canvas.text(port ? port.key : "")
                                        x: card.width / 2
                                        y: 54 + 28 * index
                                        width: card.width / 2 - 18
                                        height: 22

                                        Text {
                                            objectName: "outputLabel"
                                            anchors.fill: parent
                                            horizontalAlignment: Text.AlignRight
                                            verticalAlignment: Text.AlignVCenter
                                            text: canvas.text(outputRow.port ? outputRow.port.title : "") + " · "
                                                  + canvas.typeTitle(outputRow.port ? outputRow.port.type : "")
                                            textFormat: Text.PlainText
                                            elide: Text.ElideLeft
                                            color: canvas.portLabelColor
                                            font.family: Theme.fontFamily
                                            font.pixelSize: canvas.applicationStyle.fontSizeCaption
                                        }

                                        Rectangle {
                                            objectName: "outputPort_" + outputRow.key
                                            x: card.width - outputRow.x - 7
                                            y: canvas.outputPortY(outputRow.index) - outputRow.y - 7
                                            z: 8
                                            width: 14
                                            height: 14
                                            radius: 7
                                            border.width: 2
                                            color: canvas.portHasHighlightedConnection(card.uid, outputRow.key, false)
                                                   || (canvas.pendingSourceIndex === card.index
                                                       && canvas.pendingSourcePortIndex === outputRow.index)
                                                   ? canvas.connectionHighlightColor : canvas.connectionColor(card.blockType)
                                            border.color: canvas.darkTheme ? canvas.portOutlineColor
                                                                           : canvas.applicationStyle.panelColor

                                            MouseArea {
                                                id: outputArea
                                                objectName: "outputPortArea"
                                                anchors.centerIn: parent
                                                width: 30
                                                height: 30
                                                acceptedButtons: Qt.LeftButton
                                                cursorShape: Qt.CrossCursor
                                                preventStealing: true

                                                onPressed: function (mouse) {
                                                    canvas.startConnection(card.index,
                                                                           canvas.sourceReference(card.uid, outputRow.key),
                                                                           outputRow.port ? outputRow.port.type : "",
                                                                           outputRow.index)
                                                    canvas.draggingConnection = true
                                                    canvas.updateDraggedConnection(outputArea, mouse.x, mouse.y)
                                                    mouse.accepted = true
                                                }
                                                onPositionChanged: function (mouse) {
                                                    if (canvas.draggingConnection)
                                                        canvas.updateDraggedConnection(outputArea, mouse.x, mouse.y)
                                                }
                                                onReleased: function (mouse) {
                                                    if (!canvas.draggingConnection)
                                                        return
                                                    canvas.updateDraggedConnection(outputArea, mouse.x, mouse.y)
                                                    canvas.finishDraggedConnection()
                                                }
                                                onCanceled: canvas.cancelConnection()
                                            }
                                        }
                                    }
                                }

                                Text {
                                    objectName: "cardComment"
                                    visible: card.hasComment
                                    x: 18
                                    y: card.baseHeight - 2
                                    width: card.width - 36
                                    height: 24
                                    verticalAlignment: Text.AlignVCenter
                                    text: canvas.text(card.model.comment)
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: canvas.applicationStyle.secondaryTextColor
                                    font.italic: true
                                    font.family: Theme.fontFamily
                                    font.pixelSize: canvas.applicationStyle.fontSizeCaption
                                }
                            }
                            // qmllint enable unqualified
                        }

                        Rectangle {
                            objectName: "diagnosticCanvasBand"
                            z: 10
                            visible: canvas.bandPressed && !canvas.bandCancelled
                            x: Math.min(canvas.bandStartX, canvas.bandEndX)
                            y: Math.min(canvas.bandStartY, canvas.bandEndY)
                            width: Math.abs(canvas.bandEndX - canvas.bandStartX)
                            height: Math.abs(canvas.bandEndY - canvas.bandStartY)
                            color: "transparent"
                            border.color: canvas.applicationStyle.focusColor
                            border.width: 1 / canvas.zoom
                        }
                    }
                }
            }

            // Middle-button pan and wheel zoom over the whole viewport; left and
            // right presses reach the items below.
            MouseArea {
                id: panArea
                objectName: "diagnosticCanvasPanArea"
                anchors.fill: parent
                acceptedButtons: Qt.MiddleButton
                property real pressX: 0
                property real pressY: 0
                property real startContentX: 0
                property real startContentY: 0

                onPressed: function (mouse) {
                    canvas.forceActiveFocus()
                    pressX = mouse.x
                    pressY = mouse.y
                    startContentX = viewport.contentX
                    startContentY = viewport.contentY
                }
                onPositionChanged: function (mouse) {
                    if (!pressed)
                        return
                    viewport.contentX = Math.max(0, startContentX + pressX - mouse.x)
                    viewport.contentY = Math.max(0, startContentY + pressY - mouse.y)
                    canvas.ensureNavigationSpace()
                }
                onWheel: function (wheel) {
                    wheel.accepted = canvas.wheelZoom(wheel.angleDelta.y, wheel.pixelDelta.y, wheel.x, wheel.y)
                }
            }

            // The closed hand while panning; shown only then, so the ports keep
            // their own cursor otherwise.
            MouseArea {
                anchors.fill: parent
                visible: panArea.pressed
                acceptedButtons: Qt.NoButton
                cursorShape: Qt.ClosedHandCursor
            }
        }
    }

    function finishBand() {
        const next = bandInitialSelection.slice()
        if (Math.abs(bandEndX - bandStartX) * zoom > dragThreshold
                || Math.abs(bandEndY - bandStartY) * zoom > dragThreshold) {
            const left = Math.min(bandStartX, bandEndX), right = Math.max(bandStartX, bandEndX)
            const top = Math.min(bandStartY, bandEndY), bottom = Math.max(bandStartY, bandEndY)
            for (let i = 0; i < cardRepeater.count; ++i) {
                const card = cardRepeater.itemAt(i)
                if (!card || next.indexOf(card.uid) >= 0)
                    continue
                if (card.x + card.width >= left && card.x <= right && card.y + card.height >= top && card.y <= bottom)
                    next.push(card.uid)
            }
        }
        selectedUids = next
        emitSelectionIndex()
    }
}
