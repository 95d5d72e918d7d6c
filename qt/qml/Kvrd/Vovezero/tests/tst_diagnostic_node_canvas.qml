import QtQuick
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token
import "data/diagnostic_schemes.js" as Schemes

// The diagnostic node canvas's cards, selection, moves and keyboard through
// real mouse and key events over a block list that a host applies the
// canvas's signals to; markup in block texts; and the cards over a scheme
// written and read back by the program's real session.
TestCase {
    id: testCase
    name: "DiagnosticNodeCanvas"
    when: windowShown
    width: 900
    height: 640
    visible: true

    property var host: null

    Component {
        id: hostComponent
        DiagnosticCanvasHost {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    RealProjectSession {
        id: realSession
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

    // Six blocks in two rows: in → f → r, k; r and k → g → o.
    function sixBlocks() {
        return [Schemes.input("in", 0, 1e-06, { title: "Вход" }),
                Schemes.filter("f", "filterLowPass", "in", {}, { title: "Фильтр" }),
                Schemes.level("r", "rms", "f", {}, { title: "СКЗ" }),
                Schemes.constant("k", 2, { title: "Порог" }),
                Schemes.binary("g", "greaterThan", "r", "k", { title: "Больше" }),
                Schemes.output("o", "A", "g", { title: "Вывод" })]
    }

    function sixPositions() {
        return [[20, 20], [300, 20], [580, 20], [20, 240], [300, 240], [580, 240]]
    }

    function loadSix() {
        host.load(sixBlocks(), sixPositions())
        testTools.waitForFrame(host)
    }

    function canvas() {
        return host.canvas
    }

    function click(index, modifiers) {
        mouseClick(host.card(index), 100, 50, Qt.LeftButton, modifiers || Qt.NoModifier)
    }

    function lastSelected() {
        const list = host.signalsNamed("blockSelected")
        return list.length > 0 ? list[list.length - 1][0] : undefined
    }

    // A scene point in the host's coordinates.
    function viewPoint(x, y) {
        return host.canvas.scene.mapToItem(host, x, y)
    }

    // ---- cards

    function test_card_height_data() {
        return [
            { tag: "no ports", block: Schemes.block("n", "note"), height: 60 },
            { tag: "one output", block: Schemes.input("n", 0), height: 86 },
            { tag: "three inputs one output", block: Schemes.block("n", "selectValue"), height: 142 },
            { tag: "with a comment", block: Schemes.block("n", "selectValue", {}, {}, { comment: "заметка" }),
              height: 172 },
            { tag: "blank comment", block: Schemes.block("n", "selectValue", {}, {}, { comment: "  \t" }), height: 142 },
            { tag: "no ports with a comment", block: Schemes.block("n", "note", {}, {}, { comment: "x" }), height: 90 }
        ]
    }

    function test_card_height(data) {
        host.load([data.block], [[40, 40]])
        compare(host.card(0).height, data.height)
        compare(host.card(0).width, 252)
        const comment = findChild(host.card(0), "cardComment")
        compare(comment.visible, data.block.comment.trim() !== "")
        compare(comment.y, (data.height - (comment.visible ? 30 : 0)) - 2)
    }

    function test_category_colour_data() {
        const rows = [
            ["analogInput", "#485F78", "#1565c0"], ["filterHighPass", "#5E526F", "#6d4c9f"],
            ["composite:project:m1", "#625173", "#7c3aed"], ["diagnosticOutput", "#505B62", "#455a64"],
            ["envelopeSpectrum", "#42636A", "#00838f"], ["logicalNot", "#486451", "#2e7d32"],
            ["selectValue", "#486451", "#2e7d32"], ["notEqual", "#79613E", "#d97706"],
            ["constant", "#5C626D", "#64748b"], ["rms", "", ""], ["", "", ""]
        ]
        const result = []
        for (const row of rows) {
            result.push({ tag: row[0] + " dark", type: row[0], mode: "dark", colour: row[1] })
            result.push({ tag: row[0] + " light", type: row[0], mode: "light", colour: row[2] })
        }
        return result
    }

    // The badge of each category row, in both themes; unlisted types take
    // the action colour of the theme.
    function test_category_colour(data) {
        Theme.setThemeMode(data.mode)
        host.load([Schemes.block("n", data.type)], [[40, 40]])
        const expected = data.colour !== "" ? data.colour
                                            : (data.mode === "dark" ? Theme.primaryActionColor
                                                                    : Theme.forDensity(Theme.densityMode).accentColor)
        compare(Token.name(findChild(host.card(0), "cardBadge").color), Token.name(expected))
        compare(Token.name(canvas().categoryColor(data.type)), Token.name(expected))
    }

    // A card's fill: the surface colour, at the body's alpha so that
    // connections behind the card show through.
    function fillOf(card) {
        fuzzyCompare(card.color.a, canvas().cardBodyAlpha, 0.005)
        return Token.name(Qt.rgba(card.color.r, card.color.g, card.color.b, 1))
    }

    function test_card_surface_and_badge_numbers() {
        loadSix()
        const style = Theme.forDensity(Theme.densityMode)
        compare(fillOf(host.card(0)), Token.name(style.panelColor))
        compare(Token.name(host.card(0).border.color), Token.name(style.borderColor))
        click(2)
        compare(fillOf(host.card(2)), Token.name(style.selectionSurfaceColor))
        compare(host.card(2).border.width, 3)
        compare(Token.name(host.card(2).border.color), Token.name(style.focusColor))
        Theme.setThemeMode("dark")
        compare(fillOf(host.card(2)), "#33333e")
        compare(fillOf(host.card(0)), "#363636")
        compare(Token.name(host.card(0).border.color), "#878791")
        compare(Token.name(host.card(2).border.color), "#a39aff")
        for (let i = 0; i < 6; ++i)
            compare(findChild(findChild(host.card(i), "cardBadge"), "").text, String(i + 1))
    }

    // Selecting r: f (its source) and g (its reader) are neighbours above the
    // rest, which fade; dragging a connection lifts the focus.
    function test_focus_stacking_and_opacity() {
        loadSix()
        click(2)
        compare(canvas().connectionFocusActive, true)
        const z = [], opacity = []
        for (let i = 0; i < 6; ++i) {
            z.push(host.card(i).z)
            opacity.push(host.card(i).opacity)
        }
        compare(z, [2, 3, 4, 2, 3, 2])
        compare(opacity, [0.65, 1, 1, 0.65, 1, 0.65])
        compare(Token.name(host.card(1).border.color), Token.name(canvas().connectionHighlightColor))
        compare(host.card(1).border.width, 2)
        canvas().draggingConnection = true
        compare(canvas().connectionFocusActive, false)
        for (let i = 0; i < 6; ++i) {
            compare(host.card(i).opacity, 1)
            compare(host.card(i).z, i === 2 ? 4 : 2)
        }
        canvas().draggingConnection = false
    }

    function test_double_click_data() {
        return [
            { tag: "megablock", type: "composite:global:m", opens: true },
            { tag: "if-else", type: "ifElse", opens: true },
            { tag: "for loop", type: "forLoop", opens: true },
            { tag: "while loop", type: "whileLoop", opens: true },
            { tag: "level", type: "rms", opens: false },
            { tag: "composite without colon", type: "composite", opens: false }
        ]
    }

    function test_double_click(data) {
        host.load([Schemes.input("a", 0), Schemes.block("n", data.type)], [[20, 20], [300, 20]])
        testTools.waitForFrame(host)
        mouseDoubleClickSequence(host.card(1), 100, 50)
        compare(host.signalsNamed("blockOpenRequested"), data.opens ? [[1]] : [])
    }

    function test_delete_button() {
        loadSix()
        click(1)
        click(2, Qt.ShiftModifier)
        const button = findChild(host.card(1), "cardDeleteButton")
        compare(button.Accessible.name, "Удалить блок")
        mouseClick(button)
        compare(host.signalsNamed("blockRemoved"), [[1]])
        // The host removed f and raised the revision: f left the selection.
        compare(canvas().selectedUids, ["r"])
        compare(host.blocks.count, 5)
    }

    function test_toolbar_help() {
        const help = findChild(canvas(), "diagnosticCanvasHelp")
        compare(help.helpTitle, "Управление схемой диагностики")
        const paragraphs = help.helpText.split("\n\n")
        compare(paragraphs.length, 4)
        compare(paragraphs[1], "Shift – добавить блок к выделению. Ctrl+A – выделить все блоки. Delete – удалить "
                + "выделенные. Esc – снять выделение или отменить соединение.")
        compare(paragraphs[3], "Колесо мыши и кнопки −/+ изменяют масштаб. «По центру» возвращает схему в центр.")
        compare(findChild(canvas(), "diagnosticCanvasToolbar").height, 42)
    }

    // ---- selection

    function test_click_and_shift_click() {
        loadSix()
        click(1)
        compare(canvas().selectedUids, ["f"])
        compare(lastSelected(), 1)
        click(2, Qt.ShiftModifier)
        click(4, Qt.ShiftModifier)
        compare(canvas().selectedUids, ["f", "r", "g"])
        compare(findChild(canvas(), "diagnosticCanvasStatus").text, "Выделено: 3")
        // A plain click on a selected card keeps the group.
        click(2)
        compare(canvas().selectedUids, ["f", "r", "g"])
        compare(lastSelected(), 2)
        // Shift on a selected card removes it and does not move it.
        const card = host.card(1)
        mousePress(card, 100, 50, Qt.LeftButton, Qt.ShiftModifier)
        mouseMove(card, 160, 110)
        mouseMove(card, 200, 150)
        mouseRelease(card, 200, 150, Qt.LeftButton, Qt.ShiftModifier)
        compare(canvas().selectedUids, ["r", "g"])
        compare(lastSelected(), 4)
        compare(host.signalsNamed("blocksMoved"), [])
        compare([card.x, card.y], [300, 20])
        keyClick(Qt.Key_Escape)
        compare(canvas().selectedUids, [])
        compare(lastSelected(), -1)
        compare(findChild(canvas(), "diagnosticCanvasStatus").text, "Схема")
    }

    function test_rubber_band_data() {
        // Scene points of the press and the release, the selection before and
        // Shift; cards: in (20,20) f (300,20) r (580,20) k (20,240) g (300,240)
        // o (580,240), 252 wide, 86/86/86/86/114/86 high.
        return [
            { tag: "below the threshold clears", from: [10, 400], to: [13, 403], before: ["r"], shift: false,
              after: [] },
            { tag: "below the threshold with shift keeps", from: [10, 400], to: [13, 403], before: ["r"],
              shift: true, after: ["r"] },
            { tag: "edges touched are inside", from: [272, 106], to: [300, 240], before: [], shift: false,
              after: ["in", "f", "k", "g"] },
            { tag: "one unit short misses", from: [273, 107], to: [299, 239], before: [], shift: false, after: [] },
            { tag: "shift keeps and appends in card order", from: [10, 230], to: [890, 400], before: ["r", "in"],
              shift: true, after: ["r", "in", "k", "g", "o"] },
            { tag: "without shift the band replaces", from: [10, 230], to: [890, 400], before: ["r"], shift: false,
              after: ["k", "g", "o"] }
        ]
    }

    function test_rubber_band(data) {
        loadSix()
        canvas().selectedUids = data.before
        const area = findChild(canvas(), "diagnosticCanvasBandArea")
        const modifiers = data.shift ? Qt.ShiftModifier : Qt.NoModifier
        mousePress(area, data.from[0], data.from[1], Qt.LeftButton, modifiers)
        mouseMove(area, (data.from[0] + data.to[0]) / 2, (data.from[1] + data.to[1]) / 2)
        mouseMove(area, data.to[0], data.to[1])
        verify(canvas().bandPressed)
        mouseRelease(area, data.to[0], data.to[1], Qt.LeftButton, modifiers)
        compare(canvas().selectedUids, data.after)
        compare(lastSelected(), data.after.length > 0 ? canvas().indexForUid(data.after[data.after.length - 1]) : -1)
        compare(canvas().bandPressed, false)
    }

    // The band counts its threshold in view pixels: at 50 % three view pixels
    // are six scene units and still a click.
    function test_rubber_band_threshold_in_view_pixels() {
        loadSix()
        canvas().setZoom(0.5, 0, 0)
        const area = findChild(canvas(), "diagnosticCanvasBandArea")
        canvas().selectedUids = ["f"]
        mousePress(area, 20, 500)
        mouseMove(area, 24, 503)
        mouseMove(area, 28, 506)
        mouseRelease(area, 28, 506)
        compare(canvas().selectedUids, [])
        mousePress(area, 0, 0)
        mouseMove(area, 30, 30)
        mouseMove(area, 60, 60)
        mouseRelease(area, 60, 60)
        compare(canvas().selectedUids, ["in"])
    }

    function test_escape_cancels_the_band() {
        loadSix()
        const area = findChild(canvas(), "diagnosticCanvasBandArea")
        mousePress(area, 10, 10)
        mouseMove(area, 400, 200)
        // Other keys wait while the band is pressed.
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(host.signalsNamed("copyRequested"), [])
        keyClick(Qt.Key_Escape)
        compare(findChild(canvas(), "diagnosticCanvasBand").visible, false)
        mouseMove(area, 700, 300)
        mouseRelease(area, 700, 300)
        compare(canvas().selectedUids, [])
        compare(host.signalsNamed("blockSelected"), [[-1]])
    }

    function test_select_all_data() {
        return [{ tag: "six blocks", six: true }, { tag: "no blocks", six: false }]
    }

    function test_select_all(data) {
        if (data.six)
            loadSix()
        else
            host.load([], [])
        canvas().forceActiveFocus()
        keyClick(Qt.Key_A, Qt.ControlModifier)
        compare(canvas().selectedUids, data.six ? ["in", "f", "r", "k", "g", "o"] : [])
        compare(host.signalsNamed("blockSelected"), [[data.six ? 5 : -1]])
    }

    function test_select_all_without_a_block_list() {
        const c = canvas()
        c.blockModel = null
        compare(c.indexForUid("f"), -1)
        c.selectAllBlocks()
        compare(host.signalsNamed("blockSelected"), [[-1]])
        compare(c.selectedUids, [])
    }

    function test_selected_index_changes() {
        loadSix()
        const c = canvas()
        c.selectedIndex = 2
        compare(c.selectedUids, ["r"])
        c.selectedUids = ["f", "g"]
        c.selectedIndex = 4
        compare(c.selectedUids, ["f", "g"])
        c.selectedIndex = 99
        compare(c.selectedUids, [])
        c.selectedUids = ["k"]
        c.selectedIndex = -1
        compare(c.selectedUids, [])
        compare(host.signalsNamed("blockSelected"), [])
    }

    function test_revision_drops_missing_uids() {
        loadSix()
        canvas().selectedUids = ["o", "f", "k", "r"]
        host.blocks.remove(3)
        host.blocks.remove(1)
        compare(canvas().selectedUids, ["o", "f", "k", "r"])
        canvas().revision += 1
        compare(canvas().selectedUids, ["o", "r"])
    }

    // ---- moving

    // Presses the card at the first point and moves through the others, all
    // in the card's coordinates at the press (the card follows the pointer).
    property point dragOrigin
    function drag(card, points) {
        dragOrigin = card.mapToItem(host, 0, 0)
        mousePress(host, dragOrigin.x + points[0][0], dragOrigin.y + points[0][1])
        for (let i = 1; i < points.length; ++i)
            dragTo(points[i][0], points[i][1])
    }

    function dragTo(x, y) {
        mouseMove(host, dragOrigin.x + x, dragOrigin.y + y)
    }

    function dragEnd(x, y) {
        mouseRelease(host, dragOrigin.x + x, dragOrigin.y + y)
    }

    function test_move_threshold() {
        loadSix()
        const card = host.card(1)
        drag(card, [[100, 50], [102, 52], [104, 54]])
        dragEnd(104, 54)
        compare(host.signalsNamed("blocksMoved"), [])
        compare([card.x, card.y], [300, 20])
        drag(card, [[100, 50], [102, 50], [105, 50]])
        dragEnd(105, 50)
        compare(host.signalsNamed("blocksMoved").length, 1)
        compare([card.x, card.y], [305, 20])
    }

    // Dragging f and g far to the left stops both when f reaches x = 12, with
    // one report naming both cards; the host's positions stick.
    function test_group_move_clamped() {
        loadSix()
        click(1)
        click(5, Qt.ShiftModifier)
        const f = host.card(1), o = host.card(5)
        drag(f, [[100, 50], [80, 60], [-200, 70]])
        compare(f.x, 12)
        compare(o.x, 580 - 288)
        compare(o.y, 240 + 20)
        dragTo(-400, -500)
        compare([f.x, f.y], [12, 12])
        compare([o.x, o.y], [292, 232])
        dragEnd(-400, -500)
        const moves = host.signalsNamed("blocksMoved")
        compare(moves.length, 1)
        compare(JSON.stringify(moves[0][0]), JSON.stringify([{ uid: "f", x: 12, y: 12 }, { uid: "o", x: 292, y: 232 }]))
        compare([host.blocks.get(1).nodeX, host.blocks.get(1).nodeY], [12, 12])
        compare([f.x, f.y], [12, 12])
        compare(canvas().movingCards.length, 0)
        // Bound to the list again.
        host.blocks.setProperty(1, "nodeX", 44)
        compare(f.x, 44)
    }

    function test_move_grows_the_workspace() {
        loadSix()
        const c = canvas()
        compare(c.workspaceWidth, 1600)
        const card = host.card(2)
        drag(card, [[100, 50], [150, 50], [600, 600]])
        dragEnd(600, 600)
        // Right edge 580 + 500 + 252 = 1332, +600 → 2400; bottom 20 + 550 + 86 = 656, +600 → 1600.
        compare(c.workspaceWidth, 2400)
        compare(c.workspaceHeight, 1600)
    }

    function test_escape_during_a_move() {
        loadSix()
        click(1)
        click(2, Qt.ShiftModifier)
        host.clearLog()
        const f = host.card(1), r = host.card(2)
        drag(f, [[100, 50], [130, 80], [160, 110]])
        compare([f.x, f.y], [360, 80])
        keyClick(Qt.Key_Delete)
        compare(host.signalsNamed("deleteSelectionRequested"), [])
        keyClick(Qt.Key_Escape)
        compare([f.x, f.y], [300, 20])
        compare([r.x, r.y], [580, 20])
        dragTo(250, 250)
        compare([f.x, f.y], [300, 20])
        dragEnd(250, 250)
        compare(host.signalsNamed("blocksMoved"), [])
        // The press made f current; Escape cleared the selection.
        compare(host.signalsNamed("blockSelected"), [[1], [-1]])
        compare(canvas().selectedUids, [])
        compare([host.blocks.get(1).nodeX, host.blocks.get(1).nodeY], [300, 20])
    }

    // ---- keyboard

    function test_keyboard_data() {
        return [
            { tag: "select all", key: Qt.Key_A, modifiers: Qt.ControlModifier, signal: "blockSelected" },
            { tag: "cut", key: Qt.Key_X, modifiers: Qt.ControlModifier, signal: "cutRequested" },
            { tag: "copy", key: Qt.Key_C, modifiers: Qt.ControlModifier, signal: "copyRequested" },
            { tag: "paste", key: Qt.Key_V, modifiers: Qt.ControlModifier, signal: "pasteRequested" },
            { tag: "undo", key: Qt.Key_Z, modifiers: Qt.ControlModifier, signal: "undoRequested" },
            { tag: "redo ctrl+shift+z", key: Qt.Key_Z, modifiers: Qt.ControlModifier | Qt.ShiftModifier,
              signal: "redoRequested" },
            { tag: "delete", key: Qt.Key_Delete, modifiers: Qt.NoModifier, signal: "deleteSelectionRequested" },
            { tag: "ctrl+delete", key: Qt.Key_Delete, modifiers: Qt.ControlModifier, signal: "" },
            { tag: "alt+delete", key: Qt.Key_Delete, modifiers: Qt.AltModifier, signal: "" },
            { tag: "shift+delete is the platform's cut", key: Qt.Key_Delete, modifiers: Qt.ShiftModifier,
              signal: "cutRequested" },
            { tag: "ctrl+alt+shift+z", key: Qt.Key_Z,
              modifiers: Qt.ControlModifier | Qt.ShiftModifier | Qt.AltModifier, signal: "" },
            { tag: "plain letter", key: Qt.Key_C, modifiers: Qt.NoModifier, signal: "" }
        ]
    }

    function test_keyboard(data) {
        loadSix()
        canvas().forceActiveFocus()
        keyClick(data.key, data.modifiers)
        const names = host.log.map(entry => entry.name)
        compare(names, data.signal === "" ? [] : [data.signal])
    }

    function test_keys_need_active_focus() {
        loadSix()
        const other = createTemporaryQmlObject("import QtQuick; Item { focus: true }", testCase)
        other.forceActiveFocus()
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(host.log, [])
        // A press on a card gives the canvas the keyboard.
        click(0)
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(host.signalsNamed("copyRequested"), [[]])
    }

    // ---- texts from files

    function test_markup_is_shown_as_text() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const markup = "<img src=\"http://127.0.0.1:" + probe.port + "/x\"><b>жирный</b>"
        host.load([Schemes.block("m", "rms", {}, {}, { title: markup, comment: markup,
                                                       inputPorts: [{ key: "source", title: markup, type: "signal" }] })],
                  [[40, 40]])
        testTools.waitForFrame(host)
        const card = host.card(0)
        for (const name of ["cardTitle", "cardComment", "inputLabel"]) {
            const label = findChild(card, name)
            compare(label.textFormat, Text.PlainText, name)
            verify(label.text.indexOf(markup) === 0, name)
        }
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- with the real session

    function test_real_session_scheme() {
        const folder = TestFiles.folder + "/canvas-scripts"
        const list = sixBlocks()
        const positions = sixPositions()
        const placed = list.map((block, i) => Object.assign({}, block, {
            inputPorts: DiagnosticScriptGenerator.blockInputDefinitions(block),
            outputPorts: DiagnosticScriptGenerator.blockOutputDefinitions(block),
            nodeX: positions[i][0], nodeY: positions[i][1] }))
        const source = DiagnosticScriptGenerator.generate("Схема", placed, canvas().viewState(), "")
        verify(TestFiles.write(folder + "/.keep", ""))
        const saved = realSession.saveDiagnosticScriptToFolder(TestFiles.url(folder), "canvas.js", source)
        verify(saved.success, JSON.stringify(saved))
        const loaded = realSession.loadDiagnosticScriptModelFile(TestFiles.url(saved.path))
        verify(loaded.success, JSON.stringify(loaded))
        const blocks = loaded.model.blocks
        compare(blocks.length, 6)
        host.blocks.clear()
        for (const block of blocks) {
            host.blocks.append({ uid: block.id, type: block.type, title: block.title, comment: block.comment,
                                 inputs: block.inputs, inputPorts: DiagnosticScriptGenerator.blockInputDefinitions(block),
                                 outputPorts: DiagnosticScriptGenerator.blockOutputDefinitions(block),
                                 nodeX: block.nodeX, nodeY: block.nodeY })
        }
        canvas().revision += 1
        compare(canvas().viewport.contentItem.children.length > 0, true)
        let cards = 0
        for (let i = 0; i < 6; ++i) {
            verify(host.card(i) !== null)
            compare([host.card(i).x, host.card(i).y], positions[i])
            ++cards
        }
        compare(cards, 6)
        // Every connection of the model is drawn.
        const strokes = []
        const context = {
            reset() {}, scale() {}, translate() {}, beginPath() {}, moveTo() {}, lineTo() {}, closePath() {},
            fill() {}, setLineDash() {}, bezierCurveTo() {},
            stroke() { strokes.push(1) }
        }
        canvas().paintConnections(context)
        let inputs = 0
        for (const block of blocks) {
            for (const key in block.inputs) {
                if (String(block.inputs[key]) !== "")
                    ++inputs
            }
        }
        compare(inputs, 5)
        compare(strokes.length, inputs)
    }

    // ---- cards out of view, connections behind cards

    // in → r passes behind k, which it does not join: in (20, 40), k (300, 28)
    // or (300, 40), r (580, 40); the connection runs at y 105 from in's output
    // to r's input (past k's output port at (300, 40): it goes round it).
    function passingScheme() {
        return [Schemes.input("in", 0, 1e-06, { title: "Вход" }), Schemes.constant("k", 2, { title: "Порог" }),
                Schemes.level("r", "rms", "in", {}, { title: "СКЗ" })]
    }

    // The viewport neither drags nor flicks; its bar scrolls it until the
    // third card, cut off at the right of a narrow canvas, is whole in view.
    function test_bars_scroll_to_a_card_out_of_view() {
        host.width = 600
        host.load(passingScheme(), [[20, 40], [300, 40], [580, 40]])
        testTools.waitForFrame(host)
        const viewport = canvas().viewport
        const card = host.card(2)
        verify(card.mapToItem(viewport, card.width, 0).x > viewport.width, "the third card is cut off")
        const bar = findChild(host, "diagnosticCanvasHorizontalBar")
        verify(bar !== null && bar.visible, "a horizontal bar")
        verify(findChild(host, "diagnosticCanvasVerticalBar") !== null, "a vertical bar")
        const handle = bar.contentItem
        const from = handle.mapToItem(host, handle.width / 2, handle.height / 2)
        mouseDrag(host, from.x, from.y, 200, 0)
        testTools.waitForFrame(host)
        verify(viewport.contentX > 0)
        const left = card.mapToItem(viewport, 0, 0).x
        verify(left >= 0 && left + card.width * canvas().zoom <= viewport.width,
               "the third card whole in view: " + left + " of " + viewport.width)
    }

    function test_connection_shows_through_a_card_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The connection in → r drawn behind k shows through k's body, where an
    // opaque body would hide it and make in → k → r out of it.
    function test_connection_shows_through_a_card(data) {
        Theme.setThemeMode(data.mode)
        host.load(passingScheme(), [[20, 40], [300, 28], [580, 40]])
        testTools.waitForFrame(host)
        const image = grabImage(host)
        const at = (x, y) => {
            const p = canvas().scene.mapToItem(host, x, y)
            return image.pixel(Math.round(p.x), Math.round(p.y))
        }
        // The curve from (272, 105) to (580, 105), the first rows' ports, runs
        // level at y 105 through k's body (28 to 114), below its header and
        // clear of its output port at y 93, so it keeps its single curve.
        verify(canvas().connectionRoutes[0].route.direct, "the single curve")
        let through = at(360, 105)
        for (let dy = -1; dy <= 1; ++dy) {
            if (distance(at(360, 105 + dy), at(360, 111)) > distance(through, at(360, 111)))
                through = at(360, 105 + dy)
        }
        verify(distance(through, at(360, 111)) >= 24, "the connection shows through k: " + through
               + " against the fill " + at(360, 111))
        const wire = canvas().connectionColor("analogInput")
        verify(distance(through, wire) < distance(at(360, 111), wire), "the pixel leans to the connection's colour")
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 900
            height: 640
            visible: true
            color: Theme.backgroundColor
            title: "Diagnostic node canvas"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function scenePixel(window, x, y) {
        const p = host.canvas.scene.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    // A card body's colour as drawn over the canvas background.
    function bodyOver(colour) {
        const a = host.canvas.cardBodyAlpha, c = Qt.color(colour), b = Qt.color(host.canvas.color)
        return Qt.rgba(a * c.r + (1 - a) * b.r, a * c.g + (1 - a) * b.g, a * c.b + (1 - a) * b.b, 1)
    }

    function expectPixel(window, x, y, colour, what) {
        const sample = scenePixel(window, x, y)
        verify(distance(sample, colour) <= 8, what + ": " + sample + " instead of " + Token.name(colour))
    }

    // A 2 px curve is antialiased across pixel rows: the closest of the
    // pixels around the point must match.
    function expectCurvePixel(window, x, y, colour, what) {
        let best = 255, seen = ""
        for (let dx = -1; dx <= 1; ++dx) {
            for (let dy = -1; dy <= 1; ++dy) {
                const sample = scenePixel(window, x + dx, y + dy)
                if (distance(sample, colour) < best) {
                    best = distance(sample, colour)
                    seen = String(sample)
                }
            }
        }
        verify(best <= 8, what + ": " + seen + " instead of " + Token.name(colour))
    }

    // The point halfway along the middle segment of the laid-out path from
    // `source` to `target`.
    function routeMiddle(c, source, target) {
        const entry = c.connectionRoutes.find(e => e.sourceUid === source && e.target.uid === target)
        verify(entry, source + " → " + target + " laid out")
        const path = entry.route.path
        const segments = (path.length - 2) / 6
        const k = Math.floor(segments / 2)
        const from = k === 0 ? [path[0], path[1]] : [path[2 + 6 * k - 2], path[2 + 6 * k - 1]]
        const a = path.slice(2 + 6 * k, 8 + 6 * k)
        return { x: 0.125 * from[0] + 0.375 * a[0] + 0.375 * a[2] + 0.125 * a[4],
                 y: 0.125 * from[1] + 0.375 * a[1] + 0.375 * a[3] + 0.125 * a[5] }
    }

    function test_look_passing_connection_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // in → r behind k on a canvas too narrow for r, scrolled to its end.
    function test_look_passing_connection(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.width = 640
        window.height = 260
        host = createTemporaryObject(hostComponent, window.content)
        host.width = 640
        host.height = 260
        host.load(passingScheme(), [[20, 40], [300, 28], [580, 40]])
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(window, "diagnostic-canvas-passing-" + data.mode + ".png"))
        const bar = findChild(host, "diagnosticCanvasHorizontalBar")
        bar.position = 0.1
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "diagnostic-canvas-passing-scrolled-" + data.mode + ".png"))
        const c = host.canvas
        verify(distance(scenePixel(window, 360, 105), bodyOver(c.nodeSurfaceColor)) >= 24, "the connection through k")
    }

    function test_look_scheme_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Six blocks with r selected: its connections highlighted, f and g its
    // neighbours; g's second input is left open. Then the same scheme without
    // a selection for the plain outline and connection colours.
    function test_look_scheme(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        host = createTemporaryObject(hostComponent, window.content)
        const blocks = sixBlocks()
        blocks[4] = Schemes.binary("g", "greaterThan", "r", "", { title: "Больше" })
        blocks[5].comment = "Итог диагностики"
        host.load(blocks, sixPositions())
        const c = host.canvas
        c.selectedUids = ["r"]
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "diagnostic-canvas-" + data.mode + ".png"))
        // f (300, 20): a neighbour; r (580, 20): selected; g (300, 240).
        expectPixel(window, 300 + 200, 20 + 50, bodyOver(c.nodeSurfaceColor), "card fill")
        expectPixel(window, 300 + 1, 20 + 40, c.connectionHighlightColor, "neighbour border")
        expectPixel(window, 580 + 200, 20 + 50, bodyOver(c.selectedNodeSurfaceColor), "selected card fill")
        expectPixel(window, 580 + 1.5, 20 + 40, c.connectionHighlightColor, "selected border")
        expectPixel(window, 300, 240 + 65, c.connectionColor("greaterThan"), "filled input")
        expectPixel(window, 300, 240 + 93, c.nodeSurfaceColor, "hollow input")
        expectPixel(window, 300 + 252, 240 + 65, c.connectionColor("greaterThan"), "output fill")
        expectPixel(window, 566, 85, c.connectionHighlightColor, "highlighted line f → r")
        // r → g runs back to the left, past the cards between: the middle of
        // its laid-out path.
        const middle = routeMiddle(c, "r", "g")
        expectPixel(window, middle.x, middle.y, c.connectionHighlightColor, "highlighted curve r → g")

        c.selectedUids = []
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "diagnostic-canvas-plain-" + data.mode + ".png"))
        expectPixel(window, 300 + 200, 20 + 50, bodyOver(c.nodeSurfaceColor), "plain card fill")
        expectPixel(window, 300 + 1, 20 + 40, c.nodeOutlineColor, "plain border")
        expectPixel(window, 286, 85, c.connectionColor("analogInput"), "connection in → f")
        expectCurvePixel(window, middle.x, middle.y, c.connectionColor("rms"), "curve r → g")
        expectPixel(window, 20 + 252, 20 + 65, c.connectionColor("analogInput"), "output of in")
    }
}
