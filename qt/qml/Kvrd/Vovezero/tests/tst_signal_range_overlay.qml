import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The signal range overlay over a chart double and a real range editor on the
// runner double: the bands from the chart's maps, boundary drags, ranges drawn
// by dragging or placed by a second click, and the inert states.
TestCase {
    id: testCase

    name: "SignalRangeOverlay"
    when: windowShown
    visible: true
    width: 800
    height: 700

    Component {
        id: runnerComponent
        FakeDiagnosticRunner {}
    }

    Component {
        id: editorComponent
        SignalRangeEditor {}
    }

    // A chart whose plot is 500 px wide for `minimumX`..`maximumX` seconds
    // (50 px a second by default); it counts the wheel events that reach it.
    Component {
        id: chartComponent
        Item {
            id: fakeChart
            property real plotLeft: 50
            property real plotTop: 20
            property real plotWidth: 500
            property real plotHeight: 200
            property real minimumX: 0
            property real maximumX: 10
            property var points: [{ x: 0, y: 0 }, { x: 10, y: 0 }]
            property bool layoutTransitionActive: false
            property int wheels: 0
            function frequencyToPixel(value) {
                return plotLeft + (value - minimumX) / (maximumX - minimumX) * plotWidth
            }
            function pixelToFrequency(pixel) {
                return minimumX + (pixel - plotLeft) / plotWidth * (maximumX - minimumX)
            }
            width: 600
            height: 260
            MouseArea {
                anchors.fill: parent
                onWheel: wheel => {
                    ++fakeChart.wheels
                }
            }
        }
    }

    Component {
        id: overlayComponent
        SignalRangeOverlay {}
    }

    // The look: a panel-coloured window with two charts (one placing, one
    // showing a drag) and the editor whose dialog opens over them.
    Component {
        id: lookComponent
        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 700
            height: 640
            visible: true
            color: Theme.panelColor
            title: "Signal ranges"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/.*/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function makeEditor(stored, properties) {
        const runner = createTemporaryObject(runnerComponent, testCase)
        runner.storesSelections = true
        if (stored)
            runner.storedSelections = { r1: stored }
        const editor = createTemporaryObject(editorComponent, testCase,
                                             Object.assign({ runner: runner, record: { uuid: "r1" }, duration: 10,
                                                             sampleRate: 1000 }, properties || {}))
        runner.answers.calls = []
        return editor
    }

    function makeOverlay(editor, y) {
        const chart = createTemporaryObject(chartComponent, testCase, { y: y || 0 })
        const overlay = createTemporaryObject(overlayComponent, chart, { chart: chart, editor: editor })
        return overlay
    }

    function saves(editor) {
        return editor.runner.answers.callsOf("setSignalSelection")
    }

    function lastSaved(editor) {
        const list = saves(editor)
        return list.length > 0 ? list[list.length - 1].args[1] : null
    }

    function bandsOf(overlay) {
        const bands = findChild(overlay, "bands")
        const list = []
        for (let i = 0; i < bands.count; ++i)
            list.push(bands.itemAt(i))
        return list
    }

    function handlesOf(band) {
        const list = []
        for (let i = 0; i < band.children.length; ++i) {
            if (band.children[i].objectName === "boundaryHandle")
                list.push(band.children[i])
        }
        list.sort((a, b) => a.index - b.index)
        return list
    }

    // Presses a handle `dx` px right of its boundary; answers the press
    // point in the overlay (the handle moves with the boundary it drags).
    function pressHandle(overlay, handle, dx) {
        const point = Qt.point(handle.parent.x + handle.boundaryX + (dx || 0), 50)
        mousePress(overlay, point.x, point.y)
        return point
    }

    function ranges() {
        return { enabled: true, ranges: [{ from: 1, to: 3, enabled: true }, { from: 5, to: 6, enabled: false },
                                         { from: 6, to: 8, enabled: true }] }
    }

    function test_hidden_bands() {
        const editor = makeEditor({ enabled: false, ranges: ranges().ranges })
        const overlay = makeOverlay(editor)
        compare(bandsOf(overlay).length, 0, "a recording processed whole shows no bands")
        editor.runner.storedSelections = { r1: ranges() }
        editor.reload()
        const bands = bandsOf(overlay)
        compare(bands.length, 3)
        compare(bands.map(band => band.visible), [true, false, true])
        compare([overlay.x, overlay.y, overlay.width, overlay.height, overlay.z], [50, 20, 500, 200, 900])
        verify(overlay.clip)
    }

    function test_band_geometry() {
        const editor = makeEditor(ranges())
        const overlay = makeOverlay(editor)
        const bands = bandsOf(overlay)
        compare([bands[0].x, bands[0].width, bands[0].height], [50, 100, 200])
        compare([bands[2].x, bands[2].width], [300, 100])
        const labels = bands.map(band => findChild(band, "bandLabel"))
        compare(labels.map(label => label.text), ["Д1", "Д2", "Д3"])
        compare(labels[0].textFormat, Text.PlainText)
        compare(labels[0].color, Theme.accentColor)
        compare(labels[0].font.pixelSize, Theme.forDensity(Theme.densityMode).fontSizeCaption)
        const accent = Theme.accentColor
        fuzzyCompare(bands[0].color.a, 0.1, 0.01)
        compare([bands[0].color.r, bands[0].color.g, bands[0].color.b], [accent.r, accent.g, accent.b])
        const edges = bands[0].edgeTools
        compare([edges.x, edges.width, edges.height], [0.5, 99, 200])
        compare(edges.viewport, Qt.rect(0, 0, 1, 1))
        compare(JSON.stringify(bands[0].fedEdges), JSON.stringify([
            { frequency: 0, color: String(accent), width: 1 }, { frequency: 1, color: String(accent), width: 1 }]))
        // The dragged band follows the editor's preview in the denser tint.
        verify(editor.beginDrag(0, false))
        editor.moveBoundary(4)
        compare(bands[0].width, 150)
        fuzzyCompare(bands[0].color.a, 0.18, 0.01)
        fuzzyCompare(bands[2].color.a, 0.1, 0.01)
        // The chart's maps place the band: zoomed to 0..5 s, 100 px a second.
        editor.cancelDrag()
        overlay.chart.maximumX = 5
        compare([bands[0].x, bands[0].width], [100, 200])
    }

    function test_handle_drag() {
        const editor = makeEditor(ranges())
        const overlay = makeOverlay(editor)
        const band = bandsOf(overlay)[0]
        const end = handlesOf(band)[1]
        verify(end.visible && end.enabled)
        // Grabbed 3 px right of the boundary, moved by 1 px, released: nothing.
        const point = pressHandle(overlay, end, 3)
        compare(editor.draggedRange, 0)
        mouseMove(overlay, point.x + 1, point.y)
        compare(editor.previewTo, 3)
        mouseRelease(overlay, point.x + 1, point.y)
        compare(saves(editor).length, 0)
        compare(editor.draggedRange, -1)
        // A real move keeps the grab offset: the boundary goes 50 px, to 4 s.
        const again = pressHandle(overlay, end, 3)
        mouseMove(overlay, again.x + 25, again.y)
        mouseMove(overlay, again.x + 50, again.y)
        compare(editor.previewTo, 4)
        mouseRelease(overlay, again.x + 50, again.y)
        compare(lastSaved(editor).ranges[0], { from: 1, to: 4, enabled: true })
        compare(lastSaved(editor).ranges.length, 3)
    }

    function test_tool_tip() {
        const editor = makeEditor(ranges())
        const overlay = makeOverlay(editor)
        const handles = handlesOf(bandsOf(overlay)[0])
        compare(findChild(handles[0], "boundaryToolTip").text, "Начало: 1.000000 с. Перетащите границу мышью.")
        compare(findChild(handles[1], "boundaryToolTip").text, "Конец: 3.000000 с. Перетащите границу мышью.")
    }

    function test_draw_drag_data() {
        return [
            { tag: "narrower than 3 px", from: 100, to: 102, added: null },
            { tag: "across", from: 250, to: 100, added: { from: 2, to: 5 } },
            { tag: "beyond the end", from: 100, to: 700, duration: 8, added: { from: 2, to: 8 } },
            { tag: "left of 0", from: 0, to: 100, minimumX: -1, added: { from: 0, to: 1.2 } },
        ]
    }

    function test_draw_drag(data) {
        const editor = makeEditor(null, { duration: data.duration || 10 })
        const overlay = makeOverlay(editor)
        if (data.minimumX !== undefined)
            overlay.chart.minimumX = data.minimumX
        editor.drawing = true
        const area = findChild(overlay, "selectionArea")
        verify(area.enabled)
        const preview = findChild(overlay, "placementPreview")
        mousePress(overlay, data.from, 50)
        mouseMove(overlay, (data.from + data.to) / 2, 50)
        verify(preview.visible)
        mouseMove(overlay, data.to, 50)
        mouseRelease(overlay, data.to, 50)
        verify(!preview.visible)
        if (!data.added) {
            compare(saves(editor).length, 0)
        } else {
            const saved = lastSaved(editor)
            compare(saved.ranges.length, 1)
            fuzzyCompare(saved.ranges[0].from, data.added.from, 1e-9)
            fuzzyCompare(saved.ranges[0].to, data.added.to, 1e-9)
            verify(saved.enabled)
        }
        verify(editor.drawing, "draw mode stays on")
    }

    function test_placement_click() {
        const editor = makeEditor(null)
        const overlay = makeOverlay(editor)
        editor.beginPlacement(2)
        const area = findChild(overlay, "selectionArea")
        compare(area.z, 3)
        mouseMove(overlay, 300, 50)
        compare(editor.placementEnd, 6)
        const preview = findChild(overlay, "placementPreview")
        compare([preview.x, preview.width], [100, 200])
        compare(preview.fedEdges.length, 2)
        // A second click on the first boundary is refused; the placement stays.
        mouseClick(overlay, 100, 50)
        verify(editor.placing)
        compare(editor.errorMessage, "Укажите начало и конец непустого участка в пределах записи.")
        compare(preview.width, 0)
        compare(preview.fedEdges.length, 1, "a preview of 1 px or less has one edge line")
        mouseClick(overlay, 50, 50)
        compare(lastSaved(editor), { enabled: true, ranges: [{ from: 1, to: 2, enabled: true }] })
        verify(!editor.drawing && !preview.visible)
        compare(area.z, 0)
    }

    // Out of the plot a boundary loses its handle, unless that handle drags.
    function test_handles_out_of_plot() {
        const editor = makeEditor(ranges())
        const overlay = makeOverlay(editor)
        overlay.chart.minimumX = 2
        overlay.chart.maximumX = 12
        const handles = handlesOf(bandsOf(overlay)[0])
        verify(!handles[0].visible)
        verify(handles[1].visible)
        const point = pressHandle(overlay, handles[1])
        overlay.chart.minimumX = 4
        verify(handles[1].visible, "the dragged handle stays")
        mouseRelease(overlay, point.x, point.y)
        verify(!handles[1].visible)
    }

    function test_narrow_band_handles() {
        const editor = makeEditor({ enabled: true, ranges: [{ from: 1, to: 1.1, enabled: true }] })
        const overlay = makeOverlay(editor)
        const band = bandsOf(overlay)[0]
        const handles = handlesOf(band)
        fuzzyCompare(band.width, 5, 1e-9)
        compare(handles[0].width, Theme.scaled(12))
        fuzzyCompare(handles[0].x + handles[0].width, band.width / 2, 1e-9)
        fuzzyCompare(handles[1].x, band.width / 2, 1e-9)
        // On a wide band each handle is centred on its boundary.
        editor.runner.storedSelections = { r1: ranges() }
        editor.reload()
        const wide = handlesOf(bandsOf(overlay)[0])
        compare(wide[0].x, -wide[0].width / 2)
        compare(wide[1].x, 100 - wide[1].width / 2)
    }

    function test_inert_data() {
        return [
            { tag: "one point", change: chart => { chart.points = [{ x: 0, y: 0 }] } },
            { tag: "no points", change: chart => { chart.points = [] } },
            { tag: "layout transition", change: chart => { chart.layoutTransitionActive = true } },
        ]
    }

    function test_inert(data) {
        const editor = makeEditor(ranges())
        const overlay = makeOverlay(editor)
        editor.drawing = true
        const handle = handlesOf(bandsOf(overlay)[0])[1]
        const point = pressHandle(overlay, handle)
        compare(editor.draggedRange, 0)
        data.change(overlay.chart)
        compare(editor.draggedRange, -1, "the running drag is cancelled")
        verify(!handle.enabled)
        verify(!findChild(overlay, "selectionArea").enabled)
        mouseRelease(overlay, point.x, point.y)
        pressHandle(overlay, handle)
        compare(editor.draggedRange, -1)
        mouseRelease(overlay, point.x, point.y)
        compare(saves(editor).length, 0)
    }

    function test_wheel_reaches_chart() {
        const editor = makeEditor(ranges())
        const overlay = makeOverlay(editor)
        const chart = overlay.chart
        const handle = handlesOf(bandsOf(overlay)[0])[1]
        mouseWheel(handle, handle.width / 2, 50, 0, 120)
        compare(chart.wheels, 1)
        editor.drawing = true
        mouseWheel(overlay, 400, 50, 0, 120)
        compare(chart.wheels, 2)
        editor.beginPlacement(1)
        mouseWheel(overlay, 400, 50, 0, 120)
        compare(chart.wheels, 3)
    }

    // Every overlay on one editor shows the same drag and placement previews.
    function test_two_overlays() {
        const editor = makeEditor(ranges())
        const first = makeOverlay(editor, 0)
        const second = makeOverlay(editor, 300)
        const handle = handlesOf(bandsOf(first)[0])[1]
        const point = pressHandle(first, handle)
        mouseMove(first, point.x + 30, point.y)
        mouseMove(first, point.x + 100, point.y)
        compare(editor.previewTo, 5)
        compare(bandsOf(first)[0].width, 200)
        compare(bandsOf(second)[0].width, 200)
        mouseRelease(first, point.x + 100, point.y)
        tryCompare(bandsOf(second)[0], "width", 200)
        editor.beginPlacement(6)
        mouseMove(second, 450, 50)
        const previews = [first, second].map(overlay => findChild(overlay, "placementPreview"))
        verify(previews[0].visible && previews[1].visible)
        compare([previews[0].x, previews[0].width], [300, 150])
        compare([previews[1].x, previews[1].width], [300, 150])
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // The accent at `alpha` over the panel colour.
    function tint(alpha) {
        const a = Theme.accentColor, b = Theme.panelColor
        return Qt.rgba(a.r * alpha + b.r * (1 - alpha), a.g * alpha + b.g * (1 - alpha),
                       a.b * alpha + b.b * (1 - alpha), 1)
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function expectPixel(window, item, x, y, color, what) {
        const sample = pixelAt(window, item, x, y)
        verify(distance(sample, color) <= 10, what + ": " + sample + " against " + color)
    }

    // The edge lines of SpectrumTools are dashed: some pixel of a short
    // column on the line is the accent.
    function expectLine(window, item, x, what) {
        const samples = []
        for (let y = 140; y < 160; ++y) {
            const sample = pixelAt(window, item, x, y)
            if (distance(sample, Theme.accentColor) <= 10)
                return
            samples.push(String(sample))
        }
        fail(what + ": no accent pixel in " + samples.join(" "))
    }

    function test_look_ranges_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_ranges(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        const runner = createTemporaryObject(runnerComponent, testCase)
        runner.storesSelections = true
        runner.storedSelections = { r1: ranges() }
        const editor = createTemporaryObject(editorComponent, window.content,
                                             { runner: runner, record: { uuid: "r1" }, duration: 10, sampleRate: 1000 })
        const first = createTemporaryObject(chartComponent, window.content, { y: 0 })
        const firstOverlay = createTemporaryObject(overlayComponent, first, { chart: first, editor: editor })
        const second = createTemporaryObject(chartComponent, window.content, { y: 280 })
        const secondOverlay = createTemporaryObject(overlayComponent, second, { chart: second, editor: editor })
        // Band 3 is dragged to 9 s, once the reload of the new record is done.
        testTools.waitForFrame(window.contentItem, 5000)
        verify(editor.beginDrag(2, false))
        editor.moveBoundary(9)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "signal-ranges-drag-" + data.mode + ".png"))
        for (const overlay of [firstOverlay, secondOverlay]) {
            const bands = bandsOf(overlay)
            // Inside the bands, clear of the label and the edge lines.
            expectPixel(window, bands[0], bands[0].width / 2, 150, tint(0.1), "band")
            expectPixel(window, bands[2], bands[2].width / 2, 150, tint(0.18), "dragged band")
            // The edge lines: one accent pixel column on each side.
            expectLine(window, bands[0], 0, "start edge")
            expectLine(window, bands[0], bands[0].width - 1, "end edge")
            expectLine(window, bands[2], bands[2].width - 1, "dragged end edge")
            // Outside every band the plot shows the panel.
            expectPixel(window, overlay, 175, 150, Theme.panelColor, "between bands")
        }
        // A placement from 4 to 5 s (it ends the drag).
        editor.beginPlacement(4)
        editor.previewPlacement(5)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "signal-ranges-placement-" + data.mode + ".png"))
        for (const overlay of [firstOverlay, secondOverlay]) {
            const preview = findChild(overlay, "placementPreview")
            expectPixel(window, preview, preview.width / 2, 150, tint(0.18), "placement preview")
            expectLine(window, preview, 0, "preview start edge")
            expectLine(window, preview, preview.width - 1, "preview end edge")
            expectPixel(window, bandsOf(overlay)[2], 50, 150, tint(0.1), "band after the drag")
        }
        editor.cancelDrag()
        editor.drawing = false
        editor.open()
        tryCompare(editor.dialog, "opened", true)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "signal-ranges-dialog-" + data.mode + ".png"))
        const dialog = editor.dialog
        expectPixel(window, dialog.contentItem, dialog.contentItem.width - 4, dialog.contentItem.height - 4,
                    Theme.panelColor, "dialog")
        dialog.close()
        tryCompare(dialog, "visible", false)
    }
}
