import QtQuick
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The window's footer: the status line, the script's comment and the
// scheme's buttons (run, check, save, create the script).
// The children read the window through the root's `host`.
// qmllint disable unqualified
Rectangle {
    id: footer

    // The window (DiagnosticBuilderWindow).
    required property var host
    // The script's comment, read and written by the window's parts.
    readonly property alias scriptCommentField: commentField

    Layout.fillWidth: true
    visible: host.schemeActive || host.statusMessage !== ""
    implicitHeight: footerColumn.implicitHeight + 2 * Theme.scaled(10)
    radius: host.applicationStyle.panelRadius
    color: host.applicationStyle.panelColor
    border.width: host.applicationStyle.borderWidth
    border.color: host.applicationStyle.subtleBorderColor

    ColumnLayout {
        id: footerColumn
        anchors.fill: parent
        anchors.margins: Theme.scaled(10)
        spacing: Theme.scaled(8)

        AppLabel {
            objectName: "statusLine"
            Layout.fillWidth: true
            visible: host.statusMessage !== ""
            wrapMode: Text.Wrap
            text: host.statusMessage
            color: host.statusLevel === "error" ? host.applicationStyle.errorColor
                 : host.statusLevel === "success" ? host.applicationStyle.successColor
                 : host.applicationStyle.secondaryTextColor
        }

        RowLayout {
            Layout.fillWidth: true
            visible: host.schemeActive
            spacing: Theme.scaled(8)

            AppLabel {
                text: "Комментарий к скрипту"
            }

            AppTextField {
                id: commentField
                objectName: "scriptCommentField"
                Layout.fillWidth: true
                placeholderText: "Назначение и особенности скрипта"
                onTextEdited: host.markSchemeChanged("scriptComment")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: host.schemeActive
            enabled: !host.creatingScheme
            spacing: Theme.scaled(8)

            Item {
                Layout.fillWidth: true
            }

            AppButton {
                objectName: "runDiagnosticsButton"
                visible: host.projectLoaded && !host.editingNested
                text: "Запустить диагностику…"
                onClicked: host.requestDiagnosticRun()
            }

            AppButton {
                objectName: "validateButton"
                visible: !host.editingNested
                text: "Проверить схему"
                onClicked: host.validateScheme(true)
            }

            AppButton {
                objectName: "saveSchemeButton"
                text: "Сохранить"
                enabled: host.hasUnsavedSchemeChanges && !host.restoringScheme
                Accessible.description: "Сохранить незавершённую схему и продолжить позже (Ctrl+S)"
                onClicked: host.saveScheme()
            }

            AppButton {
                objectName: "createScriptButton"
                visible: !host.editingNested
                accentButton: true
                text: "Создать скрипт"
                Accessible.description: "Проверить схему, заново сгенерировать код и сохранить файл"
                onClicked: host.createScript()
            }
        }
    }
}
