import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The graphs panel over the program's own session (a project made by its
// editor, the state document stored beside it) with the real analysis
// controller and a preview adapter double: the state document's round trip
// and its rejection rules, saving, sessions in the panel and in windows,
// drop routing, suspension while the workspace is hidden; then the real
// records of the results fixture through the real adapters; and the look.
TestCase {
    id: testCase
    name: "GraphsPanel"
    width: 900
    height: 600
    visible: true
    when: windowShown

    // Shadows the root-context fake for the components created here.
    RealProjectSession {
        id: projectSession
    }

    FakeResultAdapter {
        id: results
    }

    FakePreviewAdapter {
        id: previews
    }

    ResultAdapter {
        id: realResults
        masterValuesAdapter: masterValues
    }

    MasterValuesAdapter {
        id: masterValues
    }

    Component {
        id: realAdapterComponent
        KvrdAdapter {
            bridge: projectSession.bridge
        }
    }

    Component {
        id: explorerComponent
        AnalysisController {
            resultAdapter: results
        }
    }

    Component {
        id: panelComponent
        SpectrumWorkspaceView {
            width: 800
            height: 500
            resultAdapter: results
            kvrdAdapter: previews
        }
    }

    Component {
        id: lookComponent
        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api
            width: 820
            height: 520
            visible: true
            color: Theme.backgroundColor
            title: "Graphs panel"
            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    property int projects: 0
    property var explorer: null
    property var view: null

    function init() {
        // The offscreen platform cannot raise a window; everything else fails.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        Theme.setThemeMode("light")
        previews.reset()
        ++projects
        const folder = TestFiles.folder + "/graphs-" + projects
        verify(TestFiles.write(folder + "/keep", ""))
        projectSession.closeProject()
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        explorer = createTemporaryObject(explorerComponent, testCase)
    }

    function sidecar() {
        return String(projectSession.filePath).replace(/\.[^./]*$/, "") + ".spectra.json"
    }

    function fileText() {
        const read = TestFiles.read(sidecar())
        return read.exists ? read.text : null
    }

    function points(scale) {
        const list = []
        for (let i = 0; i < 6; ++i)
            list.push({ x: i * 10, y: scale * (1 + (i % 3)) })
        return list
    }

    function shown(key, scale) {
        return { key: key, pointName: "Точка " + key, spectrumPoints: points(scale === undefined ? 1 : scale) }
    }

    function entry(id, records, extra) {
        const value = { id: id, title: "Сравнение " + id.replace("comparison-", ""), separate: false,
                        state: { records: records }, returnToWorkspaceOnClose: false, geometry: null }
        for (const name in extra)
            value[name] = extra[name]
        return value
    }

    function makePanel(properties, parentItem) {
        const values = { analysis: explorer }
        for (const name in properties)
            values[name] = properties[name]
        view = createTemporaryObject(panelComponent, parentItem || testCase, values)
        verify(view)
        verify(view.workspaceReady)
        verify(!view.restoring)
        return view
    }

    // A session from dropped records, as a pane's drop makes it.
    function newSession(key, others) {
        const primary = shown(key)
        verify(view.createComparison(primary, primary.spectrumPoints, others || [shown(key + "-other", 2)]))
        return view.sessions[view.sessions.length - 1]
    }

    function tabOf(id) {
        const repeater = findChild(view, "sessionTabs")
        for (let i = 0; i < repeater.count; ++i) {
            const group = repeater.itemAt(i)
            if (group && group.sessionId === id)
                return group.tab
        }
        return null
    }

    function tabIds() {
        const repeater = findChild(view, "sessionTabs")
        const ids = []
        for (let i = 0; i < repeater.count; ++i)
            ids.push(repeater.itemAt(i).sessionId)
        return ids
    }

    function closeWindow(win) {
        // The window refuses the close itself; the panel decides.
        win.close()
    }

    // ---- the state document ----

    function test_round_trip_through_the_session() {
        makePanel()
        const first = newSession("a")
        const second = newSession("b", [shown("b1", 2), shown("b2", 3)])
        newSession("c")
        verify(view.openSessionWindow(second.id))
        second.window.width = 720
        second.window.height = 480
        view.select(first.id)
        view.shutdown()
        const text = fileText()
        verify(text !== null)
        const stored = JSON.parse(text)
        compare(stored.version, 1)
        compare(stored.nextId, 4)
        compare(stored.activeId, "comparison-1")
        compare(stored.comparisons.map(value => [value.id, value.title, value.separate, value.returnToWorkspaceOnClose]),
                [["comparison-1", "Сравнение 1", false, false], ["comparison-2", "Сравнение 2", true, true],
                 ["comparison-3", "Сравнение 3", false, false]])
        compare(stored.comparisons[0].geometry, null)
        compare(stored.comparisons[1].geometry.width, 720)
        compare(stored.comparisons[1].geometry.height, 480)
        verify(stored.comparisons[1].geometry.screen.width > 0)
        compare(stored.comparisons[1].state.records.map(record => record.key), ["b", "b1", "b2"])
        view.destroy()
        wait(0)

        makePanel()
        compare(view.sessions.map(value => [value.id, value.title, value.window !== null]),
                [["comparison-1", "Сравнение 1", false], ["comparison-2", "Сравнение 2", true],
                 ["comparison-3", "Сравнение 3", false]])
        compare(view.nextId, 4)
        compare(view.activeId, "comparison-1")
        compare(tabIds(), ["comparison-1", "comparison-3"])
        const windowed = view.sessions[1]
        tryCompare(windowed.window, "visible", true)
        compare(windowed.window.title, "Сравнение 2")
        compare(windowed.window.width, 720)
        compare(windowed.window.height, 480)
        verify(windowed.returnToWorkspaceOnClose)
        const pane = windowed.pane
        compare(pane.parent, windowed.window.contentHost)
        compare(pane.localAnalysis.currentRecordKey, "key\u001fb")
        compare(pane.localAnalysis.comparisonSpectra.map(value => value.key), ["key\u001fb1", "key\u001fb2"])
        verify(view.sessions[0].pane.visible)
        verify(!view.sessions[2].pane.visible)
        // Restoring schedules no save.
        verify(!view.saveTimer.running)
        compare(view.saveCount, 0)
    }

    function test_rejected_documents_data() {
        const format = "Не удалось прочитать формат сравнений. Исходный файл сохранён."
        const good = entry("comparison-1", [shown("a")])
        return [
            { tag: "unreadable file", text: "{ not json", error: "Не удалось прочитать сравнения спектров." },
            { tag: "error member", document: { error: "Сбой чтения" }, error: "Сбой чтения" },
            { tag: "version 2", document: { version: 2, comparisons: [good] }, error: format },
            { tag: "version as text", document: { version: "1", comparisons: [good] }, error: format },
            { tag: "duplicate id", document: { version: 1, comparisons: [good, entry("comparison-1", [shown("b")])] },
              error: format },
            { tag: "empty id", document: { version: 1, comparisons: [entry("", [shown("a")])] }, error: format },
            { tag: "record without points",
              document: { version: 1, comparisons: [good, entry("comparison-2", [{ key: "b" }])] }, error: format },
            { tag: "no records", document: { version: 1, comparisons: [entry("comparison-1", [])] }, error: format },
            { tag: "records not a list",
              document: { version: 1, comparisons: [entry("comparison-1", { key: "a" })] }, error: format },
            { tag: "comparisons not a list", document: { version: 1, comparisons: { first: good } }, error: format },
            { tag: "element not an object", document: { version: 1, comparisons: [good, [1]] }, error: format }
        ]
    }

    // Nothing restored, the panel still finishes loading, the user told once
    // in the error line, and the file left byte for byte as it was.
    function test_rejected_documents(data) {
        const text = data.text !== undefined ? data.text : JSON.stringify(data.document)
        verify(TestFiles.write(sidecar(), text))
        makePanel()
        compare(view.sessions.length, 0)
        compare(view.activeId, "")
        verify(!view.storageWritable)
        compare(view.storageError, data.error)
        verify(view.errorLine.visible)
        compare(view.errorLine.text, data.error)
        compare(view.errorLine.textFormat, Text.PlainText)

        view.saveTimer.interval = 10
        newSession("x")
        view.select("")
        verify(!view.saveTimer.running)
        view.save()
        view.shutdown()
        compare(view.saveCount, 0)
        compare(fileText(), text)
        compare(view.storageError, data.error)
    }

    function test_document_without_version_accepted() {
        verify(TestFiles.write(sidecar(), JSON.stringify({ nextId: 7, activeId: "comparison-6",
                                                           comparisons: [entry("comparison-6", [shown("a")])] })))
        makePanel()
        verify(view.storageWritable)
        compare(view.storageError, "")
        compare(view.sessions.length, 1)
        compare(view.activeId, "comparison-6")
        compare(view.nextId, 7)
        newSession("b")
        compare(view.sessions[1].id, "comparison-7")
        view.shutdown()
        compare(JSON.parse(fileText()).version, 1)
    }

    function test_stored_active_id_data() {
        return [
            { tag: "windowed session", active: "comparison-2" },
            { tag: "unknown id", active: "comparison-9" },
            { tag: "script tab without plots", active: "script" }
        ]
    }

    function test_stored_active_id(data) {
        verify(TestFiles.write(sidecar(), JSON.stringify({
            version: 1, nextId: 3, activeId: data.active,
            comparisons: [entry("comparison-1", [shown("a")]),
                          entry("comparison-2", [shown("b")], { separate: true, returnToWorkspaceOnClose: false })]
        })))
        makePanel()
        compare(view.sessions.length, 2)
        compare(view.activeId, "")
        compare(view.activePane, null)
        verify(!view.sessions[0].pane.visible)
    }

    function test_failing_factory_data() {
        return [
            { tag: "pane", factory: "paneFactory", error: "Не удалось создать сравнение" },
            { tag: "window", factory: "windowFactory", error: "Не удалось создать окно сравнения" }
        ]
    }

    // One session is skipped, the others kept, and nothing is saved again.
    function test_failing_factory(data) {
        const text = JSON.stringify({
            version: 1, nextId: 4, activeId: "comparison-3",
            comparisons: [entry("comparison-1", [shown("a")], { separate: true }),
                          entry("comparison-2", [shown("b")], { separate: true }),
                          entry("comparison-3", [shown("c")])]
        })
        verify(TestFiles.write(sidecar(), text))
        // Fails on its second call, else makes what the panel makes.
        let calls = 0
        const values = {}
        values[data.factory] = (panel, first, second) => {
            ++calls
            if (calls === 2)
                return null
            return data.factory === "paneFactory" ? panel.makePane(first, second) : panel.makeWindow(first)
        }
        makePanel(values)
        compare(view.sessions.map(value => value.id), ["comparison-1", "comparison-3"])
        verify(!view.storageWritable)
        compare(view.storageError, data.error)
        compare(view.activeId, "comparison-3")
        view.removeSession("comparison-1")
        view.shutdown()
        compare(fileText(), text)
    }

    function test_window_creation_failure_when_opening() {
        makePanel({ windowFactory: () => null })
        const session = newSession("a")
        verify(!view.openSessionWindow(session.id))
        compare(view.storageError, "Не удалось создать отдельное окно графика")
        compare(session.window, null)
        compare(tabIds(), [session.id])
        verify(session.pane.visible)
    }

    function test_save_failure_then_success() {
        makePanel()
        // A folder where the file should be: the write fails.
        verify(TestFiles.write(sidecar() + "/blocker", ""))
        newSession("a")
        view.save()
        verify(view.storageError.indexOf("Не удалось сохранить сравнения спектров: ") === 0, view.storageError)
        verify(view.errorLine.visible)
        verify(projectSession.replaceFolderWithFile(sidecar()))
        view.select("")
        view.save()
        compare(view.storageError, "")
        verify(!view.errorLine.visible)
        compare(JSON.parse(fileText()).comparisons.length, 1)
    }

    function test_burst_of_changes_gives_one_save() {
        makePanel()
        view.saveTimer.interval = 50
        const first = newSession("a")
        const second = newSession("b")
        view.select(first.id)
        view.select(second.id)
        second.pane.localAnalysis.setComparisonSpectrumColor(0, "#123456")
        verify(view.saveTimer.running)
        compare(view.saveCount, 0)
        tryVerify(() => view.saveCount > 0)
        wait(100)
        compare(view.saveCount, 1)
        const stored = JSON.parse(fileText())
        compare(stored.activeId, second.id)
        compare(stored.comparisons[1].state.records[1].comparisonColor, "#123456")
        // Shutdown saves once more, then never again.
        view.shutdown()
        compare(view.saveCount, 2)
        view.select(first.id)
        verify(!view.saveTimer.running)
        view.shutdown()
        compare(view.saveCount, 2)
    }

    // ---- sessions ----

    function test_numbering_restarts_once_none_is_left() {
        makePanel()
        const first = newSession("a")
        const second = newSession("b")
        compare([first.id, first.title, second.id, second.title],
                ["comparison-1", "Сравнение 1", "comparison-2", "Сравнение 2"])
        view.removeSession(first.id)
        compare(newSession("c").id, "comparison-3")
        view.removeSession("comparison-2")
        view.removeSession("comparison-3")
        compare(view.sessions.length, 0)
        compare(view.activeId, "")
        const again = newSession("d")
        compare([again.id, again.title], ["comparison-1", "Сравнение 1"])
        // Unknown ids change nothing.
        view.removeSession("comparison-7")
        compare(view.sessions.length, 1)
    }

    function test_tab_strip() {
        makePanel()
        const first = newSession("a")
        const second = newSession("b")
        compare(tabIds(), [first.id, second.id])
        const tab = tabOf(first.id)
        compare(tab.text, "Сравнение 1")
        verify(!tab.checked)
        verify(tabOf(second.id).checked)
        compare(tab.Accessible.description, "ЛКМ – выбрать график, ПКМ – открыть в отдельном окне")
        // The strip lays its tabs out on the next polish.
        tryVerify(() => tabOf(second.id).mapToItem(view, 0, 0).x >= tab.mapToItem(view, tab.width, 0).x)
        mouseClick(tab)
        compare(view.activeId, first.id)
        verify(tab.checked)
        verify(first.pane.visible && !second.pane.visible)
        compare(view.panelHelpText, first.pane.helpText)
        const close = findChild(view, "sessionTabs").itemAt(0).closeButton
        compare(close.toolTipText, "Удалить Сравнение 1")
        compare(close.Accessible.description, "Закрыть вкладку сравнения")
        mouseClick(close)
        compare(tabIds(), [second.id])
        compare(view.activeId, "")
        verify(view.panelHelpText.indexOf("Выберите вкладку графика.") === 0)
        verify(view.panelHelpText.indexOf("\n\nПеретащите записи на график для сравнения.") > 0)
    }

    function test_right_click_then_close_returns_the_tab() {
        makePanel()
        const first = newSession("a")
        const second = newSession("b")
        compare(view.activeId, second.id)
        tryVerify(() => tabOf(second.id).mapToItem(view, 0, 0).x > tabOf(first.id).mapToItem(view, 0, 0).x)
        mouseClick(tabOf(second.id), 5, 5, Qt.RightButton)
        const win = second.window
        verify(win)
        tryCompare(win, "visible", true)
        compare(win.title, "Сравнение 2")
        compare(win.transientParent, null)
        compare(second.pane.parent, win.contentHost)
        verify(second.pane.visible)
        compare(tabIds(), [first.id])
        // The active tab left the panel: the first panel session takes over.
        compare(view.activeId, first.id)

        closeWindow(win)
        compare(view.sessions.length, 2)
        compare(second.window, null)
        compare(tabIds(), [first.id, second.id])
        compare(view.activeId, second.id)
        compare(second.pane.parent, view.chartHost)
        verify(second.pane.visible)
        verify(!win.visible)
    }

    function test_restored_window_without_return_is_removed_on_close() {
        verify(TestFiles.write(sidecar(), JSON.stringify({
            version: 1, nextId: 2, activeId: "",
            comparisons: [entry("comparison-1", [shown("a")], { separate: true, returnToWorkspaceOnClose: false })] })))
        makePanel()
        const win = view.sessions[0].window
        tryCompare(win, "visible", true)
        closeWindow(win)
        compare(view.sessions.length, 0)
        compare(tabIds(), [])
        compare(view.nextId, 1)
    }

    function test_select_workspace_fallback() {
        makePanel()
        const first = newSession("a")
        const second = newSession("b")
        const third = newSession("c")
        verify(view.openSessionWindow(first.id))
        view.selectWorkspaceFallback(second.id)
        compare(view.activeId, third.id)
        view.selectWorkspaceFallback(third.id)
        compare(view.activeId, second.id)
        verify(view.openSessionWindow(third.id))
        view.selectWorkspaceFallback(second.id)
        compare(view.activeId, "")
    }

    function test_marker_pane_follows_tab_and_window() {
        makePanel()
        const first = newSession("a")
        const second = newSession("b")
        compare(view.markerPane, second.pane)
        compare(view.markerAnalysis, second.pane.markerAnalysis)
        view.select(first.id)
        compare(view.markerPane, first.pane)
        verify(view.openSessionWindow(second.id))
        tryVerify(() => second.window.active)
        compare(view.markerPane, second.pane)
        view.select("")
        compare(view.markerPane, null)
        compare(view.markerAnalysis, explorer)
        // A marker selected on a pane's chart makes it the marker pane.
        first.pane.localAnalysis.markerSelected("band", 0)
        compare(view.markerPane, first.pane)
    }

    // ---- drops ----

    function dragRecords(list) {
        if (list.length === 1) {
            explorer.prepareComparisonDrag(list[0].rawResult, list[0].pointName)
        } else {
            explorer.prepareComparisonDrag(null, "")
            explorer.pendingComparisonResults = list
        }
        explorer.beginComparisonDrag()
    }

    function raw(key) {
        return { rawResult: { key: key, pointName: "Точка " + key, spectrumPoints: points(3) }, pointName: "" }
    }

    function test_drops_on_a_tab() {
        makePanel()
        const first = newSession("a", [shown("b")])
        dragRecords([raw("c")])
        verify(view.dropOnSession(first.id))
        verify(!explorer.comparisonDragActive)
        compare(first.pane.localAnalysis.comparisonSpectra.map(value => value.key), ["key\u001fb", "key\u001fc"])
        compare(view.sessions.length, 1)

        // Two records make a new session of this session's primary plus both.
        dragRecords([raw("d"), raw("e")])
        verify(view.dropOnSession(first.id))
        compare(view.sessions.length, 2)
        const created = view.sessions[1]
        compare(created.pane.localAnalysis.currentRecordKey, "key\u001fa")
        compare(created.pane.localAnalysis.comparisonSpectra.map(value => value.key), ["key\u001fd", "key\u001fe"])
        compare(first.pane.localAnalysis.comparisonSpectra.map(value => value.key), ["key\u001fb", "key\u001fc"])
        compare(view.activeId, created.id)
        verify(!view.dropOnSession("comparison-9"))
    }

    function test_drops_that_add_nothing() {
        makePanel()
        const first = newSession("a", [shown("b")])
        // The same record twice adds it once.
        dragRecords([raw("c")])
        verify(view.dropOnSession(first.id))
        dragRecords([raw("c")])
        view.dropOnSession(first.id)
        compare(first.pane.localAnalysis.comparisonSpectra.length, 2)
        // The primary adds nothing.
        dragRecords([raw("a")])
        view.dropOnSession(first.id)
        compare(first.pane.localAnalysis.comparisonSpectra.length, 2)
        compare(first.pane.descriptors.length, 3)
        // A new session of the primary alone and copies of it is refused.
        dragRecords([raw("a"), raw("a")])
        verify(!view.dropOnSession(first.id))
        compare(view.sessions.length, 1)
        compare(explorer.statusMessage, "Нельзя сравнить спектр с самим собой")
        // Before the primary spectrum is there.
        verify(!view.createComparison(shown("z"), [{ x: 1, y: 1 }], [shown("y")]))
        compare(explorer.statusMessage, "Дождитесь загрузки исходного спектра")
        verify(!view.createComparison(shown("z"), points(1), []))
        compare(view.sessions.length, 1)
    }

    function test_global_drop_on_the_panel_data() {
        return [
            { tag: "top left corner", dx: 0, dy: 0, accepted: true },
            { tag: "bottom right corner", dx: 1, dy: 1, accepted: true },
            { tag: "left of the deck", dx: 0, dy: 0, offsetX: -1, accepted: false },
            { tag: "below the deck", dx: 1, dy: 1, offsetY: 1, accepted: false },
            { tag: "minimised window", dx: 0.5, dy: 0.5, minimised: true, accepted: false },
            { tag: "no active pane", dx: 0.5, dy: 0.5, none: true, accepted: false }
        ]
    }

    function test_global_drop_on_the_panel(data) {
        const win = createTemporaryObject(lookComponent, testCase)
        tryCompare(win, "visible", true)
        makePanel({ x: 10, y: 10 }, win.content)
        newSession("a")
        if (data.none)
            view.select("")
        if (data.minimised) {
            win.showMinimized()
            tryCompare(win, "visibility", Window.Minimized)
        }
        const deck = view.chartHost
        const at = deck.mapToGlobal(data.dx * deck.width + (data.offsetX || 0), data.dy * deck.height + (data.offsetY || 0))
        compare(view.acceptsGlobalComparisonDrop(at.x, at.y), data.accepted)
    }

    function test_global_drop_on_a_tab() {
        const win = createTemporaryObject(lookComponent, testCase)
        tryCompare(win, "visible", true)
        makePanel({ x: 10, y: 10, width: 300 }, win.content)
        const first = newSession("a")
        for (let i = 0; i < 5; ++i)
            newSession("b" + i)
        const tab = tabOf(first.id)
        const inside = tab.mapToGlobal(0, 0)
        verify(tab.acceptsGlobalComparisonDrop(inside.x, inside.y))
        const edge = tab.mapToGlobal(tab.width, tab.height - 1)
        verify(!tab.acceptsGlobalComparisonDrop(edge.x, edge.y))
        const below = tab.mapToGlobal(1, tab.height)
        verify(!tab.acceptsGlobalComparisonDrop(below.x, below.y))
        // Scrolled out of the strip: the tab lies outside its extent.
        tryVerify(() => view.tabStrip.overflowing)
        verify(view.tabScrollBar.visible)
        view.tabStrip.contentX = view.tabStrip.contentWidth - view.tabStrip.width
        const hidden = tab.mapToGlobal(1, 1)
        verify(!tab.acceptsGlobalComparisonDrop(hidden.x, hidden.y))
        view.tabStrip.contentX = 0

        // Through the drag machinery: the tab of a session that is not the
        // active one takes the drop, not the active pane under the panel.
        dragRecords([raw("c")])
        const point = tab.mapToGlobal(2, 2)
        verify(explorer.finishComparisonDragAt(point.x, point.y))
        compare(first.pane.localAnalysis.comparisonSpectra.map(value => value.key),
                ["key\u001fa-other", "key\u001fc"])
        compare(view.sessions[view.sessions.length - 1].pane.localAnalysis.comparisonSpectra.length, 1)
        win.showMinimized()
        tryCompare(win, "visibility", Window.Minimized)
        verify(!tab.acceptsGlobalComparisonDrop(point.x, point.y))
    }

    // The panel registers at start, every tab and pane chart as made; the
    // drag machinery asks the last registered first.
    function test_drop_targets_registered() {
        makePanel()
        compare(explorer.spectrumDropTargets, [view])
        const first = newSession("a")
        const tab = tabOf(first.id)
        const targets = explorer.spectrumDropTargets
        compare(targets[0], view)
        verify(targets.indexOf(first.pane.chart) > 0)
        compare(targets[targets.length - 1], tab)
        view.removeSession(first.id)
        tryVerify(() => explorer.spectrumDropTargets.indexOf(tab) < 0)
        view.destroy()
        tryVerify(() => explorer.spectrumDropTargets.length === 0)
    }

    // ---- suspension ----

    function test_workspace_starting_hidden() {
        verify(TestFiles.write(sidecar(), JSON.stringify({
            version: 1, nextId: 2, activeId: "",
            comparisons: [entry("comparison-1", [shown("a"), { key: "w", pointName: "W", spectrumPoints: [],
                                                               rawResult: { pointUUID: "{w}" } }],
                                { separate: true, returnToWorkspaceOnClose: true })] })))
        makePanel({ workspaceActive: false })
        const session = view.sessions[0]
        wait(20)
        verify(!session.window.visible)
        verify(session.pane.suspended)
        compare(previews.requests.length, 0)
        compare(view.suspendedWindows.length, 1)
        view.workspaceActive = true
        tryCompare(session.window, "visible", true)
        compare(view.suspendedWindows.length, 0)
        verify(!session.pane.suspended)
        tryVerify(() => previews.requests.length === 1)
    }

    function test_hide_and_show_windows_data() {
        return [
            { tag: "normal", visibility: Window.Windowed },
            { tag: "maximised", visibility: Window.Maximized },
            { tag: "minimised", visibility: Window.Minimized }
        ]
    }

    function test_hide_and_show_windows(data) {
        makePanel()
        newSession("a")
        const session = newSession("b")
        verify(view.openSessionWindow(session.id))
        const win = session.window
        tryCompare(win, "visible", true)
        if (data.visibility === Window.Maximized)
            win.showMaximized()
        else if (data.visibility === Window.Minimized)
            win.showMinimized()
        tryCompare(win, "visibility", data.visibility)

        view.workspaceActive = false
        verify(!win.visible)
        verify(session.pane.suspended)
        verify(view.sessions[0].pane.suspended)
        view.workspaceActive = true
        tryCompare(win, "visibility", data.visibility)
        verify(!session.pane.suspended)
        // A session window opened while hidden is shown on return.
        view.workspaceActive = false
        verify(view.openSessionWindow(view.sessions[0].id))
        verify(!view.sessions[0].window.visible)
        view.workspaceActive = true
        tryCompare(view.sessions[0].window, "visible", true)
        tryCompare(win, "visibility", data.visibility)
    }

    // ---- the real records ----

    Component {
        id: realPanelComponent
        SpectrumWorkspaceView {
            width: 800
            height: 500
            resultAdapter: realResults
        }
    }

    Component {
        id: realExplorerComponent
        AnalysisController {
            resultAdapter: realResults
        }
    }

    SignalSpy {
        id: recordsSpy
        target: projectSession.bridge
        signalName: "recordsReady"
    }

    function replyOf(spy, id) {
        tryVerify(() => {
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === id)
                    return true
            }
            return false
        }, 30000)
        for (let i = 0; i < spy.count; ++i) {
            if (spy.signalArguments[i][0] === id)
                return spy.signalArguments[i][1]
        }
        return null
    }

    // Two recordings dropped on a session's tab make a new session whose pane
    // loads both spectra through real previews; the saved document reopens
    // to the same session.
    function test_real_records_through_the_real_adapters() {
        const made = projectSession.openResultsFixture()
        verify(made.success, made.error)
        const adapter = createTemporaryObject(realAdapterComponent, testCase)
        const analysis = createTemporaryObject(realExplorerComponent, testCase)
        view = createTemporaryObject(realPanelComponent, testCase, { analysis: analysis, kvrdAdapter: adapter })
        verify(view)

        // The primary as the explorer shows it: a result of P1 with the
        // spectrum its script stored.
        verify(projectSession.selectNode(made.points.P1))
        const others = replyOf(recordsSpy, projectSession.bridge.requestRecords(projectSession.bridge.node, "T1", 10))
        verify(others.ok)
        const primary = realResults.normalize(others.data.results[0], "P1", true, false)
        verify(primary.spectrumPoints.length > 1)
        verify(projectSession.selectNode(made.points.P0))
        const results = replyOf(recordsSpy, projectSession.bridge.requestRecords(projectSession.bridge.node, "T1", 10))
        verify(results.ok)
        verify(view.createComparison(primary, primary.spectrumPoints,
                                     [{ rawResult: results.data.results[0], pointName: "P0" }]))
        const first = view.sessions[0]
        compare(first.pane.localAnalysis.comparisonSpectra.length, 1)

        // The recordings of P0 carry no spectrum: each is loaded through a preview.
        const recordings = replyOf(recordsSpy, projectSession.bridge.requestRecords(projectSession.bridge.node,
                                                                                    "none", 10))
        verify(recordings.ok)
        compare(recordings.data.results.length, 2)
        analysis.prepareComparisonDrag(null, "")
        analysis.pendingComparisonResults = recordings.data.results.map(row => ({ rawResult: row, pointName: "P0" }))
        analysis.beginComparisonDrag()
        verify(view.dropOnSession(first.id))
        compare(view.sessions.length, 2)
        compare(first.pane.localAnalysis.comparisonSpectra.length, 1)
        const second = view.sessions[1]
        const pane = second.pane
        compare(pane.localAnalysis.currentRecordKey, first.pane.localAnalysis.currentRecordKey)
        verify(pane.requestId !== null)
        tryVerify(() => pane.localAnalysis.comparisonSpectra.length === 2 && pane.queue.length === 0
                  && pane.requestId === null, 30000)
        compare(pane.loadError, "")
        const keys = pane.localAnalysis.comparisonSpectra.map(value => value.key)
        verify(keys[0] !== keys[1])
        const counts = pane.localAnalysis.comparisonSpectra.map(value => value.points.length)
        verify(counts[0] > 1 && counts[1] > 1, JSON.stringify(counts))
        const primaryKey = pane.localAnalysis.currentRecordKey
        view.shutdown()
        view.destroy()
        wait(0)

        view = createTemporaryObject(realPanelComponent, testCase, { analysis: analysis, kvrdAdapter: adapter })
        compare(view.storageError, "")
        compare(view.sessions.map(value => value.id), [first.id, second.id])
        compare(view.activeId, second.id)
        const reopened = view.sessions[1].pane
        compare(reopened.localAnalysis.currentRecordKey, primaryKey)
        // From the stored points, at once.
        compare(reopened.localAnalysis.comparisonSpectra.map(value => value.key), keys)
        compare(reopened.localAnalysis.comparisonSpectra.map(value => value.points.length), counts)
        compare(reopened.requestId, null)
        compare(reopened.queue.length, 0)
    }

    // ---- the look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_graphs_panel_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The frame with a strip of tabs scrolled to its end, the error line and
    // a comparison window.
    function test_look_graphs_panel(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const win = createTemporaryObject(lookComponent, testCase)
        makePanel({ x: 10, y: 10, width: 800, height: 500, closeButtonVisible: true }, win.content)
        // A save that succeeds would clear the error line before the grab.
        view.saveTimer.interval = 3600000
        for (let i = 0; i < 8; ++i)
            newSession("s" + i, [shown("s" + i + "-b", 2), shown("s" + i + "-c", 3)])
        view.storageError = "Не удалось сохранить сравнения спектров: нет места на диске"
        tryVerify(() => view.tabStrip.overflowing)
        view.tabStrip.contentX = view.tabStrip.contentWidth - view.tabStrip.width
        tryVerify(() => view.activePane.chart.renderReady, 5000)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(win, "graphs-panel-" + data.mode + ".png"))
        // The frame's border and the panel's background.
        verify(distance(pixelAt(win, view, view.width / 2, 0), Theme.borderColor) <= 24,
               "border " + pixelAt(win, view, view.width / 2, 0))
        const deck = view.chartHost
        verify(distance(pixelAt(win, view, 3, deck.y + 4), Theme.chartBackgroundColor) <= 12,
               "background " + pixelAt(win, view, 3, deck.y + 4))
        // The error line draws in the error colour.
        const line = view.errorLine
        let ink = 0
        for (let x = 0; x < Math.min(line.contentWidth, 200); x += 1) {
            for (let y = 0; y < line.height; y += 1) {
                if (distance(pixelAt(win, line, x, y), Theme.errorColor) <= 60)
                    ++ink
            }
        }
        verify(ink > 10, "error line drew " + ink + " samples")
        // The checked tab is the last one, visible after the scroll.
        const active = tabOf(view.activeId)
        verify(active.checked)
        const activeAt = active.mapToItem(view.tabStrip, 0, 0)
        verify(activeAt.x >= 0 && activeAt.x + active.width <= view.tabStrip.width + 1)

        verify(view.openSessionWindow(view.sessions[0].id))
        const sessionWindow = view.sessions[0].window
        tryCompare(sessionWindow, "visible", true)
        tryVerify(() => view.sessions[0].pane.chart.renderReady, 5000)
        testTools.waitForFrame(sessionWindow.contentItem, 5000)
        verify(testTools.grabWindow(sessionWindow, "graphs-panel-window-" + data.mode + ".png"))
        verify(distance(testTools.grabbedPixel(4, sessionWindow.height - 4), Theme.backgroundColor) <= 12,
               "window background " + testTools.grabbedPixel(4, sessionWindow.height - 4))
        Theme.setThemeMode("light")
    }
}
