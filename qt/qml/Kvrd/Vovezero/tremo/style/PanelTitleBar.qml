import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The header strip of a panel: lock button, title with an optional title
// action and counter, help button, header action and close button, with a
// PanelDragArea under the title area. It reports through signals and never
// changes `locked` or its own visibility. The row has no inner margins; owners
// that want an inset set layout margins on the bar. The action controls exist
// only while the bar is visible, the help button only while there is help.
//
// When the bar is short of room the counter gives way first (it elides),
// then the help button and then the lock button fold away; the title keeps
// its whole width while the bar has room for it beside the controls that
// stay, and elides only below that. `leastWidth` is the width at which the
// title and every control show.
Rectangle {
    id: bar

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property string title: ""
    property string counterText: ""
    property real counterMaximumWidth: Theme.scaled(360)
    property bool dragToDetachEnabled: false
    // A bar inside a window that hosts panels moves that window; elsewhere none.
    property var moveWindow: {
        const w = bar.Window.window
        return w && w.fixedPanelHost === true ? w : null
    }
    property bool closeButtonVisible: false
    property Component headerAction: null
    property Component titleAction: null
    property string helpTitle: title
    property string helpText: ""
    property string closeButtonToolTipText: "Закрыть панель"
    property string closeButtonDescription: "Показать панель снова можно кнопкой на верхней панели"
    property bool lockButtonVisible: false
    property bool locked: false
    property bool separatorVisible: false

    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal closeRequested()
    signal lockToggled(bool locked)
    signal windowMoveStarted(real globalX, real globalY)
    signal windowMoveUpdated(real globalX, real globalY)
    signal windowMoveFinished(real globalX, real globalY)
    signal maximizeRequested()

    readonly property real spacing: applicationStyle.controlSpacing
    // Each member's width with the spacing before the next one; 0 when it
    // takes no room.
    readonly property real lockRoom: lockButtonVisible ? lockButton.implicitWidth + spacing : 0
    readonly property real helpRoom: helpLoader.item ? helpLoader.item.implicitWidth + spacing : 0 // qmllint disable type
    readonly property real actionRoom: headerActionLoader.visible ? headerActionLoader.implicitWidth + spacing : 0
    readonly property real closeRoom: closeButton.visible ? closeButton.implicitWidth + spacing : 0
    readonly property real titleRoom: Math.ceil(titleLabel.implicitWidth)
                                      + (inlineAction.visible ? spacing + inlineAction.implicitWidth : 0)
    readonly property real leastWidth: lockRoom + titleRoom + helpRoom + actionRoom + closeRoom
    readonly property bool helpFolded: helpRoom > 0 && width < leastWidth
    readonly property bool lockFolded: lockButtonVisible && width < leastWidth - helpRoom
    // The room of the controls that show.
    readonly property real controlsRoom: (lockFolded ? 0 : lockRoom) + (helpFolded ? 0 : helpRoom) + actionRoom + closeRoom
    readonly property bool titleElided: titleLabel.truncated
    // The title (with its action) fits whole in its area; the counter then
    // shows only where a few of its characters fit beside it. A title too
    // long for its area elides beside the counter's few characters.
    readonly property bool titleWhole: titleRoom <= titleArea.width + 0.5
    readonly property real counterLeast: counterText !== "" ? Math.min(counterLabel.implicitWidth, Theme.scaled(28)) : 0
    readonly property bool counterShown: counterText !== ""
                                         && (!titleWhole || titleRoom + spacing + counterLeast <= titleArea.width + 0.5)

    implicitHeight: applicationStyle.titleBarHeight
    color: applicationStyle.panelColor

    Rectangle {
        objectName: "titleBarSeparator"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(1, Theme.scaled(1))
        color: bar.applicationStyle.subtleBorderColor
        visible: bar.separatorVisible
    }

    RowLayout {
        objectName: "titleBarRow"
        anchors.fill: parent
        spacing: bar.applicationStyle.controlSpacing

        WindowLockButton {
            id: lockButton
            objectName: "titleBarLockButton"
            visible: bar.lockButtonVisible && !bar.lockFolded
            densityMode: bar.densityMode
            locked: bar.locked
            Layout.alignment: Qt.AlignVCenter
            onLockToggled: requested => bar.lockToggled(requested)
        }

        Item {
            id: titleArea
            objectName: "titleArea"
            Layout.fillWidth: true
            // The title's whole width while the bar holds it beside the
            // controls that stay.
            Layout.minimumWidth: Math.max(0, Math.min(bar.titleRoom, bar.width - bar.controlsRoom))
            Layout.fillHeight: true
            // What the title and the counter cannot show stays inside.
            clip: true

            PanelDragArea {
                objectName: "titleBarDragArea"
                anchors.fill: parent
                dragToDetachEnabled: bar.dragToDetachEnabled
                moveWindow: bar.moveWindow
                onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => bar.detachRequested(
                                       globalX, globalY, pressOffsetX, pressOffsetY)
                onWindowMoveStarted: (globalX, globalY) => bar.windowMoveStarted(globalX, globalY)
                onWindowMoveUpdated: (globalX, globalY) => bar.windowMoveUpdated(globalX, globalY)
                onWindowMoveFinished: (globalX, globalY) => bar.windowMoveFinished(globalX, globalY)
                onMaximizeRequested: bar.maximizeRequested()
            }

            RowLayout {
                anchors.fill: parent
                spacing: bar.applicationStyle.controlSpacing

                Label {
                    id: titleLabel
                    objectName: "titleBarTitle"
                    text: bar.title
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    color: bar.applicationStyle.textColor
                    font.family: bar.applicationStyle.fontFamily
                    font.pixelSize: bar.applicationStyle.fontSizeTitle
                    font.weight: Font.DemiBold
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Layout.alignment: Qt.AlignVCenter
                    // The counter gives way before the title.
                    Layout.minimumWidth: bar.titleWhole ? implicitWidth : 0
                    // Beside a title action the title keeps its natural width,
                    // yet still gives way (elided) when the area is too narrow:
                    // a layout never shrinks an item that does not fill.
                    Layout.fillWidth: true
                    Layout.maximumWidth: inlineAction.visible ? implicitWidth : Infinity
                }

                Loader {
                    id: inlineAction
                    objectName: "titleBarTitleAction"
                    sourceComponent: bar.visible ? bar.titleAction : null
                    visible: item !== null
                    Layout.alignment: Qt.AlignVCenter
                }

                Item {
                    objectName: "titleBarSpacer"
                    visible: inlineAction.visible
                    Layout.fillWidth: true
                }

                Label {
                    id: counterLabel
                    objectName: "titleBarCounter"
                    text: bar.counterText
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    color: bar.applicationStyle.secondaryTextColor
                    font.family: bar.applicationStyle.fontFamily
                    font.pixelSize: bar.applicationStyle.fontSizeCaption
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    visible: bar.counterShown
                    Layout.alignment: Qt.AlignVCenter
                    // Its natural width at most, less when short of room
                    // (a layout never shrinks an item that does not fill);
                    // beside a title that elides anyway, its few characters.
                    Layout.fillWidth: true
                    Layout.minimumWidth: bar.titleWhole ? 0 : bar.counterLeast
                    Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), bar.counterMaximumWidth)
                }
            }
        }

        Loader {
            id: helpLoader
            objectName: "titleBarHelp"
            active: bar.helpText !== ""
            visible: active && !bar.helpFolded
            Layout.alignment: Qt.AlignVCenter
            // The delegate reads the bar's id, which Qt 6.4's qmllint does not
            // resolve inside a component.
            // qmllint disable unqualified
            sourceComponent: Component {
                AppHelpButton {
                    helpTitle: bar.helpTitle
                    helpText: bar.helpText
                    densityMode: bar.densityMode
                }
            }
            // qmllint enable unqualified
        }

        Loader {
            id: headerActionLoader
            objectName: "titleBarHeaderAction"
            sourceComponent: bar.visible ? bar.headerAction : null
            visible: item !== null
            Layout.alignment: Qt.AlignVCenter
        }

        PanelCloseButton {
            id: closeButton
            visible: bar.closeButtonVisible
            densityMode: bar.densityMode
            toolTipText: bar.closeButtonToolTipText
            Accessible.description: bar.closeButtonDescription
            Layout.alignment: Qt.AlignVCenter
            onClicked: bar.closeRequested()
        }
    }
}
