import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// A gallery of the buttons, the tab bar, the combo box and the chevrons.
// Offscreen it must build; the look check (Xvfb, OpenGL) grabs it in light
// and dark, saves buttons-tabs-gallery-<mode>.png and samples the fills, the
// focus ring, the indicator and the strokes against the tokens.
TestCase {
    id: testCase
    name: "ButtonsTabsGallery"
    when: windowShown

    Component {
        id: galleryComponent

        Window {
            id: gallery
            width: 760
            height: 560
            visible: true
            color: Theme.backgroundColor
            title: "Buttons, tabs and combo box gallery"

            readonly property int graphicsApi: buttons.GraphicsInfo.api
            property alias plain: plain
            property alias accent: accent
            property alias danger: danger
            property alias checkedButton: checkedButton
            property alias focused: focused
            property alias disabledButton: disabledButton
            property alias shell: shell
            property alias headerRest: headerRest
            property alias headerChecked: headerChecked
            property alias checkedTool: checkedTool
            property alias tabBar: tabBar
            property alias looseTab: looseTab
            property alias closedCombo: closedCombo
            property alias openCombo: openCombo
            property alias longCombo: longCombo
            property alias collapsed: collapsed
            property alias expanded: expanded
            property alias toggle: toggle

            Column {
                x: 24
                y: 24
                spacing: 20

                Row {
                    id: buttons
                    spacing: 16
                    AppButton { id: plain; text: "Отмена" }
                    AppButton { id: accent; text: "Сохранить"; accentButton: true }
                    AppButton { id: danger; text: "Удалить"; dangerButton: true }
                    AppButton { id: checkedButton; text: "Фильтр"; checkable: true; checked: true }
                    AppButton { id: focused; text: "В фокусе"; accentButton: true }
                    AppButton { id: disabledButton; text: "Недоступно"; enabled: false }
                }

                Rectangle {
                    id: shell
                    width: 700
                    height: 56
                    color: Theme.shellColor
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        spacing: 8
                        HeaderButton { id: headerRest; text: "Записи" }
                        HeaderButton { id: headerChecked; text: "Обзор"; checkable: true; checked: true }
                        HeaderButton { text: "Проект"; navigationItem: true }
                        HeaderButton { text: "Выход"; dangerAction: true }
                    }
                }

                Row {
                    spacing: 12
                    AppToolButton { text: "≡" }
                    AppToolButton { id: checkedTool; text: "A"; checkable: true; checked: true }
                    AppToolButton { text: "×"; compactIcon: true }
                    AppTabButton { id: looseTab; text: "Отдельная"; checkable: true; checked: true; width: 120 }
                }

                AppTabBar {
                    id: tabBar
                    width: 420
                    currentIndex: 1
                    AppTabButton { text: "Обзор" }
                    AppTabButton { text: "Спектр" }
                    AppTabButton { text: "Тренды" }
                }

                Row {
                    spacing: 24
                    AppComboBox {
                        id: closedCombo
                        model: ["Виброскорость", "Виброускорение"]
                    }
                    AppComboBox {
                        id: openCombo
                        model: ["Справка", "Настройки", "Календарь"]
                        icons: [Theme.helpIconSource, Theme.settingsIconSource, Theme.calendarIconSource]
                    }
                    Column {
                        spacing: 12
                        AppChevronIcon { id: collapsed; width: 24; height: 16 }
                        AppChevronIcon { id: expanded; width: 24; height: 16; expanded: true }
                    }
                    AppTreeToggleButton { id: toggle; expanded: true }
                    AppComboBox {
                        id: longCombo
                        model: 30
                    }
                }
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function createGallery(mode) {
        Theme.setThemeMode(mode)
        const gallery = createTemporaryObject(galleryComponent, null)
        verify(gallery !== null)
        gallery.requestActivate()
        tryCompare(gallery, "active", true)
        gallery.focused.forceActiveFocus(Qt.TabFocusReason)
        for (const combo of [gallery.openCombo, gallery.longCombo]) {
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
        }
        return gallery
    }

    function test_gallery_builds() {
        const gallery = createGallery("light")
        verify(gallery.focused.visualFocus)
        compare(gallery.tabBar.count, 3)
        compare(gallery.openCombo.popup.contentItem.count, 3)
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function over(colour, background) {
        const c = Qt.color(colour), b = Qt.color(background)
        return Qt.rgba(c.r * c.a + b.r * (1 - c.a), c.g * c.a + b.g * (1 - c.a), c.b * c.a + b.b * (1 - c.a), 1)
    }

    function pixelAt(gallery, item, x, y) {
        const p = item.mapToItem(gallery.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function expectAt(gallery, item, x, y, colour, label) {
        // grabbedPixel rounds to the nearest pixel: whole coordinates name one.
        const actual = pixelAt(gallery, item, Math.floor(x), Math.floor(y))
        verify(distance(actual, colour) <= 2, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    // The closest colour to `target` over the item.
    function closestIn(gallery, item, target) {
        let best = 255
        for (let y = 0; y < item.height; ++y)
            for (let x = 0; x < item.width; ++x)
                best = Math.min(best, distance(pixelAt(gallery, item, x + 0.5, y + 0.5), target))
        return best
    }

    function test_look_gallery_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_gallery(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        const g = createGallery(row.mode)
        // Colour fades (hover duration) end before the grab.
        wait(300)
        testTools.waitForFrame(g.contentItem, 5000)
        verify(g.graphicsApi !== GraphicsInfo.Software && g.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(g, "buttons-tabs-gallery-" + row.mode + ".png"))

        const fills = [[g.plain, Theme.controlColor, "plain button"],
                       [g.accent, Theme.primaryActionColor, "accent button"],
                       [g.danger, Theme.dangerActionColor, "danger button"],
                       [g.checkedButton, Theme.selectedColor, "checked button"],
                       [g.focused, Theme.primaryActionColor, "focused button"],
                       [g.disabledButton, Theme.disabledControlColor, "disabled button"],
                       [g.headerRest, Theme.shellColor, "header button at rest"],
                       [g.headerChecked, over(Theme.navigationFillColor, Theme.shellColor), "checked header button"],
                       [g.checkedTool, Theme.primaryActionColor, "checked tool button"],
                       [g.closedCombo, Theme.panelColor, "closed combo box"],
                       [g.openCombo, Theme.controlPressedColor, "open combo box"]]
        for (const f of fills)
            expectAt(g, f[0], 5, f[0].height / 2, f[1], f[2])

        // Border, then the ring outside it, then the page again.
        expectAt(g, g.plain, 0, g.plain.height / 2, Theme.controlBorderColor, "plain border")
        expectAt(g, g.focused, 0, g.focused.height / 2, Theme.focusColor, "focus border")
        expectAt(g, g.focused, -2, g.focused.height / 2, Theme.focusColor, "focus ring")
        expectAt(g, g.focused, -5, g.focused.height / 2, Theme.backgroundColor, "outside the ring")
        expectAt(g, g.plain, -2, g.plain.height / 2, Theme.backgroundColor, "no ring without focus")

        const indicator = g.tabBar.selectionIndicator
        expectAt(g, indicator, indicator.width / 2, indicator.height / 2, Theme.accentColor, "tab indicator")
        const underline = g.looseTab.background.children[0]
        expectAt(g, underline, underline.width / 2, underline.height / 2, Theme.accentColor, "tab underline")

        const popup = g.openCombo.popup
        expectAt(g, popup.background, 2, popup.background.height / 2, Theme.panelColor, "popup")
        verify(popup.y > 0)
        const row0 = popup.contentItem.itemAtIndex(0)
        expectAt(g, row0, 2, row0.height / 2, Theme.selectedColor, "highlighted row")
        // The icon is drawn at 22 px, so its thin strokes never reach the full colour.
        verify(closestIn(g, row0.contentItem.children[0], Theme.dark ? "#ECEDEF" : "#334155") <= 40, "row icon")

        // The long list scrolls, with the thumb of AppScrollBar at its top.
        const bar = findChild(g.longCombo.popup.contentItem, "scrollBar")
        verify(bar.visible)
        compare(g.longCombo.popup.height, 260)
        expectAt(g, bar.contentItem, bar.contentItem.width / 2, bar.contentItem.height / 2, Theme.scrollThumbColor,
                 "scroll bar thumb")
        expectAt(g, bar, bar.width / 2, bar.height - 4, Theme.scrollTrackColor, "scroll bar track")

        verify(closestIn(g, g.collapsed, Theme.controlTextColor) <= 2, "chevron stroke")
        verify(closestIn(g, g.toggle.contentItem, Theme.accentColor) <= 2, "toggle chevron")
        // Turned about its centre: collapsed (">") has an arm above the centre
        // and nothing left of it, expanded ("V") an arm left of the centre and
        // nothing above it.
        const shapes = [[g.collapsed, [0, -6], [-6, 0]], [g.expanded, [-6, 0], [0, -6]]]
        for (const shape of shapes) {
            const item = shape[0]
            const centre = item.mapToItem(g.contentItem, item.width / 2, item.height / 2)
            let near = 255
            for (let dy = -1; dy <= 1; ++dy)
                for (let dx = -1; dx <= 1; ++dx)
                    near = Math.min(near, distance(testTools.grabbedPixel(centre.x + shape[1][0] + dx,
                                                                          centre.y + shape[1][1] + dy),
                                                   Theme.controlTextColor))
            verify(near <= 40, "arm of the " + (item.expanded ? "expanded" : "collapsed") + " chevron: " + near)
            verify(distance(testTools.grabbedPixel(centre.x + shape[2][0], centre.y + shape[2][1]),
                            Theme.backgroundColor) <= 2, "open side of the chevron")
        }
    }
}
