// Internal form of the CSV test computation: the cancel check, the progress
// sink and the module are handed in, so that tests see every report as sent
// and can run a test-only module. The public function wraps its promise.
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace vovezero::classifier {

struct CsvTestContext
{
    std::function<bool()> cancelled;
    // Only rising values arrive here.
    std::function<void(int value, const QString& text)> progress;
    // Resource path of the algorithm module.
    QString modulePath;
};

QVariantMap calculateClassifierTest(const QString& settingsText, const QString& csvFile,
                                    const QVariantList& columnIndexes, const QString& projectFolder,
                                    const QVariantList& ranges, const CsvTestContext& context);

} // namespace vovezero::classifier
