import QtQml
// ScriptLists.
import Kvrd.Vovezero

// Turns any node tree into the route panel's flat rows: depth first, parents
// before children, each row keyed by its path so that a node under two
// parents gets two rows. Nodes are read by probing property names; every read,
// child enumeration and state resolver call is guarded. Cycles, the depth
// limit and nodes whose children cannot be listed show only as
// `hierarchyComplete` false. Keeps no state between builds.
QtObject {
    id: routeAdapter

    readonly property int maximumDepth: 256

    function build(currentNode, rootNodes, stateResolver) {
        let roots = rootNodes
        let resolver = stateResolver
        if (typeof rootNodes === "function" && stateResolver === undefined) {
            resolver = rootNodes
            roots = []
        }
        if (!isSet(currentNode))
            return { rows: [], rootNode: null, hierarchyComplete: false, canEnumerateChildren: false, mode: "empty" }

        const branch = parentBranch(currentNode)
        const rootNode = branch.length > 0 ? branch[0] : currentNode
        const rootList = toArray(roots)
        if (rootList.length > 0) {
            const store = rowStore()
            const walk = subtreeWalker(store, resolver)
            const activePath = []
            let complete = true
            for (let i = 0; i < rootList.length; ++i) {
                if (!walk(rootList[i], "", 0, activePath, i))
                    complete = false
            }
            return { rows: storedRows(store), rootNode: rootNode, rootNodes: rootList, hierarchyComplete: complete,
                     canEnumerateChildren: true, mode: rootList.length > 1 ? "forest" : "tree" }
        }
        if (childInfo(rootNode).supported) {
            const store = rowStore()
            const complete = subtreeWalker(store, resolver)(rootNode, "", 0, [], 0)
            return { rows: storedRows(store), rootNode: rootNode, hierarchyComplete: complete,
                     canEnumerateChildren: true, mode: "tree" }
        }
        return { rows: branchRows(branch, resolver), rootNode: rootNode, hierarchyComplete: false,
                 canEnumerateChildren: false, mode: "branch" }
    }

    function parentBranch(node) {
        const taken = []
        const seen = Object.create(null)
        let current = node
        while (isSet(current) && taken.length < maximumDepth) {
            const key = nodeKey(current, taken.length)
            if (seen[key] === true)
                break
            seen[key] = true
            taken.push(current)
            current = parentNode(current)
        }
        return taken.reverse()
    }

    function branchRows(branch, stateResolver) {
        const rows = []
        let previous = ""
        for (let i = 0; i < branch.length; ++i) {
            const key = pathKey(branch[i], previous, i, i)
            rows.push(makeRow(branch[i], key, previous, i, true, i < branch.length - 1,
                              resolveState(branch[i], stateResolver)))
            previous = key
        }
        return rows
    }

    function appendSubtree(rows, node, parentKey, depth, activePath, stateResolver, siblingIndex) {
        return subtreeWalker({ rows: rows, count: rows.length, fixed: false }, stateResolver)(
                    node, parentKey, depth, activePath, siblingIndex)
    }

    // The rows of a build: a list made at once (ScriptLists) and made anew
    // at twice the size when full, as a list of thousands of rows grown row
    // by row is made again at every doubling and each time the engine walks
    // its free memory; `count` rows are taken.
    function rowStore() {
        return { rows: ScriptLists.newList(1024), count: 0, fixed: true }
    }

    function storedRows(store) {
        store.rows.length = store.count
        return store.rows
    }

    // appendSubtree's walk into `store` ({rows, count, fixed}: rows after the
    // first `count` are free places when `fixed`, else appended). The
    // component's functions are taken once: each call by name looks the name
    // up in the component's scope.
    function subtreeWalker(store, stateResolver) {
        const reads = plainReads
        const idOf = explicitNodeId
        const nameOf = nodeName
        const childrenOf = childInfo
        const stateOf = resolveState
        const readRow = rowOf
        const guardedRow = makeRow
        const indexOf = validIndex
        const textOf = text
        const depthLimit = maximumDepth
        const add = row => {
            if (store.fixed && store.count === store.rows.length) {
                const grown = ScriptLists.newList(2 * store.rows.length)
                for (let i = 0; i < store.count; ++i)
                    grown[i] = store.rows[i]
                store.rows = grown
            }
            store.rows[store.count++] = row
        }
        const walk = (node, parentKey, depth, activePath, siblingIndex) => {
            if (node === undefined || node === null || depth >= depthLimit)
                return false
            if (activePath.indexOf(node) >= 0)
                return false
            activePath.push(node)
            const read = reads(node)
            const id = read !== null ? read.id : idOf(node)
            const name = read !== null ? read.name : nameOf(node)
            const prefix = (typeof parentKey === "string" ? parentKey : textOf(parentKey, "")) === "" ? "route/"
                                                                                                      : parentKey + "/"
            const key = prefix + indexOf(siblingIndex, store.count) + ":"
                        + (id !== "" ? id : "route-node-" + store.count + "-" + name)
            const plainChildren = read !== null && read.children !== null
            const info = plainChildren ? null : childrenOf(node)
            const children = plainChildren ? read.children : info.children
            const state = stateOf(node, stateResolver)
            add(read !== null ? readRow(node, key, parentKey, depth, children.length > 0, state, read)
                              : guardedRow(node, key, parentKey, depth, true, children.length > 0, state))
            if (!plainChildren && !info.supported) {
                activePath.pop()
                return false
            }
            let complete = true
            for (let j = 0; j < children.length; ++j) {
                if (!walk(children[j], key, depth + 1, activePath, j))
                    complete = false
            }
            activePath.pop()
            return complete
        }
        return walk
    }

    // The node's id, name, type and children read in one guarded step, for
    // nodes whose members are plain (texts, an array of children): the same
    // values as explicitNodeId(), nodeName(), nodeType() and childInfo(),
    // without a guarded call per member. Null when a member is of another
    // kind or a read throws, and then the guarded readers answer; `children`
    // null when childInfo() has to look further.
    function plainReads(node) {
        try {
            let id = node.uuid
            if (id === undefined || id === null) {
                id = node.id
                if (id === undefined || id === null) {
                    id = node.nodeId
                    if (id === undefined || id === null)
                        id = node.key
                }
            }
            if (id === undefined || id === null)
                id = ""
            else if (typeof id !== "string")
                return null
            let name = node.name
            if (name === undefined || name === null) {
                name = node.label
                if (name === undefined || name === null) {
                    name = node.title
                    if (name === undefined || name === null)
                        name = node.displayName
                }
            }
            if (name === undefined || name === null || name === "")
                name = id
            else if (typeof name !== "string")
                return null
            let type = node.type
            if (type === undefined || type === null) {
                type = node.nodeType
                if (type === undefined || type === null) {
                    type = node.kind
                    if (type === undefined || type === null)
                        type = node.category
                }
            }
            if (type === undefined || type === null)
                type = ""
            else if (typeof type !== "string")
                return null
            const list = node.children
            const children = list !== undefined && list !== null && typeof list !== "function" && Array.isArray(list)
                    ? list.slice() : null
            return { id: id, name: name, type: type, children: children }
        } catch (error) {
            return null
        }
    }

    // makeRow() of a node read by plainReads().
    function rowOf(node, key, parentKey, depth, hasChildren, state, read) {
        const record = isSet(state) ? state : defaultState()
        try {
            return {
                key: key,
                nodeId: read.id,
                parentKey: parentKey,
                name: read.name,
                nodeType: read.type,
                depth: depth,
                expanded: true,
                hasChildren: hasChildren,
                state: record.state,
                stateColor: record.color,
                statePriority: record.priority,
                hasExceedance: record.hasExceedance,
                exceedanceKnown: Boolean(record.known),
                sourceNode: node
            }
        } catch (error) {
            // A state member that throws: each read guarded.
            return makeRow(node, key, parentKey, depth, true, hasChildren, state)
        }
    }

    function makeRow(node, key, parentKey, depth, expanded, hasChildren, state) {
        const record = isSet(state) ? state : defaultState()
        return {
            key: key,
            nodeId: explicitNodeId(node),
            parentKey: parentKey,
            name: nodeName(node),
            nodeType: nodeType(node),
            depth: depth,
            expanded: expanded,
            hasChildren: hasChildren,
            state: safeProperty(record, "state"),
            stateColor: safeProperty(record, "color"),
            statePriority: safeProperty(record, "priority"),
            hasExceedance: safeProperty(record, "hasExceedance"),
            exceedanceKnown: Boolean(safeProperty(record, "known")),
            sourceNode: node
        }
    }

    function childInfo(node) {
        if (!isSet(node))
            return { supported: false, children: [] }
        for (const name of ["children", "childNodes", "nodes", "items"]) {
            const value = safeProperty(node, name)
            if (isSet(value) && typeof value !== "function")
                return { supported: true, children: toArray(value) }
        }
        for (const name of ["getChildren", "children"]) {
            const getter = safeProperty(node, name)
            if (typeof getter !== "function")
                continue
            try {
                return { supported: true, children: toArray(getter.call(node)) }
            } catch (error) {
                // The next way is tried.
            }
        }
        const child = safeProperty(node, "child")
        const rowCount = safeProperty(node, "rowCount")
        if (typeof child === "function" && isSet(rowCount)) {
            try {
                const count = Number(typeof rowCount === "function" ? rowCount.call(node) : rowCount)
                if (!isNaN(count) && count >= 0) {
                    const children = []
                    for (let i = 0; i < count; ++i) {
                        const answer = child.call(node, i)
                        if (isSet(answer))
                            children.push(answer)
                    }
                    return { supported: true, children: children }
                }
            } catch (error) {
                // Falls through to "not supported".
            }
        }
        return { supported: false, children: [] }
    }

    function defaultState() {
        return { state: "", color: "", priority: NaN, hasExceedance: false }
    }

    function resolveState(node, resolver) {
        if (typeof resolver !== "function")
            return defaultState()
        try {
            const state = resolver(node)
            return isSet(state) ? state : defaultState()
        } catch (error) {
            return defaultState()
        }
    }

    function parentNode(node) {
        const parent = safeProperty(node, "parent")
        if (typeof parent === "function") {
            try {
                const answer = parent.call(node)
                return isSet(answer) ? answer : null
            } catch (error) {
                return null
            }
        }
        return isSet(parent) ? parent : null
    }

    function nodeName(node) {
        const name = firstDefined(node, ["name", "label", "title", "displayName"])
        return text(name, explicitNodeId(node))
    }

    function nodeType(node) {
        return text(firstDefined(node, ["type", "nodeType", "kind", "category"]), "")
    }

    function explicitNodeId(node) {
        if (!isSet(node))
            return ""
        const id = firstDefined(node, ["uuid", "id", "nodeId", "key"])
        if (!isSet(id))
            return ""
        // An id whose text cannot be made (a throwing or missing toString)
        // counts as no id; the text form is not tried again, as it would
        // call the same toString.
        try {
            return String(typeof id.toString === "function" ? id.toString() : id)
        } catch (error) {
            return ""
        }
    }

    function nodeKey(node, fallbackIndex) {
        const id = explicitNodeId(node)
        if (id !== "")
            return id
        return "route-node-" + fallbackIndex + "-" + nodeName(node)
    }

    function validIndex(siblingIndex, fallbackIndex) {
        return typeof siblingIndex === "number" && isFinite(siblingIndex) && siblingIndex >= 0 ? siblingIndex
                                                                                                  : fallbackIndex
    }

    function pathKey(node, parentKey, siblingIndex, fallbackIndex) {
        const prefix = text(parentKey, "") === "" ? "route/" : parentKey + "/"
        return prefix + validIndex(siblingIndex, fallbackIndex) + ":" + nodeKey(node, fallbackIndex)
    }

    function occurrenceKey(node, parentKey, siblingIndex, fallbackIndex) {
        const prefix = text(parentKey, "") === "" ? "route-root" : String(parentKey)
        return prefix + "/" + validIndex(siblingIndex, fallbackIndex) + ":" + nodeKey(node, fallbackIndex)
    }

    function isSet(value) {
        return value !== undefined && value !== null
    }

    function safeProperty(object, name) {
        if (!isSet(object))
            return undefined
        try {
            return object[name]
        } catch (error) {
            return undefined
        }
    }

    function firstDefined(object, names) {
        for (let i = 0; i < names.length; ++i) {
            const value = safeProperty(object, names[i])
            if (isSet(value))
                return value
        }
        return undefined
    }

    function toArray(value) {
        if (!isSet(value))
            return []
        if (Array.isArray(value))
            return value.slice()
        if (typeof value === "string")
            return []
        const length = safeProperty(value, "length")
        if (length === undefined)
            return []
        const copy = []
        const count = Number(length)
        for (let i = 0; i < count; ++i)
            copy.push(value[i])
        return copy
    }

    function text(value, fallback) {
        const fallbackText = isSet(fallback) ? String(fallback) : ""
        if (!isSet(value))
            return fallbackText
        let valueText = ""
        try {
            valueText = String(value)
        } catch (error) {
            return fallbackText
        }
        return valueText === "" ? fallbackText : valueText
    }
}
