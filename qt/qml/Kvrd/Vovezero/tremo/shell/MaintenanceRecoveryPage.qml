import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// Page "Восстановление" of the maintenance window: what a copy holds, the
// button that makes one now, and the history of copies and the draft, newest
// first, each with its restore button. A restore is only asked for here
// (restoreRequested); the window confirms it.
ColumnLayout {
    id: page

    property var maintenance: null
    // A project is open, no open and no device exchange runs.
    property bool copiesAllowed: false
    property bool projectLoaded: false

    signal restoreRequested(string id)

    spacing: Theme.scaled(12)

    AppLabel {
        objectName: "recoveryExplanation"
        Layout.fillWidth: true
        text: "Сохраняются структура и настройки проекта. WAV-записи и база результатов в копии не входят. "
              + "Черновик создаётся каждые 45 секунд при наличии изменений; хранятся последний черновик и 10 "
              + "резервных копий."
        color: Theme.secondaryTextColor
        wrapMode: Text.WordWrap
    }

    AppButton {
        objectName: "createSnapshot"
        text: "Создать копию сейчас"
        enabled: page.copiesAllowed
        onClicked: page.maintenance.createSnapshot()
    }

    ListView {
        id: history
        objectName: "history"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: Theme.scaled(8)
        model: page.maintenance ? page.maintenance.history : []
        ScrollBar.vertical: AppScrollBar {}

        // The delegate reads the list and the page by id; the linter of Qt 6.4
        // counts that as unqualified (hence the marks).
        delegate: Column {
            id: entry

            required property var modelData

            objectName: "historyEntry"
            width: Math.max(0, history.width - Theme.scrollBarSize - Theme.scaled(8)) // qmllint disable unqualified

            AppLabel {
                objectName: "historyLine"
                width: parent.width
                text: String(entry.modelData.reason ?? "") + " · " + String(entry.modelData.created ?? "")
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }

            AppButton {
                objectName: "restoreEntry"
                text: entry.modelData.draft === true ? "Восстановить черновик…" : "Восстановить копию…"
                enabled: page.copiesAllowed // qmllint disable unqualified
                onClicked: page.restoreRequested(String(entry.modelData.id)) // qmllint disable unqualified
            }
        }

        EmptyState {
            objectName: "historyEmpty"
            parent: history
            anchors.fill: parent
            visible: history.count === 0
            title: page.projectLoaded ? "Резервных копий пока нет" : "Проект не открыт"
            detail: page.projectLoaded
                    ? "Создайте первую копию кнопкой выше. При сохранении и удалении элементов копии будут "
                      + "создаваться автоматически."
                    : "Откройте проект, чтобы увидеть его копии и черновик."
        }
    }
}
