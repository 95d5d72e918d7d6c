import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The question of a close with unsaved changes: save, discard or cancel.
// The children read the window through the root's `host`.
// qmllint disable unqualified
AppDialog {
    id: dialog

    // The window (DiagnosticBuilderWindow).
    required property var host

    parent: host.contentItem
    title: "Сохранить изменения перед закрытием?"
    width: Math.min(520, host.contentItem.width - 32)
    closePolicy: Popup.CloseOnEscape

    contentItem: ColumnLayout {
        spacing: Theme.scaled(10)

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.scaled(8)

            AppLabel {
                objectName: "closeDialogText"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "В файле «" + host.editingFileName + "» есть несохранённые изменения."
            }

            AppHelpButton {
                helpTitle: "Сохранение схемы"
                helpText: "Можно сохранить незавершённую схему и продолжить работу позже. Сохранение черновика "
                          + "не пересоздаёт код скрипта."
            }
        }

        AppLabel {
            objectName: "closeDialogError"
            Layout.fillWidth: true
            visible: host.closeDialogError !== ""
            wrapMode: Text.Wrap
            color: host.applicationStyle.errorColor
            text: host.closeDialogError
        }
    }

    footer: Item {
        implicitHeight: closeButtons.implicitHeight + 20

        RowLayout {
            id: closeButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "closeDialogCancel"
                text: "Отмена"
                onClicked: host.answerCloseDialog("cancel")
            }

            AppButton {
                objectName: "closeDialogDiscard"
                text: "Не сохранять"
                onClicked: host.answerCloseDialog("discard")
            }

            AppButton {
                objectName: "closeDialogSave"
                accentButton: true
                text: "Сохранить"
                onClicked: host.answerCloseDialog("save")
            }
        }
    }
}
