import QtQuick
import QtQuick.Templates as T
import QtTest
import Kvrd.Vovezero

// A user of Qt's file dialog as the program shows it: waits for the dialog's
// popup to open, goes down into folders by double-clicking their rows, picks
// a file by a click on its row or types a name key by key into the name field
// of a save dialog, and clicks the accept button. It reads the popup and
// never sets the dialog's properties, emits its signals or calls accept().
QtObject {
    id: user

    // The test case whose mouse and keys the user drives.
    required property TestCase testCase

    // Qt's popup of the open `dialog`, opened and with its folder listed.
    function popup(dialog) {
        testCase.tryVerify(() => dialog.visible === true, 5000, "the dialog opened: " + dialog.title)
        let shown = null
        testCase.tryVerify(() => (shown = FileDialogSupport.implementationPopup(dialog)) !== null, 5000,
                           "Qt's popup of " + dialog.title)
        testCase.tryCompare(shown, "opened", true)
        testCase.verify(testTools.waitForFrame(shown.contentItem)) // qmllint disable unqualified
        return shown
    }

    function folder(shown) {
        return String(shown.currentFolder)
    }

    // The row of `name` in the folder listed, scrolled into view as a user
    // scrolls to it, once it is laid out.
    function row(shown, name) {
        const list = shown.contentItem
        let index = -1
        testCase.tryVerify(() => {
            for (let i = 0; i < list.count; ++i) {
                if (list.model.get(i, "fileName") === name) {
                    index = i
                    return true
                }
            }
            return false
        }, 5000, "the row " + name + " in " + folder(shown))
        list.positionViewAtIndex(index, ListView.Contain)
        let found = null
        testCase.tryVerify(() => (found = list.itemAtIndex(index)) !== null && found.width > 0 && found.height > 0
                           && found.y + found.height <= list.contentY + list.height + 0.5 && found.y >= list.contentY - 0.5,
                           5000, "the row " + name + " shown")
        testCase.verify(testTools.waitForFrame(list)) // qmllint disable unqualified
        return found
    }

    // Into the subfolder `name` by a double click on its row.
    function enter(shown, name) {
        const before = folder(shown)
        testCase.mouseDoubleClickSequence(row(shown, name))
        testCase.tryVerify(() => folder(shown) === before.replace(/\/$/, "") + "/" + name, 5000,
                           "went into " + name + " from " + before + ": " + folder(shown))
        testCase.verify(testTools.waitForFrame(shown.contentItem)) // qmllint disable unqualified
    }

    // Down the folders of `path` ("a/b"), one row after the other.
    function walk(shown, path) {
        const parts = String(path).split("/").filter(part => part !== "")
        for (const part of parts)
            enter(shown, part)
    }

    function pick(shown, name) {
        const item = row(shown, name)
        testCase.mouseClick(item)
        testCase.tryCompare(item, "highlighted", true)
    }

    function nameField(shown) {
        const field = testCase.findChild(shown.footer, "fileNameTextField")
        testCase.verify(field, "the name field")
        testCase.verify(field.visible, "the name field shown")
        return field
    }

    // Types `name` key by key into the name field, which it clears first.
    function typeName(shown, name) {
        const field = nameField(shown)
        testCase.mouseClick(field)
        testCase.tryVerify(() => field.activeFocus, 5000, "the name field focused")
        testCase.keyClick(Qt.Key_A, Qt.ControlModifier)
        testCase.keyClick(Qt.Key_Delete)
        for (const character of String(name))
            testCase.keyClick(character)
        testCase.compare(field.text, name)
    }

    function acceptButton(shown) {
        const box = FileDialogSupport.implementationItem(shown, "QQuickDialogButtonBox")
        testCase.verify(box, "the dialog's buttons")
        const button = box.standardButton(T.Dialog.Open)
        testCase.verify(button, "the accept button")
        return button
    }

    function accept(shown) {
        const button = acceptButton(shown)
        testCase.verify(button.enabled, "\"" + button.text + "\" enabled")
        testCase.mouseClick(button)
    }

    // The question a save dialog asks before it replaces a file, once open.
    function replaceQuestion(dialog) {
        let question = null
        testCase.tryVerify(() => (question = dialog.replaceQuestion) !== null && question.opened, 5000,
                           "the replace question of " + dialog.title)
        return question
    }

    // The whole road of an open dialog: down `path` from the folder it opened
    // in, a click on the file's row, the accept button.
    function choose(dialog, path, fileName) {
        const shown = popup(dialog)
        walk(shown, path)
        pick(shown, fileName)
        accept(shown)
        testCase.tryCompare(dialog, "visible", false)
    }

    // The same of a save dialog, with the name typed.
    function save(dialog, path, fileName) {
        const shown = popup(dialog)
        walk(shown, path)
        typeName(shown, fileName)
        accept(shown)
        testCase.tryCompare(dialog, "visible", false)
    }
}
