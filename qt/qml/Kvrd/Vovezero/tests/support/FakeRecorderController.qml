import QtQml

// Test double of the recorder controller ("projectSession.recorder"), with the
// controller's members. A test sets the state as the controller would (each
// state property emits the controller's notify signal of its group) and
// emits recordFinished itself. Every command is logged in `answers.calls`
// and answers `answers.replies[name]`, else the controller's answer when
// nothing can be done (false, an empty list or map); the fake connects no
// device and records nothing.
QtObject {
    id: recorder

    objectName: "recorder"

    // The members that only tests use, left out of the drift test.
    readonly property var fakeOnly: ["answers", "reset"]

    // stateChanged
    property bool connected: false
    property bool connecting: false
    property bool recording: false
    property bool stopping: false
    property string recordWarning: ""
    property bool diagnosticRunning: false
    property bool busy: false
    property string status: ""
    property string errorMessage: ""
    property real progress: 0
    property int elapsedSeconds: 0
    property int durationSeconds: 0
    property string recordPath: ""
    property var lastRecord: ({})
    property string deviceChangeNotice: ""
    // connectionChanged
    property string connectionState: "disconnected"
    property string connectionDeviceUuid: ""
    property string connectionStatus: ""
    property string connectionDetail: ""
    property string connectionReason: ""
    // routeChanged
    property string selectedDeviceUuid: ""
    property string measurementDeviceUuid: ""
    property var devices: []
    property var routePoints: []
    property int currentIndex: -1
    property var currentPoint: ({})
    // streamAddressChanged
    property string streamAddress: "127.0.0.1:7000::0"
    // liveChanged
    property var liveChannels: []
    property var mnemonicValues: ({})
    property bool receiving: false
    property string oscilloscopeStatus: ""
    // liveSpectrumChanged
    property var liveSpectra: ({})
    property var mnemonicMetricNames: ({})
    // channelsChanged
    property var availableChannels: []
    property int selectedChannelCount: 0
    // diagnosticChanged
    property var diagnosticResults: ({})
    // preferencesChanged
    property var measurementPreferences: ({})
    property string preferencesError: ""
    // oscilloscopeOptionsChanged (also the change signal of the property)
    property var oscilloscopeOptions: ({})

    signal liveSpectrumChanged()
    signal preferencesChanged()
    signal connectionChanged()
    signal stateChanged()
    signal routeChanged()
    signal liveChanged()
    signal channelsChanged()
    signal diagnosticChanged()
    signal recordFinished(string pointUuid, string path)

    onConnectedChanged: stateChanged()
    onConnectingChanged: stateChanged()
    onRecordingChanged: stateChanged()
    onStoppingChanged: stateChanged()
    onRecordWarningChanged: stateChanged()
    onDiagnosticRunningChanged: stateChanged()
    onBusyChanged: stateChanged()
    onStatusChanged: stateChanged()
    onErrorMessageChanged: stateChanged()
    onProgressChanged: stateChanged()
    onElapsedSecondsChanged: stateChanged()
    onDurationSecondsChanged: stateChanged()
    onRecordPathChanged: stateChanged()
    onLastRecordChanged: stateChanged()
    onDeviceChangeNoticeChanged: stateChanged()
    onConnectionStateChanged: connectionChanged()
    onConnectionDeviceUuidChanged: connectionChanged()
    onConnectionStatusChanged: connectionChanged()
    onConnectionDetailChanged: connectionChanged()
    onSelectedDeviceUuidChanged: routeChanged()
    onMeasurementDeviceUuidChanged: routeChanged()
    onDevicesChanged: routeChanged()
    onRoutePointsChanged: routeChanged()
    onCurrentIndexChanged: routeChanged()
    onCurrentPointChanged: routeChanged()
    onLiveChannelsChanged: liveChanged()
    onMnemonicValuesChanged: liveChanged()
    onReceivingChanged: liveChanged()
    onOscilloscopeStatusChanged: liveChanged()
    onLiveSpectraChanged: liveSpectrumChanged()
    onAvailableChannelsChanged: channelsChanged()
    onSelectedChannelCountChanged: channelsChanged()
    onDiagnosticResultsChanged: diagnosticChanged()
    onMeasurementPreferencesChanged: preferencesChanged()
    onPreferencesErrorChanged: preferencesChanged()

    readonly property FakeAnswers answers: FakeAnswers {
        errorStyle: "success"
        defaults: ({
            deviceDriverStatus: { available: false, error: "" },
            deviceConfigurationError: "",
            startConfiguredRecord: false,
            setOscilloscopeOption: false,
            expandOscilloscopeWindow: seconds => seconds,
            oscilloscopeMeasurements: {},
            oscilloscopeValue: undefined,
            savePointSettings: false,
            setDeviceIdentifier: false,
            pointRecords: [],
            routeChoices: [],
            configureRoute: false,
            setCurrentIndex: false,
            previousPoint: false,
            nextPoint: false,
            connectDevice: false,
            connectPointDevice: false,
            disconnectDevice: false,
            setChannelSelected: false,
            addStreamDevice: "",
            createRecordingPoint: false,
            startRecord: false
        })
    }

    function reset() {
        connected = false
        connecting = false
        recording = false
        stopping = false
        recordWarning = ""
        diagnosticRunning = false
        busy = false
        status = ""
        errorMessage = ""
        progress = 0
        elapsedSeconds = 0
        durationSeconds = 0
        recordPath = ""
        lastRecord = {}
        deviceChangeNotice = ""
        connectionState = "disconnected"
        connectionDeviceUuid = ""
        connectionStatus = ""
        connectionDetail = ""
        connectionReason = ""
        selectedDeviceUuid = ""
        measurementDeviceUuid = ""
        devices = []
        routePoints = []
        currentIndex = -1
        currentPoint = {}
        streamAddress = "127.0.0.1:7000::0"
        liveChannels = []
        mnemonicValues = {}
        receiving = false
        oscilloscopeStatus = ""
        liveSpectra = {}
        availableChannels = []
        selectedChannelCount = 0
        diagnosticResults = {}
        measurementPreferences = {}
        preferencesError = ""
        oscilloscopeOptions = {}
        answers.reset()
    }

    function refresh() { answers.log("refresh", []) }
    function setMnemonicMetrics(metricsByPort) { answers.log("setMnemonicMetrics", [metricsByPort]) }
    function deviceDriverStatus(model) { return answers.now("deviceDriverStatus", [model]) }
    function deviceConfigurationError(model, identifier) {
        return answers.now("deviceConfigurationError", [model, identifier])
    }
    function setMeasurementPreference(key, value) { answers.log("setMeasurementPreference", [key, value]) }
    function startConfiguredRecord() { return answers.now("startConfiguredRecord", []) }
    function setOscilloscopeOption(key, value) { return answers.now("setOscilloscopeOption", [key, value]) }
    function expandOscilloscopeWindow(requestedSeconds) {
        return answers.now("expandOscilloscopeWindow", [requestedSeconds])
    }
    function setLiveSpectrumChannels(deviceUuid, ports) {
        answers.log("setLiveSpectrumChannels", [deviceUuid, ports])
    }
    function oscilloscopeMeasurements(port, minimumTime, maximumTime) {
        return answers.now("oscilloscopeMeasurements", [port, minimumTime, maximumTime])
    }
    function oscilloscopeValue(port, time) { return answers.now("oscilloscopeValue", [port, time]) }
    function savePointSettings(seconds, tacho) { return answers.now("savePointSettings", [seconds, tacho]) }
    function setDeviceIdentifier(uuid, identifier) {
        return answers.now("setDeviceIdentifier", [uuid, identifier])
    }
    function pointRecords(limit) { return answers.now("pointRecords", [limit === undefined ? 250 : limit]) }
    function routeChoices(mode, deviceUuid) { return answers.now("routeChoices", [mode, deviceUuid]) }
    function configureRoute(mode, deviceUuid, choiceKey) {
        return answers.now("configureRoute", [mode, deviceUuid, choiceKey])
    }
    function setCurrentIndex(index) { return answers.now("setCurrentIndex", [index]) }
    function previousPoint() { return answers.now("previousPoint", []) }
    function nextPoint() { return answers.now("nextPoint", []) }
    function connectDevice(deviceUuid) { return answers.now("connectDevice", [deviceUuid]) }
    function connectPointDevice(deviceUuid) { return answers.now("connectPointDevice", [deviceUuid]) }
    function releasePointDevice() { answers.log("releasePointDevice", []) }
    function disconnectDevice() { return answers.now("disconnectDevice", []) }
    function setChannelSelected(index, selected) { return answers.now("setChannelSelected", [index, selected]) }
    function selectAllChannels(selected) { answers.log("selectAllChannels", [selected]) }
    function addStreamDevice(identifier) { return answers.now("addStreamDevice", [identifier]) }
    function createRecordingPoint(name) { return answers.now("createRecordingPoint", [name]) }
    function startRecord(durationMode, customSeconds, comment, runDiagnostic) {
        return answers.now("startRecord", [durationMode, customSeconds, comment, runDiagnostic])
    }
    function stopRecord() { answers.log("stopRecord", []) }
}
