import QtQuick
import QtTest
import Kvrd.Vovezero

// The harmonic marker layer of a spectrum chart over the real analysis state
// and marker model: line labels of orders and sidebands, the modulations
// that draw nothing, the 7-pixel hit tolerance and its ties, no hits above
// or below the plot, the cursor on a hovered line, the wheel reaching the
// chart, dragging an order line or a sideband, a row replaced under a drag,
// the context request and marker names shown as plain text.
TestCase {
    id: testCase

    name: "HarmonicMarkerLayer"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 598
            height: 400
            markersEnabled: true
            previewStateEnabled: false
        }
    }

    Component {
        id: analysisComponent
        AnalysisController {
            markerStore: null
            bandModel: BandMarkersModel {}
            harmonicModel: HarmonicMarkersModel {}

            function requestSpectrumRange(minimumFrequency, maximumFrequency, pointLimit) {
                return false
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function spectrum() {
        const points = []
        for (let x = 0; x <= 1000; ++x)
            points.push({ x: x, y: x % 50 === 0 ? 5 : 1 })
        return points
    }

    function makeChart() {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        const list = spectrum()
        analysis.setRecord({ key: "r", spectrumPoints: list })
        analysis.spectrumPoints = list
        chart.analysisController = analysis
        chart.harmonicModel = analysis.harmonicModel
        chart.bandModel = analysis.bandModel
        chart.points = list
        tryVerify(() => chart.maximumX > 900)
        chart.minimumX = 0
        chart.maximumX = 1000
        return chart
    }

    // A marker without peak snapping, with the given orders and modulations.
    function addMarker(chart, frequency, orders, modulations, fields) {
        const model = chart.harmonicModel
        const index = model.add(frequency, "#aa3300", false)
        model.setOrders(index, orders)
        if (modulations)
            model.storeModulations(index, modulations)
        if (fields)
            model.set(index, fields)
        return index
    }

    function modulation(fields) {
        return Object.assign({ modulationUuid: "m" + Math.random(), harmonicOrder: 1, frequency: 5, count: 1,
                               lineWidth: 1, colorValue: "#0044aa", label: "", labelVisible: true,
                               markerVisible: true }, fields || {})
    }

    function settled(layer, count) {
        tryVerify(() => layer.lines.length === count, 2000, "lines " + layer.lines.length)
        return layer.lines
    }

    function pixel(chart, x) {
        return chart.frequencyToPixel(x)
    }

    function middleY(chart) {
        return chart.plotTop + chart.plotHeight / 2
    }

    // ---- lines ----

    function test_labels() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, 50, [1, 2, 3], [modulation({ harmonicOrder: 2, count: 3 }),
                                         modulation({ harmonicOrder: 0, count: 1, frequency: 2, label: "Z",
                                                      colorValue: "#00ff00", lineWidth: 2 })])
        // Orders 1 and 3: one line and two sidebands of the shared entry;
        // order 2: one line, six and two sidebands.
        const lines = settled(layer, 3 + 3 + 9)
        const labels = lines.map(line => line.label)
        compare(labels.indexOf("H1"), 0)
        verify(labels.indexOf("H1 ×3") >= 0)
        verify(labels.indexOf("H1 ×2+М1×3") >= 0)
        verify(labels.indexOf("H1 ×2-М1") >= 0)
        verify(labels.indexOf("H1+Z") >= 0)
        const third = lines.find(line => line.label === "H1 ×2+М1×3")
        compare(third.frequency, 115)
        compare([third.side, third.direction, third.order, third.modulationIndex], [3, 1, 2, 0])
        // The shared entry takes the marker's colour and width.
        const shared = lines.find(line => line.label === "H1+Z")
        compare(shared.color, "#aa3300")
        compare(shared.width, 1)
        compare(third.color, "#0044aa")
        // Drawing: only order 1, sidebands and selected markers carry labels.
        const drawn = layer.staticDrawing
        const unselectedThird = drawn[lines.indexOf(lines.find(line => line.label === "H1 ×3"))]
        compare(unselectedThird.label, "")
        compare(unselectedThird.opacity, 0.7)
        const sideband = drawn[lines.indexOf(third)]
        verify(sideband.labelBottom && sideband.modulation)
        compare(sideband.opacity, 0.65)
        chart.analysisController.selectMarker("harmonic", 0)
        tryVerify(() => layer.selectedIndex === 0)
        compare(layer.staticDrawing[lines.indexOf(lines.find(line => line.label === "H1 ×3"))].label, "H1 ×3")
        // Hidden labels.
        chart.harmonicModel.setProperty(0, "labelVisible", false)
        tryVerify(() => layer.lines.length > 0 && layer.lines[0].label === "")
    }

    function test_modulations_drawing_nothing_data() {
        return [
            { tag: "spacing 0", fields: { frequency: 0 } },
            { tag: "negative count", fields: { count: -2 } },
            { tag: "hidden", fields: { markerVisible: false } },
            { tag: "another order", fields: { harmonicOrder: 4 } }
        ]
    }

    function test_modulations_drawing_nothing(data) {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        const index = addMarker(chart, 50, [1, 2], [])
        // Written as plain rows: the model's own writes normalise them.
        chart.harmonicModel.setProperty(index, "modulations", [modulation(data.fields)])
        wait(0)
        const lines = settled(layer, 2)
        verify(lines.every(line => line.modulationIndex === -1))
    }

    // ---- hit testing ----

    function test_hit_tolerance_data() {
        return [
            { tag: "6.5 px right", offset: 6.5, hit: "a" },
            { tag: "7.5 px right", offset: 7.5, hit: null },
            { tag: "6.5 px left", offset: -6.5, hit: "a" },
            { tag: "above the plot", offset: 0, dy: -1, hit: null },
            { tag: "below the plot", offset: 0, dy: 1, hit: null },
            { tag: "on the top edge", offset: 0, dy: 0, hit: "a" }
        ]
    }

    function test_hit_tolerance(data) {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, 300, [1], [])
        settled(layer, 1)
        const x = pixel(chart, 300) + data.offset
        const y = data.dy === undefined ? middleY(chart) : data.dy < 0 ? chart.plotTop - 1
                : data.dy > 0 ? chart.plotTop + chart.plotHeight + 1 : chart.plotTop
        const line = layer.hit(x, y)
        if (data.hit === null)
            compare(line, null)
        else
            compare(line.frequency, 300)
    }

    function test_hit_nearest_and_later_wins() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        const p = pixel(chart, 400)
        addMarker(chart, chart.pixelToFrequency(p - 3), [1], [], { markerName: "A", markerNameCustomized: true })
        addMarker(chart, chart.pixelToFrequency(p + 3), [1], [], { markerName: "B", markerNameCustomized: true })
        addMarker(chart, chart.pixelToFrequency(p + 5), [1], [], { markerName: "C", markerNameCustomized: true })
        settled(layer, 3)
        compare(layer.hit(p - 1, middleY(chart)).label, "A")
        compare(layer.hit(p + 4.5, middleY(chart)).label, "C")
        // Equal distance: the line built later wins.
        compare(layer.hit(p, middleY(chart)).label, "B")
        // The projection is reused while nothing it depends on changes.
        const projected = layer.hitLines()
        verify(layer.hitLines() === projected)
        chart.maximumX = 900
        verify(layer.hitLines() !== projected)
    }

    function test_hover_and_wheel() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, 250, [1], [])
        settled(layer, 1)
        const x = pixel(chart, 250) + 2
        mouseMove(chart, x, middleY(chart) - 20)
        mouseMove(chart, x, middleY(chart))
        tryVerify(() => chart.cursorVisible && chart.cursorX === 250)
        verify(chart.cursorHoverOwner === layer.interaction)
        // The wheel over a line zooms the chart.
        const span = chart.maximumX - chart.minimumX
        mouseWheel(chart, x, middleY(chart), 0, 120)
        tryVerify(() => chart.maximumX - chart.minimumX < span)
    }

    // Only lines take input: the chart's own layers get the rest.
    function test_input_away_from_lines_reaches_the_chart() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, 250, [1], [])
        settled(layer, 1)
        const x = pixel(chart, 600), y = middleY(chart)
        mouseMove(chart, x, y - 20)
        mouseMove(chart, x, y)
        tryVerify(() => chart.cursorVisible)
        verify(chart.cursorHoverOwner === chart.spectrumInteraction.navigationArea)
        mousePress(chart, x, y)
        verify(chart.spectrumInteraction.navigationArea.selecting)
        verify(layer.dragLine === null)
        mouseRelease(chart, x, y)
        mouseClick(chart, x, y, Qt.RightButton)
        verify(chart.markerCreationMenu.visible)
        chart.markerCreationMenu.close()
        tryVerify(() => !chart.markerCreationMenu.visible)
    }

    // ---- dragging ----

    function test_drag_third_harmonic() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        const model = chart.harmonicModel
        addMarker(chart, 50, [1, 3], [])
        settled(layer, 2)
        const updates = createTemporaryObject(spyComponent, testCase, { target: model, signalName: "dataChanged" })
        const y = middleY(chart)
        mousePress(chart, pixel(chart, 150), y)
        verify(layer.dragLine !== null)
        compare(layer.dragLine.order, 3)
        mouseMove(chart, pixel(chart, 165), y, -1, Qt.LeftButton)
        mouseMove(chart, pixel(chart, 180), y, -1, Qt.LeftButton)
        // 30 Hz at the third order: the base moves by 10 Hz.
        compare(layer.dragFrequency, 60)
        compare(layer.previewDrawing.map(line => line.frequency), [60, 180])
        compare(layer.staticDrawing.length, 0)
        compare(model.get(0).frequency, 50)
        compare(updates.count, 0)
        mouseRelease(chart, pixel(chart, 180), y)
        compare(model.get(0).frequency, 60)
        verify(layer.dragLine === null)
        compare(layer.lines.map(line => line.frequency), [60, 180])
    }

    function test_sideband_onto_carrier() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        const model = chart.harmonicModel
        addMarker(chart, 500, [1], [modulation({ frequency: 20, count: 1 })])
        settled(layer, 3)
        const y = middleY(chart)
        // A click without movement commits nothing.
        const updates = createTemporaryObject(spyComponent, testCase, { target: model, signalName: "dataChanged" })
        mouseClick(chart, pixel(chart, 520), y)
        compare(updates.count, 0)
        mousePress(chart, pixel(chart, 520), y)
        compare(layer.dragLine.modulationIndex, 0)
        mouseMove(chart, pixel(chart, 530), y, -1, Qt.LeftButton)
        const offset = layer.dragOffset
        verify(Math.abs(offset - 30) < 2, String(offset))
        mouseMove(chart, pixel(chart, 500), y, -1, Qt.LeftButton)
        compare(layer.dragOffset, offset)
        mouseRelease(chart, pixel(chart, 500), y)
        const stored = model.modulationArray(0)[0].frequency
        compare(stored, offset)
    }

    function test_row_replaced_under_drag_data() {
        return [
            { tag: "replaced", how: "replace" },
            { tag: "row added", how: "add" }
        ]
    }

    function test_row_replaced_under_drag(data) {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        const model = chart.harmonicModel
        addMarker(chart, 100, [1], [])
        settled(layer, 1)
        const y = middleY(chart)
        mousePress(chart, pixel(chart, 100), y)
        mouseMove(chart, pixel(chart, 140), y, -1, Qt.LeftButton)
        verify(layer.dragFrequency === 140)
        if (data.how === "replace")
            model.setProperty(0, "markerUuid", "harmonic-other")
        else
            addMarker(chart, 700, [1], [])
        if (data.how === "add")
            verify(layer.dragLine === null)
        mouseRelease(chart, pixel(chart, 140), y)
        compare(model.get(0).frequency, 100)
    }

    function test_hidden_layer_cancels_and_hits_nothing() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, 100, [1], [])
        settled(layer, 1)
        mousePress(chart, pixel(chart, 100), middleY(chart))
        verify(layer.dragLine !== null)
        chart.harmonicMarkersEnabled = false
        verify(!layer.visible)
        verify(layer.dragLine === null)
        compare(layer.hit(pixel(chart, 100), middleY(chart)), null)
        compare(layer.staticDrawing, [])
        mouseRelease(chart, pixel(chart, 100), middleY(chart))
        compare(chart.harmonicModel.get(0).frequency, 100)
    }

    // ---- context menu and labels ----

    function test_context_request_opens_menu() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, 100, [1, 2], [])
        settled(layer, 2)
        const requests = createTemporaryObject(spyComponent, testCase, { target: layer, signalName: "contextRequested" })
        mouseClick(chart, pixel(chart, 200), middleY(chart), Qt.RightButton)
        compare(requests.count, 1)
        compare([requests.signalArguments[0][0], requests.signalArguments[0][1]], [0, 2])
        const menu = chart.markerContextMenu
        tryVerify(() => menu.visible)
        compare([menu.markerType, menu.markerIndex, menu.harmonicOrder], ["harmonic", 0, 2])
        verify(!chart.markerCreationMenu.visible)
        verify(layer.dragLine === null)
        menu.close()
        tryVerify(() => !menu.visible)
    }

    function labelTexts(surface) {
        const texts = []
        const visit = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.textFormat !== undefined && child.text !== undefined)
                    texts.push(child)
                visit(child)
            }
        }
        visit(surface)
        return texts
    }

    // The label items of a surface, in drawing order, once laid out.
    function labelItems(surface) {
        const items = []
        const visit = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "harmonicLabel")
                    items.push(child)
                visit(child)
            }
        }
        visit(surface)
        return items.sort((a, b) => a.drawingIndex - b.drawingIndex)
    }

    function labelsOverlap(a, b) {
        return a.lineData.bottom === b.lineData.bottom && a.x < b.x + b.width && b.x < a.x + a.width
    }

    function test_labels_give_way_data() {
        return [
            { tag: "orders apart", frequency: 200, orders: [1, 2, 3, 4], yielding: false },
            { tag: "orders close together", frequency: 8, orders: [1, 2, 3, 4], yielding: true },
            { tag: "close, with sidebands", frequency: 8, orders: [1, 2, 3, 4], yielding: true,
              modulations: [modulation({ harmonicOrder: 0, count: 2, frequency: 3 })] },
            { tag: "another marker close by", frequency: 200, orders: [1], yielding: true,
              second: { frequency: 203, orders: [1] } }
        ]
    }

    // A label that would overlap one shown before it (in drawing order: the
    // markers in model order, each order line before its sidebands) gives
    // way; the labels at the top and those at the bottom are apart. A
    // hovered line shows its label, and those it would overlap give way to
    // it until the pointer leaves.
    function test_labels_give_way(data) {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, data.frequency, data.orders, data.modulations || [])
        if (data.second)
            addMarker(chart, data.second.frequency, data.second.orders, [])
        chart.analysisController.selectMarker("harmonic", 0)
        tryVerify(() => layer.selectedIndex === 0)
        const expected = layer.staticDrawing.filter(entry => entry.label !== "").length
        tryVerify(() => labelItems(layer.staticSurface).length === expected, 2000,
                  "labels " + labelItems(layer.staticSurface).length + " of " + expected)
        waitForItemPolished(layer.staticSurface.tools)
        const items = labelItems(layer.staticSurface)
        compare(items[0].text, "H1")
        verify(items[0].visible, "the first label always shows")
        const apart = list => {
            for (let i = 0; i < list.length; ++i) {
                for (let j = i + 1; j < list.length; ++j)
                    verify(!labelsOverlap(list[i], list[j]), list[i].text + " over " + list[j].text)
            }
        }
        const shown = items.filter(item => item.visible)
        apart(shown)
        const hidden = items.filter(item => !item.visible)
        compare(hidden.length > 0, data.yielding, "hidden: " + hidden.map(item => item.text).join(", "))
        // Each hidden label gives way to one shown before it.
        for (const item of hidden)
            verify(shown.some(other => other.drawingIndex < item.drawingIndex && labelsOverlap(other, item)),
                   item.text + " gives way without need")
        if (!data.yielding)
            return
        const quiet = hidden[hidden.length - 1]
        const line = layer.staticDrawing[quiet.drawingIndex].source
        mouseMove(chart, pixel(chart, line.frequency), middleY(chart))
        tryVerify(() => quiet.visible, 2000, quiet.text + " shows on hover")
        apart(items.filter(item => item.visible))
        verify(items.some(item => item !== quiet && item.visible !== shown.includes(item)),
               "a label gives way to the hovered one")
        mouseMove(chart, chart.plotLeft + chart.plotWidth - 3, middleY(chart))
        tryVerify(() => !quiet.visible, 2000, quiet.text + " gives way again")
        compare(items.map(item => item.visible), items.map(item => shown.includes(item)))
    }

    function test_marker_name_is_plain_text() {
        const chart = makeChart()
        const layer = chart.ordinaryHarmonicMarkers
        addMarker(chart, 100, [1], [], { markerName: "<b>x</b>", markerNameCustomized: true })
        settled(layer, 1)
        tryVerify(() => labelTexts(layer.staticSurface).length === 1)
        const label = labelTexts(layer.staticSurface)[0]
        compare(label.text, "<b>x</b>")
        compare(label.textFormat, Text.PlainText)
        verify(label.visible)
    }
}
