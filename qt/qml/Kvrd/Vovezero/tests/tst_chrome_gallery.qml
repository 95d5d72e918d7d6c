import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// A gallery of the status glyphs, the panel state overlays, an empty state,
// the close buttons and a content cover. Offscreen it must build; the look
// check (Xvfb, OpenGL) grabs it in light and dark, saves
// chrome-gallery-<mode>.png and samples the glyphs, the chart bars, the error
// title, the crosses and the cover against the tokens.
TestCase {
    id: testCase
    name: "ChromeGallery"
    when: windowShown

    Component {
        id: galleryComponent

        Window {
            id: gallery
            width: 1080
            height: 760
            visible: true
            color: Theme.backgroundColor
            title: "Status icons, states and panel chrome gallery"

            readonly property int graphicsApi: glyphs.GraphicsInfo.api
            readonly property var statuses: ["success", "warning", "error", "progress", "no-data", "info"]
            readonly property var sizes: [16, 24, 30]
            property alias glyphs: glyphs
            property alias signalOverlay: signalOverlay
            property alias spectrumOverlay: spectrumOverlay
            property alias busyOverlay: busyOverlay
            property alias errorOverlay: errorOverlay
            property alias emptyOverlay: emptyOverlay
            property alias closeNormal: closeNormal
            property alias closePressed: closePressed
            property alias closeDisabled: closeDisabled
            property alias coverPanel: coverPanel
            property alias cover: cover

            Column {
                x: 24
                y: 24
                spacing: 20

                Grid {
                    id: glyphs
                    columns: 6
                    spacing: 12
                    Repeater {
                        model: gallery.sizes.length * gallery.statuses.length
                        Rectangle {
                            required property int index
                            readonly property string status: gallery.statuses[index % gallery.statuses.length]
                            readonly property int side: gallery.sizes[Math.floor(index / gallery.statuses.length)]
                            width: 44
                            height: 44
                            color: Theme.panelColor
                            border.width: 1
                            border.color: Theme.subtleBorderColor
                            AppStatusIcon {
                                anchors.centerIn: parent
                                width: parent.side
                                height: parent.side
                                status: parent.status
                            }
                        }
                    }
                }

                Row {
                    spacing: 12
                    Panel {
                        PanelStateOverlay {
                            id: signalOverlay
                            anchors.fill: parent
                            state: "loading"
                            loadingKind: "signal"
                            message: "Загрузка сигнала…"
                        }
                    }
                    Panel {
                        PanelStateOverlay {
                            id: spectrumOverlay
                            anchors.fill: parent
                            state: "loading"
                            loadingKind: "spectrum"
                            message: "Расчёт спектра…"
                            retryAvailable: true
                        }
                    }
                    Panel {
                        PanelStateOverlay {
                            id: busyOverlay
                            anchors.fill: parent
                            state: "loading"
                            title: "Вовезеро"
                            message: "Подготовка рабочего пространства…"
                        }
                    }
                    Panel {
                        PanelStateOverlay {
                            id: errorOverlay
                            anchors.fill: parent
                            state: "error"
                            title: "Ошибка загрузки"
                            message: "Файл записи повреждён."
                            retryAvailable: true
                        }
                    }
                    Panel {
                        PanelStateOverlay {
                            id: emptyOverlay
                            anchors.fill: parent
                            state: "empty"
                            message: "Нет данных для выбранной записи"
                        }
                    }
                }

                Row {
                    spacing: 12
                    Panel {
                        width: 320
                        height: 240
                        EmptyState {
                            anchors.fill: parent
                            status: "info"
                            title: "Конструктор диагностики"
                            detail: "Откройте существующую схему или создайте новую, чтобы начать работу с диагностическими блоками."
                            actionText: "Открыть схему…"
                        }
                    }
                    Panel {
                        id: coverPanel
                        width: 320
                        height: 240
                        Rectangle {
                            id: header
                            x: 1
                            y: 1
                            width: parent.width - 2
                            height: 28.4
                            color: Theme.shellColor
                            Row {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                PanelCloseButton {}
                            }
                        }
                        PanelContentCover {
                            id: cover
                            headerBottom: header.y + header.height
                        }
                    }
                    Column {
                        spacing: 12
                        PanelCloseButton { id: closeNormal }
                        PanelCloseButton { id: closePressed }
                        PanelCloseButton { id: closeDisabled; enabled: false }
                    }
                }
            }
        }
    }

    component Panel: Rectangle {
        width: 200
        height: 160
        color: Theme.panelColor
        PanelBorder {}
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
        return gallery
    }

    function test_gallery_builds() {
        const g = createGallery("light")
        compare(g.glyphs.children.length, 19)
        verify(findChild(g.signalOverlay, "panelStateChart").visible)
        verify(findChild(g.busyOverlay, "panelStateBusyIndicator").running)
        verify(!findChild(g.spectrumOverlay, "panelStateRetryButton").enabled)
        verify(findChild(g.errorOverlay, "panelStateRetryButton").enabled)
    }

    // Largest channel difference in 1/255 steps.
    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(gallery, item, x, y) {
        const p = item.mapToItem(gallery.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function expectAt(gallery, item, x, y, colour, label) {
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
        mousePress(g.closePressed, g.closePressed.width / 2, g.closePressed.height / 2)
        // Colour fades (hover duration) and the SVG rasterising end before the grab.
        wait(300)
        testTools.waitForFrame(g.contentItem, 5000)
        verify(g.graphicsApi !== GraphicsInfo.Software && g.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(g, "chrome-gallery-" + row.mode + ".png"))
        mouseRelease(g.closePressed, g.closePressed.width / 2, g.closePressed.height / 2)

        // Every glyph box holds its status colour; the 1.5-unit strokes reach it
        // at 16 px too.
        for (let i = 0; i < g.glyphs.children.length; ++i) {
            const box = g.glyphs.children[i]
            if (box.status === undefined)
                continue
            const icon = box.children[0]
            verify(closestIn(g, box, icon.iconColor) <= 24,
                   box.status + " at " + box.side + " px: " + closestIn(g, box, icon.iconColor))
        }

        const bars = findChild(g.spectrumOverlay, "panelStateChart")
        const tallBar = findChild(bars, "chartBars").itemAt(2)
        expectAt(g, tallBar, tallBar.width / 2, tallBar.height / 2, Theme.chartPrimaryColor, "tall spectrum bar")
        verify(closestIn(g, findChild(g.signalOverlay, "panelStateChart"), Theme.chartPrimaryColor) <= 24,
               "signal line")
        verify(closestIn(g, findChild(g.errorOverlay, "panelStateTitle"), Theme.errorColor) <= 24, "error title")
        verify(closestIn(g, findChild(g.busyOverlay, "panelStateTitle"), Theme.textColor) <= 24, "busy title")

        const crosses = [[g.closeNormal, Theme.panelCloseColor, "normal cross"],
                         [g.closePressed, Theme.panelClosePressedColor, "pressed cross"],
                         [g.closeDisabled, Theme.stronglyDisabledTextColor, "disabled cross"]]
        for (const c of crosses)
            expectAt(g, c[0], c[0].width / 2, c[0].height / 2, c[1], c[2])

        // The cover in the panel colour below the header, the header uncovered.
        expectAt(g, g.cover, 6, g.cover.height - 6, Theme.panelColor, "content cover")
        compare(g.cover.y, 30)
        expectAt(g, g.coverPanel, 40, 15, Theme.shellColor, "header above the cover")
    }
}
