import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "../style/MenuEntries.js" as MenuEntries

// The mnemonic panel's navigation row: up one level, the breadcrumb path
// (scrolled to its end, the current level in bold) and the button with the
// menu of child rows and rows beside the current one. Below 340 px the
// navigate button keeps only its chevron.
RowLayout {
    id: bar

    required property var navigation

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property bool compact: width < Theme.scaled(340)
    readonly property alias navigationMenu: navigationMenu

    // The row's height. Its parts take it from the style, not from the
    // row's implicit height: a row laid out while hidden has that at 0, and
    // parts bound to it would keep the row at 0 once it shows.
    readonly property int rowHeight: applicationStyle.toolButtonSize

    spacing: Theme.scaled(4)
    implicitHeight: rowHeight
    // A pane moved to another window (maximised, detached) can lose the
    // row's pending layout pass while hidden, leaving the navigate button at
    // its compact width; the row is laid out again on the next turn.
    onCompactChanged: Qt.callLater(bar.relayout) // qmllint disable type
    onVisibleChanged: Qt.callLater(bar.relayout) // qmllint disable type

    function relayout() {
        ensurePolished()
    }

    AppToolButton {
        id: upButton

        objectName: "mnemonicUpButton"
        text: "↑"
        toolTipText: "На уровень выше"
        Accessible.name: toolTipText
        enabled: !!bar.navigation && bar.navigation.parentRow !== null
        Layout.minimumWidth: bar.applicationStyle.toolButtonSize
        Layout.preferredWidth: bar.applicationStyle.toolButtonSize
        Layout.maximumWidth: bar.applicationStyle.toolButtonSize
        Layout.preferredHeight: bar.rowHeight
        onClicked: bar.navigation.goUp()

        contentItem: Item {
            // Strokes of rectangles, not a Shape: Qt 6.4's software scene
            // graph crashes drawing a Shape moved to another window (the
            // panel detached or docked again) once the window it left has
            // drawn first.
            Item {
                objectName: "upArrow"
                readonly property real side: Theme.scaled(24)
                readonly property real stroke: Theme.scaled(2)
                readonly property color strokeColor: upButton.enabled ? Theme.accentColor
                                                                      : upButton.applicationStyle.stronglyDisabledTextColor
                anchors.centerIn: parent
                width: side
                height: side

                // The stem, from the tip down.
                Rectangle {
                    x: parent.side * 0.5 - width / 2
                    y: parent.side * 0.2 - parent.stroke / 2
                    width: parent.stroke
                    height: parent.side * 0.6 + parent.stroke
                    radius: width / 2
                    color: parent.strokeColor
                    antialiasing: true
                }

                // The head's strokes, from the tip down to the left and to
                // the right.
                Rectangle {
                    x: parent.side * 0.375 - width / 2
                    y: parent.side * 0.325 - height / 2
                    width: parent.side * 0.25 * Math.SQRT2 + parent.stroke
                    height: parent.stroke
                    radius: height / 2
                    rotation: -45
                    color: parent.strokeColor
                    antialiasing: true
                }

                Rectangle {
                    x: parent.side * 0.625 - width / 2
                    y: parent.side * 0.325 - height / 2
                    width: parent.side * 0.25 * Math.SQRT2 + parent.stroke
                    height: parent.stroke
                    radius: height / 2
                    rotation: 45
                    color: parent.strokeColor
                    antialiasing: true
                }
            }
        }
    }

    Flickable {
        id: crumbStrip

        objectName: "mnemonicBreadcrumbs"
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.preferredHeight: bar.rowHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.HorizontalFlick
        interactive: contentWidth > width
        contentWidth: crumbRow.width
        contentHeight: height

        function scrollToEnd() {
            contentX = Math.max(0, contentWidth - width)
        }

        Row {
            id: crumbRow

            spacing: Theme.scaled(2)
            height: crumbStrip.height
            onWidthChanged: Qt.callLater(crumbStrip.scrollToEnd) // qmllint disable type

            Repeater {
                model: bar.navigation ? bar.navigation.breadcrumbRows : []

                delegate: Row {
                    id: crumb

                    required property var modelData
                    required property int index

                    objectName: "crumb" + index
                    height: crumbRow.height // qmllint disable unqualified

                    Item {
                        objectName: "crumbSeparator"
                        visible: crumb.index > 0
                        width: visible ? Theme.scaled(16) : 0
                        height: parent.height

                        AppChevronIcon {
                            x: Math.round((parent.width - width) / 2)
                            y: Math.round((parent.height - height) / 2)
                            width: Theme.scaled(12)
                            height: Theme.scaled(8)
                            expanded: false
                            strokeColor: Theme.accentColor
                        }
                    }

                    AppToolButton {
                        objectName: "crumbButton"
                        text: String(crumb.modelData.name)
                        toolTipText: text
                        Accessible.name: text
                        font.weight: String(crumb.modelData.key) === bar.navigation.currentKey // qmllint disable unqualified
                                     ? Font.Bold : Font.Normal
                        height: parent.height
                        width: Math.min(implicitWidth, Theme.scaled(220))
                        onClicked: bar.navigation.openKey(crumb.modelData.key) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    AppToolButton {
        id: navigateButton

        objectName: "mnemonicNavigateButton"
        text: bar.compact ? "" : "Перейти"
        toolTipText: "Дочерние узлы и соседние объекты"
        Accessible.name: "Перейти к узлу маршрута"
        // Never narrower than its text and chevron with the padding, so the
        // chevron stays inside at every font size and density.
        readonly property TextMetrics labelMetrics: TextMetrics {
            font: navigateButton.font
            text: "Перейти"
        }
        readonly property real contentNeeded: (bar.compact ? 0 : Math.ceil(labelMetrics.advanceWidth) + Theme.scaled(6))
                                              + Theme.scaled(14)
        readonly property real fittedWidth: Math.max(bar.compact ? bar.applicationStyle.toolButtonSize
                                                                 : Theme.scaled(100),
                                                     Math.ceil(contentNeeded) + leftPadding + rightPadding)
        Layout.minimumWidth: fittedWidth
        Layout.preferredWidth: fittedWidth
        Layout.maximumWidth: fittedWidth
        Layout.preferredHeight: bar.rowHeight
        onClicked: navigationMenu.opened ? navigationMenu.close() : navigationMenu.open()

        contentItem: Item {
            implicitWidth: navigateButton.contentNeeded
            implicitHeight: Theme.scaled(14)

            Row {
                anchors.centerIn: parent
                spacing: Theme.scaled(6)

                Text {
                    objectName: "navigateText"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !bar.compact
                    text: "Перейти"
                    textFormat: Text.PlainText
                    font: navigateButton.font
                    renderType: Text.NativeRendering
                    color: navigateButton.enabled ? navigateButton.applicationStyle.controlTextColor
                                                  : navigateButton.applicationStyle.stronglyDisabledTextColor
                }

                // Two strokes of rectangles, as the up arrow.
                Item {
                    objectName: "navigateChevron"
                    readonly property real stroke: Theme.scaled(2)
                    readonly property real inset: Theme.scaled(1)
                    // Each stroke's run across and drop, from a top corner to
                    // the middle of the bottom.
                    readonly property real run: width / 2 - inset
                    readonly property real drop: height - 2 * inset
                    readonly property real strokeLength: Math.hypot(run, drop) + stroke
                    readonly property real slope: Math.atan2(drop, run) * 180 / Math.PI
                    readonly property color strokeColor: navigateButton.enabled
                                                         ? Theme.accentColor
                                                         : navigateButton.applicationStyle.stronglyDisabledTextColor
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.scaled(14)
                    height: Theme.scaled(8)
                    rotation: navigationMenu.opened ? 180 : 0

                    Rectangle {
                        x: parent.inset + parent.run / 2 - width / 2
                        y: parent.height / 2 - height / 2
                        width: parent.strokeLength
                        height: parent.stroke
                        radius: height / 2
                        rotation: parent.slope
                        color: parent.strokeColor
                        antialiasing: true
                    }

                    Rectangle {
                        x: parent.width - parent.inset - parent.run / 2 - width / 2
                        y: parent.height / 2 - height / 2
                        width: parent.strokeLength
                        height: parent.stroke
                        radius: height / 2
                        rotation: -parent.slope
                        color: parent.strokeColor
                        antialiasing: true
                    }
                }
            }
        }

        AppMenu {
            id: navigationMenu

            objectName: "mnemonicNavigationMenu"
            x: navigateButton.width - width
            y: navigateButton.height + Theme.scaled(4)
            width: Math.max(Theme.scaled(160), Math.min(Theme.scaled(360), bar.width))
            // A press on the navigate button leaves the menu open, so that
            // the button's click closes it rather than opening it again.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

            Instantiator {
                id: navigationEntries

                model: bar.navigation ? bar.navigation.menuRows : []

                delegate: AppMenuItem {}

                onObjectAdded: (index, object) => {
                    const entry = bar.navigation.menuRows[index]
                    object.objectName = "navigationEntry" + index
                    object.text = String(entry.name)
                    object.enabled = !entry.section
                    // Closed first: an entry that opens another level
                    // replaces the entries, and the menu's own closing on a
                    // choice goes with the chosen entry.
                    object.triggered.connect(() => {
                        navigationMenu.close()
                        bar.navigation.openKey(entry.key)
                    })
                    navigationMenu.insertItem(MenuEntries.position(navigationMenu, navigationEntries, index), object)
                }
                onObjectRemoved: (index, object) => MenuEntries.take(navigationMenu, object)
            }
        }
    }
}
