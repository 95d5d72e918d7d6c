import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token
import "support/reach.js" as Reach

// The harmonic marker table over the analysis controller fake and the
// program's harmonic marker model, hosted in a Flickable of a fixed height:
// sources and groups, column widths, the row window, the maximum state, the
// row edits, literal markup and the look in light and dark.
TestCase {
    id: testCase
    name: "HarmonicMarkerPanel"
    when: windowShown
    visible: true
    width: 760
    height: 520

    Component {
        id: modelComponent

        HarmonicMarkersModel {}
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
        id: hostComponent

        Flickable {
            id: host

            property alias panel: harmonicPanel

            width: 720
            height: 300
            contentWidth: width
            contentHeight: harmonicPanel.implicitHeight
            clip: true

            HarmonicAnalysisPanel {
                id: harmonicPanel

                width: host.width
                height: implicitHeight
                scrollViewport: host
            }
        }
    }

    Item {
        id: focusSink
        x: 740
        y: 500
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    SignalSpy {
        id: rowsSpy
        signalName: "markerRowsChanged"
    }

    property var controller: null
    property var model: null
    property var host: null
    property var panel: null
    property int created: 0
    property int removed: 0

    function init() {
        failOnWarning(/.?/)
        created = 0
        removed = 0
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        rowsSpy.target = null
        host = null
        panel = null
        controller = null
        model = null
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function makeModel(frequencies) {
        model = createTemporaryObject(modelComponent, testCase)
        for (const frequency of frequencies || [])
            model.add(frequency, "", false)
        return model
    }

    // A host with the panel over a controller of record "rec-1".
    function makePanel(frequencies, properties) {
        makeModel(frequencies)
        controller = createTemporaryObject(controllerComponent, testCase, { currentRecordKey: "rec-1", hasSpectrum: true,
                                                                            harmonicModel: model })
        host = createTemporaryObject(hostComponent, testCase)
        panel = host.panel
        panel.analysisController = controller
        panel.harmonicModel = model
        for (const name in properties || {})
            panel[name] = properties[name]
        const repeater = part(panel, "harmonicRowRepeater")
        repeater.itemAdded.connect(() => ++testCase.created)
        repeater.itemRemoved.connect(() => ++testCase.removed)
        settle()
        return panel
    }

    // Waits until the row window is up to date.
    function settle() {
        const refresh = part(panel, "rowRefresh")
        wait(0)
        tryVerify(() => !refresh.running)
        wait(0)
    }

    function rowItems() {
        const repeater = part(panel, "harmonicRowRepeater")
        const items = []
        for (let i = 0; i < repeater.count; ++i)
            items.push(repeater.itemAt(i))
        return items
    }

    function rowOf(uid) {
        return rowItems().filter(item => item.rowUuid === uid)[0] || null
    }

    function markerRow(index) {
        const entry = panel.tableRows.filter(row => !row.groupHeader && row.markerIndex === index)[0]
        verify(entry, "an entry for marker " + index)
        const item = rowOf(entry.uid)
        verify(item, "a row item for marker " + index)
        return item
    }

    function summary() {
        return panel.tableRows.map(row => row.groupHeader
                                   ? "G " + row.label + " " + row.visibleCount + "/" + row.count
                                   : "M" + row.markerIndex + (row.markerVisible ? "" : " hidden"))
    }

    // ---- sources and groups

    function test_sources_data() {
        return [
            { tag: "no model", model: false, rows: [], count: 0 },
            { tag: "markers without a controller", controller: false, frequencies: [10, 20],
              rows: ["G Все гармонические маркеры 2/2", "M0", "M1"], count: 2 },
            { tag: "an empty spectrum", frequencies: [], rows: [], count: 0 },
            { tag: "active spectrum", frequencies: [10, 20, 30],
              rows: ["G Все гармонические маркеры 3/3", "M0", "M1", "M2"], count: 3 },
            { tag: "hidden primary spectrum", frequencies: [10], primaryHidden: true,
              rows: ["G Все гармонические маркеры 0/1", "M0 hidden"], count: 1 },
            { tag: "hidden comparison spectrum active", frequencies: [10], active: "c1",
              comparisons: [{ key: "c1", visible: false }], rows: ["G Все гармонические маркеры 0/1", "M0 hidden"],
              count: 1 },
            { tag: "plot mode with a hidden comparison", frequencies: [10, 20], plot: true,
              sources: [{ key: "rec-1", label: "Основной", markers: null, spectrumVisible: true, count: 2 },
                        { key: "c1", label: "Сравнение", markers: [{ markerUuid: "x1", frequency: 5 },
                                                                   { markerUuid: "x2", frequency: 6 }],
                          spectrumVisible: false, count: 2 },
                        { key: "c2", label: "Пустой", markers: [], spectrumVisible: true, count: 0 }],
              rows: ["G Основной 2/2", "M0", "M1", "G Сравнение 0/2", "M0 hidden", "M1 hidden"], count: 4 },
            { tag: "plot mode, stored markers of a key", frequencies: [10], plot: true,
              stored: { c1: [{ markerUuid: "s1", frequency: 7, markerVisible: false }] },
              sources: [{ key: "c1", label: "", markers: null, spectrumVisible: true, count: 1 }],
              rows: ["G Все гармонические маркеры 0/1", "M0 hidden"], count: 1 },
            { tag: "plot mode without a controller", frequencies: [10], plot: true, controller: false,
              rows: ["G Все гармонические маркеры 1/1", "M0"], count: 1 }
        ]
    }

    function test_sources(data) {
        makePanel(data.frequencies || [])
        if (data.comparisons)
            controller.comparisonSpectra = data.comparisons
        if (data.active)
            controller.activeMarkerSpectrumKey = data.active
        if (data.primaryHidden)
            controller.primarySpectrumVisible = false
        if (data.stored)
            controller.storedHarmonics = data.stored
        if (data.sources)
            controller.plotSources = data.sources
        if (data.plot)
            panel.showPlotHarmonics = true
        if (data.controller === false)
            panel.analysisController = null
        if (data.model === false)
            panel.harmonicModel = null
        settle()
        compare(summary(), data.rows)
        compare(panel.markerCount, data.count)
        compare(part(panel, "harmonicTableHeader").visible, data.count > 0)
        compare(rowItems().length, data.rows.length, "every row is near the top")
        if (data.rows.length > 0) {
            const header = rowItems().filter(item => item.groupHeader)[0]
            const counts = part(header, "harmonicGroupCount")
            compare(counts.text, data.rows[0].split(" ").slice(-1)[0].replace("/", " / "))
        }
    }

    // The entries are kept while the controller swaps its models or a group
    // is switched, and rebuilt exactly once afterwards.
    function test_suspension() {
        makePanel([10, 20, 30], { showPlotHarmonics: true })
        controller.plotSources = [{ key: "rec-1", label: "Основной", markers: null, spectrumVisible: true,
                                    count: model.count }]
        settle()
        rowsSpy.target = panel
        rowsSpy.clear()
        controller.switchingMarkerSpectrum = true
        model.add(40, "", false)
        controller.plotSources = [{ key: "rec-1", label: "Основной", markers: null, spectrumVisible: true,
                                    count: model.count }]
        compare(rowsSpy.count, 0)
        compare(panel.markerRows.length, 3)
        controller.switchingMarkerSpectrum = false
        compare(rowsSpy.count, 1)
        compare(panel.markerRows.length, 4)

        panel.showPlotHarmonics = false
        rowsSpy.clear()
        controller.activeMarkerSpectrumKey = ""
        controller.currentRecordKey = ""
        rowsSpy.clear()
        panel.setMarkerGroupVisible("", false)
        compare(rowsSpy.count, 1, "one rebuild after the group switch")
        compare(summary()[0], "G Все гармонические маркеры 0/4")
        compare(controller.answers.callsOf("saveCurrentMarkers").length, 1)
        verify(!panel.changingGroupVisibility)
    }

    function test_group_check_box() {
        makePanel([10, 20, 30])
        const header = rowItems().filter(item => item.groupHeader)[0]
        const box = part(header, "harmonicGroupVisibilityCheckBox")
        compare(box.checked, true)
        mouseClick(part(markerRow(1), "harmonicVisibilityCheckBox"))
        compare(model.get(1).markerVisible, false)
        compare(controller.answers.callsOf("setSpectrumHarmonicVisible")[0].args, ["rec-1", 1, false])
        compare(box.checked, false)
        compare(box.partiallyChecked, true)
        compare(part(header, "harmonicGroupCount").text, "2 / 3")
        compare(part(header, "harmonicGroupCount").Accessible.name, "Видно маркеров: 2 из 3")
        mouseClick(box)
        compare(controller.answers.callsOf("setSpectrumToolGroupVisible")[0].args, ["rec-1", true, false])
        compare(model.get(1).markerVisible, true)
        compare(box.checked, true)
        compare(box.partiallyChecked, false)
        compare(box.Accessible.name, "Показывать группу: Все гармонические маркеры")
    }

    // ---- sizes

    function test_column_widths_data() {
        return [
            { tag: "scale 1, below the minimum", scale: 1, width: 300,
              sizes: { table: 435, frequency: 65, count: 46, name: 87 } },
            { tag: "scale 1, at the minimum", scale: 1, width: 435,
              sizes: { table: 435, frequency: 65, count: 46, name: 87 } },
            { tag: "scale 1, half the growth", scale: 1, width: 585,
              sizes: { table: 585, frequency: 81, count: 61, name: 175 } },
            { tag: "scale 1, beyond the growth", scale: 1, width: 1035,
              sizes: { table: 1035, frequency: 97, count: 76, name: 563 } },
            { tag: "scale 1.5, below the minimum", scale: 1.5, width: 400,
              sizes: { table: 654, frequency: 98, count: 69, name: 131 } },
            { tag: "scale 1.5, half the growth", scale: 1.5, width: 879,
              sizes: { table: 879, frequency: 122, count: 91.5, name: 263 } }
        ]
    }

    function test_column_widths(data) {
        Theme.uiScale = data.scale
        makePanel([10])
        host.width = data.width
        settle()
        compare(panel.width, data.width)
        compare(panel.tableWidth, data.sizes.table)
        compare(panel.frequencyWidth, data.sizes.frequency)
        compare(panel.countWidth, data.sizes.count)
        compare(panel.nameWidth, data.sizes.name)
        compare(panel.minimumTableWidth, data.scale === 1 ? 435 : 654)
        compare(panel.rowHeight, Math.max(Theme.scaled(30), panel.applicationStyle.controlHeight) + 2 * Theme.scaled(4))
        // The header labels and the row's cells follow the columns.
        const headerRow = part(panel, "harmonicTableHeader").children[0].children
        const labels = []
        for (let i = 0; i < headerRow.length; ++i) {
            if (headerRow[i].objectName === "harmonicHeaderLabel")
                labels.push(headerRow[i])
        }
        compare(labels.map(label => label.width), [data.sizes.name, data.sizes.frequency, data.sizes.count,
                                                   data.sizes.frequency, data.sizes.count, panel.optionsWidth])
        const row = markerRow(0)
        // The row layout places its cells on its next polish.
        tryCompare(part(row, "harmonicFrequencyField"), "width", data.sizes.frequency)
        tryCompare(part(row, "superharmonicCountField"), "width", data.sizes.count)
    }

    Component {
        id: screenWindowComponent

        Window {
            property alias content: screenContent

            width: 1100
            height: 720
            visible: true
            title: "Harmonic markers"

            Item {
                id: screenContent
                anchors.fill: parent
            }
        }
    }

    function test_appearance_cell_in_view_data() {
        return [
            { tag: "scale 1, narrowest", scale: 1 },
            { tag: "scale 1.5, narrowest", scale: 1.5 },
            { tag: "scale 1.5, wider", scale: 1.5, extra: 200 },
            { tag: "scale 2, narrowest", scale: 2 }
        ]
    }

    // The bold, colour and remove buttons of a row and the heading above them
    // show whole at every interface scale, the panel as narrow as its host
    // lets it be or wider.
    function test_appearance_cell_in_view(data) {
        Theme.uiScale = data.scale
        const window = createTemporaryObject(screenWindowComponent, testCase)
        tryVerify(() => window.visible)
        makeModel([50, 100])
        controller = createTemporaryObject(controllerComponent, testCase, { currentRecordKey: "rec-1",
                                                                            hasSpectrum: true, harmonicModel: model })
        host = createTemporaryObject(hostComponent, window.content, { height: 600 })
        panel = host.panel
        panel.analysisController = controller
        panel.harmonicModel = model
        host.width = panel.minimumTableWidth + (data.extra || 0)
        settle()
        const row = markerRow(1)
        const cells = ["harmonicVisibilityCheckBox", "harmonicBoldButton", "harmonicColorSelector",
                       "harmonicRemoveButton"].map(name => part(row, name))
        for (const cell of cells) {
            tryVerify(() => Reach.wholeInView(cell, window), 2000, Reach.describe(cell, window))
            compare([cell.width, cell.height], [Theme.scaled(30), Theme.scaled(30)], cell.objectName)
        }
        const headerRow = part(panel, "harmonicTableHeader").children[0].children
        let heading = null
        for (let i = 0; i < headerRow.length; ++i) {
            if (headerRow[i].text === "Оформление")
                heading = headerRow[i]
        }
        verify(heading, "the appearance heading")
        verify(!heading.truncated, "the heading shows whole: " + heading.width + " for " + heading.implicitWidth)
        // The heading stands above the buttons (the row layout places its
        // cells on whole pixels, the heading row does not).
        const left = cells[1].mapToItem(heading, 0, 0).x
        const right = cells[3].mapToItem(heading, cells[3].width, 0).x
        verify(left >= -3 && right <= heading.width + 3, "buttons " + left + ".." + right + " under the heading")
        // The remove button still removes its marker.
        mouseClick(cells[3])
        compare(controller.answers.callsOf("removeHarmonic").map(call => call.args), [[1]])
    }

    // ---- the row window

    function frequencies(count) {
        return Array.from({ length: count }, (_, i) => 10 + i)
    }

    function test_row_window() {
        makePanel(frequencies(500))
        compare(panel.tableRows.length, 501)
        const pitch = panel.rowHeight + panel.gap
        const bound = Math.ceil((host.height + 2 * Math.max(2 * pitch, 0.6 * host.height)) / pitch) + 2
        verify(rowItems().length <= bound, rowItems().length + " items for a bound of " + bound)
        verify(rowItems().length >= Math.floor(host.height / pitch), "the visible rows exist")
        const before = created

        // Inside the margin: nothing is created or removed.
        host.contentY = 10
        settle()
        compare(created, before)
        compare(removed, 0)

        // Far down: the rows in view exist, the count stays bounded.
        host.contentY = 10000
        settle()
        verify(created > before)
        verify(rowItems().length <= bound)
        const top = panel.tableRows.length
        const rowsTop = part(panel, "harmonicRows").y
        for (let y = host.contentY; y < host.contentY + host.height; y += pitch) {
            const index = Math.floor((y - rowsTop) / pitch)
            verify(rowItems().some(item => item.rowIndex === index), "row " + index + " in view")
        }
        verify(top > 0)
    }

    function test_insert_above_keeps_items() {
        makePanel(frequencies(20))
        const kept = rowItems()
        const uids = kept.map(item => item.rowUuid)
        model.insert(0, { markerUuid: "inserted", itemId: 0, markerName: "X", markerNameCustomized: true,
                          frequency: 5, harmonicCount: 1, harmonicOrders: [{ order: 1 }], lineWidth: 1,
                          colorValue: "#6F42C1", snapToMaximum: false, labelVisible: true, markerVisible: true,
                          modulations: [] })
        settle()
        for (let i = 0; i < uids.length; ++i) {
            const item = rowOf(uids[i])
            if (item === null)
                continue
            compare(item, kept[i], "row item of " + uids[i] + " kept")
        }
        const stillShown = uids.filter(uid => rowOf(uid) !== null).length
        verify(stillShown >= uids.length - 2, stillShown + " of " + uids.length + " row items kept")
        compare(markerRow(0).marker.markerUuid, "inserted")
    }

    function test_typing_row_keeps_item_when_scrolled_away() {
        makePanel(frequencies(200))
        const row = markerRow(1)
        const uid = row.rowUuid
        const field = part(row, "harmonicNameField")
        field.forceActiveFocus()
        field.selectAll()
        keyClick("Q")
        compare(panel.editingMarkerUuid, uid)
        host.contentY = 6000
        settle()
        const kept = rowOf(uid)
        compare(kept, row, "the edited row keeps its item")
        verify(field.activeFocus)
        compare(field.text, "Q")
        focusSink.forceActiveFocus()
        compare(panel.editingMarkerUuid, "")
        settle()
        compare(rowOf(uid), null, "gone at the next update once the focus has left")
        compare(model.get(1).markerName, "Q", "leaving the field finished the edit")
    }

    function test_hidden_panel() {
        makePanel(frequencies(30))
        verify(rowItems().length > 0)
        panel.visible = false
        settle()
        compare(rowItems().length, 0)
        compare(panel.markerRows.length, 0)
        model.add(100, "", false)
        compare(panel.markerCount, 31)
        panel.visible = true
        settle()
        verify(rowItems().length > 0)
        compare(panel.markerRows.length, 31)
    }

    // ---- maximum state

    function test_maximum_state() {
        makePanel([10])
        const button = part(panel, "addHarmonicButton")
        compare(button.enabled, true)
        mouseClick(button)
        compare(controller.answers.callsOf("addHarmonic")[0].args, [])
        controller.answers.replies.hasHarmonicAtMaximum = true
        controller.markersUpdated()
        compare(button.enabled, true, "recomputed on the next turn")
        tryCompare(button, "enabled", false)
        model.remove(0)
        tryCompare(button, "enabled", true)
        controller.hasSpectrum = false
        compare(button.enabled, false, "a spectrum of one point")
        const restore = part(panel, "restoreCalculatedHarmonicsButton")
        compare(restore.visible, false)
        controller.hasCalculatedHarmonics = true
        compare(restore.visible, true)
    }

    function test_restore_keeps_scroll_position() {
        makePanel(frequencies(100))
        controller.hasCalculatedHarmonics = true
        controller.answers.replies.restoreCalculatedHarmonics = true
        host.contentY = 1200
        panel.restoreCalculatedMarkers()
        host.contentY = 0
        tryCompare(host, "contentY", 1200)
        // A shorter list: the end.
        host.contentY = 3000
        panel.restoreCalculatedMarkers()
        for (let i = 0; i < 60; ++i)
            model.remove(0)
        tryVerify(() => host.contentY === Math.max(0, host.contentHeight - host.height))
        controller.answers.replies.restoreCalculatedHarmonics = false
        wait(20)
        host.contentY = 100
        panel.restoreCalculatedMarkers()
        wait(20)
        compare(host.contentY, 100, "nothing restored, nothing moved")
    }

    // ---- row edits

    function test_superharmonic_count_data() {
        return [
            { tag: "orders 1, 2, 5, 9 to 2", orders: [1, 2, 5, 9], shown: "3", type: "2", result: [1, 2, 5] },
            { tag: "orders 1, 2, 5, 9 to 5", orders: [1, 2, 5, 9], shown: "3", type: "5",
              result: [1, 2, 5, 9, 10, 11] },
            { tag: "orders 2 and 3 to 3", orders: [2, 3], shown: "2", type: "3", result: [1, 2, 3, 4] },
            { tag: "legacy count 4", orders: null, legacy: 4, shown: "3", type: "0", result: [1] },
            { tag: "100 is not acceptable", orders: [1, 2], shown: "1", type: "100", result: [1, 2] },
            { tag: "99", orders: [1], shown: "0", type: "99", count: 100 }
        ]
    }

    function test_superharmonic_count(data) {
        makePanel([10])
        if (data.orders === null) {
            model.setProperty(0, "harmonicOrders", undefined)
            model.setProperty(0, "harmonicCount", data.legacy)
        } else {
            verify(model.setOrders(0, data.orders))
        }
        settle()
        const field = part(markerRow(0), "superharmonicCountField")
        compare(field.text, data.shown)
        if (data.orders && data.orders.length === 4)
            compare(part(field, "superharmonicToolTip").text, "Порядки: ×1, ×2, ×5, ×9")
        field.forceActiveFocus()
        field.selectAll()
        for (const ch of data.type)
            keyClick(ch)
        keyClick(Qt.Key_Return)
        focusSink.forceActiveFocus()
        if (data.result)
            compare(model.ordersAt(0), data.result)
        else
            compare(model.ordersAt(0).length, data.count)
        compare(part(markerRow(0), "superharmonicCountField").text,
                String(model.ordersAt(0).filter(order => order > 1).length))
    }

    function test_edits_data() {
        return [
            { tag: "frequency with a decimal comma", field: "harmonicFrequencyField", keys: "12,5",
              call: "updateHarmonicFrequency", args: [[0, 1, false], [0, 12, false], [0, 12.5, false]] },
            { tag: "name cleared", field: "harmonicNameField", keys: "", finish: true, name: "H1" },
            { tag: "name typed", field: "harmonicNameField", keys: " Shaft ", finish: true, name: "Shaft" },
            { tag: "bold", button: "harmonicBoldButton", lineWidth: 3 },
            { tag: "remove", button: "harmonicRemoveButton", call: "removeHarmonic", args: [[0]] },
            { tag: "visibility", button: "harmonicVisibilityCheckBox", call: "setSpectrumHarmonicVisible",
              args: [["rec-1", 0, false]] }
        ]
    }

    function test_edits(data) {
        makePanel([50])
        const row = markerRow(0)
        if (data.field) {
            const field = part(row, data.field)
            field.forceActiveFocus()
            field.selectAll()
            if (data.keys.length === 0)
                keyClick(Qt.Key_Delete)
            for (const ch of data.keys)
                keyClick(ch === " " ? Qt.Key_Space : ch)
            if (data.finish)
                keyClick(Qt.Key_Return)
        } else {
            mouseClick(part(row, data.button))
        }
        if (data.call) {
            const calls = controller.answers.callsOf(data.call).map(call => call.args.slice(0, data.args[0].length))
            compare(calls, data.args)
        }
        if (data.name !== undefined) {
            compare(model.get(0).markerName, data.name)
            compare(part(markerRow(0), "harmonicNameField").text, data.name)
        }
        if (data.lineWidth !== undefined) {
            compare(model.get(0).lineWidth, data.lineWidth)
            verify(part(markerRow(0), "harmonicBoldButton").boldMarker)
            mouseClick(part(markerRow(0), "harmonicBoldButton"))
            compare(model.get(0).lineWidth, 1)
        }
    }

    function test_colour_written_as_text() {
        makePanel([50])
        const selector = part(markerRow(0), "harmonicColorSelector")
        compare(Token.name(selector.selectedColor), Token.name(Theme.defaultHarmonicColor))
        mouseClick(selector)
        const palette = part(selector, "palette")
        tryCompare(palette, "opened", true)
        const grid = palette.contentItem
        tryVerify(() => grid.children.length > 30 && grid.children[grid.children.length - 2].y > 0)
        let first = null
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].objectName === "colorChoice") {
                first = grid.children[i]
                break
            }
        }
        mouseClick(first)
        compare(model.get(0).colorValue, "#dc2626")
        compare(typeof model.get(0).colorValue, "string")
        compare(controller.answers.callsOf("saveCurrentMarkers").length, 1)
    }

    function test_first_sideband_set() {
        makePanel([50])
        const row = markerRow(0)
        compare(part(row, "harmonicModulationSelector").visible, false)
        const offset = part(row, "modulationOffsetField")
        compare(offset.text, "0.000")
        compare(part(offset, "modulationOffsetToolTip").text, "Отступ боковых линий от каждой гармоники, Гц")
        offset.forceActiveFocus()
        offset.selectAll()
        keyClick("5")
        let sets = model.modulationArray(0)
        compare(sets.length, 1)
        compare([sets[0].harmonicOrder, sets[0].frequency, sets[0].count], [0, 5, 0])
        const count = part(markerRow(0), "sidebandCountField")
        count.forceActiveFocus()
        count.selectAll()
        keyClick("2")
        keyClick(Qt.Key_Return)
        sets = model.modulationArray(0)
        compare(sets[0].count, 2)
        compare(part(markerRow(0), "modulationOffsetToolTip").text, "Все гармоники · М1 · ±5.000 Гц · 2")
    }

    function test_modulation_description() {
        makePanel([50])
        const row = markerRow(0)
        compare(row.modulationDescription({ harmonicOrder: 2, label: "", frequency: 12.5, count: 3,
                                             markerVisible: false }, 1), "×2 · М2 · ±12.500 Гц · 3 (скрыта)")
        compare(row.modulationDescription({ harmonicOrder: 0, label: "Зуб", frequency: 1, count: 1 }, 0),
                "Все гармоники · Зуб · ±1.000 Гц · 1")
    }

    function test_current_index_data() {
        return [
            { tag: "the marker at its index", change: "none", index: 0 },
            { tag: "another marker at the index", change: "replace", index: -1 },
            { tag: "index beyond the model", change: "shrink", index: -1 },
            { tag: "activation fails", change: "unknown key", index: -1 }
        ]
    }

    function test_current_index(data) {
        makePanel([50, 60])
        const row = markerRow(1)
        const uid = row.rowUuid
        // The changes below leave the row's entry as it was: the entry list
        // is kept while the controller swaps its models.
        panel.showPlotHarmonics = true
        controller.plotSources = [{ key: "rec-1", label: "Основной", markers: null, spectrumVisible: true, count: 2 }]
        settle()
        const plotRow = markerRow(1)
        controller.switchingMarkerSpectrum = true
        if (data.change === "replace")
            model.insert(0, { markerUuid: "someone-else", frequency: 1, harmonicCount: 1, markerVisible: true })
        else if (data.change === "shrink")
            model.remove(1)
        else if (data.change === "unknown key")
            controller.currentRecordKey = "rec-2"
        compare(plotRow.currentIndex(), data.index === 0 ? 1 : -1)
        controller.switchingMarkerSpectrum = false
        verify(uid.length > 0)
    }

    function test_plot_mode_tap_activates_spectrum() {
        makePanel([50])
        controller.comparisonSpectra = [{ key: "c1", label: "Сравнение", visible: true }]
        controller.plotSources = [{ key: "rec-1", label: "Основной", markers: null, spectrumVisible: true, count: 1 },
                                  { key: "c1", label: "Сравнение", markers: null, spectrumVisible: true, count: 1 }]
        controller.storedHarmonics = { c1: [{ markerUuid: "c-marker", markerName: "H1", frequency: 70 }] }
        panel.showPlotHarmonics = true
        settle()
        const comparisonRow = rowItems().filter(item => !item.groupHeader && item.entry.spectrumKey === "c1")[0]
        verify(comparisonRow)
        // The live model now holds the comparison's marker once it is active.
        model.setProperty(0, "markerUuid", "c-marker")
        mouseClick(comparisonRow, 2, comparisonRow.height / 2)
        compare(controller.activeMarkerSpectrumKey, "c1")
        compare(controller.statusMessage, "Активный спектр для маркеров: Сравнение")
        compare(controller.selectedHarmonicIndex, 0)
        compare(controller.answers.callsOf("selectMarker")[0].args, ["harmonic", 0])
    }

    // ---- reliability

    function test_markup_literal() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<b>x</b><img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        makePanel([50], { showPlotHarmonics: true })
        controller.plotSources = [{ key: "rec-1", label: markup, markers: null, spectrumVisible: true, count: 1 }]
        verify(model.setMarkerName(0, markup.slice(0, 40)))
        settle()
        testTools.waitForFrame(host)
        const header = rowItems().filter(item => item.groupHeader)[0]
        compare(part(header, "harmonicGroupLabel").text, markup)
        compare(part(header, "harmonicGroupLabel").textFormat, Text.PlainText)
        compare(part(markerRow(0), "harmonicNameField").text, markup.slice(0, 40))
        compare(part(markerRow(0), "harmonicNameToolTip").text, markup)
        wait(50)
        compare(probe.connections, 0)
    }

    function test_orders_in_any_shape_data() {
        return [
            { tag: "text, read by its characters", orders: "1,2,3", count: 2 },
            { tag: "number", orders: 5, count: 0 },
            { tag: "object with index keys", orders: ({ 0: { order: 1 }, 1: { order: 4 }, length: 2 }), count: 1 },
            { tag: "huge claimed length", orders: ({ length: 1e9 }), count: 0 }
        ]
    }

    function test_orders_in_any_shape(data) {
        makePanel([50])
        model.setProperty(0, "harmonicOrders", data.orders)
        settle()
        compare(markerRow(0).superharmonicCount, data.count)
    }

    function test_large_modulation_counts() {
        makePanel([50])
        model.setProperty(0, "modulations", [{ harmonicOrder: 0, frequency: 4, count: 101 }])
        settle()
        compare(part(markerRow(0), "sidebandCountField").text, "101")
        model.setProperty(0, "modulations", [{ harmonicOrder: 0, frequency: 4, count: 1e9 }])
        settle()
        compare(part(markerRow(0), "sidebandCountField").text, String(1e9))
    }

    // Three sideband sets on one marker: the selector lists them, the fields
    // follow the chosen set and an edit changes only that set.
    function test_three_set_selector() {
        makePanel([50])
        model.setProperty(0, "modulations", [{ harmonicOrder: 0, frequency: 4, count: 1 },
                                             { harmonicOrder: 2, frequency: 5, count: 2, label: "Зуб" },
                                             { harmonicOrder: 0, frequency: 6, count: 3, markerVisible: false }])
        settle()
        const selector = part(markerRow(0), "harmonicModulationSelector")
        verify(selector.visible)
        compare(selector.model, ["Все гармоники · М1 · ±4.000 Гц · 1", "×2 · Зуб · ±5.000 Гц · 2",
                                 "Все гармоники · М3 · ±6.000 Гц · 3 (скрыта)"])
        compare(selector.currentIndex, 0)
        compare(part(markerRow(0), "modulationOffsetField").text, "4.000")
        // Chosen as a user does: the box opened, the third row clicked.
        mouseClick(selector)
        tryVerify(() => selector.popup.opened)
        const options = selector.popup.contentItem
        tryVerify(() => options.itemAtIndex(2) && options.itemAtIndex(2).height > 0)
        mouseClick(options.itemAtIndex(2))
        tryVerify(() => !selector.popup.visible)
        const rowBefore = markerRow(0)
        compare(selector.currentIndex, 2)
        compare(part(markerRow(0), "modulationOffsetField").text, "6.000")
        compare(part(markerRow(0), "sidebandCountField").text, "3")
        const offset = part(markerRow(0), "modulationOffsetField")
        offset.forceActiveFocus()
        offset.selectAll()
        keyClick("7")
        keyClick(Qt.Key_Return)
        const sets = model.modulationArray(0)
        compare(sets.map(set => [set.frequency, set.count]), [[4, 1], [5, 2], [7, 3]])
        compare(controller.answers.callsOf("saveCurrentMarkers").length, 1)
        compare(markerRow(0), rowBefore)
        compare(part(markerRow(0), "harmonicModulationSelector").currentIndex, 2)
    }

    // A stored count above the field's usual maximum survives an edit of the
    // offset alone; typing a new count above it is refused.
    function test_large_stored_count_kept_on_offset_edit() {
        makePanel([50])
        model.setProperty(0, "modulations", [{ harmonicOrder: 0, frequency: 4, count: 150 }])
        settle()
        const offset = part(markerRow(0), "modulationOffsetField")
        offset.forceActiveFocus()
        offset.selectAll()
        keyClick("9")
        keyClick(Qt.Key_Return)
        let sets = model.modulationArray(0)
        compare([sets[0].frequency, sets[0].count], [9, 150])
        compare(part(markerRow(0), "sidebandCountField").text, "150")
        const count = part(markerRow(0), "sidebandCountField")
        count.forceActiveFocus()
        count.selectAll()
        for (const ch of "120")
            keyClick(ch)
        keyClick(Qt.Key_Return)
        sets = model.modulationArray(0)
        compare(sets[0].count, 150, "a new count above 100 is not stored")
        compare(part(markerRow(0), "sidebandCountField").text, "150")
    }

    function test_marker_removed_with_draft() {
        makePanel([50, 60])
        const field = part(markerRow(0), "harmonicFrequencyField")
        field.forceActiveFocus()
        field.selectAll()
        keyClick("7")
        model.remove(0)
        settle()
        compare(panel.markerCount, 1)
        compare(markerRow(0).marker.frequency, 60)
    }

    function test_destroyed_with_timers_pending() {
        makePanel(frequencies(50))
        host.contentY = 800
        controller.markersUpdated()
        verify(part(panel, "maximumRefresh").running || part(panel, "rowRefresh").running)
        host.destroy()
        host = null
        panel = null
        wait(40)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 760
            height: 420
            visible: true
            color: Theme.panelColor
            title: "Harmonic markers"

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

    function test_look_table_data() {
        return [{ tag: "light single", mode: "light" }, { tag: "dark single", mode: "dark" },
                { tag: "light grouped", mode: "light", grouped: true },
                { tag: "dark grouped", mode: "dark", grouped: true }]
    }

    function test_look_table(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        makeModel([50, 100, 150])
        verify(model.setOrders(0, [1, 2, 3]))
        model.setProperty(1, "lineWidth", 3)
        controller = createTemporaryObject(controllerComponent, testCase, { currentRecordKey: "rec-1",
                                                                            hasSpectrum: true, harmonicModel: model,
                                                                            selectedHarmonicIndex: 1 })
        host = createTemporaryObject(hostComponent, window.content, { width: 740, height: 400 })
        panel = host.panel
        panel.analysisController = controller
        panel.harmonicModel = model
        if (data.grouped) {
            controller.plotSources = [
                { key: "rec-1", label: "Основной спектр", markers: null, spectrumVisible: true, count: 3 },
                { key: "c1", label: "Сравнение", markers: [{ markerUuid: "c", markerName: "H1", frequency: 70 }],
                  spectrumVisible: false, count: 1 }]
            panel.showPlotHarmonics = true
        }
        settle()
        // A draft in the error frame.
        const field = part(markerRow(2), "superharmonicCountField")
        field.forceActiveFocus()
        field.selectAll()
        keyClick("1")
        keyClick("0")
        keyClick("0")
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "harmonic-table-" + data.tag.replace(" ", "-") + ".png"))
        const s = panel.applicationStyle
        const headerBar = part(panel, "harmonicTableHeader")
        verify(distance(pixelAt(window, headerBar, 3, 3), s.controlColor) <= 12, "header fill")
        const group = rowItems().filter(item => item.groupHeader)[0]
        verify(distance(pixelAt(window, group, 2, 2), s.controlColor) <= 12, "group header fill")
        verify(distance(pixelAt(window, markerRow(0), 2, 2), s.panelAlternativeColor) <= 12, "row fill")
        verify(distance(pixelAt(window, markerRow(1), 2, 2), s.selectedColor) <= 12, "selected row fill")
        verify(distance(pixelAt(window, field, 0.25, field.height / 2), Theme.errorColor) <= 16, "error frame")
        if (data.grouped) {
            const hidden = rowItems().filter(item => item.groupHeader && item.entry.spectrumKey === "c1")[0]
            verify(hidden)
            compare(part(hidden, "harmonicGroupLabel").text, "Сравнение · спектр скрыт")
            compare(part(hidden, "harmonicGroupVisibilityCheckBox").enabled, false)
        }
    }
}
