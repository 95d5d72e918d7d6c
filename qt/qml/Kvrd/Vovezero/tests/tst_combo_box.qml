import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppComboBox: measuring its options, its width and icons, the popup fitted
// to the window, the models it takes, its colours and its arrow.
TestCase {
    id: testCase
    name: "ComboBox"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 600
    height: 500

    readonly property var shortOptions: ["Гц", "об/мин"]
    readonly property var longOptions: ["Виброскорость СКЗ", "Виброускорение пик", "Виброперемещение размах"]
    readonly property string iconSource: Qt.resolvedUrl("../tremo/assets/help-info.svg")

    Item {
        id: host
        width: 600
        height: 500
    }

    Component {
        id: comboComponent
        AppComboBox {
            x: 20
            y: 20
        }
    }
    Component {
        id: listModelComponent
        ListModel {
            ListElement { name: "Канал 1"; code: "К1" }
            ListElement { name: "Канал 2"; code: "К2" }
        }
    }
    Component {
        id: narrowWindow
        Window {
            property alias combo: combo
            width: 200
            height: 400
            visible: true
            AppComboBox {
                id: combo
                x: 8
                y: 8
                model: ["Короткий", "Очень длинное название параметра вибрации для узкого окна"]
            }
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    // A view built asynchronously, as the explorer is: a box and then parts
    // enough to leave the build unfinished across several frames.
    Loader {
        id: slowViewLoader
        asynchronous: true
        active: false
    }

    function init() {
        failOnWarning(/.?/)
        mouseMove(host, host.width - 1, host.height - 1)
    }

    function cleanup() {
        slowViewLoader.active = false
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    function createCombo(props) {
        const combo = createTemporaryObject(comboComponent, host, props || {})
        verify(combo !== null)
        return combo
    }

    function widest(combo, texts) {
        let best = 0
        for (const t of texts) {
            const m = createTemporaryQmlObject("import QtQuick; TextMetrics {}", testCase)
            m.font = combo.font
            m.text = t
            best = Math.max(best, m.advanceWidth)
        }
        return best
    }

    function popupList(combo) {
        return combo.popup.contentItem
    }

    // Row i of the open popup, once the list has laid it out.
    function rowAt(combo, i) {
        const list = combo.popup.contentItem
        tryVerify(() => list.itemAtIndex(i) !== null, 10000, "row " + i)
        return list.itemAtIndex(i)
    }

    function openPopup(combo) {
        combo.popup.open()
        tryCompare(combo.popup, "opened", true)
        testTools.waitForFrame(combo.popup.contentItem)
    }

    // Measured at once on completion, so the first layout is final.
    function test_measured_at_completion() {
        const combo = createCombo({ model: longOptions })
        compare(combo.widestOptionTextWidth, widest(combo, longOptions))
        const pads = combo.leftPadding + combo.rightPadding
        compare(combo.leftPadding, combo.applicationStyle.controlHorizontalPadding)
        compare(combo.rightPadding, combo.applicationStyle.toolButtonSize)
        compare(combo.implicitWidth, Math.ceil(combo.widestOptionTextWidth + pads))
    }

    // Three triggers in one turn: one measurement, after the turn.
    function test_one_measurement_per_turn() {
        const combo = createCombo({ model: shortOptions })
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: combo, signalName: "widestOptionTextWidthChanged" })
        const before = combo.widestOptionTextWidth
        combo.model = longOptions
        combo.model = ["Один очень длинный вариант из многих слов"]
        combo.model = ["Средний вариант"]
        compare(combo.widestOptionTextWidth, before)
        tryCompare(spy, "count", 1)
        wait(20)
        compare(spy.count, 1)
        compare(combo.widestOptionTextWidth, widest(combo, ["Средний вариант"]))
    }

    // Item-model signals, count, text role and font changes re-measure.
    function test_remeasure_triggers_data() {
        return [
            { tag: "row appended", act: (c, m) => m.append({ name: "Канал вибрации номер три", code: "К3" }),
              texts: ["Канал 1", "Канал 2", "Канал вибрации номер три"] },
            { tag: "data changed", act: (c, m) => m.setProperty(0, "name", "Канал один длинный"),
              texts: ["Канал один длинный", "Канал 2"] },
            { tag: "font changed", act: (c, m) => { c.font.pixelSize = 30 }, texts: ["Канал 1", "Канал 2"] },
            { tag: "text role changed", act: (c, m) => { c.textRole = "code" }, texts: ["К1", "К2"] }
        ]
    }

    function test_remeasure_triggers(row) {
        const model = createTemporaryObject(listModelComponent, testCase)
        const combo = createCombo({ model: model, textRole: "name" })
        compare(combo.widestOptionTextWidth, widest(combo, ["Канал 1", "Канал 2"]))
        row.act(combo, model)
        tryCompare(combo, "widestOptionTextWidth", widest(combo, row.texts))
    }

    function test_models_data() {
        return [
            { tag: "script array", make: () => ["Первый", "Второй вариант"], role: "" },
            { tag: "ListModel", make: () => listModelComponent.createObject(testCase), role: "name" },
            { tag: "C++ string list model", make: () => testTools.stringListModel(["Первый", "Второй вариант"]),
              role: "display" },
            { tag: "number", make: () => 3, role: "" }
        ]
    }

    function test_models(row) {
        const model = row.make()
        const combo = createCombo({ model: model, textRole: row.role })
        verify(combo.count >= 2)
        const texts = []
        for (let i = 0; i < combo.count; ++i)
            texts.push(combo.textAt(i))
        compare(combo.widestOptionTextWidth, widest(combo, texts))
        openPopup(combo)
        compare(popupList(combo).count, combo.count)
        compare(rowAt(combo, 1).text, texts[1])
        combo.popup.close()
        if (typeof model === "object" && model.destroy)
            model.destroy()
    }

    function test_model_replaced_while_open() {
        const combo = createCombo({ model: shortOptions })
        openPopup(combo)
        combo.model = longOptions
        tryCompare(popupList(combo), "count", 3)
        compare(rowAt(combo, 2).text, longOptions[2])
        tryCompare(combo, "widestOptionTextWidth", widest(combo, longOptions))
        tryCompare(combo.popup, "width", combo.implicitWidth)
    }

    function test_empty_model() {
        const combo = createCombo({ model: [], displayText: "Нет каналов" })
        compare(combo.widestOptionTextWidth, 0)
        compare(combo.implicitWidth, Math.ceil(combo.contentItem.children[1].implicitWidth
                                               + combo.leftPadding + combo.rightPadding))
    }

    // The icon column adds Theme.scaled(29) once any icon list is set; the
    // text moves right by the icon and a gap of 7 only where there is an icon.
    function test_icons_data() {
        return [
            { tag: "no icons", icons: [], index: 0, extra: 0, icon: false },
            { tag: "icon on the current option", icons: ["ICON", "ICON"], index: 1, extra: 29, icon: true },
            { tag: "icons shorter than the model", icons: ["ICON"], index: 1, extra: 29, icon: false },
            { tag: "empty entry", icons: ["", "ICON"], index: 0, extra: 29, icon: false },
            { tag: "no current option", icons: ["ICON", "ICON"], index: -1, extra: 29, icon: false },
            { tag: "icons unset", icons: null, index: 0, extra: 0, icon: false }
        ]
    }

    function test_icons(row) {
        const icons = row.icons ? row.icons.map(s => s === "ICON" ? iconSource : s) : row.icons
        const combo = createCombo({ model: shortOptions, icons: icons, currentIndex: row.index })
        const icon = findChild(combo.contentItem, "selectedIcon")
        const text = findChild(combo.contentItem, "selectedText")
        compare(combo.iconAt(row.index), row.icon ? iconSource : "")
        compare(combo.iconAt(-1), "")
        compare(combo.iconAt(99), "")
        compare(combo.implicitWidth, Math.ceil(Math.max(combo.widestOptionTextWidth, text.implicitWidth) + row.extra
                                               + combo.leftPadding + combo.rightPadding))
        compare(icon.visible, row.icon)
        compare(icon.width, row.icon ? 22 : 0)
        compare(icon.height, 22)
        compare(text.x, row.icon ? 29 : 0)
        compare(combo.contentItem.implicitWidth, text.implicitWidth + (row.icon ? 29 : 0))
        compare(combo.contentItem.implicitHeight, Math.max(text.implicitHeight, 22))

        openPopup(combo)
        const list = popupList(combo)
        for (let i = 0; i < combo.count; ++i) {
            const rowItem = rowAt(combo, i)
            const hasIcon = String(combo.iconAt(i)) !== ""
            const rowIcon = rowItem.contentItem.children[0]
            const rowText = rowItem.contentItem.children[1]
            compare(rowIcon.visible, hasIcon, "row " + i)
            compare(rowText.x, hasIcon ? 29 : 0, "row " + i)
        }
    }

    // A window narrower than the widest option: the popup is the window less
    // both margins wide and long options wrap onto taller rows.
    function test_popup_in_narrow_window() {
        const window = createTemporaryObject(narrowWindow, null)
        const combo = window.combo
        testTools.waitForFrame(window.contentItem)
        verify(combo.implicitWidth > 200)
        combo.popup.open()
        tryCompare(combo.popup, "opened", true)
        compare(combo.popup.width, 200 - 16)
        compare(combo.popup.y, combo.height + 3)
        const list = combo.popup.contentItem
        const shortRow = rowAt(combo, 0)
        const longRow = rowAt(combo, 1)
        compare(shortRow.width, list.width)
        compare(shortRow.height, combo.applicationStyle.menuItemHeight)
        verify(longRow.contentItem.children[1].lineCount > 1)
        verify(longRow.height > shortRow.height)
        compare(combo.popup.implicitHeight, Math.ceil(list.contentHeight) + 8)
        combo.popup.close()
    }

    function test_popup_height_and_scroll_bar_data() {
        return [
            { tag: "few rows", rows: 3, scrolls: false, bar: true },
            { tag: "many rows", rows: 40, scrolls: true, bar: true },
            { tag: "many rows, no scroll bar", rows: 40, scrolls: true, bar: false }
        ]
    }

    function test_popup_height_and_scroll_bar(row) {
        const options = []
        for (let i = 0; i < row.rows; ++i)
            options.push("Канал " + (i + 1))
        const combo = createCombo({ model: options, popupScrollBarVisible: row.bar })
        openPopup(combo)
        const list = popupList(combo)
        const bar = findChild(list, "scrollBar")
        verify(bar)
        compare(combo.popup.padding, 4)
        compare(combo.popup.margins, 8)
        if (row.scrolls) {
            compare(combo.popup.implicitHeight, 260)
            verify(list.interactive)
        } else {
            compare(combo.popup.implicitHeight, Math.ceil(list.contentHeight) + 8)
            verify(!list.interactive)
        }
        compare(bar.policy, row.bar ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff)
        compare(bar.size < 1, row.scrolls, "the bar is needed")
        compare(bar.visible, row.bar && row.scrolls)
        const first = rowAt(combo, 0)
        compare(first.rightPadding, combo.applicationStyle.menuHorizontalPadding + (row.bar ? Theme.scrollBarSize : 0))
        compare(first.leftPadding, combo.applicationStyle.menuHorizontalPadding)
        combo.popupScrollBarEnabled = false
        compare(bar.interactive, false)
    }

    function test_rows_only_while_open() {
        const combo = createCombo({ model: longOptions })
        compare(popupList(combo).model, null)
        compare(popupList(combo).count, 0)
        openPopup(combo)
        compare(popupList(combo).count, 3)
    }

    function test_closing_data() {
        return [
            { tag: "Escape", close: combo => keyClick(Qt.Key_Escape) },
            { tag: "press outside", close: combo => mouseClick(host, host.width - 20, host.height - 20) }
        ]
    }

    function test_closing(row) {
        const combo = createCombo({ model: longOptions })
        combo.forceActiveFocus()
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        verify(combo.down)
        compare(Token.name(combo.background.color), Token.name(Theme.controlPressedColor))
        mouseMove(host, host.width - 1, host.height - 1)
        compare(Token.name(combo.background.color), Token.name(Theme.controlPressedColor))
        row.close(combo)
        tryCompare(combo.popup, "visible", false)
        verify(!combo.down)
        compare(combo.currentIndex, 0)
    }

    function test_colors_data() {
        const rows = []
        for (const mode of ["light", "dark"]) {
            rows.push({ tag: mode + ", rest", mode: mode, fill: "Theme.panelColor", border: "controlBorderColor",
                        width: "borderWidth", text: "textColor", arrow: "Theme.mutedTextColor" })
            rows.push({ tag: mode + ", hovered", mode: mode, hover: true, fill: "Theme.controlHoverColor",
                        border: "borderColor", width: "borderWidth", text: "textColor", arrow: "Theme.mutedTextColor" })
            rows.push({ tag: mode + ", focused", mode: mode, focus: true, fill: "Theme.panelColor",
                        border: "focusColor", width: "focusBorderWidth", text: "textColor",
                        arrow: "Theme.mutedTextColor" })
            rows.push({ tag: mode + ", disabled", mode: mode, disabled: true, fill: "Theme.disabledControlColor",
                        border: "disabledBorderColor", width: "borderWidth", text: "disabledTextColor",
                        arrow: "Theme.disabledTextColor" })
        }
        return rows
    }

    function test_colors(row) {
        Theme.setThemeMode(row.mode)
        const combo = createCombo({ model: longOptions, enabled: !row.disabled })
        if (row.hover)
            mouseMove(combo, 5, 5)
        if (row.focus)
            combo.forceActiveFocus()
        const s = combo.applicationStyle
        compare(Token.name(combo.background.color), Token.resolve(Theme, s, row.fill))
        compare(Token.name(combo.background.border.color), Token.resolve(Theme, s, row.border))
        compare(combo.background.border.width, s[row.width])
        compare(combo.background.radius, s.controlRadius)
        compare(Token.name(findChild(combo.contentItem, "selectedText").color), Token.resolve(Theme, s, row.text))
        compare(Token.name(combo.indicator.strokeColor), Token.resolve(Theme, s, row.arrow))
    }

    function test_row_colors() {
        const combo = createCombo({ model: longOptions })
        openPopup(combo)
        const first = rowAt(combo, 0)
        const second = rowAt(combo, 1)
        compare(Token.name(second.background.color), "#00000000")
        mouseMove(second, 5, 5)
        tryCompare(combo, "highlightedIndex", 1)
        verify(second.highlighted && !first.highlighted)
        compare(Token.name(second.background.color), Token.name(Theme.selectedColor))
        compare(second.background.radius, combo.applicationStyle.controlRadius)
        compare(Token.name(first.background.color), "#00000000")
        compare(Token.name(second.contentItem.children[1].color), Token.name(Theme.textColor))
        compare(Token.name(combo.popup.background.color), Token.name(Theme.panelColor))
        compare(Token.name(combo.popup.background.border.color), Token.name(Theme.controlBorderColor))
    }

    // The whole current text as tool tip only while the box elides it.
    function test_elision_tool_tip() {
        const combo = createCombo({ model: longOptions, currentIndex: 2 })
        const tip = findChild(combo, "toolTip")
        compare(combo.toolTipText, "")
        combo.width = 120
        verify(findChild(combo.contentItem, "selectedText").truncated)
        compare(combo.toolTipText, longOptions[2])
        compare(tip.text, longOptions[2])
        mouseMove(combo, 5, 5)
        tryCompare(tip, "opened", true, 10000)
        combo.toolTipText = "Своя подсказка"
        compare(tip.text, "Своя подсказка")
    }

    function test_touch_sizes() {
        const combo = createCombo({ model: longOptions, touchMode: true, densityMode: "compact" })
        compare(combo.implicitHeight, 44)
        // The box's touch minimum is not scaled.
        combo.font.pixelSize = 8
        Theme.uiScale = 2
        compare(combo.applicationStyle.controlHeight, 60)
        verify(combo.implicitHeight < 88)
        Theme.uiScale = 1
        combo.font.pixelSize = combo.applicationStyle.fontSizeControl
        openPopup(combo)
        compare(rowAt(combo, 0).height, 44)
        combo.densityMode = "touch"
        tryCompare(rowAt(combo, 0), "height", 48)
    }

    function test_arrow() {
        const combo = createCombo({ model: longOptions })
        const arrow = combo.indicator
        compare([arrow.width, arrow.height], [12, 8])
        compare(arrow.x, combo.width - 12 - combo.applicationStyle.controlHorizontalPadding)
        compare(arrow.y, (combo.height - 8) / 2)
        compare(arrow.rotation, 0)
        combo.indicatorPointsUp = true
        compare(arrow.rotation, 180)
        const spy = createTemporaryObject(spyComponent, testCase, { target: arrow, signalName: "paint" })
        testTools.waitForFrame(combo)
        spy.clear()
        combo.indicatorColor = "#ff0000"
        compare(Token.name(arrow.strokeColor), "#ff0000")
        tryVerify(() => spy.count > 0, 10000)
    }

    // A build given up while it runs (a row removed, a loader switched off)
    // deletes what it made, the last made first. The box's popup is made
    // outside that build, so it still exists when the box goes: a popup
    // made inside it went first and the box's own teardown used it after it
    // was freed (a crash under ASan, at some 10 ms into the build).
    function test_build_given_up_after_the_box() {
        let parts = ""
        for (let i = 0; i < 4000; ++i)
            parts += "Rectangle { x: " + i + "; width: 1; height: 1 }\n"
        const view = Qt.createQmlObject("import QtQuick\nimport Kvrd.Vovezero\nComponent { Item {\n"
                                        + "AppComboBox { model: [\"Гц\", \"об/мин\"] }\n" + parts + "} }",
                                        testCase, "slowView")
        slowViewLoader.sourceComponent = view
        // Given up at 0 to 19 ms into the build, round after round, until at
        // least three builds were given up while they ran and every delay was
        // tried once; a build that ended first (a loaded machine oversleeps
        // its wait) counts for nothing.
        let givenUp = 0
        for (let attempt = 0; attempt < 200 && (attempt < 20 || givenUp < 3); ++attempt) {
            slowViewLoader.active = true
            wait(attempt % 20)
            const running = slowViewLoader.status === Loader.Loading
            slowViewLoader.active = false
            compare(slowViewLoader.item, null)
            if (running)
                ++givenUp
        }
        verify(givenUp >= 3, "builds given up while they ran: " + givenUp)
        slowViewLoader.active = true
        tryCompare(slowViewLoader, "status", Loader.Ready, 10000)
        const box = slowViewLoader.item.children[0]
        verify(box.popup !== null)
        compare(box.popup.parent, box)
        slowViewLoader.active = false
        slowViewLoader.sourceComponent = null
        view.destroy()
    }
}
