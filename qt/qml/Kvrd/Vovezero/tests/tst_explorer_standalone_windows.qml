import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"
import "support/record_rows.js" as Rows

// The explorer's standalone windows over the scripted bridge: the period
// window (detach and toggle, the window manager's close, a drag over the
// workspace that docks nothing, suspension), further trend windows (only for
// a selected point, cascaded, each able to open the next, gone for good when
// closed), detached comparison spectra and the record built for them, and the
// lifetime of both kinds over many openings.
TestCase {
    id: testCase
    name: "ExplorerStandaloneWindows"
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
    Component {
        id: spyComponent
        SignalSpy {}
    }

    readonly property string objectUuid: "{6b1f7c40-1a2b-4c3d-8e9f-0a1b2c3d4e50}"
    readonly property string pointUuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"

    property var session: null
    property var explorer: null
    property var objectNode: null
    property var pointNode: null

    // Destroyed windows leave this null.
    QtObject {
        id: holder
        property var window: null
    }

    function init() {
        // The offscreen platform can neither raise a window nor pass its size
        // hints on; its render loop notes stopping an animation driver it never
        // started when a chart window goes right after it showed.
        failOnWarning(/^(?!This plugin does not support (raise\(\)|propagateSizeHints\(\))$|QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("r", "A", 3,
                                                                           new Date(2024, 4, 1, 12, 0, 0)), ["A"])
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        pointNode = createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: pointUuid,
                                                                     parent: objectNode })
        objectNode.children = [pointNode]
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        settle()
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
    }

    function cleanup() {
        holder.window = null
        explorer = null
        session = null
    }

    function settle() {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 5000)
        wait(0)
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // The point becomes current and its records load.
    function choosePoint() {
        verify(find("routeController").activateNode(pointNode, true, "tree"))
        tryVerify(() => !find("recordsController").loading && find("trendController").pointNodeSelected, 5000)
        verify(explorer.pointSelected)
    }

    function aliveWindows() {
        return explorer.auxiliaryWindows.filter(w => explorer.objectAlive(w))
    }

    // ---- period window ----

    // Declared hidden with the explorer, bound to its records controller.
    function test_period_window_object() {
        const w = explorer.periodResultsWindowObject
        verify(w)
        verify(!w.visible)
        compare(w.title, "Период и результаты – Tremoscope")
        compare(w.recordsController, find("recordsController"))
        compare(explorer.periodDetached, false)
        verify(explorer.periodToolbar.visible)
    }

    // Twice: shown with the header toolbar hidden, then closed with the
    // header toolbar back.
    function test_toggle_period_window() {
        const w = explorer.periodResultsWindowObject
        explorer.togglePeriodWindow()
        tryCompare(w, "visible", true)
        verify(explorer.periodDetached)
        verify(!explorer.periodToolbar.visible)
        explorer.togglePeriodWindow()
        tryCompare(w, "visible", false)
        compare(explorer.periodDetached, false)
        verify(explorer.periodToolbar.visible)
    }

    function test_period_window_closed_data() {
        return [{ tag: "window manager", button: false }, { tag: "close button", button: true }]
    }

    function test_period_window_closed(row) {
        const w = explorer.periodResultsWindowObject
        explorer.detachPeriod()
        tryCompare(w, "visible", true)
        if (row.button)
            w.titleBar.closeRequested()
        else
            w.close()
        tryCompare(w, "visible", false)
        compare(explorer.periodDetached, false)
        verify(explorer.periodToolbar.visible)
        // It opens again afterwards.
        explorer.togglePeriodWindow()
        tryCompare(w, "visible", true)
        verify(explorer.periodDetached)
    }

    // Moved by its title bar across the main workspace and released over its
    // centre: the drag goes to the workspace under the name "period", which
    // has no placement, so no preview shows and the layout stays.
    function test_period_drag_over_workspace() {
        const w = explorer.periodResultsWindowObject
        explorer.detachPeriod()
        tryCompare(w, "visible", true)
        const controller = explorer.dockingController
        const tree = JSON.stringify(explorer.workspaceDockTree)
        const previews = spyOn(explorer, "dockDropPreviewVisibleChanged")
        const area = find("workspaceArea")
        const centre = area.mapToGlobal(area.width / 2, area.height / 2)
        const updates = spyOn(w, "windowDragUpdated")
        w.titleBar.windowMoveStarted(centre.x - 200, centre.y - 100)
        compare(controller.pendingDropPanel, "period")
        for (let i = 1; i <= 4; ++i) {
            w.titleBar.windowMoveUpdated(centre.x - 200 + 50 * i, centre.y - 100 + 25 * i)
            tryCompare(updates, "count", i + 1)
        }
        wait(50)
        w.titleBar.windowMoveFinished(centre.x, centre.y)
        settle()
        compare(previews.count, 0)
        verify(!explorer.dockDropPreviewVisible)
        compare(JSON.stringify(explorer.workspaceDockTree), tree)
        verify(w.visible, "the window is not docked by a drop")
        verify(explorer.periodDetached)
    }

    // Hidden while the explorer is inactive and back on resume.
    function test_period_window_follows_activity() {
        const w = explorer.periodResultsWindowObject
        explorer.detachPeriod()
        tryCompare(w, "visible", true)
        explorer.workspaceActive = false
        tryCompare(w, "visible", false)
        verify(explorer.periodDetached)
        explorer.workspaceActive = true
        tryCompare(w, "visible", true)
    }

    // ---- further trend windows ----

    function test_additional_trend_window_needs_point() {
        const before = testTools.allWindowCount()
        explorer.openAdditionalTrendWindow("rms")
        wait(0)
        compare(aliveWindows().length, 0)
        compare(testTools.allWindowCount(), before)
    }

    // Its own metric and no lock button; cascaded from the explorer's centre,
    // on its own without a transient parent.
    function test_additional_trend_window() {
        choosePoint()
        const trend = find("trendController")
        trend.metrics = [{ key: "rms", name: "СКЗ", sourcePoints: [] }, { key: "peak", name: "Пик", sourcePoints: [] }]
        trend.selectedMetricKey = "rms"
        const sequence = explorer.recordChartWindowSequence
        explorer.openAdditionalTrendWindow("peak")
        compare(aliveWindows().length, 1)
        const w = aliveWindows()[0]
        tryCompare(w, "visible", true)
        compare(explorer.recordChartWindowSequence, sequence + 1)
        compare(w.trendController, find("trendController"))
        // The window reports that it shows on a later turn.
        tryCompare(w.trendsView, "trendController", find("trendController"))
        verify(w.independentMetricSelection)
        verify(w.systemWindowMode)
        compare(w.panelLockButtonVisible, false)
        compare(w.trendsView.lockButtonVisible, false)
        compare(w.comparisonOwner, explorer)
        compare(w.localSelectedMetricKey, "peak")
        compare(w.title, "Пик – Мастер-значения – Tremoscope")
        compare(trend.selectedMetricKey, "rms", "the explorer's trends keep their metric")
        compare(w.transientParent, null)
        // Placed for its declared 1050 x 620 before the screen fitting.
        const centre = explorer.mapToGlobal(explorer.width / 2, explorer.height / 2)
        compare(w.x, Math.max(20, Math.round(centre.x - 525 + 28 * (sequence % 8))))
        compare(w.y, Math.max(20, Math.round(centre.y - 310 + 28 * (sequence % 8))))
    }

    // A window asks its owner for the next one, cascaded further; closing one
    // removes it for good, and the next call makes a new one further on.
    function test_additional_trend_window_chain_and_close() {
        choosePoint()
        explorer.openAdditionalTrendWindow("rms")
        const first = aliveWindows()[0]
        tryCompare(first, "visible", true)
        first.additionalWindowRequested("peak")
        compare(aliveWindows().length, 2)
        const second = aliveWindows()[1]
        tryCompare(second, "visible", true)
        compare(second.x - first.x, 28)
        compare(second.y - first.y, 28)
        holder.window = second
        second.close()
        tryCompare(holder, "window", null)
        compare(aliveWindows().length, 1)
        verify(first.visible)
        explorer.openAdditionalTrendWindow("rms")
        const third = aliveWindows()[1]
        verify(third !== first)
        tryCompare(third, "visible", true)
        compare(third.x - first.x, 56)
    }

    // Additional windows hide with the explorer and come back.
    function test_additional_trend_window_follows_activity() {
        choosePoint()
        explorer.openAdditionalTrendWindow("rms")
        const w = aliveWindows()[0]
        tryCompare(w, "visible", true)
        explorer.workspaceActive = false
        tryCompare(w, "visible", false)
        tryCompare(w.trendsView, "trendController", null)
        explorer.workspaceActive = true
        tryCompare(w, "visible", true)
        tryCompare(w.trendsView, "trendController", find("trendController"))
    }

    // ---- detached comparison spectra ----

    function comparisonSeries(extra) {
        return Object.assign({ key: "c1", label: "Насос · 01.02", pointName: "Насос", recordTime: "01.02.2026 10:00",
                               fileName: "pump_1.wav", tag: "A", visible: true, color: "#10a050",
                               points: [{ x: 10, y: 1 }, { x: 20, y: 3 }, { x: 30, y: 2 }],
                               rmsValue: 1.5, exceedanceThreshold: 4, hasExceedance: true,
                               exceedanceColor: "#dc2626", statePriority: 2, measurementType: "velocity",
                               scalarValues: [{ name: "rms", value: 1.5 }] }, extra || {})
    }

    function test_comparison_record_data() {
        return [
            { tag: "full", series: comparisonSeries(),
              expected: { key: "c1", pointName: "Насос", recordTime: "01.02.2026 10:00", recordFileName: "pump_1.wav",
                          tag: "A", spectrumMinimumFrequency: 10, spectrumMaximumFrequency: 30, rmsValue: 1.5,
                          spectrumExceedanceThreshold: 4, hasExceedance: true, stateColor: "#dc2626",
                          statePriority: 2, measurementType: "velocity", points: 3, scalars: 1 } },
            { tag: "no finite frequencies",
              series: comparisonSeries({ points: [{ x: NaN, y: 1 }, { x: "abc", y: 2 }, { x: Infinity, y: 0 }, null] }),
              expected: { spectrumMinimumFrequency: NaN, spectrumMaximumFrequency: NaN, points: 4 } },
            { tag: "mixed frequencies as text",
              series: comparisonSeries({ points: [{ x: "40", y: 1 }, { x: NaN, y: 2 }, { x: 5, y: 0 }] }),
              expected: { spectrumMinimumFrequency: 5, spectrumMaximumFrequency: 40 } },
            { tag: "label for the point", series: { key: 12, label: "Метка" },
              expected: { key: "12", pointName: "Метка", recordTime: "", recordFileName: "", tag: "",
                          spectrumMinimumFrequency: NaN, stateColor: "", measurementType: "", points: 0,
                          scalars: 0, hasExceedance: false } },
            { tag: "no names", series: { key: "c2" }, expected: { pointName: "Спектр" } }
        ]
    }

    function sameNumber(actual, expected, name) {
        if (isNaN(expected))
            verify(typeof actual === "number" && isNaN(actual), name + " is NaN, not " + actual)
        else
            compare(actual, expected, name)
    }

    function test_comparison_record(row) {
        const record = explorer.comparisonRecord(row.series)
        for (const name in row.expected) {
            const value = row.expected[name]
            if (name === "points")
                compare(record.spectrumPoints.length, value)
            else if (name === "scalars")
                compare(record.scalarValues.length, value)
            else if (typeof value === "number")
                sameNumber(record[name], value, name)
            else
                compare(record[name], value, name)
        }
    }

    // The spectrum leaves the comparison view for a record spectrum window
    // with its own markers and colour; an index outside the list or one
    // already detached opens nothing.
    function test_detached_comparison_spectrum() {
        const analysis = find("analysisController")
        analysis.comparisonSpectra = [comparisonSeries(), comparisonSeries({ key: "c2", color: undefined })]
        explorer.openDetachedComparisonSpectrum(5)
        explorer.openDetachedComparisonSpectrum(undefined)
        compare(aliveWindows().length, 0)
        const sequence = explorer.recordChartWindowSequence
        explorer.openDetachedComparisonSpectrum(0)
        compare(aliveWindows().length, 1)
        const w = aliveWindows()[0]
        tryCompare(w, "visible", true)
        compare(explorer.recordChartWindowSequence, sequence + 1)
        compare(analysis.comparisonSpectra[0].detached, true)
        compare(w.comparisonSpectrumKey, "c1")
        compare(w.comparisonOwnerController, analysis)
        compare(w.spectrumColor, "#10a050")
        compare(w.kvrdAdapter, null)
        compare(w.resultAdapter, explorer.sharedResultAdapter)
        compare(w.recordData.key, "c1")
        compare(w.recordData.spectrumMaximumFrequency, 30)
        compare(w.title, "Откреплённый спектр – Насос")
        explorer.openDetachedComparisonSpectrum(0)
        compare(aliveWindows().length, 1, "already detached")
        explorer.openDetachedComparisonSpectrum(1)
        compare(aliveWindows().length, 2)
        compare(aliveWindows()[1].spectrumColor, String(Theme.accentColor))
        // Closing hands the spectrum back to the comparison view.
        holder.window = w
        w.close()
        tryCompare(holder, "window", null)
        compare(analysis.comparisonSpectra[0].detached, false)
    }

    // ---- lifetime ----

    function test_window_lifetime_data() {
        return [{ tag: "trend", kind: "trend" }, { tag: "detached spectrum", kind: "spectrum" }]
    }

    // Fifty openings and closings leave no window behind.
    function test_window_lifetime(row) {
        if (row.kind === "trend")
            choosePoint()
        const analysis = find("analysisController")
        analysis.comparisonSpectra = [comparisonSeries()]
        wait(0)
        const before = testTools.allWindowCount()
        // The windows one opening makes (a chart may bring windows of its own).
        let opening = -1
        for (let i = 0; i < 50; ++i) {
            if (row.kind === "trend")
                explorer.openAdditionalTrendWindow("rms")
            else
                explorer.openDetachedComparisonSpectrum(0)
            const open = aliveWindows()
            compare(open.length, 1, "opening " + i)
            holder.window = open[0]
            tryCompare(holder.window, "visible", true)
            if (opening < 0) {
                opening = testTools.allWindowCount() - before
                verify(opening >= 1)
            }
            compare(testTools.allWindowCount(), before + opening, "opening " + i)
            holder.window.close()
            tryCompare(holder, "window", null)
        }
        tryVerify(() => testTools.allWindowCount() === before, 5000)
        compare(aliveWindows().length, 0)
    }
}
