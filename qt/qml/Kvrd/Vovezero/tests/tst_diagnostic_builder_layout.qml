import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing

// DiagnosticBuilderWindow's layout with the root-context fake session: the
// header's columns, the title, the workspace panels and their stored layout,
// the tools by state, the catalogue in control branches, the properties
// panel (input choices, parameter visibility, numeric fields, channels, its
// action buttons whole at the window's least width), the
// catalogue drag onto the canvas and the height fitting on both configured
// screens. The look check grabs the real window with a small scheme, a
// selected block and a validation message in light and dark, wide and narrow.
TestCase {
    id: testCase
    name: "DiagnosticBuilderLayout"
    when: windowShown

    Component {
        id: windowComponent
        DiagnosticBuilderWindow {}
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
        projectSession.reset()
    }

    function cleanup() {
        Theme.setThemeMode("light")
    }

    function part(w, name) {
        const item = findChild(w.contentItem, name)
        verify(item, "no item " + name)
        return item
    }

    function openWindow(properties, withoutScheme) {
        const w = createTemporaryObject(windowComponent, testCase, properties || {})
        verify(w)
        w.show()
        verify(testTools.waitForFrame(w.contentItem))
        if (!withoutScheme) {
            w.editingFileName = "насос.js"
            w.scriptNameField.text = "насос"
            w.schemeActive = true
            w.resetHistory()
            tryCompare(w.builderWorkspace, "ready", true)
            tryVerify(() => w.schemeCanvas.visible && w.schemeCanvas.width > 0, 3000, "the canvas is laid out")
        }
        return w
    }

    // analogInput → filter → rms, plus a phase spectrum and an output.
    function buildScheme(w) {
        w.addBlock("analogInput")      // block_1
        w.addBlock("filterLowPass")    // block_2
        w.addBlock("rms")              // block_3
        w.addBlock("diagnosticOutput") // block_4
        w.updateBlockInput(1, "source", "block_1")
        w.updateBlockInput(2, "source", "block_2")
        w.updateBlockInput(3, "value", "block_3")
    }

    // ---- window, header and panels ----

    function test_title_data() {
        return [
            { tag: "no scheme, no project", scheme: false, project: "", title: "Конструктор диагностики" },
            { tag: "no scheme, project", scheme: false, project: "Цех 1",
              title: "Конструктор диагностики – Цех 1" },
            { tag: "scheme, no project", scheme: true, project: "", title: "Конструктор диагностики – насос.js" },
            { tag: "scheme and project", scheme: true, project: "Цех 1",
              title: "Конструктор диагностики – насос.js – Цех 1" }
        ]
    }

    function test_title(row) {
        const w = openWindow({ projectTitle: row.project }, !row.scheme)
        compare(w.title, row.title)
        compare(w.minimumHeight, row.scheme ? Theme.scaled(560) : Theme.scaled(360))
        compare(part(w, "fileLine").text, row.scheme ? "Файл: насос.js" : "Файл не выбран")
        compare(part(w, "diagnosticBuilderEmptyScheme").visible, !row.scheme)
        compare(w.builderWorkspace.visible, row.scheme)
        compare(part(w, "diagnosticBuilderFooter").visible, row.scheme)
    }

    function test_header_columns() {
        const w = openWindow()
        w.width = Theme.scaled(900)
        compare(part(w, "diagnosticBuilderHeader").columns, 2)
        w.minimumWidth = 400
        w.width = Theme.scaled(900) - 1
        tryCompare(part(w, "diagnosticBuilderHeader"), "columns", 1)
        const logo = part(w, "logoBox")
        compare(logo.width, Theme.scaled(152))
        compare(logo.height, Theme.scaled(42))
        compare(logo.Accessible.name, "Логотип Parvello")
        tryCompare(part(w, "logoImage"), "status", Image.Ready)
        Theme.setThemeMode("dark")
        verify(String(part(w, "logoImage").source).endsWith("parvello-logo-dark.png"))
        tryCompare(part(w, "logoImage"), "status", Image.Ready)
    }

    function test_workspace_panels() {
        const w = openWindow()
        const ws = w.builderWorkspace
        compare(ws.objectName, "diagnosticBuilderWorkspace")
        compare(ws.settingsKey, "DiagnosticBuilder")
        compare(ws.panelTitles, ["Блоки", "Схема диагностики", "Параметры блока"])
        compare(ws.panelCounters, ["", "0 блоков", ""])
        compare(ws.initialWeights, [260, 540, 290])
        compare(ws.panelMinimumWidths, [Theme.scaled(230), Theme.scaled(420), Theme.scaled(260)])
        verify(String(ws.panelIcons[0]).endsWith("tremo/assets/window-route.svg"))
        verify(String(ws.panelIcons[1]).endsWith("tremo/assets/window-spectrum.svg"))
        compare(String(ws.panelIcons[2]), String(Theme.settingsIconSource))
        compare(ws.panelHeaderTools[1], part(w, "schemeTools"))
        buildScheme(w)
        w.schemeCanvas.selectCard(2, false)
        compare(ws.panelTitles[2], "СКЗ")
        compare(ws.panelCounters[1], "4 блоков")
        w.schemeCanvas.clearSelection()
        compare(ws.panelTitles[2], "Параметры блока")
        compare(part(w, "noBlockSelected").visible, true)
        // The arrangement goes to the settings under the window's key.
        ws.captureLayout()
        ws.save(false)
        verify(String(testTools.setting("CustomWorkspace/DiagnosticBuilder", "stateJson")).length > 0)
    }

    function test_unreadable_stored_layout() {
        testTools.setSetting("CustomWorkspace/DiagnosticBuilder/stateJson", "{не раскладка")
        const w = openWindow()
        verify(findChild(w.contentItem, "catalogPanel").width > 0)
        verify(findChild(w.contentItem, "propertiesPanel").width > 0)
        compare(w.builderWorkspace.panelTitles.length, 3)
    }

    function test_tools_by_state() {
        const w = openWindow({ projectLoaded: true })
        const undo = part(w, "undoButton")
        const redo = part(w, "redoButton")
        const clear = part(w, "clearBlocksButton")
        const mega = part(w, "saveCompositeButton")
        verify(!undo.enabled && !redo.enabled && !clear.enabled && !mega.enabled)
        verify(mega.visible)
        verify(!part(w, "applyNestedButton").visible && !part(w, "leaveNestedButton").visible)
        verify(!part(w, "saveSchemeButton").enabled)
        verify(part(w, "runDiagnosticsButton").visible)
        w.addBlock("rms")
        verify(undo.enabled && !redo.enabled && clear.enabled && mega.enabled)
        verify(part(w, "saveSchemeButton").enabled)
        w.undoEdit()
        verify(!undo.enabled && redo.enabled)
        w.redoEdit()
        mouseClick(clear)
        compare(w.pipelineModel.count, 0)
        compare(w.statusMessage, "Схема пуста.")
        mouseClick(undo)
        compare(w.pipelineModel.count, 1)
        // Inside a control branch: "Очистить" off, nested tools shown, run and check hidden.
        w.editingControl = { id: "block_9", type: "ifElse", title: "IF / ELSE", kind: "ifElse" }
        verify(!clear.enabled)
        verify(!mega.visible)
        verify(part(w, "applyNestedButton").visible && part(w, "leaveNestedButton").visible)
        verify(!part(w, "runDiagnosticsButton").visible)
        verify(!part(w, "validateButton").visible)
        verify(!part(w, "createScriptButton").visible)
        verify(!part(w, "newSchemeButton").enabled && !part(w, "openSchemeButton").enabled)
        w.editingControl = null
        // Creating a scheme disables the workspace and the footer actions.
        w.creatingScheme = true
        verify(!w.builderWorkspace.enabled)
        verify(!part(w, "newSchemeButton").enabled)
        w.creatingScheme = false
        // Without a project there is no run button.
        w.projectLoaded = false
        verify(!part(w, "runDiagnosticsButton").visible)
    }

    function test_showing_refreshes_the_runner_data() {
        return [
            { tag: "with a project", project: true, refreshes: 1 },
            { tag: "standalone", project: false, refreshes: 0 }
        ]
    }

    function test_showing_refreshes_the_runner(row) {
        projectSession.diagnosticRunner.reset()
        const w = openWindow({ projectLoaded: row.project }, true)
        compare(w.runner, row.project ? projectSession.diagnosticRunner : null)
        const refreshes = () => projectSession.diagnosticRunner.answers.callsOf("refreshScripts").length
        tryVerify(() => refreshes() === row.refreshes)
        w.close()
        tryCompare(w, "visible", false)
        w.show()
        tryCompare(w, "visible", true)
        tryVerify(() => refreshes() === 2 * row.refreshes)
        wait(50)
        compare(refreshes(), 2 * row.refreshes)
    }

    function test_catalogue_in_control_branch() {
        const w = openWindow()
        verify(part(w, "catalogButton_rms").enabled)
        w.blockCatalog.globalBlocks = [{ id: "m1", scope: "global", name: "Мой мегаблок",
                                         inputs: [{ key: "in", title: "Вход", type: "number" }],
                                         outputs: [{ key: "out", title: "Выход", type: "number" }],
                                         model: { blocks: [] } }]
        tryVerify(() => findChild(w.contentItem, "catalogButton_composite:global:m1") !== null)
        w.editingControl = { id: "block_1", type: "forLoop", title: "FOR", kind: "for" }
        for (const type of ["add", "divide", "logicalNot", "notEqual", "constant", "selectValue", "arrayElement"])
            verify(part(w, "catalogButton_" + type).enabled, type)
        for (const type of ["analogInput", "rms", "autoSpectrum", "ifElse", "diagnosticOutput",
                            "composite:global:m1"])
            verify(!part(w, "catalogButton_" + type).enabled, type)
        // The return block stays last when a block is added in a nested scheme.
        w.addBlock("controlValue")
        w.addBlock("controlReturn")
        w.addBlock("add")
        compare(w.blockAt(2).type, "controlReturn")
        compare(w.selectedBlockIndex, 1)
        compare(w.blockAt(1).type, "add")
    }

    // ---- properties panel ----

    function test_input_choices() {
        const w = openWindow()
        buildScheme(w)
        w.addBlock("add")             // block_5
        w.addBlock("multiply")        // block_6
        w.blockCatalog.globalBlocks = [{ id: "two", scope: "global", name: "Два выхода",
                                         inputs: [], model: { blocks: [] },
                                         outputs: [{ key: "a", title: "Сумма", type: "number" },
                                                   { key: "b", title: "Флаг", type: "boolean" },
                                                   { key: "c", title: "Разность", type: "number" }] }]
        w.addBlock("composite:global:two") // block_7
        w.updateBlockInput(5, "left", "block_5")
        w.updateBlockInput(6, "left", "block_6")
        // block_5 feeds block_6; block_5's choices skip itself and block_6.
        w.schemeCanvas.selectCard(4, false)
        const options = w.inputOptions({ key: "left", title: "Вход 1", type: "number" })
        compare(options.map(o => o.text), ["Не подключено", "3. СКЗ", "7. Два выхода – Сумма",
                                           "7. Два выхода – Разность"])
        compare(options.map(o => o.value), ["", "block_3", "block_7::a", "block_7::c"])
        const scalar = w.inputOptions({ key: "value", title: "Значение", type: "scalar" })
        verify(scalar.some(o => o.value === "block_7::b"))
        // The panel's choice list shows the connected entry and connects on a choice.
        w.schemeCanvas.selectCard(5, false)
        const choice = part(w, "inputChoice_left")
        compare(choice.currentText, "5. Сложение")
        compare(part(w, "inputLabel_left").text, "Вход 1 (число)")
        choice.activated(0)
        compare(w.blockAt(5).inputs.left, "")
        compare(choice.currentIndex, 0)
    }

    function test_parameter_visibility_data() {
        return [
            { tag: "filter of butterworth", type: "filterLowPass", set: {},
              shown: ["kind", "frequency", "order"], hidden: ["ripple", "stop", "slope", "q"] },
            { tag: "filter of elliptic", type: "filterLowPass", set: { kind: "elliptic" },
              shown: ["ripple", "slope"], hidden: ["stop", "q"] },
            { tag: "band pass of rbj", type: "filterBandPass", set: { kind: "rbj" },
              shown: ["rbjBandMode", "width"], hidden: ["ripple"] },
            { tag: "number constant", type: "constant", set: {}, shown: ["valueType", "value"], hidden: ["textValue"] },
            { tag: "text constant", type: "constant", set: { valueType: "string" }, shown: ["textValue"],
              hidden: ["value"] },
            { tag: "output name", type: "diagnosticOutput", set: {}, shown: [], hidden: ["name"] }
        ]
    }

    function test_parameter_visibility(row) {
        const w = openWindow()
        w.addBlock(row.type)
        for (const key in row.set)
            w.updateSelectedParameter(key, row.set[key])
        const parameters = w.selectedDefinition.parameters
        const visible = key => w.parameterVisible(parameters.find(p => p.key === key))
        for (const key of row.shown)
            verify(visible(key), key)
        for (const key of row.hidden)
            verify(!visible(key), key)
    }

    function test_numeric_field() {
        const w = openWindow()
        w.addBlock("filterLowPass")
        const field = part(w, "parameterNumber_order")
        compare(field.text, "4")
        verify(field.numericInteger)
        compare(field.numericMinimum, 1)
        compare(field.numericMaximum, 50)
        // Typing is a text change reported as the user's edit.
        const type = (item, text) => {
            item.text = text
            item.textEdited()
        }
        field.forceActiveFocus()
        verify(field.activeFocus)
        type(field, "7")
        compare(w.blockAt(0).parameters.order, 7)
        // Out of range, or not whole: kept in the field, not stored.
        type(field, "75")
        type(field, "7.5")
        type(field, "")
        compare(field.text, "")
        compare(w.blockAt(0).parameters.order, 7)
        type(field, "75")
        compare(w.blockAt(0).parameters.order, 7)
        // Without focus the field shows the stored value again.
        part(w, "blockCommentField").forceActiveFocus()
        tryCompare(field, "text", "7")
        const frequency = part(w, "parameterNumber_frequency")
        frequency.forceActiveFocus()
        type(frequency, "1,5")
        compare(w.blockAt(0).parameters.frequency, 1.5)
        type(frequency, "0")
        compare(w.blockAt(0).parameters.frequency, 1.5)
        w.updateSelectedParameter("frequency", 2.25)
        part(w, "blockCommentField").forceActiveFocus()
        tryCompare(frequency, "text", "2.25")
        compare(w.formattedNumber(NaN), "")
        compare(w.formattedNumber("3"), "")
    }

    function test_channel_choices_data() {
        return [
            { tag: "with channels", channels: [{ text: "Канал 1 · X · мм/с", value: 0 }, { text: "Канал 2", value: 1 }],
              expected: ["Канал 1 · X · мм/с", "Канал 2"] },
            { tag: "standalone", channels: [], expected: ["Первый сигнал выбранной записи"] }
        ]
    }

    function test_channel_choices(row) {
        const w = openWindow({ channelOptions: row.channels })
        w.addBlock("analogInput")
        const choice = part(w, "parameterChoice_signalIndex")
        compare(choice.count, row.expected.length)
        const texts = []
        for (let i = 0; i < choice.count; ++i)
            texts.push(choice.textAt(i))
        compare(texts, row.expected)
        compare(choice.currentIndex, 0)
        if (row.channels.length > 1) {
            choice.activated(1)
            compare(w.blockAt(0).parameters.signalIndex, 1)
            compare(choice.currentIndex, 1)
        }
    }

    function test_result_rows_and_delete_button() {
        const w = openWindow()
        w.addBlock("rms")
        w.addBlock("diagnosticOutput")
        const name = part(w, "resultName_value")
        compare(name.text, "Результат")
        verify(!part(w, "removeResult_value").visible)
        part(w, "addResultButton").clicked()
        tryVerify(() => findChild(w.contentItem, "resultName_value2") !== null)
        compare(part(w, "resultName_value2").text, "Результат 2")
        verify(part(w, "removeResult_value2").visible)
        part(w, "removeResult_value2").clicked()
        compare(w.blockAt(1).inputPorts.length, 1)
        const remove = part(w, "deleteSelectionButton")
        compare(remove.text, "Удалить выбранный блок")
        w.schemeCanvas.selectedUids = ["block_1", "block_2"]
        compare(remove.text, "Удалить выделенные (2)")
        remove.clicked()
        compare(w.pipelineModel.count, 0)
        verify(!remove.visible)
    }

    // Scrolls every flickable around the item until the item lies whole in
    // its view, so that a click reaches it. The layouts are placed first: a
    // catalogue just rebuilt has its rows at the top until then.
    function bringIntoView(item) {
        verify(testTools.waitForFrame(item.Window.window.contentItem))
        for (let p = item.parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.contentHeight === undefined)
                continue
            const at = item.mapToItem(p.contentItem, 0, 0)
            if (at.y < p.contentY || at.y + item.height > p.contentY + p.height)
                p.contentY = Math.max(0, Math.min(Math.max(0, p.contentHeight - p.height), at.y - 8))
        }
        verify(testTools.waitForFrame(item.Window.window.contentItem))
    }

    function clickPart(w, name) {
        const item = part(w, name)
        tryVerify(() => item.visible && item.enabled && item.width > 0, 3000, name + " clickable")
        bringIntoView(item)
        mouseClick(item)
        return item
    }

    // At the window's least width, the one it opens at on a screen 1100
    // wide, the properties panel is narrower than these buttons' one-line
    // text: the text wraps inside the button instead of being cut. At the
    // window's first width it stays on one line.
    function test_property_buttons_whole_data() {
        const narrow = Theme.scaled(900)
        const wide = Theme.scaled(1180)
        const rows = []
        const kinds = [
            { kind: "block", type: "analogInput", buttons: ["deleteSelectionButton"] },
            { kind: "megablock", type: "composite:global:m1",
              buttons: ["openCompositeButton", "deleteSelectionButton"] },
            { kind: "IF/ELSE", type: "ifElse",
              buttons: ["openTrueBranchButton", "openFalseBranchButton", "deleteSelectionButton"] },
            { kind: "FOR", type: "forLoop", buttons: ["openLoopBodyButton", "deleteSelectionButton"] }
        ]
        for (const k of kinds) {
            rows.push({ tag: k.kind + ", least width", type: k.type, buttons: k.buttons, width: narrow, oneLine: false })
            rows.push({ tag: k.kind + ", first width", type: k.type, buttons: k.buttons, width: wide, oneLine: true })
        }
        return rows
    }

    function test_property_buttons_whole(row) {
        const w = openWindow()
        w.width = row.width
        w.blockCatalog.globalBlocks = [{ id: "m1", scope: "global", name: "Фильтр+СКЗ",
                                         inputs: [{ key: "in", title: "Вход", type: "signal" }],
                                         outputs: [{ key: "out", title: "СКЗ", type: "number" }],
                                         model: { blocks: [] } }]
        tryVerify(() => findChild(w.contentItem, "catalogButton_" + row.type) !== null)
        // The click adds the block and selects it.
        clickPart(w, "catalogButton_" + row.type)
        tryCompare(w, "blockCount", 1)
        compare(w.schemeCanvas.selectedUids.length, 1)
        verify(testTools.waitForFrame(w.contentItem))
        const panel = part(w, "propertiesPanel")
        for (const name of row.buttons) {
            const button = part(w, name)
            const label = button.contentItem
            tryVerify(() => button.visible && button.width > 0, 3000, name + " shown")
            verify(!label.truncated, name + ": «" + button.text + "» is cut")
            verify(label.contentWidth <= label.width + 0.5 && label.contentHeight <= label.height + 0.5,
                   name + ": the text lies within the button")
            const right = button.mapToItem(panel, button.width, 0).x
            verify(right <= panel.width - panel.rightPadding + 0.5, name + " lies within the panel")
            if (row.oneLine)
                compare(label.lineCount, 1, name + " on one line")
            else if (button.implicitWidth > button.width)
                verify(label.lineCount > 1, name + " wraps")
        }
    }

    // ---- catalogue drag ----

    function test_catalogue_drag() {
        const w = openWindow()
        const button = part(w, "catalogButton_rms")
        const canvas = w.schemeCanvas
        const preview = w.dragPreview
        const inside = canvas.mapToItem(null, canvas.width / 2, canvas.height / 2)
        const outside = button.mapToItem(null, button.width / 2, button.height / 2)
        // Refused where the canvas does not take a drop: nothing added, no preview.
        w.beginCatalogDrag("rms", "СКЗ", outside.x, outside.y, button)
        verify(preview.visible)
        compare(preview.width, 220)
        compare(preview.height, 42)
        verify(!w.catalogDragCanDrop)
        compare(preview.border.color, w.applicationStyle.controlBorderColor)
        compare(Math.round(preview.x + preview.width / 2), Math.round(outside.x))
        w.updateCatalogDragPosition(inside.x, inside.y, button)
        verify(w.catalogDragCanDrop)
        compare(preview.border.color, w.applicationStyle.accentColor)
        w.updateCatalogDragPosition(outside.x, outside.y, button)
        w.finishCatalogDrag(outside.x, outside.y, button)
        verify(!preview.visible)
        compare(w.pipelineModel.count, 0)
        // Accepted: the block at the canvas's drop position.
        const global = w.catalogGlobalPosition(inside.x, inside.y, button)
        const drop = canvas.blockDropGlobalPosition(global.x, global.y)
        verify(drop.accepted)
        w.beginCatalogDrag("rms", "СКЗ", inside.x, inside.y, button)
        w.finishCatalogDrag(inside.x, inside.y, button)
        verify(!preview.visible)
        compare(w.pipelineModel.count, 1)
        compare([w.blockAt(0).nodeX, w.blockAt(0).nodeY], [drop.x, drop.y])
        // A real drag with the mouse from the button onto the canvas.
        const start = button.mapFromItem(null, outside.x, outside.y)
        const end = button.mapFromItem(null, inside.x, inside.y)
        mousePress(button, start.x, start.y)
        for (let i = 1; i <= 10; ++i)
            mouseMove(button, start.x + (end.x - start.x) * i / 10, start.y + (end.y - start.y) * i / 10, -1,
                      Qt.LeftButton)
        verify(w.catalogDragging)
        mouseRelease(button, end.x, end.y)
        verify(!w.catalogDragging)
        compare(w.pipelineModel.count, 2)
        // A click adds at the grid place.
        mouseClick(button)
        compare(w.pipelineModel.count, 3)
        compare([w.blockAt(2).nodeX, w.blockAt(2).nodeY], [636, 36])
    }

    // ---- fitting ----

    function test_fitting_data() {
        return [
            { tag: "primary, no scheme", screen: 0, scheme: false, blocks: 0 },
            { tag: "primary, small scheme", screen: 0, scheme: true, blocks: 2 },
            { tag: "primary, tall scheme", screen: 0, scheme: true, blocks: 30 },
            { tag: "secondary, no scheme", screen: 1, scheme: false, blocks: 0 },
            { tag: "secondary, small scheme", screen: 1, scheme: true, blocks: 2 }
        ]
    }

    function test_fitting(row) {
        const screen = Qt.application.screens[row.screen]
        const w = openWindow({}, true)
        w.x = screen.virtualX + 20
        w.y = screen.virtualY + 60
        if (row.scheme) {
            w.editingFileName = "a.js"
            w.schemeActive = true
            w.resetHistory()
            tryCompare(w.builderWorkspace, "ready", true)
            for (let i = 0; i < row.blocks; ++i)
                w.addBlock("rms")
            testTools.waitForFrame(w.contentItem)
        }
        projectSession.reset()
        const area = projectSession.availableWindowGeometry(w, false, "")
        compare(area.name, screen.name)
        const target = row.scheme ? w.height - w.schemeCanvas.height + w.schemeCanvas.fittedContentHeight() : 420
        const expected = Math.round(Math.max(w.minimumHeight, Math.min(area.height, target)))
        w.fitWindowToScheme()
        compare(w.height, expected)
        if (row.blocks === 30)
            compare(w.height, area.height)
        if (!row.scheme && area.height >= 420)
            compare(w.height, 420)
        verify(projectSession.calls.some(c => c.name === "ensurePanelWindowVisible"))
        verify(w.y >= area.y && w.y + w.height <= area.y + area.height)
    }

    function test_fitting_leaves_maximised_and_hidden() {
        const w = openWindow({}, true)
        w.height = 700
        w.showMaximized()
        tryCompare(w, "visibility", Window.Maximized)
        const height = w.height
        projectSession.reset()
        w.fitWindowToScheme()
        compare(w.height, height)
        w.showFullScreen()
        tryCompare(w, "visibility", Window.FullScreen)
        w.fitWindowToScheme()
        compare(projectSession.calls.length, 0)
        w.hide()
        w.fitWindowToScheme()
        compare(projectSession.calls.length, 0)
    }

    function test_fit_timer_on_showing_and_scheme() {
        const w = openWindow({}, true)
        tryCompare(w, "height", 420)
        w.height = 700
        w.editingFileName = "a.js"
        w.schemeActive = true
        verify(w.fitTimer.running)
        tryVerify(() => !w.fitTimer.running)
        verify(w.height !== 700 || w.height === Math.round(w.minimumHeight))
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(w, item, x, y, colour, label) {
        const p = item.mapToItem(w.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    // The smallest distance between a colour and the pixels inside an item:
    // near zero when the item draws in that colour.
    function nearestDistance(w, item, colour) {
        let best = 255
        for (let y = 1; y < item.height - 1; ++y) {
            for (let x = 1; x < item.width - 1; ++x) {
                const p = item.mapToItem(w.contentItem, x, y)
                best = Math.min(best, distance(testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y)), colour))
            }
        }
        return best
    }

    function test_look_builder_data() {
        return [
            { tag: "light wide", mode: "light", width: 1180 },
            { tag: "light narrow", mode: "light", width: 900 },
            { tag: "dark wide", mode: "dark", width: 1180 },
            { tag: "dark narrow", mode: "dark", width: 900 }
        ]
    }

    function test_look_builder(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const w = openWindow({ projectLoaded: true, projectTitle: "Цех 1" })
        w.width = Theme.scaled(row.width)
        w.height = 720
        buildScheme(w)
        w.updateBlockInput(1, "source", "")
        w.schemeCanvas.selectCard(1, false)
        w.validateScheme(true)
        compare(w.statusLevel, "error")
        wait(200)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software, "the look check needs OpenGL")
        verify(testTools.grabWindow(w, "diagnostic-builder-" + row.mode + "-" + row.width + ".png"))
        const style = w.applicationStyle
        expectAt(w, w.contentItem, 3, 3, style.backgroundColor, "window background")
        const status = part(w, "statusLine")
        compare(status.color, style.errorColor)
        const footer = part(w, "diagnosticBuilderFooter")
        expectAt(w, footer, footer.width - 4, 4, style.panelColor, "footer surface")
        verify(nearestDistance(w, status, style.errorColor) <= 24, "status text in the error colour")
        // The undo arrow enabled, the redo arrow disabled.
        const compact = w.compactStyle
        const undo = part(w, "undoArrow")
        const redo = part(w, "redoArrow")
        verify(part(w, "undoButton").enabled && !part(w, "redoButton").enabled)
        compare(undo.strokeColor, compact.controlTextColor)
        compare(redo.strokeColor, compact.stronglyDisabledTextColor)
        verify(nearestDistance(w, undo, compact.controlTextColor) <= 12, "undo arrow in the control text colour")
        verify(nearestDistance(w, redo, compact.stronglyDisabledTextColor) <= 12, "redo arrow in the disabled colour")
        verify(nearestDistance(w, redo, compact.controlTextColor) > 12, "the disabled arrow is not drawn enabled")
    }
}
