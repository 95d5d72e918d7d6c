import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The selection model of the bulk marker window over a route double: the
// route caches, the tri-state point selections per kind, the inherited
// frequency ranges with their validation, and the per-tab view models; and
// a table of routes (empty, malformed, duplicate and prototype keys) on
// which the window's C++ road answers as the script road it replaced.
TestCase {
    id: testCase

    name: "MarkerSelection"
    when: windowShown
    visible: true
    width: 500
    height: 500

    // The route model's rows: `allRows` in pre-order.
    Component {
        id: routeComponent
        QtObject {
            property var allRows: []
            property bool exceedancesOnly: false
        }
    }

    // The adapter's point test: a node is a point when it says so.
    Component {
        id: adapterComponent
        QtObject {
            function nodeIsPoint(node) {
                return !!node && node.isPoint === true
            }
        }
    }

    Component {
        id: treeComponent
        MarkerSelectionTree {
            width: 420
            height: 400
            title: "Полосовые"
            selectionKind: "band"
            rangeEnabled: true
            selectedCount: markerWindow ? markerWindow.bandSelectedPointCount : 0
        }
    }

    Component {
        id: windowComponent
        MarkersWindow {
            visible: false
        }
    }

    // The selection model as the window's script computed it before it moved
    // to C++ (view models as arrays of elements): the reference of the table
    // below.
    Component {
        id: scriptRoadComponent
        QtObject {
            property var routeModel: null
            property var kvrdAdapter: null
            property var routeRows: []
            property var routeRowsByKey: Object.create(null)
            property var rowTotalPointCounts: Object.create(null)
            property var rowPointKeysByKey: Object.create(null)
            property var pointAncestorKeysByKey: Object.create(null)
            property var selectedPointKeys: Object.create(null)
            property var harmonicBandSelectedPointKeys: Object.create(null)
            property var bandSelectedPointKeys: Object.create(null)
            property int selectedPointCount: 0
            property int harmonicBandSelectedPointCount: 0
            property int bandSelectedPointCount: 0
            property var rowSelectionStates: Object.create(null)
            property var harmonicBandRowSelectionStates: Object.create(null)
            property var bandRowSelectionStates: Object.create(null)
            property var harmonicBandRangesByRowKey: Object.create(null)
            property var bandRangesByRowKey: Object.create(null)
            property var harmonicExpandedByKey: Object.create(null)
            property var harmonicBandExpandedByKey: Object.create(null)
            property var bandExpandedByKey: Object.create(null)
            property var harmonicRouteViewModel: []
            property var harmonicBandRouteViewModel: []
            property var bandRouteViewModel: []

            function setRouteViewModelFor(kind, elements) {
                if (kind === "band")
                    bandRouteViewModel = elements
                else if (kind === "harmonicBand")
                    harmonicBandRouteViewModel = elements
                else
                    harmonicRouteViewModel = elements
            }

            function has(map, key) {
                return !!map && Object.prototype.hasOwnProperty.call(map, key)
            }

            function kindOf(selectionKind) {
                return selectionKind === "harmonicBand" || selectionKind === "band" ? selectionKind : "harmonic"
            }

            function rangeKindOf(selectionKind) {
                return selectionKind === "harmonicBand" ? "harmonicBand" : "band"
            }

            function isPointRow(row) {
                return !!row && !!row.sourceNode && !!kvrdAdapter && typeof kvrdAdapter.nodeIsPoint === "function"
                       && kvrdAdapter.nodeIsPoint(row.sourceNode) === true
            }

            function selectionFor(selectionKind) {
                const kind = kindOf(selectionKind)
                return kind === "band" ? bandSelectedPointKeys
                                       : kind === "harmonicBand" ? harmonicBandSelectedPointKeys : selectedPointKeys
            }

            function statesFor(selectionKind) {
                const kind = kindOf(selectionKind)
                return kind === "band" ? bandRowSelectionStates
                                       : kind === "harmonicBand" ? harmonicBandRowSelectionStates : rowSelectionStates
            }

            function pointSelected(key, selectionKind) {
                const selection = selectionFor(selectionKind)
                return has(selection, String(key)) && selection[String(key)] === true
            }

            function pointKeysInside(rowKey) {
                const key = String(rowKey)
                return has(rowPointKeysByKey, key) ? rowPointKeysByKey[key] : []
            }

            function selectedPointRows(selectionKind) {
                return routeRows.filter(row => isPointRow(row) && pointSelected(row.key, selectionKind))
            }

            function selectedOperationRows() {
                return routeRows.filter(row => isPointRow(row) && (pointSelected(row.key, "harmonic")
                                                                   || pointSelected(row.key, "harmonicBand")
                                                                   || pointSelected(row.key, "band")))
            }

            function rowCheckState(rowKey, selectionKind) {
                const states = statesFor(selectionKind)
                const key = String(rowKey)
                const state = has(states, key) ? states[key] : Qt.Unchecked
                return state === Qt.Checked || state === Qt.PartiallyChecked ? state : Qt.Unchecked
            }

            function copySelection(source) {
                const out = Object.create(null)
                if (source) {
                    for (const key of Object.keys(source)) {
                        if (source[key] === true)
                            out[key] = true
                    }
                }
                return out
            }

            function copyBooleanMap(source) {
                const out = Object.create(null)
                if (source) {
                    for (const key of Object.keys(source))
                        out[key] = source[key] === true
                }
                return out
            }

            function setRowSelected(rowKey, selected, selectionKind) {
                const keys = pointKeysInside(rowKey)
                if (keys.length === 0)
                    return
                const updated = copySelection(selectionFor(selectionKind))
                for (const key of keys) {
                    if (selected)
                        updated[key] = true
                    else
                        delete updated[key]
                }
                commitPointSelection(updated, selectionKind)
            }

            function publishSelection(kind, keys, count, states) {
                if (kind === "band") {
                    bandSelectedPointKeys = keys
                    bandSelectedPointCount = count
                    bandRowSelectionStates = states
                } else if (kind === "harmonicBand") {
                    harmonicBandSelectedPointKeys = keys
                    harmonicBandSelectedPointCount = count
                    harmonicBandRowSelectionStates = states
                } else {
                    selectedPointKeys = keys
                    selectedPointCount = count
                    rowSelectionStates = states
                }
            }

            function commitPointSelection(updated, selectionKind) {
                // One publication: the kept keys, the count and the states together.
                rebuildSelectionStateCacheFor(selectionKind, updated || Object.create(null))
            }

            function rebuildSelectionStateCacheFor(selectionKind, source) {
                const kind = kindOf(selectionKind)
                const selection = source === undefined ? selectionFor(kind) : source
                const kept = Object.create(null)
                const ticked = Object.create(null)
                let count = 0
                for (const key of Object.keys(selection || {})) {
                    if (selection[key] !== true || !has(routeRowsByKey, key) || !isPointRow(routeRowsByKey[key]))
                        continue
                    kept[key] = true
                    ++count
                    const ancestors = has(pointAncestorKeysByKey, key) ? pointAncestorKeysByKey[key] : [key]
                    for (const ancestor of ancestors)
                        ticked[ancestor] = (has(ticked, ancestor) ? ticked[ancestor] : 0) + 1
                }
                const states = Object.create(null)
                for (const key of Object.keys(rowTotalPointCounts)) {
                    const total = rowTotalPointCounts[key]
                    const marked = has(ticked, key) ? ticked[key] : 0
                    states[key] = total <= 0 || marked <= 0 ? Qt.Unchecked : marked >= total ? Qt.Checked
                                                                                              : Qt.PartiallyChecked
                }
                publishSelection(kind, kept, count, states)
            }

            function rebuildSelectionStateCache() {
                rebuildSelectionStateCacheFor("harmonic")
                rebuildSelectionStateCacheFor("harmonicBand")
                rebuildSelectionStateCacheFor("band")
            }

            function rebuildRouteSelectionCache() {
                const source = routeModel && routeModel.allRows ? routeModel.allRows : []
                const rows = []
                for (let i = 0; i < source.length; ++i)
                    rows.push(source[i])
                const byKey = Object.create(null)
                const totals = Object.create(null)
                const pointKeys = Object.create(null)
                const ancestors = Object.create(null)
                for (const row of rows) {
                    const key = String(row.key)
                    byKey[key] = row
                    totals[key] = 0
                    pointKeys[key] = []
                }
                for (const row of rows) {
                    if (!isPointRow(row))
                        continue
                    const pointKey = String(row.key)
                    const line = []
                    let current = row
                    const seen = Object.create(null)
                    while (current) {
                        const key = String(current.key)
                        if (seen[key])
                            break
                        seen[key] = true
                        totals[key] += 1
                        pointKeys[key].push(pointKey)
                        line.push(key)
                        const parentKey = current.parentKey === undefined || current.parentKey === null
                                          ? "" : String(current.parentKey)
                        current = parentKey !== "" && has(byKey, parentKey) ? byKey[parentKey] : null
                    }
                    ancestors[pointKey] = line
                }
                routeRows = rows
                routeRowsByKey = byKey
                rowTotalPointCounts = totals
                rowPointKeysByKey = pointKeys
                pointAncestorKeysByKey = ancestors
                rebuildSelectionStateCache()
                rebuildRouteViewModels(false)
            }

            function rangesFor(selectionKind) {
                return rangeKindOf(selectionKind) === "harmonicBand" ? harmonicBandRangesByRowKey : bandRangesByRowKey
            }

            function configuredRange(rowKey, selectionKind) {
                const ranges = rangesFor(selectionKind)
                const key = String(rowKey)
                return has(ranges, key) && ranges[key] ? ranges[key] : null
            }

            function effectiveRange(rowKey, selectionKind) {
                const seen = Object.create(null)
                let key = String(rowKey)
                while (key !== "" && !seen[key]) {
                    seen[key] = true
                    const own = configuredRange(key, selectionKind)
                    if (own)
                        return own
                    const row = has(routeRowsByKey, key) ? routeRowsByKey[key] : null
                    key = row && row.parentKey !== undefined && row.parentKey !== null ? String(row.parentKey) : ""
                }
                return null
            }

            function boundaryNumber(range, name) {
                return range && range[name] !== undefined && range[name] !== null ? Number(range[name]) : NaN
            }

            function calculateRangeValidation(selectionKind) {
                // The published selection holds only existing points: its keys are
                // the ticked point rows (the order does not matter for counting).
                const selection = selectionFor(rangeKindOf(selectionKind))
                const rows = Object.keys(selection).filter(key => selection[key] === true && has(routeRowsByKey, key)
                                                           && isPointRow(routeRowsByKey[key]))
                let missing = 0, invalid = 0
                for (const key of rows) {
                    const range = effectiveRange(key, selectionKind)
                    const from = boundaryNumber(range, "from"), to = boundaryNumber(range, "to")
                    if (!range || !isFinite(from) || !isFinite(to))
                        ++missing
                    else if (from < 0 || to <= from)
                        ++invalid
                }
                return { valid: rows.length === 0 || (missing === 0 && invalid === 0), missingCount: missing,
                         invalidCount: invalid }
            }

            function routeExpansionFor(selectionKind) {
                const kind = kindOf(selectionKind)
                return kind === "band" ? bandExpandedByKey : kind === "harmonicBand" ? harmonicBandExpandedByKey
                                                                                     : harmonicExpandedByKey
            }

            function setRouteExpansionFor(kind, map) {
                if (kind === "band")
                    bandExpandedByKey = map
                else if (kind === "harmonicBand")
                    harmonicBandExpandedByKey = map
                else
                    harmonicExpandedByKey = map
            }

            function routeViewModelFor(selectionKind) {
                const kind = kindOf(selectionKind)
                return kind === "band" ? bandRouteViewModel : kind === "harmonicBand" ? harmonicBandRouteViewModel
                                                                                      : harmonicRouteViewModel
            }

            function rebuildRouteViewModel(selectionKind) {
                const kind = kindOf(selectionKind)
                const expansion = routeExpansionFor(kind)
                const shown = Object.create(null)
                const elements = []
                for (const row of routeRows) {
                    const key = String(row.key)
                    const parentKey = row.parentKey === undefined || row.parentKey === null ? "" : String(row.parentKey)
                    if (parentKey !== "" && !(shown[parentKey] === true && expansion[parentKey] === true))
                        continue
                    shown[key] = true
                    const element = {}
                    for (const name of Object.keys(row)) {
                        if (row[name] !== null && row[name] !== undefined)
                            element[name] = row[name]
                    }
                    element.expanded = has(expansion, key) && expansion[key] === true
                    elements.push(element)
                }
                setRouteViewModelFor(kind, elements)
            }

            function rebuildRouteViewModels(resetMissingStates) {
                for (const kind of ["harmonic", "harmonicBand", "band"]) {
                    const map = copyBooleanMap(routeExpansionFor(kind))
                    for (const row of routeRows) {
                        const key = String(row.key)
                        if (resetMissingStates || !has(map, key))
                            map[key] = row.expanded === true
                    }
                    setRouteExpansionFor(kind, map)
                }
                rebuildRouteViewModel("harmonic")
                rebuildRouteViewModel("harmonicBand")
                rebuildRouteViewModel("band")
            }

            function toggleRouteViewExpanded(selectionKind, visibleIndex) {
                const kind = kindOf(selectionKind)
                const model = routeViewModelFor(kind)
                if (visibleIndex < 0 || visibleIndex >= model.length)
                    return
                const key = String(model[visibleIndex].key || "")
                if (key === "")
                    return
                const map = copyBooleanMap(routeExpansionFor(kind))
                map[key] = !(has(map, key) && map[key] === true)
                setRouteExpansionFor(kind, map)
                rebuildRouteViewModel(kind)
            }
        }
    }

    RealProjectSession {
        id: realSession
    }

    // The route panel's real objects over the session's real bridge.
    Component {
        id: realSetComponent
        QtObject {
            readonly property KvrdAdapter adapter: KvrdAdapter {
                id: realAdapter
                bridge: realSession.bridge
            }
            readonly property MasterValuesAdapter masterValues: MasterValuesAdapter {
                id: realMasterValues
                kvrdFallbackEnabled: false
            }
            readonly property RouteAdapter builder: RouteAdapter {
                id: realBuilder
            }
            readonly property SelectionController selection: SelectionController {
                id: realSelection
            }
            readonly property RouteTreeModel model: RouteTreeModel {
                id: realModel
            }
            readonly property RouteController controller: RouteController {
                kvrdAdapter: realAdapter
                routeAdapter: realBuilder
                masterValuesAdapter: realMasterValues
                selectionController: realSelection
                model: realModel
            }
        }
    }

    Component {
        id: lookComponent
        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api
            width: 460
            height: 560
            visible: true
            color: Theme.backgroundColor
            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/.*/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    // Rows of a nested tree {name, point, expanded, children}; a row's key is
    // its parent's key, "/" and its name.
    function rowsOf(tree) {
        const rows = []
        function walk(node, parentKey, depth) {
            const key = parentKey === "" ? node.name : parentKey + "/" + node.name
            rows.push({ key: key, parentKey: parentKey, name: node.name, expanded: node.expanded === true,
                        depth: depth, hasChildren: (node.children || []).length > 0,
                        sourceNode: node.noSource ? null : { name: node.name, isPoint: node.point === true } })
            for (const child of node.children || [])
                walk(child, key, depth + 1)
        }
        for (const root of tree)
            walk(root, "", 0)
        return rows
    }

    // Plant > Pump (P1, P2, P3), Fan (F1), Empty group, Deep > Inner > D1.
    function plant() {
        return [{ name: "Plant", expanded: true, children: [
            { name: "Pump", children: [{ name: "P1", point: true }, { name: "P2", point: true },
                                       { name: "P3", point: true }] },
            { name: "Fan", expanded: true, children: [{ name: "F1", point: true }] },
            { name: "Empty", children: [] },
            { name: "Deep", children: [{ name: "Inner", children: [{ name: "D1", point: true }] }] }] }]
    }

    function makeWindow(tree) {
        const route = createTemporaryObject(routeComponent, testCase, { allRows: rowsOf(tree || plant()) })
        const adapter = createTemporaryObject(adapterComponent, testCase)
        const window = createTemporaryObject(windowComponent, testCase, { routeModel: route, kvrdAdapter: adapter })
        window.rebuildRouteSelectionCache()
        return window
    }

    function keysOf(map) {
        return Object.keys(map).sort()
    }

    function test_caches() {
        const window = makeWindow()
        compare(window.rowTotalPointCounts["Plant"], 5)
        compare(window.rowTotalPointCounts["Plant/Pump"], 3)
        compare(window.rowTotalPointCounts["Plant/Empty"], 0)
        compare(window.rowTotalPointCounts["Plant/Pump/P2"], 1)
        compare(window.rowTotalPointCounts["Plant/Deep/Inner"], 1)
        compare(window.pointKeysInside("Plant"), ["Plant/Pump/P1", "Plant/Pump/P2", "Plant/Pump/P3",
                                                  "Plant/Fan/F1", "Plant/Deep/Inner/D1"])
        compare(window.pointKeysInside("Plant/Empty"), [])
        compare(window.pointKeysInside("missing"), [])
        compare(window.pointAncestorKeysByKey["Plant/Deep/Inner/D1"],
                ["Plant/Deep/Inner/D1", "Plant/Deep/Inner", "Plant/Deep", "Plant"])
        verify(!window.has(window.pointAncestorKeysByKey, "Plant/Pump"))
        verify(Object.getPrototypeOf(window.routeRowsByKey) === null)
    }

    function test_check_states() {
        const window = makeWindow()
        window.setRowSelected("Plant/Pump/P2", true, "band")
        compare(window.rowCheckState("Plant/Pump", "band"), Qt.PartiallyChecked)
        compare(window.rowCheckState("Plant", "band"), Qt.PartiallyChecked)
        compare(window.rowCheckState("Plant/Pump/P2", "band"), Qt.Checked)
        compare(window.rowCheckState("Plant/Pump", "harmonic"), Qt.Unchecked, "each kind has its own ticks")
        // Ticking a partly ticked group ticks all; ticking it again unticks all.
        window.setRowSelected("Plant/Pump", window.rowCheckState("Plant/Pump", "band") !== Qt.Checked, "band")
        compare(window.rowCheckState("Plant/Pump", "band"), Qt.Checked)
        compare(window.bandSelectedPointCount, 3)
        compare(window.rowCheckState("Plant", "band"), Qt.PartiallyChecked)
        window.setRowSelected("Plant/Fan", true, "band")
        window.setRowSelected("Plant/Deep", true, "band")
        compare(window.rowCheckState("Plant", "band"), Qt.Checked)
        window.setRowSelected("Plant/Pump", window.rowCheckState("Plant/Pump", "band") !== Qt.Checked, "band")
        compare(window.rowCheckState("Plant/Pump", "band"), Qt.Unchecked)
        compare(window.bandSelectedPointCount, 2)
        // A group without points cannot be ticked.
        window.setRowSelected("Plant/Empty", true, "band")
        compare(window.rowCheckState("Plant/Empty", "band"), Qt.Unchecked)
        // An unknown kind counts as "harmonic".
        window.setRowSelected("Plant/Fan", true, "other")
        compare(window.selectedPointCount, 1)
        compare(window.rowCheckState("Plant/Fan", "harmonic"), Qt.Checked)
        compare(window.selectedOperationPointCount, 3)
        window.operationFeedback = "последний запуск"
        window.setRowSelected("Plant/Fan", false, "other")
        compare(window.operationFeedback, "", "a change clears the feedback")
    }

    function test_operation_rows() {
        const window = makeWindow()
        window.setRowSelected("Plant/Deep", true, "harmonic")
        window.setRowSelected("Plant/Pump/P1", true, "band")
        window.setRowSelected("Plant/Deep", true, "band")
        compare(window.selectedOperationRows().map(row => row.key), ["Plant/Pump/P1", "Plant/Deep/Inner/D1"])
        compare(window.selectedOperationPointCount, 3, "a point ticked in two tabs counts twice")
        // Only an entry that is exactly true counts.
        window.commitPointSelection({ "Plant/Pump/P2": 1, "Plant/Pump/P3": true, "Plant/Pump": true }, "harmonic")
        compare(keysOf(window.selectedPointKeys), ["Plant/Pump/P3"])
        compare(Object.keys(window.copySelection({ a: true, b: "true", c: false })), ["a"])
    }

    function test_route_change_drops_ticks() {
        const window = makeWindow()
        window.setRowSelected("Plant/Pump", true, "harmonicBand")
        compare(window.harmonicBandSelectedPointCount, 3)
        const tree = plant()
        tree[0].children[0].children.splice(1, 1)
        window.routeModel.allRows = rowsOf(tree)
        window.rebuildRouteSelectionCache()
        compare(window.harmonicBandSelectedPointCount, 2)
        compare(keysOf(window.harmonicBandSelectedPointKeys), ["Plant/Pump/P1", "Plant/Pump/P3"])
        compare(window.rowCheckState("Plant/Pump", "harmonicBand"), Qt.Checked)
    }

    function test_ranges_data() {
        return [
            { tag: "inherited", kind: "band", steps: [], key: "Plant/Pump/P1", range: [100, 200] },
            { tag: "own boundary copies the inherited one", kind: "band",
              steps: [["P1", "to", "150", true]], key: "Plant/Pump/P1", range: [100, 150], own: true },
            { tag: "emptying a field inherits again", kind: "band",
              steps: [["P1", "to", "150", true], ["P1", "from", "", null]], key: "Plant/Pump/P1",
              range: [100, 200] },
            { tag: "decimal comma", kind: "band", steps: [["P1", "from", "120,5", true]], key: "Plant/Pump/P1",
              range: [120.5, 200], own: true, text: "120.5" },
            { tag: "negative refused", kind: "band", steps: [["P1", "from", "-1", false]], key: "Plant/Pump/P1",
              range: [100, 200] },
            { tag: "not a number refused", kind: "band", steps: [["P1", "from", "abc", false]],
              key: "Plant/Pump/P1", range: [100, 200] },
            { tag: "draft leaves NaN", kind: "band", steps: [["P1", "from", ".", null]], key: "Plant/Pump/P1",
              range: [NaN, NaN], own: true },
            { tag: "other kinds are band", kind: "harmonic", steps: [], key: "Plant/Pump/P2", range: [100, 200] },
        ]
    }

    // The group Pump carries the range 100 to 200 for the kind "band".
    function test_ranges(data) {
        const window = makeWindow()
        window.setRowSelected("Plant/Pump", true, "band")
        verify(window.setRangeBoundary("Plant/Pump", "from", "100", "band"))
        verify(window.setRangeBoundary("Plant/Pump", "to", 200, "band"))
        for (const step of data.steps) {
            const key = "Plant/Pump/" + step[0]
            window.operationFeedback = "последний запуск"
            if (step[3] === null) {
                window.setRangeBoundaryDraft(key, step[1], step[2], data.kind)
                // An empty field clears the range (a change); a refused draft is none.
                compare(window.operationFeedback, step[2] === "" ? "" : "последний запуск")
            } else {
                compare(window.setRangeBoundary(key, step[1], step[2], data.kind), step[3])
                compare(window.operationFeedback, step[3] ? "" : "последний запуск")
            }
        }
        const range = window.effectiveRange(data.key, data.kind)
        for (let i = 0; i < 2; ++i) {
            const value = range[i === 0 ? "from" : "to"]
            if (isNaN(data.range[i]))
                verify(isNaN(value))
            else
                compare(value, data.range[i])
        }
        compare(window.configuredRange(data.key, data.kind) !== null, data.own === true)
        if (data.text)
            compare(window.rangeBoundaryText(data.key, "from", data.kind), data.text)
    }

    function test_range_texts_and_validation() {
        const window = makeWindow()
        verify(window.setRangeBoundary("Plant", "from", "10", "harmonicBand"))
        // An unticked row shows no range, even when it inherits one.
        compare(window.rangeBoundaryText("Plant/Pump/P1", "from", "harmonicBand"), "")
        window.setRowSelected("Plant/Pump/P1", true, "harmonicBand")
        compare(window.rangeBoundaryText("Plant/Pump/P1", "from", "harmonicBand"), "10")
        compare(window.rangeBoundaryText("Plant/Pump/P1", "to", "harmonicBand"), "")
        // The nearest range wins even when it is incomplete.
        compare(window.harmonicBandRangeValidation, { valid: false, missingCount: 1, invalidCount: 0 })
        verify(!window.selectedRangesValid())
        verify(window.setRangeBoundary("Plant", "to", "1e-7", "harmonicBand"))
        compare(window.rangeBoundaryText("Plant/Pump/P1", "to", "harmonicBand"), "0.0000001")
        compare(window.harmonicBandRangeValidation, { valid: false, missingCount: 0, invalidCount: 1 })
        verify(window.setRangeBoundary("Plant", "to", "10", "harmonicBand"))
        compare(window.selectedRangesInvalidCount(), 1, "to equal to from is invalid")
        verify(window.setRangeBoundary("Plant", "to", "20", "harmonicBand"))
        verify(window.selectedRangesValid())
        window.setRowSelected("Plant/Fan", true, "band")
        compare(window.selectedRangesMissingCount(), 1)
        window.clearRange("Plant", "harmonicBand")
        compare(window.selectedRangesMissingCount(), 2)
    }

    function visibleKeys(window, kind) {
        const model = window.routeViewModelFor(kind)
        const keys = []
        for (let i = 0; i < model.count; ++i)
            keys.push(model.get(i).key)
        return keys
    }

    function test_view_models() {
        const window = makeWindow()
        const shown = ["Plant", "Plant/Pump", "Plant/Fan", "Plant/Fan/F1", "Plant/Empty", "Plant/Deep"]
        for (const kind of ["harmonic", "harmonicBand", "band"])
            compare(visibleKeys(window, kind), shown, kind)
        // Collapsing in one tab leaves the other two.
        window.toggleRouteViewExpanded("band", 2)
        compare(visibleKeys(window, "band"), ["Plant", "Plant/Pump", "Plant/Fan", "Plant/Empty", "Plant/Deep"])
        compare(visibleKeys(window, "harmonic"), shown)
        window.toggleRouteViewExpanded("band", 99)
        // A route change keeps the tab's expansion; a new row takes the route panel's.
        const tree = plant()
        tree[0].children.push({ name: "New", expanded: true, children: [{ name: "N1", point: true }] })
        window.routeModel.allRows = rowsOf(tree)
        window.rebuildRouteSelectionCache()
        compare(visibleKeys(window, "band"), ["Plant", "Plant/Pump", "Plant/Fan", "Plant/Empty", "Plant/Deep",
                                              "Plant/New", "Plant/New/N1"])
        compare(window.routeViewModelFor("band").get(2).expanded, false)
    }

    // Keys that name members of Object.prototype are plain keys.
    function test_prototype_keys() {
        const window = makeWindow([{ name: "__proto__", expanded: true, children: [
            { name: "constructor", point: true }, { name: "toString", point: true }] }])
        compare(window.rowTotalPointCounts["__proto__"], 2)
        window.setRowSelected("__proto__", true, "band")
        compare(window.bandSelectedPointCount, 2)
        compare(window.rowCheckState("__proto__", "band"), Qt.Checked)
        verify(window.setRangeBoundary("__proto__", "from", "5", "band"))
        compare(window.effectiveRange("__proto__/constructor", "band").from, 5)
        compare(window.rowCheckState("hasOwnProperty", "band"), Qt.Unchecked)
    }

    // ---- the C++ road against the script road ----

    // A row as the route model gives it.
    function rawRow(key, parentKey, point, extra) {
        const row = { key: key, parentKey: parentKey, name: String(key), expanded: true, depth: 0,
                      hasChildren: !point, sourceNode: { isPoint: point === true } }
        for (const name of Object.keys(extra || {}))
            row[name] = extra[name]
        return row
    }

    function test_same_as_script_data() {
        const dup = [rawRow("Plant", "", false), rawRow("Plant/Pump", "Plant", false),
                     rawRow("Plant/Pump/P1", "Plant/Pump", true), rawRow("Plant/Fan", "Plant", false),
                     rawRow("Plant/Pump/P1", "Plant/Fan", true), rawRow("Plant/Fan", "Plant", false),
                     rawRow("Plant/Fan/F1", "Plant/Fan", true)]
        const proto = [rawRow("__proto__", "", false), rawRow("constructor", "__proto__", true),
                       rawRow("toString", "__proto__", false), rawRow("hasOwnProperty", "toString", true),
                       rawRow("valueOf", "toString", true)]
        const numbers = [rawRow("b", "", false), rawRow("10", "b", true), rawRow("2", "b", true),
                         rawRow("a", "b", true), rawRow("0", "b", false), rawRow("1", "0", true)]
        const noKey = rawRow("x", "G", true)
        delete noKey.key
        const malformed = [rawRow("G", "", false), noKey, rawRow("orphan", "missing", true),
                           rawRow("c1", "c2", true), rawRow("c2", "c1", false), 7,
                           rawRow("bare", "G", true, { sourceNode: null }),
                           rawRow("nullParent", null, true, { expanded: "yes" }),
                           rawRow(0, "G", true), rawRow("", "G", true),
                           rawRow("G/P", "G", true, { expanded: false })]
        return [
            { tag: "empty", rows: [] },
            { tag: "nested", rows: rowsOf(plant()) },
            { tag: "duplicate keys", rows: dup },
            { tag: "prototype keys", rows: proto },
            { tag: "integer-like keys", rows: numbers },
            { tag: "malformed rows", rows: malformed },
            { tag: "a null row", rows: [rawRow("G", "", false), null, rawRow("G/P", "G", true)] },
        ]
    }

    function sameMap(actual, expected, what, identity) {
        verify(Object.getPrototypeOf(actual) === null, what + ": prototype-free")
        compare(Object.keys(actual), Object.keys(expected), what + ": keys")
        for (const key of Object.keys(expected)) {
            if (identity)
                verify(actual[key] === expected[key], what + ": " + key)
            else
                compare(actual[key], expected[key], what + ": " + key)
        }
    }

    function sameRows(actual, expected, what) {
        compare(actual.length, expected.length, what + ": length")
        for (let i = 0; i < expected.length; ++i)
            verify(actual[i] === expected[i], what + ": row " + i)
    }

    // Everything the window publishes or answers, against the script road.
    function compareRoads(window, script, step) {
        sameRows(window.routeRows, script.routeRows, step + ": routeRows")
        sameMap(window.routeRowsByKey, script.routeRowsByKey, step + ": routeRowsByKey", true)
        sameMap(window.rowTotalPointCounts, script.rowTotalPointCounts, step + ": rowTotalPointCounts")
        sameMap(window.rowPointKeysByKey, script.rowPointKeysByKey, step + ": rowPointKeysByKey")
        sameMap(window.pointAncestorKeysByKey, script.pointAncestorKeysByKey, step + ": pointAncestorKeysByKey")
        const keys = Object.keys(script.routeRowsByKey).concat(["missing"])
        for (const kind of ["harmonic", "harmonicBand", "band"]) {
            const what = step + " " + kind
            sameMap(window.selectionFor(kind), script.selectionFor(kind), what + ": selection")
            sameMap(window.statesFor(kind), script.statesFor(kind), what + ": states")
            sameMap(window.routeExpansionFor(kind), script.routeExpansionFor(kind), what + ": expansion")
            sameRows(window.selectedPointRows(kind), script.selectedPointRows(kind), what + ": selectedPointRows")
            for (const key of keys) {
                compare(window.rowCheckState(key, kind), script.rowCheckState(key, kind), what + ": state " + key)
                compare(window.pointSelected(key, kind), script.pointSelected(key, kind), what + ": ticked " + key)
                verify(window.effectiveRange(key, kind) === script.effectiveRange(key, kind),
                       what + ": range " + key)
            }
            const model = window.routeViewModelFor(kind), elements = script.routeViewModelFor(kind)
            compare(model.count, elements.length, what + ": shown rows")
            for (let i = 0; i < elements.length; ++i) {
                const element = model.get(i)
                compare(Object.keys(element), Object.keys(elements[i]), what + ": element " + i)
                for (const name of Object.keys(elements[i]))
                    verify(element[name] === elements[i][name], what + ": element " + i + " " + name)
            }
        }
        compare(window.selectedPointCount, script.selectedPointCount, step + ": harmonic count")
        compare(window.harmonicBandSelectedPointCount, script.harmonicBandSelectedPointCount, step + ": count")
        compare(window.bandSelectedPointCount, script.bandSelectedPointCount, step + ": band count")
        sameRows(window.selectedOperationRows(), script.selectedOperationRows(), step + ": selectedOperationRows")
        for (const key of keys)
            compare(window.pointKeysInside(key), script.pointKeysInside(key), step + ": points of " + key)
        compare(window.harmonicBandRangeValidation, script.calculateRangeValidation("harmonicBand"),
                step + ": harmonicBand validation")
        compare(window.bandRangeValidation, script.calculateRangeValidation("band"), step + ": band validation")
    }

    // Both roads over the same rows: the rebuild, ticks of every row in
    // turn, a committed map with entries that do not count, ranges, every
    // expansion flipped, and a route that loses half of its rows.
    function test_same_as_script(data) {
        const route = createTemporaryObject(routeComponent, testCase, { allRows: data.rows })
        const adapter = createTemporaryObject(adapterComponent, testCase)
        const window = createTemporaryObject(windowComponent, testCase, { routeModel: route, kvrdAdapter: adapter })
        const script = createTemporaryObject(scriptRoadComponent, testCase, { routeModel: route,
                                                                              kvrdAdapter: adapter })
        const both = action => {
            let windowError = null, scriptError = null
            try { action(window) } catch (error) { windowError = String(error) }
            try { action(script) } catch (error) { scriptError = String(error) }
            compare(windowError, scriptError, "the same failure")
        }
        both(road => road.rebuildRouteSelectionCache())
        compareRoads(window, script, "rebuilt")
        const keys = Object.keys(script.routeRowsByKey)
        const kinds = ["harmonic", "harmonicBand", "band", "other"]
        keys.forEach((key, i) => {
            both(road => road.setRowSelected(key, i % 4 !== 3, kinds[i % 4]))
            compareRoads(window, script, "ticked " + key)
        })
        both(road => road.setRowSelected(keys[0], true, "band"))
        const committed = Object.create(null)
        keys.forEach((key, i) => { committed[key] = i % 2 === 0 ? true : "true" })
        committed.missing = true
        both(road => road.commitPointSelection(committed, "harmonicBand"))
        compareRoads(window, script, "committed")
        const band = Object.create(null), harmonicBand = Object.create(null)
        keys.forEach((key, i) => {
            if (i % 3 === 0)
                band[key] = { from: i, to: i % 2 === 0 ? i + 10 : i }
            if (i % 3 === 1)
                harmonicBand[key] = i % 2 === 0 ? { from: "5", to: null } : { from: 1, to: 2 }
        })
        window.bandRangesByRowKey = band
        window.harmonicBandRangesByRowKey = harmonicBand
        script.bandRangesByRowKey = band
        script.harmonicBandRangesByRowKey = harmonicBand
        compareRoads(window, script, "ranges")
        for (const kind of kinds) {
            for (let i = 0; i <= script.routeViewModelFor(kind).length; ++i) {
                both(road => road.toggleRouteViewExpanded(kind, i))
                compareRoads(window, script, "toggled " + kind + " " + i)
            }
        }
        route.allRows = data.rows.filter((row, i) => i % 2 === 0)
        both(road => road.rebuildRouteSelectionCache())
        compareRoads(window, script, "half of the rows")
        both(road => road.rebuildRouteViewModels(true))
        compareRoads(window, script, "expansion reset")
    }

    // ---- the tree ----

    function makeTree(window) {
        return createTemporaryObject(treeComponent, testCase, { markerWindow: window,
                                                                routeViewModel: window.bandRouteViewModel })
    }

    function rowOf(tree, key) {
        const list = tree.list
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (item && item.nodeKey === key)
                return item
        }
        return null
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    // A node name with markup is shown literally: nothing is fetched from
    // the address in it.
    function test_markup_names() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>P</b><img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        const window = makeWindow([{ name: "Plant", expanded: true, children: [{ name: markup, point: true }] }])
        const tree = makeTree(window)
        tryVerify(() => rowOf(tree, "Plant/" + markup) !== null)
        const name = findChild(rowOf(tree, "Plant/" + markup), "rowName")
        compare(name.text, markup)
        compare(name.textFormat, Text.PlainText)
        testTools.waitForFrame(tree)
        wait(50)
        compare(probe.connections, 0)
    }

    function test_tree_clicks() {
        const window = makeWindow()
        const tree = makeTree(window)
        tryVerify(() => rowOf(tree, "Plant/Pump") !== null)
        // A body click on a group expands it and ticks nothing.
        mouseClick(findChild(rowOf(tree, "Plant/Pump"), "rowName"))
        tryVerify(() => rowOf(tree, "Plant/Pump/P2") !== null)
        compare(window.bandSelectedPointCount, 0)
        // A body click on a point toggles it.
        mouseClick(findChild(rowOf(tree, "Plant/Pump/P2"), "rowName"))
        compare(window.bandSelectedPointCount, 1)
        compare(rowOf(tree, "Plant/Pump").nodeCheckState, Qt.PartiallyChecked)
        verify(findChild(rowOf(tree, "Plant/Pump"), "rowCheck").partiallyChecked)
        // The group's check box ticks all, then unticks all.
        mouseClick(findChild(rowOf(tree, "Plant/Pump"), "rowCheck"))
        compare(window.bandSelectedPointCount, 3)
        verify(findChild(rowOf(tree, "Plant/Pump"), "rowCheck").checked)
        compare(rowOf(tree, "Plant/Pump").color, Theme.selectedColor)
        mouseClick(findChild(rowOf(tree, "Plant/Pump"), "rowCheck"))
        compare(window.bandSelectedPointCount, 0)
        verify(!findChild(rowOf(tree, "Plant/Pump"), "rowCheck").checked)
        compare(findChild(tree, "treeCount").text, "Выбрано: 0")
    }

    function test_tree_rows_without_source() {
        const window = makeWindow([{ name: "<b>Цех</b>", noSource: true, expanded: true,
                                     children: [{ name: "", point: true }] }])
        const tree = makeTree(window)
        tryVerify(() => rowOf(tree, "<b>Цех</b>") !== null && rowOf(tree, "<b>Цех</b>/") !== null)
        verify(!findChild(rowOf(tree, "<b>Цех</b>"), "rowCheck").visible)
        compare(findChild(rowOf(tree, "<b>Цех</b>"), "rowName").text, "<b>Цех</b>")
        compare(findChild(rowOf(tree, "<b>Цех</b>"), "rowName").textFormat, Text.PlainText)
        verify(findChild(rowOf(tree, "<b>Цех</b>/"), "rowCheck").visible)
        compare(findChild(rowOf(tree, "<b>Цех</b>/"), "rowName").text, "Без имени")
    }

    function test_tree_range_fields() {
        const window = makeWindow()
        verify(window.setRangeBoundary("Plant/Fan", "from", "100", "band"))
        verify(window.setRangeBoundary("Plant/Fan", "to", "200", "band"))
        const tree = makeTree(window)
        tryVerify(() => rowOf(tree, "Plant/Fan/F1") !== null)
        const point = rowOf(tree, "Plant/Fan/F1")
        const from = findChild(point, "fromField"), to = findChild(point, "toField")
        // Unticked: empty and disabled, although the point inherits a range.
        compare([from.text, to.text, from.enabled, to.enabled], ["", "", false, false])
        mouseClick(findChild(point, "rowCheck"))
        compare([from.text, to.text, from.enabled], ["100", "200", true])
        // Letters are refused; a typed boundary is stored on Enter.
        mouseClick(to)
        verify(to.activeFocus)
        keyClick(Qt.Key_End)
        for (let i = 0; i < 3; ++i)
            keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_X)
        compare(to.text, "")
        keyClick(Qt.Key_1)
        keyClick(Qt.Key_5)
        keyClick(Qt.Key_0)
        keyClick(Qt.Key_Return)
        compare(window.configuredRange("Plant/Fan/F1", "band").to, 150)
        compare(window.configuredRange("Plant/Fan/F1", "band").from, 100)
        // Erasing a field and leaving it inherits again.
        for (let i = 0; i < 3; ++i)
            keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Return)
        compare(window.configuredRange("Plant/Fan/F1", "band"), null)
        to.focus = false
        tryCompare(to, "text", "200")
    }

    function test_tree_empty_and_busy() {
        const window = makeWindow([])
        const tree = makeTree(window)
        verify(findChild(tree, "emptyText").visible)
        compare(findChild(tree, "emptyText").text, "Дерево маршрута недоступно")
        window.applyInProgress = true
        verify(!tree.enabled)
        compare(tree.opacity, Theme.mutedOpacity)
        window.applyInProgress = false
        compare(tree.opacity, 1)
    }

    // Recycled row items show the range texts of the row they now display.
    function test_tree_recycled_rows() {
        const children = []
        for (let i = 0; i < 60; ++i)
            children.push({ name: "P" + i, point: true })
        const window = makeWindow([{ name: "Plant", expanded: true, children: children }])
        window.setRowSelected("Plant", true, "band")
        for (let i = 0; i < 60; ++i)
            verify(window.setRangeBoundary("Plant/P" + i, "from", String(i + 1), "band"))
        const tree = makeTree(window)
        const list = tree.list
        tryVerify(() => rowOf(tree, "Plant/P1") !== null)
        list.positionViewAtIndex(55, ListView.Beginning)
        tryVerify(() => rowOf(tree, "Plant/P54") !== null)
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (item && item.nodeKey !== "Plant")
                compare(findChild(item, "fromField").text, String(Number(item.nodeKey.substring(7)) + 1),
                        item.nodeKey)
        }
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function blend(top, bottom, alpha) {
        const a = Qt.color(top), b = Qt.color(bottom)
        return Qt.rgba(a.r * alpha + b.r * (1 - alpha), a.g * alpha + b.g * (1 - alpha),
                       a.b * alpha + b.b * (1 - alpha), 1)
    }

    function expectPixel(window, item, x, y, color, what) {
        const p = item.mapToItem(window.contentItem, x, y)
        const sample = testTools.grabbedPixel(p.x, p.y)
        verify(distance(sample, color) <= 10, what + ": " + sample + " against " + color)
    }

    function test_look_tree_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Checked, partial and unchecked rows to depth 3; an inherited, an own and
    // an invalid range; then the disabled look of a run.
    function test_look_tree(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const tree = plant()
        tree[0].children.forEach(child => { child.expanded = true })
        tree[0].children[3].children[0].expanded = true
        const window = makeWindow(tree)
        window.setRowSelected("Plant/Pump/P1", true, "band")
        window.setRowSelected("Plant/Fan", true, "band")
        window.setRowSelected("Plant/Deep", true, "band")
        verify(window.setRangeBoundary("Plant/Pump", "from", "100", "band"))
        verify(window.setRangeBoundary("Plant/Pump", "to", "200", "band"))
        verify(window.setRangeBoundary("Plant/Fan/F1", "from", "50", "band"))
        verify(window.setRangeBoundary("Plant/Fan/F1", "to", "80,5", "band"))
        verify(window.setRangeBoundary("Plant/Deep/Inner/D1", "from", "300", "band"))
        verify(window.setRangeBoundary("Plant/Deep/Inner/D1", "to", "300", "band"))
        const look = createTemporaryObject(lookComponent, testCase)
        const view = createTemporaryObject(treeComponent, look.content, { markerWindow: window, height: 560,
                                                                          routeViewModel: window.bandRouteViewModel })
        tryVerify(() => rowOf(view, "Plant/Deep/Inner/D1") !== null)
        testTools.waitForFrame(look.contentItem, 5000)
        verify(look.graphicsApi !== GraphicsInfo.Software && look.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(look, "marker-selection-" + data.mode + ".png"))
        const checked = rowOf(view, "Plant/Fan/F1"), partial = rowOf(view, "Plant/Pump")
        expectPixel(look, checked, checked.width / 2 - 40, 4, Theme.selectedColor, "checked row")
        expectPixel(look, partial, partial.width / 2 - 40, 4, Theme.panelColor, "partial row")
        verify(findChild(partial, "rowCheck").partiallyChecked)
        compare(findChild(rowOf(view, "Plant/Pump/P1"), "toField").text, "200")
        compare(findChild(checked, "toField").text, "80.5")
        compare(window.bandRangeValidation, { valid: false, missingCount: 0, invalidCount: 1 })
        window.applyInProgress = true
        testTools.waitForFrame(look.contentItem, 5000)
        verify(testTools.grabWindow(look, "marker-selection-busy-" + data.mode + ".png"))
        expectPixel(look, checked, checked.width / 2 - 40, 4,
                    blend(Theme.selectedColor, Theme.backgroundColor, Theme.mutedOpacity), "checked row while busy")
    }

    // The real route model and adapter over the results fixture (Station >
    // Pump > P0, P1, made by the system's own project editor and runner).
    function test_real_route() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        const real = createTemporaryObject(realSetComponent, testCase)
        real.adapter.refresh()
        verify(real.controller.refresh(real.adapter.currentNode()))
        const window = createTemporaryObject(windowComponent, testCase, { routeModel: real.model,
                                                                          kvrdAdapter: real.adapter })
        window.rebuildRouteSelectionCache()
        const rows = real.model.allRows
        const keyOf = name => rows.filter(row => row.name === name)[0].key
        const station = keyOf("Station"), pump = keyOf("Pump"), p0 = keyOf("P0"), p1 = keyOf("P1")
        verify(window.isPointRow(window.routeRowsByKey[p0]) && window.isPointRow(window.routeRowsByKey[p1]))
        verify(!window.isPointRow(window.routeRowsByKey[pump]))
        compare(window.rowTotalPointCounts[station], 2)
        compare(window.pointKeysInside(pump), [p0, p1])
        window.setRowSelected(p1, true, "harmonicBand")
        compare(window.rowCheckState(pump, "harmonicBand"), Qt.PartiallyChecked)
        compare(window.rowCheckState(station, "harmonicBand"), Qt.PartiallyChecked)
        window.setRowSelected(station, true, "harmonicBand")
        compare(window.harmonicBandSelectedPointCount, 2)
        compare(window.rowCheckState(station, "harmonicBand"), Qt.Checked)
        compare(window.selectedOperationRows().map(row => row.name), ["P0", "P1"])
        compare(window.harmonicBandRangeValidation.missingCount, 2)
        verify(window.setRangeBoundary(station, "from", "10", "harmonicBand"))
        verify(window.setRangeBoundary(station, "to", "20", "harmonicBand"))
        verify(window.selectedRangesValid())
    }

    function plainUuid(value) {
        return String(value === undefined || value === null ? "" : value).replace(/[{}]/g, "").toLowerCase()
    }

    // A project built by the system's own editor: Station > Pump (P1, P2) and
    // Fan (F1, and P1 attached a second time) beside the example of a new
    // project. The route rows of the real route model and adapter have the
    // point counts and check states that the editor's own node list gives.
    function test_real_route_of_a_built_project() {
        const folder = TestFiles.folder + "/built-route"
        verify(TestFiles.write(folder + "/keep", ""))
        realSession.closeProject()
        verify(!realSession.loaded)
        const editor = realSession.editor
        const made = editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const station = editor.apply("group", "", { name: "Station" })
        verify(station.success, station.error)
        const pump = editor.apply("object", "", { name: "Pump" }, station.key)
        const fan = editor.apply("object", "", { name: "Fan" }, station.key)
        verify(pump.success && fan.success, pump.error + fan.error)
        const points = ["P1", "P2", "F1"].map((label, i) => {
            const made = editor.apply("point", "", { label: label }, i < 2 ? pump.key : fan.key)
            verify(made.success, made.error)
            return made
        })
        const attached = editor.attachPoints(fan.key, [points[0].uuid])
        verify(attached.success, attached.error)

        // Points per node from the editor's list: a node's own subtree.
        const nodes = editor.snapshot().nodes
        const isPoint = node => node.isDeviceSelected !== undefined
        const expected = {}
        for (const node of nodes) {
            if (isPoint(node))
                continue
            const prefix = node.key + "/"
            expected[plainUuid(node.uuid)] = nodes.filter(other => isPoint(other)
                                                            && other.key.indexOf(prefix) === 0).length
        }

        verify(realSession.selectNode(points[1].uuid))
        const real = createTemporaryObject(realSetComponent, testCase)
        real.adapter.refresh()
        verify(real.controller.refresh(real.adapter.currentNode()))
        const window = createTemporaryObject(windowComponent, testCase, { routeModel: real.model,
                                                                          kvrdAdapter: real.adapter })
        window.rebuildRouteSelectionCache()
        const rows = window.routeRows
        let compared = 0
        for (const row of rows) {
            const uuid = plainUuid(real.adapter.nodeUuid(row.sourceNode))
            if (window.isPointRow(row) || !Object.prototype.hasOwnProperty.call(expected, uuid))
                continue
            compare(window.rowTotalPointCounts[row.key], expected[uuid], row.name)
            ++compared
        }
        verify(compared >= 3, "groups and objects compared: " + compared)
        const rowNamed = name => rows.filter(row => row.name === name)[0]
        const stationRow = rowNamed("Station"), pumpRow = rowNamed("Pump"), fanRow = rowNamed("Fan")
        compare(window.rowTotalPointCounts[stationRow.key], 4)
        compare(window.rowTotalPointCounts[fanRow.key], 2)

        // The attached point is a row of its own under each parent.
        window.setRowSelected(fanRow.key, true, "band")
        compare(window.bandSelectedPointCount, 2)
        compare(window.rowCheckState(fanRow.key, "band"), Qt.Checked)
        compare(window.rowCheckState(pumpRow.key, "band"), Qt.Unchecked)
        compare(window.rowCheckState(stationRow.key, "band"), Qt.PartiallyChecked)
        window.setRowSelected(pumpRow.key, true, "band")
        compare(window.rowCheckState(stationRow.key, "band"), Qt.Checked)
        compare(window.selectedOperationRows().map(row => row.name), ["P1", "P2", "F1", "P1"])
    }

    // Ticks changed while a large route is rebuilt keep to the rows that exist.
    function test_large_route() {
        const groups = []
        // 1 + 400 + 9600 rows.
        for (let g = 0; g < 400; ++g) {
            const children = []
            for (let p = 0; p < 24; ++p)
                children.push({ name: "P" + p, point: true, children: [] })
            groups.push({ name: "G" + g, children: children })
        }
        const tree = [{ name: "Plant", expanded: true, children: groups }]
        const window = makeWindow(tree)
        compare(window.rowTotalPointCounts["Plant"], 9600)
        window.setRowSelected("Plant", true, "band")
        compare(window.bandSelectedPointCount, 9600)
        groups.splice(200, 200)
        window.routeModel.allRows = rowsOf(tree)
        // A tick changed between the route's change and the rebuild.
        window.setRowSelected("Plant/G399", false, "band")
        window.setRowSelected("Plant/G0", false, "band")
        window.rebuildRouteSelectionCache()
        compare(window.bandSelectedPointCount, 199 * 24)
        compare(window.rowCheckState("Plant", "band"), Qt.PartiallyChecked)
        compare(window.rowCheckState("Plant/G1", "band"), Qt.Checked)
        compare(window.bandRouteViewModel.count, 201)
    }
}
