import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The colour picker of the marker and spectrum displays: a square filled with
// `selectedColor` that opens a palette of the theme's marker colours below
// itself. A picked entry is reported through colorSelected; the owner writes
// it back (as a colour text) and binds `selectedColor` to what it stored. The
// palette's swatches are made on the first click and kept afterwards.
AppToolButton {
    id: control

    property color selectedColor: Theme.defaultMarkerColor
    property var colors: Theme.markerColors
    property bool palettePrepared: false
    readonly property int buttonSize: Theme.scaled(30)

    signal colorSelected(color value)

    toolTipText: "Выбрать цвет маркера"
    implicitWidth: buttonSize
    implicitHeight: buttonSize
    Layout.minimumWidth: buttonSize
    Layout.preferredWidth: buttonSize
    Layout.maximumWidth: buttonSize
    Layout.minimumHeight: buttonSize
    Layout.preferredHeight: buttonSize
    Layout.maximumHeight: buttonSize
    padding: Theme.scaled(1)
    focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
    Accessible.description: toolTipText

    onClicked: {
        palettePrepared = true
        palette.open()
    }

    // The swatches' own scope has a `palette` property of its own (the
    // control palette), so they close the popup through this function.
    function closePalette() {
        palette.close()
    }

    // The palette's y: below the button when it fits in the window there,
    // else above the button when it fits there, else as low as the window
    // allows, so that every swatch can be reached. `revision` makes the
    // binding read the button's place again at each opening.
    function paletteY(paletteHeight, revision) {
        const gap = Theme.scaled(3)
        const below = control.height + gap
        const root = control.Window.contentItem
        if (!root || revision < 0)
            return below
        const top = control.mapToItem(root, 0, 0).y
        if (top + below + paletteHeight <= root.height)
            return below
        const above = -gap - paletteHeight
        if (top + above >= 0)
            return above
        return Math.max(-top, root.height - top - paletteHeight)
    }

    contentItem: Item {}

    background: Item {
        implicitWidth: control.buttonSize
        implicitHeight: control.buttonSize

        Rectangle {
            objectName: "colorFace"
            width: Theme.scaled(22)
            height: width
            anchors.centerIn: parent
            radius: Theme.scaled(3)
            color: control.down ? Qt.darker(control.selectedColor, 1.25)
                 : control.hovered ? Qt.darker(control.selectedColor, 1.12) : control.selectedColor
            border.width: control.activeFocus ? Theme.scaled(2) : Theme.scaled(1)
            border.color: control.activeFocus ? Theme.defaultMarkerColor : Theme.disabledTextColor

            Behavior on color {
                ColorAnimation { duration: control.hoverAnimationDuration }
            }
            Behavior on border.color {
                ColorAnimation { duration: control.hoverAnimationDuration }
            }
        }
    }

    Popup {
        id: palette

        // Raised on each opening: the place of the button is read again.
        property int placement: 0

        objectName: "palette"
        // Below the button, or above it when the window has no room below; a
        // palette wider than the button ends at its right edge and extends
        // to the left.
        x: Math.min(0, control.width - width)
        y: control.paletteY(implicitHeight, placement)
        onAboutToShow: ++placement
        padding: Theme.scaled(6)
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            color: Theme.panelColor
            border.width: control.applicationStyle.borderWidth
            border.color: Theme.controlBorderColor
            radius: Theme.scaled(6)
        }

        // qmllint disable deferred-property-id
        // qmllint disable unqualified
        contentItem: Grid {
            objectName: "paletteGrid"
            columns: 7
            rowSpacing: Theme.scaled(4)
            columnSpacing: Theme.scaled(4)

            Repeater {
                model: control.palettePrepared ? control.colors : []

                AppToolButton {
                    id: choice

                    required property var modelData
                    readonly property bool selectedEntry: Qt.colorEqual(modelData, control.selectedColor)

                    objectName: "colorChoice"
                    implicitWidth: Theme.scaled(26)
                    implicitHeight: Theme.scaled(26)
                    padding: 0
                    focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
                    Accessible.name: String(modelData)

                    onClicked: {
                        control.colorSelected(choice.modelData)
                        control.closePalette()
                    }

                    contentItem: Item {
                        Rectangle {
                            objectName: "swatch"
                            width: Theme.scaled(18)
                            height: width
                            anchors.centerIn: parent
                            color: choice.down ? Qt.darker(choice.modelData, 1.25)
                                 : choice.hovered ? Qt.darker(choice.modelData, 1.12) : choice.modelData
                        }
                    }

                    background: Rectangle {
                        objectName: "swatchBackground"
                        radius: Theme.scaled(4)
                        color: choice.selectedEntry
                               ? (choice.down ? Theme.selectedPressedColor
                                  : choice.hovered ? Theme.selectedHoverColor : Theme.selectedColor)
                               : (choice.down ? Theme.controlPressedColor
                                  : choice.enabled && choice.hovered ? Theme.controlHoverColor : Theme.panelColor)
                    }
                }
            }
        }
        // qmllint enable unqualified
        // qmllint enable deferred-property-id
    }
}
