import QtQuick
import "windows" // qmllint disable unused-imports

// The kinds of free-standing window the explorer (host) opens: a record's
// JSON, spectrum and signal windows and further trend windows. The explorer
// creates them with itself as parent and keeps them as auxiliary windows.
QtObject {
    id: windowComponents

    // The explorer that opens and keeps the windows.
    required property var host

    readonly property Component jsonViewerWindowComponent: Component {
        JsonViewerWindow {}
    }

    readonly property Component recordSpectrumWindowComponent: Component {
        RecordSpectrumWindow {}
    }

    // A further trend window: a metric of its own and no lock button; it
    // opens further ones through its owner and goes for good when closed.
    readonly property Component additionalTrendWindowComponent: Component {
        TrendWindow {
            id: additionalTrendWindow

            property var comparisonOwner: null

            independentMetricSelection: true
            panelLockButtonVisible: false

            onAdditionalWindowRequested: metricKey => {
                const owner = additionalTrendWindow.comparisonOwner
                if (owner)
                    owner.openAdditionalTrendWindow(metricKey)
            }
            onDockRequested: windowComponents.host.later(() => additionalTrendWindow.destroy()) // qmllint disable unqualified
        }
    }

    readonly property Component recordSignalWindowComponent: Component {
        RecordSignalWindow {}
    }
}
