import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The secondary windows as the screen shows them under a reparenting window
// manager: the program's maximised main window below, and above it in turn the
// project editor, the stand-alone diagnostic builder, the builder's help
// window and the application-modal object settings window, each framed by the
// manager. The whole screen is grabbed (every client and frame, as a person
// sees it, not the window's own frame buffer) and named items are sampled
// against the Theme's tokens, so a window that the screen shows black or not
// at all fails. Runs whole under Xvfb with openbox only.
TestCase {
    id: testCase
    name: "SecondaryWindowsWm"
    when: windowShown

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    Component {
        id: editorComponent
        ProjectEditorWindow {}
    }

    Component {
        id: classifierSessionComponent
        FakeClassifierSession {}
    }

    Component {
        id: adapterComponent
        QtObject {
            signal metricSampleReady(string requestId, var response)
            function requestMetricSample(targetNode, tag) {
                return ""
            }
            function cancelMetricSampleRequest() {}
            function currentNode() {
                return { uuid: "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", name: "Насос 1" }
            }
        }
    }

    Component {
        id: recordsComponent
        QtObject {
            property var availableTags: ["Смена 1"]
            property var currentNode: null
            property string resultTag: "Смена 1"
        }
    }

    Component {
        id: masterComponent
        MasterValuesAdapter {}
    }

    Component {
        id: settingsComponent
        TrafficLightSettingsWindow {}
    }

    property var main: null

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        testTools.removeEscapeFilter()
        Theme.setThemeMode("system")
        if (main)
            main.destroy()
        wait(0)
        main = null
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found, name)
        return found
    }

    // The window is shown, framed by the manager and drawn at least once.
    function shownFramed(w) {
        tryVerify(() => w.visible && testTools.frameMargins(w).top > 0, 20000,
                  w.objectName + " framed by the window manager")
        testTools.waitForFrame(w.contentItem, 5000)
    }

    // The screen pixel under a point of an item, against a colour. The screen
    // is read again until it shows the colour: a control's colour fades in over
    // its hover animation, and a loaded machine can grab the fade midway.
    function expectOnScreen(item, x, y, expected, what) {
        const p = item.mapToGlobal(x, y)
        let seen = testTools.screenPixel(p.x, p.y)
        for (let waited = 0; distance(seen, expected) > 8 && waited < 5000; waited += 50) {
            wait(50)
            seen = testTools.screenPixel(p.x, p.y)
        }
        verify(distance(seen, expected) <= 8, what + ": the screen shows " + seen + " where " + expected
               + " is drawn")
    }

    function openMain() {
        const session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        // Maximised, as the program opens it: every secondary window lies over it.
        main = component.createObject(null, { session: session })
        verify(main)
        shownFramed(main)
        compare(main.visibility, Window.Maximized)
        return main
    }

    function present(w) {
        w.transientParent = null
        w.show()
        w.raise()
        w.requestActivate()
        shownFramed(w)
    }

    function test_secondary_windows_on_screen_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_secondary_windows_on_screen(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        Theme.setThemeMode(row.mode)
        openMain()
        verify(main.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")

        // The project editor.
        projectSession.title = "Насосная станция"
        const editor = createTemporaryObject(editorComponent, testCase)
        present(editor)
        verify(testTools.grabScreen(editor, "wm-project-editor-" + row.mode + ".png"))
        const header = part(editor, "editorHeader")
        expectOnScreen(header, header.width * 0.45, 4, Theme.shellColor, "editor header")
        const pages = part(editor, "editorPages")
        expectOnScreen(pages, 6, pages.height - 6, Theme.backgroundColor, "editor page background")
        editor.hide()

        // The stand-alone diagnostic builder, as the welcome page opens it.
        main.openStandaloneDiagnosticBuilder()
        const builder = part(main, "standaloneDiagnosticBuilderWindow")
        shownFramed(builder)
        const open = part(builder, "openSchemeButton")
        const accent = open.applicationStyle.primaryActionColor
        tryVerify(() => distance(open.background.color, accent) === 0, 5000, "the button's fill settles")
        testTools.waitForFrame(builder.contentItem, 5000)
        verify(testTools.grabScreen(builder, "wm-diagnostic-builder-" + row.mode + ".png"))
        expectOnScreen(open, 5, open.height / 2, accent, "builder's accent button")
        expectOnScreen(builder.contentItem, 3, builder.height - 3, builder.applicationStyle.backgroundColor,
                       "builder background")

        // The builder's help window, over the builder.
        const helpButton = part(builder, "builderHelpButton")
        helpButton.openHelp()
        const help = part(helpButton, "helpWindow")
        shownFramed(help)
        verify(testTools.grabScreen(help, "wm-help-window-" + row.mode + ".png"))
        expectOnScreen(help.contentItem, 4, 4, help.color, "help window surface")
        compare(help.color, helpButton.applicationStyle.panelColor)
        const label = part(help, "helpTextLabel")
        verify(label.text.length > 0)
        help.hide()
        builder.hide()

        // The program's help from the main window's header, whose text names
        // the help button's mark.
        const programHelp = part(part(main, "mainShellHeader"), "applicationHelp")
        programHelp.openHelp()
        const programHelpWindow = part(programHelp, "helpWindow")
        shownFramed(programHelpWindow)
        // Scrolled to its end, where the mark stands.
        const programScroll = part(programHelpWindow, "helpScroll")
        programScroll.contentY = Math.max(0, programScroll.contentHeight - programScroll.height)
        testTools.waitForFrame(programHelpWindow.contentItem, 5000)
        verify(testTools.grabScreen(programHelpWindow, "wm-program-help-" + row.mode + ".png"))
        expectOnScreen(programHelpWindow.contentItem, 4, 4, programHelpWindow.color, "program help surface")
        const programText = part(programHelpWindow, "helpTextLabel")
        verify(programText.text.indexOf("ⓘ") >= 0)
        compare(testTools.missingGlyphs(programText.text, programText.font.family, programText.font.pixelSize), "")
        programHelpWindow.hide()

        // The object settings window, application-modal over the main window.
        const settings = createTemporaryObject(settingsComponent, testCase, {
            session: createTemporaryObject(classifierSessionComponent, testCase),
            kvrdAdapter: createTemporaryObject(adapterComponent, testCase),
            recordsController: createTemporaryObject(recordsComponent, testCase),
            masterValuesAdapter: createTemporaryObject(masterComponent, testCase)
        })
        settings.openSettings(1)
        shownFramed(settings)
        compare(settings.modality, Qt.ApplicationModal)
        const tab = part(settings, "trafficLightTab")
        verify(tab.checked)
        const style = tab.applicationStyle
        const selected = () => tab.hovered ? style.selectedHoverColor : style.selectedColor
        tryVerify(() => distance(tab.background.color, selected()) === 0, 5000, "the tab's fill settles")
        testTools.waitForFrame(settings.contentItem, 5000)
        verify(testTools.grabScreen(settings, "wm-object-settings-" + row.mode + ".png"))
        expectOnScreen(settings.contentItem, 3, settings.height - 3, Theme.backgroundColor,
                       "object settings background")
        expectOnScreen(tab, tab.width / 2, 3, selected(), "checked tab")
        settings.hide()
    }

    // The screen shows `w` at the point of `item`: its own frame and the
    // screen agree there. Both are grabbed again until they do (a control's
    // colour may still be fading).
    function expectWindowOnTop(w, item, what, file) {
        const local = item.mapToItem(w.contentItem, item.width / 2, item.height / 2)
        const p = item.mapToGlobal(item.width / 2, item.height / 2)
        let own = ""
        let seen = ""
        for (let waited = 0; waited <= 5000; waited += 100) {
            verify(testTools.grabWindow(w, "wm-own-frame.png"), "grab " + what)
            own = String(testTools.grabbedPixel(local.x, local.y))
            verify(testTools.grabScreen(w, file))
            seen = String(testTools.screenPixel(p.x, p.y))
            if (distance(seen, own) <= 8)
                return
            wait(100)
        }
        fail(what + ": the screen shows " + seen + " where the window draws " + own)
    }

    // The first item under `root` whose text is `text`.
    function withText(root, text) {
        if (!root)
            return null
        if (root.text === text)
            return root
        const children = root.children || []
        for (let i = 0; i < children.length; ++i) {
            const found = withText(children[i], text)
            if (found)
                return found
        }
        return null
    }

    // Maximised as the user maximises it: the window manager takes the
    // request and the window fills the screen's usable area.
    function maximise(w) {
        w.showMaximized()
        tryCompare(w, "visibility", Window.Maximized, 10000)
        tryVerify(() => w.width > Screen.desktopAvailableWidth * 0.9, 10000, w.objectName + " fills the screen")
        testTools.waitForFrame(w.contentItem, 5000)
    }

    // Still maximised at once (a show() would have made it normal right away)
    // and after the window manager has had its turn.
    function expectMaximised(w, what) {
        compare(w.visibility, Window.Maximized, what)
        wait(300)
        compare(w.visibility, Window.Maximized, what + ", after the window manager's turn")
        verify(w.width > Screen.desktopAvailableWidth * 0.9, what + ": " + w.width + " wide")
    }

    // A maximised secondary window with a drop-down open, under the program's
    // Escape filter: Escape closes the drop-down and leaves the window
    // maximised; the next, bare Escape returns the window to its normal size.
    function test_escape_in_maximised_window_data() {
        return [{ tag: "object settings" }, { tag: "diagnostic builder" }]
    }

    function test_escape_in_maximised_window(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        openMain()
        verify(testTools.installEscapeFilter(main))
        let w = null
        let combo = null
        if (row.tag === "object settings") {
            w = createTemporaryObject(settingsComponent, testCase, {
                session: createTemporaryObject(classifierSessionComponent, testCase),
                kvrdAdapter: createTemporaryObject(adapterComponent, testCase),
                recordsController: createTemporaryObject(recordsComponent, testCase),
                masterValuesAdapter: createTemporaryObject(masterComponent, testCase)
            })
            w.openSettings(1)
            shownFramed(w)
            maximise(w)
            combo = part(w, "trafficTagSelector")
        } else {
            main.openDiagnosticBuilder()
            w = part(main, "diagnosticBuilderWindow")
            shownFramed(w)
            maximise(w)
            w.editingFileName = "schema.js"
            w.schemeActive = true
            w.addBlock("analogInput")
            w.addBlock("rms")
            w.schemeCanvas.selectCard(1, false)
            tryVerify(() => findChild(w.contentItem, "inputChoice_source") !== null, 5000, "the RMS block's input")
            combo = part(w.contentItem, "inputChoice_source")
        }
        tryVerify(() => w.active, 10000, row.tag + " active")
        tryVerify(() => combo.visible && combo.enabled && combo.width > 0 && combo.count > 0, 5000,
                  "the drop-down laid out")
        testTools.waitForFrame(w.contentItem, 5000)
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabScreen(w, "wm-escape-drop-down-" + row.tag.replace(" ", "-") + ".png"))

        keyClick(Qt.Key_Escape)
        tryCompare(combo.popup, "visible", false)
        expectMaximised(w, "after Escape on the open drop-down")
        verify(w.active, "the window keeps the focus")
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabScreen(w, "wm-escape-closed-" + row.tag.replace(" ", "-") + ".png"))

        keyClick(Qt.Key_Escape)
        tryCompare(w, "visibility", Window.Windowed, 10000)
        compare(main.visibility, Window.Maximized)
        if (row.tag === "diagnostic builder")
            w.schemeDirty = false
        w.hide()
    }

    // The project editor maximised by the user stays maximised through each
    // of its commands that bring it forward again: "Применить" and
    // "Клонировать" on the devices page and "Сохранить проект", each clicked.
    function test_editor_stays_maximised() {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        const session = projectSession // qmllint disable unqualified
        session.loaded = true
        session.filePath = "/projects/plant.kvrd"
        session.title = "Насосная станция"
        session.dirty = true
        session.editor.replies.snapshot = {
            nodes: [], points: [], project: { title: "Насосная станция" }, deviceModels: ["w410"],
            devices: [{ uuid: "d0", alias: "Стенд", deviceName: "w410", deviceId: "7", rate: 25600, isMobile: false,
                        signalsModel: [] }]
        }
        const editor = createTemporaryObject(editorComponent, testCase)
        present(editor)
        maximise(editor)
        mouseClick(withText(part(editor, "editorTabs"), "Устройства"))
        tryVerify(() => findChild(editor.contentItem, "deviceRow0") !== null, 5000, "the devices page with its list")
        const row = part(editor.contentItem, "deviceRow0")
        tryVerify(() => row.visible && row.width > 0, 5000, "the device row laid out")
        mouseClick(row)
        compare(editor.selectedDeviceIndex, 0)

        mouseClick(part(editor.contentItem, "applyDeviceButton"))
        tryCompare(editor, "messageText", "Устройство сохранено")
        wait(0)
        expectMaximised(editor, "after «Применить»")
        mouseClick(part(editor.contentItem, "cloneDeviceButton"))
        tryCompare(editor, "messageText", "Устройство склонировано")
        wait(0)
        expectMaximised(editor, "after «Клонировать»")
        mouseClick(part(editor, "editorSaveButton"))
        tryCompare(editor, "messageText", "Проект сохранён")
        wait(0)
        expectMaximised(editor, "after «Сохранить проект»")
        verify(testTools.grabScreen(editor, "wm-editor-maximised.png"))
        editor.hide()
        session.resetServices()
        session.reset()
        session.loaded = false
        session.filePath = ""
        session.dirty = false
    }

    // The tool windows that the main window opens stay maximised when they
    // are opened again by its commands.
    function test_tool_windows_stay_maximised_data() {
        return [
            { tag: "diagnostic builder", command: "openDiagnosticBuilder", name: "diagnosticBuilderWindow" },
            { tag: "stand-alone builder", command: "openStandaloneDiagnosticBuilder",
              name: "standaloneDiagnosticBuilderWindow" },
            { tag: "diagnostic runner", command: "openDiagnosticRunner", name: "diagnosticRunnerWindow" }
        ]
    }

    function test_tool_windows_stay_maximised(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        openMain()
        main[row.command]()
        const w = part(main, row.name)
        shownFramed(w)
        maximise(w)
        main[row.command]()
        wait(0)
        expectMaximised(w, row.tag + " opened again")
        w.hide()
    }

    // The diagnostic builder and the project editor's device form as the
    // screen shows them, at the screen's own size (the suite runs at
    // 1920 x 1080; run by hand under a 1100 x 720 server for that size): the
    // builder opens at its reference size for the screen, its scheme's
    // connections run clear of the cards' ports and inside the canvas, and
    // the device form's buttons lie whole inside the editor.
    function test_builder_and_editor_at_screen_size_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_builder_and_editor_at_screen_size(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        Theme.setThemeMode(row.mode)
        openMain()
        const size = Screen.width + "x" + Screen.height
        main.openDiagnosticBuilder()
        const builder = part(main, "diagnosticBuilderWindow")
        shownFramed(builder)
        const area = projectSession.availableWindowGeometry(builder, false) // qmllint disable unqualified
        tryCompare(builder, "width", Math.min(area.width, Math.max(builder.minimumWidth,
                                                                     Math.round(1180 * area.width / 1920))))
        verify(builder.y >= area.y && builder.y + builder.height <= area.y + area.height, "the builder on the screen")
        const open = part(builder, "openSchemeButton")
        const inBuilder = item => {
            const p = item.mapToItem(builder.contentItem, 0, 0)
            return p.x >= 0 && p.y >= 0 && p.x + item.width <= builder.width && p.y + item.height <= builder.height
        }
        verify(inBuilder(open), "«Открыть…» whole")
        testTools.waitForFrame(builder.contentItem, 5000)
        verify(testTools.grabScreen(builder, "wm-builder-empty-" + row.mode + "-" + size + ".png"))

        // Input, RMS and peak-to-peak of the input, the output of the latter:
        // the input feeds the third block past the second.
        builder.editingFileName = "schema.js"
        builder.schemeActive = true
        for (const type of ["analogInput", "rms", "peakToPeak", "diagnosticOutput"])
            builder.addBlock(type)
        const input = builder.sourceReference(builder.blockAt(0).uid, "")
        builder.updateBlockInput(1, "source", input)
        builder.updateBlockInput(2, "source", input)
        builder.updateBlockInput(3, "value", builder.sourceReference(builder.blockAt(2).uid, ""))
        const canvas = builder.schemeCanvas
        tryVerify(() => canvas.connectionRoutes.length === 3 && !canvas.routesDirty, 5000,
                  "three connections laid out: " + canvas.connectionRoutes.length + ", " + canvas.routesDirty + ", "
                  + JSON.stringify(builder.pipelineSnapshot().map(b => b.inputs)))
        verify(!canvas.connectionRoutes[1].route.direct, "input -> peak-to-peak routed past RMS")
        for (const entry of canvas.connectionRoutes)
            verify(entry.route.left >= 0 && entry.route.top >= 0, "inside the canvas")
        testTools.waitForFrame(builder.contentItem, 5000)
        verify(testTools.grabScreen(builder, "wm-builder-scheme-" + row.mode + "-" + size + ".png"))
        canvas.selectCard(1, false)
        testTools.waitForFrame(builder.contentItem, 5000)
        verify(testTools.grabScreen(builder, "wm-builder-selected-" + row.mode + "-" + size + ".png"))
        builder.schemeDirty = false
        builder.hide()

        // The editor's device form.
        const session = projectSession // qmllint disable unqualified
        session.editor.replies.snapshot = {
            nodes: [], points: [], project: { title: "Насосная станция" }, deviceModels: ["w410"],
            devices: [{ uuid: "d0", alias: "Стенд", deviceName: "w410", deviceId: "7", rate: 25600, isMobile: false,
                        signalsModel: [{ name: "A", portNumber: 0, units: "g", sensitivity: 0.1, gain: 1, offset: 0,
                                         reference: 1, inverse: false, iepe: false, coupling: true,
                                         color: "#1565c0" }] }]
        }
        const editor = createTemporaryObject(editorComponent, testCase)
        present(editor)
        mouseClick(withText(part(editor, "editorTabs"), "Устройства"))
        tryVerify(() => findChild(editor.contentItem, "deviceRow0") !== null, 5000, "the devices page with its list")
        const deviceRow = part(editor.contentItem, "deviceRow0")
        tryVerify(() => deviceRow.visible && deviceRow.width > 0, 5000, "the device row laid out")
        mouseClick(deviceRow)
        testTools.waitForFrame(editor.contentItem, 5000)
        for (const name of ["cancelDeviceButton", "applyDeviceButton"]) {
            const button = part(editor.contentItem, name)
            const p = button.mapToItem(editor.contentItem, 0, 0)
            verify(p.x >= 0 && p.y >= 0 && p.x + button.width <= editor.width && p.y + button.height <= editor.height,
                   name + " whole in the " + editor.width + " x " + editor.height + " editor")
        }
        verify(testTools.grabScreen(editor, "wm-editor-devices-" + row.mode + "-" + size + ".png"))
        editor.hide()
        session.resetServices()
    }

    function test_file_dialog_on_screen_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The main window's "Открыть проект" as the screen shows it: Qt's file
    // dialog in the Theme's dialog palette, its title legible on its header.
    function test_file_dialog_on_screen(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        Theme.setThemeMode(row.mode)
        // Qt's texts and formats in Russian, as the program has them.
        const locale = Qt.locale().name
        testTools.installQtTranslations()
        testTools.setDefaultLocale("ru_RU")
        openMain()
        const dialog = part(main, "projectDialog")
        dialog.open()
        tryCompare(dialog, "visible", true)
        const popup = FileDialogSupport.implementationPopup(dialog)
        verify(popup, "Qt's implementation of the dialog")
        tryCompare(popup, "opened", true)
        const title = findChild(popup.header, "dialogTitleBarLabel")
        compare(title.text, "Открыть проект")
        testTools.waitForFrame(main.contentItem, 5000)
        verify(testTools.grabScreen(main, "wm-file-dialog-" + row.mode + ".png"))
        expectOnScreen(title, -6, title.height / 2, Theme.dialogPalette.light, "the dialog's header")
        expectOnScreen(popup.contentItem, 4, popup.contentItem.height - 4, Theme.dialogPalette.window,
                       "the dialog's list")
        dialog.close()
        tryCompare(dialog, "visible", false)
        testTools.removeQtTranslations()
        testTools.setDefaultLocale(locale)
    }

    function test_runner_keeps_front_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A diagnostic run started in the runner over the builder and the
    // maximised main window: the execution window stands over the runner, and
    // when the run ends the runner is in front and active, the builder still
    // above the main window, and the finished batch's notice is in the main
    // window's notification list.
    function test_runner_keeps_front(row) {
        verify(testTools.lookCheck, "runs under Xvfb with a window manager only")
        Theme.setThemeMode(row.mode)
        openMain()
        const session = main.session
        main.openDiagnosticBuilder()
        const builder = part(main, "diagnosticBuilderWindow")
        shownFramed(builder)
        main.openDiagnosticRunner()
        const runner = part(main, "diagnosticRunnerWindow")
        shownFramed(runner)
        tryVerify(() => runner.active, 10000, "the runner active")
        const header = part(runner, "configurationPanel")
        const start = part(runner, "startButton")
        expectWindowOnTop(runner, header, "the runner before the run", "wm-runner-before-" + row.mode + ".png")

        session.diagnosticRunner.running = true
        session.projectInteractionLocked = true
        const execution = part(main, "projectExecutionWindow")
        shownFramed(execution)
        compare(execution.transientParent, runner)
        expectWindowOnTop(runner, start, "the runner during the run", "wm-runner-running-" + row.mode + ".png")

        session.diagnosticRunner.running = false
        session.projectInteractionLocked = false
        tryCompare(execution, "visible", false)
        runner.batchCompleted("Смена 1")
        wait(500)
        testTools.waitForFrame(runner.contentItem, 5000)
        expectWindowOnTop(runner, start, "the runner's buttons after the run", "wm-runner-finished-" + row.mode + ".png")
        expectWindowOnTop(runner, header, "the runner after the run", "wm-runner-finished-" + row.mode + ".png")
        tryVerify(() => runner.active, 10000, "the runner active after the run")
        verify(!main.active, "the main window stays behind")
        const shell = findChild(main, "shellController")
        verify(shell, "the notification centre")
        const notice = shell.notifications.get(0)
        verify(String(notice.eventKey).startsWith("diagnostic-batch-"), notice.eventKey)
        compare(notice.title, "Диагностика завершена")
        runner.hide()
        builder.hide()
    }
}
