import QtQuick
// The style folder's Theme; the linter of Qt 6.4 calls this import unused,
// but this folder needs it at run time.
import "../style"

// The picture of a 3D model's loading cover: a signal, a spectrum and a
// trend panel drawn on a 480 × 140 canvas scaled to the item's width, their
// captions, and a progress line that sweeps down while `animating`.
Item {
    id: illustration

    property bool animating: false

    readonly property real pictureScale: width / 480
    readonly property var barHeights: [5, 8, 61, 13, 6, 4, 35, 7, 4, 19, 5, 3, 8, 3]
    readonly property var trendRises: [16, 24, 22, 38, 35, 49, 64]
    // Every colour the canvas uses: a change of any of them redraws it.
    readonly property var paintColors: [Theme.panelColor, Theme.chartGridMinorColor, Theme.secondaryTextColor,
                                        Theme.accentColor]

    height: width * 140 / 480

    function panelLeft(index) {
        return 1 + 174 * index
    }

    function drawPanel(context, index) {
        const left = panelLeft(index), top = 8
        context.fillStyle = String(Theme.panelColor)
        context.fillRect(left, top, 130, 96)
        context.strokeStyle = String(Theme.chartGridMinorColor)
        context.lineWidth = 1
        context.strokeRect(left + 0.5, top + 0.5, 130, 96)
        context.beginPath()
        for (let i = 1; i <= 4; ++i) {
            context.moveTo(left + 26 * i + 0.5, top)
            context.lineTo(left + 26 * i + 0.5, top + 96)
        }
        for (let j = 1; j <= 3; ++j) {
            context.moveTo(left, top + 24 * j + 0.5)
            context.lineTo(left + 130, top + 24 * j + 0.5)
        }
        context.stroke()
    }

    function drawBase(context, index, y) {
        const left = panelLeft(index)
        context.strokeStyle = String(Theme.secondaryTextColor)
        context.lineWidth = 1
        context.beginPath()
        context.moveTo(left + 6, y + 0.5)
        context.lineTo(left + 124, y + 0.5)
        context.stroke()
    }

    function drawWave(context) {
        drawBase(context, 0, 56)
        context.strokeStyle = String(Theme.accentColor)
        context.lineWidth = 1.5
        context.beginPath()
        for (let t = 0; t <= 108; ++t) {
            const y = 56 - (22 * Math.sin(0.26 * t) + 7 * Math.sin(0.71 * t))
            if (t === 0)
                context.moveTo(12 + t, y)
            else
                context.lineTo(12 + t, y)
        }
        context.stroke()
    }

    function drawBars(context) {
        drawBase(context, 1, 90)
        context.strokeStyle = String(Theme.accentColor)
        context.lineWidth = 2
        context.beginPath()
        for (let i = 0; i < barHeights.length; ++i) {
            const x = 192 + 7.2 * i
            context.moveTo(x, 90)
            context.lineTo(x, 90 - barHeights[i])
        }
        context.stroke()
    }

    function drawTrend(context) {
        drawBase(context, 2, 90)
        context.strokeStyle = String(Theme.accentColor)
        context.lineWidth = 1.5
        context.beginPath()
        for (let i = 0; i < trendRises.length; ++i) {
            const x = 366 + 16 * i, y = 90 - trendRises[i]
            if (i === 0)
                context.moveTo(x, y)
            else
                context.lineTo(x, y)
        }
        context.stroke()
        context.fillStyle = String(Theme.accentColor)
        for (let j = 0; j < trendRises.length; ++j) {
            context.beginPath()
            context.arc(366 + 16 * j, 90 - trendRises[j], 2.5, 0, 2 * Math.PI)
            context.fill()
        }
    }

    Canvas {
        id: canvas

        objectName: "illustrationCanvas"
        anchors.fill: parent
        onPaint: {
            const context = getContext("2d")
            context.reset()
            if (illustration.pictureScale <= 0)
                return
            context.scale(illustration.pictureScale, illustration.pictureScale)
            for (let i = 0; i < 3; ++i)
                illustration.drawPanel(context, i)
            illustration.drawWave(context)
            illustration.drawBars(context)
            illustration.drawTrend(context)
        }
    }

    onPaintColorsChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    onVisibleChanged: {
        if (visible)
            canvas.requestPaint()
    }

    Text {
        objectName: "illustrationCaption0"
        x: illustration.panelLeft(0) * illustration.pictureScale
        y: 110 * illustration.pictureScale
        width: 130 * illustration.pictureScale
        text: "Сигнал"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
        color: Theme.secondaryTextColor
    }

    Text {
        objectName: "illustrationCaption1"
        x: illustration.panelLeft(1) * illustration.pictureScale
        y: 110 * illustration.pictureScale
        width: 130 * illustration.pictureScale
        text: "Графики"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
        color: Theme.secondaryTextColor
    }

    Text {
        objectName: "illustrationCaption2"
        x: illustration.panelLeft(2) * illustration.pictureScale
        y: 110 * illustration.pictureScale
        width: 130 * illustration.pictureScale
        text: "Мастер-тренды"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.fontFamily
        font.pixelSize: Theme.forDensity(Theme.densityMode).fontSizeCaption
        color: Theme.secondaryTextColor
    }

    Rectangle {
        id: scanLine

        objectName: "illustrationScanLine"
        width: parent.width
        height: 2
        color: Theme.progressFillColor

        NumberAnimation on y {
            from: 0
            to: Math.max(0, illustration.height - 2)
            duration: Theme.loadingScanDuration
            loops: Animation.Infinite
            running: illustration.animating
        }
    }
}
