#include "vovezero/charts/trend_tools.h"

#include "vovezero/charts/trend_layout.h"

#include <QJSEngine>

#include <cmath>
#include <limits>

using vovezero::charts::TrendLayout;

namespace {

double numberOf(const QJSValue& object, const QString& name, double fallback)
{
    const QJSValue value = object.property(name);
    if (value.isUndefined())
        return fallback;
    return value.toNumber();
}

} // namespace

TrendTools::TrendTools(QJSEngine* engine, QObject* parent) : QObject(parent), m_engine(engine) {}

TrendTools::~TrendTools() = default;

QList<double> TrendTools::times(const QJSValue& points)
{
    QList<double> out;
    if (!points.isObject())
        return out;
    const QString xName = QStringLiteral("x");
    const quint32 n = points.property(QStringLiteral("length")).toUInt();
    out.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        const QJSValue point = points.property(i);
        out.append(point.isObject() ? point.property(xName).toNumber()
                                    : std::numeric_limits<double>::quiet_NaN());
    }
    return out;
}

QJSValue TrendTools::dayLayout(const QJSValue& points, const QJSValue& settings) const
{
    QJSEngine* engine = m_engine ? m_engine.data() : qjsEngine(this);
    if (!engine)
        return QJSValue();
    TrendLayout::Settings s;
    s.plotLeft = numberOf(settings, QStringLiteral("plotLeft"), s.plotLeft);
    s.plotWidth = numberOf(settings, QStringLiteral("plotWidth"), s.plotWidth);
    s.minimumX = numberOf(settings, QStringLiteral("minimumX"), s.minimumX);
    s.maximumX = numberOf(settings, QStringLiteral("maximumX"), s.maximumX);
    s.dateBaseWeight = numberOf(settings, QStringLiteral("dateBaseWeight"), s.dateBaseWeight);
    s.dateRecordWeight = numberOf(settings, QStringLiteral("dateRecordWeight"), s.dateRecordWeight);
    s.adjacentDateGapWeight =
        numberOf(settings, QStringLiteral("adjacentDateGapWeight"), s.adjacentDateGapWeight);
    s.maximumEmptyDateGapWeight =
        numberOf(settings, QStringLiteral("maximumEmptyDateGapWeight"), s.maximumEmptyDateGapWeight);
    s.overlappingPointSpacing =
        numberOf(settings, QStringLiteral("overlappingPointSpacing"), s.overlappingPointSpacing);
    s.maximumOverlapSpread =
        numberOf(settings, QStringLiteral("maximumOverlapSpread"), s.maximumOverlapSpread);
    s.edgeInset = numberOf(settings, QStringLiteral("edgeInset"), s.edgeInset);

    const TrendLayout::Result layout = TrendLayout::compute(times(points), s);

    QJSValue offsets = engine->newArray(quint32(layout.offsets.size()));
    for (qsizetype i = 0; i < layout.offsets.size(); ++i)
        offsets.setProperty(quint32(i), layout.offsets[i]);
    QJSValue days = engine->newArray(quint32(layout.days.size()));
    for (qsizetype i = 0; i < layout.days.size(); ++i) {
        const TrendLayout::Day& day = layout.days[i];
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("dayStart"), day.dayStart);
        entry.setProperty(QStringLiteral("count"), day.count);
        entry.setProperty(QStringLiteral("startX"), day.startX);
        entry.setProperty(QStringLiteral("endX"), day.endX);
        entry.setProperty(QStringLiteral("centreX"), day.centreX);
        days.setProperty(quint32(i), entry);
    }
    QJSValue gaps = engine->newArray(quint32(layout.gaps.size()));
    for (qsizetype i = 0; i < layout.gaps.size(); ++i) {
        QJSValue entry = engine->newObject();
        entry.setProperty(QStringLiteral("centreX"), layout.gaps[i].centreX);
        entry.setProperty(QStringLiteral("emptyDays"), layout.gaps[i].emptyDays);
        gaps.setProperty(quint32(i), entry);
    }
    QJSValue result = engine->newObject();
    result.setProperty(QStringLiteral("offsets"), offsets);
    result.setProperty(QStringLiteral("days"), days);
    result.setProperty(QStringLiteral("gaps"), gaps);
    return result;
}
