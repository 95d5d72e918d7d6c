import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's mnemonic pane over the scripted bridge and a fake session:
// which of the scheme view, its fallback page and the node list it shows,
// what the loaded view is handed, the model notices of a picture and of a
// prepared 3D model (opened, failed and closed while loading), the relay of
// the view's signals, and the pane's look, light and dark.
TestCase {
    id: testCase
    name: "ExplorerScheme"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    Component {
        id: sessionComponent
        FakeProjectSession {}
    }
    Component {
        id: nodeComponent
        FakeTreeNode {}
    }
    SignalSpy {
        id: noticeSpy
        signalName: "operationNotice"
    }

    readonly property string dataUrl: Qt.resolvedUrl("data/scheme/")
    readonly property string objectUuid: "{6b1f7c40-1a2b-4c3d-8e9f-0a1b2c3d4e50}"

    property var session: null
    property var explorer: null
    // The plant (a group) holds the pump (an object), which holds two points.
    property var plantNode: null
    property var objectNode: null
    property var points: []

    function init() {
        // Under Xvfb the scene graph may report a picture's texture drawn
        // again before its image data came back (the look checks); every
        // other warning fails.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)(?!QSGPlainTexture: Mipmap settings changed without having image data available)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        testTools.removeSetting("ModelCameras")
        testTools.removeSetting("ModelInteraction")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        // Media files come from the fixture folder.
        session.answers.replies.projectMediaUrl = name => testCase.dataUrl + name
        plantNode = createTemporaryObject(nodeComponent, testCase, { name: "Цех", uuid: "{c0000000-0000-4000-8000-000000000001}",
                                                                     scheme3DActive: true, model3DName: "picture.png" })
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid, parent: plantNode,
                                                                      scheme3DActive: true,
                                                                      model3DName: "picture.png" })
        plantNode.children = [objectNode]
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}",
                                                             parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 2", uuid: "{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}",
                                                             parent: objectNode })
        ]
        objectNode.children = points
    }

    function cleanup() {
        testTools.removeEscapeFilter()
        testTools.setStepwiseIncubation(false)
        // The layout's deferred steps end before the explorer goes.
        if (explorer)
            tryVerify(() => !explorer.dockingController.transitioning, 5000)
        wait(20)
        explorer = null
        session = null
        Theme.setThemeMode("light")
    }

    function openExplorer() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 5000)
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
        // The route lists the tree once a point was chosen in it.
        verify(find("routeController").activateNode(points[0], true, "tree"))
        tryVerify(() => find("mnemonicNavigation").keyForNode(plantNode) !== "", 5000)
        // The activation's deferred steps have run.
        tryVerify(() => !explorer.nodeRecordsTimerObject.running && !find("recordsController").loading, 5000)
        wait(20)
        noticeSpy.clear()
        noticeSpy.target = explorer
        return explorer
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function loader() {
        return find("object3DWorkspaceLoader")
    }

    function mnemonicOpen() {
        return explorer.workspacePanelOpen("mnemonic")
    }

    // Shows the scheme of `node` and waits for its view.
    function showScheme(node) {
        explorer.showObject3DWorkspace(node)
        tryVerify(() => mnemonicOpen(), 5000)
        tryCompare(loader(), "status", Loader.Ready, 10000)
        return loader().item
    }

    function notices() {
        const made = []
        for (let i = 0; i < noticeSpy.count; ++i) {
            const a = noticeSpy.signalArguments[i]
            made.push({ key: a[0], title: a[1], message: a[2], level: a[3] })
        }
        return made
    }

    // The scheme view ------------------------------------------------------------

    // A node with a scheme gets the scheme workspace, or the fallback page
    // without the 3D module; either is handed the node and the route, and
    // the node list gives way.
    function test_scheme_view_data() {
        return [
            { tag: "scheme workspace", quick3D: true, view: "object3DWorkspace" },
            { tag: "fallback page", quick3D: false, view: "object3DUnavailable" }
        ]
    }

    function test_scheme_view(row) {
        session.quick3DAvailable = row.quick3D
        openExplorer()
        compare(loader().active, false, "nothing loaded before the scheme is shown")
        const item = showScheme(objectNode)
        compare(item.objectName, row.view)
        verify(explorer.object3DInitialized && explorer.object3DActive)
        tryVerify(() => loader().visible, 5000)
        verify(!find("mnemonicNodeList").visible)
        verify(item.selectedNode === objectNode)
        verify(item.routeModel === find("routeTreeModel"))
        compare(find("mnemonicTitleBar").counterText, "Насос")
        compare(find("mnemonicTitleBar").title, "Мнемосхема")
        if (row.quick3D) {
            const navigation = find("mnemonicNavigation")
            compare(item.navigationKey, navigation.currentKey)
            verify(item.session === session, "the explorer's session")
            // Another node with a scheme: the same view follows it.
            explorer.showObject3DWorkspace(plantNode)
            verify(loader().item === item)
            verify(item.selectedNode === plantNode)
            compare(item.navigationKey, navigation.keyForNode(plantNode))
            compare(find("mnemonicTitleBar").counterText, "Цех")
            tryVerify(() => explorer.pointPlacementEnabled, 10000, "a shown picture takes points")
        }
    }

    // The scheme workspace is made with the explorer's context, as its first
    // model load runs as soon as it is complete: the scheme's model is asked
    // of the explorer's session only, never of the root context's (the
    // view's default, whose answer names a scene that does not exist), also
    // when the view is built a step per turn, so that answers come between.
    function test_view_is_made_with_its_context() {
        objectNode.model3DName = "pump.glb"
        session.answers.held.prepareModel = true
        openExplorer()
        const rootAsked = projectSession.answers.requestsOf("prepareModel").length
        testTools.setStepwiseIncubation(true)
        // The activation makes the object the bridge's node too.
        verify(find("routeController").activateNode(objectNode, true, "search"))
        tryCompare(loader(), "status", Loader.Ready, 10000)
        wait(50)
        testTools.setStepwiseIncubation(false)
        compare(projectSession.answers.requestsOf("prepareModel").length, rootAsked, "the root context's session")
        compare(session.answers.requestsOf("prepareModel").map(request => request.args[0]), ["pump.glb"])
        const item = loader().item
        verify(item.session === session)
        verify(item.modelLoading)
        compare(String(item.preparedModelSource), "")
    }

    // The fallback page's close request hides the scheme and its panel, and
    // releases the page.
    function test_fallback_close_hides_the_scheme() {
        session.quick3DAvailable = false
        openExplorer()
        const page = showScheme(objectNode)
        const button = findChild(page, "backToAnalysisButton")
        verify(button)
        button.clicked()
        verify(!explorer.object3DActive && !explorer.object3DInitialized)
        tryVerify(() => !mnemonicOpen(), 5000)
        tryCompare(loader(), "active", false, 5000)
        compare(loader().item, null)
    }

    // A node whose model name is blanks has no scheme: the node list shows
    // and nothing is loaded. Navigating to a node with a scheme loads its
    // view; back again, the view goes, and it is made anew on return.
    function test_blank_model_name_shows_the_node_list() {
        plantNode.model3DName = "   "
        openExplorer()
        explorer.showObject3DWorkspace(plantNode)
        tryVerify(() => mnemonicOpen(), 5000)
        const navigation = find("mnemonicNavigation")
        const plantKey = navigation.keyForNode(plantNode)
        const objectKey = navigation.keyForNode(objectNode)
        compare(navigation.currentKey, plantKey)
        verify(!navigation.hasScheme)
        tryVerify(() => find("mnemonicNodeList").visible, 5000)
        wait(50)
        compare(loader().active, false)
        verify(!loader().visible)

        navigation.visitKey(objectKey)
        verify(!find("mnemonicNodeList").visible)
        tryCompare(loader(), "status", Loader.Ready, 10000)
        const first = loader().item
        navigation.visitKey(plantKey)
        tryCompare(loader(), "active", false, 5000)
        verify(find("mnemonicNodeList").visible)
        navigation.visitKey(objectKey)
        tryCompare(loader(), "status", Loader.Ready, 10000)
        verify(loader().item !== null && loader().item !== first, "a new view")
        verify(loader().item.selectedNode === objectNode)
    }

    // Hiding while the view is still being built lets the build finish and
    // then releases the view.
    function test_hidden_while_loading() {
        openExplorer()
        explorer.showObject3DWorkspace(objectNode)
        compare(loader().status, Loader.Loading)
        explorer.hideObject3DWorkspace()
        verify(loader().active, "kept while it builds")
        tryCompare(loader(), "active", false, 10000)
        compare(loader().item, null)
        verify(!explorer.pointPlacementEnabled)
    }

    // Model notices --------------------------------------------------------------

    // A picture opens; a missing picture, a 3D model whose preparation fails
    // and one closed while it is prepared each end their one notice.
    function test_model_notices_data() {
        return [
            { tag: "picture opens", file: "picture.png", level: "success", title: "Модель открыта",
              message: "Насос" },
            { tag: "missing picture", file: "absent.png", level: "error", title: "Не удалось открыть модель",
              message: "Насос · Файл недоступен" },
            { tag: "3D model fails", file: "pump.glb", held: true, fail: "Файл повреждён", level: "error",
              title: "Не удалось открыть модель", message: "Насос · Файл повреждён" },
            { tag: "3D model closed while prepared", file: "pump.glb", held: true, close: true, level: "info",
              title: "Просмотр модели закрыт", message: "Насос" }
        ]
    }

    function test_model_notices(row) {
        objectNode.model3DName = row.file
        if (row.held)
            session.answers.held.prepareModel = true
        if (row.file === "absent.png")
            ignoreWarning(/absent\.png/)
        openExplorer()
        const key = "model:" + testCase.dataUrl + row.file
        const item = showScheme(objectNode)
        compare(String(item.modelSource), testCase.dataUrl + row.file)
        if (row.held) {
            tryVerify(() => noticeSpy.count > 0, 5000)
            compare(notices()[0], { key: key, title: "Загрузка модели", message: "Насос", level: "progress" })
            compare(explorer.pendingModelNoticeKey, key)
            const request = session.answers.lastRequest("prepareModel")
            verify(request)
            if (row.close)
                explorer.hideObject3DWorkspace()
            else
                session.answers.fail(request.requestId, 1, row.fail)
        }
        tryVerify(() => noticeSpy.count > 0 && notices()[noticeSpy.count - 1].level === row.level, 10000)
        wait(50)
        const made = notices()
        compare(made[made.length - 1], { key: key, title: row.title, message: row.message, level: row.level })
        for (const notice of made) {
            compare(notice.key, key, "one model, one key")
            verify(notice.level === row.level || notice.level === "progress", notice.level)
        }
        compare(explorer.pendingModelNoticeKey, "")
        if (row.close) {
            compare(session.answers.callsOf("cancelModelPreparation").length, 1, "the preparation is cancelled")
            compare(made.filter(n => n.level === "info").length, 1, JSON.stringify(made))
        }
    }

    // A model still loading when the scheme turns to another model is
    // reported closed under its own key.
    function test_switch_closes_the_pending_model() {
        objectNode.model3DName = "pump.glb"
        session.answers.held.prepareModel = true
        openExplorer()
        showScheme(objectNode)
        tryVerify(() => explorer.pendingModelNoticeKey !== "", 5000)
        const first = explorer.pendingModelNoticeKey
        compare(first, "model:" + testCase.dataUrl + "pump.glb")
        explorer.showObject3DWorkspace(plantNode)
        tryVerify(() => notices().some(n => n.title === "Модель открыта"), 10000)
        const made = notices()
        const closed = made.filter(n => n.level === "info")
        compare(closed.length, 1)
        compare(closed[0], { key: first, title: "Просмотр модели закрыт", message: "Насос", level: "info" })
        compare(made[made.length - 1].key, "model:" + testCase.dataUrl + "picture.png")
        compare(made[made.length - 1].message, "Цех")
    }

    // The five state changes in one turn give one report.
    function test_one_report_per_turn() {
        openExplorer()
        const item = showScheme(objectNode)
        tryVerify(() => noticeSpy.count > 0 && notices()[noticeSpy.count - 1].level === "success", 10000)
        wait(50)
        const before = noticeSpy.count
        item.modelLoadingChanged()
        item.modelUnavailableChanged()
        item.modelVisualReadyChanged()
        item.modelReadyChanged()
        item.modelSceneVisibleChanged()
        compare(noticeSpy.count, before, "deferred")
        wait(50)
        compare(noticeSpy.count, before + 1)
        compare(notices()[before].level, "success")
    }

    // Pins -----------------------------------------------------------------------

    function routeRow(name) {
        const list = find("routeList")
        const model = find("routeTreeModel")
        let index = -1
        for (let i = 0; i < model.count && index < 0; ++i) {
            if (model.get(i).name === name)
                index = i
        }
        verify(index >= 0, name + " listed")
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const row = list.itemAtIndex(index)
        verify(row, name + " row")
        return row
    }

    // With a point selected, the panel shows the scheme of its object: the
    // point's route row is dragged out through the session, and the scheme
    // pins what that drag drops. Rows of no scheme stay put.
    function test_selected_point_pins_on_its_object_scheme() {
        openExplorer()
        const selection = find("selectionController")
        verify(selection.selectedNode === points[0])
        const item = showScheme(points[0])
        verify(item.selectedNode === objectNode, "the object's scheme")
        verify(selection.selectedNode === points[0], "the point stays selected")
        tryVerify(() => explorer.pointPlacementEnabled, 10000, "the picture takes points")

        const row = routeRow("Точка 1")
        verify(row.pointDragEnabled, "the selected point's row can be dragged onto its object's scheme")
        verify(!routeRow("Цех").pointDragEnabled, "the plant belongs to no scheme")
        const x = row.width - 30, y = row.height / 2
        // The rows run their drags through the program's session.
        const calls = () => projectSession.answers.callsOf("startRoutePointDrag") // qmllint disable unqualified
        const before = calls().length
        mousePress(row, x, y)
        mouseMove(row, x - Qt.styleHints.startDragDistance - 2, y, -1, Qt.LeftButton)
        mouseMove(row, x - 2 * Qt.styleHints.startDragDistance - 4, y, -1, Qt.LeftButton)
        tryVerify(() => calls().length === before + 1, 5000, "the session runs the drag")
        mouseRelease(row, x - 2 * Qt.styleHints.startDragDistance - 4, y)
        const key = String(calls()[before].args[1])
        compare(key, String(row.nodeKey))

        // What the session's drag drops on the middle of the picture. The
        // pane's layout sizes the view at the window's next polish, which
        // may come after the drag: until then the view and its picture are
        // 0 × 0 and the drop lies outside the picture ("Метка вне
        // изображения схемы"). A real drop cannot come so early, as its drop
        // area is as small until then; this call waits for the picture laid
        // out.
        const picture = findChild(item, "projectSchemeImage")
        verify(picture, "the scheme's picture")
        tryVerify(() => picture.paintedWidth > 0 && picture.paintedHeight > 0, 5000, "the picture is laid out")
        const middle = picture.mapToItem(item, picture.width / 2, picture.height / 2)
        const mime = "application/x-kvrd-vovezero-route-node"
        const payload = JSON.stringify({ projectFile: session.filePath, nodeKey: key })
        verify(item.dropRouteNode([mime], format => format === mime ? payload : "", null, middle.x, middle.y),
               item.placementMessage)
        compare(item.pinnedPointsModel.count, 1)
        compare(item.placementMessage, "Узел «Точка 1» закреплён")
        compare(objectNode.scheme3DPointPlacements.length, 1)
    }

    // Relay ----------------------------------------------------------------------

    // A point chosen on the scheme is activated on the next turn and leaves
    // the scheme on its node.
    function test_point_requested_on_the_next_turn() {
        openExplorer()
        verify(find("routeController").activateNode(points[1], true, "tree"))
        const item = showScheme(objectNode)
        const navigation = find("mnemonicNavigation")
        const objectKey = navigation.keyForNode(objectNode)
        compare(navigation.currentKey, objectKey)
        const selection = find("selectionController")
        item.pointRequested(points[0])
        verify(selection.selectedNode === points[1], "not at once")
        tryVerify(() => selection.selectedNode === points[0], 5000)
        compare(find("routeController").lastActivationSource, "mnemonic")
        wait(50)
        compare(navigation.currentKey, objectKey, "the scheme stays")
        verify(explorer.object3DActive)
    }

    // Opening a node on the scheme navigates into a group or object, never
    // into a point.
    function test_node_open_requested_data() {
        return [
            { tag: "object", node: "object", moves: true },
            { tag: "point", node: "point", moves: false }
        ]
    }

    function test_node_open_requested(row) {
        openExplorer()
        const item = showScheme(plantNode)
        const navigation = find("mnemonicNavigation")
        const plantKey = navigation.keyForNode(plantNode)
        compare(navigation.currentKey, plantKey)
        item.nodeOpenRequested(row.node === "object" ? objectNode : points[0])
        wait(50)
        compare(navigation.currentKey, row.moves ? navigation.keyForNode(objectNode) : plantKey)
    }

    // The close request and the live spectrum request of the view.
    function test_close_and_spectrum_requests() {
        openExplorer()
        let item = showScheme(objectNode)
        item.pointSpectrumRequested(points[0])
        tryVerify(() => explorer.workspacePanelOpen("liveSpectrum"), 5000)
        item.closeRequested()
        verify(!explorer.object3DActive)
        tryVerify(() => !mnemonicOpen(), 5000)
        tryCompare(loader(), "active", false, 5000)
    }

    // Escape ---------------------------------------------------------------------

    function settleLayout() {
        const c = explorer.dockingController
        tryVerify(() => !c.transitioning && !explorer.workspaceDockLayoutObject.rebuilding, 5000)
        wait(50)
    }

    // With the application's Escape filter watching the window, as in the
    // program: Escape with the navigation menu open closes the menu alone, a
    // maximised pane stays maximised and the scheme stays shown; with no
    // popup, Escape in the pane at its normal size closes the scheme, and in
    // the maximised pane brings the pane back to the layout first.
    function test_escape_data() {
        return [
            { tag: "menu open, pane maximised", maximised: true, menu: true },
            { tag: "menu open, pane at its normal size", maximised: false, menu: true },
            { tag: "no popup, pane at its normal size", maximised: false, menu: false },
            { tag: "no popup, pane maximised", maximised: true, menu: false }
        ]
    }

    function test_escape(row) {
        openExplorer()
        verify(testTools.installEscapeFilter(testCase.Window.window))
        const item = showScheme(objectNode)
        tryVerify(() => loader().visible, 5000)
        settleLayout()
        if (row.maximised) {
            const title = find("mnemonicTitleBar")
            mouseDoubleClickSequence(title, title.width / 2, title.height / 2)
            tryCompare(explorer, "maximizedPanel", "mnemonic", 5000)
            settleLayout()
        }
        const menu = find("mnemonicNavigationMenu")
        if (row.menu) {
            mouseClick(find("mnemonicNavigateButton"))
            tryCompare(menu, "opened", true)
        }
        if (!row.menu && row.maximised) {
            keyClick(Qt.Key_Escape)
            tryCompare(explorer, "maximizedPanel", "", 5000)
            verify(explorer.object3DActive && mnemonicOpen(), "the scheme stays while the pane returns")
            settleLayout()
        }
        keyClick(Qt.Key_Escape)
        if (!row.menu) {
            tryVerify(() => !explorer.object3DActive && !mnemonicOpen(), 5000, "the scheme closed")
            return
        }
        tryCompare(menu, "visible", false)
        wait(50)
        compare(explorer.maximizedPanel, row.maximised ? "mnemonic" : "")
        verify(explorer.object3DActive && mnemonicOpen(), "the scheme stays")
        verify(loader().item === item && loader().visible)
    }

    // Look -----------------------------------------------------------------------

    function test_look_explorer_scheme_data() {
        return [
            { tag: "picture, light", mode: "light", quick3D: true },
            { tag: "picture, dark", mode: "dark", quick3D: true },
            { tag: "fallback page, light", mode: "light", quick3D: false },
            { tag: "fallback page, dark", mode: "dark", quick3D: false }
        ]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_explorer_scheme(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        session.quick3DAvailable = row.quick3D
        openExplorer()
        const item = showScheme(objectNode)
        if (row.quick3D)
            tryVerify(() => item.modelSceneVisible, 10000)
        // The pane over the whole workspace, where its parts can be seen.
        tryVerify(() => !explorer.dockingController.transitioning, 5000)
        explorer.togglePanelMaximized("mnemonic")
        tryCompare(explorer, "maximizedPanel", "mnemonic", 5000)
        tryVerify(() => !explorer.dockingController.transitioning && item.width > 800, 5000)
        const window = testCase.Window.window
        wait(300)
        testTools.waitForFrame(explorer, 5000)
        verify(testTools.grabWindow(window, "explorer-scheme-" + (row.quick3D ? "picture" : "fallback") + "-"
                                    + row.mode + ".png"))
        // The navigate button of the widened bar holds its text and chevron.
        const bar = find("mnemonicNavigationBar")
        const button = findChild(bar, "mnemonicNavigateButton")
        const chevron = findChild(bar, "navigateChevron")
        verify(!bar.compact)
        compare(button.width, button.fittedWidth)
        const chevronEnd = chevron.mapToItem(button, chevron.width, 0).x
        verify(chevron.mapToItem(button, 0, 0).x >= 0 && chevronEnd <= button.width,
               "chevron ends at " + chevronEnd + " in " + button.width)
        // The page's own surface below its text, and the pane's title.
        const p = item.mapToItem(null, 6, item.height - 6)
        const expected = row.quick3D ? item.color : Theme.controlColor
        const drawn = testTools.grabbedPixel(p.x, p.y)
        verify(distance(drawn, expected) <= 3, drawn + " drawn, " + Qt.color(expected) + " expected")
    }
}
