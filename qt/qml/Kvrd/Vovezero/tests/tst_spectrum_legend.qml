import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The spectrum legend over a fake analysis controller: the listed series and
// their order, counts, select-all, the cards and their actions, branches and
// card heights, profiling, the in-place series model with its scroll anchor,
// the card pool, drag reordering, hostile keys and markup, and the look in
// light and dark.
TestCase {
    id: testCase
    name: "SpectrumLegend"
    when: windowShown
    visible: true
    width: 640
    height: 640

    // Read by a controller's recordDisplayLabel without a change signal, so
    // that a test can make it throw without re-evaluating any binding.
    property var labelFailure: ({ on: false })

    Component {
        id: controllerComponent

        FakeAnalysisController {
            function recordDisplayLabel(record) {
                if (testCase.labelFailure.on)
                    throw new Error("label failed")
                return record && record.label ? String(record.label) : "Основной спектр"
            }
        }
    }

    Component {
        id: legendComponent

        SpectrumLegendOverlay {
            x: 10
            y: 10
            width: 300
            height: 400
            expanded: true
        }
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    SignalSpy {
        id: detachSpy
        signalName: "comparisonDetachRequested"
    }

    SignalSpy {
        id: primaryRemovalSpy
        signalName: "primaryRemovalRequested"
    }

    function init() {
        failOnWarning(/.*/)
        labelFailure.on = false
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
        detachSpy.clear()
        primaryRemovalSpy.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
    }

    // ---- fixtures

    function entry(key, index, fields) {
        return Object.assign({ key: key, label: "Спектр " + key, fileName: key + ".wav", visible: true,
                               color: "#22C55E", recordTime: "2024-01-" + String(10 + index).padStart(2, "0")
                               + " 10:00:00", hasExceedance: false, rmsValue: NaN }, fields || {})
    }

    function entries(count, prefix) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(entry((prefix || "c") + i, i, { recordTime: "2024-01-01 10:00:00" }))
        return list
    }

    function makeController(fields) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        for (const name in fields)
            controller[name] = fields[name]
        return controller
    }

    function makeLegend(controller, properties) {
        const legend = createTemporaryObject(legendComponent, testCase,
                                             Object.assign({ analysisController: controller }, properties || {}))
        verify(legend)
        settle(legend)
        return legend
    }

    function timer(legend, name) {
        const found = findChild(legend, name)
        verify(found, name)
        return found
    }

    // Waits until the deferred model, geometry and slot work has run.
    function settle(legend) {
        const timers = ["seriesRefreshTimer", "seriesGeometryTimer", "seriesCardsTimer"].map(name => timer(legend, name))
        const column = findChild(legend, "spectrumLegendColumn")
        wait(0)
        tryVerify(() => !isPolishScheduled(column) && timers.every(t => !t.running), 5000, "legend laid out")
    }

    function repeater(legend) {
        return findChild(legend, "seriesCardControls")
    }

    function activeCards(legend) {
        const cards = []
        const slots = repeater(legend)
        for (let i = 0; i < slots.count; ++i) {
            const card = slots.itemAt(i)
            if (card && card.slotActive)
                cards.push(card)
        }
        return cards.sort((a, b) => a.y - b.y)
    }

    function activeKeys(legend) {
        return activeCards(legend).map(card => card.seriesKey)
    }

    function cardOf(legend, key) {
        const card = activeCards(legend).find(item => item.seriesKey === key)
        verify(card, "card " + key + " among " + JSON.stringify(activeKeys(legend)))
        return card
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function pendingKeys(legend) {
        return legend.pendingSeriesItems.map(item => item.key)
    }

    function sameColor(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " against " + expected)
    }

    // ---- series and counts

    function test_order_data() {
        const time = (day) => "2024-03-" + day + " 10:00:00"
        return [
            { tag: "rank first", order: ["b", "a"], record: { recordTime: time("20") },
              spectra: [entry("a", 0, { recordTime: time("01") }), entry("b", 1, { recordTime: time("02") })],
              expected: ["b", "a", "p"] },
            { tag: "newest first, unparsable last", order: [], record: { recordTime: time("15") },
              spectra: [entry("a", 0, { recordTime: time("10") }), entry("b", 1, { recordTime: "bad" }),
                        entry("c", 2, { recordTime: time("20") }), entry("d", 3, { recordTime: "" })],
              expected: ["c", "p", "a", "b", "d"] },
            { tag: "ties by source index, primary first", order: [], record: { recordTime: time("15") },
              spectra: [entry("a", 0, { recordTime: time("15") }), entry("b", 1, { recordTime: time("15") })],
              expected: ["p", "a", "b"] },
            { tag: "ordered before unordered", order: ["old"], record: null,
              spectra: [entry("new", 0, { recordTime: time("25") }), entry("old", 1, { recordTime: time("01") })],
              expected: ["old", "new"] },
            { tag: "no record, two spectra", order: [], record: null,
              spectra: [entry("a", 0), entry("b", 1)], expected: ["b", "a"] }
        ]
    }

    function test_order(data) {
        const controller = makeController({ selectedRecord: data.record, currentRecordKey: data.record ? "p" : "",
                                            comparisonSpectra: data.spectra, comparisonOrder: data.order })
        const legend = makeLegend(controller)
        compare(pendingKeys(legend), data.expected)
        compare(legend.seriesCount, data.expected.length)
        compare(activeKeys(legend), data.expected)
        compare(part(legend, "spectrumLegendTitle").text, "Графики (" + data.expected.length + ")")
        compare(legend.pendingSeriesItems[0].primary, data.expected[0] === "p")
    }

    // The current record's duplicate and detached entries are neither listed
    // nor counted; a detached entry still offers the clear button; the count
    // does not follow the legend's visibility.
    function test_counts() {
        const controller = makeController({ selectedRecord: { label: "Запись", recordFileName: "p.wav" },
                                            currentRecordKey: "p",
                                            comparisonSpectra: [entry("p", 0), entry("d", 1, { detached: true })] })
        const legend = makeLegend(controller)
        compare(legend.seriesCount, 1)
        compare(pendingKeys(legend), ["p"])
        compare(legend.pendingSeriesItems[0].label, "Запись")
        compare(legend.pendingSeriesItems[0].fileName, "p.wav")
        const clear = part(legend, "spectrumLegendClear")
        verify(clear.visible)
        mouseClick(clear)
        compare(controller.answers.callsOf("clearComparisonSpectra").map(call => call.args), [[true]])
        compare(legend.seriesCount, 1)
        verify(!clear.visible, "nothing left to clear")
        controller.comparisonSpectra = [entry("x", 0)]
        controller.comparisonRemovalEnabled = false
        verify(!clear.visible, "removal off")
        legend.visible = false
        compare(legend.seriesCount, 2)
        compare(legend.pendingSeriesItems.length, 0)
        settle(legend)
        compare(activeKeys(legend), [])
        const empty = makeLegend(null)
        compare(empty.seriesCount, 0)
        verify(!empty.visible)
        compare(empty.primaryLabel(), "Основной спектр")
    }

    // Fallbacks of a comparison entry without label, colour or exceedance colour.
    function test_item_fallbacks() {
        const controller = makeController({ comparisonSpectra: [{ key: 7, visible: 1, hasExceedance: "yes" }] })
        const legend = makeLegend(controller)
        const item = legend.pendingSeriesItems[0]
        compare(item.key, "7")
        compare(item.label, "Спектр")
        compare(item.fileName, "")
        sameColor(item.color, legend.applicationStyle.chartPrimaryColor, "colour")
        sameColor(item.exceedanceColor, legend.applicationStyle.chartExceedanceColor, "exceedance colour")
        compare(item.visible, true)
        compare(item.hasExceedance, true)
        verify(isNaN(item.rmsValue) && isNaN(item.threshold) && isNaN(item.statePriority))
    }

    // ---- select-all

    function test_select_all_data() {
        return [
            { tag: "all shown", shown: [true, true], checked: true, partial: false, request: false,
              tip: "Снять выделение: скрыть все графики" },
            { tag: "some shown", shown: [true, false], checked: false, partial: true, request: false,
              tip: "Снять выделение: скрыть все графики" },
            { tag: "none shown", shown: [false, false], checked: false, partial: false, request: true,
              tip: "Выделить все: показать все графики" }
        ]
    }

    function test_select_all(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0, { visible: data.shown[0] }),
                                                                entry("b", 1, { visible: data.shown[1] })] })
        const legend = makeLegend(controller)
        const box = part(legend, "spectrumLegendSelectAll")
        compare(box.checked, data.checked)
        compare(box.partiallyChecked, data.partial)
        compare(part(legend, "spectrumLegendSelectAllToolTip").text, data.tip)
        compare(box.Accessible.description, "Показать или скрыть все графики текущей вкладки")
        mouseClick(box)
        compare(controller.answers.callsOf("setAllSpectraVisible").map(call => call.args), [[data.request]])
        compare(box.checked, data.request)
        compare(box.partiallyChecked, false)
    }

    // ---- cards

    function test_card_colors_data() {
        return [
            { tag: "plain", fields: {}, active: false, surface: "panelAlternativeColor", border: "subtleBorderColor" },
            { tag: "warning", fields: { hasExceedance: true, statePriority: 1, exceedanceColor: "#F59E0B" },
              active: false, surface: "warningSurfaceColor", border: "#F59E0B" },
            { tag: "error", fields: { hasExceedance: true, statePriority: 2, exceedanceColor: "#B91C1C" },
              active: false, surface: "errorSurfaceColor", border: "#B91C1C" },
            { tag: "error without colour", fields: { hasExceedance: true, statePriority: 3, exceedanceColor: "" },
              active: false, surface: "errorSurfaceColor", border: "chartExceedanceColor" },
            { tag: "active over error", fields: { hasExceedance: true, statePriority: 2, exceedanceColor: "#B91C1C" },
              active: true, surface: "errorSurfaceColor", border: "accentColor" },
            { tag: "active plain", fields: {}, active: true, surface: "panelAlternativeColor", border: "accentColor" }
        ]
    }

    function test_card_colors(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0, data.fields)],
                                            activeMarkerSpectrumKey: data.active ? "a" : "" })
        const legend = makeLegend(controller)
        const style = legend.applicationStyle
        const card = cardOf(legend, "a")
        sameColor(card.color, style[data.surface], "surface")
        sameColor(card.border.color, data.border.charAt(0) === "#" ? data.border : style[data.border], "border")
        compare(card.border.width, data.active ? style.focusBorderWidth : 1)
        compare(part(card, "seriesActiveDot").visible, data.active)
    }

    function test_header_data() {
        return [
            { tag: "plain", fields: {}, height: 44, line: "" },
            { tag: "exceedance", fields: { hasExceedance: true, statePriority: 2, rmsValue: 1.25, exceedanceThreshold: 1 },
              height: 58, line: "СКЗ 1.250 > 1.000" },
            { tag: "unknown rms", fields: { hasExceedance: true, statePriority: 1, exceedanceThreshold: 1 },
              height: 58, line: "СКЗ - > 1.000" }
        ]
    }

    function test_header(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0, data.fields)] })
        const legend = makeLegend(controller)
        const card = cardOf(legend, "a")
        compare(card.height, Theme.scaled(data.height))
        compare(part(card, "seriesHeader").height, Theme.scaled(data.height))
        const line = part(card, "seriesRmsLine")
        compare(line.visible, data.line.length > 0)
        if (data.line.length > 0)
            compare(line.text, data.line)
        compare(part(card, "seriesLabel").text, "Спектр a")
        compare(part(card, "seriesFileName").text, "a.wav")
    }

    // The primary spectrum's own state, its remove button and right click.
    function test_primary_card() {
        const controller = makeController({ selectedRecord: { label: "Основная", recordTime: "2024-01-01 10:00:00" },
                                            currentRecordKey: "p", primarySpectrumVisible: false,
                                            pointHasExceedance: true, pointStatePriority: 2, pointRmsValue: 2,
                                            spectrumExceedanceThreshold: 1.5, comparisonSpectra: [entry("a", 0)] })
        const legend = makeLegend(controller)
        detachSpy.target = legend
        primaryRemovalSpy.target = legend
        const card = cardOf(legend, "p")
        compare(part(card, "seriesRmsLine").text, "СКЗ 2.000 > 1.500")
        compare(part(card, "seriesVisibilityToggle").checked, false)
        const remove = part(card, "seriesRemoveButton")
        verify(!remove.visible, "primary removal off")
        legend.primaryRemovalEnabled = true
        verify(remove.visible)
        mouseClick(remove)
        compare(primaryRemovalSpy.count, 1)
        mouseClick(part(card, "seriesLabelBlock"), 5, 5, Qt.RightButton)
        compare(detachSpy.count, 1)
        compare(detachSpy.signalArguments[0][0], -1)
        mouseClick(part(card, "seriesVisibilityToggle"))
        compare(controller.answers.callsOf("setPrimarySpectrumVisible").map(call => call.args), [[true]])
        settle(legend)
        compare(part(card, "seriesVisibilityToggle").checked, true)
        part(card, "seriesColorSelector").colorSelected("#DC2626")
        compare(controller.primarySpectrumColor, "#dc2626")
        compare(part(card, "seriesColorSelector").toolTipText, "Выбрать цвет спектра")
    }

    function test_comparison_card_actions() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0), entry("b", 1, { visible: false })] })
        const legend = makeLegend(controller)
        detachSpy.target = legend
        const card = cardOf(legend, "b")
        mouseClick(part(card, "seriesVisibilityToggle"))
        compare(controller.answers.callsOf("setComparisonSpectrumVisible").map(call => call.args), [[1, true]])
        part(card, "seriesColorSelector").colorSelected("#22C55E")
        compare(controller.answers.callsOf("setComparisonSpectrumColor").map(call => call.args), [[1, "#22c55e"]])
        mouseClick(part(cardOf(legend, "a"), "seriesHeader"), 30, 2, Qt.RightButton)
        compare(detachSpy.signalArguments.map(args => args[0]), [0])
        const remove = part(cardOf(legend, "b"), "seriesRemoveButton")
        verify(remove.visible)
        mouseClick(remove)
        compare(controller.answers.callsOf("removeComparisonSpectrum").map(call => call.args), [[1]])
        controller.comparisonRemovalEnabled = false
        verify(!part(cardOf(legend, "a"), "seriesRemoveButton").visible)
    }

    // A click on the label block or the header activates the spectrum; the
    // toggle and the box keep their own actions.
    function test_activation_data() {
        return [
            { tag: "label block", target: "seriesLabelBlock", at: "centre", activates: true },
            { tag: "header", target: "seriesHeader", at: "above toggle", activates: true },
            { tag: "toggle", target: "seriesBranchToggle", at: "centre", activates: false },
            { tag: "box", target: "seriesVisibilityToggle", at: "centre", activates: false }
        ]
    }

    function test_activation(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0), entry("b", 1)] })
        const legend = makeLegend(controller)
        const card = cardOf(legend, "a")
        const target = part(card, data.target)
        if (data.at === "centre") {
            mouseClick(target)
        } else {
            const toggle = part(card, "seriesBranchToggle")
            const point = toggle.mapToItem(target, toggle.width / 2, 0)
            verify(toggle.y > 2, "room above the toggle")
            mouseClick(target, point.x, 1)
        }
        compare(controller.answers.callsOf("activateMarkerSpectrum").map(call => call.args),
                data.activates ? [["a"]] : [])
        if (data.activates)
            verify(cardOf(legend, "a").activeForMarkers)
    }

    // ---- branches

    function test_branch_defaults_and_height_data() {
        return [
            { tag: "closed", open: false, exceedance: false, rows: 0 },
            { tag: "worked case", open: true, exceedance: false, rows: 10 },
            { tag: "worked case with exceedance", open: true, exceedance: true, rows: 10 },
            { tag: "active key, harmonic model", open: true, exceedance: false, rows: 10, active: true },
            { tag: "tools closed", open: true, exceedance: false, rows: 1, tools: false },
            { tag: "harmonics closed", open: true, exceedance: false, rows: 4, harmonics: false }
        ]
    }

    // An open card with tools and harmonics open, 5 harmonic markers and the
    // restore button: 44 (58) + 10 rows + 4.
    function test_branch_defaults_and_height(data) {
        const five = [{}, {}, {}, {}, {}]
        const model = Qt.createQmlObject("import QtQuick; ListModel {}", testCase)
        for (let i = 0; i < 5; ++i)
            model.append({ frequency: i })
        const controller = makeController({
            comparisonSpectra: [entry("a", 0, { hasExceedance: data.exceedance, statePriority: 1 })],
            storedHarmonics: data.active ? {} : { a: five }, harmonicModel: model,
            activeMarkerSpectrumKey: data.active ? "a" : "" })
        controller.answers.replies.spectrumToolOptions = key => ({ canRestore: key === "a" })
        const legend = makeLegend(controller)
        compare(legend.branchExpanded("a", false), false)
        compare(legend.branchExpanded("a:tools", true), true)
        compare(legend.branchExpanded("a:harmonics", true), true)
        compare(legend.harmonicCount("a"), 5)
        if (data.open)
            legend.setBranchExpanded("a", true)
        if (data.tools === false)
            legend.setBranchExpanded("a:tools", false)
        if (data.harmonics === false)
            legend.setBranchExpanded("a:harmonics", false)
        settle(legend)
        const header = Theme.scaled(data.exceedance ? 58 : 44)
        const tools = data.rows > 0 ? data.rows * legend.treeRowHeight + 4 : 0
        compare(legend.toolsHeight("a"), tools)
        const card = cardOf(legend, "a")
        compare(card.height, header + tools)
        compare(part(card, "seriesDetails").height, tools)
        compare(part(card, "seriesBranchToggle").expanded, data.open)
        compare(legend.seriesGeometry.height, header + tools)
        model.destroy()
    }

    function test_branch_toggle_and_collapse_keep_branches() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0)] })
        const legend = makeLegend(controller)
        const before = legend.expandedBranches
        const toggle = part(cardOf(legend, "a"), "seriesBranchToggle")
        compare(toggle.Accessible.name, "Настройки спектра Спектр a")
        mouseClick(toggle)
        verify(legend.expandedBranches !== before, "a new map")
        compare(Object.getPrototypeOf(legend.expandedBranches), null)
        settle(legend)
        const open = cardOf(legend, "a").height
        verify(open > Theme.scaled(44))
        legend.expanded = false
        settle(legend)
        compare(activeKeys(legend), [])
        legend.expanded = true
        settle(legend)
        verify(legend.branchExpanded("a", false))
        compare(cardOf(legend, "a").height, open)
    }

    // ---- profiling

    function stageIndex(stages, name, from) {
        const at = stages.indexOf(name, from || 0)
        verify(at >= 0, name + " in " + JSON.stringify(stages))
        return at
    }

    function test_profiler_stages() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0)] })
        const legend = makeLegend(controller, { expanded: false })
        kvrdProfiler.enabled = true
        kvrdProfiler.reset()
        legend.expanded = true
        settle(legend)
        stageIndex(kvrdProfiler.stages(), "mark:legend.open")
        kvrdProfiler.reset()
        controller.comparisonSpectra = [entry("a", 0), entry("b", 1)]
        settle(legend)
        let stages = kvrdProfiler.stages()
        const snapshot = stageIndex(stages, "end:models.legend.series_snapshot")
        const rows = stageIndex(stages, "recordModel:models.legend.rows", snapshot)
        const cards = stageIndex(stages, "recordModel:models.legend.cards", rows)
        const layout = stageIndex(stages, "end:legend.force_layout", cards)
        stageIndex(stages, "end:legend.refresh", layout)
        stageIndex(stages, "end:models.legend.geometry")
        stageIndex(stages, "end:legend.series_delegate.init_to_complete")
        const rowCounts = kvrdProfiler.callsOf("recordModel").find(call => call.args[0] === "models.legend.rows")
        compare(rowCounts.args.slice(2), [1, 0, 0, 0, 2])
        // Every end matches a begin token.
        const begins = kvrdProfiler.calls.map((call, i) => call.name === "begin" ? i : -1).filter(i => i >= 0)
        for (const call of kvrdProfiler.callsOf("end"))
            verify(begins.indexOf(call.args[1]) >= 0, JSON.stringify(call))
        kvrdProfiler.reset()
        legend.setBranchExpanded("a", true)
        settle(legend)
        stages = kvrdProfiler.stages()
        stageIndex(stages, "end:legend.expand_branch", stageIndex(stages, "mark:legend.expand_branch"))
        legend.expanded = false
        stageIndex(kvrdProfiler.stages(), "mark:legend.close")
    }

    function test_profiler_end_after_throw() {
        const controller = makeController({ selectedRecord: { label: "x" }, currentRecordKey: "p" })
        const legend = makeLegend(controller)
        kvrdProfiler.enabled = true
        kvrdProfiler.reset()
        const before = kvrdProfiler.calls.length
        labelFailure.on = true
        let thrown = false
        try {
            legend.seriesItems()
        } catch (error) {
            thrown = true
        } finally {
            labelFailure.on = false
        }
        verify(thrown)
        const calls = kvrdProfiler.calls.slice(before)
        compare(calls.map(call => call.name), ["begin", "end"])
        compare(calls[1].args, ["models.legend.series_snapshot", before])
    }

    function test_profiler_disabled_records_nothing() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0)] })
        const legend = makeLegend(controller)
        legend.setBranchExpanded("a", true)
        legend.expanded = false
        legend.expanded = true
        controller.comparisonSpectra = [entry("a", 0), entry("b", 1)]
        settle(legend)
        compare(kvrdProfiler.calls.length, 0)
    }

    // ---- list: series model

    function test_model_sync_data() {
        return [
            { tag: "insert", change: c => { c.comparisonSpectra = c.comparisonSpectra.concat([entry("d", 3)]) },
              counts: [1, 0, 0, 0, 4] },
            // The source indices of the rest shift with the removal.
            { tag: "remove", change: c => { c.comparisonSpectra = c.comparisonSpectra.slice(1) },
              counts: [0, 1, 0, 2, 2] },
            { tag: "remove last", change: c => { c.comparisonSpectra = c.comparisonSpectra.slice(0, 2) },
              counts: [0, 1, 0, 0, 2] },
            { tag: "move", change: c => { c.comparisonOrder = ["a"] }, counts: [0, 0, 1, 0, 3] },
            { tag: "one field", change: c => { c.setComparisonSpectrumColor(1, "#000000") }, counts: [0, 0, 0, 1, 3] },
            { tag: "nan rms untouched", change: c => { c.comparisonSpectra = c.comparisonSpectra.slice() },
              counts: [0, 0, 0, 0, 3] }
        ]
    }

    function test_model_sync(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0), entry("b", 1), entry("c", 2)] })
        const legend = makeLegend(controller)
        compare(legend.seriesModel.count, 3)
        kvrdProfiler.enabled = true
        kvrdProfiler.reset()
        data.change(controller)
        settle(legend)
        const rows = kvrdProfiler.callsOf("recordModel").filter(call => call.args[0] === "models.legend.rows")
        compare(rows.length, 1)
        compare(rows[0].args.slice(2), data.counts)
        const keys = []
        for (let i = 0; i < legend.seriesModel.count; ++i)
            keys.push(legend.seriesModel.get(i).seriesItem.key)
        compare(keys, pendingKeys(legend))
    }

    // A series added above the top card keeps that card where it was.
    function test_scroll_anchor() {
        const controller = makeController({ comparisonSpectra: entries(12) })
        const legend = makeLegend(controller)
        const list = legend.seriesList
        const keys = pendingKeys(legend)
        const top = legend.seriesGeometry.byKey[keys[5]]
        list.contentY = top.rowY + 10
        settle(legend)
        const before = cardOf(legend, keys[5]).mapToItem(list, 0, 0).y
        controller.comparisonOrder = ["new"]
        controller.comparisonSpectra = [entry("new", 0)].concat(controller.comparisonSpectra)
        settle(legend)
        compare(pendingKeys(legend)[0], "new")
        compare(cardOf(legend, keys[5]).mapToItem(list, 0, 0).y, before)
        compare(list.contentY, top.rowY + 10 + Theme.scaled(44) + 2)
    }

    // ---- list: pooling

    function expectedWindow(legend) {
        const list = legend.seriesList
        const overscan = Math.max(128, 2 * legend.treeRowHeight)
        return legend.seriesGeometry.rows.filter(row => row.rowY + row.rowHeight + 2 > list.contentY - overscan
                                                 && row.rowY <= list.contentY + list.height + overscan)
                     .map(row => row.key)
    }

    function test_pooling() {
        const controller = makeController({ comparisonSpectra: entries(50) })
        const legend = makeLegend(controller)
        const list = legend.seriesList
        compare(activeKeys(legend), expectedWindow(legend))
        list.contentY = (legend.seriesGeometry.height - list.height) / 2
        settle(legend)
        const middle = expectedWindow(legend)
        verify(middle.length < 20, middle.length)
        compare(activeKeys(legend), middle)
        const created = legend.createdCardCount
        compare(created, repeater(legend).count)
        verify(created < 25, created)
        list.contentY = 0
        settle(legend)
        compare(activeKeys(legend), expectedWindow(legend))
        compare(legend.createdCardCount, created)
        // The focused card stays active far out of view.
        const box = part(cardOf(legend, pendingKeys(legend)[0]), "seriesVisibilityToggle")
        box.forceActiveFocus()
        verify(box.activeFocus)
        list.contentY = legend.seriesGeometry.height - list.height
        settle(legend)
        const keys = activeKeys(legend)
        compare(keys[0], pendingKeys(legend)[0])
        compare(keys.slice(1), expectedWindow(legend))
        legend.expanded = false
        settle(legend)
        compare(activeKeys(legend), [])
    }

    // ---- reorder

    function dragLabel(legend, key, listY, release) {
        const block = part(cardOf(legend, key), "seriesLabelBlock")
        mousePress(block, 20, 10)
        const start = block.mapToItem(legend.seriesList, 20, 10)
        const steps = 6
        for (let i = 1; i <= steps; ++i) {
            const y = start.y + (listY - start.y) * i / steps
            const local = legend.seriesList.mapToItem(block, 20, y)
            mouseMove(block, local.x, local.y, -1, Qt.LeftButton)
        }
        if (release !== false) {
            const local = legend.seriesList.mapToItem(block, 20, listY)
            mouseRelease(block, local.x, local.y)
        }
        return block
    }

    function test_reorder_data() {
        const row = Theme.scaled(44) + 2
        return [
            { tag: "first below third", y: 3 * row - 5, order: [], expected: ["b", "c", "a"] },
            { tag: "just below itself", y: row * 0.5 + 10, order: [], expected: [] },
            { tag: "outside the list", y: 1000, order: [], expected: [] },
            { tag: "detached key kept", y: 3 * row - 5, order: ["det", "gone"], expected: ["b", "c", "a", "det"] }
        ]
    }

    function test_reorder(data) {
        const time = (day) => "2024-03-" + day + " 10:00:00"
        const controller = makeController({
            comparisonSpectra: [entry("a", 0, { recordTime: time("03") }), entry("b", 1, { recordTime: time("02") }),
                                entry("c", 2, { recordTime: time("01") }), entry("det", 3, { detached: true })] })
        const legend = makeLegend(controller)
        compare(pendingKeys(legend), ["a", "b", "c"])
        controller.comparisonOrder = data.order
        settle(legend)
        const listBottom = legend.seriesList.height
        dragLabel(legend, "a", data.y === 1000 ? listBottom + 100 : data.y)
        compare(legend.draggedKey, "")
        compare(legend.insertionIndex, -1)
        compare(controller.comparisonOrder, data.expected.length > 0 ? data.expected : data.order)
        settle(legend)
        if (data.expected.length > 0)
            compare(pendingKeys(legend), data.expected.filter(key => key !== "det"))
        compare(controller.answers.callsOf("activateMarkerSpectrum").length, 0)
    }

    // The insertion line follows the pointer and the dragged card is dimmed.
    function test_drag_insertion_line() {
        const controller = makeController({ comparisonSpectra: entries(3) })
        const legend = makeLegend(controller)
        const keys = pendingKeys(legend)
        const block = dragLabel(legend, keys[0], 2 * (Theme.scaled(44) + 2) + 5, false)
        compare(legend.draggedKey, keys[0])
        compare(legend.insertionIndex, 2)
        compare(legend.insertionY, 2 * (Theme.scaled(44) + 2))
        verify(part(legend, "spectrumLegendInsertionLine").visible)
        compare(cardOf(legend, keys[0]).opacity, 0.55)
        verify(!legend.seriesList.interactive)
        const outside = legend.seriesList.mapToItem(block, 20, legend.seriesList.height + 50)
        mouseRelease(block, outside.x, outside.y)
        compare(controller.comparisonOrder, [])
        verify(!part(legend, "spectrumLegendInsertionLine").visible)
    }

    function test_auto_scroll() {
        const controller = makeController({ comparisonSpectra: entries(20) })
        const legend = makeLegend(controller)
        const list = legend.seriesList
        const maximum = legend.seriesGeometry.height - list.height
        const keys = pendingKeys(legend)
        const block = dragLabel(legend, keys[0], list.height - 10, false)
        compare(legend.draggedKey, keys[0])
        tryCompare(list, "contentY", maximum)
        // Steps of 12 until the content's end; then nothing more.
        const stepped = list.contentY
        legend.autoScrollStep()
        compare(list.contentY, stepped)
        legend.updateInsertion(list.height / 2)
        const middle = list.contentY
        legend.autoScrollStep()
        compare(list.contentY, middle)
        legend.updateInsertion(10)
        legend.autoScrollStep()
        compare(list.contentY, middle - 12)
        verify(legend.insertionIndex >= 0)
        const top = legend.seriesList.mapToItem(block, 20, 5)
        mouseMove(block, top.x, top.y, -1, Qt.LeftButton)
        tryCompare(list, "contentY", 0)
        mouseRelease(block, top.x, top.y + list.height + 200)
        compare(legend.draggedKey, "")
    }

    function test_drag_cancelled_data() {
        return [
            { tag: "series change", cancel: (legend, controller) => {
                controller.comparisonSpectra = controller.comparisonSpectra.concat([entry("z", 9)]) } },
            { tag: "branch toggle", cancel: (legend, controller) => legend.setBranchExpanded("c1", true) },
            { tag: "collapse", cancel: (legend, controller) => { legend.expanded = false } }
        ]
    }

    function test_drag_cancelled(data) {
        const controller = makeController({ comparisonSpectra: entries(3) })
        const legend = makeLegend(controller)
        const keys = pendingKeys(legend)
        const block = dragLabel(legend, keys[0], 3 * (Theme.scaled(44) + 2) - 5, false)
        compare(legend.draggedKey, keys[0])
        data.cancel(legend, controller)
        settle(legend)
        compare(legend.draggedKey, "")
        compare(legend.insertionIndex, -1)
        mouseMove(block, 20, 3 * (Theme.scaled(44) + 2), -1, Qt.LeftButton)
        compare(legend.draggedKey, "")
        mouseRelease(block, 20, 3 * (Theme.scaled(44) + 2))
        compare(controller.comparisonOrder, [])
    }

    // ---- reliability

    function test_markup_literal() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const image = "<img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        const controller = makeController({ comparisonSpectra: [
            entry("a", 0, { label: "<b>x</b>" + image, fileName: image, hasExceedance: true, statePriority: 2,
                            exceedanceThreshold: 1 })] })
        const legend = makeLegend(controller)
        const card = cardOf(legend, "a")
        testTools.waitForFrame(legend)
        for (const name of ["seriesLabel", "seriesFileName", "seriesRmsLine"])
            compare(part(card, name).textFormat, Text.PlainText)
        compare(part(card, "seriesLabel").text, "<b>x</b>" + image)
        compare(part(card, "seriesFileName").text, image)
        wait(50)
        compare(probe.connections, 0)
    }

    function test_hostile_keys() {
        const controller = makeController({ comparisonSpectra: [entry("__proto__", 0), entry("constructor", 1)],
                                            comparisonOrder: ["constructor"] })
        const legend = makeLegend(controller)
        compare(pendingKeys(legend), ["constructor", "__proto__"])
        compare(legend.branchExpanded("__proto__", false), false)
        compare(legend.branchExpanded("constructor:tools", true), true)
        legend.setBranchExpanded("__proto__", true)
        settle(legend)
        verify(legend.branchExpanded("__proto__", false))
        verify(!legend.branchExpanded("constructor", false))
        verify(cardOf(legend, "__proto__").height > Theme.scaled(44))
        compare(cardOf(legend, "constructor").height, Theme.scaled(44))
        compare(legend.seriesGeometry.byKey["__proto__"].key, "__proto__")
    }

    function test_destroyed_with_timers_pending() {
        const controller = makeController({ comparisonSpectra: entries(3) })
        const legend = makeLegend(controller)
        controller.comparisonSpectra = entries(4)
        legend.setBranchExpanded("c0", true)
        verify(timer(legend, "seriesRefreshTimer").running)
        legend.destroy()
        wait(0)
        wait(10)
        controller.comparisonSpectra = entries(5)
        wait(10)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 420
            height: 440
            visible: true
            color: Theme.backgroundColor
            title: "Spectrum legend"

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

    function near(window, item, x, y, expected, what) {
        const p = item.mapToItem(window.contentItem, x, y)
        const sample = testTools.grabbedPixel(p.x, p.y)
        verify(distance(sample, expected) <= 12, what + ": " + sample + " against " + expected)
    }

    function lookWindow(mode) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        return window
    }

    function test_look_legend_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_legend(data) {
        const window = lookWindow(data.mode)
        const controller = makeController({
            selectedRecord: { label: "Основной", recordTime: "2024-03-05 10:00:00", recordFileName: "main.wav" },
            currentRecordKey: "p", pointHasExceedance: true, pointStatePriority: 2, pointRmsValue: 1.25,
            spectrumExceedanceThreshold: 1,
            comparisonSpectra: [entry("w", 0, { hasExceedance: true, statePriority: 1, exceedanceColor: "#D97706",
                                                rmsValue: 0.8, exceedanceThreshold: 0.5,
                                                recordTime: "2024-03-04 10:00:00" }),
                                entry("a", 1, { recordTime: "2024-03-03 10:00:00" }),
                                entry("z", 2, { recordTime: "2024-03-02 10:00:00" })],
            activeMarkerSpectrumKey: "a" })
        const legend = createTemporaryObject(legendComponent, window.content, {
            analysisController: controller, x: 10, y: 10, width: 300, height: 420 })
        const collapsed = createTemporaryObject(legendComponent, window.content, {
            analysisController: controller, x: 360, y: 10, width: 36, height: 36, expanded: false })
        settle(legend)
        // The last card dragged (dimmed), the insertion line above it.
        legend.draggedKey = "z"
        legend.updateInsertion(2 * (Theme.scaled(58) + 2) + Theme.scaled(44) - 2)
        compare(legend.insertionIndex, 3)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "spectrum-legend-" + data.mode + ".png"))
        const style = legend.applicationStyle
        const error = cardOf(legend, "p"), warning = cardOf(legend, "w"), active = cardOf(legend, "a")
        near(window, legend, 3, 150, style.panelColor, "frame")
        near(window, legend, 0.25, 150, style.borderColor, "frame border")
        near(window, error, error.width - 6, error.height - 6, style.errorSurfaceColor, "error surface")
        near(window, warning, warning.width - 6, warning.height - 6, style.warningSurfaceColor, "warning surface")
        const label = part(active, "seriesLabelBlock")
        near(window, label, label.width - 4, 3, style.panelAlternativeColor, "plain surface")
        near(window, active, 0.25, active.height / 2, style.accentColor, "active border")
        near(window, error, 0.25, error.height / 2, controller.spectrumExceedanceColor, "error border")
        near(window, part(active, "seriesActiveDot"), 3.5, 3.5, style.accentColor, "active dot")
        const line = part(legend, "spectrumLegendInsertionLine")
        verify(line.visible)
        near(window, line, line.width / 2, 1.5, style.accentColor, "insertion line")
        near(window, collapsed, collapsed.width / 2, 4, style.panelAlternativeColor, "collapsed toggle")
    }
}
