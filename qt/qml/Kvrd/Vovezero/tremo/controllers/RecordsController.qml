import QtQml
import Kvrd.Vovezero
import "../utils" // qmllint disable unused-imports

// The records of the route node that is current in the explorer workspace:
// one read per selected result tag, each filtered by that tag's own periods,
// merged so that a result appears once and a plain recording disappears as
// soon as a result of the same recording is present, then summarised into
// `model` in 1 ms timer batches (at most 32 rows or about 6 ms each) and
// sorted results first, newest first. It also keeps the current record, the
// Shift range over the list, the deferred read of a selected record's full
// result, a cache of the last 8 normalised records and the contents of a
// records drag.
//
// A read asked with the summary options of the present rules and point
// returns each row's summary built on the pool, which the batches take as it
// is while those options still hold; the other rows are summarised by
// resultAdapter.normalizeSummary. The merge of a load's rows and the order of
// the summaries are worked out in C++ (RecordMergeTools); lists of the rows'
// count are made at once (ScriptLists). All other work runs on the GUI thread.
// Replies of the adapter count only while they still belong to the load or
// selection that asked for them: a records reply by its request id, a details
// reply by its id, the dataset revision (raised by every cancelPendingLoad)
// and the selected row. Maps keyed by project data are prototype-free;
// identities are tuples joined by U+001F.
QtObject {
    id: controller

    readonly property DateTimeUtils dateTimeUtils: DateTimeUtils {}

    property var kvrdAdapter: null
    property var resultAdapter: null
    property var selectionController: null
    property var model: null
    property var session: null

    property var currentNode: null
    property var pendingResultReference: null
    property var rawResults: []
    property var availableTags: []
    property var loadedResultTags: []
    property var selectedTagFilters: []
    readonly property var selectedResultTags: filterTags(selectedTagFilters)
    readonly property string diagnosticTagPrompt:
        "Выберите тег и нажмите «Выбрать», чтобы загрузить результаты диагностики"
    readonly property string missingDiagnosticResultMessage: {
        if (selectedResultTags.length === 0)
            return "Тег диагностики не выбран"
        if (loading)
            return "Загрузка результатов диагностики…"
        if (errorMessage !== "")
            return "Результат диагностики не загружен"
        if (selectedResultTags.length === 1)
            return "Для этой записи нет результата по выбранному тегу"
        return "Для этой записи нет результатов по выбранным тегам"
    }
    property var masterValueSample: null
    property string dateFrom: ""
    property string dateTo: ""
    property string resultTag: ""
    property string preferredResultTag: ""
    property int loadLimit: 5000
    property int initialLoadLimit: 250
    property int datasetRevision: 0
    property bool loading: false
    property bool performanceTimingEnabled: typeof kvrdPerformanceTiming !== "undefined" // qmllint disable unqualified
                                            && kvrdPerformanceTiming === true // qmllint disable unqualified
    property string statusMessage: "Записи ещё не загружены"
    property string errorMessage: ""
    property string activeRequestId: ""
    property var pendingLoad: null
    property var pendingSummaryBuild: null
    property bool suspended: false
    property var pausedLoadContext: null
    readonly property bool hasRecords: model !== null && model !== undefined && model.count > 0
    readonly property bool pointNodeSelected: isPointNode(currentNode)
    // The clock of the batch budget: a function answering milliseconds;
    // real time when unset.
    property var batchClock: null

    property int selectedIndex: -1
    property var selectedIndices: []
    property int selectionAnchor: -1
    property int selectionCursor: -1
    property var normalizedRecordCache: Object.create(null)
    property var normalizedCacheOrder: []
    property var normalizedCacheCosts: Object.create(null)
    // Beside rawResults, for each row the summary its read built on the pool
    // as { row, list, text } (the row, its summary list and the JSON text of
    // the options it was built under), or null.
    property var rawReadySummaries: []
    property real normalizedCacheBytes: 0
    property int normalizedCacheBudget: 67108864
    property string detailRequestId: ""
    property var pendingDetailSelection: null
    property bool detailsLoading: false

    readonly property int summaryBatchRows: 32
    readonly property int summaryBatchMilliseconds: 6
    readonly property int cachedRecordLimit: 8
    readonly property string identitySeparator: "\u001f"

    signal loaded(int visibleCount, int sourceCount)
    signal loadFailed(string message)
    signal recordActivated(var record, int index)

    readonly property Timer summaryBuildTimer: Timer {
        interval: 1
        repeat: false
        onTriggered: controller.processSummaryBatch()
    }

    readonly property Connections adapterConnections: Connections {
        target: controller.kvrdAdapter
        ignoreUnknownSignals: true
        function onRecordsReady(requestId, response) { controller.handleRecordsReply(requestId, response) }
        function onRecordDetailsReady(requestId, response) { controller.handleDetailsReply(requestId, response) }
    }

    readonly property Connections sessionConnections: Connections {
        target: controller.session
        ignoreUnknownSignals: true
        function onProjectAboutToChange() { controller.handleProjectAboutToChange() }
    }

    onSelectedIndexChanged: {
        if (selectedIndex < 0)
            clearRange()
    }
    onRawResultsChanged: clearRange()
    onSuspendedChanged: {
        if (suspended) {
            summaryBuildTimer.stop()
            return
        }
        if (pausedLoadContext !== null) {
            const context = pausedLoadContext
            pausedLoadContext = null
            requestNextTag(context)
        } else if (pendingSummaryBuild !== null) {
            summaryBuildTimer.restart()
        }
    }

    // --- Loading -----------------------------------------------------------

    function load(node, fromText, toText, tag, count, appendToExisting, restoreSelectedTags) {
        cancelPendingLoad()
        const started = Date.now()
        if (!componentsConnected()) {
            setError("Компоненты загрузки записей не подключены")
            return false
        }
        const previousNode = currentNode
        const resolved = resolveNode(node)
        const nodeChanged = !sameNode(previousNode, resolved)
        currentNode = resolved
        dateFrom = normalizedText(fromText, dateFrom)
        dateTo = normalizedText(toText, dateTo)
        const requestedTag = preferredResultTag !== "" ? preferredResultTag : normalizedText(tag, resultTag)
        resultTag = requestedTag
        const limit = normalizedCount(count, loadLimit)
        errorMessage = ""
        const appendMode = appendToExisting === true && !nodeChanged
        const selectedKey = !nodeChanged && validRow(selectedIndex) ? rowKey(model.get(selectedIndex), selectedIndex) : ""
        if (nodeChanged || (!appendMode && restoreSelectedTags !== true))
            selectedIndex = -1

        if (!isSet(currentNode)) {
            rawResults = []
            loadedResultTags = []
            model.reset()
            clearSelectedRecord()
            setError("Выберите узел или точку маршрута")
            return false
        }
        const period = parsePeriod(dateFrom, dateTo)
        const pointNode = isPointNode(currentNode)
        if (pointNode && !period.valid) {
            setError(period.error)
            return false
        }
        if (restoreSelectedTags !== true)
            rememberTagFilter(requestedTag, dateFrom, dateTo)
        const openReference = pendingResultReference
        pendingResultReference = null
        const queries = pointNode && (nodeChanged || restoreSelectedTags === true)
            ? selectedTagQueries(requestedTag, period) : [{ tag: requestedTag, periods: [period] }]
        const context = {
            period: period, requestedLimit: limit, requestedTag: requestedTag, selectedKey: selectedKey,
            openReference: openReference, appendMode: appendMode, queries: queries, queryIndex: 0, source: [],
            querySourceCount: 0, readErrors: [], timingStarted: started
        }
        if (nodeChanged || !pointNode) {
            rawResults = []
            loadedResultTags = []
            masterValueSample = null
            clearNormalizedCache()
            model.reset()
            clearSelectedRecord()
        }
        if (!pointNode && !supportsAsyncRecords()) {
            loading = false
            refreshAvailableTags(currentNode, requestedTag)
            statusMessage = "Точка маршрута не выбрана"
            loaded(0, 0)
            return true
        }
        return requestNextTag(context)
    }

    function loadSelectedTags(node, count) {
        return load(node, dateFrom, dateTo, resultTag, count, false, true)
    }

    function reload() {
        return loadSelectedTags(currentNode, loadLimit)
    }

    function openSavedResult(reference) {
        if (!isSet(reference) || !isSet(reference.pointNode))
            return false
        setPreferredResultTag(reference.tag)
        pendingResultReference = reference
        return load(reference.pointNode, "", "", reference.tag, loadLimit, true)
    }

    function requestNextTag(context) {
        if (!isSet(context))
            return false
        if (suspended) {
            pausedLoadContext = context
            return true
        }
        if (context.queryIndex >= context.queries.length) {
            context.preparedSource = true
            return applyLoadedResults(context.source, context)
        }
        const query = context.queries[context.queryIndex]
        context.requestedTag = query.tag
        loading = true
        statusMessage = query.tag !== ""
            ? "Загрузка результатов: тег «" + query.tag + "» (" + (context.queryIndex + 1) + "/"
              + context.queries.length + ")…"
            : "Загрузка записей точки…"
        if (supportsAsyncRecords()) {
            pendingLoad = context
            let requestId = ""
            if (context.summaryRequest === undefined)
                context.summaryRequest = summaryRequest()
            try {
                requestId = normalizedText(kvrdAdapter.requestRecords(currentNode, query.tag, context.requestedLimit,
                                                                      context.summaryRequest !== null
                                                                      ? context.summaryRequest.text : undefined), "")
            } catch (error) {
                requestId = ""
            }
            if (requestId === "") {
                pendingLoad = null
                return acceptTagReadFailure(context, "Не удалось начать загрузку записей")
            }
            activeRequestId = requestId
            return true
        }
        refreshAvailableTags(currentNode, query.tag)
        let rows = []
        if (query.tag !== "") {
            try {
                rows = kvrdAdapter.selectResultsByTag(query.tag, context.requestedLimit, currentNode)
            } catch (error) {
                return acceptTagReadFailure(context, errorText(error))
            }
        }
        return acceptTagResults(rows, context)
    }

    function handleRecordsReply(requestId, response) {
        if (pendingLoad === null || activeRequestId === "" || String(requestId) !== activeRequestId)
            return false
        const context = pendingLoad
        activeRequestId = ""
        pendingLoad = null
        if (!isSet(response) || response.ok !== true) {
            const message = isSet(response) ? normalizedText(response.errorMessage, "") : ""
            return acceptTagReadFailure(context, message !== "" ? message : "нет ответа")
        }
        const data = isSet(response.data) && typeof response.data === "object" ? response.data : {}
        mergeAvailableTags(listOf(data.tags))
        if (context.requestedTag === resultTag)
            masterValueSample = isSet(data.masterValueSample) ? data.masterValueSample : null
        if (!isPointNode(currentNode)) {
            loading = false
            statusMessage = "Точка маршрута не выбрана"
            loaded(0, 0)
            return true
        }
        return acceptTagResults(isSet(data.results) ? data.results : [], context, data.summaries)
    }

    // The read already kept the newest `requestedLimit` rows of the tag; the
    // periods filter what it returned.
    function acceptTagResults(source, context, summaries) {
        // A reply's list is read, never changed: only other forms are copied.
        const rows = Array.isArray(source) ? source : resultAdapter.toArray(source)
        const ready = readySummariesOf(rows, summaries, context.summaryRequest)
        if (context.ready === undefined)
            context.ready = []
        context.querySourceCount += rows.length
        const query = context.queries[context.queryIndex]
        const periods = isSet(query) && Array.isArray(query.periods) ? query.periods : []
        const taken = newList(rows.length)
        const takenReady = newList(rows.length)
        let count = 0
        for (let i = 0; i < rows.length; ++i) {
            for (let p = 0; p < periods.length; ++p) {
                if (isInsidePeriod(rows[i], periods[p])) {
                    taken[count] = rows[i]
                    takenReady[count] = ready[i]
                    ++count
                    break
                }
            }
        }
        taken.length = count
        takenReady.length = count
        context.source = joined(context.source, taken)
        context.ready = joined(context.ready, takenReady)
        context.queryIndex += 1
        return requestNextTag(context)
    }

    // A list of `length` places made at once (ScriptLists): a list of
    // thousands of rows grown row by row is made again at every doubling,
    // and each time the engine walks its free memory.
    function newList(length) {
        return length >= 64 ? ScriptLists.newList(length) : new Array(length)
    }

    // The elements of `first` and then of `second` in one list; either
    // itself when the other is empty.
    function joined(first, second) {
        if (second.length === 0)
            return first
        if (first.length === 0)
            return second
        const out = newList(first.length + second.length)
        for (let i = 0; i < first.length; ++i)
            out[i] = first[i]
        for (let i = 0; i < second.length; ++i)
            out[first.length + i] = second[i]
        return out
    }

    function acceptTagReadFailure(context, message) {
        const tag = normalizedText(context.requestedTag, "")
        const text = normalizedText(message, "")
        context.readErrors.push(tag !== "" ? "Тег «" + tag + "»: " + text : "Записи точки: " + text)
        return acceptTagResults([], context)
    }

    function applyLoadedResults(source, context) {
        if (!componentsConnected()) {
            setError("Компоненты загрузки записей не подключены")
            return false
        }
        const incoming = Array.isArray(source) ? source : resultAdapter.toArray(source)
        const incomingReady = source === context.source ? context.ready : []
        logTiming("query", context)
        const pointName = nodeNameOf(currentNode)
        const existing = context.appendMode ? rawResults : []

        if (context.preparedSource !== true)
            context.querySourceCount = incoming.length
        // Merged in C++ (RecordMergeTools.merge), with this controller's
        // period test and result identity where those are needed.
        const merge = RecordMergeTools.merge(existing, rawReadySummaries, incoming, incomingReady,
                                             context.preparedSource === true ? null
                                                                             : row => isInsidePeriod(row, context.period),
                                             row => textOf(resultAdapter.resultKey(row, nodeNameOf(currentNode))))
        const merged = merge.merged
        const mergedReady = merge.mergedReady
        const added = merge.added
        rawResults = merged
        rawReadySummaries = mergedReady
        clearNormalizedCache()
        loadedResultTags = distinctTags(merged)
        context.addedCount = added
        loading = true
        const request = summaryRequest()
        pendingSummaryBuild = { context: context, pointName: pointName, source: merged, index: 0,
                                summaries: newList(merged.length), summaryCount: 0,
                                ready: mergedReady, readyText: request !== null ? request.text : "",
                                readyNames: listOf(ResultSummaryTools.summaryFieldNames) }
        if (!suspended)
            summaryBuildTimer.restart()
        return true
    }

    function processSummaryBatch() {
        if (suspended || pendingSummaryBuild === null)
            return pendingSummaryBuild !== null
        const build = pendingSummaryBuild
        const started = batchNow()
        let taken = 0
        while (build.index < build.source.length && taken < summaryBatchRows
               && (taken === 0 || batchNow() - started < summaryBatchMilliseconds)) {
            const index = build.index
            build.index = index + 1
            ++taken
            const summary = summaryOf(build.source[index], index, build.pointName, build)
            if (summary !== null)
                build.summaries[build.summaryCount++] = summary
        }
        if (build.index < build.source.length) {
            summaryBuildTimer.restart()
            return true
        }
        return finishSummaryBuild(build)
    }

    // The row's summary: the one its read built when it was built under the
    // present options, else normalizeSummary's.
    function summaryOf(raw, index, pointName, build) {
        let summary = readySummaryOf(raw, index, build)
        if (summary === null) {
            summary = {}
            let built = null
            try {
                built = resultAdapter.normalizeSummary(raw, pointName)
            } catch (error) {
                built = null
            }
            if (!isSet(built) || typeof built !== "object")
                return null
            for (const name of Object.keys(built)) {
                if (name !== "rawResult")
                    summary[name] = built[name]
            }
        }
        const timestamp = dateTimeUtils.timestamp(summary.recordTime)
        summary.sourceResultIndex = index
        summary.recordTimeValid = isFinite(timestamp)
        summary.recordTimestamp = isFinite(timestamp) ? timestamp : 0
        return summary
    }

    // The summary options of the present rules and point for a records read,
    // with their JSON text; null when the adapter has none.
    function summaryRequest() {
        if (!isSet(resultAdapter) || typeof resultAdapter.summaryOptions !== "function")
            return null
        const options = resultAdapter.summaryOptions()
        if (!isSet(options) || typeof options !== "object")
            return null
        options.pointName = nodeNameOf(currentNode)
        return { options: options, text: JSON.stringify(options) }
    }

    // The ready summaries of a reply's rows, one per row (null where none).
    function readySummariesOf(rows, summaries, request) {
        const ready = newList(rows.length)
        const lists = isSet(request) && isSet(summaries) ? listOf(summaries) : []
        const matched = lists.length === rows.length
        for (let i = 0; i < rows.length; ++i)
            ready[i] = matched && isSet(lists[i]) ? { row: rows[i], list: lists[i], text: request.text } : null
        return ready
    }

    // The entry of a ready list at index when it belongs to that row.
    function readyEntry(list, index, row) {
        const entry = isSet(list) ? list[index] : null
        return isSet(entry) && entry.row === row ? entry : null
    }

    // A summary record from the row's ready list, its members in
    // normalizeSummary's order (a NaN priority travels as null); null when
    // the row has none built under the build's options.
    function readySummaryOf(raw, index, build) {
        if (!isSet(build) || build.readyText === "" || !isSet(raw) || typeof raw !== "object")
            return null
        const ready = readyEntry(build.ready, index, raw)
        if (ready === null || ready.text !== build.readyText)
            return null
        const names = build.readyNames
        const list = ready.list
        const summary = {}
        for (let i = 0; i < names.length; ++i)
            summary[names[i]] = list[i]
        if (summary.statePriority === null)
            summary.statePriority = NaN
        return summary
    }

    function finishSummaryBuild(build) {
        pendingSummaryBuild = null
        const context = build.context
        const count = build.summaryCount
        // Results first, newest first, then by position, ordered in C++.
        const order = RecordMergeTools.newestFirstOrder(build.summaries, count,
                                                        (left, right) => compareNewestFirst(left, right))
        const sourceCount = rawResults.length
        const sorted = newList(count)
        for (let i = 0; i < count; ++i)
            sorted[i] = build.summaries[order[i]]
        model.replace(sorted, sourceCount)
        loading = false
        const rows = model.count

        let row = 0
        if (context.selectedKey !== "") {
            const found = model.indexByKey(context.selectedKey)
            if (found >= 0)
                row = found
        }
        if (isSet(context.openReference)) {
            row = rowOfReference(context.openReference, rows)
            if (row < 0) {
                clearSelectedRecord()
                statusMessage = "Расчёт сохранён, но не найден среди загруженных записей. "
                                + "Список не переключён на другой расчёт."
                loaded(rows, sourceCount)
                return true
            }
        }
        if (rows > 0) {
            if (!select(row)) {
                loaded(rows, sourceCount)
                return false
            }
            statusMessage = detailsLoading ? "Загрузка выбранной записи…" : loadedStatus(context, rows, sourceCount)
        } else {
            clearSelectedRecord()
            if (context.querySourceCount > 0)
                statusMessage = "За выбранные периоды записей нет"
            else if (selectedResultTags.length > 0)
                statusMessage = "Для точки нет результатов выбранных тегов"
            else
                statusMessage = "У точки нет записей"
        }
        if (context.readErrors.length > 0) {
            errorMessage = (selectedResultTags.length > 0 ? "Не удалось загрузить часть результатов: "
                                                          : "Не удалось загрузить записи точки: ")
                           + context.readErrors.join("; ")
            statusMessage += " · " + errorMessage
            loadFailed(errorMessage)
        }
        loaded(rows, sourceCount)
        logTiming("complete", context)
        return true
    }

    function loadedStatus(context, rows, sourceCount) {
        let text = "Загружено записей: " + rows
        if (rows !== sourceCount)
            text += " из " + sourceCount
        if (context.requestedLimit < loadLimit && sourceCount >= context.requestedLimit)
            text += " · последние " + context.requestedLimit
        if (selectedResultTags.length > 0)
            text += " · выбранных тегов: " + selectedResultTags.length
        else
            text += " · тег диагностики не выбран"
        if (context.appendMode)
            text += " · добавлено: " + context.addedCount
        return text
    }

    function rowOfReference(reference, rows) {
        const resultId = textOf(reference.resultID)
        const recordUuid = textOf(reference.recordUUID)
        for (let i = 0; i < rows; ++i) {
            const raw = rawResultForSummary(model.get(i))
            if (isSet(raw) && textOf(raw.resultID) === resultId && textOf(raw.recordUUID) === recordUuid)
                return i
        }
        return -1
    }

    function logTiming(stage, context) {
        if (!performanceTimingEnabled)
            return
        console.info(["[records]", stage, "ms=", Date.now() - Number(context.timingStarted)].join(" "))
    }

    // --- Tags, filters and periods -----------------------------------------

    function rememberTagFilter(tag, fromText, toText) {
        const text = normalizedText(tag, "")
        if (text === "")
            return
        const from = normalizedText(fromText, "")
        const to = normalizedText(toText, "")
        const filters = Array.isArray(selectedTagFilters) ? selectedTagFilters : []
        for (let i = 0; i < filters.length; ++i) {
            if (filterTag(filters[i]) === text && normalizedText(filters[i].fromText, "") === from
                    && normalizedText(filters[i].toText, "") === to)
                return
        }
        selectedTagFilters = filters.concat([{ tag: text, fromText: from, toText: to }])
    }

    function selectedTagQueries(fallbackTag, fallbackPeriod) {
        const filters = Array.isArray(selectedTagFilters) ? selectedTagFilters : []
        const queries = []
        const byTag = Object.create(null)
        for (let i = 0; i < filters.length; ++i) {
            const tag = filterTag(filters[i])
            if (tag === "")
                continue
            if (byTag[tag] === undefined) {
                byTag[tag] = { tag: tag, periods: [] }
                queries.push(byTag[tag])
            }
            byTag[tag].periods.push(parsePeriod(filters[i].fromText, filters[i].toText))
        }
        if (queries.length === 0)
            return [{ tag: normalizedText(fallbackTag, ""), periods: [fallbackPeriod] }]
        return queries
    }

    function mergeAvailableTags(sourceTags) {
        const candidates = listOf(availableTags).concat(selectedResultTags, listOf(sourceTags),
                                                        resultTag !== "" ? [resultTag] : [])
        const seen = Object.create(null)
        const tags = []
        for (let i = 0; i < candidates.length; ++i) {
            const text = normalizedText(candidates[i], "")
            if (text === "" || seen[text] === true)
                continue
            seen[text] = true
            tags.push(text)
        }
        tags.sort((left, right) => left.localeCompare(right))
        const current = listOf(availableTags)
        let same = current.length === tags.length
        for (let i = 0; same && i < tags.length; ++i)
            same = current[i] === tags[i]
        if (!same)
            availableTags = tags
    }

    function refreshAvailableTags(node, preferredTag) {
        if (!isSet(kvrdAdapter) || typeof kvrdAdapter.selectResultTags !== "function")
            return
        let tags = []
        try {
            tags = kvrdAdapter.selectResultTags(node)
        } catch (error) {
            tags = []
        }
        mergeAvailableTags(tags)
    }

    function setPreferredResultTag(tag) {
        cancelPendingLoad()
        preferredResultTag = normalizedText(tag, "")
        resultTag = preferredResultTag
        mergeAvailableTags([])
    }

    function removeLoadedTag(tag) {
        const text = normalizedText(tag, "")
        if (text === "")
            return false
        const key = validRow(selectedIndex) ? rowKey(model.get(selectedIndex), selectedIndex) : ""
        cancelPendingLoad()
        selectedTagFilters = listOf(selectedTagFilters).filter(filter => filterTag(filter) !== text)
        rawResults = listOf(rawResults).filter(raw => tagText(raw) !== text)
        loadedResultTags = listOf(loadedResultTags).filter(value => value !== text)
        availableTags = listOf(availableTags).filter(value => value !== text)
        if (resultTag === text) {
            const remaining = selectedResultTags
            resultTag = remaining.length > 0 ? remaining[remaining.length - 1] : ""
            preferredResultTag = resultTag
        }
        const context = {
            period: parsePeriod("", ""), requestedLimit: loadLimit, requestedTag: "", selectedKey: key,
            openReference: null, appendMode: true, queries: [], queryIndex: 0, source: [], querySourceCount: 0,
            readErrors: [], timingStarted: Date.now()
        }
        return applyLoadedResults([], context)
    }

    function parsePeriod(fromText, toText) {
        const fromValue = normalizedText(fromText, "")
        const toValue = normalizedText(toText, "")
        const from = fromValue === "" ? null : parseBoundary(fromValue, false)
        if (fromValue !== "" && from === null)
            return invalidPeriod("Неверная начальная дата")
        const to = toValue === "" ? null : parseBoundary(toValue, true)
        if (toValue !== "" && to === null)
            return invalidPeriod("Неверная конечная дата")
        if (from !== null && to !== null && from.getTime() > to.getTime())
            return invalidPeriod("Начальная дата позже конечной")
        return { valid: true, fromTime: from === null ? NaN : from.getTime(), toTime: to === null ? NaN : to.getTime(),
                 error: "" }
    }

    function invalidPeriod(message) {
        return { valid: false, fromTime: NaN, toTime: NaN, error: String(message) }
    }

    function parseBoundary(value, endOfDay) {
        return dateTimeUtils.boundary(value, endOfDay, true)
    }

    function isInsidePeriod(result, period) {
        if (!isSet(period))
            return true
        const from = Number(period.fromTime)
        const to = Number(period.toTime)
        if (isNaN(from) && isNaN(to))
            return true
        const time = dateTimeUtils.timestamp(resultAdapter.recordTime(result))
        if (!isFinite(time))
            return false
        return !(!isNaN(from) && time < from) && !(!isNaN(to) && time > to)
    }

    // Newest first; a valid time is compared as the instant it holds (a
    // bare number below 10^11 would be read as seconds).
    function compareNewestFirst(left, right) {
        const leftValid = left.recordTimeValid === true
        const rightValid = right.recordTimeValid === true
        if (leftValid && rightValid)
            return Number(right.recordTimestamp) - Number(left.recordTimestamp)
        return dateTimeUtils.compareNewestFirst(leftValid ? new Date(Number(left.recordTimestamp)) : left.recordTime,
                                                rightValid ? new Date(Number(right.recordTimestamp)) : right.recordTime)
    }

    // --- Resetting ---------------------------------------------------------

    function cancelPendingLoad() {
        datasetRevision += 1
        cancelDetailSelection()
        summaryBuildTimer.stop()
        pendingSummaryBuild = null
        pausedLoadContext = null
        activeRequestId = ""
        pendingLoad = null
        if (supportsAsyncRecords())
            kvrdAdapter.cancelRecordsRequest()
        loading = false
    }

    function clear() {
        cancelPendingLoad()
        loading = false
        rawResults = []
        loadedResultTags = []
        selectedTagFilters = []
        masterValueSample = null
        dateFrom = ""
        dateTo = ""
        resultTag = ""
        preferredResultTag = ""
        selectedIndex = -1
        clearNormalizedCache()
        errorMessage = ""
        if (isSet(model))
            model.reset()
        clearSelectedRecord()
        statusMessage = "Фильтры и результаты сброшены"
        loaded(0, 0)
    }

    function handleProjectAboutToChange() {
        currentNode = null
        pendingResultReference = null
        availableTags = []
        clear()
    }

    function setError(message) {
        loading = false
        errorMessage = normalizedText(message, "")
        statusMessage = errorMessage
        loadFailed(errorMessage)
    }

    // --- Selection ---------------------------------------------------------

    function select(index) {
        if (!validRow(index))
            return false
        cancelDetailSelection()
        const summary = model.get(index)
        const raw = rawResultForSummary(summary)
        const key = rowKey(summary, index)
        if (isSet(raw) && raw.detailsDeferred === true && normalizedRecordCache[key] === undefined) {
            selectedIndex = index
            selectionAnchor = index
            selectionCursor = index
            selectedIndices = [index]
            clearSelectedRecord()
            if (isSet(kvrdAdapter))
                kvrdAdapter.setCurrentResult(null)
            pendingDetailSelection = { index: index, revision: datasetRevision, reference: raw, key: key,
                                       pointName: normalizedText(summary.pointName, "") }
            detailsLoading = true
            errorMessage = ""
            statusMessage = "Загрузка выбранной записи…"
            let requestId = ""
            try {
                requestId = normalizedText(kvrdAdapter.requestRecordDetails(raw), "")
            } catch (error) {
                requestId = ""
            }
            detailRequestId = requestId
            if (requestId === "") {
                pendingDetailSelection = null
                detailFailure(null)
                return false
            }
            return true
        }
        const record = recordAt(index)
        if (!isSet(record))
            return false
        return activateRecord(record, index)
    }

    function selectWithModifiers(index, modifiers) {
        if (!validRow(index))
            return false
        if ((Number(modifiers) & Qt.ShiftModifier) !== 0) {
            if (selectionAnchor < 0)
                selectionAnchor = selectedIndex >= 0 ? selectedIndex : index
            const first = Math.min(selectionAnchor, index)
            const last = Math.max(selectionAnchor, index)
            const range = []
            for (let row = first; row <= last; ++row)
                range.push(row)
            selectedIndices = range
            selectionCursor = index
            return true
        }
        return select(index)
    }

    function previous() {
        if (!isSet(model) || model.count <= 0)
            return false
        const count = model.count
        return select(selectedIndex <= 0 || selectedIndex >= count ? count - 1 : selectedIndex - 1)
    }

    function next() {
        if (!isSet(model) || model.count <= 0)
            return false
        const count = model.count
        return select(selectedIndex < 0 || selectedIndex >= count - 1 ? 0 : selectedIndex + 1)
    }

    function activateRecord(record, index) {
        selectedIndex = index
        selectionAnchor = index
        selectionCursor = index
        selectedIndices = [index]
        if (isSet(kvrdAdapter))
            kvrdAdapter.setCurrentResult(isSet(record) ? record.rawResult : null)
        if (isSet(selectionController))
            selectionController.selectRecord(record, index)
        recordActivated(record, index)
        return true
    }

    function handleDetailsReply(requestId, response) {
        const pending = pendingDetailSelection
        if (pending === null || detailRequestId === "" || String(requestId) !== detailRequestId
                || pending.revision !== datasetRevision || pending.index !== selectedIndex)
            return false
        detailRequestId = ""
        pendingDetailSelection = null
        detailsLoading = false
        const detailed = detailedResult(response, pending.reference)
        if (detailed === null) {
            detailFailure(response)
            return false
        }
        const record = normalizedRecord(detailed, pending.pointName)
        if (record === null) {
            detailFailure(response)
            return false
        }
        cacheRecord(pending.key, record)
        activateRecord(record, pending.index)
        statusMessage = "Загружено записей: " + model.count
        return true
    }

    // The one row of a details reply, when it is the row asked for.
    function detailedResult(response, reference) {
        if (!isSet(response) || response.ok !== true || !isSet(response.data) || !isSet(reference))
            return null
        const rows = listOf(response.data.results)
        if (rows.length !== 1 || !isSet(rows[0]) || typeof rows[0] !== "object")
            return null
        const row = rows[0]
        for (const name of ["resultID", "recordUUID", "objectUUID", "pointUUID", "tag"]) {
            if (textOf(row[name]) !== textOf(reference[name]))
                return null
        }
        return row
    }

    function detailFailure(response) {
        detailsLoading = false
        const message = isSet(response) ? normalizedText(response.errorMessage, "") : ""
        errorMessage = message !== "" ? "Не удалось загрузить запись: " + message
                                      : "Запись больше недоступна. Обновите список записей."
        statusMessage = errorMessage
        loadFailed(errorMessage)
    }

    function cancelDetailSelection() {
        detailRequestId = ""
        pendingDetailSelection = null
        detailsLoading = false
        if (isSet(kvrdAdapter) && typeof kvrdAdapter.cancelRecordDetailsRequest === "function")
            kvrdAdapter.cancelRecordDetailsRequest()
    }

    // Synchronous: a deferred row's details are read now.
    function recordAt(index) {
        if (!validRow(index))
            return null
        const summary = model.get(index)
        const raw = rawResultForSummary(summary)
        if (!isSet(raw))
            return null
        const key = rowKey(summary, index)
        let record = cachedRecord(key)
        if (record !== undefined)
            return record
        let source = raw
        if (raw.detailsDeferred === true) {
            const response = synchronousRead("loadRecordDetails", raw)
            source = detailedResult(response, raw)
            if (source === null) {
                detailFailure(response)
                return null
            }
        }
        record = normalizedRecord(source, normalizedText(summary.pointName, ""))
        if (record !== null)
            cacheRecord(key, record)
        return record
    }

    function rawResultAt(index) {
        return validRow(index) ? rawResultForSummary(model.get(index)) : null
    }

    function rawResultForSummary(summary) {
        if (!isSet(summary))
            return null
        const position = summary.sourceResultIndex
        const results = rawResults
        if (typeof position === "number" && isFinite(position)) {
            const index = Math.floor(position)
            if (index >= 0 && index < results.length)
                return results[index]
        }
        return isSet(summary.rawResult) ? summary.rawResult : null
    }

    // The rows of a drag: the Shift range when the dragged row lies in it,
    // else that row alone; one row that cannot be read cancels the drag.
    function dragRecords(index) {
        const rows = listOf(selectedIndices).indexOf(index) >= 0
            ? listOf(selectedIndices).slice().sort((left, right) => left - right) : [index]
        const items = []
        for (let i = 0; i < rows.length; ++i) {
            if (!validRow(rows[i]))
                return []
            const summary = model.get(rows[i])
            const raw = rawResultForSummary(summary)
            if (!isSet(raw))
                return []
            let source = raw
            if (raw.detailsDeferred === true) {
                const response = synchronousRead("loadComparisonDetails", raw)
                source = detailedResult(response, raw)
                if (source === null) {
                    const message = isSet(response) ? normalizedText(response.errorMessage, "") : ""
                    errorMessage = message !== "" ? "Не удалось загрузить спектр для сравнения: " + message
                                                  : "Спектр для сравнения больше недоступен."
                    statusMessage = errorMessage
                    return []
                }
            }
            items.push({ rawResult: source, pointName: normalizedText(summary.pointName, "") })
        }
        return items
    }

    // --- Record cache ------------------------------------------------------

    function cacheRecord(key, record) {
        const text = textOf(key)
        const raw = isSet(record) ? record.rawResult : null
        const cost = Math.max(4096, (lengthOf(raw, "debugLength") + lengthOf(raw, "resultLength")) * 8)
        if (cost > normalizedCacheBudget || normalizedRecordCache[text] !== undefined)
            return
        const cache = normalizedRecordCache
        const costs = normalizedCacheCosts
        const order = normalizedCacheOrder.slice()
        let bytes = normalizedCacheBytes
        while (order.length > 0 && (bytes + cost > normalizedCacheBudget || order.length >= cachedRecordLimit)) {
            const evicted = order.shift()
            bytes -= costs[evicted] === undefined ? 0 : costs[evicted]
            delete cache[evicted]
            delete costs[evicted]
        }
        cache[text] = record
        costs[text] = cost
        order.push(text)
        normalizedCacheOrder = order
        normalizedCacheBytes = bytes + cost
    }

    function cachedRecord(key) {
        const text = textOf(key)
        const record = normalizedRecordCache[text]
        if (record === undefined)
            return undefined
        normalizedCacheOrder = normalizedCacheOrder.filter(value => value !== text).concat([text])
        return record
    }

    function clearNormalizedCache() {
        normalizedRecordCache = Object.create(null)
        normalizedCacheCosts = Object.create(null)
        normalizedCacheOrder = []
        normalizedCacheBytes = 0
    }

    // --- Identities and helpers --------------------------------------------

    function resultIdentity(raw) {
        if (!isSet(raw))
            return ""
        let recordPart = ""
        let resultPart = ""
        if (isSet(raw.recordUUID) && isSet(raw.resultID)) {
            recordPart = String(raw.recordUUID)
            resultPart = String(raw.resultID)
        } else {
            resultPart = textOf(resultAdapter.resultKey(raw, nodeNameOf(currentNode)))
        }
        return [textOf(raw.objectUUID), textOf(raw.pointUUID), textOf(raw.tag), recordPart, resultPart]
            .join(identitySeparator)
    }

    function physicalRecordIdentity(raw) {
        if (!isSet(raw) || textOf(raw.recordUUID) === "")
            return ""
        return [textOf(raw.objectUUID), textOf(raw.pointUUID), textOf(raw.recordUUID)].join(identitySeparator)
    }

    function tagText(raw) {
        return isSet(raw) ? normalizedText(raw.tag, "") : ""
    }

    function distinctTags(results) {
        const seen = Object.create(null)
        const tags = []
        for (let i = 0; i < results.length; ++i) {
            const tag = tagText(results[i])
            if (tag !== "" && seen[tag] !== true) {
                seen[tag] = true
                tags.push(tag)
            }
        }
        return tags
    }

    function filterTag(filter) {
        return isSet(filter) && typeof filter === "object" ? normalizedText(filter.tag, "") : ""
    }

    function filterTags(filters) {
        const list = listOf(filters)
        const seen = Object.create(null)
        const tags = []
        for (let i = 0; i < list.length; ++i) {
            const tag = filterTag(list[i])
            if (tag !== "" && seen[tag] !== true) {
                seen[tag] = true
                tags.push(tag)
            }
        }
        return tags
    }

    // The record key of a list row: its key, or its index when the key is empty.
    function rowKey(summary, index) {
        const key = isSet(summary) ? textOf(summary.key) : ""
        return key !== "" ? key : String(index)
    }

    function normalizedRecord(raw, pointName) {
        try {
            const record = resultAdapter.normalize(raw, pointName, false, false)
            return isSet(record) ? record : null
        } catch (error) {
            return null
        }
    }

    function synchronousRead(name, raw) {
        if (!isSet(kvrdAdapter) || typeof kvrdAdapter[name] !== "function")
            return null
        try {
            return kvrdAdapter[name](raw)
        } catch (error) {
            return { ok: false, errorMessage: errorText(error) }
        }
    }

    function isPointNode(node) {
        if (!isSet(kvrdAdapter) || typeof kvrdAdapter.nodeIsPoint !== "function")
            return false
        return Boolean(kvrdAdapter.nodeIsPoint(node))
    }

    function nodeNameOf(node) {
        if (!isSet(kvrdAdapter) || typeof kvrdAdapter.nodeName !== "function")
            return ""
        return textOf(kvrdAdapter.nodeName(node))
    }

    // A null previous node always counts as a change.
    function sameNode(left, right) {
        if (!isSet(left) || !isSet(right))
            return false
        if (typeof kvrdAdapter.sameNode === "function")
            return Boolean(kvrdAdapter.sameNode(left, right))
        return left === right
    }

    function resolveNode(node) {
        if (isSet(node))
            return node
        if (isSet(currentNode))
            return currentNode
        if (isSet(selectionController) && isSet(selectionController.selectedNode))
            return selectionController.selectedNode
        if (typeof kvrdAdapter.currentNode === "function") {
            const current = kvrdAdapter.currentNode()
            if (isSet(current))
                return current
        }
        return null
    }

    function clearSelectedRecord() {
        if (isSet(selectionController) && typeof selectionController.clearRecord === "function")
            selectionController.clearRecord()
    }

    function clearRange() {
        selectedIndices = []
        selectionAnchor = -1
        selectionCursor = -1
    }

    function componentsConnected() {
        return isSet(kvrdAdapter) && isSet(resultAdapter) && isSet(model)
    }

    function supportsAsyncRecords() {
        return isSet(kvrdAdapter) && kvrdAdapter.supportsAsyncRecords === true
    }

    function validRow(index) {
        return isSet(model) && typeof index === "number" && Number.isInteger(index) && index >= 0
               && index < model.count
    }

    function batchNow() {
        const clock = batchClock
        return typeof clock === "function" ? Number(clock()) : Date.now()
    }

    function normalizedText(value, fallback) {
        if (value === null || value === undefined)
            return fallback === null || fallback === undefined ? "" : String(fallback)
        return String(value).trim()
    }

    function normalizedCount(value, fallback) {
        if (typeof value === "number" && isFinite(value) && value > 0)
            return Math.floor(value)
        if (typeof fallback === "number" && isFinite(fallback) && fallback > 0)
            return Math.floor(fallback)
        return 5000
    }

    function lengthOf(raw, name) {
        if (!isSet(raw))
            return 0
        const value = Number(raw[name])
        return isFinite(value) && value > 0 ? value : 0
    }

    function listOf(value) {
        if (Array.isArray(value))
            return value
        if (!isSet(value) || typeof value !== "object" || typeof value.length !== "number")
            return []
        const copy = []
        for (let i = 0; i < value.length; ++i)
            copy.push(value[i])
        return copy
    }

    function textOf(value) {
        return value === null || value === undefined ? "" : String(value)
    }

    function errorText(error) {
        if (isSet(error) && typeof error === "object" && typeof error.message === "string")
            return error.message
        return textOf(error)
    }

    function isSet(value) {
        return value !== null && value !== undefined
    }
}
