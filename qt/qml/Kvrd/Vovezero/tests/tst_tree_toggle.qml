import QtQuick
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AppChevronIcon's animated turn and AppTreeToggleButton's states.
TestCase {
    id: testCase
    name: "TreeToggle"
    when: windowShown
    // TestCase is invisible by default, and its invisible children take no pointer events.
    visible: true
    width: 300
    height: 200

    Item {
        id: host
        width: 300
        height: 200

        AppChevronIcon {
            id: chevron
            x: 10
            y: 10
        }

        Item {
            id: row
            x: 50
            y: 50
            width: 200
            height: 40

            AppTreeToggleButton {
                id: toggle
                property int clicks: 0
                onClicked: ++clicks
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        testTools.setManualAnimationClock(false)
        Theme.setThemeMode("system")
        Theme.uiScale = 1
        row.enabled = true
        toggle.hasChildren = true
        toggle.expanded = false
        toggle.clicks = 0
        chevron.expanded = false
        tryCompare(chevron, "rotation", -90)
        tryCompare(findChild(toggle, "chevron"), "rotation", -90)
    }

    function test_chevron_defaults() {
        compare([chevron.implicitWidth, chevron.implicitHeight], [12, 8])
        compare([chevron.width, chevron.height], [12, 8])
        verify(chevron.antialiasing)
        compare(chevron.rotation, -90)
        Theme.setThemeMode("light")
        compare(Token.name(chevron.strokeColor), Token.name(Theme.controlTextColor))
        Theme.setThemeMode("dark")
        compare(Token.name(chevron.strokeColor), Token.name(Theme.controlTextColor))
        Theme.uiScale = 2
        compare([chevron.implicitWidth, chevron.implicitHeight], [24, 16])
    }

    // 100 ms out-cubic: past the middle at a third of the way, and a second
    // toggle turns back from where the chevron is. The animation clock moves
    // only by the test's steps.
    function test_chevron_turn() {
        testTools.setManualAnimationClock(true)
        chevron.expanded = true
        compare(chevron.rotation, -90, "the turn starts where the chevron was")
        wait(0)
        testTools.advanceAnimationClock(35)
        const mid = chevron.rotation
        verify(mid > -45 && mid < 0, "rotation " + mid)
        chevron.expanded = false
        wait(0)
        testTools.advanceAnimationClock(15)
        const back = chevron.rotation
        verify(back < mid && back > -90, "rotation " + back + " after turning back from " + mid)
        testTools.advanceAnimationClock(100)
        compare(chevron.rotation, -90)
        testTools.setManualAnimationClock(false)
        chevron.expanded = true
        tryCompare(chevron, "rotation", 0, 10000)
    }

    function test_accessible_name_follows_at_once() {
        compare(toggle.Accessible.name, "Развернуть ветку")
        toggle.expanded = true
        compare(toggle.Accessible.name, "Свернуть ветку")
        const icon = findChild(toggle, "chevron")
        verify(icon.rotation < 0, "still turning")
        toggle.expanded = false
        compare(toggle.Accessible.name, "Развернуть ветку")
    }

    function test_toggle_geometry() {
        const size = Theme.metric("smallControlHeight", toggle.densityMode)
        compare([toggle.implicitWidth, toggle.implicitHeight], [size, size])
        compare(toggle.padding, 4)
        compare(toggle.focusPolicy, Qt.StrongFocus)
        verify(!toggle.checkable)
        const icon = findChild(toggle, "chevron")
        compare([icon.width, icon.height], [12, 8])
        compare([toggle.contentItem.implicitWidth, toggle.contentItem.implicitHeight], [14, 14])
        const centre = icon.mapToItem(toggle, icon.width / 2, icon.height / 2)
        compare([centre.x, centre.y], [toggle.width / 2, toggle.height / 2])
        toggle.densityMode = "touch"
        compare(toggle.implicitWidth, 44)
        compare(toggle.implicitHeight, 44)
    }

    // The row's own click handler decides; the button never toggles itself.
    function test_clicks() {
        mouseClick(toggle)
        compare(toggle.clicks, 1)
        compare(toggle.expanded, false)
        toggle.hasChildren = false
        compare(toggle.enabled, false)
        compare(toggle.opacity, 0)
        compare(toggle.width, toggle.implicitWidth, "keeps its square")
        mouseClick(toggle)
        compare(toggle.clicks, 1)
    }

    function test_colors_data() {
        return [
            { tag: "light", mode: "light" },
            { tag: "dark", mode: "dark" }
        ]
    }

    function test_colors(data) {
        Theme.setThemeMode(data.mode)
        const icon = findChild(toggle, "chevron")
        compare(Token.name(icon.strokeColor), Token.name(Theme.accentColor))
        row.enabled = false
        compare(toggle.enabled, false)
        compare(toggle.opacity, 1)
        compare(Token.name(icon.strokeColor), Token.name(toggle.applicationStyle.stronglyDisabledTextColor))
        tryCompare(toggle.background, "color", Theme.disabledControlColor)
    }
}
