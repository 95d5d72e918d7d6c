import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The question before a new or another scheme replaces one with unsaved
// changes.
// The children read the window through the root's `host`.
// qmllint disable unqualified
AppDialog {
    id: dialog

    // The window (DiagnosticBuilderWindow).
    required property var host

    parent: host.contentItem
    title: "Несохранённые изменения"
    width: Math.min(460, host.contentItem.width - 32)
    x: Math.round((host.contentItem.width - width) / 2)
    y: Math.max(16, Math.round((host.contentItem.height - height) / 2))

    contentItem: AppLabel {
        objectName: "unsavedChangesText"
        wrapMode: Text.Wrap
        text: host.pendingNewSchemeName !== ""
              ? "В текущей схеме есть несохранённые изменения. Создать новую схему без их сохранения?"
              : "В текущей схеме есть несохранённые изменения. Открыть другой файл без их сохранения?"
    }

    footer: Item {
        implicitHeight: unsavedButtons.implicitHeight + 20

        RowLayout {
            id: unsavedButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "unsavedChangesCancel"
                text: "Отмена"
                onClicked: host.answerUnsavedChanges(false)
            }

            AppButton {
                objectName: "unsavedChangesProceed"
                accentButton: true
                text: host.pendingNewSchemeName !== "" ? "Создать" : "Открыть"
                onClicked: host.answerUnsavedChanges(true)
            }
        }
    }
}
