import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// WorkspaceWindow over a recording controller and a FakeWorkspaceView whose
// header is a real AppShellHeader: title, number, opacity, minimum size,
// header and transient parent following the tree; the twenty header signals
// handed to the main header, bringing the main window forward or not; the
// drop preview and its captions; the Escape shortcut; the layout's drags and
// edits handed to the controller, and the active window noted. The look check
// draws a window with its header and a split, then a tab preview, and the
// frameless point-table window, in light and dark.
TestCase {
    id: testCase
    name: "WorkspaceWindow"
    when: windowShown
    visible: true
    width: 200
    height: 120

    readonly property var allPanels: ["route", "records", "signal", "oscilloscope", "spectrum", "trends", "markers",
        "mnemonic", "messages", "pointTable", "liveSpectrum"]

    // What a workspace window calls on its controller, logged.
    Component {
        id: controllerComponent
        QtObject {
            property var view: null
            readonly property var panelNames: testCase.allPanels
            property string embeddedDragPanel: ""
            property var calls: []
            function log(name, args) {
                calls = calls.concat([[name].concat(args)])
            }
            function tabActionsForPanel(panel) {
                return { title: "t:" + panel }
            }
            function noteWorkspaceActive(id) {
                log("noteWorkspaceActive", [id])
            }
            function detachPanel(name, x, y, offsetX, offsetY) {
                log("detachPanel", [name, x, y, offsetX, offsetY])
            }
            function updateEmbeddedDrag(x, y) {
                log("updateEmbeddedDrag", [x, y])
            }
            function finishEmbeddedDrag(x, y) {
                log("finishEmbeddedDrag", [x, y])
            }
            function cancelEmbeddedDrag() {
                log("cancelEmbeddedDrag", [])
            }
            function scheduleSave() {
                log("scheduleSave", [])
            }
        }
    }

    Component {
        id: viewComponent
        FakeWorkspaceView {
            markerPanelMinimumWidth: 333
            appShellHeader: AppShellHeader {}
        }
    }

    Component {
        id: mainWindowComponent
        Window {
            x: 100
            y: 100
            width: 800
            height: 600
        }
    }

    Component {
        id: fakeMainComponent
        FakeWorkspaceWindow {}
    }

    Component {
        id: windowComponent
        WorkspaceWindow {
            width: 1000
            height: 700
        }
    }

    Component {
        id: panelComponent
        Rectangle {
            property string panelName: ""
            property var layout: null
            parent: layout ? layout.slotForPanel(panelName) : null
            anchors.fill: parent
            color: Theme.panelColor
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise\(\)|propagateSizeHints\(\)|setting window opacity)$)/)
        projectSession.reset() // qmllint disable unqualified
        projectSession.title = "" // qmllint disable unqualified
    }

    function cleanup() {
        Theme.setThemeMode("light")
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function cut(orientation, first, second) {
        return { type: "split", orientation: orientation, ratio: 0.5, first: first, second: second }
    }

    // A window with a controller over a view; `main` is the view's main
    // window (a real window unless given).
    function setup(properties, main) {
        const view = createTemporaryObject(viewComponent, testCase)
        view.mainWorkspaceWindow = main !== undefined ? main : createTemporaryObject(mainWindowComponent, null)
        const controller = createTemporaryObject(controllerComponent, testCase, { view: view })
        const w = createTemporaryObject(windowComponent, testCase,
                                        Object.assign({ dockController: controller, dockPanelName: "route" },
                                                      properties || {}))
        verify(w)
        return { view: view, controller: controller, window: w, header: view.appShellHeader }
    }

    function show(w) {
        w.openPanelAtCurrentPosition()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
    }

    function test_defaults() {
        const s = setup()
        const w = s.window
        verify(w.fixedPanelHost && w.workspaceMode)
        compare(w.workspaceTree, null)
        compare(w.dropPreview, null)
        compare(w.workspaceDockController, s.controller)
        compare(w.mainShellHeader, s.header)
        compare(w.layoutObject.panelMinimumWidths.markers, 333)
        verify(w.layoutObject.tabDraggingEnabled)
        compare(w.layoutObject.panelActionProvider("records").title, "t:records")
        compare(w.workspaceHeader.workspaceReturnAvailable, true)
        // Without a controller: number 2, no header to forward to, no tab drags.
        const bare = createTemporaryObject(windowComponent, testCase)
        compare(bare.workspaceNumber, 2)
        compare(bare.mainShellHeader, null)
        verify(!bare.layoutObject.tabDraggingEnabled)
        compare(bare.layoutObject.panelActionProvider, null)
        compare(bare.title, "Рабочая область 2 – KVRd Vovezero")
        bare.forwardShellAction("openProjectRequested")
    }

    function test_tree_data() {
        return [
            { tag: "point table alone", tree: pane("pointTable"), panelOnly: true, markersOnly: false,
              title: "Таблица показателей", opacity: 0.9, header: false, minimumHeight: Theme.scaled(160),
              baseWidth: Theme.scaled(260) },
            { tag: "markers alone", tree: pane("markers"), panelOnly: false, markersOnly: true,
              title: "Рабочая область 5 – KVRd Vovezero", opacity: 1, header: true,
              minimumHeight: Theme.scaled(420), baseWidth: 0 },
            { tag: "split", tree: cut(1, pane("route"), pane("pointTable")), panelOnly: false, markersOnly: false,
              title: "Рабочая область 5 – KVRd Vovezero", opacity: 1, header: true,
              minimumHeight: Theme.scaled(420), baseWidth: Theme.scaled(640) },
            { tag: "project title", tree: pane("spectrum"), projectTitle: "Насосная станция", panelOnly: false,
              markersOnly: false, title: "Рабочая область 5 – Насосная станция", opacity: 1, header: true,
              minimumHeight: Theme.scaled(420), baseWidth: Theme.scaled(640) }
        ]
    }

    // The fourth window in panel order ("oscilloscope") is number 5.
    function test_tree(row) {
        if (row.projectTitle)
            projectSession.title = row.projectTitle // qmllint disable unqualified
        const s = setup({ dockPanelName: "oscilloscope" })
        const w = s.window
        w.workspaceTree = row.tree
        compare(w.workspaceNumber, 5)
        compare(w.panelOnlyWindow, row.panelOnly)
        compare(w.markersOnly, row.markersOnly)
        compare(w.title, row.title)
        compare(w.opacity, row.opacity)
        compare(w.minimumHeight, row.minimumHeight)
        compare(w.minimumWidth, Math.max(row.baseWidth, w.layoutObject.minimumNodeWidth(row.tree) + Theme.scaled(10)))
        verify(w.minimumWidth >= row.baseWidth)
        compare(w.layoutObject.anchors.leftMargin, row.panelOnly ? Math.max(7, Theme.scaled(5)) : Theme.scaled(5))
        show(w)
        compare(w.workspaceHeader.visible, row.header)
        compare(w.workspaceHeader.height, row.header ? w.workspaceHeader.implicitHeight : 0)
        compare(!!(w.flags & Qt.FramelessWindowHint), row.panelOnly)
        compare(w.transientParent, row.panelOnly ? s.view.mainWorkspaceWindow : null)
        // Back to a free window: no transient parent, no frameless chrome.
        w.workspaceTree = null
        compare(w.transientParent, null)
        compare(w.panelOnlyWindow, false)
        compare(w.opacity, 1)
    }

    function test_header_follows_session() {
        projectSession.title = "Цех 3" // qmllint disable unqualified
        projectSession.loaded = true // qmllint disable unqualified
        projectSession.recentProjects = [{ path: "/p/a.kvrd", title: "A" }] // qmllint disable unqualified
        const s = setup()
        const h = s.window.workspaceHeader
        compare(h.projectTitle, "Цех 3")
        verify(h.projectLoaded)
        compare(h.recentProjects.length, 1)
        compare(h.unreadCount, applicationLog.unreadCount) // qmllint disable unqualified
        verify(h.enabled)
        projectSession.opening = true // qmllint disable unqualified
        verify(!h.enabled)
        compare(h.touchMode, false)
        s.header.touchMode = true
        compare(h.touchMode, true)
        projectSession.resetServices() // qmllint disable unqualified
        projectSession.recentProjects = [] // qmllint disable unqualified
    }

    function test_header_forwarding_data() {
        const forward = ["openProjectRequested", "newProjectRequested", "openProjectInNewWindowRequested",
                         "closeProjectRequested", "showProjectDirectoryRequested", "diagnosticBuilderRequested",
                         "standaloneDiagnosticBuilderRequested", "diagnosticRequested", "projectEditorRequested",
                         "recorderRequested", "notificationsRequested", "aboutRequested", "maintenanceRequested",
                         "exitRequested"]
        const rows = forward.map(name => ({ tag: name, signal: name, args: [], activates: true }))
        rows.push({ tag: "recentProjectRequested", signal: "recentProjectRequested", args: ["/p/b.kvrd"],
                    activates: true })
        rows.push({ tag: "clearRecentProjectsRequested", signal: "clearRecentProjectsRequested", args: [],
                    activates: false })
        rows.push({ tag: "saveProjectRequested", signal: "saveProjectRequested", args: [], activates: false })
        rows.push({ tag: "densityModeRequested", signal: "densityModeRequested", args: ["compact"],
                    activates: false })
        rows.push({ tag: "uiScaleRequested", signal: "uiScaleRequested", args: [1.25], activates: false })
        rows.push({ tag: "workspaceReturnRequested", signal: "workspaceReturnRequested", args: [],
                    activates: false, docks: true })
        return rows
    }

    // The main window is a recording stand-in: minimised, so that bringing
    // it forward also shows it normally.
    function test_header_forwarding(row) {
        const main = createTemporaryObject(fakeMainComponent, testCase,
                                           { visible: true, visibility: Window.Minimized })
        const s = setup({}, main)
        const w = s.window
        const forwarded = spyOn(s.header, row.signal)
        const docks = spyOn(w, "dockRequested")
        const own = w.workspaceHeader
        own[row.signal].apply(own, row.args)
        compare(docks.count, row.docks ? 1 : 0)
        compare(forwarded.count, row.docks ? 0 : 1)
        if (!row.docks)
            compare(Array.prototype.slice.call(forwarded.signalArguments[0]), row.args)
        compare(main.calls, row.activates ? ["showNormal", "raise", "requestActivate"] : [])
    }

    function test_drop_preview_data() {
        return [
            { tag: "tab", preview: { x: 20, y: 30, width: 300, height: 200, asTab: true, swap: false },
              caption: "Добавить как вкладку" },
            { tag: "swap", preview: { x: 20, y: 30, width: 300, height: 200, asTab: false, swap: true },
              caption: "Поменять панели местами" },
            { tag: "split, horizontal", preview: { x: 0, y: 0, width: 400, height: 500, orientation: 1 },
              caption: "Перенести в рабочую область" },
            { tag: "split, vertical", preview: { x: 0, y: 250, width: 800, height: 250, orientation: 2 },
              caption: "Перенести в рабочую область" },
            { tag: "narrow", preview: { x: 5, y: 5, width: 10, height: 40 }, caption: "Перенести в рабочую область",
              captionWidth: 0 }
        ]
    }

    function test_drop_preview(row) {
        const s = setup()
        const w = s.window
        w.workspaceTree = cut(1, pane("route"), pane("records"))
        show(w)
        verify(!w.dropOverlay.visible)
        w.dropPreview = row.preview
        verify(w.dropOverlay.visible)
        compare([w.dropOverlay.x, w.dropOverlay.y, w.dropOverlay.width, w.dropOverlay.height],
                [row.preview.x, row.preview.y, row.preview.width, row.preview.height])
        compare(w.dropOverlay.parent, w.layoutObject)
        compare(w.dropOverlay.z, 10000)
        compare(w.dropOverlay.border.width, 2)
        compare(w.dropOverlay.border.color, Theme.accentColor)
        compare(w.dropOverlay.radius, 6)
        compare(w.dropCaption.text, row.caption)
        compare(w.dropCaption.textFormat, Text.PlainText)
        compare(w.dropCaption.width, row.captionWidth !== undefined ? row.captionWidth : row.preview.width - 16)
        w.dropPreview = null
        verify(!w.dropOverlay.visible)
    }

    function test_escape_shortcut() {
        const s = setup()
        const w = s.window
        w.workspaceTree = cut(1, pane("route"), pane("records"))
        show(w)
        w.requestActivate()
        tryCompare(w, "active", true)
        // Nothing maximised: not this window's key.
        verify(!w.maximizedEscapeShortcut.enabled)
        w.layoutObject.maximizedPanel = "records"
        verify(w.maximizedEscapeShortcut.enabled)
        // A drag under way keeps the key for its cancel.
        s.controller.embeddedDragPanel = "route"
        verify(!w.maximizedEscapeShortcut.enabled)
        keyClick(Qt.Key_Escape)
        compare(w.layoutObject.maximizedPanel, "records")
        s.controller.embeddedDragPanel = ""
        keyClick(Qt.Key_Escape)
        compare(w.layoutObject.maximizedPanel, "")
        verify(!w.maximizedEscapeShortcut.enabled)
        verify(!w.escapeShortcut.enabled, "the base window's own shortcut is off in workspace mode")
    }

    function test_layout_signals_reach_the_controller() {
        const s = setup({ dockPanelName: "records" })
        const layout = s.window.layoutObject
        layout.panelDragStarted("route", 500, 300, 12, 6)
        layout.panelDragUpdated(510, 305)
        layout.panelDragFinished("route", 520, 310)
        layout.panelDragCanceled()
        layout.layoutEdited()
        compare(s.controller.calls, [["detachPanel", "route", 500, 300, 12, 6], ["updateEmbeddedDrag", 510, 305],
                                     ["finishEmbeddedDrag", 520, 310], ["cancelEmbeddedDrag"], ["scheduleSave"]])
        // Without a controller nothing is called, and nothing fails.
        s.window.dockController = null
        layout.panelDragCanceled()
        layout.layoutEdited()
        compare(s.controller.calls.length, 5)
    }

    function test_active_window_noted_and_close_docks() {
        const s = setup({ dockPanelName: "records" })
        const w = s.window
        w.workspaceTree = pane("spectrum")
        show(w)
        w.requestActivate()
        tryCompare(w, "active", true)
        verify(s.controller.calls.some(call => call[0] === "noteWorkspaceActive" && call[1] === "records"))
        const docks = spyOn(w, "dockRequested")
        w.close()
        compare(docks.count, 1)
        wait(0)
        verify(w.visible, "the controller hides the window, not the close")
    }

    // Look -----------------------------------------------------------------

    // The preview's fill blends Qt.rgba(0.1, 0.45, 0.95, 0.16) over what lies
    // below it; its 2 px border is the accent colour.

    function distance(a, b) {
        return Math.max(Math.abs(a.r - b.r), Math.abs(a.g - b.g), Math.abs(a.b - b.b)) * 255
    }

    function blended(under, alpha, over) {
        return Qt.rgba(under.r * (1 - alpha) + over.r * alpha, under.g * (1 - alpha) + over.g * alpha,
                       under.b * (1 - alpha) + over.b * alpha, 1)
    }

    function grabAt(w, item, x, y) {
        const p = item.mapToItem(w.contentItem, x, y)
        return testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
    }

    function lookWindow(tree) {
        projectSession.title = "Насосная станция" // qmllint disable unqualified
        const s = setup({ dockPanelName: "records", x: 120, y: 80 })
        const w = s.window
        w.workspaceTree = tree
        for (const name of s.window.layoutObject.collectPanels(tree))
            createTemporaryObject(panelComponent, testCase, { panelName: name, layout: w.layoutObject })
        show(w)
        w.requestActivate()
        tryCompare(w, "active", true)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        tryVerify(() => !w.layoutObject.rebuilding)
        // The grab renders a frame of its own; this lets the layout settle.
        wait(300)
        return w
    }

    function test_look_workspace_window_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_workspace_window(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const w = lookWindow(cut(1, pane("route"), { type: "tabs", panels: ["records", "trends"],
                                                     activePanel: "records" }))
        verify(w.workspaceHeader.visible && w.workspaceHeader.height > 0)
        const placements = [
            { name: "split", preview: { x: 0, y: 0, width: w.layoutObject.width / 2, height: w.layoutObject.height,
                                        orientation: 1 } },
            { name: "tab", preview: { x: w.layoutObject.width / 2 + 6, y: 6, width: w.layoutObject.width / 2 - 12,
                                      height: w.layoutObject.height - 12, asTab: true } }
        ]
        const fill = Qt.rgba(0.1, 0.45, 0.95, 1)
        for (const placement of placements) {
            const base = "workspace-window-" + placement.name + "-" + row.mode
            w.dropPreview = null
            wait(50)
            verify(testTools.grabWindow(w, base + "-plain.png"))
            const p = placement.preview
            const under = grabAt(w, w.layoutObject, p.x + p.width / 4, p.y + p.height - 12)
            w.dropPreview = p
            wait(50)
            verify(testTools.grabWindow(w, base + ".png"))
            const inside = grabAt(w, w.layoutObject, p.x + p.width / 4, p.y + p.height - 12)
            verify(distance(inside, blended(under, 0.16, fill)) <= 4,
                   placement.name + " fill " + inside + " over " + under)
            const edge = grabAt(w, w.layoutObject, p.x + 1, p.y + p.height / 2)
            verify(distance(edge, Theme.accentColor) <= 4, placement.name + " border " + edge)
            compare(w.dropCaption.text, placement.name === "tab" ? "Добавить как вкладку"
                                                                 : "Перенести в рабочую область")
            // The caption is drawn in the middle of the preview.
            let drawn = false
            for (let i = -30; i <= 30 && !drawn; i += 2)
                drawn = distance(grabAt(w, w.dropOverlay, w.dropOverlay.width / 2 + i, w.dropOverlay.height / 2),
                                 blended(under, 0.16, fill)) > 60
            verify(drawn, placement.name + " caption drawn")
        }
    }

    function test_look_point_table_window_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_point_table_window(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const w = lookWindow(pane("pointTable"))
        verify(w.panelOnlyWindow && !w.nativeFrame)
        verify(!w.workspaceHeader.visible)
        compare(w.title, "Таблица показателей")
        verify(testTools.grabWindow(w, "workspace-window-point-table-" + row.mode + ".png"))
        // The frameless window draws its own border, and the panel sits
        // inside the layout's margins.
        const border = testTools.grabbedPixel(0, Math.floor(w.height / 2))
        verify(distance(border, w.applicationStyle.borderColor) <= 4, "border " + border)
        const inside = grabAt(w, w.layoutObject, w.layoutObject.width / 2, w.layoutObject.height / 2)
        verify(distance(inside, Theme.panelColor) <= 4, "panel " + inside)
        compare(w.transientParent, w.dockController.view.mainWorkspaceWindow)
    }
}
