import QtQuick

// Eight invisible grips along the border of a frameless window's content, four
// edge strips and four corner squares (twice as large), each with its resize
// cursor. A press hands the resize to the window system, which performs it;
// the grips take the press, so it never reaches the content below. The host
// lays this over its whole content, above everything else, and decides
// through `enabled` and `visible` when the grips exist.
Item {
    id: root

    property var targetWindow: null
    property int handleSize: 7

    function beginResize(edges) {
        const window = targetWindow
        if (window && typeof window.startSystemResize === "function")
            window.startSystemResize(edges)
    }

    // Edges first, corners last: where a corner overlaps two strips, the
    // corner lies on top and takes the press.
    MouseArea {
        objectName: "leftEdge"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.handleSize
        cursorShape: Qt.SizeHorCursor
        onPressed: root.beginResize(Qt.LeftEdge)
    }
    MouseArea {
        objectName: "rightEdge"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.handleSize
        cursorShape: Qt.SizeHorCursor
        onPressed: root.beginResize(Qt.RightEdge)
    }
    MouseArea {
        objectName: "topEdge"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.handleSize
        cursorShape: Qt.SizeVerCursor
        onPressed: root.beginResize(Qt.TopEdge)
    }
    MouseArea {
        objectName: "bottomEdge"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.handleSize
        cursorShape: Qt.SizeVerCursor
        onPressed: root.beginResize(Qt.BottomEdge)
    }
    MouseArea {
        objectName: "topLeftCorner"
        anchors.left: parent.left
        anchors.top: parent.top
        width: 2 * root.handleSize
        height: 2 * root.handleSize
        cursorShape: Qt.SizeFDiagCursor
        onPressed: root.beginResize(Qt.LeftEdge | Qt.TopEdge)
    }
    MouseArea {
        objectName: "topRightCorner"
        anchors.right: parent.right
        anchors.top: parent.top
        width: 2 * root.handleSize
        height: 2 * root.handleSize
        cursorShape: Qt.SizeBDiagCursor
        onPressed: root.beginResize(Qt.RightEdge | Qt.TopEdge)
    }
    MouseArea {
        objectName: "bottomLeftCorner"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: 2 * root.handleSize
        height: 2 * root.handleSize
        cursorShape: Qt.SizeBDiagCursor
        onPressed: root.beginResize(Qt.LeftEdge | Qt.BottomEdge)
    }
    MouseArea {
        objectName: "bottomRightCorner"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 2 * root.handleSize
        height: 2 * root.handleSize
        cursorShape: Qt.SizeFDiagCursor
        onPressed: root.beginResize(Qt.RightEdge | Qt.BottomEdge)
    }
}
