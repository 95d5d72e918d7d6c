import QtQuick

// The item in which a host shows one panel: a single-panel leaf or a page of a
// tab group. It registers with its layout under `panelName` when complete and
// unregisters under the name it bears when destroyed (swapVisiblePanels
// renames a leaf's slot). A page of a tab group carries `tabGroup`, and with
// it `sharedPanelFrame`: the panel inside draws no frame or title of its own.
Item {
    id: slot

    property var manager: null
    property string panelName: ""
    property Item tabGroup: null
    readonly property bool sharedPanelFrame: tabGroup !== null

    clip: true

    Component.onCompleted: {
        if (manager && panelName !== "")
            manager.registerSlot(panelName, slot)
    }
    Component.onDestruction: {
        if (manager && panelName !== "" && typeof manager.unregisterSlot === "function")
            manager.unregisterSlot(panelName, slot)
    }
}
