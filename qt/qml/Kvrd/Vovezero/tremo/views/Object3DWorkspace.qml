import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as Controls
import QtQuick3D
import QtQuick3D.AssetUtils
import QtQuick3D.Helpers
import Qt.labs.settings
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "../style/MenuEntries.js" as MenuEntries

// The mnemonic scheme of one tree node: a 2D picture, or a 3D model that the
// session prepares into a cached scene (or that loads directly when its file
// is missing), framed by an orbit camera whose position is remembered per
// project, level and model. The readiness flags tell the host when the scene
// is shown, pickable and pinned; the covers explain every other state.
Rectangle {
    id: workspace

    objectName: "object3DWorkspace"
    color: Theme.controlColor

    // ---- set by the host
    // The program's session; a test may hand a double.
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    property var selectedNode: typeof kvrd === "undefined" || !kvrd ? null : kvrd.node // qmllint disable unqualified
    property var routeModel: null
    property string navigationKey: ""
    property var livePlotSelection: null
    property bool workspaceActive: true
    // Whether Escape closes the scheme; its host clears it while Escape has
    // another use there (a maximised panel to bring back first), as two
    // shortcuts on one key would leave the key to neither.
    property bool escapeClosesScheme: true

    signal closeRequested()
    signal pointRequested(var pointNode)
    signal nodeOpenRequested(var node)
    signal pointPlotRequested(var node, int channelIndex)
    signal pointSpectrumRequested(var node)

    // ---- derived from the node and the session
    readonly property var metricNames: session && session.recorder && session.recorder.mnemonicMetricNames
                                       ? session.recorder.mnemonicMetricNames : ({})
    readonly property string selectedNodeName: selectedNode ? textOf(selectedNode.name).trim() : ""
    readonly property string modelFileName: selectedNode ? textOf(selectedNode.model3DName).trim() : ""
    readonly property string modelFileExtension: {
        const dot = modelFileName.lastIndexOf(".")
        return dot < 0 ? "" : modelFileName.slice(dot + 1).toLowerCase()
    }
    readonly property bool modelIs3D: modelFileExtension === "glb"
    readonly property bool modelIs2D: pictureExtensions.indexOf(modelFileExtension) >= 0
    readonly property bool modelFormatSupported: modelIs3D || modelIs2D
    readonly property bool modelEnabled: selectedNode ? !!selectedNode.scheme3DActive : false
    readonly property bool modelFileEntered: modelFileName !== ""
    // The project's folder is an input too: another project names other media.
    readonly property url modelSource: modelEnabled && modelFileEntered && session
                                       ? (session.filePath, session.projectMediaUrl(modelFileName)) : ""
    readonly property real modelFileSize: modelEnabled && modelFileEntered && session
                                          ? (session.filePath, Number(session.projectMediaFileSize(modelFileName))) : -1
    readonly property bool usesPreparedModel: modelIs3D && modelFileSize >= 0
    readonly property string selectedOwnerKey: nodeKey(selectedNode)
    // Makes this view's request ids distinct from those of other views.
    readonly property string preparationOwner: "model-" + Date.now() + "-" + Math.random()
    readonly property var pictureExtensions: ["png", "jpg", "jpeg", "bmp", "webp", "svg"]

    // ---- model life cycle
    property url activeModelSource: ""
    property url pendingModelSource: ""
    property url preparedModelSource: ""
    property bool modelPreparing: false
    property bool modelWaiting: false
    property string modelPreparationError: ""
    property string modelPreparationRequestId: ""
    property int preparationSequence: 0
    property bool workspaceReady: false
    property bool modelReloadPending: false
    property bool modelVisualReady: false
    property bool modelPickingReady: false
    property bool modelPointsReady: false
    property bool geometryPrepared: false

    // ---- framing
    property real modelDiameter: 100
    property var preparedBounds: null
    property var pendingBounds: null
    property var boundsQueue: []
    property int boundsCursor: 0
    property var pickingNodes: []
    property int pickingCursor: 0
    property string cameraStorageKey: ""
    // Nodes the walk has visited in all, for tests that count ticks.
    property int boundsNodesVisited: 0
    property int boundsTicks: 0

    // ---- pins
    readonly property ListModel pinnedPointsModel: ListModel {}
    property var pinnedPointNodes: Object.create(null)
    property var restoredOwnerKeys: Object.create(null)
    property int markerVisibilityCursor: 0
    property int initialMarkersRemaining: -1
    property bool markerDragActive: false
    property int projectionRevision: 0
    property string placementMessage: ""
    readonly property bool pointsLocked: interactionSettings.pointsLocked

    // ---- readiness, URLs compared by their text
    readonly property bool schemeEntered: modelEnabled && modelFileEntered
    readonly property bool preparedReady: preparedLoader.status === Loader3D.Ready
    readonly property bool directCurrent: String(activeModelSource) === String(modelSource)
    readonly property bool directSuccess: assetLoader.status === RuntimeLoader.Success
    readonly property bool sceneLoaded: usesPreparedModel ? preparedReady : directCurrent && directSuccess
    readonly property bool modelSceneVisible: schemeEntered
                                              && ((modelIs3D && sceneLoaded)
                                                  || (modelIs2D && schemeImage.status === Image.Ready))
    readonly property bool modelReady: modelSceneVisible
                                       && (!modelIs3D || (modelVisualReady && modelPickingReady && modelPointsReady))
    readonly property bool modelUnavailable: schemeEntered
                                             && (!modelFormatSupported
                                                 || (modelIs3D && (modelPreparationError !== ""
                                                                   || (usesPreparedModel && preparedLoader.status === Loader3D.Error)
                                                                   || (!usesPreparedModel && directCurrent
                                                                       && assetLoader.status === RuntimeLoader.Error)))
                                                 || (modelIs2D && schemeImage.status === Image.Error))
    readonly property bool modelLoading: schemeEntered && !modelUnavailable
                                         && ((modelIs3D && (usesPreparedModel
                                                            ? (modelPreparing || (String(preparedModelSource) !== ""
                                                                                  && !preparedReady))
                                                            : (!directCurrent || assetLoader.status === RuntimeLoader.Empty)))
                                             || (modelIs2D && (schemeImage.status === Image.Null
                                                               || schemeImage.status === Image.Loading)))
    readonly property bool pointPlacementEnabled: schemeEntered
                                                  && ((modelIs3D && modelReady && sceneLoaded)
                                                      || (modelIs2D && schemeImage.status === Image.Ready))
    readonly property bool loadingCoverVisible: schemeEntered && !modelUnavailable
                                                && (modelLoading || (modelIs3D && !modelReady))
    readonly property bool modelMessageVisible: !selectedNode || !modelEnabled || !modelFileEntered || modelUnavailable
    readonly property string modelMessage: {
        if (!selectedNode)
            return "Объект не выбран"
        if (!modelFileEntered)
            return "2D/3D-схема для объекта не задана"
        if (!modelEnabled)
            return "2D/3D-схема для объекта не задействована"
        if (!modelFormatSupported)
            return "Неподдерживаемый формат файла"
        if (modelPreparationError !== "")
            return modelPreparationError
        if (modelIs3D && preparedLoader.status === Loader3D.Error)
            return "Не удалось загрузить подготовленную сцену. Повторная попытка пересоздаст её кэш."
        if (modelUnavailable)
            return "Файл недоступен"
        return ""
    }
    readonly property string loadingStageText: {
        if (modelIs2D)
            return "Загрузка изображения…"
        if (modelWaiting)
            return "Остановка предыдущей загрузки…"
        if (modelPreparing)
            return "Чтение и оптимизация файла…"
        if (modelVisualReady && !modelPickingReady)
            return "Подготовка поверхности для точек…"
        if (modelPickingReady && !modelPointsReady)
            return "Восстановление прикреплённых точек…"
        if (modelSceneVisible)
            return geometryPrepared ? "Подготовка первого кадра…" : "Расчёт границ модели…"
        return "Загрузка геометрии и материалов…"
    }

    // Runs `f` on the next event-loop turn, once however often it is asked.
    function later(f) {
        Qt.callLater(f) // qmllint disable type
    }

    // The map's own member `key`; undefined for a missing or inherited one.
    function ownValue(map, key) {
        return map && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined // qmllint disable type
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // The node's uuid, else id, nodeId or key (the first present), as text.
    function nodeKey(node) {
        if (!node)
            return ""
        const names = ["uuid", "id", "nodeId", "key"]
        for (let i = 0; i < names.length; ++i) {
            const value = node[names[i]]
            if (value !== undefined && value !== null)
                return String(value)
        }
        return ""
    }

    // The threshold rules of a point: `pointThresholds` under its key without
    // braces, in lower case; an empty map when there are none.
    function pointRules(pointKey) {
        const thresholds = session && session.pointThresholds ? session.pointThresholds : null
        const rules = ownValue(thresholds, textOf(pointKey).replace(/[{}]/g, "").toLowerCase())
        return rules && typeof rules === "object" ? rules : ({})
    }

    function visibleMetrics(pointKey) {
        return livePlotSelection ? livePlotSelection.metricsForKey(pointKey) : []
    }

    function requestWindowUpdate() {
        if (workspace.Window.window)
            workspace.Window.window.update()
    }

    // ---- reload

    function scheduleReload() {
        if (workspaceReady)
            workspace.later(reloadModel)
    }

    function resetFramingState() {
        delayedFrameTimer.stop()
        boundsTimer.stop()
        boundsQueue = []
        boundsCursor = 0
        preparedBounds = null
        pendingBounds = null
        geometryPrepared = false
        modelVisualReady = false
        modelPickingReady = false
        modelPointsReady = false
        initialMarkersRemaining = -1
        markerVisibilityCursor = 0
        pickingNodes = []
        pickingCursor = 0
        orbitOrigin.eulerRotation = Qt.vector3d(-25, 35, 0)
    }

    function stopPendingReload() {
        pendingModelSource = ""
        modelReloadTimer.stop()
    }

    function reloadModel() {
        if (!workspaceActive) {
            modelReloadPending = true
            return
        }
        modelReloadPending = false
        saveCamera()
        cameraSaveTimer.stop()
        cameraStorageKey = textOf(session ? session.filePath : "") + "|"
                + (navigationKey !== "" ? navigationKey : selectedOwnerKey) + "|" + String(modelSource)
        modelWaiting = false
        cancelPreparation()
        resetFramingState()
        if (!modelIs3D || !modelEnabled || !modelFileEntered) {
            stopPendingReload()
            activeModelSource = ""
            preparedModelSource = ""
            modelPreparing = false
            modelPreparationError = ""
            return
        }
        if (usesPreparedModel)
            reloadPrepared()
        else
            reloadDirect()
    }

    function reloadPrepared() {
        stopPendingReload()
        activeModelSource = ""
        modelPreparationError = ""
        const cached = textOf(session.preparedModelUrl(modelFileName))
        if (cached !== "") {
            const shown = String(preparedModelSource) === cached && preparedLoader.status === Loader3D.Ready
            preparedModelSource = cached
            modelPreparing = false
            // The loader keeps a scene it already shows: frame it again.
            if (shown)
                delayedFrameTimer.restart()
            return
        }
        preparedModelSource = ""
        modelPreparing = true
        preparationSequence += 1
        modelPreparationRequestId = preparationOwner + ":" + preparationSequence
        if (!session.prepareModel(modelFileName, modelPreparationRequestId))
            modelPreparing = false
    }

    function reloadDirect() {
        preparedModelSource = ""
        modelPreparing = false
        modelPreparationError = ""
        const source = String(modelSource)
        if (source === "") {
            stopPendingReload()
            activeModelSource = ""
        } else if (source === String(activeModelSource)) {
            stopPendingReload()
            if (assetLoader.status === RuntimeLoader.Success)
                delayedFrameTimer.restart()
        } else if (source !== String(pendingModelSource)) {
            pendingModelSource = modelSource
            modelReloadTimer.restart()
        }
    }

    function cancelPreparation() {
        const requestId = modelPreparationRequestId
        // Cleared first: the answer to this cancellation is not ours any more.
        modelPreparationRequestId = ""
        if (requestId !== "" && session)
            session.cancelModelPreparation(requestId)
        modelWaiting = false
        modelPreparing = false
    }

    function retryModelLoading() {
        cancelPreparation()
        if (preparedLoader.status === Loader3D.Error && session)
            session.invalidatePreparedModel(modelFileName)
        modelVisualReady = false
        modelPreparationError = ""
        stopPendingReload()
        if (usesPreparedModel)
            preparedModelSource = ""
        else
            activeModelSource = ""
        workspace.later(reloadModel)
    }

    function ownsRequest(requestId) {
        return modelPreparationRequestId !== "" && String(requestId) === modelPreparationRequestId
    }

    function endRequest() {
        modelPreparationRequestId = ""
        modelWaiting = false
        modelPreparing = false
    }

    Connections {
        target: workspace.session
        ignoreUnknownSignals: true

        function onModelPreparationStarted(fileName, requestId) {
            if (!workspace.ownsRequest(requestId))
                return
            workspace.modelWaiting = false
            workspace.modelPreparing = true
            workspace.modelPreparationError = ""
        }

        function onModelPreparationQueued(fileName, requestId) {
            if (!workspace.ownsRequest(requestId))
                return
            workspace.modelWaiting = true
            workspace.modelPreparing = true
        }

        function onModelPreparationFinished(fileName, source, requestId) {
            if (!workspace.ownsRequest(requestId) || !workspace.usesPreparedModel)
                return
            workspace.endRequest()
            workspace.modelPreparationError = ""
            workspace.preparedModelSource = source
        }

        function onModelPreparationFailed(fileName, message, requestId) {
            if (!workspace.ownsRequest(requestId))
                return
            workspace.endRequest()
            workspace.modelPreparationError = workspace.textOf(message)
        }

        function onModelPreparationCancelled(fileName, requestId) {
            if (!workspace.ownsRequest(requestId))
                return
            workspace.endRequest()
            workspace.modelReloadPending = true
            if (workspace.workspaceActive)
                workspace.modelPreparationError = "Подготовка модели отменена. Нажмите «Повторить»."
        }
    }

    onModelSourceChanged: scheduleReload()
    onNavigationKeyChanged: scheduleReload()
    onSelectedOwnerKeyChanged: {
        modelPointsReady = false
        initialMarkersRemaining = -1
        markerVisibilityCursor = 0
        if (workspaceReady)
            workspace.later(restoreSelectedOwnerPoints)
    }
    onRouteModelChanged: {
        refreshPinnedPointStates()
        if (workspaceReady)
            workspace.later(restoreSelectedOwnerPoints)
    }

    onWorkspaceActiveChanged: {
        if (!workspaceReady) {
            modelReloadPending = true
            return
        }
        if (workspaceActive) {
            if (modelReloadPending)
                workspace.later(reloadModel)
            return
        }
        saveCamera()
        cameraSaveTimer.stop()
        modelReloadPending = modelReloadPending || modelPreparing || modelWaiting || modelReloadTimer.running
                || delayedFrameTimer.running || boundsTimer.running || !modelReady
        cancelPreparation()
        modelReloadTimer.stop()
        delayedFrameTimer.stop()
        boundsTimer.stop()
    }

    Component.onCompleted: {
        workspaceReady = true
        reloadModel()
        workspace.later(restoreSelectedOwnerPoints)
    }

    Component.onDestruction: {
        saveCamera()
        cancelPreparation()
    }

    Timer {
        id: modelReloadTimer

        objectName: "modelReloadTimer"
        interval: 60
        onTriggered: {
            if (!workspace.workspaceActive) {
                workspace.modelReloadPending = true
                return
            }
            const next = workspace.pendingModelSource
            workspace.pendingModelSource = ""
            if (String(next) !== String(workspace.activeModelSource))
                workspace.activeModelSource = next
        }
    }

    // ---- framing

    function frameModel() {
        const bounds = assetLoader.bounds // qmllint disable type
        frameBounds(bounds.minimum, bounds.maximum)
    }

    function frameBounds(minimum, maximum) {
        const values = [minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z]
        if (values.some(value => !isFinite(value)))
            return
        const sx = Math.abs(maximum.x - minimum.x)
        const sy = Math.abs(maximum.y - minimum.y)
        const sz = Math.abs(maximum.z - minimum.z)
        let diameter = Math.max(sx, sy, sz)
        if (!isFinite(diameter) || diameter <= 0)
            diameter = 100
        modelDiameter = diameter
        orbitOrigin.position = Qt.vector3d((minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2,
                                           (minimum.z + maximum.z) / 2)
        const vertical = sceneCamera.fieldOfView * Math.PI / 360
        const aspect = Math.max(0.1, view3D.width / Math.max(1, view3D.height))
        const horizontal = Math.atan(Math.tan(vertical) * aspect)
        const radius = Math.sqrt(sx * sx + sy * sy + sz * sz) / 2
        const distance = Math.max(10, radius * 1.15 / Math.sin(Math.min(vertical, horizontal)))
        // The orbit controller resets the clip planes on a z change: z first.
        sceneCamera.z = distance
        sceneCamera.clipNear = Math.max(0.01, diameter / 1000)
        sceneCamera.clipFar = Math.max(1000, diameter * 20, distance + diameter * 4)
    }

    function framePreparedModel() {
        if (!workspaceActive) {
            modelReloadPending = true
            return
        }
        if (preparedBounds) {
            applyPreparedBounds(preparedBounds)
            return
        }
        if (boundsTimer.running || !preparedLoader.item)
            return
        pendingBounds = {
            minimumX: Infinity, minimumY: Infinity, minimumZ: Infinity,
            maximumX: -Infinity, maximumY: -Infinity, maximumZ: -Infinity, found: false
        }
        boundsQueue = [preparedLoader.item]
        boundsCursor = 0
        boundsTimer.start()
    }

    function applyPreparedBounds(bounds) {
        if (bounds && bounds.found)
            frameBounds(Qt.vector3d(bounds.minimumX, bounds.minimumY, bounds.minimumZ),
                        Qt.vector3d(bounds.maximumX, bounds.maximumY, bounds.maximumZ))
    }

    function finiteVector(v) {
        return !!v && isFinite(v.x) && isFinite(v.y) && isFinite(v.z)
    }

    function collectPreparedBounds(node, result) {
        if (!node)
            return
        if (typeof node.pickable === "boolean") {
            node.pickable = false
            pickingNodes.push(node)
        }
        if (!node.bounds || typeof node.mapPositionToScene !== "function")
            return
        const low = node.bounds.minimum, high = node.bounds.maximum
        if (!finiteVector(low) || !finiteVector(high))
            return
        for (let corner = 0; corner < 8; ++corner) {
            const p = node.mapPositionToScene(Qt.vector3d(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                                                          corner & 4 ? high.z : low.z))
            result.minimumX = Math.min(result.minimumX, p.x)
            result.minimumY = Math.min(result.minimumY, p.y)
            result.minimumZ = Math.min(result.minimumZ, p.z)
            result.maximumX = Math.max(result.maximumX, p.x)
            result.maximumY = Math.max(result.maximumY, p.y)
            result.maximumZ = Math.max(result.maximumZ, p.z)
        }
        result.found = true
    }

    // One slice of the breadth-first walk: at most 32 nodes and 4 ms.
    function walkBoundsSlice() {
        const started = Date.now()
        let visited = 0
        while (boundsCursor < boundsQueue.length && visited < 32 && Date.now() - started < 4) {
            const node = boundsQueue[boundsCursor++]
            collectPreparedBounds(node, pendingBounds)
            const children = node ? node.children : null
            if (children) {
                for (let i = 0; i < children.length; ++i)
                    boundsQueue.push(children[i])
            }
            ++visited
        }
        boundsNodesVisited += visited
        boundsTicks += 1
        return boundsCursor >= boundsQueue.length
    }

    Timer {
        id: boundsTimer

        objectName: "boundsTimer"
        interval: 16
        repeat: true
        onTriggered: {
            if (!workspace.workspaceActive) {
                stop()
                workspace.modelReloadPending = true
                return
            }
            if (!workspace.walkBoundsSlice())
                return
            stop()
            workspace.preparedBounds = workspace.pendingBounds
            workspace.pendingBounds = null
            workspace.boundsQueue = []
            workspace.boundsCursor = 0
            workspace.applyPreparedBounds(workspace.preparedBounds)
            workspace.restoreCamera()
            workspace.geometryPrepared = true
            workspace.requestWindowUpdate()
        }
    }

    Timer {
        id: delayedFrameTimer

        objectName: "delayedFrameTimer"
        interval: 180
        onTriggered: {
            if (!workspace.workspaceActive) {
                workspace.modelReloadPending = true
                return
            }
            if (workspace.usesPreparedModel && workspace.preparedReady) {
                workspace.framePreparedModel()
                workspace.enableModelPicking()
            } else if (workspace.directSuccess) {
                workspace.frameModel()
                workspace.enableModelPicking()
            }
            if (!workspace.usesPreparedModel) {
                workspace.restoreCamera()
                workspace.geometryPrepared = true
            }
            workspace.requestWindowUpdate()
        }
    }

    // Global picking stays off: the prepared scene's models are made
    // pickable one by one instead.
    function enableModelPicking() {
        view3D.setGlobalPickingEnabled(false)
    }

    // One step of the first frames: the first frame is shown, then picking
    // comes back one node per frame.
    function handleFrameSwapped() {
        if (!modelSceneVisible || !geometryPrepared || delayedFrameTimer.running)
            return
        modelVisualReady = true
        if (pickingCursor < pickingNodes.length) {
            const node = pickingNodes[pickingCursor++]
            if (node)
                node.pickable = true
            requestWindowUpdate()
            return
        }
        modelPickingReady = true
        pickingNodes = []
    }

    Connections {
        target: workspace.Window.window
        enabled: workspace.workspaceActive && workspace.visible && workspace.modelSceneVisible
                 && !(workspace.modelVisualReady && workspace.modelPickingReady)

        function onFrameSwapped() {
            workspace.handleFrameSwapped()
        }
    }

    function showWholeModel() {
        if (usesPreparedModel)
            framePreparedModel()
        else
            frameModel()
        cameraSaveTimer.restart()
    }

    function setCameraView(view) {
        orbitOrigin.eulerRotation = view === "top" ? Qt.vector3d(-90, 0, 0)
                                  : view === "side" ? Qt.vector3d(0, 90, 0) : Qt.vector3d(-25, 35, 0)
        showWholeModel()
    }

    function focusPoint(key, owner) {
        for (let i = 0; i < pinnedPointsModel.count; ++i) {
            const pin = pinnedPointsModel.get(i)
            if (pin.nodeKey === String(key) && pin.ownerKey === String(owner)) {
                orbitOrigin.position = Qt.vector3d(pin.sceneX, pin.sceneY, pin.sceneZ)
                sceneCamera.z = Math.max(sceneCamera.clipNear * 10, modelDiameter * 0.3)
                cameraSaveTimer.restart()
                return
            }
        }
    }

    // ---- saved cameras

    // The stored object as a prototype-free map: its keys hold file paths.
    function savedCameras() {
        const result = Object.create(null)
        let parsed = null
        try {
            parsed = JSON.parse(textOf(cameraSettings.value("positionsJson", "{}")))
        } catch (error) {
            return result
        }
        if (!parsed || typeof parsed !== "object" || Array.isArray(parsed))
            return result
        Object.keys(parsed).forEach(key => result[key] = parsed[key])
        return result
    }

    function vectorList(v) {
        return [v.x, v.y, v.z]
    }

    function saveCamera() {
        if (!modelVisualReady || cameraStorageKey === "")
            return
        const cameras = savedCameras()
        cameras[cameraStorageKey] = {
            center: vectorList(orbitOrigin.position),
            rotation: vectorList(orbitOrigin.eulerRotation),
            distance: sceneCamera.z,
            updated: Date.now()
        }
        const updated = key => {
            const entry = cameras[key]
            const value = entry && typeof entry === "object" ? Number(entry.updated) : 0
            return isFinite(value) ? value : 0
        }
        // Newest first, ties by key, so the kept set does not depend on the sort.
        const keys = Object.keys(cameras).sort((a, b) => updated(b) - updated(a) || (a < b ? -1 : a > b ? 1 : 0))
        const kept = Object.create(null)
        keys.slice(0, 128).forEach(key => kept[key] = cameras[key])
        const text = JSON.stringify(kept)
        cameraSettings.positionsJson = text
        cameraSettings.setValue("positionsJson", text)
        cameraSettings.sync()
    }

    function validTriple(value) {
        return Array.isArray(value) && value.length === 3 && value.every(item => typeof item === "number" && isFinite(item))
    }

    function restoreCamera() {
        const cameras = savedCameras()
        let entry = ownValue(cameras, cameraStorageKey)
        if (!entry)
            entry = ownValue(cameras, String(modelSource))
        if (!entry || typeof entry !== "object" || !validTriple(entry.center) || !validTriple(entry.rotation))
            return
        const distance = entry.distance
        if (typeof distance !== "number" || !isFinite(distance) || distance <= 0)
            return
        orbitOrigin.position = Qt.vector3d(entry.center[0], entry.center[1], entry.center[2])
        orbitOrigin.eulerRotation = Qt.vector3d(entry.rotation[0], entry.rotation[1], entry.rotation[2])
        sceneCamera.z = distance
        sceneCamera.clipFar = Math.max(sceneCamera.clipFar, distance + modelDiameter * 4)
    }

    function cameraMoved() {
        if (modelVisualReady)
            cameraSaveTimer.restart()
    }

    Timer {
        id: cameraSaveTimer

        objectName: "cameraSaveTimer"
        interval: 500
        onTriggered: workspace.saveCamera()
    }

    Settings {
        id: cameraSettings

        objectName: "cameraSettings"
        category: "ModelCameras"
        property string positionsJson: "{}"
    }

    Settings {
        id: interactionSettings

        objectName: "interactionSettings"
        category: "ModelInteraction"
        property bool pointsLocked: false
    }

    function setPointsLocked(locked) {
        interactionSettings.pointsLocked = locked
        interactionSettings.setValue("pointsLocked", locked)
        interactionSettings.sync()
    }

    // ---- pins: restore and visibility

    // ---- pins: keys, owners and route rows

    // The node's parent: its `parent`, called when it is a function; a
    // failing call counts as none.
    function parentNode(node) {
        if (!node)
            return null
        try {
            const parent = node.parent
            const value = typeof parent === "function" ? parent.call(node) : parent
            return value ? value : null
        } catch (error) {
            return null
        }
    }

    function nodeHas3DScheme(node) {
        return !!node && node.scheme3DActive === true && textOf(node.model3DName).trim() !== ""
    }

    // The nearest ancestor (the node itself left out) with an active scheme.
    function modelOwner(routeNode) {
        const seen = []
        for (let node = parentNode(routeNode); node && seen.indexOf(node) < 0; node = parentNode(node)) {
            if (nodeHas3DScheme(node))
                return node
            seen.push(node)
        }
        return null
    }

    function routeNodeBelongsToSelectedModel(routeNode) {
        return selectedOwnerKey !== "" && nodeKey(modelOwner(routeNode)) === selectedOwnerKey
    }

    function routeRowByKey(key) {
        const text = textOf(key)
        if (!routeModel || text === "")
            return null
        if (routeModel.rowsByKey && routeModel.rowsByNodeId) {
            const row = ownValue(routeModel.rowsByKey, text)
            if (row)
                return row
            const rows = ownValue(routeModel.rowsByNodeId, text)
            return rows && rows.length > 0 ? rows[0] : null
        }
        const all = routeModel.allRows || []
        for (let i = 0; i < all.length; ++i) {
            if (all[i] && (textOf(all[i].key) === text || textOf(all[i].nodeId) === text))
                return all[i]
        }
        return null
    }

    function routeNodeByKey(key) {
        const row = routeRowByKey(key)
        return row && row.sourceNode ? row.sourceNode : null
    }

    function canonicalPointKey(routeKey, routeNode) {
        const node = routeNode ? routeNode : routeNodeByKey(routeKey)
        const key = nodeKey(node)
        return key !== "" ? key : textOf(routeKey)
    }

    function ownerNodeByKey(ownerKey) {
        const key = textOf(ownerKey)
        if (key !== "" && key === selectedOwnerKey)
            return selectedNode
        return routeNodeByKey(key)
    }

    function pinnedPointIndex(pointKey, ownerKey) {
        const key = canonicalPointKey(pointKey, null)
        const owner = textOf(ownerKey)
        for (let i = 0; i < pinnedPointsModel.count; ++i) {
            const pin = pinnedPointsModel.get(i)
            if (pin.ownerKey === owner && canonicalPointKey(pin.nodeKey, null) === key)
                return i
        }
        return -1
    }

    function pinnedPointNode(nodeKey, ownerKey) {
        const cacheKey = textOf(ownerKey) + "|" + textOf(nodeKey)
        const cached = ownValue(pinnedPointNodes, cacheKey)
        if (cached)
            return cached
        const found = routeNodeByKey(nodeKey)
        if (found)
            pinnedPointNodes[cacheKey] = found
        return found
    }

    function routeStateForNode(nodeKey) {
        const row = routeRowByKey(nodeKey)
        const known = !!row && row.exceedanceKnown === true
        return {
            stateColor: known && textOf(row.stateColor) !== "" ? textOf(row.stateColor) : String(Theme.neutralStatusColor),
            stateText: known && textOf(row.state) !== "" ? textOf(row.state) : "Нет данных",
            statePriority: known ? Number(row.statePriority) : NaN,
            stateKnown: known,
            hasExceedance: known && row.hasExceedance === true
        }
    }

    function refreshPinnedPointStates() {
        for (let i = 0; i < pinnedPointsModel.count; ++i) {
            const pin = pinnedPointsModel.get(i)
            const state = routeStateForNode(pin.nodeKey)
            const fields = ["stateColor", "stateText", "stateKnown", "hasExceedance"]
            for (let f = 0; f < fields.length; ++f) {
                if (pin[fields[f]] !== state[fields[f]])
                    pinnedPointsModel.setProperty(i, fields[f], state[fields[f]])
            }
            const old = pin.statePriority, next = state.statePriority
            if (isNaN(old) !== isNaN(next) || (!isNaN(old) && old !== next))
                pinnedPointsModel.setProperty(i, "statePriority", next)
        }
    }

    function showPlacementMessage(message) {
        placementMessage = textOf(message)
        placementMessageTimer.restart()
    }

    // ---- pins: picture geometry

    function imageLeft() {
        return schemeImage.x + (schemeImage.width - schemeImage.paintedWidth) / 2
    }

    function imageTop() {
        return schemeImage.y + (schemeImage.height - schemeImage.paintedHeight) / 2
    }

    function pointInsideImage(viewX, viewY) {
        if (schemeImage.status !== Image.Ready)
            return false
        const left = imageLeft(), top = imageTop()
        return viewX >= left && viewX <= left + schemeImage.paintedWidth && viewY >= top
                && viewY <= top + schemeImage.paintedHeight
    }

    function imagePointX(normalizedX) {
        return imageLeft() + normalizedX * schemeImage.paintedWidth
    }

    function imagePointY(normalizedY) {
        return imageTop() + normalizedY * schemeImage.paintedHeight
    }

    // ---- pins: placing, storing and restoring

    function listHolds(list, value) {
        const count = list ? Number(list.length) : 0
        for (let i = 0; i < count; ++i) {
            if (String(list[i]) === value)
                return true
        }
        return false
    }

    // A drop on the view: `formats` and `dataOf(format)` of the drag's MIME
    // data (a real drag), else the in-application `source`. Answers whether
    // the drop is taken.
    function dropRouteNode(formats, dataOf, source, x, y) {
        let key = "", routeNode = null
        const mime = "application/x-kvrd-vovezero-route-node"
        if (listHolds(formats, mime) && typeof dataOf === "function") {
            let payload = null
            try {
                payload = JSON.parse(textOf(dataOf(mime)))
            } catch (error) {
                return false
            }
            if (!payload || typeof payload !== "object")
                return false
            if (textOf(payload.projectFile) !== textOf(session ? session.filePath : "")) {
                showPlacementMessage("Точка принадлежит другому проекту")
                return false
            }
            key = textOf(payload.nodeKey)
            const row = routeModel && routeModel.rowsByKey ? ownValue(routeModel.rowsByKey, key) : undefined
            routeNode = row && row.sourceNode ? row.sourceNode : null
        } else if (source) {
            if (textOf(source.draggedProjectFile) !== textOf(session ? session.filePath : ""))
                return false
            key = textOf(source.draggedNodeKey)
            routeNode = source.draggedNode ? source.draggedNode : null
        }
        if (!routeNode)
            return false
        const label = textOf(routeNode.name)
        if (!routeNodeBelongsToSelectedModel(routeNode)) {
            showPlacementMessage("Этот узел принадлежит другой схеме")
            return false
        }
        return pinRouteNode(key, label, selectedOwnerKey, routeNode, x, y)
    }

    function pinRouteNode(nodeKey, label, ownerKey, routeNode, viewX, viewY) {
        const key = canonicalPointKey(nodeKey, routeNode)
        const owner = textOf(ownerKey)
        let index = pinnedPointIndex(key, owner)
        if (pointsLocked && index >= 0) {
            showPlacementMessage("Точки закреплены")
            return false
        }
        let position
        if (modelIs2D) {
            if (!pointInsideImage(viewX, viewY)) {
                showPlacementMessage("Метка вне изображения схемы")
                return false
            }
            position = Qt.vector3d((viewX - imageLeft()) / schemeImage.paintedWidth,
                                   (viewY - imageTop()) / schemeImage.paintedHeight, 0)
        } else {
            const hit = view3D.pick(viewX, viewY)
            if (!hit || !hit.objectHit) {
                showPlacementMessage("Метка вне поверхности 3D-модели")
                return false
            }
            position = hit.objectHit.mapPositionToScene(hit.position)
        }
        const state = routeStateForNode(key)
        if (routeNode)
            pinnedPointNodes[owner + "|" + key] = routeNode
        const fields = {
            label: textOf(label), sceneX: position.x, sceneY: position.y, sceneZ: position.z, surfaceVisible: true,
            stateColor: state.stateColor, stateText: state.stateText, statePriority: state.statePriority,
            stateKnown: state.stateKnown, hasExceedance: state.hasExceedance
        }
        const added = index < 0
        if (added) {
            pinnedPointsModel.append(Object.assign({ nodeKey: key, ownerKey: owner }, fields))
        } else {
            const stored = pinnedPointsModel.get(index).nodeKey
            if (stored !== key) {
                delete pinnedPointNodes[owner + "|" + stored]
                pinnedPointsModel.setProperty(index, "nodeKey", key)
            }
            pinnedPointsModel.set(index, fields)
        }
        let ownerNode = modelOwner(routeNode)
        if (!ownerNode && owner === selectedOwnerKey)
            ownerNode = selectedNode
        if (savePinnedPointsForOwner(owner, ownerNode))
            showPlacementMessage("Узел «" + textOf(label) + "» " + (added ? "закреплён" : "перемещён"))
        else
            showPlacementMessage("Не удалось сохранить положение узла «" + textOf(label) + "». Обновите kvrd.dll")
        return true
    }

    function removePinnedPoint(nodeKey, ownerKey, label) {
        const index = pinnedPointIndex(nodeKey, ownerKey)
        if (index < 0)
            return false
        const owner = textOf(ownerKey)
        const ownerNode = ownerNodeByKey(owner)
        const stored = pinnedPointsModel.get(index).nodeKey
        pinnedPointsModel.remove(index)
        delete pinnedPointNodes[owner + "|" + stored]
        savePinnedPointsForOwner(owner, ownerNode)
        const count = pinnedPointsModel.count
        markerVisibilityCursor = count > 0 ? markerVisibilityCursor % count : 0
        showPlacementMessage("Узел «" + textOf(label) + "» удалён с модели")
        return true
    }

    function savePinnedPointsForOwner(ownerKey, knownOwnerNode) {
        const owner = textOf(ownerKey)
        const ownerNode = knownOwnerNode ? knownOwnerNode : ownerNodeByKey(owner)
        if (!ownerNode || owner === "")
            return false
        const list = []
        for (let i = 0; i < pinnedPointsModel.count; ++i) {
            const pin = pinnedPointsModel.get(i)
            if (pin.ownerKey === owner)
                list.push({ nodeKey: textOf(pin.nodeKey), label: textOf(pin.label), sceneX: Number(pin.sceneX),
                            sceneY: Number(pin.sceneY), sceneZ: Number(pin.sceneZ) })
        }
        if (typeof ownerNode.set3DSchemePointPlacements === "function")
            ownerNode.set3DSchemePointPlacements(list)
        else if (ownerNode.scheme3DPointPlacements !== undefined)
            ownerNode.scheme3DPointPlacements = list
        else
            return false
        return true
    }

    function restorePinnedPointsForOwner(ownerNode) {
        const owner = nodeKey(ownerNode)
        if (owner === "")
            return false
        if (ownValue(restoredOwnerKeys, owner) === true)
            return true
        const stored = ownerNode.scheme3DPointPlacements
        if (!stored || !(stored.length > 0)) {
            restoredOwnerKeys[owner] = true
            return true
        }
        if (!routeModel || !routeModel.allRows || !(routeModel.allRows.length > 0))
            return false
        restoredOwnerKeys[owner] = true
        let changed = false
        for (let i = 0; i < stored.length; ++i) {
            const entry = stored[i]
            if (!entry)
                continue
            const storedKey = textOf(entry.nodeKey)
            const x = Number(entry.sceneX), y = Number(entry.sceneY), z = Number(entry.sceneZ)
            if (storedKey === "" || !isFinite(x) || !isFinite(y) || !isFinite(z))
                continue
            const routeNode = routeNodeByKey(storedKey)
            if (!routeNode || nodeKey(modelOwner(routeNode)) !== owner)
                continue
            const key = canonicalPointKey(storedKey, routeNode)
            if (key !== storedKey)
                changed = true
            if (pinnedPointIndex(key, owner) >= 0) {
                changed = true
                continue
            }
            const storedLabel = textOf(entry.label)
            const label = storedLabel !== "" ? storedLabel : (textOf(routeNode.name) !== "" ? textOf(routeNode.name) : key)
            pinnedPointNodes[owner + "|" + key] = routeNode
            const state = routeStateForNode(key)
            pinnedPointsModel.append({
                nodeKey: key, ownerKey: owner, label: label, sceneX: x, sceneY: y, sceneZ: z, surfaceVisible: true,
                stateColor: state.stateColor, stateText: state.stateText, statePriority: state.statePriority,
                stateKnown: state.stateKnown, hasExceedance: state.hasExceedance
            })
        }
        refreshPinnedPointStates()
        if (changed)
            savePinnedPointsForOwner(owner, ownerNode)
        return true
    }

    function restoreSelectedOwnerPoints() {
        return restorePinnedPointsForOwner(selectedNode)
    }

    Connections {
        target: workspace.routeModel
        ignoreUnknownSignals: true

        function onCountChanged() {
            workspace.routeRowsChanged()
        }

        function onAllRowsChanged() {
            workspace.routeRowsChanged()
        }

        function onModelReset() {
            workspace.routeRowsChanged()
        }

        function onDataChanged() {
            workspace.later(workspace.refreshPinnedPointStates)
        }
    }

    function routeRowsChanged() {
        later(restoreSelectedOwnerPoints)
        later(refreshPinnedPointStates)
    }

    Timer {
        id: placementMessageTimer

        objectName: "placementMessageTimer"
        interval: 2400
        onTriggered: workspace.placementMessage = ""
    }

    Timer {
        id: projectionTimer

        objectName: "projectionTimer"
        interval: 33
        repeat: true
        running: workspace.workspaceActive && workspace.visible && workspace.modelIs3D && workspace.modelReady
                 && workspace.pinnedPointsModel.count > 0
        onTriggered: workspace.projectionRevision = (workspace.projectionRevision + 1) % 1000000
    }

    Timer {
        id: markerVisibilityTimer

        objectName: "markerVisibilityTimer"
        interval: 75
        repeat: true
        triggeredOnStart: true
        running: workspace.workspaceActive && workspace.visible && workspace.pointPlacementEnabled
                 && !workspace.markerDragActive && workspace.pinnedPointsModel.count > 0
        onTriggered: workspace.refreshMarkerVisibilityBatch()
    }

    // The screen point's pick hit at least as far as the pin: not hidden.
    function markerSurfaceVisible(sceneX, sceneY, sceneZ, screenX, screenY, screenZ) {
        if (!(screenZ > 0.0001) || screenX < 0 || screenY < 0 || screenX > view3D.width || screenY > view3D.height)
            return false
        const hit = view3D.pick(screenX, screenY)
        if (!hit || !hit.objectHit)
            return false
        const camera = sceneCamera.scenePosition
        const distance = Qt.vector3d(sceneX, sceneY, sceneZ).minus(camera).length()
        const hitDistance = hit.scenePosition.minus(camera).length()
        return distance <= hitDistance + Math.max(0.01, modelDiameter * 0.001)
    }

    function refreshMarkerVisibilityBatch() {
        const count = pinnedPointsModel.count
        if (count === 0 || !modelPickingReady || !modelSceneVisible || modelIs2D)
            return
        const tested = Math.min(3, count, initialMarkersRemaining >= 0 ? initialMarkersRemaining : count)
        for (let i = 0; i < tested; ++i) {
            const index = markerVisibilityCursor % count
            const pin = pinnedPointsModel.get(index)
            const screen = view3D.mapFrom3DScene(Qt.vector3d(pin.sceneX, pin.sceneY, pin.sceneZ))
            const visible = markerSurfaceVisible(pin.sceneX, pin.sceneY, pin.sceneZ, screen.x, screen.y, screen.z)
            if (pin.surfaceVisible !== visible)
                pinnedPointsModel.setProperty(index, "surfaceVisible", visible)
            markerVisibilityCursor = (index + 1) % count
        }
        if (initialMarkersRemaining >= 0)
            initialMarkersRemaining -= tested
    }

    Timer {
        id: initialMarkerTimer

        objectName: "initialMarkerTimer"
        interval: 16
        repeat: true
        running: workspace.workspaceActive && workspace.visible && workspace.modelIs3D && workspace.modelPickingReady
                 && workspace.modelSceneVisible && !workspace.modelPointsReady
        onTriggered: {
            if (!workspace.restoreSelectedOwnerPoints())
                return
            if (workspace.initialMarkersRemaining === -1) {
                workspace.markerVisibilityCursor = 0
                workspace.initialMarkersRemaining = workspace.pinnedPointsModel.count
            }
            workspace.refreshMarkerVisibilityBatch()
            if (workspace.initialMarkersRemaining === 0) {
                workspace.projectionRevision = (workspace.projectionRevision + 1) % 1000000
                workspace.initialMarkersRemaining = -1
                workspace.modelPointsReady = true
            }
        }
    }

    // ---- the picture and the scene

    Image {
        id: schemeImage

        objectName: "projectSchemeImage"
        anchors.fill: parent
        anchors.margins: 24
        source: workspace.modelEnabled && workspace.modelIs2D ? workspace.modelSource : ""
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: true
        smooth: true
        mipmap: true
        visible: workspace.modelIs2D && workspace.modelSceneVisible
    }

    View3D {
        id: view3D

        objectName: "modelViewport"
        anchors.fill: parent
        visible: workspace.modelIs3D && workspace.modelSceneVisible
        camera: sceneCamera

        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Color
            clearColor: Theme.controlColor
            antialiasingMode: SceneEnvironment.MSAA
            antialiasingQuality: SceneEnvironment.High
        }

        Node {
            id: orbitOrigin

            objectName: "orbitOrigin"
            eulerRotation: Qt.vector3d(-25, 35, 0)
            onPositionChanged: workspace.cameraMoved()
            onEulerRotationChanged: workspace.cameraMoved()

            PerspectiveCamera {
                id: sceneCamera

                objectName: "sceneCamera"
                z: 500
                onPositionChanged: workspace.cameraMoved()
            }
        }

        DirectionalLight {
            eulerRotation: Qt.vector3d(-35, -35, 0)
            brightness: 1.2
            castsShadow: true
        }

        DirectionalLight {
            eulerRotation: Qt.vector3d(145, 35, 0)
            brightness: 0.55
        }

        RuntimeLoader {
            id: assetLoader

            objectName: "assetLoader"
            source: workspace.modelIs3D && !workspace.usesPreparedModel ? workspace.activeModelSource : ""
            onStatusChanged: {
                if (status !== RuntimeLoader.Success)
                    return
                // No framing on the next turn: Qt 6.4's loader keeps the empty
                // box it answers before its meshes are loaded, and then never
                // reports the real one. The framing follows the bounds change
                // and the delayed-frame timer.
                workspace.later(workspace.enableModelPicking)
                delayedFrameTimer.restart()
            }
            onBoundsChanged: {
                if (status === RuntimeLoader.Success)
                    workspace.frameModel()
            }
        }

        Loader3D {
            id: preparedLoader

            objectName: "preparedLoader"
            asynchronous: true
            active: workspace.modelIs3D && workspace.usesPreparedModel && String(workspace.preparedModelSource) !== ""
            source: active ? workspace.preparedModelSource : ""
            onLoaded: {
                delayedFrameTimer.restart()
                workspace.later(workspace.enableModelPicking)
            }
        }
    }

    OrbitCameraController {
        id: orbitController

        objectName: "orbitController"
        anchors.fill: parent
        origin: orbitOrigin
        camera: sceneCamera
        enabled: workspace.workspaceActive && workspace.modelIs3D && workspace.modelReady
    }

    // ---- pins on the view

    // Where a pin lands on the view: the picture position of its fractions
    // (depth 1), or the 3D view's projection of its scene position. The
    // revision argument makes bindings follow the projection clock.
    function projectPin(sceneX, sceneY, sceneZ, revision) {
        if (modelIs2D)
            return { x: imagePointX(sceneX), y: imagePointY(sceneY), z: 1 }
        const p = view3D.mapFrom3DScene(Qt.vector3d(sceneX, sceneY, sceneZ))
        return { x: p.x, y: p.y, z: p.z }
    }

    function markerVisible(ownerKey, projected, surfaceVisible) {
        if (!pointPlacementEnabled || ownerKey !== selectedOwnerKey)
            return false
        if (modelIs2D)
            return pointInsideImage(projected.x, projected.y)
        return projected.z > 0.0001 && projected.x >= 0 && projected.x <= width && projected.y >= 0
                && projected.y <= height && surfaceVisible
    }

    function openPointMenu(nodeKey, ownerKey, label, x, y) {
        pointContextMenu.targetNodeKey = textOf(nodeKey)
        pointContextMenu.targetOwnerKey = textOf(ownerKey)
        pointContextMenu.targetLabel = textOf(label)
        pointContextMenu.popup(workspace, x, y)
    }

    DropArea {
        id: pointDropArea

        objectName: "pointDropArea"
        anchors.fill: parent
        z: 30
        enabled: workspace.pointPlacementEnabled
        keys: ["tremo-route-node", "tremo-route-point", "application/x-kvrd-vovezero-route-node"]
        onDropped: drop => {
            const accepted = workspace.dropRouteNode(drop.formats, format => drop.getDataAsString(format), drop.source,
                                                     drop.x, drop.y)
            if (accepted)
                drop.acceptProposedAction()
        }

        Rectangle {
            objectName: "dropFrame"
            anchors.fill: parent
            color: "transparent"
            border.width: 3
            border.color: Theme.accentColor
            visible: pointDropArea.containsDrag
        }
    }

    Item {
        id: markerLayer

        objectName: "markerLayer"
        anchors.fill: parent
        z: 40

        Repeater {
            id: markerRepeater

            model: workspace.pinnedPointsModel

            delegate: Object3DPointMarker {}
            onItemAdded: (index, item) => item.schemeView = workspace
        }
    }

    // Whether the card of the marker at `index` would lie over another
    // marker's dot or over the card of an earlier marker that shows its own:
    // such a card gives way (the marker shows its dot, and its card while
    // hovered), so that no label covers another where pins lie close, as in
    // a narrow panel. Only earlier cards count, so the order of the pins
    // decides and the answer never flips back and forth.
    function markerCardCollides(index) {
        if (!markerRepeater)
            return false
        // Read first, so that the answer follows markers made and removed.
        const count = markerRepeater.count
        const self = index < count ? markerRepeater.itemAt(index) : null
        if (!self || !self.visible)
            return false
        const card = self.cardBounds
        const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width
                                   && a.y < b.y + b.height && b.y < a.y + a.height
        for (let i = 0; i < count; ++i) {
            const other = i === index ? null : markerRepeater.itemAt(i)
            if (!other || !other.visible)
                continue
            if (overlaps(card, other.dotBounds))
                return true
            if (i < index && !other.cardYields && overlaps(card, other.cardBounds))
                return true
        }
        return false
    }

    // One line in a 38 px pill; a text wider than the view wraps onto further
    // lines and the pill grows with them, so the message is read whole.
    Rectangle {
        objectName: "placementMessage"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 18
        z: 60
        width: Math.max(0, Math.min(workspace.width - 40, placementText.implicitWidth + 28))
        height: Math.max(38, placementText.height + 16)
        radius: 19
        color: Theme.floatingSurfaceColor
        border.width: 1
        border.color: Theme.neutralStatusColor
        visible: workspace.placementMessage !== ""

        Text {
            id: placementText

            objectName: "placementMessageText"
            anchors.centerIn: parent
            width: Math.max(0, Math.min(implicitWidth, parent.width - 28))
            text: workspace.placementMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.textColor
        }
    }

    AppMenu {
        id: pointContextMenu

        objectName: "pointContextMenu"
        property string targetNodeKey: ""
        property string targetOwnerKey: ""
        property string targetLabel: ""
        readonly property var targetNode: targetNodeKey !== ""
                                          ? workspace.pinnedPointNode(targetNodeKey, targetOwnerKey) : null
        readonly property var metrics: workspace.visibleMetrics(targetNodeKey) || []
        readonly property var channels: workspace.livePlotSelection && targetNode
                                        ? workspace.livePlotSelection.channelsFor(targetNode) || [] : []
        // The metric keys by their display names, in the locale's order.
        readonly property var metricKeys: {
            const names = workspace.metricNames
            return Object.keys(names).sort((a, b) => String(names[a]).localeCompare(String(names[b])))
        }

        function metricText(key) {
            const selection = workspace.livePlotSelection
            if (!selection) {
                const names = workspace.metricNames
                return workspace.textOf(workspace.ownValue(names, key))
            }
            const labels = []
            for (let i = 0; i < channels.length; ++i) {
                const label = String(selection.metricUnitLabel(key, channels[i].unit))
                if (labels.indexOf(label) < 0)
                    labels.push(label)
            }
            return String(selection.metricHeading(key, labels))
        }

        function toggleMetric(key) {
            const shown = metrics.indexOf(key) >= 0
            if (!workspace.session.setMnemonicMetricVisible(targetNodeKey, key, !shown))
                workspace.showPlacementMessage(workspace.session.errorMessage)
        }

        z: 1000
        // At least 224 px (the background's width) and as wide as its widest
        // entry, so that no entry is cut; the window keeps it inside.
        topPadding: 5
        bottomPadding: 5

        background: Rectangle {
            implicitWidth: 224
            color: Theme.panelColor
            border.width: 1
            border.color: Theme.controlBorderColor
            radius: 6
        }

        PointPlotMenuItems {
            menu: pointContextMenu
            channels: pointContextMenu.channels
            onChannelRequested: channelIndex => workspace.pointPlotRequested(pointContextMenu.targetNode, channelIndex)
        }

        AppMenuItem {
            objectName: "focusPointItem"
            text: "Фокус на точке"
            enabled: workspace.modelIs3D && workspace.modelReady
            onTriggered: workspace.focusPoint(pointContextMenu.targetNodeKey, pointContextMenu.targetOwnerKey)
        }

        AppMenuItem {
            objectName: "spectrumItem"
            text: "Открыть спектроанализатор"
            enabled: pointContextMenu.channels.some(channel => Number(channel.port) >= 0)
            onTriggered: workspace.pointSpectrumRequested(pointContextMenu.targetNode)
        }

        AppMenu {
            id: metricsMenu

            objectName: "metricsMenu"
            title: "Показатели"
            enabled: pointContextMenu.channels.length > 0

            Instantiator {
                id: metricEntries

                model: pointContextMenu.metricKeys

                // Each entry sits in a focus scope of its own size that takes
                // tab focus; its entry holds the focus inside, so Space
                // toggles the metric as a click does, and Enter does too.
                delegate: FocusScope {
                    id: metricEntry

                    // Set by the instantiator: the text, whether the metric is
                    // shown, and the sub-menu that holds the entry.
                    property string text: ""
                    property bool checked: false
                    property var ownerMenu: null

                    signal triggered()

                    implicitWidth: metricItem.implicitWidth
                    implicitHeight: metricItem.implicitHeight
                    activeFocusOnTab: true

                    Keys.onReturnPressed: triggered()
                    Keys.onEnterPressed: triggered()
                    // The menu's arrow keys move only its current index onto
                    // an entry that is not a menu item: the entry there takes
                    // the focus, and a focused entry becomes the current one,
                    // so that arrows and Tab go on from the same entry.
                    onActiveFocusChanged: {
                        const menu = ownerMenu
                        if (!activeFocus || !menu)
                            return
                        for (let i = 0; i < menu.count; ++i) {
                            if (menu.itemAt(i) === metricEntry) {
                                menu.currentIndex = i
                                return
                            }
                        }
                    }

                    Connections {
                        target: metricEntry.ownerMenu

                        function onCurrentIndexChanged() {
                            const menu = metricEntry.ownerMenu
                            if (menu.itemAt(menu.currentIndex) === metricEntry && !metricEntry.activeFocus)
                                metricEntry.forceActiveFocus(Qt.TabFocusReason)
                        }
                    }

                    AppMenuItem {
                        id: metricItem

                        objectName: "metricEntryItem"
                        anchors.fill: parent
                        focus: true
                        checkable: true
                        text: metricEntry.text
                        checked: metricEntry.checked
                        // A click flips the check mark on its own; the mark
                        // follows the shown metrics again afterwards.
                        onTriggered: {
                            metricEntry.triggered()
                            checked = Qt.binding(() => metricEntry.checked)
                        }
                    }
                }

                onObjectAdded: (index, object) => {
                    const key = pointContextMenu.metricKeys[index]
                    object.objectName = "metricItem_" + key
                    object.text = Qt.binding(() => pointContextMenu.metricText(key))
                    object.checked = Qt.binding(() => pointContextMenu.metrics.indexOf(key) >= 0)
                    object.triggered.connect(() => pointContextMenu.toggleMetric(key))
                    object.ownerMenu = metricsMenu
                    metricsMenu.insertItem(MenuEntries.position(metricsMenu, metricEntries, index), object)
                }
                onObjectRemoved: (index, object) => MenuEntries.take(metricsMenu, object)
            }
        }

        AppMenuItem {
            id: removeItem

            objectName: "removePointItem"
            text: "Удалить с модели"
            height: 36
            onTriggered: workspace.removePinnedPoint(pointContextMenu.targetNodeKey, pointContextMenu.targetOwnerKey,
                                                     pointContextMenu.targetLabel)
            contentItem: Text {
                leftPadding: 8
                text: removeItem.text
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                color: Theme.dangerTextColor
            }
            background: Rectangle {
                radius: 4
                color: removeItem.highlighted ? Theme.errorSurfaceColor : "transparent"
            }
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: workspace.workspaceActive && workspace.escapeClosesScheme
        onActivated: workspace.closeRequested()
    }

    // ---- view controls

    Object3DViewControls {
        id: viewControls

        objectName: "mnemonicViewControls"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.scaled(12)
        z: 45
        visible: workspace.pointPlacementEnabled
        workspace: workspace
    }

    // ---- covers

    Rectangle {
        id: cover

        objectName: "modelCover"
        anchors.fill: parent
        z: 50
        color: Theme.panelColor
        visible: workspace.modelMessageVisible || workspace.loadingCoverVisible
    }

    // The message page: centred where it has room; in a small view the
    // texts scroll in the room above the retry button, which stays in view.
    // Nothing is drawn outside the view.
    Item {
        id: messagePage

        objectName: "modelMessagePage"
        readonly property real margin: Theme.scaled(8)
        readonly property real buttonRoom: retryButton.visible ? retryButton.height + messageColumn.spacing : 0
        readonly property real textRoom: Math.max(0, height - 2 * margin - buttonRoom)
        anchors.fill: parent
        z: 60
        clip: true
        visible: workspace.modelMessageVisible

        Flickable {
            id: messageFlick

            objectName: "modelMessageFlick"
            width: parent.width
            height: Math.min(messageColumn.height, messagePage.textRoom)
            y: Math.max(messagePage.margin, (messagePage.height - height - messagePage.buttonRoom) / 2)
            contentWidth: width
            contentHeight: messageColumn.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            Controls.ScrollBar.vertical: AppScrollBar {
                policy: messageFlick.interactive ? Controls.ScrollBar.AsNeeded : Controls.ScrollBar.AlwaysOff
            }

            Column {
                id: messageColumn

                objectName: "modelMessageColumn"
                x: (messageFlick.width - width) / 2
                width: Math.max(0, Math.min(workspace.width - 80, 900))
                spacing: 14

                Text {
                    objectName: "modelMessageTitle"
                    width: parent.width
                    text: workspace.selectedNodeName !== "" ? workspace.selectedNodeName : workspace.modelMessage
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Math.max(28, Math.min(52, workspace.width / 18))
                    font.weight: Font.DemiBold
                    color: Theme.textColor
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }

                Text {
                    objectName: "modelMessageText"
                    width: parent.width
                    visible: workspace.selectedNodeName !== ""
                    text: workspace.modelMessage
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeTitle
                    color: Theme.secondaryTextColor
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }

        AppButton {
            id: retryButton

            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            y: messageFlick.y + messageFlick.height + messageColumn.spacing
            // No wider than the view, however large the interface scale.
            width: Math.min(implicitWidth, Math.max(0, messagePage.width - 2 * messagePage.margin))
            visible: workspace.modelUnavailable && workspace.modelIs3D && workspace.modelFormatSupported
            accentButton: true
            text: "Повторить загрузку"
            onClicked: workspace.retryModelLoading()
        }
    }

    Column {
        id: loadingColumn

        objectName: "modelLoadingColumn"
        anchors.centerIn: parent
        z: 60
        width: Math.max(0, Math.min(workspace.width - 80, 720))
        spacing: 12
        visible: workspace.loadingCoverVisible

        Text {
            objectName: "loadingTitle"
            width: parent.width
            text: workspace.selectedNodeName !== "" ? workspace.selectedNodeName : "3D-модель"
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(18, Math.min(28, workspace.width / 24))
            font.weight: Font.DemiBold
            color: Theme.textColor
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        AppBusyIndicator {
            objectName: "pictureBusyIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            visible: workspace.modelIs2D
            running: visible && workspace.visible && cover.visible
        }

        Object3DLoadingIllustration {
            id: illustration

            objectName: "loadingIllustration"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 480)
            visible: workspace.modelIs3D
            animating: visible && workspace.visible && cover.visible
        }

        Text {
            objectName: "loadingStage"
            width: parent.width
            text: workspace.loadingStageText
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 17
            color: Theme.mutedTextColor
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            objectName: "loadingDetail"
            width: parent.width
            visible: workspace.modelIs3D && workspace.height >= 360
            text: workspace.modelPreparing ? "Подготовка модели…" : "Загружаются подготовленные ресурсы сцены."
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeSubtitle
            color: Theme.secondaryTextColor
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
