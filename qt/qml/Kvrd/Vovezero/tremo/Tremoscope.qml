import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
// The style folder is the linter's own module, so it calls these imports unused.
import "style" // qmllint disable unused-imports
import "windows" // qmllint disable unused-imports
import "docking" // qmllint disable unused-imports
import "views" // qmllint disable unused-imports
import "shell" // qmllint disable unused-imports
import "controllers" // qmllint disable unused-imports

// The analysis workspace of the open project. It holds the registry of the
// eleven panels (titles, help, header actions and the action record each dock
// tab group shows), the two default dock trees, the one WorkspaceController
// that lays the panels out, the header with the panel toggle bar and the
// period toolbar, the edge strips and the main dock layout with its drop
// preview, the eleven panel items, the eleven detached workspace windows and
// the command surface through which panes, tabs, the toggle bar, the main
// window and the keyboard show, hide, detach, dock and maximise panels.
//
// Every pane is created once and only changes parent: it fills the slot that
// its current dock layout gives it (WorkspaceController.panelHost).
Item {
    id: explorer

    // Inputs from the main window.
    property var appShellHeader: null
    property var messagesController: null
    property bool workspaceActive: true
    property bool automaticWorkspaceOpeningEnabled: true

    // True while the scheme view places points.
    property bool pointPlacementEnabled: false
    // Channel options offered to the diagnostics builder.
    property var diagnosticChannelOptions: []

    // Root state.
    property bool workspaceReady: false
    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    readonly property QtObject dockingController: workspaceController
    readonly property var mainWorkspaceWindow: Window.window
    // The panel expanded over the whole main workspace; "" when none is.
    property string maximizedPanel: ""
    // The tree the main dock layout shows; written by the controller only.
    property var workspaceDockTree: null

    property bool routeDetached: false
    property bool recordsDetached: false
    property bool spectrumDetached: false
    property bool trendsDetached: false
    property bool signalDetached: false
    property bool oscilloscopeDetached: false
    property bool liveSpectrumDetached: false
    property bool pointTableDetached: false
    property bool markersPanelDetached: false
    property bool mnemonicDetached: false
    property bool messagesDetached: false
    property bool periodDetached: false
    property bool suppressDockWindowRestore: false

    readonly property alias workspaceDockLayoutObject: workspaceDockLayout
    readonly property alias routeWindowObject: routeWindow
    readonly property alias recordsWindowObject: recordsWindow
    readonly property alias spectrumWindowObject: spectrumWindow
    readonly property alias trendWindowObject: trendWindow
    readonly property alias signalWindowObject: signalWindow
    readonly property alias oscilloscopeWindowObject: oscilloscopeWindow
    readonly property alias liveSpectrumWindowObject: liveSpectrumWindow
    readonly property alias pointTableWindowObject: pointTableWindow
    readonly property alias markersPanelWindowObject: markersPanelWindow
    readonly property alias mnemonicWindowObject: mnemonicWindow
    readonly property alias messagesWindowObject: messagesWindow
    // The period window and the bulk marker window; null until they exist.
    property var periodResultsWindowObject: null
    property var markersWindowObject: null

    // The workspace's controllers of the object graph; null until it exists.
    property var recordsController: null
    property var selectionController: null

    readonly property real markerPanelMinimumWidth: paneNumber(markersPane, "minimumPanelWidth")
    property var normalizedMasterValues: []
    property string lastKvrdRefreshKey: ""
    property int recordChartWindowSequence: 0
    readonly property bool pointSelected: !!selectionController && !!selectionController.selectedNode
                                          && !!recordsController
                                          && typeof recordsController.isPointNode === "function"
                                          && recordsController.isPointNode(selectionController.selectedNode) === true

    // The scheme's state; cleared by the default layout.
    property bool object3DInitialized: false
    property bool object3DActive: false

    // The drop preview over the main workspace, in the explorer's coordinates.
    property bool dockDropPreviewVisible: false
    property string dockDropCaption: ""
    property real dockDropX: 0
    property real dockDropY: 0
    property real dockDropWidth: 0
    property real dockDropHeight: 0

    // Auxiliary windows (record windows) and those hidden while inactive.
    property var auxiliaryWindows: []
    property var hiddenAuxiliaryWindows: []

    // Cleared when the explorer goes; the action records and deferred steps
    // hold it and test it before they call.
    readonly property var lifeToken: ({ alive: true })
    property bool layoutResetNoticed: false

    readonly property alias mainHeader: mainHeaderPanel
    readonly property alias controlsRow: panelControlsRow
    readonly property alias toggleBar: panelToggles
    readonly property alias periodToolbar: mainPeriodToolbar
    readonly property alias leftStrip: mainLeftStrip
    readonly property alias rightStrip: mainRightStrip
    readonly property alias topStrip: mainTopStrip
    readonly property alias bottomStrip: mainBottomStrip
    readonly property alias dropPreview: dockDropPreview
    readonly property alias restoreShortcut: defaultLayoutShortcut
    readonly property alias escapeShortcut: escapeKey
    readonly property var panes: ({
        route: routePane,
        records: recordsPane,
        spectrum: spectrumPane,
        trends: trendsPane,
        signal: signalPane,
        oscilloscope: scopePane,
        markers: markersPane,
        mnemonic: mnemonicPane,
        pointTable: pointTablePane,
        liveSpectrum: liveSpectrumView,
        messages: messagesPane
    })

    // Registry ------------------------------------------------------------------

    readonly property var panelTitles: ({
        route: "Маршрут",
        records: "Записи точки",
        spectrum: "Графики",
        trends: "Мастер-значения",
        signal: "Временной сигнал",
        oscilloscope: "Осциллограф",
        markers: "Маркеры",
        mnemonic: "Мнемосхема",
        pointTable: "Таблица показателей",
        liveSpectrum: "Спектроанализатор",
        messages: "Сообщения"
    })
    readonly property var fixedHelpTexts: ({
        route: "Выберите группу, объект или точку в дереве маршрута. Стрелки раскрывают и сворачивают ветви. "
               + "Выбор точки обновляет её записи и результаты диагностики.",
        records: "Выберите запись для просмотра временного сигнала и результатов диагностики. Период и выбранные "
                 + "теги определяют состав списка. Записи можно перетаскивать на график для сравнения.",
        trends: "Выберите мастер-значение во внутренней строке вкладок. График показывает его изменение по записям "
                + "выбранной точки. Нажмите на точку графика, чтобы открыть соответствующую запись.",
        oscilloscope: "Выберите точку прибора. Флажки справа включают его каналы на графике. Правая кнопка мыши на "
                      + "графике открывает настройки осей и маркеров.",
        mnemonic: "Нажмите на объект или метку для перехода по мнемосхеме. Верхняя строка показывает путь; кнопка "
                  + "со стрелкой вверх возвращает на предыдущий уровень.",
        pointTable: "Таблица показывает выбранные показатели точек текущей мнемосхемы. Состав показателей меняется "
                    + "в контекстном меню точки.",
        liveSpectrum: "Переключайте точки вкладками и отмечайте каналы справа. Правый щелчок по графику открывает "
                      + "настройки осей и частотных маркеров.",
        messages: "«События» показывает сообщения текущего сеанса, «Журнал» — подробные сообщения приложения. "
                  + "Используйте фильтры и поиск, чтобы найти нужные записи."
    })

    // Default trees ---------------------------------------------------------------

    readonly property var defaultAnalysisDockTree: ({
        type: "split", orientation: Qt.Horizontal, ratio: 0.58,
        first: {
            type: "split", orientation: Qt.Vertical, ratio: 0.333333,
            first: { type: "tabs", panels: ["signal", "oscilloscope"], activePanel: "signal" },
            second: {
                type: "split", orientation: Qt.Vertical, ratio: 0.5,
                first: { type: "tabs", panels: ["spectrum", "liveSpectrum"], activePanel: "spectrum" },
                second: { type: "panel", panel: "trends" }
            }
        },
        second: {
            type: "split", orientation: Qt.Horizontal, ratio: 0.45,
            first: { type: "panel", panel: "markers" },
            second: {
                type: "split", orientation: Qt.Vertical, ratio: 0.5,
                first: {
                    type: "split", orientation: Qt.Horizontal, ratio: 0.5,
                    first: { type: "panel", panel: "route" },
                    second: {
                        type: "split", orientation: Qt.Vertical, ratio: 0.65,
                        first: { type: "panel", panel: "mnemonic" },
                        second: { type: "panel", panel: "pointTable" }
                    }
                },
                second: { type: "panel", panel: "records" }
            }
        }
    })
    readonly property var defaultWorkspaceDockTree: ({
        type: "split", orientation: Qt.Vertical, ratio: 0.72,
        first: defaultAnalysisDockTree,
        second: { type: "panel", panel: "messages" }
    })

    // The toggle states in their own key order; four panels also need their
    // pane on screen.
    readonly property var panelToggleStates: {
        const open = name => workspaceController.workspacePanelOpen(name)
        return {
            route: open("route"),
            records: open("records"),
            spectrum: open("spectrum"),
            liveSpectrum: open("liveSpectrum") && liveSpectrumView.panelShown,
            trends: open("trends"),
            signal: open("signal") && signalPane.visible,
            oscilloscope: open("oscilloscope") && scopePane.panelShown,
            markers: open("markers"),
            mnemonic: open("mnemonic"),
            pointTable: open("pointTable") && pointTablePane.visible,
            messages: open("messages")
        }
    }

    signal operationNotice(string key, string title, string message, string level)

    // A number member of a pane; 0 without the pane or the member.
    function paneNumber(pane, member) {
        const value = pane ? Number(pane[member]) : NaN
        return isFinite(value) ? value : 0
    }

    function paneText(pane, member, fallback) {
        const value = pane ? pane[member] : undefined
        return typeof value === "string" ? value : fallback
    }

    function paneComponent(pane, member) {
        const value = pane ? pane[member] : null
        return value instanceof Component ? value : null
    }

    // The header action of a panel's tab group; null without its pane.
    function headerActionFor(name) {
        if (name === "oscilloscope")
            return paneComponent(scopePane, "pauseButton")
        if (name === "liveSpectrum")
            return paneComponent(liveSpectrumView, "pauseButton")
        if (name === "trends")
            return paneComponent(trendsPane, "modeButtons")
        return null
    }

    function tabActionsForPanel(panel) {
        const name = typeof panel === "string" ? panel : String(panel)
        if (Object.keys(panelTitles).indexOf(name) < 0)
            return null
        const title = panelTitles[name]
        let helpTitle = title
        let helpText = ""
        if (name === "spectrum" || name === "markers") {
            const pane = panes[name]
            helpTitle = paneText(pane, "panelHelpTitle", title)
            helpText = paneText(pane, "panelHelpText", "")
        } else if (name === "signal") {
            helpText = paneText(signalPane, "helpText", "")
        } else {
            helpText = fixedHelpTexts[name]
        }
        const token = lifeToken
        const view = explorer
        return {
            title: title,
            locked: panelLocked(name),
            helpTitle: helpTitle,
            helpText: helpText,
            headerAction: headerActionFor(name),
            toggleLock: locked => {
                if (token.alive)
                    view.setPanelLocked(name, locked)
            },
            maximize: () => {
                if (token.alive)
                    view.togglePanelMaximized(name)
            },
            close: () => {
                if (token.alive)
                    view.closeWorkspacePanel(name)
            },
            settings: name !== "markers" ? null : () => {
                if (token.alive)
                    view.openMarkerSettings()
            }
        }
    }

    function panelHasSharedFrame(item) {
        return !!item && !!item.parent && item.parent.sharedPanelFrame === true
    }

    function panelLocked(name) {
        return !workspaceController.panelDetached(name)
    }

    // The requested state is not used: the lock button toggles docking.
    function setPanelLocked(name, locked) {
        workspaceController.toggleDetached(name)
    }

    // Commands ------------------------------------------------------------------

    function detachRoute(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("route", x, y, offsetX, offsetY)
    }

    function detachRecords(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("records", x, y, offsetX, offsetY)
    }

    function detachSpectrum(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("spectrum", x, y, offsetX, offsetY)
    }

    function detachTrends(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("trends", x, y, offsetX, offsetY)
    }

    function detachSignal(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("signal", x, y, offsetX, offsetY)
    }

    function detachMarkersPanel(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("markers", x, y, offsetX, offsetY)
    }

    function detachMnemonic(x, y, offsetX, offsetY) {
        workspaceController.detachPanel("mnemonic", x, y, offsetX, offsetY)
    }

    function setPanelDetached(panelName, detached) {
        workspaceController.setPanelDetached(panelName, detached)
    }

    function panelDetached(panelName) {
        return workspaceController.panelDetached(panelName)
    }

    function workspacePanelOpen(panelName) {
        return workspaceController.workspacePanelOpen(panelName)
    }

    // Opens the messages panel once the controller is ready, retried on each
    // later turn while it is in a transition or has not loaded its state.
    function openMessages() {
        if (workspaceController.shutdownSaved || !workspaceActive)
            return
        if (workspaceController.transitioning || !workspaceController.stateLoaded) {
            later(() => explorer.openMessages())
            return
        }
        if (maximizedPanel !== "" && maximizedPanel !== "messages")
            maximizedPanel = ""
        workspaceController.openWorkspacePanel("messages")
    }

    function openWorkspacePanel(panelName) {
        if (panelName === "mnemonic")
            showObject3DWorkspace()
        else
            workspaceController.openWorkspacePanel(panelName)
    }

    function closeWorkspacePanel(panelName) {
        if (panelName === "mnemonic")
            hideObject3DWorkspace()
        else
            workspaceController.closeWorkspacePanel(panelName)
    }

    function toggleWorkspacePanel(panelName) {
        if (panelName === "mnemonic") {
            if (workspaceController.workspacePanelOpen("mnemonic"))
                closeWorkspacePanel("mnemonic")
            else
                showObject3DWorkspace()
            return
        }
        workspaceController.toggleWorkspacePanel(panelName)
    }

    // The scheme's own show and hide; for now they open and hide the panel.
    function showObject3DWorkspace() {
        workspaceController.openWorkspacePanel("mnemonic")
    }

    function hideObject3DWorkspace() {
        workspaceController.closeWorkspacePanel("mnemonic")
    }

    // Opens the live spectrum panel for a node; the node is shown by the
    // live spectrum view once it exists.
    function openLiveSpectrum(node) {
        workspaceController.openWorkspacePanel("liveSpectrum")
    }

    function handleDockWindowClosed(panelName) {
        workspaceController.handleDockWindowClosed(panelName)
    }

    function restoreDockPanel(panelName) {
        workspaceController.restoreDockPanel(panelName)
    }

    function dockWindow(panelName) {
        return workspaceController.dockWindow(panelName)
    }

    function updateDockDropPreview(name, globalX, globalY) {
        workspaceController.updateDockDrop(name, globalX, globalY)
    }

    function finishDockDrop(name, globalX, globalY) {
        workspaceController.finishDockDrop(name, globalX, globalY)
    }

    function restoreDefaultPanelLayout() {
        object3DInitialized = false
        object3DActive = false
        workspaceController.restoreDefaultLayout()
    }

    function togglePanelMaximized(panelName) {
        workspaceController.togglePanelMaximized(panelName)
    }

    // Cancels a running drag, else restores a maximised panel of the active
    // detached window, else the main one; false when there was nothing to do.
    function restoreExpandedPanel(): bool {
        if (workspaceController.embeddedDragPanel !== "") {
            workspaceController.cancelEmbeddedDrag()
            return true
        }
        if (workspaceController.restoreActiveWorkspacePanel())
            return true
        if (maximizedPanel === "")
            return false
        maximizedPanel = ""
        later(() => explorer.forceActiveFocus())
        return true
    }

    // Steps to the previous (negative direction) or next record, wrapping.
    function navigateRecord(direction): bool {
        const records = recordsController
        if (!records || records.hasRecords !== true)
            return false
        const moved = Number(direction) < 0 ? records.previous() : records.next()
        return moved === true
    }

    function openMarkerSettings() {
        const w = markersWindowObject
        if (w && typeof w.openMarkers === "function")
            w.openMarkers()
    }

    // The pane toggles: the live spectrum re-opens unless it is on screen,
    // the messages panel opens through openMessages, three panels come
    // forward while not on screen, the others toggle.
    function handlePanelToggled(panel) {
        if (panel === "liveSpectrum") {
            if (workspaceController.workspacePanelOpen("liveSpectrum") && liveSpectrumView.panelShown)
                closeWorkspacePanel("liveSpectrum")
            else
                openLiveSpectrum(selectionController ? selectionController.selectedNode : null)
            return
        }
        if (panel === "messages" && !workspaceController.workspacePanelOpen("messages")) {
            openMessages()
            return
        }
        if ((panel === "pointTable" && !pointTablePane.visible) || (panel === "oscilloscope" && !scopePane.panelShown)
                || (panel === "signal" && !signalPane.visible)) {
            workspaceController.openWorkspacePanel(panel)
            return
        }
        toggleWorkspacePanel(panel)
    }

    function preparePanelShutdown() {
        workspaceController.cancelEmbeddedDrag()
        workspaceController.prepareForShutdown()
    }

    // The diagnostic result panes refresh a tag here once they exist.
    function refreshDiagnosticResults(tag) {
    }

    // Runs `f` on a later turn while the explorer still exists.
    function later(f) {
        const token = lifeToken
        Qt.callLater(() => { // qmllint disable type
            if (token.alive)
                f()
        })
    }

    // The cascade place of the next record window around the workspace's
    // centre in global coordinates.
    function nextRecordChartWindowPosition(windowWidth, windowHeight) {
        const centre = mapToGlobal(width / 2, height / 2)
        const step = 28 * (recordChartWindowSequence % 8)
        recordChartWindowSequence += 1
        return {
            x: Math.max(20, Math.round(centre.x - windowWidth / 2 + step)),
            y: Math.max(20, Math.round(centre.y - windowHeight / 2 + step))
        }
    }

    function rememberAuxiliaryWindow(window) {
        const kept = auxiliaryWindows.filter(entry => !!entry)
        if (window && kept.indexOf(window) < 0)
            kept.push(window)
        auxiliaryWindows = kept
    }

    function openRecordJson(record) {
        if (!record)
            return
        showRecordWindow(jsonViewerWindowComponent.createObject(explorer, { recordData: record }))
    }

    function showRecordWindow(window) {
        if (!window)
            return
        const place = nextRecordChartWindowPosition(window.width, window.height)
        window.x = place.x
        window.y = place.y
        window.openRecord()
        rememberAuxiliaryWindow(window)
    }

    anchors.fill: parent
    focus: true

    Keys.onEscapePressed: event => {
        event.accepted = explorer.restoreExpandedPanel()
    }

    Component.onCompleted: workspaceReady = true
    Component.onDestruction: lifeToken.alive = false

    // An inactive workspace hides its visible auxiliary windows and shows
    // those again when it becomes active.
    onWorkspaceActiveChanged: {
        if (!workspaceActive) {
            const shown = auxiliaryWindows.filter(entry => !!entry && entry.visible)
            for (const window of shown)
                window.hide()
            hiddenAuxiliaryWindows = shown
            return
        }
        for (const window of hiddenAuxiliaryWindows) {
            if (window)
                window.show()
        }
        hiddenAuxiliaryWindows = []
    }

    // The linter of Qt 6.4 does not see the root's ids from inside an inline
    // component (hence the marks).
    // qmllint disable unqualified
    // A pane that follows the hosting rule until its real view arrives: it
    // fills its dock slot, hides its title bar and frame inside a tab group,
    // and its title bar locks, closes, drags and maximises its panel.
    component StagedPane: Rectangle {
        id: pane

        required property string panelName
        readonly property bool sharedFrame: explorer.panelHasSharedFrame(pane)
        // The pane is on screen: shown and its window not minimised.
        readonly property bool panelShown: visible && !!Window.window && Window.window.visibility !== Window.Minimized
        readonly property alias titleBar: paneTitleBar

        parent: workspaceController.panelHost(panelName)
        anchors.fill: parent
        color: explorer.applicationStyle.panelColor
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        border.color: explorer.applicationStyle.borderColor

        PanelTitleBar {
            id: paneTitleBar
            objectName: "paneTitleBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: explorer.applicationStyle.borderWidth
            visible: !pane.sharedFrame
            height: visible ? implicitHeight : 0
            densityMode: explorer.densityMode
            title: explorer.panelTitles[pane.panelName]
            helpText: explorer.fixedHelpTexts[pane.panelName] || ""
            lockButtonVisible: true
            locked: explorer.panelLocked(pane.panelName)
            closeButtonVisible: true
            dragToDetachEnabled: true
            onLockToggled: requested => explorer.setPanelLocked(pane.panelName, requested)
            onCloseRequested: explorer.closeWorkspacePanel(pane.panelName)
            onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
                workspaceController.detachPanel(pane.panelName, globalX, globalY, offsetX, offsetY)
            }
            onMaximizeRequested: explorer.togglePanelMaximized(pane.panelName)
        }
    }

    // A window of the pool of detached workspaces.
    component PoolWindow: WorkspaceWindow {
        id: poolWindow

        dockController: workspaceController
        contentMargins: 0
        onDockRequested: explorer.handleDockWindowClosed(dockPanelName)
        onPanelGeometryChanged: workspaceController.scheduleSave()
    }

    // The cover of a point-dependent pane while no point is selected.
    component PointSelectionCover: PanelContentCover {
        visible: !explorer.pointSelected
    }
    // qmllint enable unqualified

    WorkspaceController {
        id: workspaceController
        view: explorer
        suspended: !explorer.workspaceActive

        onLayoutStateRejected: reason => {
            if (explorer.layoutResetNoticed)
                return
            explorer.layoutResetNoticed = true
            explorer.operationNotice("layout-reset", "Раскладка панелей сброшена",
                                     "Сохранённую раскладку панелей не удалось прочитать; открыта стандартная.",
                                     "warning")
        }
    }

    Shortcut {
        id: defaultLayoutShortcut
        objectName: "restoreDefaultLayoutShortcut"
        sequence: "Ctrl+0"
        context: Qt.ApplicationShortcut
        enabled: explorer.workspaceActive
        onActivated: explorer.restoreDefaultPanelLayout()
    }

    Shortcut {
        id: escapeKey
        objectName: "restoreExpandedPanelShortcut"
        sequence: "Esc"
        context: Qt.ApplicationShortcut
        enabled: workspaceController.embeddedDragPanel !== ""
                 || (!!explorer.mainWorkspaceWindow && explorer.mainWorkspaceWindow.active
                     && explorer.maximizedPanel !== "")
        onActivated: explorer.restoreExpandedPanel()
    }

    Component {
        id: jsonViewerWindowComponent
        JsonViewerWindow {}
    }

    // Layout ----------------------------------------------------------------------

    Rectangle {
        objectName: "explorerBackground"
        anchors.fill: parent
        color: explorer.applicationStyle.backgroundColor
    }

    ColumnLayout {
        objectName: "explorerColumn"
        anchors.fill: parent
        anchors.margins: explorer.applicationStyle.outerMargin
        spacing: explorer.applicationStyle.panelSpacing

        Rectangle {
            id: mainHeaderPanel
            objectName: "mainHeaderPanel"

            readonly property real requiredHeight: panelControlsRow.implicitHeight + 2 * Theme.scaled(5)

            Layout.fillWidth: true
            Layout.preferredHeight: requiredHeight
            Layout.minimumHeight: requiredHeight
            Layout.maximumHeight: requiredHeight
            radius: explorer.applicationStyle.panelRadius
            color: explorer.applicationStyle.panelColor
            border.width: explorer.applicationStyle.borderWidth
            border.color: explorer.applicationStyle.borderColor

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.scaled(5)
                spacing: Theme.scaled(4)

                GridLayout {
                    id: panelControlsRow
                    objectName: "panelControlsRow"

                    readonly property bool stacked: columns === 1

                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    columnSpacing: Theme.scaled(8)
                    rowSpacing: 4
                    columns: explorer.periodDetached ? 2
                           : (width < panelToggles.implicitWidth + mainPeriodToolbar.minimumInlineWidth
                              + columnSpacing ? 1 : 2)

                    PanelToggleBar {
                        id: panelToggles
                        objectName: "panelToggles"
                        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                        densityMode: explorer.densityMode
                        buttonSize: !explorer.periodDetached ? mainPeriodToolbar.singleRowHeight
                                  : explorer.densityMode === "touch" ? Theme.metric("smallControlHeight", "touch")
                                  : Math.max(36, Theme.scaled(36))
                        messageCount: typeof applicationLog === "undefined" ? 0 // qmllint disable unqualified
                                                                            : applicationLog.unreadCount // qmllint disable unqualified
                        panelStates: explorer.panelToggleStates
                        onPanelToggled: panel => explorer.handlePanelToggled(panel)
                    }

                    RoutePeriodToolbarView {
                        id: mainPeriodToolbar
                        objectName: "mainPeriodToolbar"
                        visible: !explorer.periodDetached
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredHeight: implicitHeight
                        layoutWidth: Math.max(0, panelControlsRow.width
                                                 - panelToggles.widthForButtonSize(singleRowHeight)
                                                 - panelControlsRow.columnSpacing)
                        recordsController: explorer.recordsController
                    }

                    Item {
                        objectName: "panelControlsSpacer"
                        visible: explorer.periodDetached
                        Layout.fillWidth: true
                    }
                }
            }
        }

        Item {
            id: workspaceArea
            objectName: "workspaceArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.minimumHeight: 0

            WorkspaceEdgeStrip {
                id: mainLeftStrip
                objectName: "mainLeftStrip"
                workspace: workspaceController
                edge: Qt.LeftEdge
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: implicitWidth
            }

            WorkspaceEdgeStrip {
                id: mainRightStrip
                objectName: "mainRightStrip"
                workspace: workspaceController
                edge: Qt.RightEdge
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: implicitWidth
            }

            WorkspaceEdgeStrip {
                id: mainTopStrip
                objectName: "mainTopStrip"
                workspace: workspaceController
                edge: Qt.TopEdge
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                height: implicitHeight
            }

            WorkspaceEdgeStrip {
                id: mainBottomStrip
                objectName: "mainBottomStrip"
                workspace: workspaceController
                edge: Qt.BottomEdge
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                height: implicitHeight
            }

            DockLayout {
                id: workspaceDockLayout
                objectName: "workspaceDockLayout"
                anchors.fill: parent
                anchors.topMargin: mainTopStrip.height
                anchors.bottomMargin: mainBottomStrip.height
                anchors.leftMargin: mainLeftStrip.width
                anchors.rightMargin: mainRightStrip.width
                panelActionProvider: explorer.tabActionsForPanel
                layoutTree: explorer.workspaceDockTree
                lockedPanels: ({})
                maximizedPanel: explorer.maximizedPanel
                collapsiblePanels: true
                collapseThreshold: Theme.scaled(64)
                panelMinimumWidths: ({ markers: explorer.markerPanelMinimumWidth })
                minimumSplitRatio: 0.02
                tabDraggingEnabled: true

                onPanelDragStarted: (panel, globalX, globalY, offsetX, offsetY) => {
                    workspaceController.detachPanel(panel, globalX, globalY, offsetX, offsetY)
                }
                onPanelDragUpdated: (globalX, globalY) => workspaceController.updateEmbeddedDrag(globalX, globalY)
                onPanelDragFinished: (panel, globalX, globalY) => {
                    workspaceController.finishEmbeddedDrag(globalX, globalY)
                }
                onPanelDragCanceled: workspaceController.cancelEmbeddedDrag()
                onLayoutEdited: workspaceController.captureLayout()
                // The names are copied now: the layout may change its list
                // before the next turn.
                onCollapseRequested: (panels, edge) => {
                    const names = Array.isArray(panels) ? panels.map(entry => String(entry)) : []
                    const token = explorer.lifeToken
                    Qt.callLater(() => { // qmllint disable type
                        if (token.alive && !workspaceController.shutdownSaved)
                            workspaceController.collapsePanels(names, edge)
                    })
                }
            }
        }
    }

    // Panes -----------------------------------------------------------------------

    StagedPane { id: routePane; objectName: "routePane"; panelName: "route" }
    StagedPane { id: recordsPane; objectName: "recordsPane"; panelName: "records" }
    StagedPane { id: spectrumPane; objectName: "spectrumPane"; panelName: "spectrum" }
    StagedPane { id: trendsPane; objectName: "trendsPane"; panelName: "trends" }
    StagedPane { id: signalPane; objectName: "signalPane"; panelName: "signal" }
    StagedPane { id: scopePane; objectName: "scopePane"; panelName: "oscilloscope" }
    StagedPane { id: markersPane; objectName: "markersPane"; panelName: "markers" }
    StagedPane { id: mnemonicPane; objectName: "mnemonicPane"; panelName: "mnemonic" }
    StagedPane { id: pointTablePane; objectName: "pointTablePane"; panelName: "pointTable" }
    StagedPane { id: liveSpectrumView; objectName: "liveSpectrumView"; panelName: "liveSpectrum" }

    MessagesPanel {
        id: messagesPane
        objectName: "messagesPane"

        readonly property bool sharedFrame: explorer.panelHasSharedFrame(messagesPane)

        parent: workspaceController.panelHost("messages")
        anchors.fill: parent
        controller: explorer.messagesController
        titleBarVisible: !sharedFrame
        radius: sharedFrame ? 0 : explorer.applicationStyle.panelRadius
        border.width: sharedFrame ? 0 : explorer.applicationStyle.borderWidth
        locked: explorer.panelLocked("messages")
        onLockToggled: requested => explorer.setPanelLocked("messages", requested)
        onCloseRequested: explorer.closeWorkspacePanel("messages")
        onDetachRequested: (globalX, globalY, offsetX, offsetY) => {
            workspaceController.detachPanel("messages", globalX, globalY, offsetX, offsetY)
        }
        onMaximizeRequested: explorer.togglePanelMaximized("messages")
    }

    // Drop preview ----------------------------------------------------------------

    Rectangle {
        id: dockDropPreview
        objectName: "dockDropPreview"
        z: 10000
        visible: explorer.dockDropPreviewVisible
        x: explorer.dockDropX
        y: explorer.dockDropY
        width: explorer.dockDropWidth
        height: explorer.dockDropHeight
        radius: 8
        color: explorer.applicationStyle.dropTargetOverlayColor
        border.width: explorer.applicationStyle.focusBorderWidth
        border.color: explorer.applicationStyle.focusColor

        Text {
            objectName: "dockDropCaption"
            anchors.centerIn: parent
            width: Math.max(0, parent.width - 16)
            text: explorer.dockDropCaption
            textFormat: Text.PlainText
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.controlTextColor
        }
    }

    // Detached workspace windows: a pool, one per panel name.

    PoolWindow {
        id: spectrumWindow
        objectName: "workspaceWindow_spectrum"
        dockPanelName: "spectrum"
        panelTitle: "Спектр"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: liveSpectrumWindow
        objectName: "workspaceWindow_liveSpectrum"
        dockPanelName: "liveSpectrum"
        panelTitle: "Спектроанализатор"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: trendWindow
        objectName: "workspaceWindow_trends"
        dockPanelName: "trends"
        panelTitle: "Мастер-значения"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: pointTableWindow
        objectName: "workspaceWindow_pointTable"
        dockPanelName: "pointTable"
        panelTitle: "Таблица показателей"
    }

    PoolWindow {
        id: oscilloscopeWindow
        objectName: "workspaceWindow_oscilloscope"
        dockPanelName: "oscilloscope"
        panelTitle: "Осциллограф"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: signalWindow
        objectName: "workspaceWindow_signal"
        dockPanelName: "signal"
        panelTitle: "Временной сигнал"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: markersPanelWindow
        objectName: "workspaceWindow_markers"
        dockPanelName: "markers"
        panelTitle: "Маркеры"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: mnemonicWindow
        objectName: "workspaceWindow_mnemonic"
        dockPanelName: "mnemonic"
        panelTitle: "Мнемосхема"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: messagesWindow
        objectName: "workspaceWindow_messages"
        dockPanelName: "messages"
        panelTitle: "Сообщения"
        width: 1000
        height: 550
        contentSpacing: 0
    }

    PoolWindow {
        id: routeWindow
        objectName: "workspaceWindow_route"
        dockPanelName: "route"
        panelTitle: "Маршрут"
        width: 1000
        height: 700
    }

    PoolWindow {
        id: recordsWindow
        objectName: "workspaceWindow_records"
        dockPanelName: "records"
        panelTitle: "Записи точки"
        width: 1000
        height: 700
    }
}
