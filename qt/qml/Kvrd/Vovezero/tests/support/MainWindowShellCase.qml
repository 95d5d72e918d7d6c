import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// The test case of Main as the program's window over FakeMainSession: each
// case starts from the default appearance, with none stored, and gets a
// window of its size and a project. A file names its case and holds the test
// functions.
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
        testTools.removeSetting("Appearance/densityMode")
        testTools.removeSetting("Appearance/uiScale")
        Theme.densityMode = "normal"
        Theme.uiScale = 1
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

    function createMain(width, height) {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: width === undefined ? 1100 : width,
                                         height: height === undefined ? 720 : height
                                     })
        verify(main)
        return main
    }

    function child(name) {
        const found = findChild(main, name)
        verify(found, "child " + name)
        return found
    }

    function openProject(title) {
        session.openFakeProject(title === undefined ? "Насосная" : title, "/data/pump/pump.kvrd")
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
    }
}
