import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/token.js" as Token
import "support/reach.js" as Reach

// The controls of a marker row: the frequency field with its draft, the bold,
// remove and visibility buttons, the colour selector with its palette, and the
// per-series values list; a colour picked in the selector reaching the real
// session's marker store; the look in light and dark.
TestCase {
    id: testCase
    name: "MarkerControls"
    when: windowShown
    visible: true
    width: 640
    height: 520

    Component {
        id: fieldComponent

        MarkerFrequencyField {
            x: 20
            y: 20
            width: 160
        }
    }

    Component {
        id: boldComponent

        MarkerBoldButton {
            x: 200
            y: 20
        }
    }

    Component {
        id: removeComponent

        MarkerRemoveButton {
            x: 240
            y: 20
        }
    }

    Component {
        id: checkComponent

        MarkerVisibilityCheckBox {
            x: 280
            y: 20
        }
    }

    Component {
        id: selectorComponent

        AnalysisMarkerColorSelector {
            x: 400
            y: 20
        }
    }

    Component {
        id: valuesComponent

        MarkerSeriesValues {
            x: 20
            y: 80
            width: 260
            height: implicitHeight
        }
    }

    Component {
        id: ownerComponent

        FakeAnalysisController {}
    }

    Component {
        id: keyOwnerComponent

        QtObject {
            property var activeRecordKey: ""
        }
    }

    Component {
        id: probeComponent

        LoopbackProbe {}
    }

    SignalSpy {
        id: editedSpy
        signalName: "valueEdited"
    }

    SignalSpy {
        id: toggledSpy
        signalName: "userToggled"
    }

    SignalSpy {
        id: colorSpy
        signalName: "colorSelected"
    }

    Item {
        id: focusSink
        x: 600
        y: 480
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    function init() {
        failOnWarning(/.?/)
        editedSpy.clear()
        toggledSpy.clear()
        colorSpy.clear()
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        editedSpy.target = null
        toggledSpy.target = null
        colorSpy.target = null
    }

    function part(item, name) {
        const found = findChild(item, name)
        verify(found, name + " found")
        return found
    }

    function typeText(text) {
        for (const ch of text)
            keyClick(ch)
    }

    function emitted() {
        const values = []
        for (let i = 0; i < editedSpy.count; ++i)
            values.push(editedSpy.signalArguments[i][0])
        return values
    }

    function makeField(properties) {
        const field = createTemporaryObject(fieldComponent, testCase, properties || {})
        editedSpy.target = field
        field.forceActiveFocus()
        verify(field.activeFocus)
        field.selectAll()
        return field
    }

    // ---- frequency field

    function test_keystrokes_data() {
        return [
            { tag: "decimal comma", keys: "12,5", emits: [1, 12, 12, 12.5] },
            { tag: "decimal point", keys: "0.25", emits: [0, 0, 0.2, 0.25] },
            { tag: "exponent", keys: "1e3", emits: [1, 1000] },
            { tag: "lone sign", minimum: -100, keys: "-", emits: [] },
            { tag: "negative", minimum: -100, keys: "-4", emits: [-4] },
            { tag: "emptied", keys: "7\b", emits: [7] },
            { tag: "maximum inclusive", maximum: 10, keys: "10", emits: [1, 10] },
            { tag: "above maximum", maximum: 10, keys: "11", emits: [1] },
            { tag: "minimum inclusive", minimum: 2, keys: "2", emits: [2] },
            { tag: "below minimum", minimum: 2, keys: "15", emits: [15] },
            { tag: "integer mode", integer: true, keys: "2,5", emits: [2, 25] }
        ]
    }

    function test_keystrokes(data) {
        const properties = { sourceValue: 3 }
        if (data.minimum !== undefined)
            properties.numericMinimum = data.minimum
        if (data.maximum !== undefined)
            properties.numericMaximum = data.maximum
        if (data.integer)
            properties.numericInteger = true
        const field = makeField(properties)
        compare(field.text, "3.000")
        for (const ch of data.keys) {
            if (ch === "\b")
                keyClick(Qt.Key_Backspace)
            else
                keyClick(ch)
        }
        compare(emitted(), data.emits)
        verify(field.editingDraft)
        compare(field.writingValue, false)
        compare(field.sourceValue, 3, "the field writes nothing itself")
    }

    // An owner that stores the rounded value: the typed text stays, Enter
    // shows the stored value with three decimals.
    function test_owner_stores_rounded_value() {
        const field = makeField({ sourceValue: 1 })
        const writing = []
        field.valueEdited.connect(value => {
            writing.push(field.writingValue)
            field.sourceValue = Math.round(value)
        })
        typeText("12,5")
        compare(field.text, "12,5")
        compare(field.sourceValue, 13)
        verify(field.editingDraft)
        compare(writing, [true, true, true, true])
        keyClick(Qt.Key_Return)
        compare(field.editingDraft, false)
        compare(field.text, "13.000")
        // The binding follows again.
        field.sourceValue = 0.5
        compare(field.text, "0.500")
    }

    function test_throwing_handler_resets_writing() {
        const field = makeField({ sourceValue: 1 })
        field.valueEdited.connect(() => {
            throw new Error("owner failed")
        })
        ignoreWarning(/owner failed/)
        keyClick("4")
        compare(field.writingValue, false)
        verify(field.editingDraft)
        compare(field.text, "4")
    }

    function test_draft_ends_data() {
        return [
            { tag: "value from elsewhere", end: "value" },
            { tag: "other owner", end: "owner" },
            { tag: "other key", end: "key" },
            { tag: "other active record", end: "record" },
            { tag: "enter", end: "enter" },
            { tag: "focus loss, intermediate text", end: "focus", intermediate: true }
        ]
    }

    function test_draft_ends(data) {
        const owner = createTemporaryObject(ownerComponent, testCase, { currentRecordKey: "r1" })
        const field = makeField({ sourceValue: 5, sourceOwner: owner, sourceKey: "m1", numericMinimum: -100 })
        compare(field.sourceRecordKey, "r1")
        typeText(data.intermediate ? "-" : "9")
        verify(field.editingDraft)
        compare(field.text, data.intermediate ? "-" : "9")
        if (data.end === "value")
            field.sourceValue = 40
        else if (data.end === "owner")
            field.sourceOwner = createTemporaryObject(ownerComponent, testCase)
        else if (data.end === "key")
            field.sourceKey = "m2"
        else if (data.end === "record")
            owner.activeMarkerSpectrumKey = "r2"
        else if (data.end === "enter")
            keyClick(Qt.Key_Enter)
        else
            focusSink.forceActiveFocus()
        compare(field.editingDraft, false)
        compare(field.text, Number(field.sourceValue).toFixed(3))
    }

    function test_source_record_key() {
        const field = createTemporaryObject(fieldComponent, testCase)
        compare(field.sourceRecordKey, "")
        const plain = createTemporaryObject(keyOwnerComponent, testCase, { activeRecordKey: "s1" })
        field.sourceOwner = plain
        compare(field.sourceRecordKey, "s1")
        plain.activeRecordKey = null
        compare(field.sourceRecordKey, "")
        const owner = createTemporaryObject(ownerComponent, testCase, { currentRecordKey: "c" })
        field.sourceOwner = owner
        compare(field.sourceRecordKey, "c")
        owner.activeMarkerSpectrumKey = "a"
        compare(field.sourceRecordKey, "a")
    }

    // ---- buttons

    function test_button_sizes_data() {
        return [
            { tag: "bold", component: boldComponent, padding: 0, focus: Qt.NoFocus },
            { tag: "remove", component: removeComponent, padding: 1, focus: Qt.NoFocus },
            { tag: "visibility", component: checkComponent, padding: 0, focus: Qt.NoFocus },
            { tag: "colour selector", component: selectorComponent, padding: 1, focus: Qt.TabFocus }
        ]
    }

    function test_button_sizes(data) {
        const button = createTemporaryObject(data.component, testCase)
        for (const name of ["width", "height", "implicitWidth", "implicitHeight"])
            compare(button[name], 30, name)
        const layout = button.Layout
        compare([layout.minimumWidth, layout.preferredWidth, layout.maximumWidth,
                 layout.minimumHeight, layout.preferredHeight, layout.maximumHeight], [30, 30, 30, 30, 30, 30])
        for (const side of ["leftPadding", "rightPadding", "topPadding", "bottomPadding"])
            compare(button[side], data.padding, side)
        compare(button.focusPolicy, data.focus)
        mouseClick(button)
        compare(button.activeFocus, false, "a click does not take focus")
    }

    // The fill (by state) and border of each button's square, read from the
    // item that draws it.
    function test_button_colors_data() {
        const rows = []
        const table = [
            ["bold, bold", boldComponent, "boldFace", { boldMarker: true },
             ["primaryActionPressedColor", "primaryActionHoverColor", "primaryActionColor"], "primaryActionColor"],
            ["bold, not bold", boldComponent, "boldFace", {},
             ["controlPressedColor", "controlHoverColor", "panelColor"], "controlBorderColor"],
            ["remove", removeComponent, "removeFace", {},
             ["dangerPressedColor", "dangerHoverColor", "panelColor"], "controlBorderColor"],
            ["check, checked", checkComponent, "visibilityFace", { checked: true },
             ["primaryActionPressedColor", "primaryActionHoverColor", "primaryActionColor"], "primaryActionColor"],
            ["check, unchecked", checkComponent, "visibilityFace", {},
             ["controlPressedColor", "controlColor", "panelColor"], "controlBorderColor"],
            ["check, disabled, checked", checkComponent, "visibilityFace", { checked: true, enabled: false },
             ["controlBorderColor", "controlBorderColor", "controlBorderColor"], "controlBorderColor"],
            ["check, disabled, unchecked", checkComponent, "visibilityFace", { enabled: false },
             ["disabledControlColor", "disabledControlColor", "disabledControlColor"], "controlBorderColor"]
        ]
        const states = ["pressed", "hovered", "rest"]
        for (const entry of table) {
            for (let i = 0; i < 3; ++i)
                rows.push({ tag: entry[0] + ", " + states[i], component: entry[1], face: entry[2],
                            properties: entry[3], state: states[i], fill: entry[4][i], border: entry[5] })
        }
        return rows
    }

    function test_button_colors(data) {
        const button = createTemporaryObject(data.component, testCase, data.properties)
        const face = part(button, data.face)
        const style = button.applicationStyle
        if (data.state !== "rest")
            mouseMove(button, button.width / 2, button.height / 2)
        if (data.state === "pressed")
            mousePress(button, button.width / 2, button.height / 2)
        compare(Token.name(face.color), Token.name(style[data.fill]), "fill")
        compare(Token.name(face.border.color), Token.name(style[data.border]), "border")
        if (data.state === "pressed")
            mouseRelease(button, button.width / 2, button.height / 2)
        mouseMove(testCase, 5, 5)
        // Square, centred, radius 3.
        compare([face.width, face.height, face.radius], [22, 22, 3])
        const centre = face.mapToItem(button, face.width / 2, face.height / 2)
        compare(centre.y, 15)
    }

    function test_bold_click_asks_only() {
        const button = createTemporaryObject(boldComponent, testCase, { boldMarker: true })
        toggledSpy.target = button
        const glyph = part(button, "boldGlyph")
        compare(glyph.text, "Ж")
        verify(glyph.font.bold)
        compare(Token.name(glyph.color), Token.name(Theme.actionTextColor))
        mouseClick(button)
        compare(toggledSpy.count, 1)
        compare(toggledSpy.signalArguments[0][0], false)
        compare(button.boldMarker, true, "the face stays bold until the owner changes it")
        button.boldMarker = false
        compare(Token.name(glyph.color), Token.name(button.applicationStyle.controlTextColor))
        mouseClick(button)
        compare(toggledSpy.signalArguments[1][0], true)
        compare(button.Accessible.description, "Жирный маркер")
    }

    function test_remove_cross_and_tick() {
        const remove = createTemporaryObject(removeComponent, testCase)
        const cross = part(remove, "removeCross")
        const face = part(remove, "removeFace")
        compare(Token.name(cross.crossColor), Token.name(remove.applicationStyle.dangerBorderColor))
        // The square stands at the right of the content area.
        compare(face.mapToItem(remove, 0, 0).x, 30 - 1 - 22)
        remove.enabled = false
        compare(Token.name(cross.crossColor), Token.name(remove.applicationStyle.controlBorderColor))

        const box = createTemporaryObject(checkComponent, testCase)
        const tick = part(box, "visibilityTick")
        compare(tick.visible, false)
        mouseClick(box)
        compare(box.checked, true)
        compare(tick.visible, true)
        box.enabled = false
        compare(tick.visible, true, "a disabled, checked box keeps its tick")
        mouseClick(box)
        compare(box.checked, true)
    }

    // ---- colour selector

    function choices(selector) {
        const grid = part(selector, "palette").contentItem
        const list = []
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].objectName === "colorChoice")
                list.push(grid.children[i])
        }
        return list
    }

    function openPalette(selector) {
        mouseClick(selector)
        const palette = part(selector, "palette")
        tryCompare(palette, "opened", true)
        // The grid has placed every swatch.
        tryVerify(() => choices(selector).length === 0 || choices(selector)[choices(selector).length - 1].y > 0)
        return palette
    }

    function test_palette_made_on_first_click() {
        const selector = createTemporaryObject(selectorComponent, testCase)
        compare(selector.palettePrepared, false)
        compare(choices(selector).length, 0)
        compare(String(selector.colors), String(Theme.markerColors))
        const palette = openPalette(selector)
        verify(selector.palettePrepared)
        const list = choices(selector)
        compare(list.length, 35)
        compare(list.map(choice => choice.modelData), Theme.markerColors)
        compare([list[0].implicitWidth, list[0].implicitHeight], [26, 26])
        // Below the button; wider than the button, so it ends at its right edge.
        verify(palette.width > selector.width)
        compare(palette.y, selector.height + 3)
        compare(palette.x, selector.width - palette.width)
        compare(palette.width, 2 * 6 + 7 * 26 + 6 * 4)
        compare(palette.height, 2 * 6 + 5 * 26 + 4 * 4)
        keyClick(Qt.Key_Escape)
        tryCompare(palette, "visible", false)
        openPalette(selector)
        compare(choices(selector)[0], list[0], "the swatches are kept")
        mouseClick(testCase, 10, testCase.height - 10)
        tryCompare(palette, "visible", false)
    }

    Component {
        id: paletteWindowComponent

        Window {
            property alias content: paletteContent

            width: 360
            visible: true
            title: "Colour selector"

            Item {
                id: paletteContent
                anchors.fill: parent
            }
        }
    }

    function test_palette_in_window_data() {
        return [
            { tag: "room below", height: 520, y: 20, place: "below" },
            { tag: "no room below", height: 520, y: 470, place: "above" },
            { tag: "no room below at scale 1.5", height: 720, y: 640, scale: 1.5, place: "above" },
            { tag: "room neither below nor above", height: 200, y: 90, place: "inside" }
        ]
    }

    // The palette opens below the button where the window has room for it,
    // else above the button, else as far inside the window as it goes: every
    // swatch shows and can be picked.
    function test_palette_in_window(data) {
        Theme.uiScale = data.scale || 1
        const window = createTemporaryObject(paletteWindowComponent, testCase, { height: data.height })
        tryVerify(() => window.visible)
        const selector = createTemporaryObject(selectorComponent, window.content, { x: 300, y: data.y })
        colorSpy.target = selector
        const palette = openPalette(selector)
        const gap = Theme.scaled(3)
        if (data.place === "below")
            compare(palette.y, selector.height + gap)
        else if (data.place === "above")
            compare(palette.y, -gap - palette.height)
        else
            compare(selector.y + palette.y + palette.height, window.height, "ends at the window's bottom")
        const list = choices(selector)
        compare(list.length, 35)
        for (const choice of list)
            verify(Reach.wholeInView(choice, window), Reach.describe(choice, window))
        mouseClick(list[34])
        compare(colorSpy.count, 1)
        compare(String(colorSpy.signalArguments[0][0]), "#c026d3")
        tryCompare(palette, "visible", false)
        // The test window gets the keys again.
        window.close()
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.active)
    }

    function test_pick_data() {
        return [
            { tag: "another colour", selected: "#005FCC", pick: 0, emits: "#dc2626" },
            { tag: "the selected colour again", selected: "#DC2626", pick: 0, emits: "#dc2626" },
            { tag: "stored lower case", selected: "#005fcc", pick: 26, emits: "#005fcc" }
        ]
    }

    function test_pick(data) {
        const selector = createTemporaryObject(selectorComponent, testCase, { selectedColor: data.selected })
        colorSpy.target = selector
        const palette = openPalette(selector)
        mouseClick(choices(selector)[data.pick])
        compare(colorSpy.count, 1)
        compare(String(colorSpy.signalArguments[0][0]), data.emits)
        tryCompare(palette, "visible", false)
        compare(String(selector.selectedColor), String(Qt.color(data.selected)), "unchanged until the owner writes")
    }

    function test_selected_swatch_data() {
        return [
            { tag: "upper-case text", color: "#DC2626", marked: 0 },
            { tag: "default", color: undefined, marked: 26 },
            { tag: "not in the palette", color: "#123456", marked: -1 }
        ]
    }

    function test_selected_swatch(data) {
        const properties = data.color === undefined ? {} : { selectedColor: data.color }
        const selector = createTemporaryObject(selectorComponent, testCase, properties)
        const face = part(selector, "colorFace")
        compare(Token.name(face.color), Token.name(data.color === undefined ? Theme.defaultMarkerColor : data.color))
        openPalette(selector)
        const list = choices(selector)
        const marked = []
        for (let i = 0; i < list.length; ++i) {
            const background = list[i].background
            if (list[i].selectedEntry) {
                marked.push(i)
                compare(Token.name(background.color), Token.name(Theme.selectedColor))
            } else {
                compare(Token.name(background.color), Token.name(Theme.panelColor), "entry " + i)
            }
        }
        compare(marked, data.marked < 0 ? [] : [data.marked])
        keyClick(Qt.Key_Escape)
    }

    function test_face_focus_and_hover() {
        const selector = createTemporaryObject(selectorComponent, testCase, { selectedColor: "#22C55E" })
        const face = part(selector, "colorFace")
        compare([face.width, face.height, face.radius, face.border.width], [22, 22, 3, 1])
        compare(Token.name(face.border.color), Token.name(Theme.disabledTextColor))
        selector.forceActiveFocus(Qt.TabFocusReason)
        tryCompare(face.border, "width", 2)
        tryVerify(() => Token.name(face.border.color) === Token.name(Theme.defaultMarkerColor))
        mouseMove(selector, 15, 15)
        tryVerify(() => Token.name(face.color) === Token.name(Qt.darker("#22C55E", 1.12)))
        mousePress(selector, 15, 15)
        tryVerify(() => Token.name(face.color) === Token.name(Qt.darker("#22C55E", 1.25)))
        mouseRelease(selector, 15, 15)
        const palette = part(selector, "palette")
        tryCompare(palette, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(palette, "visible", false)
    }

    function test_disabled_selector() {
        const selector = createTemporaryObject(selectorComponent, testCase, { enabled: false })
        const face = part(selector, "colorFace")
        compare(selector.focusPolicy, Qt.NoFocus)
        mouseMove(selector, 15, 15)
        compare(selector.hovered, false)
        mouseClick(selector)
        compare(selector.palettePrepared, false)
        compare(part(selector, "palette").visible, false)
        compare(selector.activeFocus, false)
        compare(Token.name(face.color), Token.name(Theme.defaultMarkerColor))
    }

    // Colour texts that are no colours: the selector marks no swatch, the
    // values list draws the row, and nothing throws or warns.
    function test_colour_texts_that_are_no_colours_data() {
        return [{ tag: "word", text: "red-ish" }, { tag: "short hex", text: "#12" }, { tag: "empty", text: "" },
                { tag: "markup", text: "<b>#DC2626</b>" }]
    }

    function test_colour_texts_that_are_no_colours(data) {
        const selector = createTemporaryObject(selectorComponent, testCase, { selectedColor: data.text })
        openPalette(selector)
        compare(choices(selector).filter(choice => choice.selectedEntry).length, 0)
        keyClick(Qt.Key_Escape)
        const view = createTemporaryObject(valuesComponent, testCase, {
            values: [{ label: "S", y: 1, color: data.text }] })
        const list = part(view, "markerSeriesValuesList")
        list.forceLayout()
        compare(part(list.itemAtIndex(0), "seriesValue").text, "1")
    }

    // ---- values per series

    function test_display_rows_data() {
        const lines = [{ lineName: "A", x: 10, seriesLabel: "S1", y: 1 }, { lineName: "A", x: 10, label: "S2", y: 2 },
                       { lineName: "B", x: 20.5, y: 3 }, { lineName: "A", x: 10, y: 4 }]
        return [
            { tag: "plain", values: lines, grouped: false,
              rows: [["", "S1", 1], ["", "S2", 2], ["", "График", 3], ["", "График", 4]] },
            { tag: "grouped", values: lines, grouped: true,
              rows: [["A · X: 10 Гц", "S1", 1], ["A · X: 10 Гц", "S2", 2], ["B · X: 20.5 Гц", "График", 1],
                     ["A · X: 10 Гц", "График", 1]] },
            { tag: "grouped with a formatter", values: lines, grouped: true, formatter: true,
              rows: [["A · X: 10.000 Гц", "S1", 1], ["A · X: 10.000 Гц", "S2", 2],
                     ["B · X: 20.500 Гц", "График", 1], ["A · X: 10.000 Гц", "График", 1]] },
            { tag: "seriesLabel before label", values: [{ seriesLabel: "", label: "L", y: 0 },
                                                        { seriesLabel: "S", label: "L" }], grouped: false,
              rows: [["", "L", 1], ["", "S", 2]] },
            { tag: "absent", values: undefined, grouped: false, rows: [] },
            { tag: "no length", values: ({ a: 1 }), grouped: false, rows: [] }
        ]
    }

    function test_display_rows(data) {
        const view = createTemporaryObject(valuesComponent, testCase, {
            values: data.values, groupedByLine: data.grouped,
            frequencyFormatter: data.formatter ? (x => Number(x).toFixed(3)) : null })
        compare(view.displayRows.map(row => [row.groupTitle, row.label, row.number]), data.rows)
        compare(view.valueCount, data.rows.length)
    }

    function test_headings_and_texts_data() {
        return [{ tag: "plain", grouped: false }, { tag: "grouped", grouped: true }]
    }

    function test_headings_and_texts(data) {
        const values = [{ lineName: "A", x: 10, label: "S1", y: 1.5, color: "#DC2626" },
                        { lineName: "A", x: 10, label: "S2", y: NaN }, { lineName: "B", x: 20, label: "S3" },
                        { lineName: "A", x: 10, label: "S4", y: 4 }]
        const view = createTemporaryObject(valuesComponent, testCase, { values: values, groupedByLine: data.grouped,
                                                                        headerText: "Пик по графикам" })
        testTools.waitForFrame(view)
        compare(part(view, "headerLabel").text, data.grouped ? "Спектр" : "Пик по графикам")
        compare(part(view, "headerValueLabel").visible, data.grouped)
        const list = part(view, "markerSeriesValuesList")
        list.forceLayout()
        const rows = []
        const headings = []
        const children = list.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.objectName === "markerSeriesValueRow")
                rows.push(child)
            else if (child.objectName === "markerLineHeading" && child.visible)
                headings.push(child)
        }
        rows.sort((a, b) => a.y - b.y)
        compare(rows.length, 4)
        headings.sort((a, b) => a.y - b.y)
        compare(headings.map(h => h.section), data.grouped ? ["A · X: 10 Гц", "B · X: 20 Гц", "A · X: 10 Гц"] : [])
        compare(part(rows[0], "seriesLabel").text, data.grouped ? "1 · S1" : "S1")
        compare(part(rows[3], "seriesLabel").text, data.grouped ? "1 · S4" : "S4")
        compare(part(rows[0], "seriesValue").text, "1.5")
        compare(part(rows[1], "seriesValue").text, "-")
        compare(part(rows[2], "seriesValue").text, "-")
        compare(Token.name(part(rows[0], "seriesValue").color), "#dc2626")
        compare(Token.name(part(rows[0], "seriesSwatch").color), "#dc2626")
        compare(Token.name(part(rows[1], "seriesLabel").color), Token.name(view.applicationStyle.controlTextColor))
        const title = data.grouped ? "A · X: 10 Гц" : ""
        compare(part(rows[0], "rowToolTip").text, (data.grouped ? title + "\n" : "") + "S1\nY: 1.5")
        compare(rows[0].Accessible.name, (data.grouped ? title + ". " : "") + "S1. Y: 1.5")
        compare(rows[0].Accessible.role, Accessible.StaticText)
    }

    function test_heights_and_scrolling_data() {
        const entries = n => Array.from({ length: n }, (_, i) => ({ label: "S" + i, y: i }))
        return [
            { tag: "none", values: [], height: 24, scrolls: false },
            { tag: "three", values: entries(3), height: 24 + 60, scrolls: false },
            { tag: "eight", values: entries(8), height: 24 + 160, scrolls: false },
            { tag: "twelve", values: entries(12), height: 24 + 160, scrolls: true },
            { tag: "zero rows asked", values: entries(3), rows: 0, height: 24 + 20, scrolls: true },
            { tag: "negative rows asked", values: entries(3), rows: -4, height: 24 + 20, scrolls: true },
            { tag: "zero rows asked, none", values: [], rows: 0, height: 24, scrolls: false }
        ]
    }

    function test_heights_and_scrolling(data) {
        const properties = { values: data.values }
        if (data.rows !== undefined)
            properties.maximumVisibleRows = data.rows
        const view = createTemporaryObject(valuesComponent, testCase, properties)
        compare(view.rowHeight, 20)
        compare(view.implicitHeight, data.height)
        const list = part(view, "markerSeriesValuesList")
        list.forceLayout()
        compare(view.scrolling, data.scrolls)
        compare(part(view, "markerSeriesValuesScrollBar").visible, data.scrolls)
        compare(view.rowWidth, list.width - (data.scrolls ? 10 : 0))
        if (data.values.length > 0)
            compare(list.itemAtIndex(0).width, view.rowWidth)
    }

    function test_format_value_data() {
        return [
            { tag: "NaN", value: NaN, text: "-" },
            { tag: "absent", value: undefined, text: "-" },
            { tag: "infinite", value: Infinity, text: "-" },
            { tag: "number", value: 0.125, text: "0.125" },
            { tag: "text", value: "2", text: "2" },
            { tag: "formatter", value: 2, formatter: v => "[" + v + "]", text: "[2]" },
            { tag: "formatter gets NaN", value: NaN, formatter: v => typeof v, text: "number" }
        ]
    }

    function test_format_value(data) {
        const view = createTemporaryObject(valuesComponent, testCase, { valueFormatter: data.formatter || null })
        compare(view.formatValue(data.value), data.text)
    }

    // Markup in series labels and headings is shown as it stands and fetches
    // nothing.
    function test_markup_literal() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const image = "<img src=\"http://127.0.0.1:" + probe.port + "/x.png\">"
        const view = createTemporaryObject(valuesComponent, testCase, {
            groupedByLine: true, values: [{ lineName: image, x: 1, label: "<b>x</b>", y: 1 },
                                          { lineName: "L", x: 2, label: image, y: 2 }] })
        testTools.waitForFrame(view)
        const list = part(view, "markerSeriesValuesList")
        const first = part(list.itemAtIndex(0), "seriesLabel")
        compare(first.text, "1 · <b>x</b>")
        compare(first.textFormat, Text.PlainText)
        compare(part(list.itemAtIndex(1), "seriesLabel").text, "1 · " + image)
        wait(50)
        compare(probe.connections, 0)
    }

    // ---- a picked colour through a band row into the real session's store

    RealProjectSession {
        id: realSession
    }

    Component {
        id: realControllerComponent

        AnalysisController {}
    }

    Component {
        id: bandModelComponent

        BandMarkersModel {}
    }

    Component {
        id: harmonicModelComponent

        HarmonicMarkersModel {}
    }

    // The program's own analysis controller and band model: the colour the
    // owner of a band row stores as its text reaches the session's "spectrum"
    // group and the marker file without colour channels.
    function test_picked_colour_reaches_store() {
        const folder = TestFiles.folder + "/marker-controls"
        verify(TestFiles.write(folder + "/keep", ""))
        const made = realSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        realSession.saveMarkersEnabled = true
        verify(realSession.saveMarkersEnabled)
        const bands = createTemporaryObject(bandModelComponent, testCase)
        const controller = createTemporaryObject(realControllerComponent, testCase, {
            bandModel: bands, harmonicModel: createTemporaryObject(harmonicModelComponent, testCase),
            markerStore: realSession })
        const points = []
        for (let i = 0; i <= 100; ++i)
            points.push({ x: i, y: i === 15 ? 4 : 0.1 })
        controller.setRecord({ key: "rec-1", spectrumPoints: points })
        bands.add(10, 20, "#005FCC", 1)
        const selector = createTemporaryObject(selectorComponent, testCase)
        selector.selectedColor = Qt.binding(() => bands.count > 0 ? bands.get(0).colorValue : Theme.defaultMarkerColor)
        // The owner of a band row: the picked colour is stored as its text.
        selector.colorSelected.connect(value => {
            bands.setProperty(0, "colorValue", String(value))
            controller.saveCurrentMarkers()
            controller.markersUpdated()
        })
        openPalette(selector)
        mouseClick(choices(selector)[1])
        compare(bands.get(0).colorValue, "#ef4444")
        compare(Token.name(selector.selectedColor), "#ef4444")
        const key = "key\u001frec-1"
        const states = realSession.markerStates("spectrum")
        verify(Object.prototype.hasOwnProperty.call(states, key), JSON.stringify(Object.keys(states)))
        compare(states[key].bands[0].colorValue, "#ef4444")
        compare(typeof states[key].bands[0].colorValue, "string")
        verify(realSession.flushMarkers())
        // The sidecar beside the project file: "<base name>.markers.json".
        const projectPath = String(realSession.filePath)
        const base = projectPath.slice(0, projectPath.lastIndexOf("."))
        const file = TestFiles.read(base + ".markers.json")
        verify(file.exists, base + ".markers.json: " + TestFiles.files(projectPath.slice(0, projectPath.lastIndexOf("/")), "*"))
        const stored = JSON.parse(file.text)
        compare(stored.states.spectrum[key].bands[0].colorValue, "#ef4444")
        verify(file.text.indexOf("\"r\"") < 0, "no colour channels: " + file.text)
    }

    // ---- look

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 360
            height: 320
            visible: true
            color: Theme.panelColor
            title: "Marker controls"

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

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function near(window, item, x, y, expected, what) {
        const sample = pixelAt(window, item, x, y)
        verify(distance(sample, expected) <= 12, what + ": " + sample + " against " + Token.name(expected))
    }

    function lookWindow(mode) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(mode)
        const window = createTemporaryObject(lookComponent, testCase)
        window.requestActivate()
        tryVerify(() => window.active)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        return window
    }

    function test_look_buttons_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Every button in each of its states, side by side; the glyph, the cross
    // and the tick strokes sampled at their coordinates.
    function test_look_buttons(data) {
        const window = lookWindow(data.mode)
        const parent = window.content
        const boldOn = createTemporaryObject(boldComponent, parent, { x: 10, y: 10, boldMarker: true })
        const boldOff = createTemporaryObject(boldComponent, parent, { x: 50, y: 10 })
        const remove = createTemporaryObject(removeComponent, parent, { x: 90, y: 10 })
        const removeOff = createTemporaryObject(removeComponent, parent, { x: 130, y: 10, enabled: false })
        const checked = createTemporaryObject(checkComponent, parent, { x: 170, y: 10, checked: true })
        const unchecked = createTemporaryObject(checkComponent, parent, { x: 210, y: 10 })
        const checkedOff = createTemporaryObject(checkComponent, parent, { x: 250, y: 10, checked: true,
                                                                           enabled: false })
        const uncheckedOff = createTemporaryObject(checkComponent, parent, { x: 290, y: 10, enabled: false })
        const selector = createTemporaryObject(selectorComponent, parent, { x: 10, y: 60, selectedColor: "#22C55E" })
        const focused = createTemporaryObject(selectorComponent, parent, { x: 50, y: 60, selectedColor: "#F59E0B" })
        focused.forceActiveFocus(Qt.TabFocusReason)
        testTools.waitForFrame(window.contentItem, 5000)
        wait(Theme.hoverAnimationDuration + 50)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "marker-buttons-" + data.mode + ".png"))
        const s = boldOn.applicationStyle
        // Fills near a corner of each square (inside the border).
        near(window, boldOn, 6, 6, s.primaryActionColor, "bold fill")
        near(window, boldOff, 6, 6, s.panelColor, "not bold fill")
        near(window, checked, 6, 6, s.primaryActionColor, "checked fill")
        near(window, unchecked, 6, 6, s.panelColor, "unchecked fill")
        near(window, checkedOff, 6, 6, s.controlBorderColor, "disabled checked fill")
        near(window, uncheckedOff, 6, 6, s.disabledControlColor, "disabled unchecked fill")
        // The bold glyph: some pixel of its box is the action text colour.
        let inked = false
        for (let x = 10; x < 20 && !inked; ++x) {
            for (let y = 9; y < 21 && !inked; ++y)
                inked = distance(pixelAt(window, boldOn, x, y), Theme.actionTextColor) <= 40
        }
        verify(inked, "the bold glyph is drawn in the action text colour")
        // The cross's centre (11, 11 of the square) and a stroke point (8, 8).
        const face = part(remove, "removeFace")
        near(window, face, 11, 11, s.dangerBorderColor, "cross centre")
        near(window, face, 8, 8, s.dangerBorderColor, "cross stroke")
        near(window, face, 11, 4, s.panelColor, "between the strokes")
        near(window, part(removeOff, "removeFace"), 11, 11, s.controlBorderColor, "disabled cross")
        // The tick: a point on the long bar, and the bar's corner of the short one.
        const tick = part(checked, "visibilityTick")
        const longBar = part(checked, "tickLongBar")
        const onLong = longBar.mapToItem(tick, longBar.width / 2, longBar.height / 2)
        near(window, tick, onLong.x, onLong.y, Theme.actionTextColor, "tick long bar")
        const shortBar = part(checked, "tickShortBar")
        const onShort = shortBar.mapToItem(tick, shortBar.width / 2, shortBar.height / 2)
        near(window, tick, onShort.x, onShort.y, Theme.actionTextColor, "tick short bar")
        const tickOff = part(checkedOff, "visibilityTick")
        near(window, tickOff, onLong.x, onLong.y, Theme.actionTextColor, "disabled tick")
        // The selector faces: fill, focus border.
        near(window, part(selector, "colorFace"), 11, 11, "#22C55E", "selector fill")
        near(window, part(selector, "colorFace"), 0.25, 11, Theme.disabledTextColor, "selector border")
        near(window, part(focused, "colorFace"), 0.25, 11, Theme.defaultMarkerColor, "focused selector border")
    }

    function test_look_palette_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_palette(data) {
        const window = lookWindow(data.mode)
        const selector = createTemporaryObject(selectorComponent, window.content, { x: 300, y: 10,
                                                                                     selectedColor: "#DC2626" })
        const palette = openPalette(selector)
        testTools.waitForFrame(window.contentItem, 5000)
        const values = createTemporaryObject(valuesComponent, window.content, {
            x: 10, y: 200, width: 220, height: 100, groupedByLine: true,
            values: [{ lineName: "H1", x: 50, label: "Спектр 1", y: 1.25, color: "#DC2626" },
                     { lineName: "H1", x: 50, label: "Спектр 2", y: 0.5, color: "#2563EB" }] })
        testTools.waitForFrame(window.contentItem, 5000)
        verify(testTools.grabWindow(window, "marker-palette-" + data.mode + ".png"))
        const list = choices(selector)
        near(window, list[0], 13, 13, "#DC2626", "first swatch")
        near(window, list[0], 2, 13, Theme.selectedColor, "selected swatch background")
        near(window, list[1], 2, 13, Theme.panelColor, "other swatch background")
        near(window, list[34], 13, 13, "#C026D3", "last swatch")
        near(window, palette.background, palette.width / 2, 0.25, Theme.controlBorderColor, "palette border")
        const heading = findChild(part(values, "markerSeriesValuesList"), "markerLineHeading")
        verify(heading)
        near(window, heading, heading.width - 3, 3, values.applicationStyle.selectedColor, "heading")
        near(window, part(values, "markerSeriesValuesHeader"), 200, 3,
             values.applicationStyle.panelColor, "values frame")
    }
}
