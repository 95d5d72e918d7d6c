import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The page the main window shows while no project is open: three cards in a
// centred column (open a project, create one, open the diagnostics builder),
// at most 600 scaled pixels wide and never closer to an edge than the outer
// margin, scrolling when the window is too low. The open card shows the
// session's last refusal. Every action leaves the page as a signal.
Flickable {
    id: welcomeScroll

    // The window's style of the application-wide density.
    property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    // The project session's last error text, shown on the open card.
    property string errorText: ""

    signal openProjectRequested()
    signal newProjectRequested()
    signal diagnosticBuilderRequested()

    objectName: "welcomeScroll"
    clip: true
    contentWidth: width
    contentHeight: Math.max(height, welcomeContent.implicitHeight + 2 * applicationStyle.outerMargin)
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: AppScrollBar {
        objectName: "welcomeScrollBar"
        policy: ScrollBar.AsNeeded
    }

    // A card over the column's width: its content column with margins of two
    // outer margins, led by a heading.
    component WelcomeCard: Rectangle {
        id: card

        property ApplicationStyle style: null
        property string heading: ""
        property string contentName: ""
        default property alias content: cardColumn.data
        readonly property alias contentColumn: cardColumn

        Layout.fillWidth: true
        Layout.preferredHeight: cardColumn.implicitHeight + 64
        radius: style.panelRadius
        color: style.panelColor
        border.width: style.borderWidth
        border.color: style.subtleBorderColor

        ColumnLayout {
            id: cardColumn

            objectName: card.contentName
            anchors.fill: parent
            anchors.margins: 2 * card.style.outerMargin
            spacing: card.style.panelSpacing

            AppLabel {
                objectName: "cardHeading"
                Layout.fillWidth: true
                text: card.heading
                textFormat: Text.PlainText
                font.pixelSize: card.style.fontSizeHeading
                font.weight: Font.DemiBold
                color: card.style.textColor
                wrapMode: Text.WordWrap
            }
        }
    }

    ColumnLayout {
        id: welcomeContent

        readonly property real margin: welcomeScroll.applicationStyle.outerMargin

        objectName: "welcomeContent"
        width: Math.min(Math.max(0, welcomeScroll.width - 2 * margin), Theme.scaled(600))
        x: Math.max(margin, (welcomeScroll.width - width) / 2)
        y: Math.max(margin, (welcomeScroll.height - implicitHeight) / 2)
        height: implicitHeight
        spacing: welcomeScroll.applicationStyle.panelSpacing

        WelcomeCard {
            objectName: "projectCard"
            heading: "Открыть проект"
            style: welcomeScroll.applicationStyle
            contentName: "projectCardContent"

            AppLabel {
                objectName: "projectErrorLabel"
                Layout.fillWidth: true
                visible: welcomeScroll.errorText !== ""
                text: welcomeScroll.errorText
                textFormat: Text.PlainText
                color: welcomeScroll.applicationStyle.dangerTextColor
                wrapMode: Text.WrapAnywhere
            }

            AppButton {
                objectName: "openProjectButton"
                text: "Открыть проект"
                accentButton: true
                onClicked: welcomeScroll.openProjectRequested()
            }
        }

        WelcomeCard {
            objectName: "newProjectCard"
            heading: "Создать проект"
            style: welcomeScroll.applicationStyle
            contentName: "newProjectCardContent"

            AppButton {
                objectName: "newProjectButton"
                text: "Создать проект"
                onClicked: welcomeScroll.newProjectRequested()
            }
        }

        WelcomeCard {
            objectName: "builderCard"
            heading: "Конструктор диагностики"
            style: welcomeScroll.applicationStyle
            contentName: "builderCardContent"

            AppLabel {
                objectName: "builderDescription"
                Layout.fillWidth: true
                text: "Сборка диагностических скриптов из функциональных блоков."
                textFormat: Text.PlainText
                color: welcomeScroll.applicationStyle.secondaryTextColor
                wrapMode: Text.WordWrap
            }

            AppButton {
                objectName: "openBuilderButton"
                text: "Открыть конструктор"
                focusPolicy: Qt.TabFocus
                onClicked: welcomeScroll.diagnosticBuilderRequested()
            }
        }
    }
}
