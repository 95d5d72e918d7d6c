import QtQuick
import QtQuick.Window
import QtQuick3D
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/frames.js" as Frames

// The scheme view rendered for real, under Xvfb with OpenGL: the program's
// session prepares the fixture models with balsam, and the view frames,
// re-enables picking and reports ready; the bounds walk of a large scene,
// presets and focus, a camera kept across views, the direct road, the
// loading cover and the fallback page, each in light and dark.
TestCase {
    id: testCase

    name: "SchemeViewRendered"
    when: windowShown

    RealProjectSession {
        id: projectSession
    }

    readonly property string dataUrl: Qt.resolvedUrl("data/scheme/")
    property int projects: 0

    Component {
        id: windowComponent

        Window {
            property alias content: content
            readonly property int graphicsApi: content.GraphicsInfo.api

            width: 800
            height: 500
            visible: true
            color: Theme.backgroundColor
            title: "Scheme view"

            Item {
                id: content

                anchors.fill: parent
            }
        }
    }

    Component {
        id: viewComponent

        Object3DWorkspace {
            anchors.fill: parent
        }
    }

    Component {
        id: fallbackComponent

        Object3DUnavailable {
            anchors.fill: parent
        }
    }

    Component {
        id: fakeSessionComponent

        FakeProjectSession {}
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("ModelCameras")
        testTools.removeSetting("ModelInteraction")
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function modes() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function part(view, name) {
        const item = findChild(view, name)
        verify(item, name)
        return item
    }

    // A window with OpenGL, else the check fails: it never passes quietly.
    function openWindow(mode) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(mode)
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        Frames.drawn(testCase, window)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the rendered check needs OpenGL, not the software renderer")
        return window
    }

    // A new project made by the editor with `file` attached to the first
    // top-level node; answers that node.
    function projectWithScheme(file) {
        projects += 1
        projectSession.closeProject()
        const folder = projectSession.fixtureFolder + "/plant" + projects
        verify(TestFiles.write(folder + "/.keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, JSON.stringify(made))
        tryCompare(projectSession, "loaded", true)
        const attached = projectSession.editor.attachSchemeFile("0", dataUrl + file)
        verify(attached.success, JSON.stringify(attached))
        const node = projectSession.bridge.routeRootNodes()[0]
        compare(node.model3DName, file)
        verify(node.scheme3DActive)
        return node
    }

    function makeView(window, node, extra) {
        const view = createTemporaryObject(viewComponent, window.content,
                                           Object.assign({ selectedNode: node }, extra || {}))
        verify(view)
        return view
    }

    function models(root) {
        const found = []
        const walk = node => {
            if (typeof node.pickable === "boolean")
                found.push(node)
            for (let i = 0; i < node.children.length; ++i)
                walk(node.children[i])
        }
        walk(root)
        return found
    }

    // The share of sampled points of an area that differ from `background`.
    function inkedShare(window, item, x0, y0, x1, y1, background) {
        let inked = 0, all = 0
        for (let x = x0; x <= x1; x += 4) {
            for (let y = y0; y <= y1; y += 4) {
                ++all
                if (distance(pixelAt(window, item, x, y), background) > 30)
                    ++inked
            }
        }
        return inked / all
    }

    function test_look_prepared_model_data() {
        return modes()
    }

    // The readiness sequence, framing from the real bounds, picking back on
    // each model, the drawn model over the clear colour and the control row.
    function test_look_prepared_model(data) {
        const window = openWindow(data.mode)
        const node = projectWithScheme("cube.glb")
        const order = []
        const view = makeView(window, node)
        view.modelVisualReadyChanged.connect(() => order.push("visual " + view.modelVisualReady))
        view.modelPickingReadyChanged.connect(() => order.push("picking " + view.modelPickingReady))
        view.modelReadyChanged.connect(() => order.push("ready " + view.modelReady))
        verify(view.usesPreparedModel)
        tryCompare(view, "modelReady", true, 60000)
        compare(order, ["visual true", "picking true", "ready true"])
        verify(view.modelPointsReady)
        verify(String(view.preparedModelSource).indexOf("file://") === 0)
        fuzzyCompare(view.modelDiameter, 10, 1e-3)
        const origin = part(view, "orbitOrigin"), camera = part(view, "sceneCamera")
        fuzzyCompare(origin.position.length(), 0, 1e-3)
        fuzzyCompare(camera.z, Math.sqrt(300) / 2 * 1.15 / 0.5, 0.01)
        const cubes = models(part(view, "preparedLoader").item)
        compare(cubes.length, 1)
        verify(cubes[0].pickable)
        const viewport = part(view, "modelViewport")
        tryVerify(() => viewport.pick(viewport.width / 2, viewport.height / 2).objectHit === cubes[0], 2000,
                  "the model is picked at the centre")
        verify(!view.loadingCoverVisible && !view.modelMessageVisible)
        const controls = part(view, "mnemonicViewControls")
        verify(controls.visible)
        verify(part(view, "cameraPreset_top").visible)

        Frames.drawn(testCase, window)
        verify(testTools.grabWindow(window, "scheme-model-" + data.mode + ".png"))
        const clear = pixelAt(window, view, view.width - 8, view.height - 8)
        verify(distance(clear, Theme.controlColor) <= 6, "clear colour " + clear)
        const centre = pixelAt(window, view, view.width / 2, view.height / 2)
        verify(distance(centre, Theme.controlColor) > 30, "the model is drawn: " + centre)
        const lock = part(view, "pointsLockButton")
        verify(inkedShare(window, lock, 2, 2, lock.width - 2, lock.height - 2, clear) > 0.02,
               "the lock button is drawn")
    }

    function test_look_bounds_walk_data() {
        return modes()
    }

    // 40 models: the walk takes several slices of at most 32 nodes, and every
    // model is pickable again at the end.
    function test_look_bounds_walk(data) {
        const window = openWindow(data.mode)
        const view = makeView(window, projectWithScheme("many_nodes.glb"))
        tryCompare(view, "modelReady", true, 60000)
        verify(view.boundsTicks >= 2, "ticks " + view.boundsTicks)
        verify(view.boundsNodesVisited > 40, "nodes " + view.boundsNodesVisited)
        verify(view.boundsNodesVisited <= 32 * view.boundsTicks)
        const cubes = models(part(view, "preparedLoader").item)
        compare(cubes.length, 40)
        verify(cubes.every(cube => cube.pickable))
        // The grid spans 30 × 18 units around the origin.
        fuzzyCompare(view.modelDiameter, 30, 1e-3)
        fuzzyCompare(part(view, "orbitOrigin").position.length(), 0, 1e-3)
        Frames.drawn(testCase, window)
        verify(testTools.grabWindow(window, "scheme-many-" + data.mode + ".png"))
    }

    function test_look_presets_and_focus_data() {
        return modes()
    }

    function test_look_presets_and_focus(data) {
        const window = openWindow(data.mode)
        const view = makeView(window, projectWithScheme("cube.glb"))
        tryCompare(view, "modelReady", true, 60000)
        const origin = part(view, "orbitOrigin"), camera = part(view, "sceneCamera")
        camera.z = 200
        mouseClick(part(view, "cameraPreset_top"))
        compare(origin.eulerRotation, Qt.vector3d(-90, 0, 0))
        fuzzyCompare(camera.z, Math.sqrt(300) / 2 * 1.15 / 0.5, 0.01)
        Frames.drawn(testCase, window)
        verify(testTools.grabWindow(window, "scheme-top-" + data.mode + ".png"))
        const top = pixelAt(window, view, view.width / 2, view.height / 2)
        verify(distance(top, Theme.controlColor) > 30, "the model seen from above: " + top)

        // A pin at the centre lands on the top face, seen from above.
        verify(view.pinRouteNode("{pin}", "P", view.selectedOwnerKey, null, view.width / 2 + 20, view.height / 2))
        const pin = view.pinnedPointsModel.get(0)
        fuzzyCompare(pin.sceneY, 5, 1e-3)
        verify(Math.abs(pin.sceneX) > 0.1, "off the centre: " + pin.sceneX)
        view.focusPoint("{pin}", "another owner")
        fuzzyCompare(origin.position.length(), 0, 1e-3)
        view.focusPoint("{pin}", view.selectedOwnerKey)
        compare(origin.position, Qt.vector3d(pin.sceneX, pin.sceneY, pin.sceneZ))
        compare(origin.eulerRotation, Qt.vector3d(-90, 0, 0))
        fuzzyCompare(camera.z, 3, 1e-4)
        verify(part(view, "cameraSaveTimer").running)
    }

    function test_look_saved_camera_data() {
        return modes()
    }

    // A moved camera is stored once the save timer has run and wins over the
    // framing of the next view of the same model and level.
    function test_look_saved_camera(data) {
        const window = openWindow(data.mode)
        const node = projectWithScheme("cube.glb")
        let view = makeView(window, node, { navigationKey: "level" })
        tryCompare(view, "modelReady", true, 60000)
        const key = view.cameraStorageKey
        compare(key, projectSession.filePath + "|level|" + String(view.modelSource))
        part(view, "sceneCamera").z = 42
        part(view, "orbitOrigin").eulerRotation = Qt.vector3d(-10, 20, 0)
        const timer = part(view, "cameraSaveTimer")
        verify(timer.running)
        tryCompare(timer, "running", false, 5000)
        const stored = JSON.parse(testTools.setting("ModelCameras", "positionsJson"))[key]
        compare(stored.distance, 42)
        compare(stored.rotation, [-10, 20, 0])
        view.destroy()
        wait(0)

        view = makeView(window, node, { navigationKey: "level" })
        tryCompare(view, "modelReady", true, 60000)
        compare(part(view, "sceneCamera").z, 42)
        compare(part(view, "orbitOrigin").eulerRotation, Qt.vector3d(-10, 20, 0))
        Frames.drawn(testCase, window)
        verify(testTools.grabWindow(window, "scheme-saved-camera-" + data.mode + ".png"))
    }

    function test_look_direct_road_data() {
        return modes()
    }

    // A session whose size answer says the file is missing while its URL
    // names a real one: the model loads directly and frames from its bounds.
    function test_look_direct_road(data) {
        const window = openWindow(data.mode)
        const session = createTemporaryObject(fakeSessionComponent, testCase)
        session.answers.replies.projectMediaUrl = name => testCase.dataUrl + name
        session.answers.replies.projectMediaFileSize = -1
        const node = projectWithScheme("cube.glb")
        const view = makeView(window, node, { session: session })
        verify(!view.usesPreparedModel)
        tryCompare(view, "modelReady", true, 30000)
        compare(session.answers.callsOf("prepareModel").length, 0)
        fuzzyCompare(view.modelDiameter, 10, 1e-3)
        fuzzyCompare(part(view, "sceneCamera").z, Math.sqrt(300) / 2 * 1.15 / 0.5, 0.01)
        Frames.drawn(testCase, window)
        verify(testTools.grabWindow(window, "scheme-direct-" + data.mode + ".png"))
        const centre = pixelAt(window, view, view.width / 2, view.height / 2)
        verify(distance(centre, Theme.controlColor) > 30, "the model is drawn: " + centre)
    }

    function test_look_loading_cover_data() {
        return modes()
    }

    // A preparation that never ends: the cover with the drawn illustration,
    // whose bars are in the accent colour.
    function test_look_loading_cover(data) {
        const window = openWindow(data.mode)
        const session = createTemporaryObject(fakeSessionComponent, testCase)
        session.answers.held.prepareModel = true
        const view = makeView(window, projectWithScheme("cube.glb"), { session: session })
        verify(view.loadingCoverVisible)
        const illustration = part(view, "loadingIllustration")
        verify(illustration.visible)
        compare(illustration.width, 480)
        compare(part(view, "loadingStage").text, "Чтение и оптимизация файла…")
        Frames.drawn(testCase, window)
        verify(testTools.grabWindow(window, "scheme-loading-" + data.mode + ".png"))
        const cover = pixelAt(window, view, 8, 8)
        verify(distance(cover, Theme.panelColor) <= 6, "cover " + cover)
        // The third bar (61 px high at x 206.4); the sweeping line may cross a
        // sample or two.
        let accent = 0
        for (let y = 34; y <= 86; y += 4) {
            if (distance(pixelAt(window, illustration, 206.4, y), Theme.accentColor) <= 24)
                ++accent
        }
        verify(accent >= 11, "bar samples in the accent colour: " + accent)
        // A panel's face and a grid line, three samples each (the line may cross one).
        const face = [96, 98, 100].filter(y => distance(pixelAt(window, illustration, 100, y),
                                                         Theme.panelColor) <= 6).length
        verify(face >= 2, "face samples " + face)
        const grid = [40, 46, 52].filter(y => distance(pixelAt(window, illustration, 27.5, y),
                                                        Theme.chartGridMinorColor) <= 24).length
        verify(grid >= 2, "grid samples " + grid)
    }

    function test_look_fallback_page_data() {
        return modes()
    }

    function test_look_fallback_page(data) {
        const window = openWindow(data.mode)
        const page = createTemporaryObject(fallbackComponent, window.content)
        Frames.drawn(testCase, window)
        verify(testTools.grabWindow(window, "scheme-fallback-" + data.mode + ".png"))
        verify(distance(pixelAt(window, page, 8, 8), Theme.controlColor) <= 6)
        const heading = findChild(page, "unavailableHeading")
        verify(inkedShare(window, heading, 0, 0, heading.width, heading.height, Theme.controlColor) > 0.02,
               "the heading is drawn")
        const back = findChild(page, "backToAnalysisButton")
        verify(inkedShare(window, back, 2, 2, back.width - 2, back.height - 2, Theme.controlColor) > 0.02,
               "the button is drawn")
    }
}
