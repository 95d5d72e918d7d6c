import QtQuick
import QtQuick.Dialogs
import QtCore
import Kvrd.Vovezero
import "DialogFolders.js" as DialogFolders

// Qt Quick's file dialog as the program opens it: in the open project's
// folder, else in the folder used last, else in the home folder (never in the
// process's working folder), and drawn with the Theme's dialog palette in
// both themes. A chosen file's folder becomes the folder used last.
FileDialog {
    id: dialog

    // The project session whose project folder the dialog opens in.
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property url homeFolder: StandardPaths.writableLocation(StandardPaths.HomeLocation)
    // The popup that draws the dialog, once it has been opened.
    property var implementation: null

    function startFolder() {
        return DialogFolders.startFolder(session, FileDialogSupport.lastFolder, homeFolder)
    }

    // Qt's implementation takes its palette from the window, whose controls
    // use other roles: it gets the dialog palette of the current mode. Its
    // path bar draws on a white ground of its own, which takes the control
    // colour, and its separators, drawn in the button colour, the secondary
    // text colour.
    function applyTheme() {
        implementation = FileDialogSupport.implementationPopup(dialog)
        if (!implementation)
            return
        implementation.palette = Theme.dialogPalette
        const pathBar = FileDialogSupport.implementationItem(implementation, "QQuickFolderBreadcrumbBar")
        if (!pathBar)
            return
        pathBar.palette.button = Theme.secondaryTextColor
        if (pathBar.background) {
            pathBar.background.color = Theme.controlColor
            pathBar.background.border.color = Theme.controlBorderColor
        }
    }

    currentFolder: startFolder()

    onVisibleChanged: {
        if (visible) {
            applyTheme()
            return
        }
        // The next opening starts afresh.
        currentFolder = Qt.binding(() => dialog.startFolder())
    }
    onAccepted: {
        const folder = DialogFolders.folderOf(selectedFile, false)
        if (folder !== "")
            FileDialogSupport.lastFolder = folder
    }

    readonly property Connections themeConnections: Connections {
        target: Theme
        function onDarkChanged() {
            if (dialog.visible)
                dialog.applyTheme()
        }
    }
}
