#pragma once

#include "kvr_script_global.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

namespace kvr::scr::plot {

class axis;
class series;

// A named chart of the script plots: an x title, at least one axis (the first
// one's title is the y title) and an ordered list of series that it owns.
class KVR_SCRIPT_EXPORT chart : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("kvr_script/plot_axis.h")
    Q_MOC_INCLUDE("kvr_script/plot_series.h")
    Q_PROPERTY(QString x_title READ x_title WRITE set_x_title NOTIFY x_title_changed)
    Q_PROPERTY(QString y_title READ y_title WRITE set_y_title NOTIFY y_title_changed)

public:
    chart(const QString& name, QQmlEngine* engine, QObject* parent);
    ~chart() override;

    QString name() const { return m_name; }
    QString x_title() const { return m_x_title; }
    QString y_title() const;
    void set_engine(QQmlEngine* engine) { m_engine = engine; }
    QQmlEngine* engine() const { return m_engine; }

    QJsonArray plots() const;
    QJsonArray axes() const;
    int series_count() const { return static_cast<int>(m_series.size()); }
    series* get_series(int index) const { return m_series.at(index); }
    void add_axes(const QJsonArray& axes);
    void add_series(const QJsonArray& list);
    void add_markers(const QJsonArray& markers) { emit adding_markers(markers); }
    void set_multi_y(bool multi) { emit multi_y_changed(multi); }

    Q_INVOKABLE QJSValue add(const QJsonObject& series_object);
    Q_INVOKABLE QJSValue add_axis(const QJsonObject& axis_object = QJsonObject());
    Q_INVOKABLE kvr::scr::plot::axis* axis_at(int idx) const;
    Q_INVOKABLE int axes_count() const { return static_cast<int>(m_axes.size()); }
    Q_INVOKABLE kvr::scr::plot::series* find_series(const QString& name) const;
    Q_INVOKABLE bool erase(kvr::scr::plot::series* s);
    Q_INVOKABLE void remove(kvr::scr::plot::series* s);
    Q_INVOKABLE void clear();
    Q_INVOKABLE int clear_by_tag(const QString& tag);

    // One series from a channel's history: the newest duration seconds of it
    // (all of it when shorter) on a time axis starting at 0. The options are
    // the rest of the series description. Undefined after an error.
    Q_INVOKABLE QJSValue add_history(QObject* source, double duration, const QJsonObject& options);
    // One series per channel, all channels of one device copied at the same
    // moment onto shared abscissae; options holds one description per source
    // with optional "x_factor" and "y_factor". With require_complete_capture
    // the series hold the start of a finished capture, otherwise the newest
    // samples. Series tagged replace_tag are deleted first, once every check
    // has passed. Returns the number of series added, 0 after an error.
    Q_INVOKABLE int add_histories(const QJSValue& sources, double duration, const QJsonArray& options,
                                  const QString& replace_tag = QString(),
                                  bool require_complete_capture = false);

public slots:
    void set_x_title(const QString& title);
    void set_y_title(const QString& title);

signals:
    void x_title_changed(QString value);
    void y_title_changed(QString value);
    void adding_axis(kvr::scr::plot::axis* axis);
    void adding_series(kvr::scr::plot::series* series);
    void adding_markers(QJsonArray markers);
    void clear_all();
    void deleting();
    void multi_y_changed(bool multi);

private:
    axis* new_axis(const QJsonObject& description);
    QJSValue wrap(QObject* object) const;
    // Throws into the running script; nothing without an engine.
    void throw_error(const QString& message) const;

    QString m_name;
    QString m_x_title;
    QList<axis*> m_axes;
    QList<series*> m_series;
    // Held weakly: the script engine replaces its JavaScript engine every run.
    QPointer<QQmlEngine> m_engine;
};

} // namespace kvr::scr::plot
