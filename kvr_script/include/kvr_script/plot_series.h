#pragma once

#include "kvr_script_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

namespace kvr::scr::plot {

class chart;
namespace spec {
class tools;
}

// One chart series: its JSON description (every member given at creation is
// kept) and the points derived from its "x" and "y". A series described with
// "spec_tools" carries spectrum tools fed with its ordinates.
class KVR_SCRIPT_EXPORT series : public QObject, public QJsonObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(QJsonObject data READ data WRITE set_data NOTIFY data_changed)
    Q_PROPERTY(QObject* spec_tools READ spec_tools_object CONSTANT)

public:
    enum point_types
    {
        circle = 0,
        square = 1,
        triangle = 2,
        none = -1
    };
    Q_ENUM(point_types)

    // The series has no QObject parent: its chart's list owns it.
    series(const QJsonObject& description, chart* owner_chart);
    ~series() override;

    QString name() const { return value("name").toString(); }
    QJsonObject data() const;
    int icolor() const { return value("color").toInt(0); }
    bool is_visible() const { return value("is_visible").toBool(false); }
    spec::tools* spec_tools() const { return m_tools; }
    const QJsonObject& json() const { return *this; }
    const QList<QPointF>& points() const { return m_points; }
    QList<QPointF>::const_iterator begin() const { return m_points.cbegin(); }
    QList<QPointF>::const_iterator end() const { return m_points.cend(); }
    chart* owner_chart() const { return m_chart; }
    QObject* owner() const { return m_owner; }
    void set_owner(QObject* owner) { m_owner = owner; }

    void set_spec_tools(const QJsonObject& description);
    void fit_by_harms();

public slots:
    void set_name(const QString& name);
    void set_data(const QJsonObject& data);
    void set_icolor(int color);
    void set_visible(bool visible);

signals:
    void name_changed();
    void data_changed();
    void color_changed();
    void visible_changed();
    void changed();
    void deleting();
    void set_range_x(double min, double max);

private:
    friend class chart;
    QObject* spec_tools_object() const;
    void rebuild_points();
    void feed_tools();

    QList<QPointF> m_points;
    spec::tools* m_tools = nullptr;
    QObject* m_owner = nullptr;
    chart* m_chart = nullptr;
};

} // namespace kvr::scr::plot
