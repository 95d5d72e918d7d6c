import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// The builder's block fields as a user fills them, over the program's own
// session and its script files: the blocks come from the catalogue buttons,
// a block is selected by a click on its card, a field by a click, its text is
// selected with Ctrl+A and typed key by key, and the field is left by Tab,
// Enter, a click on another field, a click on another block or "Создать
// скрипт". Each field then stores what it showed when it was left: the block
// holds the typed value, the field shows it again once the block is selected
// again, and the script written holds it.
TestCase {
    id: testCase
    name: "DiagnosticBuilderTyping"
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
        testTools.removeSetting("CustomWorkspace")
        verify(projectSession.openFixtureProject(), "open: " + projectSession.errorMessage)
    }

    function part(w, name) {
        const item = findChild(w.contentItem, name)
        verify(item, "no item " + name)
        return item
    }

    // Scrolls every flickable around the item until the item lies whole in
    // its view, so that a click reaches it.
    function bringIntoView(item) {
        for (let p = item.parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.contentHeight === undefined)
                continue
            const at = item.mapToItem(p.contentItem, 0, 0)
            if (at.y < p.contentY || at.y + item.height > p.contentY + p.height)
                p.contentY = Math.max(0, Math.min(Math.max(0, p.contentHeight - p.height), at.y - 8))
            if (at.x < p.contentX || at.x + item.width > p.contentX + p.width)
                p.contentX = Math.max(0, Math.min(Math.max(0, p.contentWidth - p.width), at.x - 8))
        }
        verify(testTools.waitForFrame(item.Window.window.contentItem))
    }

    function click(w, name) {
        const item = part(w, name)
        tryVerify(() => item.visible && item.enabled && item.width > 0, 3000, name + " clickable")
        bringIntoView(item)
        mouseClick(item)
        return item
    }

    // The card of the block at `index` on the canvas.
    function cardOf(w, index) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "diagnosticNodeCard")
                    found.push(child)
                else
                    walk(child)
            }
        }
        walk(w.schemeCanvas)
        const card = found.find(c => c.index === index)
        verify(card, "the card of block " + index)
        return card
    }

    function selectBlock(w, index) {
        const card = cardOf(w, index)
        bringIntoView(card)
        // Beside the card's badge: a press selects, a release without a move moves nothing.
        mouseClick(card, card.width / 2, 14)
        tryCompare(w, "selectedBlockIndex", index)
        verify(testTools.waitForFrame(w.contentItem))
    }

    function typeText(field, text) {
        bringIntoView(field)
        mouseClick(field)
        tryVerify(() => field.activeFocus, 3000, field.objectName + " focused")
        keyClick(Qt.Key_A, Qt.ControlModifier)
        if (text === "")
            keyClick(Qt.Key_Backspace)
        for (const ch of text) {
            if (ch >= "0" && ch <= "9")
                keyClick(Qt.Key_0 + (ch.charCodeAt(0) - 48))
            else if (ch === ",")
                keyClick(Qt.Key_Comma)
            else if (ch === ".")
                keyClick(Qt.Key_Period)
            else
                keyClick(ch)
        }
        compare(field.text, text, "the field shows what was typed")
    }

    // analogInput → autoSpectrum, analogInput → rms → diagnosticOutput: a
    // scheme that "Создать скрипт" accepts. The blocks come from the
    // catalogue; their inputs are connected in the model.
    function openScheme() {
        const w = createTemporaryObject(windowComponent, testCase, { projectLoaded: true, width: 1500,
                                                                     height: 1000 })
        verify(w)
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        w.requestNewScheme("typing")
        verify(w.schemeActive, w.statusMessage)
        tryCompare(w.builderWorkspace, "ready", true)
        tryVerify(() => w.schemeCanvas.visible && w.schemeCanvas.width > 0, 3000, "the canvas is laid out")
        for (const type of ["analogInput", "autoSpectrum", "rms", "diagnosticOutput"])
            click(w, "catalogButton_" + type)
        tryCompare(w, "blockCount", 4)
        w.updateBlockInput(1, "source", w.blockAt(0).uid)
        w.updateBlockInput(2, "source", w.blockAt(0).uid)
        w.updateBlockInput(3, "value", w.blockAt(2).uid)
        return w
    }

    // The block's model between the markers of the written script.
    function writtenModel(path) {
        const text = TestFiles.read(path).text
        const begin = text.indexOf("/* KVRD_BUILDER_MODEL\n")
        const end = text.indexOf("\nKVRD_BUILDER_MODEL_END */")
        verify(begin >= 0 && end > begin, "the model markers")
        return JSON.parse(text.substring(begin + "/* KVRD_BUILDER_MODEL\n".length, end))
    }

    function test_field_stores_what_it_shows_data() {
        return [
            { tag: "frequency 1000 → 5000, Tab", block: 1, field: "parameterNumber_frequency", was: "1000",
              typed: "5000", leave: "tab", key: "frequency", stored: 5000 },
            { tag: "averages 4 → 2, another block", block: 1, field: "parameterNumber_average", was: "4",
              typed: "2", leave: "block", key: "average", stored: 2 },
            { tag: "averages 4 → 22, Enter", block: 1, field: "parameterNumber_average", was: "4", typed: "22",
              leave: "enter", key: "average", stored: 22 },
            { tag: "window 1 → 0,25, a click on another field", block: 2, field: "parameterNumber_time", was: "1",
              typed: "0,25", leave: "field", key: "time", stored: 0.25, shown: "0.25" },
            { tag: "frequency 1000 → 1500, Создать скрипт", block: 1, field: "parameterNumber_frequency",
              was: "1000", typed: "1500", leave: "script", key: "frequency", stored: 1500 },
            { tag: "result name, another block", block: 3, field: "resultName_value", was: "Результат",
              typed: "Pump RMS", leave: "block", key: "name", stored: "Pump RMS" },
            { tag: "block comment, Tab", block: 2, field: "blockCommentField", was: "", typed: "window 2",
              leave: "tab", comment: true, stored: "window 2" }
        ]
    }

    function test_field_stores_what_it_shows(row) {
        const w = openScheme()
        selectBlock(w, row.block)
        const field = part(w, row.field)
        compare(field.text, row.was)
        typeText(field, row.typed)

        if (row.leave === "tab")
            keyClick(Qt.Key_Tab)
        else if (row.leave === "enter")
            keyClick(Qt.Key_Return)
        else if (row.leave === "field")
            click(w, "blockCommentField")
        else if (row.leave === "block")
            selectBlock(w, 0)
        else if (row.leave === "script")
            click(w, "createScriptButton")

        const stored = () => {
            const block = w.blockAt(row.block)
            return row.comment ? block.comment : block.parameters[row.key]
        }
        compare(stored(), row.stored, "the block holds what the field showed")
        if (row.leave === "script") {
            compare(w.statusMessage, "Скрипт создан и сохранён: " + w.editingFilePath)
            const model = writtenModel(w.editingFilePath)
            const block = model.blocks.find(b => b.id === w.blockAt(row.block).uid)
            verify(block, JSON.stringify(model))
            compare(block.parameters[row.key], row.stored, "the script written holds it")
        }

        // Away to another block and back: the field shows the stored value.
        selectBlock(w, row.block === 0 ? 1 : 0)
        selectBlock(w, row.block)
        compare(part(w, row.field).text, row.shown !== undefined ? row.shown : row.typed,
                "shown again after another block")
        compare(stored(), row.stored)
    }

    // A number the block does not take: while it is typed, the line under
    // the field tells the range; once the field is left the field shows the
    // stored value again and the line says what was refused and what was
    // kept, until the next edit or another block.
    function test_refused_number_says_why_data() {
        return [
            { tag: "overlap 50, Tab", block: 1, key: "overlap", was: "0", typed: "50", leave: "tab", valid: "0,5",
              stored: 0.5, refusal: "Введите число от 0 до 1.",
              note: "Значение «50» не принято: введите число от 0 до 1. Оставлено 0." },
            { tag: "averages 0, a click on another field", block: 1, key: "average", was: "4", typed: "0",
              leave: "field", valid: "8", stored: 8, refusal: "Введите целое число от 1 до 100000.",
              note: "Значение «0» не принято: введите целое число от 1 до 100000. Оставлено 4." },
            { tag: "window erased, Tab", block: 2, key: "time", was: "1", typed: "", leave: "tab", valid: "2",
              stored: 2, refusal: "Введите число от 0.001 до 3600.",
              note: "Пустое значение не принято: введите число от 0.001 до 3600. Оставлено 1." }
        ]
    }

    function test_refused_number_says_why(row) {
        const w = openScheme()
        selectBlock(w, row.block)
        const field = part(w, "parameterNumber_" + row.key)
        const line = part(w, "parameterRefusal_" + row.key)
        const leave = () => {
            if (row.leave === "tab")
                keyClick(Qt.Key_Tab)
            else
                click(w, "blockCommentField")
            tryVerify(() => !field.activeFocus, 3000, "the field is left")
        }
        compare(field.text, row.was)
        verify(!line.visible, "no line for the stored value")

        typeText(field, row.typed)
        verify(line.visible, "the line is shown while the text is refused")
        compare(line.text, row.refusal)
        compare(line.color, w.applicationStyle.errorColor)
        compare(w.blockAt(row.block).parameters[row.key], Number(row.was))
        leave()
        compare(field.text, row.was, "the stored value is shown again")
        verify(line.visible, "the line stays after the revert")
        compare(line.text, row.note)

        // An accepted number takes the line away.
        typeText(field, row.valid)
        verify(!line.visible, "no line for an accepted number: " + line.text)
        leave()
        compare(w.blockAt(row.block).parameters[row.key], row.stored)
        verify(!line.visible)

        // Refused again, then another block: the note goes with its block.
        typeText(field, row.typed)
        leave()
        verify(line.visible)
        selectBlock(w, row.block === 1 ? 2 : 1)
        selectBlock(w, row.block)
        verify(!part(w, "parameterRefusal_" + row.key).visible, "the note went with the other block")
    }
}
