#pragma once

#include "vovezero/results/series_point_reader.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// ResultSeriesTools (a singleton of Kvrd.Vovezero): the C++ road of the point
// loops of ResultSeriesParser.seriesPoints and parallelPoints
// (vovezero::SeriesPointReader), with the script loops' answers. GUI thread
// only.
namespace vovezero {

class ResultSeriesTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ResultSeriesTools(QObject* parent = nullptr);

    // SeriesPointReader's loops of the same names; undefined outside an engine.
    Q_INVOKABLE QJSValue valuePoints(const QJSValue& candidate, double step, double limit);
    Q_INVOKABLE QJSValue elementPoints(const QJSValue& candidate, double limit);
    Q_INVOKABLE QJSValue pairedPoints(const QJSValue& x, const QJSValue& y, double length, bool finiteOnly,
                                      double limit);
    Q_INVOKABLE QJSValue stepPoints(const QJSValue& y, double length, double step, double limit);

private:
    const SeriesPointReader* reader();

    std::optional<SeriesPointReader> m_reader;
};

} // namespace vovezero
