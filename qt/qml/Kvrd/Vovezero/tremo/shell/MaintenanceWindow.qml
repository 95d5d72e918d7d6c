import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and its Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The tool window over the shared background queue and the project
// maintenance service: "Операции" watches and cancels jobs, "Восстановление"
// makes recovery copies and restores one after a confirmation, "Кэш" shows,
// limits and clears the prepared-model cache and the memory caches. It is a
// thin view: every list, text and enabled state is a binding on the services
// of `projectSession`, every action is a call of theirs, and every refusal is
// the service's own text in the status line. It keeps only `restoreId`. Owners
// call show(); a close request hides it, and the selected tab stays.
ResponsiveWindow {
    id: window

    readonly property var maintenance: services.session ? services.session.maintenance : null
    property string restoreId: ""

    title: "Фоновые операции, восстановление и кэш"
    width: Theme.scaled(840)
    height: Theme.scaled(700)
    minimumWidth: Theme.scaled(480)
    minimumHeight: Theme.scaled(400)
    color: Theme.backgroundColor
    flags: Qt.Window
    modality: Qt.NonModal
    transientParent: null
    visible: false

    // A window declared inside an item takes that item's window as its
    // transient parent when shown, whatever was written; this one stays
    // independent of the main window.
    onTransientParentChanged: function () {
        if (window.transientParent !== null)
            window.transientParent = null
    }

    onVisibleChanged: {
        if (visible === services.shown)
            return
        services.shown = visible
        if (visible && maintenance)
            maintenance.refresh()
    }

    onClosing: function (close) {
        close.accepted = false
        window.hide()
    }

    // The services as the session offers them; null without a session.
    QtObject {
        id: services

        readonly property var session: typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        readonly property var tasks: session ? session.backgroundTasks : null
        readonly property var editor: session ? session.editor : null
        readonly property bool exchangeBusy: !!editor && editor.exchangeBusy === true
        readonly property bool projectLoaded: !!session && session.loaded === true
        // A project is open, no open and no device exchange runs.
        readonly property bool copiesAllowed: projectLoaded && session.opening !== true && !exchangeBusy
        readonly property bool cacheBusy: !!window.maintenance && window.maintenance.cacheBusy === true
        // The visibility last acted on. Qt Quick reports a change of `visible`
        // a turn late and the handler reads the state of that later moment, so
        // one showing can be reported twice; only a change from this counts.
        property bool shown: false
    }

    Pane {
        objectName: "maintenancePane"
        anchors.fill: parent
        padding: Theme.scaled(16)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
        background: Rectangle {
            color: Theme.backgroundColor
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.scaled(12)

            AppLabel {
                objectName: "maintenanceHeading"
                Layout.fillWidth: true
                text: window.title
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeHeading
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }

            AppTabBar {
                id: pages
                objectName: "maintenancePages"
                Layout.fillWidth: true
                implicitWidth: 0

                AppTabButton {
                    text: "Операции"
                    width: Math.max(implicitWidth, pages.availableWidth / 3)
                }
                AppTabButton {
                    text: "Восстановление"
                    width: Math.max(implicitWidth, pages.availableWidth / 3)
                }
                AppTabButton {
                    text: "Кэш"
                    width: Math.max(implicitWidth, pages.availableWidth / 3)
                }
            }

            StackLayout {
                objectName: "maintenanceStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: pages.currentIndex

                MaintenanceJobsPage {
                    tasks: services.tasks
                    exchangeBusy: services.exchangeBusy
                    exchangeStatus: services.editor ? String(services.editor.exchangeStatus ?? "") : ""
                }

                MaintenanceRecoveryPage {
                    maintenance: window.maintenance
                    copiesAllowed: services.copiesAllowed
                    projectLoaded: services.projectLoaded
                    onRestoreRequested: function (id) {
                        window.restoreId = id
                        restoreDialog.open()
                    }
                }

                MaintenanceCachePage {
                    maintenance: window.maintenance
                    cacheBusy: services.cacheBusy
                }
            }

            AppLabel {
                objectName: "maintenanceStatus"
                Layout.fillWidth: true
                text: window.maintenance ? String(window.maintenance.message ?? "") : ""
                color: Theme.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            AppButton {
                objectName: "maintenanceClose"
                Layout.alignment: Qt.AlignRight
                text: "Закрыть"
                onClicked: window.hide()
            }
        }
    }

    AppDialog {
        id: restoreDialog
        objectName: "restoreDialog"

        title: "Восстановить структуру и настройки?"
        width: Math.min(Theme.scaled(460), window.width - Theme.scaled(32))
        x: (window.width - width) / 2
        y: Math.max(Theme.scaled(16), (window.height - height) / 2)
        standardButtons: Dialog.Ok | Dialog.Cancel
        contentHeight: restoreMessage.implicitHeight
        height: contentHeight + topPadding + bottomPadding
                + (header && header.visible ? header.implicitHeight + spacing : 0)
                + (footer && footer.visible ? footer.implicitHeight + spacing : 0)

        // The label's id makes this assignment immediate, as the height needs.
        // qmllint disable deferred-property-id
        contentItem: AppLabel {
            id: restoreMessage
            objectName: "restoreMessage"
            width: restoreDialog.availableWidth
            text: "Проект будет переоткрыт с выбранной копией структуры и настроек. Текущие изменения сначала "
                  + "сохранятся в отдельную резервную копию. Записи WAV и база результатов останутся в текущем "
                  + "состоянии."
            wrapMode: Text.WordWrap
        }
        // qmllint enable deferred-property-id

        onAccepted: {
            if (window.maintenance)
                window.maintenance.restoreSnapshot(window.restoreId)
        }
    }
}
