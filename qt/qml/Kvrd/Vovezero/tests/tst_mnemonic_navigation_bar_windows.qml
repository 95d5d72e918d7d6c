import QtQuick
import QtQuick.Shapes
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The mnemonic navigation bar moved between windows, as its panel is when
// detached and docked again: its up arrow and chevron are drawn in each
// window it reaches, also when the window it left draws first and draws a
// glyph of its own before the bar's new window draws.
TestCase {
    id: testCase

    name: "MnemonicNavigationBarWindows"
    when: windowShown
    visible: true
    width: 600
    height: 200

    QtObject {
        id: adapter

        function nodeProperty(node, name) {
            return node ? node[name] : undefined
        }

        function nodeIsPoint(node) {
            return false
        }
    }

    QtObject {
        id: plant

        property string name: "Цех"
    }

    QtObject {
        id: line

        property string name: "Линия"
    }

    RouteTreeModel {
        id: routeModel
    }

    MnemonicNavigationController {
        id: navigationController

        routeModel: routeModel
        kvrdAdapter: adapter
    }

    Component {
        id: barComponent

        MnemonicNavigationBar {
            width: 500
            navigation: navigationController
        }
    }

    // Another window's glyph, made and drawn in the window the bar left after
    // that window let the bar's drawing go and before the bar's new window
    // draws, as a real window's items are: it takes the memory of what was
    // let go, so that a glyph of the bar that kept pointing at it is drawn
    // from stale state (in Qt 6.4's software scene graph a Shape moved so
    // crashes the program).
    Component {
        id: glyphComponent

        Shape {
            width: 10
            height: 10

            ShapePath {
                strokeColor: "black"
                startX: 0
                startY: 0
                PathLine { x: 10; y: 10 }
            }
        }
    }

    Component {
        id: windowComponent

        Window {
            property alias content: content

            width: 600
            height: 200
            visible: true
            color: Theme.backgroundColor

            Item {
                id: content

                anchors.fill: parent
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
        const row = (key, parentKey, node) => ({ key: key, parentKey: parentKey, nodeId: key, name: node.name,
                                                 sourceNode: node, depth: 0, expanded: true, hasChildren: true })
        routeModel.replace([row("r", "", plant), row("r/g", "r", line)], true, true, "tree")
        // Below the top level, so that the up arrow is drawn in the accent colour.
        navigationController.visitKey("r/g")
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function distance(a, b) {
        return Math.max(Math.abs(a.r - b.r), Math.abs(a.g - b.g), Math.abs(a.b - b.b)) * 255
    }

    // How many of the points (in `item`) a new grab of the item's window
    // draws in the accent colour.
    function accentSamples(item, points) {
        verify(testTools.grabWindow(item.Window.window, ""))
        let count = 0
        for (const p of points) {
            const at = item.mapToItem(null, p.x, p.y)
            if (distance(testTools.grabbedPixel(at.x, at.y), Theme.accentColor) <= 60)
                ++count
        }
        return count
    }

    function verifyDrawn(bar, where) {
        const arrow = part(bar, "upArrow")
        const stem = []
        for (let y = arrow.height * 0.5; y <= arrow.height * 0.75; y += 2)
            stem.push({ x: arrow.width / 2, y: y })
        verify(accentSamples(arrow, stem) >= 3, "the up arrow's stem " + where)
        // Where the chevron's two strokes meet.
        const chevron = part(bar, "navigateChevron")
        const apex = { x: chevron.width / 2, y: chevron.height - Theme.scaled(2) }
        compare(accentSamples(chevron, [apex]), 1, "the chevron " + where)
    }

    function test_drawn_in_each_window() {
        const mainWindow = testCase.Window.window
        const other = createTemporaryObject(windowComponent, testCase)
        verify(waitForRendering(other.contentItem))
        const bar = createTemporaryObject(barComponent, testCase)
        verify(part(bar, "mnemonicUpButton").enabled)
        waitForItemPolished(bar)
        verifyDrawn(bar, "in its first window")
        for (let i = 0; i < 20; ++i) {
            const away = i % 2 === 0
            bar.parent = away ? other.content : testCase
            waitForItemPolished(bar)
            // The window the bar left draws first, then a glyph of its own,
            // then the window the bar is in.
            const left = away ? mainWindow : other
            verify(testTools.grabWindow(left, ""))
            createTemporaryObject(glyphComponent, away ? testCase : other.content)
            verify(testTools.grabWindow(left, ""))
            verifyDrawn(bar, (away ? "moved away " : "moved back ") + i)
        }
    }
}
