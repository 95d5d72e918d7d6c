import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"
import "support/token.js" as Token
import "data/diagnostic_schemes.js" as Schemes

// The connection layer of the diagnostic node canvas: connections made by
// dragging from an output port to an input port (types, cycles, the snap
// distance), removed by a right click, and the painting of the layer through
// a recording 2D context.
TestCase {
    id: testCase
    name: "DiagnosticNodeConnections"
    when: windowShown
    width: 900
    height: 640
    visible: true

    property var host: null

    Component {
        id: hostComponent
        DiagnosticCanvasHost {}
    }

    function init() {
        failOnWarning(/.?/)
        Theme.setThemeMode("light")
        host = createTemporaryObject(hostComponent, testCase)
        verify(host !== null)
    }

    function cleanup() {
        Theme.setThemeMode("light")
    }

    function canvas() {
        return host.canvas
    }

    function outputPort(index, key) {
        return findChild(host.card(index), "outputPort_" + (key || ""))
    }

    function inputPort(index, key) {
        return findChild(host.card(index), "inputPort_" + key)
    }

    // Presses the output port, moves over the scene and releases at the scene
    // point; answers nothing, the log holds the outcome.
    function dragFromOutput(index, key, sceneX, sceneY, beforeRelease) {
        const port = outputPort(index, key)
        verify(port !== null, "output " + key)
        mousePress(port, 7, 7)
        const end = canvas().scene.mapToItem(host, sceneX, sceneY)
        const start = port.mapToItem(host, 7, 7)
        mouseMove(host, (start.x + end.x) / 2, (start.y + end.y) / 2)
        mouseMove(host, end.x, end.y)
        if (beforeRelease)
            beforeRelease()
        mouseRelease(host, end.x, end.y)
    }

    function dragToInput(sourceIndex, outputKey, targetIndex, inputKey) {
        const card = host.card(targetIndex)
        const row = canvas().listCount(card.inputPortList)
        let j = 0
        for (; j < row; ++j) {
            if (canvas().listItem(card.inputPortList, j).key === inputKey)
                break
        }
        verify(j < row, "input " + inputKey)
        dragFromOutput(sourceIndex, outputKey, card.x, card.y + canvas().inputPortY(j))
    }

    function pendingCleared() {
        const c = canvas()
        compare([c.pendingSourceIndex, c.pendingSourceUid, c.pendingSourceType, c.pendingSourcePortIndex,
                 c.draggingConnection], [-1, "", "", 0, false])
    }

    function test_connect_data() {
        return [
            { tag: "number to scalar", source: Schemes.level("a", "rms", ""), target: Schemes.output("b", "A", ""),
              input: "value" },
            { tag: "boolean to scalar", source: Schemes.binary("a", "greaterThan", "", ""),
              target: Schemes.output("b", "A", ""), input: "value" },
            { tag: "string to scalar", source: Schemes.textConstant("a", "x"), target: Schemes.output("b", "A", ""),
              input: "value" },
            { tag: "array to array", source: Schemes.spectrum("a", "autoSpectrum", ""),
              target: Schemes.block("b", "arrayElement"), input: "array" },
            { tag: "signal to signal", source: Schemes.input("a", 0), target: Schemes.level("b", "rms", ""),
              input: "source" },
            { tag: "signal to scalar", source: Schemes.input("a", 0), target: Schemes.output("b", "A", ""),
              input: "value", refused: "Несовместимые типы: «signal» и «scalar»." },
            { tag: "number to string", source: Schemes.level("a", "rms", ""),
              target: Schemes.block("b", "selectValue", { valueType: "string" }), input: "whenTrue",
              refused: "Несовместимые типы: «number» и «string»." }
        ]
    }

    function test_connect(data) {
        host.load([data.source, data.target], [[20, 20], [420, 200]])
        testTools.waitForFrame(host)
        dragToInput(0, "", 1, data.input)
        if (data.refused) {
            compare(host.signalsNamed("connectionRejected"), [[data.refused]])
            compare(host.signalsNamed("inputConnected"), [])
        } else {
            compare(host.signalsNamed("inputConnected"), [[1, data.input, "a"]])
            compare(host.signalsNamed("connectionRejected"), [])
            // The host wrote it; the input now shows as connected.
            compare(Token.name(inputPort(1, data.input).color),
                    Token.name(canvas().connectionColor(data.target.type)))
        }
        // The press made the source current.
        compare(host.signalsNamed("blockSelected")[0], [0])
        pendingCleared()
    }

    // A reference names the output key when it has one.
    function test_reference_names_the_output_key() {
        const megablock = { uid: "m", type: "composite:project:x", title: "М", comment: "", parameters: {}, inputs: {},
                            inputPorts: [], outputPorts: [{ key: "p", title: "P", type: "number" },
                                                          { key: "q", title: "Q", type: "number" }] }
        host.load([megablock, Schemes.output("b", "A", "")], [[20, 20], [420, 200]])
        testTools.waitForFrame(host)
        dragToInput(0, "q", 1, "value")
        compare(host.signalsNamed("inputConnected"), [[1, "value", "m::q"]])
        // Drawn from the second output row; an unknown key uses the first.
        compare(callsOf(paint(), "moveTo")[0].args, [272, 20 + 93])
        host.blocks.setProperty(1, "inputs", { value: "m::unknown" })
        canvas().revision += 1
        compare(callsOf(paint(), "moveTo")[0].args, [272, 20 + 65])
    }

    function test_cycle_refused_data() {
        return [
            { tag: "own input", blocks: [Schemes.level("a", "rms", "")], from: 0, to: 0, input: "source" },
            { tag: "direct upstream", blocks: [Schemes.filter("a", "filterLowPass", ""),
                                               Schemes.filter("b", "filterHighPass", "a")],
              from: 1, to: 0, input: "source" },
            { tag: "through another block", blocks: [Schemes.filter("a", "filterLowPass", ""),
                                                     Schemes.filter("b", "filterHighPass", "a"),
                                                     Schemes.filter("c", "filterBandPass", "b")],
              from: 2, to: 0, input: "source" }
        ]
    }

    function test_cycle_refused(data) {
        host.load(data.blocks, [[200, 40], [500, 300], [200, 400]])
        testTools.waitForFrame(host)
        dragToInput(data.from, "", data.to, data.input)
        compare(host.signalsNamed("connectionRejected"),
                [["Это соединение создаёт цикл: вход блока будет получать его же выход."]])
        compare(host.signalsNamed("inputConnected"), [])
        pendingCleared()
    }

    function test_snap_distance_data() {
        return [
            { tag: "24 away connects", dx: -24, dy: 0, connects: true },
            { tag: "on a diagonal within 24", dx: 12, dy: -16, connects: true },
            { tag: "25 away is nothing", dx: 0, dy: 25, connects: false },
            { tag: "far away is nothing", dx: 300, dy: 300, connects: false }
        ]
    }

    function test_snap_distance(data) {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "")], [[20, 20], [420, 200]])
        testTools.waitForFrame(host)
        const target = host.card(1)
        dragFromOutput(0, "", target.x + data.dx, target.y + canvas().inputPortY(0) + data.dy)
        compare(host.signalsNamed("inputConnected"), data.connects ? [[1, "source", "a"]] : [])
        compare(host.signalsNamed("connectionRejected"), [])
        pendingCleared()
    }

    // Equal distances: the later input in block and port order wins.
    function test_equal_distances_data() {
        return [
            { tag: "two blocks", blocks: [Schemes.input("a", 0), Schemes.level("b", "rms", ""),
                                          Schemes.level("c", "peakToPeak", "")],
              positions: [[20, 20], [420, 100], [420, 140]], point: [420, 185], connected: [2, "source", "a"] },
            { tag: "two ports", blocks: [Schemes.level("a", "rms", ""), Schemes.binary("b", "add", "", "")],
              positions: [[20, 20], [420, 100]], point: [420, 179], connected: [1, "right", "a"] }
        ]
    }

    function test_equal_distances(data) {
        host.load(data.blocks, data.positions)
        testTools.waitForFrame(host)
        dragFromOutput(0, "", data.point[0], data.point[1])
        compare(host.signalsNamed("inputConnected"), [data.connected])
    }

    function test_right_click_removes() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a"), Schemes.level("c", "rms", "")],
                  [[20, 20], [420, 100], [420, 300]])
        testTools.waitForFrame(host)
        mouseClick(inputPort(1, "source"), 6, 6, Qt.RightButton)
        mouseClick(inputPort(2, "source"), 6, 6, Qt.RightButton)
        compare(host.signalsNamed("inputConnected"), [[1, "source", ""], [2, "source", ""]])
        // The host cleared b's input: its port is hollow again.
        compare(Token.name(inputPort(1, "source").color), Token.name(canvas().nodeSurfaceColor))
    }

    function test_left_click_without_pending() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "")], [[20, 20], [420, 100]])
        testTools.waitForFrame(host)
        // The hit area reaches 7 beyond the circle.
        mouseClick(inputPort(1, "source"), -6, 6)
        compare(host.log.map(entry => entry.name + " " + JSON.stringify(entry.args)), ["blockSelected [1]"])
    }

    // While dragging: the status, the accent colour, "Отмена", the exact type
    // matches marked; Escape ends it and the release does nothing.
    function test_state_while_dragging_and_escape() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", ""), Schemes.output("o", "A", "")],
                  [[20, 20], [420, 100], [420, 300]])
        testTools.waitForFrame(host)
        const style = Theme.forDensity(Theme.densityMode)
        const status = findChild(canvas(), "diagnosticCanvasStatus")
        const cancel = findChild(canvas(), "diagnosticCanvasCancelConnection")
        compare(cancel.visible, false)
        canvas().forceActiveFocus()
        const port = outputPort(0, "")
        mousePress(port, 7, 7)
        mouseMove(port, 60, 60)
        compare(status.text, "Создание соединения")
        compare(Token.name(status.color), Token.name(style.accentColor))
        compare(cancel.visible, true)
        compare(Token.name(port.color), Token.name(canvas().connectionHighlightColor))
        compare(Token.name(inputPort(1, "source").border.color), Token.name(canvas().connectionHighlightColor))
        compare(Token.name(inputPort(2, "value").border.color), Token.name(canvas().portOutlineColor))
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(host.signalsNamed("copyRequested"), [])
        keyClick(Qt.Key_Escape)
        pendingCleared()
        const onInput = inputPort(1, "source").mapToItem(host, 6, 6)
        mouseMove(host, onInput.x, onInput.y)
        mouseRelease(host, onInput.x, onInput.y)
        compare(host.signalsNamed("inputConnected"), [])
        compare(host.signalsNamed("blockSelected"), [[0], [-1]])
        compare(status.text, "Схема")
        compare(Token.name(status.color), Token.name(style.secondaryTextColor))
    }

    function test_cancel_button() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "")], [[20, 20], [420, 100]])
        canvas().startConnection(0, "a", "signal", 0)
        const cancel = findChild(canvas(), "diagnosticCanvasCancelConnection")
        compare(cancel.visible, true)
        mouseClick(cancel)
        pendingCleared()
        compare(cancel.visible, false)
    }

    function test_vanished_source_or_target() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "")], [[20, 20], [420, 100]])
        const c = canvas()
        c.startConnection(0, "gone", "signal", 0)
        c.finishConnection(1, "source", "signal")
        c.startConnection(0, "a", "signal", 0)
        c.finishConnection(7, "source", "signal")
        compare(host.signalsNamed("inputConnected"), [])
        compare(host.signalsNamed("connectionRejected"), [])
        pendingCleared()
    }

    // ---- painting

    // A 2D context that records each call with the drawing state at the time.
    function recorder() {
        const context = { calls: [], lineWidth: 1, globalAlpha: 1, strokeStyle: "#000000", fillStyle: "#000000", lineCap: "butt",
                          dash: [] }
        const ops = ["reset", "scale", "translate", "beginPath", "moveTo", "lineTo", "bezierCurveTo", "closePath",
                     "stroke", "fill", "setLineDash"]
        for (const op of ops) {
            context[op] = function () {
                const args = Array.prototype.slice.call(arguments)
                if (op === "setLineDash")
                    context.dash = args[0].slice()
                context.calls.push({ op: op, args: args, lineWidth: context.lineWidth, alpha: context.globalAlpha,
                                     stroke: Token.name(context.strokeStyle), fill: Token.name(context.fillStyle),
                                     cap: context.lineCap, dash: context.dash.slice() })
            }
        }
        return context
    }

    function callsOf(context, op) {
        return context.calls.filter(call => call.op === op)
    }

    function paint() {
        const context = recorder()
        canvas().paintConnections(context)
        return context
    }

    function test_paint_curve_and_bend_data() {
        return [
            { tag: "wide gap", target: [400, 200], bend: 128 * 0.45 },
            { tag: "narrow gap takes 42", target: [300, 200], bend: 42 },
            { tag: "target to the left", target: [150, 300], bend: 122 * 0.45 }
        ]
    }

    function test_paint_curve_and_bend(data) {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a")], [[20, 20], data.target])
        canvas().setZoom(1.5, 0, 0)
        const context = paint()
        compare(context.calls[0].op, "reset")
        compare(context.calls[1].args, [1.5, 1.5])
        compare(context.calls[2].op, "translate")
        const curves = callsOf(context, "bezierCurveTo")
        compare(curves.length, 1)
        const sx = 272, sy = 85, ex = data.target[0], ey = data.target[1] + 65
        compare(callsOf(context, "moveTo")[0].args, [sx, sy])
        const args = curves[0].args
        fuzzyCompare(args[0], sx + data.bend, 1e-9)
        compare([args[1], args[3], args[4], args[5]], [sy, ey, ex, ey])
        fuzzyCompare(args[2], ex - data.bend, 1e-9)
        const stroke = callsOf(context, "stroke")[0]
        compare([stroke.lineWidth, stroke.alpha, stroke.cap], [2, 1, "round"])
        compare(stroke.stroke, Token.name(canvas().categoryColor("analogInput")))
        compare(callsOf(context, "fill").length, 0)
    }

    // Selecting b: its two connections are drawn after the others, 4 wide
    // with arrowheads; the others are 2 wide and dimmed.
    function test_paint_focus_passes() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a"), Schemes.output("o", "A", "b"),
                   Schemes.input("c", 1), Schemes.level("d", "peakToPeak", "c")],
                  [[20, 20], [400, 20], [780, 20], [20, 300], [400, 300]])
        canvas().selectedUids = ["b"]
        const context = paint()
        const strokes = callsOf(context, "stroke")
        const dimmed = host.card(3).dimmedLineAlpha
        verify(dimmed < 1)
        compare(strokes.map(s => [s.lineWidth, s.alpha]), [[2, dimmed], [4, 1], [4, 1]])
        compare(strokes[1].stroke, Token.name(canvas().connectionHighlightColor))
        compare(strokes[0].stroke, Token.name(canvas().categoryColor("analogInput")))
        const fills = callsOf(context, "fill")
        compare(fills.length, 2)
        compare(fills[0].fill, Token.name(canvas().connectionHighlightColor))
        // The arrowhead at b's input: (400, 85), (390, 80), (390, 90).
        const i = context.calls.indexOf(fills[0])
        compare(context.calls.slice(i - 5, i).map(c => c.op + JSON.stringify(c.args)),
                ["beginPath[]", "moveTo[400,85]", "lineTo[390,80]", "lineTo[390,90]", "closePath[]"])
        // Ends at full opacity and width 2.
        compare([context.globalAlpha, context.lineWidth], [1, 2])
        // Without a selection, one pass at full opacity.
        canvas().selectedUids = []
        compare(callsOf(paint(), "stroke").map(s => [s.lineWidth, s.alpha]), [[2, 1], [2, 1], [2, 1]])
    }

    // Zoomed out, lines keep 2 (the selection's 4) pixels on the screen, so
    // that a dimmed line is not blended into the canvas (zoomed in, they grow
    // with the scene: test_paint_curve_and_bend).
    function test_paint_line_width_on_screen_data() {
        return [
            { tag: "zoomed out to 0.5", zoom: 0.5, widths: [4, 8, 8], last: 4 },
            { tag: "zoomed out to 0.25", zoom: 0.25, widths: [8, 16, 16], last: 8 },
            { tag: "at 1", zoom: 1, widths: [2, 4, 4], last: 2 }
        ]
    }

    function test_paint_line_width_on_screen(data) {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a"), Schemes.output("o", "A", "b"),
                   Schemes.input("c", 1), Schemes.level("d", "peakToPeak", "c")],
                  [[20, 20], [400, 20], [780, 20], [20, 300], [400, 300]])
        canvas().setZoom(data.zoom, 0, 0)
        compare(canvas().zoom, data.zoom)
        canvas().selectedUids = ["b"]
        const context = paint()
        compare(callsOf(context, "stroke").map(s => s.lineWidth), data.widths)
        compare(context.lineWidth, data.last)
    }

    function test_paint_dragged_connection() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a")], [[20, 20], [400, 200]])
        const c = canvas()
        c.startConnection(0, "a", "signal", 0)
        c.draggingConnection = true
        c.connectionCursorX = 500
        c.connectionCursorY = 500
        const context = paint()
        const strokes = callsOf(context, "stroke")
        compare(strokes.length, 2)
        compare(strokes[0].dash, [])
        compare(strokes[1].dash, [7, 5])
        compare(strokes[1].lineWidth, 2)
        compare(strokes[1].alpha, 1)
        compare(strokes[1].stroke, Token.name(c.connectionColor("analogInput")))
        const last = callsOf(context, "bezierCurveTo")[1].args
        compare([last[4], last[5]], [500, 500])
        compare(context.calls[context.calls.length - 1].op, "setLineDash")
        compare(context.dash, [])
        c.cancelConnection()
        compare(callsOf(paint(), "stroke").length, 1)
    }

    function test_paint_skips_missing_sources() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "gone::x"), Schemes.level("c", "rms", "a")],
                  [[20, 20], [400, 20], [400, 300]])
        compare(callsOf(paint(), "stroke").length, 1)
        // The port still shows as connected.
        compare(Token.name(inputPort(1, "source").color), Token.name(canvas().connectionColor("rms")))
        // Without a catalogue nothing is drawn.
        canvas().blockCatalog = null
        compare(callsOf(paint(), "stroke").length, 0)
    }

    // Only connections whose curve can reach the visible part are stroked;
    // one that crosses it with both ends outside still is.
    function test_paint_skips_connections_out_of_view() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a"), Schemes.input("c", 1),
                   Schemes.level("d", "rms", "c")], [[20, 20], [2400, 20], [20, 1500], [400, 1500]])
        canvas().viewport.contentX = 1000
        const strokes = callsOf(paint(), "stroke")
        compare(strokes.length, 1)
        compare(callsOf(paint(), "moveTo")[0].args, [272, 85])
        canvas().viewport.contentX = 0
        canvas().viewport.contentY = 1200
        compare(callsOf(paint(), "moveTo").map(call => call.args), [[272, 1565]])
    }

    function test_paint_dark_colours_data() {
        return [
            { tag: "unlisted type", source: Schemes.level("a", "rms", ""), colour: "#a39aff" },
            { tag: "analog input", source: Schemes.input("a", 0), colour: "#8bbef7" },
            { tag: "spectrum", source: Schemes.spectrum("a", "autoSpectrum", ""), colour: "#7ac7d2" },
            { tag: "comparison", source: Schemes.binary("a", "equal", "", ""), colour: "#e5bd7a" },
            { tag: "constant", source: Schemes.constant("a", 1), colour: "#b9c0cf" }
        ]
    }

    function test_paint_dark_colours(data) {
        Theme.setThemeMode("dark")
        host.load([data.source, Schemes.output("b", "A", "a")], [[20, 20], [400, 200]])
        compare(callsOf(paint(), "stroke")[0].stroke, data.colour)
        compare(Token.name(outputPort(0, "").color), data.colour)
        compare(Token.name(outputPort(0, "").border.color), "#d8d8de")
    }

    // The stroked paths of a painting, each as a list of points sampled along
    // its curves.
    function strokedPaths(context) {
        const paths = []
        let points = null
        let at = null
        for (const call of context.calls) {
            if (call.op === "beginPath") {
                points = []
            } else if (call.op === "moveTo" && points) {
                at = { x: call.args[0], y: call.args[1] }
                points.push(at)
            } else if (call.op === "bezierCurveTo" && points) {
                const a = call.args
                for (let i = 1; i <= 200; ++i) {
                    const t = i / 200, u = 1 - t
                    points.push({ x: u * u * u * at.x + 3 * u * u * t * a[0] + 3 * u * t * t * a[2] + t * t * t * a[4],
                                  y: u * u * u * at.y + 3 * u * u * t * a[1] + 3 * u * t * t * a[3] + t * t * t * a[5] })
                }
                at = { x: a[4], y: a[5] }
            } else if (call.op === "stroke" && points) {
                paths.push(points)
                points = null
            }
        }
        return paths
    }

    // The nearest a path comes to a point.
    function nearest(points, x, y) {
        return Math.min.apply(null, points.map(p => Math.hypot(p.x - x, p.y - y)))
    }

    // Blocks at the builder's grid places (three to a row, 300 apart, rows
    // 150 apart): the connection from 1 to 3 keeps off the ports of 2, which
    // lies between them, and the connection back to the output block below
    // keeps inside the scene; each still runs from its output to its input.
    function test_paint_routes_clear_of_ports_and_scene_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_paint_routes_clear_of_ports_and_scene(data) {
        Theme.setThemeMode(data.mode)
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a"), Schemes.level("c", "peakToPeak", "a"),
                   Schemes.output("o", "A", "c")], [[36, 36], [336, 36], [636, 36], [36, 186]])
        const paths = strokedPaths(paint())
        compare(paths.length, 3)
        // In painting order: a -> b, a -> c, c -> o.
        const through = paths[1]
        compare([through[0].x, through[0].y], [288, 101])
        compare([through[through.length - 1].x, through[through.length - 1].y], [636, 101])
        verify(nearest(through, 336, 101) >= 9, "a -> c off b's input: " + nearest(through, 336, 101))
        verify(nearest(through, 588, 101) >= 9, "a -> c off b's output: " + nearest(through, 588, 101))
        const back = paths[2]
        compare([back[back.length - 1].x, back[back.length - 1].y], [36, 251])
        for (const path of paths) {
            verify(Math.min.apply(null, path.map(p => p.x)) >= 0, "inside the scene at the left")
            verify(Math.min.apply(null, path.map(p => p.y)) >= 0, "inside the scene at the top")
        }
        // Moving b out of the way gives a -> c its single curve back.
        host.blocks.setProperty(1, "nodeY", 336)
        canvas().revision += 1
        const curves = callsOf(paint(), "bezierCurveTo")
        compare(curves[1].args, [288 + 348 * 0.45, 101, 636 - 348 * 0.45, 101, 636, 101])
    }

    // Dimmed behind a selection, a connection keeps a contrast of 3:1 to the
    // canvas in both themes (sRGB relative luminance, computed here).
    function test_dimmed_connections_keep_contrast_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_dimmed_connections_keep_contrast(data) {
        Theme.setThemeMode(data.mode)
        const types = [Schemes.input("a", 0), Schemes.filter("f", "filterLowPass", "a"),
                       Schemes.spectrum("s", "autoSpectrum", "a"), Schemes.level("l", "rms", "a"),
                       Schemes.binary("g", "greaterThan", "l", "l"), Schemes.constant("k", 1)]
        host.load(types, [[20, 20], [320, 20], [620, 20], [20, 300], [320, 300], [620, 300]])
        const lin = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        const lum = c => 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
        const back = Qt.color(canvas().color)
        for (let i = 0; i < types.length; ++i) {
            const card = host.card(i)
            const a = card.dimmedLineAlpha, c = Qt.color(card.lineColor)
            const mixed = Qt.rgba(a * c.r + (1 - a) * back.r, a * c.g + (1 - a) * back.g, a * c.b + (1 - a) * back.b, 1)
            const l1 = lum(mixed), l2 = lum(back)
            const full = (Math.max(lum(c), l2) + 0.05) / (Math.min(lum(c), l2) + 0.05)
            const contrast = (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05)
            verify(contrast >= 2.995 || (a === 1 && full < 3),
                   card.blockType + " dimmed to " + a + ": contrast " + contrast.toFixed(2))
            verify(a >= canvas().dimmedConnectionAlpha && a <= 1)
        }
    }

    function test_focus_sets() {
        host.load([Schemes.input("a", 0), Schemes.level("b", "rms", "a"), Schemes.output("o", "A", "b"),
                   Schemes.level("d", "rms", "gone")], [[20, 20], [400, 20], [780, 20], [20, 300]])
        const c = canvas()
        c.selectedUids = ["b"]
        compare(Object.keys(c.connectionFocus.related).sort(), ["a", "o"])
        compare(c.portHasHighlightedConnection("b", "source", true), true)
        compare(c.portHasHighlightedConnection("o", "value", true), true)
        compare(c.portHasHighlightedConnection("a", "", false), true)
        compare(c.portHasHighlightedConnection("b", "", false), true)
        compare(c.portHasHighlightedConnection("d", "source", true), false)
        compare(Token.name(outputPort(0, "").color), Token.name(c.connectionHighlightColor))
        compare(Token.name(inputPort(1, "source").border.color), Token.name(c.connectionHighlightColor))
        c.selectedUids = []
        compare(c.portHasHighlightedConnection("b", "source", true), false)
    }
}
