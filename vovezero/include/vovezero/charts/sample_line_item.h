#pragma once

// SampleLineItem ("SampleLine" in Kvrd.Charts 1.0): the marks of a sample line
// chart drawn in the scene graph over the chart's Canvas, which keeps the grid
// and the labels. In painting order: the series' lines, a threshold line, the
// dots of flagged samples and a selected-sample line.
//
// Sample i of a plot of `count` samples lies at x = left + width * i /
// max(1, count - 1) and value v at y = top + height * (maximum - v) /
// (maximum - minimum), in item coordinates, as the Canvas places them. A line
// is a packed list (PackedPoints) of (sample index, value), a point that is
// not finite ending a line; a lone point draws nothing, as a Canvas stroke of
// a single moveTo. Lines are antialiased polylines with butt ends and bevel
// joins; a dot is a filled disc of `dotRadius` with an antialiased rim.
//
// Every `show`, `setPlot` or `clear` raises the revision; a frame whose
// revision, device pixel and size are unchanged reuses its node.
//
// Threads. Properties and calls belong to the GUI thread; `updatePaintNode`
// runs on the render thread while the GUI thread is blocked in the scene
// graph's synchronisation, and only then reads the plot.

#include <QColor>
#include <QJSValue>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSGGeometry>

#include <limits>

class SampleLineItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool empty READ isEmpty NOTIFY plotChanged)

public:
    using Vertex = QSGGeometry::ColoredPoint2D;

    static constexpr double thresholdWidth = 2;
    static constexpr double selectedWidth = 1;
    static constexpr double dotRadius = 3;
    static constexpr int dotSegments = 16;

    struct Line
    {
        QList<QPointF> points;
        QColor colour;
        double width = 1.5;
    };

    struct Plot
    {
        QRectF area;
        double minimum = 0;
        double maximum = 1;
        double count = 0;
        QList<Line> lines;
        double threshold = std::numeric_limits<double>::quiet_NaN();
        QColor thresholdColour;
        QList<QPointF> dots;
        QColor dotColour;
        double selected = std::numeric_limits<double>::quiet_NaN();
        QColor selectedColour;
    };

    explicit SampleLineItem(QQuickItem* parent = nullptr);
    ~SampleLineItem() override;

    // The script form of a plot: { left, top, width, height, minimum, maximum,
    // count, lines: [{ points, color, width }], threshold, thresholdColor,
    // dots, dotColor, selected, selectedColor }; a missing number is NaN, a
    // missing list empty.
    Q_INVOKABLE void show(const QJSValue& plot);
    // Nothing drawn.
    Q_INVOKABLE void clear();

    void setPlot(Plot plot);
    const Plot& plot() const { return m_plot; }
    bool isEmpty() const { return m_empty; }
    quint64 revision() const { return m_revision; }

    // The triangles of a plot in item coordinates, in painting order, for an
    // item of `size` whose device pixel is `pixel` long; empty when the plot's
    // scale is not usable.
    static QList<Vertex> vertices(const Plot& plot, const QSizeF& size, double pixel);

signals:
    void plotChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void apply(Plot plot, bool empty);

    Plot m_plot;
    bool m_empty = true;
    quint64 m_revision = 0;
};
