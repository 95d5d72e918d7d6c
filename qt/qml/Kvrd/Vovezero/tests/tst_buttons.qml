import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppButton, AppToolButton and HeaderButton: the colour tables over their
// states, sizes, the press overlay, keyboard focus and the tool tip.
TestCase {
    id: testCase
    name: "Buttons"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 600
    height: 400

    Item {
        id: host
        width: 600
        height: 400

        // Takes focus first, so that Tab moves on to the button under test.
        Rectangle {
            id: before
            width: 10
            height: 10
            activeFocusOnTab: true
        }
    }

    Component {
        id: appButton
        AppButton {
            x: 40
            y: 40
            text: "Применить"
            hoverAnimationDuration: 0
        }
    }
    Component {
        id: toolButton
        AppToolButton {
            x: 40
            y: 40
            text: "≡"
            hoverAnimationDuration: 0
        }
    }
    Component {
        id: headerButton
        HeaderButton {
            x: 40
            y: 40
            text: "Записи"
        }
    }
    Component {
        id: narrowWindow
        Window {
            property alias button: button
            width: 300
            height: 200
            visible: true
            AppButton {
                id: button
                x: 10
                y: 100
                text: "Сохранить"
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
        mouseMove(host, host.width - 1, host.height - 1)
    }

    function cleanup() {
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        Theme.densityMode = "normal"
    }

    function create(component, props) {
        const button = createTemporaryObject(component, host, props)
        verify(button !== null)
        return button
    }

    // Puts the button into a row's state: pointer over it, held down, focus
    // by keyboard.
    function enter(button, row) {
        if (row.hover)
            mouseMove(button, button.width / 2, button.height / 2)
        if (row.down)
            button.down = true
        if (row.focus) {
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.visualFocus)
        }
        compare(button.hovered, !!row.hover)
    }

    function checkColors(button, row, content, background) {
        const s = button.applicationStyle
        compare(Token.name(content.color), Token.resolve(Theme, s, row.text), "text")
        tryCompare(background, "color", Qt.color(Token.resolve(Theme, s, row.fill)), 10000, "fill")
        compare(Token.name(background.border.color), Token.resolve(Theme, s, row.border), "border")
        compare(background.border.width, s[row.width], "border width")
    }

    // Each row runs in light and dark: the tokens differ between the modes.
    function inModes(rows) {
        const out = []
        for (const mode of ["light", "dark"])
            for (const row of rows)
                out.push(Object.assign({}, row, { tag: mode + ": " + row.tag, mode: mode }))
        return out
    }

    function test_app_button_states_data() {
        return inModes([
            { tag: "rest", text: "controlTextColor", fill: "controlColor", border: "controlBorderColor",
              width: "borderWidth", weight: Font.Normal },
            { tag: "hovered", hover: true, text: "controlTextColor", fill: "controlHoverColor",
              border: "controlBorderColor", width: "borderWidth", weight: Font.Normal },
            { tag: "down", down: true, text: "controlTextColor", fill: "controlPressedColor",
              border: "controlBorderColor", width: "borderWidth", weight: Font.Normal },
            { tag: "checked", props: { checkable: true, checked: true }, text: "accentPressedColor",
              fill: "selectedColor", border: "accentColor", width: "borderWidth", weight: Font.Normal },
            { tag: "checked hovered", props: { checkable: true, checked: true }, hover: true,
              text: "accentPressedColor", fill: "selectedHoverColor", border: "accentColor", width: "borderWidth",
              weight: Font.Normal },
            { tag: "checked down", props: { checkable: true, checked: true }, down: true, hover: true,
              text: "accentPressedColor", fill: "selectedPressedColor", border: "accentColor", width: "borderWidth",
              weight: Font.Normal },
            { tag: "focused", focus: true, text: "controlTextColor", fill: "controlColor", border: "focusColor",
              width: "focusBorderWidth", weight: Font.Normal },
            { tag: "accent", props: { accentButton: true }, text: "text:primaryActionColor",
              fill: "primaryActionColor", border: "primaryActionColor", width: "borderWidth", weight: Font.Medium },
            { tag: "accent hovered keeps its fill", props: { accentButton: true }, hover: true, down: true,
              text: "text:primaryActionColor", fill: "primaryActionColor", border: "primaryActionColor",
              width: "borderWidth", weight: Font.Medium },
            { tag: "accent with own colour", props: { accentButton: true, accentColor: "#0a0a0a" },
              text: "Theme.inverseTextColor", fill: "#0a0a0a", border: "#0a0a0a",
              width: "borderWidth", weight: Font.Medium },
            { tag: "danger", props: { dangerButton: true }, text: "text:dangerActionColor",
              fill: "dangerActionColor", border: "dangerActionColor", width: "borderWidth", weight: Font.Medium },
            { tag: "danger wins over accent", props: { dangerButton: true, accentButton: true, checkable: true,
                                                        checked: true },
              text: "text:dangerActionColor", fill: "dangerActionColor", border: "dangerActionColor",
              width: "borderWidth", weight: Font.Medium },
            { tag: "focused accent", props: { accentButton: true }, focus: true, text: "text:primaryActionColor",
              fill: "primaryActionColor", border: "focusColor", width: "focusBorderWidth", weight: Font.Medium },
            { tag: "disabled", props: { enabled: false }, text: "stronglyDisabledTextColor",
              fill: "disabledControlColor", border: "disabledBorderColor", width: "borderWidth", weight: Font.Normal },
            { tag: "disabled accent", props: { enabled: false, accentButton: true }, hover: false,
              text: "stronglyDisabledTextColor", fill: "disabledControlColor", border: "disabledBorderColor",
              width: "borderWidth", weight: Font.Medium },
            { tag: "disabled checked", props: { enabled: false, checkable: true, checked: true },
              text: "stronglyDisabledTextColor", fill: "disabledControlColor", border: "disabledBorderColor",
              width: "borderWidth", weight: Font.Normal }
        ])
    }

    function test_app_button_states(row) {
        Theme.setThemeMode(row.mode)
        const button = create(appButton, row.props || {})
        enter(button, row)
        checkColors(button, row, button.contentItem, button.background)
        compare(button.font.weight, row.weight)
        compare(button.opacity, 1)
    }

    function test_tool_button_states_data() {
        return inModes([
            { tag: "rest", text: "controlTextColor", fill: "controlColor", border: "controlBorderColor",
              width: "borderWidth", weight: Font.Normal },
            { tag: "hovered", hover: true, text: "controlTextColor", fill: "controlHoverColor",
              border: "controlBorderColor", width: "borderWidth", weight: Font.Normal },
            { tag: "down", down: true, text: "controlTextColor", fill: "controlPressedColor",
              border: "controlBorderColor", width: "borderWidth", weight: Font.Normal },
            { tag: "checked", props: { checkable: true, checked: true }, text: "Theme.actionTextColor",
              fill: "primaryActionColor", border: "focusColor", width: "borderWidth", weight: Font.Medium },
            { tag: "checked hovered", props: { checkable: true, checked: true }, hover: true,
              text: "Theme.actionTextColor", fill: "primaryActionHoverColor", border: "focusColor",
              width: "borderWidth", weight: Font.Medium },
            { tag: "checked down", props: { checkable: true, checked: true }, hover: true, down: true,
              text: "Theme.actionTextColor", fill: "primaryActionPressedColor", border: "focusColor",
              width: "borderWidth", weight: Font.Medium },
            { tag: "focused", focus: true, text: "controlTextColor", fill: "controlColor", border: "focusColor",
              width: "focusBorderWidth", weight: Font.Normal },
            { tag: "disabled checked", props: { enabled: false, checkable: true, checked: true },
              text: "stronglyDisabledTextColor", fill: "disabledControlColor", border: "disabledBorderColor",
              width: "borderWidth", weight: Font.Medium }
        ])
    }

    function test_tool_button_states(row) {
        Theme.setThemeMode(row.mode)
        const button = create(toolButton, row.props || {})
        enter(button, row)
        checkColors(button, row, button.contentItem, button.background)
        compare(button.font.weight, row.weight)
    }

    function test_header_button_states_data() {
        return inModes([
            { tag: "rest", text: "inverseTextColor", fill: "transparent", border: "shellControlBorderColor",
              width: "borderWidth", weight: Font.Medium },
            { tag: "hovered", hover: true, text: "inverseTextColor", fill: "shellControlHoverColor",
              border: "shellBorderColor", width: "borderWidth", weight: Font.Medium },
            { tag: "down", hover: true, down: true, text: "inverseTextColor", fill: "shellControlPressedColor",
              border: "shellBorderColor", width: "borderWidth", weight: Font.Medium },
            { tag: "checked", props: { checkable: true, checked: true }, text: "inverseTextColor",
              fill: "Theme.navigationFillColor", border: "focusColor", width: "borderWidth", weight: Font.DemiBold },
            { tag: "danger rest", props: { dangerAction: true }, text: "inverseTextColor", fill: "transparent",
              border: "shellControlBorderColor", width: "borderWidth", weight: Font.Medium },
            { tag: "danger hovered", props: { dangerAction: true }, hover: true, text: "shellDangerTextColor",
              fill: "shellDangerHoverColor", border: "shellDangerBorderColor", width: "borderWidth",
              weight: Font.Medium },
            { tag: "danger down", props: { dangerAction: true }, hover: true, down: true,
              text: "shellDangerTextColor", fill: "shellDangerPressedColor", border: "shellDangerBorderColor",
              width: "borderWidth", weight: Font.Medium },
            { tag: "navigation item", props: { navigationItem: true }, text: "inverseTextColor",
              fill: "transparent", border: "shellControlBorderColor", width: "none", weight: Font.Medium },
            { tag: "navigation item focused", props: { navigationItem: true }, focus: true,
              text: "inverseTextColor", fill: "transparent", border: "focusColor", width: "focusBorderWidth",
              weight: Font.Medium },
            { tag: "disabled checked stays at rest", props: { enabled: false, checkable: true, checked: true },
              text: "inverseTextColor", fill: "Theme.navigationFillColor", border: "focusColor",
              width: "borderWidth", weight: Font.DemiBold }
        ])
    }

    function test_header_button_states(row) {
        Theme.setThemeMode(row.mode)
        const button = create(headerButton, row.props || {})
        if (row.focus)
            button.focusPolicy = Qt.StrongFocus
        enter(button, row)
        if (row.width === "none") {
            compare(button.background.border.width, 0)
            row = Object.assign({}, row, { width: "borderWidth" })
            button.navigationItem = false
        }
        checkColors(button, row, button.contentItem, button.background)
        compare(button.font.weight, row.weight)
        compare(button.opacity, button.enabled ? 1 : Theme.disabledOpacity)
    }

    function test_header_button_touch_mode() {
        const button = create(headerButton, { densityMode: "compact" })
        compare(button.applicationStyle, Theme.compactStyle)
        compare(button.implicitHeight, Theme.compactStyle.controlHeight)
        button.touchMode = true
        compare(button.applicationStyle, Theme.touchStyle)
        compare(button.font.pixelSize, Theme.touchStyle.fontSizeSubtitle)
        compare(button.leftPadding, Theme.touchStyle.buttonHorizontalPadding)
        verify(button.implicitHeight >= Theme.scaled(48))
        Theme.uiScale = 2
        verify(button.implicitHeight >= 96)
        compare(button.implicitWidth, Math.max(176, Math.ceil(button.contentItem.implicitWidth)
                                                    + 2 * Theme.touchStyle.buttonHorizontalPadding))
    }

    // [component, props, density, uiScale, width, height]: a number is
    // exact, a function of the button gives the expected value.
    function test_implicit_sizes_data() {
        const textWidth = b => Math.ceil(b.contentItem.implicitWidth) + b.leftPadding + b.rightPadding
        const textHeight = b => b.contentItem.implicitHeight + b.topPadding + b.bottomPadding
        const longText = "Сохранить все изменения проекта"
        return [
            { tag: "button, empty text", c: appButton, props: { text: "" }, density: "normal", scale: 1,
              w: 80, h: 38 },
            { tag: "button, empty text, scale 2", c: appButton, props: { text: "" }, density: "normal", scale: 2,
              w: 160, h: 76 },
            { tag: "button, compact", c: appButton, props: { text: "" }, density: "compact", scale: 1,
              w: 80, h: 30 },
            { tag: "button, long text", c: appButton, props: { text: longText }, density: "normal", scale: 1,
              w: textWidth, h: 38 },
            { tag: "button, large font", c: appButton, props: { text: "Ж", "font.pixelSize": 40 },
              density: "normal", scale: 1, w: 80, h: textHeight },
            { tag: "tool button, glyph", c: toolButton, props: {}, density: "normal", scale: 1, w: 36, h: 36 },
            { tag: "tool button, long text", c: toolButton, props: { text: longText }, density: "touch", scale: 1,
              w: textWidth, h: 48 },
            { tag: "tool button, compact icon", c: toolButton, props: { text: longText, compactIcon: true },
              density: "normal", scale: 1, w: 24, h: 24 },
            { tag: "tool button, compact icon, touch", c: toolButton, props: { text: longText, compactIcon: true },
              density: "touch", scale: 1, w: 36, h: 36 },
            { tag: "header button, short", c: headerButton, props: { text: "A" }, density: "normal", scale: 1,
              w: 88, h: 38 },
            { tag: "header button, longText", c: headerButton, props: { text: longText }, density: "normal", scale: 1,
              w: textWidth, h: 38 }
        ]
    }

    function test_implicit_sizes(row) {
        Theme.uiScale = row.scale
        const props = Object.assign({ densityMode: row.density }, row.props)
        const button = create(row.c, props)
        const value = v => typeof v === "function" ? v(button) : v
        compare(button.implicitWidth, value(row.w))
        compare(button.implicitHeight, value(row.h))
        if (button.compactIcon) {
            const s = button.applicationStyle
            const inset = (s.smallToolButtonSize - s.smallToolIconSize) / 2
            compare([button.leftPadding, button.rightPadding, button.topPadding, button.bottomPadding],
                    [inset, inset, inset, inset])
            compare(button.availableWidth, s.smallToolIconSize)
        }
    }

    function test_press_overlay_data() {
        return [
            { tag: "plain", props: {}, visible: false, opacity: 0 },
            { tag: "accent at rest", props: { accentButton: true }, visible: true, opacity: 0 },
            { tag: "accent hovered", props: { accentButton: true }, hover: true, visible: true, opacity: 0.08 },
            { tag: "danger down", props: { dangerButton: true }, hover: true, down: true, visible: true,
              opacity: 0.16 },
            { tag: "down without hover", props: { accentButton: true }, down: true, visible: true, opacity: 0.16 },
            { tag: "disabled accent", props: { accentButton: true, enabled: false }, visible: false, opacity: 0 }
        ]
    }

    function test_press_overlay(row) {
        const button = create(appButton, row.props)
        const overlay = findChild(button.background, "pressOverlay")
        verify(overlay)
        enter(button, row)
        compare(overlay.visible, row.visible)
        compare(overlay.opacity, row.opacity)
        compare(Token.name(overlay.color), Token.name(Theme.pressedOverlayColor))
        compare(overlay.radius, button.background.radius)
    }

    // Fill and overlay fade over hoverAnimationDuration; the text does not.
    function test_hover_is_animated() {
        const button = create(appButton, { hoverAnimationDuration: 400, accentButton: true })
        const plain = create(appButton, { hoverAnimationDuration: 400, x: 300 })
        const overlay = findChild(button.background, "pressOverlay")
        mouseMove(button, 10, 10)
        wait(100)
        verify(overlay.opacity > 0 && overlay.opacity < 0.08, "overlay at " + overlay.opacity)
        mouseMove(plain, 10, 10)
        wait(100)
        verify(!Qt.colorEqual(plain.background.color, Theme.controlColor))
        verify(!Qt.colorEqual(plain.background.color, Theme.controlHoverColor))
        tryCompare(plain.background, "color", Theme.controlHoverColor)
    }

    function test_focus_by_keyboard() {
        const button = create(appButton, {})
        const ring = findChild(button, "focusRing")
        verify(ring)
        compare(ring.visible, false)
        before.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(button.activeFocus && button.visualFocus)
        compare(ring.visible, true)
        compare([ring.x, ring.y, ring.width, ring.height],
                [-3, -3, button.width + 6, button.height + 6])
        compare(ring.radius, button.applicationStyle.controlRadius + 3)
        compare(Token.name(ring.border.color), Token.name(Theme.focusColor))
        compare(ring.border.width, Theme.focusBorderWidth)
        compare(Token.name(ring.color), "#00000000")
        compare(button.background.border.width, Theme.focusBorderWidth)

        // A click focuses without the ring.
        before.forceActiveFocus()
        mouseClick(button)
        verify(button.activeFocus && !button.visualFocus)
        compare(ring.visible, false)
        compare(Token.name(button.background.border.color), Token.name(Theme.controlBorderColor))
    }

    function test_disabled_button_takes_no_focus() {
        const button = create(appButton, { enabled: false })
        const after = create(appButton, { x: 300 })
        const ring = findChild(button, "focusRing")
        before.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(after.activeFocus)
        verify(!button.activeFocus)
        compare(ring.visible, false)
        compare(Token.name(button.background.border.color), Token.name(Theme.disabledBorderColor))
    }

    function test_tool_tip_data() {
        return [
            { tag: "app button", c: appButton },
            { tag: "tool button", c: toolButton }
        ]
    }

    // After the delay only, only with a text; hidden at once when the
    // target is disabled or hidden; at the default position.
    function test_tool_tip(row) {
        const button = create(row.c, { toolTipText: "Подсказка", y: 200 })
        const tip = findChild(button, "toolTip")
        verify(tip)
        compare(tip.target, button)
        compare(tip.delay, 400)
        compare(tip.timeout, 5000)
        compare(tip.densityMode, button.densityMode)
        button.densityMode = "touch"
        compare(tip.applicationStyle, Theme.touchStyle)
        compare(tip.padding, Theme.touchStyle.tooltipPadding)
        compare(tip.contentItem.textFormat, Text.PlainText)

        mouseMove(button, 5, 5)
        wait(200)
        verify(!tip.opened)
        tryCompare(tip, "opened", true, 10000)
        compare(tip.x, (button.width - tip.implicitWidth) / 2)
        verify(tip.y < 0)

        button.enabled = false
        verify(!tip.visible)
        button.enabled = true
        mouseMove(button, 6, 6)
        tryCompare(tip, "opened", true, 10000)
        button.visible = false
        verify(!tip.visible)
        button.visible = true

        button.toolTipText = ""
        mouseMove(button, 7, 7)
        wait(600)
        verify(!tip.opened)
    }

    // At most the window's width less both margins, else 420 px; a short text
    // is as wide as it is, a longText one wraps at the limit.
    function test_tool_tip_width() {
        const window = createTemporaryObject(narrowWindow, null)
        testTools.waitForFrame(window.contentItem)
        const tip = findChild(window.button, "toolTip")
        compare(tip.margins, 8)
        compare(tip.maximumWidth, 284)
        tip.text = "Коротко"
        const oneLine = tip.implicitHeight
        verify(tip.width < 284)
        compare(tip.width, Math.min(284, tip.leftPadding + tip.rightPadding
                                    + tip.contentItem.implicitWidth), 1)
        tip.text = "Длинная подсказка, которая не помещается в одну строку узкого окна и переносится по словам"
        compare(tip.width, 284)
        window.width = 1000
        tryCompare(tip, "maximumWidth", 420)
        compare(tip.width, 420)
        window.width = 10
        tryCompare(tip, "maximumWidth", 1)
        window.width = 300
        tryCompare(tip, "maximumWidth", 284)
        tip.visible = true
        tryCompare(tip, "opened", true)
        verify(tip.contentItem.lineCount > 1)
        verify(tip.implicitHeight > oneLine)
        tip.visible = false

        const loose = createTemporaryQmlObject("import Kvrd.Vovezero; AppToolTip { target: null; text: 'x' }",
                                               testCase)
        compare(loose.target, null)
        compare(loose.maximumWidth, 420)
        compare(loose.visible, false)
    }

    // An owner's own condition replaces hover and focus.
    function test_tool_tip_owner_condition() {
        const button = create(appButton, { toolTipText: "Подсказка" })
        const tip = findChild(button, "toolTip")
        tip.active = false
        mouseMove(button, 5, 5)
        wait(600)
        verify(!tip.opened)
        mouseMove(host, host.width - 1, host.height - 1)
        tip.active = true
        tryCompare(tip, "opened", true, 10000)
    }
}
