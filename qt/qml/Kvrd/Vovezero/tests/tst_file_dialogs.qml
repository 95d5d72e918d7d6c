import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Templates as T
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The program's file and folder dialogs: where they open (the open project's
// folder, else the folder used last, else the home folder, never the working
// folder); the folder dialog taking the folder the user stands in, an empty
// one too, or the subfolder picked; Qt's file dialog in the Theme's dialog
// palette in both themes, and its labels, sizes and dates in Russian. The look
// check draws the file dialog and the folder dialog light and dark.
TestCase {
    id: testCase
    name: "FileDialogs"
    when: windowShown

    readonly property var session: projectSession // qmllint disable unqualified
    readonly property string root: TestFiles.folder + "/dialogs"
    property string localeBefore: ""

    FileDialogUser {
        id: user
        testCase: testCase
    }

    Component {
        id: hostComponent
        // As the program's windows: their controls take the Theme's palette.
        Window {
            id: host
            property alias fileDialog: fileDialog
            property alias saveDialog: saveDialog
            property alias folderDialog: folderDialog
            // What reaches the command that opened a dialog: the chosen file
            // and the folder the dialog stands in.
            property var chosen: []
            width: 900
            height: 700
            visible: true
            color: Theme.backgroundColor
            contentItem.palette: Theme.controlPalette

            AppFileDialog {
                id: fileDialog
                title: "Открыть журнал"
                nameFilters: ["Журналы (*.txt)"]
                onChosen: file => host.chosen.push({ file: String(file), folder: String(currentFolder) })
            }

            AppFileDialog {
                id: saveDialog
                title: "Сохранить журнал"
                fileMode: FileDialog.SaveFile
                defaultSuffix: "txt"
                nameFilters: ["Журналы (*.txt)"]
                onChosen: file => host.chosen.push({ file: String(file), folder: String(currentFolder) })
            }

            AppFolderDialog {
                id: folderDialog
                title: "Выберите папку для проектов"
            }
        }
    }

    function initTestCase() {
        // A file of 4096 bytes among the files, folders with and without
        // subfolders (the empty one holds only a hidden file).
        verify(TestFiles.write(root + "/files/journal.txt", "x".repeat(4096)))
        verify(TestFiles.write(root + "/project/Plant.kvrd", "{}"))
        verify(TestFiles.write(root + "/tree/alpha/.keep", ""))
        verify(TestFiles.write(root + "/tree/beta/.keep", ""))
        verify(TestFiles.write(root + "/tree/alpha/empty/.keep", ""))
        verify(TestFiles.write(root + "/project/files/journal.txt", "x"))
        verify(TestFiles.write(root + "/start/top.txt", "x"))
        verify(TestFiles.write(root + "/start/deep/notes.txt", "x"))
        verify(TestFiles.write(root + "/start/deep/inner/data.txt", "x"))
        verify(TestFiles.write(root + "/rows/alpha/.keep", ""))
        verify(TestFiles.write(root + "/rows/zeta/one.txt", "x"))
        verify(TestFiles.write(root + "/rows/zeta/two.txt", "x"))
    }

    function init() {
        failOnWarning(/.?/)
        localeBefore = Qt.locale().name
    }

    function cleanup() {
        testTools.removeQtTranslations()
        testTools.setDefaultLocale(localeBefore)
        session.loaded = false
        session.filePath = ""
        Theme.setThemeMode("system")
        Theme.densityMode = "normal"
        Theme.uiScale = 1
    }

    function url(path) {
        return String(TestFiles.url(path))
    }

    function openHost() {
        const host = createTemporaryObject(hostComponent, null)
        verify(host)
        tryCompare(host, "visible", true)
        testTools.waitForFrame(host.contentItem)
        return host
    }

    function openButton(dialog) {
        const button = dialog.footer.standardButton(Dialog.Open)
        verify(button, "the Open button")
        return button
    }

    // The contrast ratio of two colours (WCAG), 1 to 21.
    function contrast(a, b) {
        const lum = c => {
            const x = Qt.color(c)
            const ch = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * ch(x.r) + 0.7152 * ch(x.g) + 0.0722 * ch(x.b)
        }
        const la = lum(a), lb = lum(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // Every item below `item` that shows a text.
    function texts(item) {
        const found = []
        const visit = node => {
            if (!node)
                return
            if (typeof node.text === "string" && typeof node.color !== "undefined")
                found.push(node)
            for (let i = 0; i < node.children.length; ++i)
                visit(node.children[i])
        }
        visit(item)
        return found
    }

    // Qt's implementation of an opened file dialog, laid out with its folder
    // listed.
    function openedImplementation(dialog, folder) {
        dialog.currentFolder = url(folder)
        dialog.open()
        tryCompare(dialog, "visible", true)
        const popup = FileDialogSupport.implementationPopup(dialog)
        verify(popup, "Qt's implementation of the dialog")
        tryCompare(popup, "opened", true)
        const list = popup.contentItem
        compare(list.objectName, "fileDialogListView")
        tryVerify(() => list.itemAtIndex(0) !== null, 5000, "the folder listed")
        testTools.waitForFrame(popup.contentItem)
        return popup
    }

    // Start folders ------------------------------------------------------------------

    // The folder a user sees the dialog open in.
    function openedFolder(dialog) {
        wait(0)
        dialog.open()
        const folder = user.folder(user.popup(dialog))
        dialog.close()
        tryCompare(dialog, "visible", false)
        return folder
    }

    // In order, since the folder used last lives for the run (this function
    // runs first, by its name): the home folder first, the project's folder
    // while a project is open, then the folder of the file or the folder
    // chosen last.
    function test_dialogs_start_folders() {
        const host = openHost()
        const files = host.fileDialog
        const folders = host.folderDialog
        const home = String(files.homeFolder)
        // Qt's own dialog opens in the working folder when given none.
        verify(home.startsWith("file:///"), home)
        compare(openedFolder(files), home, "nothing open, nothing used: the home folder")
        compare(String(folders.currentFolder), home)

        session.filePath = root + "/project/Plant.kvrd"
        session.loaded = true
        compare(openedFolder(files), url(root + "/project"), "the project's folder")
        compare(String(folders.currentFolder), url(root + "/project"))

        // A file chosen elsewhere is remembered, and a new opening starts in
        // the project's folder again while the project is open.
        files.open()
        user.choose(files, "files", "journal.txt")
        compare(host.chosen.map(entry => entry.file), [url(root + "/project/files/journal.txt")])
        compare(openedFolder(files), url(root + "/project"))
        session.loaded = false
        compare(openedFolder(files), url(root + "/project/files"), "no project: the folder used last")
        compare(String(folders.currentFolder), url(root + "/project/files"))

        folders.open()
        tryCompare(folders, "opened", true)
        folders.enterFolder(url(root + "/tree"))
        mouseClick(openButton(folders))
        tryCompare(folders, "visible", false)
        compare(String(folders.currentFolder), url(root + "/tree"), "the folder chosen last")
        compare(openedFolder(files), url(root + "/tree"))
    }

    // Choosing a file ------------------------------------------------------------------

    function test_file_chosen_data() {
        return [
            { tag: "a file two folders down", save: false, path: "deep/inner", pick: "data.txt",
              expected: "/deep/inner/data.txt" },
            { tag: "a file in the start folder", save: false, path: "", pick: "top.txt", expected: "/top.txt" },
            { tag: "a file double-clicked", save: false, path: "deep", open: "notes.txt", expected: "/deep/notes.txt" },
            { tag: "a name typed", save: true, path: "deep/inner", name: "report", expected: "/deep/inner/report.txt" },
            { tag: "a name with a blank, # and %", save: true, path: "deep", name: "plan #2 100%.txt",
              expected: "/deep/plan #2 100%.txt" },
            { tag: "a name typed over a picked file", save: true, path: "deep", pick: "notes.txt", name: "copy.txt",
              expected: "/deep/copy.txt" }
        ]
    }

    // The dialog's own accepted handler reads the file the user chose in a
    // folder other than the one it opened in, by a click on its row or a
    // name typed key by key, and the folder the user stood in; the accept
    // button of a save dialog reads as a save and a typed name enables it.
    // The next opening starts in the start folder again, where the file
    // chosen in another folder is not chosen.
    function test_file_chosen(row) {
        session.filePath = root + "/start/Plant.kvrd"
        session.loaded = true
        const host = openHost()
        const dialog = row.save ? host.saveDialog : host.fileDialog
        dialog.open()
        const shown = user.popup(dialog)
        compare(user.folder(shown), url(root + "/start"))
        const button = user.acceptButton(shown)
        compare(button.text, row.save ? "Save" : "Open")
        user.walk(shown, row.path)
        verify(!button.enabled, "nothing chosen yet")
        if (row.pick !== undefined)
            user.pick(shown, row.pick)
        if (row.name !== undefined)
            user.typeName(shown, row.name)
        if (row.open !== undefined)
            mouseDoubleClickSequence(user.row(shown, row.open))
        else
            user.accept(shown)
        tryCompare(dialog, "visible", false)
        const folder = row.expected.substring(0, row.expected.lastIndexOf("/"))
        compare(host.chosen.length, 1)
        compare(host.chosen[0].file, url(root + "/start" + row.expected))
        compare(host.chosen[0].folder, url(root + "/start" + folder))

        // A user opens it again on a later turn.
        wait(0)
        dialog.open()
        const again = user.popup(dialog)
        compare(user.folder(again), url(root + "/start"), "the next opening in the start folder")
        if (folder !== "")
            verify(String(again.selectedFile) !== host.chosen[0].file, "the file chosen before is not chosen again")
        dialog.close()
        tryCompare(dialog, "visible", false)
    }

    function test_entered_folder_current_row_data() {
        return [
            { tag: "open, entered", save: false, enter: true },
            { tag: "save, entered", save: true, enter: true },
            { tag: "open, opened in it", save: false, enter: false },
            { tag: "save, opened in it", save: true, enter: false }
        ]
    }

    // A folder entered by a double click on its row, the second of its
    // folder, shows as chosen only the file that is selected: Qt's list kept
    // its current row at that position, where the entered folder has a file
    // ("two.txt") that nobody chose, and the Return key opened it while the
    // accept button stood disabled. A dialog opened in that folder started on
    // its first row ("one.txt") the same way, and that row kept the keyboard
    // focus once it was no longer current. The Down key then chooses the
    // first row.
    function test_entered_folder_current_row(row) {
        const host = openHost()
        const dialog = row.save ? host.saveDialog : host.fileDialog
        dialog.currentFolder = url(root + (row.enter ? "/rows" : "/rows/zeta"))
        dialog.open()
        const shown = user.popup(dialog)
        if (row.enter)
            user.enter(shown, "zeta")
        const list = shown.contentItem
        tryVerify(() => list.count === 2, 5000, "the folder listed")
        const two = user.row(shown, "two.txt")
        testTools.waitForFrame(list)
        const selected = String(shown.selectedFile)
        const one = url(root + "/rows/zeta/one.txt")
        verify(selected === "" || selected === one, selected)
        compare(list.currentIndex, selected === "" ? -1 : 0, "the current row is the selected file's")
        verify(!two.highlighted, "two.txt shown as chosen")
        if (selected === "") {
            verify(!user.acceptButton(shown).enabled)
            // No row keeps the keyboard focus of a row that was current.
            compare(host.activeFocusItem, list, "the focus on the list")
            keyClick(Qt.Key_Return)
            wait(50)
            verify(dialog.visible, "Return opened " + String(dialog.selectedFile))
            compare(host.chosen.length, 0)
            keyClick(Qt.Key_Down)
        }
        tryCompare(list, "currentIndex", 0)
        tryVerify(() => String(shown.selectedFile) === one, 5000, "one.txt chosen: " + String(shown.selectedFile))
        verify(user.acceptButton(shown).enabled)
        dialog.close()
        tryCompare(dialog, "visible", false)
    }

    // Replacing a file ------------------------------------------------------------

    function test_replace_question_data() {
        return [
            { tag: "a picked file, Да", pick: "notes.txt", answer: "yes", expected: "notes.txt" },
            { tag: "a double-clicked file, Да", open: "notes.txt", answer: "yes", expected: "notes.txt" },
            { tag: "a name the suffix makes a file that exists, Да", name: "notes", answer: "yes",
              expected: "notes.txt" },
            { tag: "a picked file, Нет, then another name", pick: "notes.txt", answer: "no", again: "fresh",
              expected: "fresh.txt" },
            { tag: "a typed name, Escape, then Да", name: "notes.txt", answer: "escape", againYes: true,
              expected: "notes.txt" },
            { tag: "not asked with DontConfirmOverwrite", pick: "notes.txt", options: FileDialog.DontConfirmOverwrite,
              expected: "notes.txt" }
        ]
    }

    // A save dialog given a file that exists, by any road, asks whether to
    // replace it before the file reaches the command: "Да" hands it over,
    // "Нет" and Escape hand nothing over and open the dialog again in that
    // folder with that name, where another name is taken at once. The file
    // stays as it was until the command writes it.
    function test_replace_question(row) {
        session.filePath = root + "/start/Plant.kvrd"
        session.loaded = true
        const host = openHost()
        const dialog = host.saveDialog
        if (row.options !== undefined)
            dialog.options = row.options
        dialog.open()
        let shown = user.popup(dialog)
        user.walk(shown, "deep")
        if (row.pick !== undefined)
            user.pick(shown, row.pick)
        if (row.name !== undefined)
            user.typeName(shown, row.name)
        if (row.open !== undefined)
            mouseDoubleClickSequence(user.row(shown, row.open))
        else
            user.accept(shown)
        tryCompare(dialog, "visible", false)
        const deep = url(root + "/start/deep")
        if (row.answer === undefined) {
            compare(host.chosen.map(entry => entry.file), [deep + "/" + row.expected])
            wait(0)
            verify(!dialog.replaceQuestion || !dialog.replaceQuestion.visible, "nothing asked")
            return
        }
        const question = user.replaceQuestion(dialog)
        compare(host.chosen.length, 0, "nothing handed over before the answer")
        compare(findChild(question.header, "dialogTitle").text, "Заменить файл?")
        compare(findChild(question.contentItem, "replaceQuestionText").text,
                "Файл «notes.txt» уже есть в папке «deep». Замена перезапишет его содержимое.")
        const yes = question.footer.standardButton(T.Dialog.Yes)
        const no = question.footer.standardButton(T.Dialog.No)
        compare([yes.text, no.text], ["Да", "Нет"])
        if (row.answer === "yes") {
            mouseClick(yes)
        } else {
            if (row.answer === "no")
                mouseClick(no)
            else
                keyClick(Qt.Key_Escape)
            tryCompare(question, "visible", false)
            shown = user.popup(dialog)
            compare(user.folder(shown), deep, "open again where the file is")
            compare(user.nameField(shown).text, "notes.txt")
            compare(host.chosen.length, 0)
            if (row.again !== undefined) {
                user.typeName(shown, row.again)
                user.accept(shown)
            } else {
                user.accept(shown)
                tryCompare(question, "opened", true)
                mouseClick(yes)
            }
        }
        tryCompare(question, "visible", false)
        tryCompare(host.chosen, "length", 1)
        compare(host.chosen[0].file, deep + "/" + row.expected)
        compare(TestFiles.read(root + "/start/deep/notes.txt").text, "x", "the file as it was")
        verify(!dialog.visible)
    }

    // The question laid out again, without a warning, as the density and the
    // scale change under it, open and closed.
    function test_replace_question_rescaled() {
        session.filePath = root + "/start/Plant.kvrd"
        session.loaded = true
        const host = openHost()
        const dialog = host.saveDialog
        dialog.open()
        const shown = user.popup(dialog)
        user.walk(shown, "deep")
        user.pick(shown, "notes.txt")
        user.accept(shown)
        const question = user.replaceQuestion(dialog)
        const steps = [["touch", 1.5], ["compact", 0.9], ["normal", 1.25], ["normal", 1]]
        for (const [density, scale] of steps) {
            Theme.densityMode = density
            Theme.uiScale = scale
            testTools.waitForFrame(host.contentItem)
            verify(question.height <= host.height, "in the window at " + density + " " + scale)
        }
        mouseClick(question.footer.standardButton(T.Dialog.Yes))
        tryCompare(question, "visible", false)
        for (const [density, scale] of steps) {
            Theme.densityMode = density
            Theme.uiScale = scale
            wait(0)
        }
        compare(host.chosen.length, 1)
    }

    function test_file_in_folder_data() {
        return [
            { tag: "a plain name", folder: "/data/run", name: "report.json", expected: "/data/run/report.json" },
            { tag: "a folder URL ending in a slash", folder: "/data/run/", name: "a.txt", expected: "/data/run/a.txt" },
            { tag: "# ? % and blanks kept", folder: "/data/my run", name: "a #1?%20 b.csv",
              expected: "/data/my run/a #1?%20 b.csv" },
            { tag: "a relative path", folder: "/data", name: "run/a.txt", expected: "/data/run/a.txt" },
            { tag: "an absolute path", folder: "/data", name: "/tmp/a.txt", expected: "/tmp/a.txt" },
            { tag: "an empty name", folder: "/data", name: "", expected: "" },
            { tag: "a folder that is not local", folder: "http://host/data", name: "a.txt", expected: "" }
        ]
    }

    function test_file_in_folder(row) {
        const folder = row.folder.startsWith("/") ? TestFiles.url(row.folder) : row.folder
        const made = FileDialogSupport.fileInFolder(folder, row.name)
        compare(String(made), row.expected === "" ? "" : url(row.expected))
    }

    // Folder dialog ---------------------------------------------------------------------

    function test_folder_choice_data() {
        return [
            { tag: "an empty folder", folder: "/tree/alpha/empty", pick: -1, expected: "/tree/alpha/empty" },
            { tag: "the folder stood in", folder: "/tree", pick: -1, expected: "/tree" },
            { tag: "a picked subfolder", folder: "/tree", pick: 1, expected: "/tree/beta" },
            { tag: "gone into by a double click", folder: "/tree", enter: 0, expected: "/tree/alpha" }
        ]
    }

    // "Открыть" takes the picked subfolder, else the folder the user stands
    // in, and is enabled in an empty folder too.
    function test_folder_choice(row) {
        const host = openHost()
        const dialog = host.folderDialog
        dialog.currentFolder = url(root + row.folder)
        dialog.open()
        tryCompare(dialog, "opened", true)
        const list = dialog.folderList
        if (row.folder === "/tree") {
            tryCompare(list, "count", 2)
            tryVerify(() => list.itemAtIndex(1) !== null, 5000, "the rows laid out: " + list.height)
            compare(list.itemAtIndex(0).fileName, "alpha")
        } else {
            tryVerify(() => findChild(dialog.contentItem, "emptyFolderText").visible, 5000, "the empty state")
            compare(list.count, 0)
        }
        if (row.pick !== undefined && row.pick >= 0)
            mouseClick(list.itemAtIndex(row.pick))
        if (row.enter !== undefined) {
            mouseDoubleClickSequence(list.itemAtIndex(row.enter))
            tryCompare(dialog, "currentFolder", TestFiles.url(root + row.expected))
        }
        const accepted = []
        dialog.accepted.connect(() => accepted.push(String(dialog.selectedFolder)))
        const open = openButton(dialog)
        verify(open.enabled, "Открыть enabled")
        compare(open.text, "Открыть")
        mouseClick(open)
        tryCompare(dialog, "visible", false)
        compare(accepted, [url(root + row.expected)])
    }

    // File dialog ----------------------------------------------------------------------

    function test_file_dialog_palette_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Qt's file dialog takes the Theme's dialog palette, and its title, its
    // labels and the chosen row read against what they stand on.
    function test_file_dialog_palette(row) {
        Theme.setThemeMode(row.mode)
        const host = openHost()
        const popup = openedImplementation(host.fileDialog, root + "/files")
        for (const role of ["window", "windowText", "light", "midlight", "dark", "highlight", "highlightedText"])
            compare(String(popup.palette[role]), String(Theme.dialogPalette[role]), role)
        const title = findChild(popup.header, "dialogTitleBarLabel")
        verify(title, "the title")
        compare(title.text, "Открыть журнал")
        verify(contrast(title.color, popup.palette.light) >= 4.5, "title: " + title.color + " on " + popup.palette.light)
        const labels = texts(popup.footer).filter(label => label.visible && label.enabled && label.text !== "")
        verify(labels.length > 0, "the footer's labels")
        for (const label of labels)
            verify(contrast(label.color, popup.palette.light) >= 4.5, label.text + ": " + label.color)
        const chosen = popup.contentItem.itemAtIndex(0)
        verify(chosen, "the first row")
        chosen.ListView.view.currentIndex = 0
        tryCompare(chosen, "highlighted", true)
        verify(contrast(chosen.icon.color, chosen.background.color) >= 4.5,
               "the chosen row: " + chosen.icon.color + " on " + chosen.background.color)
        // A mode switch while it shows reaches it.
        Theme.setThemeMode(row.mode === "dark" ? "light" : "dark")
        compare(String(popup.palette.light), String(Theme.dialogPalette.light))
        host.fileDialog.close()
    }

    function test_file_dialog_takes_the_scale_data() {
        return [{ tag: "100 %", scale: 1 }, { tag: "150 %", scale: 1.5 }]
    }

    // Opened from a plain window, as every secondary window is, Qt's file
    // dialog draws its labels, fields and rows in the body font of the
    // interface scale, not in the application's font.
    function test_file_dialog_takes_the_scale(row) {
        Theme.uiScale = row.scale
        const host = openHost()
        const popup = openedImplementation(host.saveDialog, root + "/files")
        const size = Theme.forDensity(Theme.densityMode).fontSizeBody
        const shown = item => texts(item).filter(text => text.visible && text.text !== "")
        const footer = shown(popup.footer)
        verify(footer.length > 1, "the footer's labels")
        for (const label of footer)
            compare(label.font.pixelSize, size, label.text)
        // A row's name in the body size; Qt draws its size and date smaller.
        const rowTexts = shown(popup.contentItem.itemAtIndex(0))
        verify(rowTexts.length > 0, "a row's texts")
        compare(Math.max(...rowTexts.map(text => text.font.pixelSize)), size, "the row's name")
        // The row's size and date stand apart.
        const details = rowTexts.filter(text => text.font.pixelSize < size)
        compare(details.length, 2, "the row's size and date")
        const first = details[0].mapToItem(popup.contentItem, 0, 0)
        const second = details[1].mapToItem(popup.contentItem, 0, 0)
        verify(first.x + details[0].width + 4 <= second.x,
               details[0].text + " at " + first.x + " +" + details[0].width + ", " + details[1].text + " at " + second.x)
        host.saveDialog.close()
    }

    function test_file_dialog_theme_switch_data() {
        return [
            { tag: "light to dark, opened again", from: "light", to: "dark", dialog: "fileDialog" },
            { tag: "light to dark, opened first", from: "light", to: "dark", dialog: "saveDialog" },
            { tag: "dark to light, opened again", from: "dark", to: "light", dialog: "fileDialog" },
            { tag: "dark to light, opened first", from: "dark", to: "light", dialog: "saveDialog" }
        ]
    }

    // The texts and grounds of a popup, as read by a user: each shown text
    // with the colour it is drawn in and the ground it stands on.
    function popupTexts(popup) {
        const found = []
        for (const label of texts(popup.footer)) {
            if (label.visible && label.text !== "" && label.enabled)
                found.push({ text: label.text, color: label.color, ground: popup.palette.light })
        }
        const list = popup.contentItem
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            if (!row)
                continue
            const ground = row.background.visible ? row.background.color : popup.palette.window
            for (const label of texts(row))
                found.push({ text: label.text, color: label.color, ground: ground })
        }
        return found
    }

    // A mode switch while the dialog is closed reaches it when it is opened,
    // also the dialog opened for the first time after the switch: its
    // filter's label and box, the name field and the rows, highlighted or
    // not, take the new mode.
    function test_file_dialog_theme_switch(row) {
        verify(testTools.installQtTranslations() >= 3, "Qt's catalogues for Russian")
        Theme.setThemeMode(row.from)
        const host = openHost()
        const before = openedImplementation(host.fileDialog, root + "/start/deep")
        host.fileDialog.close()
        tryCompare(host.fileDialog, "visible", false)
        verify(before)
        Theme.setThemeMode(row.to)
        const dialog = host[row.dialog]
        const popup = openedImplementation(dialog, root + "/start/deep")
        compare(popup.contentItem.count, 2)
        popup.contentItem.currentIndex = 1
        tryVerify(() => popup.contentItem.itemAtIndex(1).highlighted)
        const shown = popupTexts(popup)
        verify(shown.some(entry => entry.text === "Фильтр"), JSON.stringify(shown.map(entry => entry.text)))
        verify(shown.some(entry => entry.text === "notes.txt") && shown.some(entry => entry.text === "inner"))
        for (const entry of shown)
            verify(contrast(entry.color, entry.ground) >= 4.5, entry.text + ": " + entry.color + " on " + entry.ground)
        const filter = FileDialogSupport.implementationItem(popup, "QQuickComboBox")
        compare(String(filter.background.color), String(Theme.dialogPalette.button), "the filter box")
        verify(contrast(filter.contentItem.color, filter.background.color) >= 4.5, "the filter's text")
        if (dialog.fileMode === FileDialog.SaveFile) {
            const field = findChild(popup.footer, "fileNameTextField")
            compare(String(field.background.color), String(Theme.dialogPalette.base), "the name field")
            compare(String(field.color), String(Theme.dialogPalette.text), "the name field's text")
        }
        dialog.close()
    }

    // The labels from Qt's catalogues and the program's, the size and the
    // date of a file by the Russian locale, and a save's accept button.
    function test_file_dialog_russian() {
        verify(testTools.installQtTranslations() >= 3, "Qt's catalogues for Russian")
        compare(testTools.setDefaultLocale("ru_RU"), "ru_RU")
        const host = openHost()
        const popup = openedImplementation(host.fileDialog, root + "/files")
        const footer = texts(popup.footer).map(label => label.text)
        verify(footer.indexOf("Фильтр") >= 0, JSON.stringify(footer))
        const buttons = popup.footer ? texts(popup.footer).map(label => label.text) : []
        verify(buttons.indexOf("Открыть") >= 0 && buttons.indexOf("Отмена") >= 0, JSON.stringify(buttons))
        const row = popup.contentItem.itemAtIndex(0)
        compare(row.fileName, "journal.txt")
        const shown = texts(row).map(label => label.text)
        const russian = Qt.locale("ru_RU")
        verify(shown.indexOf(russian.formattedDataSize(4096)) >= 0, JSON.stringify(shown))
        verify(russian.formattedDataSize(4096) !== Qt.locale("C").formattedDataSize(4096))
        verify(shown.indexOf(row.fileModified.toLocaleString(russian, Locale.ShortFormat)) >= 0,
               JSON.stringify(shown) + " " + row.fileModified.toLocaleString(russian, Locale.ShortFormat))
        host.fileDialog.close()
        tryCompare(host.fileDialog, "visible", false)

        // A save dialog's accept button reads as a save, its name field in Russian.
        const saving = openedImplementation(host.saveDialog, root + "/files")
        compare(user.acceptButton(saving).text, "Сохранить")
        verify(texts(saving.footer).some(label => label.text === "Имя файла" && label.visible))
        host.saveDialog.close()
    }

    // Look ------------------------------------------------------------------------------

    function test_look_dialogs_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_dialogs(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        testTools.installQtTranslations()
        testTools.setDefaultLocale("ru_RU")
        const host = openHost()
        const popup = openedImplementation(host.fileDialog, root + "/files")
        popup.contentItem.itemAtIndex(0).ListView.view.currentIndex = 0
        testTools.waitForFrame(host.contentItem, 5000)
        verify(testTools.grabWindow(host, "file-dialog-" + row.mode + ".png"))
        const title = findChild(popup.header, "dialogTitleBarLabel")
        const p = title.mapToItem(null, 2, title.height / 2)
        const header = testTools.grabbedPixel(Math.max(0, p.x - 10), p.y)
        verify(contrast(header, title.color) >= 4.5, "the header drawn: " + header)
        host.fileDialog.close()
        tryCompare(host.fileDialog, "visible", false)

        const folders = host.folderDialog
        folders.currentFolder = url(root + "/tree")
        folders.open()
        tryCompare(folders, "opened", true)
        tryCompare(folders.folderList, "count", 2)
        // The rows are laid out after the model counts them.
        tryVerify(() => folders.folderList.itemAtIndex(1) !== null, 5000, "the folders laid out")
        mouseClick(folders.folderList.itemAtIndex(1))
        testTools.waitForFrame(host.contentItem, 5000)
        verify(testTools.grabWindow(host, "folder-dialog-" + row.mode + ".png"))
        folders.close()
        tryCompare(folders, "visible", false)

        // The question before a file is replaced, its title and text drawn.
        const saving = openedImplementation(host.saveDialog, root + "/files")
        user.pick(saving, "journal.txt")
        user.accept(saving)
        const question = user.replaceQuestion(host.saveDialog)
        testTools.waitForFrame(host.contentItem, 5000)
        verify(testTools.grabWindow(host, "replace-question-" + row.mode + ".png"))
        const questionTitle = findChild(question.header, "dialogTitle")
        verify(drawnContrast(questionTitle, Theme.panelColor) >= 4.5, "the question's title drawn")
        // The text wraps onto two lines: along the middle of the first.
        const questionText = findChild(question.contentItem, "replaceQuestionText")
        verify(questionText.lineCount === 2, "the text on " + questionText.lineCount + " lines")
        verify(drawnContrast(questionText, Theme.panelColor, questionText.height / 4) >= 4.5,
               "the question's text drawn")
        mouseClick(question.footer.standardButton(T.Dialog.Yes))
        tryCompare(question, "visible", false)
    }

    // The strongest contrast a text item's drawn pixels make with `ground`,
    // along its middle line, or along the line at `y` in the item.
    function drawnContrast(item, ground, y) {
        let best = 1
        for (let x = 0; x < item.width; x += 1) {
            const p = item.mapToItem(null, x, y === undefined ? item.height / 2 : y)
            best = Math.max(best, contrast(testTools.grabbedPixel(p.x, p.y), ground))
        }
        return best
    }

    function test_look_theme_switch_data() {
        return [{ tag: "light to dark", from: "light", to: "dark" }, { tag: "dark to light", from: "dark", to: "light" }]
    }

    // After a mode switch, the dialog opened before it and a dialog opened
    // for the first time draw their rows, the filter's label and box and the
    // name field in the new mode.
    function test_look_theme_switch(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        testTools.installQtTranslations()
        testTools.setDefaultLocale("ru_RU")
        Theme.setThemeMode(row.from)
        const host = openHost()
        openedImplementation(host.fileDialog, root + "/start/deep")
        host.fileDialog.close()
        tryCompare(host.fileDialog, "visible", false)
        Theme.setThemeMode(row.to)
        for (const name of ["fileDialog", "saveDialog"]) {
            const dialog = host[name]
            const popup = openedImplementation(dialog, root + "/start/deep")
            popup.contentItem.currentIndex = 1
            tryVerify(() => popup.contentItem.itemAtIndex(1).highlighted)
            testTools.waitForFrame(host.contentItem, 5000)
            verify(testTools.grabWindow(host, "file-dialog-switched-to-" + row.to + "-" + name + ".png"))
            const footerGround = popup.palette.light
            const filterLabel = texts(popup.footer).find(label => label.text === "Фильтр")
            verify(filterLabel, "the filter's label")
            verify(drawnContrast(filterLabel, footerGround) >= 4.5, "«Фильтр» drawn")
            const filter = FileDialogSupport.implementationItem(popup, "QQuickComboBox")
            const f = filter.mapToItem(null, 4, filter.height / 2)
            compare(String(testTools.grabbedPixel(f.x, f.y)), String(Theme.dialogPalette.button), "the filter box drawn")
            for (let i = 0; i < 2; ++i) {
                const rowItem = popup.contentItem.itemAtIndex(i)
                const label = texts(rowItem).find(item => item.text === rowItem.fileName)
                const ground = rowItem.background.visible ? rowItem.background.color : popup.palette.window
                verify(drawnContrast(label, ground) >= 4.5, "the row " + rowItem.fileName + " drawn")
            }
            if (name === "saveDialog") {
                const field = findChild(popup.footer, "fileNameTextField")
                const q = field.mapToItem(null, field.width / 2, field.height / 2)
                compare(String(testTools.grabbedPixel(q.x, q.y)), String(Theme.dialogPalette.base), "the name field drawn")
            }
            dialog.close()
            tryCompare(dialog, "visible", false)
        }
    }
}
