import QtQml

// Runs the bulk marker operations of the bulk marker window: apply (the
// default markers of each tab on every record of the ticked points) and clear
// (every marker of those records). It keeps no state: every value of a run is
// a property of `view`, so the window's texts and enabled states follow the
// run. The run advances in steps from the view's step timer, at most 32 steps
// and about 6 ms per tick; a point's records are read without blocking
// (requestPointResults, answered on pointResultsReady), once per point: a
// point under two objects (a row under each, with the point's id) is read
// once, through its first row, and the ticks of each of its rows apply to its
// records (markers belong to a record, whichever object shows it). A record
// without a loaded spectrum waits for one spectrum preview. Both waits stop the step
// timer and run the view's deadline timer. The bridge hands a point's rows
// as a list that makes each row when it is read (ResultRowList): a row is
// made when its step takes it. All marker changes of a run go into
// one marker batch of the analysis controller: committed at the end, rolled
// back on cancel. Every step, adapter call and answer is guarded: a failure
// counts as an error and the run goes on.
QtObject {
    id: controller

    required property var view

    readonly property int maximumStepsPerTick: 32
    readonly property int sliceMilliseconds: 6
    readonly property int recordLimit: 5000
    readonly property int previewPointLimit: 4096
    readonly property var spectrumPattern: /спектр|spectrum|fft|частот|frequency|гц|hz/i

    readonly property string noTagText: "Выберите тег результатов"
    readonly property string rangesText: "Укажите границы полосы «От» и «До» для всех выбранных точек или их групп"
    readonly property string beginFailedText: "Не удалось начать операцию с маркерами"
    readonly property string commitFailedText: "Не удалось сохранить изменения маркеров"
    readonly property string cancelledText: "Операция с маркерами отменена. Изменения не сохранены."

    // ---- helpers ----

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function countOf(value) {
        const number = Number(value)
        return isFinite(number) ? number : 0
    }

    function lengthOf(list) {
        return list && typeof list.length === "number" ? list.length : 0
    }

    function hasFunction(object, name) {
        try {
            return !!object && typeof object[name] === "function"
        } catch (error) {
            return false
        }
    }

    // A list of the bridge that makes each row when it is read (at(i)).
    function isRowList(list) {
        return !!list && !Array.isArray(list) && hasFunction(list, "at") && hasFunction(list, "head")
    }

    function rowAt(list, index) {
        return isRowList(list) ? list.at(index) : list[index]
    }

    function isMissing(value) {
        return value === undefined || value === null || (typeof value === "string" && value === "")
    }

    function statistics() {
        const stats = view.applyStatistics
        return stats && typeof stats === "object" ? stats : {}
    }

    // Counters of the run, changed in place (progressRevision publishes
    // them). A missing field of a marker function's answer adds nothing.
    function add(field, amount) {
        const stats = statistics()
        stats[field] = countOf(stats[field]) + countOf(amount)
    }

    function count(field) {
        add(field, 1)
    }

    function fail(text) {
        view.operationFeedback = text
        view.operationFeedbackError = true
        if (view.analysisController)
            view.analysisController.statusMessage = text
    }

    function ready() {
        return !view.applyInProgress && !!view.analysisController && !!view.kvrdAdapter && !!view.resultAdapter
    }

    function resultTag() {
        try {
            return textOf(view.analysisController.selectedResultTag).trim()
        } catch (error) {
            return ""
        }
    }

    function pointReadAwaited() {
        return !isMissing(view.pendingPointRequestId)
    }

    function previewAwaited() {
        return view.pendingPreviewRequestId !== null && view.pendingPreviewRequestId !== undefined
    }

    function waiting() {
        return pointReadAwaited() || previewAwaited()
    }

    // Restarts the step timer while a run goes on and nothing is awaited.
    function resumeSteps() {
        if (view.applyInProgress && !waiting() && !view.markerApplyTimerObject.running)
            view.markerApplyTimerObject.start()
    }

    function emptyApplyStatistics() {
        return {
            harmonicPoints: view.selectedPointCount,
            harmonicBandPoints: view.harmonicBandSelectedPointCount,
            bandPoints: view.bandSelectedPointCount,
            missingRanges: view.selectedRangesMissingCount(),
            invalidRanges: view.selectedRangesInvalidCount(),
            processedPoints: 0,
            processedRecords: 0,
            recordsFound: 0,
            recordsMissing: 0,
            withExceedances: 0,
            withoutExceedances: 0,
            applied: 0,
            replaced: 0,
            duplicates: 0,
            invalidPoints: 0,
            errors: 0
        }
    }

    function emptyClearStatistics() {
        return {
            processedPoints: 0,
            processedRecords: 0,
            recordsFound: 0,
            recordsMissing: 0,
            withExceedances: 0,
            withoutExceedances: 0,
            applied: 0,
            cleared: 0,
            duplicates: 0,
            invalidPoints: 0,
            errors: 0
        }
    }

    // ---- start and cancel ----

    function startOperation(mode) {
        if (!ready())
            return
        view.invalidateApplicationPreview()
        const tag = resultTag()
        if (tag === "") {
            fail(noTagText)
            return
        }
        const rows = view.selectedOperationRows()
        if (lengthOf(rows) === 0)
            return
        if (mode === "clear") {
            view.invalidateApplicationPreview()
        } else if (!view.selectedRangesValid()) {
            fail(rangesText)
            return
        }
        let begun = false
        try {
            begun = hasFunction(view.analysisController, "beginMarkerBatch")
                    && view.analysisController.beginMarkerBatch() === true
        } catch (error) {
            begun = false
        }
        if (!begun) {
            fail(beginFailedText)
            return
        }
        view.pendingPointRows = pointReads(rows)
        view.pendingPointIndex = 0
        view.pendingRecords = []
        view.pendingRecordIndex = 0
        view.pendingRecordPointName = ""
        view.pendingRecordRowKey = ""
        view.pendingResultTag = tag
        view.pendingPointRequestId = null
        view.operationMode = mode
        view.applyStatistics = mode === "clear" ? emptyClearStatistics() : emptyApplyStatistics()
        view.progressRevision += 1
        view.applyInProgress = true
        view.markerApplyTimerObject.start()
    }

    function startMarkerApplication() {
        startOperation("apply")
    }

    function startMarkerClearing() {
        startOperation("clear")
    }

    function cancelMarkerOperation() {
        if (!view.applyInProgress)
            return
        view.markerApplyTimerObject.stop()
        view.previewTimeoutTimerObject.stop()
        discardPendingPointRequest()
        discardPendingPreview()
        try {
            if (hasFunction(view.analysisController, "rollbackMarkerBatch"))
                view.analysisController.rollbackMarkerBatch()
        } catch (error) {
            // The run ends all the same; the batch stays for the next opening to drop.
        }
        view.applyInProgress = false
        resetPendingOperationState()
        view.invalidateApplicationPreview()
        if (view.analysisController)
            view.analysisController.statusMessage = cancelledText
    }

    // ---- steps ----

    function processMarkerBatch() {
        const clock = () => view.sliceNow()
        const deadline = clock() + sliceMilliseconds
        let steps = 0
        do {
            try {
                processNextPoint()
            } catch (error) {
                if (view.applyInProgress)
                    count("errors")
                resumeSteps()
            }
            ++steps
        } while (view.applyInProgress && view.markerApplyTimerObject.running && !waiting()
                 && steps < maximumStepsPerTick && clock() < deadline)
        view.progressRevision += 1
    }

    // The rows to read, one per point (its row's `nodeId`, else its node):
    // the point's first row, which carries the keys of all of its rows in
    // `rowKeys`.
    function pointReads(rows) {
        const reads = []
        const byId = new Map()
        const byNode = new Map()
        for (let i = 0; i < lengthOf(rows); ++i) {
            const row = rows[i]
            const id = textOf(row ? row.nodeId : "")
            const node = row ? row.sourceNode : null
            const key = textOf(row ? row.key : "")
            const earlier = id !== "" ? byId.get(id) : node ? byNode.get(node) : undefined
            if (earlier) {
                earlier.rowKeys.push(key)
                continue
            }
            const read = Object.assign({}, row)
            read.rowKeys = [key]
            reads.push(read)
            if (id !== "")
                byId.set(id, read)
            else if (node)
                byNode.set(node, read)
        }
        return reads
    }

    // The keys of the rows whose ticks apply to the records read for the
    // row of rowKey.
    function rowKeysOf(rowKey) {
        const row = view.pendingPointRows[view.pendingPointIndex - 1]
        return row && textOf(row.key) === textOf(rowKey) && lengthOf(row.rowKeys) > 0 ? row.rowKeys : [rowKey]
    }

    function processNextPoint() {
        if (!view.applyInProgress || waiting())
            return
        const records = view.pendingRecords
        if (view.pendingRecordIndex < lengthOf(records)) {
            const raw = rowAt(records, view.pendingRecordIndex)
            view.pendingRecordIndex += 1
            const pointName = view.pendingRecordPointName
            const rowKey = view.pendingRecordRowKey
            if (view.pendingRecordIndex >= lengthOf(records)) {
                view.pendingRecords = []
                view.pendingRecordIndex = 0
                view.pendingRecordPointName = ""
                view.pendingRecordRowKey = ""
            }
            processRawRecord(raw, pointName, rowKey)
            return
        }
        if (view.pendingPointIndex >= lengthOf(view.pendingPointRows)) {
            finishMarkerApplication()
            return
        }
        const row = view.pendingPointRows[view.pendingPointIndex]
        view.pendingPointIndex += 1
        count("processedPoints")
        requestPointRecords(row)
    }

    // Starts the non-blocking read of a point's records. A refused request
    // counts as a point without records, as an empty synchronous read would.
    function requestPointRecords(row) {
        let requestId = null
        try {
            requestId = view.kvrdAdapter.requestPointResults(row ? row.sourceNode : null, view.pendingResultTag,
                                                             recordLimit)
        } catch (error) {
            count("errors")
            return
        }
        if (isMissing(requestId)) {
            count("recordsMissing")
            return
        }
        view.markerApplyTimerObject.stop()
        view.pendingPointRequestId = String(requestId)
        view.previewTimeoutTimerObject.restart()
    }

    function isPointResultsRequest(requestId) {
        return view.applyInProgress && pointReadAwaited() && String(requestId) === String(view.pendingPointRequestId)
    }

    // The answer of the point read: rows go to the pending records, anything
    // else counts as a point without records. "cancelled" answers belong to a
    // read given up already (or cancelled from the task list, in which case
    // the deadline ends the wait).
    function handlePointResults(requestId, response) {
        if (!isPointResultsRequest(requestId))
            return
        if (response && response.ok === false && textOf(response.errorCode) === "cancelled")
            return
        view.pendingPointRequestId = null
        view.previewTimeoutTimerObject.stop()
        try {
            const row = view.pendingPointRows[view.pendingPointIndex - 1]
            const data = response && response.ok !== false ? response.data : null
            const results = data && data.results ? data.results : null
            // The reply's own list when it is one within the limit (nothing
            // changes it), else a copy of its first rows: a list grown row
            // by row is made again at every doubling. The bridge's row list
            // stays one: its rows are made one at a time as they are worked.
            const rows = isRowList(results) ? (results.length <= recordLimit ? results : results.head(recordLimit))
                : Array.isArray(results) && results.length <= recordLimit
                ? results : Array.prototype.slice.call(results || [], 0, recordLimit)
            if (rows.length === 0) {
                count("recordsMissing")
            } else {
                view.pendingRecords = rows
                view.pendingRecordIndex = 0
                view.pendingRecordPointName = row ? textOf(row.name) : ""
                view.pendingRecordRowKey = row ? textOf(row.key) : ""
                add("recordsFound", rows.length)
            }
        } catch (error) {
            count("errors")
        }
        view.progressRevision += 1
        resumeSteps()
    }

    function discardPendingPointRequest() {
        if (!pointReadAwaited())
            return
        const requestId = view.pendingPointRequestId
        view.pendingPointRequestId = null
        try {
            if (hasFunction(view.kvrdAdapter, "cancelPointResultsRequest"))
                view.kvrdAdapter.cancelPointResultsRequest(requestId)
        } catch (error) {
            // The read is forgotten all the same; its answer no longer matches.
        }
    }

    // ---- records ----

    function processRawRecord(rawResult, pointName, rowKey) {
        try {
            const name = textOf(pointName)
            const summary = view.resultAdapter.normalizeSummary(rawResult, name)
            if (!summary) {
                count("errors")
                return
            }
            count("processedRecords")
            if (view.operationMode === "clear") {
                const targets = [summary].concat(spectrumPlotRecords(rawResult, summary))
                for (const target of targets) {
                    const cleared = view.analysisController.clearMarkersForRecord(target)
                    add("cleared", cleared ? cleared.cleared : 0)
                    add("errors", cleared ? cleared.invalidRecords : 0)
                }
                return
            }
            count(summary.hasExceedance === true ? "withExceedances" : "withoutExceedances")
            let record = view.resultAdapter.normalize(rawResult, name, true, false)
            if (!record) {
                count("errors")
                return
            }
            const plotRecords = spectrumPlotRecords(rawResult, record)
            if (plotRecords.length > 0) {
                for (const plotRecord of plotRecords)
                    applyMarkerForRecord(plotRecord, rowKey)
                return
            }
            record = displayedRecordWithLoadedSpectrum(record)
            const analysis = view.analysisController
            const key = textOf(analysis.recordKey(record))
            if (lengthOf(record.spectrumPoints) < 2 && key !== "" && key === textOf(analysis.currentRecordKey)
                    && lengthOf(analysis.spectrumPoints) > 1)
                record.spectrumPoints = analysis.spectrumPoints
            if (lengthOf(record.spectrumPoints) < 2) {
                requestPreview(rawResult, record, rowKey)
                return
            }
            applyMarkerForRecord(record, rowKey)
        } catch (error) {
            view.pendingPreviewRequestId = null
            view.pendingPreviewRecord = null
            view.pendingPreviewRowKey = ""
            if (view.applyInProgress)
                count("errors")
            resumeSteps()
        }
    }

    function requestPreview(rawResult, record, rowKey) {
        view.markerApplyTimerObject.stop()
        view.pendingPreviewRecord = record
        view.pendingPreviewRowKey = textOf(rowKey)
        const requestId = view.kvrdAdapter.requestSpectrumPreview(rawResult, previewPointLimit,
                                                                  record.spectrumMaximumFrequency)
        if (isMissing(requestId)) {
            view.pendingPreviewRequestId = null
            view.pendingPreviewRecord = null
            view.pendingPreviewRowKey = ""
            count("errors")
            resumeSteps()
            return
        }
        view.pendingPreviewRequestId = requestId
        view.previewTimeoutTimerObject.restart()
    }

    function spectrumPlotRecords(rawResult, record) {
        const plots = view.resultAdapter.extractAllPlots(rawResult)
        const key = view.analysisController.recordKey(record)
        const out = []
        for (let p = 0; p < lengthOf(plots); ++p) {
            const plot = plots[p]
            if (!plot || !spectrumPattern.test(textOf(plot.title) + " " + textOf(plot.xAxisTitle)))
                continue
            const series = lengthOf(plot.series) > 0 ? plot.series : [{ points: plot.points }]
            for (let i = 0; i < series.length; ++i) {
                const plotRecord = view.resultAdapter.spectrumPlotRecord(record, plot, i, key)
                if (plotRecord)
                    out.push(plotRecord)
            }
        }
        return out
    }

    function displayedRecordWithLoadedSpectrum(record) {
        const analysis = view.analysisController
        const selected = analysis ? analysis.selectedRecord : null
        const loaded = analysis && analysis.spectrumPoints ? analysis.spectrumPoints : []
        if (!selected || lengthOf(loaded) < 2 || !record)
            return record
        const key = textOf(analysis.recordKey(record))
        const fileName = textOf(record.recordFileName), time = textOf(record.recordTime)
        const displayed = (key !== "" && key === textOf(analysis.currentRecordKey))
                          || (fileName !== "" && fileName === textOf(selected.recordFileName)
                              && time !== "" && time === textOf(selected.recordTime))
        if (!displayed)
            return record
        const copy = {}
        for (const name of Object.keys(selected))
            copy[name] = selected[name]
        copy.spectrumPoints = loaded
        return copy
    }

    function applyMarkerForRecord(record, rowKey) {
        const analysis = view.analysisController
        for (const key of rowKeysOf(rowKey)) {
            if (view.pointSelected(key, "harmonic"))
                addApplicationResult(analysis.applySingleHarmonicMarkerToRecordMaximum(record))
            if (view.pointSelected(key, "harmonicBand")) {
                const range = view.effectiveRange(key, "harmonicBand")
                addApplicationResult(analysis.applySingleHarmonicMarkerToRecordRange(record, range.from, range.to))
            }
            if (view.pointSelected(key, "band")) {
                const range = view.effectiveRange(key, "band")
                addApplicationResult(analysis.applySingleBandMarkerToRecordRange(record, range.from, range.to))
            }
        }
    }

    function addApplicationResult(applied) {
        if (!applied)
            return
        if (applied.missingSpectrum === true) {
            count("errors")
            return
        }
        add("applied", applied.applied)
        add("duplicates", applied.duplicates)
        add("invalidPoints", applied.invalidPoints)
    }

    // ---- previews ----

    function isMarkerPreviewRequest(requestId) {
        return view.applyInProgress && previewAwaited() && String(requestId) === String(view.pendingPreviewRequestId)
    }

    function clearPendingPreview() {
        view.pendingPreviewRequestId = null
        view.pendingPreviewRecord = null
        view.pendingPreviewRowKey = ""
    }

    function handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
        if (!isMarkerPreviewRequest(requestId))
            return
        const record = view.pendingPreviewRecord
        const rowKey = view.pendingPreviewRowKey
        view.previewTimeoutTimerObject.stop()
        clearPendingPreview()
        try {
            if (record && lengthOf(points) > 1) {
                record.spectrumPoints = points
                applyMarkerForRecord(record, rowKey)
            } else {
                count("errors")
            }
        } catch (error) {
            count("errors")
        }
        view.progressRevision += 1
        resumeSteps()
    }

    function handlePreviewFailed(previewType, requestId, message) {
        if (textOf(previewType) !== "spectrum" || !isMarkerPreviewRequest(requestId))
            return
        clearPendingPreview()
        view.previewTimeoutTimerObject.stop()
        count("errors")
        view.progressRevision += 1
        resumeSteps()
    }

    // The deadline of the awaited point read or preview.
    function handleWaitTimeout() {
        if (!view.applyInProgress || !waiting())
            return
        if (pointReadAwaited())
            discardPendingPointRequest()
        else
            discardPendingPreview()
        count("errors")
        view.progressRevision += 1
        resumeSteps()
    }

    function discardPendingPreview() {
        if (previewAwaited() && hasFunction(view.kvrdAdapter, "cancelPreview")) {
            try {
                view.kvrdAdapter.cancelPreview("spectrum", view.pendingPreviewRequestId)
            } catch (error) {
                // The preview is forgotten all the same; its answer no longer matches.
            }
        }
        clearPendingPreview()
    }

    function resetPendingOperationState() {
        discardPendingPointRequest()
        discardPendingPreview()
        view.pendingPointRows = []
        view.pendingPointIndex = 0
        view.pendingRecords = []
        view.pendingRecordIndex = 0
        view.pendingRecordPointName = ""
        view.pendingRecordRowKey = ""
        view.pendingResultTag = ""
        view.progressRevision += 1
    }

    // ---- end ----

    function finishMarkerApplication() {
        view.markerApplyTimerObject.stop()
        view.previewTimeoutTimerObject.stop()
        let committed = false
        try {
            committed = hasFunction(view.analysisController, "commitMarkerBatch")
                        && view.analysisController.commitMarkerBatch() === true
        } catch (error) {
            committed = false
        }
        view.applyInProgress = false
        discardPendingPointRequest()
        discardPendingPreview()
        view.selectionSnapshot = view.copySelection(view.selectedPointKeys)
        view.harmonicBandSelectionSnapshot = view.copySelection(view.harmonicBandSelectedPointKeys)
        view.bandSelectionSnapshot = view.copySelection(view.bandSelectedPointKeys)
        if (!committed) {
            resetPendingOperationState()
            fail(commitFailedText)
            return
        }
        const stats = statistics()
        const n = name => countOf(stats[name])
        const separator = " \u00b7 "
        const clear = view.operationMode === "clear"
        if (view.analysisController) {
            view.analysisController.statusMessage = clear
                ? "Очистка маркеров: удалено " + n("cleared") + separator + "обработано точек: " + n("processedPoints")
                  + separator + "обработано записей: " + n("processedRecords") + separator + "без записей: "
                  + n("recordsMissing") + separator + "ошибок: " + n("errors")
                : "Маркеры: добавлено " + n("applied") + separator + "обработано точек: " + n("processedPoints")
                  + separator + "обработано всех записей: " + n("processedRecords") + separator + "без записей: "
                  + n("recordsMissing") + separator + "ошибок: " + n("errors")
        }
        view.operationFeedback = clear
            ? "Удалено: " + n("cleared") + separator + "ошибок: " + n("errors") + separator + "записей: "
              + n("processedRecords")
            : "Добавлено: " + n("applied") + separator + "ошибок: " + n("errors") + separator + "дубликатов: "
              + n("duplicates") + separator + "вне диапазона: " + n("invalidPoints") + separator + "записей: "
              + n("processedRecords")
        view.operationFeedbackError = n("errors") > 0 || (!clear && n("applied") === 0)
        view.applyRequested(view.selectedOperationRows())
        resetPendingOperationState()
    }

    function operationProgressText() {
        const stats = statistics()
        const n = name => countOf(stats[name])
        const total = lengthOf(view.pendingPointRows)
        const taken = Math.min(view.pendingPointIndex, total)
        const separator = " \u00b7 "
        const part = view.operationMode === "clear" ? "удалено: " + n("cleared") : "добавлено: " + n("applied")
        return "Точки: " + taken + "/" + total + separator + "записи: " + n("processedRecords") + separator + part
               + separator + "ошибки: " + n("errors")
    }
}
