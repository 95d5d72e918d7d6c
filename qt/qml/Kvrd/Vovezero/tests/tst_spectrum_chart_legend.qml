import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// The series legend hosted by the spectrum chart over the real analysis
// controller: its bindings, when it shows, its place collapsed and expanded
// beside the chart's buttons, the requests it hands to the chart's host, and
// the legend state a comparison session saves and restores.
TestCase {
    id: testCase

    name: "SpectrumChartLegend"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 598
            height: 400
        }
    }

    Component {
        id: analysisComponent
        AnalysisController {
            markerStore: null
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: hostWindowComponent
        Window {
            property alias chart: hostedChart
            readonly property int graphicsApi: hostedChart.GraphicsInfo.api
            width: 760
            height: 420
            visible: true
            color: Theme.backgroundColor
            title: "Legend in the chart"

            SpectrumChart {
                id: hostedChart
                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function line(count, y) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: i, y: y })
        return points
    }

    function makeChart() {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        chart.analysisController = analysis
        return chart
    }

    function legendOf(chart) {
        const legend = findChild(chart, "spectrumLegendPanel")
        verify(legend, "the chart hosts the legend")
        return legend
    }

    function settle(legend) {
        const timers = ["seriesRefreshTimer", "seriesGeometryTimer", "seriesCardsTimer"].map(name => findChild(legend, name))
        wait(0)
        tryVerify(() => timers.every(t => !t.running), 5000, "legend laid out")
    }

    function cardOf(legend, key) {
        const slots = findChild(legend, "seriesCardControls")
        for (let i = 0; i < slots.count; ++i) {
            const card = slots.itemAt(i)
            if (card && card.slotActive && card.seriesKey === key)
                return card
        }
        verify(false, "card " + key)
        return null
    }

    function spectrum(key) {
        return { key: key, label: key.toUpperCase(), points: line(10, 2), color: "#00aa00", visible: true }
    }

    // One instance, above the plot layers, following the chart's controller
    // and switches; shown with at least one listed series.
    function test_bindings_and_visibility() {
        const chart = makeChart()
        const legend = legendOf(chart)
        verify(chart.spectrumLegend === legend)
        compare(legend.z, 180)
        verify(legend.analysisController === chart.analysisController)
        verify(!legend.visible, "no record, no comparison: nothing listed")
        compare(chart.plotRight, Theme.scaled(42))

        chart.analysisController.comparisonSpectra = [spectrum("c")]
        verify(legend.visible, "a comparison alone is listed")
        chart.analysisController.comparisonSpectra = []
        chart.analysisController.setRecord({ key: "r" })
        verify(legend.visible)
        compare(legend.seriesCount, 1)
        chart.spectrumLegendEnabled = false
        verify(!legend.visible)
        chart.spectrumLegendEnabled = true

        compare(legend.primaryRemovalEnabled, false)
        chart.primarySpectrumRemovalEnabled = true
        compare(legend.primaryRemovalEnabled, true)

        // The expanded legend takes its room from the plot.
        legend.expanded = true
        compare(chart.plotRight, legend.width + Theme.scaled(12))
        compare(chart.comparisonToolbar.width, chart.width - 16 - (legend.width + 8))

        const other = createTemporaryObject(analysisComponent, testCase)
        chart.analysisController = other
        verify(legend.analysisController === other)
        verify(!legend.visible)
    }

    function test_geometry_data() {
        return [
            { tag: "collapsed", expanded: false, close: false, lock: false, width: 598 },
            { tag: "collapsed beside the close button", expanded: false, close: true, lock: false, width: 598 },
            { tag: "expanded, 28 % of the width", expanded: true, close: false, lock: false, width: 900 },
            { tag: "expanded, at most 310", expanded: true, close: true, lock: false, width: 1600 },
            { tag: "expanded, at least 220", expanded: true, close: false, lock: false, width: 500 },
            { tag: "in the title bar", expanded: true, close: false, lock: true, width: 598 }
        ]
    }

    function test_geometry(data) {
        const chart = makeChart()
        chart.width = data.width
        chart.closeButtonVisible = data.close
        chart.lockButtonVisible = data.lock
        chart.analysisController.setRecord({ key: "r" })
        const legend = legendOf(chart)
        legend.expanded = data.expanded
        const button = chart.applicationStyle.toolButtonSize
        const width = data.expanded ? Math.min(Theme.scaled(310), Math.max(Theme.scaled(220), 0.28 * data.width)) : button
        compare(legend.width, width)
        compare(legend.x, data.width - width - Theme.scaled(5) - (data.close ? chart.closeButton.width + Theme.scaled(4) : 0))
        const y = data.lock ? chart.titleBar.y + (chart.titleBar.height - button) / 2 : Theme.scaled(4)
        compare(legend.y, y)
        compare(legend.height, data.expanded ? Math.max(0, 400 - y - Theme.scaled(5)) : button)
    }

    // A right click on a card and the primary card's remove button reach the
    // chart's host through the chart's signals.
    function test_requests_reach_the_host() {
        const chart = makeChart()
        // No loading cover over the chart (it lies above the legend).
        chart.previewStateEnabled = false
        chart.primarySpectrumRemovalEnabled = true
        const analysis = chart.analysisController
        analysis.setRecord({ key: "r", label: "Основная" })
        analysis.comparisonSpectra = [spectrum("a"), spectrum("b")]
        const legend = legendOf(chart)
        legend.expanded = true
        settle(legend)
        const detach = createTemporaryObject(spyComponent, testCase,
                                             { target: chart, signalName: "comparisonSpectrumDetachRequested" })
        const removal = createTemporaryObject(spyComponent, testCase,
                                              { target: chart, signalName: "primarySpectrumRemovalRequested" })
        const header = findChild(cardOf(legend, "b"), "seriesHeader")
        mouseClick(header, header.width / 2, 4, Qt.RightButton)
        compare(detach.count, 1)
        compare(detach.signalArguments[0][0], 1)
        const primary = cardOf(legend, analysis.currentRecordKey)
        const remove = findChild(primary, "seriesRemoveButton")
        verify(remove.visible, "the primary card offers removal")
        mouseClick(remove)
        compare(removal.count, 1)
        compare(analysis.comparisonSpectra.length, 2, "the legend removed nothing itself")
    }

    // The legend's expanded state goes into a comparison session and comes
    // back with it; a session without a view state collapses the legend.
    function test_session_keeps_the_legend_state() {
        const chart = makeChart()
        chart.previewKind = "spectrum"
        chart.comparisonSpectraEnabled = true
        const analysis = chart.analysisController
        analysis.setRecord({ key: "r" })
        analysis.comparisonSpectra = [spectrum("a")]
        const legend = legendOf(chart)
        legend.expanded = true
        analysis.comparisonSessionSaving()
        compare(analysis.comparisonViewState.legendExpanded, true)
        legend.expanded = false
        analysis.comparisonSessionRestored()
        compare(legend.expanded, true)
        analysis.comparisonViewState = null
        analysis.comparisonSessionRestored()
        compare(legend.expanded, false)
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_hosted_legend_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The expanded legend beside the plot with the primary and two compared
    // spectra: its frame over the chart, the plot ending left of it.
    function test_look_hosted_legend(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord({ key: "r", label: "Основная" })
        analysis.comparisonSpectra = [
            Object.assign(spectrum("a"), { color: String(Theme.comparisonColors[0]) }),
            Object.assign(spectrum("b"), { color: String(Theme.comparisonColors[1]) })
        ]
        const win = createTemporaryObject(hostWindowComponent, null)
        win.requestActivate()
        tryCompare(win, "active", true)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const chart = win.chart
        chart.analysisController = analysis
        chart.points = line(10, 1)
        tryCompare(chart, "renderReady", true)
        const legend = legendOf(chart)
        legend.expanded = true
        settle(legend)
        wait(100)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "spectrum-chart-legend-" + row.mode + ".png"))
        const style = legend.applicationStyle
        compare(legend.width, Math.min(Theme.scaled(310), Math.max(Theme.scaled(220), 0.28 * 760)))
        const frame = legend.mapToItem(win.contentItem, 3, legend.height - 60)
        verify(distance(testTools.grabbedPixel(frame.x, frame.y), style.panelColor) <= 12, "legend frame")
        const border = legend.mapToItem(win.contentItem, 0.25, legend.height / 2)
        verify(distance(testTools.grabbedPixel(border.x, border.y), style.borderColor) <= 12, "legend border")
        verify(chart.plotLeft + chart.plotWidth <= legend.x - Theme.scaled(5), "the plot ends left of the legend")
        // The card of the primary spectrum, active for markers: the accent border.
        const primary = cardOf(legend, analysis.currentRecordKey)
        const accent = primary.mapToItem(win.contentItem, 0.25, primary.height / 2)
        verify(distance(testTools.grabbedPixel(accent.x, accent.y), style.accentColor) <= 12, "active card border")
        win.close()
    }
}
