import QtQuick
import QtQuick.Layouts
// The style folder's controls and the Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The form that saves a scheme, or the branch of its selected block, as a
// megablock: its name, comment, what to save and which library takes it.
// It only holds the choices; the builder window reads them on "Сохранить".
AppDialog {
    id: dialog

    readonly property alias nameField: nameInput
    readonly property alias commentField: commentInput
    readonly property alias modeChoice: modeBox
    readonly property alias scopeChoice: scopeBox
    readonly property string nameText: nameInput.text
    readonly property string commentText: commentInput.text
    readonly property string mode: modeBox.currentValue === undefined ? "whole" : String(modeBox.currentValue)
    readonly property string scope: scopeBox.currentValue === undefined ? "global" : String(scopeBox.currentValue)
    readonly property var modeOptions: [{ text: "Всю схему", value: "whole" },
        { text: "Выбранную ветвь", value: "selection" }]
    readonly property var scopeOptions: [{ text: "Текущий проект", value: "project" },
        { text: "Общая – для всех проектов", value: "global" }]

    signal saveRequested()

    // Fills the form for a new save.
    function prepare(name, comment, projectOpen) {
        nameInput.text = name
        nameInput.invalidInput = false
        commentInput.text = comment
        modeBox.currentIndex = 0
        scopeBox.currentIndex = projectOpen ? 0 : 1
    }

    function markNameInvalid() {
        nameInput.invalidInput = true
    }

    objectName: "compositeSaveDialog"
    title: "Сохранить мегаблок"
    width: Math.min(Theme.scaled(480), parent ? parent.width - 32 : Theme.scaled(480))

    onOpened: nameInput.forceActiveFocus()

    // The fields are read by id from the dialog's members.
    // qmllint disable deferred-property-id
    contentItem: GridLayout {
        columns: 2
        columnSpacing: Theme.scaled(10)
        rowSpacing: Theme.scaled(8)

        AppLabel {
            text: "Название"
        }

        AppTextField {
            id: nameInput
            objectName: "compositeNameField"
            Layout.fillWidth: true
            placeholderText: "Например: Контроль подшипника"
            maximumLength: 120
            onTextEdited: nameInput.invalidInput = false
        }

        AppLabel {
            text: "Комментарий"
        }

        AppTextField {
            id: commentInput
            objectName: "compositeCommentField"
            Layout.fillWidth: true
            placeholderText: "Назначение мегаблока"
        }

        AppLabel {
            text: "Что сохранить"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.scaled(6)

            AppComboBox {
                id: modeBox
                objectName: "compositeModeChoice"
                Layout.fillWidth: true
                model: dialog.modeOptions
                textRole: "text"
                valueRole: "value"
            }

            AppHelpButton {
                objectName: "compositeSaveHelp"
                densityMode: "compact"
                helpTitle: "Сохранение мегаблока"
                helpText: "Режим «Всю схему» сохраняет все блоки. «Выбранную ветвь» сохраняет выбранный блок и все "
                          + "блоки, от которых он зависит.\n\nБиблиотека текущего проекта доступна только в этом "
                          + "проекте; общая библиотека – во всех проектах."
            }
        }

        AppLabel {
            text: "Библиотека"
        }

        AppComboBox {
            id: scopeBox
            objectName: "compositeScopeChoice"
            Layout.fillWidth: true
            model: dialog.scopeOptions
            textRole: "text"
            valueRole: "value"
        }
    }

    // qmllint enable deferred-property-id

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24

        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: dialog.padding
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "compositeSaveCancel"
                text: "Отмена"
                onClicked: dialog.close()
            }

            AppButton {
                objectName: "compositeSaveConfirm"
                accentButton: true
                text: "Сохранить"
                onClicked: dialog.saveRequested()
            }
        }
    }
}
