// The classifier CSV inspection and preview chart of ProjectSession.

#include "vovezero/session/project_session.h"

#include "vovezero/classifier/csv_inspection.h"

// Passes both calls unchanged to the free functions of the same names, without touching session
// state; the full namespace keeps each method from calling itself.
QVariantMap ProjectSession::inspectClassifierCsv(const QString& file, bool previewOnly) const
{
    return vovezero::classifier::inspectClassifierCsv(file, previewOnly);
}

QVariantMap ProjectSession::classifierCsvChart(const QString& file, const QVariantList& columnIndexes,
                                               int maxPoints) const
{
    return vovezero::classifier::classifierCsvChart(file, columnIndexes, maxPoints);
}
