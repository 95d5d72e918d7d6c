import QtQuick
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// A two-line caption bar: the context's title (never empty: "Проект" stands
// in) over its subtitle, both plain text elided at the right.
Item {
    id: bar

    property string densityMode: Theme.densityMode
    property string contextTitle: "Проект"
    property string contextSubtitle: "Объект не выбран"
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)

    implicitHeight: 42

    RowLayout {
        anchors.fill: parent
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 150
            spacing: 0

            Text {
                objectName: "contextTitleLabel"
                Layout.fillWidth: true
                text: bar.contextTitle !== "" ? bar.contextTitle : "Проект"
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                color: bar.applicationStyle.textColor
                font.family: Theme.fontFamily
                font.pixelSize: bar.applicationStyle.fontSizeTitle
                font.weight: Font.DemiBold
            }

            Text {
                objectName: "contextSubtitleLabel"
                Layout.fillWidth: true
                text: bar.contextSubtitle
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                color: bar.applicationStyle.secondaryTextColor
                font.family: Theme.fontFamily
                font.pixelSize: bar.applicationStyle.fontSizeCaption
            }
        }
    }
}
