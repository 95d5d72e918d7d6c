import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
import "../utils/Lists.js" as Lists

// The record list and the preview request of an operator record view: loads
// the current point's records from the recorder controller, keeps the chosen
// (or a wanted) record across reloads, and holds at most one signal preview
// request on the bridge with its 30 s timeout. Answers to any other request,
// or arriving while the view is not live, are ignored by id. The view binds
// `live`, `controller`, `bridge` and `channelPicker`, and calls `reload`,
// `selectRecord`, `loadPreview` and `cancelPreview`.
QtObject {
    id: loader

    property var controller: null
    property var bridge: null
    // The view's channel picker: its currentIndex is the previewed channel.
    property var channelPicker: null
    property bool live: false

    property var entries: []
    property var selectedRecord: ({})
    property int recordLimit: 250
    property string wantedUuid: ""
    property string previewRequest: ""
    property var previewPoints: []
    property var previewMetadata: ({})
    property string errorText: ""

    readonly property string notFoundText: "Нужная запись не найдена в загруженном списке. "
                                           + "Нажмите «Показать ещё» или выберите запись вручную."
    readonly property string failedText: "Не удалось открыть запись."
    readonly property string timeoutText: "Не удалось получить предпросмотр за 30 с. Выберите запись повторно."
    readonly property string selectedUuid: uuidOf(selectedRecord)
    readonly property var channelNames: listOf(selectedRecord ? selectedRecord.channelNames : null)
    readonly property string yAxisTitle: {
        const unit = previewMetadata && previewMetadata.unit ? String(previewMetadata.unit) : ""
        return unit.length > 0 ? "Амплитуда, " + unit : "Амплитуда (единицы не заданы)"
    }
    readonly property bool moreAvailable: entries.length === recordLimit && recordLimit < 10000

    readonly property Timer previewTimeout: Timer {
        objectName: "previewTimeout"
        interval: 30000
        repeat: false
        onTriggered: {
            loader.cancelPreview()
            loader.errorText = loader.timeoutText
        }
    }

    // A JS array of a list value: an array, or a list from C++ (a string list
    // in a record map is an array-like sequence, not an Array); else empty.
    function listOf(value) {
        return Lists.listOf(value) // qmllint disable type
    }

    function uuidOf(record) {
        return record && record.recordUuid !== undefined && record.recordUuid !== null ? String(record.recordUuid)
                                                                                     : ""
    }

    function cancelPreview() {
        if (previewRequest.length > 0 && bridge)
            bridge.cancelPreview(previewRequest)
        previewRequest = ""
        previewTimeout.stop()
    }

    function loadPreview() {
        cancelPreview()
        previewPoints = []
        previewMetadata = {}
        errorText = ""
        const channel = channelPicker ? channelPicker.currentIndex : -1
        if (!live || !bridge || uuidOf(selectedRecord).length === 0 || selectedRecord.available !== true
                || channel < 0)
            return
        const id = bridge.requestSignalPreview(selectedRecord, { channel: channel, maxPoints: 2048, mode: "auto" })
        previewRequest = id === undefined || id === null ? "" : String(id)
        if (previewRequest.length > 0)
            previewTimeout.restart()
    }

    function selectRecord(record) {
        selectedRecord = record ? record : {}
        const count = Number(selectedRecord.channelCount)
        if (channelPicker)
            channelPicker.currentIndex = isFinite(count) && count > 0 ? 0 : -1
        loadPreview()
    }

    function reload() {
        const wanted = wantedUuid.length > 0 ? wantedUuid : uuidOf(selectedRecord)
        const loaded = controller ? controller.pointRecords(recordLimit) : []
        entries = listOf(loaded).filter(entry => entry !== null && typeof entry === "object")
        let match = null
        if (wanted.length > 0)
            match = entries.find(entry => uuidOf(entry) === wanted) || null
        if (wantedUuid.length > 0 && !match) {
            selectRecord(null)
            errorText = notFoundText
            return
        }
        selectRecord(match ? match : entries.length > 0 ? entries[0] : null)
        wantedUuid = ""
    }

    function loadMore() {
        recordLimit += 250
        reload()
    }

    // Drops the selection and the preview; the list stays.
    function clearSelection() {
        cancelPreview()
        previewPoints = []
        selectedRecord = {}
        wantedUuid = ""
    }

    // `packed`: the reply's points as the bridge packed them, (time, value) of
    // every point, taken as they are.
    function answer(requestId, response, packed) {
        if (!live || previewRequest.length === 0 || String(requestId) !== previewRequest)
            return
        previewRequest = ""
        previewTimeout.stop()
        if (!response || typeof response !== "object" || response.ok === false) {
            const message = response && response.errorMessage ? String(response.errorMessage) : ""
            errorText = message.length > 0 ? message : failedText
            return
        }
        const data = response.data !== undefined && response.data !== null && typeof response.data === "object"
                     ? response.data : response
        previewMetadata = data
        const points = listOf(data.points)
        if (SeriesTools.isPacked(packed) && packed.length === points.length && points.length > 0) // qmllint disable unqualified
            previewPoints = packed
        else
            previewPoints = points.map(p => ({ x: Number(p ? p.time : NaN), y: Number(p ? p.value : NaN) }))
    }

    // The first line of a list row.
    function rowText(record) {
        const time = new Date(String(record.time))
        const unavailable = record.available !== true
        const warned = String(record.warning || "").length > 0
        return (isNaN(time.getTime()) ? String(record.time || "") : Qt.formatDateTime(time, "dd.MM.yyyy hh:mm:ss"))
            + " · " + Number(record.duration || 0) + " с · " + Number(record.channelCount || 0) + " кан."
            + (unavailable ? " · файл недоступен" : warned ? " · есть предупреждение" : "")
    }

    function rowWarned(record) {
        return record.available !== true || String(record.warning || "").length > 0
    }

}
