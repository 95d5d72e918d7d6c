#pragma once

// SpectrumToolsItem: vertical marker lines (harmonics, modulation sidebands,
// band borders) and peak dots over a spectrum plot. Script arrays come in by
// setData; the data rectangle by setView. The item maps the data to item
// pixels at most once per frame, in the polish step, into a list of stamps,
// and publishes the pixel positions of the marker labels as the label model;
// it draws no text.
//
// Threads. Everything runs on the GUI thread except updatePaintNode, which
// reads the stamps, the revision, the profiling flag and the size on the render
// thread while the GUI thread is blocked.

#include "vovezero/charts/spectrum_line_model.h"

#include <QColor>
#include <QJSValue>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSGGeometry>
#include <QString>

struct AtlasSlot;

class SpectrumToolsItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* labels READ labels CONSTANT)
    Q_PROPERTY(QRectF viewport READ viewport WRITE setViewport NOTIFY viewChanged)
    Q_PROPERTY(bool logarithmicX READ logarithmicX WRITE setLogarithmicX NOTIFY viewChanged)
    Q_PROPERTY(bool markersVisible READ markersVisible WRITE setMarkersVisible NOTIFY viewChanged)

public:
    static constexpr int maxBatchStamps = 5460;

    enum Kind
    {
        MarkerLine = 0,
        ModulationLine = 1,
        PeakDot = 2
    };

    struct Line
    {
        double frequency = 0;
        QColor color;
        double width = 1;
        bool modulation = false;
        QString label;
        QColor labelColor;
        bool labelBottom = false;
        bool labelBold = false;
        double labelOffset = 4;
    };

    struct Peak
    {
        double x = 0;
        double y = 0;
        QColor color;
    };

    struct Stamp
    {
        QPointF position;
        QColor color;
        double width = 1;
        int kind = MarkerLine;
    };

    explicit SpectrumToolsItem(QQuickItem* parent = nullptr);
    ~SpectrumToolsItem() override;

    Q_INVOKABLE void setData(const QJSValue& lines, const QJSValue& peakSeries);
    Q_INVOKABLE void setView(const QRectF& viewport, bool logarithmicX, bool markersVisible);

    QAbstractItemModel* labels() const { return m_labels; }
    SpectrumLineModel* labelModel() const { return m_labels; }
    QRectF viewport() const { return m_viewport; }
    bool logarithmicX() const { return m_logarithmicX; }
    bool markersVisible() const { return m_markersVisible; }
    void setViewport(const QRectF& viewport);
    void setLogarithmicX(bool logarithmicX);
    void setMarkersVisible(bool visible);

    const QList<Line>& lines() const { return m_lines; }
    const QList<Peak>& peaks() const { return m_peaks; }
    const QList<Stamp>& stamps() const { return m_stamps; }
    quint64 revision() const { return m_revision; }
    bool projectionDirty() const { return m_projectionDirty; }

signals:
    void viewChanged();
    void projectionPrepared(double milliseconds);
    void geometryPrepared(double milliseconds, int stamps, int batches, int texturePages);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void updatePolish() override;

public:
    // Six vertices (two triangles) per stamp.
    static void fillVertices(QSGGeometry::TexturedPoint2D* vertices, const Stamp* stamps,
                             const AtlasSlot* const* stampSlots, int count, double itemHeight);

private:
    void invalidateProjection();
    void project();

    QList<Line> m_lines;
    QList<Peak> m_peaks;
    QList<Stamp> m_stamps;
    SpectrumLineModel* m_labels;
    QRectF m_viewport;
    bool m_logarithmicX = false;
    bool m_markersVisible = true;
    bool m_profiling = false;
    bool m_projectionDirty = false;
    quint64 m_revision = 0;
};
