import QtQml

// Test double of the diagnostic runner's running state: the status text and
// the batch progress (0 to 1), which a test sets as the runner would.
QtObject {
    objectName: "diagnosticRunner"

    property string status: ""
    property real progress: 0
    property int savedCount: 0
    property int skippedCount: 0
    property int saveFailedCount: 0
    property string errorMessage: ""

    signal stateChanged()

    onStatusChanged: stateChanged()
    onProgressChanged: stateChanged()
}
