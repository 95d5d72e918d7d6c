import QtQuick
import QtQuick.Templates as T

// The check box of the UI: a square box, accent-filled when checked or
// partially checked, with the tick or the partial bar inside, and an optional
// plain-text label to its right; the focus ring lies around the box while it
// has keyboard focus. `partiallyChecked` belongs to the caller; a click
// toggles `checked` only. Nothing is animated.
T.AbstractButton {
    id: control

    property bool partiallyChecked: false
    property string densityMode: Theme.densityMode
    property bool wrapText: false
    property int textRenderType: Text.NativeRendering
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)

    checkable: true
    focusPolicy: Qt.StrongFocus
    hoverEnabled: enabled
    spacing: applicationStyle.controlSpacing
    padding: 0
    font.pixelSize: applicationStyle.fontSizeControl

    implicitWidth: contentRow.implicitWidth
    implicitHeight: Math.max(applicationStyle.smallControlHeight, contentRow.implicitHeight)

    background: Item {}

    contentItem: contentRow

    Row {
        id: contentRow
        spacing: control.text.length > 0 ? control.spacing : 0

        Rectangle {
            id: box
            objectName: "box"
            width: control.applicationStyle.checkIndicatorSize
            height: control.applicationStyle.checkIndicatorSize
            y: (contentRow.height - height) / 2
            radius: Theme.scaled(2)

            // Checked or partially checked: the accent fill and the mark layer.
            readonly property bool marked: control.checked || control.partiallyChecked

            color: {
                const s = control.applicationStyle
                if (!control.enabled)
                    return box.marked ? s.borderColor : s.disabledControlColor
                if (box.marked)
                    return control.down ? s.accentPressedColor
                                        : control.hovered ? s.accentHoverColor : s.accentColor
                if (control.down)
                    return s.controlPressedColor
                return control.hovered ? s.controlColor : s.panelColor
            }
            border.width: control.activeFocus ? control.applicationStyle.focusBorderWidth
                                              : control.applicationStyle.borderWidth
            border.color: {
                const s = control.applicationStyle
                if (!control.enabled)
                    return s.disabledBorderColor
                if (control.activeFocus || box.marked)
                    return s.focusColor
                return control.hovered ? s.borderColor : s.controlBorderColor
            }

            // The focus ring around the box while the keyboard focus is
            // here: on a marked box the focus border has the fill's colour.
            Rectangle {
                objectName: "focusRing"
                x: -Theme.scaled(3)
                y: -Theme.scaled(3)
                width: box.width + Theme.scaled(6)
                height: box.height + Theme.scaled(6)
                radius: box.radius + Theme.scaled(3)
                color: "transparent"
                border.width: Theme.focusBorderWidth
                border.color: Theme.focusColor
                visible: control.visualFocus
            }

            Item {
                anchors.fill: parent
                visible: box.marked

                Rectangle {
                    id: partialBar
                    objectName: "partialBar"
                    visible: control.partiallyChecked && !control.checked
                    x: 0.22 * box.width
                    width: 0.56 * box.width
                    height: Math.max(2, Theme.scaled(2))
                    y: (box.height - height) / 2
                    radius: height / 2
                    color: Theme.accentTextColor
                }

                AppCheckIndicator {
                    id: checkMark
                    objectName: "checkMark"
                    visible: !control.partiallyChecked || control.checked
                    anchors.centerIn: parent
                    width: 0.72 * box.width
                    height: 0.56 * box.height
                    checked: control.checked
                    strokeColor: Theme.accentTextColor
                }
            }
        }

        Text {
            id: label
            objectName: "label"
            visible: control.text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            renderType: control.textRenderType
            elide: Text.ElideRight
            color: control.enabled ? control.applicationStyle.controlTextColor
                                   : control.applicationStyle.disabledTextColor
            width: control.wrapText ? Math.max(0, control.width - box.width - control.spacing) : implicitWidth
            wrapMode: control.wrapText ? Text.WordWrap : Text.NoWrap
        }
    }
}
