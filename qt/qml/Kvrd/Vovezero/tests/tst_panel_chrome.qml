import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtTest
import Kvrd.Vovezero

// PanelBorder, PanelCloseButton and PanelContentCover: the frame's defaults,
// the cross colour by button state, the button's fixed size in a layout, and
// a cover that stops input over the body while the header stays operable.
TestCase {
    id: testCase
    name: "PanelChrome"
    when: windowShown
    visible: true
    width: 600
    height: 400

    Component {
        id: borderComponent
        Item {
            property alias frame: frame
            width: 200
            height: 100
            PanelBorder { id: frame }
        }
    }

    Component {
        id: closeComponent
        PanelCloseButton {}
    }

    Component {
        id: rowComponent
        RowLayout {
            property alias button: closeButton
            width: 400
            height: 80
            Item { Layout.fillWidth: true; Layout.fillHeight: true }
            PanelCloseButton { id: closeButton; Layout.fillWidth: true; Layout.fillHeight: true }
        }
    }

    // A panel with a header holding a button, a scrolled body with a click
    // counter, and the cover below the header.
    Component {
        id: panelComponent
        Rectangle {
            id: panel
            property alias cover: cover
            property alias headerButton: headerButton
            property alias flick: flick
            property real headerBottom: 30.4
            property int bodyPresses: 0
            property int headerClicks: 0
            width: 400
            height: 300
            color: Theme.panelColor

            Flickable {
                id: flick
                anchors.fill: parent
                contentHeight: 3000
                MouseArea {
                    width: flick.width
                    height: 3000
                    acceptedButtons: Qt.AllButtons
                    onPressed: ++panel.bodyPresses
                }
            }
            AppToolButton {
                id: headerButton
                x: 4
                y: 2
                height: 26
                text: "🔒"
                onClicked: ++panel.headerClicks
            }
            PanelContentCover {
                id: cover
                headerBottom: panel.headerBottom
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.densityMode = "normal"
        Theme.uiScale = 1
    }

    function test_border_defaults_and_zero_width() {
        const host = createTemporaryObject(borderComponent, testCase)
        const frame = host.frame
        compare([frame.width, frame.height], [200, 100])
        compare(frame.z, 2000)
        compare(String(frame.color), "#00000000")
        compare(frame.border.width, Theme.borderWidth)
        compare(String(frame.border.color), String(Theme.subtleBorderColor))
        verify(frame.visible)
        frame.border.width = 0
        verify(!frame.visible)
        frame.border.width = 2
        verify(frame.visible)
    }

    function test_border_radius_follows_density() {
        const host = createTemporaryObject(borderComponent, testCase)
        const bound = createTemporaryObject(borderComponent, testCase)
        bound.frame.radius = 3
        for (const density of ["compact", "touch", "normal"]) {
            Theme.densityMode = density
            compare(host.frame.radius, Theme.forDensity(density).panelRadius, density)
            compare(bound.frame.radius, 3, density)
        }
        compare(host.frame.radius, 6)
    }

    function test_close_button_identity() {
        const button = createTemporaryObject(closeComponent, testCase)
        compare(button.objectName, "workspacePanelCloseButton")
        compare(button.text, "×")
        compare(button.toolTipText, "Закрыть панель")
        compare(button.padding, 0)
        compare(button.Accessible.name, "Закрыть панель")
        compare(button.Accessible.description, "Показать панель снова можно кнопкой на верхней панели")
        compare([button.implicitWidth, button.implicitHeight], [24, 24])
        const cross = findChild(button, "closeCross")
        compare([cross.implicitWidth, cross.implicitHeight], [16, 16])
    }

    function test_cross_colour_data() {
        return [
            { tag: "normal", enabled: true, hover: false, press: false, token: "panelCloseColor" },
            { tag: "hovered", enabled: true, hover: true, press: false, token: "panelCloseHoverColor" },
            { tag: "pressed over hovered", enabled: true, hover: true, press: true, token: "panelClosePressedColor" },
            { tag: "disabled over hovered", enabled: false, hover: true, press: false, token: "stronglyDisabledTextColor" },
            { tag: "disabled over pressed", enabled: false, hover: true, press: true, token: "stronglyDisabledTextColor" }
        ]
    }

    function test_cross_colour(row) {
        for (const mode of ["light", "dark"]) {
            Theme.setThemeMode(mode)
            const button = createTemporaryObject(closeComponent, testCase, { x: 50, y: 50, enabled: row.enabled })
            testTools.waitForFrame(button)
            if (row.hover)
                mouseMove(button, 12, 12)
            if (row.press)
                mousePress(button, 12, 12)
            if (row.enabled)
                tryCompare(button, "hovered", row.hover)
            compare(String(button.crossColor), String(Theme[row.token]), mode)
            const cross = findChild(button, "closeCross")
            const bars = []
            for (let i = 0; i < cross.children.length; ++i)
                if (cross.children[i].objectName === "crossBar")
                    bars.push(cross.children[i])
            compare(bars.length, 2)
            compare(bars.map(b => b.rotation).sort(), [-45, 45])
            for (const bar of bars) {
                compare(String(bar.color), String(button.crossColor))
                compare([bar.width, bar.height, bar.radius], [12, 2, 1])
                compare([bar.x + bar.width / 2, bar.y + bar.height / 2], [cross.width / 2, cross.height / 2])
            }
            if (row.press)
                mouseRelease(button, 12, 12)
            mouseMove(testCase, 500, 350)
        }
        Theme.setThemeMode("system")
    }

    function test_close_button_in_row_data() {
        return [{ tag: "normal", density: "normal", side: 24 }, { tag: "compact", density: "compact", side: 22 },
                { tag: "touch", density: "touch", side: 36 }]
    }

    function test_close_button_in_row(row) {
        const layout = createTemporaryObject(rowComponent, testCase)
        layout.button.densityMode = row.density
        layout.width = 30
        testTools.waitForFrame(layout)
        compare([layout.button.width, layout.button.height], [row.side, row.side])
        layout.width = 500
        layout.height = 200
        testTools.waitForFrame(layout)
        compare([layout.button.width, layout.button.height], [row.side, row.side])
    }

    function test_cover_geometry_data() {
        return [{ tag: "fractional", header: 30.4, top: 31 }, { tag: "whole", header: 30, top: 30 },
                { tag: "just above", header: 29.01, top: 30 }]
    }

    function test_cover_geometry(row) {
        const panel = createTemporaryObject(panelComponent, testCase, { headerBottom: row.header })
        const cover = panel.cover
        compare([cover.x, cover.y, cover.width, cover.height],
                [Theme.borderWidth, row.top, 400 - 2 * Theme.borderWidth, 300 - row.top - Theme.borderWidth])
        compare(cover.z, 1000)
        compare(String(cover.color), String(Theme.panelColor))
        const empty = findChild(cover, "coverEmptyState")
        compare(empty.title, "Точка объекта не выбрана")
        compare(empty.detail, "Выберите точку измерения в маршруте или нажмите на её метку на мнемосхеме.")
        compare(empty.status, "no-data")
        compare(empty.actionText, "")
        cover.message = "Нет точки"
        compare(empty.title, "Нет точки")
    }

    function test_cover_blocks_body_not_header() {
        const panel = createTemporaryObject(panelComponent, testCase)
        testTools.waitForFrame(panel)
        for (const button of [Qt.LeftButton, Qt.RightButton, Qt.MiddleButton])
            mouseClick(panel, 200, 150, button)
        mouseDoubleClickSequence(panel, 200, 150)
        mouseWheel(panel, 200, 150, 0, -360)
        // The pixel row right below the fractional header belongs to the cover.
        mouseClick(panel, 200, 31)
        wait(50)
        compare(panel.bodyPresses, 0)
        compare(panel.flick.contentY, 0)
        mouseClick(panel.headerButton)
        compare(panel.headerClicks, 1)
        // Without the cover the same input reaches the body.
        panel.cover.visible = false
        mouseClick(panel, 200, 150)
        mouseWheel(panel, 200, 150, 0, -360)
        compare(panel.bodyPresses, 1)
        tryVerify(() => panel.flick.contentY > 0)
    }
}
