import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// WindowResizeHandles over a 400 x 300 window's content: which press starts
// which interactive resize, and which reaches the content below. The window
// system is a fake that records the edges (offscreen answers false anyway).
TestCase {
    id: testCase
    name: "WindowResizeHandles"

    readonly property int content: 0

    Component {
        id: fakeWindowComponent
        QtObject {
            property var edges: []
            function startSystemResize(edges) {
                this.edges = this.edges.concat([edges])
                return false
            }
        }
    }

    Component {
        id: hostComponent
        Window {
            id: host
            property alias handles: handles
            property int contentPresses: 0
            width: 400
            height: 300
            MouseArea {
                anchors.fill: parent
                onPressed: host.contentPresses += 1
            }
            WindowResizeHandles {
                id: handles
                anchors.fill: parent
                z: 1000
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function host(properties) {
        const window = createTemporaryObject(hostComponent, null)
        for (const key in properties)
            window.handles[key] = properties[key]
        window.show()
        tryCompare(window, "visible", true)
        testTools.waitForFrame(window.contentItem)
        return window
    }

    function press(window, x, y) {
        mousePress(window.contentItem, x, y)
        mouseRelease(window.contentItem, x, y)
    }

    function test_press_data() {
        const L = Qt.LeftEdge, R = Qt.RightEdge, T = Qt.TopEdge, B = Qt.BottomEdge
        return [
            { tag: "7: left edge at mid-height", size: 7, x: 3, y: 150, edges: L },
            { tag: "7: last pixel of the left strip", size: 7, x: 6, y: 150, edges: L },
            { tag: "7: right edge", size: 7, x: 396, y: 150, edges: R },
            { tag: "7: top edge", size: 7, x: 200, y: 3, edges: T },
            { tag: "7: bottom edge", size: 7, x: 200, y: 296, edges: B },
            { tag: "7: top-left at (5, 5)", size: 7, x: 5, y: 5, edges: L | T },
            { tag: "7: top-left at (10, 3), over the top strip", size: 7, x: 10, y: 3, edges: L | T },
            { tag: "7: top-left at (3, 10), over the left strip", size: 7, x: 3, y: 10, edges: L | T },
            { tag: "7: top-left at (10, 10)", size: 7, x: 10, y: 10, edges: L | T },
            { tag: "7: last pixel of the corner square", size: 7, x: 13, y: 3, edges: L | T },
            { tag: "7: top strip beside the corner", size: 7, x: 14, y: 3, edges: T },
            { tag: "7: top at (20, 3)", size: 7, x: 20, y: 3, edges: T },
            { tag: "7: top-right at (10, 10) from its corner", size: 7, x: 390, y: 10, edges: R | T },
            { tag: "7: bottom-left at (10, 10) from its corner", size: 7, x: 10, y: 290, edges: L | B },
            { tag: "7: bottom-right at (10, 10) from its corner", size: 7, x: 390, y: 290, edges: R | B },
            { tag: "7: 7 px inside the left border", size: 7, x: 7, y: 150, edges: content },
            { tag: "7: just outside the corner square", size: 7, x: 14, y: 14, edges: content },
            { tag: "7: middle", size: 7, x: 200, y: 150, edges: content },
            { tag: "12: left edge", size: 12, x: 11, y: 150, edges: L },
            { tag: "12: 12 px inside the left border", size: 12, x: 12, y: 150, edges: content },
            { tag: "12: right edge", size: 12, x: 388, y: 150, edges: R },
            { tag: "12: bottom edge", size: 12, x: 200, y: 288, edges: B },
            { tag: "12: top-left corner to 24 px", size: 12, x: 23, y: 3, edges: L | T },
            { tag: "12: top strip beside the corner", size: 12, x: 24, y: 3, edges: T },
            { tag: "12: bottom-left corner", size: 12, x: 20, y: 280, edges: L | B },
            { tag: "12: top-right corner", size: 12, x: 377, y: 20, edges: R | T },
            { tag: "12: bottom-right corner", size: 12, x: 380, y: 277, edges: R | B },
            { tag: "12: inside", size: 12, x: 25, y: 25, edges: content }
        ]
    }

    function test_press(row) {
        const fake = createTemporaryObject(fakeWindowComponent, testCase)
        const window = host({ targetWindow: fake, handleSize: row.size })
        press(window, row.x, row.y)
        compare(fake.edges, row.edges === content ? [] : [row.edges])
        compare(window.contentPresses, row.edges === content ? 1 : 0)
    }

    // A grip takes the press even when nothing can resize the window.
    function test_press_without_a_resizing_window_data() {
        return [
            { tag: "no window", target: "none" },
            { tag: "object without startSystemResize", target: "object" },
            { tag: "the real window, which refuses", target: "self" }
        ]
    }

    function test_press_without_a_resizing_window(row) {
        const window = host({})
        window.handles.targetWindow = row.target === "none" ? null : row.target === "self" ? window : testCase
        press(window, 3, 150)
        press(window, 396, 296)
        compare(window.contentPresses, 0)
    }

    function test_disabled_or_invisible_lets_presses_through_data() {
        return [{ tag: "disabled", property: "enabled" }, { tag: "invisible", property: "visible" }]
    }

    function test_disabled_or_invisible_lets_presses_through(row) {
        const fake = createTemporaryObject(fakeWindowComponent, testCase)
        const window = host({ targetWindow: fake })
        window.handles[row.property] = false
        const points = [[3, 150], [396, 150], [200, 3], [200, 296], [5, 5], [395, 5], [5, 295], [395, 295]]
        for (const p of points)
            press(window, p[0], p[1])
        compare(fake.edges, [])
        compare(window.contentPresses, points.length)
    }
}
