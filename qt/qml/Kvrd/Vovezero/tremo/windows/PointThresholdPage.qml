import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports
import "../utils/MeasurementFormat.js" as MeasurementFormat

// The point threshold tab of the object settings window: three ascending
// boundaries and the level colours of one live metric of one measuring
// point, stored through the session, which validates and normalises them.
// Only points with preview channels on a device that is not a mobile route
// recorder are offered.
Item {
    id: page

    required property var session
    required property var measurements
    property string message: ""
    property bool failed: false
    property var levelColors: ({})

    readonly property var points: pointList(session ? session.hierarchy : null, measurements)
    readonly property var point: pointSelector.currentIndex >= 0 && pointSelector.currentIndex < points.length
                                 ? points[pointSelector.currentIndex] : null
    readonly property var metricNames: session && session.recorder && session.recorder.mnemonicMetricNames
                                       ? session.recorder.mnemonicMetricNames : ({})
    readonly property var metrics: Object.keys(metricNames).sort(function (a, b) {
        return String(metricNames[a]).localeCompare(String(metricNames[b]))
    })
    readonly property string metric: metricSelector.currentIndex >= 0 && metricSelector.currentIndex < metrics.length
                                     ? metrics[metricSelector.currentIndex] : ""
    readonly property var rule: ruleOf(point, metric, session ? session.pointThresholds : null)
    readonly property string units: unitsText(point, metric)
    readonly property bool ordered: fieldNumber(abField) < fieldNumber(bcField)
                                    && fieldNumber(bcField) < fieldNumber(cdField)
    property bool fieldsReady: false

    function pointList(hierarchy, readings) {
        const list = []
        if (!session || !readings || !hierarchy)
            return list
        const path = []
        const seen = {}
        const count = Number(hierarchy.length ?? 0)
        for (let i = 0; i < count; ++i) {
            const node = hierarchy[i]
            if (!node)
                continue
            path.length = Math.max(0, Math.min(path.length, Number(node.depth ?? 0)))
            path.push(String(node.name ?? ""))
            const uuid = String(node.uuid ?? "")
            const appearance = readings.appearanceForKey(uuid)
            if (!appearance || appearance.deviceMobile === true || seen[uuid] === true)
                continue
            const channels = appearance.previewChannels
            if (!channels || Number(channels.length ?? 0) < 1)
                continue
            seen[uuid] = true
            list.push({ key: uuid, name: path.join(" / "), channels: channels })
        }
        return list
    }

    function ruleOf(entry, key, thresholds) {
        if (!entry || !session)
            return null
        const metricsOfPoint = thresholds ? thresholds[entry.key] : undefined
        return metricsOfPoint && key !== "" ? metricsOfPoint[key] : undefined
    }

    function unitsText(entry, key) {
        if (!entry || key === "" || !measurements)
            return ""
        const seen = []
        const channels = entry.channels
        for (let i = 0; i < Number(channels.length ?? 0); ++i) {
            const channel = channels[i]
            const unit = String(measurements.metricUnit(key, channel ? String(channel.unit ?? "") : "") ?? "")
            if (unit.length > 0 && seen.indexOf(unit) < 0)
                seen.push(unit)
        }
        return seen.join(", ")
    }

    // The number of an acceptable, filled field; NaN otherwise.
    function fieldNumber(field) {
        return field.numericAcceptableInput && field.text.trim().length > 0 ? field.numberValue : NaN
    }

    function selectPoint(node) {
        const key = node && node.uuid !== undefined && node.uuid !== null
                ? String(node.uuid).replace(/[{}]/g, "").toLowerCase() : ""
        let index = -1
        for (let i = 0; i < points.length && index < 0; ++i) {
            if (String(points[i].key).replace(/[{}]/g, "").toLowerCase() === key && key !== "")
                index = i
        }
        pointSelector.currentIndex = index >= 0 ? index : points.length > 0 ? 0 : -1
        loadRule()
    }

    function decimalText(record, key) {
        return record && record[key] !== undefined ? MeasurementFormat.decimal(record[key]) : "" // qmllint disable type
    }

    function loadRule() {
        const record = rule
        abField.text = decimalText(record, "ab")
        bcField.text = decimalText(record, "bc")
        cdField.text = decimalText(record, "cd")
        levelColors = record && record.colors && typeof record.colors === "object" ? record.colors : {}
        message = ""
        failed = false
    }

    function apply(limits) {
        if (!session)
            return
        const ok = session.setPointThresholds(point ? point.key : "", metric, limits) === true
        failed = !ok
        message = ok ? (Object.keys(limits).length > 0 ? "Пороги сохранены." : "Пороги удалены.")
                     : String(session.errorMessage ?? "")
    }

    function save() {
        apply({ ab: fieldNumber(abField), bc: fieldNumber(bcField), cd: fieldNumber(cdField), colors: levelColors })
    }

    onPointChanged: if (fieldsReady) loadRule()
    onMetricChanged: if (fieldsReady) loadRule()
    onRuleChanged: if (fieldsReady) loadRule()
    Component.onCompleted: fieldsReady = true

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: Theme.scaled(16)
        spacing: Theme.scaled(12)

        // The fields and the hint scroll when the page is lower than they
        // are; the status and the buttons below stay in view. Where they fit,
        // the view is their height.
        Flickable {
            id: scroll

            objectName: "thresholdScroll"
            Layout.fillWidth: true
            // The form's height, or what the filler, the status (when shown)
            // and the buttons leave of the page.
            Layout.preferredHeight: Math.max(0, Math.min(contentHeight,
                                                         column.height - buttons.implicitHeight - 2 * column.spacing
                                                         - (status.visible ? status.implicitHeight + column.spacing : 0)))
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {
                id: scrollBar

                objectName: "thresholdScrollBar"
                // On the page, out of the column's layout.
                parent: page
                x: column.x + scroll.x + scroll.width - width
                y: column.y + scroll.y
                height: scroll.height
            }

            ColumnLayout {
                id: form

                // Clear of the scroll bar while it shows.
                width: scroll.width - (scrollBar.visible ? scrollBar.width + 6 : 0)
                spacing: Theme.scaled(12)

                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: Theme.scaled(12)
                    rowSpacing: Theme.scaled(10)

                    AppLabel {
                        text: "Точка"
                        color: Theme.textColor
                    }
                    AppComboBox {
                        id: pointSelector

                        objectName: "thresholdPointSelector"
                        Layout.fillWidth: true
                        model: page.points
                        textRole: "name"
                        enabled: count > 0
                        displayText: count === 0 ? "Нет точек с назначенными каналами" : currentText
                    }

                    AppLabel {
                        text: "Показатель"
                        color: Theme.textColor
                    }
                    AppComboBox {
                        id: metricSelector

                        objectName: "thresholdMetricSelector"
                        Layout.fillWidth: true
                        model: page.metrics.map(key => String(page.metricNames[key]))
                        enabled: page.point !== null
                    }

                    AppLabel {
                        text: "Граница A/B"
                        color: Theme.textColor
                    }
                    AppTextField {
                        id: abField

                        objectName: "thresholdAbField"
                        Layout.fillWidth: true
                        numericInput: true
                        numericOptional: true
                        horizontalAlignment: TextInput.AlignLeft
                        placeholderText: page.units
                        enabled: page.point !== null
                    }

                    AppLabel {
                        text: "Граница B/C"
                        color: Theme.textColor
                    }
                    AppTextField {
                        id: bcField

                        objectName: "thresholdBcField"
                        Layout.fillWidth: true
                        numericInput: true
                        numericOptional: true
                        horizontalAlignment: TextInput.AlignLeft
                        placeholderText: page.units
                        enabled: page.point !== null
                    }

                    AppLabel {
                        text: "Граница C/D"
                        color: Theme.textColor
                    }
                    AppTextField {
                        id: cdField

                        objectName: "thresholdCdField"
                        Layout.fillWidth: true
                        numericInput: true
                        numericOptional: true
                        horizontalAlignment: TextInput.AlignLeft
                        placeholderText: page.units
                        enabled: page.point !== null
                    }

                    AppLabel {
                        text: "Цвета уровней"
                        color: Theme.textColor
                    }
                    ThresholdColorPicker {
                        id: picker

                        objectName: "thresholdColorPicker"
                        Layout.fillWidth: true
                        enabled: page.point !== null && page.metric !== ""
                        colors: page.levelColors
                        onEdited: function (colors) {
                            page.levelColors = colors
                        }
                    }
                }

                AppLabel {
                    objectName: "thresholdHint"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Theme.secondaryTextColor
                    text: "Уровень меняется, когда значение превышает границу. Границы задаются по возрастанию."
                          + (page.units.length > 0 ? " Единицы: " + page.units + "." : "")
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        AppLabel {
            id: status

            objectName: "thresholdStatus"
            Layout.fillWidth: true
            visible: page.message.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: page.failed ? Theme.dangerTextColor : Theme.secondaryTextColor
            text: page.message
        }

        RowLayout {
            id: buttons

            Layout.fillWidth: true
            spacing: Theme.scaled(8)

            AppButton {
                objectName: "deleteThresholdsButton"
                text: "Удалить пороги"
                enabled: page.rule !== undefined && page.rule !== null
                onClicked: page.apply({})
            }
            Item {
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "saveThresholdsButton"
                text: "Сохранить"
                accentButton: true
                enabled: page.point !== null && page.metric !== "" && page.ordered
                onClicked: page.save()
            }
        }
    }
}
