import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The drop-down selector of the UI. The closed box is as wide as its widest
// option, the popup is fitted to that width within the window and to at most
// Theme.scaled(260) in height, and every option may carry an icon (`icons`, by
// option index). Key handling and selection are the template's own.
T.ComboBox {
    id: control

    property bool popupScrollBarEnabled: true
    // False: no scroll bar, and the rows keep no room for one.
    property bool popupScrollBarVisible: true
    property string densityMode: Theme.densityMode
    // The whole current text, only while the closed box elides it.
    property string toolTipText: selectedText.truncated ? displayText : ""
    property bool touchMode: false
    property var icons: []
    property bool indicatorPointsUp: false
    property color indicatorColor: enabled ? Theme.mutedTextColor : Theme.disabledTextColor
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property real widestOptionTextWidth: 0
    // The popup's width, where a box wants another than its fitted one; the
    // popup comes after the box's own bindings, so it takes no grouped
    // settings.
    property real popupWidth: -1

    leftPadding: applicationStyle.controlHorizontalPadding
    rightPadding: applicationStyle.toolButtonSize
    hoverEnabled: enabled
    font.family: Theme.fontFamily
    font.pixelSize: applicationStyle.fontSizeControl

    implicitWidth: Math.ceil(Math.max(widestOptionTextWidth, selectedText.implicitWidth)
                             + (icons && icons.length > 0 ? Theme.scaled(29) : 0) + leftPadding + rightPadding)
    // The touch minimum is a plain 44; the rows use the scaled value.
    implicitHeight: Math.max(touchMode ? 44 : applicationStyle.controlHeight,
                             contentItem.implicitHeight + 2 * applicationStyle.controlVerticalPadding)

    // The icon source of an option, or "" for none.
    function iconAt(index) {
        if (index < 0 || !icons || index >= icons.length)
            return ""
        const entry = icons[index]
        return entry ? entry : ""
    }

    // Advance width of the widest option text, through the one metrics object
    // and without creating any row.
    function measureOptions() {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            optionMetrics.text = textAt(i)
            widest = Math.max(widest, optionMetrics.advanceWidth)
        }
        widestOptionTextWidth = widest
    }

    onModelChanged: widthMeasureTimer.restart()
    onCountChanged: widthMeasureTimer.restart()
    onTextRoleChanged: widthMeasureTimer.restart()
    onFontChanged: widthMeasureTimer.restart()
    Component.onCompleted: measureOptions()

    AppToolTip {
        objectName: "toolTip"
        target: control
        text: control.toolTipText
        densityMode: control.densityMode
    }

    // TextMetrics of Qt 6.4 has no renderType: it always measures with the
    // font's own metrics, which are those of native rendering.
    TextMetrics {
        id: optionMetrics
        font: control.font
    }

    // Many triggers within one turn of the event loop give one measurement.
    Timer {
        id: widthMeasureTimer
        interval: 0
        repeat: false
        onTriggered: control.measureOptions()
    }

    Connections {
        target: Qt.isQtObject(control.model) ? control.model : null
        ignoreUnknownSignals: true

        function onDataChanged() {
            widthMeasureTimer.restart()
        }
        function onModelReset() {
            widthMeasureTimer.restart()
        }
        function onLayoutChanged() {
            widthMeasureTimer.restart()
        }
    }

    contentItem: selectedContent

    Item {
        id: selectedContent
        implicitWidth: selectedText.implicitWidth + (selectedIcon.shown ? selectedIcon.width + 7 : 0)
        // The icon's height counts even while it is hidden.
        implicitHeight: Math.max(selectedText.implicitHeight, selectedIcon.height)

        Image {
            id: selectedIcon
            objectName: "selectedIcon"
            readonly property bool shown: String(source) !== ""
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: shown ? Theme.scaled(22) : 0
            height: Theme.scaled(22)
            source: control.iconAt(control.currentIndex)
            visible: shown
            fillMode: Image.PreserveAspectFit
            mipmap: true
        }

        Text {
            id: selectedText
            objectName: "selectedText"
            anchors.left: selectedIcon.shown ? selectedIcon.right : parent.left
            anchors.leftMargin: selectedIcon.shown ? 7 : 0
            anchors.right: parent.right
            height: parent.height
            text: control.displayText
            font: control.font
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            renderType: Text.NativeRendering
            color: control.enabled ? control.applicationStyle.textColor : control.applicationStyle.disabledTextColor
        }
    }

    // A V pointing down, turned rather than redrawn; repainted only when its
    // colour changes.
    indicator: Canvas {
        property color strokeColor: control.indicatorColor

        implicitWidth: Theme.scaled(12)
        implicitHeight: Theme.scaled(8)
        width: implicitWidth
        height: implicitHeight
        x: control.width - width - control.applicationStyle.controlHorizontalPadding
        y: (control.height - height) / 2
        rotation: control.indicatorPointsUp ? 180 : 0

        onStrokeColorChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            ctx.strokeStyle = strokeColor
            ctx.lineWidth = Math.max(1.5, Theme.uiScale)
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.beginPath()
            ctx.moveTo(0.08 * width, 0.2 * height)
            ctx.lineTo(0.5 * width, 0.82 * height)
            ctx.lineTo(0.92 * width, 0.2 * height)
            ctx.stroke()
        }
    }

    background: Rectangle {
        radius: control.applicationStyle.controlRadius
        color: !control.enabled ? Theme.disabledControlColor
             : control.down ? Theme.controlPressedColor
             : control.hovered ? Theme.controlHoverColor
             : Theme.panelColor
        border.width: control.activeFocus ? control.applicationStyle.focusBorderWidth
                                          : control.applicationStyle.borderWidth
        border.color: !control.enabled ? control.applicationStyle.disabledBorderColor
                    : control.activeFocus ? control.applicationStyle.focusColor
                    : control.hovered ? control.applicationStyle.borderColor
                    : control.applicationStyle.controlBorderColor
    }

    // Made by its own component, outside the build that makes the box, and
    // owned by the box: a build given up while it runs (a list row removed
    // while its delegate is built asynchronously) deletes what it made, the
    // last made first, and a popup declared here went before the box, whose
    // destructor then used the freed popup. The popup is needed from the
    // start anyway.
    popup: popupComponent.createObject(control) as T.Popup

    // The popup refers to the box by its id (bound component behaviour is
    // Qt 6.5+, so qmllint cannot see that it is bound), and the ids inside it
    // make its parts' assignments immediate.
    // qmllint disable unqualified deferred-property-id
    Component {
        id: popupComponent

        T.Popup {
            id: comboPopup

            y: control.height + Theme.scaled(3)
            margins: Theme.scaled(8)
            padding: Theme.scaled(4)
            width: control.popupWidth >= 0
                   ? control.popupWidth
                   : Math.min(Math.max(control.width, control.implicitWidth),
                              control.Window.window ? control.Window.window.width - 2 * margins
                                                    : control.implicitWidth)
            implicitHeight: Math.min(Math.ceil(optionList.implicitHeight) + 2 * padding, Theme.scaled(260))
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

            contentItem: ListView {
                id: optionList
                objectName: "optionList"
                clip: true
                implicitHeight: Math.ceil(contentHeight)
                // No row items exist while the box is closed.
                model: comboPopup.visible ? control.delegateModel : null
                currentIndex: control.highlightedIndex
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                interactive: contentHeight > height + 1

                ScrollBar.vertical: AppScrollBar {
                    objectName: "scrollBar"
                    policy: control.popupScrollBarVisible ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    interactive: control.popupScrollBarEnabled
                }
            }

            background: Rectangle {
                color: control.applicationStyle.panelColor
                border.color: control.applicationStyle.controlBorderColor
                border.width: Theme.borderWidth
                radius: control.applicationStyle.popupRadius
            }
        }
    }
    // qmllint enable unqualified deferred-property-id

    // The rows refer to the control by its id (bound component behaviour is
    // Qt 6.5+, so qmllint cannot see that they are bound).
    // qmllint disable unqualified
    delegate: ItemDelegate {
        id: comboDelegate

        required property int index
        readonly property real minimumRowHeight: control.touchMode
                                                 ? Math.max(Theme.scaled(44), control.applicationStyle.menuItemHeight)
                                                 : control.applicationStyle.menuItemHeight

        width: ListView.view ? ListView.view.width : control.width - Theme.scaled(8)
        height: Math.max(minimumRowHeight, rowContent.implicitHeight + topPadding + bottomPadding)
        leftPadding: control.applicationStyle.menuHorizontalPadding
        rightPadding: control.applicationStyle.menuHorizontalPadding
                      + (control.popupScrollBarVisible ? Theme.scrollBarSize : 0)
        topPadding: control.applicationStyle.controlVerticalPadding
        bottomPadding: control.applicationStyle.controlVerticalPadding
        font: control.font
        text: control.textAt(index)
        highlighted: control.highlightedIndex === index
        hoverEnabled: true

        contentItem: rowContent

        Item {
            id: rowContent
            implicitHeight: Math.max(optionText.implicitHeight, delegateIcon.shown ? delegateIcon.height : 0)

            Image {
                id: delegateIcon
                readonly property bool shown: String(source) !== ""
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: shown ? Theme.scaled(22) : 0
                height: Theme.scaled(22)
                source: control.iconAt(comboDelegate.index)
                visible: shown
                fillMode: Image.PreserveAspectFit
                mipmap: true
            }

            Text {
                id: optionText
                anchors.left: delegateIcon.shown ? delegateIcon.right : parent.left
                anchors.leftMargin: delegateIcon.shown ? Theme.scaled(7) : 0
                anchors.right: parent.right
                height: parent.height
                text: comboDelegate.text
                font: control.font
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                renderType: Text.NativeRendering
                color: control.applicationStyle.textColor
            }
        }

        background: Rectangle {
            radius: control.applicationStyle.controlRadius
            color: comboDelegate.highlighted || comboDelegate.hovered ? control.applicationStyle.selectedColor
                                                                      : "transparent"
        }
    }
    // qmllint enable unqualified
}
