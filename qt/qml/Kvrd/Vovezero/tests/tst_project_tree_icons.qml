import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The project tree's icons: the Theme's table names one SVG per node kind and
// state in each mode, and every one loads. The look check (Xvfb, OpenGL) grabs
// the gallery in light and dark, saves the PNG files and samples each icon's
// stroke and each state badge against the colours drawn.
TestCase {
    id: testCase

    name: "ProjectTreeIcons"
    when: windowShown

    Component {
        id: galleryComponent

        ProjectTreeIconGallery {}
    }

    // [name, x, y] of a point on the icon's stroke in its 18-unit box, then for
    // the states [x, y, light colour, dark colour] of a point on the badge.
    readonly property var samples: [
        ["project", 9, 16],
        ["group", 9, 15],
        ["group-factory", 8, 16],
        ["group-cnc-machine", 9, 16],
        ["group-mechanism", 9, 5.8],
        ["group-unit", 9, 15.5],
        ["object", 9, 12.5],
        ["object-sliding-bearing", 9, 2.5],
        ["object-rolling-bearing", 9, 2],
        ["object-ballscrew", 3, 7.5],
        ["object-gear-transmission", 6, 14.5],
        ["object-belt-drive", 4.5, 12],
        ["object-chain-belt-drive", 1.5, 9],
        ["object-pump", 12, 4.5],
        ["object-planetary-gear", 9, 16],
        ["object-turbine", 2, 9],
        ["object-electrical-engine", 7.5, 14],
        ["point", 9, 3.5],
        ["route", 9, 10.5],
        ["device", 9, 14],
        ["device-mobile", 9, 16.5],
        ["channel", 7.5, 9],
        ["recording", 9, 14.5],
        ["point-exceedance", 9, 3.5, 12, 16, "#DC2626", "#DC2626"],
        ["route-start", 9, 10.5, 13, 11.8, "#6748B5", "#A89BE8"],
        ["device-connected", 9, 14, 15.8, 14, "#16A34A", "#16A34A"],
        ["device-disconnected", 9, 14, 12.3, 13, "#74818D", "#7F8A94"],
        ["channel-off", 7.5, 9, 14, 11.2, "#74818D", "#7F8A94"],
        ["recording-diagnostic", 9, 14.5, 14, 11.2, "#16A34A", "#16A34A"],
        ["recording-missing", 9, 14.5, 14, 11.2, "#DC2626", "#DC2626"]
    ]
    readonly property var strokeColors: ({ light: "#526274", dark: "#ECEDEF" })

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        Theme.setThemeMode("system")
    }

    function createGallery(mode) {
        Theme.setThemeMode(mode)
        const gallery = createTemporaryObject(galleryComponent, testCase)
        verify(gallery)
        tryCompare(gallery, "visible", true)
        return gallery
    }

    function test_table_data() {
        return [{ tag: "light", mode: "light", suffix: ".svg" }, { tag: "dark", mode: "dark", suffix: "-dark.svg" }]
    }

    function test_table(row) {
        Theme.setThemeMode(row.mode)
        const names = Theme.projectTreeIconNames
        compare(names.map(n => n).sort(), samples.map(s => s[0]).sort())
        compare(new Set(names).size, names.length)
        for (const kind of ["project", "group", "object", "point", "route", "device", "channel", "recording"])
            verify(names.indexOf(kind) >= 0, kind)
        for (const name of names) {
            const url = String(Theme.projectTreeIcons[name])
            verify(url.endsWith("/tremo/assets/project-tree/" + name + row.suffix), name + ": " + url)
        }
        compare(Theme.projectTreeIcons["__proto__"], undefined)
        compare(Theme.projectTreeIcons["missing"], undefined)
    }

    function test_every_icon_loads_data() {
        return test_table_data()
    }

    function test_every_icon_loads(row) {
        const gallery = createGallery(row.mode)
        compare(gallery.icons.count, Theme.projectTreeIconNames.length)
        for (let i = 0; i < gallery.icons.count; ++i) {
            const cell = gallery.icons.itemAt(i)
            compare(cell.image.status, Image.Ready, cell.objectName)
            compare(cell.small.status, Image.Ready, cell.objectName)
            compare(cell.image.sourceSize.width, 54)
        }
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(gallery, item, x, y) {
        const p = item.mapToItem(gallery.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_project_tree_icons_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_project_tree_icons(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        const gallery = createGallery(row.mode)
        testTools.waitForFrame(gallery.contentItem, 5000)
        verify(gallery.graphicsApi !== GraphicsInfo.Software && gallery.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(gallery, "project-tree-icons-" + row.mode + ".png"))
        const scale = gallery.scale
        for (const sample of samples) {
            let cell = null
            for (let i = 0; i < gallery.icons.count; ++i)
                if (gallery.icons.itemAt(i).objectName === sample[0])
                    cell = gallery.icons.itemAt(i)
            verify(cell, sample[0])
            const stroke = pixelAt(gallery, cell.image, sample[1] * scale, sample[2] * scale)
            verify(distance(stroke, strokeColors[row.mode]) <= 24,
                   sample[0] + ": " + stroke + " drawn on the stroke, " + strokeColors[row.mode] + " expected")
            const corner = pixelAt(gallery, cell.image, 0.5, 0.5)
            verify(distance(corner, Theme.panelColor) <= 1, sample[0] + ": the corner is " + corner)
            if (sample.length > 3) {
                const expected = row.mode === "dark" ? sample[6] : sample[5]
                const badge = pixelAt(gallery, cell.image, sample[3] * scale, sample[4] * scale)
                verify(distance(badge, expected) <= 24,
                       sample[0] + ": " + badge + " drawn on the badge, " + expected + " expected")
            }
        }
    }
}
