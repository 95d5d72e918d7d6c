import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppHelpButton and its help window: the first geometry from the measured
// text on each screen, reopening an open window, the scroll rule, the owner's
// screen, a hidden button, the disabled look and very large texts.
TestCase {
    id: testCase
    name: "HelpButton"
    when: windowShown
    visible: true
    width: 400
    height: 300

    readonly property string longText: {
        const paragraphs = []
        for (let i = 0; i < 60; ++i)
            paragraphs.push("Абзац " + i + ": спектр показывает амплитуды гармоник вращения ротора.")
        return paragraphs.join("\n\n")
    }

    Component {
        id: buttonComponent
        AppHelpButton {
            x: 20
            y: 20
            helpTitle: "Спектр"
            helpText: "Короткая справка."
        }
    }

    Component {
        id: ownerComponent
        Window {
            property alias button: button
            width: 300
            height: 200
            AppHelpButton {
                id: button
                helpText: "Справка во втором окне."
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        projectSession.reset() // qmllint disable unqualified
    }

    // The offscreen platform cannot raise a window and says so on each opening.
    function expectRaise() {
        if (Qt.platform.pluginName === "offscreen")
            ignoreWarning("This plugin does not support raise()")
    }

    function helpParts(button) {
        const win = findChild(button, "helpWindow")
        verify(win, "the button owns its help window")
        return {
            win: win,
            scroll: findChild(win.contentItem, "helpScroll"),
            bar: findChild(win.contentItem, "helpScrollBar"),
            measure: findChild(win.contentItem, "helpTextMeasure"),
            label: findChild(win.contentItem, "helpTextLabel")
        }
    }

    // The later fitting keeps a window that already lies in the usable area:
    // answering the whole screen leaves the first geometry as it was computed.
    function answerWholeScreen(screen) {
        projectSession.scriptedArea = { // qmllint disable unqualified
            x: screen.virtualX, y: screen.virtualY, width: screen.width, height: screen.height, name: screen.name
        }
    }

    function expectedGeometry(screen, measured, minimumHeight) {
        const width = Math.min(520, Math.max(Theme.scaled(320), screen.width - 32))
        const height = Math.min(380, Math.max(minimumHeight, screen.height - 80),
                                Math.max(minimumHeight, Math.ceil(measured) + 32))
        return [screen.virtualX + Math.round((screen.width - width) / 2),
                screen.virtualY + Math.round((screen.height - height) / 2), width, height]
    }

    function geometry(win) {
        return [win.x, win.y, win.width, win.height]
    }

    // Every character that the UI's own texts use (help texts, marks,
    // arrows and dashes of the QML and script files) is drawn by an installed
    // font in the Theme's family, none as a missing-glyph box.
    function test_every_symbol_has_a_glyph() {
        const used = testTools.resourceCharacters(":/qt/qml/Kvrd/Vovezero", ["*.qml", "*.js", "*.mjs"])
        verify(used.indexOf("ⓘ") >= 0 && used.indexOf("«") >= 0, "the module's texts are read")
        compare(testTools.missingGlyphs(used, Theme.fontFamily, Theme.forDensity("normal").fontSizeBody), "")
    }

    function test_help_window_settings() {
        const button = createTemporaryObject(buttonComponent, testCase)
        const p = helpParts(button)
        compare(p.win.visible, false)
        compare(p.win.modality, Qt.NonModal)
        compare(p.win.transientParent, testCase.Window.window)
        compare(p.win.title, "Спектр")
        compare(p.win.minimumWidth, Theme.scaled(320))
        compare(p.win.minimumHeight, Theme.scaled(160))
        compare(p.win.windowGeometry.scaleInitialSize, false)
        verify(p.win.flags & Qt.WindowCloseButtonHint)
        verify(p.win.flags & Qt.WindowMaximizeButtonHint)
        compare(Token.name(p.win.color), Token.name(button.applicationStyle.panelColor))
        compare(p.measure.textFormat, Text.PlainText)
        compare(p.label.textFormat, Text.PlainText)
        compare(p.measure.wrapMode, Text.WordWrap)
        compare(button.helpText, "Короткая справка.")
    }

    function test_first_geometry_data() {
        return [
            { tag: "primary, short text", screen: 0, text: "Короткая справка о спектре." },
            { tag: "primary, empty text", screen: 0, text: "" },
            { tag: "primary, long text", screen: 0, text: testCase.longText },
            { tag: "secondary, short text", screen: 1, text: "Короткая справка о спектре." },
            { tag: "secondary, long text", screen: 1, text: testCase.longText }
        ]
    }

    // Width and height from the text measured at the scroll area's width,
    // centred on the owner's whole screen, scrolled to the top.
    function test_first_geometry(row) {
        const screen = Qt.application.screens[row.screen]
        const owner = createTemporaryObject(ownerComponent, null,
                                            { screen: screen, x: screen.virtualX + 40, y: screen.virtualY + 40 })
        owner.show()
        tryCompare(owner, "visible", true)
        answerWholeScreen(screen)
        owner.button.helpText = row.text
        const p = helpParts(owner.button)
        expectRaise()
        owner.button.openHelp()
        tryCompare(p.win, "visible", true)
        compare(p.win.screen.name, screen.name)
        const expected = expectedGeometry(screen, p.measure.implicitHeight, Theme.scaled(160))
        compare(geometry(p.win), expected)
        compare(p.scroll.height, expected[3] - 32)
        compare(p.scroll.width, expected[2] - 32)
        compare(p.measure.width, p.scroll.width)
        compare(p.scroll.contentY, 0)
        compare(p.scroll.needsScroll, p.measure.implicitHeight > p.scroll.height + 0.5)
        if (row.text === "")
            compare(p.win.height, Theme.scaled(160))
        if (row.text === testCase.longText)
            compare(p.win.height, 380)
        tryVerify(() => p.scroll.activeFocus)
        p.win.close()
    }

    // An open window is only brought forward: size, place and scroll stay,
    // and helpOpened is emitted each time.
    function test_second_open_keeps_window() {
        const button = createTemporaryObject(buttonComponent, testCase, { helpText: testCase.longText })
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "helpOpened" })
        const p = helpParts(button)
        expectRaise()
        mouseClick(button)
        tryCompare(p.win, "visible", true)
        compare(spy.count, 1)
        verify(p.scroll.needsScroll)
        p.win.x += 13
        p.win.y += 7
        p.win.width = 480
        p.scroll.contentY = 120
        const before = geometry(p.win)
        expectRaise()
        mouseClick(button)
        compare(spy.count, 2)
        compare(geometry(p.win), before)
        compare(p.scroll.contentY, 120)

        // Closed means hidden: the same window opens again from the first step.
        p.win.close()
        tryCompare(p.win, "visible", false)
        compare(findChild(button, "helpWindow"), p.win)
        expectRaise()
        button.openHelp()
        tryCompare(p.win, "visible", true)
        compare(p.win.width, 520)
        compare(p.scroll.contentY, 0)
        compare(spy.count, 3)
        p.win.close()
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Scrolling only while the text is taller than the area: the bar shows,
    // the label narrows; a shortened text drops the bar and returns to the top.
    function test_scroll_rule() {
        const button = createTemporaryObject(buttonComponent, testCase, { helpText: testCase.longText })
        const p = helpParts(button)
        expectRaise()
        button.openHelp()
        tryCompare(p.win, "visible", true)
        verify(p.scroll.needsScroll)
        verify(p.scroll.interactive)
        verify(p.bar.visible)
        compare(p.bar.policy, ScrollBar.AlwaysOn)
        compare(p.bar.focusPolicy, Qt.NoFocus)
        compare(p.bar.x, p.scroll.x + p.scroll.width - p.bar.width)
        compare(p.bar.height, p.scroll.height)
        compare(p.label.width, p.scroll.width - p.bar.width - 4)
        compare(p.scroll.contentHeight, Math.ceil(p.label.implicitHeight))
        p.scroll.contentY = 200

        button.helpText = "Теперь коротко."
        verify(!p.scroll.needsScroll)
        compare(p.scroll.contentY, 0)
        verify(!p.bar.visible)
        compare(p.bar.policy, ScrollBar.AlwaysOff)
        verify(!p.scroll.interactive)
        compare(p.label.width, p.scroll.width)
        compare(p.label.text, "Теперь коротко.")
        // The size does not follow the text while the window is open.
        compare(p.win.height, 380)
        button.helpTitle = "Другой заголовок"
        compare(p.win.title, "Другой заголовок")
        p.win.close()
    }

    // A hidden button (the header keeps one) still opens its window, owned
    // by the button's window.
    function test_hidden_button_opens() {
        const button = createTemporaryObject(buttonComponent, testCase, { visible: false })
        const p = helpParts(button)
        expectRaise()
        button.openHelp()
        tryCompare(p.win, "visible", true)
        compare(p.win.transientParent, testCase.Window.window)
        p.win.close()
    }

    // The icon form, the disabled look, the tool tip and the accessible texts;
    // a text replaces the icon and sizes the button.
    function test_button_look() {
        const button = createTemporaryObject(buttonComponent, testCase)
        const s = button.applicationStyle
        const icon = findChild(button, "helpIcon")
        const label = findChild(button, "buttonLabel")
        verify(button.compactIcon)
        compare(button.implicitWidth, s.smallToolButtonSize)
        compare(button.padding, (s.smallToolButtonSize - s.smallToolIconSize) / 2)
        verify(icon.visible)
        verify(!label.visible)
        compare(icon.source, Theme.helpIconSource)
        compare(icon.width, s.smallToolIconSize)
        compare(icon.sourceSize.width, Math.ceil(icon.width * icon.Screen.devicePixelRatio))
        compare(icon.opacity, 1)
        compare(button.toolTipText, "Спектр")
        compare(findChild(button, "toolTip").text, "Спектр")
        compare(button.Accessible.name, "Спектр")
        compare(button.Accessible.description, "Открыть справку")

        button.enabled = false
        compare(icon.opacity, 0.65)
        compare(Token.name(label.color), Token.name(s.stronglyDisabledTextColor))
        button.enabled = true

        button.text = "Справка"
        verify(!button.compactIcon)
        verify(!icon.visible)
        verify(label.visible)
        compare(label.textFormat, Text.PlainText)
        compare(button.contentItem.implicitWidth, label.implicitWidth)
        compare(button.implicitWidth, Math.max(s.toolButtonSize, Math.ceil(label.implicitWidth)
                                                                 + button.leftPadding + button.rightPadding))
    }

    function test_large_texts_data() {
        return [
            { tag: "1 MB", text: "Строка справки без смысла. ".repeat(40000) },
            { tag: "no spaces", text: "а".repeat(20000) }
        ]
    }

    function test_large_texts(row) {
        const button = createTemporaryObject(buttonComponent, testCase, { helpText: row.text })
        const p = helpParts(button)
        expectRaise()
        button.openHelp()
        tryCompare(p.win, "visible", true)
        verify(p.win.height <= 380)
        verify(p.win.width <= 520)
        p.win.close()
    }
}
