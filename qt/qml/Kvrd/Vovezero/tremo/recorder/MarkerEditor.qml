import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The oscilloscope's marker editor: channel, position, end, period and line
// count of the marker `markerId`, each edit applied at once through the
// scope's updateMarker. A marker that no longer exists shows a placeholder
// record, so the open editor never reads a missing one.
AppDialog {
    id: editor

    required property var scope
    property int markerId: -1
    readonly property var placeholder: ({ kind: "single", port: -1, time: 0, end: 0, period: 0.1, count: 2 })
    readonly property var marker: scope.markerById(markerId) || placeholder
    readonly property bool periodic: marker.kind === "periodic"
    readonly property bool ranged: marker.kind === "range"

    function channelIndex(port) {
        const choices = scope.channelChoices
        for (let i = 0; i < choices.length; ++i) {
            if (choices[i].port === port)
                return i
        }
        return -1
    }

    objectName: "markerEditor"
    title: "Маркер М" + markerId
    width: parent ? Math.min(460, parent.width - 24) : 460
    height: parent ? Math.min(implicitHeight, parent.height - 24) : 640
    standardButtons: Dialog.Close

    // qmllint disable deferred-property-id
    contentItem: Flickable {
        id: view

        clip: true
        implicitHeight: fields.implicitHeight
        contentWidth: width
        contentHeight: fields.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        ColumnLayout {
            id: fields

            width: view.width
            spacing: 8

            AppLabel { text: "Канал" }
            AppComboBox {
                objectName: "markerChannelCombo"
                Layout.fillWidth: true
                model: editor.scope.channelChoices
                textRole: "text"
                currentIndex: editor.channelIndex(editor.marker.port)
                onActivated: index => editor.scope.updateMarker(editor.markerId, "port",
                                                                editor.scope.channelChoices[index].port)
            }
            AppLabel {
                objectName: "timeLabel"
                text: editor.scope.frequencyDomain ? "Частота, Гц"
                                                   : editor.marker.kind === "single" ? "Время, с" : "Начало, с"
            }
            ScopeNumberField {
                objectName: "markerTimeField"
                Layout.fillWidth: true
                value: Number(editor.marker.time)
                minimum: 0
                maximum: editor.scope.horizontalExtent
                onValueEdited: number => editor.scope.updateMarker(editor.markerId, "time", number)
            }
            AppLabel {
                objectName: "endLabel"
                visible: editor.ranged
                text: editor.scope.frequencyDomain ? "Конец, Гц" : "Конец, с"
            }
            ScopeNumberField {
                objectName: "markerEndField"
                visible: editor.ranged
                Layout.fillWidth: true
                value: Number(editor.marker.end)
                minimum: 0
                maximum: editor.scope.horizontalExtent
                onValueEdited: number => editor.scope.updateMarker(editor.markerId, "end", number)
            }
            AppLabel {
                objectName: "periodLabel"
                visible: editor.periodic
                text: editor.scope.frequencyDomain ? "Шаг, Гц" : "Период, с"
            }
            ScopeNumberField {
                objectName: "markerPeriodField"
                visible: editor.periodic
                Layout.fillWidth: true
                value: Number(editor.marker.period)
                minimum: 1e-09
                maximum: editor.scope.frequencyDomain ? editor.scope.horizontalExtent : 100
                onValueEdited: number => editor.scope.updateMarker(editor.markerId, "period", number)
            }
            AppLabel {
                visible: editor.periodic
                text: "Количество линий"
            }
            AppSpinBox {
                objectName: "markerCountBox"
                visible: editor.periodic
                from: 2
                to: 100
                value: Number(editor.marker.count)
                onValueModified: editor.scope.updateMarker(editor.markerId, "count", value)
            }
            AppLabel {
                objectName: "editorDetails"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: editor.scope.markerById(editor.markerId) ? editor.scope.markerDetails(editor.marker) : ""
            }
            AppButton {
                objectName: "deleteMarkerButton"
                text: "Удалить маркер"
                onClicked: {
                    editor.scope.removeMarker(editor.markerId)
                    editor.close()
                }
            }
        }
    }
    // qmllint enable deferred-property-id
}
