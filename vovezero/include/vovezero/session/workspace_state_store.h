#pragma once

// JSON documents of the UI kept in sidecar files beside the project file (the
// panel layout, the spectrum comparisons). The store only requires that a
// document is one JSON object; it writes compact JSON, whole, through a save
// file, so a failed write leaves the previous file as it was. Stateless.
// GUI thread.

#include <QString>
#include <QVariantMap>

namespace vovezero {

class WorkspaceStateStore
{
public:
    // The document; an empty map without a project path or a file; {"error":
    // text} for a file that cannot be opened (its error text), is larger than
    // maxBytes (> 0; tooLargeText, or invalidText when that is empty) or is not
    // a JSON object (invalidText).
    static QVariantMap load(const QString& projectPath, const QString& suffix, qint64 maxBytes,
                            const QString& invalidText, const QString& tooLargeText);
    // Writes the document; on failure `error` (when given) gets the reason.
    static bool save(const QString& projectPath, const QString& suffix, const QVariantMap& document,
                     QString* error = nullptr);
};

} // namespace vovezero
