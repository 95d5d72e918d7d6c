/*
 * Passes a script's message to the application logger at the matching level, then to listeners
 * through new_message, which carries the tag and text but not the level.
 */
#include "kvr_script/log.h"

#include <kvr_core/logger.h>

namespace kvr::scr {

log::log(QObject* parent) : QObject(parent) {}

void log::info(const QString& tag, const QString& message)
{
    kvr::logger::info(tag, message);
    emit new_message(tag, message);
}

void log::warning(const QString& tag, const QString& message)
{
    kvr::logger::warning(tag, message);
    emit new_message(tag, message);
}

void log::error(const QString& tag, const QString& message)
{
    kvr::logger::error(tag, message);
    emit new_message(tag, message);
}

void log::debug(const QString& tag, const QString& message)
{
    kvr::logger::debug(tag, message);
    emit new_message(tag, message);
}

} // namespace kvr::scr
