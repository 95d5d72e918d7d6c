/*
 * Holds rows as JSON and converts one to script at each at() call, keeping no converted copy;
 * head() makes shorter lists that share the same converter.
 */
#include "result_row_list.h"

#include <QJSEngine>

#include <algorithm>
#include <utility>

namespace vovezero {

ResultRowList::ResultRowList(QJsonArray rows, std::shared_ptr<const ScriptJson> script, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)), m_script(std::move(script))
{
}

QJSValue ResultRowList::at(int index) const
{
    if (!m_script || index < 0 || index >= m_rows.size())
        return QJSValue(QJSValue::UndefinedValue);
    return m_script->rowToScript(m_rows.at(index));
}

QObject* ResultRowList::head(int count) const
{
    const qsizetype kept = std::clamp<qsizetype>(count, 0, m_rows.size());
    // When every row is kept, the array is passed on whole and shared implicitly; otherwise the
    // kept rows are appended one by one.
    auto* list = new ResultRowList(kept == m_rows.size() ? m_rows : QJsonArray(), m_script);
    if (kept < m_rows.size()) {
        for (qsizetype i = 0; i < kept; ++i)
            list->m_rows.append(m_rows.at(i));
    }
    QJSEngine::setObjectOwnership(list, QJSEngine::JavaScriptOwnership);
    return list;
}

} // namespace vovezero
