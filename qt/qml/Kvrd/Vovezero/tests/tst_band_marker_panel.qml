import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token
import "support/reach.js" as Reach
import "../tremo/utils/MarkerFormat.js" as MarkerFormat

// The band marker cards over the analysis controller fake and the program's
// band model: the reading format, card heights and values per spectrum, edge
// gating, the attribute edits and what they store, the time form, literal
// markup and the look in light and dark.
TestCase {
    id: testCase
    name: "BandMarkerPanel"
    when: windowShown
    visible: true
    width: 520
    height: 760

    Component {
        id: modelComponent

        BandMarkersModel {}
    }

    Component {
        id: controllerComponent

        FakeAnalysisController {}
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    Component {
        id: panelComponent

        BandAnalysisPanel {
            width: 480
            height: implicitHeight
        }
    }

    Item {
        id: focusSink
        x: 500
        y: 740
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    SignalSpy {
        id: updatedSpy
        signalName: "markersUpdated"
    }

    property var controller: null
    property var model: null
    property var panel: null

    function init() {
        failOnWarning(/.?/)
        updatedSpy.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        updatedSpy.target = null
        panel = null
        controller = null
        model = null
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function series(count) {
        return Array.from({ length: count }, (_, i) => ({ key: "s" + i, label: "Спектр " + (i + 1),
                                                          color: "#DC2626", y: 0.5 + i, primary: i === 0 }))
    }

    // Bands 10..20 and 30..40 over controller "rec-1".
    function makePanel(properties, withController) {
        model = createTemporaryObject(modelComponent, testCase)
        model.add(10, 20, "#005FCC", 1)
        model.add(30, 40, "#22C55E", 2)
        if (withController !== false) {
            controller = createTemporaryObject(controllerComponent, testCase, { currentRecordKey: "rec-1",
                                                                                bandModel: model })
            updatedSpy.target = controller
        }
        const given = { analysisController: withController === false ? null : controller, bandModel: model }
        for (const name in properties || {})
            given[name] = properties[name]
        panel = createTemporaryObject(panelComponent, testCase, given)
        testTools.waitForFrame(panel)
        return panel
    }

    function card(index) {
        const list = part(panel, "bandList")
        list.forceLayout()
        const item = list.itemAtIndex(index)
        verify(item, "card " + index)
        return item
    }

    function typeInto(field, keys) {
        field.forceActiveFocus()
        field.selectAll()
        for (const ch of keys)
            keyClick(ch === " " ? Qt.Key_Space : ch)
    }

    // ---- formats

    function test_format_value_data() {
        return [
            { tag: "NaN", value: NaN, text: "-" },
            { tag: "text that is no number", value: "abc", text: "-" },
            { tag: "zero", value: 0, text: "0.000" },
            { tag: "tiny", value: 0.005, text: "0.005" },
            { tag: "tiny, more digits", value: 0.0012345, text: "0.00123" },
            { tag: "just above 0.01", value: 0.0123456, text: "0.012" },
            { tag: "half", value: 0.5, text: "0.500" },
            { tag: "just below 10", value: 9.9999, text: "10.000" },
            { tag: "twelve", value: 12.345, text: "12.35" },
            { tag: "ten thousand", value: 10000, text: "10000" },
            { tag: "large", value: 123456, text: "123000" },
            { tag: "negative tiny", value: -0.005, text: "-0.005" },
            { tag: "negative", value: -12.345, text: "-12.35" },
            { tag: "negative large", value: -25000, text: "-25000" }
        ]
    }

    function test_format_value(data) {
        makePanel()
        compare(panel.formatValue(data.value), data.text)
        compare(MarkerFormat.reading(data.value), data.text, "the shared reading format")
    }

    function test_value_type_label_data() {
        return [
            { tag: "rms", type: "rms", label: "СКЗ", index: 0 },
            { tag: "peak", type: "peak", label: "Пик", index: 1 },
            { tag: "power density", type: "power density", label: "Плотность мощности", index: 2 },
            { tag: "unknown", type: "RMS", label: "СКЗ", index: 0 },
            { tag: "absent", type: undefined, label: "СКЗ", index: 0 }
        ]
    }

    function test_value_type_label(data) {
        makePanel()
        compare(panel.valueTypeLabel(data.type), data.label)
        compare(panel.valueTypeIndex(data.type), data.index)
    }

    // ---- cards

    function test_card_heights_data() {
        return [
            { tag: "no spectrum", count: 0, height: 132, text: "-", list: false },
            { tag: "one spectrum", count: 1, height: 132, text: "0.500", list: false },
            { tag: "two spectra", count: 2, height: 132 + 24 + 40, text: "2 знач.", list: true },
            { tag: "nine spectra", count: 9, height: 132 + 24 + 160, text: "9 знач.", list: true },
            { tag: "time form", count: 3, time: true, height: 96, text: "0.100", list: false }
        ]
    }

    function test_card_heights(data) {
        makePanel({ showPeriodFrequency: data.time === true })
        controller.answers.replies.bandSeriesMetrics = series(data.count)
        controller.markersUpdated()
        const first = card(0)
        compare(first.height, data.height)
        compare(part(first, "bandValueField").text, data.text)
        compare(part(first, "bandSeriesValues").visible, data.list)
        compare(part(first, "bandValueTypeSelector").visible, !data.time)
        if (data.list) {
            const values = part(first, "bandSeriesValues")
            compare(values.height, data.height - 132)
            compare(values.headerText, "СКЗ по графикам")
            compare(values.displayRows.map(row => row.label), series(data.count).map(entry => entry.label))
            compare(values.formatValue(0.5), "0.500")
        }
        compare(panel.implicitHeight, part(panel, "bandList").contentHeight)
    }

    // A band over fewer than two points: the controller answers NaN.
    function test_band_without_points() {
        makePanel()
        controller.answers.replies.bandSeriesMetrics = [{ key: "s", label: "S", color: "#DC2626", y: NaN }]
        controller.markersUpdated()
        compare(part(card(0), "bandValueField").text, "-")
    }

    function test_time_form_example() {
        makePanel({ showPeriodFrequency: true })
        model.setProperty(0, "leftFrequency", 0.25)
        model.setProperty(0, "rightFrequency", 0.75)
        const first = card(0)
        compare(part(first, "bandValueField").text, "2.000")
        const captions = []
        for (const child of findCaptions(first))
            captions.push(child.text)
        compare(captions, ["X начало", "X конец", "X"])
        compare(part(first, "bandValueTypeSelector").visible, false)
        compare(part(first, "bandSeriesValues").visible, false)
    }

    function findCaptions(item) {
        const found = []
        const walk = node => {
            for (let i = 0; i < node.children.length; ++i) {
                const child = node.children[i]
                if (child.objectName === "bandCaption")
                    found.push(child)
                walk(child)
            }
        }
        walk(item)
        return found
    }

    function test_edge_gating_data() {
        return [
            { tag: "left below right", field: "leftFrequencyField", keys: "15", sent: [[0, 1, 20], [0, 15, 20]] },
            { tag: "left equal to right", field: "leftFrequencyField", keys: "20", sent: [[0, 2, 20]], red: true },
            { tag: "left above right", field: "leftFrequencyField", keys: "25", sent: [[0, 2, 20]], red: true },
            { tag: "right above left", field: "rightFrequencyField", keys: "35", sent: [[0, 10, 35]] },
            { tag: "right equal to left", field: "rightFrequencyField", keys: "10", sent: [], red: true },
            { tag: "right below left", field: "rightFrequencyField", keys: "5", sent: [], red: true },
            { tag: "not a number yet", field: "leftFrequencyField", keys: "1e", sent: [[0, 1, 20]], red: true },
            { tag: "a minus cannot be typed", field: "leftFrequencyField", keys: "-", sent: [], red: false }
        ]
    }

    function test_edge_gating(data) {
        makePanel()
        const field = part(card(0), data.field)
        typeInto(field, data.keys)
        compare(controller.answers.callsOf("updateBand").map(call => call.args), data.sent)
        compare(Token.name(field.background.border.color),
                Token.name(data.red ? Theme.errorColor : panel.applicationStyle.accentColor), "border")
        focusSink.forceActiveFocus()
    }

    function test_edge_gating_without_controller() {
        makePanel({}, false)
        typeInto(part(card(0), "leftFrequencyField"), "15")
        compare(model.get(0).leftFrequency, 10)
        compare(card(0).selected, false)
        mouseClick(card(0), 2, 2)
        compare(card(0).selected, false)
        focusSink.forceActiveFocus()
    }

    function test_name_edits_data() {
        return [
            { tag: "a name", keys: "Pump", name: "Pump", customized: true },
            { tag: "blanks around", keys: " Fan ", name: "Fan", customized: true },
            { tag: "empty", keys: "", name: "B1", customized: false },
            { tag: "the default name", keys: "B1", name: "B1", customized: false }
        ]
    }

    function test_name_edits(data) {
        makePanel()
        const field = part(card(0), "bandNameField")
        typeInto(field, data.keys)
        if (data.keys.length === 0)
            keyClick(Qt.Key_Delete)
        keyClick(Qt.Key_Return)
        compare(model.get(0).markerName, data.name)
        compare(model.get(0).markerNameCustomized, data.customized)
        compare(field.text, data.name)
        compare(controller.answers.callsOf("saveCurrentMarkers").length, 1)
        compare(updatedSpy.count, 1)
        // Bound to the stored name again.
        verify(model.setMarkerName(0, "Other"))
        compare(field.text, "Other")
    }

    function test_row_without_name() {
        makePanel()
        model.setProperty(1, "markerName", undefined)
        compare(part(card(1), "bandNameField").text, "B2")
    }

    // Each attribute edit goes to the model, then the save, then the
    // announcement; the colour as its text.
    function test_attribute_edits_data() {
        return [
            { tag: "colour", role: "colorValue", value: "#dc2626" },
            { tag: "visibility", role: "markerVisible", value: false },
            { tag: "value type", role: "valueType", value: "peak" }
        ]
    }

    function test_attribute_edits(data) {
        makePanel()
        const order = []
        controller.markersUpdated.connect(() => order.push("announced " + JSON.stringify(model.get(0)[data.role])))
        const first = card(0)
        if (data.role === "colorValue") {
            const selector = part(first, "bandColorSelector")
            mouseClick(selector)
            const palette = part(selector, "palette")
            tryCompare(palette, "opened", true)
            const grid = palette.contentItem
            tryVerify(() => grid.children.length > 30 && grid.children[grid.children.length - 2].y > 0)
            let choice = null
            for (let i = 0; i < grid.children.length && !choice; ++i) {
                if (grid.children[i].objectName === "colorChoice")
                    choice = grid.children[i]
            }
            mouseClick(choice)
        } else if (data.role === "markerVisible") {
            mouseClick(part(first, "bandVisibilityCheckBox"))
        } else {
            part(first, "bandValueTypeSelector").activated(1)
        }
        compare(model.get(0)[data.role], data.value)
        compare(typeof model.get(0)[data.role], typeof data.value)
        compare(controller.answers.calls.map(call => call.name), ["saveCurrentMarkers"])
        compare(order, ["announced " + JSON.stringify(data.value)])
    }

    function test_value_type_change_updates_card() {
        makePanel()
        controller.answers.replies.bandSeriesMetrics = (left, right, type) => series(2).map(entry => Object.assign(
            entry, { y: type === "peak" ? 100 + entry.y : entry.y }))
        controller.markersUpdated()
        const first = card(0)
        const values = part(first, "bandSeriesValues")
        compare(values.displayRows.map(row => values.formatValue(row.y)), ["0.500", "1.500"])
        part(first, "bandValueTypeSelector").activated(1)
        compare(findCaptions(first)[2].text, "Пик")
        compare(values.headerText, "Пик по графикам")
        compare(values.displayRows.map(row => values.formatValue(row.y)), ["100.50", "101.50"])
        compare(part(first, "bandValueTypeSelector").currentIndex, 1)
    }

    function test_tap_selects_and_remove() {
        makePanel()
        mouseClick(card(1), 2, 2)
        compare(controller.answers.callsOf("selectMarker")[0].args, ["band", 1])
        compare(card(1).selected, true)
        compare(Token.name(card(1).color), Token.name(Theme.dark ? Theme.selectionSurfaceColor
                                                                 : panel.applicationStyle.selectedColor))
        compare(Token.name(card(0).color), Token.name(panel.applicationStyle.panelAlternativeColor))
        mouseClick(part(card(1), "bandRemoveButton"))
        compare(controller.answers.callsOf("removeBand")[0].args, [1])
        compare(model.count, 1)
    }

    Component {
        id: screenWindowComponent

        Window {
            property alias content: screenContent

            width: 1100
            height: 720
            visible: true
            title: "Band markers"

            Item {
                id: screenContent
                anchors.fill: parent
            }
        }
    }

    // At 150 % on a 1100 x 720 screen, with the cards at the bottom of the
    // window: the colour palette of the lower card shows whole, and its last
    // swatch picks its colour.
    function test_colour_palette_at_window_bottom() {
        Theme.uiScale = 1.5
        const window = createTemporaryObject(screenWindowComponent, testCase)
        tryVerify(() => window.visible)
        makePanel()
        panel.parent = window.content
        testTools.waitForFrame(panel)
        panel.y = window.height - panel.height - Theme.scaled(8)
        const selector = part(card(1), "bandColorSelector")
        mouseClick(selector)
        const palette = part(selector, "palette")
        tryCompare(palette, "opened", true)
        const grid = palette.contentItem
        const swatches = []
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].objectName === "colorChoice")
                swatches.push(grid.children[i])
        }
        compare(swatches.length, 35)
        tryVerify(() => swatches[34].y > 0)
        for (const swatch of swatches)
            verify(Reach.wholeInView(swatch, window), Reach.describe(swatch, window))
        mouseClick(swatches[34])
        tryCompare(palette, "visible", false)
        compare(model.get(1).colorValue, "#c026d3")
    }

    // ---- reliability

    function test_band_removed_with_draft() {
        makePanel()
        const field = part(card(1), "leftFrequencyField")
        typeInto(field, "3")
        model.remove(1)
        focusSink.forceActiveFocus()
        compare(model.count, 1)
        compare(part(card(0), "leftFrequencyField").text, "10.000")
    }

    function test_markup_literal() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>x</b><img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        makePanel()
        verify(model.setMarkerName(0, markup.slice(0, 40)))
        controller.answers.replies.bandSeriesMetrics = [{ label: markup, color: "#DC2626", y: 1 },
                                                        { label: "S", color: "#2563EB", y: 2 }]
        controller.markersUpdated()
        testTools.waitForFrame(panel)
        compare(part(card(0), "bandNameField").text, markup.slice(0, 40))
        const values = part(card(0), "bandSeriesValues")
        const list = part(values, "markerSeriesValuesList")
        list.forceLayout()
        compare(part(list.itemAtIndex(0), "seriesLabel").text, markup)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 500
            height: 480
            visible: true
            color: Theme.panelColor
            title: "Band markers"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_cards_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_cards(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        model = createTemporaryObject(modelComponent, testCase)
        model.add(10, 20, "#005FCC", 1)
        model.add(30, 40, "#22C55E", 2)
        controller = createTemporaryObject(controllerComponent, testCase, { currentRecordKey: "rec-1",
                                                                            bandModel: model,
                                                                            selectedBandIndex: 0 })
        controller.answers.replies.bandSeriesMetrics = [{ label: "Основной", color: "#DC2626", y: 1.25 },
                                                        { label: "Сравнение", color: "#2563EB", y: 0.004 }]
        panel = createTemporaryObject(panelComponent, window.content, { x: 10, y: 10, width: 480,
                                                                        analysisController: controller,
                                                                        bandModel: model })
        // An edge that would cross the other one, set as text: the red frame.
        const crossing = part(card(1), "leftFrequencyField")
        crossing.editingDraft = true
        crossing.text = "50"
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "band-cards-" + data.mode + ".png"))
        const s = panel.applicationStyle
        const selectedFill = Theme.dark ? Theme.selectionSurfaceColor : s.selectedColor
        verify(distance(pixelAt(window, card(0), card(0).width - 3, card(0).height - 3), selectedFill) <= 12,
               "selected card")
        verify(distance(pixelAt(window, card(1), card(1).width - 3, card(1).height - 3), s.panelAlternativeColor) <= 12,
               "card")
        const field = part(card(1), "leftFrequencyField")
        verify(distance(pixelAt(window, field, 0.25, field.height / 2), Theme.errorColor) <= 16, "red edge")
    }
}
