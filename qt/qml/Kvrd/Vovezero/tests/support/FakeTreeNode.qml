import QtQml

// A node of the object tree as the UI sees it: the readable members of the
// project's tree node and nothing more (no lastResult, no selectLastResults).
QtObject {
    property string name: ""
    // The node's UUID in its text form, with braces.
    property var uuid: "{00000000-0000-0000-0000-000000000000}"
    property var options: ({})
    // The parent node; null at the top of the tree.
    property QtObject parent: null
    property var children: []
    property string model3DName: ""
    property bool scheme3DActive: false
    property var scheme3DPointPlacements: []
}
