import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"
import "support/record_rows.js" as Rows
import "support/frames.js" as Frames

// The explorer's free-standing windows together, in light and dark: a further
// trend window and a record's script spectrum in cascade, and the period
// window over the main window. Each window is grabbed, and the four grabs are
// laid out at their desktop places in one picture of the scene. The title
// bars, the fills and the chart backgrounds are probed against the Theme.
TestCase {
    id: testCase
    name: "ExplorerWindowsLook"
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
    // The scene: each grab at its window's place, at half the size.
    Component {
        id: sceneComponent
        Window {
            id: sceneWindow
            property var shots: []
            property real originX: 0
            property real originY: 0
            readonly property real scale: 0.5

            color: Theme.backgroundColor
            flags: Qt.Window | Qt.FramelessWindowHint

            Repeater {
                model: sceneWindow.shots
                delegate: Image {
                    required property var modelData
                    x: (modelData.x - sceneWindow.originX) * sceneWindow.scale
                    y: (modelData.y - sceneWindow.originY) * sceneWindow.scale
                    width: modelData.width * sceneWindow.scale
                    height: modelData.height * sceneWindow.scale
                    source: modelData.url
                    smooth: true
                    cache: false
                }
            }
        }
    }

    readonly property string objectUuid: "{6b1f7c40-1a2b-4c3d-8e9f-0a1b2c3d4e50}"
    readonly property string pointUuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"

    property var explorer: null

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        // The windows keep the place the cascade gives them.
        projectSession.scriptedArea = ({})
    }

    function cleanup() {
        for (const w of explorer ? explorer.auxiliaryWindows : []) {
            if (explorer.objectAlive(w))
                w.destroy()
        }
        wait(0)
        projectSession.scriptedArea = undefined
        explorer = null
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // The share of the item's grabbed pixels (every fourth) within 8 of the colour.
    function shareOf(item, colour) {
        let hits = 0, all = 0
        for (let y = 2; y < item.height - 2; y += 4) {
            for (let x = 2; x < item.width - 2; x += 4) {
                const p = item.mapToItem(null, x, y)
                ++all
                if (distance(testTools.grabbedPixel(p.x, p.y), colour) <= 8)
                    ++hits
            }
        }
        return all > 0 ? hits / all : 0
    }

    function drawsColour(item, colour) {
        for (let y = 2; y < item.height - 2; y += 2) {
            for (let x = 2; x < item.width - 2; x += 2) {
                const p = item.mapToItem(null, x, y)
                if (distance(testTools.grabbedPixel(p.x, p.y), colour) <= 8)
                    return true
            }
        }
        return false
    }

    function makeExplorer() {
        const session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        const objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        const point = createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: pointUuid,
                                                                       parent: objectNode })
        objectNode.children = [point]
        // Twelve records of tag "A" with a level that rises and falls.
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("{R-", "A", 12,
                                                                           new Date(2024, 4, 1, 12, 0, 0),
                                                                           {}).map((row, i) => {
            row.recordUUID += "}"
            row.resultJSON = { rms: { value: 2 + Math.sin(i / 2), unit: "мм/с" } }
            return row
        }), ["A"])
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session, width: testCase.width,
                                                                height: testCase.height })
        verify(explorer)
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 5000)
        const loads = kvrd.answers.callsOf("requestRecords").length
        verify(findChild(explorer, "routeController").activateNode(point, true, "tree"))
        tryVerify(() => kvrd.answers.callsOf("requestRecords").length === loads + 1, 5000)
        tryVerify(() => !findChild(explorer, "recordsController").loading, 5000)
        tryVerify(() => findChild(explorer, "trendController").pointNodeSelected === true, 5000)
    }

    // A stored record with a script spectrum of two hundred lines.
    function spectrumRecord() {
        const data = []
        for (let i = 0; i < 200; ++i)
            data.push(0.2 + Math.abs(Math.sin(i / 9)) * (i % 25 === 0 ? 4 : 1))
        const row = { recordUUID: "{R-s}", resultID: 7, tag: "A", pointUUID: pointUuid, objectUUID: objectUuid,
                      resultJSON: { rms: { value: 1.5, unit: "мм/с" } },
                      plots: [{ title: "Спектр вибрации", series: [{ name: "Канал 1", data: data, resolution: 2 }] }] }
        return { key: "key-s", recordUuid: "{R-s}", pointName: "Точка 1", recordTime: "2024-05-01 12:00:00",
                 rawResult: row, spectrumPoints: [] }
    }

    function grab(w, name, shots) {
        Frames.drawn(testCase, w)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(w, name))
        shots.push({ x: w.x, y: w.y, width: w.width, height: w.height,
                     url: "file://" + testTools.outputDirectory + "/" + name })
    }

    function test_look_windows_in_cascade_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_windows_in_cascade(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        try {
            makeExplorer()
            const style = Theme.forDensity(Theme.densityMode)
            const main = testCase.Window.window
            const shots = []

            const start = explorer.auxiliaryWindows.length
            explorer.openRecordSpectrum(spectrumRecord())
            explorer.openAdditionalTrendWindow("rms")
            compare(explorer.auxiliaryWindows.length, start + 2)
            const spectrum = explorer.auxiliaryWindows[start]
            const trend = explorer.auxiliaryWindows[start + 1]
            tryVerify(() => trend.visible && spectrum.visible, 5000)
            // Both are centred on the explorer, the second 28 further on.
            compare([trend.x + trend.width / 2 - spectrum.x - spectrum.width / 2,
                     trend.y + trend.height / 2 - spectrum.y - spectrum.height / 2], [28, 28], "in cascade")

            // The period window, raised over the main window, whose header
            // then leaves its own period toolbar out.
            explorer.detachPeriod()
            const period = explorer.periodResultsWindowObject
            tryVerify(() => period.visible, 5000)
            verify(period.x < main.x + main.width && period.x + period.width > main.x
                   && period.y < main.y + main.height && period.y + period.height > main.y, "over the main window")

            grab(main, "explorer-windows-main-" + row.mode + ".png", shots)

            tryCompare(spectrum.spectrumChart, "renderReady", true, 5000)
            grab(spectrum, "explorer-windows-spectrum-" + row.mode + ".png", shots)
            verify(distance(testTools.grabbedPixel(4, 4), Theme.backgroundColor) <= 8, "spectrum window fill")
            verify(shareOf(spectrum.spectrumChart, style.chartBackgroundColor) > 0.5, "spectrum chart background")
            verify(drawsColour(spectrum.spectrumChart, spectrum.localAnalysis.primarySpectrumColor), "the spectrum line")

            // The trend window is a system window: its own title bar stays
            // hidden and its trends fill it on the chart background.
            verify(trend.systemWindowMode)
            verify(!trend.titleBar.visible)
            const trendChart = findChild(trend.contentItem, "masterValuesTrendChart")
            verify(trendChart, "the trend chart")
            // The chart repaints its canvas a short while after it was sized.
            wait(150)
            grab(trend, "explorer-windows-trend-" + row.mode + ".png", shots)
            verify(distance(testTools.grabbedPixel(2, 2), style.backgroundColor) <= 8, "trend window fill")
            verify(shareOf(trendChart, style.chartBackgroundColor) > 0.5, "trend chart background")

            grab(period, "explorer-windows-period-" + row.mode + ".png", shots)
            verify(distance(testTools.grabbedPixel(0, period.height / 2), Theme.neutralStatusColor) <= 8, "period border")
            const bar = period.titleBar
            const barPoint = bar.mapToItem(period.contentItem, bar.width / 2, 2)
            verify(distance(testTools.grabbedPixel(barPoint.x, barPoint.y), style.panelColor) <= 8, "period title bar")

            // The scene, from the top-left of the windows on.
            const left = Math.min(...shots.map(s => s.x)), top = Math.min(...shots.map(s => s.y))
            const right = Math.max(...shots.map(s => s.x + s.width)), bottom = Math.max(...shots.map(s => s.y + s.height))
            const scene = createTemporaryObject(sceneComponent, testCase, {
                originX: left, originY: top, x: 0, y: 0,
                width: Math.ceil((right - left) * 0.5), height: Math.ceil((bottom - top) * 0.5), shots: shots
            })
            scene.show()
            tryVerify(() => scene.visible, 5000)
            Frames.drawn(testCase, scene)
            verify(testTools.grabWindow(scene, "explorer-windows-scene-" + row.mode + ".png"))
            explorer.togglePeriodWindow()
            tryVerify(() => !period.visible, 5000)
        } finally {
            Theme.setThemeMode("light")
        }
    }
}
