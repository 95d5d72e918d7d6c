import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "tremo/utils/LocalPath.js" as LocalPath

// The dialog that creates a project through the project editor: a name, the
// folder for projects (chosen in the owner's folder dialog, asked for by
// `folderRequested()`), and the optional W460 example. The editor validates
// and creates; its refusal stays in the dialog, a success leaves as
// `projectCreated(path)`. The fields keep their values between openings; each
// opening, and each change of the name or the folder, clears the error.
AppDialog {
    id: dialog

    // The project editor service: createProject(folder, name, w460).
    property var editor: null
    property url selectedFolder: ""
    property string errorText: ""
    // The folder as the field shows it: a local path with its leading slash
    // and decoded escapes; any other URL as it stands.
    readonly property string folderText: localPath(selectedFolder)

    signal folderRequested()
    signal projectCreated(string path)

    function localPath(url) {
        return LocalPath.localPath(url)
    }

    function create() {
        const result = editor && typeof editor.createProject === "function"
                       ? editor.createProject(selectedFolder, newProjectName.text, w460ProjectTemplate.checked)
                       : null
        if (!result || result.success !== true) {
            errorText = result && result.error !== undefined && result.error !== null ? String(result.error) : ""
            return
        }
        close()
        projectCreated(String(result.path))
    }

    objectName: "newProjectDialog"
    title: "Создание проекта"
    width: parent ? Math.min(620, parent.width - 32) : 620
    height: {
        const wanted = implicitHeaderHeight + topPadding + newProjectFields.implicitHeight + bottomPadding
                       + implicitFooterHeight + 2 * spacing
        return parent ? Math.min(wanted, parent.height - 32) : wanted
    }

    // Before the dialog shows, so that an old error never flashes up.
    onAboutToShow: errorText = ""
    // A refusal is about the name and the folder it was given: once either
    // changes it no longer holds, and the next "Создать" asks again.
    onSelectedFolderChanged: errorText = ""

    // qmllint disable deferred-property-id
    contentItem: ScrollView {
        id: newProjectScroll

        objectName: "newProjectScroll"
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            id: newProjectFields

            objectName: "newProjectFields"
            width: newProjectScroll.availableWidth
            spacing: 12

            AppLabel {
                text: "Название проекта"
            }

            AppTextField {
                id: newProjectName
                objectName: "newProjectName"
                Layout.fillWidth: true
                selectByMouse: true
                onTextEdited: dialog.errorText = ""
            }

            AppLabel {
                text: "Папка для проектов"
            }

            RowLayout {
                Layout.fillWidth: true

                AppTextField {
                    objectName: "newProjectFolder"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    text: dialog.folderText
                }

                AppButton {
                    objectName: "chooseFolderButton"
                    text: "Выбрать…"
                    onClicked: dialog.folderRequested()
                }
            }

            AppCheckBox {
                id: w460ProjectTemplate
                objectName: "w460ProjectTemplate"
                text: "Создать пример W460: 4 канала, точка и маршрут"
                checked: false
            }

            AppLabel {
                Layout.fillWidth: true
                text: "Устройства и каналы можно настроить в редакторе проекта."
                color: Theme.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            AppLabel {
                objectName: "newProjectError"
                Layout.fillWidth: true
                visible: dialog.errorText !== ""
                text: dialog.errorText
                textFormat: Text.PlainText
                color: Theme.errorColor
                wrapMode: Text.WordWrap
            }
        }
    }

    // qmllint enable deferred-property-id

    footer: Item {
        implicitHeight: newProjectButtons.implicitHeight + dialog.bottomPadding

        RowLayout {
            id: newProjectButtons

            objectName: "newProjectButtons"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: dialog.leftPadding
            anchors.rightMargin: dialog.rightPadding

            Item {
                Layout.fillWidth: true
            }

            AppButton {
                objectName: "cancelNewProjectButton"
                text: "Отмена"
                onClicked: dialog.close()
            }

            AppButton {
                objectName: "createProjectButton"
                text: "Создать"
                accentButton: true
                onClicked: dialog.create()
            }
        }
    }
}
