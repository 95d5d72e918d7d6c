import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The question before the open project is closed with unsaved changes:
// save and close, close without saving (the session keeps a recovery
// snapshot), or keep it open. A refusal of the session stays in the dialog
// as its error text; a close that went through leaves as `projectClosed()`.
AppDialog {
    id: dialog

    // The project session: saveProject(), closeProject(), loaded, errorMessage.
    property var session: null
    // The project editor window, whose saveChecked() saves the project.
    property var editorWindow: null
    property string errorText: ""

    signal projectClosed()

    function sessionError() {
        const text = session ? session.errorMessage : ""
        return text === undefined || text === null ? "" : String(text)
    }

    // Closes the project; the dialog stays with the session's text when the
    // project is still open afterwards.
    function closeProject() {
        if (session)
            session.closeProject()
        if (session && session.loaded === true) {
            errorText = sessionError()
            return
        }
        close()
        projectClosed()
    }

    function saveAndClose() {
        const failure = editorWindow ? editorWindow.saveChecked(session)
                                     : session && session.saveProject() === true ? null : sessionError()
        if (failure !== null) {
            errorText = failure
            return
        }
        closeProject()
    }

    objectName: "closeProjectDialog"
    title: "Сохранить изменения проекта?"
    // 520 wide, or wide enough for the three equal buttons to show their
    // texts at a larger interface scale; never wider than the window allows.
    width: parent ? Math.min(Math.max(520, leftPadding + rightPadding + 2 * closeProjectButtons.spacing
                                           + 3 * Math.max(saveProjectButton.implicitWidth, discardProjectButton.implicitWidth,
                                                          keepProjectButton.implicitWidth)),
                             parent.width - 32)
                  : 520

    contentItem: ColumnLayout {
        spacing: 10

        AppLabel {
            objectName: "closeProjectQuestion"
            Layout.fillWidth: true
            text: "В редакторе проекта есть несохранённые изменения."
            wrapMode: Text.WordWrap
        }

        AppLabel {
            objectName: "closeProjectError"
            Layout.fillWidth: true
            visible: dialog.errorText !== ""
            text: dialog.errorText
            textFormat: Text.PlainText
            color: Theme.errorColor
            wrapMode: Text.WordWrap
        }
    }

    footer: Item {
        implicitHeight: closeProjectButtons.implicitHeight + dialog.bottomPadding

        RowLayout {
            id: closeProjectButtons

            objectName: "closeProjectButtons"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: dialog.leftPadding
            anchors.rightMargin: dialog.rightPadding
            spacing: 8

            AppButton {
                id: saveProjectButton
                objectName: "saveProjectButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Сохранить"
                onClicked: dialog.saveAndClose()
            }

            AppButton {
                id: discardProjectButton
                objectName: "discardProjectButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Не сохранять"
                onClicked: dialog.closeProject()
            }

            AppButton {
                id: keepProjectButton
                objectName: "keepProjectButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Отмена"
                onClicked: dialog.close()
            }
        }
    }
}
