import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The confirmation of a megablock's removal from its library.
// The children read the window through the root's `host`.
// qmllint disable unqualified
AppDialog {
    id: dialog

    // The window (DiagnosticBuilderWindow).
    required property var host

    parent: host.contentItem
    title: "Удалить мегаблок"
    width: Math.min(Theme.scaled(460), host.contentItem.width - 32)

    onRejected: host.pendingDeleteComposite = null

    contentItem: AppLabel {
        objectName: "removeCompositeText"
        wrapMode: Text.Wrap
        text: host.pendingDeleteComposite
              ? "Удалить мегаблок «" + host.text(host.pendingDeleteComposite.name)
                + "» из библиотеки? Уже вставленные в схемы экземпляры " + "останутся работоспособными."
              : ""
    }

    footer: Item {
        implicitHeight: removeButtons.implicitHeight + 20

        RowLayout {
            id: removeButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "removeCompositeCancel"
                text: "Отмена"
                onClicked: host.cancelRemoveComposite()
            }

            AppButton {
                objectName: "removeCompositeConfirm"
                accentButton: true
                text: "Удалить"
                onClicked: host.confirmRemoveComposite()
            }
        }
    }
}
