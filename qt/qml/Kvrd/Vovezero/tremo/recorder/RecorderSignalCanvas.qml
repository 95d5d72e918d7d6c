import QtQuick
// The style folder is the linter's own module, so it calls this import unused.
import "../style" // qmllint disable unused-imports

// The trace of one live channel: the centre line, then the channel's reduced
// waveform spaced evenly by sample order, its largest absolute value 43 % of
// the height off the centre. It repaints on a new entry, a new size and a
// theme change.
Canvas {
    id: canvas

    objectName: "signalCanvas"

    // The channel's entry of `liveChannels`.
    property var rowData: ({})
    readonly property bool darkTheme: Theme.dark

    onRowDataChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onDarkThemeChanged: requestPaint()

    // A finite number, else 0.
    function finite(value) {
        const number = Number(value)
        return isFinite(number) ? number : 0
    }

    onPaint: {
        const ctx = getContext("2d")
        const w = width
        const h = height
        ctx.clearRect(0, 0, w, h)
        ctx.lineWidth = 1
        ctx.strokeStyle = String(Theme.chartGridMajorColor)
        ctx.beginPath()
        ctx.moveTo(0, h / 2)
        ctx.lineTo(w, h / 2)
        ctx.stroke()

        const entry = rowData || {}
        const samples = entry.samples || []
        const n = samples.length || 0
        if (n < 2)
            return
        const scale = Math.max(Math.abs(finite(entry.minimum)), Math.abs(finite(entry.maximum)), 1e-6)
        const colour = entry.color
        ctx.strokeStyle = colour === undefined || colour === null || String(colour) === ""
                ? String(Theme.chartPrimaryColor) : String(colour)
        ctx.lineWidth = 1.4
        ctx.beginPath()
        for (let i = 0; i < n; ++i) {
            const sample = samples[i]
            const v = finite(sample ? sample.y : 0)
            const x = i * w / (n - 1)
            const y = h / 2 - (v / scale) * h * 0.43
            if (i === 0)
                ctx.moveTo(x, y)
            else
                ctx.lineTo(x, y)
        }
        ctx.stroke()
    }
}
