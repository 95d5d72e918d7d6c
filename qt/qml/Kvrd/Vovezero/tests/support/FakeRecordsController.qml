import QtQml

// Test double of the workspace's records controller, with the members that
// the period toolbar and the records panel read and call. A test sets the
// state as the controller would; every call is logged in `calls` as {name,
// args} and changes the state as the controller does, in short:
// setPreferredResultTag sets the tag and offers it; load stores the trimmed
// period texts and the tag, remembers the tag among the selected ones, clears
// the error and answers `loadAnswer`, its results "arriving" on a later turn
// (`loading` true until then, or until finishLoad() while `holdLoads`); clear
// empties the selection, the period and the tag but keeps the offered tags;
// removeLoadedTag drops a tag from the selected and offered ones. No node,
// adapter or list model is behind it.
QtObject {
    id: controller

    // The members that only tests use.
    readonly property var fakeOnly: ["calls", "callsOf", "log", "text", "offer", "holdLoads", "loadAnswer",
                                     "finishLoad", "reset", "loadTimer"]

    property var availableTags: []
    property string resultTag: ""
    property string preferredResultTag: ""
    property var selectedResultTags: []
    property string dateFrom: ""
    property string dateTo: ""
    property bool loading: false
    property int loadLimit: 5000
    property string errorMessage: ""
    property string statusMessage: "Записи ещё не загружены"

    // Set by the test.
    property bool holdLoads: false
    property bool loadAnswer: true

    property var calls: []

    readonly property Timer loadTimer: Timer {
        interval: 0
        onTriggered: controller.finishLoad()
    }

    function callsOf(name) {
        return calls.filter(call => call.name === name)
    }

    function log(name, args) {
        calls = calls.concat([{ name: name, args: args }])
    }

    function text(value) {
        return value === undefined || value === null ? "" : String(value).trim()
    }

    // The distinct, non-empty tags of the offered ones and `extra`, sorted;
    // replaced only when the list differs.
    function offer(extra) {
        const merged = []
        availableTags.concat(extra).forEach(tag => {
            const t = text(tag)
            if (t !== "" && merged.indexOf(t) < 0)
                merged.push(t)
        })
        merged.sort((a, b) => a.localeCompare(b))
        if (JSON.stringify(merged) !== JSON.stringify(availableTags.map(String)))
            availableTags = merged
    }

    function setPreferredResultTag(tag) {
        log("setPreferredResultTag", [tag])
        preferredResultTag = text(tag)
        resultTag = preferredResultTag
        offer([preferredResultTag])
    }

    function load(node, fromText, toText, tag, count, appendToExisting, restoreSelectedTags) {
        log("load", [node, fromText, toText, tag, count, appendToExisting, restoreSelectedTags])
        if (fromText !== undefined && fromText !== null)
            dateFrom = text(fromText)
        if (toText !== undefined && toText !== null)
            dateTo = text(toText)
        resultTag = preferredResultTag !== "" ? preferredResultTag : text(tag)
        errorMessage = ""
        if (!loadAnswer)
            return false
        if (restoreSelectedTags !== true && text(tag) !== "" && selectedResultTags.indexOf(text(tag)) < 0)
            selectedResultTags = selectedResultTags.concat([text(tag)])
        loading = true
        if (!holdLoads)
            loadTimer.restart()
        return true
    }

    // Ends the load in progress as a merge of its results does.
    function finishLoad() {
        if (!loading)
            return
        loading = false
        offer(selectedResultTags.concat([resultTag]))
        statusMessage = "Записи загружены"
    }

    function clear() {
        log("clear", [])
        loadTimer.stop()
        loading = false
        selectedResultTags = []
        dateFrom = ""
        dateTo = ""
        resultTag = ""
        preferredResultTag = ""
        errorMessage = ""
        statusMessage = "Фильтры и результаты сброшены"
    }

    function removeLoadedTag(tag) {
        log("removeLoadedTag", [tag])
        loadTimer.stop()
        loading = false
        const t = text(tag)
        selectedResultTags = selectedResultTags.filter(item => text(item) !== t)
        availableTags = availableTags.filter(item => text(item) !== t)
        if (text(resultTag) === t) {
            resultTag = selectedResultTags.length > 0 ? selectedResultTags[selectedResultTags.length - 1] : ""
            preferredResultTag = resultTag
        }
    }

    function reset() {
        loadTimer.stop()
        availableTags = []
        resultTag = ""
        preferredResultTag = ""
        selectedResultTags = []
        dateFrom = ""
        dateTo = ""
        loading = false
        loadLimit = 5000
        errorMessage = ""
        statusMessage = "Записи ещё не загружены"
        holdLoads = false
        loadAnswer = true
        calls = []
    }
}
