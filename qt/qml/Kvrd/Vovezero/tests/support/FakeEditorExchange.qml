import QtQml

// Test double of the project editor's device-exchange state, which a test
// sets as an exchange starts, reports and ends.
QtObject {
    objectName: "projectEditor"

    property bool exchangeBusy: false
    property string exchangeStatus: ""

    signal exchangeProgressChanged()

    onExchangeBusyChanged: exchangeProgressChanged()
    onExchangeStatusChanged: exchangeProgressChanged()

    function reset() {
        exchangeBusy = false
        exchangeStatus = ""
    }

    function cancelDeviceExchange() {
        if (exchangeBusy)
            exchangeStatus = "Отмена получения данных…"
    }
}
