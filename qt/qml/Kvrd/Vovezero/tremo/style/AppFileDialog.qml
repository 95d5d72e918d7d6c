import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T
import QtCore
import Qt.labs.folderlistmodel
import Kvrd.Vovezero
import "DialogFolders.js" as DialogFolders

// Qt Quick's file dialog as the program opens it: in the open project's
// folder, else in the folder used last, else in the home folder (never in the
// process's working folder), and drawn with the Theme's dialog palette in
// both themes. A chosen file's folder becomes the folder used last.
//
// Qt hides the dialog before it emits accepted or rejected, and a new folder
// set on the dialog clears its selection: nothing of the dialog is touched
// from its hiding until the event-loop turn after it, so that the handlers
// read the file the user chose; the folder for the next opening is set then.
// A save dialog's accept button reads as a save and takes a typed name at
// once, and the name reaches the handlers as the local file it names.
//
// The command that opened the dialog takes the file from `chosen`. A save
// dialog given a file that exists asks first whether to replace it, as Qt's
// own dialog does in its later releases and 6.4's does not: "Да" hands the
// file over, "Нет" opens the dialog again in that folder with that name, for
// another. Qt has closed its dialog by then, on every road to the file (the
// accept button, a double click on the file's row), so the question comes
// after its `accepted` and leaves the dialog's own state alone. A dialog whose
// options hold FileDialog.DontConfirmOverwrite hands the file over at once.
FileDialog {
    id: dialog

    // The project session whose project folder the dialog opens in.
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property url homeFolder: StandardPaths.writableLocation(StandardPaths.HomeLocation)
    // The popup that draws the dialog, once it has been opened.
    property var implementation: null
    // The folder the next opening starts in.
    readonly property url startFolderUrl: DialogFolders.startFolder(session, FileDialogSupport.lastFolder, homeFolder)
    // From the hiding of the dialog until the turn after it.
    property bool settling: false
    // A save dialog's name field and accept button in the popup, and the
    // name the user typed last.
    property var nameField: null
    property var acceptButton: null
    property string typedName: ""
    // The existing file the replace question asks about.
    property url replacedFile: ""
    readonly property string replacedName: FileDialogSupport.fileNameOf(replacedFile)
    readonly property string replacedFolderName:
        FileDialogSupport.fileNameOf(DialogFolders.folderOf(replacedFile, false))
    // The replace question, made the first time a save asks it.
    property AppDialog replaceQuestion: null

    // The file the user chose, for the command that opened the dialog.
    signal chosen(url file)

    function startFolder() {
        return String(startFolderUrl)
    }

    // Qt's implementation takes its palette from the window, whose controls
    // use other roles: it gets the dialog palette of the current mode. Qt
    // passes a palette set on a popup on to none of the items the popup has
    // made already (the filter's label and box, the name field, the rows), and
    // an item whose palette is first set takes over its parent's without
    // passing it on: the popup's background, header content, list and footer,
    // and the filter's list, get the palette before the popup, so that each
    // of them changes and passes it on. Its path bar draws on a white ground
    // of its own, which takes the control colour, and its separators, drawn
    // in the button colour, the secondary text colour.
    function applyTheme() {
        implementation = FileDialogSupport.implementationPopup(dialog)
        if (!implementation)
            return
        const palette = Theme.dialogPalette
        const header = implementation.header
        const filter = FileDialogSupport.implementationItem(implementation, "QQuickComboBox")
        for (const part of [implementation.background, header ? header.contentItem : null,
                            implementation.contentItem, implementation.footer, filter ? filter.popup : null]) {
            if (part)
                part.palette = palette
        }
        implementation.palette = palette
        // Opened from a plain window, the popup would take the application's
        // font, which no interface scale changes; it passes a font on to the
        // items it has made.
        const style = Theme.forDensity(Theme.densityMode)
        implementation.font = Qt.font({ family: style.fontFamily, pixelSize: style.fontSizeBody })
        // Qt places a row's date at the right end of a line as wide as the
        // filter box, which its buttons narrow as the font grows: the popup
        // grows with the scale, so that the date stays clear of the size.
        const overlay = implementation.parent
        implementation.width = Math.min(Theme.scaled(640), overlay ? overlay.width - Theme.scaled(32) : Theme.scaled(640))
        const pathBar = FileDialogSupport.implementationItem(implementation, "QQuickFolderBreadcrumbBar")
        if (!pathBar)
            return
        pathBar.palette.button = Theme.secondaryTextColor
        if (pathBar.background) {
            pathBar.background.color = Theme.controlColor
            pathBar.background.border.color = Theme.controlBorderColor
        }
    }

    function findSaveControls() {
        const saving = fileMode === FileDialog.SaveFile && !!implementation
        nameField = saving ? FileDialogSupport.implementationNamedItem(implementation, "fileNameTextField") : null
        const box = saving ? FileDialogSupport.implementationItem(implementation, "QQuickDialogButtonBox") : null
        acceptButton = box ? box.standardButton(T.Dialog.Open) : null // qmllint disable type
        typedName = ""
    }

    // Qt enables the accept button for a selection only, and takes a typed
    // name as the selection when the field is left: a typed name enables it
    // at once, and the click that leaves the field selects the name first.
    function nameTyped() {
        typedName = nameField ? String(nameField.text) : ""
        if (acceptButton)
            acceptButton.enabled = typedName !== ""
    }

    // Qt makes the typed name a URL without a scheme (and reads "#" and "?"
    // in it as URL parts): the selection becomes the local file named.
    function repairTypedSelection() {
        const selected = implementation ? String(implementation.selectedFile) : ""
        if (selected === "" || /^[A-Za-z][A-Za-z0-9+.-]*:/.test(selected))
            return
        implementation.selectedFile = FileDialogSupport.fileInFolder(implementation.currentFolder, typedName)
    }

    function asksBeforeReplacing(file) {
        return fileMode === FileDialog.SaveFile
               && (options & FileDialog.DontConfirmOverwrite) === 0 // qmllint disable type property
               && FileDialogSupport.existingFile(file)
    }

    // Over the window that holds the dialog; a child of the dialog, so that
    // it goes with it.
    function askReplace() {
        if (!replaceQuestion) {
            const host = parentWindow ? parentWindow.contentItem : null // qmllint disable type property
            replaceQuestion = replaceQuestionComponent.createObject(dialog, { parent: host })
        }
        replaceQuestion.open()
    }

    // The question keeps its file while it closes, so its texts stay.
    function replaceAnswered(replace) {
        const file = replacedFile
        if (replace) {
            chosen(file)
            return
        }
        currentFolder = DialogFolders.folderOf(file, false)
        selectedFile = file
        open()
    }

    // Qt's list keeps its current row at the position it had in the folder
    // left, when the entered folder is listed after Qt has placed it, and
    // starts on the first row: the row there shows as chosen, and Return opens
    // its file, while the selection is empty and the accept button disabled.
    // Once the folder is listed, the current row is the selected file's, or
    // none.
    function placeCurrentRow() {
        const list = implementation ? implementation.contentItem : null
        const rows = list && list.objectName === "fileDialogListView" ? list.model : null
        if (!rows || rows.status !== FolderListModel.Ready)
            return
        const selected = String(implementation.selectedFile)
        let index = -1
        for (let i = 0; selected !== "" && i < rows.count; ++i) {
            if (String(rows.get(i, "fileUrl")) === selected) {
                index = i
                break
            }
        }
        // Set even when it is -1 already: the list then keeps no current row
        // instead of taking the first one when its rows are made.
        list.currentIndex = index
        // A row that was current keeps the keyboard focus, and Return would
        // take its file: the list itself takes the focus.
        const focused = index < 0 ? list.Window.activeFocusItem : null
        for (let item = focused; item && item !== list; item = item.parent) {
            if (item.parent === list.contentItem) {
                item.focus = false
                list.forceActiveFocus()
                break
            }
        }
    }

    // The next opening starts afresh, in the start folder with nothing chosen.
    function prepareNextOpening() {
        settling = false
        if (visible)
            return
        currentFiles = []
        currentFolder = startFolderUrl
    }

    acceptLabel: fileMode === FileDialog.SaveFile ? qsTranslate("QPlatformTheme", "Save") : ""

    Component.onCompleted: currentFolder = startFolderUrl
    onStartFolderUrlChanged: {
        if (!visible && !settling)
            currentFolder = startFolderUrl
    }
    onVisibleChanged: {
        if (visible) {
            applyTheme()
            findSaveControls()
            return
        }
        settling = true
        Qt.callLater(dialog.prepareNextOpening) // qmllint disable type
    }
    onAccepted: {
        const file = selectedFile
        const folder = DialogFolders.folderOf(file, false)
        if (folder !== "")
            FileDialogSupport.lastFolder = folder
        if (!asksBeforeReplacing(file)) {
            chosen(file)
            return
        }
        replacedFile = file
        Qt.callLater(dialog.askReplace) // qmllint disable type
    }

    readonly property Component replaceQuestionComponent: Component {
        AppDialog {
            objectName: "replaceQuestion"
            width: Math.min(Theme.scaled(520), parent ? parent.width - Theme.scaled(32) : Theme.scaled(520))
            // A title that never wraps: a wrapped one loops on its height
            // when the density or the scale changes.
            title: "Заменить файл?"
            standardButtons: T.Dialog.Yes | T.Dialog.No // qmllint disable type
            onAccepted: dialog.replaceAnswered(true) // qmllint disable unqualified
            onRejected: dialog.replaceAnswered(false) // qmllint disable unqualified

            AppLabel {
                objectName: "replaceQuestionText"
                width: parent ? parent.width : 0
                text: "Файл «" + dialog.replacedName + "» уже есть в папке «" // qmllint disable unqualified
                      + dialog.replacedFolderName // qmllint disable unqualified
                      + "». Замена перезапишет его содержимое."
                wrapMode: Text.Wrap
            }
        }
    }

    readonly property Connections themeConnections: Connections {
        target: Theme
        function onDarkChanged() {
            if (dialog.visible)
                dialog.applyTheme()
        }
    }

    readonly property Connections nameConnections: Connections {
        target: dialog.nameField
        ignoreUnknownSignals: true
        function onTextEdited() {
            dialog.nameTyped()
        }
    }

    readonly property Connections rowConnections: Connections {
        target: dialog.implementation
        ignoreUnknownSignals: true
        function onSelectedFileChanged() {
            Qt.callLater(dialog.placeCurrentRow) // qmllint disable type
        }
        function onCurrentFolderChanged() {
            Qt.callLater(dialog.placeCurrentRow) // qmllint disable type
        }
        function onOpened() {
            dialog.placeCurrentRow()
        }
    }

    readonly property Connections listingConnections: Connections {
        target: dialog.implementation && dialog.implementation.contentItem ? dialog.implementation.contentItem.model
                                                                           : null
        ignoreUnknownSignals: true
        function onStatusChanged() {
            Qt.callLater(dialog.placeCurrentRow) // qmllint disable type
        }
    }

    readonly property Connections selectionConnections: Connections {
        target: dialog.nameField ? dialog.implementation : null
        ignoreUnknownSignals: true
        function onSelectedFileChanged() {
            dialog.repairTypedSelection()
        }
    }
}
