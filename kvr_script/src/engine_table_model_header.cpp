/*
 * Keeps the texts of one table header by section index, under a mutex of its own, so one thread
 * can set them while a view reads them.
 */
#include "kvr_script/engine_table_model_header.h"

namespace kvr::scr {

engine_table_model_header::engine_table_model_header(QObject* parent) : QObject(parent) {}

QString engine_table_model_header::text(int idx) const
{
    const std::lock_guard locker(m_mutex);
    // An index without a text gives an empty string.
    return m_texts.value(idx);
}

void engine_table_model_header::clear()
{
    const std::lock_guard locker(m_mutex);
    m_texts.clear();
}

void engine_table_model_header::set_text(int idx, QString text)
{
    const std::lock_guard locker(m_mutex);
    m_texts.insert(idx, std::move(text));
}

} // namespace kvr::scr
