import QtQuick
import QtQuick.Controls.Basic

// The information button: a click opens its own non-modal help window with
// the help text as plain text, sized to the text and centred on the screen of
// the window that holds the button. The window is created once with the button
// and only shown and hidden; a second opening of an open window only brings
// it forward.
AppToolButton {
    id: control

    property string helpTitle: "Справка"
    property string helpText: ""

    signal helpOpened()

    function openHelp() {
        helpWindow.openHelp()
        helpOpened()
    }

    compactIcon: text === ""
    toolTipText: helpTitle
    Accessible.name: helpTitle
    Accessible.description: "Открыть справку"

    onClicked: openHelp()

    // The icon and label ids make this assignment immediate; the content is
    // needed from the start anyway.
    // qmllint disable deferred-property-id
    contentItem: Item {
        implicitWidth: control.text !== "" ? buttonLabel.implicitWidth : control.applicationStyle.smallToolIconSize
        implicitHeight: control.text !== "" ? buttonLabel.implicitHeight : control.applicationStyle.smallToolIconSize

        Image {
            objectName: "helpIcon"
            anchors.centerIn: parent
            width: Math.min(control.applicationStyle.smallToolIconSize, parent.width)
            height: Math.min(control.applicationStyle.smallToolIconSize, parent.height)
            visible: control.text === ""
            source: Theme.helpIconSource
            sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            opacity: control.enabled ? 1 : Theme.disabledOpacity
        }

        Text {
            id: buttonLabel
            objectName: "buttonLabel"
            anchors.fill: parent
            visible: control.text !== ""
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.enabled ? control.applicationStyle.controlTextColor
                                   : control.applicationStyle.stronglyDisabledTextColor
            renderType: Text.NativeRendering
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    // qmllint enable deferred-property-id

    ResponsiveWindow {
        id: helpWindow
        objectName: "helpWindow"

        // Sizes the hidden window to the text on the owner's screen and centres
        // it on that whole screen; an open window keeps its size, place and
        // scroll. Either way it comes forward with the text focused.
        function openHelp() {
            if (!visible) {
                const owner = transientParent
                if (owner && owner.screen)
                    screen = owner.screen
                const area = screen
                width = Math.min(520, Math.max(minimumWidth, area.width - 32))
                height = Math.min(380, Math.max(minimumHeight, area.height - 80),
                                  Math.max(minimumHeight, Math.ceil(helpTextMeasure.implicitHeight) + 32))
                x = area.virtualX + Math.round((area.width - width) / 2)
                y = area.virtualY + Math.round((area.height - height) / 2)
                helpScroll.contentY = 0
            }
            presentKeepingState()
            helpScroll.forceActiveFocus()
        }

        windowGeometry.scaleInitialSize: false
        visible: false
        modality: Qt.NonModal
        transientParent: control.Window.window
        flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
               | Qt.WindowMinimizeButtonHint | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint
        title: control.helpTitle
        color: control.applicationStyle.panelColor
        width: Theme.scaled(520)
        height: Theme.scaled(320)
        minimumWidth: Theme.scaled(320)
        minimumHeight: Theme.scaled(160)

        // Measures the text at the scroll area's full width, whether or not
        // the scroll bar narrows the visible label.
        Text {
            id: helpTextMeasure
            objectName: "helpTextMeasure"
            visible: false
            width: helpScroll.width
            text: control.helpText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            renderType: Text.NativeRendering
            font.family: Theme.fontFamily
            font.pixelSize: control.applicationStyle.fontSizeBody
            color: Theme.textColor
        }

        Flickable {
            id: helpScroll
            objectName: "helpScroll"

            readonly property bool needsScroll: helpTextMeasure.implicitHeight > height + 0.5

            x: 16
            y: 16
            width: Math.max(0, helpWindow.width - 32)
            height: Math.max(0, helpWindow.height - 32)
            clip: true
            contentWidth: width
            contentHeight: Math.ceil(helpTextLabel.implicitHeight)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: needsScroll
            ScrollBar.vertical: helpScrollBar

            onNeedsScrollChanged: {
                if (!needsScroll)
                    contentY = 0
            }

            Text {
                id: helpTextLabel
                objectName: "helpTextLabel"
                width: Math.max(0, helpScroll.width - (helpScroll.needsScroll ? helpScrollBar.width + 4 : 0))
                text: control.helpText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                renderType: Text.NativeRendering
                color: control.applicationStyle.textColor
                font: helpTextMeasure.font
            }
        }

        AppScrollBar {
            id: helpScrollBar
            objectName: "helpScrollBar"
            x: helpScroll.x + helpScroll.width - width
            y: helpScroll.y
            height: helpScroll.height
            visible: helpScroll.needsScroll
            policy: helpScroll.needsScroll ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            focusPolicy: Qt.NoFocus
        }
    }
}
