import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"
import "data/diagnostic_schemes.js" as Schemes

// The view of the diagnostic node canvas: zoom from the toolbar and the
// wheel anchored at the pointer, middle-button pan, "По центру", the view
// state round trip and its fallbacks, and the positions offered for pasting
// and dropping blocks.
TestCase {
    id: testCase
    name: "DiagnosticNodeView"
    when: windowShown
    width: 900
    height: 642
    visible: true

    property var host: null

    Component {
        id: hostComponent
        DiagnosticCanvasHost {}
    }

    // The canvas inside a scrolled, clipping ancestor.
    Component {
        id: clippedComponent
        Flickable {
            property alias host: inner
            width: 400
            height: 300
            clip: true
            contentWidth: 900
            contentHeight: 642
            contentY: 200
            DiagnosticCanvasHost {
                id: inner
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
        host = createTemporaryObject(hostComponent, testCase, { height: 642 })
        verify(host !== null)
    }

    function canvas() {
        return host.canvas
    }

    function viewport() {
        return host.canvas.viewport
    }

    function near(actual, expected, what) {
        verify(Math.abs(actual - expected) < 1e-6, (what || "") + ": " + actual + " ≠ " + expected)
    }

    function button(name) {
        return findChild(canvas(), name)
    }

    function test_viewport_size() {
        compare([viewport().width, viewport().height], [900, 600])
    }

    function test_toolbar_zoom_steps() {
        const label = button("diagnosticCanvasZoomLabel")
        compare(label.text, "100%")
        mouseClick(button("diagnosticCanvasZoomIn"))
        near(canvas().zoom, 1.1)
        compare(label.text, "110%")
        mouseClick(button("diagnosticCanvasZoomOut"))
        mouseClick(button("diagnosticCanvasZoomOut"))
        near(canvas().zoom, 0.9)
        canvas().setZoom(3)
        mouseClick(button("diagnosticCanvasZoomIn"))
        compare(canvas().zoom, 3)
        compare(label.text, "300%")
        canvas().setZoom(0.1)
        mouseClick(button("diagnosticCanvasZoomOut"))
        compare(canvas().zoom, 0.1)
        compare(label.text, "10%")
        canvas().setZoom(NaN)
        canvas().setZoom(Infinity)
        compare(canvas().zoom, 3)
        compare(button("diagnosticCanvasZoomIn").Accessible.name, "Увеличить масштаб")
        compare(button("diagnosticCanvasZoomOut").Accessible.name, "Уменьшить масштаб")
    }

    function test_wheel_data() {
        return [
            { tag: "one notch", delta: 120, factor: 1.12 },
            { tag: "two notches", delta: 240, factor: 1.12 * 1.12 },
            { tag: "capped at four", delta: 600, factor: Math.pow(1.12, 4) },
            { tag: "one notch back", delta: -120, factor: 1 / 1.12 },
            { tag: "half a notch", delta: 60, factor: Math.pow(1.12, 0.5) },
            { tag: "tiny delta is a full step", delta: 1, factor: 1.12 },
            { tag: "tiny negative delta", delta: -1, factor: 1 / 1.12 }
        ]
    }

    function test_wheel(data) {
        const pan = button("diagnosticCanvasPanArea")
        mouseWheel(pan, 450, 300, 0, data.delta)
        near(canvas().zoom, data.factor, "zoom")
    }

    // A touchpad gives a pixel delta and no angle delta; a touchpad delta
    // below a notch still counts as a full step.
    function test_wheel_pixel_delta_data() {
        return [
            { tag: "pixel delta", angle: 0, pixel: 240, factor: 1.12 * 1.12, used: true },
            { tag: "half a pixel", angle: 0, pixel: 0.5, factor: 1.12, used: true },
            { tag: "negative half a pixel", angle: 0, pixel: -0.5, factor: 1 / 1.12, used: true },
            { tag: "angle wins", angle: 120, pixel: -480, factor: 1.12, used: true },
            { tag: "no delta", angle: 0, pixel: 0, factor: 1, used: false },
            { tag: "not finite", angle: NaN, pixel: Infinity, factor: 1, used: false }
        ]
    }

    function test_wheel_pixel_delta(data) {
        compare(canvas().wheelZoom(data.angle, data.pixel, 100, 100), data.used)
        near(canvas().zoom, data.factor)
    }

    // The scene point under the pointer stays there, unless the scroll
    // position would go below 0.
    function test_wheel_anchor() {
        const c = canvas(), v = viewport()
        c.workspaceWidth = 4000
        c.workspaceHeight = 4000
        v.contentX = 400
        v.contentY = 300
        const pan = button("diagnosticCanvasPanArea")
        const px = 320, py = 210
        const sx = (v.contentX + px) / c.zoom, sy = (v.contentY + py) / c.zoom
        mouseWheel(pan, px, py, 0, 120)
        mouseWheel(pan, px, py, 0, 360)
        mouseWheel(pan, px, py, 0, -120)
        near((v.contentX + px) / c.zoom, sx, "x")
        near((v.contentY + py) / c.zoom, sy, "y")
        // Zooming out near the top-left corner is stopped at scroll 0.
        v.contentX = 10
        v.contentY = 5
        mouseWheel(pan, 600, 500, 0, -480)
        compare([v.contentX, v.contentY], [0, 0])
    }

    function test_zoom_ignored_during_gestures() {
        host.load([Schemes.input("a", 0)], [[20, 20]])
        testTools.waitForFrame(host)
        const card = host.card(0)
        mousePress(card, 100, 50)
        canvas().setZoom(2)
        compare(canvas().zoom, 1)
        mouseRelease(card, 100, 50)
        const band = findChild(canvas(), "diagnosticCanvasBandArea")
        mousePress(band, 600, 500)
        mouseWheel(button("diagnosticCanvasPanArea"), 450, 300, 0, 120)
        compare(canvas().zoom, 1)
        mouseRelease(band, 600, 500)
        canvas().setZoom(2)
        compare(canvas().zoom, 2)
    }

    function test_middle_button_pan() {
        const c = canvas(), v = viewport()
        const pan = button("diagnosticCanvasPanArea")
        mousePress(pan, 500, 400, Qt.MiddleButton)
        mouseMove(pan, 400, 350, -1, Qt.MiddleButton)
        mouseMove(pan, 200, 250, -1, Qt.MiddleButton)
        compare([v.contentX, v.contentY], [300, 150])
        verify(c.activeFocus)
        mouseRelease(pan, 200, 250, Qt.MiddleButton)
        // Back past the origin stops at 0.
        mousePress(pan, 100, 100, Qt.MiddleButton)
        mouseMove(pan, 700, 500, -1, Qt.MiddleButton)
        compare([v.contentX, v.contentY], [0, 0])
        mouseRelease(pan, 700, 500, Qt.MiddleButton)
        // Left presses still reach the scene below.
        const band = findChild(c, "diagnosticCanvasBandArea")
        mousePress(pan, 300, 300)
        verify(c.bandPressed)
        mouseRelease(pan, 300, 300)
    }

    // Scrolling right always finds 600 more scene units.
    function test_navigation_space() {
        const c = canvas(), v = viewport()
        // The 600 px high viewport already needs 1200 units.
        compare([c.workspaceWidth, c.workspaceHeight], [1600, 1600])
        v.contentX = 700
        tryCompare(c, "workspaceWidth", 2400)
        v.contentY = 1100
        tryCompare(c, "workspaceHeight", 2400)
        compare(v.contentWidth, 2400)
        // Panning grows it at once.
        const pan = button("diagnosticCanvasPanArea")
        mousePress(pan, 800, 300, Qt.MiddleButton)
        mouseMove(pan, 700, 300, -1, Qt.MiddleButton)
        mouseMove(pan, 0, 300, -1, Qt.MiddleButton)
        compare(v.contentX, 1500)
        compare(c.workspaceWidth, 3200)
        mouseRelease(pan, 0, 300, Qt.MiddleButton)
        c.setZoom(0.25, 0, 0)
        compare(c.sceneWidth, Math.max(c.workspaceWidth, 900 / 0.25))
        compare(v.contentWidth, c.sceneWidth * 0.25)
    }

    function test_reset_view_no_cards() {
        const c = canvas(), v = viewport()
        c.setZoom(2)
        v.contentX = 300
        v.contentY = 200
        mouseClick(button("diagnosticCanvasResetView"))
        compare([c.zoom, v.contentX, v.contentY], [1, 0, 0])
    }

    function test_reset_view_one_card() {
        host.load([Schemes.input("a", 0)], [[1000, 800]])
        const c = canvas(), v = viewport()
        c.setZoom(0.5)
        c.resetView()
        compare(c.zoom, 1)
        // Box centre (1126, 843) lies at the viewport's centre.
        near(v.contentX, 1126 - 450)
        near(v.contentY, 843 - 300)
    }

    function test_reset_view_fits_and_never_zooms_in() {
        host.load([Schemes.input("a", 0), Schemes.input("b", 1)], [[100, 100], [2600, 1300]])
        const c = canvas(), v = viewport()
        c.resetView()
        // Box 2752 × 1286: min((900 − 64) / 2752, (600 − 64) / 1286).
        near(c.zoom, Math.min(836 / 2752, 536 / 1286))
        near(v.contentX, Math.max(0, 1476 - 450 / c.zoom) * c.zoom)
        host.load([Schemes.input("a", 0), Schemes.input("b", 1)], [[100, 100], [400, 100]])
        c.setZoom(3)
        c.resetView()
        compare(c.zoom, 1)
    }

    function test_view_state_round_trip() {
        host.load([Schemes.input("a", 0)], [[100, 100]])
        const c = canvas(), v = viewport()
        c.setZoom(1.5)
        c.workspaceWidth = 4000
        c.workspaceHeight = 3200
        v.contentX = 700
        v.contentY = 450
        const state = c.viewState()
        compare(JSON.stringify(state), JSON.stringify({ zoom: 1.5, contentX: 700, contentY: 450, workspaceWidth: 4000,
                                                        workspaceHeight: 3200 }))
        const other = createTemporaryObject(hostComponent, testCase, { height: 642 })
        other.load([Schemes.input("a", 0)], [[100, 100]])
        other.canvas.restoreView(JSON.parse(JSON.stringify(state)))
        tryVerify(() => other.canvas.viewport.contentX === 700)
        compare(JSON.stringify(other.canvas.viewState()), JSON.stringify(state))
    }

    function test_restore_view_fallbacks_data() {
        return [
            { tag: "small workspace grows to the minimum", state: { zoom: 1, contentX: 0, contentY: 0,
                                                                    workspaceWidth: 800, workspaceHeight: 600 },
              width: 1600, height: 1000 },
            { tag: "text", state: "view", width: 1600, height: 1000 },
            { tag: "number", state: 42, width: 1600, height: 1000 },
            { tag: "null", state: null, width: 1600, height: 1000 },
            { tag: "missing", state: undefined, width: 1600, height: 1000 },
            { tag: "list", state: [2, 3], width: 1600, height: 1000 },
            { tag: "non-finite numbers", state: { zoom: NaN, contentX: Infinity, contentY: -Infinity,
                                                  workspaceWidth: NaN, workspaceHeight: Infinity },
              width: 1600, height: 1000 },
            { tag: "scroll beyond the content", state: { zoom: 1, contentX: 99999, contentY: -50,
                                                         workspaceWidth: 2400, workspaceHeight: 1000 },
              width: 3200, height: 1600, contentX: 1500 }
        ]
    }

    function test_restore_view_fallbacks(data) {
        const c = canvas(), v = viewport()
        c.setZoom(2)
        v.contentX = 40
        c.restoreView(data.state)
        compare(c.zoom, 1)
        wait(0)
        tryVerify(() => c.workspaceWidth === data.width && c.workspaceHeight === data.height)
        compare([c.workspaceWidth, c.workspaceHeight], [data.width, data.height])
        compare([v.contentX, v.contentY], [data.contentX || 0, 0])
    }

    // The restored workspace still holds every block.
    function test_restore_view_grows_for_blocks() {
        host.load([Schemes.input("a", 0)], [[1500, 900]])
        const c = canvas()
        c.workspaceWidth = 1600
        c.workspaceHeight = 1000
        c.restoreView({ zoom: 1, contentX: 0, contentY: 0, workspaceWidth: 800, workspaceHeight: 600 })
        wait(0)
        tryVerify(() => c.workspaceWidth === 2400)
        compare(c.workspaceHeight, 2400)
    }

    function test_paste_position() {
        const c = canvas(), v = viewport()
        c.setZoom(0.5, 0, 0)
        compare([v.contentX, v.contentY], [0, 0])
        compare(JSON.stringify(c.pastePosition()), JSON.stringify({ x: 600, y: 400 }))
        c.setZoom(1, 0, 0)
        v.contentX = 300
        compare(JSON.stringify(c.pastePosition()), JSON.stringify({ x: 600, y: 200 }))
    }

    function test_block_drop_position() {
        const c = canvas(), v = viewport()
        const corner = v.mapToItem(null, 0, 0)
        compare(JSON.stringify(c.blockDropPosition(corner.x, corner.y)), JSON.stringify({ accepted: true, x: 12, y: 12 }))
        compare(c.blockDropPosition(corner.x - 1, corner.y).accepted, false)
        compare(c.blockDropPosition(corner.x, corner.y - 1).accepted, false)
        compare(c.blockDropPosition(corner.x + 901, corner.y + 10).accepted, false)
        compare(c.blockDropPosition(corner.x + 10, corner.y + 601).accepted, false)
        // Scrolled and zoomed: the card is centred on the pointer, its top 30 above it.
        c.setZoom(2, 0, 0)
        v.contentX = 400
        v.contentY = 100
        compare(JSON.stringify(c.blockDropPosition(corner.x + 200, corner.y + 300)),
                JSON.stringify({ accepted: true, x: 300 - 126, y: 200 - 30 }))
    }

    function test_block_drop_global_position() {
        const clipped = createTemporaryObject(clippedComponent, testCase)
        const inner = clipped.host
        const c = inner.canvas, v = inner.canvas.viewport
        testTools.waitForFrame(clipped)
        // Host y 100 is scrolled away above the clipping ancestor.
        const hidden = inner.mapToGlobal(300, 100)
        compare(c.blockDropGlobalPosition(hidden.x, hidden.y).accepted, false)
        // Host y 300 shows 100 px into the ancestor.
        const shown = inner.mapToGlobal(300, 300)
        const expected = c.blockDropPosition(inner.mapToItem(null, 300, 300).x, inner.mapToItem(null, 300, 300).y)
        verify(expected.accepted)
        compare(JSON.stringify(c.blockDropGlobalPosition(shown.x, shown.y)), JSON.stringify(expected))
        // Right of the ancestor.
        const outside = inner.mapToGlobal(500, 300)
        compare(c.blockDropGlobalPosition(outside.x, outside.y).accepted, false)
        c.visible = false
        compare(c.blockDropGlobalPosition(shown.x, shown.y).accepted, false)
    }

    function test_fitted_content_height() {
        const c = canvas(), v = viewport()
        compare(c.fittedContentHeight(), 242)
        host.load([Schemes.input("a", 0), Schemes.binary("b", "add", "", "")], [[20, 20], [300, 500]])
        // Lowest bottom 500 + 114.
        compare(c.fittedContentHeight(), 42 + 614 + 32)
        c.setZoom(0.5, 0, 0)
        compare(c.fittedContentHeight(), 42 + 307 + 32)
        c.setZoom(1, 0, 0)
        v.contentY = 500
        compare(c.fittedContentHeight(), 42 + 200)
    }
}
