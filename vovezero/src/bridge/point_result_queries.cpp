/*
 * Builds the SQL text for reads of the pointResults table and runs nothing itself. Values enter
 * only as positional placeholders, so a caller has to bind them in the order the question marks
 * stand in the text. That order differs between the statements: point starts with pointUUID, rows
 * with objectUUID and sample with the tag.
 */
#include "bridge/point_result_queries.h"

#include <QStringList>

QString PointResultQueries::point(bool compact)
{
    return QStringLiteral("SELECT ") +
           (compact ? QStringLiteral("resultJSON, pointOptions, pointUUID")
                    : QStringLiteral("resultJSON, pointOptions, pointUUID, debugJSON, recordOptions, "
                                     "objectOptions, objectUUID, recordUUID, tag, recordDate, calcDate, "
                                     "resultId")) +
           QStringLiteral(" FROM pointResults WHERE pointUUID = ? AND +objectUUID = ? AND +tag = ? "
                          "ORDER BY recordDate DESC LIMIT ?");
}

QString PointResultQueries::rows(bool pointStates, bool detailOnly)
{
    QString statement = pointStates
                            ? QStringLiteral("SELECT resultJSON, pointOptions, pointUUID")
                            : QStringLiteral("SELECT resultJSON, pointOptions, pointUUID, debugJSON, "
                                             "recordOptions, objectOptions, objectUUID, recordUUID, tag, "
                                             "recordDate, calcDate, resultId");
    statement += QStringLiteral(" FROM pointResults WHERE +objectUUID=? AND pointUUID=? AND +tag=?");
    // The extra conditions sit between the tag and the limit, so the row count moves from the
    // fourth bound value to the sixth.
    if (detailOnly)
        statement += QStringLiteral(" AND resultId=? AND recordUUID=?");
    statement += QStringLiteral(" ORDER BY recordDate DESC LIMIT ?");
    return statement;
}

QString PointResultQueries::sample(qsizetype pairCount)
{
    // The brackets keep the tag test on every pair, since AND binds tighter than OR. Two pairs
    // give five placeholders.
    return QStringLiteral(
               "SELECT resultJSON, pointOptions, pointUUID, tag FROM pointResults WHERE +tag=? AND (") +
           pairs(pairCount) + QStringLiteral(") ORDER BY recordDate DESC LIMIT 1");
}

QString PointResultQueries::pairs(qsizetype pairCount)
{
    QStringList parts;
    parts.reserve(pairCount);
    // Zero pairs would leave empty brackets in sample, so it needs at least one.
    for (qsizetype i = 0; i < pairCount; ++i)
        parts << QStringLiteral("(objectUUID=? AND pointUUID=?)");
    return parts.join(QStringLiteral(" OR "));
}
