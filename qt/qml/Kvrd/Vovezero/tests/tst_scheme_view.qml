import QtQuick
import QtQuick3D
import QtQuick3D.AssetUtils
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The mnemonic scheme view without rendered frames: the file and format
// rules with their messages, the preparation requests and their signals, the
// reload coalescing, deactivation and retry, the 2D road with the real Image,
// framing arithmetic, the saved cameras, the control row's sizes and the
// fallback page. Offscreen, View3D draws nothing, but the loaders load.
TestCase {
    id: testCase

    name: "SchemeView"
    when: windowShown
    visible: true
    width: 1000
    height: 500

    readonly property string dataUrl: Qt.resolvedUrl("data/scheme/")
    readonly property string nodeUuid: "{00000001-aaaa-bbbb-cccc-000000000001}"

    Component {
        id: nodeComponent

        FakeTreeNode {}
    }

    Component {
        id: viewComponent

        Object3DWorkspace {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: fallbackComponent

        Object3DUnavailable {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
        projectSession.reset()
        projectSession.answers.reset()
        projectSession.filePath = "/projects/plant/Plant.kvrd"
        // Preparations wait for the test, which answers with the signals.
        projectSession.answers.held.prepareModel = true
        testTools.removeSetting("ModelCameras")
        testTools.removeSetting("ModelInteraction")
    }

    function cleanup() {
        Theme.uiScale = 1
    }

    function makeNode(fileName, active, name) {
        return createTemporaryObject(nodeComponent, testCase, {
            name: name === undefined ? "Насос" : name, uuid: nodeUuid, model3DName: fileName,
            scheme3DActive: active === undefined ? true : active
        })
    }

    function makeView(node, extra) {
        const properties = Object.assign({ selectedNode: node }, extra || {})
        const view = createTemporaryObject(viewComponent, testCase, properties)
        verify(view)
        return view
    }

    function part(view, name) {
        const item = findChild(view, name)
        verify(item, name)
        return item
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // Media files found in the fixture folder.
    function useFixtureMedia() {
        projectSession.answers.replies.projectMediaUrl = name => testCase.dataUrl + name
    }

    function prepareCalls() {
        return projectSession.answers.callsOf("prepareModel")
    }

    function lastRequestId() {
        const calls = prepareCalls()
        return calls.length > 0 ? calls[calls.length - 1].args[1] : ""
    }

    // ---- file names, formats and messages

    function test_file_rules_data() {
        return [
            { tag: "no node", node: false, message: "Объект не выбран", visible: true },
            { tag: "no file name", file: "", message: "2D/3D-схема для объекта не задана", visible: true },
            { tag: "no file name, switched off", file: "  ", active: false,
              message: "2D/3D-схема для объекта не задана", visible: true },
            { tag: "switched off", file: "pump.png", active: false, is2D: true,
              message: "2D/3D-схема для объекта не задействована", visible: true },
            { tag: "GLB in upper case", file: " Pump.GLB ", is3D: true, message: "", visible: false },
            { tag: "no dot", file: "scheme", message: "Неподдерживаемый формат файла", visible: true },
            { tag: "obj", file: "pump.obj", message: "Неподдерживаемый формат файла", visible: true },
            { tag: "two dots", file: "pump.glb.png", is2D: true, message: "", visible: false },
            { tag: "png", file: "a.png", is2D: true, message: "", visible: false },
            { tag: "jpg", file: "a.jpg", is2D: true, message: "", visible: false },
            { tag: "JPEG", file: "a.JPEG", is2D: true, message: "", visible: false },
            { tag: "bmp", file: "a.bmp", is2D: true, message: "", visible: false },
            { tag: "webp", file: "a.webp", is2D: true, message: "", visible: false },
            { tag: "svg", file: "a.svg", is2D: true, message: "", visible: false }
        ]
    }

    function test_file_rules(data) {
        // Refused names: the picture stays empty and loads nothing.
        projectSession.answers.replies.projectMediaUrl = ""
        const view = makeView(data.node === false ? null : makeNode(data.file, data.active))
        compare(view.modelIs3D, !!data.is3D)
        compare(view.modelIs2D, !!data.is2D)
        compare(view.modelFormatSupported, !!data.is3D || !!data.is2D)
        compare(view.modelMessage, data.message)
        compare(view.modelMessageVisible, data.visible)
        compare(part(view, "modelCover").visible, true)
        compare(part(view, "retryButton").visible, false)
        if (data.visible) {
            // The node's name is the title and the message stands below it.
            compare(part(view, "modelMessageTitle").text, data.node === false ? data.message : "Насос")
            compare(part(view, "modelMessageText").visible, data.node !== false)
        }
    }

    function test_message_title_without_name() {
        const view = makeView(makeNode("", true, "  "))
        compare(view.selectedNodeName, "")
        compare(part(view, "modelMessageTitle").text, "2D/3D-схема для объекта не задана")
        verify(!part(view, "modelMessageText").visible)
    }

    function test_markup_in_names_is_text() {
        const view = makeView(makeNode("x.obj", true, "<b>x</b>"))
        const title = part(view, "modelMessageTitle")
        compare(title.text, "<b>x</b>")
        compare(title.textFormat, Text.PlainText)
        compare(part(view, "modelMessageText").textFormat, Text.PlainText)
    }

    // ---- the preparation requests

    function test_requests_are_numbered_and_matched() {
        const view = makeView(makeNode("pump.glb"))
        compare(prepareCalls().length, 1)
        compare(prepareCalls()[0].args[0], "pump.glb")
        const first = lastRequestId()
        verify(/^model-\d+-[0-9.e-]+:1$/.test(first), first)
        compare(first, view.preparationOwner + ":1")
        verify(view.modelPreparing)
        verify(view.loadingCoverVisible)
        compare(part(view, "loadingStage").text, "Чтение и оптимизация файла…")
        compare(part(view, "loadingDetail").text, "Подготовка модели…")

        // Another view's id with the same prefix, and a longer one, change nothing.
        projectSession.modelPreparationFailed("pump.glb", "чужая", first + "0")
        projectSession.modelPreparationFailed("pump.glb", "чужая", view.preparationOwner + ":2")
        compare(view.modelPreparationError, "")
        verify(view.modelPreparing)

        projectSession.modelPreparationQueued("pump.glb", first)
        verify(view.modelWaiting)
        compare(part(view, "loadingStage").text, "Остановка предыдущей загрузки…")
        projectSession.modelPreparationStarted("pump.glb", first)
        verify(!view.modelWaiting)
        verify(view.modelPreparing)
        compare(part(view, "loadingStage").text, "Чтение и оптимизация файла…")

        projectSession.modelPreparationFinished("pump.glb", dataUrl + "prepared_cube.qml", first)
        compare(view.modelPreparationRequestId, "")
        verify(!view.modelPreparing)
        compare(String(view.preparedModelSource), dataUrl + "prepared_cube.qml")
        tryCompare(part(view, "preparedLoader"), "status", Loader3D.Ready)
        verify(view.modelSceneVisible)

        // A retry asks again with the next number.
        view.retryModelLoading()
        tryVerify(() => prepareCalls().length === 2, 5000, "prepareModel calls")
        compare(lastRequestId(), view.preparationOwner + ":2")
    }

    function test_failure_shows_text_and_retry() {
        const view = makeView(makeNode("pump.glb"))
        projectSession.modelPreparationFailed("pump.glb", "Файл модели не найден.", lastRequestId())
        verify(view.modelUnavailable)
        verify(!view.loadingCoverVisible)
        compare(view.modelMessage, "Файл модели не найден.")
        compare(part(view, "modelMessageText").text, "Файл модели не найден.")
        const retry = part(view, "retryButton")
        verify(retry.visible)
        mouseClick(retry)
        compare(view.modelPreparationError, "")
        tryVerify(() => prepareCalls().length === 2, 5000, "prepareModel calls")
        // The scene was never loaded: the cache stays.
        compare(projectSession.answers.callsOf("invalidatePreparedModel").length, 0)
    }

    function test_node_change_cancels_quietly() {
        const first = makeNode("pump.glb")
        const view = makeView(first)
        const oldId = lastRequestId()
        const second = createTemporaryObject(nodeComponent, testCase, {
            name: "Вентилятор", uuid: "{00000002-aaaa-bbbb-cccc-000000000002}", model3DName: "fan.glb",
            scheme3DActive: true })
        view.selectedNode = second
        tryVerify(() => prepareCalls().length === 2, 5000, "prepareModel calls")
        compare(projectSession.answers.callsOf("cancelModelPreparation").length, 1)
        compare(projectSession.answers.callsOf("cancelModelPreparation")[0].args[0], oldId)
        const newId = lastRequestId()
        compare(newId, view.preparationOwner + ":2")
        compare(prepareCalls()[1].args[0], "fan.glb")

        // The session answers the view's own cancellation, and the old
        // request's result comes late: neither shows.
        projectSession.modelPreparationCancelled("pump.glb", oldId)
        projectSession.modelPreparationFinished("pump.glb", dataUrl + "prepared_cube.qml", oldId)
        compare(view.modelPreparationError, "")
        compare(String(view.preparedModelSource), "")
        verify(view.modelPreparing)

        // Another party cancels the current request: that shows.
        projectSession.modelPreparationCancelled("fan.glb", newId)
        compare(view.modelPreparationError, "Подготовка модели отменена. Нажмите «Повторить».")
        verify(view.modelReloadPending)
        verify(part(view, "retryButton").visible)
    }

    function test_finished_ignored_for_picture() {
        const node = makeNode("pump.glb")
        const view = makeView(node)
        const id = lastRequestId()
        projectSession.answers.replies.projectMediaUrl = ""
        node.model3DName = "pump.png"
        projectSession.modelPreparationFinished("pump.glb", dataUrl + "prepared_cube.qml", id)
        compare(String(view.preparedModelSource), "")
        verify(view.modelIs2D)
    }

    function test_cached_scene_needs_no_request() {
        projectSession.answers.replies.preparedModelUrl = dataUrl + "prepared_cube.qml"
        const view = makeView(makeNode("pump.glb"))
        compare(prepareCalls().length, 0)
        verify(!view.modelPreparing)
        const loader = part(view, "preparedLoader")
        tryCompare(loader, "status", Loader3D.Ready)
        const frame = part(view, "delayedFrameTimer")
        tryCompare(frame, "running", false)
        // The same scene again: the loader keeps it and the framing reruns.
        const loaded = spy(loader, "loaded")
        view.reloadModel()
        verify(frame.running)
        compare(prepareCalls().length, 0)
        wait(0)
        compare(loaded.count, 0)
        compare(loader.status, Loader3D.Ready)
    }

    function test_prepared_scene_error_retry_drops_cache() {
        projectSession.answers.replies.preparedModelUrl = dataUrl + "broken_scene.qml"
        ignoreWarning(/broken_scene\.qml/)
        const view = makeView(makeNode("pump.glb"))
        const loader = part(view, "preparedLoader")
        tryCompare(loader, "status", Loader3D.Error)
        verify(view.modelUnavailable)
        compare(view.modelMessage, "Не удалось загрузить подготовленную сцену. Повторная попытка пересоздаст её кэш.")
        verify(part(view, "retryButton").visible)
        projectSession.answers.replies.preparedModelUrl = ""
        view.retryModelLoading()
        compare(projectSession.answers.callsOf("invalidatePreparedModel").length, 1)
        compare(projectSession.answers.callsOf("invalidatePreparedModel")[0].args[0], "pump.glb")
        tryVerify(() => prepareCalls().length === 1, 5000, "prepareModel calls")
    }

    function test_deactivation_cancels_and_reactivation_reloads() {
        const view = makeView(makeNode("pump.glb"))
        const first = lastRequestId()
        view.workspaceActive = false
        compare(projectSession.answers.callsOf("cancelModelPreparation").length, 1)
        compare(projectSession.answers.callsOf("cancelModelPreparation")[0].args[0], first)
        verify(view.modelReloadPending)
        verify(!view.modelPreparing)
        // The answer to the view's own cancellation arrives while inactive.
        projectSession.modelPreparationCancelled("pump.glb", first)
        compare(view.modelPreparationError, "")
        view.workspaceActive = true
        tryVerify(() => prepareCalls().length === 2, 5000, "prepareModel calls")
        compare(lastRequestId(), view.preparationOwner + ":2")
        verify(!view.modelReloadPending)
    }

    function test_inactive_view_waits() {
        const view = makeView(makeNode("pump.glb"), { workspaceActive: false })
        wait(0)
        compare(prepareCalls().length, 0)
        verify(view.modelReloadPending)
        view.workspaceActive = true
        tryVerify(() => prepareCalls().length === 1, 5000, "prepareModel calls")
    }

    // ---- the direct road

    function test_direct_road_coalesces_source_changes() {
        useFixtureMedia()
        projectSession.answers.replies.projectMediaFileSize = -1
        const node = makeNode("cube.glb")
        const view = makeView(node)
        verify(!view.usesPreparedModel)
        const timer = part(view, "modelReloadTimer")
        verify(timer.running)
        tryCompare(view, "activeModelSource", dataUrl + "cube.glb")
        const changes = spy(view, "activeModelSourceChanged")
        node.model3DName = "two_cubes.glb"
        node.model3DName = "many_nodes.glb"
        node.model3DName = "cube.glb"
        node.model3DName = "two_cubes.glb"
        wait(0)
        verify(timer.running)
        compare(String(view.pendingModelSource), dataUrl + "two_cubes.glb")
        compare(changes.count, 0)
        tryCompare(timer, "running", false)
        compare(changes.count, 1)
        compare(String(view.activeModelSource), dataUrl + "two_cubes.glb")
        compare(prepareCalls().length, 0)
        const loader = part(view, "assetLoader")
        tryCompare(loader, "status", RuntimeLoader.Success)
        verify(view.modelSceneVisible)
        // Framed, camera restored and, after the first frames, ready.
        tryCompare(view, "geometryPrepared", true)
        tryCompare(view, "modelReady", true)
        verify(view.modelPickingReady && view.modelPointsReady && view.modelVisualReady)
        verify(!view.loadingCoverVisible)
        verify(part(view, "mnemonicViewControls").visible)
        verify(part(view, "orbitController").enabled)
    }

    function test_direct_road_missing_file() {
        projectSession.answers.replies.projectMediaFileSize = -1
        projectSession.answers.replies.projectMediaUrl = name => testCase.dataUrl + "missing-" + name
        const view = makeView(makeNode("pump.glb"))
        tryCompare(part(view, "assetLoader"), "status", RuntimeLoader.Error)
        verify(view.modelUnavailable)
        compare(view.modelMessage, "Файл недоступен")
        verify(part(view, "retryButton").visible)
    }

    // ---- the prepared road: walk, picking, readiness

    function test_prepared_walk_in_slices() {
        projectSession.answers.replies.preparedModelUrl = dataUrl + "prepared_many.qml"
        const view = makeView(makeNode("many.glb"))
        tryCompare(view, "geometryPrepared", true)
        // 40 models under three nodes: more than one slice of 32.
        verify(view.boundsNodesVisited > 40, view.boundsNodesVisited)
        verify(view.boundsTicks >= 2, view.boundsTicks)
        verify(view.boundsNodesVisited <= view.boundsTicks * 32)
        tryCompare(view, "modelReady", true)
        const models = []
        const collect = node => {
            if (typeof node.pickable === "boolean")
                models.push(node)
            for (let i = 0; i < node.children.length; ++i)
                collect(node.children[i])
        }
        collect(part(view, "preparedLoader").item)
        compare(models.length, 40)
        verify(models.every(model => model.pickable))
        compare(view.pickingNodes.length, 0)
    }

    function test_walk_stops_when_inactive() {
        projectSession.answers.replies.preparedModelUrl = dataUrl + "prepared_many.qml"
        const view = makeView(makeNode("many.glb"))
        const walk = part(view, "boundsTimer")
        // Made inactive the moment the walk starts.
        const stopAtStart = () => {
            if (walk.running)
                view.workspaceActive = false
        }
        walk.runningChanged.connect(stopAtStart)
        tryCompare(view, "workspaceActive", false)
        walk.runningChanged.disconnect(stopAtStart)
        verify(!walk.running)
        verify(view.modelReloadPending)
        verify(!view.geometryPrepared)
        view.workspaceActive = true
        tryCompare(view, "geometryPrepared", true)
        tryCompare(view, "modelReady", true)
    }

    // ---- framing

    function test_frame_bounds_data() {
        return [
            { tag: "cube, wide view", width: 1000, height: 500, min: [-5, -5, -5], max: [5, 5, 5],
              center: [0, 0, 0], diameter: 10, z: 8.660254 * 1.15 / 0.5, near: 0.01, far: 1000 },
            { tag: "cube, narrow view", width: 100, height: 500, min: [-5, -5, -5], max: [5, 5, 5],
              center: [0, 0, 0], diameter: 10, z: 86.8, near: 0.01, far: 1000 },
            { tag: "moved box", width: 1000, height: 500, min: [10, 0, 0], max: [30, 2, 4],
              center: [20, 1, 2], diameter: 20, z: Math.sqrt(420) / 2 * 1.15 / 0.5, near: 0.02, far: 1000 },
            { tag: "large model", width: 1000, height: 500, min: [0, 0, 0], max: [3000, 0, 0],
              center: [1500, 0, 0], diameter: 3000, z: 1500 * 1.15 / 0.5, near: 3, far: 60000 },
            { tag: "zero extent", width: 1000, height: 500, min: [1, 2, 3], max: [1, 2, 3],
              center: [1, 2, 3], diameter: 100, z: 10, near: 0.1, far: 2000 },
            { tag: "not finite", width: 1000, height: 500, min: [NaN, 0, 0], max: [1, 1, 1], unchanged: true },
            { tag: "infinite", width: 1000, height: 500, min: [0, 0, 0], max: [1, Infinity, 1], unchanged: true }
        ]
    }

    function test_frame_bounds(data) {
        const view = makeView(null)
        view.width = data.width
        view.height = data.height
        const origin = part(view, "orbitOrigin"), camera = part(view, "sceneCamera")
        origin.position = Qt.vector3d(7, 8, 9)
        origin.eulerRotation = Qt.vector3d(-90, 0, 0)
        camera.z = 123
        view.frameBounds(Qt.vector3d(data.min[0], data.min[1], data.min[2]),
                         Qt.vector3d(data.max[0], data.max[1], data.max[2]))
        compare(origin.eulerRotation, Qt.vector3d(-90, 0, 0))
        if (data.unchanged) {
            compare(origin.position, Qt.vector3d(7, 8, 9))
            compare(camera.z, 123)
            compare(view.modelDiameter, 100)
            return
        }
        fuzzyCompare(origin.position.x, data.center[0], 1e-4)
        fuzzyCompare(origin.position.y, data.center[1], 1e-4)
        fuzzyCompare(origin.position.z, data.center[2], 1e-4)
        compare(view.modelDiameter, data.diameter)
        fuzzyCompare(camera.z, data.z, 0.05)
        fuzzyCompare(camera.clipNear, data.near, 1e-5)
        fuzzyCompare(camera.clipFar, data.far, 1e-3)
    }

    function test_presets_rotate_and_reframe() {
        const view = createTemporaryObject(viewComponent, testCase, { selectedNode: null })
        const origin = part(view, "orbitOrigin")
        view.setCameraView("top")
        compare(origin.eulerRotation, Qt.vector3d(-90, 0, 0))
        verify(part(view, "cameraSaveTimer").running)
        view.setCameraView("side")
        compare(origin.eulerRotation, Qt.vector3d(0, 90, 0))
        view.setCameraView("anything")
        compare(origin.eulerRotation, Qt.vector3d(-25, 35, 0))
    }

    // ---- saved cameras

    function storedCameras() {
        return JSON.parse(testTools.setting("ModelCameras", "positionsJson"))
    }

    function entry(center, updated) {
        return { center: center, rotation: [-30, 40, 0], distance: 55, updated: updated }
    }

    function test_saved_cameras_evict_oldest() {
        const cameras = {}
        // Written out of order, so the eviction must sort.
        for (let i = 128; i >= 1; --i)
            cameras["key" + i] = entry([i, 0, 0], 1000 + i)
        cameras["no time"] = { center: [0, 0, 0], rotation: [0, 0, 0], distance: 1 }
        delete cameras["key5"]
        testTools.setSetting("ModelCameras/positionsJson", JSON.stringify(cameras))
        const view = createTemporaryObject(viewComponent, testCase, { selectedNode: null })
        view.cameraStorageKey = "newest"
        view.modelVisualReady = true
        view.saveCamera()
        const stored = storedCameras()
        compare(Object.keys(stored).length, 128)
        verify(stored.newest !== undefined)
        verify(stored["no time"] === undefined, "an entry without a time is the oldest")
        verify(stored.key1 !== undefined)
        // One more: now the oldest timed entry goes.
        view.cameraStorageKey = "newer still"
        view.saveCamera()
        const again = storedCameras()
        compare(Object.keys(again).length, 128)
        verify(again.key1 === undefined)
        verify(again.key2 !== undefined && again.newest !== undefined && again["newer still"] !== undefined)
        const saved = again.newest
        compare(saved.center, [0, 0, 0])
        compare(saved.rotation, [-25, 35, 0])
        compare(saved.distance, 500)
    }

    function test_save_needs_a_shown_model() {
        const view = createTemporaryObject(viewComponent, testCase, { selectedNode: null })
        view.cameraStorageKey = "key"
        view.saveCamera()
        compare(testTools.setting("ModelCameras", "positionsJson"), undefined)
    }

    function test_restore_camera_data() {
        const level = "|{00000001-aaaa-bbbb-cccc-000000000001}|"
        return [
            { tag: "this level", key: "P" + level + "URL", center: [1, 2, 3] },
            { tag: "other level only", key: "P|{other}|URL", center: null },
            { tag: "model URL alone", key: "URL", center: [1, 2, 3] },
            { tag: "short center", key: "P" + level + "URL", value: { center: [1, 2], rotation: [0, 0, 0],
                                                                      distance: 5 }, center: null },
            { tag: "text in rotation", key: "P" + level + "URL", value: { center: [1, 2, 3],
                                                                          rotation: [0, "1", 0], distance: 5 },
              center: null },
            { tag: "infinite element", key: "P" + level + "URL", text: "{\"P" + level + "URL\": "
              + "{\"center\": [1e999, 2, 3], \"rotation\": [0, 0, 0], \"distance\": 5}}", center: null },
            { tag: "zero distance", key: "P" + level + "URL", value: { center: [1, 2, 3], rotation: [0, 0, 0],
                                                                       distance: 0 }, center: null },
            { tag: "no rotation", key: "P" + level + "URL", value: { center: [1, 2, 3], distance: 5 },
              center: null },
            { tag: "broken JSON", text: "{\"P" + level, center: null },
            { tag: "an array", text: "[1, 2]", center: null },
            { tag: "prototype key", text: "{\"__proto__\": {\"center\": [1, 2, 3], \"rotation\": [0, 0, 0], "
              + "\"distance\": 5}}", center: null }
        ]
    }

    // The view's key is "P|<node key>|<picture URL>"; "URL" stands for the
    // picture's URL in the keys of the table.
    function test_restore_camera(data) {
        useFixtureMedia()
        const url = dataUrl + "picture.png"
        let text = data.text
        if (text === undefined) {
            const cameras = {}
            cameras[data.key.replace("URL", url)] = data.value || entry([1, 2, 3], 5)
            text = JSON.stringify(cameras)
        }
        testTools.setSetting("ModelCameras/positionsJson", text.replace("URL", url))
        projectSession.filePath = "P"
        const view = makeView(makeNode("picture.png"))
        // The view still loads its picture.
        tryCompare(view, "modelReady", true)
        compare(view.cameraStorageKey, "P|" + nodeUuid + "|" + url)
        const origin = part(view, "orbitOrigin"), camera = part(view, "sceneCamera")
        view.restoreCamera()
        if (data.center === null) {
            compare(origin.position, Qt.vector3d(0, 0, 0))
            compare(origin.eulerRotation, Qt.vector3d(-25, 35, 0))
            compare(camera.z, 500)
            return
        }
        compare(origin.position, Qt.vector3d(1, 2, 3))
        compare(origin.eulerRotation, Qt.vector3d(-30, 40, 0))
        compare(camera.z, 55)
        // The far plane makes room for the stored distance.
        verify(camera.clipFar >= 55 + view.modelDiameter * 4)
    }

    function test_broken_store_is_replaced() {
        testTools.setSetting("ModelCameras/positionsJson", "{not json")
        const view = createTemporaryObject(viewComponent, testCase, { selectedNode: null })
        compare(Object.keys(view.savedCameras()).length, 0)
        view.cameraStorageKey = "k"
        view.modelVisualReady = true
        view.saveCamera()
        compare(Object.keys(storedCameras()), ["k"])
    }

    // ---- the 2D road

    function test_picture_road_data() {
        return [{ tag: "png", file: "picture.png" }, { tag: "svg", file: "picture.svg" }]
    }

    function test_picture_road(data) {
        useFixtureMedia()
        const view = makeView(makeNode(data.file))
        const image = part(view, "projectSchemeImage")
        compare(String(image.source), dataUrl + data.file)
        verify(image.asynchronous && image.cache && image.mipmap && image.smooth)
        compare(image.fillMode, Image.PreserveAspectFit)
        verify(view.loadingCoverVisible || image.status === Image.Ready)
        tryCompare(image, "status", Image.Ready)
        verify(view.modelSceneVisible)
        verify(view.modelReady)
        verify(view.pointPlacementEnabled)
        verify(image.visible)
        verify(!part(view, "modelViewport").visible)
        verify(!part(view, "modelCover").visible)
        compare(image.x, 24)
        compare(image.width, view.width - 48)
        compare(prepareCalls().length, 0)
        // A picture has no presets and its own help title.
        const controls = part(view, "mnemonicViewControls")
        verify(controls.visible)
        verify(!part(view, "cameraPreset_perspective").visible)
        verify(!part(view, "cameraPreset_top").visible)
        verify(!part(view, "cameraPreset_side").visible)
        compare(part(view, "schemeHelpButton").helpTitle, "Управление 2D-схемой")
        verify(part(view, "schemeHelpButton").helpText.indexOf("ПКМ по метке – удалить её со схемы.") > 0)
        verify(!part(view, "orbitController").enabled)
    }

    // A WEBP picture as Qt itself writes one (its image-format plug-ins) shows
    // as the scheme at its own size.
    function test_webp_picture() {
        const folder = TestFiles.folder + "/media"
        verify(TestFiles.writePicture(folder + "/pump.webp", 64, 40), "Qt writes no WEBP: its image-format plug-ins")
        projectSession.answers.replies.projectMediaUrl = name => String(TestFiles.url(folder + "/" + name))
        const view = makeView(makeNode("pump.webp"))
        verify(view.modelIs2D)
        const image = part(view, "projectSchemeImage")
        compare(String(image.source), String(TestFiles.url(folder + "/pump.webp")))
        tryCompare(image, "status", Image.Ready)
        compare(image.sourceSize.width, 64)
        compare(image.sourceSize.height, 40)
        verify(view.modelReady)
        verify(!view.modelUnavailable)
        verify(image.visible)
    }

    function test_picture_loading_cover() {
        // A held picture: the loading cover with its busy indicator.
        projectSession.answers.replies.projectMediaUrl = ""
        const view = makeView(makeNode("a.png"))
        verify(view.modelLoading)
        verify(view.loadingCoverVisible)
        verify(part(view, "pictureBusyIndicator").visible)
        verify(part(view, "pictureBusyIndicator").running)
        verify(!part(view, "loadingIllustration").visible)
        compare(part(view, "loadingStage").text, "Загрузка изображения…")
        verify(!part(view, "loadingDetail").visible)
    }

    function test_missing_picture() {
        projectSession.answers.replies.projectMediaUrl = name => testCase.dataUrl + "missing-" + name
        ignoreWarning(/missing-a\.png/)
        const view = makeView(makeNode("a.png"))
        tryCompare(part(view, "projectSchemeImage"), "status", Image.Error)
        verify(view.modelUnavailable)
        compare(view.modelMessage, "Файл недоступен")
        verify(!part(view, "retryButton").visible)
    }

    // ---- the control row

    function test_control_sizes_data() {
        return [
            { tag: "narrow", width: 200, height: 600, scale: 0.85, wraps: true },
            { tag: "wide and tall", width: 2400, height: 1200, scale: 1.1, wraps: false },
            { tag: "wide and short", width: 2400, height: 330, scale: 330 / 360, wraps: false },
            { tag: "wide and very short", width: 2400, height: 200, scale: 0.85, wraps: false }
        ]
    }

    function test_control_sizes(data) {
        useFixtureMedia()
        projectSession.answers.replies.projectMediaFileSize = -1
        const view = makeView(makeNode("cube.glb"))
        view.width = data.width
        view.height = data.height
        tryCompare(view, "modelReady", true)
        const controls = part(view, "mnemonicViewControls")
        verify(controls.visible)
        compare(controls.width, data.width - 2 * Theme.scaled(12))
        fuzzyCompare(controls.sizeScale, data.scale, 1e-6)
        const style = Theme.forDensity(Theme.densityMode)
        const height = Math.max(Theme.metric("toolButtonSize", "compact"), Math.round(style.controlHeight * data.scale))
        const names = ["pointsLockButton", "cameraPreset_perspective", "cameraPreset_top", "cameraPreset_side"]
        let wrapped = false
        for (let i = 0; i < names.length; ++i) {
            const button = part(view, names[i])
            compare(button.height, height, names[i])
            verify(button.width <= controls.width, names[i])
            compare(button.font.pixelSize, Math.max(Theme.metric("fontSizeControl", "compact"),
                                                    Math.round(style.fontSizeControl * data.scale)))
            if (button.y > 0)
                wrapped = true
        }
        compare(wrapped, data.wraps)
        compare(controls.spacing, Math.max(Theme.scaled(4), Math.round(Theme.scaled(6) * data.scale)))
        compare(part(view, "schemeHelpButton").helpTitle, "Управление 3D-схемой")
    }

    function test_lock_button() {
        useFixtureMedia()
        const view = makeView(makeNode("picture.png"))
        tryCompare(view, "pointPlacementEnabled", true)
        const lock = part(view, "pointsLockButton")
        compare(lock.text, "Закрепить точки")
        compare(lock.toolTipText, "Закрепить метки на схеме")
        compare(lock.Accessible.description, "Закрепить точки")
        const width = lock.width
        mouseClick(lock)
        verify(view.pointsLocked)
        compare(testTools.setting("ModelInteraction", "pointsLocked"), true)
        compare(lock.text, "Точки закреплены")
        compare(lock.toolTipText, "Разрешить перемещение меток")
        compare(lock.width, width)
        // During a marker drag the lock does not change.
        view.markerDragActive = true
        verify(!lock.enabled)
        view.markerDragActive = false
        mouseClick(lock)
        verify(!view.pointsLocked)
        compare(testTools.setting("ModelInteraction", "pointsLocked"), false)
    }

    function test_preset_buttons() {
        useFixtureMedia()
        projectSession.answers.replies.projectMediaFileSize = -1
        const view = makeView(makeNode("cube.glb"))
        tryCompare(view, "modelReady", true)
        mouseClick(part(view, "cameraPreset_top"))
        compare(part(view, "orbitOrigin").eulerRotation, Qt.vector3d(-90, 0, 0))
        mouseClick(part(view, "cameraPreset_side"))
        compare(part(view, "orbitOrigin").eulerRotation, Qt.vector3d(0, 90, 0))
        mouseClick(part(view, "cameraPreset_perspective"))
        compare(part(view, "orbitOrigin").eulerRotation, Qt.vector3d(-25, 35, 0))
    }

    // ---- the message page in a small panel

    // An item's rectangle in the view's coordinates, and the part of it that
    // the clipping items above it (up to the view) let be drawn.
    function rectIn(view, item) {
        const p = item.mapToItem(view, 0, 0)
        return { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height }
    }

    function drawnRect(view, item) {
        let r = rectIn(view, item)
        for (let a = item.parent; a && a !== view; a = a.parent) {
            if (!a.clip)
                continue
            const c = rectIn(view, a)
            r = { x: Math.max(r.x, c.x), y: Math.max(r.y, c.y),
                  right: Math.min(r.right, c.right), bottom: Math.min(r.bottom, c.bottom) }
        }
        return r
    }

    function inside(r, width, height) {
        return r.right <= r.x || r.bottom <= r.y // nothing drawn
                || (r.x >= -0.5 && r.y >= -0.5 && r.right <= width + 0.5 && r.bottom <= height + 0.5)
    }

    // The visible items under `top` whose drawn part reaches out of the view.
    function drawnOutside(view, top) {
        const found = []
        const walk = item => {
            if (!item.visible || item.opacity === 0)
                return
            const r = drawnRect(view, item)
            if (item.width > 0 && item.height > 0 && !inside(r, view.width, view.height))
                found.push((item.objectName || String(item)) + " " + JSON.stringify(r))
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(top)
        return found
    }

    function test_message_page_fits_data() {
        return [
            { tag: "panel at 100 %", width: 230, height: 195, scale: 1 },
            { tag: "panel at 150 %", width: 469, height: 270, scale: 1.5 },
            { tag: "lower panel at 150 %", width: 469, height: 200, scale: 1.5 }
        ]
    }

    // An unreadable model in the mnemonic panel at its usual sizes: the page
    // draws nothing outside the view, the retry button stands whole in view
    // and clear of the texts, and the texts scroll to their end.
    function test_message_page_fits(data) {
        Theme.uiScale = data.scale
        const view = makeView(makeNode("two_cubes.glb", true, "Насос H1"))
        view.width = data.width
        view.height = data.height
        const message = "Failed to import file with error: No suitable reader found for the file format of file "
                      + "\"/tmp/walkA/home/projects/Насос/media/two_cubes.glb\"."
        projectSession.modelPreparationFailed("two_cubes.glb", message, lastRequestId())
        verify(view.modelUnavailable)
        const title = part(view, "modelMessageTitle")
        const text = part(view, "modelMessageText")
        const retry = part(view, "retryButton")
        compare(title.text, "Насос H1")
        compare(text.text, message)
        verify(retry.visible)
        wait(0)
        let top = retry
        while (top.parent !== view)
            top = top.parent
        compare(drawnOutside(view, top), [])
        const button = rectIn(view, retry)
        compare(drawnRect(view, retry), button, "the retry button drawn whole")
        verify(inside(button, view.width, view.height), "the retry button in view")
        for (const label of [title, text]) {
            const r = drawnRect(view, label)
            verify(r.bottom <= button.y || r.y >= button.bottom || r.right <= r.x || r.bottom <= r.y,
                   label.objectName + " clear of the button")
        }
        // The wheel brings the end of the message into view, above the button.
        const wheelAt = rectIn(view, title)
        for (let i = 0; i < 20; ++i)
            mouseWheel(view, view.width / 2, Math.max(2, wheelAt.y + 2), 0, -120)
        const endDrawn = () => Math.abs(drawnRect(view, text).bottom - rectIn(view, text).bottom) < 1
        tryVerify(endDrawn, 5000, "the message's end drawn")
        compare(rectIn(view, retry), button, "the button stays")
        mouseClick(retry)
        tryVerify(() => prepareCalls().length === 2, 5000, "prepareModel calls")
    }

    // ---- Escape and the fallback page

    function test_escape_closes_only_while_active() {
        const view = makeView(null)
        const closes = spy(view, "closeRequested")
        keyClick(Qt.Key_Escape)
        compare(closes.count, 1)
        view.workspaceActive = false
        keyClick(Qt.Key_Escape)
        compare(closes.count, 1)
    }

    function test_fallback_page() {
        const node = makeNode("pump.glb")
        const page = createTemporaryObject(fallbackComponent, testCase, { selectedNode: node, routeModel: {} })
        compare(page.color, Theme.controlColor)
        compare(findChild(page, "unavailableHeading").text, "Компонент Qt Quick 3D не установлен")
        const help = findChild(page, "unavailableHelpButton")
        compare(help.helpTitle, "Недоступна 3D-схема")
        verify(help.helpText.indexOf("Qt 6.7.3 MSVC 2019 64-bit") > 0)
        const closes = spy(page, "closeRequested")
        keyClick(Qt.Key_Escape)
        compare(closes.count, 1)
        mouseClick(findChild(page, "backToAnalysisButton"))
        compare(closes.count, 2)
        compare(prepareCalls().length, 0)
    }
}
