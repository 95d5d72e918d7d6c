/*
 * Lays a summary out as a positional list and names its positions. toList() and fieldNames() have
 * to keep the same fields in the same order: a reader pairs them by index, and the compiler does
 * not check that they agree. A field added, removed or moved in one must change in the other too.
 */
#include "vovezero/results/result_summary.h"

#include <QStringList>

namespace vovezero {

QJsonArray ResultSummary::toList() const
{
    // JSON has no NaN, so a NaN statePriority is written as null; stateKnown is a separate entry.
    return QJsonArray{key,
                      recordUuid,
                      tag,
                      pointName,
                      measurementType,
                      recordTime,
                      recordFileName,
                      recordDuration,
                      channelCount,
                      channelNames,
                      recordComment,
                      recordAvailable,
                      diagnosticResultAvailable,
                      hasExceedance,
                      stateColor,
                      std::isnan(statePriority) ? QJsonValue(QJsonValue::Null) : QJsonValue(statePriority),
                      stateKnown};
}

const QStringList& ResultSummary::fieldNames()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QStringList names{QStringLiteral("key"),
                                   QStringLiteral("recordUuid"),
                                   QStringLiteral("tag"),
                                   QStringLiteral("pointName"),
                                   QStringLiteral("measurementType"),
                                   QStringLiteral("recordTime"),
                                   QStringLiteral("recordFileName"),
                                   QStringLiteral("recordDuration"),
                                   QStringLiteral("channelCount"),
                                   QStringLiteral("channelNames"),
                                   QStringLiteral("recordComment"),
                                   QStringLiteral("recordAvailable"),
                                   QStringLiteral("diagnosticResultAvailable"),
                                   QStringLiteral("hasExceedance"),
                                   QStringLiteral("stateColor"),
                                   QStringLiteral("statePriority"),
                                   QStringLiteral("stateKnown")};
    return names;
}

} // namespace vovezero
