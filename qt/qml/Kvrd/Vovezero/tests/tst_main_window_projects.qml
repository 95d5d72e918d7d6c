import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The welcome page and the project dialogs of Main: the cards and their
// layout, creating a project through the editor, opening here and in a new
// window, closing a dirty project, the dialogs' widths, markup from data
// shown as plain text, and the look of the page, the dimmer and the
// save-before-close dialog.
TestCase {
    id: testCase
    name: "MainWindowProjects"
    when: windowShown

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    Component {
        id: probeComponent
        LoopbackProbe {}
    }

    Component {
        id: pageWindow
        Window {
            property alias page: page
            width: 800
            height: 600
            visible: true
            color: Theme.backgroundColor
            WelcomePage {
                id: page
                anchors.fill: parent
            }
        }
    }

    Component {
        id: dialogWindow
        Window {
            property alias saveBeforeClose: saveBeforeClose
            property alias closeProject: closeProject
            property alias newProject: newProject
            width: 400
            height: 600
            visible: true
            SaveBeforeCloseDialog {
                id: saveBeforeClose
            }
            CloseProjectDialog {
                id: closeProject
            }
            NewProjectDialog {
                id: newProject
            }
        }
    }

    Component {
        id: remoteImage
        Image {}
    }

    property var main: null
    property var session: null

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
    }

    // The window is gone before the next test starts: its destruction resets
    // the Theme's viewport scale.
    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        session = null
        Theme.setThemeMode("system")
    }

    function createMain(width, height) {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: width === undefined ? 1100 : width,
                                         height: height === undefined ? 720 : height
                                     })
        verify(main)
        return main
    }

    function child(name, root) {
        const found = findChild(root === undefined ? main : root, name)
        verify(found, "child " + name)
        return found
    }

    function notices() {
        const controller = child("shellController")
        const list = []
        for (let i = 0; i < controller.notifications.count; ++i)
            list.push(controller.notifications.get(i))
        return list
    }

    function notice(key) {
        return notices().find(entry => entry.eventKey === key)
    }

    function openDialog(name) {
        const dialog = child(name)
        dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    // Welcome page -------------------------------------------------------------

    function test_welcome_cards() {
        createMain()
        const page = child("welcomeScroll")
        const style = main.applicationStyle
        compare(page.clip, true)
        compare(page.boundsBehavior, Flickable.StopAtBounds)
        compare(page.ScrollBar.vertical.policy, ScrollBar.AsNeeded)
        const headings = ["Открыть проект", "Создать проект", "Конструктор диагностики"]
        const cards = ["projectCard", "newProjectCard", "builderCard"]
        for (let i = 0; i < cards.length; ++i) {
            const card = child(cards[i], page)
            compare(card.width, child("welcomeContent", page).width)
            compare(card.radius, style.panelRadius)
            compare(String(card.color), String(style.panelColor))
            compare(card.border.width, style.borderWidth)
            compare(String(card.border.color), String(style.subtleBorderColor))
            compare(card.height, card.contentColumn.implicitHeight + 64)
            compare(card.contentColumn.x, 2 * style.outerMargin)
            compare(card.contentColumn.spacing, style.panelSpacing)
            const heading = child("cardHeading", card)
            compare(heading.text, headings[i])
            compare(heading.textFormat, Text.PlainText)
            compare(heading.font.pixelSize, style.fontSizeHeading)
            compare(heading.font.weight, Font.DemiBold)
            compare(heading.wrapMode, Text.WordWrap)
            compare(heading.width, card.contentColumn.width)
        }
        verify(child("projectCard", page).y < child("newProjectCard", page).y)
        verify(child("newProjectCard", page).y < child("builderCard", page).y)
        compare(child("openProjectButton", page).accentButton, true)
        compare(child("newProjectButton", page).accentButton, false)
        compare(child("openBuilderButton", page).focusPolicy, Qt.TabFocus)
        compare(child("builderDescription", page).text, "Сборка диагностических скриптов из функциональных блоков.")
        compare(String(child("builderDescription", page).color), String(style.secondaryTextColor))
    }

    // The session's refusal shows on the open card, wrapping anywhere.
    function test_welcome_error() {
        createMain()
        const label = child("projectErrorLabel")
        verify(!label.visible)
        session.errorMessage = "Не удалось прочитать /очень/длинный/путь/к/проекту.kvrd"
        verify(label.visible)
        compare(label.text, session.errorMessage)
        compare(label.wrapMode, Text.WrapAnywhere)
        compare(String(label.color), String(main.applicationStyle.dangerTextColor))
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        verify(!child("welcomeScroll").visible)
    }

    function test_welcome_buttons() {
        createMain()
        mouseClick(child("openBuilderButton"))
        verify(child("diagnosticBuilderWindow").visible)
        mouseClick(child("newProjectButton"))
        tryCompare(child("newProjectDialog"), "opened", true)
    }

    function test_welcome_layout_data() {
        return [
            { tag: "wide", width: 1000, height: 600 },
            { tag: "just wider than the column", width: 640, height: 600 },
            { tag: "narrow", width: 400, height: 600 },
            { tag: "narrower than two margins", width: 10, height: 600 },
            { tag: "low: scrolls", width: 800, height: 200 }
        ]
    }

    // At most 600 scaled pixels, centred, one margin from the edges at least;
    // vertically centred while it fits.
    function test_welcome_layout(row) {
        const window = createTemporaryObject(pageWindow, null, { width: row.width, height: row.height })
        const page = window.page
        tryCompare(page, "width", row.width)
        const column = child("welcomeContent", page)
        const margin = page.applicationStyle.outerMargin
        const width = Math.min(Math.max(0, row.width - 2 * margin), Theme.scaled(600))
        compare(column.width, width)
        compare(column.x, Math.max(margin, (row.width - width) / 2))
        compare(column.y, Math.max(margin, (row.height - column.implicitHeight) / 2))
        compare(column.height, column.implicitHeight)
        compare(page.contentWidth, row.width)
        compare(page.contentHeight, Math.max(row.height, column.implicitHeight + 2 * margin))
        if (row.width - 2 * margin < Theme.scaled(600) && row.width > 2 * margin) {
            compare(column.x, margin)
            compare(column.x + column.width, row.width - margin)
        }
    }

    // New project ---------------------------------------------------------------

    function test_new_project_errors_data() {
        return [
            { tag: "no name, no folder", name: "", folder: "", error: "Введите название проекта." },
            { tag: "blank name with folder", name: "   ", folder: "file:///data/projects",
              error: "Введите название проекта." },
            { tag: "name without folder", name: "Вентилятор", folder: "",
              error: "Выберите существующую папку для проектов." },
            { tag: "folder missing", name: "Вентилятор", folder: "file:///data/none",
              error: "Выберите существующую папку для проектов." }
        ]
    }

    // The editor's refusal stays in the dialog; nothing is created.
    function test_new_project_errors(row) {
        createMain()
        session.editor.existingFolders = ["/data/projects"]
        const dialog = openDialog("newProjectDialog")
        child("newProjectName", dialog.contentItem).text = row.name
        dialog.selectedFolder = row.folder
        mouseClick(child("createProjectButton", dialog.footer))
        const calls = session.callsOf("createProject")
        compare(calls.length, 1)
        compare(String(calls[0].args[0]), row.folder)
        compare(calls[0].args[1], row.name)
        compare(calls[0].args[2], false)
        verify(dialog.visible)
        compare(dialog.errorText, row.error)
        const label = child("newProjectError", dialog.contentItem)
        verify(label.visible)
        compare(String(label.color), String(Theme.errorColor))
        compare(session.loaded, false)
    }

    // A created project: the dialog closes, the notice names the file and the
    // editor shows the new project.
    function test_new_project_created() {
        createMain()
        session.editor.existingFolders = ["/data/projects"]
        const dialog = openDialog("newProjectDialog")
        child("newProjectName", dialog.contentItem).text = "Вентилятор"
        child("w460ProjectTemplate", dialog.contentItem).checked = true
        dialog.selectedFolder = "file:///data/projects"
        mouseClick(child("createProjectButton", dialog.footer))
        compare(session.callsOf("createProject")[0].args[2], true)
        tryCompare(dialog, "visible", false)
        const entry = notice("project-created")
        verify(entry)
        compare(entry.title, "Проект создан")
        compare(entry.message, "/data/projects/Вентилятор/Вентилятор.kvrd")
        compare(entry.level, "success")
        verify(child("projectEditorWindow").visible)
        verify(session.loaded)
    }

    // The editor refuses while another project is open; the dialog shows it.
    function test_new_project_refused_while_open() {
        createMain()
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        session.editor.existingFolders = ["/data/projects"]
        const dialog = openDialog("newProjectDialog")
        child("newProjectName", dialog.contentItem).text = "Вентилятор"
        dialog.selectedFolder = "file:///data/projects"
        dialog.create()
        compare(dialog.errorText, "Закройте текущий проект перед созданием нового.")
        verify(dialog.visible)
    }

    // A reopened dialog keeps name, folder and template and clears the error.
    function test_new_project_reopened() {
        createMain()
        const dialog = openDialog("newProjectDialog")
        child("newProjectName", dialog.contentItem).text = "Вентилятор"
        child("w460ProjectTemplate", dialog.contentItem).checked = true
        dialog.selectedFolder = "file:///data/none"
        dialog.create()
        compare(dialog.errorText, "Выберите существующую папку для проектов.")
        mouseClick(child("cancelNewProjectButton", dialog.footer))
        tryCompare(dialog, "visible", false)
        dialog.open()
        compare(dialog.errorText, "")
        verify(!child("newProjectError", dialog.contentItem).visible)
        tryCompare(dialog, "opened", true)
        compare(child("newProjectName", dialog.contentItem).text, "Вентилятор")
        compare(child("w460ProjectTemplate", dialog.contentItem).checked, true)
        compare(String(dialog.selectedFolder), "file:///data/none")
    }

    function test_new_project_error_goes_with_its_cause_data() {
        return [
            { tag: "a folder chosen after the folder error", name: "Fan", folderFirst: "",
              error: "Выберите существующую папку для проектов." },
            { tag: "a name typed after the name error", name: "", folderFirst: "chosen",
              error: "Введите название проекта." }
        ]
    }

    // Mended: the refusal stayed under the fields after the user had chosen
    // the folder or typed the name it asked for. It goes with the change, and
    // the next "Создать" creates the project.
    function test_new_project_error_goes_with_its_cause(row) {
        const folder = TestFiles.folder + "/chosen"
        verify(TestFiles.write(folder + "/keep.txt", "x"))
        createMain()
        session.editor.existingFolders = [folder]
        const dialog = openDialog("newProjectDialog")
        const name = child("newProjectName", dialog.contentItem)
        const label = child("newProjectError", dialog.contentItem)
        name.text = row.name
        if (row.folderFirst !== "")
            dialog.selectedFolder = TestFiles.url(folder)
        mouseClick(child("createProjectButton", dialog.footer))
        compare(label.text, row.error)
        verify(label.visible)

        if (row.folderFirst === "") {
            const folderDialog = child("projectFolderDialog")
            mouseClick(child("chooseFolderButton", dialog.contentItem))
            tryCompare(folderDialog, "opened", true)
            folderDialog.currentFolder = TestFiles.url(folder)
            const open = folderDialog.footer.standardButton(Dialog.Open)
            tryCompare(open, "enabled", true)
            mouseClick(open)
            tryCompare(folderDialog, "visible", false)
            compare(child("newProjectFolder", dialog.contentItem).text, folder)
        } else {
            // Keys go to the active window.
            main.requestActivate()
            tryCompare(main, "active", true)
            mouseClick(name)
            tryCompare(name, "activeFocus", true)
            for (const key of "Fan")
                keyClick(key)
            compare(name.text, "Fan")
        }
        verify(!label.visible, "the error is gone: " + label.text)
        compare(dialog.errorText, "")

        mouseClick(child("createProjectButton", dialog.footer))
        tryCompare(dialog, "visible", false)
        const calls = session.callsOf("createProject")
        compare(calls.length, 2)
        compare(String(calls[1].args[0]), String(TestFiles.url(folder)))
        verify(notice("project-created"))
    }

    function test_folder_field_data() {
        return [
            { tag: "plain", folder: "projects" },
            { tag: "blank and Cyrillic", folder: "Мои проекты" },
            { tag: "per cent sign", folder: "100% new" },
            { tag: "root", folder: "" }
        ]
    }

    // Mended: the field shows the local path with its leading slash and
    // without escapes; the URL itself goes to the editor unchanged.
    function test_folder_field(row) {
        const path = row.folder === "" ? "/" : TestFiles.folder + "/" + row.folder
        if (row.folder !== "")
            verify(TestFiles.write(path + "/keep.txt", "x"))
        createMain()
        const dialog = openDialog("newProjectDialog")
        const folderDialog = child("projectFolderDialog")
        compare(folderDialog.title, "Выберите папку для проектов")
        // The folder dialog takes a selection only while it is open.
        mouseClick(child("chooseFolderButton", dialog.contentItem))
        tryCompare(folderDialog, "visible", true)
        folderDialog.selectedFolder = TestFiles.url(path)
        folderDialog.accepted()
        folderDialog.close()
        compare(String(dialog.selectedFolder), String(TestFiles.url(path)))
        const field = child("newProjectFolder", dialog.contentItem)
        compare(field.readOnly, true)
        compare(field.text, path)
        child("newProjectName", dialog.contentItem).text = "Вентилятор"
        dialog.create()
        compare(String(session.callsOf("createProject")[0].args[0]), String(TestFiles.url(path)))
    }

    // Without a chosen folder the field is empty.
    function test_folder_field_empty() {
        createMain()
        const dialog = openDialog("newProjectDialog")
        compare(String(dialog.selectedFolder), "")
        compare(child("newProjectFolder", dialog.contentItem).text, "")
    }

    // Open ------------------------------------------------------------------------

    function test_open_project() {
        createMain()
        const dialog = child("projectDialog")
        compare(dialog.title, "Открыть проект")
        compare(dialog.nameFilters, ["Проекты KVRd (*.kvrd)"])
        compare(dialog.fileMode, FileDialog.OpenFile)
        const path = TestFiles.folder + "/pump.kvrd"
        verify(TestFiles.write(path, "{}"))
        dialog.selectedFile = TestFiles.url(path)
        dialog.accepted()
        const calls = session.callsOf("requestOpenProject")
        compare(calls.length, 1)
        compare(String(calls[0].args[0]), String(TestFiles.url(path)))
    }

    function test_open_in_new_window_data() {
        return [
            { tag: "upper-case suffix", file: "Pump.KVRD", readable: true, started: true },
            { tag: "missing or unreadable for the session", file: "gone.kvrd", readable: false, started: false }
        ]
    }

    // A refusal gives the "project-new-window" notice with the session's text;
    // the running window keeps its state.
    function test_open_in_new_window(row) {
        const path = TestFiles.folder + "/" + row.file
        verify(TestFiles.write(path, "{}"))
        createMain()
        session.existingFiles = row.readable ? [path] : []
        const dialog = child("newWindowProjectDialog")
        compare(dialog.title, "Открыть проект в новом окне")
        compare(dialog.nameFilters, ["Проекты KVRd (*.kvrd)"])
        compare(dialog.fileMode, FileDialog.OpenFile)
        dialog.selectedFile = TestFiles.url(path)
        dialog.accepted()
        compare(String(session.callsOf("openProjectInNewWindow")[0].args[0]), String(TestFiles.url(path)))
        compare(session.callsOf("startDetached").length, row.started ? 1 : 0)
        const entry = notice("project-new-window")
        if (row.started) {
            compare(entry, undefined)
        } else {
            verify(entry)
            compare(entry.title, "Не удалось открыть проект")
            compare(entry.message, "Не удалось прочитать файл проекта .kvrd: " + path)
            compare(entry.level, "error")
        }
        compare(session.loaded, false)
    }

    // Close project -----------------------------------------------------------------

    function test_close_project_dialog_data() {
        return [
            { tag: "save and close", button: "saveProjectButton", saveResult: true, refusal: "", saves: 1,
              closes: 1, open: false, loaded: false, error: "" },
            { tag: "save fails", button: "saveProjectButton", saveResult: false, refusal: "", saves: 1, closes: 0,
              open: true, loaded: true, error: "Не удалось записать файлы проекта." },
            { tag: "saved, close refused", button: "saveProjectButton", saveResult: true,
              refusal: "Сначала завершите или остановите диагностику.", saves: 1, closes: 1, open: true,
              loaded: true, error: "Сначала завершите или остановите диагностику." },
            { tag: "discard", button: "discardProjectButton", saveResult: true, refusal: "", saves: 0, closes: 1,
              open: false, loaded: false, error: "" },
            { tag: "discard refused", button: "discardProjectButton", saveResult: true,
              refusal: "Сначала остановите запись.", saves: 0, closes: 1, open: true, loaded: true,
              error: "Сначала остановите запись." },
            { tag: "cancel", button: "keepProjectButton", saveResult: true, refusal: "", saves: 0, closes: 0,
              open: false, loaded: true, error: "" }
        ]
    }

    function test_close_project_dialog(row) {
        createMain()
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        session.dirty = true
        main.openProjectEditor()
        session.saveResult = row.saveResult
        session.closeRefusal = row.refusal
        main.requestProjectClose()
        const dialog = child("closeProjectDialog")
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Сохранить изменения проекта?")
        mouseClick(child(row.button, dialog.footer))
        compare(session.callsOf("saveProject").length, row.saves)
        compare(session.callsOf("closeProject").length, row.closes)
        compare(session.loaded, row.loaded)
        if (row.open)
            verify(dialog.visible)
        else
            tryCompare(dialog, "visible", false)
        compare(dialog.errorText, row.error)
        compare(child("closeProjectError", dialog.contentItem).visible, row.error !== "")
        if (row.tag === "saved, close refused")
            compare(session.dirty, false, "the project was saved")
        compare(child("projectEditorWindow").visible, row.button === "keepProjectButton" || row.open)
    }

    // Widths ------------------------------------------------------------------------

    function test_dialog_widths_data() {
        return [
            { tag: "400 wide", width: 400, small: 368, large: 368 },
            { tag: "1100 wide", width: 1100, small: 520, large: 620 }
        ]
    }

    function test_dialog_widths(row) {
        const window = createTemporaryObject(dialogWindow, null, { width: row.width })
        tryCompare(window, "width", row.width)
        for (const dialog of [window.saveBeforeClose, window.closeProject, window.newProject]) {
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.width, dialog === window.newProject ? row.large : row.small, dialog.title)
            compare(dialog.x, Math.round((row.width - dialog.width) / 2))
            dialog.close()
            tryCompare(dialog, "visible", false)
        }
        const dialog = window.newProject
        dialog.open()
        tryCompare(dialog, "opened", true)
        const fields = child("newProjectFields", dialog.contentItem)
        compare(dialog.height, Math.min(dialog.implicitHeaderHeight + dialog.topPadding + fields.implicitHeight
                                        + dialog.bottomPadding + dialog.implicitFooterHeight + 2 * dialog.spacing,
                                        window.height - 32))
    }

    // The dialogs of the window itself on a wide window.
    function test_main_dialog_widths() {
        createMain()
        compare(child("saveBeforeCloseDialog").width, 520)
        compare(child("closeProjectDialog").width, 520)
        compare(child("newProjectDialog").width, 620)
    }

    // Markup -----------------------------------------------------------------------

    // A title and texts with markup and a remote image show literally; the
    // image's server sees no request. An Image of the same address proves
    // that the server would see one.
    function test_markup_plain() {
        const probe = createTemporaryObject(probeComponent, testCase)
        verify(probe.listening)
        const address = "http://127.0.0.1:" + probe.port + "/x.png"
        const markup = "<b>Насос</b><img src=\"" + address + "\">"
        createMain()
        session.openFakeProject(markup, "/data/pump/pump.kvrd")
        session.dirty = true
        compare(main.title, markup + " * – " + applicationDisplayName) // qmllint disable unqualified
        main.close()
        const dialog = child("saveBeforeCloseDialog")
        tryCompare(dialog, "opened", true)
        const question = child("saveBeforeCloseQuestion", dialog.contentItem)
        compare(question.text, "Сохранить проект «" + markup + "» перед закрытием программы?")
        compare(question.textFormat, Text.PlainText)
        dialog.errorText = markup
        compare(child("saveBeforeCloseError", dialog.contentItem).textFormat, Text.PlainText)
        const header = child("mainShellHeader")
        compare(header.projectTitle, markup)
        const shownInHeader = findTextItems(header, markup)
        verify(shownInHeader.length > 0, "the header shows the title")
        for (const item of shownInHeader)
            compare(item.textFormat, Text.PlainText)
        dialog.close()
        session.closeProject()
        session.errorMessage = markup
        compare(child("projectErrorLabel").textFormat, Text.PlainText)
        const created = child("newProjectDialog")
        created.open()
        created.errorText = markup
        compare(child("newProjectError", created.contentItem).textFormat, Text.PlainText)
        child("closeProjectDialog").errorText = markup
        compare(child("closeProjectError", child("closeProjectDialog").contentItem).textFormat, Text.PlainText)
        wait(300)
        compare(probe.connections, 0, "no request for the image")

        ignoreWarning(/Connection closed/)
        const image = createTemporaryObject(remoteImage, main.contentItem, { source: address })
        tryVerify(() => probe.connections > 0, 10000, "the probe sees a real fetch")
        tryCompare(image, "status", Image.Error)
    }

    function findTextItems(root, text) {
        const found = []
        const pending = [root]
        while (pending.length > 0) {
            const item = pending.shift()
            if (item.text === text && item.textFormat !== undefined)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                pending.push(item.children[i])
        }
        return found
    }

    // Look (Xvfb) ------------------------------------------------------------------

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(item, x, y) {
        const p = item.mapToItem(null, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function lookWindow(mode, width, height) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(mode)
        createMain(width, height)
        main.requestActivate()
        tryCompare(main, "active", true)
        // The window's geometry fits the first showing to the reference size;
        // the size asked for comes afterwards.
        main.width = width
        main.height = height
        tryVerify(() => main.contentItem.width === width, 10000, "width " + main.contentItem.width)
        wait(300)
        verify(main.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL, not the software renderer")
        return main
    }

    function test_look_welcome_data() {
        return [
            { tag: "light wide", mode: "light", width: 1100, height: 720 },
            { tag: "dark wide", mode: "dark", width: 1100, height: 720 },
            { tag: "light narrow", mode: "light", width: 540, height: 520 },
            { tag: "dark narrow", mode: "dark", width: 540, height: 520 }
        ]
    }

    // Cards in the panel colour with the subtle border, the column centred,
    // the open button in the accent colour.
    function test_look_welcome(row) {
        lookWindow(row.mode, row.width, row.height)
        const file = "main-welcome-" + row.tag.replace(" ", "-") + ".png"
        verify(testTools.grabWindow(main, file))
        const page = child("welcomeScroll")
        const column = child("welcomeContent")
        const left = column.mapToItem(page, 0, 0).x
        compare(Math.round(left), Math.round(page.width - left - column.width), "centred")
        verify(distance(pixelAt(page, 2, 2), Theme.backgroundColor) <= 2, "background")
        for (const name of ["projectCard", "newProjectCard", "builderCard"]) {
            const card = child(name)
            verify(distance(pixelAt(card, card.width / 2, 6), Theme.panelColor) <= 2, name + " fill")
            // The column may sit on half pixels: the border is one of the rows
            // around the card's top edge.
            let border = 255
            for (let y = -1; y <= 1; ++y)
                border = Math.min(border, distance(pixelAt(card, card.width / 2, y + 0.5), Theme.subtleBorderColor))
            verify(border <= 8, name + " border " + border)
        }
        const button = child("openProjectButton")
        verify(distance(pixelAt(button, 3, button.height / 2), Theme.primaryActionColor) <= 8,
               "accent " + pixelAt(button, 3, button.height / 2))
    }

    function test_look_dimmer_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // Black at 40 % over the window.
    function test_look_dimmer(row) {
        lookWindow(row.mode, 1100, 720)
        session.projectInteractionLocked = true
        // The execution window of the lock is a window of its own.
        wait(200)
        main.requestActivate()
        wait(200)
        verify(testTools.grabWindow(main, "main-dimmer-" + row.mode + ".png"))
        const base = Qt.color(Theme.backgroundColor)
        const expected = Qt.rgba(base.r * 0.6, base.g * 0.6, base.b * 0.6, 1)
        const page = child("welcomeScroll")
        verify(distance(pixelAt(page, 2, 2), expected) <= 3, "dimmed " + pixelAt(page, 2, 2) + " " + expected)
        const header = child("mainShellHeader")
        verify(distance(pixelAt(header, 2, header.height - 2), Theme.shellColor) > 10, "the header is dimmed too")
    }

    function test_look_save_before_close_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_save_before_close(row) {
        lookWindow(row.mode, 1100, 720)
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        session.dirty = true
        session.markersWritable = false
        tryVerify(() => main.explorer !== null, 60000)
        main.close()
        const dialog = child("saveBeforeCloseDialog")
        tryCompare(dialog, "opened", true)
        dialog.errorText = "Нет доступа к файлу маркеров."
        wait(300)
        verify(testTools.grabWindow(main, "main-save-before-close-" + row.mode + ".png"))
        verify(distance(pixelAt(dialog.background, 4, dialog.background.height / 2), Theme.panelColor) <= 2, "panel")
        const buttons = child("closeButtons", dialog.footer)
        const save = child("saveAndCloseButton", dialog.footer)
        const cancel = child("cancelCloseButton", dialog.footer)
        compare(save.width, cancel.width)
        verify(buttons.width > 0)
    }
}
