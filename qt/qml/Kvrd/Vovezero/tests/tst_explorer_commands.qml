import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's panel commands as the main window loads it over a fake
// session: the toggle bar's inputs and the rules of its clicks, the pane
// hosting rule, Escape, Ctrl+0, the messages panel, the detached windows and
// record stepping.
TestCase {
    id: testCase
    name: "ExplorerCommands"
    when: windowShown

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    property var main: null
    property var session: null

    readonly property var allPanels: ["route", "records", "spectrum", "trends", "signal", "oscilloscope", "markers",
        "mnemonic", "pointTable", "liveSpectrum", "messages"]

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on, and Qt's
        // animation timer's note, now and then, of stopping an animation
        // driver that was no longer running (as in the explorer results
        // file).
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$|QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        Theme.densityMode = "normal"
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        session = null
        Theme.setThemeMode("light")
        Theme.densityMode = "normal"
    }

    function createMain(width, height) {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: width === undefined ? 1600 : width,
                                         height: height === undefined ? 1000 : height
                                     })
        verify(main)
        // The first size follows the screen; the test's size comes after it.
        wait(50)
        main.width = width === undefined ? 1600 : width
        main.height = height === undefined ? 1000 : height
        tryCompare(main, "width", width === undefined ? 1600 : width)
        tryCompare(main, "height", height === undefined ? 1000 : height)
        return main
    }

    // The explorer of a fresh project with its layout loaded and settled.
    function openExplorer(width, height) {
        createMain(width, height)
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        settle(explorer)
        return explorer
    }

    // The layout loaded, every panel of the shown tree in its slot, and no
    // queued panel change or transition end still to come from the
    // controller's timers (a loaded machine can leave them pending past the
    // other checks).
    function settle(explorer) {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        const idle = () => !c.pendingPanelTimer.running && !c.transitionSettleTimer.running
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed() && idle(), 5000)
        wait(0)
        tryVerify(() => !c.transitioning && !layout.rebuilding && idle(), 5000)
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, "child " + name)
        return found
    }

    // Toggle bar ----------------------------------------------------------------

    function test_toggle_inputs() {
        const explorer = openExplorer()
        const bar = explorer.toggleBar
        compare(bar.messageCount, applicationLog.unreadCount) // qmllint disable unqualified
        compare(Object.keys(bar.panelStates), ["route", "records", "spectrum", "liveSpectrum", "trends", "signal",
                                               "oscilloscope", "markers", "mnemonic", "pointTable", "messages"])
        for (const name of allPanels)
            compare(child(bar, "panelToggle_" + name).checked, explorer.workspacePanelOpen(name), name)
        explorer.closeWorkspacePanel("route")
        tryVerify(() => !child(bar, "panelToggle_route").checked)
        settle(explorer)
        mouseClick(child(bar, "panelToggle_route"))
        tryVerify(() => child(bar, "panelToggle_route").checked)
        settle(explorer)
        verify(explorer.workspacePanelOpen("route"))
    }

    // A panel in a tab that is not the current one is brought forward by its
    // toggle, and a second press hides it; the live spectrum does the same.
    function test_toggle_brings_tab_forward_data() {
        return [
            { tag: "signal behind the oscilloscope", panel: "signal", other: "oscilloscope" },
            { tag: "oscilloscope behind the signal", panel: "oscilloscope", other: "signal" },
            { tag: "live spectrum behind the spectrum", panel: "liveSpectrum", other: "spectrum" }
        ]
    }

    function test_toggle_brings_tab_forward(row) {
        const explorer = openExplorer()
        const c = explorer.dockingController
        c.openWorkspacePanel(row.panel)
        settle(explorer)
        c.openWorkspacePanel(row.other)
        settle(explorer)
        verify(explorer.workspacePanelOpen(row.panel))
        const item = explorer.panes[row.panel]
        tryVerify(() => !item.visible, 5000, "behind the other tab")
        const button = child(explorer.toggleBar, "panelToggle_" + row.panel)
        verify(!button.checked, "not on screen counts as unchecked")
        explorer.toggleBar.panelToggled(row.panel)
        settle(explorer)
        verify(explorer.workspacePanelOpen(row.panel), "still open")
        tryVerify(() => item.visible, 5000, "brought forward")
        verify(button.checked)
        compare(item.parent, c.panelHost(row.panel))
        explorer.toggleBar.panelToggled(row.panel)
        settle(explorer)
        verify(!explorer.workspacePanelOpen(row.panel), "the second press hides it")
    }

    // The messages toggle opens the panel through openMessages: a maximised
    // other panel gives way.
    function test_messages_toggle() {
        const explorer = openExplorer()
        explorer.maximizedPanel = "route"
        explorer.toggleBar.panelToggled("messages")
        settle(explorer)
        verify(explorer.workspacePanelOpen("messages"))
        compare(explorer.maximizedPanel, "")
        explorer.toggleBar.panelToggled("messages")
        settle(explorer)
        verify(!explorer.workspacePanelOpen("messages"))
    }

    function test_mnemonic_toggles_twice() {
        const explorer = openExplorer()
        explorer.toggleWorkspacePanel("mnemonic")
        settle(explorer)
        verify(explorer.workspacePanelOpen("mnemonic"))
        explorer.toggleWorkspacePanel("mnemonic")
        settle(explorer)
        verify(!explorer.workspacePanelOpen("mnemonic"))
        // Also from a detached window.
        explorer.toggleWorkspacePanel("mnemonic")
        settle(explorer)
        explorer.setPanelLocked("mnemonic", false)
        tryVerify(() => explorer.panelDetached("mnemonic"))
        settle(explorer)
        explorer.toggleWorkspacePanel("mnemonic")
        tryVerify(() => !explorer.workspacePanelOpen("mnemonic"), 5000)
        settle(explorer)
        verify(!explorer.panelDetached("mnemonic"))
    }

    // Opened by its toggle, the mnemonic panel (built while closed) shows its
    // navigation bar at the tool button's height, every part of it too.
    function test_mnemonic_navigation_bar_once_opened() {
        const explorer = openExplorer()
        const bar = findChild(explorer, "mnemonicNavigationBar")
        verify(bar)
        verify(!bar.visible)
        explorer.toggleBar.panelToggled("mnemonic")
        settle(explorer)
        verify(explorer.workspacePanelOpen("mnemonic"))
        tryVerify(() => bar.visible)
        const size = bar.applicationStyle.toolButtonSize
        tryCompare(bar, "height", size)
        for (const name of ["mnemonicUpButton", "mnemonicBreadcrumbs", "mnemonicNavigateButton"])
            compare(findChild(bar, name).height, size, name)
    }

    // Hosting rule ----------------------------------------------------------------

    // In a tab group the pane hides its title bar and frame; in a split it
    // shows them; its parent is always the controller's host.
    function test_hosting_rule() {
        const explorer = openExplorer()
        const c = explorer.dockingController
        // The signal pane is a bare holder; its chart draws the title bar
        // and frame.
        const signal = explorer.panes.signal
        const chart = child(signal, "embeddedSignalChart")
        compare(signal.parent, c.panelHost("signal"))
        compare(signal.radius, 0)
        compare(signal.border.width, 0)
        verify(!explorer.panelHasSharedFrame(signal), "alone in a split")
        verify(chart.titleBarVisible)
        compare(chart.radius, explorer.applicationStyle.panelRadius)
        compare(chart.border.width, explorer.applicationStyle.borderWidth)
        const records = explorer.panes.records
        verify(records.titleBarVisible)
        compare(records.radius, explorer.applicationStyle.panelRadius)
        c.openWorkspacePanel("oscilloscope")
        settle(explorer)
        c.openWorkspacePanel("signal")
        settle(explorer)
        compare(signal.parent, c.panelHost("signal"))
        verify(explorer.panelHasSharedFrame(signal), "in the tab group")
        verify(!chart.titleBarVisible)
        compare(chart.radius, 0)
        compare(chart.border.width, 0)
        compare(signal.width, signal.parent.width)
        verify(Math.abs(chart.width - signal.width) < 1, "the chart fills the holder")

        const messages = explorer.panes.messages
        explorer.openMessages()
        settle(explorer)
        compare(messages.parent, c.panelHost("messages"))
        verify(messages.titleBarVisible)
        compare(messages.controller, child(main, "shellController"))

        // The title bar's lock detaches; the parent follows to the window.
        chart.lockToggled(false)
        tryVerify(() => explorer.panelDetached("signal"))
        settle(explorer)
        compare(signal.parent, c.panelHost("signal"))
        compare(signal.Window.window, explorer.dockWindow("signal"))
        verify(!chart.locked)
        chart.closeRequested()
        tryVerify(() => !explorer.workspacePanelOpen("signal"), 5000)
        settle(explorer)
        compare(signal.parent, c.panelHost("signal"))
        explorer.panes.route.maximizeRequested()
        compare(explorer.maximizedPanel, "route")
        compare(explorer.panes.route.parent, explorer.workspaceDockLayoutObject.maximizedArea)
    }

    // Commands ------------------------------------------------------------------

    // Escape cancels a running drag and leaves the maximised panel; with
    // nothing to do it answers false.
    function test_escape() {
        const explorer = openExplorer()
        const c = explorer.dockingController
        compare(explorer.restoreExpandedPanel(), false)
        explorer.maximizedPanel = "route"
        const p = explorer.mapToGlobal(200, 300)
        c.detachPanel("records", p.x, p.y, 0, 0)
        compare(c.embeddedDragPanel, "records")
        verify(explorer.escapeShortcut.enabled)
        compare(explorer.restoreExpandedPanel(), true)
        compare(c.embeddedDragPanel, "")
        compare(explorer.maximizedPanel, "route")
        compare(explorer.restoreExpandedPanel(), true)
        compare(explorer.maximizedPanel, "")
        compare(explorer.restoreExpandedPanel(), false)
        verify(!explorer.escapeShortcut.enabled)

        // The key itself.
        explorer.maximizedPanel = "markers"
        explorer.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(explorer.maximizedPanel, "")
        tryVerify(() => explorer.activeFocus)
    }

    // The self-check's road through the main window.
    function test_self_check_road() {
        const explorer = openExplorer()
        explorer.maximizedPanel = "route"
        compare(main.restoreExpandedPanel(), true)
        compare(explorer.maximizedPanel, "")
        compare(main.restoreExpandedPanel(), false)
    }

    function test_default_layout_key() {
        const explorer = openExplorer()
        explorer.closeWorkspacePanel("route")
        explorer.object3DActive = true
        settle(explorer)
        verify(!explorer.workspacePanelOpen("route"))
        explorer.workspaceActive = false
        verify(!explorer.restoreShortcut.enabled)
        keyClick(Qt.Key_0, Qt.ControlModifier)
        wait(50)
        verify(!explorer.workspacePanelOpen("route"), "nothing while inactive")
        explorer.workspaceActive = true
        main.requestActivate()
        keyClick(Qt.Key_0, Qt.ControlModifier)
        tryVerify(() => explorer.workspacePanelOpen("route"))
        compare(explorer.object3DActive, false)
        settle(explorer)
    }

    // A messages request during a transition is served once it ends.
    function test_open_messages_in_transition() {
        const explorer = openExplorer()
        const c = explorer.dockingController
        explorer.closeWorkspacePanel("route")
        verify(c.transitioning)
        explorer.openMessages()
        verify(!explorer.workspacePanelOpen("messages"))
        tryVerify(() => explorer.workspacePanelOpen("messages"), 5000)
        settle(explorer)
        verify(!explorer.workspacePanelOpen("route"))
        // Nothing after shutdown.
        explorer.closeWorkspacePanel("messages")
        settle(explorer)
        explorer.preparePanelShutdown()
        explorer.openMessages()
        wait(50)
        verify(!explorer.workspacePanelOpen("messages"))
    }

    // Stepping over loaded records is tested with the selection chain.
    function test_navigate_record() {
        const explorer = openExplorer()
        compare(explorer.navigateRecord(1), false, "no records")
        compare(explorer.navigateRecord(-1), false, "no records")
    }

    // Under Xvfb only windows that really are active report it: the
    // application-wide Escape of the explorer needs the main window active
    // and a maximised panel, or a running drag in any case.
    function test_look_escape_needs_the_active_main_window() {
        if (!testTools.lookCheck)
            skip("window activation: runs under Xvfb only")
        const explorer = openExplorer()
        const c = explorer.dockingController
        explorer.setPanelLocked("records", false)
        tryVerify(() => explorer.panelDetached("records"))
        settle(explorer)
        const w = explorer.dockWindow("records")
        tryVerify(() => w.visible)
        main.requestActivate()
        tryCompare(main, "active", true)
        explorer.maximizedPanel = "route"
        verify(explorer.escapeShortcut.enabled)
        w.requestActivate()
        tryCompare(w, "active", true)
        tryCompare(main, "active", false)
        verify(!explorer.escapeShortcut.enabled, "another window is active")
        const p = explorer.mapToGlobal(200, 300)
        c.detachPanel("markers", p.x, p.y, 0, 0)
        verify(explorer.escapeShortcut.enabled, "a drag runs")
        c.cancelEmbeddedDrag()
        verify(!explorer.escapeShortcut.enabled)
        main.requestActivate()
        tryCompare(main, "active", true)
        verify(explorer.escapeShortcut.enabled)
    }
}
