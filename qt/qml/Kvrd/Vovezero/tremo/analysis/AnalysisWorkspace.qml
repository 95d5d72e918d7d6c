import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's controls and Theme; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The markers panel: band markers, harmonic markers and the time bands of
// the signal view in three tabs (a drop-down list when narrow), the marker
// storage switch of the project with its error, and a button that clears
// the markers of the shown kind. The chart's marker creation mode and the
// tab follow each other; a marker selected on a chart shows its tab. The
// panel owns no marker data.
Rectangle {
    id: workspace

    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)
    property bool titleBarVisible: true
    property var analysisController: null
    property var signalAnalysisController: analysisController
    property var bandModel: null
    property var harmonicModel: null
    property var signalBandModel: null
    property bool showPlotHarmonics: false
    property bool settingsButtonVisible: true
    property bool dragToDetachEnabled: false
    property bool locked: false
    property bool lockButtonVisible: false
    property bool closeButtonVisible: false
    property bool markerModeReady: false
    readonly property string panelHelpTitle: markersHeader.helpTitle
    readonly property string panelHelpText: markersHeader.helpText
    readonly property real headerBottom: titleBarVisible
                                         ? Math.max(0, markerScroll.y + markersHeader.y + markersHeader.height
                                                    - markerScroll.contentY)
                                         : 0
    readonly property real minimumPanelWidth: Math.ceil(harmonicPanel.minimumTableWidth + 10 + markerScrollBar.width
                                                        + Theme.scaled(4))
    readonly property bool compactMarkerTabs: width < Theme.scaled(560)
    readonly property var signalBandController: isObject(signalAnalysisController)
                                                ? signalAnalysisController.signalBandControllerObject : null
    readonly property var tabTexts: ["Полосовые (" + countOf(bandModel) + ")",
        "Гармонические (" + harmonicPanel.markerCount + ")", "Временные полосы (" + countOf(signalBandModel) + ")"]
    readonly property int currentTab: markerTabs.currentIndex

    signal settingsRequested()
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal lockToggled(bool locked)
    signal maximizeRequested()
    signal closeRequested()

    color: applicationStyle.panelColor
    border.width: applicationStyle.borderWidth
    border.color: applicationStyle.subtleBorderColor
    radius: Theme.scaled(7)
    clip: true

    function isObject(value) {
        return value !== null && value !== undefined && (typeof value === "object" || typeof value === "function")
    }

    function countOf(model) {
        return isObject(model) && Number(model.count) > 0 ? Number(model.count) : 0
    }

    function syncMarkerMode() {
        if (!isObject(analysisController) || markerTabs.currentIndex === 2)
            return
        markerTabs.currentIndex = analysisController.markerCreationMode === "band" ? 0 : 1
    }

    function clearShownMarkers() {
        const tab = markerTabs.currentIndex
        if (tab === 2) {
            if (isObject(signalBandController))
                signalBandController.clearMarkers("band")
        } else if (isObject(analysisController)) {
            analysisController.clearMarkers(tab === 0 ? "band" : "harmonic")
        }
    }

    ListModel {
        id: tabTextModel
        ListElement { label: "" }
        ListElement { label: "" }
        ListElement { label: "" }
    }

    onTabTextsChanged: {
        for (let i = 0; i < 3; ++i)
            tabTextModel.setProperty(i, "label", tabTexts[i])
    }

    Component.onCompleted: {
        for (let i = 0; i < 3; ++i)
            tabTextModel.setProperty(i, "label", tabTexts[i])
        syncMarkerMode()
        markerModeReady = true
    }
    onAnalysisControllerChanged: {
        if (markerModeReady)
            syncMarkerMode()
    }

    Connections {
        target: workspace.analysisController
        ignoreUnknownSignals: true

        function onMarkerCreationModeChanged() {
            workspace.syncMarkerMode()
        }
        function onMarkerSelected(markerType, index) {
            if (index >= 0)
                markerTabs.currentIndex = markerType === "band" ? 0 : 1
        }
    }

    Connections {
        target: workspace.signalBandController
        ignoreUnknownSignals: true

        function onMarkerSelected(markerType, index) {
            if (markerType === "band" && index >= 0)
                markerTabs.currentIndex = 2
        }
    }

    // qmllint disable unqualified
    Component {
        id: markerSettings

        AppToolButton {
            id: markerSettingsButton

            objectName: "markerSettingsButton"
            densityMode: workspace.densityMode
            compactIcon: true
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            toolTipText: "Настройки маркеров"
            Accessible.description: "Настроить маркеры по умолчанию"
            onClicked: workspace.settingsRequested()

            contentItem: Item {
                Image {
                    readonly property real side: markerSettingsButton.applicationStyle.smallToolIconSize

                    anchors.centerIn: parent
                    width: side
                    height: side
                    source: Theme.settingsIconSource
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: Math.ceil(side * Screen.devicePixelRatio)
                    sourceSize.height: Math.ceil(side * Screen.devicePixelRatio)
                    opacity: markerSettingsButton.enabled ? 1 : Theme.disabledOpacity
                }
            }
        }
    }
    // qmllint enable unqualified

    Flickable {
        id: markerScroll

        objectName: "markersScrollView"
        anchors.fill: parent
        anchors.margins: Theme.scaled(5)
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        interactive: contentHeight > height
        contentWidth: width
        contentHeight: markerContentLayout.height

        ScrollBar.vertical: AppScrollBar {
            id: markerScrollBar
            objectName: "markersScrollBar"
        }

        ColumnLayout {
            id: markerContentLayout

            width: Math.max(0, markerScroll.width - markerScrollBar.width - Theme.scaled(4))
            height: Math.max(markerScroll.height, implicitHeight)
            spacing: Theme.scaled(4)

            PanelTitleBar {
                id: markersHeader

                objectName: "markersHeaderRow"
                Layout.fillWidth: true
                visible: workspace.titleBarVisible
                densityMode: workspace.densityMode
                title: "Маркеры"
                lockButtonVisible: workspace.lockButtonVisible
                closeButtonVisible: workspace.closeButtonVisible
                locked: workspace.locked
                dragToDetachEnabled: workspace.dragToDetachEnabled
                headerAction: workspace.settingsButtonVisible ? markerSettings : null
                helpText: "ПКМ по графику открывает меню создания маркеров. Полосовой маркер задаётся первым краем "
                          + "через меню и щелчком ЛКМ по второму краю; Esc отменяет установку.\n\n"
                          + "«Добавить по максимуму» устанавливает гармонический маркер по пику спектра. X — "
                          + "основная частота (×1). Первое «Кол-во» задаёт число линий сверх основной (×2, ×3 и "
                          + "далее).\n\n"
                          + "«Мод., Гц» задаёт шаг боковых линий, второе «Кол-во» — их число с каждой стороны. "
                          + "Нулевой шаг или количество отключает боковые линии. Если у маркера несколько разных "
                          + "настроек модуляции, выберите нужную рядом с его именем.\n\n"
                          + "В таблице собраны гармонические маркеры всех спектров выбранного графика скрипта. "
                          + "Чтобы сменить график, выберите вкладку в панели «Графики». Отдельный спектр для "
                          + "установки новых маркеров можно выбрать в легенде.\n\n"
                          + "Флажок в заголовке группы показывает или скрывает все её маркеры. Число справа "
                          + "показывает, сколько из них видно. У скрытого спектра флажки видимости недоступны. "
                          + "Флажок в отдельной строке меняет видимость только этого маркера. Цветная кнопка "
                          + "меняет цвет. «Ж» меняет толщину линии. Крестик удаляет маркер.\n\n"
                          + "Кнопка шестерёнки задаёт параметры маркеров по умолчанию. «Сохранять маркеры в "
                          + "проекте» включает сохранение маркеров между сеансами."
                onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) =>
                                   workspace.detachRequested(globalX, globalY, pressOffsetX, pressOffsetY)
                onLockToggled: value => workspace.lockToggled(value)
                onMaximizeRequested: workspace.maximizeRequested()
                onCloseRequested: workspace.closeRequested()
            }

            AppCheckBox {
                objectName: "saveMarkersCheckBox"
                Layout.fillWidth: true
                densityMode: workspace.densityMode
                text: "Сохранять маркеры в проекте"
                enabled: workspace.isObject(workspace.analysisController)
                         && workspace.isObject(workspace.analysisController.markerStore)
                checked: workspace.isObject(workspace.analysisController)
                         && workspace.analysisController.saveMarkersEnabled === true
                onClicked: {
                    const wanted = checked
                    checked = Qt.binding(() => workspace.isObject(workspace.analysisController)
                                         && workspace.analysisController.saveMarkersEnabled === true)
                    const controller = workspace.analysisController
                    if (workspace.isObject(controller) && workspace.isObject(controller.markerStore))
                        controller.markerStore.saveMarkersEnabled = wanted
                }
            }

            Text {
                objectName: "markerStorageErrorLabel"
                readonly property string errorText: workspace.isObject(workspace.analysisController)
                                                    && workspace.analysisController.markerStorageError
                                                    ? String(workspace.analysisController.markerStorageError) : ""

                Layout.fillWidth: true
                visible: errorText.length > 0
                text: errorText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                renderType: Text.NativeRendering
                color: Theme.errorColor
                font.family: Theme.fontFamily
                font.pixelSize: workspace.applicationStyle.fontSizeCaption
            }

            AppComboBox {
                id: markerTypeSelector

                objectName: "markerTypeSelector"
                visible: workspace.compactMarkerTabs
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                densityMode: workspace.densityMode
                // A list model updated in place: a new list would reset the
                // current index.
                model: tabTextModel
                textRole: "label"
                currentIndex: markerTabs.currentIndex
                onActivated: index => {
                    markerTabs.currentIndex = index
                }
            }

            AppTabBar {
                id: markerTabs

                readonly property real buttonHeight: Math.max(bandTab.implicitHeight, harmonicTab.implicitHeight,
                                                              signalBandTab.implicitHeight)

                objectName: "markerTabs"
                visible: !workspace.compactMarkerTabs
                Layout.fillWidth: true
                implicitWidth: Theme.scaled(300)
                Layout.preferredHeight: buttonHeight
                Layout.minimumHeight: buttonHeight
                Layout.maximumHeight: buttonHeight
                currentIndex: 1

                onCurrentIndexChanged: {
                    markerScroll.contentY = 0
                    const controller = workspace.analysisController
                    if (workspace.markerModeReady && workspace.isObject(controller) && currentIndex !== 2)
                        controller.markerCreationMode = currentIndex === 0 ? "band" : "harmonic"
                }

                AppTabButton {
                    id: bandTab
                    objectName: "bandTab"
                    densityMode: workspace.densityMode
                    text: workspace.tabTexts[0]
                }
                AppTabButton {
                    id: harmonicTab
                    objectName: "harmonicTab"
                    densityMode: workspace.densityMode
                    text: workspace.tabTexts[1]
                }
                AppTabButton {
                    id: signalBandTab
                    objectName: "signalBandTab"
                    densityMode: workspace.densityMode
                    text: workspace.tabTexts[2]
                }
            }

            StackLayout {
                id: pages

                readonly property real shownHeight: currentIndex === 0 ? bandPanel.implicitHeight
                                                    : currentIndex === 2 ? signalBandPanel.implicitHeight
                                                                         : harmonicPanel.implicitHeight

                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: shownHeight
                Layout.preferredHeight: shownHeight
                currentIndex: markerTabs.currentIndex

                BandAnalysisPanel {
                    id: bandPanel
                    objectName: "bandPanel"
                    densityMode: workspace.densityMode
                    analysisController: workspace.analysisController
                    bandModel: workspace.bandModel
                }
                HarmonicAnalysisPanel {
                    id: harmonicPanel
                    objectName: "harmonicPanel"
                    densityMode: workspace.densityMode
                    analysisController: workspace.analysisController
                    harmonicModel: workspace.harmonicModel
                    showPlotHarmonics: workspace.showPlotHarmonics
                    scrollViewport: markerScroll
                }
                BandAnalysisPanel {
                    id: signalBandPanel
                    objectName: "signalBandPanel"
                    densityMode: workspace.densityMode
                    showPeriodFrequency: true
                    analysisController: workspace.signalBandController
                    bandModel: workspace.signalBandModel
                }
            }

            AppButton {
                id: clearMarkersButton

                objectName: "clearMarkersButton"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(Theme.scaled(40), implicitHeight)
                Layout.minimumHeight: Math.max(Theme.scaled(40), implicitHeight)
                densityMode: workspace.densityMode
                hoverEnabled: enabled
                focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
                text: markerTabs.currentIndex === 0 ? "Очистить полосовые"
                    : markerTabs.currentIndex === 2 ? "Очистить временные полосы"
                    : workspace.showPlotHarmonics ? "Очистить маркеры активного спектра" : "Очистить гармонические"
                enabled: workspace.isObject(workspace.analysisController)
                         && workspace.countOf(markerTabs.currentIndex === 0 ? workspace.bandModel
                                              : markerTabs.currentIndex === 2 ? workspace.signalBandModel
                                                                              : workspace.harmonicModel) > 0
                onClicked: workspace.clearShownMarkers()

                contentItem: Text {
                    text: clearMarkersButton.text
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: workspace.applicationStyle.fontSizeSubtitle
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    renderType: Text.NativeRendering
                    color: clearMarkersButton.enabled ? Theme.actionTextColor
                                                      : workspace.applicationStyle.controlBorderColor
                }
                background: Rectangle {
                    objectName: "clearMarkersBackground"
                    radius: Theme.scaled(5)
                    color: !clearMarkersButton.enabled ? workspace.applicationStyle.controlColor
                         : clearMarkersButton.down ? workspace.applicationStyle.dangerActionPressedColor
                         : clearMarkersButton.hovered ? workspace.applicationStyle.dangerActionHoverColor
                         : workspace.applicationStyle.dangerActionColor
                    border.width: workspace.applicationStyle.borderWidth
                    border.color: clearMarkersButton.enabled ? workspace.applicationStyle.dangerActionColor
                                                             : workspace.applicationStyle.disabledBorderColor
                }
            }
        }
    }

    PanelBorder {
        anchors.fill: parent
        border.width: workspace.border.width
        border.color: workspace.border.color
        radius: workspace.radius
    }
}
