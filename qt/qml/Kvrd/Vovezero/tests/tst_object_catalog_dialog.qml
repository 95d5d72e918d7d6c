import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support/token.js" as Token

// The object catalogue window over the program's own catalogue model (the
// shipped catalogues and a change file in the test's fresh HOME): the two
// kinds, the edited-filter rule, a range filter that stops the search, the
// header sort cycle, the table keys, accepting, adding, removing by the exact
// designation, restoring, a change refused because another model changed the
// file, the empty states, the node form filled from a pick, the row a change
// selects kept in view, and the add dialog's error line scrolled into view.
TestCase {
    id: testCase
    name: "ObjectCatalogDialog"
    when: windowShown
    visible: true
    width: 200
    height: 100

    RealProjectSession {
        id: projectSession
    }

    RealProjectSession {
        id: otherSession
    }

    readonly property var model: projectSession.editor.catalogModel

    Component {
        id: dialogComponent
        ObjectCatalogDialog {
            width: 1200
            height: 800
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: editorComponent
        ProjectEditorWindow {}
    }

    FontMetrics {
        id: titleMetrics
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        projectSession.closeProject()
    }

    function open(kind, catalogModel, size) {
        const properties = Object.assign({ catalogModel: catalogModel || model }, size || {})
        const d = createTemporaryObject(dialogComponent, testCase, properties)
        d.openForKind(kind)
        tryCompare(d, "visible", true)
        testTools.waitForFrame(d.contentItem)
        return d
    }

    function part(d, name) {
        const found = findChild(d.contentItem, name)
        verify(found, name + " found")
        return found
    }

    function cellText(d, row, column) {
        d.table.forceLayout()
        const item = d.table.itemAtCell(Qt.point(column, row))
        verify(item, "cell " + row + "," + column)
        return item.children[0].text
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        for (const c of text)
            keyClick(c)
    }

    function test_ballscrew() {
        const d = open("ballscrew")
        compare(d.title, "Каталог ШВП")
        verify(!part(d, "catalogActions").visible)
        compare(part(d, "catalogCount").text, "Найдено: 1 из 1")
        compare(cellText(d, 0, 0), "")
        compare(cellText(d, 0, 1), "ШВП 2Е450АФ30")
        compare(part(d, "catalogHeaderCell1").children[0].children[0].text, "Модель")
        verify(part(d, "catalogFilterArea").height <= d.height * 0.42 + 1)
        verify(d.vendorField.activeFocus)
    }

    function test_edited_filters() {
        const d = open("rolling")
        compare(d.title, "Каталог подшипников")
        verify(part(d, "catalogActions").visible)
        d.selectRow(1)
        verify(d.acceptEnabled)
        typeInto(d.vendorField, "SKF")
        compare(d.selectedRow, -1)
        verify(d.filtersDirty)
        verify(!part(d, "catalogSelectButton").enabled)
        compare(part(d, "catalogMessage").text, "Фильтры изменены. Нажмите «Найти».")
        compare(Token.name(part(d, "catalogMessage").color), Token.name(Theme.mutedTextColor))
        // No row can be selected meanwhile.
        d.selectRow(0)
        compare(d.selectedRow, -1)
        keyClick(Qt.Key_Return)
        verify(!d.filtersDirty)
        verify(!part(d, "catalogMessage").visible)
        d.selectRow(0)
        compare(d.selectedRow, 0)
        mouseClick(part(d, "catalogResetButton"))
        compare(d.vendorField.text, "")
        compare(d.selectedRow, -1)
    }

    function test_invalid_range_stops_search() {
        const d = open("rolling")
        const before = d.filteredCount
        const outer = part(d, "outerRange")
        outer.fromField.text = "10"
        outer.toField.text = "5"
        verify(!d.filtersValid)
        verify(!part(d, "catalogSearchButton").enabled)
        part(d, "innerRange").toField.text = "1"
        typeInto(d.modelField, "x")
        keyClick(Qt.Key_Return)
        verify(outer.fromField.activeFocus)
        verify(d.filtersDirty)
        compare(d.filteredCount, before)
        compare(part(d, "catalogMessage").text, "Фильтры изменены. Нажмите «Найти».")
    }

    function test_sort_cycle() {
        const d = open("rolling")
        const cell = part(d, "catalogHeaderCell2")
        for (const mark of ["▲", "▼", "▲"]) {
            d.selectRow(1)
            mouseClick(cell)
            compare(model.sortColumn, 2)
            const shown = findChild(cell, "catalogSortMark")
            verify(shown.visible)
            compare(shown.text, mark)
            compare(Token.name(shown.color), Token.name(Theme.accentColor))
            compare(d.selectedRow, -1)
            compare(d.table.contentY, 0)
        }
        const values = [0, 1, 2].map(row => Number(cellText(d, row, 2)))
        compare(values, values.slice().sort((a, b) => a - b))
        verify(!findChild(part(d, "catalogHeaderCell1"), "catalogSortMark").visible)
    }

    function test_keys_data() {
        return [
            { tag: "down, none", from: -1, key: Qt.Key_Down, to: 0 },
            { tag: "up, none", from: -1, key: Qt.Key_Up, to: 0 },
            { tag: "page down, none", from: -1, key: Qt.Key_PageDown, to: 0 },
            { tag: "page up, none", from: -1, key: Qt.Key_PageUp, to: 0 },
            { tag: "end", from: -1, key: Qt.Key_End, to: "last" },
            { tag: "home", from: 2, key: Qt.Key_Home, to: 0 },
            { tag: "up on the first", from: 0, key: Qt.Key_Up, to: 0 },
            { tag: "down", from: 0, key: Qt.Key_Down, to: 1 },
            { tag: "page down stops at the last", from: 1, key: Qt.Key_PageDown, to: "last" },
            { tag: "page up stops at the first", from: 2, key: Qt.Key_PageUp, to: 0 }
        ]
    }

    function test_keys(data) {
        const d = open("rolling")
        if (data.from >= 0)
            d.selectRow(data.from)
        d.table.forceActiveFocus()
        keyClick(data.key)
        compare(d.selectedRow, data.to === "last" ? d.filteredCount - 1 : data.to)
        // Keys do nothing while a filter was edited.
        d.modelField.text = "q"
        d.table.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(d.selectedRow, -1)
    }

    function test_accept() {
        const d = open("rolling")
        const spy = spyComponent.createObject(testCase, { target: d, signalName: "entrySelected" })
        d.modelField.text = "x"
        d.table.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(spy.count, 0)
        verify(d.visible)
        mouseClick(part(d, "catalogResetButton"))
        d.selectRow(1)
        const expected = model.entry(1)
        keyClick(Qt.Key_Return)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0].name, expected.name)
        tryCompare(d, "visible", false)
        // A double click selects and accepts at once.
        d.openForKind("rolling")
        tryCompare(d, "visible", true)
        testTools.waitForFrame(d.contentItem)
        d.table.forceLayout()
        const cell = d.table.itemAtCell(Qt.point(1, 2))
        mouseDoubleClickSequence(cell)
        compare(spy.count, 2)
        compare(spy.signalArguments[1][0].name, model.entry(2).name)
        tryCompare(d, "visible", false)
        spy.destroy()
    }

    function fillAdd(d, values) {
        const dialog = d.addDialog
        for (const name in values)
            findChild(dialog.contentItem, name).text = values[name]
    }

    function test_add_remove_restore() {
        const d = open("rolling")
        const total = d.totalCount
        mouseClick(part(d, "catalogAddButton"))
        const add = d.addDialog
        tryCompare(add, "opened", true)
        compare(findChild(add.contentItem, "catalogNewAngle").text, "0")
        const save = findChild(add.footer, "catalogSaveEntryButton")
        verify(!save.enabled)
        fillAdd(d, { catalogNewVendor: "Тест", catalogNewName: "T-1", catalogNewOuter: "20", catalogNewInner: "30",
                     catalogNewRoller: "4", catalogNewCount: "8" })
        verify(save.enabled)
        mouseClick(save)
        compare(add.errorText, "Наружный диаметр должен быть больше внутреннего.")
        verify(findChild(add.contentItem, "catalogAddError").visible)
        verify(add.opened)
        fillAdd(d, { catalogNewCount: "0" })
        mouseClick(save)
        compare(add.errorText,
                "Проверьте числовые поля: диаметры больше нуля, количество — целое, угол от 0 до 90°.")
        verify(findChild(add.contentItem, "catalogNewCount").activeFocus)
        // A diameter of 0 passes the dialog's own check; the model refuses it.
        fillAdd(d, { catalogNewOuter: "40", catalogNewRoller: "0", catalogNewCount: "8" })
        mouseClick(save)
        verify(add.errorText !== "" && add.errorText.indexOf("Проверьте числовые поля") < 0, add.errorText)
        verify(add.opened)
        compare(d.totalCount, total)
        fillAdd(d, { catalogNewRoller: "4" })
        d.vendorField.text = "zz"
        mouseClick(save)
        tryCompare(add, "visible", false)
        compare(d.totalCount, total + 1)
        compare(d.vendorField.text, "")
        compare(d.filteredCount, d.totalCount)
        verify(d.selectedRow >= 0)
        compare(model.entry(d.selectedRow).name, "T-1")
        compare(part(d, "catalogMessage").text,
                "Подшипник добавлен. Изменения каталога сохранены для текущего пользователя.")
        compare(Token.name(part(d, "catalogMessage").color), Token.name(Theme.mutedTextColor))

        // Removal needs the exact designation.
        mouseClick(part(d, "catalogRemoveButton"))
        const remove = d.removeDialog
        tryCompare(remove, "opened", true)
        compare(findChild(remove.contentItem, "catalogRemoveDescription").text,
                "Тест · T-1\nНаружный диаметр: 40 мм; внутренний: 30 мм\nТело качения: 4 мм; количество: 8; угол: 0°")
        const field = findChild(remove.contentItem, "catalogRemoveConfirmation")
        const confirm = findChild(remove.footer, "catalogConfirmRemoveButton")
        for (const wrong of ["t-1", "T-1 ", "T"]) {
            field.text = wrong
            verify(!confirm.enabled, wrong)
        }
        field.text = "T-1"
        verify(confirm.enabled)
        mouseClick(confirm)
        tryCompare(remove, "visible", false)
        compare(d.totalCount, total)
        compare(part(d, "catalogMessage").text, "Подшипник удалён из каталога. Его можно восстановить.")
        const restore = part(d, "catalogRestoreButton")
        verify(restore.enabled)
        compare(restore.toolTipText, "Восстановить: Тест T-1")
        mouseClick(restore)
        compare(d.totalCount, total + 1)
        compare(part(d, "catalogMessage").text, "Запись восстановлена.")
        compare(model.entry(d.selectedRow).name, "T-1")

    }

    // A second model over the same change file that loaded before a change
    // refuses its own change until the catalogue is reloaded.
    function test_stale_change() {
        const other = otherSession.editor.catalogModel
        const stale = createTemporaryObject(dialogComponent, testCase, { catalogModel: other })
        stale.openForKind("rolling")
        tryCompare(stale, "visible", true)
        const d = open("rolling")
        mouseClick(part(d, "catalogAddButton"))
        tryCompare(d.addDialog, "opened", true)
        fillAdd(d, { catalogNewVendor: "Другой", catalogNewName: "S-2", catalogNewOuter: "60",
                     catalogNewInner: "20", catalogNewRoller: "6", catalogNewCount: "10" })
        mouseClick(findChild(d.addDialog.footer, "catalogSaveEntryButton"))
        tryCompare(d.addDialog, "visible", false)
        stale.selectRow(0)
        const designation = other.entry(0).name
        stale.requestRemoval()
        const remove = stale.removeDialog
        tryCompare(remove, "opened", true)
        findChild(remove.contentItem, "catalogRemoveConfirmation").text = designation
        mouseClick(findChild(remove.footer, "catalogConfirmRemoveButton"))
        compare(remove.errorText, "Каталог изменён в другом окне. Нажмите «Обновить каталог» и повторите действие.")
        verify(remove.opened)
        remove.close()
        tryCompare(remove, "visible", false)
        mouseClick(findChild(stale.contentItem, "catalogReloadButton"))
        compare(stale.totalCount, d.totalCount)
    }

    function test_empty_states() {
        const d = open("rolling")
        const total = d.totalCount
        d.modelField.text = "нет такого"
        mouseClick(part(d, "catalogSearchButton"))
        compare(d.filteredCount, 0)
        compare(part(d, "catalogEmptyState").text, "По условиям ничего не найдено")
        verify(part(d, "catalogEmptyState").visible)
        compare(part(d, "catalogCount").text, "Найдено: 0 из " + total)
        d.openForKind("unknown")
        verify(d.modelError !== "")
        verify(!part(d, "catalogEmptyState").visible)
        compare(part(d, "catalogMessage").text, d.modelError)
        compare(Token.name(part(d, "catalogMessage").color), Token.name(Theme.errorColor))
        verify(!part(d, "catalogSearchButton").enabled)
    }

    function test_markup_cells() {
        const d = open("rolling")
        mouseClick(part(d, "catalogAddButton"))
        tryCompare(d.addDialog, "opened", true)
        fillAdd(d, { catalogNewVendor: "<b>V</b>", catalogNewName: "<i>M</i>", catalogNewOuter: "50",
                     catalogNewInner: "10", catalogNewRoller: "5", catalogNewCount: "6" })
        mouseClick(findChild(d.addDialog.footer, "catalogSaveEntryButton"))
        tryCompare(d.addDialog, "visible", false)
        const row = d.selectedRow
        compare(cellText(d, row, 0), "<b>V</b>")
        compare(d.table.itemAtCell(Qt.point(0, row)).children[0].textFormat, Text.PlainText)
    }

    // Clicks a field and types into it after emptying it by keys.
    function typeAfterClick(field, text) {
        mouseClick(field)
        verify(field.activeFocus, field.objectName + " focused")
        keySequence(StandardKey.SelectAll)
        keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c)
    }

    function addByTyping(d, values) {
        mouseClick(part(d, "catalogAddButton"))
        tryCompare(d.addDialog, "opened", true)
        for (const name in values)
            typeAfterClick(findChild(d.addDialog.contentItem, name), values[name])
        mouseClick(findChild(d.addDialog.footer, "catalogSaveEntryButton"))
    }

    // The row lies whole inside the table's viewport.
    function verifyRowInView(d, row) {
        const table = d.table
        const top = row * (d.rowHeight + table.rowSpacing)
        verify(top >= table.contentY - 0.5 && top + d.rowHeight <= table.contentY + table.height + 0.5,
               "row " + row + " at " + top + ".." + (top + d.rowHeight) + ", view " + table.contentY + ".."
               + (table.contentY + table.height))
    }

    function test_changed_row_in_view_data() {
        return [
            { tag: "added entry, message line appears", change: "add" },
            { tag: "restored entry, message line shown", change: "restore" }
        ]
    }

    // A change resets the rows and then selects the changed entry: in a window
    // too low for the whole catalogue that row shows whole once drawn, after
    // the table took in the new rows and the message line took its place.
    function test_changed_row_in_view(data) {
        const d = open("rolling", null, { height: 560 })
        verify(!part(d, "catalogMessage").visible)
        let row = -1
        if (data.change === "add") {
            addByTyping(d, { catalogNewVendor: "Vid", catalogNewName: "V-7", catalogNewOuter: "70",
                             catalogNewInner: "30", catalogNewRoller: "9", catalogNewCount: "12" })
            tryCompare(d.addDialog, "visible", false)
            row = d.selectedRow
            verify(row >= 0)
            compare(model.entry(row).name, "V-7")
        } else {
            // Remove the last entry: the reset takes the table back to the
            // top, even just after End moved it down. Then restore the entry.
            d.table.forceActiveFocus()
            keyClick(Qt.Key_End)
            row = d.selectedRow
            const designation = model.entry(row).name
            mouseClick(part(d, "catalogRemoveButton"))
            tryCompare(d.removeDialog, "opened", true)
            typeAfterClick(findChild(d.removeDialog.contentItem, "catalogRemoveConfirmation"), designation)
            mouseClick(findChild(d.removeDialog.footer, "catalogConfirmRemoveButton"))
            tryCompare(d.removeDialog, "visible", false)
            verify(part(d, "catalogMessage").visible)
            testTools.waitForFrame(d.contentItem)
            compare(d.table.contentY, 0)
            mouseClick(part(d, "catalogRestoreButton"))
            compare(part(d, "catalogMessage").text, "Запись восстановлена.")
            compare(d.selectedRow, row)
            compare(model.entry(row).name, designation)
        }
        testTools.waitForFrame(d.contentItem)
        testTools.waitForFrame(d.contentItem)
        // Without scrolling the row would be out of view.
        verify((row + 1) * (d.rowHeight + d.table.rowSpacing) > d.table.height, "fixture: table too high")
        verify(part(d, "catalogMessage").visible)
        verifyRowInView(d, row)
        verify(d.table.activeFocus)
    }

    function test_add_error_in_view_data() {
        return [
            { tag: "150 %, refused by the model", scale: 1.5, inner: "50", count: "10", focused: "",
              error: "Наружный диаметр должен быть больше внутреннего." },
            { tag: "150 %, numeric check", scale: 1.5, inner: "20", count: "0", focused: "catalogNewCount",
              error: "Проверьте числовые поля: диаметры больше нуля, количество — целое, угол от 0 до 90°." },
            { tag: "100 %, no scrolling", scale: 1, inner: "50", count: "10", focused: "",
              error: "Наружный диаметр должен быть больше внутреннего." }
        ]
    }

    // The add dialog's error line shows whole when it appears, with the field
    // the check focused; at 150 % on a screen of 1100 x 720 the dialog is
    // lower than its content and scrolls; at 100 % it does not scroll.
    function test_add_error_in_view(data) {
        Theme.uiScale = data.scale
        // The window's size on that screen; its minimum height follows the
        // screen's, which here is higher.
        const d = open("rolling", null, { width: 1080, height: 672, minimumHeight: 0 })
        compare(d.height, 672)
        addByTyping(d, { catalogNewVendor: "Test", catalogNewName: "X1", catalogNewOuter: "40",
                         catalogNewInner: data.inner, catalogNewRoller: "5", catalogNewCount: data.count })
        const add = d.addDialog
        const flick = add.contentItem
        const error = findChild(flick, "catalogAddError")
        compare(error.text, data.error)
        verify(add.opened)
        testTools.waitForFrame(d.contentItem)
        testTools.waitForFrame(d.contentItem)
        if (data.scale > 1) {
            verify(flick.contentHeight > flick.height + 1, "fixture: the dialog scrolls")
            // Mended: the fields ran under the scroll bar.
            const bar = findChild(flick, "catalogAddScrollBar")
            for (const name of ["catalogNewVendor", "catalogNewOuter", "catalogNewCount"]) {
                const field = findChild(flick, name)
                verify(field.mapToItem(flick, field.width, 0).x <= bar.x + 0.5,
                       name + " ends at " + field.mapToItem(flick, field.width, 0).x + ", the bar at " + bar.x)
            }
        } else {
            compare(flick.contentY, 0)
        }
        const inView = item => {
            const top = item.mapToItem(flick, 0, 0).y
            return top >= -0.5 && top + item.height <= flick.height + 0.5
        }
        verify(error.visible && inView(error), "error line at " + error.mapToItem(flick, 0, 0).y + "+"
               + error.height + " in " + flick.height)
        if (data.focused !== "") {
            const field = findChild(flick, data.focused)
            verify(field.activeFocus)
            verify(inView(field), data.focused + " in view")
        }
        add.close()
        tryCompare(add, "visible", false)
    }

    // ---- header titles

    function test_header_titles_whole_data() {
        // The window's size on each screen: 0.9 of it, or the least size
        // where that is larger.
        return [
            { tag: "100 %, 1100 x 720", scale: 1, width: 990, height: 648 },
            { tag: "150 %, 1100 x 720", scale: 1.5, width: 1080, height: 672 },
            { tag: "100 %, 1920 x 1080", scale: 1, width: 1400, height: 900, full: true }
        ]
    }

    // The catalogue opened by the node form's button for the example's
    // rolling bearing, sorted by a click on "Наружный диаметр, мм" (its mark
    // narrows that title): every column title wraps between words only, no
    // word runs past its cell, and every line lies within the header. Where
    // there is room the titles keep the header's font.
    function test_header_titles_whole(data) {
        Theme.uiScale = data.scale
        const folder = TestFiles.folder + "/catalogue-titles-" + data.scale + "-" + data.width
        verify(TestFiles.write(folder + "/keep", ""))
        const made = projectSession.editor.createProject(TestFiles.url(folder), "Plant", true)
        verify(made.success, made.error)
        const w = createTemporaryObject(editorComponent, testCase)
        w.show()
        tryCompare(w, "visible", true)
        const ws = findChild(w.contentItem, "projectStructureWorkspace")
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        testTools.waitForFrame(w.contentItem)
        const tree = findChild(w.contentItem, "treeList")
        mouseClick(tree.itemAtIndex(1))
        compare(w.selectedNode().name, "Пример подшипника качения")
        const form = findChild(w.contentItem, "nodePropertiesScroll").contentItem
        const button = findChild(w.contentItem, "catalogButton")
        form.contentY = Math.max(0, Math.min(button.mapToItem(form.contentItem, 0, 0).y - 20,
                                             form.contentHeight - form.height))
        mouseClick(button)
        const d = w.catalogDialog
        tryCompare(d, "visible", true)
        d.minimumHeight = 0
        d.width = data.width
        d.height = data.height
        tryVerify(() => d.width === data.width && d.height === data.height, 3000, d.width + " x " + d.height)
        if (Number(model.sortColumn) !== 2)
            mouseClick(part(d, "catalogHeaderCell2"))
        testTools.waitForFrame(d.contentItem)
        const header = part(d, "catalogHeader")
        const size = " at " + data.scale * 100 + " % in a " + d.width + " x " + d.height + " window"
        for (let i = 0; i < 7; ++i) {
            const title = findChild(part(d, "catalogHeaderCell" + i), "catalogHeaderTitle")
            const words = title.text.split(" ")
            const place = "«" + title.text + "» (" + title.lineCount + " lines, " + Math.round(title.contentWidth)
                          + " x " + Math.round(title.contentHeight) + " in " + Math.round(title.width) + " x "
                          + Math.round(title.height) + ")" + size
            verify(title.lineCount <= words.length, "a word broken: " + place)
            verify(title.contentWidth <= title.width + 0.5, "a word past its cell: " + place)
            verify(title.contentHeight <= title.height + 0.5, "lines past the header: " + place)
            const top = title.mapToItem(header, 0, (title.height - title.contentHeight) / 2).y
            verify(top >= -0.5 && top + title.contentHeight <= header.height + 0.5, "within the header: " + place)
            verify(!title.truncated, "elided: " + place)
            // Lines as high as the header's font makes them: not shrunk.
            titleMetrics.font = title.font
            if (data.full)
                verify(title.lineCount <= 2 && title.contentHeight >= title.lineCount * titleMetrics.height - 1,
                       "at the header's font: " + place)
            compare(title.wrapMode, Text.WordWrap, place)
        }
        d.close()
        tryCompare(d, "visible", false)
    }

    // ---- look

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_catalogue_data() {
        return [
            { tag: "light, wide", mode: "light", width: 1300 },
            { tag: "light, narrow", mode: "light", width: 760 },
            { tag: "dark, wide", mode: "dark", width: 1300 },
            { tag: "dark, narrow", mode: "dark", width: 760 }
        ]
    }

    function test_look_catalogue(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const d = createTemporaryObject(dialogComponent, testCase, { catalogModel: model, width: data.width,
                                                                     height: 760 })
        d.openForKind("rolling")
        tryCompare(d, "visible", true)
        verify(d.contentItem.GraphicsInfo.api !== GraphicsInfo.Software
               && d.contentItem.GraphicsInfo.api !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        testTools.waitForFrame(d.contentItem, 5000)
        if (Number(model.sortColumn) !== 2)
            d.sortBy(2)
        d.selectRow(1)
        part(d, "outerRange").fromField.text = "10"
        part(d, "outerRange").toField.text = "5"
        const suffix = data.mode + "-" + (data.width > 1000 ? "wide" : "narrow")
        testTools.waitForFrame(d.contentItem, 5000)
        verify(testTools.grabWindow(d, "catalogue-" + suffix + ".png"))
        const mark = findChild(part(d, "catalogHeaderCell2"), "catalogSortMark")
        verify(mark.visible)
        const sorted = part(d, "catalogHeaderCell2")
        const inSorted = sorted.mapToItem(d.contentItem, 3, 3)
        verify(distance(testTools.grabbedPixel(inSorted.x, inSorted.y), Theme.selectionSurfaceColor) <= 8,
               "sorted header cell")
        compare(part(d, "catalogMessage").text, "Фильтры изменены. Нажмите «Найти».")
        verify(findChild(part(d, "outerRange"), "rangeError").visible)
        if (data.width < 1000)
            return
        mouseClick(part(d, "catalogResetButton"))
        d.selectRow(0)
        mouseClick(part(d, "catalogAddButton"))
        tryCompare(d.addDialog, "opened", true)
        fillAdd(d, { catalogNewVendor: "V", catalogNewName: "N", catalogNewOuter: "1", catalogNewInner: "2",
                     catalogNewRoller: "1", catalogNewCount: "3" })
        mouseClick(findChild(d.addDialog.footer, "catalogSaveEntryButton"))
        wait(Theme.popupAnimationDuration + 300)
        testTools.waitForFrame(d.contentItem, 5000)
        verify(testTools.grabWindow(d, "catalogue-add-" + data.mode + ".png"))
        d.addDialog.close()
        tryCompare(d.addDialog, "visible", false)
        d.selectRow(0)
        d.requestRemoval()
        tryCompare(d.removeDialog, "opened", true)
        wait(Theme.popupAnimationDuration + 300)
        testTools.waitForFrame(d.contentItem, 5000)
        verify(testTools.grabWindow(d, "catalogue-remove-" + data.mode + ".png"))
        d.removeDialog.close()
        tryCompare(d.removeDialog, "visible", false)
    }
}
