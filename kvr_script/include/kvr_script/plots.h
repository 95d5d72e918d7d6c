#pragma once

#include "kvr_script_global.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace kvr::scr {

namespace plot {
class chart;
}

// The charts a script draws, in creation order, found by name. Its state is
// the "plots" member of the engine state and can rebuild the charts.
class KVR_SCRIPT_EXPORT plots : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("kvr_script/plot_chart.h")
    Q_PROPERTY(bool auto_clear READ auto_clear WRITE set_auto_clear)

public:
    explicit plots(QObject* parent = nullptr);
    ~plots() override;

    bool auto_clear() const { return m_auto_clear; }
    void set_auto_clear(bool on) { m_auto_clear = on; }

    // The JavaScript engine of the current run, null between runs; the charts
    // wrap the series they create in it.
    void set_engine(QQmlEngine* engine);
    QQmlEngine* engine() const { return m_engine; }
    int charts() const { return static_cast<int>(m_charts.size()); }
    plot::chart* chart(int index) const { return m_charts.at(index); }

    QJsonArray get_state() const;
    void append(const QJsonArray& state);
    void restore(const QJsonArray& state);

    Q_INVOKABLE kvr::scr::plot::chart* add(const QString& name);
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool remove(const QString& name);
    Q_INVOKABLE int clear_by_tag(const QString& tag);

signals:
    void plot_added(kvr::scr::plot::chart* chart);

private:
    QList<plot::chart*> m_charts;
    QPointer<QQmlEngine> m_engine;
    bool m_auto_clear = true;
};

} // namespace kvr::scr
