import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support/token.js" as Token

// AboutDialog: its width and place in narrow, wide and short windows and
// without a parent, the texts from the root-context values, the icon, and
// the single close button of the themed dialog.
TestCase {
    id: testCase
    name: "AboutDialog"
    when: windowShown

    Component {
        id: windowComponent

        Window {
            property alias dialog: dialog
            width: 800
            height: 600
            visible: true
            color: Theme.backgroundColor

            AboutDialog {
                id: dialog
            }
        }
    }

    Component {
        id: looseComponent
        AboutDialog {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function openIn(width, height) {
        const window = createTemporaryObject(windowComponent, null, { width: width, height: height })
        window.requestActivate()
        tryCompare(window, "active", true)
        window.dialog.open()
        tryCompare(window.dialog, "opened", true)
        return window
    }

    function codePoints(text) {
        const points = []
        for (const ch of String(text))
            points.push("U+" + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0"))
        return points.join(" ")
    }

    function test_place_data() {
        return [
            { tag: "400 wide", width: 400, height: 600, dialogWidth: 368 },
            { tag: "492 wide", width: 492, height: 600, dialogWidth: 460 },
            { tag: "1100 wide", width: 1100, height: 700, dialogWidth: 460 }
        ]
    }

    // 460 pixels, or the window less 32, centred.
    function test_place(row) {
        const window = openIn(row.width, row.height)
        const dialog = window.dialog
        verify(dialog.parent !== null, "the dialog sits on its window's overlay")
        compare(dialog.parent.width, row.width)
        compare(dialog.width, row.dialogWidth)
        compare(dialog.x, (row.width - row.dialogWidth) / 2)
        compare(dialog.height, dialog.implicitHeight)
        compare(dialog.y, Math.max(16, Math.round((row.height - dialog.height) / 2)))
        verify(dialog.y > 16)
    }

    // Taller than its window: the top stays 16 pixels below the window's top.
    function test_top_margin_when_taller() {
        const window = openIn(600, 600)
        const dialog = window.dialog
        window.height = Math.max(120, dialog.implicitHeight - 40)
        verify(dialog.implicitHeight > window.height - 32)
        tryCompare(dialog, "y", 16)
        compare(dialog.background.mapToItem(null, 0, 0).y, 16)
        // A window just taller than the dialog plus 32 centres it again.
        window.height = dialog.implicitHeight + 40
        tryCompare(dialog, "y", 20)
    }

    // Without a parent: 460 wide at 0, 0.
    function test_without_parent() {
        const dialog = createTemporaryObject(looseComponent, null, { parent: null })
        compare(dialog.parent, null)
        compare(dialog.width, 460)
        compare(dialog.x, 0)
        compare(dialog.y, 0)
    }

    // The texts come from the start-up's values; the build text is plain
    // and untranslated.
    function test_texts() {
        const window = openIn(800, 600)
        const dialog = window.dialog
        compare(dialog.title, "О программе")
        const product = findChild(dialog.contentItem, "aboutProductLabel")
        const build = findChild(dialog.contentItem, "aboutBuildLabel")
        compare(product.text, "KVRd-Vovezero-" + applicationVersionNumber) // qmllint disable unqualified
        compare(product.text, "KVRd-Vovezero-1.4.1")
        compare(build.text, "Сборка: " + applicationBuildNumber) // qmllint disable unqualified
        compare(build.text, "Сборка: 19")
        compare(product.horizontalAlignment, Text.AlignHCenter)
        compare(build.horizontalAlignment, Text.AlignHCenter)
        compare(product.width, dialog.availableWidth)
        compare(build.width, dialog.availableWidth)
        compare(product.font.pixelSize, Theme.forDensity(Theme.densityMode).fontSizeHeading)
        compare(product.font.weight, Font.DemiBold)
        compare(Token.name(product.color), Token.name(Theme.textColor))
        compare(Token.name(build.color), Token.name(Theme.secondaryTextColor))
        compare(dialog.contentItem.spacing, Theme.forDensity(Theme.densityMode).panelSpacing)
    }

    // The program's icon, loaded at 96 by 96 and centred.
    function test_icon() {
        const window = openIn(800, 600)
        const icon = findChild(window.dialog.contentItem, "aboutIcon")
        compare(String(icon.source), "qrc:/qt/qml/Kvrd/Vovezero/tremo/assets/icon.ico")
        tryCompare(icon, "status", Image.Ready)
        compare(icon.sourceSize.width, 96)
        compare(icon.sourceSize.height, 96)
        compare(icon.fillMode, Image.PreserveAspectFit)
        // The largest of the file's sizes, not the 16-pixel first one.
        verify(icon.frameCount >= 3, "frames: " + icon.frameCount)
        compare(icon.currentFrame, icon.frameCount - 1)
        compare(icon.implicitWidth, 96)
        compare(icon.implicitHeight, 96)
        compare(icon.x + icon.width / 2, window.dialog.availableWidth / 2)
    }

    // One button, "Закрыть" from the themed dialog, which closes it.
    function test_close_button() {
        const window = openIn(800, 600)
        const dialog = window.dialog
        const box = dialog.footer
        compare(box.count, 1)
        const button = box.standardButton(Dialog.Close)
        verify(button)
        tryVerify(() => codePoints(button.text) === codePoints("Закрыть"), 10000, codePoints(button.text))
        mouseClick(button)
        tryCompare(dialog, "visible", false)
    }

    // Look (Xvfb) ----------------------------------------------------------------------

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function closestIn(window, item, target) {
        let best = 255
        for (let y = 0; y < item.height; ++y)
            for (let x = 0; x < item.width; ++x)
                best = Math.min(best, distance(pixelAt(window, item, x + 0.5, y + 0.5), target))
        return best
    }

    function test_look_dialog_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The dialog over its window: the icon drawn, the name and build in their
    // text colours on the panel colour.
    function test_look_dialog(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const window = openIn(800, 560)
        const dialog = window.dialog
        wait(300)
        verify(window.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "about-dialog-" + row.mode + ".png"))
        const icon = findChild(dialog.contentItem, "aboutIcon")
        const corner = pixelAt(window, dialog.background, 4, 4)
        verify(distance(corner, Theme.panelColor) <= 2, "panel " + corner)
        let differing = 0
        for (let y = 0; y < icon.height; y += 4)
            for (let x = 0; x < icon.width; x += 4)
                differing += distance(pixelAt(window, icon, x + 0.5, y + 0.5), Theme.panelColor) > 24 ? 1 : 0
        verify(differing > 100, "the icon is drawn (" + differing + " of 576 samples)")
        verify(closestIn(window, findChild(dialog.contentItem, "aboutProductLabel"), Theme.textColor) <= 24, "name")
        verify(closestIn(window, findChild(dialog.contentItem, "aboutBuildLabel"), Theme.secondaryTextColor) <= 24,
               "build")
    }
}
