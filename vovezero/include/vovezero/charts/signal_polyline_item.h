#pragma once

// SignalPolylineItem ("SignalPolyline" in Kvrd.Charts 1.0): one series drawn as
// an antialiased polyline in the scene graph.
//
// Data mode (`points`): samples in data units, sorted by x (stably), shown
// through `viewport` and thinned to `pointBudget` points by min/max buckets.
// A packed series (PackedPoints) is taken as it is when its points are finite
// and in order (otherwise its finite points are sorted into a copy); from
// 4096 samples on, a min/max tree over blocks of 64 samples, built on the
// first frame that needs it, makes the buckets cost O(log n) each.
// Normalised mode (`normalizedPath`, `preparedPath`): a ready path in unit item
// coordinates, (0, 0) top left. A prepared path is shared, never copied, and
// writing the path already shown changes nothing.
//
// Every change of samples, viewport or budget raises `revision`; a frame whose
// revision, colour, width, device pixel and size are unchanged reuses its node.
// `framePrepared` follows every rebuilt frame and every frame after a data
// write or `requestFrame()`, and never describes an outdated revision.
//
// Threads. Properties, signals and `requestFrame` belong to the GUI thread.
// `updatePaintNode` runs on the render thread while the GUI thread is blocked
// in the scene graph's synchronisation; only then does it read the members and
// write the selection and `frameRequested`. The frame report returns to the GUI
// thread as a queued call with plain copies.

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QQuickItem>

#include "vovezero/charts/spectrum_path_cache.h"
#include <QRectF>
#include <QVariant>

class SignalPolylineItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QVariant points READ pointsValue WRITE setPointsValue NOTIFY pointsChanged)
    Q_PROPERTY(
        QList<QVariant> normalizedPath READ normalizedPath WRITE setNormalizedPath NOTIFY pointsChanged)
    Q_PROPERTY(QVariant preparedPath READ preparedPath WRITE setPreparedPath NOTIFY pointsChanged)
    Q_PROPERTY(QRectF viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY lineColorChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(int pointBudget READ pointBudget WRITE setPointBudget NOTIFY pointBudgetChanged)

public:
    static constexpr int minBudget = 2;
    static constexpr int maxBudget = 4096;
    static constexpr double minLineWidth = 0.5;

    explicit SignalPolylineItem(QQuickItem* parent = nullptr);
    ~SignalPolylineItem() override;

    QList<QVariant> points() const { return m_points; }
    void setPoints(const QList<QVariant>& list);
    // The script form: a list of points, or a packed series as it was given.
    QVariant pointsValue() const;
    void setPointsValue(const QVariant& value);
    void setPackedPoints(const QList<QPointF>& points);
    QList<QVariant> normalizedPath() const { return m_points; }
    void setNormalizedPath(const QList<QVariant>& list);
    QVariant preparedPath() const;
    void setPreparedPath(const QVariant& value);
    QRectF viewport() const { return m_viewport; }
    void setViewport(const QRectF& rect);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& colour);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    int pointBudget() const { return m_pointBudget; }
    void setPointBudget(int budget);

    Q_INVOKABLE void requestFrame();

    quint64 revision() const { return m_revision; }
    // The points the last built frame drew, as its report reached the GUI
    // thread (0 before the first); a frame that reuses its node reports none.
    qsizetype drawnPoints() const { return m_drawnPoints; }
    bool isNormalized() const { return m_normalized; }
    const QList<QPointF>& samplePoints() const { return m_samplePoints; }

    // Qt's fuzzy equality of two values, as used for rectangles and points.
    static bool fuzzyEqual(double a, double b);

signals:
    void pointsChanged();
    void viewportChanged();
    void lineColorChanged();
    void lineWidthChanged();
    void pointBudgetChanged();
    void framePrepared();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

    // Render thread, inside updatePaintNode: the points to draw.
    void selectVisiblePoints();
    const QList<QPointF>& visiblePoints() const { return m_visiblePoints; }
    bool selectionDirty() const { return m_selectionDirty; }

private:
    void setSamples(const QList<QVariant>& list, bool normalized);
    bool drawable() const;
    void reportFrame(const QElapsedTimer& frameTimer, bool reused, qint64 vertices);
    void deliverFrame(quint64 revision, bool notify, double ms, bool reused, qsizetype drawn);

    QList<QVariant> m_points;
    QList<QPointF> m_packedPoints; // the packed series given, when one was
    bool m_packed = false;
    QList<QPointF> m_samplePoints;
    // Render thread: the min/max tree over m_samplePoints, for m_indexRevision.
    SpectrumPathCache::Entry m_index;
    quint64 m_indexRevision = 0;
    quint64 m_dataRevision = 0;
    QList<QPointF> m_visiblePoints;
    QRectF m_viewport{0, 0, 1, 1};
    QColor m_lineColor{Qt::blue};
    double m_lineWidth = 1.0;
    int m_pointBudget = 2048;
    bool m_selectionDirty = true;
    bool m_normalized = false;
    quint64 m_revision = 0;
    bool m_timingEnabled = false;
    bool m_profilingEnabled = false;
    QElapsedTimer m_dataTimer;
    bool m_frameRequested = false;
    qsizetype m_drawnPoints = 0; // GUI thread
};
