import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The scheme panel's header tools: the megablock save, the nested scheme's
// apply and back, undo, redo and clear.
// The children read the window through the root's `host`.
// qmllint disable unqualified
RowLayout {
    id: tools

    // The window (DiagnosticBuilderWindow).
    required property var host

    spacing: Theme.scaled(4)

    AppButton {
        objectName: "saveCompositeButton"
        densityMode: "compact"
        visible: !host.editingNested
        enabled: host.blockCount > 0
        text: "В мегаблок…"
        onClicked: host.openCompositeSaveDialog()
    }

    AppButton {
        objectName: "applyNestedButton"
        densityMode: "compact"
        visible: host.editingNested
        accentButton: true
        text: "Применить"
        onClicked: host.finishNestedEditing(true)
    }

    AppButton {
        objectName: "leaveNestedButton"
        densityMode: "compact"
        visible: host.editingNested
        text: "Назад"
        onClicked: host.finishNestedEditing(false)
    }

    AppToolButton {
        id: undoButton
        objectName: "undoButton"
        densityMode: "compact"
        enabled: host.canUndo
        toolTipText: "Отменить (Ctrl+Z)"
        Accessible.name: "Отменить"
        onClicked: host.undoEdit()
        contentItem: Item {
            implicitWidth: Theme.scaled(22)
            implicitHeight: Theme.scaled(18)

            AppHistoryIcon {
                objectName: "undoArrow"
                anchors.centerIn: parent
                width: Theme.scaled(22)
                height: Theme.scaled(18)
                strokeColor: undoButton.enabled ? host.compactStyle.controlTextColor
                                                : host.compactStyle.stronglyDisabledTextColor
            }
        }
    }

    AppToolButton {
        id: redoButton
        objectName: "redoButton"
        densityMode: "compact"
        enabled: host.canRedo
        toolTipText: "Вернуть (Ctrl+Y)"
        Accessible.name: "Вернуть"
        onClicked: host.redoEdit()
        contentItem: Item {
            implicitWidth: Theme.scaled(22)
            implicitHeight: Theme.scaled(18)

            AppHistoryIcon {
                objectName: "redoArrow"
                anchors.centerIn: parent
                width: Theme.scaled(22)
                height: Theme.scaled(18)
                redo: true
                strokeColor: redoButton.enabled ? host.compactStyle.controlTextColor
                                                : host.compactStyle.stronglyDisabledTextColor
            }
        }
    }

    AppButton {
        objectName: "clearBlocksButton"
        densityMode: "compact"
        enabled: host.blockCount > 0 && !host.editingControlScheme
        text: "Очистить"
        onClicked: host.clearBlocks()
    }
}
