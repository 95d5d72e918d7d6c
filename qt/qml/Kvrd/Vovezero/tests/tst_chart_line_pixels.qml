import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Charts 1.0

// Runs only under Xvfb (XVFB_TESTS): a chart line is custom geometry, which
// the offscreen platform's software scene graph does not draw. The line's
// pixels in a real OpenGL window; the screenshot stays in look/.
TestCase {
    id: testCase

    name: "ChartLinePixels"
    when: windowShown

    Window {
        id: window

        width: 200
        height: 80
        color: "white"

        SignalPolyline {
            id: line

            anchors.fill: parent
            lineWidth: 4
            lineColor: "#ff0000"
            points: [{ x: 0, y: 0.5 }, { x: 1, y: 0.5 }]
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_line_pixels() {
        window.show()
        tryCompare(window, "visible", true)
        verify(window.GraphicsInfo.api !== GraphicsInfo.Software, "the run has no OpenGL scene graph")
        testTools.waitForFrame(line)
        verify(testTools.grabWindow(window, "chart_line_pixels.png"))
        const middle = testTools.grabbedPixel(100, 40)
        verify(middle.r > 0.8 && middle.g < 0.3 && middle.b < 0.3, "the line: " + middle)
        const above = testTools.grabbedPixel(100, 10)
        verify(above.r > 0.9 && above.g > 0.9 && above.b > 0.9, "the background: " + above)
        window.hide()
    }
}
