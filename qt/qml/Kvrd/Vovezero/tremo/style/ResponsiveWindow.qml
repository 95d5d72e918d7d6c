import QtQuick
// WindowPresenter.
import Kvrd.Vovezero

// The window from which every secondary window of the UI derives: it takes the
// Theme's palette and sizes and places itself by one AdaptiveWindowGeometry that
// follows the interface scale. Title, flags, size, minimum size and visibility
// belong to the deriving window; it tunes the geometry through
// `windowGeometry` (for example `windowGeometry.scaleHeight: false`).
Window {
    id: window

    readonly property alias windowGeometry: adaptiveGeometry

    contentItem.palette: Theme.controlPalette

    // Shows the window as the user left it: a maximised or full-screen one
    // stays so (show() would make it normal), a minimised one comes back as it
    // was before. A hidden window is not fitted ahead of its showing: a size
    // or place its opener gave it (a point's signal window placed beside the
    // others) stays for the geometry's own fitting on showing.
    function showKeepingState() {
        WindowPresenter.show(window) // qmllint disable unqualified
    }

    // showKeepingState(), then raises and activates the window.
    function presentKeepingState() {
        showKeepingState()
        WindowPresenter.present(window) // qmllint disable unqualified
    }

    AdaptiveWindowGeometry {
        id: adaptiveGeometry
        objectName: "adaptiveGeometry"
        targetWindow: window
        followInterfaceScale: true
    }
}
