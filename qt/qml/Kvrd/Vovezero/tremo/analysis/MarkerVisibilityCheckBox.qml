import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
// The style folder's Theme and style objects; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The show-on-chart box of a marker row: a small square with a tick while
// checked. A click toggles `checked` before `clicked`; owners bind `checked`
// to the marker's visibility and write it back themselves.
T.AbstractButton {
    id: control

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property int buttonSize: Theme.scaled(30)

    implicitWidth: buttonSize
    implicitHeight: buttonSize
    Layout.minimumWidth: buttonSize
    Layout.preferredWidth: buttonSize
    Layout.maximumWidth: buttonSize
    Layout.minimumHeight: buttonSize
    Layout.preferredHeight: buttonSize
    Layout.maximumHeight: buttonSize
    padding: 0
    checkable: true
    focusPolicy: Qt.NoFocus
    hoverEnabled: enabled
    Accessible.role: Accessible.CheckBox

    // qmllint disable deferred-property-id
    contentItem: Item {
        Item {
            id: tick

            objectName: "visibilityTick"
            // Bars laid out on a 22-unit square.
            readonly property real unit: width / 22

            width: Theme.scaled(22)
            height: width
            anchors.centerIn: parent
            visible: control.checked

            Rectangle {
                objectName: "tickShortBar"
                x: 4 * tick.unit
                y: 9.5 * tick.unit
                width: 6 * tick.unit
                height: 2.2 * tick.unit
                radius: 1.1 * tick.unit
                transformOrigin: Item.Left
                rotation: 45
                antialiasing: true
                color: Theme.actionTextColor
            }
            Rectangle {
                objectName: "tickLongBar"
                x: 7.5 * tick.unit
                y: 13 * tick.unit
                width: 11.5 * tick.unit
                height: 2.2 * tick.unit
                radius: 1.1 * tick.unit
                transformOrigin: Item.Left
                rotation: -47
                antialiasing: true
                color: Theme.actionTextColor
            }
        }
    }

    // qmllint enable deferred-property-id

    background: Item {
        implicitWidth: control.buttonSize
        implicitHeight: control.buttonSize

        Rectangle {
            objectName: "visibilityFace"
            width: Theme.scaled(22)
            height: width
            anchors.centerIn: parent
            radius: Theme.scaled(3)
            border.width: Theme.scaled(1)
            color: {
                const s = control.applicationStyle
                if (!control.enabled)
                    return control.checked ? s.controlBorderColor : s.disabledControlColor
                if (control.checked)
                    return control.down ? s.primaryActionPressedColor
                         : control.hovered ? s.primaryActionHoverColor : s.primaryActionColor
                return control.down ? s.controlPressedColor : control.hovered ? s.controlColor : s.panelColor
            }
            border.color: control.enabled && control.checked ? control.applicationStyle.primaryActionColor
                                                             : control.applicationStyle.controlBorderColor
        }
    }
}
