import QtQuick

// The window from which every secondary window of the UI derives: it takes the
// Theme's palette and sizes and places itself by one AdaptiveWindowGeometry that
// follows the interface scale. Title, flags, size, minimum size and visibility
// belong to the deriving window; it tunes the geometry through
// `windowGeometry` (for example `windowGeometry.scaleHeight: false`).
Window {
    id: window

    readonly property alias windowGeometry: adaptiveGeometry

    contentItem.palette: Theme.controlPalette

    AdaptiveWindowGeometry {
        id: adaptiveGeometry
        objectName: "adaptiveGeometry"
        targetWindow: window
        followInterfaceScale: true
    }
}
