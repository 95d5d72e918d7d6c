import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The point plot menu: nothing for a point without channels, one entry per
// channel then the live spectrum, which needs a channel with a live input.
TestCase {
    id: testCase

    name: "PointPlotMenu"
    when: windowShown
    width: 500
    height: 400
    visible: true

    FakeLivePlotSelection {
        id: fakeSelection
    }

    Item {
        id: anchorItem
        x: 100
        y: 50
        width: 50
        height: 50
    }

    Component {
        id: menuComponent

        PointPlotMenu {
            selection: fakeSelection
        }
    }

    function init() {
        failOnWarning(/.?/)
        fakeSelection.appearances = {
            "p1": { deviceUuid: "dev-a", previewChannels: [{ index: 0, port: 0, name: "X" },
                                                            { index: 1, port: 3, name: "Y" }] },
            "pn": { deviceUuid: "dev-n", previewChannels: [{ index: 0, port: -1, name: "Без входа" }] },
            "pm": { deviceUuid: "dev-m", deviceMobile: true, previewChannels: [{ index: 0, port: 0, name: "M" }] }
        }
    }

    function makeMenu() {
        const menu = createTemporaryObject(menuComponent, testCase)
        verify(menu)
        const plots = []
        const spectra = []
        menu.plotRequested.connect((node, index) => plots.push([node.uuid, index]))
        menu.spectrumRequested.connect(node => spectra.push(node.uuid))
        return { menu: menu, plots: plots, spectra: spectra }
    }

    function test_menu_data() {
        return [
            { tag: "two live channels", uuid: "p1", opens: true, entries: 2, spectrum: true },
            { tag: "no live input", uuid: "pn", opens: true, entries: 1, spectrum: false },
            { tag: "a mobile recorder", uuid: "pm", opens: false },
            { tag: "no device", uuid: "nothing", opens: false }
        ]
    }

    function test_menu(row) {
        const m = makeMenu()
        const node = { uuid: row.uuid }
        m.menu.showFor(node, anchorItem, 10, 20)
        compare(m.menu.visible, row.opens)
        if (!row.opens) {
            verify(m.menu.targetNode === null)
            return
        }
        const at = anchorItem.mapToItem(testCase.Window.window.contentItem, 10, 20)
        compare([m.menu.x, m.menu.y], [at.x, at.y], "at the anchor's point in its window's content item")
        compare(m.menu.count, row.entries + 1)
        const spectrumItem = m.menu.itemAt(row.entries)
        compare(spectrumItem.text, "Открыть спектроанализатор")
        compare(spectrumItem.enabled, row.spectrum)
        m.menu.itemAt(row.entries - 1).triggered()
        compare(m.plots, [[row.uuid, row.entries - 1]])
        if (row.spectrum) {
            spectrumItem.triggered()
            compare(m.spectra, [row.uuid])
        }
        m.menu.close()
    }
}
