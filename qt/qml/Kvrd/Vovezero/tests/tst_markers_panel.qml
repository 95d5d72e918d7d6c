import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token

// The markers panel over the analysis controller fake and the program's
// marker models: tab texts and the narrow drop-down, creation mode and tab in
// step, selections from the charts, the storage switch and its error, the
// clear button per tab, the title bar; the storage switch on the program's
// own session.
TestCase {
    id: testCase
    name: "MarkersPanel"
    when: windowShown
    visible: true
    width: 760
    height: 700

    Component {
        id: bandModelComponent

        BandMarkersModel {}
    }

    Component {
        id: harmonicModelComponent

        HarmonicMarkersModel {}
    }

    Component {
        id: controllerComponent

        FakeAnalysisController {}
    }

    Component {
        id: storeComponent

        QtObject {
            property bool saveMarkersEnabled: false
            property string markerStorageError: ""
        }
    }

    Component {
        id: panelComponent

        AnalysisWorkspace {
            width: 700
            height: 640
        }
    }

    RealProjectSession {
        id: projectSession
    }

    property var controller: null
    property var signalController: null
    property var panel: null
    property var bands: null
    property var harmonics: null
    property var timeBands: null

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.uiScale = 1
        panel = null
        controller = null
        signalController = null
    }

    function part(name) {
        const found = findChild(panel, name)
        verify(found, name + " found")
        return found
    }

    function makeControllers(mode) {
        bands = createTemporaryObject(bandModelComponent, testCase)
        harmonics = createTemporaryObject(harmonicModelComponent, testCase)
        timeBands = createTemporaryObject(bandModelComponent, testCase)
        signalController = createTemporaryObject(controllerComponent, testCase, { bandModel: timeBands })
        controller = createTemporaryObject(controllerComponent, testCase, {
            currentRecordKey: "rec-1", bandModel: bands, harmonicModel: harmonics,
            markerCreationMode: mode || "harmonic", signalBandControllerObject: signalController })
    }

    function makePanel(properties, mode) {
        makeControllers(mode)
        const given = { analysisController: controller, bandModel: bands, harmonicModel: harmonics,
                        signalBandModel: timeBands }
        for (const name in properties || {})
            given[name] = properties[name]
        panel = createTemporaryObject(panelComponent, testCase, given)
        testTools.waitForFrame(panel)
        return panel
    }

    function tabs() {
        return part("markerTabs")
    }

    // ---- tabs

    function test_tab_texts() {
        makePanel()
        compare([part("bandTab").text, part("harmonicTab").text, part("signalBandTab").text],
                ["Полосовые (0)", "Гармонические (0)", "Временные полосы (0)"])
        bands.add(1, 2, "", 0)
        harmonics.add(50, "", false)
        harmonics.add(60, "", false)
        timeBands.add(0.1, 0.2, "", 0)
        compare([part("bandTab").text, part("harmonicTab").text, part("signalBandTab").text],
                ["Полосовые (1)", "Гармонические (2)", "Временные полосы (1)"])
        panel.bandModel = null
        panel.signalBandModel = null
        compare(part("bandTab").text, "Полосовые (0)")
        compare(part("signalBandTab").text, "Временные полосы (0)")
    }

    function test_compact_drop_down() {
        makePanel()
        harmonics.add(50, "", false)
        compare(part("markerTypeSelector").visible, false)
        compare(tabs().visible, true)
        panel.width = Theme.scaled(559)
        verify(panel.compactMarkerTabs)
        compare(part("markerTypeSelector").visible, true)
        compare(tabs().visible, false)
        const selector = part("markerTypeSelector")
        const texts = []
        for (let i = 0; i < selector.count; ++i)
            texts.push(selector.textAt(i))
        compare(texts, ["Полосовые (0)", "Гармонические (1)", "Временные полосы (0)"])
        compare(selector.currentIndex, 1)
        harmonics.add(60, "", false)
        compare(selector.currentIndex, 1, "a count change keeps the choice")
        compare(selector.textAt(1), "Гармонические (2)")
        selector.activated(0)
        compare(tabs().currentIndex, 0)
        compare(selector.currentIndex, 0)
        compare(controller.markerCreationMode, "band")
        panel.width = Theme.scaled(560)
        verify(!panel.compactMarkerTabs)
    }

    // ---- creation mode and tab

    function test_mode_sync() {
        makePanel({}, "band")
        compare(tabs().currentIndex, 0, "opens on the controller's mode")
        compare(controller.markerCreationMode, "band", "the initial tab is not written back")
        tabs().currentIndex = 1
        compare(controller.markerCreationMode, "harmonic")
        controller.markerCreationMode = "band"
        compare(tabs().currentIndex, 0)
        tabs().currentIndex = 2
        compare(controller.markerCreationMode, "band", "the time band tab writes no mode")
        controller.markerCreationMode = "harmonic"
        compare(tabs().currentIndex, 2, "the time tab ignores mode changes")
        controller.markerSelected("harmonic", -1)
        compare(tabs().currentIndex, 2, "index -1 switches nothing")
        controller.markerSelected("band", 0)
        compare(tabs().currentIndex, 0)
        signalController.markerSelected("band", -1)
        compare(tabs().currentIndex, 0)
        signalController.markerSelected("band", 1)
        compare(tabs().currentIndex, 2)
        controller.markerSelected("harmonic", 3)
        compare(tabs().currentIndex, 1)
    }

    function test_tab_change_scrolls_to_top() {
        makePanel()
        for (let i = 0; i < 40; ++i)
            harmonics.add(10 + i, "", false)
        const scroll = part("markersScrollView")
        tryVerify(() => scroll.contentHeight > scroll.height)
        scroll.contentY = 300
        tabs().currentIndex = 0
        compare(scroll.contentY, 0)
        scroll.contentY = 10
        tabs().currentIndex = 2
        compare(scroll.contentY, 0)
    }

    function test_without_controller() {
        makePanel({ analysisController: null })
        const box = part("saveMarkersCheckBox")
        compare(box.enabled, false)
        compare(box.checked, false)
        compare(part("markerStorageErrorLabel").visible, false)
        compare(part("clearMarkersButton").enabled, false)
        tabs().currentIndex = 0
        compare(tabs().currentIndex, 0)
        compare(controller.markerCreationMode, "harmonic", "no mode written")
    }

    // ---- storage and clearing

    function test_storage_box() {
        makePanel()
        const store = createTemporaryObject(storeComponent, testCase)
        const box = part("saveMarkersCheckBox")
        compare(box.enabled, false)
        controller.markerStore = store
        compare(box.enabled, true)
        compare(box.checked, false)
        mouseClick(box)
        compare(store.saveMarkersEnabled, true)
        compare(box.checked, true)
        const label = part("markerStorageErrorLabel")
        compare(label.visible, false)
        store.markerStorageError = "Не удалось сохранить маркеры в /p/x.markers.json: <b>нет места</b>"
        compare(label.visible, true)
        compare(label.text, store.markerStorageError)
        compare(label.textFormat, Text.PlainText)
        compare(Token.name(label.color), Token.name(Theme.errorColor))
    }

    function test_clear_button_data() {
        return [
            { tag: "bands", tab: 0, text: "Очистить полосовые", kind: "band" },
            { tag: "harmonics", tab: 1, text: "Очистить гармонические", kind: "harmonic" },
            { tag: "harmonics, plot mode", tab: 1, plot: true, text: "Очистить маркеры активного спектра",
              kind: "harmonic" },
            { tag: "time bands", tab: 2, text: "Очистить временные полосы", kind: "band", signal: true }
        ]
    }

    function test_clear_button(data) {
        makePanel({ showPlotHarmonics: data.plot === true })
        tabs().currentIndex = data.tab
        const button = part("clearMarkersButton")
        compare(button.text, data.text)
        compare(button.enabled, false, "the shown kind has no markers")
        const model = data.tab === 0 ? bands : data.tab === 2 ? timeBands : harmonics
        if (data.tab === 1)
            model.add(50, "", false)
        else
            model.add(1, 2, "", 0)
        compare(button.enabled, true)
        mouseClick(button)
        const target = data.signal ? signalController : controller
        compare(target.answers.callsOf("clearMarkers").map(call => call.args), [[data.kind]])
        compare(model.count, 0)
        compare(button.enabled, false)
    }

    // ---- title bar and sizes

    function test_title_bar() {
        makePanel({ lockButtonVisible: true, closeButtonVisible: true, dragToDetachEnabled: true })
        const header = part("markersHeaderRow")
        compare(header.title, "Маркеры")
        compare(panel.panelHelpTitle, "Маркеры")
        verify(panel.panelHelpText.indexOf("ПКМ по графику открывает меню создания маркеров.") === 0)
        compare(panel.panelHelpText.split("\n\n").length, 6)
        verify(panel.panelHelpText.endsWith("включает сохранение маркеров между сеансами."))
        verify(header.headerAction !== null)
        panel.settingsButtonVisible = false
        compare(header.headerAction, null)
        const spies = {}
        for (const name of ["detachRequested", "lockToggled", "maximizeRequested", "closeRequested"]) {
            spies[name] = createTemporaryQmlObject("import QtTest; SignalSpy {}", testCase)
            spies[name].target = panel
            spies[name].signalName = name
        }
        header.detachRequested(1, 2, 3, 4)
        header.lockToggled(true)
        header.maximizeRequested()
        header.closeRequested()
        compare(Array.from(spies.detachRequested.signalArguments[0]), [1, 2, 3, 4])
        compare(Array.from(spies.lockToggled.signalArguments[0]), [true])
        compare(spies.maximizeRequested.count, 1)
        compare(spies.closeRequested.count, 1)
        verify(panel.headerBottom > 0)
        panel.titleBarVisible = false
        compare(panel.headerBottom, 0)
    }

    function test_minimum_width_data() {
        return [{ tag: "scale 1", scale: 1, table: 435 }, { tag: "scale 1.5", scale: 1.5, table: 654 }]
    }

    function test_minimum_width(data) {
        Theme.uiScale = data.scale
        makePanel()
        compare(panel.minimumPanelWidth, Math.ceil(data.table + 10 + part("markersScrollBar").width + Theme.scaled(4)))
    }

    // ---- the program's own session as the marker store

    function test_storage_box_on_real_session() {
        makePanel()
        controller.markerStore = projectSession
        const box = part("saveMarkersCheckBox")
        mouseClick(box)
        compare(projectSession.saveMarkersEnabled, false, "no project: the session keeps saving off")
        compare(box.checked, false)
        const folder = TestFiles.folder + "/markers-panel"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        mouseClick(box)
        compare(projectSession.saveMarkersEnabled, true)
        compare(box.checked, true)
        projectSession.setMarkerState("spectrum", "rec-1", { tools: {}, bands: [{ colorValue: "#dc2626" }],
                                                              harmonics: [] })
        verify(projectSession.flushMarkers())
        const path = String(projectSession.filePath)
        const file = TestFiles.read(path.slice(0, path.lastIndexOf(".")) + ".markers.json")
        verify(file.exists)
        verify(file.text.indexOf("#dc2626") >= 0, file.text)
    }

    // A marker file that cannot be read when the project opens: the panel
    // shows the session's own error in the error colour, the switch changes
    // nothing and the file stays as it was.
    function test_broken_marker_file_data() {
        return [{ tag: "broken JSON", broken: "json" }, { tag: "a folder", broken: "folder" }]
    }

    function test_broken_marker_file(data) {
        makePanel()
        controller.markerStore = projectSession
        const folder = TestFiles.folder + "/markers-broken-" + data.broken
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const path = String(projectSession.filePath)
        const sidecar = path.slice(0, path.lastIndexOf(".")) + ".markers.json"
        projectSession.closeProject()
        if (data.broken === "json")
            verify(TestFiles.write(sidecar, "{ \"enabled\": tru"))
        else
            verify(TestFiles.write(sidecar + "/inside", "x"))
        const before = TestFiles.read(sidecar)
        verify(projectSession.openProject(TestFiles.url(path)))
        tryVerify(() => projectSession.markerStorageError.length > 0)
        const label = part("markerStorageErrorLabel")
        compare(label.visible, true)
        compare(label.text, projectSession.markerStorageError)
        verify(label.text.indexOf("Файл не будет перезаписан.") > 0, label.text)
        compare(Token.name(label.color), Token.name(Theme.errorColor))
        const box = part("saveMarkersCheckBox")
        const checked = box.checked
        mouseClick(box)
        compare(box.checked, checked)
        compare(projectSession.saveMarkersEnabled, checked)
        projectSession.flushMarkers()
        compare(TestFiles.read(sidecar), before, "the file is left as it was")
        projectSession.closeProject()
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 720
            height: 560
            visible: true
            color: Theme.backgroundColor
            title: "Markers panel"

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

    function test_look_panel_data() {
        return [{ tag: "light wide", mode: "light", width: 700 }, { tag: "dark wide", mode: "dark", width: 700 },
                { tag: "light compact", mode: "light", width: 480 }, { tag: "dark compact", mode: "dark", width: 480 }]
    }

    // The whole panel with band cards (one selected, with the per-series
    // list), the storage error line and the clear button enabled; then the
    // harmonic tab with an empty model and the clear button disabled.
    function test_look_panel(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        makeControllers("band")
        bands.add(10, 20, "#005FCC", 1)
        bands.add(30, 40, "#22C55E", 2)
        controller.selectedBandIndex = 0
        controller.answers.replies.bandSeriesMetrics = [{ label: "Основной", color: "#DC2626", y: 1.25 },
                                                        { label: "Сравнение", color: "#2563EB", y: 0.5 }]
        const store = createTemporaryObject(storeComponent, testCase, {
            saveMarkersEnabled: true,
            markerStorageError: "Не удалось загрузить /p/Plant.markers.json: неверный JSON Файл не будет перезаписан." })
        controller.markerStore = store
        panel = createTemporaryObject(panelComponent, window.content, {
            x: 10, y: 10, width: data.width, height: 540, analysisController: controller, bandModel: bands,
            harmonicModel: harmonics, signalBandModel: timeBands })
        compare(tabs().currentIndex, 0)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        const name = data.tag.replace(" ", "-")
        verify(testTools.grabWindow(window, "markers-panel-" + name + ".png"))
        const s = panel.applicationStyle
        const clear = part("clearMarkersButton")
        const label = part("markerStorageErrorLabel")
        let inked = 0
        for (let y = 2; y < label.height; y += 2) {
            for (let x = 2; x < Math.min(300, label.width); x += 2) {
                if (distance(pixelAt(window, label, x, y), Theme.errorColor) <= 60)
                    ++inked
            }
        }
        verify(inked > 3, "the error line is drawn in the error colour: " + inked)
        verify(distance(pixelAt(window, panel, panel.width / 2, panel.height - 3), s.panelColor) <= 12, "panel")
        // Scrolled to the end: the clear button.
        const scroll = part("markersScrollView")
        scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "markers-panel-" + name + "-end.png"))
        verify(distance(pixelAt(window, clear, 4, clear.height / 2), s.dangerActionColor) <= 16, "clear button enabled")
        tabs().currentIndex = 1
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "markers-panel-" + name + "-empty-harmonics.png"))
        verify(!clear.enabled)
        verify(distance(pixelAt(window, clear, 4, clear.height / 2), s.controlColor) <= 16, "clear button disabled")
    }
}
