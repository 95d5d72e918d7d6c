import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppDialog: the Russian standard-button texts with their roles and looks,
// the acceptEnabled rule, header and footer shown with their content, a
// user's own footer, and centring on whole pixels.
TestCase {
    id: testCase
    name: "Dialog"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            property alias dialog: dialog
            readonly property Item overlayLayer: T.Overlay.overlay
            width: 400
            height: 300
            visible: true

            AppDialog {
                id: dialog
                width: 200
                contentItem: Item {
                    objectName: "body"
                    implicitHeight: 40
                }
            }
        }
    }

    Component {
        id: ownFooterWindow
        Window {
            property alias dialog: dialog
            width: 400
            height: 300
            visible: true

            AppDialog {
                id: dialog
                title: "Свои кнопки"
                standardButtons: Dialog.Ok
                footer: Row {
                    AppButton { objectName: "own"; text: "Мой вариант" }
                }
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function openDialog(props) {
        const window = createTemporaryObject(windowComponent, null)
        for (const key in props)
            window.dialog[key] = props[key]
        window.dialog.open()
        tryCompare(window.dialog, "opened", true)
        return window
    }

    function codePoints(text) {
        const points = []
        for (const ch of String(text))
            points.push("U+" + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0"))
        return points.join(" ")
    }

    function test_standard_buttons_data() {
        const A = DialogButtonBox.AcceptRole, R = DialogButtonBox.RejectRole
        return [
            { tag: "Ok", button: Dialog.Ok, text: "\u041e\u041a", role: A, look: "accent" },
            { tag: "Open", button: Dialog.Open, text: "Открыть", role: A, look: "accent" },
            { tag: "Save", button: Dialog.Save, text: "Сохранить", role: A, look: "accent" },
            { tag: "Cancel", button: Dialog.Cancel, text: "Отмена", role: R, look: "plain" },
            { tag: "Close", button: Dialog.Close, text: "Закрыть", role: R, look: "plain" },
            { tag: "Discard", button: Dialog.Discard, text: "Не сохранять", role: DialogButtonBox.DestructiveRole, look: "danger" },
            { tag: "Apply", button: Dialog.Apply, text: "Применить", role: DialogButtonBox.ApplyRole, look: "accent" },
            { tag: "Reset", button: Dialog.Reset, text: "Сбросить", role: DialogButtonBox.ResetRole, look: "plain" },
            { tag: "RestoreDefaults", button: Dialog.RestoreDefaults, text: "По умолчанию", role: DialogButtonBox.ResetRole, look: "plain" },
            { tag: "Help", button: Dialog.Help, text: "Справка", role: DialogButtonBox.HelpRole, look: "plain" },
            { tag: "SaveAll", button: Dialog.SaveAll, text: "Сохранить вс\u0451", role: A, look: "accent" },
            { tag: "Yes", button: Dialog.Yes, text: "Да", role: DialogButtonBox.YesRole, look: "accent" },
            { tag: "YesToAll", button: Dialog.YesToAll, text: "Да для всех", role: DialogButtonBox.YesRole, look: "accent" },
            { tag: "No", button: Dialog.No, text: "Нет", role: DialogButtonBox.NoRole, look: "plain" },
            { tag: "NoToAll", button: Dialog.NoToAll, text: "Нет для всех", role: DialogButtonBox.NoRole, look: "plain" },
            { tag: "Abort", button: Dialog.Abort, text: "Прервать", role: R, look: "plain" },
            { tag: "Retry", button: Dialog.Retry, text: "Повторить", role: A, look: "accent" },
            { tag: "Ignore", button: Dialog.Ignore, text: "Пропустить", role: A, look: "accent" }
        ]
    }

    // Each standard button's text (compared code point by code point, so a
    // Latin "OK" or an "е" for "ё" fails), its role and its look.
    function test_standard_buttons(row) {
        const window = openDialog({ standardButtons: row.button })
        const box = window.dialog.footer
        compare(box.count, 1)
        const button = box.standardButton(row.button)
        verify(button)
        tryVerify(() => codePoints(button.text) === codePoints(row.text), 10000,
                  "text " + codePoints(button.text) + ", expected " + codePoints(row.text))
        compare(button.role, row.role)
        compare(button.accentButton, row.look === "accent")
        compare(button.dangerButton, row.look === "danger")
        verify(button.enabled)
    }

    // Ok with Cancel: "ОК" accented and "Отмена" plain, both at the right.
    function test_ok_cancel_right_aligned() {
        const window = openDialog({ standardButtons: Dialog.Ok | Dialog.Cancel, title: "Удалить запись?" })
        const box = window.dialog.footer
        compare(box.alignment, Qt.AlignRight)
        const ok = box.standardButton(Dialog.Ok), cancel = box.standardButton(Dialog.Cancel)
        tryCompare(ok, "text", "\u041e\u041a")
        tryCompare(cancel, "text", "Отмена")
        verify(ok.accentButton && !cancel.accentButton && !cancel.dangerButton)
        testTools.waitForFrame(window.contentItem)
        const rightmost = Math.max(ok.mapToItem(box, ok.width, 0).x, cancel.mapToItem(box, cancel.width, 0).x)
        compare(rightmost, box.width - box.rightPadding)
        // Mended: the Basic style's box set its buttons 1 px apart.
        const first = ok.x < cancel.x ? ok : cancel, second = first === ok ? cancel : ok
        const gap = second.mapToItem(box, 0, 0).x - first.mapToItem(box, first.width, 0).x
        verify(gap >= Theme.scaled(8) - 0.5, "the buttons stand apart: " + gap)
        compare(box.leftPadding, window.dialog.padding)
        compare(box.topPadding, Theme.scaled(8))
        compare(Token.name(box.background.color), Token.name(Theme.panelColor))
        const separator = box.background.children[0]
        compare(separator.height, Math.max(1, Theme.scaled(1)))
        compare(separator.width, box.background.width)
        compare(Token.name(separator.color), Token.name(Theme.subtleBorderColor))
    }

    // acceptEnabled switches off exactly the accept, yes and apply roles,
    // and switches them on again at once.
    function test_accept_enabled() {
        const all = Dialog.Ok | Dialog.Save | Dialog.Yes | Dialog.Apply | Dialog.Cancel | Dialog.No
                  | Dialog.Discard | Dialog.Reset | Dialog.Help
        const window = openDialog({ standardButtons: all })
        const box = window.dialog.footer
        const accepting = [Dialog.Ok, Dialog.Save, Dialog.Yes, Dialog.Apply]
        const others = [Dialog.Cancel, Dialog.No, Dialog.Discard, Dialog.Reset, Dialog.Help]
        window.dialog.acceptEnabled = false
        for (const b of accepting)
            verify(!box.standardButton(b).enabled, "button " + b + " disabled")
        for (const b of others)
            verify(box.standardButton(b).enabled, "button " + b + " enabled")
        window.dialog.acceptEnabled = true
        for (const b of accepting.concat(others))
            verify(box.standardButton(b).enabled, "button " + b + " enabled again")
    }

    // The dialog's own signals through the footer: accept and yes accept,
    // reject and no reject.
    function test_footer_buttons_close_data() {
        return [
            { tag: "ok", buttons: Dialog.Ok | Dialog.Cancel, click: Dialog.Ok, signal: "accepted" },
            { tag: "yes", buttons: Dialog.Yes | Dialog.No, click: Dialog.Yes, signal: "accepted" },
            { tag: "cancel", buttons: Dialog.Ok | Dialog.Cancel, click: Dialog.Cancel, signal: "rejected" },
            { tag: "no", buttons: Dialog.Yes | Dialog.No, click: Dialog.No, signal: "rejected" }
        ]
    }

    function test_footer_buttons_close(row) {
        const window = openDialog({ standardButtons: row.buttons })
        const spy = createTemporaryObject(signalSpyComponent, testCase,
                                          { target: window.dialog, signalName: row.signal })
        const button = window.dialog.footer.standardButton(row.click)
        testTools.waitForFrame(window.contentItem)
        mouseClick(button)
        compare(spy.count, 1)
        tryCompare(window.dialog, "visible", false)
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    // Buttons changed on an open dialog get their Russian texts again on the
    // next turn.
    function test_buttons_changed_while_open() {
        const window = openDialog({ standardButtons: Dialog.Close })
        const box = window.dialog.footer
        tryCompare(box.standardButton(Dialog.Close), "text", "Закрыть")
        window.dialog.standardButtons = Dialog.Yes | Dialog.No
        tryCompare(box, "count", 2)
        tryCompare(box.standardButton(Dialog.Yes), "text", "Да")
        tryCompare(box.standardButton(Dialog.No), "text", "Нет")
        verify(box.standardButton(Dialog.Yes).accentButton)
    }

    // The header only with a title, the footer only with buttons.
    function test_header_and_footer_follow_content() {
        const window = openDialog({ standardButtons: Dialog.NoButton })
        const dialog = window.dialog
        const body = dialog.contentItem
        verify(!dialog.header.visible)
        verify(!dialog.footer.visible)
        verify(!dialog.footer.background.children[0].visible)
        tryCompare(body, "y", dialog.topPadding)
        compare(dialog.topPadding, dialog.padding)
        compare(dialog.height, body.implicitHeight + 2 * dialog.padding)

        dialog.title = "Свойства записи"
        verify(dialog.header.visible)
        const label = dialog.header.children[0]
        compare(label.objectName, "dialogTitle")
        compare(label.textFormat, Text.PlainText)
        compare(label.font.weight, Font.DemiBold)
        compare(label.font.pixelSize, Theme.forDensity(Theme.densityMode).fontSizeHeading)
        compare(dialog.header.implicitHeight, label.implicitHeight + 2 * dialog.padding)
        tryVerify(() => body.y >= dialog.header.height)

        // A long title wraps and the header grows with it.
        const oneLine = dialog.header.implicitHeight
        dialog.title = "Очень длинный заголовок диалога, который не помещается в одну строку"
        verify(label.lineCount > 1)
        verify(dialog.header.implicitHeight > oneLine)

        dialog.standardButtons = Dialog.Ok
        tryCompare(dialog.footer, "visible", true)
    }

    // A user's own footer keeps its texts; the standard buttons do not show.
    function test_own_footer_left_alone() {
        const window = createTemporaryObject(ownFooterWindow, null)
        window.dialog.open()
        tryCompare(window.dialog, "opened", true)
        const own = findChild(window.dialog.footer, "own")
        verify(own)
        wait(0)
        compare(own.text, "Мой вариант")
        compare(window.dialog.footer.children.length, 1)
    }

    // Centred over the overlay on whole pixels as the window resizes; the
    // dialog's settings from the Theme.
    function test_centred_on_whole_pixels() {
        const window = openDialog({ width: 100, height: 50 })
        const dialog = window.dialog
        compare(dialog.parent, window.overlayLayer)
        compare(dialog.modal, true)
        compare(dialog.padding, Theme.forDensity(Theme.densityMode).outerMargin)
        compare(dialog.font.pixelSize, Theme.forDensity(Theme.densityMode).fontSizeBody)
        compare(Token.name(dialog.background.color), Token.name(Theme.panelColor))
        compare(Token.name(dialog.background.border.color), Token.name(Theme.controlBorderColor))
        compare(dialog.background.radius, Theme.forDensity(Theme.densityMode).panelRadius)
        compare(dialog.x, 150)
        window.width = 101
        tryCompare(dialog, "x", 1)
        window.width = 102
        tryCompare(dialog, "x", 1)
        window.height = 151
        tryCompare(dialog, "y", 51)
    }
}
