import QtQuick
// The style folder's controls; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style"
import "../style/MenuEntries.js" as MenuEntries

// The live-plot entries of a point menu, one per channel, inserted into
// `menu` at the channel's position and taken out again when the channels
// change. An entry names its channel only when there are several; choosing
// one closes the menu, then asks for the channel.
Instantiator {
    id: items

    required property var menu
    required property var channels

    signal channelRequested(int channelIndex)

    function entryText(channel) {
        const base = channel && channel.open === true ? "Показать осциллограф" : "Открыть в отдельном осциллографе"
        const count = channels ? channels.length : 0
        return count > 1 ? base + " · " + String(channel.name === undefined ? "" : channel.name) : base
    }

    model: channels ? channels : []

    delegate: AppMenuItem {}

    onObjectAdded: (index, object) => {
        const channel = items.channels[index]
        object.objectName = "pointPlotItem" + index
        object.text = items.entryText(channel)
        // The menu is closed before the request: opening the channel's window
        // makes the entries again, and a menu whose entry is taken out during
        // its click never closes by itself.
        object.triggered.connect(() => {
            if (items.menu)
                items.menu.close()
            items.channelRequested(Number(channel.index))
        })
        if (items.menu)
            items.menu.insertItem(MenuEntries.position(items.menu, items, index), object)
    }
    onObjectRemoved: (index, object) => {
        if (items.menu)
            MenuEntries.take(items.menu, object)
    }
}
