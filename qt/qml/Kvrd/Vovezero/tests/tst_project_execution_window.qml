import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"
import "support/token.js" as Token

// ProjectExecutionWindow over a fake session: the marks of the session's
// input filter, the build, test and runner branches (build first), progress
// signals only in their branch, one stop per showing with its texts, showing
// and hiding with the lock, the stop button's focus and keys, and the refused
// close.
TestCase {
    id: testCase
    name: "ProjectExecutionWindow"
    when: windowShown

    Component {
        id: sessionComponent
        FakeBusySession {}
    }

    Component {
        id: ownerComponent
        Window {
            id: owner
            property alias execution: execution
            required property var session
            x: 120
            y: 90
            width: 1001
            height: 701
            visible: true
            color: Theme.backgroundColor

            ProjectExecutionWindow {
                id: execution
                session: owner.session
                transientParent: owner
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        projectSession.reset() // qmllint disable unqualified
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    function expectRaise() {
        if (Qt.platform.pluginName === "offscreen")
            ignoreWarning("This plugin does not support raise()")
    }

    function parts(window) {
        return {
            status: findChild(window.contentItem, "executionStatus"),
            bar: findChild(window.contentItem, "executionProgress"),
            hint: findChild(window.contentItem, "executionHint"),
            stop: findChild(window.contentItem, "projectExecutionStopButton")
        }
    }

    function createSetup() {
        const session = createTemporaryObject(sessionComponent, testCase)
        const owner = createTemporaryObject(ownerComponent, null, { session: session })
        verify(owner)
        return { session: session, owner: owner, window: owner.execution, runner: session.diagnosticRunner }
    }

    // Starts a run of the given kind and waits for the window.
    function lock(setup, kind) {
        setup.session.classifierBuildRunning = kind === "build" || kind === "both"
        setup.session.classifierTestInteractiveRunning = kind === "test" || kind === "both"
        expectRaise()
        setup.session.projectInteractionLocked = true
        tryCompare(setup.window, "visible", true)
        // The showing is reported on a later turn; it activates the window (a
        // window shown before may still read as active).
        wait(50)
        tryVerify(() => setup.window.active, 10000, "the window is shown and activated")
    }

    function unlock(setup) {
        setup.session.classifierBuildRunning = false
        setup.session.classifierTestInteractiveRunning = false
        setup.session.projectInteractionLocked = false
        tryCompare(setup.window, "visible", false)
        // The change is reported on a later turn.
        wait(50)
    }

    readonly property string lockedHint: "Действия в проекте временно заблокированы. Дождитесь завершения или остановите выполнение."

    // The interface of the input filter, by name: the window's mark and the
    // stop button's object name. Both are spelled as the filter reads them.
    function test_input_filter_marks() {
        const setup = createSetup()
        const w = setup.window
        compare(w["projectExecutionStopSurface"], true)
        const stop = findChild(w.contentItem, "projectExecutionStopButton")
        verify(stop, "the stop button is found by its object name")
        compare(stop.text, "Остановить")
        let refused = false
        try {
            w.projectExecutionStopSurface = false
        } catch (e) {
            refused = true
        }
        verify(refused, "the mark is read-only")
        compare(w.projectExecutionStopSurface, true)
    }

    function test_window_settings() {
        const setup = createSetup()
        const w = setup.window, p = parts(w)
        verify(!w.visible)
        compare(w.modality, Qt.ApplicationModal)
        compare(w.flags, Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint)
        compare(Token.name(w.color), Token.name(Theme.panelColor))
        compare(w.windowGeometry.scaleInitialSize, false)
        compare(w.minimumWidth, Theme.scaled(320))
        compare(w.minimumHeight, Theme.scaled(200))
        compare(p.status.textFormat, Text.PlainText)
        compare(p.status.font.weight, Font.DemiBold)
        compare(Token.name(p.hint.color), Token.name(Theme.secondaryTextColor))
        compare(p.bar.from, 0)
        compare(p.bar.to, 100)
        compare(p.bar.Accessible.name, "Ход выполнения")
        lock(setup, "build")
        compare(w.width, Theme.scaled(480))
        const layout = p.status.parent
        compare(w.height, Math.max(w.minimumHeight, layout.implicitHeight + Theme.scaled(48)))
        // Centred on the owner, truncated: (1001 - 480) / 2 = 260.5.
        compare(w.x, 120 + 260)
        compare(w.y, 90 + Math.trunc((701 - w.height) / 2))

        // A status that wraps onto more lines makes the shown window taller.
        const before = w.height
        setup.session.classifierBuildRunning = false
        setup.runner.status = "Точка «Насос 1, подшипник со стороны привода, вертикальное направление» "
                              .repeat(6)
        verify(p.status.lineCount > 2)
        // The layout takes the new size when it is polished.
        tryVerify(() => w.height > before, 10000, "the window grows with its content")
        compare(w.height, Math.max(w.minimumHeight, layout.implicitHeight + Theme.scaled(48)))
    }

    function test_width_follows_scale_data() {
        return [
            { tag: "grows to 150 %", first: 1, next: 1.5 },
            { tag: "shrinks to 90 %", first: 1.5, next: 0.9 }
        ]
    }

    // Each run shows the window as wide as the interface scale of that moment
    // makes its declared width, also after the scale changed while it was
    // hidden: the fitting on an earlier showing does not pin the width.
    function test_width_follows_scale(row) {
        Theme.uiScale = row.first
        const setup = createSetup()
        const w = setup.window, p = parts(w)
        lock(setup, "runner")
        compare(w.width, Theme.scaled(480))
        unlock(setup)

        // The minimum size follows the scale; offscreen has no size hints.
        if (Qt.platform.pluginName === "offscreen") {
            ignoreWarning("This plugin does not support propagateSizeHints()")
            ignoreWarning("This plugin does not support propagateSizeHints()")
        }
        Theme.uiScale = row.next
        lock(setup, "runner")
        compare(w.width, Theme.scaled(480))
        compare(w.x, 120 + Math.trunc((1001 - w.width) / 2))
        const layout = p.status.parent
        tryCompare(layout, "width", w.width - 2 * Theme.scaled(24))
    }

    function test_branches_data() {
        return [
            { tag: "build", kind: "build", title: "Создание модели", status: "Создаётся модель классификатора",
              build: 40, test: 90, value: 40 },
            { tag: "test", kind: "test", title: "Проверка модели", status: "Выполняется проверка модели",
              build: 90, test: 55, value: 55 },
            { tag: "build wins over test", kind: "both", title: "Создание модели",
              status: "Создаётся модель классификатора", build: 30, test: 30, value: 30 },
            { tag: "runner", kind: "runner", title: "Диагностика", status: "Точка <b>3</b> из 8",
              build: 70, test: 80, value: 37.5 }
        ]
    }

    // Title, status and progress per branch. The signal of the other branch
    // (and, for the runner, both) changes nothing; the runner's status is
    // shown as plain text and its fraction times 100.
    function test_branches(row) {
        const setup = createSetup()
        setup.runner.status = "Точка <b>3</b> из 8"
        setup.runner.progress = 0.375
        lock(setup, row.kind)
        const w = setup.window, p = parts(w)
        compare(w.title, row.title)
        compare(p.status.text, row.status)
        compare(p.hint.text, testCase.lockedHint)
        if (row.kind === "build" || row.kind === "both") {
            compare(p.bar.value, 0)
            setup.session.classifierBuildProgress(row.build)
            if (row.kind === "build")
                setup.session.classifierTestProgress("request-7", row.test)
        } else if (row.kind === "test") {
            compare(p.bar.value, 0)
            setup.session.classifierBuildProgress(row.build)
            setup.session.classifierTestProgress("request-7", row.test)
        } else {
            setup.session.classifierBuildProgress(row.build)
            setup.session.classifierTestProgress("request-7", row.test)
            compare(w.classifierProgress, 0)
        }
        compare(p.bar.value, row.value)
        // The runner reports on: its texts follow while it runs.
        if (row.kind === "runner") {
            setup.runner.status = "Точка 4 из 8"
            setup.runner.progress = 0.5
            compare(p.status.text, "Точка 4 из 8")
            compare(p.bar.value, 50)
        }
    }

    // One stop: the stopping texts and a disabled button until the lock
    // falls; a second stop is ignored. The next lock starts afresh.
    function test_stop_until_lock_falls() {
        const setup = createSetup()
        const w = setup.window, p = parts(w)
        w.stopExecution()
        compare(setup.session.callsOf("cancelProjectExecution").length, 0, "nothing to stop while unlocked")

        lock(setup, "build")
        setup.session.classifierBuildProgress(70)
        testTools.waitForFrame(w.contentItem)
        mouseClick(p.stop)
        compare(setup.session.callsOf("cancelProjectExecution").length, 1)
        verify(w.stopping)
        compare(p.status.text, "Остановка выполнения…")
        compare(p.hint.text, "Дождитесь завершения остановки.")
        compare(p.stop.text, "Остановка…")
        verify(!p.stop.enabled)
        w.stopExecution()
        compare(setup.session.callsOf("cancelProjectExecution").length, 1)
        wait(50)
        verify(w.visible, "the window waits for the lock to fall")

        unlock(setup)
        lock(setup, "runner")
        verify(!w.stopping)
        compare(p.stop.text, "Остановить")
        verify(p.stop.enabled)
        compare(w.classifierProgress, 0)
        compare(p.bar.value, 0)
        setup.session.classifierBuildRunning = true
        compare(p.bar.value, 0, "the classifier progress starts at zero again")
    }

    // The window system shows the window after the lock rises: a report that
    // arrives in between is kept, and a lock that falls and rises again before
    // the window has hidden still starts afresh.
    function test_lock_edges() {
        const setup = createSetup()
        const w = setup.window, p = parts(w)
        setup.session.classifierBuildRunning = true
        expectRaise()
        setup.session.projectInteractionLocked = true
        setup.session.classifierBuildProgress(12)
        tryVerify(() => w.active, 10000, "the window is shown and activated")
        compare(p.bar.value, 12)

        w.stopExecution()
        verify(w.stopping)
        setup.session.projectInteractionLocked = false
        setup.session.projectInteractionLocked = true
        verify(!w.stopping)
        compare(p.bar.value, 0)
        compare(p.stop.text, "Остановить")
        verify(p.stop.enabled)
    }

    function test_stop_keys_data() {
        return [
            { tag: "Return", key: Qt.Key_Return },
            { tag: "Enter", key: Qt.Key_Enter },
            { tag: "Space", key: Qt.Key_Space }
        ]
    }

    // The stop button holds the focus on showing; each key stops once.
    function test_stop_keys(row) {
        const setup = createSetup()
        lock(setup, "test")
        const w = setup.window, p = parts(w)
        tryVerify(() => w.active, 10000, "the window is activated on showing")
        tryVerify(() => p.stop.activeFocus, 10000, "the stop button holds the focus")
        keyClick(row.key)
        compare(setup.session.callsOf("cancelProjectExecution").length, 1)
        verify(w.stopping)
        keyClick(row.key)
        compare(setup.session.callsOf("cancelProjectExecution").length, 1)
    }

    // A close request while locked is refused and stops nothing.
    function test_close_refused_while_locked() {
        const setup = createSetup()
        lock(setup, "runner")
        setup.window.close()
        wait(0)
        verify(setup.window.visible)
        compare(setup.session.callsOf("cancelProjectExecution").length, 0)
        verify(!setup.window.stopping)
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(win, item, x, y, colour, label) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= 2, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function test_look_execution_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A build at 40 %: the panel, the fill and the track of the bar, and the
    // stop button enabled, then disabled after a stop.
    function test_look_execution(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const setup = createSetup()
        lock(setup, "build")
        setup.session.classifierBuildProgress(40)
        const w = setup.window, p = parts(w)
        // Nothing animates here, so no further frame would come; the grab
        // renders one of its own.
        wait(300)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "project-execution-window-" + row.mode + ".png"))
        expectAt(w, w.contentItem, 4, 4, Theme.panelColor, "panel background")
        expectAt(w, p.bar, p.bar.width * 0.1, p.bar.height / 2, Theme.progressFillColor, "progress fill")
        expectAt(w, p.bar, p.bar.width * 0.9, p.bar.height / 2, Theme.progressTrackColor, "progress track")
        expectAt(w, p.stop, 5, p.stop.height / 2, Theme.controlColor, "enabled stop button")

        w.stopExecution()
        wait(300)
        verify(testTools.grabWindow(w, "project-execution-window-stopping-" + row.mode + ".png"))
        expectAt(w, p.stop, 5, p.stop.height / 2, Theme.disabledControlColor, "disabled stop button")
    }
}
