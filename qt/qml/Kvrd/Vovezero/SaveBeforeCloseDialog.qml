import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The question the window's close guard asks while the project has unsaved
// changes or its marker states could not be written: save, leave without
// saving, or stay. The answer leaves as `answered(save)`; "Отмена" only
// closes the dialog. Escape closes it, a press outside does not.
AppDialog {
    id: dialog

    property string projectTitle: ""
    property string errorText: ""

    signal answered(bool save)

    objectName: "saveBeforeCloseDialog"
    title: "Сохранить проект перед выходом?"
    // 520 wide, or wide enough for the three equal buttons to show their
    // texts at a larger interface scale; never wider than the window allows.
    width: parent ? Math.min(Math.max(520, leftPadding + rightPadding + 2 * closeButtons.spacing
                                           + 3 * Math.max(saveAndCloseButton.implicitWidth, closeWithoutSavingButton.implicitWidth,
                                                          cancelCloseButton.implicitWidth)),
                             parent.width - 32)
                  : 520
    closePolicy: Popup.CloseOnEscape

    contentItem: ColumnLayout {
        spacing: 12

        AppLabel {
            objectName: "saveBeforeCloseQuestion"
            Layout.fillWidth: true
            text: "Сохранить проект «" + dialog.projectTitle + "» перед закрытием программы?"
            textFormat: Text.PlainText
            color: Theme.textColor
            wrapMode: Text.WordWrap
        }

        AppLabel {
            objectName: "saveBeforeCloseNote"
            Layout.fillWidth: true
            text: "Уже автоматически сохранённые данные не отменяются."
            textFormat: Text.PlainText
            color: Theme.secondaryTextColor
            wrapMode: Text.WordWrap
        }

        AppLabel {
            objectName: "saveBeforeCloseError"
            Layout.fillWidth: true
            visible: dialog.errorText !== ""
            text: dialog.errorText
            textFormat: Text.PlainText
            color: Theme.warningColor
            wrapMode: Text.WordWrap
        }
    }

    footer: Item {
        implicitHeight: closeButtons.implicitHeight + dialog.bottomPadding

        RowLayout {
            id: closeButtons

            objectName: "closeButtons"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: dialog.leftPadding
            anchors.rightMargin: dialog.rightPadding
            spacing: 8

            AppButton {
                id: saveAndCloseButton
                objectName: "saveAndCloseButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Сохранить"
                onClicked: dialog.answered(true)
            }

            AppButton {
                id: closeWithoutSavingButton
                objectName: "closeWithoutSavingButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Не сохранять"
                onClicked: dialog.answered(false)
            }

            AppButton {
                id: cancelCloseButton
                objectName: "cancelCloseButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Отмена"
                onClicked: dialog.close()
            }
        }
    }
}
