import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// A gallery of the menu, the dialog, the help window and the colour picker.
// Offscreen it must build; the look check (Xvfb, OpenGL) grabs it in light and
// dark, saves dialogs-gallery-<mode>.png, help-window-<mode>.png and
// color-dialog-<mode>.png, and samples the bands, fills and strip colours
// against the tokens.
TestCase {
    id: testCase
    name: "DialogsGallery"
    when: windowShown

    Component {
        id: galleryComponent

        Window {
            id: gallery
            width: 900
            height: 560
            visible: true
            color: Theme.backgroundColor
            title: "Menus and dialogs gallery"

            readonly property int graphicsApi: anchor.GraphicsInfo.api
            property alias menu: menu
            property alias checkedItem: checkedItem
            property alias dialog: dialog
            property alias help: help

            Item {
                id: anchor
                x: 20
                y: 20
                width: 10
                height: 10
            }

            AppHelpButton {
                id: help
                x: 20
                y: 520
                helpTitle: "Спектр"
                helpText: "Спектр показывает амплитуды гармоник вращения ротора.\n\n"
                          + "Щелчок по пику ставит маркер; колесо мыши меняет масштаб."
            }

            AppMenu {
                id: menu
                x: 20
                y: 20
                AppMenuItem { text: "Открыть проект" }
                AppMenuItem { id: checkedItem; text: "Тёмная тема"; checkable: true; checked: true }
                AppMenuItem { text: "Светлая тема"; checkable: true }
                AppMenuSeparator {}
                AppMenu {
                    title: "История проектов"
                    AppMenuItem { text: "Насосная станция" }
                }
                AppMenuItem { text: "Недоступно"; enabled: false }
            }

            AppDialog {
                id: dialog
                x: 330
                y: 60
                width: 520
                title: "Сохранить изменения?"
                standardButtons: Dialog.Save | Dialog.Cancel | Dialog.Discard
                contentItem: Label {
                    text: "Проект «Насосная станция» изменён."
                    color: Theme.textColor
                }
            }
        }
    }

    Component {
        id: pickerComponent
        Window {
            property alias picker: picker
            width: 520
            height: 600
            visible: true
            color: Theme.backgroundColor
            title: "Colour picker"
            AppColorDialog { id: picker }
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
        const g = createTemporaryObject(galleryComponent, null)
        verify(g !== null)
        g.requestActivate()
        tryCompare(g, "active", true)
        g.dialog.open()
        tryCompare(g.dialog, "opened", true)
        g.menu.open()
        tryCompare(g.menu, "opened", true)
        return g
    }

    function createPicker(mode) {
        Theme.setThemeMode(mode)
        const w = createTemporaryObject(pickerComponent, null)
        w.requestActivate()
        tryCompare(w, "active", true)
        w.picker.openWithColor("#0074ff")
        tryCompare(w.picker, "opened", true)
        return w
    }

    function test_gallery_builds() {
        const g = createGallery("light")
        tryCompare(g.dialog.footer.standardButton(Dialog.Discard), "text", "Не сохранять")
        verify(g.checkedItem.indicator.visible)
        const w = createPicker("dark")
        compare(w.picker.rgbCode(w.picker.selectedColor), "#0074ff")
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(win, item, x, y, colour, label, tolerance) {
        const p = item.mapToItem(win.contentItem, Math.floor(x), Math.floor(y))
        const actual = testTools.grabbedPixel(Math.floor(p.x), Math.floor(p.y))
        verify(distance(actual, colour) <= (tolerance === undefined ? 2 : tolerance),
               label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function test_look_gallery_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_gallery(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        const g = createGallery(row.mode)
        const box = g.dialog.footer
        tryCompare(box.standardButton(Dialog.Save), "text", "Сохранить")
        wait(300)
        testTools.waitForFrame(g.contentItem, 5000)
        verify(g.graphicsApi !== GraphicsInfo.Software && g.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(g, "dialogs-gallery-" + row.mode + ".png"))

        expectAt(g, g.dialog.header, 4, 4, Theme.panelColor, "header band")
        expectAt(g, box, 4, box.height - 3, Theme.panelColor, "footer band")
        expectAt(g, box.background.children[0], box.width / 2, 0, Theme.subtleBorderColor, "footer separator")
        const save = box.standardButton(Dialog.Save)
        const discard = box.standardButton(Dialog.Discard)
        expectAt(g, save, 5, save.height / 2, Theme.primaryActionColor, "accent fill")
        expectAt(g, discard, 5, discard.height / 2, Theme.dangerActionColor, "danger fill")
        expectAt(g, g.menu.background, g.menu.background.width / 2, 2, Theme.panelColor, "menu surface")

        // The help window, on its own.
        g.help.openHelp()
        const helpWindow = findChild(g.help, "helpWindow")
        tryCompare(helpWindow, "visible", true)
        testTools.waitForFrame(helpWindow.contentItem, 5000)
        verify(testTools.grabWindow(helpWindow, "help-window-" + row.mode + ".png"))
        expectAt(helpWindow, helpWindow.contentItem, 4, 4, Theme.panelColor, "help window")
        helpWindow.close()

        const w = createPicker(row.mode)
        wait(100)
        testTools.waitForFrame(w.contentItem, 5000)
        verify(testTools.grabWindow(w, "color-dialog-" + row.mode + ".png"))
        const picker = w.picker
        const slider = findChild(picker.contentItem, "hueSlider")
        const strip = slider.background
        // Off the handle: the ends of the strip and its middle.
        const handleLeft = slider.handle.x - strip.x
        verify(handleLeft > strip.width / 2 + 10, "the handle lies right of the middle")
        expectAt(w, strip, 1, strip.height / 2, "#ff0000", "strip start", 12)
        expectAt(w, strip, strip.width / 2, strip.height / 2, "#00ffff", "strip middle", 8)
        expectAt(w, strip, strip.width - 2, strip.height / 2, "#ff0000", "strip end", 12)
        const plane = findChild(picker.contentItem, "colorPlane")
        // The marker at the top right: its black ring there, the pure blue
        // beside it.
        let ring = 255
        for (let dy = 2; dy <= 6; ++dy)
            for (let dx = 2; dx <= 6; ++dx) {
                const q = plane.mapToItem(w.contentItem, plane.width - dx, dy)
                ring = Math.min(ring, distance(testTools.grabbedPixel(Math.floor(q.x), Math.floor(q.y)), "#000000"))
            }
        verify(ring <= 24, "marker ring at the top right: " + ring)
        expectAt(w, plane, plane.width - 14, 2, "#0074ff", "field beside the marker", 14)
        expectAt(w, plane, 2, 2, "#ffffff", "white corner", 8)
        expectAt(w, plane, plane.width / 2, plane.height - 1, "#000000", "black bottom", 8)
        expectAt(w, findChild(picker.contentItem, "chooseButton"), 5, 10, Theme.primaryActionColor, "choose button")
    }
}
