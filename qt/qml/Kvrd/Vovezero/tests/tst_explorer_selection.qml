import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/record_rows.js" as Rows

// The explorer's selection chain over the scripted bridge: records of a chosen
// node after the 40 ms debounce, the refresh key, node activations and the
// scheme's requests; and the result panes' bindings, cover and keys, the tool
// windows, and markup in names shown as text. Timers are read as properties
// and left to fire; loads are counted.
ExplorerSelectionFixture {
    id: testCase
    name: "ExplorerSelection"

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    // Chain ---------------------------------------------------------------------

    function test_point_loads_once_after_the_debounce() {
        const timer = explorer.nodeRecordsTimerObject
        compare(timer.interval, 40)
        const routes = find("routeController")
        verify(routes.activateNode(points[0], true, "tree"))
        verify(routes.activateNode(points[1], true, "tree"))
        verify(routes.activateNode(points[2], true, "tree"))
        verify(timer.running, "the load waits for the debounce")
        compare(recordsRequests().length, 0)
        tryVerify(() => recordsRequests().length === 1, 5000)
        verify(recordsRequests()[0].args[0] === points[2], "the last choice")
        wait(100)
        compare(recordsRequests().length, 1, "once")
        // Without selected tags the first load asks for the initial count.
        compare(recordsRequests()[0].args[2], find("recordsController").initialLoadLimit)
    }

    function test_inactive_explorer_remembers_the_node() {
        explorer.workspaceActive = false
        verify(find("routeController").activateNode(points[1], false, "tree"))
        verify(explorer.pendingRecordsNode === points[1])
        verify(!explorer.nodeRecordsTimerObject.running)
        wait(100)
        compare(recordsRequests().length, 0)
        explorer.workspaceActive = true
        verify(explorer.nodeRecordsTimerObject.running)
        tryVerify(() => recordsRequests().length === 1, 5000)
        verify(recordsRequests()[0].args[0] === points[1])
        compare(explorer.pendingRecordsNode, null)
    }

    // The same refresh key acts once; a key stored with another current
    // result (as a context restore stores it) does not hold the next one
    // back; an inactive explorer changes nothing.
    function test_refresh_key() {
        choosePoint(0)
        const adapter = explorer.sharedKvrdAdapter
        compare(explorer.kvrdRefreshKey(), objectUuid + "/" + p1Uuid + "|no-result")
        compare(explorer.lastKvrdRefreshKey, explorer.kvrdRefreshKey())
        adapter.refresh()
        verify(!explorer.nodeRecordsTimerObject.running, "the same key")
        wait(100)
        compare(recordsRequests().length, 1)

        const raw = record("r9").rawResult
        adapter.setCurrentResult(raw)
        const withResult = explorer.kvrdRefreshKey()
        compare(withResult, objectUuid + "/" + p1Uuid + "|"
                + explorer.sharedResultAdapter.resultKey(raw, "Точка 1"))
        explorer.lastKvrdRefreshKey = withResult
        explorer.workspaceActive = false
        adapter.refresh()
        compare(explorer.lastKvrdRefreshKey, withResult, "inactive: nothing changes")
        explorer.workspaceActive = true
        compare(explorer.lastKvrdRefreshKey, objectUuid + "/" + p1Uuid + "|no-result",
                "the resume makes the selection (no record) current")
        explorer.lastKvrdRefreshKey = withResult
        explorer.normalizedMasterValues = [{ key: "rms" }]
        adapter.refresh()
        compare(explorer.lastKvrdRefreshKey, objectUuid + "/" + p1Uuid + "|no-result")
        compare(explorer.normalizedMasterValues, [])
        tryVerify(() => recordsRequests().length === 2, 5000)
    }

    function test_activation_during_context_restore() {
        explorer.restoringWorkspaceContext = true
        verify(find("routeController").activateNode(points[0], false, "tree"))
        verify(!explorer.nodeRecordsTimerObject.running)
        compare(explorer.pendingRecordsNode, null)
        explorer.restoringWorkspaceContext = false
    }

    function test_activation_opens_the_signal_panel_data() {
        return [
            { tag: "from the route tree", source: "tree", opens: true },
            { tag: "from the scheme", source: "mnemonic", opens: true },
            { tag: "from elsewhere", source: "external", opens: false },
            { tag: "automatic opening off", source: "tree", automatic: false, opens: false },
            { tag: "live view shown", source: "tree", liveView: true, opens: false },
            { tag: "live view shown, another device wanted", source: "tree", liveView: true, device: "dev-2",
              opens: false, connects: true },
            { tag: "live view shown, the connected device wanted", source: "tree", liveView: true,
              device: "dev-1", opens: false }
        ]
    }

    function test_activation_opens_the_signal_panel(row) {
        explorer.closeWorkspacePanel("signal")
        settle()
        verify(!explorer.workspacePanelOpen("signal"))
        explorer.automaticWorkspaceOpeningEnabled = row.automatic !== false
        explorer.pointSignalView = row.liveView === true
        session.recorder.connectionDeviceUuid = "dev-1"
        if (row.device !== undefined) {
            // Both points on the wanted device; the second one is chosen
            // first, so that choosing the first does not change the wish.
            const look = { nodeType: 2, deviceUuid: row.device, deviceMobile: false,
                           previewChannels: [{ index: 0, port: 0, name: "X", unit: "" }] }
            find("routePane").nodeAppearances = { [explorer.normalizedUuid(p1Uuid)]: look,
                                                  [explorer.normalizedUuid(p2Uuid)]: look }
            verify(find("routeController").activateNode(points[1], true, row.source))
            compare(explorer.livePlotSelection.requestedDevice, row.device)
            tryVerify(() => !find("pointConnectionTimer").running, 5000)
        }
        verify(find("routeController").activateNode(points[0], true, row.source))
        verify(explorer.pointSelected)
        compare(find("pointConnectionTimer").running, row.connects === true, "the wanted device connects")
        if (row.opens) {
            tryVerify(() => explorer.workspacePanelOpen("signal"), 5000)
        } else {
            wait(100)
            verify(!explorer.workspacePanelOpen("signal"))
        }
    }

    function test_scheme_activation_keeps_the_scheme() {
        const navigation = find("mnemonicNavigation")
        navigation.preservedSelectionKey = "kept"
        explorer.activateMnemonicNode(points[0])
        compare(find("routeController").lastActivationSource, "mnemonic")
        compare(explorer.mnemonicSelectionOnly, false, "restored after the activation")
        verify(find("selectionController").selectedNode === points[0])
        verify(explorer.nodeRecordsTimerObject.running)
        // A tree activation clears the kept key.
        navigation.preservedSelectionKey = "kept"
        find("routeController").activateNode(points[1], false, "tree")
        compare(navigation.preservedSelectionKey, "")
    }

    // The scheme's requests: a navigation opens the scheme and activates the
    // node, a selection or a point only activates it.
    function test_scheme_requests_data() {
        return [
            { tag: "navigation", signal: "navigationRequested", opensScheme: true },
            { tag: "selection", signal: "selectionRequested", opensScheme: false },
            { tag: "point", signal: "pointRequested", opensScheme: false }
        ]
    }

    function test_scheme_requests(row) {
        const navigation = find("mnemonicNavigation")
        navigation[row.signal](points[1])
        verify(find("selectionController").selectedNode === points[1])
        compare(find("routeController").lastActivationSource, "mnemonic")
        if (row.opensScheme)
            tryVerify(() => explorer.workspacePanelOpen("mnemonic"), 5000)
        else
            verify(!explorer.workspacePanelOpen("mnemonic"))
    }

    // Panes ---------------------------------------------------------------------

    function test_cover_below_the_header_data() {
        return [
            { tag: "records", pane: "recordsPane", cover: "recordsCover" },
            { tag: "signal", pane: "embeddedSignalChart", cover: "signalCover" },
            { tag: "markers", pane: "markersPane", cover: "markersCover" },
            { tag: "graphs", pane: "spectrumWorkspace", cover: "spectrumCover" },
            { tag: "trends", pane: "trendsPane", cover: "trendsCover" }
        ]
    }

    function test_cover_below_the_header(row) {
        const pane = find(row.pane)
        const cover = find(row.cover)
        verify(!explorer.pointSelected)
        verify(cover.visible)
        verify(pane.headerBottom > 0)
        compare(cover.mapToItem(pane, 0, 0).y, Math.ceil(pane.headerBottom))
        compare(find("coverEmptyState").title, "Точка объекта не выбрана")
        choosePoint(0)
        verify(!cover.visible)
    }

    function test_covers_kept_off_data() {
        return [
            { tag: "trends with a live series", pane: "trendsCover", member: "liveTrends",
              set: target => { target.series = [{ device: "d", port: 0, metrics: ["rms"] }] } },
            { tag: "graphs with a classifier result", pane: "spectrumCover", member: "spectrumWorkspace",
              set: target => {
                  explorer.openClassifierResultInMainWindow(savedCheck())
                  tryCompare(explorer, "pendingClassifierResult", null, 5000)
                  verify(target.externalPlotSource, "the check is shown")
              } }
        ]
    }

    function test_covers_kept_off(row) {
        const cover = find(row.pane)
        verify(cover.visible)
        row.set(find(row.member))
        verify(!explorer.pointSelected)
        verify(!cover.visible)
    }

    // A saved classifier check with one plot of three values.
    function savedCheck() {
        return { result_id: 12, node_uuid: "n-1", node_name: "Насос", tag: "CL", sample_count: 3,
                 metrics: { deviation: [0.5, 1.5, 2.5] },
                 plots: [{ name: "Отклонение", series: [{ name: "dev", result_field: "metrics.deviation" }] }] }
    }

    function test_up_and_down_in_the_signal_pane() {
        const pane = find("signalPane")
        pane.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(passedKeys, [Qt.Key_Down], "no records: the key travels on")
        answerRecords()
        choosePoint(0)
        const records = find("recordsController")
        verify(records.select(0))
        pane.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(records.selectedIndex, 1)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(records.selectedIndex, 2, "before the first comes the last")
        keyClick(Qt.Key_Down)
        compare(records.selectedIndex, 0, "after the last the first")
        compare(passedKeys, [Qt.Key_Down], "accepted steps stay")
    }

    function test_markers_follow_the_front_graph() {
        const markers = find("markersPane")
        const graphs = find("spectrumWorkspace")
        const analysis = find("analysisController")
        verify(markers.analysisController === analysis)
        verify(markers.bandModel === find("bandMarkersModel"))
        verify(markers.signalBandModel === analysis.signalBandControllerObject.bandModel)
        verify(markers.showPlotHarmonics)
        const line = scale => [{ x: 10, y: scale }, { x: 20, y: 2 * scale }, { x: 30, y: scale }]
        const primary = { key: "front-a", pointName: "Точка 1", spectrumPoints: line(1) }
        verify(graphs.createComparison(primary, primary.spectrumPoints,
                                       [{ key: "front-b", pointName: "Точка 2", spectrumPoints: line(2) }]))
        const comparison = graphs.markerPane
        verify(comparison && comparison.comparisonMode, "a comparison tab in front")
        verify(comparison.markerAnalysis !== analysis)
        verify(!markers.showPlotHarmonics)
        verify(markers.analysisController === comparison.markerAnalysis)
        verify(markers.bandModel === comparison.markerAnalysis.bandModel)
        verify(markers.signalAnalysisController === analysis)
        comparison.comparisonMode = false
        verify(markers.showPlotHarmonics, "not in comparison mode")
        comparison.comparisonMode = true
        graphs.select("")
        verify(graphs.markerPane === null)
        verify(markers.showPlotHarmonics)
        verify(markers.analysisController === analysis)
    }

    function test_object_settings_from_a_detached_route() {
        explorer.setPanelLocked("route", false)
        tryVerify(() => explorer.panelDetached("route"), 5000)
        settle()
        const w = find("trafficLightSettingsWindow")
        verify(!w.visible)
        find("routePane").objectSettingsRequested()
        tryVerify(() => w.visible, 5000)
        w.hide()
    }

    function test_tool_windows_hide_while_inactive() {
        const w = find("trafficLightSettingsWindow")
        w.openSettings()
        tryVerify(() => w.visible, 5000)
        explorer.workspaceActive = false
        verify(!w.visible)
        explorer.workspaceActive = true
        tryVerify(() => w.visible, 5000)
        w.hide()
    }

    // Markup in a point's name and in a result tag is shown as text and
    // fetches nothing.
    function test_markup_in_a_point_name() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\">"
        points[0].name = markup
        // The records show their tag.
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("r", markup, 3,
                                                                           new Date(2024, 4, 1, 12, 0, 0)), [markup])
        choosePoint(0)
        verify(find("recordsController").select(0))
        testTools.waitForFrame(explorer)
        const shown = []
        const visit = item => {
            if (item.text !== undefined && String(item.text).indexOf("<img") >= 0 && item.textFormat !== undefined)
                shown.push(item)
            const children = item.children
            for (let i = 0; !!children && i < children.length; ++i)
                visit(children[i])
        }
        visit(explorer)
        const inside = pane => shown.some(item => {
            for (let up = item; up; up = up.parent) {
                if (up === pane)
                    return true
            }
            return false
        })
        verify(inside(find("routePane")), "the route shows the name")
        verify(inside(find("recordsPane")), "the records show the name")
        for (const item of shown)
            compare(item.textFormat, Text.PlainText, String(item) + " " + item.objectName)
        wait(100)
        compare(probe.connections, 0)
    }
}
