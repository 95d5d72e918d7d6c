import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"

// The row of square icon buttons in the explorer's header that shows and hides
// the eleven panels. A pure view: `panelStates` says which panels count as
// open (checked), `messageCount` puts a badge on the messages button, and a
// click is reported as panelToggled(panel); the button never changes its own
// checked state. Each glyph is drawn on a 24 × 24 grid.
Rectangle {
    id: bar

    property string densityMode: Theme.densityMode
    property real buttonSize: densityMode === "touch" ? Theme.metric("smallControlHeight", "touch")
                                                      : Math.max(36, Theme.scaled(36))
    readonly property real groupGap: Theme.scaled(6)
    property var panelStates: ({})
    property int messageCount: 0
    readonly property alias buttonRow: row

    // The buttons in screen order; `group` marks the first button of a group.
    readonly property var buttons: [
        { panel: "route", title: "Маршрут", group: false },
        { panel: "mnemonic", title: "Мнемосхема", group: false },
        { panel: "pointTable", title: "Таблица показателей", group: false },
        { panel: "records", title: "Записи", group: false },
        { panel: "signal", title: "Временной сигнал записи", group: true },
        { panel: "oscilloscope", title: "Осциллограф", group: false },
        { panel: "liveSpectrum", title: "Спектроанализатор", group: false },
        { panel: "spectrum", title: "Графики", group: false },
        { panel: "trends", title: "Мастер-значения", group: false },
        { panel: "markers", title: "Маркеры", group: true },
        { panel: "messages", title: "Сообщения", group: true }
    ]

    // Strokes per panel on the 24 × 24 grid: p polyline (x, y pairs), l line,
    // c circle (centre, radius), r rectangle (x, y, width, height); w is the
    // line width where it is not 1.8.
    readonly property var glyphs: ({
        pointTable: [{ r: [3, 4, 18, 16] }, { l: [3, 9, 21, 9] }, { l: [3, 14, 21, 14] }, { l: [10, 9, 10, 20] }],
        messages: [{ p: [3, 4, 21, 4, 21, 17, 10, 17, 5, 21, 5, 17, 3, 17, 3, 4] }, { l: [7, 8, 17, 8] },
                   { l: [7, 12, 14, 12] }],
        mnemonic: [{ r: [3, 3, 18, 18] }, { c: [8, 8, 2] }, { c: [16, 16, 2] }, { p: [10, 8, 16, 8, 16, 14] }],
        route: [{ p: [12, 7, 12, 12, 6, 12, 6, 17] }, { p: [12, 12, 18, 12, 18, 17] }, { l: [12, 12, 12, 17] },
                { c: [12, 5, 2] }, { c: [6, 19, 2] }, { c: [12, 19, 2] }, { c: [18, 19, 2] }],
        records: [{ p: [6, 3.5, 14, 3.5, 18, 7.5, 18, 20.5, 6, 20.5, 6, 3.5] }, { p: [14, 3.5, 14, 7.5, 18, 7.5] },
                  { l: [9, 11, 15, 11] }, { l: [9, 14.5, 15, 14.5] }, { l: [9, 18, 13, 18] }],
        liveSpectrum: [{ p: [3, 4, 3, 20, 21, 20] }, { p: [5, 17, 8, 16, 10, 5, 12, 17, 15, 16, 17, 10, 19, 17, 21, 17] }],
        spectrum: [{ l: [4, 20, 20, 20] }, { l: [6, 18, 6, 13] }, { l: [10, 18, 10, 8] }, { l: [14, 18, 14, 4] },
                   { l: [18, 18, 18, 10] }],
        trends: [{ p: [4.5, 5, 4.5, 19.5, 20, 19.5] }, { p: [7, 16, 11, 11, 14, 13, 19, 6, 16, 6] },
                 { l: [19, 6, 19, 9] }],
        oscilloscope: [{ r: [2, 4, 20, 15] }, { p: [4, 12, 7, 12, 9, 8, 12, 15, 15, 9, 17, 12, 20, 12] },
                       { l: [8, 21, 16, 21] }],
        signal: [{ p: [2, 12, 5, 12, 7.1, 6, 10.3, 18, 13.5, 6, 15.8, 15, 17.8, 12, 22, 12] }],
        markers: [{ w: 2.2, p: [4, 20, 4, 4, 12, 14, 20, 4, 20, 20] }]
    })

    signal panelToggled(string panel)

    // The bar's width with buttons of side `size`: three buttons open a group.
    function widthForButtonSize(size) {
        const count = buttons.length
        return count * size + Math.max(0, count - 1) * row.spacing + 3 * groupGap
    }

    function panelChecked(name) {
        const states = panelStates
        // Inherited members are never true.
        return states !== null && typeof states === "object" && states[name] === true
    }

    function toolTipFor(panel, title, checked) {
        const errors = panel === "messages" && messageCount > 0 ? " · новых ошибок: " + messageCount : ""
        return title + errors + " – " + (checked ? "скрыть панель" : "показать панель")
    }

    function paintGlyph(ctx, panel, width, height, colour) {
        ctx.reset()
        const strokes = glyphs[panel]
        if (!strokes || width <= 0 || height <= 0)
            return
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = colour
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        for (const s of strokes) {
            ctx.lineWidth = s.w !== undefined ? s.w : 1.8
            ctx.beginPath()
            if (s.p) {
                ctx.moveTo(s.p[0], s.p[1])
                for (let i = 2; i + 1 < s.p.length; i += 2)
                    ctx.lineTo(s.p[i], s.p[i + 1])
            } else if (s.l) {
                ctx.moveTo(s.l[0], s.l[1])
                ctx.lineTo(s.l[2], s.l[3])
            } else if (s.c) {
                ctx.moveTo(s.c[0] + s.c[2], s.c[1])
                ctx.arc(s.c[0], s.c[1], s.c[2], 0, 2 * Math.PI, false)
            } else if (s.r) {
                ctx.rect(s.r[0], s.r[1], s.r[2], s.r[3])
            }
            ctx.stroke()
        }
    }

    color: "transparent"
    radius: 0
    border.width: 0
    implicitWidth: row.implicitWidth
    implicitHeight: buttonSize

    RowLayout {
        id: row
        objectName: "panelToggleRow"
        anchors.fill: parent
        spacing: Theme.scaled(3)

        // The linter of Qt 6.4 does not see the bar's id from inside the
        // delegate (hence the marks).
        // qmllint disable unqualified
        Repeater {
            model: bar.buttons

            AppToolButton {
                id: button

                required property var modelData
                readonly property string panelName: String(modelData.panel)
                readonly property string title: String(modelData.title)
                readonly property bool feedbackActive: enabled && (hovered || visualFocus)
                readonly property alias pulseDisc: pulse
                readonly property alias pulseAnimation: pulseRun
                readonly property alias badge: errorBadge
                readonly property Item glyph: contentItem

                objectName: "panelToggle_" + panelName
                densityMode: bar.densityMode
                Layout.preferredWidth: bar.buttonSize
                Layout.minimumWidth: bar.buttonSize
                Layout.maximumWidth: bar.buttonSize
                Layout.preferredHeight: bar.buttonSize
                Layout.minimumHeight: bar.buttonSize
                Layout.maximumHeight: bar.buttonSize
                Layout.leftMargin: modelData.group ? bar.groupGap : 0
                padding: Theme.scaled(4)
                checkable: false
                checked: bar.panelChecked(panelName)
                focusPolicy: Qt.TabFocus
                toolTipText: bar.toolTipFor(panelName, title, checked)

                Accessible.checkable: true
                Accessible.checked: checked
                Accessible.name: title
                Accessible.description: checked ? "Скрыть панель" : "Показать панель"

                onClicked: {
                    if (!Theme.reducedMotion)
                        pulseRun.restart()
                    bar.panelToggled(panelName)
                }
                onEnabledChanged: {
                    if (!enabled) {
                        pulseRun.stop()
                        pulse.opacity = 0
                    }
                }

                background: Rectangle {
                    objectName: "panelToggleBackground"
                    radius: 5
                    clip: true
                    color: !button.enabled ? "transparent"
                         : button.down ? Theme.selectedPressedColor
                         : button.checked ? Theme.selectedColor
                         : button.feedbackActive ? Theme.controlHoverColor
                         : Theme.controlColor
                    border.width: button.visualFocus ? Theme.focusBorderWidth : Theme.borderWidth
                    border.color: button.visualFocus ? Theme.focusColor : Theme.controlBorderColor

                    Behavior on color {
                        ColorAnimation { duration: Theme.reducedMotion ? 0 : 120 }
                    }
                }

                // The click pulse, clipped to the button.
                Item {
                    objectName: "panelTogglePulseClip"
                    x: 0
                    y: 0
                    width: button.width
                    height: button.height
                    clip: true

                    Rectangle {
                        id: pulse
                        objectName: "panelTogglePulse"
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        radius: 9
                        color: Theme.accentColor
                        opacity: 0
                    }
                }

                ParallelAnimation {
                    id: pulseRun
                    NumberAnimation {
                        target: pulse
                        property: "scale"
                        from: 0.3
                        to: 1.8
                        duration: 220
                        easing.type: Easing.OutCubic
                    }
                    NumberAnimation {
                        target: pulse
                        property: "opacity"
                        from: 0.16
                        to: 0
                        duration: 220
                        easing.type: Easing.OutCubic
                    }
                }

                contentItem: Canvas {
                    objectName: "panelToggleGlyph"

                    readonly property color strokeColor: button.checked ? Theme.accentColor : Theme.controlTextColor

                    implicitWidth: 22
                    implicitHeight: 22
                    opacity: button.enabled ? 1 : Theme.disabledOpacity
                    scale: button.down ? 0.9 : (button.feedbackActive ? 1.06 : 1)
                    transform: Translate {
                        y: button.down ? 1 : (button.feedbackActive ? -1 : 0)
                        Behavior on y {
                            NumberAnimation { duration: Theme.reducedMotion ? 0 : 120; easing.type: Easing.OutCubic }
                        }
                    }

                    Behavior on scale {
                        NumberAnimation { duration: Theme.reducedMotion ? 0 : 140; easing.type: Easing.OutCubic }
                    }

                    onStrokeColorChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: bar.paintGlyph(getContext("2d"), button.panelName, width, height, strokeColor)
                }

                Rectangle {
                    id: errorBadge
                    objectName: "panelToggleBadge"
                    width: Theme.scaled(7)
                    height: width
                    radius: width / 2
                    x: button.width - width - 2
                    y: 2
                    z: 2
                    color: Theme.errorColor
                    visible: button.panelName === "messages" && bar.messageCount > 0
                }
            }
        }
        // qmllint enable unqualified
    }
}
