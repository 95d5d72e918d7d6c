import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppTabBar's sliding indicator and AppTabButton's colours, underline and
// elision tool tip.
TestCase {
    id: testCase
    name: "TabBar"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 700
    height: 300

    Item {
        id: host
        width: 700
        height: 300
    }

    Component {
        id: barComponent
        AppTabBar {
            y: 20
            width: 420
            AppTabButton { text: "Обзор"; width: 100 }
            AppTabButton { text: "Спектр вибрации"; width: 160 }
            AppTabButton { text: "Тренды"; width: 120 }
        }
    }
    Component {
        id: buttonComponent
        AppTabButton {
            x: 40
            y: 150
            text: "Спектр"
            checkable: true
            autoExclusive: false
        }
    }
    Component {
        id: tabComponent
        AppTabButton {}
    }

    function init() {
        failOnWarning(/.?/)
        mouseMove(host, host.width - 1, host.height - 1)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
    }

    function createBar(props) {
        const bar = createTemporaryObject(barComponent, host, props || {})
        verify(bar !== null)
        return bar
    }

    function settled(bar) {
        tryCompare(bar, "indicatorGeometrySettled", true, 10000)
        verify(bar.selectionAnimationEnabled)
    }

    function expectedX(bar) {
        return bar.leftPadding + bar.currentItem.x - bar.contentItem.contentX
               + bar.applicationStyle.menuHorizontalPadding
    }

    function test_indicator_geometry() {
        const bar = createBar({ currentIndex: 1 })
        const indicator = bar.selectionIndicator
        const pad = bar.applicationStyle.menuHorizontalPadding
        compare(indicator.parent, bar)
        compare(indicator.z, 2)
        compare(bar.count, 3, "the indicator is not a tab")
        compare(bar.selectionX, bar.leftPadding + bar.itemAt(1).x)
        compare(bar.selectionWidth, bar.itemAt(1).width)
        compare(indicator.x, bar.selectionX + pad)
        compare(indicator.width, bar.itemAt(1).width - 2 * pad)
        compare(indicator.height, 2)
        compare(indicator.radius, 1)
        compare(indicator.y, bar.height - 2)
        compare(Token.name(indicator.color), Token.name(Theme.accentColor))
        verify(indicator.visible)
        compare(bar.implicitHeight, bar.applicationStyle.titleBarHeight)
        compare(bar.spacing, 4)
        verify(bar.clip)
        compare(Token.name(bar.background.color), Token.name(Theme.panelColor))

        Theme.uiScale = 2
        compare(indicator.height, 4)
        compare(bar.spacing, 8)
        compare(indicator.x, expectedX(bar))
    }

    function test_indicator_hidden_data() {
        return [
            { tag: "empty bar", tabs: 0, index: -1, width: 0 },
            { tag: "no current tab", tabs: 2, index: -1, width: 0 },
            { tag: "current tab disabled", tabs: 2, index: 1, disable: 1, width: -1 }
        ]
    }

    function test_indicator_hidden(row) {
        const bar = createTemporaryQmlObject("import Kvrd.Vovezero; AppTabBar { width: 300 }", host)
        for (let i = 0; i < row.tabs; ++i)
            bar.addItem(tabComponent.createObject(bar, { text: "Вкладка " + i }))
        bar.currentIndex = row.index
        if (row.disable !== undefined)
            bar.itemAt(row.disable).enabled = false
        compare(bar.selectionIndicator.visible, false)
        if (row.width === 0) {
            compare(bar.selectionX, 0)
            compare(bar.selectionWidth, 0)
        }
    }

    function test_narrow_tab_indicator_width() {
        const bar = createBar({ currentIndex: 0 })
        bar.itemAt(0).width = 2 * bar.applicationStyle.menuHorizontalPadding - 4
        compare(bar.selectionIndicator.width, 0)
    }

    // Created unsettled: the first placement jumps, the animations turn on
    // one settle interval after completion.
    function test_no_slide_on_first_show() {
        const bar = createBar({ currentIndex: 2 })
        compare(bar.indicatorGeometrySettled, false)
        compare(bar.selectionAnimationEnabled, false)
        compare(bar.indicatorSettleTimer.interval, 32)
        compare(bar.indicatorSettleTimer.repeat, false)
        compare(bar.selectionIndicator.x, expectedX(bar))
        settled(bar)
    }

    function test_slide_after_settle() {
        const bar = createBar({ currentIndex: 0 })
        settled(bar)
        const from = bar.selectionIndicator.x
        const fromWidth = bar.selectionIndicator.width
        bar.currentIndex = 1
        const to = expectedX(bar)
        const toWidth = bar.itemAt(1).width - 2 * bar.applicationStyle.menuHorizontalPadding
        verify(to > from + 20)
        compare(bar.selectionIndicator.x, from, "the slide starts where the indicator was")
        wait(Theme.tabIndicatorDuration / 3)
        const x = bar.selectionIndicator.x
        verify(x > from && x < to, "x " + x + " between " + from + " and " + to)
        const w = bar.selectionIndicator.width
        verify(w !== fromWidth && w !== toWidth, "width " + w + " on its way")
        tryCompare(bar.selectionIndicator, "x", to, 10000)
        tryCompare(bar.selectionIndicator, "width", toWidth, 10000)
    }

    // Each resize step unsettles the bar; a tab change during it jumps, and
    // sliding resumes 32 ms after the last step.
    function test_no_slide_during_resize() {
        const bar = createBar({ currentIndex: 0 })
        settled(bar)
        for (let step = 0; step < 5; ++step) {
            bar.width -= 10
            verify(!bar.indicatorGeometrySettled)
            verify(!bar.selectionAnimationEnabled)
            wait(10)
        }
        verify(!bar.indicatorGeometrySettled, "still unsettled 10 ms after the last step")
        bar.currentIndex = 2
        compare(bar.selectionIndicator.x, expectedX(bar))
        settled(bar)
    }

    function test_settle_triggers_data() {
        return [
            { tag: "hidden and shown", act: bar => { bar.visible = false; bar.visible = true } },
            { tag: "new parent", act: bar => { bar.parent = testCase } },
            { tag: "function", act: bar => bar.settleIndicatorGeometry() }
        ]
    }

    function test_settle_triggers(row) {
        const bar = createBar({ currentIndex: 0 })
        settled(bar)
        row.act(bar)
        compare(bar.indicatorGeometrySettled, false)
        bar.currentIndex = 1
        compare(bar.selectionIndicator.x, expectedX(bar))
        settled(bar)
    }

    // A scroll of the tab list moves the indicator with the tabs at once.
    function test_no_slide_on_scroll() {
        const bar = createBar({ width: 180, currentIndex: 1 })
        settled(bar)
        const list = bar.contentItem
        verify(list.contentWidth > list.width)
        const before = bar.selectionIndicator.x
        const scroll = list.contentX
        list.contentX = scroll === 40 ? 30 : 40
        compare(bar.indicatorGeometrySettled, false)
        compare(bar.selectionX, bar.leftPadding + bar.itemAt(1).x - list.contentX)
        compare(bar.selectionIndicator.x, before + scroll - list.contentX)
        settled(bar)
        // A tab change that scrolls the new tab into view does not slide
        // either: once the list scrolls, the indicator is in its place.
        list.contentX = 0
        settled(bar)
        bar.currentIndex = 2
        tryVerify(() => list.contentX > 0, 10000)
        compare(bar.indicatorGeometrySettled, false)
        compare(bar.selectionIndicator.x, expectedX(bar))
    }

    function test_disabled_or_hidden_bar_never_slides_data() {
        return [
            { tag: "disabled", props: { enabled: false } },
            { tag: "hidden", props: { visible: false } }
        ]
    }

    function test_disabled_or_hidden_bar_never_slides(row) {
        const bar = createBar(Object.assign({ currentIndex: 0 }, row.props))
        tryCompare(bar, "indicatorGeometrySettled", true, 10000)
        compare(bar.selectionAnimationEnabled, false)
        bar.currentIndex = 2
        compare(bar.selectionIndicator.x, expectedX(bar))
    }

    // A scrolled content item counts from the start; one without contentX
    // counts as not scrolled, with no warning.
    function test_content_items() {
        const bar = createTemporaryQmlObject("import QtQuick; import Kvrd.Vovezero; AppTabBar {"
                                             + " width: 300; leftPadding: 5;"
                                             + " contentItem: Flickable { contentWidth: 900; contentX: 25 } }",
                                             host)
        bar.addItem(tabComponent.createObject(bar, { text: "Один", x: 30 }))
        bar.currentIndex = 0
        compare(bar.selectionX, 10)
        bar.contentItem = createTemporaryQmlObject("import QtQuick; Item {}", testCase)
        compare(bar.selectionX, 35)
        compare(bar.indicatorGeometrySettled, false)
        tryCompare(bar, "indicatorGeometrySettled", true, 10000)
    }

    function test_tab_button_colors_data() {
        const rows = []
        const states = [
            { tag: "rest", text: "controlTextColor", fill: "transparent" },
            { tag: "hovered", hover: true, text: "controlTextColor", fill: "controlHoverColor" },
            { tag: "down", hover: true, down: true, text: "controlTextColor", fill: "controlPressedColor" },
            { tag: "checked", checked: true, text: "accentColor", fill: "selectedColor", weight: Font.Medium },
            { tag: "checked hovered", checked: true, hover: true, text: "accentColor", fill: "selectedHoverColor",
              weight: Font.Medium },
            { tag: "checked down", checked: true, down: true, text: "accentColor", fill: "selectedPressedColor",
              weight: Font.Medium },
            { tag: "focused", focus: true, text: "controlTextColor", fill: "transparent", border: 2 },
            { tag: "disabled checked", disabled: true, checked: true, text: "stronglyDisabledTextColor",
              fill: "disabledControlColor", weight: Font.Medium }
        ]
        for (const mode of ["light", "dark"])
            for (const s of states)
                rows.push(Object.assign({}, s, { tag: mode + ": " + s.tag, mode: mode }))
        return rows
    }

    function test_tab_button_colors(row) {
        Theme.setThemeMode(row.mode)
        const button = createTemporaryObject(buttonComponent, host, { checked: !!row.checked,
                                                                      enabled: !row.disabled })
        if (row.hover)
            mouseMove(button, 5, 5)
        if (row.down)
            button.down = true
        if (row.focus)
            button.forceActiveFocus(Qt.TabFocusReason)
        const s = button.applicationStyle
        compare(Token.name(button.contentItem.color), Token.resolve(Theme, s, row.text))
        tryCompare(button.background, "color", Qt.color(Token.resolve(Theme, s, row.fill)), 10000)
        compare(button.background.border.width, row.border || 0)
        compare(Token.name(button.background.border.color), Token.name(Theme.focusColor))
        compare(button.font.weight, row.weight || Font.Normal)
    }

    // The underline marks a checked tab only outside a bar.
    function test_underline() {
        const button = createTemporaryObject(buttonComponent, host, { checked: true, width: 120 })
        const line = findChild(button.background, "underline")
        verify(!button.inTabBar)
        verify(line.visible)
        compare(line.height, 2)
        compare(line.width, 120 - 2 * button.applicationStyle.menuHorizontalPadding)
        compare(line.x, button.applicationStyle.menuHorizontalPadding)
        compare(line.y, button.background.height - 2)
        compare(Token.name(line.color), Token.name(Theme.accentColor))
        button.checked = false
        verify(!line.visible)

        const bar = createBar({ currentIndex: 0 })
        const inBar = bar.itemAt(0)
        verify(inBar.inTabBar)
        verify(inBar.checked)
        verify(!findChild(inBar.background, "underline").visible)
        bar.removeItem(inBar)
        verify(!inBar.inTabBar)
        inBar.destroy()
    }

    function test_tab_button_sizes() {
        const button = createTemporaryObject(buttonComponent, host, { text: "A" })
        compare(button.implicitWidth, 56)
        compare(button.implicitHeight, button.applicationStyle.titleBarHeight)
        compare([button.leftPadding, button.topPadding], [12, 2])
        button.text = "Спектр огибающей вибрации"
        compare(button.implicitWidth, button.contentItem.implicitWidth + 24)
        Theme.uiScale = 2
        button.text = "A"
        compare(button.implicitWidth, 112)
        compare(button.implicitHeight, 48)
    }

    // [props, width, elided, tool tip]
    function test_elision_tool_tip_data() {
        const longText = "Спектр огибающей вибрации"
        return [
            { tag: "fits", props: { text: "Спектр" }, width: 200, elided: false, tip: "" },
            { tag: "elided", props: { text: longText }, width: 80, elided: true, tip: longText },
            { tag: "own text, elided", props: { text: longText, toolTipText: "Своя" }, width: 80, elided: true,
              tip: "Своя" },
            { tag: "own text, fits", props: { text: "Спектр", toolTipText: "Своя" }, width: 200, elided: false,
              tip: "Своя" },
            { tag: "wrapped", props: { text: longText, wrapText: true }, width: 80, elided: false, tip: "" }
        ]
    }

    function test_elision_tool_tip(row) {
        const button = createTemporaryObject(buttonComponent, host,
                                             Object.assign({ x: 300, width: row.width, height: 60 }, row.props))
        const caption = button.contentItem
        const tip = findChild(button, "toolTip")
        compare(caption.truncated, row.elided)
        compare(tip.text, row.tip)
        compare(caption.elide, button.wrapText ? Text.ElideNone : Text.ElideRight)
        compare(caption.wrapMode, button.wrapText ? Text.Wrap : Text.NoWrap)
        if (button.wrapText)
            verify(caption.lineCount > 1)
        if (row.tip === "")
            return
        mouseMove(button, 5, 5)
        tryCompare(tip, "opened", true, 10000)
        compare(tip.x, Math.round((button.width - tip.width) / 2))
        compare(tip.y, button.height + 4)
    }
}
