import QtQuick
import QtQuick.Controls.Basic
import "../style"
import "../controllers"
import "../utils/StateMaps.js" as StateMaps

// The time signal of the host's current record, one SignalChart per visible
// channel in a scrolling list. Channel 0 shows the host's analysis state and
// the points the host hands in (the host answers that controller's range
// requests); every other channel has an analysis state of its own in its row
// and loads its windows through the shared adapter, one request at a time,
// matching replies by id. Rows of channels that stay visible keep their
// charts and data when others are shown or hidden. While the panel is hidden
// or the host lays out its panels nothing is requested; the last wanted
// window follows. One range editor holds the record's diagnostic ranges,
// drawn over every chart and reached from the toolbar.
Rectangle {
    id: view

    property var analysisController: null
    property var kvrdAdapter: null
    property var points: []
    property string densityMode: Theme.densityMode
    readonly property var applicationStyle: Theme.forDensity(densityMode)
    property bool layoutTransitionActive: false
    property bool titleBarVisible: true
    property bool lockButtonVisible: true
    property bool closeButtonVisible: false
    property bool dragToDetachEnabled: false
    property bool locked: false
    readonly property real headerBottom: titleBarVisible ? titleBar.y + titleBar.height + 4 : 0
    // The least height of the first channel's chart, told by its row.
    property real firstChannelLeastHeight: 0
    // The least height at which the first channel shows whole with a legible
    // plot: the title bar's room (counted also while a tab group's bar stands
    // for it, as the panels' least heights count it), the toolbar, the list's
    // margins and the first row, which is at least 220 scaled px high among
    // several channels.
    readonly property real leastHeight: {
        const rows = visibleChannelCount > 1 ? Math.max(Theme.scaled(220), firstChannelLeastHeight)
                   : visibleChannelCount === 1 ? firstChannelLeastHeight : 0
        return Math.ceil(titleBar.y + titleBar.height + 4 + toolbar.height + 4 + rows)
    }
    readonly property string helpText: "Каждый канал записи показан отдельным графиком. Кнопка «Каналы» позволяет "
                                       + "выбрать видимые каналы. Колесо мыши изменяет масштаб времени на графике; "
                                       + "полоса прокрутки справа позволяет перейти к остальным каналам."
    readonly property var record: analysisController && analysisController.selectedRecord
                                  ? analysisController.selectedRecord : null
    readonly property var channelInfo: {
        const options = record && record.rawResult ? record.rawResult.recordOptions : null
        const info = options ? options.channelsInfo : null
        return Array.isArray(info) ? info : []
    }
    readonly property int channelCount: countChannels()
    readonly property string selectionKey: analysisController && record
                                           ? String(analysisController.recordKey(record) ?? "") : ""
    // Selection key → {channel index: true} for every hidden channel; both
    // levels are prototype-free and replaced, never edited in place.
    property var hiddenChannelsByRecord: StateMaps.create() // qmllint disable type
    property bool viewReady: false
    readonly property int visibleChannelCount: visibleChannels.count
    readonly property var hostMetadata: analysisController && analysisController.signalMetadata
                                        ? analysisController.signalMetadata : null

    readonly property alias titleBar: titleBar
    readonly property alias toolbar: toolbar
    readonly property alias hintLine: hintLine
    readonly property alias channels: channels
    readonly property alias visibleChannels: visibleChannels
    readonly property alias rangeEditor: rangeEditor
    readonly property alias channelDialog: channelDialog
    readonly property alias emptyMessage: emptyMessage
    readonly property alias channelSelectionTimer: channelSelectionTimer

    signal retryRequested()
    signal closeRequested()
    signal lockToggled(bool locked)
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal maximizeRequested()

    color: applicationStyle.panelColor
    radius: applicationStyle.panelRadius
    border.width: applicationStyle.borderWidth
    border.color: applicationStyle.borderColor

    onSelectionKeyChanged: scheduleSync()
    onChannelCountChanged: scheduleSync()
    onRecordChanged: scrollTopTimer.restart()
    Component.onCompleted: {
        viewReady = true
        channelSelectionTimer.start()
    }

    // ---- channels ----

    function number(value) {
        const result = Number(value)
        return isFinite(result) ? result : 0
    }

    // The metadata's channel count when it has one, else the larger of the
    // record's count and its channel list; one for a classifier result or
    // without a record.
    function countChannels() {
        const current = record
        if (!current || (current.rawResult && current.rawResult.classifierResult !== undefined
                         && current.rawResult.classifierResult !== null))
            return 1
        let count = hostMetadata ? number(hostMetadata.channelCount) : 0
        if (!(count > 0))
            count = Math.max(number(current.channelCount), channelInfo.length)
        return Math.max(1, Math.floor(count))
    }

    function hiddenEntry() {
        return StateMaps.objectAt(hiddenChannelsByRecord, selectionKey) // qmllint disable type
    }

    function channelVisible(channelIndex) {
        return StateMaps.get(hiddenEntry(), String(channelIndex)) !== true // qmllint disable type
    }

    function storeHiddenEntry(entry) {
        hiddenChannelsByRecord = StateMaps.withEntry(hiddenChannelsByRecord, selectionKey, entry) // qmllint disable type
        syncVisibleChannels()
    }

    function setChannelVisible(channelIndex, visible) {
        const key = String(channelIndex)
        storeHiddenEntry(visible ? StateMaps.withoutEntry(hiddenEntry(), key) // qmllint disable type
                                 : StateMaps.withEntry(hiddenEntry(), key, true)) // qmllint disable type
    }

    function setAllChannelsVisible(visible) {
        const entry = StateMaps.create() // qmllint disable type
        if (!visible) {
            for (let i = 0; i < channelCount; ++i)
                entry[String(i)] = true
        }
        storeHiddenEntry(entry)
    }

    function scheduleSync() {
        if (viewReady)
            channelSelectionTimer.restart()
    }

    // Row by row, never a reset: rows of channels that stay keep their charts.
    function syncVisibleChannels() {
        const count = channelCount
        for (let row = visibleChannels.count - 1; row >= 0; --row) {
            const channel = visibleChannels.get(row).channelIndex
            if (channel >= count || !channelVisible(channel))
                visibleChannels.remove(row)
        }
        let cursor = 0
        for (let channel = 0; channel < count; ++channel) {
            if (!channelVisible(channel))
                continue
            if (cursor >= visibleChannels.count || visibleChannels.get(cursor).channelIndex !== channel)
                visibleChannels.insert(cursor, { channelIndex: channel })
            ++cursor
        }
        boundsTimer.restart()
    }

    function channelTitle(index) {
        const entry = channelInfo[index]
        const name = entry && entry.name !== undefined && entry.name !== null ? String(entry.name).trim() : ""
        return "Канал " + (index + 1) + (name.length > 0 ? " · " + name : "")
    }

    // The record as a non-primary channel's controller gets it: own marker
    // key, no embedded data. Fields are defined, not assigned, so that a
    // "__proto__" field of the data stays a field.
    function channelRecord(source, channelIndex) {
        const copy = {}
        for (const name of Object.keys(source))
            Object.defineProperty(copy, name, { value: source[name], writable: true, enumerable: true,
                                                configurable: true })
        const own = (name, value) => Object.defineProperty(copy, name, { value: value, writable: true,
                                                                        enumerable: true, configurable: true })
        own("markerStorageKey", String(analysisController.recordKey(source) ?? "") + "\u001fsignal-channel\u001f"
            + String(channelIndex))
        for (const name of ["signalPoints", "spectrumPoints", "spectrumBasePoints", "spectrumExceedancePoints",
                            "calculatedHarmonics"])
            own(name, [])
        return copy
    }

    function hintText() {
        if (rangeEditor.errorMessage.length > 0)
            return rangeEditor.errorMessage
        if (rangeEditor.placing)
            return "Первая граница: " + Number(rangeEditor.placementStart).toFixed(6)
                    + " с. Щёлкните на сигнале, чтобы поставить вторую. Esc — отмена."
        if (rangeEditor.drawing)
            return "Протяните мышью по графику, чтобы добавить диапазон. " + rangeEditor.summary
        const enabled = !!rangeEditor.selection && rangeEditor.selection.enabled === true
        return rangeEditor.summary + (enabled ? " · Границы диапазонов можно двигать мышью" : "")
    }

    ListModel {
        id: visibleChannels
    }

    Timer {
        id: channelSelectionTimer
        objectName: "channelSelectionTimer"
        interval: 0
        onTriggered: view.syncVisibleChannels()
    }

    Timer {
        id: boundsTimer
        interval: 0
        onTriggered: channels.returnToBounds()
    }

    Timer {
        id: scrollTopTimer
        interval: 0
        onTriggered: channels.positionViewAtBeginning()
    }

    // ---- layout ----

    PanelTitleBar {
        id: titleBar
        objectName: "titleBar"
        x: 5
        y: 5
        width: Math.max(0, view.width - 10)
        visible: view.titleBarVisible
        title: "Временной сигнал"
        separatorVisible: false
        counterText: view.channelCount > 1 ? view.channelCount + " кан." : ""
        densityMode: view.densityMode
        locked: view.locked
        lockButtonVisible: view.lockButtonVisible
        closeButtonVisible: view.closeButtonVisible
        dragToDetachEnabled: view.dragToDetachEnabled
        onLockToggled: function (locked) {
            view.lockToggled(locked)
        }
        onCloseRequested: view.closeRequested()
        onDetachRequested: function (globalX, globalY, pressOffsetX, pressOffsetY) {
            view.detachRequested(globalX, globalY, pressOffsetX, pressOffsetY)
        }
        onMaximizeRequested: view.maximizeRequested()
    }

    Flow {
        id: toolbar
        objectName: "recordSignalsToolbar"
        x: 8
        y: view.headerBottom
        width: Math.max(0, view.width - 16)
        height: visible ? implicitHeight + 8 : 0
        spacing: 6
        visible: view.record !== null

        AppButton {
            id: channelButton
            objectName: "recordChannelVisibilityButton"
            densityMode: "compact"
            text: "Каналы (" + view.visibleChannelCount + " из " + view.channelCount + ")"
            toolTipText: "Выбрать отображаемые каналы"
            onClicked: channelDialog.open()
        }

        AppButton {
            objectName: "recordRangesButton"
            densityMode: "compact"
            text: "Диапазоны (" + rangeEditor.ranges.length + ")"
            enabled: rangeEditor.available
            onClicked: rangeEditor.open()
        }

        AppButton {
            objectName: "recordRangeSelectionButton"
            densityMode: "compact"
            checkable: true
            checked: rangeEditor.drawing
            enabled: rangeEditor.editable && view.visibleChannelCount > 0
            text: rangeEditor.placing ? "Отменить добавление"
                                      : rangeEditor.drawing ? "Завершить выделение" : "Выделить диапазон"
            onToggled: rangeEditor.drawing = checked
        }

        Text {
            id: hintLine
            objectName: "recordRangeHint"
            width: toolbar.width
            text: view.hintText()
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: rangeEditor.errorMessage.length > 0 ? Theme.errorColor : Theme.secondaryTextColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity("compact").fontSizeBody
        }
    }

    ListView {
        id: channels
        objectName: "channels"

        // From the model's own count: the list's count changes while the list
        // lays out its rows, and a row height bound to it could be asked again
        // from inside its own change (a binding loop leaving a stale height).
        readonly property real rowHeight: view.visibleChannelCount <= 1
                                          ? height
                                          : Math.max((height - 4 * (view.visibleChannelCount - 1))
                                                     / view.visibleChannelCount, Theme.scaled(220))
        readonly property real rowWidth: Math.max(0, scrollBar.visible ? width - (scrollBar.width + 4) : width)

        anchors.fill: parent
        anchors.margins: 2
        anchors.topMargin: view.headerBottom + toolbar.height
        clip: true
        spacing: 4
        model: visibleChannels
        reuseItems: false
        cacheBuffer: Math.max(0, height)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {
            id: scrollBar
            objectName: "channelScrollBar"
            policy: ScrollBar.AsNeeded
            visible: hasOverflow
        }

        // The linter does not resolve the panel's ids inside a delegate with
        // required properties.
        // qmllint disable unqualified
        delegate: Item {
            id: channelPane
            objectName: "channelPane"

            required property int channelIndex
            required property int index

            readonly property bool primary: channelIndex === 0
            readonly property var sourceRecord: view.record
            readonly property bool requestEnabled: view.visible && !view.layoutTransitionActive
            property bool ready: false
            property var requestId: null
            property var pendingRange: null
            property var requestAdapter: null
            readonly property AnalysisController localAnalysis: AnalysisController {
                resultAdapter: view.analysisController ? view.analysisController.resultAdapter : null
                markerStore: !channelPane.primary && view.analysisController
                             ? view.analysisController.markerStore : null
            }
            readonly property var chartController: primary ? view.analysisController : localAnalysis
            readonly property alias chart: chart
            readonly property alias overlay: overlay
            readonly property alias separator: separator
            readonly property alias reloadTimer: reloadTimer

            width: channels.rowWidth
            height: channels.rowHeight

            Binding {
                target: view
                property: "firstChannelLeastHeight"
                value: chart.leastHeight
                when: channelPane.index === 0
                restoreMode: Binding.RestoreNone
            }

            onSourceRecordChanged: {
                cancelRequest()
                pendingRange = null
                reloadTimer.restart()
            }
            onRequestEnabledChanged: {
                if (!ready || primary)
                    return
                if (!requestEnabled)
                    cancelRequest()
                else if (pendingRange !== null)
                    requestRange(pendingRange.start, pendingRange.count, pendingRange.limit)
            }
            Component.onCompleted: {
                ready = true
                reloadTimer.start()
            }
            Component.onDestruction: {
                cancelRequest()
                localAnalysis.signalBandControllerObject.saveCurrentMarkers()
            }

            function cancelRequest() {
                if (requestId !== null && requestAdapter)
                    requestAdapter.cancelPreview("signal", requestId)
                requestId = null
                requestAdapter = null
                localAnalysis.signalLoading = false
            }

            function loadRecord() {
                if (!ready || primary)
                    return
                cancelRequest()
                pendingRange = null
                if (!view.record) {
                    localAnalysis.setRecord(null)
                    return
                }
                localAnalysis.setRecord(view.channelRecord(view.record, channelIndex))
                requestRange(0, NaN, localAnalysis.signalPointBudget)
            }

            function requestRange(start, count, limit) {
                const current = view.record
                if (primary || !current)
                    return
                pendingRange = { start: start, count: count, limit: limit }
                if (!requestEnabled)
                    return
                cancelRequest()
                const adapter = view.kvrdAdapter
                if (!adapter || !current.rawResult) {
                    localAnalysis.failPreview("signal", "Файл записи недоступен")
                    return
                }
                localAnalysis.beginSignalPreviewLoading()
                requestAdapter = adapter
                const id = adapter.requestSignalPreview(current.rawResult, limit, start, count, "auto", channelIndex)
                requestId = id === undefined ? null : id
                if (requestId === null) {
                    requestAdapter = null
                    localAnalysis.failPreview("signal", adapter.errorMessage)
                }
            }

            // A reply of this row's outstanding request, compared as text.
            function owns(id) {
                return requestId !== null && id !== undefined && id !== null && String(id) === String(requestId)
            }

            function takeReply() {
                requestId = null
                requestAdapter = null
                pendingRange = null
            }

            Connections {
                target: channelPane.primary ? null : view.kvrdAdapter
                ignoreUnknownSignals: true

                function onSignalPreviewLoaded(requestId, sourceResult, points, metadata) {
                    if (!channelPane.owns(requestId))
                        return
                    channelPane.takeReply()
                    channelPane.localAnalysis.applySignalPreview(points, metadata)
                }
                function onPreviewFailed(previewType, requestId, message) {
                    if (String(previewType) !== "signal" || !channelPane.owns(requestId))
                        return
                    channelPane.takeReply()
                    channelPane.localAnalysis.failPreview("signal", message)
                }
            }

            Connections {
                target: channelPane.localAnalysis

                function onSignalRangeRequested(startSample, sampleCount, pointLimit) {
                    channelPane.requestRange(startSample, sampleCount, pointLimit)
                }
                function onSignalRangeRequestCancellationRequested() {
                    channelPane.pendingRange = null
                    channelPane.cancelRequest()
                    channelPane.localAnalysis.updatePreviewStatus()
                }
            }

            Timer {
                id: reloadTimer
                objectName: "reloadTimer"
                interval: 0
                onTriggered: channelPane.loadRecord()
            }

            SignalChart {
                id: chart
                objectName: "channelChart"
                anchors.fill: parent
                radius: 0
                border.width: 0
                densityMode: view.densityMode
                locked: view.locked
                layoutTransitionActive: view.layoutTransitionActive
                analysisController: channelPane.chartController
                points: channelPane.primary ? view.points : channelPane.localAnalysis.signalPoints
                title: view.record ? view.channelTitle(channelPane.channelIndex) : "Временной сигнал"
                titleBarVisible: view.channelCount > 1
                lockButtonVisible: false
                helpButtonVisible: false
                yAxisTitle: {
                    const metadata = chart.previewMetadata
                    const unit = metadata && metadata.unit !== undefined && metadata.unit !== null
                                 ? String(metadata.unit).trim() : ""
                    return unit.length > 0 ? "Амплитуда, " + unit : "Амплитуда"
                }
                signalRangeEditor: rangeEditor
                onRetryRequested: {
                    if (channelPane.primary)
                        view.retryRequested()
                    else
                        channelPane.requestRange(0, NaN, channelPane.localAnalysis.signalPointBudget)
                }
            }

            SignalRangeOverlay {
                id: overlay
                objectName: "rangeOverlay"
                chart: chart
                editor: rangeEditor
            }

            Rectangle {
                id: separator
                objectName: "channelSeparator"

                readonly property real lineHeight: Math.max(1, Theme.scaled(1))

                visible: channelPane.index < view.visibleChannelCount - 1
                x: 0
                y: channelPane.height + Math.floor((4 - lineHeight) / 2)
                width: channelPane.width
                height: lineHeight
                color: view.applicationStyle.borderColor
            }
        }
        // qmllint enable unqualified
    }

    Text {
        id: emptyMessage
        objectName: "recordChannelsEmptyMessage"
        anchors.centerIn: channels
        width: Math.max(0, channels.width - 32)
        visible: view.record !== null && view.visibleChannelCount === 0
        text: "Все каналы скрыты. Нажмите «Каналы», чтобы выбрать нужные."
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: view.applicationStyle.secondaryTextColor
        font.family: Theme.fontFamily
        font.pixelSize: view.applicationStyle.fontSizeBody
    }

    AppDialog {
        id: channelDialog
        objectName: "channelDialog"

        title: "Отображение каналов"
        width: parent ? Math.min(Theme.scaled(480), parent.width - 24) : Theme.scaled(480)
        height: parent ? Math.min(Theme.scaled(520), parent.height - 24) : Theme.scaled(520)
        standardButtons: Dialog.Close

        Column {
            anchors.fill: parent
            spacing: 8

            Row {
                id: allButtons
                spacing: 8

                AppButton {
                    objectName: "showAllChannelsButton"
                    text: "Показать все"
                    enabled: view.visibleChannelCount < view.channelCount
                    onClicked: view.setAllChannelsVisible(true)
                }
                AppButton {
                    objectName: "hideAllChannelsButton"
                    text: "Скрыть все"
                    enabled: view.visibleChannelCount > 0
                    onClicked: view.setAllChannelsVisible(false)
                }
            }

            ListView {
                id: channelList
                objectName: "channelList"
                width: parent.width
                height: Math.max(0, parent.height - allButtons.height - 8)
                clip: true
                model: channelDialog.visible ? view.channelCount : 0
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: AppScrollBar {
                    id: channelListScrollBar
                    policy: ScrollBar.AsNeeded
                    visible: hasOverflow
                }

                // qmllint disable unqualified
                delegate: AppCheckBox {
                    id: channelBox
                    objectName: "channelCheckBox"

                    required property int index

                    width: Math.max(0, channelList.width - channelListScrollBar.width - 8)
                    height: Math.max(Theme.scaled(36), implicitHeight + 8)
                    text: view.channelTitle(index)
                    wrapText: true
                    checked: view.channelVisible(index)
                    onToggled: view.setChannelVisible(index, checked)
                }
                // qmllint enable unqualified
            }
        }
    }

    // Declared last, so that it is destroyed after the charts and overlays
    // that read it.
    SignalRangeEditor {
        id: rangeEditor
        objectName: "rangeEditor"
        record: view.record && view.record.rawResult ? view.record.rawResult : null
        duration: view.hostMetadata ? Number(view.hostMetadata.duration) : NaN
        sampleRate: view.hostMetadata ? Number(view.hostMetadata.sampleRate) : NaN
    }
}
