import QtQuick
import Kvrd.Vovezero

// A real window offering what a workspace window offers a panel title bar:
// `workspaceDockController` (set it to a FakeWorkspaceController, or leave it
// null) and `fixedPanelHost`.
Window {
    property var workspaceDockController: null
    property bool fixedPanelHost: false

    width: 480
    height: 160
    color: Theme.backgroundColor
}
