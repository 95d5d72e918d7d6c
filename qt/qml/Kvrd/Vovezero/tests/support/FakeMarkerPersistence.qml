import QtQml

// Test double of the marker persistence controller's members that the marker
// editing controller uses: recordKey, copyMarkerArray, saveCurrentMarkers,
// markerWorkingStates and publishMarkerStates. Every call is logged in
// `answers.calls`. The stored map is `states`, prototype-free as the real
// one; markerWorkingStates hands out a shallow copy of it, and
// publishMarkerStates makes the handed map the stored one. The controller
// class is a QML component, so the drift test holds no row for this fake.
QtObject {
    id: persistence

    // The members that only tests use.
    readonly property var fakeOnly: ["answers", "reset", "states", "saved", "entry", "plainWorkingMap"]

    property var states: Object.create(null)
    // markerWorkingStates copies into an ordinary object (with a prototype)
    // when true, as a shallow copy made with an object literal would be.
    property bool plainWorkingMap: false

    // Emitted by saveCurrentMarkers, so that a test can see its order among
    // the analysis controller's signals.
    signal saved

    readonly property FakeAnswers answers: FakeAnswers {}

    function reset() {
        answers.reset()
        states = Object.create(null)
        plainWorkingMap = false
    }

    // The stored state of a key, or null.
    function entry(key) {
        return Object.prototype.hasOwnProperty.call(states, key) ? states[key] : null
    }

    function firstText(object, keys) {
        for (let i = 0; i < keys.length; ++i) {
            const value = object[keys[i]]
            if (value !== undefined && value !== null && String(value) !== "")
                return String(value)
        }
        return ""
    }

    // The storage key by the record's own key, its identity, or its key field.
    function recordKey(record) {
        answers.log("recordKey", [record])
        if (record === undefined || record === null || typeof record !== "object")
            return ""
        const own = firstText(record, ["markerStorageKey"])
        if (own !== "")
            return own
        const uuid = firstText(record, ["recordUuid", "recordUUID", "uuid", "_id"])
        if (uuid !== "")
            return "record\u001f" + uuid
        const key = firstText(record, ["key"])
        return key !== "" ? "key\u001f" + key : ""
    }

    function copyMarker(source) {
        const copy = {}
        for (const name in source) {
            const value = source[name]
            copy[name] = (name === "modulations" || name === "harmonicOrders") && Array.isArray(value)
                ? value.map(item => item !== null && typeof item === "object" ? Object.assign({}, item) : item)
                : value
        }
        return copy
    }

    function copyMarkerArray(source) {
        const result = []
        if (Array.isArray(source)) {
            for (let i = 0; i < source.length; ++i)
                result.push(source[i] !== null && typeof source[i] === "object" ? copyMarker(source[i]) : source[i])
        }
        return result
    }

    function saveCurrentMarkers() {
        answers.log("saveCurrentMarkers", [])
        saved()
    }

    function markerWorkingStates() {
        answers.log("markerWorkingStates", [])
        const copy = plainWorkingMap ? {} : Object.create(null)
        for (const key of Object.keys(states))
            Object.defineProperty(copy, key, { value: states[key], writable: true, enumerable: true, configurable: true })
        return copy
    }

    function publishMarkerStates(newStates, currentRecordUpdated) {
        answers.log("publishMarkerStates", [newStates, currentRecordUpdated])
        states = newStates
    }
}
