import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppMenu, AppMenuItem and AppMenuSeparator: sizes from the density tokens,
// the check mark and chevron, the colour precedence and the fade.
TestCase {
    id: testCase
    name: "Menus"
    when: windowShown
    visible: true
    width: 600
    height: 500

    readonly property ApplicationStyle style: Theme.forDensity(Theme.densityMode)

    Component {
        id: menuComponent
        AppMenu {
            property var opacities: []
            x: 20
            y: 20
            onOpacityChanged: opacities.push(opacity)
            Action { text: "Действие" }
            AppMenuItem { objectName: "plain"; text: "Обычный" }
            AppMenuItem { objectName: "hidden"; text: "Скрытый"; visible: false }
            AppMenuSeparator { objectName: "separator" }
            AppMenuSeparator { objectName: "hiddenSeparator"; visible: false }
            AppMenuItem { objectName: "checkable"; text: "Отметка"; checkable: true }
            Menu { title: "Подменю"; AppMenuItem { text: "Внутри" } }
        }
    }

    Component {
        id: itemComponent
        AppMenuItem { text: "Пункт" }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function openMenu() {
        const menu = createTemporaryObject(menuComponent, testCase)
        menu.open()
        tryCompare(menu, "opened", true)
        return menu
    }

    function entry(menu, name) {
        for (let i = 0; i < menu.count; ++i)
            if (menu.itemAt(i).objectName === name)
                return menu.itemAt(i)
        return null
    }

    // The menu's own settings, and items for actions and sub-menus come from
    // its delegate.
    function test_menu_settings() {
        const menu = openMenu()
        compare(menu.padding, style.controlVerticalPadding)
        compare(menu.font.pixelSize, style.fontSizeControl)
        compare(menu.font.family, Theme.fontFamily)
        compare(menu.background.implicitWidth, Theme.scaled(210))
        compare(Token.name(menu.background.color), Token.name(Theme.panelColor))
        compare(Token.name(menu.background.border.color), Token.name(Theme.controlBorderColor))
        compare(menu.background.radius, style.popupRadius)
        const action = menu.itemAt(0)
        compare(action.text, "Действие")
        verify(action.touchMode !== undefined, "an action's item is an AppMenuItem")
        const sub = menu.itemAt(menu.count - 1)
        verify(sub.subMenu !== null)
        verify(sub.touchMode !== undefined, "a sub-menu's item is an AppMenuItem")
        compare(sub.contentItem.textFormat, Text.PlainText)
    }

    // Hidden entries take no height: the menu is as high as its visible rows.
    function test_hidden_entries_take_no_height() {
        const menu = openMenu()
        compare(entry(menu, "hidden").implicitHeight, 0)
        compare(entry(menu, "hiddenSeparator").implicitHeight, 0)
        const separator = entry(menu, "separator")
        compare(separator.implicitHeight, Theme.scaled(9))
        compare(separator.topPadding, Theme.scaled(4))
        compare(separator.contentItem.implicitWidth, Theme.scaled(190))
        compare(separator.contentItem.implicitHeight, style.borderWidth)
        compare(Token.name(separator.contentItem.color), Token.name(style.subtleBorderColor))
        let visibleRows = 0
        for (let i = 0; i < menu.count; ++i)
            visibleRows += menu.itemAt(i).visible ? menu.itemAt(i).implicitHeight : 0
        tryCompare(menu.contentItem, "contentHeight", visibleRows)
        entry(menu, "hidden").visible = true
        tryCompare(menu.contentItem, "contentHeight", visibleRows + entry(menu, "hidden").implicitHeight)
    }

    function test_item_geometry_data() {
        return [
            { tag: "plain", props: {}, left: "menuHorizontalPadding", arrow: false, touch: false },
            { tag: "checkable unchecked", props: { checkable: true }, left: "toolButtonSize", arrow: false, touch: false },
            { tag: "checkable checked", props: { checkable: true, checked: true }, left: "toolButtonSize", arrow: false, touch: false },
            { tag: "touch", props: { touchMode: true }, left: "menuHorizontalPadding", arrow: false, touch: true },
            { tag: "compact touch", props: { touchMode: true, densityMode: "compact" }, left: "menuHorizontalPadding", arrow: false, touch: true },
            { tag: "compact", props: { densityMode: "compact" }, left: "menuHorizontalPadding", arrow: false, touch: false }
        ]
    }

    // Paddings and row height, the indicator only for checkable items.
    function test_item_geometry(row) {
        const item = createTemporaryObject(itemComponent, testCase, row.props)
        const s = item.applicationStyle
        compare(s, Theme.forDensity(item.densityMode))
        compare(item.leftPadding, s[row.left])
        compare(item.rightPadding, s.menuHorizontalPadding)
        compare(item.topPadding, s.controlVerticalPadding)
        const rowHeight = row.touch ? Theme.scaled(44) : s.menuItemHeight
        compare(item.implicitHeight, Math.max(rowHeight, item.contentItem.implicitHeight + 2 * s.controlVerticalPadding))
        verify(item.implicitHeight >= rowHeight)
        compare(item.indicator.visible, !!row.props.checkable)
        compare(item.indicator.checked, !!row.props.checked)
        compare(item.indicator.x, s.controlHorizontalPadding)
        compare(item.indicator.y, Math.round((item.height - item.indicator.height) / 2))
        compare(item.arrow.visible, false)
        compare(item.font.pixelSize, s.fontSizeControl)
    }

    // At least 210 px, and wider with a long text by exactly the text.
    function test_implicit_width_follows_text() {
        const item = createTemporaryObject(itemComponent, testCase)
        compare(item.implicitWidth, Theme.scaled(210))
        item.text = "Очень длинный пункт меню, который не помещается в двести десять пикселей"
        const expected = Math.ceil(item.contentItem.implicitWidth) + item.leftPadding + item.rightPadding
        verify(expected > Theme.scaled(210))
        compare(item.implicitWidth, expected)
        item.checkable = true
        compare(item.implicitWidth, Math.ceil(item.contentItem.implicitWidth) + item.leftPadding + item.rightPadding)
    }

    function test_chevron_data() {
        return [{ tag: "left to right", mirrored: false }, { tag: "mirrored", mirrored: true }]
    }

    // The chevron of a sub-menu entry: at the right pointing right, or at the
    // left pointing left in a mirrored layout; room kept for it at the right.
    function test_chevron(row) {
        const menu = createTemporaryObject(menuComponent, testCase)
        menu.contentItem.LayoutMirroring.enabled = row.mirrored
        menu.contentItem.LayoutMirroring.childrenInherit = true
        menu.open()
        tryCompare(menu, "opened", true)
        const sub = menu.itemAt(menu.count - 1)
        const s = sub.applicationStyle
        compare(sub.mirrored, row.mirrored)
        verify(sub.arrow.visible)
        compare(sub.arrow.width, Theme.scaled(8))
        compare(sub.arrow.height, Theme.scaled(12))
        compare(sub.rightPadding, s.menuHorizontalPadding + Theme.scaled(8) + s.controlSpacing)
        compare(sub.arrow.x, row.mirrored ? s.menuHorizontalPadding
                                          : sub.width - sub.arrow.width - s.menuHorizontalPadding)
        compare(sub.arrow.y, Math.round((sub.height - sub.arrow.height) / 2))
        compare(sub.arrow.scale, row.mirrored ? -1 : 1)
        compare(Token.name(sub.arrow.strokeColor), Token.name(s.textColor))
    }

    function test_colours_data() {
        return [
            { tag: "normal", enabled: true, down: false, highlighted: false, fill: "panelColor" },
            { tag: "highlighted", enabled: true, down: false, highlighted: true, fill: "controlHoverColor" },
            { tag: "pressed over highlighted", enabled: true, down: true, highlighted: true, fill: "controlPressedColor" },
            { tag: "disabled over pressed", enabled: false, down: true, highlighted: true, fill: "panelAlternativeColor" },
            { tag: "disabled", enabled: false, down: false, highlighted: false, fill: "panelAlternativeColor" }
        ]
    }

    // Fill in the order disabled, pressed, highlighted, normal; the text,
    // check mark and chevron follow only the enabled state.
    function test_colours(row) {
        const item = createTemporaryObject(itemComponent, testCase,
                                           { checkable: true, checked: true, enabled: row.enabled })
        item.down = row.down
        item.highlighted = row.highlighted
        const s = item.applicationStyle
        compare(Token.name(item.background.color), Token.name(s[row.fill]))
        compare(Token.name(item.contentItem.color), Token.name(row.enabled ? s.textColor : s.disabledTextColor))
        compare(Token.name(item.indicator.strokeColor), Token.name(row.enabled ? s.accentColor : s.disabledTextColor))
        compare(Token.name(item.arrow.strokeColor), Token.name(row.enabled ? s.textColor : s.disabledTextColor))
        compare(item.hoverEnabled, row.enabled)
        compare(item.background.border.width, 0)
    }

    // Hover lights a row; keyboard focus draws the focus border.
    function test_hover_and_focus() {
        const menu = openMenu()
        const plain = entry(menu, "plain")
        tryCompare(plain, "height", plain.implicitHeight)
        mouseMove(plain, plain.width / 2, plain.height / 2)
        tryCompare(plain, "hovered", true)
        compare(Token.name(plain.background.color), Token.name(plain.applicationStyle.controlHoverColor))
        plain.forceActiveFocus()
        compare(plain.background.border.width, plain.applicationStyle.focusBorderWidth)
        compare(Token.name(plain.background.border.color), Token.name(plain.applicationStyle.focusColor))
    }

    // The menu fades in from transparent and out again over the Theme's
    // popup duration (0 under reduced motion).
    function test_fade() {
        compare(Theme.popupAnimationDuration, Theme.reducedMotion ? 0 : 120)
        const menu = createTemporaryObject(menuComponent, testCase)
        menu.open()
        if (Theme.popupAnimationDuration > 0)
            verify(menu.opacity < 1, "the fade starts transparent")
        tryCompare(menu, "opened", true)
        compare(menu.opacity, 1)
        menu.opacities = []
        menu.close()
        // The fade out runs over the Theme's duration; on a busy machine it
        // may show no frame in between, so its values are not sampled.
        if (Theme.popupAnimationDuration > 0) {
            verify(menu.exit.running, "the fade out runs")
            const fade = menu.exit.animations[0]
            compare([fade.property, fade.from, fade.to, fade.duration], ["opacity", 1, 0, Theme.popupAnimationDuration])
        }
        tryCompare(menu, "visible", false)
        if (Theme.popupAnimationDuration > 0)
            verify(menu.opacities.some(o => o < 1), "faded out: " + menu.opacities)
    }
}
