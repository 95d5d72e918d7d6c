import QtQml

// A block dragged from the catalogue onto the scheme: the preview follows
// the pointer in the window, shows whether the canvas takes the block there,
// and a drop on the canvas adds the block at that place.
QtObject {
    id: catalogDrag

    // The window (DiagnosticBuilderWindow).
    required property var host

    function catalogGlobalPosition(sceneX, sceneY, sourceItem) {
        const source = sourceItem ? sourceItem : host.contentItem
        const local = source.mapFromItem(null, sceneX, sceneY)
        return source.mapToGlobal(local.x, local.y)
    }

    function placeDragPreview(global) {
        const point = host.contentItem.mapFromGlobal(global.x, global.y)
        host.catalogDragX = point.x
        host.catalogDragY = point.y
        host.catalogDragCanDrop = host.schemeCanvas.blockDropGlobalPosition(global.x, global.y).accepted === true
    }

    function beginCatalogDrag(type, title, sceneX, sceneY, sourceItem) {
        host.catalogDragType = host.text(type)
        host.catalogDragTitle = host.text(title)
        host.catalogDragging = true
        placeDragPreview(catalogGlobalPosition(sceneX, sceneY, sourceItem))
    }

    function updateCatalogDragPosition(sceneX, sceneY, sourceItem) {
        if (host.catalogDragging)
            placeDragPreview(catalogGlobalPosition(sceneX, sceneY, sourceItem))
    }

    function finishCatalogDrag(sceneX, sceneY, sourceItem) {
        const type = host.catalogDragType
        const dragging = host.catalogDragging
        host.catalogDragging = false
        host.catalogDragCanDrop = false
        host.catalogDragType = ""
        host.catalogDragTitle = ""
        if (!dragging || type === "")
            return
        const global = catalogGlobalPosition(sceneX, sceneY, sourceItem)
        const drop = host.schemeCanvas.blockDropGlobalPosition(global.x, global.y)
        if (drop.accepted === true)
            host.addBlockAt(type, drop.x, drop.y)
    }
}
