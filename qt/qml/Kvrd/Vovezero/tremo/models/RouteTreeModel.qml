import QtQuick
// RouteRowList, the list of the shown rows.
import Kvrd.Vovezero
// The style folder's Theme; the linter of Qt 6.4 calls this import unused, but
// this folder needs it at run time.
import "../style"

// The route tree of the workspace: every row of the hierarchy in tree order
// (`allRows`, each parent before its children) with lookup indexes, and as
// list elements the rows shown now (open branches, optionally only the paths
// to exceedances). The row objects of `allRows` hold the truth of expansion
// and states; the list elements are copies of the fourteen row fields.
//
// The list (a RouteRowList, which holds the elements themselves) follows by a
// minimal diff: unchanged rows keep their elements (and the view its delegates
// and scroll position), a collapse is one removal of a block, an expansion one
// insertion, a toggle touches only its branch, and only changed state roles
// are written. The elements are written only through these functions;
// `visibleElements` mirrors what was written so that the diff never reads
// elements back.
//
// The indexes are prototype-free maps read by own keys only, because node
// identifiers come from project files ("__proto__", "constructor").
RouteRowList {
    id: model

    property var allRows: []
    property var rowsByKey: Object.create(null)
    property var rowsByNodeId: Object.create(null)
    property var childrenByKey: Object.create(null)
    property bool hierarchyComplete: false
    property bool canEnumerateChildren: false
    property bool exceedancesOnly: false
    property string mode: "empty"
    // Timing lines "[route-model] <stage> <ms>" are written while this is true.
    property bool performanceTimingEnabled: typeof kvrdPerformanceTiming !== "undefined" // qmllint disable unqualified
                                            && kvrdPerformanceTiming === true // qmllint disable unqualified

    // The element copies as last written, in list order.
    property var visibleElements: []
    readonly property string neutralColor: String(Theme.neutralStatusColor)

    // The prototype of plain objects; its hasOwnProperty reads own keys only.
    readonly property var plainPrototype: Object.getPrototypeOf({})

    function has(map, key) {
        return plainPrototype.hasOwnProperty.call(map, key)
    }

    function keyText(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function textOrEmpty(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function sameNumber(left, right) {
        return left === right || (isNaN(left) && isNaN(right))
    }

    // The plain copy of a row that becomes a list element.
    function elementOf(row) {
        const node = row.sourceNode
        return {
            key: keyText(row.key),
            nodeId: keyText(row.nodeId),
            parentKey: keyText(row.parentKey),
            name: textOrEmpty(row.name),
            nodeType: textOrEmpty(row.nodeType),
            depth: Number(row.depth) || 0,
            expanded: Boolean(row.expanded),
            hasChildren: Boolean(row.hasChildren),
            state: textOrEmpty(row.state),
            stateColor: textOrEmpty(row.stateColor),
            statePriority: Number(row.statePriority === null ? NaN : row.statePriority),
            hasExceedance: Boolean(row.hasExceedance),
            exceedanceKnown: Boolean(row.exceedanceKnown),
            sourceNode: node === undefined ? null : node
        }
    }

    // Whether the element already holds the row's fields, compared without
    // building the row's copy: first as they stand (the builder's rows carry
    // the element's types), then through the element's conversions.
    function holdsRow(element, row) {
        if (element.key === row.key && element.sourceNode === row.sourceNode && element.nodeId === row.nodeId
                && element.parentKey === row.parentKey && element.name === row.name
                && element.nodeType === row.nodeType && element.depth === row.depth
                && element.expanded === row.expanded && element.hasChildren === row.hasChildren
                && element.state === row.state && element.stateColor === row.stateColor
                && element.hasExceedance === row.hasExceedance && element.exceedanceKnown === row.exceedanceKnown) {
            const a = element.statePriority
            const b = row.statePriority
            if (a === b || (a !== a && b !== b))
                return true
        }
        return holdsConvertedRow(element, row)
    }

    function holdsConvertedRow(element, row) {
        const node = row.sourceNode === undefined ? null : row.sourceNode
        return element.key === keyText(row.key) && element.sourceNode === node
               && element.nodeId === keyText(row.nodeId) && element.parentKey === keyText(row.parentKey)
               && element.name === textOrEmpty(row.name) && element.nodeType === textOrEmpty(row.nodeType)
               && element.depth === (Number(row.depth) || 0) && element.expanded === Boolean(row.expanded)
               && element.hasChildren === Boolean(row.hasChildren) && element.state === textOrEmpty(row.state)
               && element.stateColor === textOrEmpty(row.stateColor)
               && sameNumber(element.statePriority, Number(row.statePriority === null ? NaN : row.statePriority))
               && element.hasExceedance === Boolean(row.hasExceedance)
               && element.exceedanceKnown === Boolean(row.exceedanceKnown)
    }

    function logTiming(stage, started) {
        if (performanceTimingEnabled)
            console.info("[route-model]", stage, Date.now() - started)
    }

    // Mirror of the elements; rebuilt from the list should anything have
    // changed the list behind the model's back.
    function currentElements() {
        if (visibleElements.length !== count) {
            const elements = []
            for (let i = 0; i < count; ++i)
                elements.push(elementOf(get(i)))
            visibleElements = elements
        }
        return visibleElements
    }

    function replace(rows, complete, canEnumerate, sourceMode) {
        const started = Date.now()
        const remembered = Object.create(null)
        for (let i = 0; i < allRows.length; ++i)
            remembered[keyText(allRows[i].key)] = Boolean(allRows[i].expanded)

        const source = rows ? rows : []
        const taken = []
        const byKey = Object.create(null)
        const byNodeId = Object.create(null)
        const children = Object.create(null)
        for (let i = 0; i < source.length; ++i) {
            const row = source[i]
            if (row === null || row === undefined || typeof row !== "object")
                continue
            const key = keyText(row.key)
            if (has(remembered, key))
                row.expanded = remembered[key]
            taken.push(row)
            byKey[key] = row
            const nodeId = keyText(row.nodeId)
            if (!has(byNodeId, nodeId))
                byNodeId[nodeId] = []
            byNodeId[nodeId].push(row)
            const parentKey = keyText(row.parentKey)
            if (!has(children, parentKey))
                children[parentKey] = []
            children[parentKey].push(row)
        }
        rowsByKey = byKey
        forgetRemoved()
        logTiming("keys", started)
        rowsByNodeId = byNodeId
        childrenByKey = children
        logTiming("indexes", started)
        allRows = taken
        logTiming("allRows", started)
        hierarchyComplete = Boolean(complete)
        canEnumerateChildren = Boolean(canEnumerate)
        mode = sourceMode ? String(sourceMode) : "empty"
        rebuild()
        logTiming("rebuild", started)
    }

    function reset() {
        shownBy = null
        rowsByKey = Object.create(null)
        forgetRemoved()
        rowsByNodeId = Object.create(null)
        childrenByKey = Object.create(null)
        allRows = []
        hierarchyComplete = false
        canEnumerateChildren = false
        exceedancesOnly = false
        mode = "empty"
        clear()
        visibleElements = []
    }

    function rowByKey(key) {
        const text = keyText(key)
        if (text === "" || !has(rowsByKey, text))
            return null
        return rowsByKey[text]
    }

    // Every row with an exceedance and all of its ancestors, as key → true.
    function requiredSet() {
        const required = Object.create(null)
        for (let i = 0; i < allRows.length; ++i) {
            if (allRows[i].hasExceedance !== true)
                continue
            let row = allRows[i]
            while (row !== null && !has(required, keyText(row.key))) {
                required[keyText(row.key)] = true
                row = rowByKey(row.parentKey)
            }
        }
        return required
    }

    function shownRows(required) {
        let index = parentIndex()
        const rows = allRows
        const filtered = exceedancesOnly
        const own = plainPrototype.hasOwnProperty
        const text = value => value === undefined || value === null ? "" : String(value)
        const open = newList(rows.length)
        const shown = newList(rows.length)
        let count = 0
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            const key = typeof row.key === "string" ? row.key : text(row.key)
            const parentKey = typeof row.parentKey === "string" ? row.parentKey : text(row.parentKey)
            // A key changed in place since the index was made: made again.
            if (key !== index.keys[i] || parentKey !== index.parentKeys[i]) {
                parentIndexRows = null
                index = parentIndex()
            }
            // Inherited members are never true: the own check runs only for the few that are.
            const isRequired = required[key] === true && own.call(required, key)
            const parent = index.parents[i]
            const visible = (parentKey === "" || (parent >= 0 && open[parent] === true))
                            && (!filtered || isRequired)
            open[i] = visible && (row.expanded === true || (filtered && isRequired))
            if (visible)
                shown[count++] = row
        }
        shown.length = count
        return shown
    }

    // A list of `length` places made at once (ScriptLists): a list of
    // thousands of rows grown row by row is made again at every doubling,
    // and each time the engine walks its free memory.
    function newList(length) {
        return length >= 64 ? ScriptLists.newList(length) : new Array(length)
    }

    // For each row of `allRows`, the index of the latest earlier row whose key
    // is the row's parent key (-1: none), whose openness decides the row's;
    // with the keys it was made from. Kept while `allRows` is the same list.
    property var parentIndexRows: null
    property var parentIndexCache: null

    function parentIndex() {
        if (parentIndexRows === allRows && parentIndexCache !== null
                && parentIndexCache.parents.length === allRows.length)
            return parentIndexCache
        // Prototype-free rather than a Map, whose lookups are slow in this engine.
        const latest = Object.create(null)
        const parents = []
        const keys = []
        const parentKeys = []
        let unique = true
        for (let i = 0; i < allRows.length; ++i) {
            const row = allRows[i]
            const key = typeof row.key === "string" ? row.key : keyText(row.key)
            const parentKey = typeof row.parentKey === "string" ? row.parentKey : keyText(row.parentKey)
            parents.push(parentKey !== "" && has(latest, parentKey) ? latest[parentKey] : -1)
            keys.push(key)
            parentKeys.push(parentKey)
            if (has(latest, key))
                unique = false
            latest[key] = i
        }
        parentIndexCache = { parents: parents, keys: keys, parentKeys: parentKeys, positions: latest,
                             unique: unique }
        parentIndexRows = allRows
        return parentIndexCache
    }

    function rebuild(precomputedRequired) {
        let required = precomputedRequired
        const own = required === undefined || required === null
        if (own)
            required = exceedancesOnly ? requiredSet() : Object.create(null)
        replaceVisibleRows(shownRows(required))
        if (own)
            shownBy = { rows: allRows, exceedancesOnly: exceedancesOnly }
    }

    // What the list was last made from by rebuild() (the rows and the
    // filter), while nothing else has replaced the list; a branch is toggled
    // on its own only then.
    property var shownBy: null

    // One pass over the wanted rows against the elements as they stand: a row
    // whose key is the next element's keeps it, one whose key is further
    // ahead removes the elements before it in one block, and a run of other
    // rows is inserted in one call, so that the list's changes follow in list
    // order.
    function replaceVisibleRows(rows) {
        shownBy = null
        const wanted = rows ? rows : []
        const old = currentElements()
        if (old.length === 0) {
            const fresh = newList(wanted.length)
            const copyOfRow = elementOf
            for (let i = 0; i < wanted.length; ++i)
                fresh[i] = copyOfRow(wanted[i])
            if (fresh.length > 0)
                append(fresh)
            visibleElements = fresh
            return
        }
        // Keys of the elements as they stood, noted on the first row that is
        // not the next element's: by the list itself (a script map of
        // thousands of new keys costs a member layout per key) unless few.
        let noted = null
        const own = plainPrototype.hasOwnProperty
        const noteOf = keyNoted
        const isNoted = key => noted === true ? noteOf(key) : own.call(noted, key)
        // The model's functions taken once: each call by name looks the
        // name up in the component's scope.
        const holds = holdsRow
        const copyOf = elementOf
        const textOf = keyText
        const elements = newList(wanted.length)
        let kept = null
        let batchStart = -1
        let next = 0
        for (let i = 0; i < wanted.length; ++i) {
            const row = wanted[i]
            const key = typeof row.key === "string" ? row.key : textOf(row.key)
            if (next < old.length && old[next].key === key) {
                if (batchStart >= 0) {
                    insertFrom(batchStart, elements, batchStart, i)
                    batchStart = -1
                }
                elements[i] = old[next]
                overwrite(elements, i, row)
                ++next
                continue
            }
            if (noted === null) {
                if (old.length > 256) {
                    noteKeys()
                    noted = true
                } else {
                    noted = Object.create(null)
                    for (let j = 0; j < old.length; ++j)
                        noted[old[j].key] = true
                }
            }
            if (isNoted(key)) {
                let found = -1
                for (let j = next + 1; j < old.length; ++j) {
                    if (old[j].key === key) {
                        found = j
                        break
                    }
                }
                if (found > next) {
                    if (batchStart >= 0) {
                        insertFrom(batchStart, elements, batchStart, i)
                        batchStart = -1
                    }
                    remove(i, found - next)
                    next = found
                    elements[i] = old[next]
                    overwrite(elements, i, row)
                    ++next
                    continue
                }
            }
            // A new key, or a noted one that is not ahead (rows reordered):
            // inserted here, so that no row is lost. The kept elements of
            // the rows from here on are taken in one call.
            if (batchStart < 0)
                batchStart = i
            if (kept === null)
                kept = takeRemovedOfRows(wanted, i)
            const element = kept[i]
            elements[i] = element !== null && element !== undefined && holds(element, row) ? element : copyOf(row)
        }
        if (batchStart >= 0)
            insertFrom(batchStart, elements, batchStart)
        if (next < old.length) {
            remove(elements.length, old.length - next)
            keepRemoved(old, next, old.length)
        }
        visibleElements = elements
    }

    // Elements taken out of the list by key (keepRemoved, held by the list),
    // each handed back at most once while it still holds its row, so that a
    // branch shown again (expanding, the filter off) makes no new copies.
    // Emptied with the rows.
    function removedElementOf(key, row) {
        const element = takeRemoved(key)
        if (element !== undefined && holdsRow(element, row))
            return element
        return elementOf(row)
    }

    function overwrite(elements, index, row) {
        if (holdsRow(elements[index], row))
            return
        const element = elementOf(row)
        set(index, element)
        elements[index] = element
    }

    function toggleExpanded(visibleIndex) {
        const index = Number(visibleIndex)
        if (!(index >= 0 && index < count) || Math.floor(index) !== index)
            return false
        const row = rowByKey(currentElements()[index].key)
        if (row === null)
            return false
        row.expanded = !row.expanded
        if (!toggleBranch(index, row))
            rebuild()
        return true
    }

    // The rows under a toggled row shown or hidden without a pass over the
    // whole tree: its element written, the branch's shown rows inserted or
    // removed as one block, and the states of the other rows synced, which
    // is what a rebuild changes there. Only for a tree of unique keys whose
    // branch is one run of `allRows` (the builder's rows), and without the
    // exceedance filter: states that changed since the last rebuild change
    // which rows the filter shows outside the branch too. False otherwise,
    // and the caller rebuilds.
    function toggleBranch(index, row) {
        if (shownBy === null || shownBy.rows !== allRows || exceedancesOnly || shownBy.exceedancesOnly)
            return false
        const tree = parentIndex()
        const key = keyText(row.key)
        if (!tree.unique || !has(tree.positions, key))
            return false
        const first = tree.positions[key]
        if (allRows[first] !== row || tree.keys[first] !== key)
            return false
        // The branch: the run of rows after the row whose parents lie in it.
        let end = first + 1
        while (end < allRows.length && tree.parents[end] >= first && tree.parents[end] < end)
            ++end
        for (let j = end; j < allRows.length; ++j) {
            if (tree.parents[j] >= first && tree.parents[j] < end)
                return false
        }
        for (let j = first; j < end; ++j) {
            const rowKey = typeof allRows[j].key === "string" ? allRows[j].key : keyText(allRows[j].key)
            const parentKey = typeof allRows[j].parentKey === "string" ? allRows[j].parentKey
                                                                       : keyText(allRows[j].parentKey)
            if (rowKey !== tree.keys[j] || parentKey !== tree.parentKeys[j])
                return false
        }
        const open = []
        open[first] = row.expanded === true
        const shown = []
        for (let j = first + 1; j < end; ++j) {
            const branchRow = allRows[j]
            const visible = open[tree.parents[j]] === true
            open[j] = visible && branchRow.expanded === true
            if (visible)
                shown.push(branchRow)
        }
        const old = currentElements()
        let shownBefore = 0
        while (index + 1 + shownBefore < old.length && has(tree.positions, old[index + 1 + shownBefore].key)) {
            const position = tree.positions[old[index + 1 + shownBefore].key]
            if (position <= first || position >= end)
                break
            ++shownBefore
        }
        const elements = old.slice()
        if (shownBefore === shown.length) {
            for (let j = 0; j < shown.length; ++j) {
                if (elements[index + 1 + j].key !== keyText(shown[j].key))
                    return false
            }
            overwrite(elements, index, row)
            for (let j = 0; j < shown.length; ++j)
                overwrite(elements, index + 1 + j, shown[j])
        } else if (shownBefore === 0) {
            overwrite(elements, index, row)
            const fresh = []
            for (let j = 0; j < shown.length; ++j) {
                const shownKey = typeof shown[j].key === "string" ? shown[j].key : keyText(shown[j].key)
                fresh.push(removedElementOf(shownKey, shown[j]))
            }
            insert(index + 1, fresh)
            visibleElements = elements.slice(0, index + 1).concat(fresh, elements.slice(index + 1))
            syncVisibleStates()
            return true
        } else if (shown.length === 0) {
            overwrite(elements, index, row)
            remove(index + 1, shownBefore)
            keepRemoved(elements, index + 1, index + 1 + shownBefore)
            elements.splice(index + 1, shownBefore)
        } else {
            return false
        }
        visibleElements = elements
        syncVisibleStates()
        return true
    }

    function showAllExceedances() {
        exceedancesOnly = true
        rebuild()
    }

    function showAllNodes() {
        exceedancesOnly = false
        rebuild()
    }

    function revealNode(sourceNode, nodeId, expandTarget) {
        let target = null
        if (sourceNode !== undefined && sourceNode !== null) {
            for (let i = 0; i < allRows.length && target === null; ++i) {
                if (allRows[i].sourceNode === sourceNode)
                    target = allRows[i]
            }
        }
        const idText = keyText(nodeId)
        if (target === null && idText !== "" && has(rowsByNodeId, idText) && rowsByNodeId[idText].length > 0)
            target = rowsByNodeId[idText][0]
        if (target === null)
            return ""
        const seen = Object.create(null)
        let ancestor = rowByKey(target.parentKey)
        while (ancestor !== null && !has(seen, keyText(ancestor.key))) {
            seen[keyText(ancestor.key)] = true
            ancestor.expanded = true
            ancestor = rowByKey(ancestor.parentKey)
        }
        if (expandTarget === true && target.hasChildren === true)
            target.expanded = true
        rebuild()
        return keyText(target.key)
    }

    function updateNodeState(nodeId, state, color, priority, hasExceedance, deferRebuild, exceedanceKnown,
                             sourceNode) {
        const idText = keyText(nodeId)
        if (!has(rowsByNodeId, idText))
            return false
        const filterByNode = sourceNode !== undefined && sourceNode !== null
        const stateText = textOrEmpty(state)
        const colorText = textOrEmpty(color)
        const priorityValue = Number(priority === null ? NaN : priority)
        const exceeds = Boolean(hasExceedance)
        const known = exceedanceKnown === undefined ? true : Boolean(exceedanceKnown)
        const rows = rowsByNodeId[idText]
        let changed = false
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (filterByNode && row.sourceNode !== sourceNode)
                continue
            if (row.state === stateText && row.stateColor === colorText
                    && sameNumber(Number(row.statePriority), priorityValue) && row.hasExceedance === exceeds
                    && row.exceedanceKnown === known)
                continue
            row.state = stateText
            row.stateColor = colorText
            row.statePriority = priorityValue
            row.hasExceedance = exceeds
            row.exceedanceKnown = known
            changed = true
        }
        if (changed && deferRebuild !== true)
            rebuild()
        return changed
    }

    function resetNodeStates() {
        for (let i = 0; i < allRows.length; ++i) {
            const row = allRows[i]
            row.state = ""
            row.stateColor = neutralColor
            row.statePriority = NaN
            row.hasExceedance = false
            row.exceedanceKnown = false
        }
        syncVisibleStates()
    }

    function aggregateParentExceedances() {
        const byParent = childrenByKey
        const ownOnly = Object.getPrototypeOf(byParent) !== null
        for (let i = allRows.length - 1; i >= 0; --i) {
            const row = allRows[i]
            const key = typeof row.key === "string" ? row.key : keyText(row.key)
            const children = byParent[key]
            if (children === undefined || children.length === 0 || (ownOnly && !has(byParent, key)))
                continue
            let counted = false
            let bestPriority = NaN
            let bestColor = neutralColor
            let bestState = ""
            for (let j = 0; j < children.length; ++j) {
                const child = children[j]
                if (child === row || child.exceedanceKnown !== true)
                    continue
                counted = true
                const priority = Number(child.statePriority === null ? NaN : child.statePriority)
                if (isNaN(bestPriority) || priority > bestPriority) {
                    bestPriority = priority
                    bestColor = textOrEmpty(child.stateColor) !== "" ? String(child.stateColor) : neutralColor
                    bestState = textOrEmpty(child.state)
                }
            }
            row.exceedanceKnown = counted
            row.hasExceedance = counted && isFinite(bestPriority) && bestPriority > 0
            row.state = counted ? bestState : ""
            row.stateColor = counted ? bestColor : ""
            row.statePriority = counted ? bestPriority : NaN
        }
    }

    function syncVisibleStates() {
        const elements = currentElements()
        const byKey = rowsByKey
        const ownOnly = Object.getPrototypeOf(byKey) !== null
        const own = plainPrototype.hasOwnProperty
        const text = textOrEmpty
        const same = sameNumber
        // The elements are the list's own objects: their fields are written
        // here, and the list reports the changed fields in one call.
        const changed = newList(2 * elements.length)
        let count = 0
        for (let i = 0; i < elements.length; ++i) {
            const element = elements[i]
            const row = byKey[element.key]
            if (row === undefined || (ownOnly && !own.call(byKey, element.key)))
                continue
            // Most rows are unchanged: their raw fields already match.
            const p = element.statePriority
            const q = row.statePriority
            if (element.state === row.state && element.stateColor === row.stateColor
                    && element.hasExceedance === row.hasExceedance && element.exceedanceKnown === row.exceedanceKnown
                    && (p === q || (p !== p && q !== q)))
                continue
            const state = text(row.state)
            const color = text(row.stateColor)
            const priority = Number(row.statePriority === null ? NaN : row.statePriority)
            const exceeds = Boolean(row.hasExceedance)
            const known = Boolean(row.exceedanceKnown)
            // A bit a changed field, in the order of the list's roles.
            let fields = 0
            if (element.state !== state) {
                element.state = state
                fields |= 1
            }
            if (element.stateColor !== color) {
                element.stateColor = color
                fields |= 2
            }
            if (!same(element.statePriority, priority)) {
                element.statePriority = priority
                fields |= 4
            }
            if (element.hasExceedance !== exceeds) {
                element.hasExceedance = exceeds
                fields |= 8
            }
            if (element.exceedanceKnown !== known) {
                element.exceedanceKnown = known
                fields |= 16
            }
            if (fields !== 0) {
                changed[count++] = i
                changed[count++] = fields
            }
        }
        if (count > 0)
            statesChanged(changed, count)
    }
}
