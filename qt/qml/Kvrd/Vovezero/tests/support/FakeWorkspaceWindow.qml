import QtQuick

// Test double of a detached workspace window as the workspace controller sees
// it. It is not a real window: showing, hiding and raising only change
// `visible`, `visibility` and `active` and are counted in `calls`. Its
// `layoutObject` offers what the controller reads of the window's layout.
QtObject {
    id: fakeWindow

    property var workspaceTree: null
    property QtObject layoutObject: QtObject {
        property bool rebuilding: false
        property string maximizedPanel: ""
        property int activeResizeCount: 0
        property var highlighted: []

        function highlightPanel(panelName) {
            highlighted = highlighted.concat([String(panelName)])
        }

        function slotForPanel(panelName) {
            return null
        }
    }
    // Records what capture() returns and what restore() was given.
    property QtObject windowGeometry: QtObject {
        property var restored: []

        function capture() {
            return {
                x: fakeWindow.x,
                y: fakeWindow.y,
                width: fakeWindow.width,
                height: fakeWindow.height,
                screen: { x: 0, y: 0, width: 1920, height: 1080, name: "fake" }
            }
        }

        function restore(stored) {
            restored = restored.concat([stored])
            fakeWindow.x = Number(stored.x) || 0
            fakeWindow.y = Number(stored.y) || 0
            fakeWindow.width = Number(stored.width) || fakeWindow.width
            fakeWindow.height = Number(stored.height) || fakeWindow.height
        }
    }
    property bool geometryRestored: false
    property int minimumWidth: 320
    property int minimumHeight: 240
    property int x: 0
    property int y: 0
    property int width: 640
    property int height: 480
    property bool visible: false
    property int visibility: Window.Hidden
    property bool active: false
    property Item contentItem: null
    property bool dockDragActive: false
    property var dropPreview: null

    // Every call of the functions below, oldest first.
    property var calls: []

    function log(name) {
        calls = calls.concat([name])
    }

    function openPanelAtCurrentPosition() {
        log("openPanelAtCurrentPosition")
        visible = true
        visibility = Window.Windowed
    }

    function hide() {
        log("hide")
        visible = false
        visibility = Window.Hidden
        active = false
    }

    function showNormal() {
        log("showNormal")
        visible = true
        visibility = Window.Windowed
    }

    function raise() {
        log("raise")
    }

    function requestActivate() {
        log("requestActivate")
        active = true
    }

    onVisibilityChanged: visible = visibility !== Window.Hidden
}
