import QtQuick

// The tick of the UI: one round-capped polyline drawn on a canvas. It repaints
// only when the mark, its colour or its size changes.
Canvas {
    id: indicator

    property bool checked: true
    property color strokeColor: Theme.accentColor

    implicitWidth: Theme.scaled(16)
    implicitHeight: Theme.scaled(12)
    antialiasing: true

    onCheckedChanged: requestPaint()
    onStrokeColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        if (!checked)
            return
        const w = width
        const h = height
        ctx.strokeStyle = String(strokeColor)
        ctx.lineWidth = Math.max(2, Theme.scaled(2.4))
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        ctx.moveTo(0.14 * w, 0.52 * h)
        ctx.lineTo(0.39 * w, 0.78 * h)
        ctx.lineTo(0.86 * w, 0.20 * h)
        ctx.stroke()
    }
}
