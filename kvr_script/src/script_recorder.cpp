/*
 * Funnels both start forms into one path, which swaps the script's folder for the resolved one
 * before the base recorder sees the request.
 */
#include "script_recorder.h"

#include <kvr_core/logger.h>

namespace kvr::scr::detail {

script_recorder::script_recorder(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds,
                                 resolver resolve, QObject* parent)
    : kvr::hw::recorder_wav(channels, prehistory_seconds, parent), m_resolve(std::move(resolve))
{
}

bool script_recorder::start(double time, QString comment, QString dir, QString file_name)
{
    return start(QJsonObject{{QStringLiteral("dir"), dir},
                             {QStringLiteral("file_name"), file_name},
                             {QStringLiteral("comment"), comment},
                             {QStringLiteral("time"), time}});
}

bool script_recorder::start(const QJsonObject& config)
{
    const QString dir = config.value(QStringLiteral("dir")).toString();
    // Without a resolver every folder counts as unresolved, absolute ones included, and the start
    // is refused. A missing "dir" reaches the resolver as an empty string.
    const QString resolved = m_resolve ? m_resolve(dir) : QString();
    if (resolved.isEmpty()) {
        kvr::logger::error(QStringLiteral("script"),
                           QStringLiteral("recorder: the relative folder \"") + dir +
                               QStringLiteral("\" needs a base folder, and none is set"));
        return false;
    }
    // The copy leaves the caller's config untouched; insert replaces "dir" and the other keys pass
    // through as given.
    QJsonObject resolved_config = config;
    resolved_config.insert(QStringLiteral("dir"), resolved);
    // The base class must be named here, or this overload would call itself without end.
    return kvr::hw::recorder_wav::start(resolved_config);
}

} // namespace kvr::scr::detail
