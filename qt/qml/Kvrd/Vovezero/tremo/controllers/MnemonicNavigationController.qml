import QtQuick

// The current level of the mnemonic panel: a row of the route tree, the path
// to it, the rows reachable from it, whether it has a scheme, and a history
// of visited levels (128, oldest first). Keys are the route rows' own keys,
// compared as text and looked up as own members of the route model's
// prototype-free maps, so a key such as "constructor" finds no row. Points
// never become the level: visiting one moves to its parent.
QtObject {
    id: controller

    // ---- set by the host
    property var routeModel: null
    property var kvrdAdapter: null
    property var selectedNode: null
    property string projectKey: ""

    // ---- state
    property string currentKey: ""
    // Written by the host while it applies a selection that came from the
    // mnemonic views; only clear() resets it here.
    property string preservedSelectionKey: ""
    property var history: []
    property int historyIndex: -1
    property int stateRevision: 0
    readonly property int historyLimit: 128

    // ---- derived
    readonly property var currentRow: rowByKey(currentKey)
    readonly property var currentNode: currentRow ? nodeOf(currentRow) : null
    readonly property string selectedKey: keyForNode(selectedNode)
    readonly property var parentRow: currentRow ? rowByKey(currentRow.parentKey) : null
    readonly property var childRows: childrenOf(currentRow)
    readonly property var breadcrumbRows: breadcrumbs()
    readonly property var menuRows: navigationMenuRows()
    readonly property string currentModelName: currentNode && kvrdAdapter
                                               ? textOf(kvrdAdapter.nodeProperty(currentNode, "model3DName")).trim()
                                               : ""
    readonly property bool hasScheme: !!currentNode && !!kvrdAdapter
                                      && kvrdAdapter.nodeProperty(currentNode, "scheme3DActive") === true
                                      && currentModelName !== ""
    readonly property bool canGoBack: historyTarget(-1) >= 0
    readonly property bool canGoForward: historyTarget(1) >= 0
    readonly property string schemeMessage: currentNode && kvrdAdapter && currentModelName !== ""
                                            ? "Мнемосхема для этого узла отключена"
                                            : "Для этого узла мнемосхема не задана"

    signal navigationRequested(var node)
    signal selectionRequested(var node)
    signal pointRequested(var node)

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function ownValue(map, key) {
        return map && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined // qmllint disable type
    }

    function nodeOf(row) {
        return row && row.sourceNode !== undefined ? row.sourceNode : null
    }

    function nameOf(row) {
        const name = textOf(row.name)
        return name !== "" ? name : "Узел"
    }

    function rowByKey(key) {
        if (!routeModel || !routeModel.rowsByKey)
            return null
        const row = ownValue(routeModel.rowsByKey, textOf(key))
        return row ? row : null
    }

    function keyForNode(node) {
        if (!node || !routeModel)
            return ""
        if (currentRow && nodeOf(currentRow) === node)
            return currentKey
        const rows = routeModel.allRows || []
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i] && nodeOf(rows[i]) === node)
                return textOf(rows[i].key)
        }
        return ""
    }

    function isPoint(row) {
        if (!row || !kvrdAdapter)
            return false
        return Boolean(kvrdAdapter.nodeIsPoint(nodeOf(row)))
    }

    function childrenOf(row) {
        if (!routeModel)
            return []
        if (row) {
            const children = ownValue(routeModel.childrenByKey, textOf(row.key))
            return children ? children : []
        }
        const rows = routeModel.allRows || []
        return rows.filter(candidate => candidate && rowByKey(candidate.parentKey) === null)
    }

    // From the outermost ancestor to the current row; a cycle of parent keys
    // ends the walk at the first repeated key.
    function breadcrumbs() {
        const crumbs = []
        const seen = Object.create(null)
        let row = currentRow
        while (row && ownValue(seen, textOf(row.key)) === undefined) {
            const key = textOf(row.key)
            seen[key] = true
            crumbs.unshift({ key: key, name: nameOf(row) })
            row = rowByKey(row.parentKey)
        }
        return crumbs
    }

    function menuEntry(row) {
        return { section: false, key: textOf(row.key), name: nameOf(row) + (isPoint(row) ? " · точка" : "") }
    }

    function navigationMenuRows() {
        const entries = [{ section: true, key: "", name: currentRow ? "Дочерние узлы" : "Корни маршрута" }]
        const children = childRows
        for (let i = 0; i < children.length; ++i)
            entries.push(menuEntry(children[i]))
        if (children.length === 0)
            entries.push({ section: true, key: "", name: "Дочерних узлов нет" })
        if (currentRow) {
            const siblings = childrenOf(parentRow).filter(row => textOf(row.key) !== currentKey)
            if (siblings.length > 0) {
                entries.push({ section: true, key: "", name: "На этом уровне" })
                for (let j = 0; j < siblings.length; ++j)
                    entries.push(menuEntry(siblings[j]))
            }
        }
        return entries
    }

    function visitNode(node) {
        return visitKey(keyForNode(node))
    }

    function visitKey(key) {
        let row = rowByKey(key)
        if (!row)
            return false
        if (isPoint(row)) {
            row = rowByKey(row.parentKey)
            if (!row)
                return false
        }
        const target = textOf(row.key)
        if (target === currentKey)
            return true
        const next = history.slice(0, historyIndex + 1)
        next.push(target)
        if (next.length > historyLimit)
            next.shift()
        // History first: a listener of currentKey sees the new history.
        history = next
        historyIndex = next.length - 1
        currentKey = target
        return true
    }

    function openKey(key) {
        const row = rowByKey(key)
        if (!row)
            return
        if (isPoint(row)) {
            pointRequested(nodeOf(row))
            return
        }
        if (visitKey(key))
            navigationRequested(nodeOf(row))
    }

    function selectKey(key) {
        const row = rowByKey(key)
        if (!row)
            return
        if (isPoint(row))
            pointRequested(nodeOf(row))
        else
            selectionRequested(nodeOf(row))
    }

    function goUp() {
        if (parentRow)
            openKey(parentRow.key)
    }

    function historyTarget(direction) {
        const step = direction < 0 ? -1 : 1
        for (let index = historyIndex + step; index >= 0 && index < history.length; index += step) {
            if (rowByKey(history[index]))
                return index
        }
        return -1
    }

    function moveHistory(direction) {
        const target = historyTarget(direction)
        if (target < 0)
            return
        historyIndex = target
        currentKey = textOf(history[target])
        navigationRequested(currentNode)
    }

    function clear() {
        currentKey = ""
        preservedSelectionKey = ""
        history = []
        historyIndex = -1
    }

    onProjectKeyChanged: clear()

    readonly property Connections routeConnections: Connections {
        target: controller.routeModel
        ignoreUnknownSignals: true

        function onAllRowsChanged() {
            if (controller.currentKey !== "" && !controller.rowByKey(controller.currentKey))
                controller.clear()
        }

        function onDataChanged() {
            controller.stateRevision += 1
        }

        function onModelReset() {
            controller.stateRevision += 1
        }
    }
}
