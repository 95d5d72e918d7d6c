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

    // Set while the scale or the density changed with the window hidden. A
    // layout that is not shown takes in the first size change of its items
    // and drops the rest until it is laid out again, so the window would come
    // back with items at their old sizes (buttons cut short) until it is
    // resized; its content is laid out once more after its first frame.
    property bool relayoutWhenShown: false

    onFrameSwapped: {
        if (!relayoutWhenShown || !visible)
            return
        relayoutWhenShown = false
        const content = contentItem
        const width = content.width
        content.width = width + 1
        content.width = width
    }

    Connections {
        target: Theme
        function onEffectiveScaleChanged() {
            if (!window.visible)
                window.relayoutWhenShown = true
        }
        function onDensityModeChanged() {
            if (!window.visible)
                window.relayoutWhenShown = true
        }
    }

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
