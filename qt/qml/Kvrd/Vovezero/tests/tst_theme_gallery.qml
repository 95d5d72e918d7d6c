import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The Theme's gallery. Offscreen it must build with every named item; the look
// check (Xvfb, OpenGL) grabs it in light and dark, saves the PNG files and
// samples the pixels of the swatches, icons and indicators against the tokens.
TestCase {
    id: testCase
    name: "ThemeGallery"
    when: windowShown

    Component {
        id: galleryComponent
        ThemeGallery {}
    }

    // Points inside a solid part of each 96 px icon and the colour drawn there:
    // [property, x, y, light colour, dark colour].
    readonly property var iconSamples: [
        ["helpIconSource", 48, 56, "#334155", "#ECEDEF"],       // the bar
        ["helpIconSource", 48, 30, "#334155", "#ECEDEF"],       // the dot
        ["settingsIconSource", 48, 22, "#C7C7C7", "#C9CCD4"],   // the gear's body
        ["settingsIconSource", 48, 4, "#7F7F7F", "#ECEDEF"],    // the outline of the top tooth
        ["calendarIconSource", 48, 36, "#41416e", "#A39AFF"],   // the header bar
        ["calendarIconSource", 32, 52, "#41416e", "#A39AFF"],   // the first dot
        ["lockClosedIconSource", 18, 61, "#526274", "#ECEDEF"], // the body's left side
        ["lockClosedIconSource", 48, 13, "#526274", "#ECEDEF"], // the shackle's top
        ["lockOpenIconSource", 32, 25, "#526274", "#ECEDEF"],   // the open shackle's end
        ["lockOpenIconSource", 48, 13, "#526274", "#ECEDEF"]
    ]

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
        return gallery
    }

    function test_gallery_builds() {
        const gallery = createGallery("light")
        compare(gallery.swatches.count, 95)
        compare(gallery.icons.count, 5)
        for (let i = 0; i < gallery.icons.count; ++i)
            compare(gallery.icons.itemAt(i).status, Image.Ready, gallery.icons.itemAt(i).objectName)
        verify(gallery.progressBar.enabled && !gallery.disabledProgressBar.enabled)
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // A colour with alpha as drawn over the gallery's background.
    function over(colour, background) {
        const c = Qt.color(colour), b = Qt.color(background)
        return Qt.rgba(c.r * c.a + b.r * (1 - c.a), c.g * c.a + b.g * (1 - c.a), c.b * c.a + b.b * (1 - c.a), 1)
    }

    function pixelAt(gallery, item, x, y) {
        const p = item.mapToItem(gallery.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    // The closest colour to `target` on a coarse grid over the item.
    function closestIn(gallery, item, target) {
        let best = 255
        for (let y = 0; y < item.height; y += 1)
            for (let x = 0; x < item.width; x += 2)
                best = Math.min(best, distance(pixelAt(gallery, item, x + 0.5, y + 0.5), target))
        return best
    }

    function test_look_gallery_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_gallery(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        const gallery = createGallery(row.mode)
        testTools.waitForFrame(gallery.contentItem, 5000)
        verify(gallery.graphicsApi !== GraphicsInfo.Software && gallery.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(gallery, "theme-gallery-" + row.mode + ".png"))

        const background = Theme.backgroundColor
        for (let i = 0; i < gallery.swatches.count; ++i) {
            const swatch = gallery.swatches.itemAt(i)
            const expected = over(swatch.color, background)
            const actual = pixelAt(gallery, swatch, swatch.width / 2, swatch.height / 2)
            verify(distance(actual, expected) <= 1, swatch.objectName + ": " + actual + " drawn, " + expected + " expected")
        }

        for (const sample of iconSamples) {
            let icon = null
            for (let i = 0; i < gallery.icons.count; ++i)
                if (gallery.icons.itemAt(i).objectName === sample[0])
                    icon = gallery.icons.itemAt(i)
            const expected = row.mode === "dark" ? sample[4] : sample[3]
            const actual = pixelAt(gallery, icon, sample[1] + 0.5, sample[2] + 0.5)
            verify(distance(actual, expected) <= 2, sample[0] + " at " + sample[1] + "," + sample[2] + ": " + actual
                   + " drawn, " + expected + " expected")
        }

        const bar = gallery.progressBar
        verify(distance(pixelAt(gallery, bar, bar.width * 0.25, bar.height / 2), Theme.progressFillColor) <= 1)
        verify(distance(pixelAt(gallery, bar, bar.width * 0.75, bar.height / 2), Theme.progressTrackColor) <= 1)
        const offBar = gallery.disabledProgressBar
        verify(distance(pixelAt(gallery, offBar, offBar.width * 0.25, offBar.height / 2), Theme.disabledTextColor) <= 1)
        verify(distance(pixelAt(gallery, offBar, offBar.width * 0.75, offBar.height / 2), Theme.progressTrackColor) <= 1)

        compare(closestIn(gallery, gallery.label, Theme.textColor), 0)
        compare(closestIn(gallery, gallery.disabledLabel, Theme.disabledTextColor), 0)
        verify(closestIn(gallery, gallery.busyIndicator, Theme.progressFillColor) <= 2)
        verify(closestIn(gallery, gallery.disabledBusyIndicator, Theme.disabledTextColor) <= 2)
        verify(closestIn(gallery, gallery.disabledBusyIndicator, Theme.progressFillColor) > 8)
    }
}
