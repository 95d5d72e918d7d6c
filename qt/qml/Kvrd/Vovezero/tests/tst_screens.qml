import QtQuick
import QtQuick.Window
import QtTest

// The offscreen platform of the UI tests has two named screens side by side
// with different pixel ratios, for the window-placement tests.
TestCase {
    id: testCase
    name: "Screens"

    Component {
        id: windowComponent
        Window {
            width: 200
            height: 100
            readonly property real itemRatio: content.Screen.devicePixelRatio
            Item {
                id: content
                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_screens() {
        const screens = Array.from(Qt.application.screens)
        compare(screens.length, 2)
        compare(screens.map(s => s.name), ["Primary", "Secondary"])
        compare(screens.map(s => s.devicePixelRatio), [1, 2])
        compare([screens[0].virtualX, screens[0].width, screens[0].height], [0, 1920, 1080])
        compare([screens[1].virtualX, screens[1].width, screens[1].height], [1920, 1280, 800])
    }

    function test_window_on_each_screen_data() {
        return [{ tag: "Primary", index: 0, ratio: 1 }, { tag: "Secondary", index: 1, ratio: 2 }]
    }

    function test_window_on_each_screen(row) {
        // The platform moves a window to the screen that holds its geometry.
        const screen = Qt.application.screens[row.index]
        const window = createTemporaryObject(windowComponent, null,
                                             { screen: screen, x: screen.virtualX + 100, y: screen.virtualY + 100 })
        window.show()
        tryCompare(window, "visible", true)
        compare(window.screen.name, row.tag)
        compare(window.itemRatio, row.ratio)
    }
}
