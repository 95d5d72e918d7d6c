import QtQuick
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "DockTree.js" as DockTree

// A tab group node: a framed area with a header (lock button, tab bar and the
// active panel's actions) above one slot per panel, of which only the active
// one is shown. The chosen tab is written back into the layout tree once the
// stored selection has been applied (`selectionReady`); a double-click on a
// tab maximises its panel; with the layout's tabDraggingEnabled a tab can be
// dragged out, and the layout's drag signals tell the host.
//
// The header's buttons act on the active panel through its action record from
// the layout's panelActionProvider: {title, locked, helpTitle, helpText,
// headerAction, toggleLock(locked), maximize(), close(), settings()}; a record
// function runs on the next event-loop turn.
Rectangle {
    id: group

    property var dockNode: null
    readonly property var manager: dockNode ? dockNode.manager : null
    readonly property var nodeData: dockNode ? dockNode.record : null
    readonly property var panels: DockTree.tabPanels(nodeData)
    property int activeIndex: 0
    property bool selectionReady: false
    readonly property string activePanel: activeIndex >= 0 && activeIndex < panels.length ? panels[activeIndex] : ""
    readonly property var activeActions: manager && typeof manager.panelActionProvider === "function"
                                         ? DockTree.nodeOf(manager.panelActionProvider(activePanel)) : null
    readonly property bool actionsShown: activeActions !== null
    readonly property real lockHeaderWidth: actionsShown ? lockButton.width + Theme.scaled(6) : 0
    readonly property bool stackedActions: actionsShown
                                           && header.width < actionRow.implicitWidth + lockHeaderWidth + Theme.scaled(160)
    readonly property real margin: DockTree.tabGroupMargins / 2
    // Set while selectTab moves the tab bar, so that the move saves once.
    property bool selecting: false

    objectName: "dockTabs"
    clip: true
    color: Theme.panelColor
    border.color: Theme.borderColor
    border.width: Theme.borderWidth
    radius: Theme.forDensity(Theme.densityMode).panelRadius

    function actionText(name) {
        return activeActions ? DockTree.textOf(activeActions[name]) : ""
    }

    function actionFunction(name) {
        const f = activeActions ? activeActions[name] : null
        return typeof f === "function" ? f : null
    }

    function restoreSelection() {
        if (selectionReady)
            return
        const stored = nodeData ? DockTree.textOf(nodeData.activePanel) : ""
        const wanted = stored !== "" ? stored : panels.length > 0 ? panels[0] : ""
        activeIndex = Math.max(0, panels.indexOf(wanted))
        tabBar.setCurrentIndex(activeIndex)
        if (!manager || !manager.rebuilding)
            selectionReady = true
    }

    function activateLayout() {
        selectionReady = false
        restoreSelection()
    }

    function saveSelection() {
        const index = tabBar.currentIndex
        if (!selectionReady || !manager || !nodeData || index < 0 || index >= panels.length)
            return
        activeIndex = index
        const name = panels[index]
        nodeData.activePanel = name
        manager.rememberTabSelection(name)
    }

    function selectTab(index) {
        if (index < 0 || index >= panels.length)
            return
        selecting = true
        activeIndex = index
        selectionReady = true
        tabBar.setCurrentIndex(index)
        selecting = false
        saveSelection()
    }

    function maximizeTab(index) {
        if (!manager)
            return
        selectTab(index)
        const maximize = actionFunction("maximize")
        if (maximize)
            maximize()
        else
            manager.maximizedPanel = manager.maximizedPanel === activePanel ? "" : activePanel
    }

    // Takes the record's function now and runs it on the next turn.
    function later(name, argument) {
        const f = actionFunction(name)
        if (!f)
            return
        if (argument === undefined)
            Qt.callLater(f) // qmllint disable type
        else
            Qt.callLater(f, argument) // qmllint disable type
    }

    onActivePanelChanged: {
        if (manager)
            manager.scheduleMinimumWidthCheck()
    }
    Component.onCompleted: Qt.callLater(group.restoreSelection) // qmllint disable type
    Component.onDestruction: selectionReady = false

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: group.margin

        Item {
            id: header
            objectName: "dockTabHeader"
            width: parent.width
            height: group.stackedActions ? tabBar.implicitHeight + actionRow.implicitHeight + Theme.scaled(4)
                                         : Math.max(tabBar.implicitHeight, group.actionsShown ? actionRow.implicitHeight : 0)

            WindowLockButton {
                id: lockButton
                objectName: "dockTabLockButton"
                x: 0
                y: Math.round((tabBar.implicitHeight - height) / 2)
                visible: group.actionsShown
                locked: group.activeActions ? !!group.activeActions.locked : false
                onLockToggled: function (locked) {
                    group.later("toggleLock", locked)
                }
            }

            AppTabBar {
                id: tabBar
                objectName: "dockTabBar"
                implicitWidth: 0
                x: group.lockHeaderWidth
                y: 0
                width: Math.max(0, header.width - group.lockHeaderWidth
                                - (group.actionsShown && !group.stackedActions ? actionRow.width + Theme.scaled(6) : 0))
                height: implicitHeight
                currentIndex: group.activeIndex

                onCurrentIndexChanged: {
                    if (group.selectionReady && !group.selecting)
                        group.saveSelection()
                }

                // The linter of Qt 6.4 does not see the group's ids from
                // inside the delegates (hence the marks).
                // qmllint disable unqualified
                Repeater {
                    model: group.panels

                    AppTabButton {
                        id: tab

                        required property int index
                        required property string modelData

                        objectName: "dockTab_" + modelData
                        text: group.manager ? group.manager.panelTitle(modelData) : modelData
                        checkable: false
                        autoExclusive: false
                        checked: index === tabBar.currentIndex
                        width: Math.max(implicitWidth,
                                        Math.max(0, tabBar.availableWidth - Math.max(0, tabBar.count - 1) * tabBar.spacing)
                                        / Math.max(1, tabBar.count))
                        Accessible.name: text
                        Accessible.description: "Двойной щелчок — развернуть панель. Перетащите вкладку в центр другой панели для объединения или к краю для отдельной области"

                        onClicked: group.selectTab(index)
                        onDoubleClicked: group.maximizeTab(index)

                        MouseArea {
                            id: dragArea

                            property point pressPosition: Qt.point(0, 0)
                            property point pressOffset: Qt.point(0, 0)
                            property bool dragging: false

                            objectName: "dockTabDragArea"
                            anchors.fill: parent
                            enabled: !!group.manager && group.manager.tabDraggingEnabled === true
                            acceptedButtons: Qt.LeftButton
                            preventStealing: true
                            hoverEnabled: true
                            cursorShape: Qt.SizeAllCursor

                            onPressed: function (mouse) {
                                pressPosition = mapToGlobal(mouse.x, mouse.y)
                                pressOffset = mapToItem(tab, mouse.x, mouse.y)
                                dragging = false
                            }
                            onPositionChanged: function (mouse) {
                                if (!pressed)
                                    return
                                const g = mapToGlobal(mouse.x, mouse.y)
                                if (!dragging && Math.abs(g.x - pressPosition.x) + Math.abs(g.y - pressPosition.y)
                                        >= Theme.scaled(8)) {
                                    dragging = true
                                    group.manager.panelDragStarted(tab.modelData, g.x, g.y, pressOffset.x,
                                                                   pressOffset.y)
                                }
                                if (dragging)
                                    group.manager.panelDragUpdated(g.x, g.y)
                            }
                            onReleased: function (mouse) {
                                const g = mapToGlobal(mouse.x, mouse.y)
                                if (dragging) {
                                    dragging = false
                                    group.manager.panelDragFinished(tab.modelData, g.x, g.y)
                                    return
                                }
                                tab.forceActiveFocus()
                                group.selectTab(tab.index)
                            }
                            onDoubleClicked: {
                                if (!dragging)
                                    group.maximizeTab(tab.index)
                            }
                            onCanceled: {
                                if (dragging && group.manager)
                                    group.manager.panelDragCanceled()
                                dragging = false
                            }
                        }
                    }
                }
            }

            Row {
                id: actionRow
                objectName: "dockTabActions"
                spacing: Theme.scaled(2)
                x: header.width - width
                y: group.stackedActions ? tabBar.implicitHeight + Theme.scaled(4)
                                        : Math.round((header.height - height) / 2)
                visible: group.actionsShown

                AppHelpButton {
                    objectName: "dockTabHelpButton"
                    anchors.verticalCenter: parent.verticalCenter
                    helpTitle: group.actionText("helpTitle")
                    helpText: group.actionText("helpText")
                }

                AppToolButton {
                    id: settingsButton
                    objectName: "dockTabSettingsButton"
                    anchors.verticalCenter: parent.verticalCenter
                    compactIcon: true
                    visible: group.actionFunction("settings") !== null
                    toolTipText: "Настройки маркеров"
                    Accessible.name: "Настройки маркеров"
                    onClicked: group.later("settings")

                    contentItem: Image {
                        objectName: "settingsIcon"
                        source: Theme.settingsIconSource
                        sourceSize.width: settingsButton.applicationStyle.smallToolIconSize * Screen.devicePixelRatio
                        sourceSize.height: settingsButton.applicationStyle.smallToolIconSize * Screen.devicePixelRatio
                        fillMode: Image.PreserveAspectFit
                    }
                }

                Loader {
                    objectName: "dockTabHeaderAction"
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: group.activeActions && group.activeActions.headerAction
                                     ? group.activeActions.headerAction : null
                    visible: item !== null
                }

                PanelCloseButton {
                    objectName: "dockTabCloseButton"
                    anchors.verticalCenter: parent.verticalCenter
                    toolTipText: "Закрыть: " + (group.activeActions && group.activeActions.title !== undefined
                                                && group.activeActions.title !== null
                                                ? DockTree.textOf(group.activeActions.title) : "панель")
                    onClicked: group.later("close")
                }
            }
        }

        Item {
            id: stack
            objectName: "dockTabStack"
            readonly property int currentIndex: group.activeIndex
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            Repeater {
                model: group.panels

                DockSlot {
                    required property string modelData

                    objectName: "dockTabSlot_" + modelData
                    anchors.fill: parent
                    manager: group.manager
                    panelName: modelData
                    tabGroup: group
                    visible: group.activePanel === modelData
                }
            }
        }
    }

    // qmllint enable unqualified

    PanelBorder {
        border.width: group.border.width
        border.color: group.border.color
        radius: group.radius
    }
}
