import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The frame of every in-window dialog: modal, centred on whole pixels over
// its window's overlay, its title in a header band and its standard buttons
// in a right-aligned footer with Russian texts. Accepting buttons take the
// accent look and follow acceptEnabled; a destructive one takes the danger
// look. Users set the title, the body, the buttons or a footer of their own.
Dialog {
    id: control

    property bool acceptEnabled: true

    modal: true
    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: Theme.forDensity(Theme.densityMode).outerMargin
    font.family: Theme.fontFamily
    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
    palette: Theme.controlPalette

    background: Rectangle {
        color: Theme.panelColor
        border.color: Theme.controlBorderColor
        border.width: Theme.borderWidth
        radius: Theme.forDensity(Theme.densityMode).panelRadius
    }

    header: Rectangle {
        color: Theme.panelColor
        visible: control.title.length > 0
        implicitHeight: dialogTitle.implicitHeight + 2 * control.padding

        Label {
            id: dialogTitle
            objectName: "dialogTitle"
            anchors.fill: parent
            anchors.margins: control.padding
            text: control.title
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeHeading
            font.weight: Font.DemiBold
            color: Theme.textColor
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        id: buttonBox

        // Russian texts of the standard buttons; other buttons are left alone.
        // The button and role enumerations come from a namespace that the
        // linter does not see (hence the marks).
        readonly property var buttonTexts: [
            [DialogButtonBox.Ok, "\u041e\u041a"], // qmllint disable type
            [DialogButtonBox.Open, "Открыть"], // qmllint disable type
            [DialogButtonBox.Save, "Сохранить"], // qmllint disable type
            [DialogButtonBox.Cancel, "Отмена"], // qmllint disable type
            [DialogButtonBox.Close, "Закрыть"], // qmllint disable type
            [DialogButtonBox.Discard, "Не сохранять"], // qmllint disable type
            [DialogButtonBox.Apply, "Применить"], // qmllint disable type
            [DialogButtonBox.Reset, "Сбросить"], // qmllint disable type
            [DialogButtonBox.RestoreDefaults, "По умолчанию"], // qmllint disable type
            [DialogButtonBox.Help, "Справка"], // qmllint disable type
            [DialogButtonBox.SaveAll, "Сохранить вс\u0451"], // qmllint disable type
            [DialogButtonBox.Yes, "Да"], // qmllint disable type
            [DialogButtonBox.YesToAll, "Да для всех"], // qmllint disable type
            [DialogButtonBox.No, "Нет"], // qmllint disable type
            [DialogButtonBox.NoToAll, "Нет для всех"], // qmllint disable type
            [DialogButtonBox.Abort, "Прервать"], // qmllint disable type
            [DialogButtonBox.Retry, "Повторить"], // qmllint disable type
            [DialogButtonBox.Ignore, "Пропустить"] // qmllint disable type
        ]

        function translateButtons() {
            for (const row of buttonTexts) {
                const button = standardButton(row[0])
                if (button)
                    button.text = row[1]
            }
        }

        visible: count > 0
        standardButtons: control.standardButtons
        alignment: Qt.AlignRight
        // The Basic style sets its buttons 1 px apart; they get the gap of the
        // program's other button rows.
        spacing: Theme.scaled(8)
        leftPadding: control.padding
        rightPadding: control.padding
        topPadding: Theme.scaled(8)
        bottomPadding: Theme.scaled(8)

        // The box rebuilds its buttons after these change: translate on a
        // later turn, once for any number of changes within one turn.
        onStandardButtonsChanged: Qt.callLater(translateButtons) // qmllint disable type
        onCountChanged: Qt.callLater(translateButtons) // qmllint disable type
        Component.onCompleted: translateButtons()
        delegate: AppButton {
            id: footerButton

            readonly property int role: DialogButtonBox.buttonRole
            readonly property bool acceptingRole: role === DialogButtonBox.AcceptRole // qmllint disable type
                                                  || role === DialogButtonBox.YesRole // qmllint disable type
                                                  || role === DialogButtonBox.ApplyRole // qmllint disable type

            accentButton: acceptingRole
            dangerButton: role === DialogButtonBox.DestructiveRole // qmllint disable type
            enabled: control.acceptEnabled || !footerButton.acceptingRole // qmllint disable unqualified
        }

        background: Rectangle {
            color: Theme.panelColor

            Rectangle {
                objectName: "footerSeparator"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: Math.max(1, Theme.scaled(1))
                color: Theme.subtleBorderColor
            }
        }
    }

    T.Overlay.modal: Rectangle {
        color: Theme.overlayColor
    }
}
