import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder; the linter of Qt 6.4 calls this import unused, but this
// folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The level colour picker of the traffic-light rules and point thresholds:
// one button per level A to D showing its colour (the own colour of
// `colors`, else the theme's default). Choosing a colour emits `edited` with
// a new map; the picker never writes `colors` itself.
RowLayout {
    id: picker

    property var colors: ({})
    readonly property var levels: ["a", "b", "c", "d"]
    readonly property alias dialog: colorDialog
    readonly property alias buttons: levelButtons

    signal edited(var colors)

    // The colour shown for a level.
    function levelColor(key) {
        const own = colors ? colors[key] : undefined
        return own !== undefined && own !== null && String(own) !== "" ? String(own) : Theme.thresholdLevelColors[key]
    }

    function openLevel(key) {
        colorDialog.levelKey = key
        colorDialog.title = "Цвет уровня " + key.toUpperCase()
        colorDialog.openWithColor(levelColor(key))
    }

    // A copy of `colors` with the edited level set to the chosen colour's
    // text ("#aarrggbb", alpha first, for a colour with transparency).
    function acceptLevel() {
        const copy = {}
        for (const key in colors || {})
            copy[key] = colors[key]
        copy[colorDialog.levelKey] = String(colorDialog.selectedColor)
        edited(copy)
    }

    function closeDialog() {
        if (colorDialog.visible)
            colorDialog.close()
    }

    spacing: Theme.scaled(8)
    onVisibleChanged: {
        if (!visible)
            closeDialog()
    }

    Repeater {
        id: levelButtons

        model: picker.levels

        // qmllint disable unqualified
        delegate: AppButton {
            id: levelButton

            required property string modelData

            readonly property string letter: modelData.toUpperCase()

            objectName: "thresholdColor" + letter
            Accessible.name: "Цвет уровня " + letter
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            onClicked: picker.openLevel(levelButton.modelData)

            // The swatch row's id makes this assignment immediate.
            // qmllint disable deferred-property-id
            contentItem: Item {
                implicitWidth: swatchRow.implicitWidth
                implicitHeight: swatchRow.implicitHeight

                Row {
                    id: swatchRow

                    anchors.centerIn: parent
                    spacing: Theme.scaled(6)

                    Rectangle {
                        objectName: "thresholdSwatch"
                        width: Theme.scaled(16)
                        height: Theme.scaled(16)
                        radius: width / 2
                        color: picker.levelColor(levelButton.modelData)
                        border.width: 1
                        border.color: Theme.secondaryTextColor
                        anchors.verticalCenter: parent.verticalCenter
                    }

                    AppLabel {
                        text: levelButton.letter
                        color: Theme.textColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            // qmllint enable deferred-property-id
        }
        // qmllint enable unqualified
    }

    AppColorDialog {
        id: colorDialog

        property string levelKey: ""

        objectName: "thresholdColorDialog"
        onAccepted: picker.acceptLevel()
    }
}
