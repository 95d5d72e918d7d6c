// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The title bar of a graph panel that can be locked, closed and dragged out
// into a window of its own; everything else is the title bar's and is bound
// by the user.
PanelTitleBar {
    lockButtonVisible: true
    closeButtonVisible: true
    dragToDetachEnabled: true
}
