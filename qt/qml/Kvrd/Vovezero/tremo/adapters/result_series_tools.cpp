/*
 * Forwards each point loop to one SeriesPointReader, which is created at the first call that finds
 * an engine and kept for later calls. Without an engine every loop answers undefined.
 */
#include "result_series_tools.h"

#include <QJSEngine>

namespace vovezero {

ResultSeriesTools::ResultSeriesTools(QObject* parent) : QObject(parent) {}

// Created on demand because an object has no engine yet while its constructor runs. A null answer
// is not remembered, so a later call tries again; once made, the reader stays bound to that
// engine.
const SeriesPointReader* ResultSeriesTools::reader()
{
    if (!m_reader) {
        QJSEngine* engine = qjsEngine(this);
        if (!engine)
            return nullptr;
        m_reader.emplace(engine);
    }
    return &*m_reader;
}

QJSValue ResultSeriesTools::valuePoints(const QJSValue& candidate, double step, double limit)
{
    const SeriesPointReader* r = reader();
    return r ? r->valuePoints(candidate, step, limit) : QJSValue();
}

QJSValue ResultSeriesTools::elementPoints(const QJSValue& candidate, double limit)
{
    const SeriesPointReader* r = reader();
    return r ? r->elementPoints(candidate, limit) : QJSValue();
}

QJSValue ResultSeriesTools::pairedPoints(const QJSValue& x, const QJSValue& y, double length, bool finiteOnly,
                                         double limit)
{
    const SeriesPointReader* r = reader();
    return r ? r->pairedPoints(x, y, length, finiteOnly, limit) : QJSValue();
}

QJSValue ResultSeriesTools::stepPoints(const QJSValue& y, double length, double step, double limit)
{
    const SeriesPointReader* r = reader();
    return r ? r->stepPoints(y, length, step, limit) : QJSValue();
}

} // namespace vovezero
