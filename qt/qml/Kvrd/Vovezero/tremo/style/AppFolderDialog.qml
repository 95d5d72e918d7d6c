import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtCore
import Kvrd.Vovezero
import Qt.labs.folderlistmodel
import "DialogFolders.js" as DialogFolders
import "../utils/LocalPath.js" as LocalPath

// The program's folder dialog, with the interface of QtQuick.Dialogs'
// FolderDialog that its callers use (title, currentFolder, selectedFolder,
// open(), accepted(), rejected()). It opens in the open project's folder,
// else in the folder used last, else in the home folder. The list shows the
// subfolders of the folder the user stands in: a click picks one, a double
// click (or Enter) goes into it, "Вверх" goes to the parent. "Открыть" takes
// the picked subfolder, or else the folder the user stands in, also an empty
// one; the chosen folder becomes the folder used last.
AppDialog {
    id: dialog

    // The project session whose project folder the dialog opens in.
    property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
    readonly property url homeFolder: StandardPaths.writableLocation(StandardPaths.HomeLocation)
    property url currentFolder: startFolder()
    // What "Открыть" takes: the picked subfolder, else the current folder;
    // kept up to date as the user picks and moves.
    property url selectedFolder: currentFolder
    readonly property alias folderList: list
    readonly property alias folderModel: folders

    function startFolder() {
        return DialogFolders.startFolder(session, FileDialogSupport.lastFolder, homeFolder)
    }

    function enterFolder(url) {
        const text = String(url)
        if (text === "")
            return
        list.currentIndex = -1
        currentFolder = text
    }

    // The parent of the current folder; nothing at the root.
    function goUp() {
        const parentFolder = String(folders.parentFolder)
        if (parentFolder !== "" && parentFolder !== String(currentFolder))
            enterFolder(parentFolder)
    }

    function updateSelection() {
        const item = list.currentIndex >= 0 ? list.itemAtIndex(list.currentIndex) : null
        selectedFolder = item ? item.folderUrl : currentFolder // qmllint disable type
    }

    title: "Выберите папку"
    standardButtons: Dialog.Open | Dialog.Cancel
    acceptEnabled: String(currentFolder) !== "" && folders.status === FolderListModel.Ready
    width: parent ? Math.max(0, Math.min(parent.width - 2 * Theme.scaled(20), Theme.scaled(640))) : Theme.scaled(640)
    height: parent ? Math.max(0, Math.min(parent.height - 2 * Theme.scaled(20), Theme.scaled(480))) : Theme.scaled(480)

    onAboutToShow: {
        list.currentIndex = -1
        updateSelection()
    }
    onCurrentFolderChanged: updateSelection()
    onAccepted: {
        const folder = DialogFolders.folderOf(selectedFolder, true)
        if (folder !== "")
            FileDialogSupport.lastFolder = folder
    }
    // The next opening starts afresh.
    onClosed: {
        list.currentIndex = -1
        currentFolder = Qt.binding(() => dialog.startFolder())
    }

    FolderListModel {
        id: folders
        folder: dialog.currentFolder
        showFiles: false
        showDirs: true
        showDotAndDotDot: false
        showHidden: false
        sortCaseSensitive: false
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: Theme.scaled(8)

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "folderUpButton"
                text: "Вверх"
                enabled: String(folders.parentFolder) !== "" && String(folders.parentFolder) !== String(dialog.currentFolder)
                onClicked: dialog.goUp()
            }

            AppTextField {
                objectName: "folderPathField"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                text: LocalPath.localPath(dialog.currentFolder) // qmllint disable type
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.panelAlternativeColor
            border.color: Theme.subtleBorderColor
            border.width: Theme.borderWidth
            radius: Theme.forDensity(Theme.densityMode).controlRadius

            ListView {
                id: list
                objectName: "folderList"
                anchors.fill: parent
                anchors.margins: Theme.borderWidth
                clip: true
                currentIndex: -1
                focus: true
                boundsBehavior: Flickable.StopAtBounds
                model: folders

                ScrollBar.vertical: AppScrollBar {}

                onCurrentIndexChanged: dialog.updateSelection()

                Keys.onReturnPressed: {
                    if (currentItem)
                        dialog.enterFolder(currentItem.folderUrl) // qmllint disable type
                }
                Keys.onEnterPressed: {
                    if (currentItem)
                        dialog.enterFolder(currentItem.folderUrl) // qmllint disable type
                }
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace) {
                        dialog.goUp()
                        event.accepted = true
                    }
                }

                delegate: Rectangle {
                    id: row

                    required property int index
                    required property string fileName
                    required property url fileUrl
                    readonly property url folderUrl: fileUrl
                    readonly property bool picked: ListView.isCurrentItem

                    objectName: "folderRow" + index
                    width: ListView.view ? ListView.view.width : 0
                    height: Theme.metric("rowHeight", Theme.densityMode)
                    color: picked ? Theme.selectedColor : rowArea.containsMouse ? Theme.controlHoverColor : "transparent"

                    Rectangle {
                        id: folderMark
                        x: Theme.scaled(10)
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.scaled(16)
                        height: Theme.scaled(12)
                        radius: Theme.scaled(2)
                        color: Theme.secondaryTextColor

                        Rectangle {
                            x: 0
                            y: -Theme.scaled(2)
                            width: Theme.scaled(7)
                            height: Theme.scaled(4)
                            radius: Theme.scaled(1)
                            color: Theme.secondaryTextColor
                        }
                    }

                    Text {
                        objectName: "folderName"
                        anchors.left: folderMark.right
                        anchors.leftMargin: Theme.scaled(8)
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.scaled(8)
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.fileName
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: Theme.textColor
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                    }

                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            list.currentIndex = row.index // qmllint disable unqualified
                            list.forceActiveFocus()
                        }
                        onDoubleClicked: dialog.enterFolder(row.folderUrl) // qmllint disable unqualified
                    }
                }
            }

            Text {
                objectName: "emptyFolderText"
                anchors.centerIn: parent
                width: Math.max(0, parent.width - 20)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: list.count === 0 && folders.status === FolderListModel.Ready
                text: "Вложенных папок нет"
                color: Theme.secondaryTextColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }
        }
    }
}
