import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
// Qt 6.4 calls these imports unused, but this folder needs them at run time.
import "../style"
import "../charts"

// The master-value trends panel. By records it shows the trend of one metric
// of the current point over its loaded records, with a strip of metric tabs;
// live it shows the live series with a strip of series tabs, the step and
// window settings and the recording button. Two mode buttons in the title
// bar switch between them once a live series exists. In independent mode (the
// additional trends window) the view keeps a metric selection of its own and
// leaves the controller's untouched.
Rectangle {
    id: view

    property var trendController: null
    property var liveController: null
    property bool independentMetricSelection: false
    property string localSelectedMetricKey: ""
    property bool dragToDetachEnabled: false
    property bool locked: false
    property bool lockButtonVisible: false
    property bool closeButtonVisible: false
    property bool titleBarVisible: true
    readonly property var moveWindow: {
        const w = view.Window.window
        return w && w.fixedPanelHost === true ? w : null
    }
    readonly property var applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property real headerBottom: titleBarVisible ? layout.y + titleBar.y + titleBar.height : 0
    // The least height at which the trend stays legible: the rows above the
    // chart, with the title bar's room also while a tab group's bar stands
    // for it (as the panels' least heights count it), and the chart's axes
    // around a plot of 120 scaled px.
    readonly property real leastHeight: {
        const titleRoom = titleBarVisible ? 0 : Theme.scaled(5) + titleBar.implicitHeight + layout.spacing - Theme.scaled(8)
        return Math.ceil(layout.y + trendChart.y + titleRoom + trendChart.plotTop + trendChart.plotBottom
                         + Theme.scaled(120))
    }
    readonly property bool showingLive: !!liveController && liveController.liveMode === true
                                        && !!liveController.current
    readonly property Component modeButtons: !!liveController && !!liveController.series
                                             && liveController.series.length > 0 ? modeButtonsComponent : null
    readonly property bool trendsAvailable: !!trendController && trendController.pointNodeSelected === true
    readonly property string activeMetricKey: independentMetricSelection
        ? localSelectedMetricKey : (trendController ? textOf(trendController.selectedMetricKey) : "")
    readonly property string activeMetricName: {
        if (!trendController)
            return ""
        if (!independentMetricSelection)
            return textOf(trendController.selectedMetricName)
        const metric = metricByKey(localSelectedMetricKey)
        return metric ? textOf(metric.name) : ""
    }
    readonly property var displayedPoints: {
        if (!trendController)
            return []
        if (!independentMetricSelection)
            return trendController.points ? trendController.points : []
        const metric = metricByKey(localSelectedMetricKey)
        return metric && metric.sourcePoints ? metric.sourcePoints : []
    }
    readonly property string displayedStatusMessage: independentMetricSelection
        ? "Точек: " + displayedPoints.length : (trendController ? textOf(trendController.statusMessage) : "")
    readonly property int stripSelectedIndex: {
        if (showingLive)
            return liveController.currentIndex
        return trendController ? trendController.metricIndexByKey(activeMetricKey) : -1
    }
    readonly property var stripModel: showingLive ? liveController.series
                                                  : (trendController && trendController.metrics ? trendController.metrics
                                                                                                : [])

    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal lockToggled(bool locked)
    signal maximizeRequested()
    signal closeRequested()
    signal additionalWindowRequested(string metricKey)

    color: applicationStyle.chartBackgroundColor
    border.color: applicationStyle.borderColor
    radius: applicationStyle.panelRadius
    clip: true

    Component.onCompleted: ensureLocalMetricSelection()
    onTrendControllerChanged: ensureLocalMetricSelection()
    onIndependentMetricSelectionChanged: ensureLocalMetricSelection()
    onStripSelectedIndexChanged: Qt.callLater(revealSelection) // qmllint disable type

    Connections {
        target: view.trendController
        ignoreUnknownSignals: true
        function onMetricsChanged() { view.ensureLocalMetricSelection() }
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function metricByKey(key) {
        const metrics = trendController && trendController.metrics ? trendController.metrics : []
        for (let i = 0; i < metrics.length; ++i) {
            if (textOf(metrics[i].key) === key)
                return metrics[i]
        }
        return null
    }

    function ensureLocalMetricSelection() {
        if (!independentMetricSelection || !trendController)
            return
        if (metricByKey(localSelectedMetricKey) !== null)
            return
        const selected = textOf(trendController.selectedMetricKey)
        if (metricByKey(selected) !== null) {
            localSelectedMetricKey = selected
            return
        }
        const metrics = trendController.metrics ? trendController.metrics : []
        localSelectedMetricKey = metrics.length > 0 ? textOf(metrics[0].key) : ""
    }

    function selectMetric(index) {
        if (!trendController)
            return
        if (!independentMetricSelection) {
            trendController.selectMetric(index)
            return
        }
        const metrics = trendController.metrics ? trendController.metrics : []
        if (index >= 0 && index < metrics.length)
            localSelectedMetricKey = textOf(metrics[index].key)
    }

    function tabClicked(index) {
        if (!showingLive) {
            selectMetric(index)
            return
        }
        if (index !== liveController.currentIndex) {
            liveController.currentIndex = index
            liveController.reload()
        }
    }

    // Scrolls the strip so that the selected tab is in view.
    function revealSelection() {
        const tab = tabRepeater.itemAt(stripSelectedIndex)
        if (!tab || strip.width <= 0)
            return
        if (tab.x < strip.contentX || tab.width > strip.width)
            strip.contentX = tab.x
        else if (tab.x + tab.width > strip.contentX + strip.width)
            strip.contentX = tab.x + tab.width - strip.width
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: Theme.scaled(5)

        PanelTitleBar {
            id: titleBar
            objectName: "trendsPanelHeader"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.scaled(5)
            Layout.rightMargin: Theme.scaled(5)
            Layout.topMargin: Theme.scaled(5)
            visible: view.titleBarVisible
            title: "Мастер-значения"
            titleAction: view.modeButtons
            counterText: view.trendsAvailable && !view.showingLive ? view.displayedStatusMessage : ""
            counterMaximumWidth: view.width > Theme.scaled(600) ? Theme.scaled(240) : Theme.scaled(70)
            locked: view.locked
            lockButtonVisible: view.lockButtonVisible
            closeButtonVisible: view.closeButtonVisible
            moveWindow: view.moveWindow
            dragToDetachEnabled: view.dragToDetachEnabled
            onLockToggled: function (locked) {
                view.lockToggled(locked)
            }
            onDetachRequested: function (globalX, globalY, pressOffsetX, pressOffsetY) {
                view.detachRequested(globalX, globalY, pressOffsetX, pressOffsetY)
            }
            onMaximizeRequested: view.maximizeRequested()
            onCloseRequested: view.closeRequested()
        }

        Flickable {
            id: strip
            objectName: "trendsTabStrip"
            readonly property bool overflowing: contentWidth > width
            Layout.fillWidth: true
            Layout.leftMargin: Theme.scaled(5)
            Layout.rightMargin: Theme.scaled(5)
            Layout.topMargin: view.titleBarVisible ? 0 : Theme.scaled(8)
            Layout.preferredHeight: view.applicationStyle.titleBarHeight
                                    + (overflowing ? Theme.scrollBarSize + view.applicationStyle.controlSpacing : 0)
            visible: view.showingLive || view.trendsAvailable
            contentWidth: tabRow.implicitWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onWidthChanged: Qt.callLater(view.revealSelection) // qmllint disable type
            onContentWidthChanged: Qt.callLater(view.revealSelection) // qmllint disable type
            onVisibleChanged: Qt.callLater(view.revealSelection) // qmllint disable type

            ScrollBar.horizontal: AppScrollBar {
                objectName: "trendsTabScrollBar"
                visible: strip.overflowing
            }

            Row {
                id: tabRow
                spacing: view.applicationStyle.controlSpacing

                Repeater {
                    id: tabRepeater
                    model: view.stripModel
                    onItemAdded: Qt.callLater(view.revealSelection) // qmllint disable type

                    // The delegate reads the view by id; the linter of Qt 6.4
                    // counts that as unqualified.
                    // qmllint disable unqualified
                    delegate: AppTabButton {
                        required property var modelData
                        required property int index
                        objectName: "trendsTab" + index
                        text: view.showingLive ? view.textOf(modelData.title) : view.textOf(modelData.name)
                        checkable: false
                        checked: index === view.stripSelectedIndex
                        onClicked: view.tabClicked(index)
                    }
                    // qmllint enable unqualified
                }
            }
        }

        Flow {
            objectName: "liveSettingsRow"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.scaled(5)
            Layout.rightMargin: Theme.scaled(5)
            visible: view.showingLive
            spacing: Theme.scaled(5)

            Text {
                height: stepBox.height
                verticalAlignment: Text.AlignVCenter
                text: "Шаг, с"
                textFormat: Text.PlainText
                color: Theme.textColor
                font.family: Theme.fontFamily
                font.pixelSize: view.applicationStyle.fontSizeControl
            }
            AppSpinBox {
                id: stepBox
                objectName: "liveStepSpinBox"
                from: 1
                to: 3600
                editable: true
                onValueModified: view.liveController.setStep(value)

                // A Binding element, since the box's own edits replace a plain binding.
                Binding on value {
                    value: view.showingLive ? view.liveController.current.step : 1
                }
            }
            Text {
                height: periodBox.height
                verticalAlignment: Text.AlignVCenter
                text: "Период, мин"
                textFormat: Text.PlainText
                color: Theme.textColor
                font.family: Theme.fontFamily
                font.pixelSize: view.applicationStyle.fontSizeControl
            }
            AppSpinBox {
                id: periodBox
                objectName: "livePeriodSpinBox"
                from: 1
                to: 1440
                editable: true
                onValueModified: view.liveController.periodMinutes = value

                Binding on value {
                    value: view.liveController ? view.liveController.periodMinutes : 1
                }
            }
            AppButton {
                objectName: "liveRecordButton"
                text: view.showingLive && view.liveController.current.recording ? "Остановить запись" : "Начать запись"
                onClicked: view.liveController.setRecording(!view.liveController.current.recording)
            }
        }

        Loader {
            objectName: "liveTrendLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: view.showingLive
            active: view.showingLive
            sourceComponent: LiveMetricTrend {
                controller: view.liveController // qmllint disable unqualified
            }
        }

        TrendChart {
            id: trendChart
            objectName: "masterValuesTrendChart"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: view.trendsAvailable && !view.showingLive
            points: view.displayedPoints
            selectedRecordKey: view.trendController ? view.textOf(view.trendController.selectedRecordKey) : ""
            primaryTag: view.trendController ? view.textOf(view.trendController.selectedTag) : ""
            pointActivationEnabled: true
            onPointActivated: point => view.trendController.activatePoint(point)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !view.trendsAvailable && !view.showingLive
        }
    }

    Text {
        objectName: "trendsUnavailableText"
        anchors.centerIn: parent
        width: Math.max(0, view.width - 32)
        visible: !view.trendsAvailable && !view.showingLive
        text: "Мастер-значения доступны только для точек"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        renderType: Text.NativeRendering
        color: Theme.secondaryTextColor
        font.family: Theme.fontFamily
        font.pixelSize: view.applicationStyle.fontSizeSubtitle
    }

    PanelBorder {
        border.width: view.border.width
        border.color: view.border.color
        radius: view.radius
    }

    // The buttons read the view by id; the linter of Qt 6.4 counts that as
    // unqualified.
    // qmllint disable unqualified
    Component {
        id: modeButtonsComponent

        Row {
            spacing: view.applicationStyle.controlSpacing

            AppTabButton {
                objectName: "recordsModeButton"
                text: "По записям"
                checkable: false
                checked: !view.showingLive
                onClicked: view.liveController.liveMode = false
            }
            AppTabButton {
                objectName: "liveModeButton"
                text: "В реальном времени"
                checkable: false
                checked: view.showingLive
                onClicked: view.liveController.liveMode = true
            }
        }
    }
    // qmllint enable unqualified
}
