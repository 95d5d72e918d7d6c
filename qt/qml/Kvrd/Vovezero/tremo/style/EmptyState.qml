import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The message shown where content does not exist yet: a status icon, a title,
// an optional detail and an optional action, as one narrow centred column. It
// draws no background and takes no input of its own.
Item {
    id: emptyState

    property string title: ""
    property string detail: ""
    property string actionText: ""
    property string status: "no-data"

    signal actionRequested()

    // The column with 8 scaled px above and below it: a host that scrolls the
    // state gives it at least this height.
    implicitHeight: column.height + 2 * Theme.scaled(8)
    clip: true

    ColumnLayout {
        id: column
        objectName: "emptyStateColumn"
        anchors.horizontalCenter: parent.horizontalCenter
        // Centred, but never closer than 8 scaled px to the top; the overflow of
        // a taller column is clipped at the bottom.
        y: Math.max(Theme.scaled(8), (emptyState.height - height) / 2)
        width: Math.max(0, Math.min(Theme.scaled(420), emptyState.width - Theme.scaled(32)))
        spacing: Theme.scaled(10)

        AppStatusIcon {
            objectName: "emptyStateIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Theme.scaled(24)
            Layout.preferredHeight: Theme.scaled(24)
            status: emptyState.status
        }

        Label {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            text: emptyState.title
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeTitle
            font.weight: Font.DemiBold
            color: Theme.textColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            renderType: Text.NativeRendering
        }

        Label {
            objectName: "emptyStateDetail"
            Layout.fillWidth: true
            visible: text.length > 0
            text: emptyState.detail
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.secondaryTextColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            renderType: Text.NativeRendering
        }

        AppButton {
            objectName: "emptyStateAction"
            Layout.alignment: Qt.AlignHCenter
            visible: text.length > 0
            text: emptyState.actionText
            accentButton: true
            onClicked: emptyState.actionRequested()
        }
    }
}
