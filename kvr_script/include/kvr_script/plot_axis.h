#pragma once

#include "kvr_script_global.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kvr::scr::plot {

// A chart axis: its JSON description ("title", "min", "max" and whatever else
// it was given). `ptr` identifies an axis object handed back by a script.
class KVR_SCRIPT_EXPORT axis : public QObject, public QJsonObject
{
    Q_OBJECT
    Q_PROPERTY(quintptr ptr READ ptr CONSTANT)
    Q_PROPERTY(QString title READ title WRITE set_title)
    Q_PROPERTY(double min READ min WRITE set_min)
    Q_PROPERTY(double max READ max WRITE set_max)

public:
    explicit axis(const QJsonObject& description, QObject* parent = nullptr);

    quintptr ptr() const { return reinterpret_cast<quintptr>(this); }
    QString title() const { return value("title").toString(); }
    double min() const { return value("min").toDouble(-10.0); }
    double max() const { return value("max").toDouble(10.0); }
    const QJsonObject& json() const { return *this; }

    Q_INVOKABLE void fit() { emit fit_signal(); }

public slots:
    void set_title(const QString& title);
    void set_min(double min);
    void set_max(double max);

signals:
    void fit_signal();
    void title_changed(QString value);
    void min_changed(double value);
    void max_changed(double value);
};

} // namespace kvr::scr::plot
