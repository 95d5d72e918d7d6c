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
