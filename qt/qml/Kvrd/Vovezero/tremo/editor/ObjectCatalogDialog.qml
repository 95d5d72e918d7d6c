import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
// WindowPresenter.
import Kvrd.Vovezero
// The style folder; the linter of Qt 6.4 calls this import unused, but this
// folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The object catalogue window: looks up a rolling bearing or a ball screw in
// the catalogue model and hands the chosen entry to the node form. It holds
// the filter fields, the selection and its messages; loading, filtering,
// sorting and changes belong to the model. While a filter was edited since the
// last search no row can be selected or accepted. Closing only hides it.
ApplicationWindow {
    id: dialog

    // The catalogue model (ObjectCatalogModel).
    property var catalogModel: null
    property int selectedRow: -1
    property bool filtersDirty: false
    property string filterError: ""
    property string operationMessage: ""
    property bool operationFailed: false
    property var removalEntry: ({})

    readonly property var rangeFields: [outerRange, innerRange, rollerRange, countRange, angleRange]
    readonly property bool filtersValid: outerRange.valid && innerRange.valid && rollerRange.valid
                                         && countRange.valid && angleRange.valid
    readonly property string modelError: catalogModel ? textOf(catalogModel.errorString) : ""
    readonly property int filteredCount: catalogModel ? Number(catalogModel.filteredCount) : 0
    readonly property int totalCount: catalogModel ? Number(catalogModel.totalCount) : 0
    readonly property string kind: catalogModel ? textOf(catalogModel.kind) : ""
    readonly property bool editable: !!catalogModel && catalogModel.editable === true
    readonly property bool acceptEnabled: !filtersDirty && modelError === "" && selectedRow >= 0
                                          && selectedRow < filteredCount
    readonly property real rowHeight: Theme.forDensity(Theme.densityMode).controlHeight + Theme.scaled(8)
    readonly property var columnShares: [145, 220, 155, 155, 165, 160, 125]
    readonly property string messageText: modelError !== "" ? modelError
                                          : filterError !== "" ? filterError
                                          : filtersDirty ? "Фильтры изменены. Нажмите «Найти»." : operationMessage
    readonly property bool messageIsError: modelError !== "" || filterError !== "" || operationFailed

    readonly property alias table: table
    readonly property alias addDialog: addDialog
    readonly property alias removeDialog: removeDialog
    readonly property alias vendorField: vendorField
    readonly property alias modelField: modelField

    signal entrySelected(var entry)

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function openForKind(kind) {
        addDialog.close()
        removeDialog.close()
        operationMessage = ""
        resetFields()
        clearSelection()
        if (catalogModel)
            catalogModel.loadCatalog(kind)
        table.contentX = 0
        filtersDirty = false
        WindowPresenter.present(dialog)
        vendorField.forceActiveFocus()
    }

    function resetFields() {
        vendorField.text = ""
        modelField.text = ""
        for (const field of rangeFields)
            field.reset()
        filterError = ""
    }

    function clearSelection() {
        selectedRow = -1
    }

    function filtersEdited() {
        filtersDirty = true
        filterError = ""
        clearSelection()
    }

    function applyFilters() {
        clearSelection()
        for (const field of rangeFields) {
            if (!field.valid) {
                field.focusError()
                return false
            }
        }
        if (!catalogModel)
            return false
        const filters = { vendor: vendorField.text, name: modelField.text }
        for (const field of rangeFields)
            filters[field.catalogKey] = field.values()
        const reply = catalogModel.applyFilters(filters)
        const ok = !!reply && reply.success === true
        filterError = ok ? "" : textOf(reply ? reply.error : "")
        if (ok)
            filtersDirty = false
        return ok
    }

    function resetFilters() {
        resetFields()
        clearSelection()
        if (catalogModel)
            catalogModel.resetFilters()
        filtersDirty = false
    }

    function selectRow(row) {
        if (filtersDirty || row < 0 || row >= filteredCount)
            return
        selectedRow = row
        table.forceActiveFocus()
        table.positionViewAtRow(row, TableView.Contain)
    }

    function acceptSelection() {
        if (!acceptEnabled)
            return
        const entry = catalogModel.entry(selectedRow)
        if (!entry || Object.keys(entry).length === 0)
            return
        entrySelected(entry)
        close()
    }

    function finishChange(result, message) {
        operationFailed = !result || result.success !== true
        operationMessage = operationFailed ? textOf(result ? result.error : "") : message
        if (operationFailed)
            return false
        resetFields()
        filtersDirty = false
        if (result.row !== undefined && result.row !== null) {
            // The message line has just changed above the table: the window is
            // laid out first, so that the row is placed in the table's final
            // height and not under its new bottom edge. After the model's reset
            // the table takes in the new rows only on its next pass and until
            // then ignores a row beyond its old count (an added or restored
            // entry at the end): it takes them in now.
            layOutNow(content)
            table.forceLayout()
            selectRow(Number(result.row))
        }
        return true
    }

    // Lays the layout out now rather than before the next frame, in two
    // passes: the first gives a line that has just shown its width, the
    // second the height that line wraps to.
    function layOutNow(layout) {
        layout.ensurePolished()
        layout.ensurePolished()
    }

    function requestRemoval() {
        if (!acceptEnabled || !editable)
            return
        removalEntry = catalogModel.entry(selectedRow)
        removeConfirmation.text = ""
        removeDialog.errorText = ""
        removeDialog.open()
        removeConfirmation.forceActiveFocus()
    }

    function entryDescription(entry) {
        const e = entry || {}
        return textOf(e.vendor) + " · " + textOf(e.name) + "\n"
               + "Наружный диаметр: " + textOf(e.outerD) + " мм; внутренний: " + textOf(e.internalD) + " мм\n"
               + "Тело качения: " + textOf(e.rollerD) + " мм; количество: " + textOf(e.rollcount) + "; угол: "
               + textOf(e.angle) + "°"
    }

    // The shares add up to 1125, so the seven columns fill the table; worked
    // out once per width and scale, not once per call of the table.
    readonly property var columnWidths: {
        const usable = Math.max(0, table.width - Theme.scrollBarSize - 6 * table.columnSpacing - Theme.scaled(2))
        return columnShares.map(share => usable * share / 1125)
    }

    function columnWidth(column) {
        return column >= 0 && column < columnWidths.length ? columnWidths[column] : 0
    }

    function sortBy(column) {
        if (!catalogModel)
            return
        const x = table.contentX
        catalogModel.toggleSort(column)
        table.forceLayout()
        table.contentX = x
    }

    function pageRows() {
        return Math.max(1, Math.floor(table.height / rowHeight))
    }

    // The table's keys; true when the key was used.
    function tableKey(key) {
        if (filtersDirty || filteredCount <= 0)
            return false
        let row = -2
        const none = selectedRow < 0
        if (key === Qt.Key_Down)
            row = none ? 0 : selectedRow + 1
        else if (key === Qt.Key_Up)
            row = none ? 0 : selectedRow - 1
        else if (key === Qt.Key_Home)
            row = 0
        else if (key === Qt.Key_End)
            row = filteredCount - 1
        else if (key === Qt.Key_PageDown)
            row = none ? 0 : selectedRow + pageRows()
        else if (key === Qt.Key_PageUp)
            row = none ? 0 : selectedRow - pageRows()
        if (row !== -2) {
            selectRow(Math.max(0, Math.min(filteredCount - 1, row)))
            return true
        }
        if (key === Qt.Key_Return || key === Qt.Key_Enter) {
            acceptSelection()
            return true
        }
        return false
    }

    title: kind === "ballscrew" ? "Каталог ШВП" : "Каталог подшипников"
    width: Math.min(Theme.scaled(1400), 0.9 * Screen.desktopAvailableWidth)
    height: Math.min(Theme.scaled(900), 0.9 * Screen.desktopAvailableHeight)
    minimumWidth: Math.min(Theme.scaled(720), Screen.desktopAvailableWidth)
    minimumHeight: Math.min(Theme.scaled(520), Screen.desktopAvailableHeight)
    visible: false
    flags: Qt.Window
    modality: Qt.NonModal
    color: Theme.panelColor
    palette: Theme.controlPalette
    font.family: Theme.fontFamily
    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody

    Connections {
        target: dialog.catalogModel
        ignoreUnknownSignals: true

        // Every reset of the rows drops the selection and goes to the top.
        function onModelReset() {
            dialog.clearSelection()
            table.contentY = 0
        }
    }

    Connections {
        target: Theme

        function onEffectiveScaleChanged() {
            table.forceLayout()
        }

        function onDensityModeChanged() {
            table.forceLayout()
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.scaled(12)
        spacing: Theme.scaled(10)

        Flickable {
            id: filterArea
            objectName: "catalogFilterArea"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(filterColumn.implicitHeight,
                                             dialog.height * (dialog.kind === "rolling" ? 0.3 : 0.42))
            contentWidth: width
            contentHeight: filterColumn.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: AppScrollBar {}

            ColumnLayout {
                id: filterColumn
                width: filterArea.width - Theme.scrollBarSize
                spacing: Theme.scaled(10)

                GridLayout {
                    id: textFilters
                    Layout.fillWidth: true
                    columns: width >= Theme.scaled(520) ? 2 : 1
                    columnSpacing: Theme.scaled(10)
                    rowSpacing: Theme.scaled(4)

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.scaled(4)
                        AppLabel {
                            text: "Производитель"
                        }
                        AppTextField {
                            id: vendorField
                            objectName: "catalogVendorField"
                            Layout.fillWidth: true
                            placeholderText: "Название производителя"
                            Accessible.name: "Производитель"
                            onTextChanged: dialog.filtersEdited()
                            onAccepted: dialog.applyFilters()
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.scaled(4)
                        AppLabel {
                            text: "Модель"
                        }
                        AppTextField {
                            id: modelField
                            objectName: "catalogModelField"
                            Layout.fillWidth: true
                            placeholderText: "Обозначение модели"
                            Accessible.name: "Модель"
                            onTextChanged: dialog.filtersEdited()
                            onAccepted: dialog.applyFilters()
                        }
                    }
                }

                GridLayout {
                    id: rangeGrid
                    Layout.fillWidth: true
                    columns: width >= Theme.scaled(850) ? 3 : width >= Theme.scaled(520) ? 2 : 1
                    columnSpacing: Theme.scaled(10)
                    rowSpacing: Theme.scaled(8)

                    CatalogRangeFilter {
                        id: outerRange
                        objectName: "outerRange"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        catalogKey: "outerD"
                        title: "Наружный диаметр, мм"
                        onEdited: dialog.filtersEdited()
                        onSearchRequested: dialog.applyFilters()
                    }
                    CatalogRangeFilter {
                        id: innerRange
                        objectName: "innerRange"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        catalogKey: "internalD"
                        title: "Внутренний диаметр, мм"
                        onEdited: dialog.filtersEdited()
                        onSearchRequested: dialog.applyFilters()
                    }
                    CatalogRangeFilter {
                        id: rollerRange
                        objectName: "rollerRange"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        catalogKey: "rollerD"
                        title: "Диаметр тела качения, мм"
                        onEdited: dialog.filtersEdited()
                        onSearchRequested: dialog.applyFilters()
                    }
                    CatalogRangeFilter {
                        id: countRange
                        objectName: "countRange"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        catalogKey: "rollcount"
                        title: "Количество тел качения, шт."
                        integerOnly: true
                        onEdited: dialog.filtersEdited()
                        onSearchRequested: dialog.applyFilters()
                    }
                    CatalogRangeFilter {
                        id: angleRange
                        objectName: "angleRange"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        catalogKey: "angle"
                        title: "Угол контакта, °"
                        maximum: 90
                        onEdited: dialog.filtersEdited()
                        onSearchRequested: dialog.applyFilters()
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "catalogSearchButton"
                text: "Найти"
                accentButton: true
                enabled: dialog.filtersValid && dialog.modelError === ""
                onClicked: dialog.applyFilters()
            }
            AppButton {
                objectName: "catalogResetButton"
                text: "Сбросить"
                onClicked: dialog.resetFilters()
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "catalogCount"
                text: "Найдено: " + dialog.filteredCount + " из " + dialog.totalCount
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }
        }

        Text {
            objectName: "catalogMessage"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.messageText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: dialog.messageIsError ? Theme.errorColor : Theme.mutedTextColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
        }

        Rectangle {
            objectName: "catalogTableFrame"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: Theme.scaled(100)
            color: Theme.panelColor
            border.width: Theme.borderWidth
            border.color: Theme.subtleBorderColor
            clip: true

            Item {
                id: header
                objectName: "catalogHeader"
                x: 1
                y: 1
                width: parent.width - 2
                height: Theme.scaled(60)
                clip: true

                Row {
                    x: -table.contentX
                    spacing: table.columnSpacing

                    // The linter of Qt 6.4 does not see the dialog's ids from the delegate.
                    // qmllint disable unqualified
                    Repeater {
                        model: 7

                        Rectangle {
                            id: headerCell

                            required property int index
                            readonly property bool sorted: !!dialog.catalogModel
                                                           && Number(dialog.catalogModel.sortColumn) === index

                            objectName: "catalogHeaderCell" + index
                            width: dialog.columnWidth(index)
                            height: header.height
                            color: sorted ? Theme.selectionSurfaceColor
                                          : headerMouse.containsMouse ? Theme.controlHoverColor
                                                                      : Theme.panelAlternativeColor

                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: Theme.scaled(4)
                                spacing: 4

                                // Wrapped between words only; where a word
                                // is wider than the cell, or the lines higher
                                // than the header, the title's font shrinks
                                // until they fit, and below the least size
                                // the last line is elided.
                                Text {
                                    objectName: "catalogHeaderTitle"
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    text: dialog.catalogModel
                                          ? dialog.textOf(dialog.catalogModel.headerData(headerCell.index, Qt.Horizontal))
                                          : ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    fontSizeMode: Text.Fit
                                    minimumPixelSize: Theme.scaled(8)
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    color: Theme.textColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "catalogSortMark"
                                    visible: headerCell.sorted
                                    text: dialog.catalogModel && Number(dialog.catalogModel.sortOrder)
                                          === Qt.DescendingOrder ? "▼" : "▲"
                                    textFormat: Text.PlainText
                                    color: Theme.accentColor
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                                }
                            }

                            MouseArea {
                                id: headerMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dialog.sortBy(headerCell.index)
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            TableView {
                id: table
                objectName: "catalogTable"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                anchors.margins: 1
                clip: true
                columnSpacing: 1
                rowSpacing: 1
                reuseItems: true
                // Positions are set at once: an animated move still running
                // would carry the table past a reset's return to the top.
                animate: false
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                model: dialog.catalogModel
                columnWidthProvider: function (column) {
                    return dialog.columnWidth(column)
                }
                rowHeightProvider: function () {
                    return dialog.rowHeight
                }
                ScrollBar.vertical: AppScrollBar {}
                ScrollBar.horizontal: AppScrollBar {}
                onWidthChanged: forceLayout()
                Keys.onPressed: function (event) {
                    event.accepted = dialog.tableKey(event.key)
                }

                // The linter of Qt 6.4 does not see the dialog's ids from the delegate.
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: cell

                    required property int row
                    required property int column
                    required property var display

                    color: row === dialog.selectedRow ? Theme.selectedColor
                                                      : row % 2 === 1 ? Theme.panelAlternativeColor : Theme.panelColor

                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.scaled(10)
                        anchors.rightMargin: Theme.scaled(10)
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: cell.column < 2 ? Text.AlignLeft : Text.AlignRight
                        text: dialog.textOf(cell.display)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textColor
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: dialog.selectRow(cell.row)
                        onDoubleClicked: {
                            dialog.selectRow(cell.row)
                            dialog.acceptSelection()
                        }
                    }
                }
                // qmllint enable unqualified
            }

            Text {
                objectName: "catalogEmptyState"
                anchors.centerIn: table
                width: table.width - Theme.scaled(24)
                visible: dialog.modelError === "" && dialog.filteredCount === 0
                text: dialog.totalCount === 0 ? "Каталог пуст" : "По условиям ничего не найдено"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.mutedTextColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }
        }

        Flow {
            objectName: "catalogActions"
            Layout.fillWidth: true
            visible: dialog.kind === "rolling"
            spacing: Theme.scaled(6)

            AppButton {
                objectName: "catalogAddButton"
                text: "Добавить…"
                enabled: dialog.editable
                onClicked: addDialog.start()
            }
            AppButton {
                objectName: "catalogRemoveButton"
                text: "Удалить…"
                enabled: dialog.acceptEnabled && dialog.editable
                onClicked: dialog.requestRemoval()
            }
            AppButton {
                id: restoreButton
                objectName: "catalogRestoreButton"
                text: "Восстановить удалённое"
                enabled: !!dialog.catalogModel && dialog.catalogModel.canRestoreRemoved === true
                toolTipText: "Восстановить: " + (dialog.catalogModel ? dialog.textOf(dialog.catalogModel.lastRemovedName)
                                                                      : "")
                onClicked: dialog.finishChange(dialog.catalogModel.restoreLastRemoved(), "Запись восстановлена.")
            }
            AppButton {
                objectName: "catalogReloadButton"
                text: "Обновить каталог"
                onClicked: dialog.openForKind(dialog.kind)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "catalogSelectButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Выбрать"
                accentButton: true
                enabled: dialog.acceptEnabled
                onClicked: dialog.acceptSelection()
            }
            AppButton {
                objectName: "catalogCloseButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Закрыть"
                onClicked: dialog.close()
            }
        }
    }

    // ---- add and remove dialogs

    AppDialog {
        id: addDialog
        objectName: "catalogAddDialog"

        property string errorText: ""
        readonly property var numericFields: [newOuter, newInner, newRoller, newCount, newAngle]

        function start() {
            for (const field of [newVendor, newName, newOuter, newInner, newRoller, newCount])
                field.text = ""
            newAngle.text = "0"
            errorText = ""
            open()
            newVendor.forceActiveFocus()
        }

        // Scrolls the content just enough to show the item whole.
        function reveal(item) {
            const top = item.mapToItem(addColumn, 0, 0).y
            const bottom = top + item.height
            let y = addScroll.contentY
            if (bottom > y + addScroll.height)
                y = bottom - addScroll.height
            if (top < y)
                y = top
            addScroll.contentY = Math.max(0, Math.min(y, addScroll.contentHeight - addScroll.height))
        }

        // Shows the error line and then the field at fault, if any, in view:
        // in a dialog lower than its content the line can appear below the
        // view. The content is laid out first, since the line has just shown.
        function showError(text, field) {
            errorText = text
            dialog.layOutNow(addColumn)
            reveal(addError)
            if (field)
                reveal(field)
        }

        function save() {
            for (const field of numericFields) {
                if (!field.numericAcceptableInput) {
                    field.forceActiveFocus()
                    showError("Проверьте числовые поля: диаметры больше нуля, количество — целое, угол от 0 до 90°.",
                              field)
                    return false
                }
            }
            const reply = dialog.catalogModel.addEntry({
                vendor: newVendor.text, name: newName.text, outerD: newOuter.numberValue,
                internalD: newInner.numberValue, rollerD: newRoller.numberValue, rollcount: newCount.numberValue,
                angle: newAngle.numberValue
            })
            if (!reply || reply.success !== true) {
                showError(dialog.textOf(reply ? reply.error : ""), null)
                return false
            }
            dialog.finishChange(reply, "Подшипник добавлен. Изменения каталога сохранены для текущего пользователя.")
            close()
            return true
        }

        title: "Добавить подшипник"
        width: Math.min(Theme.scaled(580), dialog.width - Theme.scaled(32))
        height: Math.min(implicitHeight, dialog.height - Theme.scaled(32))
        closePolicy: Popup.CloseOnEscape

        // The ids inside make the content's assignment immediate; the dialog
        // needs it from the start anyway.
        // qmllint disable deferred-property-id
        contentItem: Flickable {
            id: addScroll
            implicitHeight: addColumn.implicitHeight
            contentHeight: addColumn.implicitHeight
            contentWidth: width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {
                id: addScrollBar
                objectName: "catalogAddScrollBar"
            }

            ColumnLayout {
                id: addColumn
                // Clear of the scroll bar along the right edge while the
                // content scrolls.
                width: parent.width - (addScroll.contentHeight > addScroll.height
                                       ? addScrollBar.width + Theme.scaled(4) : 0)
                spacing: Theme.scaled(8)

                AppLabel {
                    Layout.fillWidth: true
                    text: "Все поля обязательны. Диаметры указаны в миллиметрах."
                    wrapMode: Text.Wrap
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: Theme.scaled(10)
                    rowSpacing: Theme.scaled(6)

                    AppLabel {
                        text: "Производитель"
                    }
                    AppTextField {
                        id: newVendor
                        objectName: "catalogNewVendor"
                        Layout.fillWidth: true
                        maximumLength: 200
                    }
                    AppLabel {
                        text: "Модель"
                    }
                    AppTextField {
                        id: newName
                        objectName: "catalogNewName"
                        Layout.fillWidth: true
                        maximumLength: 200
                    }
                    AppLabel {
                        text: "Наружный диаметр"
                    }
                    AppTextField {
                        id: newOuter
                        objectName: "catalogNewOuter"
                        Layout.fillWidth: true
                        numericInput: true
                        numericMinimum: 0
                    }
                    AppLabel {
                        text: "Внутренний диаметр"
                    }
                    AppTextField {
                        id: newInner
                        objectName: "catalogNewInner"
                        Layout.fillWidth: true
                        numericInput: true
                        numericMinimum: 0
                    }
                    AppLabel {
                        text: "Диаметр тела качения"
                    }
                    AppTextField {
                        id: newRoller
                        objectName: "catalogNewRoller"
                        Layout.fillWidth: true
                        numericInput: true
                        numericMinimum: 0
                    }
                    AppLabel {
                        text: "Количество тел качения"
                    }
                    AppTextField {
                        id: newCount
                        objectName: "catalogNewCount"
                        Layout.fillWidth: true
                        numericInput: true
                        numericInteger: true
                        numericMinimum: 1
                        numericMaximum: 10000
                    }
                    AppLabel {
                        text: "Угол контакта, °"
                    }
                    AppTextField {
                        id: newAngle
                        objectName: "catalogNewAngle"
                        Layout.fillWidth: true
                        numericInput: true
                        numericMinimum: 0
                        numericMaximum: 90
                    }
                }
                Text {
                    id: addError
                    objectName: "catalogAddError"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: addDialog.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.errorColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
                }
            }
        }

        footer: Item {
            implicitHeight: addButtons.implicitHeight + 20

            RowLayout {
                id: addButtons
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10

                Item {
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "catalogCancelEntryButton"
                    text: "Отмена"
                    onClicked: addDialog.close()
                }
                AppButton {
                    objectName: "catalogSaveEntryButton"
                    text: "Добавить"
                    accentButton: true
                    enabled: dialog.editable && newVendor.text.trim() !== "" && newName.text.trim() !== ""
                    onClicked: addDialog.save()
                }
            }
        }
        // qmllint enable deferred-property-id
    }

    AppDialog {
        id: removeDialog
        objectName: "catalogRemoveDialog"

        property string errorText: ""
        readonly property string designation: dialog.textOf(dialog.removalEntry ? dialog.removalEntry.name : "")

        function confirm() {
            const reply = dialog.catalogModel.removeEntry(dialog.removalEntry, removeConfirmation.text)
            if (!reply || reply.success !== true) {
                errorText = dialog.textOf(reply ? reply.error : "")
                return false
            }
            dialog.finishChange(reply, "Подшипник удалён из каталога. Его можно восстановить.")
            close()
            return true
        }

        title: "Удалить подшипник из каталога?"
        width: Math.min(Theme.scaled(580), dialog.width - Theme.scaled(32))
        closePolicy: Popup.CloseOnEscape

        // qmllint disable deferred-property-id
        contentItem: ColumnLayout {
            spacing: Theme.scaled(8)

            Text {
                objectName: "catalogRemoveDescription"
                Layout.fillWidth: true
                text: dialog.entryDescription(dialog.removalEntry)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }
            AppLabel {
                Layout.fillWidth: true
                text: "Запись исчезнет из каталога для текущего пользователя. Настроенные объекты проектов не "
                      + "изменятся. Удаление можно отменить кнопкой «Восстановить удалённое», в том числе после "
                      + "перезапуска программы."
                wrapMode: Text.Wrap
            }
            AppLabel {
                Layout.fillWidth: true
                text: "Для подтверждения введите обозначение модели:"
                wrapMode: Text.Wrap
            }
            AppTextField {
                id: removeConfirmation
                objectName: "catalogRemoveConfirmation"
                Layout.fillWidth: true
                placeholderText: removeDialog.designation
            }
            Text {
                objectName: "catalogRemoveError"
                Layout.fillWidth: true
                visible: text !== ""
                text: removeDialog.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.errorColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeBody
            }
        }

        footer: Item {
            implicitHeight: removeButtons.implicitHeight + 20

            RowLayout {
                id: removeButtons
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10

                Item {
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "catalogCancelRemoveButton"
                    text: "Отмена"
                    onClicked: removeDialog.close()
                }
                AppButton {
                    objectName: "catalogConfirmRemoveButton"
                    text: "Удалить"
                    dangerButton: true
                    enabled: dialog.editable && removeDialog.designation !== ""
                             && removeConfirmation.text === removeDialog.designation
                    onClicked: removeDialog.confirm()
                }
            }
        }
        // qmllint enable deferred-property-id
    }
}
