import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The frame of one panel of a CustomizableWorkspace: a header (icon, title,
// counter, help and the host's tools) over a scrolling body that holds the
// host's panel item. The frame sits in its panel's dock slot, in the dock's
// parking or maximised area, or in its own window while the panel floats;
// only its parent changes, so the panel item lives on. The header is the
// handle: a left drag moves the panel (and its window), a right press opens
// the panel menu, a double click maximises.
Rectangle {
    id: frame

    required property var workspace
    required property string panelKey
    required property Item content

    readonly property int panelIndex: workspace ? workspace.panelIndex(panelKey) : -1
    readonly property bool contentOwnsScrolling: !!entry(workspace ? workspace.panelOwnsScrolling : null)
    readonly property bool sharedFrame: {
        // The slots of a tab group declare it; other parents do not.
        const host = frame.parent
        return host !== null && host["sharedPanelFrame"] === true
    }
    readonly property alias windowHost: windowContent
    readonly property alias floatingWindow: detachedWindow
    readonly property bool floating: !!workspace && workspace.isFloating(panelKey)
    readonly property Item headerTools: {
        const tools = entry(workspace ? workspace.panelHeaderTools : null)
        return tools instanceof Item ? tools : null
    }
    readonly property bool stackedTools: headerTools !== null && !sharedFrame
                                         && width < headerTools.implicitWidth + Theme.scaled(220)
    readonly property Item slotItem: {
        const dock = workspace ? workspace.layoutObject : null
        if (!dock)
            return null
        // Read so that every republication of the dock's slots re-places the frame.
        return dock.slotRevision >= 0 ? dock.slotForPanel(panelKey) : null
    }
    readonly property alias headerItem: header
    readonly property alias headerRowItem: headerRow
    readonly property alias headerToolsItem: headerToolsHost
    readonly property alias titleItem: titleText
    readonly property alias counterItem: counterText
    readonly property alias helpButton: help
    readonly property alias iconItem: icon
    readonly property alias dragArea: headerDrag
    readonly property alias headerToolTip: tip
    readonly property alias bodyItem: body
    readonly property alias horizontalBar: horizontalScroll
    readonly property alias verticalBar: verticalScroll

    property ResponsiveWindow panelWindow: ResponsiveWindow {
        id: detachedWindow
        objectName: "panelWindow_" + frame.panelKey

        title: frame.workspace ? frame.workspace.titleFor(frame.panelKey) : ""
        transientParent: frame.workspace ? frame.workspace.ownerWindow : null
        flags: Qt.Window
        modality: Qt.NonModal
        width: Theme.scaled(560)
        height: Theme.scaled(480)
        minimumWidth: Theme.scaled(280)
        minimumHeight: Theme.scaled(220)
        color: Theme.backgroundColor
        visible: frame.floating && !!frame.workspace && frame.workspace.isAvailable(frame.panelKey)
                 && frame.workspace.visible && !frame.workspace.shuttingDown

        onClosing: function (close) {
            if (!frame.workspace || frame.workspace.shuttingDown)
                return
            close.accepted = false
            frame.workspace.returnPanel(frame.panelKey)
        }
        onXChanged: frame.geometryChanged()
        onYChanged: frame.geometryChanged()
        onWidthChanged: frame.geometryChanged()
        onHeightChanged: frame.geometryChanged()

        Item {
            id: windowContent
            objectName: "windowHost"
            anchors.fill: parent
        }
    }

    // Entry `panelIndex` of a host array, undefined when missing.
    function entry(list) {
        const i = panelIndex
        return list !== null && list !== undefined && typeof list === "object" && typeof list.length === "number"
               && i >= 0 && i < list.length ? list[i] : undefined
    }

    function entryText(list) {
        const value = entry(list)
        if (value === undefined || value === null)
            return ""
        try {
            return String(value)
        } catch (e) {
            return ""
        }
    }

    function entryNumber(list) {
        const value = Number(entry(list))
        return isFinite(value) ? value : 0
    }

    function geometryChanged() {
        if (workspace && !workspace.shuttingDown)
            workspace.scheduleSave()
    }

    function attachContent() {
        if (!content || !body)
            return
        content.parent = body.contentItem
        content.anchors.fill = body.contentItem
    }

    function attachHeaderTools() {
        const tools = headerTools
        const host = headerToolsHost
        if (!tools || !host)
            return
        tools.parent = host
        tools.anchors.left = host.left
        tools.anchors.verticalCenter = host.verticalCenter
        tools.width = Qt.binding(() => Math.min(tools.implicitWidth, host.width))
        tools.height = Qt.binding(() => tools.implicitHeight)
    }

    parent: floating ? windowContent : slotItem
    anchors.fill: parent
    visible: !!workspace && workspace.isAvailable(panelKey) && !workspace.isHidden(panelKey)
    enabled: !!workspace && workspace.enabled
    clip: true
    objectName: "workspacePanel_" + panelKey
    color: Theme.panelColor
    border.color: Theme.subtleBorderColor
    border.width: floating && !sharedFrame ? Theme.borderWidth : 0
    radius: floating && !sharedFrame ? Theme.forDensity(Theme.densityMode).panelRadius : 0

    onContentChanged: attachContent()
    onHeaderToolsChanged: attachHeaderTools()
    Component.onCompleted: {
        attachContent()
        attachHeaderTools()
    }

    Item {
        id: header
        objectName: "panelHeader"
        visible: !frame.sharedFrame
        x: frame.border.width
        y: frame.border.width
        width: Math.max(0, frame.width - 2 * frame.border.width)
        height: headerRow.height + Theme.scaled(4)
                + (frame.stackedTools ? frame.headerTools.implicitHeight + Theme.scaled(6) : 0)

        RowLayout {
            id: headerRow
            objectName: "headerRow"
            readonly property bool toolsInline: frame.headerTools !== null && !frame.stackedTools
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: Theme.scaled(2)
            anchors.leftMargin: Theme.scaled(12)
            anchors.rightMargin: Theme.scaled(12) + (toolsInline ? frame.headerTools.implicitWidth + Theme.scaled(8) : 0)
            height: Math.max(Theme.metric("titleBarHeight", Theme.densityMode),
                             toolsInline ? frame.headerTools.implicitHeight : 0)
            spacing: Theme.scaled(8)

            Item {
                id: titleArea
                objectName: "titleArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                implicitWidth: 0

                Image {
                    id: icon
                    objectName: "panelIcon"
                    readonly property string iconSource: frame.entryText(frame.workspace ? frame.workspace.panelIcons : null)
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.scaled(16)
                    height: Theme.scaled(16)
                    visible: iconSource !== ""
                    source: iconSource
                    sourceSize.width: Theme.scaled(16) * Screen.devicePixelRatio
                    sourceSize.height: Theme.scaled(16) * Screen.devicePixelRatio
                    fillMode: Image.PreserveAspectFit
                }

                Text {
                    id: titleText
                    objectName: "panelTitle"
                    x: icon.visible ? icon.width + Theme.scaled(8) : 0
                    width: Math.max(0, titleArea.width - x)
                    height: titleArea.height
                    text: frame.workspace ? frame.workspace.titleFor(frame.panelKey) : ""
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.metric("fontSizeSubtitle", Theme.densityMode)
                    font.weight: Font.DemiBold
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                MouseArea {
                    id: headerDrag
                    objectName: "headerDragArea"

                    property point pressedAt: Qt.point(0, 0)
                    property point windowOrigin: Qt.point(0, 0)
                    property bool moving: false
                    // Set when the workspace ends the drag (Escape): later
                    // moves of this press are ignored.
                    property bool dragEnded: false

                    anchors.fill: parent
                    enabled: !!frame.workspace && frame.workspace.interactive === true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    hoverEnabled: true
                    preventStealing: true
                    cursorShape: Qt.SizeAllCursor

                    onPressed: function (mouse) {
                        moving = false
                        dragEnded = false
                        if (mouse.button === Qt.RightButton) {
                            frame.workspace.openPanelMenu(frame.panelKey, headerDrag, mouse.x, mouse.y)
                            return
                        }
                        pressedAt = mapToGlobal(mouse.x, mouse.y)
                        windowOrigin = Qt.point(detachedWindow.x, detachedWindow.y)
                    }
                    onPositionChanged: function (mouse) {
                        if (!(mouse.buttons & Qt.LeftButton) || dragEnded)
                            return
                        const g = mapToGlobal(mouse.x, mouse.y)
                        if (!moving) {
                            if (Math.abs(g.x - pressedAt.x) + Math.abs(g.y - pressedAt.y) < Theme.scaled(8))
                                return
                            moving = true
                        }
                        if (frame.floating && detachedWindow.visibility !== Window.Maximized) {
                            detachedWindow.x = Math.round(windowOrigin.x + g.x - pressedAt.x)
                            detachedWindow.y = Math.round(windowOrigin.y + g.y - pressedAt.y)
                        }
                        frame.workspace.updateDrag(frame.panelKey, g.x, g.y)
                    }
                    onReleased: function (mouse) {
                        if (!moving)
                            return
                        moving = false
                        const g = mapToGlobal(mouse.x, mouse.y)
                        if (frame.workspace.draggingPanel === frame.panelKey)
                            frame.workspace.finishDrag(frame.panelKey, g.x, g.y)
                    }
                    onCanceled: {
                        moving = false
                        frame.workspace.cancelDrag()
                    }
                    onDoubleClicked: function (mouse) {
                        if (mouse.button !== Qt.LeftButton)
                            return
                        if (frame.floating) {
                            if (detachedWindow.visibility === Window.Maximized)
                                detachedWindow.showNormal()
                            else
                                detachedWindow.showMaximized()
                            return
                        }
                        const dock = frame.workspace.layoutObject
                        dock.maximizedPanel = dock.maximizedPanel === frame.panelKey ? "" : frame.panelKey
                    }

                    Connections {
                        target: frame.workspace
                        ignoreUnknownSignals: true
                        function onDraggingPanelChanged() {
                            if (headerDrag.moving && frame.workspace.draggingPanel !== frame.panelKey)
                                headerDrag.dragEnded = true
                        }
                    }

                    AppToolTip {
                        id: tip
                        objectName: "headerToolTip"
                        target: headerDrag
                        active: headerDrag.containsMouse && headerDrag.pressedButtons === Qt.NoButton
                        text: titleText.text + " – перетащить; к краю – свернуть; ПКМ – действия"
                    }
                }
            }

            Text {
                id: counterText
                objectName: "panelCounter"
                text: frame.entryText(frame.workspace ? frame.workspace.panelCounters : null)
                visible: text !== ""
                textFormat: Text.PlainText
                color: Theme.secondaryTextColor
                font.pixelSize: Theme.metric("fontSizeCaption", Theme.densityMode)
                Layout.alignment: Qt.AlignVCenter
            }

            AppHelpButton {
                id: help
                objectName: "panelHelpButton"
                visible: helpText !== ""
                densityMode: Theme.densityMode
                helpTitle: frame.workspace ? frame.workspace.titleFor(frame.panelKey) : ""
                helpText: frame.entryText(frame.workspace ? frame.workspace.panelHelpTexts : null)
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    Item {
        id: headerToolsHost
        objectName: "headerToolsHost"
        visible: frame.headerTools !== null
        clip: true
        x: frame.stackedTools ? Theme.scaled(13) : frame.width - Theme.scaled(13) - width
        y: frame.sharedFrame ? Theme.scaled(6)
                             : frame.stackedTools ? header.y + headerRow.height + Theme.scaled(4)
                                                  : header.y + Theme.scaled(2) + (headerRow.height - height) / 2
        width: frame.headerTools ? Math.min(frame.headerTools.implicitWidth, Math.max(0, frame.width - Theme.scaled(26)))
                                 : 0
        height: frame.headerTools ? frame.headerTools.implicitHeight : 0
    }

    Flickable {
        id: body
        objectName: "panelBody"
        x: Theme.borderWidth
        y: !frame.sharedFrame ? header.y + header.height
                              : frame.headerTools ? headerToolsHost.y + headerToolsHost.height + Theme.scaled(6)
                                                  : Theme.borderWidth
        width: Math.max(0, frame.width - 2 * x)
        height: Math.max(0, frame.height - y - Theme.borderWidth)
        clip: true
        contentWidth: frame.contentOwnsScrolling ? width
                                                 : Math.max(width, Theme.scaled(frame.entryNumber(frame.workspace ? frame.workspace.panelMinimumWidths : null)))
        contentHeight: frame.contentOwnsScrolling ? height
                                                  : Math.max(height, Theme.scaled(frame.entryNumber(frame.workspace ? frame.workspace.panelMinimumHeights : null)))
        interactive: !frame.contentOwnsScrolling
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded

        ScrollBar.horizontal: AppScrollBar {
            id: horizontalScroll
            objectName: "panelHorizontalBar"
            policy: frame.contentOwnsScrolling ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded
        }
        ScrollBar.vertical: AppScrollBar {
            id: verticalScroll
            objectName: "panelVerticalBar"
            policy: frame.contentOwnsScrolling ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded
        }
    }

    PanelBorder {
        border.width: frame.border.width
        border.color: frame.border.color
        radius: frame.radius
    }
}
