/*
 * Shows how many results of a point are in a given sync state, for two result categories. The node
 * type selects both the category and the state, and data() asks the point anew on every call. The
 * two summary nodes join three counts into one text.
 */
#include "kvrd/data/sync/sync_model_result_options_item.h"

#include "kvrd/data/sync/r_point.h"

#include <array>

namespace kvrd::data::sync::tree {

sync_model_result_options_item::sync_model_result_options_item(r_point* bound, syncNodeType kind)
    : sync_model_base_item(bound, kind), point(bound)
{
}

QVariant sync_model_result_options_item::data(int role) const
{
    // Without a record the point must not be asked, so the stored item data answers.
    if (!record)
        return QStandardItem::data(role);
    // These keys go to the point exactly as spelled here; another spelling asks for another
    // category.
    const QString diagnostic = QStringLiteral("point");
    const QString analyser = QStringLiteral("analizer");
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (nodeType) {
        case NODE_DIAGNOSTIC_NEW_LOCAL:
            return point->getResultsCountBySyncState(diagnostic, LOCAL);
        case NODE_VOVEZERO_NEW_LOCAL:
            return point->getResultsCountBySyncState(analyser, LOCAL);
        case NODE_DIAGNOSTIC_NEW_REMOTE:
            return point->getResultsCountBySyncState(diagnostic, REMOTE);
        case NODE_VOVEZERO_NEW_REMOTE:
            return point->getResultsCountBySyncState(analyser, REMOTE);
        case NODE_DIAGNOSTIC_SYNCHRONIZED:
            return point->getResultsCountBySyncState(diagnostic, BOTH);
        case NODE_VOVEZERO_SYNCHRONIZED:
            return point->getResultsCountBySyncState(analyser, BOTH);
        case NODE_DIAGNOSTIC_RESULTS:
        case NODE_VOVEZERO_RESULTS: {
            const QString& category = nodeType == NODE_DIAGNOSTIC_RESULTS ? diagnostic : analyser;
            const std::array<QVariant, 3> values{point->getResultsCountBySyncState(category, BOTH),
                                                 point->getResultsCountBySyncState(category, REMOTE),
                                                 point->getResultsCountBySyncState(category, LOCAL)};
            // A value that toInt() cannot convert is returned alone, so the summary never mixes
            // counts with something else. The first such value in the order BOTH, REMOTE, LOCAL
            // wins.
            for (const QVariant& value : values) {
                bool number = false;
                value.toInt(&number);
                if (!number)
                    return value;
            }
            // With 4 in BOTH, 0 in REMOTE and 3 in LOCAL the text is "4 / 0 / 3".
            return QStringLiteral("%1 / %2 / %3")
                .arg(values[0].toString(), values[1].toString(), values[2].toString());
        }
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole && (nodeType == NODE_DIAGNOSTIC_RESULTS || nodeType == NODE_VOVEZERO_RESULTS))
        return QObject::tr("Synchronized / New on server / New local");
    return QStandardItem::data(role);
}

} // namespace kvrd::data::sync::tree
