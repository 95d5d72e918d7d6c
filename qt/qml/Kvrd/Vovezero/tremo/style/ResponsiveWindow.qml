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
    // A window that its opener neither places nor sizes is fitted before it
    // is mapped, so that the window manager maps it at its fitted size and
    // not at its declared one (which the fitting's resize then follows).
    property bool fitsBeforeShowing: false

    contentItem.palette: Theme.controlPalette

    // Shows the window as the user left it: a maximised or full-screen one
    // stays so (show() would make it normal), a minimised one comes back as it
    // was before. Unless it fits before showing, a hidden window keeps a size
    // or place its opener gave it (a point's signal window placed beside the
    // others) for the geometry's own fitting on showing.
    function showKeepingState() {
        if (!visible && fitsBeforeShowing)
            adaptiveGeometry.prepare(false)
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
