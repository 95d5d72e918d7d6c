import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The UI's colour picker: saturation and brightness on a field, hue on a
// strip, or a typed "#rrggbb" code. The four HSV components are the whole
// state; a typed code changes red, green and blue and keeps the opacity that
// came in with openWithColor.
AppDialog {
    id: control

    property color initialColor: "white"
    property real hue: 0
    property real saturation: 0
    property real brightness: 1
    property real alphaValue: 1
    readonly property color selectedColor: Qt.hsva(hue, saturation, brightness, alphaValue)
    readonly property bool validCode: /^#[0-9a-fA-F]{6}$/.test(colorCode.text)
    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)

    function openWithColor(value) {
        setColor(value)
        open()
    }

    function setColor(value) {
        initialColor = value
        alphaValue = initialColor.a
        // Colours without a hue (white, black, greys) report -1.
        hue = Math.max(0, initialColor.hsvHue)
        saturation = initialColor.hsvSaturation
        brightness = initialColor.hsvValue
        colorCode.text = rgbCode(selectedColor)
    }

    // "#" and the six lower-case digits of red, green and blue; never the alpha.
    function rgbCode(value) {
        const text = String(Qt.color(value))
        return "#" + text.slice(-6)
    }

    function applyColorCode() {
        const alpha = alphaValue
        setColor(colorCode.text)
        alphaValue = alpha
    }

    function acceptColor() {
        if (!validCode)
            return
        applyColorCode()
        accept()
    }

    // Pointer position in the field, clamped to its edges.
    function updateColor(mouse) {
        saturation = Math.max(0, Math.min(1, mouse.x / colorPlane.width))
        brightness = 1 - Math.max(0, Math.min(1, mouse.y / colorPlane.height))
    }

    width: Math.min(460, parent ? parent.width - 32 : 460)
    height: Math.min(540, parent ? parent.height - 32 : 540)
    title: "Выбор цвета"
    acceptEnabled: validCode

    onSelectedColorChanged: {
        if (colorCode)
            colorCode.text = rgbCode(selectedColor)
    }

    // The ids of the body make this assignment immediate; the body is needed
    // from the start anyway.
    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 12

        Label {
            text: "Насыщенность и яркость"
            color: control.applicationStyle.textColor
        }

        Rectangle {
            id: colorPlane
            objectName: "colorPlane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: Theme.scaled(160)
            color: Qt.hsva(control.hue, 1, 1, 1)

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "white" }
                    GradientStop { position: 1; color: "transparent" }
                }
            }

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: "black" }
                }
            }

            Rectangle {
                objectName: "colorMarker"
                x: control.saturation * colorPlane.width - 6
                y: (1 - control.brightness) * colorPlane.height - 6
                width: 12
                height: 12
                radius: 6
                color: "transparent"
                border.width: 2
                border.color: control.brightness > 0.5 ? "black" : "white"
            }

            MouseArea {
                objectName: "colorPlaneArea"
                anchors.fill: parent
                onPressed: mouse => control.updateColor(mouse)
                onPositionChanged: mouse => {
                    if (pressed)
                        control.updateColor(mouse)
                }
            }
        }

        Label {
            text: "Оттенок"
            color: control.applicationStyle.textColor
        }

        Slider {
            id: hueSlider
            objectName: "hueSlider"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: control.hue
            onMoved: control.hue = value

            background: Rectangle {
                x: hueSlider.leftPadding
                y: hueSlider.topPadding + (hueSlider.availableHeight - height) / 2
                width: hueSlider.availableWidth
                height: 12
                radius: 6
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#ff0000" }
                    GradientStop { position: 0.167; color: "#ffff00" }
                    GradientStop { position: 0.333; color: "#00ff00" }
                    GradientStop { position: 0.5; color: "#00ffff" }
                    GradientStop { position: 0.667; color: "#0000ff" }
                    GradientStop { position: 0.833; color: "#ff00ff" }
                    GradientStop { position: 1; color: "#ff0000" }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: "Код цвета"
                color: control.applicationStyle.textColor
            }

            AppTextField {
                id: colorCode
                objectName: "colorCode"
                Layout.fillWidth: true
                placeholderText: "#RRGGBB"
                selectByMouse: true
                maximumLength: 7
                validator: RegularExpressionValidator {
                    regularExpression: /(?:#[0-9a-fA-F]{0,6}|)/
                }
                invalidInput: !control.validCode
                onEditingFinished: {
                    if (control.validCode)
                        control.applyColorCode()
                }
                onAccepted: control.acceptColor()
            }

            Rectangle {
                objectName: "colorSwatch"
                implicitWidth: Theme.scaled(36)
                implicitHeight: Theme.scaled(30)
                color: control.selectedColor
                border.width: 1
                border.color: control.applicationStyle.secondaryTextColor
            }
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }

            AppButton {
                objectName: "cancelButton"
                text: "Отмена"
                onClicked: control.reject()
            }

            AppButton {
                objectName: "chooseButton"
                text: "Выбрать"
                accentButton: true
                enabled: control.validCode
                onClicked: control.acceptColor()
            }
        }
    }
}
