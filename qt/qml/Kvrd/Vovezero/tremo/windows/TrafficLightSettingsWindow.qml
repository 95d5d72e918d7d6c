import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The object settings window of the explorer: the node's classifier page, the
// traffic-light rules of a diagnostic tag and the point thresholds. Rules are
// stored and validated by the session; the candidate master values come from
// an asynchronous sample of the tag's newest result, matched on the pending
// request id and tag. While a foreground classifier test runs, an overlay
// blocks the window and offers the stop button; the window is a stop surface
// of the session's input lock.
ResponsiveWindow {
    id: window

    property var session: null
    property var kvrdAdapter: null
    property var recordsController: null
    property var masterValuesAdapter: null
    property var pointMeasurements: null
    property var selectedNode: null
    property int currentSettingsTab: 0
    property var metricOptions: []
    property var levelColors: ({})
    property string message: ""
    property bool messageIsError: false
    property bool metricsLoading: false
    property string metricRequestId: ""
    property string metricRequestTag: ""
    property var pendingMetricDeletion: null
    property string pendingClearTag: ""

    readonly property bool projectExecutionStopSurface: true
    readonly property bool classifierTestRunning: !!session && session.classifierTestInteractiveRunning === true
    readonly property string selectedTag: tagSelector.currentIndex >= 0 ? String(tagSelector.currentText) : ""
    readonly property var selectedMetric: metricSelector.currentIndex >= 0
                                          && metricSelector.currentIndex < metricOptions.length
                                          ? metricOptions[metricSelector.currentIndex] : null
    readonly property real abValue: numberOf(abField.text)
    readonly property real bcValue: numberOf(bcField.text)
    readonly property real cdValue: numberOf(cdField.text)
    // The rules of the selected tag and of the selected candidate; bound to
    // the session's rules so that the buttons follow every store.
    readonly property var selectedTagRules: rulesOf(selectedTag, session ? session.trafficLightRules : null)
    readonly property var selectedRule: ruleOf(selectedMetric, selectedTagRules)
    readonly property bool kvrdInForce: kvrdThresholdsInForce(selectedTag, session ? session.trafficLightRules : null)
    readonly property bool canSave: !metricsLoading && selectedTag !== "" && selectedMetric !== null
                                    && isFinite(abValue) && isFinite(bcValue) && isFinite(cdValue)
                                    && abValue < bcValue && bcValue < cdValue
    readonly property alias classifierPage: classifierPage
    readonly property alias pointThresholdPage: pointPage
    readonly property alias colorPicker: trafficPicker

    signal ruleChanged(string tag)
    signal classifierResultRequested(var result)

    // ---- common rules

    function numberOf(text) {
        const trimmed = String(text ?? "").trim().replace(",", ".")
        if (trimmed.length === 0)
            return NaN
        const value = Number(trimmed)
        return isFinite(value) ? value : NaN
    }

    function entryOf(tag, rules) {
        return rules && tag !== "" ? rules[tag] : undefined
    }

    function rulesOf(tag, rules) {
        if (!session || !masterValuesAdapter)
            return []
        const entry = entryOf(tag, rules)
        return entry === undefined || entry === null ? [] : masterValuesAdapter.metricRules(entry)
    }

    function tagRules(tag) {
        return rulesOf(tag, session ? session.trafficLightRules : null)
    }

    function identity(item) {
        return masterValuesAdapter ? masterValuesAdapter.metricIdentity(item) : ""
    }

    function ruleOf(candidate, rules) {
        if (!candidate || !masterValuesAdapter)
            return null
        const key = identity(candidate)
        for (let i = 0; i < rules.length; ++i) {
            if (identity(rules[i]) === key)
                return rules[i]
        }
        return null
    }

    function kvrdThresholdsInForce(tag, rules) {
        if (!session)
            return false
        const entry = entryOf(tag, rules)
        const record = entry && typeof entry === "object" ? entry : {}
        if (record.disabled === true)
            return false
        return session.trafficLightKvrdFallbackEnabled === true || record.useKvrd === true
    }

    function finiteValue(value) {
        return value !== undefined && value !== null && value !== "" && isFinite(Number(value))
    }

    function fieldText(rule, canonical, older) {
        if (!rule)
            return ""
        if (finiteValue(rule[canonical]))
            return String(Number(rule[canonical]))
        if (older !== "" && finiteValue(rule[older]))
            return String(Number(rule[older]))
        return ""
    }

    function colorsOfRule(rule) {
        if (!rule)
            return {}
        const colors = {}
        const own = rule.colors && typeof rule.colors === "object" ? rule.colors : {}
        for (const level of ["a", "b", "c", "d"]) {
            const value = own[level]
            colors[level] = typeof value === "string" && /^#[0-9a-fA-F]{6}$/.test(value)
                            ? value : Theme.thresholdLevelColors[level]
        }
        return colors
    }

    function currentNode() {
        if (recordsController && recordsController.currentNode)
            return recordsController.currentNode
        if (kvrdAdapter) {
            const node = kvrdAdapter.currentNode()
            if (node)
                return node
        }
        return null
    }

    function showMessage(text, isError) {
        message = text
        messageIsError = isError
    }

    function answerError(reply, fallback) {
        const text = reply && reply.error !== undefined && reply.error !== null ? String(reply.error) : ""
        return text.length > 0 ? text : fallback
    }

    // ---- opening and the sample

    function openSettings(initialTab) {
        const tab = initialTab === undefined ? 0 : Math.trunc(Number(initialTab))
        currentSettingsTab = isFinite(tab) ? Math.max(0, Math.min(2, tab)) : 0
        const node = currentNode()
        selectedNode = node
        pointPage.selectPoint(node)
        classifierPage.clearTestPreview()
        const tags = tagSelector.tagList()
        const wanted = recordsController ? String(recordsController.resultTag ?? "") : ""
        const index = wanted !== "" ? tags.indexOf(wanted) : -1
        tagSelector.currentIndex = index >= 0 ? index : tags.length > 0 ? 0 : -1
        refreshTag()
        presentKeepingState()
    }

    function cancelSampleRequest() {
        const pending = metricsLoading || metricRequestId !== ""
        metricRequestId = ""
        metricRequestTag = ""
        metricsLoading = false
        if (pending && kvrdAdapter)
            kvrdAdapter.cancelMetricSampleRequest()
    }

    function clearFields() {
        abField.text = ""
        bcField.text = ""
        cdField.text = ""
    }

    function refreshTag() {
        cancelSampleRequest()
        trafficPicker.closeDialog()
        metricOptions = []
        metricSelector.currentIndex = -1
        clearFields()
        levelColors = {}
        messageIsError = false
        const tag = selectedTag
        if (tag === "") {
            showMessage("Выберите тег диагностики.", false)
            return
        }
        const node = currentNode()
        metricRequestTag = tag
        metricsLoading = true
        showMessage("Загрузка показателей…", false)
        const id = kvrdAdapter && node ? String(kvrdAdapter.requestMetricSample(node, tag) ?? "") : ""
        if (id.length === 0) {
            metricRequestTag = ""
            metricsLoading = false
            showMessage("Не удалось начать загрузку показателей.", true)
            return
        }
        metricRequestId = id
    }

    function sampleReady(requestId, response) {
        if (!metricsLoading || String(requestId) !== metricRequestId)
            return
        const tag = metricRequestTag
        metricRequestId = ""
        metricRequestTag = ""
        metricsLoading = false
        if (!visible || selectedTag !== tag)
            return
        if (!response || response.ok !== true) {
            showMessage("Не удалось загрузить показатели: "
                        + (response ? String(response.errorMessage ?? "") : "нет ответа"), true)
            return
        }
        const data = response.data && typeof response.data === "object" ? response.data : {}
        const sample = data.masterValueSample
        const matching = sample && typeof sample === "object" && String(sample.tag ?? "") === tag ? sample : null
        const candidates = applySample(matching)
        if (!matching)
            showMessage("Для выбранного тега результаты не найдены.", false)
        else if (candidates === 0)
            showMessage("В результате нет числовых или логических показателей.", false)
    }

    // Fills the candidates from the sample, with placeholders for the saved
    // rules that the sample lacks, and preselects a configured one. Answers
    // the number of the sample's own candidates.
    function applySample(sample) {
        const found = sample && masterValuesAdapter ? masterValuesAdapter.ruleOptions(sample) : []
        const options = []
        for (let i = 0; i < found.length; ++i)
            options.push(found[i])
        const candidates = options.length
        const rules = tagRules(selectedTag)
        let preselected = -1
        for (let i = 0; i < options.length && preselected < 0; ++i) {
            if (ruleOf(options[i], rules))
                preselected = i
        }
        const known = {}
        for (let i = 0; i < options.length; ++i)
            known[identity(options[i])] = true
        for (let i = 0; i < rules.length; ++i) {
            const rule = rules[i]
            const key = identity(rule)
            if (known[key] === true)
                continue
            known[key] = true
            const metricKey = String(rule.metricKey ?? "")
            const name = rule.metricName !== undefined && rule.metricName !== null && String(rule.metricName) !== ""
                    ? String(rule.metricName) : metricKey
            options.push({
                key: metricKey,
                name: name,
                displayName: name + " (нет в загруженном результате)",
                unit: rule.unit !== undefined && rule.unit !== null ? String(rule.unit) : "",
                address: Array.isArray(rule.address) ? rule.address.slice() : (rule.address ? rule.address : []),
                value: NaN, ab: NaN, bc: NaN, cd: NaN, warning: NaN, alarm: NaN
            })
        }
        if (preselected < 0 && rules.length > 0) {
            const first = identity(rules[0])
            for (let i = 0; i < options.length && preselected < 0; ++i) {
                if (identity(options[i]) === first)
                    preselected = i
            }
        }
        metricOptions = options
        metricSelector.currentIndex = preselected
        selectMetric()
        return candidates
    }

    function selectMetric() {
        const rule = ruleOf(selectedMetric, tagRules(selectedTag))
        abField.text = fieldText(rule, "ab", "")
        bcField.text = fieldText(rule, "bc", "warning")
        cdField.text = fieldText(rule, "cd", "alarm")
        levelColors = colorsOfRule(rule)
        const count = tagRules(selectedTag).length
        if (rule)
            showMessage("Показатель настроен. Правил для тега: " + count, false)
        else if (count > 0)
            showMessage("Задайте пороги нового показателя. Сохранённые правила (" + count + ") продолжат действовать.",
                        false)
        else if (kvrdThresholdsInForce(selectedTag, session ? session.trafficLightRules : null))
            showMessage("Локальной настройки нет. Для расчёта используются настройки KVRd.", false)
        else
            showMessage("Светофор не настроен. Задайте пороги или восстановите настройки KVRd.", false)
    }

    // ---- session operations

    function saveRule() {
        if (metricsLoading)
            return
        const tag = selectedTag
        const candidate = selectedMetric
        if (!session || tag === "" || !candidate) {
            showMessage("Выберите тег и мастер-значение.", true)
            return
        }
        const key = String(candidate.key ?? "")
        const name = candidate.name !== undefined && candidate.name !== null && String(candidate.name) !== ""
                ? String(candidate.name) : key
        const reply = session.saveTrafficLightRule(tag, {
            metricKey: key,
            metricName: name,
            unit: candidate.unit !== undefined && candidate.unit !== null ? String(candidate.unit) : "",
            address: candidate.address ? candidate.address : [],
            ab: abValue,
            bc: bcValue,
            cd: cdValue,
            colors: levelColors
        })
        if (!reply || reply.success !== true) {
            showMessage(answerError(reply, "Ошибка сохранения"), true)
            return
        }
        showMessage("Показатель сохранён. Правил для тега: " + tagRules(tag).length
                    + ". Светофор пересчитывается по всем настроенным показателям.", false)
        ruleChanged(tag)
    }

    function requestMetricDeletion() {
        const rule = selectedRule
        if (!session || metricsLoading || !rule)
            return
        const candidate = selectedMetric
        const key = String(rule.metricKey ?? "")
        const name = rule.metricName ? String(rule.metricName) : candidate && candidate.name ? String(candidate.name) : key
        pendingMetricDeletion = {
            tag: selectedTag,
            metricKey: key,
            address: Array.isArray(rule.address) ? rule.address.slice() : (rule.address ? rule.address : []),
            name: name
        }
        deleteDialog.lastRule = selectedTagRules.length === 1
        deleteDialog.open()
    }

    function confirmMetricDeletion() {
        const pending = pendingMetricDeletion
        pendingMetricDeletion = null
        if (!pending || !session || selectedTag !== pending.tag || !selectedMetric
                || identity(selectedMetric) !== identity({ metricKey: pending.metricKey, address: pending.address }))
            return
        const reply = session.deleteTrafficLightMetric(pending.tag, pending.metricKey, pending.address)
        if (!reply || reply.success !== true) {
            showMessage(answerError(reply, "Ошибка удаления"), true)
            return
        }
        refreshTag()
        showMessage("Правило «" + pending.name + "» удалено. Осталось правил: " + tagRules(pending.tag).length + ".",
                    false)
        ruleChanged(pending.tag)
    }

    function restoreKvrd() {
        const tag = selectedTag
        if (tag === "")
            return
        const reply = session ? session.removeTrafficLightRule(tag) : null
        if (!reply || reply.success !== true) {
            showMessage(answerError(reply, "Ошибка удаления"), true)
            return
        }
        refreshTag()
        showMessage("Восстановлены настройки KVRd. Превышения пересчитываются.", false)
        ruleChanged(tag)
    }

    function requestClearTag() {
        if (!session || selectedTag === "")
            return
        pendingClearTag = selectedTag
        clearDialog.open()
    }

    function confirmClearTag() {
        const tag = pendingClearTag
        pendingClearTag = ""
        if (tag === "" || !session || selectedTag !== tag)
            return
        const reply = session.clearTrafficLightRule(tag)
        if (!reply || reply.success !== true) {
            showMessage(answerError(reply, "Ошибка удаления"), true)
            return
        }
        refreshTag()
        showMessage("Настройки тега «" + tag + "» удалены. Поля и светофор очищены.", false)
        ruleChanged(tag)
    }

    function standardColors() {
        const colors = {}
        for (const level of ["a", "b", "c", "d"])
            colors[level] = Theme.thresholdLevelColors[level]
        levelColors = colors
    }

    width: 760
    height: 640
    minimumWidth: Theme.scaled(640)
    minimumHeight: Theme.scaled(560)
    modality: Qt.ApplicationModal
    visible: false
    color: Theme.backgroundColor
    title: "Настройки объекта"

    onClosing: function (close) {
        if (window.classifierTestRunning)
            close.accepted = false
    }

    onVisibleChanged: {
        if (visible)
            return
        deleteDialog.close()
        clearDialog.close()
        pendingClearTag = ""
        pendingMetricDeletion = null
        cancelSampleRequest()
        trafficPicker.closeDialog()
    }

    Connections {
        target: window.kvrdAdapter
        ignoreUnknownSignals: true
        function onMetricSampleReady(requestId, response) {
            window.sampleReady(requestId, response)
        }
    }

    Connections {
        target: window.session
        ignoreUnknownSignals: true
        function onProjectAboutToChange() {
            window.cancelSampleRequest()
            window.hide()
        }
    }

    // The content, in the body font of the interface scale.
    WindowBodyContent {
        objectName: "settingsWindowContent"

        ColumnLayout {
            id: content

            objectName: "settingsContent"
            anchors.fill: parent
            spacing: 0
            enabled: !window.classifierTestRunning

            AppTabBar {
                id: tabs

                objectName: "settingsTabs"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 12
                implicitWidth: 0
                currentIndex: window.currentSettingsTab
                onCurrentIndexChanged: window.currentSettingsTab = currentIndex

                readonly property real tabWidth: Math.max(0, (width - 2 * spacing) / 3)

                AppTabButton {
                    objectName: "classifierTab"
                    text: "Классификатор"
                    width: tabs.tabWidth
                }
                AppTabButton {
                    objectName: "trafficLightTab"
                    text: "Настройки светофора"
                    width: tabs.tabWidth
                }
                AppTabButton {
                    objectName: "pointThresholdTab"
                    text: "Пороги точек"
                    width: tabs.tabWidth
                }
            }

            StackLayout {
                objectName: "settingsPages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: window.currentSettingsTab

                ClassifierSettingsPage {
                    id: classifierPage

                    session: window.session
                    selectedNode: window.selectedNode
                    onOpenResultRequested: function (result) {
                        window.classifierResultRequested(result)
                    }
                }

                Item {
                    id: trafficPage

                    objectName: "trafficLightPage"

                    ColumnLayout {
                        id: trafficColumn

                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 12

                        // The heading and the rule panel scroll when the page is
                        // lower than they are; the status and the buttons below
                        // stay in view. Where they fit, the view is their height.
                        Flickable {
                            id: trafficScroll

                            objectName: "trafficLightScroll"
                            Layout.fillWidth: true
                            // The form's height, or what the status, the filler
                            // and the buttons leave of the page.
                            Layout.preferredHeight: Math.max(0, Math.min(contentHeight,
                                                                         trafficColumn.height - trafficStatus.implicitHeight
                                                                         - trafficButtons.implicitHeight
                                                                         - 3 * trafficColumn.spacing))
                            clip: true
                            contentWidth: width
                            contentHeight: trafficForm.implicitHeight
                            flickableDirection: Flickable.VerticalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            ScrollBar.vertical: AppScrollBar {
                                id: trafficScrollBar

                                objectName: "trafficLightScrollBar"
                                // On the page, out of the column's layout.
                                parent: trafficPage
                                x: trafficColumn.x + trafficScroll.x + trafficScroll.width - width
                                y: trafficColumn.y + trafficScroll.y
                                height: trafficScroll.height
                            }

                            ColumnLayout {
                                id: trafficForm

                                // Clear of the scroll bar while it shows.
                                width: trafficScroll.width - (trafficScrollBar.visible ? trafficScrollBar.width + 6 : 0)
                                spacing: 12

                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: Theme.scaled(8)

                                    AppLabel {
                                        text: "Настройка превышений"
                                        color: Theme.textColor
                                        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeHeading
                                        font.weight: Font.DemiBold
                                    }
                                    AppHelpButton {
                                        helpTitle: "Настройка превышений"
                                        helpText: "Выберите тег диагностики и мастер-значение, затем задайте пороги и цвета. "
                                                  + "Настраивайте нужные мастер-значения по очереди. Все сохранённые правила "
                                                  + "тега действуют одновременно; светофор показывает самый опасный уровень."
                                                  + "\n\n«Удалить правило» удаляет настройку выбранного мастер-значения. "
                                                  + "«Восстановить настройки KVRd» возвращает исходные настройки для тега."
                                    }
                                    Item {
                                        Layout.fillWidth: true
                                    }
                                }

                                Rectangle {
                                    Layout.fillWidth: true
                                    implicitHeight: ruleGrid.implicitHeight + 28
                                    color: Theme.panelColor
                                    border.color: Theme.controlBorderColor
                                    border.width: Theme.borderWidth
                                    radius: Theme.forDensity(Theme.densityMode).panelRadius

                                    GridLayout {
                                        id: ruleGrid

                                        anchors.fill: parent
                                        anchors.margins: 14
                                        columns: 2
                                        columnSpacing: 12
                                        rowSpacing: 12

                                        AppLabel {
                                            text: "Тег диагностики"
                                            color: Theme.textColor
                                        }
                                        AppComboBox {
                                            id: tagSelector

                                            // The tags as a plain list of texts.
                                            function tagList() {
                                                const source = window.recordsController ? window.recordsController.availableTags : []
                                                const list = []
                                                const count = source ? Number(source.length ?? 0) : 0
                                                for (let i = 0; i < count; ++i)
                                                    list.push(String(source[i]))
                                                return list
                                            }

                                            objectName: "trafficTagSelector"
                                            Layout.fillWidth: true
                                            model: window.recordsController ? window.recordsController.availableTags : []
                                            displayText: currentIndex < 0 ? "Выберите тег" : currentText
                                            onActivated: window.refreshTag()
                                        }

                                        AppLabel {
                                            text: "Мастер-значение"
                                            color: Theme.textColor
                                        }
                                        AppComboBox {
                                            id: metricSelector

                                            objectName: "trafficMetricSelector"
                                            Layout.fillWidth: true
                                            model: window.metricOptions
                                            textRole: "displayName"
                                            valueRole: "key"
                                            enabled: !window.metricsLoading && count > 0
                                            displayText: currentIndex < 0 ? "Выберите мастер-значение" : currentText
                                            onActivated: window.selectMetric()
                                        }

                                        AppLabel {
                                            text: "Уровень A/B"
                                            color: Theme.textColor
                                        }
                                        AppTextField {
                                            id: abField

                                            objectName: "trafficAbField"
                                            Layout.fillWidth: true
                                            numericInput: true
                                            horizontalAlignment: TextInput.AlignLeft
                                            placeholderText: "Граница A/B"
                                            invalidInput: (text.trim().length > 0 && !isFinite(window.abValue))
                                                          || (isFinite(window.bcValue) && window.abValue >= window.bcValue)
                                        }

                                        AppLabel {
                                            text: "Уровень B/C"
                                            color: Theme.textColor
                                        }
                                        AppTextField {
                                            id: bcField

                                            objectName: "trafficBcField"
                                            Layout.fillWidth: true
                                            numericInput: true
                                            horizontalAlignment: TextInput.AlignLeft
                                            placeholderText: "Граница B/C"
                                            invalidInput: (text.trim().length > 0 && !isFinite(window.bcValue))
                                                          || (isFinite(window.abValue) && window.abValue >= window.bcValue)
                                                          || (isFinite(window.cdValue) && window.bcValue >= window.cdValue)
                                        }

                                        AppLabel {
                                            text: "Уровень C/D"
                                            color: Theme.textColor
                                        }
                                        AppTextField {
                                            id: cdField

                                            objectName: "trafficCdField"
                                            Layout.fillWidth: true
                                            numericInput: true
                                            horizontalAlignment: TextInput.AlignLeft
                                            placeholderText: "Граница C/D"
                                            invalidInput: (text.trim().length > 0 && !isFinite(window.cdValue))
                                                          || (isFinite(window.bcValue) && window.bcValue >= window.cdValue)
                                        }

                                        AppLabel {
                                            text: "Цвета уровней"
                                            color: Theme.textColor
                                        }
                                        ThresholdColorPicker {
                                            id: trafficPicker

                                            objectName: "trafficColorPicker"
                                            Layout.fillWidth: true
                                            colors: window.levelColors
                                            onEdited: function (colors) {
                                                window.levelColors = colors
                                            }
                                        }

                                        RowLayout {
                                            Layout.columnSpan: 2
                                            Layout.fillWidth: true
                                            spacing: Theme.scaled(8)

                                            AppButton {
                                                objectName: "standardColorsButton"
                                                text: "Стандартные цвета"
                                                onClicked: window.standardColors()
                                            }
                                            Item {
                                                Layout.fillWidth: true
                                            }
                                            AppButton {
                                                objectName: "deleteTrafficLightMetricButton"
                                                text: "Удалить правило"
                                                accentButton: true
                                                accentColor: Theme.errorActionColor
                                                enabled: !!window.session && !window.metricsLoading && window.selectedRule !== null
                                                onClicked: window.requestMetricDeletion()
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        AppLabel {
                            id: trafficStatus

                            objectName: "trafficStatus"
                            Layout.fillWidth: true
                            text: window.message
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: window.messageIsError ? Theme.errorColor : Theme.secondaryTextColor
                        }

                        Item {
                            Layout.fillHeight: true
                        }

                        RowLayout {
                            id: trafficButtons

                            Layout.fillWidth: true
                            spacing: Theme.scaled(8)

                            AppButton {
                                objectName: "restoreKvrdButton"
                                text: "Восстановить настройки KVRd"
                                enabled: window.selectedTag !== ""
                                         && (window.selectedTagRules.length > 0 || !window.kvrdInForce)
                                onClicked: window.restoreKvrd()
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            AppButton {
                                objectName: "clearTagButton"
                                text: "Удалить настройки тега"
                                accentButton: true
                                accentColor: Theme.errorActionColor
                                enabled: !!window.session && window.selectedTag !== ""
                                         && (window.selectedTagRules.length > 0 || window.kvrdInForce)
                                onClicked: window.requestClearTag()
                            }
                            AppButton {
                                objectName: "saveRuleButton"
                                text: "Сохранить"
                                accentButton: true
                                enabled: window.canSave
                                onClicked: window.saveRule()
                            }
                        }
                    }
                }

                PointThresholdPage {
                    id: pointPage

                    session: window.session
                    measurements: window.pointMeasurements
                }
            }
        }

        // The classifier test overlay: swallows every mouse button and shows the
        // page's progress with the stop button, which takes the focus.
        Rectangle {
            id: overlay

            objectName: "classifierTestOverlay"
            anchors.fill: parent
            z: 1000
            color: "#66000000"
            visible: window.classifierTestRunning
            onVisibleChanged: {
                if (visible)
                    stopButton.forceActiveFocus(Qt.ActiveWindowFocusReason)
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onWheel: function (wheel) {
                    wheel.accepted = true
                }
            }

            Rectangle {
                objectName: "classifierTestCard"
                anchors.centerIn: parent
                width: Math.min(460, window.width - 32)
                height: cardColumn.implicitHeight + 40
                radius: 8
                color: Theme.panelColor
                border.color: Theme.subtleBorderColor
                border.width: 1

                ColumnLayout {
                    id: cardColumn

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 20
                    spacing: 16

                    AppLabel {
                        objectName: "classifierTestTitle"
                        Layout.fillWidth: true
                        text: classifierPage.testStopping ? "Остановка проверки" : "Выполняется проверка модели"
                        color: Theme.textColor
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    AppProgressBar {
                        objectName: "classifierTestProgress"
                        Layout.fillWidth: true
                        from: 0
                        to: 100
                        value: classifierPage.testProgress
                        Accessible.name: "Ход проверки модели"
                    }
                    AppLabel {
                        objectName: "classifierTestMessage"
                        Layout.fillWidth: true
                        text: classifierPage.testMessage + " " + classifierPage.testProgress + " %"
                        textFormat: Text.PlainText
                        color: Theme.textColor
                        wrapMode: Text.Wrap
                    }
                    AppLabel {
                        objectName: "classifierTestRemaining"
                        Layout.fillWidth: true
                        // The binding follows the page state that the function reads.
                        text: classifierPage.remainingTimeText()
                        textFormat: Text.PlainText
                        color: Theme.secondaryTextColor
                        wrapMode: Text.Wrap
                    }
                    AppLabel {
                        objectName: "classifierTestNote"
                        Layout.fillWidth: true
                        text: classifierPage.testStopping ? "Завершается текущий пакет расчёта. Дождитесь остановки."
                                                          : "Дождитесь завершения или остановите проверку. Остальные действия заблокированы."
                        color: Theme.secondaryTextColor
                        wrapMode: Text.Wrap
                    }
                    AppButton {
                        id: stopButton

                        objectName: "projectExecutionStopButton"
                        Layout.alignment: Qt.AlignRight
                        text: classifierPage.testStopping ? "Остановка…" : "Остановить проверку"
                        enabled: classifierPage.testRunning && !classifierPage.testStopping
                        onClicked: classifierPage.stopModelTest()
                        Keys.onReturnPressed: classifierPage.stopModelTest()
                        Keys.onEnterPressed: classifierPage.stopModelTest()
                    }
                }
            }
        }
    }

    AppDialog {
        id: deleteDialog

        property bool lastRule: false

        objectName: "deleteTrafficLightMetricDialog"
        parent: content
        width: Math.min(440, content.width - 32)
        x: Math.round((content.width - width) / 2)
        y: Math.max(16, Math.round((content.height - height) / 2))
        title: "Удалить правило показателя"
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: window.confirmMetricDeletion()
        onRejected: window.pendingMetricDeletion = null

        AppLabel {
            objectName: "deleteTrafficLightMetricText"
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.textColor
            text: window.pendingMetricDeletion
                  ? "Удалить правило «" + window.pendingMetricDeletion.name + "» для тега «"
                    + window.pendingMetricDeletion.tag + "»? Остальные правила сохранятся."
                    + (deleteDialog.lastRule ? " Это последнее правило: светофор тега станет серым." : "")
                  : ""
        }
    }

    AppDialog {
        id: clearDialog

        objectName: "clearTrafficLightTagDialog"
        parent: content
        width: Math.min(440, content.width - 32)
        x: Math.round((content.width - width) / 2)
        y: Math.max(16, Math.round((content.height - height) / 2))
        title: "Удалить настройки тега"
        standardButtons: Dialog.Yes | Dialog.Cancel
        onAccepted: window.confirmClearTag()
        onRejected: window.pendingClearTag = ""

        AppLabel {
            objectName: "clearTrafficLightTagText"
            width: parent ? parent.width : 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.textColor
            text: "Удалить пороги и цвета для тега «" + window.pendingClearTag
                  + "»? Поля и светофор этого тега будут очищены. Настройки других тегов не изменятся."
        }
    }
}
