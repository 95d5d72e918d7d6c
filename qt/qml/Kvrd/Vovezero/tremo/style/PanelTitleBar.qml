import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The header strip of a panel: lock button, title with an optional title
// action and counter, help button, header action and close button, with a
// PanelDragArea under the title area. It reports through signals and never
// changes `locked` or its own visibility. The row has no inner margins; owners
// that want an inset set layout margins on the bar. The action controls exist
// only while the bar is visible, the help button only while there is help.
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
            objectName: "titleBarLockButton"
            visible: bar.lockButtonVisible
            densityMode: bar.densityMode
            locked: bar.locked
            Layout.alignment: Qt.AlignVCenter
            onLockToggled: requested => bar.lockToggled(requested)
        }

        Item {
            objectName: "titleArea"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.fillHeight: true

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
                    Layout.minimumWidth: 0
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
                    objectName: "titleBarCounter"
                    text: bar.counterText
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    color: bar.applicationStyle.secondaryTextColor
                    font.family: bar.applicationStyle.fontFamily
                    font.pixelSize: bar.applicationStyle.fontSizeCaption
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    visible: bar.counterText !== ""
                    Layout.alignment: Qt.AlignVCenter
                    Layout.maximumWidth: bar.counterMaximumWidth
                }
            }
        }

        Loader {
            objectName: "titleBarHelp"
            active: bar.helpText !== ""
            visible: active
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
            objectName: "titleBarHeaderAction"
            sourceComponent: bar.visible ? bar.headerAction : null
            visible: item !== null
            Layout.alignment: Qt.AlignVCenter
        }

        PanelCloseButton {
            visible: bar.closeButtonVisible
            densityMode: bar.densityMode
            toolTipText: bar.closeButtonToolTipText
            Accessible.description: bar.closeButtonDescription
            Layout.alignment: Qt.AlignVCenter
            onClicked: bar.closeRequested()
        }
    }
}
