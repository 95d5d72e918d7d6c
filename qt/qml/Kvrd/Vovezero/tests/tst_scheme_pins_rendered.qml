import QtQuick
import QtQuick.Window
import QtQuick3D
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// Pins on rendered 3D models (Xvfb, OpenGL) over the program's session and
// balsam: a pin dropped on a cube face lands on it, one off the model is
// refused; a pin on a hidden cube turns invisible and back; ten stored pins
// take four ticks of the initial pass; the focus entry; and the look of
// markers, the menu, the placement pill and a card with two channels.
TestCase {
    id: testCase

    name: "SchemePinsRendered"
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
            title: "Scheme pins"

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
        id: nodeComponent

        FakeTreeNode {}
    }

    Component {
        id: modelComponent

        RouteTreeModel {}
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    Component {
        id: selectionComponent

        FakeLivePlotSelection {}
    }

    // A session for the card's look: a receiving device with two channels.
    Component {
        id: cardSessionComponent

        QtObject {
            property string filePath: projectSession.filePath
            property string errorMessage: ""
            property var pointThresholds: ({})
            readonly property QtObject recorder: QtObject {
                property string connectionState: "receiving"
                property string connectionDeviceUuid: "dev"
                property var mnemonicValues: ({ 0: { rms: 3, peak: 25 }, 1: { rms: 9, peak: 5 } })
                readonly property var mnemonicMetricNames: ({ rms: "СКЗ", peak: "Пик" })
            }
            function projectMediaUrl(name) {
                return testCase.dataUrl + name
            }
            function projectMediaFileSize(name) {
                return 100
            }
            function preparedModelUrl(name) {
                return ""
            }
            function prepareModel(name, id) {
                return true
            }
            function cancelModelPreparation(id) {}
            function invalidatePreparedModel(name) {}
            function setMnemonicMetricVisible(key, metric, visible) {
                return true
            }
        }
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

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function openWindow(mode) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(mode)
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the rendered check needs OpenGL, not the software renderer")
        return window
    }

    // A project with `file` on its first node, and a route of that node with
    // `count` points below it; answers {owner, model, points}.
    function schemeWithPoints(file, count) {
        projects += 1
        projectSession.closeProject()
        const folder = projectSession.fixtureFolder + "/pins" + projects
        verify(TestFiles.write(folder + "/.keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, JSON.stringify(made))
        tryCompare(projectSession, "loaded", true)
        const attached = projectSession.editor.attachSchemeFile("0", dataUrl + file)
        verify(attached.success, JSON.stringify(attached))
        const owner = projectSession.bridge.routeRootNodes()[0]
        const points = []
        const rows = [{ key: "r", parentKey: "", nodeId: String(owner.uuid), name: owner.name, sourceNode: owner }]
        for (let i = 0; i < count; ++i) {
            const id = "{000000" + (10 + i) + "-aaaa-bbbb-cccc-0000000000" + (10 + i) + "}"
            const point = createTemporaryObject(nodeComponent, testCase, { name: "Точка " + (i + 1), uuid: id,
                                                                           parent: owner })
            points.push(point)
            rows.push({ key: "r/" + i, parentKey: "r", nodeId: id, name: point.name, sourceNode: point })
        }
        const model = createTemporaryObject(modelComponent, testCase)
        model.replace(rows, true, true, "tree")
        return { owner: owner, model: model, points: points }
    }

    function makeView(window, scheme, extra) {
        const view = createTemporaryObject(viewComponent, window.content,
                                           Object.assign({ selectedNode: scheme.owner, routeModel: scheme.model },
                                                         extra || {}))
        verify(view)
        return view
    }

    function screenOf(view, x, y, z) {
        return part(view, "modelViewport").mapFrom3DScene(Qt.vector3d(x, y, z))
    }

    function test_look_pin_on_a_face_data() {
        return modes()
    }

    // The face towards the camera takes the pin at its projected centre; a
    // drop beside the model is refused; the marker, its card, the menu with
    // the red removal entry and the pill are drawn; focus moves the orbit.
    function test_look_pin_on_a_face(data) {
        const window = openWindow(data.mode)
        const scheme = schemeWithPoints("cube.glb", 1)
        const view = makeView(window, scheme)
        tryCompare(view, "modelReady", true, 60000)
        const centre = screenOf(view, 0, 0, 5)
        verify(!view.pinRouteNode("r/0", "Точка 1", view.selectedOwnerKey, scheme.points[0], 6, view.height - 6))
        compare(view.placementMessage, "Метка вне поверхности 3D-модели")
        verify(view.pinRouteNode("r/0", "Точка 1", view.selectedOwnerKey, scheme.points[0], centre.x, centre.y))
        compare(view.placementMessage, "Узел «Точка 1» закреплён")
        const pin = view.pinnedPointsModel.get(0)
        fuzzyCompare(pin.sceneZ, 5, 0.02)
        fuzzyCompare(pin.sceneX, 0, 0.1)
        fuzzyCompare(pin.sceneY, 0, 0.1)
        compare(scheme.owner.scheme3DPointPlacements.length, 1)
        const marker = part(view, "pointMarker_" + scheme.points[0].uuid)
        tryVerify(() => marker.visible, 2000, "the marker shows")
        fuzzyCompare(marker.x + 7, centre.x, 1)

        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "pins-model-" + data.mode + ".png"))
        const dot = part(marker, "markerDot")
        verify(distance(pixelAt(window, dot, 7, 7), Theme.neutralStatusColor) <= 8, "the dot's state colour")
        const pill = part(view, "placementMessage")
        verify(pill.visible)
        verify(distance(pixelAt(window, pill, 12, pill.height / 2), Theme.floatingSurfaceColor) <= 8, "the pill")

        mouseClick(view, centre.x, centre.y, Qt.RightButton)
        const menu = part(view, "pointContextMenu")
        tryCompare(menu, "opened", true)
        const remove = part(view, "removePointItem")
        mouseMove(remove, remove.width / 2, remove.height / 2)
        tryVerify(() => remove.highlighted, 2000)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "pins-menu-" + data.mode + ".png"))
        verify(distance(pixelAt(window, remove, remove.width - 6, remove.height / 2), Theme.errorSurfaceColor) <= 8,
               "the highlighted removal entry")
        const focus = part(view, "focusPointItem")
        verify(focus.enabled)
        mouseClick(focus)
        const origin = part(view, "orbitOrigin")
        compare(origin.position, Qt.vector3d(pin.sceneX, pin.sceneY, pin.sceneZ))
        compare(origin.eulerRotation, Qt.vector3d(-25, 35, 0))
    }

    function test_look_hidden_pin_data() {
        return modes()
    }

    // A pin on the cube behind turns invisible within a few visibility ticks
    // once the front cube hides it, and visible again.
    function test_look_hidden_pin(data) {
        const window = openWindow(data.mode)
        const scheme = schemeWithPoints("two_cubes.glb", 1)
        const view = makeView(window, scheme)
        tryCompare(view, "modelReady", true, 60000)
        const origin = part(view, "orbitOrigin")
        view.setCameraView("side")
        testTools.waitForFrame(window.contentItem, 5000)
        const back = screenOf(view, 5, 0, -30)
        // The pick sees the turned camera once a frame has synced it.
        // (tryVerify calls its function once more after success: pin once.)
        let pinned = false
        tryVerify(() => pinned || (pinned = view.pinRouteNode("r/0", "Точка 1", view.selectedOwnerKey,
                                                              scheme.points[0], back.x, back.y)),
                  5000, "pinned on the back cube")
        compare(view.placementMessage, "Узел «Точка 1» закреплён")
        const pin = view.pinnedPointsModel.get(0)
        fuzzyCompare(pin.sceneX, 5, 0.02)
        fuzzyCompare(pin.sceneZ, -30, 0.1)
        const marker = part(view, "pointMarker_" + scheme.points[0].uuid)
        tryVerify(() => marker.visible, 2000)

        const ticks = createTemporaryObject(spyComponent, testCase, { target: part(view, "markerVisibilityTimer"),
                                                                      signalName: "triggered" })
        origin.eulerRotation = Qt.vector3d(0, 0, 0)
        tryVerify(() => !view.pinnedPointsModel.get(0).surfaceVisible, 5000, "hidden behind the front cube")
        // One pin is tested on every tick once the moved camera has been
        // drawn; a slow machine draws fewer frames per tick, so the bound is loose.
        verify(ticks.count >= 1 && ticks.count <= 40, "visibility ticks " + ticks.count)
        verify(!marker.visible)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "pins-hidden-" + data.mode + ".png"))

        ticks.clear()
        origin.eulerRotation = Qt.vector3d(0, 90, 0)
        tryVerify(() => view.pinnedPointsModel.get(0).surfaceVisible, 5000, "visible again")
        verify(ticks.count >= 1 && ticks.count <= 40, "visibility ticks " + ticks.count)
        tryVerify(() => marker.visible, 2000)
    }

    // Ten stored pins: batches of three take four ticks of the initial pass.
    function test_look_initial_pass() {
        const window = openWindow("light")
        const scheme = schemeWithPoints("cube.glb", 10)
        const stored = scheme.points.map((point, i) => ({ nodeKey: point.uuid, label: "",
                                                          sceneX: (i % 5) * 2 - 4, sceneY: i < 5 ? 2 : -2,
                                                          sceneZ: 5 }))
        scheme.owner.set3DSchemePointPlacements(stored)
        const view = makeView(window, scheme)
        const ticks = createTemporaryObject(spyComponent, testCase, { target: part(view, "initialMarkerTimer"),
                                                                      signalName: "triggered" })
        tryCompare(view, "modelReady", true, 60000)
        compare(view.pinnedPointsModel.count, 10)
        compare(ticks.count, 4)
        compare(view.initialMarkersRemaining, -1)
        verify(!part(view, "initialMarkerTimer").running)
        // The front face's pins are seen.
        for (let i = 0; i < 10; ++i)
            verify(view.pinnedPointsModel.get(i).surfaceVisible, "pin " + i)
        compare(view.pinnedPointsModel.get(0).label, "Точка 1")
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "pins-ten.png"))
    }

    function test_look_card_on_picture_data() {
        return modes()
    }

    // A card with two channels on a picture: channel names, readings and
    // level dots in the rule's level colours; the dot takes the worst level.
    function test_look_card_on_picture(data) {
        const window = openWindow(data.mode)
        const scheme = schemeWithPoints("picture.png", 1)
        const session = createTemporaryObject(cardSessionComponent, testCase)
        const selection = createTemporaryObject(selectionComponent, testCase,
                                                { metricNames: session.recorder.mnemonicMetricNames })
        const id = scheme.points[0].uuid.slice(1, -1)
        const appearances = {}
        appearances[id] = { deviceUuid: "dev", deviceMobile: false,
                            previewChannels: [{ index: 0, port: 0, name: "Канал X", unit: "мм/с" },
                                              { index: 1, port: 1, name: "Канал Y", unit: "мм/с" }] }
        selection.appearances = appearances
        const metrics = {}
        metrics[id] = ["rms", "peak"]
        selection.visibleMetrics = metrics
        const rules = {}
        rules[id] = { rms: { ab: 2, bc: 4, cd: 8 }, peak: { ab: 10, bc: 20, cd: 30 } }
        session.pointThresholds = rules
        const view = makeView(window, scheme, { session: session, livePlotSelection: selection })
        tryCompare(view, "pointPlacementEnabled", true)
        verify(view.pinRouteNode("r/0", "Точка 1", view.selectedOwnerKey, scheme.points[0], 200, 150))
        const marker = part(view, "pointMarker_" + scheme.points[0].uuid)
        verify(marker.visible)
        view.placementMessage = ""
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "pins-card-" + data.mode + ".png"))
        // rms 3 → b, peak 25 → c in X; rms 9 → d, peak 5 → a in Y.
        const expected = [[0, "rms", "b"], [0, "peak", "c"], [1, "rms", "d"], [1, "peak", "a"]]
        for (let i = 0; i < expected.length; ++i) {
            const channel = part(marker, "markerChannel" + expected[i][0])
            const dot = part(part(channel, "metricRow_" + expected[i][1]), "levelDot")
            const sample = pixelAt(window, dot, dot.width / 2, dot.height / 2)
            verify(distance(sample, Theme.thresholdLevelColors[expected[i][2]]) <= 10,
                   expected[i].join(" ") + ": " + sample)
        }
        const markerDot = part(marker, "markerDot")
        verify(distance(pixelAt(window, markerDot, 7, 7), Theme.thresholdLevelColors.d) <= 10, "the worst level")
        compare(part(part(marker, "markerChannel1"), "channelName").text, "Канал Y")

        // Moved to the picture's right edge, its menu opens inside the window
        // with every entry whole.
        verify(view.pinRouteNode("r/0", "Точка 1", view.selectedOwnerKey, scheme.points[0], view.imagePointX(1),
                                 view.imagePointY(0.5)))
        view.placementMessage = ""
        const menu = part(view, "pointContextMenu")
        mouseClick(marker, 7, 7, Qt.RightButton)
        tryCompare(menu, "opened", true)
        wait(Theme.popupAnimationDuration + 100)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "pins-card-menu-" + data.mode + ".png"))
        const at = menu.background.mapToItem(null, 0, 0)
        verify(at.x >= 0 && at.x + menu.width <= window.width, "menu at " + at.x + ", " + menu.width + " wide")
        for (let i = 0; i < 2; ++i)
            verify(!menu.itemAt(i).contentItem.truncated, menu.itemAt(i).text)
        verify(distance(pixelAt(window, menu.background, menu.width - 6, menu.height / 2), Theme.panelColor) <= 10,
               "menu surface")
        menu.close()
    }
}
