import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// DiagnosticBuilderWindow over the program's own session with the fixture
// project: the runner is the session's, and the height fitting reads the real
// usable area and brings a window placed off every screen back onto one.
TestCase {
    id: testCase
    name: "DiagnosticBuilderSession"
    when: windowShown

    // Shadows the root-context fake for the windows created in this file.
    RealProjectSession {
        id: projectSession
    }

    Component {
        id: windowComponent
        DiagnosticBuilderWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
    }

    function onScreen(w) {
        const screens = Qt.application.screens
        for (let i = 0; i < screens.length; ++i) {
            const screen = screens[i]
            if (w.x >= screen.virtualX && w.y >= screen.virtualY && w.x + w.width <= screen.virtualX + screen.width
                    && w.y + w.height <= screen.virtualY + screen.height)
                return true
        }
        return false
    }

    function test_fitting_with_the_real_session() {
        const w = createTemporaryObject(windowComponent, testCase, { projectLoaded: true })
        verify(w)
        compare(w.runner, projectSession.diagnosticRunner)
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        w.editingFileName = "a.js"
        w.schemeActive = true
        w.resetHistory()
        tryVerify(() => w.schemeCanvas.width > 0)
        for (let i = 0; i < 4; ++i)
            w.addBlock("rms")
        const area = projectSession.availableWindowGeometry(w, false, "")
        verify(area.height > 0)
        const target = w.height - w.schemeCanvas.height + w.schemeCanvas.fittedContentHeight()
        w.fitWindowToScheme()
        compare(w.height, Math.round(Math.max(w.minimumHeight, Math.min(area.height, target))))
        verify(onScreen(w))
        // Placed off every screen: fitting brings it back.
        w.x = 9000
        w.y = 9000
        w.fitWindowToScheme()
        verify(onScreen(w), "the window is back on a screen")
        compare(projectSession.diagnosticRunner.scripts !== undefined, true)
    }
}
