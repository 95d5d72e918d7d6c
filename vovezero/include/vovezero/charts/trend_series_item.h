#pragma once

// TrendSeriesItem ("TrendSeries" in Kvrd.Charts 1.0): the drawing of a
// master-value trend in the scene graph, what the trend chart's canvas drew.
//
// Points are the trend's point objects (x, y, tag, hasExceedance,
// stateColor); their positions are the chart's: the linear time position plus
// the point's entry of `xOffsets`, bounded to `edgeInset` inside the plot,
// and the value's position between `minimumY` and `maximumY`. Points form one
// series per tag in first-seen order; each series is drawn as its segments
// between consecutive points (dashed 6 on, 4 off across empty calendar days)
// and then its dots, clipped to the plot. Below them, unclipped, the break
// marks of `gaps` (their `centreX`) on the x axis. Colours: the untagged
// series and the series of `primaryTag` in `lineColor`, every other tag in
// the entry of `seriesColors` chosen by the FNV-1a hash of the tag; an
// exceedance is a larger dot in its `stateColor` (or `exceedanceColor`)
// outlined in `markerBorderColor`.
//
// Like a Canvas, the item draws only when asked: `requestPaint()` makes the
// next frame build the geometry from the properties as they are then, and
// `painted()` follows that frame. Property changes alone leave the picture.
//
// Threads. Properties and `requestPaint` belong to the GUI thread;
// `updatePaintNode` reads them on the render thread while the GUI thread is
// blocked in the scene graph's synchronisation.

#include <QColor>
#include <QJSValue>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

class TrendSeriesItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QJSValue points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(QJSValue xOffsets READ xOffsets WRITE setXOffsets NOTIFY layoutChanged)
    Q_PROPERTY(QJSValue gaps READ gaps WRITE setGaps NOTIFY layoutChanged)
    Q_PROPERTY(double minimumX MEMBER m_minimumX NOTIFY layoutChanged)
    Q_PROPERTY(double maximumX MEMBER m_maximumX NOTIFY layoutChanged)
    Q_PROPERTY(double minimumY MEMBER m_minimumY NOTIFY layoutChanged)
    Q_PROPERTY(double maximumY MEMBER m_maximumY NOTIFY layoutChanged)
    Q_PROPERTY(double plotLeft MEMBER m_plotLeft NOTIFY layoutChanged)
    Q_PROPERTY(double plotTop MEMBER m_plotTop NOTIFY layoutChanged)
    Q_PROPERTY(double plotWidth MEMBER m_plotWidth NOTIFY layoutChanged)
    Q_PROPERTY(double plotHeight MEMBER m_plotHeight NOTIFY layoutChanged)
    Q_PROPERTY(double edgeInset MEMBER m_edgeInset NOTIFY layoutChanged)
    Q_PROPERTY(double seriesWidth MEMBER m_seriesWidth NOTIFY appearanceChanged)
    Q_PROPERTY(double markerBorderWidth MEMBER m_markerBorderWidth NOTIFY appearanceChanged)
    Q_PROPERTY(QColor lineColor MEMBER m_lineColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor exceedanceColor MEMBER m_exceedanceColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor markerBorderColor MEMBER m_markerBorderColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor axisColor MEMBER m_axisColor NOTIFY appearanceChanged)
    Q_PROPERTY(QVariantList seriesColors READ seriesColors WRITE setSeriesColors NOTIFY appearanceChanged)
    Q_PROPERTY(QString primaryTag MEMBER m_primaryTag NOTIFY appearanceChanged)
    // What the last paint drew: segments (dashed among them) and dots.
    Q_PROPERTY(int paintedSegments READ paintedSegments NOTIFY painted)
    Q_PROPERTY(int paintedDashedSegments READ paintedDashedSegments NOTIFY painted)
    Q_PROPERTY(int paintedDots READ paintedDots NOTIFY painted)

public:
    explicit TrendSeriesItem(QQuickItem* parent = nullptr);
    ~TrendSeriesItem() override;

    QJSValue points() const { return m_pointsValue; }
    void setPoints(const QJSValue& value);
    QJSValue xOffsets() const { return m_offsetsValue; }
    void setXOffsets(const QJSValue& value);
    QJSValue gaps() const { return m_gapsValue; }
    void setGaps(const QJSValue& value);
    QVariantList seriesColors() const { return m_seriesColorValues; }
    void setSeriesColors(const QVariantList& colours);
    int paintedSegments() const { return m_paintedSegments; }
    int paintedDashedSegments() const { return m_paintedDashed; }
    int paintedDots() const { return m_paintedDots; }

    Q_INVOKABLE void requestPaint();

    // The 32-bit FNV-1a hash of a text's UTF-16 code units.
    static quint32 stableTagHash(const QString& tag);

signals:
    void pointsChanged();
    void layoutChanged();
    void appearanceChanged();
    void painted();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    struct Point
    {
        double x = 0;
        double y = 0;
        double midnight = 0;
        QString tag;
        bool exceeded = false;
        QColor stateColor;
    };

    void deliverPainted(int segments, int dashed, int dots);

    QJSValue m_pointsValue;
    QJSValue m_offsetsValue;
    QJSValue m_gapsValue;
    QList<Point> m_points;
    QList<double> m_offsets;
    QList<double> m_gapCentres;
    double m_minimumX = 0;
    double m_maximumX = 1;
    double m_minimumY = 0;
    double m_maximumY = 1;
    double m_plotLeft = 0;
    double m_plotTop = 0;
    double m_plotWidth = 1;
    double m_plotHeight = 1;
    double m_edgeInset = 5.5;
    double m_seriesWidth = 1;
    double m_markerBorderWidth = 1;
    QColor m_lineColor{Qt::blue};
    QColor m_exceedanceColor{Qt::red};
    QColor m_markerBorderColor{Qt::white};
    QColor m_axisColor{Qt::gray};
    QVariantList m_seriesColorValues;
    QList<QColor> m_seriesColors;
    QString m_primaryTag;
    bool m_paintRequested = false;
    int m_paintedSegments = 0;
    int m_paintedDashed = 0;
    int m_paintedDots = 0;
};
