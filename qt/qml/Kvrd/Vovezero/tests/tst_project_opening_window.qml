import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"
import "support/token.js" as Token

// ProjectOpeningWindow over a fake session: it follows the open's check and
// load stages, centres itself on its owner, cancels from "Отмена" and from a
// close request during the check, refuses a close during the load and stays
// hidden without a session.
TestCase {
    id: testCase
    name: "ProjectOpeningWindow"
    when: windowShown

    Component {
        id: sessionComponent
        FakeBusySession {}
    }

    Component {
        id: ownerComponent
        Window {
            id: owner
            property alias opening: opening
            property var session: null
            x: 100
            y: 80
            width: 1001
            height: 701
            visible: true
            color: Theme.backgroundColor

            ProjectOpeningWindow {
                id: opening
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
    }

    // The offscreen platform cannot raise a window and says so on each showing.
    function expectRaise() {
        if (Qt.platform.pluginName === "offscreen")
            ignoreWarning("This plugin does not support raise()")
    }

    function parts(window) {
        return {
            label: findChild(window.contentItem, "openingMessage"),
            bar: findChild(window.contentItem, "openingProgress"),
            help: findChild(window.contentItem, "openingHelp"),
            cancel: findChild(window.contentItem, "cancelProjectOpening")
        }
    }

    function createOwner(props) {
        const session = createTemporaryObject(sessionComponent, testCase)
        const owner = createTemporaryObject(ownerComponent, null, Object.assign({ session: session }, props || {}))
        verify(owner)
        return { session: session, owner: owner, window: owner.opening }
    }

    function showChecking(setup) {
        expectRaise()
        setup.session.beginCheck()
        tryCompare(setup.window, "visible", true)
        // The window system shows it a little later; the showing activates it.
        tryVerify(() => setup.window.active, 10000, "the window is shown and activated")
    }

    readonly property string cancellableHelp: "Подготовку можно отменить. Текущий проект останется открытым."
    readonly property string loadingHelp: "SDK загружает данные. Этот этап нельзя прервать; интерфейс может временно не отвечать."

    function test_window_settings() {
        const setup = createOwner()
        const w = setup.window
        const p = parts(w)
        compare(w.objectName, "projectOpeningWindow")
        compare(w.title, "Открытие проекта")
        compare(w.modality, Qt.ApplicationModal)
        compare(w.flags, Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint)
        compare(Token.name(w.color), Token.name(Theme.panelColor))
        compare(w.windowGeometry.scaleInitialSize, false)
        compare(w.minimumWidth, Theme.scaled(320))
        compare(w.minimumHeight, Theme.scaled(200))
        compare(p.label.textFormat, Text.PlainText)
        compare(p.label.font.pixelSize, 18)
        compare(p.label.font.weight, Font.DemiBold)
        compare(p.label.wrapMode, Text.WordWrap)
        compare(p.help.helpTitle, "Открытие проекта")
        compare(p.cancel.text, "Отмена")

        showChecking(setup)
        // The declared size, unscaled.
        compare(w.width, 480)
        compare(w.height, 260)
        verify(p.bar.indeterminate)
    }

    // check → load → end: the label, help text and "Отмена" follow the
    // session while the window is up; it hides when the open ends.
    function test_follows_stages() {
        const setup = createOwner()
        const w = setup.window, p = parts(w)
        verify(!w.visible)
        showChecking(setup)
        compare(p.label.text, "Проверка файлов проекта…")
        compare(p.help.helpText, testCase.cancellableHelp)
        verify(p.cancel.enabled)

        setup.session.beginLoad()
        verify(w.visible)
        compare(p.label.text, "Открытие проекта через SDK…")
        compare(p.help.helpText, testCase.loadingHelp)
        verify(!p.cancel.enabled)

        setup.session.endOpening(true)
        tryCompare(w, "visible", false)
        compare(setup.session.callsOf("cancelOpening").length, 0)
    }

    function test_centred_on_owner_data() {
        // (1001 - 480) / 2 = 260.5 and (701 - 260) / 2 = 220.5: rounding would
        // give one more; (301 - 480) / 2 = -89.5: flooring would give one less.
        return [
            { tag: "larger owner", owner: { x: 100, y: 80, width: 1001, height: 701 }, x: 360, y: 300 },
            { tag: "smaller owner", owner: { x: 600, y: 300, width: 301, height: 201 }, x: 511, y: 271 },
            { tag: "secondary screen", owner: { x: 2000, y: 100, width: 901, height: 501 }, x: 2210, y: 220 }
        ]
    }

    function test_centred_on_owner(row) {
        const setup = createOwner(row.owner)
        showChecking(setup)
        compare(setup.window.x, row.x)
        compare(setup.window.y, row.y)
    }

    function test_cancel_during_check_data() {
        return [{ tag: "Отмена" }, { tag: "close request" }]
    }

    // Both cancel the open once; the window goes with it.
    function test_cancel_during_check(row) {
        const setup = createOwner()
        showChecking(setup)
        const p = parts(setup.window)
        if (row.tag === "Отмена") {
            testTools.waitForFrame(setup.window.contentItem)
            mouseClick(p.cancel)
        } else {
            setup.window.close()
        }
        compare(setup.session.callsOf("cancelOpening").length, 1)
        compare(setup.session.opening, false)
        tryCompare(setup.window, "visible", false)
    }

    // During the load a close is refused and cancels nothing.
    function test_close_during_load_refused() {
        const setup = createOwner()
        showChecking(setup)
        setup.session.beginLoad()
        setup.window.close()
        wait(0)
        verify(setup.window.visible)
        compare(setup.session.callsOf("cancelOpening").length, 0)
        verify(setup.session.opening)
        setup.session.endOpening(true)
        tryCompare(setup.window, "visible", false)
    }

    // Without a session: hidden, an empty label and a disabled "Отмена".
    function test_without_session() {
        const owner = createTemporaryObject(ownerComponent, null)
        const w = owner.opening
        const p = parts(w)
        wait(0)
        verify(!w.visible)
        compare(p.label.text, "")
        verify(!p.cancel.enabled)
        compare(p.help.helpText, testCase.loadingHelp)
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

    function test_look_opening_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The window during the check: panel background and the enabled "Отмена".
    function test_look_opening(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const setup = createOwner()
        showChecking(setup)
        const w = setup.window, p = parts(w)
        wait(300)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "project-opening-window-" + row.mode + ".png"))
        expectAt(w, w.contentItem, 4, 4, Theme.panelColor, "panel background")
        expectAt(w, p.cancel, 5, p.cancel.height / 2, Theme.controlColor, "enabled Отмена")
    }
}
