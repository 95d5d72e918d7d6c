import QtQml

// Test double of the result bridge ("kvrd" in the root context): the active
// node of the object tree, which a test sets to a FakeTreeNode or a
// FakeResultNode (null: no open project).
QtObject {
    objectName: "kvrd"

    property QtObject node: null
}
