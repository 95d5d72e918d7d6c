import QtQuick
import QtQuick.Layouts
// The style and docking folders' controls and the Theme; the linter of Qt 6.4
// calls these imports unused, but the part needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports

// The name of a new scheme's file, asked before the file is created.
// The children read the window through the root's `host`.
// qmllint disable unqualified
AppDialog {
    id: dialog

    // The window (DiagnosticBuilderWindow).
    required property var host
    // The name field, cleared and filled in by the scheme files.
    readonly property alias schemeNameField: newSchemeName

    parent: host.contentItem
    title: "Создать новую схему"
    width: Math.min(460, host.contentItem.width - 32)

    onOpened: {
        newSchemeName.forceActiveFocus()
        newSchemeName.selectAll()
    }

    // The name field is read by id from the footer and through schemeNameField.
    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: Theme.scaled(8)

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.scaled(8)

            AppLabel {
                Layout.fillWidth: true
                text: "Имя нового файла"
            }

            AppHelpButton {
                helpTitle: "Новая схема диагностики"
                helpText: host.projectLoaded
                          ? "Введите имя нового файла. Файл будет создан в папке scripts проекта."
                          : "Введите имя нового файла, затем выберите папку для его сохранения."
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.scaled(6)

            AppTextField {
                id: newSchemeName
                objectName: "newDiagnosticSchemeName"
                Layout.fillWidth: true
                placeholderText: "Например, диагностика_насоса"
                maximumLength: 120
                onTextEdited: host.newSchemeError = ""
                onAccepted: {
                    if (newSchemeName.text.trim() !== "")
                        host.requestNewScheme(newSchemeName.text)
                }
            }

            AppLabel {
                text: ".js"
            }
        }

        AppLabel {
            objectName: "newSchemeError"
            Layout.fillWidth: true
            visible: host.newSchemeError !== ""
            wrapMode: Text.Wrap
            color: host.applicationStyle.errorColor
            text: host.newSchemeError
        }
    }

    // qmllint enable deferred-property-id

    footer: Item {
        implicitHeight: newSchemeButtons.implicitHeight + 24

        RowLayout {
            id: newSchemeButtons
            anchors.right: parent.right
            anchors.rightMargin: dialog.padding
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "createNewDiagnosticScheme"
                // 108 wide, or as wide as the text at a larger interface scale.
                Layout.preferredWidth: Math.max(108, implicitWidth)
                accentButton: true
                text: "Создать"
                enabled: newSchemeName.text.trim() !== ""
                onClicked: host.requestNewScheme(newSchemeName.text)
            }

            AppButton {
                objectName: "cancelNewDiagnosticScheme"
                Layout.preferredWidth: Math.max(108, implicitWidth)
                text: "Отмена"
                onClicked: dialog.close()
            }
        }
    }
}
