import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// The test case of Main's close and save roads over FakeMainSession: the
// window of a case, its project, the shell's notices and the close's end
// states. A file names its case and holds the test functions.
TestCase {
    id: testCase
    when: windowShown

    readonly property Component sessionComponent: Component {
        FakeMainSession {}
    }

    property var main: null
    property var session: null

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    // The window is gone before the next test starts: its destruction resets
    // the Theme's viewport scale.
    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        session = null
    }

    function createMain() {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: 1100,
                                         height: 720
                                     })
        verify(main)
        return main
    }

    function child(name) {
        const found = findChild(main, name)
        verify(found, "child " + name)
        return found
    }

    function openProject(dirty) {
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        session.dirty = dirty === true
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
    }

    function notices() {
        const controller = child("shellController")
        const list = []
        for (let i = 0; i < controller.notifications.count; ++i)
            list.push(controller.notifications.get(i))
        return list
    }

    function notice(key) {
        return notices().find(entry => entry.eventKey === key)
    }

    function dialog() {
        return child("saveBeforeCloseDialog")
    }

    // The window closes: it is hidden and the quit follows one turn later.
    function verifyClosed() {
        verify(!main.visible, "the window closed")
        compare(session.callsOf("quitApplication").length, 0, "the quit is deferred")
        tryVerify(() => session.callsOf("quitApplication").length === 1, 10000, "the quit follows")
    }

    function verifyRefused() {
        verify(main.visible, "the window stays")
        wait(50)
        compare(session.callsOf("quitApplication").length, 0)
    }
}
