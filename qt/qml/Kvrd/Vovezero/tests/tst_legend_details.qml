import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The details block of the spectrum legend's cards over a fake analysis
// controller: the harmonic snapshot cache, the tools tree with its tri-state
// groups, tool tips and restore button, the block's life in the card pool,
// and the virtualised harmonic list on its own (prepared range, model work,
// keyboard walk, focus); hostile markup, destruction with work pending, and
// the look in light and dark.
TestCase {
    id: testCase
    name: "LegendDetails"
    when: windowShown
    visible: true
    width: 640
    height: 640

    Component {
        id: controllerComponent

        FakeAnalysisController {}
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

    // The harmonic list inside a viewport of its own, between two focusable
    // buttons that stand for the focus chain around it.
    Component {
        id: listHostComponent

        Item {
            property alias viewport: flick
            property alias list: harmonicList
            property alias beforeItem: beforeButton
            property alias afterItem: afterButton
            property real listTop: 0

            width: 260
            height: 380

            AppButton {
                id: beforeButton
                text: "до"
            }

            Flickable {
                id: flick
                y: 40
                width: 240
                height: 300
                contentWidth: width
                contentHeight: parent.listTop + harmonicList.implicitHeight + 100
                clip: true

                SpectrumHarmonicList {
                    id: harmonicList
                    y: flick.parent.listTop
                    width: flick.width
                    viewport: flick
                    contentTop: flick.parent.listTop
                    rowHeight: 26
                }
            }

            AppButton {
                id: afterButton
                y: 345
                text: "после"
            }
        }
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function init() {
        failOnWarning(/.*/)
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
    }

    function cleanup() {
        testTools.setStepwiseIncubation(false)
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

    function harmonics(shown) {
        return shown.map((visible, i) => ({ markerName: "Г" + (i + 1), markerVisible: visible }))
    }

    function tools(base, peaks, baseVisible, peaksVisible, canRestore) {
        const points = count => Array.from({ length: count }, (_, i) => ({ x: i, y: i }))
        return { basePoints: points(base), peakPoints: points(peaks), baseVisible: baseVisible,
                 peaksVisible: peaksVisible, canRestore: canRestore === true }
    }

    function makeController(fields) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        for (const name in fields)
            controller[name] = fields[name]
        return controller
    }

    function makeLegend(controller, properties, parentItem) {
        const legend = createTemporaryObject(legendComponent, parentItem || testCase,
                                             Object.assign({ analysisController: controller }, properties || {}))
        verify(legend)
        settle(legend)
        return legend
    }

    function settle(legend) {
        const timers = ["seriesRefreshTimer", "seriesGeometryTimer", "seriesCardsTimer"].map(name => findChild(legend, name))
        const column = findChild(legend, "spectrumLegendColumn")
        wait(0)
        tryVerify(() => !isPolishScheduled(column) && timers.every(t => !t.running), 5000, "legend laid out")
    }

    function activeCards(legend) {
        const cards = []
        const slots = findChild(legend, "seriesCardControls")
        for (let i = 0; i < slots.count; ++i) {
            const card = slots.itemAt(i)
            if (card && card.slotActive)
                cards.push(card)
        }
        return cards.sort((a, b) => a.y - b.y)
    }

    function cardOf(legend, key) {
        const card = activeCards(legend).find(item => item.seriesKey === key)
        verify(card, "card " + key)
        return card
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    // Opens the card's details and waits for the block's asynchronous load.
    function openDetails(legend, key) {
        legend.setBranchExpanded(key, true)
        settle(legend)
        const card = cardOf(legend, key)
        tryCompare(card.detailsLoader, "status", Loader.Ready, 5000)
        settleRows(part(card.detailsLoader.item, "spectrumHarmonicList"))
        // The block's columns place their rows at their own polish, which can
        // come after the rows are prepared.
        tryVerify(() => laidOut(card), 5000, "block laid out")
        return card
    }

    function laidOut(item) {
        return !isPolishScheduled(item) && Array.from(item.children).every(laidOut)
    }

    function settleRows(list) {
        wait(0)
        tryVerify(() => !list.rowTimer.running, 5000, "rows prepared")
    }

    function boxState(box) {
        return [box.enabled, box.checked, box.partiallyChecked === true]
    }

    function rowTexts(list) {
        const texts = []
        for (let i = 0; i < list.rowControls.count; ++i) {
            const row = list.rowControls.itemAt(i)
            if (row.visible)
                texts.push([row.markerIndex, row.text])
        }
        return texts.sort((a, b) => a[0] - b[0]).map(pair => pair[1])
    }

    function slotIndices(list) {
        const indices = []
        for (let i = 0; i < list.visibleRows.count; ++i)
            indices.push(list.visibleRows.get(i).markerIndex)
        return indices
    }

    function range(first, end) {
        return Array.from({ length: end - first }, (_, i) => first + i)
    }

    // ---- snapshots

    function test_snapshot_rows_data() {
        return [
            { tag: "stored array", active: false },
            { tag: "live model", active: true }
        ]
    }

    // Unnamed markers take "H" and their position; an absent markerVisible
    // counts as shown, only an exact false hides.
    function test_snapshot_rows(data) {
        const markers = [{}, { markerName: "", markerVisible: false }, { markerName: "Вал", markerVisible: 0 },
                         { markerVisible: true }]
        const model = Qt.createQmlObject("import QtQuick; ListModel { dynamicRoles: true }", testCase)
        for (const marker of markers)
            model.append(Object.assign({ frequency: 1 }, marker))
        const controller = makeController({ comparisonSpectra: [entry("a", 0)], harmonicModel: data.active ? model : null,
                                            storedHarmonics: data.active ? {} : { a: markers },
                                            activeMarkerSpectrumKey: data.active ? "a" : "" })
        const legend = makeLegend(controller)
        const snapshot = legend.markerSnapshot("a")
        compare(snapshot.rows.map(row => row.markerName), ["H1", "H2", "Вал", "H4"])
        compare(snapshot.rows.map(row => row.markerVisible), [true, false, true, true])
        compare(snapshot.checkedCount, 3)
        compare(legend.markerSnapshot("unknown").rows.length, 0)
        model.destroy()
    }

    function test_snapshot_cache_data() {
        return [
            { tag: "markersUpdated on the live model", active: true, change: "revision" },
            { tag: "live model count", active: true, change: "count" },
            { tag: "new stored array", active: false, change: "array" }
        ]
    }

    // The same object while source, revision and count hold; each change of
    // one of them reads a new snapshot.
    function test_snapshot_cache(data) {
        const model = Qt.createQmlObject("import QtQuick; ListModel { dynamicRoles: true }", testCase)
        model.append({ markerName: "A" })
        model.append({ markerName: "B" })
        const controller = makeController({ comparisonSpectra: [entry("a", 0)], harmonicModel: model,
                                            storedHarmonics: { a: harmonics([true, true]) },
                                            activeMarkerSpectrumKey: data.active ? "a" : "" })
        const legend = makeLegend(controller)
        const first = legend.markerSnapshot("a")
        verify(legend.markerSnapshot("a") === first, "a cache hit answers the same object")
        if (data.change === "revision") {
            model.setProperty(0, "markerName", "A2")
            verify(legend.markerSnapshot("a") === first, "a model change alone is not seen")
            controller.markersUpdated()
        } else if (data.change === "count") {
            model.append({ markerName: "C" })
        } else {
            controller.storedHarmonics = { a: harmonics([true, false]) }
        }
        const second = legend.markerSnapshot("a")
        verify(second !== first, "a new snapshot")
        verify(legend.markerSnapshot("a") === second)
        if (data.change === "revision")
            compare(second.rows[0].markerName, "A2")
        else if (data.change === "count")
            compare(second.rows.length, 3)
        else
            compare(second.checkedCount, 1)
        model.destroy()
    }

    // At most 256 keys: one more drops the first stored, a replaced key keeps
    // its place; the cache empties with another controller or marker project.
    function test_snapshot_cache_limit_and_reset() {
        const stored = {}
        for (let i = 0; i < 258; ++i)
            stored["k" + i] = harmonics([true])
        const controller = makeController({ storedHarmonics: stored })
        const legend = makeLegend(controller)
        for (let i = 0; i < 256; ++i)
            legend.markerSnapshot("k" + i)
        compare(legend.markerSnapshots.size, 256)
        // Replaced in place: k0 stays the oldest key.
        controller.storedHarmonics = Object.assign({}, controller.storedHarmonics, { k0: harmonics([false]) })
        legend.markerSnapshot("k0")
        compare(legend.markerSnapshots.keys().next().value, "k0")
        legend.markerSnapshot("k256")
        compare(legend.markerSnapshots.size, 256)
        verify(!legend.markerSnapshots.has("k0"), "the first key is dropped")
        verify(legend.markerSnapshots.has("k1") && legend.markerSnapshots.has("k256"))

        controller.markerStoreProjectPath = "/other/project.tprj"
        compare(legend.markerSnapshots.size, 0)
        legend.markerSnapshot("k1")
        legend.analysisController = makeController({ storedHarmonics: stored })
        compare(legend.markerSnapshots.size, 0)
        // Hostile keys are keys like any other.
        legend.analysisController.storedHarmonics = { "__proto__": harmonics([true, false]) }
        compare(legend.markerSnapshot("__proto__").checkedCount, 1)
    }

    // ---- tree

    function test_tree_states_data() {
        return [
            { tag: "all shown", tools: tools(2, 1, true, true), shown: [true, true],
              group: [true, true, false], base: [true, true], peaks: [true, true], harmonics: [true, true, false] },
            { tag: "two of five", tools: tools(2, 1, true, false), shown: [true, false, false],
              group: [true, false, true], base: [true, true], peaks: [true, false], harmonics: [true, false, true] },
            { tag: "none shown", tools: tools(2, 1, false, false), shown: [false],
              group: [true, false, false], base: [true, false], peaks: [true, false],
              harmonics: [true, false, false] },
            { tag: "no base line counts the rest", tools: tools(0, 1, true, true), shown: [],
              group: [true, true, false], base: [false, false], peaks: [true, true], harmonics: [false, false, false] },
            { tag: "nothing to show", tools: tools(0, 0, true, true), shown: [],
              group: [false, false, false], base: [false, false], peaks: [false, false],
              harmonics: [false, false, false] }
        ]
    }

    function test_tree_states(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0)], spectrumTools: { a: data.tools },
                                            storedHarmonics: { a: harmonics(data.shown) } })
        const legend = makeLegend(controller)
        const content = openDetails(legend, "a").detailsLoader.item
        compare(boxState(part(content, "spectrumToolsGroup")), data.group, "Спектры")
        compare(boxState(part(content, "spectrumBaseVisibility")).slice(0, 2), data.base, "Базовая линия")
        compare(boxState(part(content, "spectrumPeaksVisibility")).slice(0, 2), data.peaks, "Пики")
        compare(boxState(part(content, "spectrumHarmonicsGroup")), data.harmonics, "Гармоники")
        compare(part(content, "spectrumToolsGroup").text, "Спектры")
    }

    // Two of five tools shown: the group hides all five, then shows all five.
    function test_tools_group_click() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0)],
                                            spectrumTools: { a: tools(2, 1, true, false) },
                                            storedHarmonics: { a: harmonics([true, false, false]) } })
        const legend = makeLegend(controller)
        const card = openDetails(legend, "a")
        const group = part(card.detailsLoader.item, "spectrumToolsGroup")
        compare([card.checkedTools, card.availableTools], [2, 5])
        mouseClick(group)
        compare(controller.answers.callsOf("setSpectrumToolGroupVisible").map(call => call.args), [["a", false, true]])
        compare([card.checkedTools, card.availableTools], [0, 5])
        compare(boxState(group), [true, false, false])
        mouseClick(group)
        compare(controller.answers.callsOf("setSpectrumToolGroupVisible")[1].args, ["a", true, true])
        compare([card.checkedTools, card.availableTools], [5, 5])
        compare(controller.storedHarmonics.a.map(marker => marker.markerVisible), [true, true, true])
        compare([controller.spectrumTools.a.baseVisible, controller.spectrumTools.a.peaksVisible], [true, true])
        compare(boxState(group), [true, true, false])
    }

    // "Гармоники" with every harmonic hidden is enabled and unchecked; its
    // click shows them and leaves the base line and the peaks alone.
    function test_harmonics_group_click() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0)],
                                            spectrumTools: { a: tools(2, 1, true, false) },
                                            storedHarmonics: { a: harmonics([false, false]) } })
        const legend = makeLegend(controller)
        const card = openDetails(legend, "a")
        const group = part(card.detailsLoader.item, "spectrumHarmonicsGroup")
        compare(boxState(group), [true, false, false])
        mouseClick(group)
        compare(controller.answers.callsOf("setSpectrumToolGroupVisible").map(call => call.args), [["a", true, false]])
        compare(controller.storedHarmonics.a.map(marker => marker.markerVisible), [true, true])
        compare([controller.spectrumTools.a.baseVisible, controller.spectrumTools.a.peaksVisible], [true, false])
        compare(boxState(group), [true, true, false])

        // The single tools and the rows go to their own functions.
        mouseClick(part(card.detailsLoader.item, "spectrumPeaksVisibility"))
        compare(controller.answers.callsOf("setSpectrumToolVisible").map(call => call.args), [["a", "peaks", true]])
        compare(boxState(part(card.detailsLoader.item, "spectrumPeaksVisibility")).slice(0, 2), [true, true])
        const list = part(card.detailsLoader.item, "spectrumHarmonicList")
        mouseClick(list.rowItemOf(1))
        compare(controller.answers.callsOf("setSpectrumHarmonicVisible").map(call => call.args), [["a", 1, false]])
        tryVerify(() => card.checkedHarmonics === 1)
    }

    function test_disabled_tool_tips_data() {
        return [
            { tag: "base line", name: "spectrumBaseVisibility", text: "В результате нет базовой линии" },
            { tag: "peaks", name: "spectrumPeaksVisibility", text: "В результате нет сохранённых пиков" }
        ]
    }

    function test_disabled_tool_tips(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0), entry("b", 1)],
                                            spectrumTools: { a: tools(0, 0, false, false), b: tools(3, 3, true, true) } })
        const legend = makeLegend(controller)
        for (const key of ["a", "b"]) {
            const content = openDetails(legend, key).detailsLoader.item
            const row = part(content, data.name + "Row")
            const tip = row.toolTip
            compare(part(content, data.name).enabled, key === "b")
            mouseMove(row, row.width / 2, row.height / 2)
            if (key === "a") {
                tryCompare(tip, "visible", true, 5000)
                compare(tip.text, data.text)
            } else {
                wait(Theme.tooltipDelay + 100)
                compare(tip.visible, false, "an enabled box has no such tip")
            }
            mouseMove(legend, legend.width + 5, legend.height + 5)
            tryCompare(tip, "visible", false, 5000)
        }
    }

    // A hidden spectrum greys out its block; the restore button shows with
    // calculated harmonics and makes the spectrum active before restoring.
    function test_hidden_spectrum_and_restore() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0, { visible: false }), entry("b", 1)],
                                            spectrumTools: { a: tools(1, 1, true, true, true), b: tools(1, 1, true, true) },
                                            storedHarmonics: { a: harmonics([true]), b: harmonics([true]) } })
        const legend = makeLegend(controller)
        const card = openDetails(legend, "a")
        const content = card.detailsLoader.item
        const list = part(content, "spectrumHarmonicList")
        for (const item of [part(content, "spectrumToolsGroup"), part(content, "spectrumBaseVisibility"),
                            part(content, "spectrumHarmonicsGroup"), list.rowItemOf(0),
                            part(content, "spectrumRestoreHarmonics")])
            compare(item.enabled, false, item.objectName)
        // Greyed out, the boxes still show what is on.
        compare(part(content, "spectrumBaseVisibility").checked, true)
        compare(list.rowItemOf(0).checked, true)
        controller.setComparisonSpectrumVisible(0, true)
        settle(legend)
        compare(part(content, "spectrumToolsGroup").enabled, true)
        compare(list.rowItemOf(0).enabled, true)

        const restore = part(content, "spectrumRestoreHarmonics")
        verify(restore.visible)
        compare(restore.height, legend.treeRowHeight)
        compare(part(openDetails(legend, "b").detailsLoader.item, "spectrumRestoreHarmonics").visible, false)
        legend.setBranchExpanded("b", false)
        settle(legend)
        mouseClick(restore)
        compare(controller.answers.callsOf("restoreSpectrumCalculatedHarmonics").map(call => call.args), [["a"]])
        compare(controller.activeMarkerRecordKey(), "a")
        compare(controller.answers.callsOf("restoreCalculatedHarmonics").length, 1)
    }

    function test_row_heights_data() {
        return [
            { tag: "all open, restore", tools: true, harmonics: true, restore: true, rows: 1 + 3 + 3 + 1 },
            { tag: "all open", tools: true, harmonics: true, restore: false, rows: 1 + 3 + 3 },
            { tag: "harmonics closed", tools: true, harmonics: false, restore: true, rows: 4 },
            { tag: "tools closed", tools: false, harmonics: true, restore: true, rows: 1 },
            // Built with every pause an asynchronous build can take, as under load.
            { tag: "all open, built step by step", tools: true, harmonics: true, restore: true, rows: 1 + 3 + 3 + 1,
              stepwise: true },
            { tag: "harmonics closed, built step by step", tools: true, harmonics: false, restore: true, rows: 4,
              stepwise: true }
        ]
    }

    // Every row is exactly treeRowHeight high, the block is exactly
    // toolsHeight high, and the list's top is where the list content says.
    function test_row_heights(data) {
        const controller = makeController({ comparisonSpectra: [entry("a", 0, { hasExceedance: true })],
                                            spectrumTools: { a: tools(1, 1, true, true, data.restore) },
                                            storedHarmonics: { a: harmonics([true, false, true]) } })
        const legend = makeLegend(controller)
        legend.setBranchExpanded("a:tools", data.tools)
        legend.setBranchExpanded("a:harmonics", data.harmonics)
        testTools.setStepwiseIncubation(data.stepwise === true)
        const card = openDetails(legend, "a")
        testTools.setStepwiseIncubation(false)
        const content = card.detailsLoader.item
        const height = legend.treeRowHeight
        compare(legend.toolsHeight("a"), data.rows * height + 4)
        compare(card.detailsLoader.height, legend.toolsHeight("a"))
        compare(part(content, "seriesDetailsContent").height, data.rows * height)
        compare(card.height, Theme.scaled(58) + legend.toolsHeight("a"))
        const rows = ["spectrumToolsRow", "spectrumBaseVisibilityRow", "spectrumPeaksVisibilityRow",
                      "spectrumHarmonicsRow", "spectrumRestoreHarmonics"]
        for (const name of rows) {
            const row = part(content, name)
            if (row.visible && row.width > 0)
                compare(row.height, height, name)
        }
        const list = part(content, "spectrumHarmonicList")
        if (data.tools && data.harmonics) {
            compare(list.height, 3 * height)
            for (let i = 0; i < 3; ++i)
                compare(list.rowItemOf(i).height, height)
            const top = list.mapToItem(legend.seriesList.contentItem, 0, 0).y
            compare(top, list.contentTop)
            compare(list.contentTop, card.y + card.header.height + 4 * height)
            verify(list.rowsActive)
        } else {
            verify(!list.rowsActive)
        }
    }

    // ---- block life

    // Created on the first request, kept when closed; a reopened block
    // reuses its content and shows the old values for one moment.
    function test_block_created_once() {
        const controller = makeController({ comparisonSpectra: [entry("a", 0)], spectrumTools: { a: tools(1, 1, true, true) },
                                            storedHarmonics: { a: harmonics([true, true]) } })
        const legend = makeLegend(controller)
        const card = cardOf(legend, "a")
        compare(card.detailsPrepared, false)
        compare(card.detailsLoader.status, Loader.Null)
        kvrdProfiler.enabled = true
        openDetails(legend, "a")
        const content = card.detailsLoader.item
        compare(kvrdProfiler.stages().filter(stage => stage.startsWith("end:legend.details")),
                ["end:legend.details.init_to_complete", "end:legend.details_loader.wait"])
        verify(kvrdProfiler.stages().indexOf("end:models.legend.marker_snapshot") >= 0)
        verify(kvrdProfiler.stages().indexOf("recordModel:models.legend.harmonic_rows") >= 0)
        verify(kvrdProfiler.stages().indexOf("end:legend.harmonic_delegate.init_to_complete") >= 0)

        legend.setBranchExpanded("a", false)
        settle(legend)
        verify(!card.detailsLoader.visible)
        verify(card.detailsLoader.item === content, "closing only hides the block")
        const old = card.harmonicSnapshot
        controller.storedHarmonics = { a: harmonics([false, false, false]) }
        controller.spectrumTools = { a: tools(1, 1, false, false) }
        verify(card.harmonicSnapshot === old, "the closed block keeps its snapshot")
        compare(card.tools.baseVisible, true)

        kvrdProfiler.reset()
        legend.expanded = false
        legend.expanded = true
        openDetails(legend, "a")
        compare(kvrdProfiler.callsOf("record").filter(call => call.args[0] === "legend.details.reused")
                .map(call => call.args), [["legend.details.reused", 0]])
        compare(kvrdProfiler.stages().filter(stage => stage.indexOf("details_loader") >= 0), [])
        verify(card.detailsLoader.item === content)
        compare(card.harmonicRows.length, 3)
        compare([card.checkedTools, card.availableTools], [0, 5])
    }

    // A pooled card taken by another series shows that series through the
    // block it created for the first one.
    function test_pooled_card_reuses_block() {
        const spectra = [], stored = {}
        for (let i = 0; i < 30; ++i) {
            spectra.push(entry("s" + i, i, { recordTime: "2024-01-01 10:00:00" }))
            stored["s" + i] = [{ markerName: "s" + i + " маркер", markerVisible: true }]
        }
        const controller = makeController({ comparisonSpectra: spectra, storedHarmonics: stored })
        const legend = makeLegend(controller)
        for (let i = 0; i < 30; ++i)
            legend.expandedBranches = Object.assign(Object.create(null), legend.expandedBranches, { ["s" + i]: true })
        legend.forceSeriesLayout()
        settle(legend)
        const before = new Map()
        for (const card of activeCards(legend)) {
            tryCompare(card.detailsLoader, "status", Loader.Ready, 5000)
            before.set(card, [card.seriesKey, card.detailsLoader.item])
        }
        const created = legend.createdCardCount
        legend.seriesList.contentY = legend.seriesList.contentHeight - legend.seriesList.height
        settle(legend)
        compare(legend.createdCardCount, created, "the pool did not grow")
        let reused = 0
        for (const card of activeCards(legend)) {
            if (!before.has(card) || before.get(card)[0] === card.seriesKey)
                continue
            ++reused
            tryCompare(card.detailsLoader, "status", Loader.Ready, 5000)
            verify(card.detailsLoader.item === before.get(card)[1], "the same block")
            const list = part(card.detailsLoader.item, "spectrumHarmonicList")
            compare(list.spectrumKey, card.seriesKey)
            settleRows(list)
            compare(rowTexts(list), [card.seriesKey + " маркер"])
        }
        verify(reused > 0, "some card was reused for another series")
    }

    // ---- harmonic list

    function makeList(count, fields) {
        const host = createTemporaryObject(listHostComponent, testCase, fields || {})
        const markers = []
        for (let i = 0; i < count; ++i)
            markers.push({ markerName: "H" + (i + 1), markerVisible: i % 2 === 0 })
        host.list.markers = markers
        settleRows(host.list)
        return host
    }

    // 1000 markers, a 300 px viewport and 26 px rows: 12 visible rows and a
    // buffer of 7 on each side; one-row scrolls cost nothing until the
    // visible rows come within 2 rows of an end of the prepared range.
    function test_list_prepared_range() {
        const host = makeList(1000)
        const list = host.list
        compare(list.bufferRows, 7)
        compare(list.implicitHeight, 26000)
        compare([list.preparedFirst, list.preparedEnd], [0, 19])
        compare(slotIndices(list), range(0, 19))
        host.viewport.contentY = 2600
        settleRows(list)
        compare([list.preparedFirst, list.preparedEnd], [93, 119])
        compare(slotIndices(list).slice(0, 26), range(93, 119))
        compare(list.visibleRows.count, 26)
        compare(rowTexts(list).length, 26)

        const spies = ["dataChanged", "rowsInserted", "rowsMoved", "rowsRemoved"].map(name =>
            createTemporaryObject(spyComponent, testCase, { target: list.visibleRows, signalName: name }))
        const work = () => spies.reduce((sum, spy) => sum + spy.count, 0)
        for (let row = 101; row <= 105; ++row) {
            host.viewport.contentY = row * 26
            settleRows(list)
            compare(work(), 0, "row " + row)
        }
        host.viewport.contentY = 106 * 26
        settleRows(list)
        verify(work() > 0, "within 2 rows of the end")
        compare([list.preparedFirst, list.preparedEnd], [99, 125])
        compare(spies[1].count, 0, "the slots were reused")
        compare(list.visibleRows.count, 26)
    }

    // The model update is recorded with its slot counts; a scroll reuses
    // parked delegates (each recorded once) and appends none.
    function test_list_profiling() {
        kvrdProfiler.enabled = true
        const host = makeList(100)
        const list = host.list
        const updates = () => kvrdProfiler.callsOf("recordModel").map(call => call.args.slice(2))
        compare(updates(), [[19, 0, 0, 0, 19]])
        compare(kvrdProfiler.stages().filter(stage => stage === "end:legend.harmonic_delegate.init_to_complete").length,
                19)
        kvrdProfiler.reset()
        host.viewport.contentY = 40 * 26
        settleRows(list)
        // Rows 33..58 wanted: all 19 slots reused, 7 appended.
        compare(updates(), [[7, 0, 0, 19, 26]])
        compare(kvrdProfiler.callsOf("record").filter(call => call.args[0] === "legend.harmonic_delegate.reused").length,
                19)
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
        host.viewport.contentY = 0
        settleRows(list)
        compare(kvrdProfiler.calls.length, 0, "nothing recorded while disabled")
        compare(slotIndices(list), range(0, 19).concat([-1, -1, -1, -1, -1, -1, -1]))
    }

    // A list lying more than the buffer below the visible part prepares
    // nothing and hides its layer; coming within the buffer prepares rows.
    function test_list_far_below() {
        const host = makeList(50, { listTop: 2000 })
        const list = host.list
        verify(!list.rowsShown)
        verify(!list.rowLayer.visible)
        compare(list.visibleRows.count, 0)
        host.viewport.contentY = 1600
        settleRows(list)
        verify(list.rowsShown)
        compare([list.preparedFirst, list.preparedEnd], [0, 7])
        host.viewport.contentY = 0
        settleRows(list)
        verify(!list.rowLayer.visible)
        compare(slotIndices(list), range(0, 7), "the slots keep their last state")
    }

    function test_list_focus_chain_ends_data() {
        return [
            { tag: "Tab on the last row", from: 2, key: Qt.Key_Tab, modifiers: Qt.NoModifier, to: "afterItem" },
            { tag: "Shift+Tab on the first row", from: 0, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier,
              to: "beforeItem" },
            { tag: "Tab in the middle", from: 1, key: Qt.Key_Tab, modifiers: Qt.NoModifier, to: 2 },
            { tag: "Shift+Tab in the middle", from: 1, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier, to: 0 }
        ]
    }

    function test_list_focus_chain_ends(data) {
        const host = makeList(3)
        const list = host.list
        list.focusMarker(data.from, Qt.OtherFocusReason)
        verify(list.rowItemOf(data.from).activeFocus)
        compare(list.focusedIndex, data.from)
        keyClick(data.key, data.modifiers)
        if (typeof data.to === "number") {
            verify(list.rowItemOf(data.to).activeFocus)
            compare(list.focusedIndex, data.to)
        } else {
            verify(host[data.to].activeFocus, "the focus left the list to " + data.to)
            compare(list.focusedIndex, -1)
        }
    }

    // Tab to a row below the viewport scrolls until its bottom meets the
    // viewport's bottom; the focused row keeps its delegate far away.
    function test_list_tab_scrolls_and_keeps_focus() {
        const host = makeList(1000)
        const list = host.list
        list.focusMarker(10, Qt.OtherFocusReason)
        compare(host.viewport.contentY, 0)
        keyClick(Qt.Key_Tab)
        compare(host.viewport.contentY, 12 * 26 - 300)
        verify(list.rowItemOf(11).activeFocus)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(list.rowItemOf(10).activeFocus)
        const row = list.rowItemOf(10)

        host.viewport.contentY = 500 * 26
        settleRows(list)
        verify(list.rowItemOf(10) === row, "the focused row keeps its delegate")
        verify(row.visible && row.activeFocus)
        compare(slotIndices(list)[0], 10)
        compare(list.visibleRows.count, 27)
        // Back above the viewport: Shift+Tab scrolls the row's top into view.
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(host.viewport.contentY, 9 * 26)
        verify(list.rowItemOf(9).activeFocus)
    }

    function test_list_focus_cleared_data() {
        return [
            { tag: "another spectrum", change: list => list.spectrumKey = "other" },
            { tag: "rows inactive", change: list => list.rowsActive = false }
        ]
    }

    function test_list_focus_cleared(data) {
        const host = makeList(10)
        const list = host.list
        list.focusMarker(3, Qt.OtherFocusReason)
        const row = list.rowItemOf(3)
        verify(row.activeFocus)
        data.change(list)
        compare(list.focusedIndex, -1)
        verify(!row.activeFocus)
    }

    // A toggle reports the marker and its new state and changes nothing: the
    // row shows the marker's state until the host hands in new markers.
    function test_list_toggle() {
        const host = makeList(4)
        const list = host.list
        const spy = createTemporaryObject(spyComponent, testCase, { target: list, signalName: "visibilityToggled" })
        const markers = list.markers
        const row = list.rowItemOf(1)
        compare(row.checked, false)
        mouseClick(row)
        compare(spy.count, 1)
        compare(Array.from(spy.signalArguments[0]), [1, true])
        verify(list.markers === markers)
        compare(markers[1].markerVisible, false)
        compare(row.checked, false)
        list.markers = markers.map((marker, i) => i === 1 ? { markerName: "H2", markerVisible: true } : marker)
        compare(row.checked, true)
    }

    // Markers that shrink leave a disabled empty row until the next refresh
    // parks it; a focused row beyond the end gives up the focus.
    function test_list_markers_shrink() {
        const host = makeList(10)
        const list = host.list
        list.focusMarker(8, Qt.OtherFocusReason)
        const row = list.rowItemOf(5)
        list.markers = list.markers.slice(0, 3)
        verify(list.rowTimer.running)
        compare([row.markerIndex, row.enabled, row.text], [5, false, ""])
        compare(list.focusedIndex, -1)
        settleRows(list)
        compare(row.markerIndex, -1)
        verify(!row.visible)
        compare(rowTexts(list), ["H1", "H2", "H3"])
        compare(list.implicitHeight, 3 * 26)
    }

    // ---- reliability

    function test_markup_literal() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const image = "<img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        const controller = makeController({ comparisonSpectra: [entry("a", 0)],
                                            storedHarmonics: { a: [{ markerName: "<b>H</b>" + image }] } })
        const legend = makeLegend(controller)
        const card = openDetails(legend, "a")
        const row = part(card.detailsLoader.item, "spectrumHarmonicList").rowItemOf(0)
        compare(row.text, "<b>H</b>" + image)
        testTools.waitForFrame(legend)
        wait(50)
        compare(probe.connections, 0)
    }

    function test_destroyed_with_work_pending_data() {
        return [
            { tag: "block incubating" },
            { tag: "row timer pending" }
        ]
    }

    function test_destroyed_with_work_pending(data) {
        if (data.tag === "block incubating") {
            const controller = makeController({ comparisonSpectra: [entry("a", 0)],
                                                storedHarmonics: { a: harmonics([true]) } })
            const legend = makeLegend(controller)
            // No incubation step is taken until the legend is gone, however
            // long the legend's timers take.
            testTools.setStepwiseIncubation(true)
            testTools.holdIncubation(true)
            legend.setBranchExpanded("a", true)
            settle(legend)
            const card = cardOf(legend, "a")
            verify(card.detailsPrepared)
            verify(card.detailsLoader.status !== Loader.Ready, "still incubating")
            legend.destroy()
        } else {
            const host = makeList(10)
            host.list.markers = host.list.markers.slice(0, 5)
            verify(host.list.rowTimer.running)
            host.destroy()
        }
        wait(50)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 660
            height: 440
            visible: true
            color: Theme.backgroundColor
            title: "Legend details"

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

    function boxCenter(window, box, expected, what) {
        const indicator = findChild(box, "box")
        near(window, indicator, indicator.width / 2, 1.5, expected, what)
    }

    function test_look_details_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // One legend with a shown spectrum (partial group, unchecked peaks,
    // disabled base line, restore button) and one with the spectrum hidden.
    function test_look_details(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const shown = makeController({ comparisonSpectra: [entry("a", 0)],
                                       spectrumTools: { a: tools(0, 2, false, false, true) },
                                       storedHarmonics: { a: harmonics([true, false, true]) } })
        const hidden = makeController({ comparisonSpectra: [entry("h", 0, { visible: false })],
                                        spectrumTools: { h: tools(2, 2, true, true, true) },
                                        storedHarmonics: { h: harmonics([true, true]) } })
        const first = makeLegend(shown, { width: 300, height: 420 }, window.content)
        const second = makeLegend(hidden, { x: 340, width: 300, height: 420 }, window.content)
        const content = openDetails(first, "a").detailsLoader.item
        const greyed = openDetails(second, "h").detailsLoader.item
        // The pointer off both legends, so that no tool tip covers a box.
        mouseMove(window.content, window.width - 4, window.height - 4)
        // Every layout of both legends placed before the frame is grabbed.
        tryVerify(() => laidOut(first) && laidOut(second), 5000, "blocks laid out")
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "legend-details-" + data.mode + ".png"))
        const style = first.applicationStyle
        boxCenter(window, part(content, "spectrumToolsGroup"), style.accentColor, "partial group")
        boxCenter(window, part(content, "spectrumHarmonicsGroup"), style.accentColor, "partial harmonics")
        const list = part(content, "spectrumHarmonicList")
        boxCenter(window, list.rowItemOf(0), style.accentColor, "checked row")
        boxCenter(window, list.rowItemOf(1), style.panelColor, "unchecked row")
        boxCenter(window, part(content, "spectrumPeaksVisibility"), style.panelColor, "unchecked peaks")
        boxCenter(window, part(content, "spectrumBaseVisibility"), style.disabledControlColor, "disabled base line")
        boxCenter(window, part(greyed, "spectrumBaseVisibility"), style.borderColor, "greyed checked box")
        verify(part(content, "spectrumRestoreHarmonics").visible)
    }
}
