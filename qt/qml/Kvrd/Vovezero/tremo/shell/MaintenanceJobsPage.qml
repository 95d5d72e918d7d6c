import QtQuick
import QtQuick.Controls.Basic
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// Page "Операции" of the maintenance window: the jobs of the shared queue in
// queue order, each with its title, detail, progress (indeterminate while the
// queue reports -1) and a cancel button, or an empty state while the queue is
// empty, which tells of a running device exchange.
Item {
    id: page

    // The queue (BackgroundTasks) and the editor's exchange state.
    property var tasks: null
    property bool exchangeBusy: false
    property string exchangeStatus: ""

    ListView {
        id: jobs
        objectName: "jobs"
        anchors.fill: parent
        clip: true
        spacing: Theme.scaled(10)
        model: page.tasks ? page.tasks.tasks : []
        ScrollBar.vertical: AppScrollBar {}

        // The delegate reads the list and the page by id; the linter of Qt 6.4
        // counts that as unqualified (hence the marks).
        delegate: Column {
            id: entry

            required property var modelData
            readonly property int progress: Number(modelData.progress)
            readonly property bool cancelling: modelData.cancelling === true

            objectName: "job"
            width: Math.max(0, jobs.width - Theme.scrollBarSize - Theme.scaled(8)) // qmllint disable unqualified
            spacing: Theme.scaled(6)

            AppLabel {
                objectName: "jobTitle"
                width: parent.width
                text: String(entry.modelData.title ?? "")
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }

            AppLabel {
                objectName: "jobDetail"
                width: parent.width
                text: String(entry.modelData.detail ?? "")
                color: Theme.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            AppProgressBar {
                objectName: "jobProgress"
                width: parent.width
                from: 0
                to: 100
                value: Math.max(0, entry.progress)
                indeterminate: entry.progress < 0
                Accessible.name: String(entry.modelData.title ?? "")
            }

            AppButton {
                objectName: "jobCancel"
                text: entry.cancelling ? "Отмена…" : "Отменить"
                enabled: !entry.cancelling
                onClicked: page.tasks.cancel(entry.modelData.id) // qmllint disable unqualified
            }
        }
    }

    EmptyState {
        objectName: "jobsEmpty"
        anchors.fill: parent
        visible: jobs.count === 0
        title: page.exchangeBusy ? "Получение данных…" : "Все операции завершены"
        detail: page.exchangeBusy ? page.exchangeStatus
                                  : "Здесь появятся поиск и получение записей, подготовка графиков, расчёты и "
                                    + "обслуживание кэша. Общая очередь выполняет не более двух задач одновременно."
    }
}
