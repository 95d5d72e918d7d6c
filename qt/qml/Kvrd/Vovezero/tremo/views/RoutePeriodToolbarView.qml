import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
// The style folder's Theme and controls and the utils folder's DateTimeUtils;
// the linter of Qt 6.4 calls these imports unused, but this folder needs them
// at run time.
import "../style"
import "../utils"

// The records filter bar over one records controller: a result tag, an
// optional period of two day texts (typed, or picked in the calendar popup)
// and the actions that add the tag's results of the period to the open list,
// reset the chosen tags, the list and the period, or delete every result of
// the tag from the project after a confirmation. Below Theme.scaled(960) of
// `layoutWidth` the period row moves into a filters popup.
//
// The toolbar keeps only its two period texts, the tag combo's choice and the
// tag awaiting deletion; everything else is read from the controller, so
// several toolbars over one controller stay consistent. Each period text is a
// copy of the controller's until the toolbar first assigns it (an edit, a
// normalisation, a calendar change or a reset; `periodSync` records which);
// from then on a change of the controller's text replaces it unless the field
// already shows exactly that text.
Item {
    id: toolbar

    // A records controller, or null; any object with its members.
    property var recordsController: null
    property string pendingDeleteTag: ""
    property string selectedDateFrom: ""
    property string selectedDateTo: ""

    readonly property bool dateFromValid: isBlank(selectedDateFrom) || parseInputDate(selectedDateFrom) !== null
    readonly property bool dateToValid: isBlank(selectedDateTo) || parseInputDate(selectedDateTo) !== null
    readonly property bool dateOrderValid: {
        const first = parseInputDate(selectedDateFrom)
        const last = parseInputDate(selectedDateTo)
        return first === null || last === null || first.getTime() <= last.getTime()
    }
    readonly property bool canSelect: !!recordsController && !recordsController.loading
                                      && tagCombo.currentIndex >= 0 && dateFromValid && dateToValid
                                      && dateOrderValid

    property real layoutWidth: width
    readonly property bool compactLayout: layoutWidth < Theme.scaled(960)
    readonly property string controlDensity: Theme.densityMode === "touch" ? "touch" : "compact"
    readonly property real singleRowHeight: Theme.densityMode === "touch"
                                            ? Theme.metric("smallControlHeight", "touch")
                                            : Math.max(36, Theme.scaled(36))
    readonly property int controlFontSize: Math.max(13, Theme.fontSize(14))
    readonly property real compactColumnWidth: Math.max(0, (filtersPopup.availableWidth - 10) / 3)
    // 460 pixels, or wider where three such columns would cut the labels of
    // "Добавить" and "Сброс" (a large scale, the touch density).
    readonly property real filtersPopupWidth: Math.max(460, 3 * Math.max(selectButton.implicitWidth,
                                                                          resetButton.implicitWidth)
                                                            + 10 + filtersPopup.leftPadding + filtersPopup.rightPadding)
    readonly property real dateFieldWidth: Math.ceil(dateTextMetrics.advanceWidth) + dateFromField.leftPadding
                                           + dateFromField.rightPadding + Theme.scaled(8)
    readonly property bool hasDateFilter: selectedDateFrom !== "" || selectedDateTo !== ""
    readonly property real minimumTagWidth: Math.max(Theme.scaled(100), Math.min(Theme.scaled(240),
        Math.ceil(selectedTagMetrics.advanceWidth) + compactTagCombo.leftPadding + compactTagCombo.rightPadding))
    readonly property real minimumInlineWidth: minimumTagWidth + compactSelectButton.implicitWidth
                                               + filtersButton.implicitWidth + 2 * 6
    readonly property string loadedTagsDescription: {
        const tags = recordsController ? recordsController.selectedResultTags : null
        return tags && tags.length > 0 ? "Выбраны теги: " + Array.from(tags).join(", ")
                                       : "Выберите тег и нажмите «Выбрать»"
    }
    readonly property bool tagsSelected: !!recordsController && !!recordsController.selectedResultTags
                                         && recordsController.selectedResultTags.length > 0

    implicitWidth: minimumInlineWidth
    implicitHeight: compactLayout ? compactControls.implicitHeight : singleRowHeight
    clip: true

    function isBlank(value) {
        return value === undefined || value === null || String(value).trim() === ""
    }

    // A period text as its day, refusing days after today.
    function parseInputDate(value) {
        return dateTimeUtils.parseDateOnly(value, true)
    }

    // The normal form day.month.year of a valid period text; any other text
    // trimmed as it is.
    function displayDate(value) {
        const day = parseInputDate(value)
        if (day === null)
            return value === undefined || value === null ? "" : String(value).trim()
        const two = n => (n < 10 ? "0" : "") + n
        return two(day.getDate()) + "." + two(day.getMonth() + 1) + "." + String(day.getFullYear()).padStart(4, "0")
    }

    function controllerText(name) {
        if (!recordsController)
            return ""
        const value = recordsController[name]
        return value === undefined || value === null ? "" : String(value)
    }

    function assignDateFrom(text) {
        periodSync.dateFromFollows = false
        selectedDateFrom = text
    }

    function assignDateTo(text) {
        periodSync.dateToFollows = false
        selectedDateTo = text
    }

    // The controller's period texts: always while a text still follows it,
    // afterwards unless the field shows that text already.
    function takeControllerDateFrom() {
        const value = controllerText("dateFrom")
        if (periodSync.dateFromFollows || dateFromField.text !== value)
            selectedDateFrom = value
    }

    function takeControllerDateTo() {
        const value = controllerText("dateTo")
        if (periodSync.dateToFollows || dateToField.text !== value)
            selectedDateTo = value
    }

    function followController() {
        if (periodSync.dateFromFollows)
            takeControllerDateFrom()
        if (periodSync.dateToFollows)
            takeControllerDateTo()
    }

    // Rewrites each valid period text in its normal form; invalid texts stay
    // as typed.
    function normalizeDateFields() {
        if (dateFromValid)
            assignDateFrom(displayDate(selectedDateFrom))
        if (dateToValid)
            assignDateTo(displayDate(selectedDateTo))
    }

    // The tag combo shows the controller's result tag, compared as text, or
    // nothing when the tag is not offered.
    function syncSelectedTag() {
        if (!recordsController)
            return
        const tags = recordsController.availableTags || []
        const wanted = controllerText("resultTag")
        let index = -1
        for (let i = 0; i < tags.length; ++i) {
            if (String(tags[i]) === wanted) {
                index = i
                break
            }
        }
        tagCombo.currentIndex = index
    }

    // One sync for any number of triggers within one turn, after the
    // controller has finished its updates.
    function scheduleSelectedTagSync() {
        tagSyncTimer.restart()
    }

    // Adds the tag's results of the period to the open list (the combo's tag
    // when none is given).
    function selectResults(tag) {
        if (!recordsController || !dateFromValid || !dateToValid || !dateOrderValid) {
            scheduleSelectedTagSync()
            return
        }
        normalizeDateFields()
        const chosen = tag === undefined || tag === null ? tagCombo.currentText : String(tag)
        if (chosen === "")
            return
        recordsController.setPreferredResultTag(chosen)
        recordsController.load(null, selectedDateFrom, selectedDateTo, chosen, recordsController.loadLimit, true)
    }

    function resetFilters() {
        assignDateFrom("")
        assignDateTo("")
        calendarView.clearRange()
        tagCombo.currentIndex = -1
        if (recordsController)
            recordsController.clear()
    }

    function requestDeleteTag(tag) {
        pendingDeleteTag = tag === undefined || tag === null ? "" : String(tag).trim()
        if (pendingDeleteTag === "")
            return
        filtersPopup.close()
        deleteTagDialog.open()
    }

    function bridge() {
        return typeof kvrd === "undefined" ? null : kvrd // qmllint disable unqualified
    }

    // Deletes every stored result of the pending tag through the bridge, which
    // does it synchronously in one transaction; failures go to the
    // controller's error and status texts.
    function deleteSelectedTag() {
        const tag = pendingDeleteTag
        deleteTagDialog.close()
        const results = bridge()
        if (tag === "" || !results || typeof results.deleteDiagnosticTag !== "function") {
            if (recordsController)
                recordsController.errorMessage = "Удаление диагностики недоступно."
            return
        }
        const reply = results.deleteDiagnosticTag(tag)
        if (reply === undefined || reply === null || reply.ok !== true) {
            if (recordsController) {
                let message = "Ошибка удаления диагностики"
                if (reply !== undefined && reply !== null) {
                    const given = reply.errorMessage
                    message = given === undefined || given === null || String(given) === "" ? "Ошибка удаления"
                                                                                            : String(given)
                }
                recordsController.errorMessage = message
                recordsController.statusMessage = recordsController.errorMessage
            }
            return
        }
        if (recordsController) {
            recordsController.removeLoadedTag(tag)
            recordsController.statusMessage = "Диагностика с тегом «" + tag + "» удалена."
        }
        pendingDeleteTag = ""
    }

    function openCalendar() {
        normalizeDateFields()
        calendarView.setRangeText(selectedDateFrom, selectedDateTo)
        calendarPopup.open()
    }

    // Right edge on the calendar button's, below it when it fits there (or
    // when it fits above neither), else above, kept a margin inside the overlay.
    function positionCalendar() {
        const host = calendarPopup.parent
        if (!host)
            return
        const margin = Theme.scaled(12)
        const gap = Theme.scaled(6)
        const topLeft = calendarButton.mapToItem(host, 0, 0)
        const bottomRight = calendarButton.mapToItem(host, calendarButton.width, calendarButton.height)
        const w = calendarPopup.width
        const h = calendarPopup.height
        const below = bottomRight.y + gap
        const above = topLeft.y - h - gap
        const y0 = below + h <= host.height - margin || above < margin ? below : above
        calendarPopup.x = Math.round(Math.max(margin, Math.min(host.width - w - margin, bottomRight.x - w)))
        calendarPopup.y = Math.round(Math.max(margin, Math.min(host.height - h - margin, y0)))
    }

    // Hangs 6 below the toolbar, right edges aligned, 12 inside the overlay.
    function positionFilters() {
        const host = filtersPopup.parent
        if (!host) {
            filtersPopup.x = 0
            filtersPopup.y = 0
            return
        }
        const corner = toolbar.mapToItem(host, toolbar.width, toolbar.height)
        const w = filtersPopup.width
        const h = filtersPopup.height
        filtersPopup.x = Math.max(12, Math.min(host.width - w - 12, corner.x - w))
        filtersPopup.y = Math.max(12, Math.min(host.height - h - 12, corner.y + 6))
    }

    function closePopups() {
        filtersPopup.close()
        calendarPopup.close()
    }

    onCompactLayoutChanged: closePopups()
    onVisibleChanged: {
        if (!visible) {
            closePopups()
            deleteTagDialog.close()
        }
    }
    onRecordsControllerChanged: {
        followController()
        scheduleSelectedTagSync()
    }
    onWidthChanged: calendarPlacementTimer.placeLater()
    onHeightChanged: calendarPlacementTimer.placeLater()
    Component.onCompleted: {
        followController()
        scheduleSelectedTagSync()
    }

    QtObject {
        id: periodSync
        objectName: "periodSync"

        // True while the period text is still the controller's copy.
        property bool dateFromFollows: true
        property bool dateToFollows: true
    }

    DateTimeUtils {
        id: dateTimeUtils
    }

    TextMetrics {
        id: dateTextMetrics
        font: dateFromField.font
        text: "00.00.0000"
    }

    TextMetrics {
        id: selectedTagMetrics
        font: compactTagCombo.font
        text: compactTagCombo.displayText
    }

    Timer {
        id: tagSyncTimer
        objectName: "tagSyncTimer"
        interval: 0
        repeat: false
        onTriggered: toolbar.syncSelectedTag()
    }

    // Places the open calendar again one turn after a size change.
    Timer {
        id: calendarPlacementTimer

        function placeLater() {
            if (calendarPopup.visible)
                restart()
        }

        interval: 0
        repeat: false
        onTriggered: {
            if (calendarPopup.visible)
                toolbar.positionCalendar()
        }
    }

    Connections {
        target: toolbar.recordsController
        ignoreUnknownSignals: true

        function onAvailableTagsChanged() {
            toolbar.scheduleSelectedTagSync()
        }
        function onResultTagChanged() {
            toolbar.scheduleSelectedTagSync()
        }
        function onDateFromChanged() {
            toolbar.takeControllerDateFrom()
        }
        function onDateToChanged() {
            toolbar.takeControllerDateTo()
        }
    }

    Connections {
        target: calendarPopup.parent

        function onWidthChanged() {
            calendarPlacementTimer.placeLater()
        }
        function onHeightChanged() {
            calendarPlacementTimer.placeLater()
        }
    }

    GridLayout {
        id: compactControls
        objectName: "compactControls"

        readonly property bool stacked: toolbar.width < toolbar.minimumInlineWidth

        visible: toolbar.compactLayout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        columns: stacked ? 2 : 3
        columnSpacing: 6
        rowSpacing: 4

        AppComboBox {
            id: compactTagCombo
            objectName: "compactTagCombo"
            Layout.columnSpan: compactControls.stacked ? 2 : 1
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: toolbar.minimumTagWidth
            Layout.preferredHeight: toolbar.singleRowHeight
            model: tagCombo.model
            currentIndex: tagCombo.currentIndex
            displayText: currentIndex >= 0 ? currentText : "Тег"
            enabled: !!toolbar.recordsController
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            leftPadding: Theme.scaled(9)
            rightPadding: Theme.scaled(28)
            indicatorPointsUp: popup.visible
            indicatorColor: enabled ? Theme.accentColor : Theme.disabledTextColor
            toolTipText: toolbar.loadedTagsDescription
            Accessible.name: "Тег результатов диагностики"
            Accessible.description: toolbar.loadedTagsDescription
            onActivated: index => tagCombo.currentIndex = index
        }

        AppButton {
            id: compactSelectButton
            objectName: "compactSelectButton"
            Layout.preferredWidth: implicitWidth
            Layout.fillWidth: compactControls.stacked
            Layout.preferredHeight: toolbar.singleRowHeight
            text: selectButton.text
            accentButton: true
            enabled: toolbar.canSelect
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            font.weight: Font.Bold
            toolTipText: selectButton.toolTipText
            onClicked: toolbar.selectResults()
        }

        AppButton {
            id: filtersButton
            objectName: "filtersButton"
            Layout.preferredWidth: implicitWidth
            Layout.fillWidth: compactControls.stacked
            Layout.preferredHeight: toolbar.singleRowHeight
            text: toolbar.hasDateFilter ? "Фильтры •" : "Фильтры"
            checked: filtersPopup.visible || toolbar.hasDateFilter
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            toolTipText: "Период, добавление тегов, сброс и удаление результатов"
            Accessible.name: "Фильтры периода и действия с результатами"
            onClicked: filtersPopup.open()
        }
    }

    Popup {
        id: filtersPopup
        objectName: "filtersPopup"

        parent: T.Overlay.overlay
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: parent ? Math.min(toolbar.filtersPopupWidth, parent.width - 24) : toolbar.filtersPopupWidth
        height: 164
        padding: 12
        onAboutToShow: toolbar.positionFilters()

        contentItem: Item {}

        background: Rectangle {
            color: Theme.panelColor
            border.color: Theme.controlBorderColor
            border.width: Theme.borderWidth
            radius: 10
        }
    }

    // The seven controls: a row of the toolbar inline, three lines of the
    // filters popup in the compact layout (where the tag combo is hidden).
    GridLayout {
        id: periodRow
        objectName: "periodRow"

        parent: toolbar.compactLayout ? filtersPopup.contentItem : toolbar // qmllint disable type
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.top: parent ? parent.top : undefined
        height: toolbar.compactLayout ? filtersPopup.availableHeight : toolbar.implicitHeight
        columns: toolbar.compactLayout ? 3 : 7
        columnSpacing: Theme.scaled(5)
        rowSpacing: Theme.scaled(7)

        AppComboBox {
            id: tagCombo
            objectName: "periodTagCombo"
            visible: !toolbar.compactLayout
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: Math.max(toolbar.minimumTagWidth, Theme.scaled(180))
            model: toolbar.recordsController && toolbar.recordsController.availableTags
                   ? toolbar.recordsController.availableTags : []
            displayText: currentIndex >= 0 ? currentText : "Тег"
            enabled: !!toolbar.recordsController
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            leftPadding: Theme.scaled(9)
            rightPadding: Theme.scaled(28)
            indicatorPointsUp: popup.visible
            indicatorColor: enabled ? Theme.accentColor : Theme.disabledTextColor
            toolTipText: toolbar.loadedTagsDescription
            Accessible.name: "Тег для добавления результатов"
            Accessible.description: toolbar.loadedTagsDescription
        }

        AppTextField {
            id: dateFromField
            objectName: "periodDateFrom"
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: toolbar.compactLayout ? Math.min(toolbar.dateFieldWidth, toolbar.compactColumnWidth)
                                                         : toolbar.dateFieldWidth
            Layout.maximumWidth: Layout.preferredWidth
            text: toolbar.selectedDateFrom
            placeholderText: "Дата от"
            validator: RegularExpressionValidator {
                regularExpression: /[0-9.-]*/
            }
            maximumLength: 10
            selectByMouse: true
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            leftPadding: Theme.scaled(6)
            rightPadding: Theme.scaled(6)
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            invalidInput: !toolbar.dateFromValid
            onTextEdited: toolbar.assignDateFrom(text.trim())
            onEditingFinished: toolbar.normalizeDateFields()
            // Focus loss also ends an edit that the validator holds back.
            onActiveFocusChanged: {
                if (!activeFocus)
                    toolbar.normalizeDateFields()
            }
        }

        AppTextField {
            id: dateToField
            objectName: "periodDateTo"
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: dateFromField.Layout.preferredWidth
            Layout.maximumWidth: Layout.preferredWidth
            text: toolbar.selectedDateTo
            placeholderText: "Дата до"
            validator: RegularExpressionValidator {
                regularExpression: /[0-9.-]*/
            }
            maximumLength: 10
            selectByMouse: true
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            horizontalAlignment: TextInput.AlignHCenter
            verticalAlignment: TextInput.AlignVCenter
            leftPadding: Theme.scaled(6)
            rightPadding: Theme.scaled(6)
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            invalidInput: !toolbar.dateToValid || !toolbar.dateOrderValid
            onTextEdited: toolbar.assignDateTo(text.trim())
            onEditingFinished: toolbar.normalizeDateFields()
            onActiveFocusChanged: {
                if (!activeFocus)
                    toolbar.normalizeDateFields()
            }
        }

        AppButton {
            id: calendarButton
            objectName: "calendarButton"
            Layout.fillHeight: true
            Layout.fillWidth: toolbar.compactLayout
            Layout.minimumWidth: 0
            Layout.preferredWidth: toolbar.compactLayout ? toolbar.compactColumnWidth : toolbar.singleRowHeight
            Layout.maximumWidth: Layout.preferredWidth
            padding: 6
            leftPadding: Theme.scaled(5)
            rightPadding: Theme.scaled(5)
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            hoverEnabled: enabled
            focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
            toolTipText: "Выбрать период записей"
            Accessible.description: "Выбрать период"
            onClicked: toolbar.openCalendar()

            contentItem: Image {
                objectName: "calendarIcon"
                source: Theme.calendarIconSource
                sourceSize.width: Math.max(24, Theme.scaled(24))
                sourceSize.height: Math.max(24, Theme.scaled(24))
                fillMode: Image.PreserveAspectFit
            }
        }

        AppButton {
            id: selectButton
            objectName: "period_selectButton"
            Layout.fillHeight: true
            Layout.fillWidth: toolbar.compactLayout
            Layout.minimumWidth: 0
            Layout.preferredWidth: toolbar.compactLayout ? toolbar.compactColumnWidth : implicitWidth
            Layout.maximumWidth: Layout.preferredWidth
            text: toolbar.tagsSelected ? "Добавить" : "Выбрать"
            accentButton: true
            enabled: toolbar.canSelect
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            font.weight: Font.Bold
            hoverEnabled: enabled
            focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
            toolTipText: "Добавить результаты выбранного тега и периода к открытому списку без повторов"
            onClicked: {
                toolbar.selectResults()
                filtersPopup.close()
            }
        }

        AppButton {
            id: resetButton
            objectName: "period_resetButton"
            Layout.fillHeight: true
            Layout.fillWidth: toolbar.compactLayout
            Layout.minimumWidth: 0
            Layout.preferredWidth: toolbar.compactLayout ? toolbar.compactColumnWidth : implicitWidth
            Layout.maximumWidth: Layout.preferredWidth
            text: "Сброс"
            accentColor: Theme.secondaryAccentColor
            enabled: !!toolbar.recordsController
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            font.weight: Font.Bold
            hoverEnabled: enabled
            focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
            toolTipText: "Очистить выбранные теги, список результатов и периоды. Сохранённые результаты останутся в проекте"
            onClicked: {
                toolbar.resetFilters()
                filtersPopup.close()
            }
        }

        AppButton {
            id: deleteResultsButton
            objectName: "period_deleteResultsButton"
            Layout.fillHeight: true
            Layout.fillWidth: toolbar.compactLayout
            Layout.minimumWidth: 0
            Layout.columnSpan: toolbar.compactLayout ? 3 : 1
            Layout.preferredWidth: toolbar.compactLayout ? toolbar.compactColumnWidth : implicitWidth
            Layout.maximumWidth: toolbar.compactLayout ? 16777215 : implicitWidth
            text: "Удалить"
            accentButton: true
            accentColor: Theme.errorActionColor
            enabled: tagCombo.currentIndex >= 0 && !!toolbar.recordsController
                     && !toolbar.recordsController.loading
            densityMode: toolbar.controlDensity
            font.pixelSize: toolbar.controlFontSize
            font.weight: Font.Bold
            hoverEnabled: enabled
            focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
            toolTipText: "Удалить результаты диагностики выбранного тега из проекта. Исходные записи сохранятся"
            onClicked: toolbar.requestDeleteTag(tagCombo.currentText)
        }
    }

    Popup {
        id: calendarPopup
        objectName: "calendarPopup"

        parent: T.Overlay.overlay
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 10
        width: parent ? Math.max(1, Math.min(380, parent.width - 2 * Theme.scaled(12))) : 380
        height: parent ? Math.max(1, Math.min(430, parent.height - 2 * Theme.scaled(12))) : 430
        onAboutToShow: toolbar.positionCalendar()

        background: Rectangle {
            color: Theme.panelColor
            border.color: Theme.controlBorderColor
            border.width: Theme.borderWidth
            radius: 10
        }

        T.Overlay.modal: Rectangle {
            color: Theme.overlayColor
        }

        DateRangeCalendarView {
            id: calendarView
            objectName: "calendarView"
            anchors.fill: parent
            onRangeChanged: (dateFrom, dateTo) => {
                toolbar.assignDateFrom(toolbar.displayDate(dateFrom))
                toolbar.assignDateTo(toolbar.displayDate(dateTo))
            }
            onRangeAccepted: calendarPopup.close()
        }
    }

    // The text's id makes the content assignment immediate; the dialog's
    // content is needed from the start anyway.
    // qmllint disable deferred-property-id
    AppDialog {
        id: deleteTagDialog
        objectName: "deleteTagDialog"

        title: "Удалить диагностику"
        width: parent ? Math.min(460, parent.width - 24) : 460
        height: (header && header.visible ? header.height : 0) + (footer ? footer.height : 0) + topPadding
                + bottomPadding + deleteMessage.contentHeight

        contentItem: Text {
            id: deleteMessage
            objectName: "deleteMessage"
            width: deleteTagDialog.availableWidth
            text: "Удалить из всего проекта все результаты диагностики " + "с тегом «" + toolbar.pendingDeleteTag
                  + "»? " + "Исходные записи и скрипты удалены не будут."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            color: Theme.textColor
            renderType: Text.NativeRendering
        }

        footer: Item {
            implicitHeight: deleteButtons.implicitHeight + 20

            Row {
                id: deleteButtons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                AppButton {
                    objectName: "deleteCancelButton"
                    text: "Отмена"
                    onClicked: {
                        toolbar.pendingDeleteTag = ""
                        deleteTagDialog.close()
                    }
                }

                AppButton {
                    objectName: "deleteConfirmButton"
                    text: "Удалить"
                    accentButton: true
                    accentColor: Theme.errorActionColor
                    onClicked: toolbar.deleteSelectedTag()
                }
            }
        }
    }
    // qmllint enable deferred-property-id
}
