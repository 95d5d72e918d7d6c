import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../style"

// The diagnostic signal ranges of one recording: the time intervals (seconds
// from the start) to which the diagnostic scripts are restricted, and the
// switch that says whether they are used. Reads and stores them through the
// diagnostic runner, which checks them against the WAV file and keeps the
// project's ranges file; writes no file itself. Also carries the editing
// state that every signal range overlay of the panel shows and drives: draw
// mode, the two-click placement and the preview of a dragged boundary.
Item {
    id: rangeEditor

    property var runner: {
        const session = typeof projectSession === "undefined" ? null : projectSession // qmllint disable unqualified
        return session && session.diagnosticRunner ? session.diagnosticRunner : null
    }
    property var record: null
    property real duration: NaN
    property real sampleRate: NaN
    property var selection: ({ enabled: false, ranges: [] })
    property string errorMessage: ""
    // The shown error is a refused addition or save: it goes with the attempt
    // that made it, when the dialog closes or draw mode ends. The stored
    // selection's own error (an unreadable ranges file) comes back then.
    property bool attemptFailed: false
    property bool drawing: false
    property real placementStart: NaN
    property real placementEnd: NaN
    readonly property bool placing: drawing && isFinite(placementStart)
    property int draggedRange: -1
    property bool draggingStart: false
    property real previewFrom: 0
    property real previewTo: 0

    readonly property bool available: !!runner && !!record && !record.classifierResult
    readonly property bool editable: available && !runner.running
    readonly property var ranges: selection && Array.isArray(selection.ranges) ? selection.ranges : []
    readonly property int checkedCount: ranges.filter(range => range && range.enabled !== false).length
    readonly property string summary: selection && selection.enabled
                                      ? "Для диагностики: " + checkedCount + " диапазон(ов)"
                                      : "Для диагностики: вся запись"
    readonly property alias dialog: editor

    readonly property string refusalText: "Укажите начало и конец непустого участка в пределах записи."
    readonly property string saveFailedText: "Не удалось сохранить диапазоны"

    onDrawingChanged: {
        if (!drawing) {
            placementStart = NaN
            placementEnd = NaN
            endAttempt()
        }
    }
    onRecordChanged: {
        drawing = false
        cancelDrag()
        reloadTimer.restart()
    }
    onEditableChanged: {
        if (!editable) {
            drawing = false
            cancelDrag()
        }
    }
    Component.onCompleted: reload()

    Connections {
        target: rangeEditor.runner
        ignoreUnknownSignals: true
        function onSignalSelectionsChanged() {
            rangeEditor.reload()
        }
    }

    // The new record's ranges are read on the next event-loop turn.
    Timer {
        id: reloadTimer
        interval: 0
        onTriggered: rangeEditor.reload()
    }

    // Esc ends a placement; taken before the window's own Escape handling.
    Shortcut {
        objectName: "placementEscape"
        sequence: "Esc"
        context: Qt.WindowShortcut
        enabled: rangeEditor.visible && rangeEditor.placing
        onActivated: {
            rangeEditor.drawing = false
            rangeEditor.errorMessage = ""
            rangeEditor.attemptFailed = false
        }
    }

    function emptySelection() {
        return { enabled: false, ranges: [] }
    }

    function plainRanges(list) {
        return list.map(range => ({ from: Number(range.from), to: Number(range.to),
                                    enabled: range.enabled !== false }))
    }

    function anyEnabled(list) {
        return list.some(range => range && range.enabled !== false)
    }

    function storedError() {
        const error = selection ? selection.error : undefined
        return error === undefined || error === null ? "" : String(error)
    }

    function failAttempt(message) {
        errorMessage = message
        attemptFailed = true
    }

    function endAttempt() {
        if (!attemptFailed)
            return
        attemptFailed = false
        errorMessage = storedError()
    }

    function reload() {
        cancelDrag()
        let next = available ? runner.signalSelection(record) : null
        if (!next || typeof next !== "object")
            next = emptySelection()
        selection = next
        attemptFailed = false
        errorMessage = storedError()
    }

    function save(list, enabled) {
        if (!editable)
            return false
        const reply = runner.setSignalSelection(record, { enabled: !!enabled, ranges: plainRanges(list) })
        const success = !!reply && reply.success === true
        if (success) {
            errorMessage = ""
            attemptFailed = false
        } else {
            const error = reply ? reply.error : undefined
            failAttempt(error === undefined || error === null || String(error) === "" ? saveFailedText
                                                                                      : String(error))
        }
        return success
    }

    function number(text) {
        const trimmed = String(text).trim().replace(",", ".")
        return Number(trimmed)
    }

    function addRange(from, to) {
        if (!isFinite(from) || !isFinite(to) || from < 0 || to <= from || (isFinite(duration) && to > duration)) {
            failAttempt(refusalText)
            return false
        }
        return save(ranges.concat([{ from: from, to: to, enabled: true }]), true)
    }

    function updateRange(index, from, to, checked) {
        const next = ranges.slice()
        next[index] = { from: from, to: to, enabled: !!checked }
        return save(next, !!selection.enabled && anyEnabled(next))
    }

    function removeRange(index) {
        if (index < 0 || index >= ranges.length)
            return false
        const next = ranges.slice()
        next.splice(index, 1)
        return save(next, !!selection.enabled && anyEnabled(next))
    }

    function rangeAt(time) {
        if (!selection || !selection.enabled || !isFinite(time))
            return -1
        for (let i = ranges.length - 1; i >= 0; --i) {
            const range = ranges[i]
            if (range && range.enabled !== false && Number(range.from) <= time && time <= Number(range.to))
                return i
        }
        return -1
    }

    function clampTime(time) {
        const low = Math.max(0, time)
        return isFinite(duration) ? Math.min(duration, low) : low
    }

    function beginPlacement(time) {
        if (!editable || !isFinite(time))
            return
        cancelDrag()
        placementStart = clampTime(time)
        placementEnd = placementStart
        errorMessage = ""
        drawing = true
    }

    function previewPlacement(time) {
        if (!placing || !isFinite(time))
            return
        placementEnd = clampTime(time)
    }

    function finishPlacement(time) {
        if (!placing || !editable || !isFinite(time))
            return
        previewPlacement(time)
        if (addRange(Math.min(placementStart, placementEnd), Math.max(placementStart, placementEnd)))
            drawing = false
    }

    function beginDrag(index, start) {
        if (!editable || !selection || !selection.enabled || index < 0 || index >= ranges.length)
            return false
        const range = ranges[index]
        if (!range || range.enabled === false)
            return false
        previewFrom = Number(range.from)
        previewTo = Number(range.to)
        draggingStart = !!start
        draggedRange = index
        return true
    }

    function moveBoundary(time) {
        if (draggedRange < 0 || !editable || !isFinite(time))
            return
        const range = ranges[draggedRange]
        if (!range)
            return
        const samplePeriod = isFinite(sampleRate) && sampleRate > 0 ? 1.000001 / sampleRate : 1e-9
        const span = Math.min(Number(range.to) - Number(range.from), samplePeriod)
        if (draggingStart)
            previewFrom = Math.max(0, Math.min(previewTo - span, time))
        else
            previewTo = Math.max(previewFrom + span, isFinite(duration) ? Math.min(duration, time) : time)
    }

    function commitDrag() {
        const index = draggedRange, from = previewFrom, to = previewTo
        cancelDrag()
        if (index < 0 || index >= ranges.length)
            return
        const range = ranges[index]
        if (from === Number(range.from) && to === Number(range.to))
            return
        updateRange(index, from, to, range.enabled !== false)
    }

    function cancelDrag() {
        draggedRange = -1
    }

    function open() {
        drawing = false
        reload()
        editor.open()
    }

    AppDialog {
        id: editor
        objectName: "signalRangeDialog"

        title: "Диапазоны сигнала для диагностики"
        onClosed: rangeEditor.endAttempt()
        width: Math.min(Theme.scaled(620), parent ? parent.width - 24 : Theme.scaled(620))
        height: Math.min(Theme.scaled(560), parent ? parent.height - 24 : Theme.scaled(560))
        standardButtons: Dialog.Close

        ColumnLayout {
            anchors.fill: parent
            spacing: 10

            AppLabel {
                objectName: "rangeNote"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.secondaryTextColor
                text: "Диапазоны общие для всех каналов этой записи. Границы можно перетаскивать мышью на графике. "
                      + "После изменения чисел нажмите «ОК» в строке. Пересекающиеся участки обрабатываются один раз."
            }

            AppCheckBox {
                id: useRanges
                objectName: "useRanges"
                text: "Использовать выбранные диапазоны"
                enabled: rangeEditor.editable && rangeEditor.checkedCount > 0
                checked: !!rangeEditor.selection.enabled
                onToggled: {
                    rangeEditor.save(rangeEditor.ranges, checked)
                    checked = Qt.binding(() => !!rangeEditor.selection.enabled)
                }
            }

            AppLabel {
                objectName: "summaryLabel"
                Layout.fillWidth: true
                color: Theme.textColor
                text: rangeEditor.summary + (isFinite(rangeEditor.duration)
                                             ? " · длительность " + rangeEditor.duration.toFixed(3) + " с" : "")
            }

            // The two fields of a row share its width equally, whatever their
            // texts: a field keeps its width while it is typed in, and the
            // rows' fields stand in columns.
            RowLayout {
                Layout.fillWidth: true

                AppTextField {
                    id: fromField
                    objectName: "fromField"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: 1
                    placeholderText: "Начало, с"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
                AppTextField {
                    id: toField
                    objectName: "toField"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: 1
                    placeholderText: "Конец, с"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
                AppButton {
                    objectName: "addButton"
                    text: "Добавить"
                    enabled: rangeEditor.editable && fromField.text.trim() !== "" && toField.text.trim() !== ""
                    onClicked: {
                        if (rangeEditor.addRange(rangeEditor.number(fromField.text),
                                                 rangeEditor.number(toField.text))) {
                            fromField.clear()
                            toField.clear()
                        }
                    }
                }
            }

            ListView {
                id: list
                objectName: "rangeList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 6
                model: rangeEditor.ranges
                ScrollBar.vertical: AppScrollBar {
                    id: rangeScrollBar
                    objectName: "rangeScrollBar"
                }

                // The linter does not resolve the ids outside a delegate of
                // a list inside a popup.
                // qmllint disable unqualified
                delegate: RowLayout {
                    id: rangeRow
                    objectName: "rangeRow"

                    required property var modelData
                    required property int index

                    width: Math.max(0, list.width - rangeScrollBar.width - 6)
                    enabled: rangeEditor.editable

                    AppCheckBox {
                        objectName: "rowEnabled"
                        checked: rangeRow.modelData.enabled !== false
                        Accessible.name: "Использовать диапазон " + (rangeRow.index + 1)
                        onToggled: {
                            rangeEditor.updateRange(rangeRow.index, rangeRow.modelData.from, rangeRow.modelData.to,
                                                    checked)
                            checked = Qt.binding(() => rangeRow.modelData.enabled !== false)
                        }
                    }
                    AppTextField {
                        id: rowFrom
                        objectName: "rowFrom"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredWidth: 1
                        text: String(Number(rangeRow.modelData.from))
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        Accessible.name: "Начало диапазона, секунды"
                    }
                    AppLabel {
                        text: "—"
                        color: Theme.textColor
                    }
                    AppTextField {
                        id: rowTo
                        objectName: "rowTo"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.preferredWidth: 1
                        text: String(Number(rangeRow.modelData.to))
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        Accessible.name: "Конец диапазона, секунды"
                    }
                    AppButton {
                        objectName: "rowConfirm"
                        text: "ОК"
                        implicitWidth: Theme.scaled(48)
                        // The style's padding left "ОК" too little of the
                        // narrow button: it read "…".
                        leftPadding: Theme.scaled(6)
                        rightPadding: Theme.scaled(6)
                        toolTipText: "Сохранить границы диапазона"
                        onClicked: rangeEditor.updateRange(rangeRow.index, rangeEditor.number(rowFrom.text),
                                                           rangeEditor.number(rowTo.text),
                                                           rangeRow.modelData.enabled !== false)
                    }
                    AppButton {
                        objectName: "rowRemove"
                        text: "Удалить"
                        onClicked: rangeEditor.removeRange(rangeRow.index)
                    }
                }
                // qmllint enable unqualified
            }

            AppLabel {
                objectName: "errorLabel"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.errorColor
                visible: rangeEditor.errorMessage !== ""
                text: rangeEditor.errorMessage
            }

            AppButton {
                objectName: "clearButton"
                text: "Очистить диапазоны"
                enabled: rangeEditor.editable && rangeEditor.ranges.length > 0
                onClicked: rangeEditor.save([], false)
            }
        }
    }
}
