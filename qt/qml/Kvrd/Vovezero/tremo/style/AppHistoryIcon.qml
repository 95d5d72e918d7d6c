import QtQuick

// The undo arrow of the builder's history buttons, or with redo its mirror
// image. It repaints only when the direction, the colour or the size changes.
Canvas {
    id: arrow

    property bool redo: false
    property color strokeColor: Theme.textColor
    // Never thinner than 2.4 px; thicker only with the interface scale.
    readonly property real lineWidth: Math.max(2.4, Theme.scaled(2.4))

    implicitWidth: Theme.scaled(22)
    implicitHeight: Theme.scaled(18)
    antialiasing: true

    onRedoChanged: requestPaint()
    onStrokeColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.save()
        const w = width
        const h = height
        if (redo) {
            ctx.translate(w, 0)
            ctx.scale(-1, 1)
        }
        const colour = String(strokeColor)
        ctx.strokeStyle = colour
        ctx.fillStyle = colour
        ctx.lineWidth = lineWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"

        ctx.beginPath()
        ctx.moveTo(0.08 * w, 0.43 * h)
        ctx.lineTo(0.38 * w, 0.12 * h)
        ctx.lineTo(0.38 * w, 0.74 * h)
        ctx.closePath()
        ctx.fill()

        ctx.beginPath()
        ctx.moveTo(0.31 * w, 0.43 * h)
        ctx.bezierCurveTo(0.53 * w, 0.30 * h, 0.88 * w, 0.34 * h, 0.88 * w, 0.68 * h)
        ctx.bezierCurveTo(0.88 * w, 0.82 * h, 0.78 * w, 0.88 * h, 0.64 * w, 0.88 * h)
        ctx.stroke()
        ctx.restore()
    }
}
