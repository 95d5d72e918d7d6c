import QtQuick
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The page the explorer shows in place of the scheme view when Qt Quick 3D
// is missing. It takes the scheme view's properties and signals so that the
// host treats both alike, and ignores the nodes it is given.
Rectangle {
    id: page

    objectName: "object3DUnavailable"

    property var selectedNode: null
    property var routeModel: null

    signal closeRequested()
    // Never emitted: the page shows no points.
    signal pointRequested(var pointNode)

    color: Theme.controlColor

    Shortcut {
        sequence: "Escape"
        onActivated: page.closeRequested()
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(page.width - 64, 620)
        spacing: 16

        Text {
            objectName: "unavailableHeading"
            width: parent.width
            text: "Компонент Qt Quick 3D не установлен"
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 26
            font.weight: Font.DemiBold
            color: Theme.textColor
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        AppHelpButton {
            objectName: "unavailableHelpButton"
            anchors.horizontalCenter: parent.horizontalCenter
            helpTitle: "Недоступна 3D-схема"
            helpText: "Для этой сборки требуется компонент Qt Quick 3D комплекта Qt 6.7.3 MSVC 2019 64-bit. После его установки приложение необходимо пересобрать. Остальные функции анализатора доступны."
        }

        AppButton {
            objectName: "backToAnalysisButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Вернуться к анализу"
            onClicked: page.closeRequested()
        }
    }
}
