import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
// Qt 6.4 calls this import unused, but this folder needs it at run time.
import "../style"

// The graphs panel: one tab strip with the script plot tabs and the
// comparison sessions, each session a comparison pane in the panel's deck or
// in a window of its own. Sessions, the active tab and the display settings
// of script plots persist per project in the graphs-panel state, saved 700 ms
// after the last change and once at shutdown. A state document that is
// rejected at start turns saving off for the panel's life, so the file on
// disk stays as it was.
Rectangle {
    id: view

    required property var analysis
    required property var resultAdapter
    required property var kvrdAdapter
    property var recordsController: null
    property bool workspaceActive: true
    property bool transitioning: false
    property bool framed: true
    property bool titleBarVisible: true
    property bool locked: true
    property bool closeButtonVisible: false

    readonly property string panelHelpTitle: "Управление графиками"
    readonly property string panelHelpText: {
        if (activeId === "script" && graphPane)
            return textOf(graphPane.helpText)
        if (activePane)
            return textOf(activePane.helpText)
        return "Выберите вкладку графика. ЛКМ по вкладке переключает график, ПКМ открывает его в отдельном окне."
               + "\n\nПеретащите записи на график для сравнения. Режимы сравнения: наложение, изометрия и мультиось."
    }
    readonly property real headerBottom: titleBarVisible ? titleBar.y + titleBar.height : 0
    readonly property var applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property alias chartHost: deck
    readonly property var markerAnalysis: markerPane ? markerPane.markerAnalysis : analysis

    // The project session that stores the state document; tests may hand
    // another one.
    property var stateStore: typeof projectSession !== "undefined" ? projectSession : null // qmllint disable unqualified
    // Factories of panes and session windows, called with the panel first;
    // null uses makePane and makeWindow. Tests hand ones that fail.
    property var paneFactory: null
    property var windowFactory: null

    property var sessions: []
    readonly property var panelSessions: sessions.filter(entry => entry.window === null)
    property string activeId: ""
    property var activePane: null
    property var markerPane: null
    property int nextId: 1
    property bool restoring: true
    property bool workspaceReady: false
    property bool shuttingDown: false
    property bool storageWritable: true
    property string storageError: ""
    // Documents handed to the project session.
    property int saveCount: 0
    property var plotWindows: []
    property var suspendedWindows: []

    // Script plot state.
    property var graphPane: null
    property string graphPaneViewKey: ""
    property var scriptPlots: []
    property int activeScriptIndex: -1
    property var scriptPlotSource: null
    property var externalPlotSource: null
    property int scriptPlotRevision: 0
    property var pendingScriptPlot: null
    property string plotRequestId: ""
    property var pendingPlotRequest: null
    property var pausedPlotDetails: null
    property bool scriptPlotsRefreshPending: false
    property var scriptPlotViews: ({})

    readonly property alias saveTimer: saveTimer
    readonly property alias scriptPlotTimer: scriptPlotTimer
    readonly property alias titleBar: titleBar
    readonly property alias tabStrip: strip
    readonly property alias tabScrollBar: stripScrollBar
    readonly property alias errorLine: errorLine
    readonly property real frameBorderWidth: framed ? Theme.borderWidth : 0
    readonly property real frameRadius: framed ? applicationStyle.panelRadius : 0

    signal lockToggled(bool locked)
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal maximizeRequested()
    signal closeRequested()

    color: applicationStyle.chartBackgroundColor
    radius: frameRadius
    border.width: frameBorderWidth
    border.color: Theme.borderColor

    onWorkspaceActiveChanged: syncWorkspaceActivity()
    Component.onCompleted: restoreState()
    Component.onDestruction: {
        if (analysis && typeof analysis.unregisterSpectrumDropTarget === "function")
            analysis.unregisterSpectrumDropTarget(view)
    }

    Timer {
        id: saveTimer
        interval: 700
        repeat: false
        onTriggered: view.save()
    }

    Timer {
        id: scriptPlotTimer
        interval: 1
        repeat: false
    }

    Component {
        id: paneComponent

        SpectrumComparisonPane {
            anchors.fill: parent
        }
    }

    // The components and delegates read the panel by id; the linter of Qt
    // 6.4 counts that as unqualified.
    // qmllint disable unqualified
    Component {
        id: sessionWindowComponent

        ResponsiveWindow {
            id: sessionWindow

            property string sessionId: ""
            property bool returnToWorkspaceOnClose: false
            readonly property alias contentHost: contentHost

            width: 1000
            height: 650
            minimumWidth: Theme.scaled(480)
            minimumHeight: Theme.scaled(320)
            color: Theme.backgroundColor

            onActiveChanged: {
                if (active)
                    view.sessionWindowActivated(sessionWindow)
            }
            onXChanged: view.scheduleSave()
            onYChanged: view.scheduleSave()
            onWidthChanged: view.scheduleSave()
            onHeightChanged: view.scheduleSave()
            onClosing: close => {
                close.accepted = false
                view.sessionWindowClosing(sessionWindow)
            }

            Item {
                id: contentHost
                objectName: "comparisonWindowContent"
                anchors.fill: parent
                anchors.margins: 10
                clip: true
            }
        }
    }

    // qmllint enable unqualified

    PanelTitleBar {
        id: titleBar
        objectName: "graphsPanelHeader"
        x: Theme.scaled(5)
        y: Theme.scaled(5)
        width: view.width - 2 * Theme.scaled(5)
        height: view.applicationStyle.titleBarHeight
        visible: view.titleBarVisible
        title: view.externalPlotSource ? "CSV-проверка · " + view.textOf(view.externalPlotSource.tag) : "Графики"
        helpTitle: view.panelHelpTitle
        helpText: view.panelHelpText
        locked: view.locked
        lockButtonVisible: true
        closeButtonVisible: view.closeButtonVisible
        dragToDetachEnabled: true
        onLockToggled: locked => view.lockToggled(locked)
        onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => view.detachRequested(globalX, globalY,
                                                                                                  pressOffsetX,
                                                                                                  pressOffsetY)
        onMaximizeRequested: view.maximizeRequested()
        onCloseRequested: view.closeRequested()
    }

    Flickable {
        id: strip
        objectName: "graphsTabStrip"

        readonly property bool overflowing: contentWidth > width

        x: Theme.scaled(5)
        y: view.titleBarVisible ? titleBar.y + titleBar.height + Theme.scaled(5) : Theme.scaled(8)
        width: Math.max(0, view.width - 2 * Theme.scaled(5))
        height: view.applicationStyle.titleBarHeight
        contentWidth: tabRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: tabRow
            height: strip.height
            spacing: view.applicationStyle.controlSpacing

            // qmllint disable unqualified
            Repeater {
                model: view.scriptPlots

                delegate: SpectrumTab {
                    required property var modelData
                    required property int index

                    height: tabRow.height
                    text: view.textOf(modelData ? modelData.title : "")
                    checked: view.activeId === "script" && view.activeScriptIndex === index
                    Accessible.description: "ЛКМ – выбрать график, ПКМ – открыть в отдельном окне"
                    onClicked: view.selectScript(index)
                    onRightClicked: view.openScriptPlotWindow(index)
                }
            }

            PanelCloseButton {
                objectName: "closeClassifierButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.externalPlotSource !== null
                toolTipText: "Закрыть CSV-проверку"
                Accessible.description: "Закрыть CSV-проверку"
                onClicked: view.closeClassifierResult()
            }

            Repeater {
                id: sessionTabs
                objectName: "sessionTabs"
                model: view.panelSessions

                delegate: Row {
                    id: group

                    required property var modelData
                    readonly property string sessionId: modelData.id
                    readonly property alias tab: sessionTab
                    readonly property alias closeButton: sessionClose

                    height: tabRow.height

                    SpectrumTab {
                        id: sessionTab
                        objectName: "sessionTab"

                        readonly property string sessionId: group.sessionId

                        height: group.height
                        text: view.textOf(group.modelData.title)
                        checked: view.activeId === sessionId
                        Accessible.description: "ЛКМ – выбрать график, ПКМ – открыть в отдельном окне"
                        onClicked: view.select(sessionId)
                        onRightClicked: view.openSessionWindow(sessionId)

                        // Only the drag under way is read; a drop's own data may
                        // come from another application.
                        DropArea {
                            objectName: "sessionTabDropArea"
                            anchors.fill: parent
                            keys: ["tremo-spectrum-record"]
                            onDropped: drop => {
                                if (view.dropOnSession(sessionTab.sessionId))
                                    drop.acceptProposedAction()
                            }
                        }

                        function acceptsGlobalComparisonDrop(globalX, globalY) {
                            const win = sessionTab.Window.window
                            if (!sessionTab.visible || !win || !win.visible || win.visibility === Window.Minimized)
                                return false
                            const local = sessionTab.mapFromGlobal(Number(globalX), Number(globalY))
                            if (!(local.x >= 0 && local.x < sessionTab.width && local.y >= 0
                                  && local.y < sessionTab.height))
                                return false
                            const inStrip = strip.mapFromGlobal(Number(globalX), Number(globalY))
                            return inStrip.x >= 0 && inStrip.x < strip.width
                        }

                        function acceptPendingComparisonDrop() {
                            return view.dropOnSession(sessionId)
                        }

                        Component.onCompleted: view.registerDropTarget(sessionTab)
                        Component.onDestruction: view.unregisterDropTarget(sessionTab)
                    }

                    PanelCloseButton {
                        id: sessionClose
                        objectName: "sessionCloseButton"
                        anchors.verticalCenter: parent.verticalCenter
                        toolTipText: "Удалить " + view.textOf(group.modelData.title)
                        Accessible.description: "Закрыть вкладку сравнения"
                        onClicked: view.removeSession(group.sessionId)
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    AppScrollBar {
        id: stripScrollBar
        objectName: "graphsTabScrollBar"
        orientation: Qt.Horizontal
        x: strip.x
        y: strip.y + strip.height + 6
        width: strip.width
        height: Theme.scrollBarSize
        policy: ScrollBar.AsNeeded
        visible: strip.overflowing
        size: strip.visibleArea.widthRatio
        position: strip.visibleArea.xPosition
        onPositionChanged: {
            if (pressed || active)
                strip.contentX = position * strip.contentWidth
        }
    }

    Item {
        id: deck
        objectName: "graphsDeck"
        x: 0
        y: strip.y + strip.height + (stripScrollBar.visible ? Theme.scrollBarSize + 12 : 6)
        width: view.width
        height: Math.max(0, (errorLine.visible ? errorLine.y : view.height) - y)
    }

    Text {
        id: errorLine
        objectName: "graphsErrorLine"
        x: Theme.scaled(8)
        width: view.width - 2 * Theme.scaled(8)
        y: view.height - implicitHeight - Theme.scaled(5)
        visible: view.storageError.length > 0
        text: view.storageError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.errorColor
        font.family: Theme.fontFamily
        font.pixelSize: view.applicationStyle.fontSizeCaption
    }

    PanelBorder {
        objectName: "graphsPanelBorder"
        border.width: view.frameBorderWidth
        border.color: Theme.borderColor
        radius: view.frameRadius
    }

    // ---- helpers ----

    function isObject(value) {
        return value !== null && value !== undefined && typeof value === "object"
    }

    function isPlainObject(value) {
        return isObject(value) && !Array.isArray(value)
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function sessionById(id) {
        for (let i = 0; i < sessions.length; ++i) {
            if (sessions[i].id === id)
                return sessions[i]
        }
        return null
    }

    function registerDropTarget(target) {
        if (analysis && typeof analysis.registerSpectrumDropTarget === "function")
            analysis.registerSpectrumDropTarget(target)
    }

    function unregisterDropTarget(target) {
        if (analysis && typeof analysis.unregisterSpectrumDropTarget === "function")
            analysis.unregisterSpectrumDropTarget(target)
    }

    // ---- tabs and sessions ----

    function select(id) {
        const target = textOf(id)
        if (target !== "script") {
            scriptPlotTimer.stop()
            pendingScriptPlot = null
            cancelPlotLoad()
        }
        activeId = target
        let shown = null
        for (let i = 0; i < sessions.length; ++i) {
            const entry = sessions[i]
            if (entry.window !== null)
                continue
            entry.pane.visible = entry.id === target
            if (entry.id === target)
                shown = entry.pane
        }
        activePane = shown
        if (graphPane)
            graphPane.visible = target === "script"
        markerPane = target === "script" ? graphPane : activePane
        scheduleSave()
    }

    // The primary record of a new session: the record without its stored
    // result and signal, with the points the calling pane shows.
    function baseSnapshot(record, points) {
        const list = points ? Array.prototype.slice.call(points) : [] // qmllint disable type
        if (!isObject(record) || list.length < 2)
            return null
        const copy = {}
        const names = Object.keys(record)
        for (let i = 0; i < names.length; ++i) {
            const name = names[i]
            if (name !== "rawResult" && name !== "signalPoints" && name !== "__proto__")
                copy[name] = record[name]
        }
        copy.spectrumPoints = list
        return copy
    }

    function createComparison(record, points, records) {
        const resolved = resolvePlotRecords(records, record)
        if (!resolved || resolved.length === 0)
            return false
        // Keys come from results: a prototype-free set.
        const seen = Object.create(null)
        seen[textOf(analysis.recordKey(record))] = true
        const kept = []
        for (let i = 0; i < resolved.length; ++i) {
            const item = resolved[i]
            if (!isObject(item))
                continue
            const embedded = item.spectrumPoints !== undefined
            let light = null
            try {
                light = embedded ? item : resultAdapter.normalizeSummary(item.rawResult, item.pointName)
            } catch (error) {
                light = null
            }
            if (!isObject(light))
                continue
            const key = textOf(analysis.recordKey(light))
            if (key.length === 0 || seen[key] === true)
                continue
            let full = null
            try {
                full = embedded ? item : resultAdapter.normalize(item.rawResult, item.pointName, true, false)
            } catch (error) {
                full = null
            }
            if (!isObject(full))
                continue
            seen[key] = true
            kept.push(full)
        }
        if (kept.length === 0) {
            analysis.statusMessage = "Нельзя сравнить спектр с самим собой"
            return false
        }
        const base = baseSnapshot(record, points)
        if (base === null) {
            analysis.statusMessage = "Дождитесь загрузки исходного спектра"
            return false
        }
        if (sessions.length === 0)
            nextId = 1
        const entry = addSession({ id: "comparison-" + nextId, title: "Сравнение " + nextId, separate: false,
                                   state: { records: [base] } })
        if (entry === null)
            return false
        ++nextId
        entry.pane.addRecords(kept)
        select(entry.id)
        scheduleSave()
        return true
    }

    function makePane(parentItem, properties) {
        return paneComponent.createObject(parentItem, properties)
    }

    function makeWindow(properties) {
        return sessionWindowComponent.createObject(view, properties)
    }

    function createWindow(title) {
        let win = null
        try {
            const factory = windowFactory
            win = typeof factory === "function" ? factory(view, { title: title }) : makeWindow({ title: title })
        } catch (error) {
            win = null
        }
        return win ? win : null
    }

    function addSession(saved) {
        if (!isPlainObject(saved))
            return null
        const id = textOf(saved.id)
        const title = textOf(saved.title)
        let win = null
        if (saved.separate === true) {
            win = createWindow(title)
            if (win === null) {
                storageError = "Не удалось создать окно сравнения"
                return null
            }
        }
        let pane = null
        try {
            const properties = {
                workspace: view,
                initialState: isPlainObject(saved.state) ? saved.state : { records: [] },
                visible: win !== null
            }
            const host = win !== null ? win.contentHost : deck
            const factory = paneFactory
            pane = typeof factory === "function" ? factory(view, host, properties) : makePane(host, properties)
        } catch (error) {
            pane = null
        }
        if (!pane) {
            if (win !== null)
                win.destroy()
            storageError = "Не удалось создать сравнение"
            return null
        }
        pane.changed.connect(view.scheduleSave)
        pane.emptyRequested.connect(() => view.removeSession(id))
        const entry = { id: id, title: title, pane: pane, window: win,
                        returnToWorkspaceOnClose: saved.returnToWorkspaceOnClose === true }
        sessions = sessions.concat([entry])
        if (win !== null) {
            win.sessionId = id
            win.returnToWorkspaceOnClose = entry.returnToWorkspaceOnClose
            if (isPlainObject(saved.geometry))
                win.windowGeometry.restore(saved.geometry)
            ensureWindowVisible(win)
            showPlotWindow(win)
        }
        return entry
    }

    function removeSession(id) {
        const entry = sessionById(id)
        if (entry === null)
            return
        sessions = sessions.filter(other => other !== entry)
        if (sessions.length === 0)
            nextId = 1
        entry.pane.shutdown()
        if (markerPane === entry.pane)
            markerPane = null
        if (activePane === entry.pane)
            activePane = null
        entry.pane.visible = false
        entry.pane.destroy()
        if (entry.window !== null) {
            suspendedWindows = suspendedWindows.filter(kept => kept.window !== entry.window)
            entry.window.hide()
            entry.window.destroy()
        }
        if (activeId === id) {
            if (scriptPlots.length > 0)
                selectScript(0)
            else
                select("")
        }
        scheduleSave()
    }

    function ensureWindowVisible(win) {
        if (stateStore && typeof stateStore.ensurePanelWindowVisible === "function")
            stateStore.ensurePanelWindowVisible(win)
    }

    function raiseWindow(win) {
        if (!workspaceActive)
            return
        win.raise()
        win.requestActivate()
    }

    function openSessionWindow(id) {
        const entry = sessionById(id)
        if (entry === null)
            return false
        if (entry.window !== null) {
            showPlotWindow(entry.window)
            raiseWindow(entry.window)
            return true
        }
        const win = createWindow(entry.title)
        if (win === null) {
            storageError = "Не удалось создать отдельное окно графика"
            return false
        }
        win.sessionId = id
        win.returnToWorkspaceOnClose = true
        entry.window = win
        entry.returnToWorkspaceOnClose = true
        entry.pane.parent = win.contentHost
        entry.pane.visible = true
        sessions = sessions.slice()
        if (activeId === id)
            selectWorkspaceFallback(id)
        else
            scheduleSave()
        ensureWindowVisible(win)
        showPlotWindow(win)
        raiseWindow(win)
        return true
    }

    function restoreSessionToWorkspace(id) {
        const entry = sessionById(id)
        if (entry === null || entry.window === null)
            return false
        const win = entry.window
        entry.window = null
        entry.returnToWorkspaceOnClose = false
        entry.pane.parent = deck
        entry.pane.visible = false
        sessions = sessions.slice()
        suspendedWindows = suspendedWindows.filter(kept => kept.window !== win)
        win.returnToWorkspaceOnClose = false
        win.hide()
        // destroy() takes effect on a later event-loop turn.
        win.destroy()
        select(id)
        scheduleSave()
        return true
    }

    function selectWorkspaceFallback(excludedId) {
        if (scriptPlots.length > 0) {
            selectScript(activeScriptIndex >= 0 && activeScriptIndex < scriptPlots.length ? activeScriptIndex : 0)
            return
        }
        for (let i = 0; i < sessions.length; ++i) {
            if (sessions[i].window === null && sessions[i].id !== excludedId) {
                select(sessions[i].id)
                return
            }
        }
        select("")
    }

    function sessionWindowActivated(win) {
        for (let i = 0; i < sessions.length; ++i) {
            if (sessions[i].window === win) {
                markerPane = sessions[i].pane
                return
            }
        }
    }

    function sessionWindowClosing(win) {
        if (shuttingDown)
            return
        if (win.returnToWorkspaceOnClose === true)
            restoreSessionToWorkspace(win.sessionId)
        else
            removeSession(win.sessionId)
    }

    // ---- drops ----

    // The records of the drag under way.
    function pendingItems() {
        const many = analysis.pendingComparisonResults
        if (many && many.length > 0)
            return Array.prototype.slice.call(many) // qmllint disable type
        return [{ rawResult: analysis.pendingComparisonResult, pointName: analysis.pendingComparisonPointName }]
    }

    function takePendingItems() {
        const items = pendingItems()
        if (typeof analysis.cancelComparisonDrag === "function")
            analysis.cancelComparisonDrag()
        return items
    }

    function dropOnSession(id) {
        const entry = sessionById(id)
        if (entry === null)
            return false
        return entry.pane.acceptRecords(takePendingItems()) === true
    }

    function activeComparisonDropPane() {
        return activeId === "script" ? graphPane : activePane
    }

    function acceptsGlobalComparisonDrop(globalX, globalY) {
        const pane = activeComparisonDropPane()
        const win = view.Window.window
        if (!view.visible || !pane || !pane.visible || deck.width <= 0 || deck.height <= 0 || !win || !win.visible
                || win.visibility === Window.Minimized)
            return false
        const local = deck.mapFromGlobal(Number(globalX), Number(globalY))
        return local.x >= 0 && local.x <= deck.width && local.y >= 0 && local.y <= deck.height
    }

    function acceptPendingComparisonDrop() {
        const pane = activeComparisonDropPane()
        if (!pane || typeof pane.acceptRecords !== "function")
            return false
        return pane.acceptRecords(takePendingItems()) === true
    }

    // ---- windows and suspension ----

    function showPlotWindow(win) {
        if (!workspaceActive) {
            suspendedWindows = suspendedWindows.concat([{ window: win, visibility: Window.Windowed }])
            return
        }
        // A window created inside an item takes that item's window as its
        // transient parent; these windows stand on their own.
        win.transientParent = null
        win.show()
    }

    function syncWorkspaceActivity() {
        if (!workspaceReady || shuttingDown)
            return
        const panes = []
        const windows = []
        if (graphPane)
            panes.push(graphPane) // qmllint disable type
        for (let i = 0; i < sessions.length; ++i) {
            panes.push(sessions[i].pane)
            if (sessions[i].window !== null)
                windows.push(sessions[i].window)
        }
        for (let j = 0; j < plotWindows.length; ++j) {
            if (plotWindows[j].pane)
                panes.push(plotWindows[j].pane)
            windows.push(plotWindows[j])
        }
        for (let k = 0; k < panes.length; ++k) {
            if (workspaceActive)
                panes[k].resume()
            else
                panes[k].shutdown()
        }
        if (!workspaceActive) {
            scriptPlotTimer.stop()
            const kept = suspendedWindows.slice()
            for (let m = 0; m < windows.length; ++m) {
                if (windows[m].visible) {
                    kept.push({ window: windows[m], visibility: windows[m].visibility })
                    windows[m].hide()
                }
            }
            suspendedWindows = kept
            return
        }
        const listed = suspendedWindows
        suspendedWindows = []
        for (let n = 0; n < listed.length; ++n) {
            const win = listed[n].window
            if (!win)
                continue
            win.transientParent = null
            win.visibility = listed[n].visibility
        }
        if (scriptPlotsRefreshPending) {
            scriptPlotsRefreshPending = false
            externalPlotSource = null
            select("")
            activeScriptIndex = -1
            refreshScriptPlots()
        }
        if (pausedPlotDetails !== null) {
            const paused = pausedPlotDetails
            pausedPlotDetails = null
            acceptPlotDetails(paused.requestId, paused.response)
        }
        if (pendingScriptPlot !== null)
            scriptPlotTimer.restart()
    }

    // ---- the state document ----

    function scheduleSave() {
        if (restoring || shuttingDown || !storageWritable)
            return
        saveTimer.restart()
    }

    function stateDocument() {
        const comparisons = []
        for (let i = 0; i < sessions.length; ++i) {
            const entry = sessions[i]
            comparisons.push({
                id: entry.id,
                title: entry.title,
                separate: entry.window !== null,
                state: entry.pane.snapshot(),
                returnToWorkspaceOnClose: entry.returnToWorkspaceOnClose === true,
                geometry: entry.window !== null ? entry.window.windowGeometry.capture() : null
            })
        }
        const views = {}
        const keys = Object.keys(scriptPlotViews)
        for (let j = 0; j < keys.length; ++j)
            views[keys[j]] = scriptPlotViews[keys[j]]
        return { version: 1, nextId: nextId, activeId: activeId, comparisons: comparisons, scriptPlotViews: views }
    }

    function save() {
        saveTimer.stop()
        if (restoring || !storageWritable)
            return
        rememberScriptPlotView(graphPane, graphPaneViewKey)
        const document = stateDocument()
        let saved = false
        ++saveCount
        try {
            saved = !!stateStore && stateStore.saveSpectrumWorkspaceState(document) === true
        } catch (error) {
            saved = false
        }
        storageError = saved ? "" : textOf(stateStore ? stateStore.errorMessage : "")
    }

    // The reason to reject a document, or "" when it can be restored.
    function stateRejection(state) {
        const formatError = "Не удалось прочитать формат сравнений. Исходный файл сохранён."
        if (state.error !== undefined)
            return textOf(state.error).length > 0 ? textOf(state.error) : formatError
        if (state.version !== undefined && state.version !== 1)
            return formatError
        if (state.comparisons === undefined)
            return ""
        if (!Array.isArray(state.comparisons))
            return formatError
        const ids = Object.create(null)
        for (let i = 0; i < state.comparisons.length; ++i) {
            const entry = state.comparisons[i]
            if (!isPlainObject(entry) || typeof entry.id !== "string" || entry.id.length === 0 || ids[entry.id] === true)
                return formatError
            ids[entry.id] = true
            const records = isPlainObject(entry.state) ? entry.state.records : undefined
            if (!Array.isArray(records) || records.length === 0)
                return formatError
            for (let j = 0; j < records.length; ++j) {
                if (!isPlainObject(records[j]) || !Array.isArray(records[j].spectrumPoints))
                    return formatError
            }
        }
        return ""
    }

    function readState() {
        try {
            const stored = stateStore ? stateStore.spectrumWorkspaceState() : null
            const copy = stored === null || stored === undefined ? {} : JSON.parse(JSON.stringify(stored))
            return isPlainObject(copy) ? copy : {}
        } catch (error) {
            return {}
        }
    }

    function restoreState() {
        registerDropTarget(view)
        const state = readState()
        const rejection = stateRejection(state)
        if (rejection.length > 0) {
            storageWritable = false
            storageError = rejection
            select("")
        } else {
            if (isPlainObject(state.scriptPlotViews)) {
                const keys = Object.keys(state.scriptPlotViews)
                const views = {}
                for (let i = Math.max(0, keys.length - 128); i < keys.length; ++i) {
                    if (keys[i] !== "__proto__")
                        views[keys[i]] = normalizedPlotView(state.scriptPlotViews[keys[i]])
                }
                scriptPlotViews = views
            }
            const stored = Number(state.nextId)
            nextId = Math.max(1, isFinite(stored) ? Math.floor(stored) : 1)
            const comparisons = Array.isArray(state.comparisons) ? state.comparisons : []
            for (let j = 0; j < comparisons.length; ++j) {
                if (addSession(comparisons[j]) === null)
                    storageWritable = false
            }
            if (sessions.length === 0)
                nextId = 1
            const active = sessionById(textOf(state.activeId))
            select(active !== null && active.window === null ? active.id : "")
        }
        refreshScriptPlots()
        restoring = false
        workspaceReady = true
        if (!workspaceActive)
            syncWorkspaceActivity()
    }

    function shutdown() {
        if (shuttingDown)
            return
        save()
        shuttingDown = true
        saveTimer.stop()
        scriptPlotTimer.stop()
        pendingScriptPlot = null
        cancelPlotLoad()
        if (graphPane)
            graphPane.shutdown()
        for (let i = 0; i < sessions.length; ++i) {
            sessions[i].pane.shutdown()
            if (sessions[i].window !== null)
                sessions[i].window.hide()
        }
    }

    // ---- script plots ----
    // The plot list, its tabs, lazy loads and plot windows come with the
    // script plots; until then these members keep their interface and do
    // nothing beyond their bookkeeping.

    function refreshScriptPlots() {
        if (!workspaceActive) {
            scriptPlotsRefreshPending = true
            return
        }
    }

    function selectScript(index) {
        return false
    }

    function cancelPlotLoad() {
        plotRequestId = ""
        pendingPlotRequest = null
        pausedPlotDetails = null
    }

    function acceptPlotDetails(requestId, response) {
    }

    function openScriptPlotWindow(index) {
        return false
    }

    function openSpectrumSeriesWindow(record, title, color) {
        return false
    }

    function openClassifierResult(saved) {
        return false
    }

    function closeClassifierResult() {
        externalPlotSource = null
        activeScriptIndex = -1
        refreshScriptPlots()
    }

    // Dropped records adapt to the plot the target shows; records for an
    // ordinary spectrum pass unchanged.
    function resolvePlotRecords(records, targetRecord) {
        const list = records ? Array.prototype.slice.call(records) : [] // qmllint disable type
        return list
    }

    function normalizedPlotView(state) {
        const source = isPlainObject(state) ? state : {}
        let mode = source.mode !== undefined && source.mode !== null ? textOf(source.mode)
                                                                      : source.cascade === true ? "isometry"
                                                                                                : "overlay"
        if (["overlay", "isometry", "multiAxis"].indexOf(mode) < 0)
            mode = "overlay"
        const visibility = {}
        if (isPlainObject(source.seriesVisibility)) {
            const names = Object.keys(source.seriesVisibility)
            for (let i = 0; i < names.length; ++i) {
                if (typeof source.seriesVisibility[names[i]] === "boolean" && names[i] !== "__proto__")
                    visibility[names[i]] = source.seriesVisibility[names[i]]
            }
        }
        return { mode: mode, seriesVisibility: visibility }
    }

    function rememberScriptPlotView(pane, key) {
        if (!pane || pane.initialized !== true || textOf(key).length === 0)
            return
        const views = {}
        const keys = Object.keys(scriptPlotViews)
        for (let i = 0; i < keys.length; ++i) {
            if (keys[i] !== key)
                views[keys[i]] = scriptPlotViews[keys[i]]
        }
        views[key] = pane.viewSettings()
        const all = Object.keys(views)
        for (let j = 0; j < all.length - 128; ++j)
            delete views[all[j]]
        scriptPlotViews = views
    }
}
