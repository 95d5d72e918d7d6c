import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/file_menu.js" as FileMenu

// The explorer in the main window over the program's own session with the
// results fixture, at the size it opens at without a window manager
// (1100 × 720) and at the window's least size: every panel that the layout
// shows lies on screen at no less than its least size, and the toggles say
// shown for exactly those; at 150 % the messages and the graphs with a
// comparison still take their place. The route's rows keep one height through edits of
// the project, and the route's point menu fits its entries inside the window
// and closes on its action. The look of both sizes and of the route after an
// edit, light and dark.
TestCase {
    id: testCase
    name: "ExplorerFit"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null
    property var made: null

    readonly property var panelNames: ["route", "records", "spectrum", "liveSpectrum", "trends", "signal",
                                       "oscilloscope", "markers", "mnemonic", "pointTable", "messages"]

    function init() {
        // The offscreen platform cannot raise a window or pass its size hints
        // on, and under Xvfb the render loop reports stopping an animation
        // driver it never started when the window with its charts goes right
        // after it drew; every other warning fails.
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$|QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        if (main) {
            // The scale chosen through the menu is stored for the next window.
            if (Theme.uiScale !== 1)
                main.applyAppearance("normal", 1)
            main.destroy()
        }
        wait(0)
        main = null
        Theme.setThemeMode("light")
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    // The main window at 1100 × 720 over the results fixture, its explorer
    // loaded and laid out.
    function openExplorer() {
        made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1100,
                                         height: 720
                                     })
        verify(main)
        wait(50)
        main.width = 1100
        main.height = 720
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        return main.explorer
    }

    // The window at its least size. The least size follows the interface
    // scale, which follows the window's size (a ratio to 1100 x 720, 0.82 at
    // the least); a platform window takes a new size a little later, and its
    // content item then follows.
    function shrinkToLeast() {
        tryVerify(() => {
            const scale = Math.max(0.82, Math.min(1, main.width / 1100, main.height / 720))
            if (main.width === main.minimumWidth && main.height === main.minimumHeight
                    && Theme.viewportScale === scale && main.contentItem.width === main.width)
                return true
            main.width = main.minimumWidth
            main.height = main.minimumHeight
            return false
        }, 10000, "the window at its least size")
        compare([main.width, main.height], [Theme.scaled(640), Theme.scaled(440)])
    }

    // Below these no panel shows its header and a first row.
    function widthFloor(explorer, name) {
        return name === "markers" ? find(explorer, "markersPane").minimumPanelWidth : Theme.scaled(180)
    }

    function heightFloor() {
        return Theme.scaled(120)
    }

    function leastSize(map, name, floor) {
        const value = map ? Number(map[name]) : NaN
        return isFinite(value) ? Math.max(value, floor) : floor
    }

    // The least sizes the explorer gives its panels: one for every panel,
    // the markers panel's that of its pane, none below the floors.
    function expectLeastSizes(explorer) {
        for (const name of panelNames) {
            const width = explorer.panelMinimumWidths ? explorer.panelMinimumWidths[name] : undefined
            const height = explorer.panelMinimumHeights ? explorer.panelMinimumHeights[name] : undefined
            if (name === "markers")
                compare(width, widthFloor(explorer, name))
            else
                verify(width >= widthFloor(explorer, name), name + ": least width " + width)
            verify(height >= heightFloor(), name + ": least height " + height)
        }
    }

    // What is wrong with the panels of the shown layout: a panel without a
    // slot or pane there, narrower or lower than its least size (a tab's area
    // is its tab group's), or reaching outside the window; a route without
    // room for a whole row.
    function layoutFaults(explorer) {
        const layout = explorer.workspaceDockLayoutObject
        const content = main.contentItem
        const faults = []
        const list = routeList(explorer)
        const first = list.itemAtIndex(0)
        if (layout.collectPanels(layout.layoutTree).indexOf("route") >= 0 && (!first || list.height + 1 < first.height))
            faults.push("route: no room for a row")
        for (const name of layout.collectPanels(layout.layoutTree)) {
            const slot = layout.registeredSlot(name)
            if (!slot) {
                faults.push(name + ": no slot")
                continue
            }
            if (slot.tabGroup && !slot.visible)
                continue
            const pane = explorer.panes[name]
            if (pane.parent !== slot || !pane.visible)
                faults.push(name + ": its pane is not shown in its slot")
            const area = slot.tabGroup ? slot.tabGroup : slot
            const at = slot.mapToItem(content, 0, 0)
            const width = leastSize(explorer.panelMinimumWidths, name, widthFloor(explorer, name))
            const height = leastSize(explorer.panelMinimumHeights, name, heightFloor())
            if (slot.width + 1 < width)
                faults.push(name + ": " + slot.width + " wide, at least " + width)
            if (area.height + 1 < height)
                faults.push(name + ": " + area.height + " high, at least " + height)
            if (at.x < -0.5 || at.y < -0.5 || at.x + slot.width > content.width + 0.5
                    || at.y + slot.height > content.height + 0.5)
                faults.push(name + ": outside the window at " + at.x + ", " + at.y)
        }
        return faults
    }

    // Whether the condition came true within the bound, checked every 20 ms
    // (tryVerify's message could not say what was still wrong).
    function settle(condition, timeout) {
        for (let waited = 0; waited < timeout; waited += 20) {
            if (condition())
                return true
            wait(20)
        }
        return condition()
    }

    // The layout idle, its panels placed and every shown one at its least
    // size; then the checks and the toggles.
    function expectFit(explorer) {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        let faults = ["the layout is busy"]
        const fits = settle(() => {
            if (!c.stateLoaded || c.transitioning || layout.rebuilding || layout.minimumWidthTimer.running)
                return false
            faults = layoutFaults(explorer)
            return faults.length === 0
        }, 20000)
        verify(fits, "every shown panel at its least size: " + faults.join("; "))
        const shown = layout.collectPanels(layout.layoutTree)
        // A pane tells that it is shown once it has laid itself out in its slot.
        for (const name of panelNames)
            tryVerify(() => explorer.panelToggleStates[name] === (shown.indexOf(name) >= 0), 20000,
                      "the toggle of " + name + ": " + explorer.panelToggleStates[name] + ", shown "
                      + JSON.stringify(shown) + ", now " + JSON.stringify(layout.collectPanels(layout.layoutTree))
                      + ", open " + c.workspacePanelOpen(name) + ", live view " + explorer.liveSpectrumView.visible + " " + explorer.liveSpectrumView.panelShown
                      + ", transitioning " + c.transitioning + ", rebuilding " + layout.rebuilding)
        expectLeastSizes(explorer)
        return shown
    }

    function test_panels_fit_data() {
        return [{ tag: "1100 x 720", least: false }, { tag: "least size", least: true }]
    }

    function test_panels_fit(row) {
        const explorer = openExplorer()
        if (row.least)
            shrinkToLeast()
        else
            compare([main.width, main.height], [1100, 720])
        const shown = expectFit(explorer)
        // A point can be chosen: the route is there, and at 1100 × 720 the
        // records beside it.
        verify(shown.indexOf("route") >= 0, JSON.stringify(shown))
        if (!row.least)
            verify(shown.indexOf("records") >= 0, JSON.stringify(shown))
        // The panels that gave way sit in the edge strips. One that has room
        // alone comes back when asked for and others make room for it; one
        // wider than the whole layout goes back to its strip and takes
        // nothing else with it (no least height is above the layout's).
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const strips = c.panelsAtEdge(Qt.LeftEdge).concat(c.panelsAtEdge(Qt.RightEdge))
        verify(strips.length > 0, "panels gave way")
        compare(strips.slice().sort(), panelNames.filter(name => shown.indexOf(name) < 0 && name !== "liveSpectrum"
                                                         && name !== "oscilloscope" && name !== "mnemonic"
                                                         && name !== "pointTable" && name !== "messages").sort())
        const roomy = name => leastSize(explorer.panelMinimumWidths, name, 0) <= layout.width
                              && leastSize(explorer.panelMinimumHeights, name, 0) <= layout.height
        const back = strips.find(roomy)
        const larger = strips.find(name => !roomy(name))
        if (larger !== undefined) {
            c.showPanel(larger, true)
            tryVerify(() => layout.collectPanels(explorer.workspaceDockTree).indexOf(larger) >= 0, 10000)
            const after = expectFit(explorer)
            verify(after.indexOf(larger) < 0, larger + " has no room")
            compare(after, shown, "the others stay")
        }
        verify(back !== undefined, "a panel of the strips has room: " + strips)
        c.showPanel(back, true)
        tryVerify(() => layout.collectPanels(explorer.workspaceDockTree).indexOf(back) >= 0, 10000,
                  back + " is shown again")
        verify(expectFit(explorer).indexOf(back) >= 0, back + " stays")
    }

    // Room ------------------------------------------------------------------------

    readonly property var defaultShown: ["route", "records", "signal", "spectrum", "trends", "markers"]

    function sorted(list) {
        return list.slice().sort()
    }

    function stripPanels(c) {
        return c.panelsAtEdge(Qt.LeftEdge).concat(c.panelsAtEdge(Qt.RightEdge), c.panelsAtEdge(Qt.TopEdge),
                                                  c.panelsAtEdge(Qt.BottomEdge))
    }

    // The document the layout stores now: the user's state only, so no edge
    // strips (the user collapsed nothing) and every panel of the default set
    // open but those in `closed`.
    function expectStored(c, closed, label) {
        c.saveState(true)
        const doc = JSON.parse(testTools.setting("PanelLayout/stateJson"))
        compare(doc.version, 9, label)
        compare(JSON.stringify(doc.edges), "{}", label + ": edge strips stored")
        for (const name of defaultShown)
            compare(doc.hidden[name] === true, closed.indexOf(name) >= 0, label + ": " + name + " stored as hidden")
    }

    // The names the fit gave back, in order, while `step` runs.
    function returnsDuring(c, step) {
        const returned = []
        let before = c.fittedPanels.map(entry => entry.panel)
        const watch = () => {
            const now = c.fittedPanels.map(entry => entry.panel)
            for (const name of before) {
                if (now.indexOf(name) < 0)
                    returned.push(name)
            }
            before = now
        }
        c.fittedPanelsChanged.connect(watch)
        try {
            step()
        } finally {
            c.fittedPanelsChanged.disconnect(watch)
        }
        return returned
    }

    function test_room_returns_data() {
        return [
            { tag: "light, the window grows", mode: "light", grow: true },
            { tag: "dark, the window grows", mode: "dark", grow: true },
            { tag: "light, the opened panel closes", mode: "light", grow: false },
            { tag: "dark, the opened panel closes", mode: "dark", grow: false }
        ]
    }

    // At 1100 × 720 "Маркеры" is opened and other panels give way to edge
    // strips; they are not the user's collapse, so the stored document holds
    // no edge strip. Once there is room they come back to their places, the
    // one that left last first: all of them when the window grows to
    // 1920 × 1080, those that left for "Маркеры" when it is closed again.
    function test_room_returns(row) {
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer()
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const atStart = expectFit(explorer).filter(name => name !== "markers")
        expectStored(c, [], "a fresh start")
        const fittedAtStart = c.fittedPanels.map(entry => entry.panel).filter(name => name !== "markers")
        if (layout.collectPanels(layout.layoutTree).indexOf("markers") < 0)
            c.showPanel("markers", true)
        tryVerify(() => layout.collectPanels(explorer.workspaceDockTree).indexOf("markers") >= 0, 10000)
        const opened = expectFit(explorer)
        verify(opened.indexOf("markers") >= 0, "markers shown: " + opened)
        const fitted = c.fittedPanels.map(entry => entry.panel)
        const gaveWay = fitted.filter(name => fittedAtStart.indexOf(name) < 0)
        verify(gaveWay.length > 0, "panels gave way to markers")
        compare(sorted(stripPanels(c)), sorted(fitted), "the panels that gave way sit in the strips")
        for (const name of fitted)
            verify(!explorer.workspacePanelOpen(name), name + " shown as closed in the toggle bar")
        expectStored(c, [], "markers opened")

        const returned = returnsDuring(c, () => {
            if (row.grow) {
                main.width = 1920
                main.height = 1080
            } else {
                c.showPanel("markers", false)
            }
            const left = row.grow ? [] : fittedAtStart
            tryVerify(() => JSON.stringify(c.fittedPanels.map(entry => entry.panel))
                      === JSON.stringify(left), 20000, "the panels that gave way return: "
                      + JSON.stringify(c.fittedPanels))
        })
        compare(returned, (row.grow ? fitted : gaveWay).slice().reverse(), "the one that left last comes back first")
        const shown = expectFit(explorer)
        compare(sorted(shown), sorted(row.grow ? defaultShown : atStart), "every panel back in its slot")
        compare(sorted(stripPanels(c)), sorted(row.grow ? [] : fittedAtStart), "the strips")
        expectStored(c, row.grow ? [] : ["markers"], row.grow ? "at 1920 x 1080" : "markers closed")
    }

    // At 1100 × 720 "Сообщения" opened by its toggle takes the room with
    // its five rows and the other panels give way; the graphs panel's strip
    // tab brings it back and the messages give way in turn; the messages
    // opened again and closed by their toggle give the room back to every
    // panel that fits, the route and the records with the graphs. Nothing of
    // it is stored.
    function test_room_returns_after_the_messages() {
        const explorer = openExplorer()
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        expectFit(explorer)
        const toggle = find(main.contentItem, "panelToggle_messages")
        mouseClick(toggle)
        tryVerify(() => explorer.panelToggleStates.messages === true, 10000, "the messages open")
        verify(expectFit(explorer).indexOf("messages") >= 0, "the messages shown")
        verify(c.fitted("spectrum") !== null, "the graphs gave way")
        mouseClick(find(main.contentItem, "edgeStripTab_spectrum"))
        tryVerify(() => explorer.panelToggleStates.spectrum === true, 10000, "the graphs back from their strip")
        expectFit(explorer)
        verify(c.fitted("messages") !== null, "the messages in their strip")
        mouseClick(toggle)
        tryVerify(() => explorer.panelToggleStates.messages === true, 10000, "the messages open again")
        expectFit(explorer)
        mouseClick(toggle)
        tryVerify(() => explorer.panelToggleStates.messages === false, 10000, "the messages close")
        verify(settle(() => ["spectrum", "route", "records"].every(name => !c.fitted(name)
                                                                    && layout.collectPanels(layout.layoutTree).indexOf(name) >= 0),
                      20000), "the graphs, the route and the records back: " + JSON.stringify(c.fittedPanels))
        expectFit(explorer)
        expectStored(c, [], "the messages opened and closed")
    }

    // Clicks through the file menu along `path`, the last entry included.
    function chooseInFileMenu(path) {
        FileMenu.choose(testCase, find(main.contentItem, "mainShellHeader"), path)
    }

    function test_messages_at_a_high_scale_data() {
        return [{ tag: "150 %, light, 1100 x 720", mode: "light", width: 1100, height: 720 },
                { tag: "150 %, dark, 1366 x 768", mode: "dark", width: 1366, height: 768 }]
    }

    // At a scale where the toolbar and five rows are higher than the whole
    // layout, the messages opened by their toggle still take their place,
    // with as many whole rows as the layout holds, and the route comes back
    // when they close.
    function test_messages_at_a_high_scale(row) {
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer()
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        main.width = row.width
        main.height = row.height
        expectFit(explorer)
        chooseInFileMenu(["Интерфейс", "Масштаб", "150%"])
        expectFit(explorer)
        const pane = find(explorer, "messagesPane")
        mouseClick(find(main.contentItem, "panelToggle_messages"))
        tryVerify(() => explorer.panelToggleStates.messages === true, 10000, "the messages open")
        const shown = expectFit(explorer)
        verify(shown.indexOf("messages") >= 0, "the messages shown: " + shown)
        const list = find(pane, "logList")
        const entry = pane.leastRowHeight
        verify(entry > 0, "a row's height")
        verify(pane.laidOutLeastHeight > layout.height, "five rows are higher than the layout: "
               + pane.laidOutLeastHeight + " of " + layout.height)
        verify(list.height + 1 >= entry, "the list holds a whole row: " + list.height + " of " + entry)
        const at = pane.mapToItem(main.contentItem, 0, 0)
        verify(at.y >= -0.5 && at.y + pane.height <= main.contentItem.height + 0.5, "the messages in the window")
        mouseClick(find(main.contentItem, "panelToggle_messages"))
        tryVerify(() => explorer.panelToggleStates.messages === false, 10000, "the messages close")
        verify(settle(() => layout.collectPanels(layout.layoutTree).indexOf("route") >= 0 && !c.fitted("route"),
                      20000), "the route back: " + JSON.stringify(c.fittedPanels))
        expectFit(explorer)
        expectStored(c, [], "the messages opened and closed")
    }

    function test_graphs_at_a_high_scale_data() {
        return [{ tag: "150 %, light, 1100 x 720", mode: "light", width: 1100, height: 720 },
                { tag: "150 %, dark, 1366 x 768", mode: "dark", width: 1366, height: 768 }]
    }

    // At 150 % the graphs panel asked for by its toggle takes its place even
    // where its chart's least height is more than the layout holds, and stays
    // there when its comparison tab is chosen.
    function test_graphs_at_a_high_scale(row) {
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer()
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        main.width = row.width
        main.height = row.height
        expectFit(explorer)
        chooseInFileMenu(["Интерфейс", "Масштаб", "150%"])
        let shown = expectFit(explorer)
        if (shown.indexOf("spectrum") < 0) {
            mouseClick(find(main.contentItem, "panelToggle_spectrum"))
            tryVerify(() => explorer.panelToggleStates.spectrum === true, 10000, "the graphs open")
            shown = expectFit(explorer)
        }
        verify(shown.indexOf("spectrum") >= 0, "the graphs shown: " + shown)
        // A comparison as records dropped on the chart make it (a drag in
        // the test's process hands no data over).
        const workspace = find(explorer, "spectrumWorkspace")
        const line = scale => [{ x: 10, y: scale }, { x: 20, y: 2 * scale }, { x: 30, y: scale }]
        const primary = { key: "fit-a", pointName: "P0", spectrumPoints: line(1) }
        verify(workspace.createComparison(primary, primary.spectrumPoints,
                                          [{ key: "fit-b", pointName: "P1", spectrumPoints: line(2) }]))
        const tabs = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "sessionTab")
                    tabs.push(child)
                walk(child)
            }
        }
        walk(find(explorer, "graphsTabStrip"))
        const comparison = tabs.find(tab => String(tab.text).indexOf("Сравнение") === 0)
        verify(comparison, "a comparison tab among " + tabs.length)
        mouseClick(comparison)
        shown = expectFit(explorer)
        verify(shown.indexOf("spectrum") >= 0, "the graphs stay with their comparison: " + shown)
        verify(!c.fitted("spectrum"), "the graphs not in a strip")
        expectStored(c, [], "the graphs at 150 %")
    }

    // Headers ------------------------------------------------------------------------

    // The first item, breadth first, that is a panel title bar.
    function titleBarOf(pane) {
        let level = [pane]
        for (let depth = 0; depth < 6 && level.length > 0; ++depth) {
            const next = []
            for (const item of level) {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (typeof child.leastWidth === "number" && typeof child.titleElided === "boolean")
                        return child
                    next.push(child)
                }
            }
            level = next
        }
        return null
    }

    function test_headers_at_least_width_data() {
        return [
            { tag: "light 1920 x 1080", mode: "light", width: 1920, height: 1080 },
            { tag: "dark 1920 x 1080", mode: "dark", width: 1920, height: 1080 },
            { tag: "light 1100 x 720", mode: "light", width: 1100, height: 720 },
            { tag: "dark 1100 x 720", mode: "dark", width: 1100, height: 720 }
        ]
    }

    // The default set with the trends and the scheme: every shown panel at
    // its least size or more, each title whole where it stands and at the
    // panel's least width, and the route's filter buttons and row names whole.
    function test_headers_at_least_width(row) {
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer()
        main.width = row.width
        main.height = row.height
        expectFit(explorer)
        explorer.openWorkspacePanel("trends")
        explorer.openWorkspacePanel("mnemonic")
        const layout = explorer.workspaceDockLayoutObject
        tryVerify(() => layout.collectPanels(explorer.workspaceDockTree).indexOf("mnemonic") >= 0, 10000)
        const shown = expectFit(explorer)
        if (row.width === 1920) {
            for (const name of defaultShown.concat(["mnemonic"]))
                verify(shown.indexOf(name) >= 0, name + " shown at 1920 x 1080: " + shown)
        }
        verify(shown.indexOf("route") >= 0, "the route stays")
        for (const name of shown) {
            const pane = explorer.panes[name]
            const bar = titleBarOf(pane)
            if (!bar || !bar.visible)
                continue
            testTools.waitForFrame(main.contentItem, 5000)
            verify(!bar.titleElided, name + ": the title elided at " + bar.width)
            const least = leastSize(explorer.panelMinimumWidths, name, widthFloor(explorer, name))
            const margins = pane.width - bar.width
            verify(bar.leastWidth + margins <= least + 0.5,
                   name + ": the title needs " + (bar.leastWidth + margins) + " of the least width " + least)
        }
        const route = find(explorer, "routePane")
        const filters = find(route, "routeFilterButtons")
        for (const name of ["showExceedancesButton", "showAllNodesButton"]) {
            const button = find(filters, name)
            verify(button.visible && button.width >= button.implicitWidth - 0.5, name + " whole: " + button.width)
        }
        const list = routeList(explorer)
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (!item)
                continue
            const label = find(item, "nameLabel")
            verify(label.width >= Math.min(label.implicitWidth, Theme.scaled(80)) - 0.5,
                   "row " + i + ": the name has " + label.width)
        }
    }

    // Route rows ------------------------------------------------------------------

    function routeList(explorer) {
        return find(find(explorer, "routePane"), "routeList")
    }

    function indexOfRow(explorer, name) {
        const list = routeList(explorer)
        for (let i = 0; i < list.count; ++i) {
            if (list.model.get(i).name === name)
                return i
        }
        return -1
    }

    function routeRow(explorer, name) {
        const list = routeList(explorer)
        const index = indexOfRow(explorer, name)
        if (index < 0)
            return null
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        return list.itemAtIndex(index)
    }

    // Every row of the list one line high (the name on one line, the device
    // tag inside the row), each directly below the one before.
    function expectSteadyRows(explorer, height, label) {
        const list = routeList(explorer)
        list.forceLayout()
        let previous = null
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (!item)
                continue
            const where = label + ", row " + i + " (" + item.nodeName + ")"
            compare(item.height, height, where + ": height")
            compare(find(item, "nameLabel").lineCount, 1, where + ": one line")
            const tag = find(item, "deviceTag")
            if (tag.visible) {
                const column = find(item, "textColumn")
                verify(tag.x >= column.x + column.width && tag.x + tag.width <= find(item, "row").width + 0.5,
                       where + ": the device tag beside the name, inside the row")
            }
            if (previous !== null && previous.index === i - 1)
                compare(item.y, previous.y + previous.height + list.spacing, where + ": no gap")
            previous = { index: i, y: item.y, height: item.height }
        }
    }

    SignalSpy {
        id: projectSpy
        signalName: "projectChanged"
    }

    readonly property string longGroupName: "Цех номер два"
    readonly property string longObjectName: "Насосный агрегат с длинным названием"
    readonly property string longPointName: "Подшипник опорный со стороны привода"

    // Each kind of edit with the tree on screen: rows keep their height and
    // place, and no layout of a row loops.
    function test_route_rows_through_edits() {
        const explorer = openExplorer()
        expectFit(explorer)
        const list = routeList(explorer)
        tryVerify(() => routeRow(explorer, "P0") !== null, 10000)
        const height = routeRow(explorer, "P0").height
        expectSteadyRows(explorer, height, "at the start")
        const editor = realSession.editor
        projectSpy.target = realSession
        projectSpy.clear()
        const step = (label, apply, shown) => {
            const before = projectSpy.count
            const reply = apply()
            verify(reply.success, label + ": " + JSON.stringify(reply))
            tryVerify(() => projectSpy.count > before, 10000, label + ": the project changed")
            tryVerify(shown, 10000, label + ": the route shows it")
            testTools.waitForFrame(main.contentItem, 5000)
            expectSteadyRows(explorer, height, label)
            return reply
        }
        const group = step("group", () => editor.apply("group", "", { name: longGroupName }),
                           () => routeRow(explorer, longGroupName) !== null)
        const object = step("object", () => editor.apply("object", "", { name: longObjectName }, group.key),
                            () => routeRow(explorer, longObjectName) !== null)
        const point = step("point", () => editor.apply("point", "", { label: longPointName }, object.key),
                           () => {
                               const row = routeRow(explorer, longPointName)
                               return row !== null && row.deviceText === "Устройство не выбрано"
                           })
        const device = editor.defaults("device")
        device.alias = "Второй стенд"
        device.deviceName = "Rivulet"
        device.deviceId = "127.0.0.1:7001::0"
        const added = step("device", () => editor.apply("device", "", device),
                           () => JSON.stringify(editor.snapshot()).indexOf(device.alias) >= 0)
        step("assignment", () => editor.assignDevice([point.uuid], added.uuid),
             () => {
                 const row = routeRow(explorer, longPointName)
                 return row !== null && row.deviceText.indexOf("Второй стенд") === 0
             })
        verify(list.count >= 10, list.count + " rows")
    }

    // Point menu ------------------------------------------------------------------

    function expectMenuInside(menu) {
        const box = menu.background.mapToItem(null, 0, 0)
        verify(box.x >= 0 && box.y >= 0 && box.x + menu.background.width <= main.width
               && box.y + menu.background.height <= main.height,
               "the menu inside the window: " + [box.x, box.y, menu.background.width, menu.background.height])
        for (let i = 0; i < menu.count; ++i)
            tryCompare(menu.itemAt(i).contentItem, "truncated", false, 5000, menu.itemAt(i).text)
    }

    // Opened at the window's corner the menu stays inside with every entry
    // whole; a channel entry opens the channel's window and closes the menu,
    // although its entries are made again for the open channel.
    function test_point_menu() {
        const explorer = openExplorer()
        expectFit(explorer)
        let row = null
        tryVerify(() => (row = routeRow(explorer, "P1")) !== null, 10000)
        const menu = find(explorer, "pointPlotMenu")
        const corner = row.mapFromItem(null, main.width - 2, main.height - 2)
        explorer.showPointPlotMenu(row.sourceNode, row, corner.x, corner.y)
        tryCompare(menu, "opened", true)
        compare(menu.count, 3, "two channels and the spectrum analyser")
        expectMenuInside(menu)
        menu.close()
        tryCompare(menu, "visible", false)

        const area = find(row, "pointMenuArea")
        mouseClick(area, area.width - 4, area.height / 2, Qt.RightButton)
        tryCompare(menu, "opened", true)
        expectMenuInside(menu)
        const entry = find(menu, "pointPlotItem0")
        compare(entry.text, "Открыть в отдельном осциллографе · ch0")
        mouseClick(entry)
        tryCompare(menu, "visible", false)
        tryCompare(find(menu, "pointPlotItem0"), "text", "Показать осциллограф · ch0")
    }

    // Look ------------------------------------------------------------------------

    function test_look_explorer_wide_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // At 1920 × 1080 with the scheme beside the route: the route's header,
    // its filter buttons and the scheme's header drawn whole.
    function test_look_explorer_wide(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer()
        main.requestActivate()
        tryCompare(main, "active", true)
        main.width = 1920
        main.height = 1080
        explorer.openWorkspacePanel("mnemonic")
        const layout = explorer.workspaceDockLayoutObject
        tryVerify(() => layout.collectPanels(explorer.workspaceDockTree).indexOf("mnemonic") >= 0, 10000)
        const shown = expectFit(explorer)
        for (const name of defaultShown.concat(["mnemonic"]))
            verify(shown.indexOf(name) >= 0, name + " shown: " + shown)
        const button = find(find(explorer, "routePane"), "showExceedancesButton")
        let sample = ""
        tryVerify(() => {
            grab("explorer-wide-" + row.mode + ".png")
            const p = button.mapToItem(null, button.width / 2, 3)
            sample = String(testTools.grabbedPixel(p.x, p.y))
            return distance(sample, button.background.color) <= 8
        }, 10000, "the route's filter button drawn: " + sample)
        for (const name of ["routePane", "mnemonicPane"]) {
            const bar = titleBarOf(find(explorer, name))
            verify(bar && !bar.titleElided, name + ": its title whole")
        }
    }

    function test_look_explorer_fit_data() {
        return [
            { tag: "light 1100 x 720", mode: "light", least: false },
            { tag: "dark 1100 x 720", mode: "dark", least: false },
            { tag: "light least", mode: "light", least: true },
            { tag: "dark least", mode: "dark", least: true }
        ]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function grab(name) {
        testTools.waitForFrame(main.contentItem, 5000)
        verify(testTools.grabWindow(main, name))
    }

    // The route drawn where the layout puts it: its panel colour below its
    // last row, and each shown panel's title bar on screen.
    function test_look_explorer_fit(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer()
        main.requestActivate()
        tryCompare(main, "active", true)
        verify(main.graphicsApi !== GraphicsInfo.Software && main.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        if (row.least)
            shrinkToLeast()
        const shown = expectFit(explorer)
        const size = row.least ? "least" : "1100x720"
        const route = find(explorer, "routePane")
        const status = find(route, "routeStatus")
        // Grabbed again until a frame of the new size is drawn.
        let sample = ""
        tryVerify(() => {
            grab("explorer-fit-" + row.mode + "-" + size + ".png")
            const below = status.mapToItem(null, status.width / 2, -3)
            sample = String(testTools.grabbedPixel(below.x, below.y))
            return distance(sample, Theme.panelColor) <= 8
        }, 10000, "the route panel drawn: " + sample)
        if (row.least)
            return
        verify(shown.indexOf("records") >= 0)
        // The route after edits: a branch of long names, its point without a
        // device.
        const editor = realSession.editor
        const group = editor.apply("group", "", { name: longGroupName })
        verify(group.success, JSON.stringify(group))
        const object = editor.apply("object", "", { name: longObjectName }, group.key)
        verify(object.success, JSON.stringify(object))
        const point = editor.apply("point", "", { label: longPointName }, object.key)
        verify(point.success, JSON.stringify(point))
        // Chosen, so that the route keeps it in view.
        const list = routeList(explorer)
        let index = -1
        tryVerify(() => (index = indexOfRow(explorer, longPointName)) >= 0, 10000)
        verify(find(explorer, "routeController").activate(index, "tree"))
        tryVerify(() => {
            const item = list.itemAtIndex(index)
            return item !== null && item.selectedNode && item.y >= list.contentY
                   && item.y + item.height <= list.contentY + list.height
        }, 10000, "the new point in view")
        grab("explorer-fit-" + row.mode + "-route-after-edit.png")
    }
}
