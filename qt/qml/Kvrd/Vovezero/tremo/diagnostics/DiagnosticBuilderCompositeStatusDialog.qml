import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The outcome of a failed megablock save.
// The children read the window through the root's `host`.
// qmllint disable unqualified
AppDialog {
    id: dialog

    // The window (DiagnosticBuilderWindow).
    required property var host

    parent: host.contentItem
    title: "Ошибка сохранения мегаблока"
    width: Math.min(Theme.scaled(440), host.contentItem.width - 32)
    closePolicy: Popup.NoAutoClose

    contentItem: AppLabel {
        objectName: "compositeStatusText"
        wrapMode: Text.Wrap
        text: host.statusMessage
        color: host.statusLevel === "error" ? host.applicationStyle.errorColor
             : host.statusLevel === "success" ? host.applicationStyle.successColor
             : host.applicationStyle.textColor
    }

    footer: Item {
        implicitHeight: statusButtons.implicitHeight + 20

        RowLayout {
            id: statusButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter

            AppButton {
                objectName: "compositeStatusOk"
                accentButton: true
                text: "ОК"
                onClicked: dialog.close()
            }
        }
    }
}
