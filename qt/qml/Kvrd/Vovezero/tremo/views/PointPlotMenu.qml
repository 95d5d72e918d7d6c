import QtQuick
import QtQuick.Window
// The style folder's controls; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style" // qmllint disable unused-imports

// The live plots of a point: one entry per channel of the point's device,
// each opening that channel's oscilloscope window, then the live spectrum.
// It opens at a point of an item, in the content item of that item's window,
// and only for a point with channels.
AppMenu {
    id: menu

    // The source of the channel entries (channelsFor).
    property var selection: null
    property var targetNode: null
    readonly property var channels: selection && targetNode ? selection.channelsFor(targetNode) || [] : []
    readonly property bool hasLiveChannel: channels.some(entry => Number(entry.port) >= 0)

    signal plotRequested(var node, int channelIndex)
    signal spectrumRequested(var node)

    function showFor(node, anchor, x, y) {
        if (!node || !selection || selection.channelsFor(node).length === 0)
            return
        const host = anchor && anchor.Window.window ? anchor.Window.window.contentItem : null
        if (!host)
            return
        targetNode = node
        parent = host
        const at = anchor.mapToItem(host, Number(x) || 0, Number(y) || 0)
        popup(at.x, at.y)
    }

    PointPlotMenuItems {
        menu: menu
        channels: menu.channels
        onChannelRequested: channelIndex => menu.plotRequested(menu.targetNode, channelIndex)
    }

    AppMenuItem {
        objectName: "openLiveSpectrumItem"
        text: "Открыть спектроанализатор"
        enabled: menu.hasLiveChannel
        onTriggered: menu.spectrumRequested(menu.targetNode)
    }
}
