import QtQuick
import QtQuick.Templates as T

// The whole-number entry of the UI: a centred text input, two stacked step
// buttons with their own auto-repeat, and a framed background. A typed text
// becomes the value only when the validator accepts it and it lies inside the
// range; every commit or step that changes the value emits valueModified().
T.SpinBox {
    id: control

    property string densityMode: Theme.densityMode
    property bool touchMode: false
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)

    readonly property bool inputAcceptable: {
        if (!editable || !contentItem || contentItem.text === undefined)
            return true
        if (!contentItem.acceptableInput)
            return false
        const v = helper.parseText(contentItem.text, locale)
        return isFinite(v) && v >= Math.min(from, to) && v <= Math.max(from, to)
    }
    readonly property int pendingValue: {
        const text = helper.textOf(contentItem)
        if (inputAcceptable && editable && contentItem && text !== undefined)
            return helper.parseText(text, locale)
        return value
    }
    readonly property bool canIncrease: enabled && from !== to
                                        && (wrap || (from <= to ? pendingValue < to : pendingValue > to))
    readonly property bool canDecrease: enabled && from !== to
                                        && (wrap || (from <= to ? pendingValue > from : pendingValue < from))

    // Commits an acceptable typed text; false when the text cannot be committed.
    function commitInput() {
        if (!inputAcceptable)
            return false
        if (editable && contentItem && contentItem.text !== undefined) {
            const before = value
            value = helper.parseText(contentItem.text, locale)
            if (value !== before)
                valueModified()
        }
        return true
    }

    // What a press on a step button does: commit, then one step.
    function stepFromIndicator(upward) {
        if (!commitInput())
            return
        forceActiveFocus(Qt.MouseFocusReason)
        const before = value
        const step = helper.effectiveStep() * (upward ? 1 : -1)
        if (value + step >= -2147483648 && value + step <= 2147483647) {
            if (upward)
                increase()
            else
                decrease()
        } else {
            value = helper.boundedValue(value + step)
        }
        if (value !== before)
            valueModified()
    }

    // The template's Up and Down keys and its wheel sum the step in int, which
    // overflows near the int limits; they step here instead, bounded or
    // wrapped in doubles as the template does, and report valueModified().
    Keys.onUpPressed: event => {
        event.accepted = helper.keyStep(up, upIndicator, 1)
    }
    Keys.onDownPressed: event => {
        event.accepted = helper.keyStep(down, downIndicator, -1)
    }
    MouseArea {
        anchors.fill: parent
        z: 2
        acceptedButtons: Qt.NoButton
        enabled: control.wheelEnabled
        onWheel: wheel => {
            const angle = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x
            helper.stepBy(Math.round(helper.effectiveStep() * angle / 120))
            wheel.accepted = true
        }
    }

    // The template also commits on focus loss and on Enter, clamping whatever
    // it reads. An unacceptable text reads as the current value there, so it is
    // never committed; an acceptable one reads as the template's default does.
    valueFromText: function (text, locale) {
        return inputAcceptable ? helper.parseText(text, locale) : value
    }

    // Whole numbers read and show in the UI's language, whatever the machine's
    // locale (whose C form groups 25600 as "25,600", a decimal in Russian).
    locale: Qt.locale("ru_RU") // qmllint disable type
    editable: true
    hoverEnabled: enabled
    validator: IntValidator {
        bottom: Math.min(control.from, control.to)
        top: Math.max(control.from, control.to)
        locale: control.locale.name // qmllint disable type
    }
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl
    leftPadding: applicationStyle.controlHorizontalPadding
    rightPadding: Math.max(upIndicator.width, downIndicator.width)

    implicitWidth: Math.max(Theme.scaled(100),
                            Math.ceil(Math.max(fromMetrics.advanceWidth, toMetrics.advanceWidth)) + leftPadding
                            + rightPadding)
    implicitHeight: touchMode ? Math.max(Theme.scaled(48), applicationStyle.controlHeight) : applicationStyle.controlHeight

    // Helpers kept off the spin box's interface.
    QtObject {
        id: helper

        // The step toward `to`.
        function effectiveStep() {
            return control.from > control.to ? -control.stepSize : control.stepSize
        }

        // The template's bounding of a stepped value: clamped to the range,
        // or past one end to the other with wrap.
        function boundedValue(next) {
            const low = Math.min(control.from, control.to)
            const high = Math.max(control.from, control.to)
            if (next < low)
                return control.wrap ? high : low
            if (next > high)
                return control.wrap ? low : high
            return next
        }

        function stepBy(steps) {
            const before = control.value
            control.value = boundedValue(control.value + steps)
            if (control.value !== before)
                control.valueModified()
        }

        // A key step while the key's indicator is enabled, with the button
        // shown pressed until the key is released, as the template does.
        function keyStep(button, indicator, direction) {
            if (!indicator.enabled)
                return false
            button.pressed = true
            stepBy(effectiveStep() * direction)
            return true
        }

        // The text of a content item; undefined for none or for one without text.
        function textOf(item) {
            return item ? item.text : undefined
        }

        // The template's own locale-aware reading; NaN where it cannot read the text.
        function parseText(text, locale) {
            try {
                return Number.fromLocaleString(locale, text)
            } catch (e) {
                return NaN
            }
        }
    }

    TextMetrics {
        id: fromMetrics
        font: control.font
        renderType: Text.NativeRendering
        text: control.textFromValue(control.from, control.locale) // qmllint disable type
    }
    TextMetrics {
        id: toMetrics
        font: control.font
        renderType: Text.NativeRendering
        text: control.textFromValue(control.to, control.locale) // qmllint disable type
    }

    contentItem: TextInput {
        text: control.textFromValue(control.value, control.locale) // qmllint disable type
        font: control.font
        renderType: Text.NativeRendering
        clip: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? control.applicationStyle.textColor : control.applicationStyle.disabledTextColor
        selectionColor: control.applicationStyle.accentColor
        selectedTextColor: Theme.accentTextColor
        selectByMouse: true
        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: Math.min(control.from, control.to) >= 0 ? Qt.ImhDigitsOnly : Qt.ImhFormattedNumbersOnly

        onEditingFinished: control.commitInput()
    }

    up.indicator: upIndicator
    down.indicator: downIndicator

    Rectangle {
        id: upIndicator
        objectName: "upIndicator"
        z: 1
        x: control.width - width
        y: 0
        height: control.height / 2
        implicitWidth: control.touchMode ? Math.max(Theme.scaled(48), control.applicationStyle.smallControlHeight)
                                         : control.applicationStyle.smallControlHeight
        enabled: control.canIncrease
        color: {
            const s = control.applicationStyle
            if (!control.canIncrease)
                return s.disabledControlColor
            if (upArea.pressed || control.up.pressed)
                return s.controlPressedColor
            if (upArea.containsMouse || control.up.hovered)
                return s.controlHoverColor
            return s.controlColor
        }
        border.color: control.applicationStyle.controlBorderColor

        readonly property alias area: upArea
        readonly property alias repeatTimer: upTimer

        Text {
            anchors.centerIn: parent
            text: "\u25B2"
            renderType: Text.NativeRendering
            font.pixelSize: control.applicationStyle.fontSizeTiny
            color: control.canIncrease ? control.applicationStyle.mutedTextColor
                                       : control.applicationStyle.disabledTextColor
        }

        MouseArea {
            id: upArea
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            preventStealing: true
            hoverEnabled: true
            enabled: control.canIncrease
            onPressed: control.stepFromIndicator(true)

            Timer {
                id: upTimer
                property bool repeating: false
                interval: repeating ? 75 : 400
                repeat: true
                running: upArea.pressed && upArea.containsMouse
                onTriggered: {
                    repeating = true
                    control.stepFromIndicator(true)
                }
                onRunningChanged: {
                    if (!running)
                        repeating = false
                }
            }
        }
    }

    Rectangle {
        id: downIndicator
        objectName: "downIndicator"
        z: 1
        x: control.width - width
        y: control.height / 2
        height: control.height / 2
        implicitWidth: control.touchMode ? Math.max(Theme.scaled(48), control.applicationStyle.smallControlHeight)
                                         : control.applicationStyle.smallControlHeight
        enabled: control.canDecrease
        color: {
            const s = control.applicationStyle
            if (!control.canDecrease)
                return s.disabledControlColor
            if (downArea.pressed || control.down.pressed)
                return s.controlPressedColor
            if (downArea.containsMouse || control.down.hovered)
                return s.controlHoverColor
            return s.controlColor
        }
        border.color: control.applicationStyle.controlBorderColor

        readonly property alias area: downArea
        readonly property alias repeatTimer: downTimer

        Text {
            anchors.centerIn: parent
            text: "\u25BC"
            renderType: Text.NativeRendering
            font.pixelSize: control.applicationStyle.fontSizeTiny
            color: control.canDecrease ? control.applicationStyle.mutedTextColor
                                       : control.applicationStyle.disabledTextColor
        }

        MouseArea {
            id: downArea
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            preventStealing: true
            hoverEnabled: true
            enabled: control.canDecrease
            onPressed: control.stepFromIndicator(false)

            Timer {
                id: downTimer
                property bool repeating: false
                interval: repeating ? 75 : 400
                repeat: true
                running: downArea.pressed && downArea.containsMouse
                onTriggered: {
                    repeating = true
                    control.stepFromIndicator(false)
                }
                onRunningChanged: {
                    if (!running)
                        repeating = false
                }
            }
        }
    }

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: control.enabled ? control.applicationStyle.panelColor : control.applicationStyle.disabledControlColor
        border.width: control.activeFocus ? control.applicationStyle.focusBorderWidth
                                          : control.applicationStyle.borderWidth
        border.color: {
            const s = control.applicationStyle
            if (!control.enabled)
                return s.disabledBorderColor
            if (!control.inputAcceptable)
                return Theme.errorColor
            if (control.activeFocus)
                return s.focusColor
            return control.hovered ? s.borderColor : s.controlBorderColor
        }
    }
}
