import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// AppStatusIcon: the SVG document behind its data: URL, parsed back, its colour,
// opacity and rendering size; AppHistoryIcon: its stroke, its mirror image and
// its repaints.
TestCase {
    id: testCase
    name: "StatusIcons"
    when: windowShown
    visible: true
    width: 200
    height: 200

    AppStatusIcon {
        id: icon
        width: 16
        height: 16
    }

    Component {
        id: iconComponent
        AppStatusIcon {}
    }

    Component {
        id: historyComponent
        AppHistoryIcon {}
    }

    Component {
        id: secondScreenWindow
        Window {
            property alias icon: screenIcon
            width: 100
            height: 100
            AppStatusIcon {
                id: screenIcon
                width: 24
                height: 24
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        icon.status = "info"
        icon.iconColor = Qt.binding(() => icon.status === "success" ? Theme.successColor
                                        : icon.status === "warning" ? Theme.warningColor
                                        : icon.status === "error" ? Theme.errorColor
                                        : icon.status === "progress" || icon.status === "info" ? Theme.accentColor
                                        : Theme.secondaryTextColor)
    }

    readonly property string prefix: "data:image/svg+xml;utf8,"

    function decoded(source) {
        verify(source.indexOf(prefix) === 0, source)
        const body = source.slice(prefix.length)
        // Only what encodeURIComponent leaves alone may stand unescaped.
        verify(/^([A-Za-z0-9\-_.!~*'()]|%[0-9A-F]{2})*$/.test(body), body)
        return decodeURIComponent(body)
    }

    function parsed(source) {
        const result = testTools.parseXml(decoded(source))
        verify(result.error === undefined, result.error)
        return result.elements
    }

    function rgbText(colour) {
        const c = Qt.color(colour)
        return "rgb(" + [c.r, c.g, c.b].map(v => Math.round(v * 255)).join(",") + ")"
    }

    function rootAttributes(stroke, opacity) {
        return [["width", "16"], ["height", "16"], ["viewBox", "0 0 16 16"], ["fill", "none"], ["stroke", stroke],
                ["stroke-width", "1.5"], ["stroke-linecap", "round"], ["stroke-linejoin", "round"],
                ["opacity", opacity]]
    }

    // Shapes as [element, attributes]; "C" stands for the colour text.
    readonly property var ring: ["circle", [["cx", "8"], ["cy", "8"], ["r", "6.1"]]]
    readonly property var infoShapes: [ring, ["path", [["d", "M8 7.75v3.25"]]],
        ["circle", [["cx", "8"], ["cy", "5"], ["r", ".85"], ["stroke", "none"], ["fill", "C"]]]]

    function test_glyph_data() {
        return [
            { tag: "success", status: "success", token: "successColor",
              shapes: [["path", [["d", "M2.5 8.5 6 12 13.5 3.5"]]]] },
            { tag: "warning", status: "warning", token: "warningColor",
              shapes: [["path", [["d", "M8 1.75 14.25 13.5H1.75Z"]]], ["path", [["d", "M8 5.5v3.25"]]],
                       ["circle", [["cx", "8"], ["cy", "11.2"], ["r", ".8"], ["stroke", "none"], ["fill", "C"]]]] },
            { tag: "error", status: "error", token: "errorColor",
              shapes: [ring, ["path", [["d", "m5.75 5.75 4.5 4.5m0-4.5-4.5 4.5"]]]] },
            { tag: "progress", status: "progress", token: "accentColor",
              shapes: [ring, ["path", [["d", "M8 4.25V8l2.75 1.75"]]]] },
            { tag: "no-data", status: "no-data", token: "secondaryTextColor",
              shapes: [ring, ["path", [["d", "M5 8h6"]]]] },
            { tag: "info", status: "info", token: "accentColor", shapes: infoShapes },
            { tag: "unknown word", status: "Info", token: "secondaryTextColor", shapes: infoShapes },
            { tag: "empty", status: "", token: "secondaryTextColor", shapes: infoShapes },
            { tag: "explicit colour", status: "error", colour: "#123456", shapes: [ring,
                ["path", [["d", "m5.75 5.75 4.5 4.5m0-4.5-4.5 4.5"]]]] }
        ]
    }

    function test_glyph(row) {
        for (const mode of ["light", "dark"]) {
            Theme.setThemeMode(mode)
            icon.status = row.status
            if (row.colour !== undefined)
                icon.iconColor = row.colour
            const colour = rgbText(row.colour !== undefined ? row.colour : Theme[row.token])
            if (row.colour !== undefined)
                compare(colour, "rgb(18,52,86)")
            const elements = parsed(icon.iconSource)
            compare(elements[0].name, "svg")
            compare(elements[0].namespaceUri, "http://www.w3.org/2000/svg")
            compare(elements[0].depth, 0)
            compare(elements[0].attributes, rootAttributes(colour, "1"), mode)
            const shapes = elements.slice(1)
            compare(shapes.map(e => e.depth), row.shapes.map(() => 1))
            compare(shapes.map(e => [e.name, e.attributes]),
                    row.shapes.map(s => [s[0], s[1].map(a => [a[0], a[1] === "C" ? colour : a[1]])]), mode)
        }
    }

    function test_renders_through_svg_plugin() {
        const image = findChild(icon, "statusImage")
        for (const status of ["success", "warning", "error", "progress", "no-data", "info"]) {
            icon.status = status
            tryCompare(image, "status", Image.Ready)
        }
    }

    function test_half_alpha_whole_icon() {
        icon.status = "warning"
        icon.iconColor = Qt.rgba(0.2, 0.4, 0.6, 0.5)
        const elements = parsed(icon.iconSource)
        const attributes = new Map(elements[0].attributes)
        // The script text of the stored alpha, a long decimal rather than "0.5".
        compare(attributes.get("opacity"), String(icon.iconColor.a))
        verify(attributes.get("opacity") !== "0.5")
        fuzzyCompare(Number(attributes.get("opacity")), 0.5, 0.005)
        // No shape carries an opacity of its own: the dot fades with the rest.
        for (const e of elements.slice(1))
            verify(!e.attributes.some(a => a[0].indexOf("opacity") >= 0), e.name)
        const dot = new Map(elements[3].attributes)
        compare(dot.get("fill"), "rgb(51,102,153)")
    }

    function test_square_and_source_size_data() {
        return [
            { tag: "square", w: 24, h: 24, side: 24 },
            { tag: "wide", w: 40, h: 18, side: 18 },
            { tag: "tall", w: 30, h: 50, side: 30 },
            { tag: "zero", w: 0, h: 0, side: 0 }
        ]
    }

    function test_square_and_source_size(row) {
        const item = createTemporaryObject(iconComponent, testCase, { width: row.w, height: row.h })
        const image = findChild(item, "statusImage")
        compare([image.width, image.height], [row.side, row.side])
        compare([image.x, image.y], [(row.w - row.side) / 2, (row.h - row.side) / 2])
        compare([image.sourceSize.width, image.sourceSize.height], [Math.max(1, row.side), Math.max(1, row.side)])
    }

    function test_implicit_size_follows_scale() {
        const item = createTemporaryObject(iconComponent, testCase)
        compare([item.implicitWidth, item.implicitHeight], [16, 16])
        Theme.uiScale = 1.5
        compare([item.implicitWidth, item.implicitHeight], [24, 24])
    }

    function test_second_screen_doubles_source_size() {
        const screen = Qt.application.screens[1]
        compare(screen.devicePixelRatio, 2)
        const window = createTemporaryObject(secondScreenWindow, null,
                                             { screen: screen, x: screen.virtualX + 50, y: screen.virtualY + 50 })
        window.show()
        tryCompare(window, "visible", true)
        const image = findChild(window.icon, "statusImage")
        tryCompare(image.sourceSize, "width", 48)
        compare(image.sourceSize.height, 48)
        window.icon.width = window.icon.height = 30
        compare([image.sourceSize.width, image.sourceSize.height], [60, 60])
    }

    function test_theme_switch_recolours() {
        icon.status = "success"
        const stroke = () => new Map(parsed(icon.iconSource)[0].attributes).get("stroke")
        Theme.setThemeMode("light")
        const light = [stroke(), rgbText(Theme.successColor)]
        Theme.setThemeMode("dark")
        const dark = [stroke(), rgbText(Theme.successColor)]
        compare(light[0], light[1])
        compare(dark[0], dark[1])
        verify(light[0] !== dark[0])
    }

    // AppHistoryIcon ------------------------------------------------------------

    function test_history_defaults() {
        const arrow = createTemporaryObject(historyComponent, testCase)
        compare([arrow.implicitWidth, arrow.implicitHeight], [22, 18])
        compare(arrow.redo, false)
        compare(String(arrow.strokeColor), String(Theme.textColor))
    }

    function test_history_line_width_data() {
        return [
            { tag: "0.9", scale: 0.9, width: 2.4 },
            { tag: "1", scale: 1, width: 2.4 },
            { tag: "1.25", scale: 1.25, width: 3 },
            { tag: "1.5", scale: 1.5, width: 4 },
            { tag: "0.5", scale: 0.5, width: 2.4 }
        ]
    }

    function test_history_line_width(row) {
        Theme.uiScale = row.scale
        const arrow = createTemporaryObject(historyComponent, testCase, { width: 22, height: 18 })
        fuzzyCompare(arrow.lineWidth, row.width, 1e-9)
        arrow.width = 88
        fuzzyCompare(arrow.lineWidth, row.width, 1e-9)
    }

    // Ink of every pixel of a black arrow on the window's white (1 black, 0
    // white), read at once: a later grab may reuse the image.
    function alphas(arrow) {
        tryVerify(() => arrow.available)
        testTools.waitForFrame(arrow)
        const image = grabImage(arrow)
        const rows = []
        for (let y = 0; y < arrow.height; ++y) {
            const row = []
            for (let x = 0; x < arrow.width; ++x)
                row.push(1 - Qt.color(image.pixel(x, y)).r)
            rows.push(row)
        }
        return rows
    }

    function test_history_mirror() {
        compare(String(Qt.color(testCase.Window.window.color)), "#ffffff")
        const w = 88, h = 72
        const undo = createTemporaryObject(historyComponent, testCase, { width: w, height: h, strokeColor: "#000000" })
        const redo = createTemporaryObject(historyComponent, testCase,
                                           { x: 100, width: w, height: h, strokeColor: "#000000", redo: true })
        const a = alphas(undo)
        const b = alphas(redo)
        // The filled head: x 0.08 w .. 0.38 w of the undo arrow, mirrored for redo.
        const x0 = Math.floor(0.08 * w), x1 = Math.ceil(0.38 * w)
        const y0 = Math.floor(0.12 * h), y1 = Math.ceil(0.74 * h)
        let left = 0, mirrored = 0, selfMirrored = 0
        for (let y = y0; y < y1; ++y) {
            for (let x = x0; x < x1; ++x) {
                left += a[y][x]
                if (Math.abs(a[y][x] - b[y][w - 1 - x]) > 0.5)
                    ++mirrored
                if (Math.abs(a[y][x] - a[y][w - 1 - x]) > 0.5)
                    ++selfMirrored
            }
        }
        verify(left > 0.3 * (x1 - x0) * (y1 - y0) / 2, "undo head drawn on the left: " + left)
        verify(mirrored <= (y1 - y0) * 2, "redo mirrors the undo head: " + mirrored + " pixels differ")
        // The arrow itself is not symmetric, so the comparison tells the two apart.
        verify(selfMirrored > 10 * (y1 - y0), "undo differs from its own mirror image: " + selfMirrored)
    }

    function test_history_repaints_data() {
        return [
            { tag: "colour", change: a => { a.strokeColor = "#DC2626" } },
            { tag: "width", change: a => { a.width = 60 } },
            { tag: "height", change: a => { a.height = 40 } },
            { tag: "redo", change: a => { a.redo = true } }
        ]
    }

    function test_history_repaints(row) {
        const arrow = createTemporaryObject(historyComponent, testCase, { width: 44, height: 36, strokeColor: "#000000" })
        const spy = createTemporaryObject(signalSpyComponent, testCase, { target: arrow, signalName: "painted" })
        tryVerify(() => spy.count > 0, 10000)
        wait(50)
        spy.clear()
        row.change(arrow)
        tryVerify(() => spy.count === 1, 10000)
        if (row.tag === "colour") {
            const image = grabImage(arrow)
            // A pixel inside the filled head now carries the new colour.
            const p = Qt.color(image.pixel(Math.round(0.28 * arrow.width), Math.round(0.43 * arrow.height)))
            verify(Math.abs(p.r - 0xDC / 255) < 0.05 && Math.abs(p.g - 0x26 / 255) < 0.05, String(p))
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
