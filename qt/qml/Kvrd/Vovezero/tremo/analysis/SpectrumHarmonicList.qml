import QtQuick
// The style folder's controls; the linter of Qt 6.4 calls this import unused,
// but this file needs it at run time.
import "../style" // qmllint disable unused-imports

// The harmonic markers of one spectrum as check boxes, one row per marker,
// inside an outer scrolling view (the viewport) that the list has no
// scrolling of its own against. Only the rows within or near the visible part
// of the viewport exist: the slots of `visibleRows` are parked (index -1) and
// reused, never removed, and the list is always markers × row height high.
// Tab and Shift+Tab walk the rows and keep the focused one in view; a toggle
// is reported by `visibilityToggled` and changes no data here.
Item {
    id: list

    required property Flickable viewport
    required property real contentTop
    required property real rowHeight
    property var markers: []
    property string spectrumKey: ""
    property bool rowsActive: true
    property int focusedIndex: -1
    property bool rowsDirty: true
    property int preparedFirst: 0
    property int preparedEnd: 0
    readonly property int markerCount: markers && markers.length > 0 ? markers.length : 0
    readonly property real viewportHeight: viewport ? viewport.height : 0
    // The visible part of the viewport, measured from the list's top edge.
    readonly property real viewportTop: rowsActive && visible && viewport ? viewport.contentY - contentTop : 0
    readonly property int bufferRows: Math.max(4, Math.ceil(0.6 * viewportHeight / Math.max(1, rowHeight)))
    readonly property bool rowsShown: rowsActive && visible && viewport !== null && viewportHeight > 0
                                      && rowHeight > 0 && markerCount > 0
                                      && viewportTop + viewportHeight > -bufferRows * rowHeight
                                      && viewportTop < implicitHeight + bufferRows * rowHeight
    readonly property alias visibleRows: visibleRows
    readonly property alias rowControls: rowControls
    readonly property alias rowLayer: rowLayer
    readonly property alias rowTimer: rowTimer

    signal visibilityToggled(int markerIndex, bool checked)

    implicitHeight: markerCount * rowHeight

    onMarkersChanged: {
        rowsDirty = true
        // A focused row whose marker is gone keeps no focus index past the end.
        if (focusedIndex >= markerCount)
            clearRowFocus()
        scheduleRows()
    }
    onSpectrumKeyChanged: {
        rowsDirty = true
        clearRowFocus()
        scheduleRows()
    }
    onRowsActiveChanged: {
        rowsDirty = true
        if (!rowsActive)
            clearRowFocus()
        scheduleRows()
    }
    onRowsShownChanged: {
        rowsDirty = true
        if (rowsShown)
            scheduleRows()
        else
            rowTimer.stop()
    }
    onRowHeightChanged: {
        rowsDirty = true
        scheduleRows()
    }
    onFocusedIndexChanged: {
        rowsDirty = true
        scheduleRows()
    }
    onViewportTopChanged: scheduleRows()
    onViewportHeightChanged: scheduleRows()
    Component.onCompleted: scheduleRows()

    function currentProfiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function profileBegin() {
        const profiler = currentProfiler()
        return profiler !== null && profiler.enabled === true ? profiler.begin() : null
    }

    function profileEnd(stage, started) {
        const profiler = currentProfiler()
        if (started !== null && started !== undefined && profiler !== null)
            profiler.end(stage, started)
    }

    function markerAt(index) {
        return index >= 0 && index < markerCount && markers[index] ? markers[index] : null
    }

    function scheduleRows() {
        if (rowsShown && !rowTimer.running)
            rowTimer.start()
    }

    function refreshRows() {
        if (!rowsShown)
            return
        const profiler = currentProfiler()
        const profiling = profiler !== null && profiler.enabled === true
        const counts = [0, 0, 0, 0, 0]
        const started = profiling ? profiler.begin() : null
        try {
            prepareRows(counts, profiling ? profiler : null)
        } finally {
            if (profiling)
                profiler.recordModel("models.legend.harmonic_rows", started, counts[0], counts[1], counts[2],
                                     counts[3], counts[4])
        }
    }

    // counts: [appended, removed (always 0), moved, changed, slots].
    function prepareRows(counts, profiler) {
        const count = markerCount
        const first = Math.max(0, Math.min(count, Math.floor(viewportTop / rowHeight)))
        const end = Math.max(first, Math.min(count, Math.ceil((viewportTop + viewportHeight) / rowHeight)))
        counts[4] = visibleRows.count
        if (!rowsDirty && (preparedFirst === 0 || preparedFirst <= first - 2)
                && (preparedEnd === count || preparedEnd >= end + 2))
            return
        preparedFirst = Math.max(0, first - bufferRows)
        preparedEnd = Math.min(count, end + bufferRows)
        const before = focusedIndex >= 0 && focusedIndex < preparedFirst ? [focusedIndex] : []
        const after = focusedIndex >= preparedEnd && focusedIndex < count ? [focusedIndex] : []
        const wanted = before.concat(Array.from({ length: preparedEnd - preparedFirst }, (_, i) => preparedFirst + i),
                                     after)
        const wantedSet = new Set(wanted)
        for (let i = 0; i < wanted.length; ++i) {
            const index = wanted[i]
            let slot = -1
            for (let j = i; j < visibleRows.count && slot < 0; ++j) {
                if (visibleRows.get(j).markerIndex === index)
                    slot = j
            }
            if (slot < 0) {
                for (let j = i; j < visibleRows.count && slot < 0; ++j) {
                    if (!wantedSet.has(visibleRows.get(j).markerIndex))
                        slot = j
                }
                if (slot >= 0) {
                    visibleRows.setProperty(slot, "markerIndex", index)
                    ++counts[3]
                    if (profiler !== null)
                        profiler.record("legend.harmonic_delegate.reused", 0)
                } else {
                    visibleRows.append({ markerIndex: index })
                    ++counts[0]
                    slot = visibleRows.count - 1
                }
            }
            if (slot !== i) {
                visibleRows.move(slot, i, 1)
                ++counts[2]
            }
        }
        for (let j = wanted.length; j < visibleRows.count; ++j) {
            if (visibleRows.get(j).markerIndex !== -1) {
                visibleRows.setProperty(j, "markerIndex", -1)
                ++counts[3]
            }
        }
        counts[4] = visibleRows.count
        rowsDirty = false
    }

    function rowItemOf(index) {
        for (let i = 0; i < rowControls.count; ++i) {
            const item = rowControls.itemAt(i)
            if (item && item.markerIndex === index)
                return item
        }
        return null
    }

    function focusMarker(index, reason) {
        if (!viewport || !(index >= 0 && index < markerCount))
            return
        focusedIndex = index
        const rowTop = contentTop + index * rowHeight
        let target = viewport.contentY
        if (rowTop < target)
            target = rowTop
        else if (rowTop + rowHeight > viewport.contentY + viewport.height)
            target = rowTop + rowHeight - viewport.height
        const lowest = viewport.originY
        const highest = viewport.originY + Math.max(0, viewport.contentHeight - viewport.height)
        viewport.contentY = Math.max(lowest, Math.min(highest, target))
        rowsDirty = true
        refreshRows()
        const item = rowItemOf(index)
        if (item)
            item.forceActiveFocus(reason)
    }

    function clearRowFocus() {
        focusedIndex = -1
        for (let i = 0; i < rowControls.count; ++i) {
            const item = rowControls.itemAt(i)
            if (item && item.activeFocus)
                item.focus = false
        }
    }

    ListModel {
        id: visibleRows
    }

    Timer {
        id: rowTimer
        objectName: "rowTimer"
        interval: 0
        onTriggered: list.refreshRows()
    }

    Item {
        id: rowLayer
        objectName: "rowLayer"
        anchors.fill: parent
        visible: list.rowsShown

        Repeater {
            id: rowControls
            objectName: "rowControls"
            model: visibleRows

            // The rows read the list by id; the linter of Qt 6.4 counts that
            // as unqualified.
            // qmllint disable unqualified
            delegate: AppCheckBox {
                id: row

                required property int markerIndex
                readonly property var marker: list.markerAt(markerIndex)
                property var profileStarted: list.profileBegin()

                objectName: "harmonicRow"
                x: 0
                y: markerIndex * list.rowHeight
                width: list.width
                height: list.rowHeight
                visible: markerIndex >= 0
                // Its own condition, not the effective one: rows greyed out by
                // their host still show their state.
                readonly property bool usable: marker !== null && list.rowsActive
                enabled: usable
                text: marker && marker.markerName !== undefined && marker.markerName !== null
                      ? String(marker.markerName) : ""
                checked: usable && marker.markerVisible === true
                textRenderType: Text.QtRendering

                Component.onCompleted: list.profileEnd("legend.harmonic_delegate.init_to_complete", profileStarted)

                onToggled: {
                    const shown = checked
                    checked = Qt.binding(() => row.usable && row.marker.markerVisible === true)
                    if (marker !== null)
                        list.visibilityToggled(markerIndex, shown)
                }
                onActiveFocusChanged: {
                    if (activeFocus)
                        list.focusedIndex = markerIndex
                    else if (list.focusedIndex === markerIndex)
                        list.focusedIndex = -1
                }
                Keys.onTabPressed: event => {
                    if ((event.modifiers & Qt.ShiftModifier) !== 0) {
                        event.accepted = markerIndex > 0
                        if (event.accepted)
                            list.focusMarker(markerIndex - 1, Qt.BacktabFocusReason)
                        return
                    }
                    event.accepted = markerIndex >= 0 && markerIndex + 1 < list.markerCount
                    if (event.accepted)
                        list.focusMarker(markerIndex + 1, Qt.TabFocusReason)
                }
                Keys.onBacktabPressed: event => {
                    event.accepted = markerIndex > 0 && markerIndex < list.markerCount
                    if (event.accepted)
                        list.focusMarker(markerIndex - 1, Qt.BacktabFocusReason)
                }
            }
            // qmllint enable unqualified
        }
    }
}
