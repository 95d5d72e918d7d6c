import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token

// The route panel over the real model and controller: clicks against the
// expand toggle, the right tap, device texts and states, icons, the highlight
// that follows the selection into collapsed branches, the steady viewport,
// the refusing drop area, point placement, markup shown as text, the results
// fixture through the real session, and the look in light and dark.
TestCase {
    id: testCase

    name: "RouteTreeView"
    when: windowShown
    visible: true
    width: 420
    height: 520

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    Component {
        id: setComponent

        Item {
            property alias view: routeView
            property alias model: treeModel
            property alias controller: routeController
            property alias selection: selectionController
            property alias adapter: kvrdAdapter
            property alias masterValues: masterValuesAdapter
            property alias session: routeView.session

            width: parent ? parent.width : 0
            height: parent ? parent.height : 0

            KvrdAdapter {
                id: kvrdAdapter
            }
            MasterValuesAdapter {
                id: masterValuesAdapter
                kvrdFallbackEnabled: false
                localRules: ({ T: { metrics: [{ metricKey: "rms", address: ["rms"], ab: 1, bc: 2, cd: 3 }] } })
            }
            RouteAdapter {
                id: routeAdapter
            }
            SelectionController {
                id: selectionController
            }
            RouteTreeModel {
                id: treeModel
            }
            RouteController {
                id: routeController
                kvrdAdapter: kvrdAdapter
                routeAdapter: routeAdapter
                masterValuesAdapter: masterValuesAdapter
                selectionController: selectionController
                model: treeModel
            }
            RouteTreeView {
                id: routeView
                anchors.fill: parent
                routeModel: treeModel
                routeController: routeController
                selectedNode: selectionController.selectedNode
            }
        }
    }

    SignalSpy {
        id: menuSpy
        signalName: "pointMenuRequested"
    }

    SignalSpy {
        id: settingsSpy
        signalName: "objectSettingsRequested"
    }

    property var set: null
    property var view: null
    property var list: null

    function init() {
        failOnWarning(/.?/)
        kvrd.reset()
        projectSession.reset()
        projectSession.editor.reset()
        projectSession.recorder.reset()
        kvrd.answers.replies.activateNode = true
    }

    function cleanup() {
        Theme.setThemeMode("system")
        set = null
        view = null
        list = null
    }

    function uuidText(index) {
        return "{0000000" + index + "-aaaa-bbbb-cccc-00000000000" + index + "}"
    }

    function makeTree(spec, parent) {
        const node = createTemporaryObject(nodeComponent, testCase, {
            name: spec.name, uuid: spec.uuid !== undefined ? spec.uuid : "{" + spec.name + "}",
            parent: parent === undefined ? null : parent
        })
        for (const key in spec.extra || {})
            node[key] = spec.extra[key]
        const children = []
        for (const child of spec.children || [])
            children.push(makeTree(child, node))
        node.children = children
        return node
    }

    // The view over a tree; the bridge's current node is `current` (the root
    // when not given).
    function show(root, current, appearances) {
        if (appearances !== undefined)
            projectSession.editor.answers.replies.nodeAppearances = appearances
        set = createTemporaryObject(setComponent, testCase)
        verify(set)
        view = set.view
        list = findChild(view, "routeList")
        menuSpy.target = view
        menuSpy.clear()
        settingsSpy.target = view
        settingsSpy.clear()
        const node = current || root
        kvrd.node = node
        set.adapter.refresh()
        verify(set.controller.refresh(node))
        testTools.waitForFrame(view)
        return view
    }

    // R → [G → [P1, P2], H → [P3]]
    function smallTree() {
        return makeTree({ name: "R", children: [{ name: "G", children: [{ name: "P1" }, { name: "P2" }] },
                                                 { name: "H", children: [{ name: "P3" }] }] })
    }

    function rowAt(index) {
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const item = list.itemAtIndex(index)
        verify(item, "row " + index)
        return item
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function indexOfName(name) {
        for (let i = 0; i < set.model.count; ++i) {
            if (set.model.get(i).name === name)
                return i
        }
        return -1
    }

    function keyOfName(name) {
        return set.model.allRows.find(row => row.name === name).key
    }

    function test_layout_and_buttons() {
        show(smallTree())
        compare(part(view, "routeTitleBar").title, "Маршрут")
        compare(part(view, "routeTitleBar").counterText, "6")
        verify(!part(view, "routeEmptyText").visible)
        compare(part(view, "routeStatus").text, "Иерархия маршрута загружена")
        compare(Token.name(part(view, "routeStatus").color), Token.name(Theme.successColor))
        const settings = part(view, "objectSettingsButton")
        verify(settings.enabled)
        compare(settings.toolTipText, "Настройки объекта")
        compare(settings.Accessible.description, "Настроить превышения")
        mouseClick(settings)
        compare(settingsSpy.count, 1)
        set.masterValues.kvrdFallbackEnabled = true
        mouseClick(part(view, "showExceedancesButton"))
        compare(set.controller.statusMessage, "Превышения в доступной части маршрута не найдены")
        compare(part(view, "routeTitleBar").counterText, "0")
        tryVerify(() => part(view, "routeEmptyText").visible)
        compare(part(view, "routeEmptyText").text, "Маршрут пока недоступен")
        mouseClick(part(view, "showAllNodesButton"))
        compare(list.count, 6)
        compare(set.controller.statusMessage, "Показана вся иерархия маршрута")
        // The text buttons take the tool button's height.
        compare(part(view, "showAllNodesButton").height, settings.implicitHeight)
    }

    function test_filter_row_widths_data() {
        return [{ tag: "room to spare", width: 420 }, { tag: "the route's least width", width: 180 }]
    }

    // With room, "Все превышения" takes what "Показать все" leaves; in a
    // panel too narrow for both texts each gives way, and neither shrinks to
    // nothing (a stop of the Tab chain that cannot be seen).
    function test_filter_row_widths(data) {
        show(smallTree())
        set.width = Theme.scaled(data.width)
        const row = part(view, "routeFilterButtons")
        const exceedances = part(view, "showExceedancesButton")
        const allNodes = part(view, "showAllNodesButton")
        const settings = part(view, "objectSettingsButton")
        waitForRendering(row)
        const room = row.width - settings.width - 2 * row.spacing
        compare(exceedances.width + allNodes.width, room, "the row is shared out whole")
        if (room >= exceedances.implicitWidth + allNodes.implicitWidth) {
            compare(allNodes.width, allNodes.implicitWidth)
            verify(exceedances.width >= exceedances.implicitWidth)
        } else {
            for (const button of [exceedances, allNodes])
                verify(button.width >= Theme.scaled(40), button.objectName + " " + button.width + " wide")
        }
    }

    function test_without_controller() {
        show(smallTree())
        view.routeController = null
        for (const name of ["showExceedancesButton", "objectSettingsButton", "showAllNodesButton"])
            verify(!part(view, name).enabled, name)
        compare(part(view, "objectSettingsIcon").opacity, 0.5)
        compare(part(view, "routeStatus").text, "")
        view.toggleRouteNode(1, keyOfName("G"), 0)
        compare(list.count, 6)
        view.routeModel = null
        compare(part(view, "routeTitleBar").counterText, "0")
        compare(view.visibleIndexByKey(keyOfName("G")), -1)
        compare(view.visibleIndexByNode(set.selection.selectedNode, "x"), -1)
    }

    // A click highlights at once and activates with source "tree"; the
    // expand toggle only toggles.
    function test_click_against_toggle() {
        const root = smallTree()
        show(root)
        const p2 = rowAt(3)
        mouseClick(p2, p2.width - 20, p2.height / 2)
        compare(view.selectedNodeKey, keyOfName("P2"))
        compare(list.currentIndex, 3)
        compare(set.selection.selectedNode, root.children[0].children[1])
        compare(set.controller.lastActivationSource, "tree")
        compare(kvrd.node, root.children[0].children[1])
        verify(p2.selectedNode)
        const g = rowAt(1)
        const toggle = part(g, "toggle")
        mouseClick(toggle)
        compare(list.count, 4)
        compare(set.selection.selectedNode, root.children[0].children[1], "the toggle activates nothing")
        verify(!set.model.get(1).expanded)
    }

    // Right taps open the point menu only for a point with preview channels
    // on a device that is not mobile.
    function test_right_tap_data() {
        return [
            { tag: "channels", look: { nodeType: 2, deviceSelected: true, previewChannels: [{ index: 0 }] },
              menu: true },
            { tag: "no channels", look: { nodeType: 2, deviceSelected: true, previewChannels: [] }, menu: false },
            { tag: "mobile", look: { nodeType: 2, deviceSelected: true, deviceMobile: true,
                                     previewChannels: [{ index: 0 }] }, menu: false },
            { tag: "no appearance", look: null, menu: false }
        ]
    }

    function test_right_tap(data) {
        const root = makeTree({ name: "R", children: [{ name: "P", uuid: uuidText(1) }] })
        const looks = {}
        if (data.look)
            looks[uuidText(1).slice(1, -1)] = data.look
        show(root, root, looks)
        const row = rowAt(1)
        mouseClick(row, 40, row.height / 2, Qt.RightButton)
        compare(menuSpy.count, data.menu ? 1 : 0)
        if (data.menu) {
            compare(menuSpy.signalArguments[0][0], root.children[0])
            compare(menuSpy.signalArguments[0][1], row)
            compare(menuSpy.signalArguments[0][2], 40)
        }
        compare(set.selection.selectedNode.name, root.name, "a right tap activates nothing")
    }

    // Device texts and states: none, mobile, the recorder's device, others.
    function test_device_texts_data() {
        return [
            { tag: "no device", look: { nodeType: 2, deviceSelected: false, recordCount: 3 },
              text: "Устройство не выбрано", selected: false, state: "disconnected", status: "Нет связи", count: 3,
              owner: false },
            { tag: "mobile", look: { nodeType: 2, deviceSelected: true, deviceMobile: true, deviceUuid: "d1" },
              text: "Мобильное", selected: true, state: "mobile", status: "Мобильный прибор · обмен записями",
              count: -1, owner: true },
            { tag: "recorder's device", look: { nodeType: 2, deviceSelected: true, deviceAlias: "A",
                                                deviceName: "Stand", deviceId: "7", deviceUuid: "d1",
                                                recordCount: 0 },
              text: "A : Stand : 7", selected: true, state: "receiving", status: "Приём данных", count: 0,
              owner: true },
            { tag: "other device", look: { nodeType: 2, deviceSelected: true, deviceName: "Other",
                                           deviceUuid: "d2" },
              text: " : Other : ", selected: true, state: "disconnected", status: "Нет связи", count: -1,
              owner: false },
            { tag: "object", look: { nodeType: 1, deviceSelected: true, recordCount: 5 }, text: "",
              selected: false, state: "disconnected", status: "Нет связи", count: 5, owner: false }
        ]
    }

    function test_device_texts(data) {
        const root = makeTree({ name: "R", children: [{ name: "P", uuid: uuidText(2).toUpperCase() }] })
        const looks = {}
        looks[uuidText(2).slice(1, -1)] = data.look
        projectSession.recorder.connectionDeviceUuid = "d1"
        projectSession.recorder.connectionState = "receiving"
        projectSession.recorder.connectionStatus = "Приём данных"
        projectSession.recorder.connectionDetail = "Устройство «A» — Stand, идентификатор «7»."
        projectSession.recorder.connectionReason = "Драйвер сообщает состояние INIT_IN_PROGRESS."
        show(root, root, looks)
        const row = rowAt(1)
        compare(row.deviceText, data.text)
        compare(row.deviceSelected, data.selected)
        compare(row.deviceState, data.state)
        compare(row.deviceStatus, data.status)
        compare(row.deviceDetail, data.owner && data.state !== "mobile" ? projectSession.recorder.connectionDetail : "")
        compare(row.deviceReason, data.owner && data.state !== "mobile" ? projectSession.recorder.connectionReason : "")
        compare(row.recordCount, data.count)
        compare(row.connectionOwner, data.owner)
        // The live state follows the recorder.
        projectSession.recorder.connectionState = "stale"
        compare(row.deviceState, data.state === "receiving" ? "stale" : data.state)
    }

    // The recorder's reason under the state of its device's point, and the
    // tool tips of the reason and of the connection dot on hover in the tree.
    function test_connection_reason_tool_tips() {
        const root = makeTree({ name: "R", children: [{ name: "P", uuid: uuidText(2).toUpperCase() }] })
        const looks = {}
        looks[uuidText(2).slice(1, -1)] = { nodeType: 2, deviceSelected: true, deviceAlias: "Стойка",
                                            deviceName: "Rivulet", deviceId: "127.0.0.1:7391::0", deviceUuid: "d1" }
        const recorder = projectSession.recorder
        recorder.connectionDeviceUuid = "d1"
        recorder.connectionState = "connecting"
        recorder.connectionStatus = "Устройство не отвечает 4 с."
        recorder.connectionDetail = "Устройство «Стойка» — Zevaziru 127.0.0.1:7391, слот 0. Запрос конфигурации "
                + "http://127.0.0.1:7391/zevaziruConfig?index=0 не прошёл: в соединении отказано: по этому адресу "
                + "служба не запущена. Драйвер повторяет запрос каждую секунду."
        recorder.connectionReason = "В соединении отказано: по этому адресу служба не запущена."
        show(root, root, looks)
        const row = rowAt(1)
        const label = part(row, "connectionReasonLabel")
        tryVerify(() => label.visible && label.text === recorder.connectionReason, 5000)
        for (const name of ["connectionReasonLabel", "connectionDot"]) {
            const item = part(row, name)
            const tip = part(row, name === "connectionDot" ? "connectionToolTip" : "connectionReasonToolTip")
            mouseMove(item, item.width / 2, item.height / 2)
            tryCompare(tip, "visible", true, 5000, name)
            verify(tip.text.indexOf(recorder.connectionDetail) >= 0, tip.text)
            mouseMove(list, 2, list.height - 2)
            tryCompare(tip, "visible", false, 5000, name)
        }
        recorder.connectionReason = ""
        verify(!label.visible)
    }

    // Icons by node type and kind, out-of-range kinds falling back to the
    // first of their list; every URL loads.
    function test_icons_data() {
        return [
            { tag: "point", look: { nodeType: 2, groupType: 3 }, icon: "point" },
            { tag: "group", look: { nodeType: 0, groupType: 0 }, icon: "group" },
            { tag: "factory", look: { nodeType: 0, groupType: 1 }, icon: "group-factory" },
            { tag: "unit", look: { nodeType: 0, groupType: 4 }, icon: "group-unit" },
            { tag: "group type 7", look: { nodeType: 0, groupType: 7 }, icon: "group" },
            { tag: "group type text", look: { nodeType: 0, groupType: "2.5" }, icon: "group" },
            { tag: "type missing", look: { groupType: 2 }, icon: "group-cnc-machine" },
            { tag: "no appearance", look: null, icon: "group" },
            { tag: "object", look: { nodeType: 1, objectType: 0 }, icon: "object" },
            { tag: "pump", look: { nodeType: 1, objectType: 7 }, icon: "object-pump" },
            { tag: "engine", look: { nodeType: 1, objectType: 10 }, icon: "object-electrical-engine" },
            { tag: "object type 11", look: { nodeType: 1, objectType: 11 }, icon: "object" },
            { tag: "object type -1", look: { nodeType: 1, objectType: -1 }, icon: "object" },
            { tag: "unknown node type", look: { nodeType: 5, objectType: 2 }, icon: "object-rolling-bearing" }
        ]
    }

    function test_icons(data) {
        const root = makeTree({ name: "R", children: [{ name: "N", uuid: uuidText(3) }] })
        const looks = {}
        if (data.look)
            looks[uuidText(3).slice(1, -1)] = data.look
        for (const mode of ["light", "dark"]) {
            Theme.setThemeMode(mode)
            show(root, root, looks)
            const icon = part(rowAt(1), "icon")
            compare(String(icon.source), String(Theme.projectTreeIcons[data.icon]))
            verify(String(icon.source).indexOf("qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/project-tree/" + data.icon
                                               + (mode === "dark" ? "-dark.svg" : ".svg")) === 0, icon.source)
            tryCompare(icon, "status", Image.Ready)
        }
    }

    // Every file of the tables loads.
    function test_every_icon_loads() {
        show(smallTree())
        const names = view.groupIconNames.concat(view.objectIconNames, ["point"])
        compare(names.length, 17)
        for (const name of names) {
            const image = createTemporaryQmlObject("import QtQuick; Image { sourceSize.width: 24 }", testCase)
            image.source = Theme.projectTreeIcons[name]
            tryCompare(image, "status", Image.Ready, 5000, name)
        }
    }

    function test_node_keys() {
        show(smallTree())
        compare(view.nodeKey(null), "")
        compare(view.nodeKey({ uuid: "{A}", id: "b" }), "{A}")
        compare(view.nodeKey({ id: 5 }), "5")
        compare(view.nodeKey({ uuid: null, id: "b" }), "")
        compare(view.nodeKey({ nodeId: "n" }), "n")
        compare(view.appearanceKey({ uuid: "{AB-Cd}" }), "ab-cd")
        compare(view.appearanceKey({}), "")
        compare(view.parentNode({ parent: function () { throw new Error("x") } }), null)
        compare(view.parentNode({ parent: function () { return this.up }, up: { name: "u" } }).name, "u")
    }

    // A node selected elsewhere that sits in a collapsed branch is revealed,
    // highlighted and scrolled into view; a null selection leaves the
    // highlight where it was.
    function test_highlight_follows_selection() {
        const root = smallTree()
        show(root)
        set.model.toggleExpanded(1)
        set.model.toggleExpanded(0)
        compare(list.count, 1)
        const p2 = root.children[0].children[1]
        set.selection.selectNode(p2)
        tryCompare(view, "selectedNodeKey", keyOfName("P2"))
        compare(list.currentIndex, indexOfName("P2"))
        verify(set.model.rowByKey(keyOfName("G")).expanded)
        compare(list.count, 6)
        set.selection.selectNode(null)
        wait(0)
        compare(view.selectedNodeKey, keyOfName("P2"))
        // A rebuild keeps the highlight on the row with the same key.
        set.model.replace(set.model.allRows.slice(), true, true, "tree")
        wait(0)
        compare(view.selectedNodeKey, keyOfName("P2"))
        // A node that is nowhere in the tree leaves the highlight.
        set.selection.selectNode(makeTree({ name: "Elsewhere" }))
        wait(0)
        compare(view.selectedNodeKey, keyOfName("P2"))
    }

    // With a node under two parents the highlighted occurrence is kept while
    // it still shows the node.
    function test_highlight_keeps_occurrence() {
        const shared = makeTree({ name: "S" })
        const root = makeTree({ name: "R", children: [{ name: "A" }, { name: "B" }] })
        root.children[0].children = [shared]
        root.children[1].children = [shared]
        show(root)
        const second = set.model.rowsByNodeId["{S}"][1]
        const row = rowAt(view.visibleIndexByKey(second.key))
        mouseClick(row, row.width - 20, row.height / 2)
        compare(view.selectedNodeKey, second.key)
        view.syncSelectedNode()
        compare(view.selectedNodeKey, second.key)
        compare(view.visibleIndexByNode(shared, ""), 2)
        compare(view.visibleIndexByNode({}, "{S}"), 2)
        compare(view.visibleIndexByNode({}, ""), -1)
    }

    // R → 30 groups of 6 points; the list is short.
    function longTree() {
        const groups = []
        for (let g = 0; g < 30; ++g) {
            const points = []
            for (let p = 0; p < 6; ++p)
                points.push({ name: "g" + g + "p" + p })
            groups.push({ name: "g" + g, children: points })
        }
        return makeTree({ name: "R", children: groups })
    }

    // The toggled row keeps its height in the viewport over the three passes.
    function test_steady_viewport() {
        show(longTree())
        for (let g = 0; g < 30; ++g)
            set.model.rowByKey(keyOfName("g" + g)).expanded = false
        set.model.rebuild()
        for (let g = 0; g < 12; ++g)
            set.model.rowByKey(keyOfName("g" + g)).expanded = true
        set.model.rebuild()
        const target = indexOfName("g12")
        list.positionViewAtIndex(target, ListView.End)
        list.forceLayout()
        const item = list.itemAtIndex(target)
        verify(item)
        const before = item.y - list.contentY
        verify(before > list.height / 2, "the row is low in the viewport")
        const timer = part(view, "routeViewportRestore")
        view.toggleRouteNode(target, item.nodeKey, item.y)
        compare(timer.remainingPasses, 3)
        compare(timer.anchorViewportY, before)
        verify(timer.running)
        tryCompare(timer, "remainingPasses", 0)
        verify(!timer.running)
        const after = list.itemAtIndex(indexOfName("g12"))
        verify(after)
        verify(Math.abs(after.y - list.contentY - before) <= 1, "row at " + (after.y - list.contentY) + ", was " + before)
        verify(set.model.get(indexOfName("g12")).expanded)
    }

    // Collapsing near the end of the list: the content position is limited
    // to the list's range.
    function test_steady_viewport_clamp() {
        show(longTree())
        list.positionViewAtEnd()
        list.forceLayout()
        const target = indexOfName("g29")
        const item = list.itemAtIndex(target)
        verify(item)
        view.toggleRouteNode(target, item.nodeKey, item.y)
        const timer = part(view, "routeViewportRestore")
        tryCompare(timer, "remainingPasses", 0)
        const highest = list.originY + Math.max(0, list.contentHeight - list.height)
        verify(list.contentY <= highest + 0.5, list.contentY + " > " + highest)
        verify(list.contentY >= list.originY - 0.5)
        // An anchor that has vanished ends the passes.
        timer.anchorKey = "gone"
        timer.remainingPasses = 2
        view.restoreViewport()
        compare(timer.remainingPasses, 0)
    }

    function test_drop_area_refuses() {
        show(smallTree())
        const area = part(view, "routeNodeDropArea")
        verify(!area.enabled)
        view.pointPlacementEnabled = true
        verify(area.enabled)
        compare(area.keys, ["application/x-kvrd-vovezero-route-node"])
        verify(area.z > 1000)
        const drag = { accepted: false, action: Qt.IgnoreAction }
        view.acceptRouteNodeDrag(drag)
        verify(drag.accepted)
        compare(drag.action, Qt.CopyAction)
        const drop = { accepted: true }
        view.refuseRouteNodeDrop(drop)
        verify(!drop.accepted)
    }

    // During placement the rows whose nearest 3D-scheme ancestor is the
    // selected node may be dragged.
    function test_point_placement() {
        const root = makeTree({ name: "R", extra: { model3DName: "plant.glb", scheme3DActive: true }, children: [
            { name: "O", extra: { model3DName: " ", scheme3DActive: true }, children: [{ name: "P" }] },
            { name: "Q", extra: { model3DName: "q.glb", scheme3DActive: true }, children: [{ name: "S" }] }] })
        show(root)
        set.selection.selectNode(root)
        const p = rowAt(indexOfName("P"))
        verify(!p.pointDragEnabled, "placement off")
        view.pointPlacementEnabled = true
        verify(p.pointDragEnabled)
        verify(rowAt(indexOfName("Q")).pointDragEnabled)
        verify(!rowAt(indexOfName("S")).pointDragEnabled, "S belongs to Q's scheme")
        verify(!rowAt(indexOfName("R")).pointDragEnabled)
        compare(view.modelOwner(root.children[0].children[0]), root)
        verify(view.nodeHas3DSettings(root))
        verify(!view.nodeUsesObjectWorkspace(root.children[0].children[0]))
        verify(view.nodeUsesObjectWorkspace(root.children[1]))
    }

    function test_appearances_follow_project() {
        const root = makeTree({ name: "R", children: [{ name: "P", uuid: uuidText(4) }] })
        show(root, root, {})
        compare(rowAt(1).recordCount, -1)
        const looks = {}
        looks[uuidText(4).slice(1, -1)] = { nodeType: 2, recordCount: 9, deviceSelected: false }
        projectSession.editor.answers.replies.nodeAppearances = looks
        projectSession.projectChanged()
        compare(rowAt(1).recordCount, 9)
        compare(rowAt(1).deviceText, "Устройство не выбрано")
        compare(String(part(rowAt(1), "icon").source), String(Theme.projectTreeIcons["point"]))
    }

    // Hostile project data: ids that name prototype members, markup in names
    // and appearances (shown literally, nothing fetched) and 5000 points.
    function test_hostile_values() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        const points = []
        for (let i = 0; i < 5000; ++i)
            points.push({ name: i === 0 ? markup : "p" + i, uuid: i === 1 ? "__proto__" : i === 2 ? "constructor"
                                                                  : "{p" + i + "}" })
        const root = makeTree({ name: "R", uuid: "__proto__", children: points })
        const looks = JSON.parse("{\"__proto__\": {\"nodeType\": 2, \"deviceSelected\": true, \"deviceName\": "
                                 + JSON.stringify(markup) + "}}")
        show(root, root, looks)
        compare(list.count, 5001)
        const first = rowAt(1)
        compare(first.nodeName, markup)
        compare(part(first, "nameLabel").textFormat, Text.PlainText)
        compare(view.routeNodeDeviceAppearance(root.children[2]), {})
        compare(rowAt(2).deviceText, " : " + markup + " : ")
        compare(rowAt(3).recordCount, -1)
        compare(view.routeNodeDeviceAppearance({ uuid: "constructor" }), {})
        view.selectedNode = root.children[4999]
        tryCompare(view, "selectedNodeKey", set.model.allRows[5000].key)
        // Scrolled just enough to show the last row.
        list.forceLayout()
        const last = list.itemAtIndex(5000)
        verify(last)
        verify(last.y >= list.contentY && last.y + last.height <= list.contentY + list.height + 1,
               last.y + " in " + list.contentY + " + " + list.height)
        testTools.waitForFrame(view)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- the results fixture through the real session

    RealProjectSession {
        id: realSession
    }

    function test_real_fixture_route() {
        const made = realSession.openResultsFixture()
        verify(made.success, made.error)
        verify(realSession.selectNode(made.points.P0))
        show(makeTree({ name: "placeholder" }))
        set.adapter.bridge = realSession.bridge
        view.session = realSession
        set.masterValues.localRules = { T1: { metrics: [{ metricKey: "rms", address: ["rms"], ab: 0.1, bc: 0.2,
                                                          cd: 0.5 }] } }
        set.adapter.refresh()
        verify(set.controller.refresh(set.adapter.currentNode()))
        const station = indexOfName("Station")
        verify(station >= 0)
        const names = [0, 1, 2, 3].map(i => set.model.get(station + i).name)
        compare(names, ["Station", "Pump", "P0", "P1"])
        for (const name of ["P0", "P1"]) {
            const row = rowAt(indexOfName(name))
            compare(row.recordCount, made.records[name].length, name)
            compare(row.deviceText.indexOf("Stand") >= 0, true, row.deviceText)
            compare(String(part(row, "icon").source), String(Theme.projectTreeIcons["point"]))
        }
        verify(String(part(rowAt(station), "icon").source).indexOf("/project-tree/group") > 0)
        verify(String(part(rowAt(station + 1), "icon").source).indexOf("/project-tree/object") > 0)
        verify(set.controller.recalculateAllPointExceedances({}, "T1"))
        tryVerify(() => !set.controller.exceedanceScanRunning, 30000)
        compare(set.controller.statusMessage, "Проверено точек: 2 · с превышениями: 2")
        for (let i = station; i < station + 4; ++i) {
            const row = rowAt(i)
            verify(row.nodeHasExceedance, row.nodeName)
            compare(Token.name(row.nodeStateColor), Token.name(Theme.dataAlarmColor), row.nodeName)
        }
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 380
            height: 420
            visible: true
            color: Theme.backgroundColor
            title: "Route panel"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_route_panel_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A three-level tree with one exceeding point and the filter on: the
    // state colours of the point and its parents, and the icons.
    function test_look_route_panel(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        const root = makeTree({ name: "Цех", uuid: uuidText(5), children: [
            { name: "Насос", uuid: uuidText(6), children: [{ name: "Подшипник", uuid: uuidText(7) },
                                                            { name: "Вал", uuid: uuidText(8) }] },
            { name: "Вентилятор", uuid: uuidText(9), children: [{ name: "Опора" }] }] })
        const looks = {}
        looks[uuidText(5).slice(1, -1)] = { nodeType: 0, groupType: 1 }
        looks[uuidText(6).slice(1, -1)] = { nodeType: 1, objectType: 7 }
        looks[uuidText(7).slice(1, -1)] = { nodeType: 2, recordCount: 4, deviceSelected: true, deviceAlias: "A",
                                            deviceName: "Stand", deviceId: "1" }
        looks[uuidText(8).slice(1, -1)] = { nodeType: 2, recordCount: 2, deviceSelected: false }
        projectSession.editor.answers.replies.nodeAppearances = looks
        set = createTemporaryObject(setComponent, window.content)
        view = set.view
        list = findChild(view, "routeList")
        kvrd.node = root
        set.adapter.refresh()
        verify(set.controller.refresh(root))
        set.model.updateNodeState(uuidText(7), "Аварийный уровень", String(Theme.dataAlarmColor), 3, true, true, true)
        set.model.updateNodeState(uuidText(8), "Норма", String(Theme.dataNormalColor), 0, false, true, true)
        set.model.aggregateParentExceedances()
        set.model.showAllExceedances()
        compare(list.count, 3)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "route-panel-" + data.mode + ".png"))
        for (let i = 0; i < 3; ++i) {
            const dot = findChild(findChild(list.itemAtIndex(i), "pointStatus"), "stateDot")
            const sample = pixelAt(window, dot, dot.width / 2, dot.height / 2)
            verify(distance(sample, Theme.dataAlarmColor) <= 8, "row " + i + ": " + sample)
        }
        const panel = pixelAt(window, view, view.width / 2, view.height - 60)
        verify(distance(panel, Theme.panelColor) <= 8, "panel " + panel)
        // Each icon draws its stroke: some pixel in its box differs from the row.
        for (let i = 0; i < 3; ++i) {
            const icon = findChild(list.itemAtIndex(i), "icon")
            compare(icon.status, Image.Ready)
            let inked = 0
            for (let x = 2; x < 24; x += 2) {
                for (let y = 2; y < 24; y += 2) {
                    if (distance(pixelAt(window, icon, x, y), Theme.panelColor) > 40)
                        ++inked
                }
            }
            verify(inked > 3, "icon " + i + " drew " + inked + " samples")
        }
    }
}
