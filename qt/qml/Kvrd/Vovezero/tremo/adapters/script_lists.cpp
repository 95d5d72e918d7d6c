/*
 * Builds the list in the script engine this object belongs to; with no engine, the answer is
 * undefined.
 */
#include "script_lists.h"

#include "vovezero/results/script_json.h"

#include <QJSEngine>

namespace vovezero {

ScriptLists::ScriptLists(QObject* parent) : QObject(parent) {}

QJSValue ScriptLists::newList(int length) const
{
    QJSEngine* engine = qjsEngine(this);
    return engine ? ScriptJson::newList(engine, length) : QJSValue();
}

} // namespace vovezero
