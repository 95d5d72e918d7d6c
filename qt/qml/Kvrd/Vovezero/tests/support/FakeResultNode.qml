import QtQml

// A tree node of a host that also offers results: `lastResult` as the test
// sets it, and selectLastResults, which keeps a copy of every options object
// it gets in `selectCalls` and answers `lastResults`. The list is appended in
// place, without a change signal, so that a binding that calls the function
// does not come to depend on it.
FakeTreeNode {
    property var lastResult: undefined
    property var lastResults: []
    readonly property var selectCalls: []

    function selectLastResults(options) {
        selectCalls.push({ count: options.count, tag: options.tag })
        return lastResults
    }
}
