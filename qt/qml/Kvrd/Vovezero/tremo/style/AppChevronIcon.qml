import QtQuick

// A stroked chevron that points down while expanded and right while
// collapsed. The V is drawn once and turned by `rotation`, so a turn costs no
// repaint; only a new size or colour repaints it.
Canvas {
    id: root

    property bool expanded: false
    property color strokeColor: Theme.controlTextColor

    implicitWidth: Theme.scaled(12)
    implicitHeight: Theme.scaled(8)
    antialiasing: true
    rotation: expanded ? 0 : -90

    Behavior on rotation {
        enabled: !Theme.reducedMotion
        NumberAnimation {
            duration: 100
            easing.type: Easing.OutCubic
        }
    }

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onStrokeColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.clearRect(0, 0, width, height)
        ctx.strokeStyle = String(root.strokeColor)
        ctx.lineWidth = Theme.scaled(1.5)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        ctx.moveTo(0.08 * width, 0.2 * height)
        ctx.lineTo(0.5 * width, 0.82 * height)
        ctx.lineTo(0.92 * width, 0.2 * height)
        ctx.stroke()
    }
}
