import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// Route points pinned on a picture scheme, over the real route model: the
// drop function for both payloads, the picture's edges, the pin lock, moving
// a pin, storing and restoring with duplicates and foreign entries, a route
// model that fills late, marker drags and clicks, removal, route states and
// the placement messages.
//
// The tree: "Цех" (the scheme owner, picture.png) → "Насос" → points
// "Подшипник" (p1) and "Вал" (p2); "Вентилятор", a nested object with a scheme
// of its own → point "Опора" (p3). Route keys are "r/…", node keys the UUIDs.
TestCase {
    id: testCase

    name: "SchemePins"
    when: windowShown
    visible: true
    width: 800
    height: 500

    readonly property string dataUrl: Qt.resolvedUrl("data/scheme/")
    readonly property string mime: "application/x-kvrd-vovezero-route-node"
    // picture.png (64 × 32) fitted into 752 × 452: 752 × 376 at (24, 62).
    readonly property real imageX: 24
    readonly property real imageY: 62
    readonly property real paintedWidth: 752
    readonly property real paintedHeight: 376

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    Component {
        id: modelComponent

        RouteTreeModel {}
    }

    Component {
        id: viewComponent

        Object3DWorkspace {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 260
            height: 500
            visible: true
            color: Theme.backgroundColor

            Item {
                id: lookContent

                anchors.fill: parent
            }
        }
    }

    property var tree: ({})
    property var model: null

    function uuid(index) {
        return "{0000000" + index + "-aaaa-bbbb-cccc-00000000000" + index + "}"
    }

    function init() {
        failOnWarning(/.?/)
        projectSession.reset()
        projectSession.answers.reset()
        projectSession.filePath = "/projects/plant/Plant.kvrd"
        projectSession.answers.replies.projectMediaUrl = name => testCase.dataUrl + name
        testTools.removeSetting("ModelInteraction")
        const plant = node({ name: "Цех", uuid: uuid(1), model3DName: "picture.png", scheme3DActive: true })
        const pump = node({ name: "Насос", uuid: uuid(2), parent: plant })
        const fan = node({ name: "Вентилятор", uuid: uuid(5), parent: plant, model3DName: "fan.png",
                           scheme3DActive: true })
        tree = {
            plant: plant, pump: pump, fan: fan,
            p1: node({ name: "Подшипник", uuid: uuid(3), parent: pump }),
            p2: node({ name: "Вал", uuid: uuid(4), parent: pump }),
            p3: node({ name: "Опора", uuid: uuid(6), parent: fan })
        }
        model = createTemporaryObject(modelComponent, testCase)
    }

    function node(properties) {
        return createTemporaryObject(nodeComponent, testCase, properties)
    }

    function row(key, parentKey, target) {
        return { key: key, parentKey: parentKey, nodeId: target.uuid, name: target.name, sourceNode: target,
                 depth: parentKey === "" ? 0 : 1, expanded: true, hasChildren: false }
    }

    function fillRoute() {
        const t = tree
        model.replace([row("r", "", t.plant), row("r/pump", "r", t.pump), row("r/pump/p1", "r/pump", t.p1),
                       row("r/pump/p2", "r/pump", t.p2), row("r/fan", "r", t.fan), row("r/fan/p3", "r/fan", t.p3)],
                      true, true, "tree")
    }

    function makeView(filled) {
        if (filled !== false)
            fillRoute()
        const view = createTemporaryObject(viewComponent, testCase, { selectedNode: tree.plant, routeModel: model })
        verify(view)
        tryCompare(view, "pointPlacementEnabled", true)
        compare(findChild(view, "projectSchemeImage").paintedWidth, paintedWidth)
        return view
    }

    function payload(projectFile, key) {
        const text = JSON.stringify({ projectFile: projectFile, nodeKey: key })
        return { formats: [mime], data: format => format === mime ? text : "" }
    }

    function dropMime(view, projectFile, key, x, y) {
        const p = payload(projectFile, key)
        return view.dropRouteNode(p.formats, p.data, null, x, y)
    }

    function source(projectFile, key, target) {
        return { draggedProjectFile: projectFile, draggedNodeKey: key, draggedNode: target }
    }

    function pins(view) {
        const list = []
        for (let i = 0; i < view.pinnedPointsModel.count; ++i)
            list.push(view.pinnedPointsModel.get(i))
        return list
    }

    function stored() {
        return tree.plant.scheme3DPointPlacements.map(entry => entry.nodeKey)
    }

    function marker(view, key) {
        const item = findChild(view, "pointMarker_" + key)
        verify(item, key)
        return item
    }

    // ---- drops

    function test_drop_data() {
        const file = "/projects/plant/Plant.kvrd"
        const middle = 250
        return [
            { tag: "route drag", mime: [file, "r/pump/p1"], x: 400, y: middle, taken: true,
              message: "Узел «Подшипник» закреплён" },
            { tag: "in-app drag", source: [file, "r/pump/p1", "p1"], x: 400, y: middle, taken: true,
              message: "Узел «Подшипник» закреплён" },
            { tag: "route drag from another project", mime: ["/other/Plant.kvrd", "r/pump/p1"], x: 400, y: middle,
              taken: false, message: "Точка принадлежит другому проекту" },
            { tag: "in-app drag from another project", source: ["/other/Plant.kvrd", "r/pump/p1", "p1"], x: 400,
              y: middle, taken: false, message: "" },
            { tag: "a point of a nested scheme", mime: [file, "r/fan/p3"], x: 400, y: middle, taken: false,
              message: "Этот узел принадлежит другой схеме" },
            { tag: "a key without a row", mime: [file, "r/nowhere"], x: 400, y: middle, taken: false, message: "" },
            { tag: "an inherited member's name", mime: [file, "constructor"], x: 400, y: middle, taken: false,
              message: "" },
            { tag: "outside the picture", mime: [file, "r/pump/p1"], x: 400, y: 40, taken: false,
              message: "Метка вне изображения схемы" },
            { tag: "on the right edge", mime: [file, "r/pump/p1"], x: 776, y: middle, taken: true, sceneX: 1,
              message: "Узел «Подшипник» закреплён" },
            { tag: "1 px right of the edge", mime: [file, "r/pump/p1"], x: 777, y: middle, taken: false,
              message: "Метка вне изображения схемы" },
            { tag: "on the top left corner", mime: [file, "r/pump/p1"], x: 24, y: 62, taken: true, sceneX: 0,
              sceneY: 0, message: "Узел «Подшипник» закреплён" }
        ]
    }

    function test_drop(data) {
        const view = makeView()
        let taken
        if (data.mime)
            taken = dropMime(view, data.mime[0], data.mime[1], data.x, data.y)
        else
            taken = view.dropRouteNode([], null, source(data.source[0], data.source[1], tree[data.source[2]]),
                                       data.x, data.y)
        compare(taken, data.taken)
        compare(view.placementMessage, data.message)
        compare(view.pinnedPointsModel.count, data.taken ? 1 : 0)
        if (!data.taken) {
            compare(tree.plant.scheme3DPointPlacements, [])
            return
        }
        const pin = view.pinnedPointsModel.get(0)
        compare(pin.nodeKey, uuid(3))
        compare(pin.ownerKey, uuid(1))
        compare(pin.label, "Подшипник")
        fuzzyCompare(pin.sceneX, data.sceneX !== undefined ? data.sceneX : (data.x - imageX) / paintedWidth, 1e-9)
        fuzzyCompare(pin.sceneY, data.sceneY !== undefined ? data.sceneY : (data.y - imageY) / paintedHeight, 1e-9)
        compare(tree.plant.scheme3DPointPlacements.length, 1)
        const entry = tree.plant.scheme3DPointPlacements[0]
        compare(entry.nodeKey, uuid(3))
        compare(entry.label, "Подшипник")
        fuzzyCompare(entry.sceneX, pin.sceneX, 1e-9)
        compare(entry.sceneZ, 0)
    }

    function test_broken_payload_is_ignored() {
        const view = makeView()
        verify(!view.dropRouteNode([mime], () => "{broken", null, 400, 250))
        compare(view.placementMessage, "")
        compare(view.pinnedPointsModel.count, 0)
    }

    function test_same_node_twice_moves_the_pin() {
        const view = makeView()
        const file = projectSession.filePath
        verify(dropMime(view, file, "r/pump/p1", 400, 250))
        verify(view.dropRouteNode([], null, source(file, uuid(3), tree.p1), 500, 300))
        compare(view.placementMessage, "Узел «Подшипник» перемещён")
        compare(view.pinnedPointsModel.count, 1)
        fuzzyCompare(view.pinnedPointsModel.get(0).sceneX, (500 - imageX) / paintedWidth, 1e-9)
        compare(stored(), [uuid(3)])
    }

    function test_lock_refuses_moving_not_pinning() {
        const view = makeView()
        const file = projectSession.filePath
        verify(dropMime(view, file, "r/pump/p1", 400, 250))
        view.setPointsLocked(true)
        verify(!dropMime(view, file, "r/pump/p1", 500, 300))
        compare(view.placementMessage, "Точки закреплены")
        fuzzyCompare(view.pinnedPointsModel.get(0).sceneX, (400 - imageX) / paintedWidth, 1e-9)
        verify(dropMime(view, file, "r/pump/p2", 500, 300))
        compare(view.placementMessage, "Узел «Вал» закреплён")
        compare(stored(), [uuid(3), uuid(4)])
    }

    function test_owner_without_storage() {
        const view = makeView()
        // An owner that can take no list: the pin stays, the text says so.
        const bare = { uuid: uuid(1), name: "Цех" }
        verify(!view.savePinnedPointsForOwner(uuid(1), bare))
        verify(dropMime(view, projectSession.filePath, "r/pump/p1", 400, 250))
        verify(view.savePinnedPointsForOwner(uuid(1), null))
        verify(!view.savePinnedPointsForOwner("", tree.plant))
    }

    // ---- restore

    function entry(key, x) {
        return { nodeKey: key, label: "", sceneX: x, sceneY: 0.5, sceneZ: 0 }
    }

    function test_restore_collapses_duplicates_and_rewrites() {
        tree.plant.scheme3DPointPlacements = [entry(uuid(3), 0.1), entry("r/pump/p1", 0.2), entry("r/pump/p2", 0.3),
                                              entry("r/gone", 0.4), entry("r/fan/p3", 0.5),
                                              { nodeKey: uuid(4), sceneX: "x", sceneY: 0, sceneZ: 0 }, null]
        const view = makeView()
        tryCompare(view.pinnedPointsModel, "count", 2)
        const list = pins(view)
        compare(list.map(pin => pin.nodeKey), [uuid(3), uuid(4)])
        compare(list.map(pin => pin.label), ["Подшипник", "Вал"])
        compare(list[0].sceneX, 0.1)
        // Re-keyed and duplicate entries were written back; the missing and
        // the foreign entries are gone with that save.
        compare(stored(), [uuid(3), uuid(4)])
        compare(tree.plant.scheme3DPointPlacements[1].sceneX, 0.3)
        // Read in once per view.
        tree.plant.scheme3DPointPlacements = []
        verify(view.restoreSelectedOwnerPoints())
        compare(view.pinnedPointsModel.count, 2)
    }

    function test_foreign_entries_go_at_the_next_save() {
        tree.plant.scheme3DPointPlacements = [entry(uuid(3), 0.1), entry("r/gone", 0.4)]
        const view = makeView()
        tryCompare(view.pinnedPointsModel, "count", 1)
        // Nothing was re-keyed: the stored list is untouched until a save.
        compare(stored(), [uuid(3), "r/gone"])
        verify(dropMime(view, projectSession.filePath, "r/pump/p2", 400, 250))
        compare(stored(), [uuid(3), uuid(4)])
    }

    function test_restore_waits_for_the_route() {
        tree.plant.scheme3DPointPlacements = [entry(uuid(3), 0.1)]
        const view = makeView(false)
        wait(0)
        compare(view.pinnedPointsModel.count, 0)
        verify(!view.restoreSelectedOwnerPoints())
        fillRoute()
        tryCompare(view.pinnedPointsModel, "count", 1)
        compare(view.pinnedPointsModel.get(0).nodeKey, uuid(3))
    }

    // ---- markers

    function pinAt(view, key, x, y) {
        verify(dropMime(view, projectSession.filePath, key, x, y))
    }

    function test_marker_follows_the_pin() {
        const view = makeView()
        pinAt(view, "r/pump/p1", 400, 250)
        const item = marker(view, uuid(3))
        verify(item.visible)
        fuzzyCompare(item.x, 400 - 7, 1e-6)
        fuzzyCompare(item.y, 250 - 7, 1e-6)
        compare(findChild(item, "markerLabel").text, "Подшипник")
        compare(findChild(item, "markerLabel").textFormat, Text.PlainText)
        // Another owner's pins are not shown.
        view.pinnedPointsModel.setProperty(0, "ownerKey", uuid(5))
        verify(!item.visible)
    }

    function test_marker_drag_data() {
        return [
            { tag: "4 px: a click", dx: 4, locked: false, moved: false, clicks: 1 },
            { tag: "5 px: moved", dx: 5, locked: false, moved: true, clicks: 0 },
            { tag: "locked: a click", dx: 30, locked: true, moved: false, clicks: 1 }
        ]
    }

    function test_marker_drag(data) {
        const view = makeView()
        pinAt(view, "r/pump/p1", 400, 250)
        if (data.locked)
            view.setPointsLocked(true)
        const points = createTemporaryObject(spyComponent, testCase, { target: view, signalName: "pointRequested" })
        const opens = createTemporaryObject(spyComponent, testCase, { target: view, signalName: "nodeOpenRequested" })
        mousePress(view, 400, 250, Qt.LeftButton)
        for (let step = 1; step <= data.dx; ++step)
            mouseMove(view, 400 + step, 250, -1, Qt.LeftButton)
        if (data.moved)
            verify(view.markerDragActive)
        mouseRelease(view, 400 + data.dx, 250, Qt.LeftButton)
        verify(!view.markerDragActive)
        const x = view.pinnedPointsModel.get(0).sceneX
        if (data.moved) {
            fuzzyCompare(x, (400 + data.dx - imageX) / paintedWidth, 1e-9)
            compare(view.placementMessage, "Узел «Подшипник» перемещён")
        } else {
            fuzzyCompare(x, (400 - imageX) / paintedWidth, 1e-9)
        }
        compare(points.count, data.clicks)
        compare(opens.count, data.clicks)
        if (data.clicks > 0) {
            compare(points.signalArguments[0][0], tree.p1)
            compare(opens.signalArguments[0][0], tree.p1)
        }
    }

    function test_lock_button_disabled_while_dragging() {
        const view = makeView()
        pinAt(view, "r/pump/p1", 400, 250)
        mousePress(view, 400, 250, Qt.LeftButton)
        for (let step = 1; step <= 6; ++step)
            mouseMove(view, 400 + step, 250 + step, -1, Qt.LeftButton)
        verify(view.markerDragActive)
        verify(!findChild(view, "pointsLockButton").enabled)
        // The marker rides with the cursor while dragged.
        fuzzyCompare(marker(view, uuid(3)).x, 406 - 7, 1e-6)
        mouseRelease(view, 406, 256, Qt.LeftButton)
        verify(findChild(view, "pointsLockButton").enabled)
    }

    function test_right_click_opens_the_menu() {
        const view = makeView()
        pinAt(view, "r/pump/p1", 400, 250)
        const menu = findChild(view, "pointContextMenu")
        mouseClick(view, 400, 250, Qt.RightButton)
        tryCompare(menu, "opened", true)
        compare(menu.targetNodeKey, uuid(3))
        compare(menu.targetOwnerKey, uuid(1))
        compare(menu.targetLabel, "Подшипник")
        compare(menu.x, 400)
        compare(menu.y, 250)
        // A picture: no focus on a point.
        verify(!findChild(view, "focusPointItem").enabled)
        menu.close()
        tryCompare(menu, "visible", false)
    }

    function test_removing_the_last_pin() {
        const view = makeView()
        pinAt(view, "r/pump/p1", 400, 250)
        pinAt(view, "r/pump/p2", 500, 250)
        view.markerVisibilityCursor = 1
        verify(view.removePinnedPoint(uuid(4), uuid(1), "Вал"))
        compare(view.markerVisibilityCursor, 0)
        compare(stored(), [uuid(3)])
        verify(view.removePinnedPoint("r/pump/p1", uuid(1), "Подшипник"))
        compare(view.placementMessage, "Узел «Подшипник» удалён с модели")
        compare(view.pinnedPointsModel.count, 0)
        compare(view.markerVisibilityCursor, 0)
        compare(tree.plant.scheme3DPointPlacements, [])
        verify(!view.removePinnedPoint(uuid(3), uuid(1), "Подшипник"))
    }

    function test_remove_from_the_menu() {
        const view = makeView()
        pinAt(view, "r/pump/p1", 400, 250)
        mouseClick(view, 400, 250, Qt.RightButton)
        const menu = findChild(view, "pointContextMenu")
        tryCompare(menu, "opened", true)
        const item = findChild(view, "removePointItem")
        compare(item.contentItem.color, Theme.dangerTextColor)
        mouseClick(item)
        compare(view.pinnedPointsModel.count, 0)
        compare(tree.plant.scheme3DPointPlacements, [])
    }

    function test_states_follow_data_changes() {
        const view = makeView()
        pinAt(view, "r/pump/p1", 400, 250)
        let pin = view.pinnedPointsModel.get(0)
        verify(!pin.stateKnown)
        compare(pin.stateText, "Нет данных")
        verify(isNaN(pin.statePriority))
        const dot = findChild(marker(view, uuid(3)), "markerDot")
        compare(dot.color, Theme.neutralStatusColor)
        const resets = createTemporaryObject(spyComponent, testCase, { target: model, signalName: "modelReset" })
        // Rows are found by key, or by node id; the fixture's node ids are the UUIDs.
        model.updateNodeState(uuid(3), "Аварийный уровень", String(Theme.dataAlarmColor), 3, true, false, true)
        tryVerify(() => view.pinnedPointsModel.get(0).stateKnown)
        pin = view.pinnedPointsModel.get(0)
        compare(pin.stateText, "Аварийный уровень")
        compare(pin.statePriority, 3)
        verify(pin.hasExceedance)
        compare(dot.color, Theme.dataAlarmColor)
        compare(resets.count, 0)
    }

    // Three pins close together, as in a narrow panel: a card that would lie
    // over another pin's dot or over an earlier pin's shown card gives way to
    // its dot (here the lowest pin's card alone covers nothing), and a hovered
    // dot shows its card above the others until the pointer leaves. Pins apart keep every card; a card by the
    // view's right edge ends before it, its label elided.
    function test_close_pins_keep_their_cards_apart_data() {
        return [
            { tag: "apart", width: 800, points: [[100, 120], [100, 220], [100, 320]], shown: [true, true, true] },
            { tag: "close, narrow view", width: 260, points: [[60, 200], [70, 214], [80, 228]],
              shown: [false, false, true] },
            { tag: "by the right edge", width: 260, points: [[200, 250]], shown: [true], elided: true }
        ]
    }

    function test_close_pins_keep_their_cards_apart(data) {
        const view = makeView()
        view.width = data.width
        const keys = ["r/pump/p1", "r/pump/p2", "r/pump"]
        const ids = [uuid(3), uuid(4), uuid(2)]
        for (let i = 0; i < data.points.length; ++i)
            pinAt(view, keys[i], data.points[i][0], data.points[i][1])
        const markers = ids.slice(0, data.points.length).map(id => marker(view, id))
        const card = m => findChild(m, "markerCard")
        const box = m => card(m).mapToItem(view, 0, 0)
        const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        const bounds = m => { const p = box(m); return Qt.rect(p.x, p.y, card(m).width, card(m).height) }
        const dot = m => { const d = findChild(m, "markerDot"); const p = d.mapToItem(view, 0, 0); return Qt.rect(p.x, p.y, d.width, d.height) }
        tryVerify(() => markers.every(m => m.visible))
        compare(markers.map(m => card(m).visible), data.shown)
        for (let i = 0; i < markers.length; ++i) {
            if (!card(markers[i]).visible)
                continue
            for (let j = 0; j < markers.length; ++j) {
                if (j !== i)
                    verify(!overlap(bounds(markers[i]), dot(markers[j])), "card " + i + " over dot " + j)
                if (j > i && card(markers[j]).visible)
                    verify(!overlap(bounds(markers[i]), bounds(markers[j])), "card " + i + " over card " + j)
            }
            const b = bounds(markers[i])
            verify(b.x + b.width <= view.width - 4 + 0.5, "card " + i + " ends at " + (b.x + b.width))
        }
        const label = findChild(markers[markers.length - 1], "markerLabel")
        verify(label.x + label.width <= card(markers[markers.length - 1]).width)
        compare(label.truncated, data.elided === true)
        // A yielded card shows while its dot is hovered, over the others.
        for (let i = 0; i < markers.length; ++i) {
            if (data.shown[i])
                continue
            const d = dot(markers[i])
            mouseMove(view, d.x + d.width / 2, d.y + d.height / 2)
            tryVerify(() => card(markers[i]).visible, 2000, "card " + i + " shows on hover")
            verify(markers[i].z > markers[markers.length - 1].z)
            mouseMove(view, data.width - 5, 480)
            tryVerify(() => !card(markers[i]).visible, 2000, "card " + i + " gives way again")
        }
    }

    function test_look_close_pins_in_a_narrow_view_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Three close pins and a long message in a view as narrow as a panel:
    // one card shown, the others' dots, the message wrapped whole.
    function test_look_close_pins_in_a_narrow_view(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        fillRoute()
        const view = createTemporaryObject(viewComponent, window.content, { selectedNode: tree.plant, routeModel: model })
        view.width = window.width
        view.height = window.height
        tryCompare(view, "pointPlacementEnabled", true)
        tryCompare(findChild(view, "projectSchemeImage"), "paintedWidth", 212)
        pinAt(view, "r/pump/p1", 60, 200)
        pinAt(view, "r/pump/p2", 70, 214)
        pinAt(view, "r/pump", 80, 228)
        view.showPlacementMessage("Не удалось сохранить положение узла «Подшипник». Обновите kvrd.dll")
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(window, "scheme-close-pins-" + data.mode + ".png"))
        Theme.setThemeMode("light")
    }

    // The message is read whole at any width: one line in the 38 px pill
    // where it fits, else wrapped in a taller pill inside the view.
    function test_placement_message_is_whole_data() {
        return [
            { tag: "wide view", width: 800, lines: 1 },
            { tag: "narrow view", width: 260, lines: 2 }
        ]
    }

    function test_placement_message_is_whole(data) {
        const view = makeView()
        view.width = data.width
        const pill = findChild(view, "placementMessage")
        const text = findChild(view, "placementMessageText")
        view.showPlacementMessage("Не удалось сохранить положение узла «Подшипник». Обновите kvrd.dll")
        verify(pill.visible)
        compare(text.truncated, false)
        if (data.lines === 1) {
            compare(text.lineCount, 1)
            compare(pill.height, 38)
        } else {
            verify(text.lineCount >= data.lines, text.lineCount)
            verify(pill.height >= text.height + 16, pill.height + " for " + text.height)
        }
        verify(text.width <= pill.width - 28 + 0.5 && text.width >= text.contentWidth - 0.5)
        const left = pill.mapToItem(view, 0, 0).x
        verify(left >= 19.5 && left + pill.width <= view.width - 19.5, left + " + " + pill.width)
        const textTop = text.mapToItem(pill, 0, 0).y
        verify(textTop >= 0 && textTop + text.height <= pill.height + 0.5)
    }

    function test_placement_messages() {
        const view = makeView()
        const pill = findChild(view, "placementMessage")
        view.showPlacementMessage("<b>первое</b>")
        verify(pill.visible)
        compare(findChild(view, "placementMessageText").text, "<b>первое</b>")
        compare(findChild(view, "placementMessageText").textFormat, Text.PlainText)
        view.showPlacementMessage("второе")
        compare(view.placementMessage, "второе")
        const timer = findChild(view, "placementMessageTimer")
        verify(timer.running)
        tryCompare(timer, "running", false, 5000)
        compare(view.placementMessage, "")
        verify(!pill.visible)
    }
}
