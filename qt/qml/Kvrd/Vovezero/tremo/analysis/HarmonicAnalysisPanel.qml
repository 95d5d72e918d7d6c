import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "../utils/HarmonicOrders.js" as HarmonicOrders

// The harmonic tab of the markers panel: an add-at-maximum and a restore
// button, a column header, and one group header per spectrum followed by one
// editable row per harmonic marker. It works on the live analysis controller
// and its harmonic model and keeps no marker data of its own. Laid out at its
// full height inside the host's scroll area, it creates row items only for
// the rows near the visible part of that area; a row keeps its item while
// the marker is edited elsewhere, and the row being typed in keeps it while
// scrolled away.
Item {
    id: panel

    property string densityMode: Theme.densityMode
    property var analysisController: null
    property var harmonicModel: null
    property Flickable scrollViewport: null
    property bool showPlotHarmonics: false

    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property bool maximumMarkerInstalled: false
    property bool changingGroupVisibility: false
    property int dataRevision: 0
    // Raised on every markersUpdated of the controller: stored marker states
    // of other spectra are read again.
    property int sourceRevision: 0
    property string editingMarkerUuid: ""
    property real preparedTop: Infinity
    property real preparedBottom: -Infinity

    readonly property var markerSources: collectMarkerSources(harmonicModel, analysisController, showPlotHarmonics,
                                                              dataRevision, sourceRevision)
    readonly property int markerCount: sumCounts(markerSources)
    readonly property bool rowsSuspended: changingGroupVisibility
                                          || (showPlotHarmonics && isObject(analysisController)
                                              && analysisController.switchingMarkerSpectrum === true)
    property var markerRows: []
    readonly property var tableRows: groupMarkerRows(markerRows)

    // Sizes. `buttonSize` is the size of the row buttons (visibility, bold,
    // colour, remove), which scale with the interface: the columns that hold
    // them are measured by it, so no button is cut off at a larger scale.
    readonly property int buttonSize: Theme.scaled(30)
    readonly property int gap: Theme.scaled(4)
    readonly property int inset: Theme.scaled(4)
    readonly property real rowHeight: Math.max(buttonSize, applicationStyle.controlHeight) + 2 * inset
    readonly property real minimumFrequencyWidth: Theme.scaled(65)
    readonly property real minimumCountWidth: Theme.scaled(46)
    readonly property real minimumNameWidth: buttonSize + gap + Theme.scaled(53)
    readonly property real optionsWidth: 3 * buttonSize + 2 * gap
    readonly property real minimumTableWidth: minimumNameWidth + 2 * minimumFrequencyWidth + 2 * minimumCountWidth
                                              + optionsWidth + 5 * gap + 2 * inset
    readonly property real columnGrowth: Math.max(0, Math.min(1, (width - minimumTableWidth) / Theme.scaled(300)))
    readonly property real frequencyWidth: minimumFrequencyWidth + Theme.scaled(32) * columnGrowth
    readonly property real countWidth: minimumCountWidth + Theme.scaled(30) * columnGrowth
    readonly property real tableWidth: Math.max(width, minimumTableWidth)
    readonly property real nameWidth: tableWidth - 2 * frequencyWidth - 2 * countWidth - optionsWidth - 5 * gap
                                      - 2 * inset

    implicitHeight: controls.implicitHeight + (markerCount !== 0 ? gap + rows.height : 0)
    clip: true

    // The inputs of the entry list, or null while it is suspended; each new
    // value rebuilds the entries once, so the end of a suspension rebuilds
    // them exactly once. Hidden, the panel holds no entries.
    readonly property var markerRowInputs: rowsSuspended ? null : ({
        sources: markerSources,
        revision: dataRevision,
        plot: showPlotHarmonics,
        shown: visible
    })

    onMarkerRowInputsChanged: {
        if (markerRowInputs !== null)
            markerRows = visible ? collectMarkerRows() : []
    }

    ListModel {
        id: visibleRows
        objectName: "visibleRows"
    }

    Timer {
        id: rowRefresh
        objectName: "rowRefresh"
        interval: 16
        repeat: false
        onTriggered: panel.updateRows()
    }

    Timer {
        id: maximumRefresh
        objectName: "maximumRefresh"
        interval: 0
        repeat: false
        onTriggered: panel.refreshMaximumMarkerState()
    }

    Connections {
        target: panel.analysisController
        ignoreUnknownSignals: true

        function onMarkersUpdated() {
            ++panel.sourceRevision
            maximumRefresh.restart()
        }
    }

    Connections {
        target: panel.harmonicModel
        ignoreUnknownSignals: true

        function onDataChanged() {
            ++panel.dataRevision
            maximumRefresh.restart()
        }
    }

    Component.onCompleted: {
        markerRows = visible ? collectMarkerRows() : []
        invalidateRows()
    }
    onAnalysisControllerChanged: maximumRefresh.restart()
    onHarmonicModelChanged: {
        if (!rowsBuilding())
            visibleRows.clear()
        invalidateRows()
        maximumRefresh.restart()
    }
    onMarkerCountChanged: {
        invalidateRows()
        maximumRefresh.restart()
    }
    onTableRowsChanged: invalidateRows()
    onEditingMarkerUuidChanged: invalidateRows()
    onRowHeightChanged: invalidateRows()
    onGapChanged: invalidateRows()
    onVisibleChanged: {
        invalidateRows()
        if (visible)
            maximumRefresh.restart()
    }

    // ---- helpers

    function isObject(value) {
        return value !== null && value !== undefined && (typeof value === "object" || typeof value === "function")
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function callController(name, args) {
        const controller = analysisController
        if (!isObject(controller) || typeof controller[name] !== "function")
            return undefined
        return controller[name].apply(controller, args)
    }

    function countOf(value) {
        const number = Number(value)
        return isFinite(number) && number > 0 ? Math.floor(number) : 0
    }

    function sumCounts(sources) {
        let total = 0
        for (let i = 0; i < sources.length; ++i)
            total += countOf(sources[i].count)
        return total
    }

    // An element of a list of markers given as an array or a model.
    function listElement(list, index) {
        if (!isObject(list))
            return null
        if (typeof list.get === "function")
            return list.get(index)
        return list[index]
    }

    // ---- functions

    function saveChanges() {
        const controller = analysisController
        if (!isObject(controller))
            return
        callController("saveCurrentMarkers", [])
        callController("markersUpdated", [])
    }

    function setMarkerProperty(index, name, value) {
        if (!(index >= 0) || !isObject(harmonicModel))
            return
        harmonicModel.setProperty(index, name, value)
        saveChanges()
    }

    function refreshMaximumMarkerState() {
        maximumMarkerInstalled = isObject(analysisController) && isObject(harmonicModel)
                && Number(harmonicModel.count) > 0 && callController("hasHarmonicAtMaximum", []) === true
    }

    function markerIdentity(marker, index) {
        if (isObject(marker)) {
            const scriptId = textOf(marker.calculatedSourceId)
            if (scriptId.length > 0)
                return "script:" + scriptId
            const uuid = textOf(marker.markerUuid)
            if (uuid.length > 0)
                return "marker:" + uuid
        }
        return "index:" + String(index)
    }

    function collectMarkerSources(model, controller, plotMode, revision, storedRevision) {
        if (!isObject(model))
            return []
        if (plotMode && isObject(controller)) {
            const list = callController("plotHarmonicSources", [])
            const sources = []
            const count = isObject(list) ? countOf(list.length) : 0
            for (let i = 0; i < count; ++i) {
                if (isObject(list[i]))
                    sources.push(list[i])
            }
            return sources
        }
        let spectrumVisible = true
        if (isObject(controller)) {
            const comparison = callController("activeMarkerComparison", [])
            if (isObject(comparison))
                spectrumVisible = comparison.visible !== false && comparison.detached !== true
            else
                spectrumVisible = controller.primarySpectrumVisible !== false
        }
        return [{
            key: isObject(controller) ? textOf(callController("activeMarkerRecordKey", [])) : "",
            label: "",
            markers: null,
            spectrumVisible: spectrumVisible,
            count: countOf(model.count)
        }]
    }

    function collectMarkerRows() {
        const rowsFound = []
        const model = harmonicModel
        const sources = markerSources
        for (let s = 0; s < sources.length; ++s) {
            const source = sources[s]
            const key = textOf(source.key)
            const spectrumVisible = source.spectrumVisible !== false
            let list = source.markers
            if ((list === null || list === undefined) && showPlotHarmonics && isObject(analysisController))
                list = callController("spectrumHarmonicsForKey", [key])
            const count = countOf(source.count)
            for (let i = 0; i < count; ++i) {
                const marker = isObject(list) ? listElement(list, i) : isObject(model) ? model.get(i) : null
                if (!isObject(marker))
                    continue
                rowsFound.push({
                    uid: JSON.stringify([key, markerIdentity(marker, i)]),
                    spectrumKey: key,
                    spectrumLabel: textOf(source.label),
                    markerIndex: i,
                    spectrumVisible: spectrumVisible,
                    marker: marker,
                    markerVisible: spectrumVisible && marker.markerVisible !== false
                })
            }
        }
        return rowsFound
    }

    function groupMarkerRows(entries) {
        const result = []
        let group = null
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            if (group === null || entry.spectrumKey !== group.spectrumKey) {
                group = {
                    uid: JSON.stringify([entry.spectrumKey]),
                    spectrumKey: entry.spectrumKey,
                    label: entry.spectrumLabel.length > 0 ? entry.spectrumLabel : "Все гармонические маркеры",
                    spectrumVisible: entry.spectrumVisible,
                    count: 0,
                    visibleCount: 0,
                    groupHeader: true
                }
                result.push(group)
            }
            ++group.count
            if (entry.markerVisible)
                ++group.visibleCount
            result.push(entry)
        }
        return result
    }

    function setMarkerGroupVisible(key, visible) {
        if (!isObject(analysisController) || !isObject(harmonicModel))
            return
        changingGroupVisibility = true
        try {
            const groupKey = textOf(key)
            if (groupKey.length > 0) {
                callController("setSpectrumToolGroupVisible", [groupKey, visible, false])
            } else {
                const model = harmonicModel
                for (let i = 0; i < model.count; ++i) {
                    if ((model.get(i).markerVisible !== false) !== visible)
                        model.setProperty(i, "markerVisible", visible)
                }
                saveChanges()
            }
        } finally {
            changingGroupVisibility = false
        }
    }

    function restoreCalculatedMarkers() {
        const controller = analysisController
        const viewport = scrollViewport
        const offset = viewport ? viewport.contentY - viewport.originY : 0
        if (!isObject(controller))
            return
        if (callController("restoreCalculatedHarmonics", []) !== true || !viewport)
            return
        Qt.callLater(() => {
            if (panel.analysisController !== controller || panel.scrollViewport !== viewport || !panel.visible)
                return
            viewport.contentY = viewport.originY
                    + Math.max(0, Math.min(offset, Math.max(0, viewport.contentHeight - viewport.height)))
        })
    }

    // ---- row window

    function invalidateRows() {
        preparedTop = Infinity
        preparedBottom = -Infinity
        scheduleRows()
    }

    function scheduleRows() {
        if (!visible) {
            if (visibleRows.count > 0 && !rowRefresh.running)
                rowRefresh.start()
            return
        }
        const margin = Math.max(rowHeight, 0.2 * rows.viewportHeight)
        if ((rows.viewportTop < preparedTop + margin
             || rows.viewportTop + rows.viewportHeight > preparedBottom - margin) && !rowRefresh.running)
            rowRefresh.start()
    }

    // Whether a row is still being built in the background (inside the
    // explorer, which is built so, its rows are too). Qt 6.4 crashes when such
    // a row is removed (its combo box is destroyed half made), so the rows
    // change only once every row is built.
    function rowsBuilding(): bool {
        for (let i = 0; i < rowRepeater.count; ++i) {
            if (rowRepeater.itemAt(i) === null)
                return true
        }
        return false
    }

    function updateRows() {
        if (rowsBuilding()) {
            rowRefresh.restart()
            return
        }
        const table = tableRows
        const n = table.length
        if (!visible || n === 0) {
            visibleRows.clear()
            return
        }
        const pitch = rowHeight + gap
        const overscan = Math.max(2 * pitch, 0.6 * rows.viewportHeight)
        const top = rows.viewportTop
        const first = Math.max(0, Math.floor((top - overscan) / pitch))
        const last = Math.min(n - 1, Math.ceil((top + rows.viewportHeight + overscan) / pitch))
        const wantedIndices = []
        for (let i = first; i <= last; ++i)
            wantedIndices.push(i)
        if (editingMarkerUuid.length > 0) {
            for (let i = 0; i < n; ++i) {
                if (table[i].uid === editingMarkerUuid) {
                    if (i < first || i > last)
                        wantedIndices.push(i)
                    break
                }
            }
        }
        const wanted = wantedIndices.map(index => ({
            rowUuid: table[index].uid,
            rowIndex: index,
            groupHeader: table[index].groupHeader === true
        }))
        const wantedIds = Object.create(null)
        for (const row of wanted)
            wantedIds[row.rowUuid] = true
        for (let j = visibleRows.count - 1; j >= 0; --j) {
            if (wantedIds[visibleRows.get(j).rowUuid] !== true)
                visibleRows.remove(j)
        }
        for (let i = 0; i < wanted.length; ++i) {
            const row = wanted[i]
            let found = -1
            for (let j = i; j < visibleRows.count; ++j) {
                if (visibleRows.get(j).rowUuid === row.rowUuid) {
                    found = j
                    break
                }
            }
            if (found < 0) {
                visibleRows.insert(i, row)
                continue
            }
            if (found !== i)
                visibleRows.move(found, i, 1)
            if (visibleRows.get(i).rowIndex !== row.rowIndex)
                visibleRows.setProperty(i, "rowIndex", row.rowIndex)
        }
        preparedTop = first === 0 ? -Infinity : pitch * first
        preparedBottom = last >= n - 1 ? Infinity : pitch * (last + 1)
    }

    // ---- layout

    ColumnLayout {
        id: controls

        objectName: "harmonicControls"
        width: panel.width
        spacing: panel.gap

        AppButton {
            objectName: "addHarmonicButton"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(Theme.scaled(40), implicitHeight)
            densityMode: panel.densityMode
            accentButton: true
            text: "Добавить по максимуму"
            enabled: panel.isObject(panel.analysisController) && panel.analysisController.hasSpectrum === true
                     && panel.isObject(panel.harmonicModel) && !panel.maximumMarkerInstalled
            onClicked: panel.callController("addHarmonic", [])
        }

        AppButton {
            objectName: "restoreCalculatedHarmonicsButton"
            Layout.fillWidth: true
            densityMode: panel.densityMode
            text: "Восстановить расчётные маркеры"
            toolTipText: "Вернуть маркеры из результата расчёта. Маркеры, добавленные вручную, сохранятся."
            visible: panel.isObject(panel.analysisController) && panel.analysisController.hasCalculatedHarmonics === true
            enabled: panel.isObject(panel.harmonicModel)
            onClicked: panel.restoreCalculatedMarkers()
        }

        Rectangle {
            objectName: "harmonicTableHeader"
            visible: panel.markerCount > 0
            Layout.preferredWidth: panel.tableWidth
            Layout.preferredHeight: panel.applicationStyle.smallControlHeight + 2 * panel.inset
            color: panel.applicationStyle.controlColor
            border.width: panel.applicationStyle.borderWidth
            border.color: panel.applicationStyle.subtleBorderColor
            radius: panel.applicationStyle.controlRadius

            Row {
                anchors.fill: parent
                anchors.leftMargin: panel.inset
                anchors.rightMargin: panel.inset
                spacing: panel.gap

                // qmllint disable unqualified
                Repeater {
                    model: [["Имя маркера", panel.nameWidth], ["X, Гц", panel.frequencyWidth],
                        ["Кол-во", panel.countWidth], ["Мод., Гц", panel.frequencyWidth],
                        ["Кол-во", panel.countWidth], ["Оформление", panel.optionsWidth]]

                    AppLabel {
                        required property var modelData

                        objectName: "harmonicHeaderLabel"
                        width: modelData[1]
                        height: parent ? parent.height : 0
                        text: modelData[0]
                        font.pixelSize: panel.applicationStyle.fontSizeCaption
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Item {
        id: rows

        objectName: "harmonicRows"
        readonly property real contentTop: {
            const moved = rows.y + panel.y + (panel.parent ? panel.parent.y : 0)
            const viewport = panel.scrollViewport
            if (viewport && viewport.contentItem)
                return rows.mapToItem(viewport.contentItem, 0, 0).y + 0 * moved
            return moved
        }
        readonly property real viewportTop: panel.scrollViewport ? panel.scrollViewport.contentY - contentTop : 0
        readonly property real viewportHeight: panel.scrollViewport ? panel.scrollViewport.height : panel.height

        y: controls.implicitHeight + panel.gap
        width: panel.tableWidth
        height: panel.tableRows.length === 0 ? 0
                                             : panel.tableRows.length * (panel.rowHeight + panel.gap) - panel.gap

        onViewportTopChanged: panel.scheduleRows()
        onViewportHeightChanged: panel.scheduleRows()

        Repeater {
            id: rowRepeater

            objectName: "harmonicRowRepeater"
            model: visibleRows

            // qmllint disable unqualified
            delegate: FocusScope {
                id: row

                required property string rowUuid
                required property int rowIndex
                required property bool groupHeader

                readonly property var entry: {
                    const table = panel.tableRows
                    const candidate = rowIndex >= 0 && rowIndex < table.length ? table[rowIndex] : null
                    return candidate && candidate.uid === rowUuid ? candidate : null
                }
                readonly property var marker: entry && !groupHeader ? entry.marker : null
                readonly property var orders: marker ? HarmonicOrders.orders(marker.harmonicOrders, marker.harmonicCount)
                                                     : []
                readonly property int superharmonicCount: orders.filter(order => order > 1).length
                readonly property var modulations: marker && panel.isObject(panel.harmonicModel)
                                                   ? panel.harmonicModel.normalizedModulations(
                                                         marker.modulations ? marker.modulations : [],
                                                         marker.colorValue, marker.harmonicCount)
                                                   : []
                property int selectedModulation: 0
                readonly property int modulationIndex: modulations.length === 0 ? -1
                                                       : selectedModulation < modulations.length ? selectedModulation
                                                                                                 : 0
                readonly property var modulation: modulationIndex >= 0 ? modulations[modulationIndex]
                                                                       : ({ frequency: 0, count: 0 })
                readonly property string modulationKey: rowUuid + ":" + String(Math.max(0, modulationIndex))
                readonly property bool selectedMarker: {
                    if (!entry || groupHeader || !panel.isObject(panel.analysisController))
                        return false
                    const activeKey = panel.textOf(panel.callController("activeMarkerRecordKey", []))
                    return entry.spectrumKey === activeKey
                            && entry.markerIndex === panel.analysisController.selectedHarmonicIndex
                }

                objectName: groupHeader ? "harmonicGroupRow" : "harmonicMarkerRowFrame"
                y: rowIndex * (panel.rowHeight + panel.gap)
                width: rows.width
                height: panel.rowHeight
                visible: entry !== null
                enabled: panel.isObject(panel.analysisController) && entry !== null

                onActiveFocusChanged: {
                    if (activeFocus)
                        panel.editingMarkerUuid = rowUuid
                    else if (panel.editingMarkerUuid === rowUuid)
                        panel.editingMarkerUuid = ""
                }

                // The index of the row's marker in the live model, or -1;
                // may make the row's spectrum the active marker spectrum.
                function currentIndex() {
                    const controller = panel.analysisController
                    const model = panel.harmonicModel
                    // The entry as it is now: activating its spectrum rebuilds
                    // the entries, and this row's entry with them.
                    const current = entry
                    if (!marker || !current || !panel.isObject(controller) || !panel.isObject(model))
                        return -1
                    const identity = panel.markerIdentity(current.marker, current.markerIndex)
                    if (current.spectrumKey.length > 0
                            && panel.callController("activateMarkerSpectrum", [current.spectrumKey]) !== true)
                        return -1
                    const index = current.markerIndex
                    if (index >= Number(model.count))
                        return -1
                    if (identity === "index:" + String(index)
                            || panel.markerIdentity(model.get(index), index) === identity)
                        return index
                    return -1
                }

                function setMarkerVisible(shown) {
                    if (!entry)
                        return
                    if (entry.spectrumKey.length > 0)
                        panel.callController("setSpectrumHarmonicVisible", [entry.spectrumKey, entry.markerIndex, shown])
                    else
                        panel.setMarkerProperty(entry.markerIndex, "markerVisible", shown)
                }

                function updateModulation(frequency, count) {
                    const index = currentIndex()
                    if (index >= 0 && panel.harmonicModel.setModulationParameters(index, modulationIndex, frequency,
                                                                                  count) === true)
                        panel.saveChanges()
                }

                function modulationDescription(set, index) {
                    if (!panel.isObject(set))
                        return ""
                    const order = Number(set.harmonicOrder)
                    const label = panel.textOf(set.label)
                    return (order === 0 ? "Все гармоники" : "×" + String(order))
                            + " · " + (label.length > 0 ? label : "М" + String(index + 1))
                            + " · ±" + Number(set.frequency).toFixed(3) + " Гц · " + String(set.count)
                            + (set.markerVisible === false ? " (скрыта)" : "")
                }

                Rectangle {
                    objectName: "harmonicRowBackground"
                    anchors.fill: parent
                    radius: panel.applicationStyle.controlRadius
                    border.width: panel.applicationStyle.borderWidth
                    border.color: panel.applicationStyle.subtleBorderColor
                    color: row.groupHeader ? panel.applicationStyle.controlColor
                         : row.selectedMarker ? panel.applicationStyle.selectedColor
                         : panel.applicationStyle.panelAlternativeColor
                }

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    enabled: !row.groupHeader
                    onTapped: {
                        const index = row.currentIndex()
                        if (index >= 0)
                            panel.callController("selectMarker", ["harmonic", index])
                    }
                }

                Loader {
                    anchors.fill: parent
                    anchors.margins: panel.inset
                    active: row.groupHeader
                    focus: active
                    sourceComponent: groupHeaderContent
                }

                Loader {
                    anchors.fill: parent
                    anchors.margins: panel.inset
                    active: !row.groupHeader
                    focus: active
                    sourceComponent: markerRowContent
                }

                Component {
                    id: groupHeaderContent

                    RowLayout {
                        spacing: panel.gap

                        AppCheckBox {
                            objectName: "harmonicGroupVisibilityCheckBox"
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: 30
                            densityMode: panel.densityMode
                            enabled: row.entry !== null && row.entry.spectrumVisible === true
                            checked: row.entry !== null && row.entry.visibleCount === row.entry.count
                            partiallyChecked: row.entry !== null && row.entry.visibleCount > 0 && !checked
                            Accessible.name: "Показывать группу: " + (row.entry ? row.entry.label : "")
                            onToggled: {
                                const shown = checked
                                checked = Qt.binding(() => row.entry !== null
                                                     && row.entry.visibleCount === row.entry.count)
                                if (row.entry)
                                    panel.setMarkerGroupVisible(row.entry.spectrumKey, shown)
                            }
                        }
                        AppLabel {
                            objectName: "harmonicGroupLabel"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: row.entry ? row.entry.label + (row.entry.spectrumVisible ? "" : " · спектр скрыт")
                                            : ""
                            textFormat: Text.PlainText
                            color: row.entry && !row.entry.spectrumVisible ? panel.applicationStyle.disabledTextColor
                                                                            : panel.applicationStyle.textColor
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        AppLabel {
                            objectName: "harmonicGroupCount"
                            text: row.entry ? String(row.entry.visibleCount) + " / " + String(row.entry.count) : ""
                            color: panel.applicationStyle.secondaryTextColor
                            Accessible.name: row.entry ? "Видно маркеров: " + String(row.entry.visibleCount) + " из "
                                                         + String(row.entry.count) : ""
                        }
                    }
                }

                Component {
                    id: markerRowContent

                    RowLayout {
                        objectName: "harmonicMarkerRow"
                        spacing: panel.gap

                        RowLayout {
                            Layout.preferredWidth: panel.nameWidth
                            Layout.minimumWidth: panel.nameWidth
                            Layout.maximumWidth: panel.nameWidth
                            Layout.fillHeight: true
                            spacing: panel.gap

                            MarkerVisibilityCheckBox {
                                objectName: "harmonicVisibilityCheckBox"
                                densityMode: panel.densityMode
                                focusPolicy: Qt.TabFocus
                                enabled: row.entry !== null && row.entry.spectrumVisible === true
                                checked: row.entry !== null && row.entry.markerVisible === true
                                Accessible.name: "Показывать маркер"
                                onClicked: {
                                    const shown = checked
                                    checked = Qt.binding(() => row.entry !== null && row.entry.markerVisible === true)
                                    row.setMarkerVisible(shown)
                                }
                            }
                            AppTextField {
                                id: nameField

                                objectName: "harmonicNameField"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                Layout.fillHeight: true
                                densityMode: panel.densityMode
                                padding: panel.gap
                                text: row.marker ? panel.textOf(row.marker.markerName) : ""
                                maximumLength: 40
                                Accessible.name: "Имя маркера"
                                Accessible.description: row.entry ? row.entry.spectrumLabel : ""
                                background: Rectangle {
                                    radius: panel.applicationStyle.controlRadius
                                    color: nameField.activeFocus ? panel.applicationStyle.panelColor : "transparent"
                                    border.width: nameField.activeFocus ? panel.applicationStyle.focusBorderWidth : 0
                                    border.color: panel.applicationStyle.focusColor
                                }
                                onEditingFinished: {
                                    const index = row.currentIndex()
                                    const typed = text
                                    if (index >= 0 && panel.textOf(panel.harmonicModel.get(index).markerName) !== typed
                                            && panel.harmonicModel.setMarkerName(index, typed) === true)
                                        panel.saveChanges()
                                    text = Qt.binding(() => row.marker ? panel.textOf(row.marker.markerName) : "")
                                }

                                AppToolTip {
                                    objectName: "harmonicNameToolTip"
                                    text: row.entry ? row.entry.spectrumLabel : ""
                                    densityMode: panel.densityMode
                                }
                            }
                            AppComboBox {
                                objectName: "harmonicModulationSelector"
                                visible: row.modulations.length > 1
                                Layout.preferredWidth: 30
                                Layout.minimumWidth: 30
                                Layout.fillHeight: true
                                densityMode: panel.densityMode
                                displayText: ""
                                Accessible.name: "Выбрать набор боковых частот"
                                model: visible ? row.modulations.map((set, index) => row.modulationDescription(set, index))
                                               : []
                                currentIndex: row.modulationIndex
                                popupWidth: Math.min(Theme.scaled(310), panel.width)
                                // A new list (any edit of a set) resets the
                                // index to the first entry without touching
                                // the binding: show the row's set again. Only
                                // then: a choice in the list also changes the
                                // index first and is announced after, with
                                // the index it left.
                                onModelChanged: currentIndex = Qt.binding(() => row.modulationIndex)
                                onActivated: index => {
                                    row.selectedModulation = index
                                }
                            }
                        }
                        MarkerFrequencyField {
                            objectName: "harmonicFrequencyField"
                            Layout.preferredWidth: panel.frequencyWidth
                            Layout.minimumWidth: panel.frequencyWidth
                            Layout.maximumWidth: panel.frequencyWidth
                            Layout.fillHeight: true
                            densityMode: panel.densityMode
                            leftPadding: panel.gap
                            rightPadding: panel.gap
                            font.pixelSize: panel.applicationStyle.fontSizeCaption
                            horizontalAlignment: TextInput.AlignHCenter
                            numericMinimum: 0
                            Accessible.name: "Частота основной гармоники, Гц"
                            sourceValue: row.marker ? Number(row.marker.frequency) : 0
                            sourceOwner: panel.showPlotHarmonics ? null : panel.analysisController
                            sourceKey: row.rowUuid
                            onValueEdited: value => {
                                if (!row.marker || value === Number(row.marker.frequency))
                                    return
                                const index = row.currentIndex()
                                if (index >= 0)
                                    panel.callController("updateHarmonicFrequency", [index, value, false])
                            }
                        }
                        AppTextField {
                            id: superharmonicField

                            objectName: "superharmonicCountField"
                            readonly property int sourceCount: row.superharmonicCount
                            readonly property string sourceKey: row.rowUuid

                            Layout.preferredWidth: panel.countWidth
                            Layout.minimumWidth: panel.countWidth
                            Layout.maximumWidth: panel.countWidth
                            Layout.fillHeight: true
                            densityMode: panel.densityMode
                            padding: panel.gap
                            horizontalAlignment: TextInput.AlignHCenter
                            font.pixelSize: panel.applicationStyle.fontSizeCaption
                            numericInput: true
                            numericInteger: true
                            numericMinimum: 0
                            numericMaximum: 99
                            text: String(sourceCount)
                            Accessible.name: "Количество супергармоник"
                            onSourceKeyChanged: text = Qt.binding(() => String(sourceCount))
                            onEditingFinished: {
                                if (numericAcceptableInput && numberValue !== sourceCount
                                        && panel.isObject(panel.harmonicModel)
                                        && panel.harmonicModel.setSuperharmonicCount(row.currentIndex(), numberValue)
                                        === true)
                                    panel.saveChanges()
                                text = Qt.binding(() => String(sourceCount))
                            }
                            onActiveFocusChanged: {
                                if (!activeFocus && !numericAcceptableInput)
                                    text = Qt.binding(() => String(sourceCount))
                            }

                            AppToolTip {
                                objectName: "superharmonicToolTip"
                                text: row.orders.length > 0
                                      ? "Порядки: " + row.orders.map(order => "×" + String(order)).join(", ")
                                      : "Количество гармоник сверх основной"
                                densityMode: panel.densityMode
                            }
                        }
                        MarkerFrequencyField {
                            objectName: "modulationOffsetField"
                            Layout.preferredWidth: panel.frequencyWidth
                            Layout.minimumWidth: panel.frequencyWidth
                            Layout.maximumWidth: panel.frequencyWidth
                            Layout.fillHeight: true
                            densityMode: panel.densityMode
                            leftPadding: panel.gap
                            rightPadding: panel.gap
                            font.pixelSize: panel.applicationStyle.fontSizeCaption
                            horizontalAlignment: TextInput.AlignHCenter
                            numericMinimum: 0
                            Accessible.name: "Отступ боковых линий, Гц"
                            sourceValue: Number(row.modulation.frequency)
                            sourceOwner: panel.showPlotHarmonics ? null : panel.analysisController
                            sourceKey: row.modulationKey
                            onValueEdited: value => {
                                if (value !== Number(row.modulation.frequency))
                                    row.updateModulation(value, Number(row.modulation.count))
                            }

                            AppToolTip {
                                objectName: "modulationOffsetToolTip"
                                text: row.modulationIndex >= 0
                                      ? row.modulationDescription(row.modulation, row.modulationIndex)
                                      : "Отступ боковых линий от каждой гармоники, Гц"
                                densityMode: panel.densityMode
                            }
                        }
                        AppTextField {
                            objectName: "sidebandCountField"
                            readonly property int sourceCount: Number(row.modulation.count)
                            readonly property string sourceKey: row.modulationKey

                            Layout.preferredWidth: panel.countWidth
                            Layout.minimumWidth: panel.countWidth
                            Layout.maximumWidth: panel.countWidth
                            Layout.fillHeight: true
                            densityMode: panel.densityMode
                            padding: panel.gap
                            horizontalAlignment: TextInput.AlignHCenter
                            font.pixelSize: panel.applicationStyle.fontSizeCaption
                            numericInput: true
                            numericInteger: true
                            numericMinimum: 0
                            numericMaximum: Math.max(100, sourceCount)
                            text: String(sourceCount)
                            Accessible.name: "Количество боковых линий с каждой стороны"
                            onSourceKeyChanged: text = Qt.binding(() => String(sourceCount))
                            onEditingFinished: {
                                if (numericAcceptableInput && numberValue !== sourceCount)
                                    row.updateModulation(Number(row.modulation.frequency), numberValue)
                                text = Qt.binding(() => String(sourceCount))
                            }
                            onActiveFocusChanged: {
                                if (!activeFocus && !numericAcceptableInput)
                                    text = Qt.binding(() => String(sourceCount))
                            }
                        }
                        RowLayout {
                            Layout.preferredWidth: panel.optionsWidth
                            Layout.minimumWidth: panel.optionsWidth
                            Layout.maximumWidth: panel.optionsWidth
                            spacing: panel.gap

                            MarkerBoldButton {
                                objectName: "harmonicBoldButton"
                                densityMode: panel.densityMode
                                boldMarker: row.marker !== null && Number(row.marker.lineWidth) >= 2
                                onUserToggled: bold => panel.setMarkerProperty(row.currentIndex(), "lineWidth",
                                                                               bold ? 3 : 1)
                            }
                            AnalysisMarkerColorSelector {
                                objectName: "harmonicColorSelector"
                                densityMode: panel.densityMode
                                selectedColor: row.marker && panel.textOf(row.marker.colorValue).length > 0
                                               ? row.marker.colorValue : Theme.defaultHarmonicColor
                                onColorSelected: value => panel.setMarkerProperty(row.currentIndex(), "colorValue",
                                                                                  String(value))
                            }
                            MarkerRemoveButton {
                                objectName: "harmonicRemoveButton"
                                densityMode: panel.densityMode
                                Accessible.name: "Удалить маркер"
                                onClicked: {
                                    const index = row.currentIndex()
                                    if (index >= 0)
                                        panel.callController("removeHarmonic", [index])
                                }
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
