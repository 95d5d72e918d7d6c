#include "kvr_script/engine_table.h"

#include <mutex>

namespace kvr::scr {

engine_table::engine_table(QObject* parent) : engine(parent)
{
    m_model = new engine_table_model(this);
    // Refreshes from measures arrive queued; script functions connected to
    // the model's signals then run under the script lock.
    watch(m_model);
}

engine_table::~engine_table()
{
    // No block may reach this object while its members go.
    detach_devices();
    const std::lock_guard locker(script_lock());
    // The wrapper must go before its JavaScript engine does.
    m_wrapper = QJSValue();
    m_model->clear();
}

bool engine_table::evaluate(QString script)
{
    const std::lock_guard locker(script_lock());
    m_model->clear();
    m_wrapper = QJSValue();
    return engine::evaluate(std::move(script));
}

void engine_table::init()
{
    engine::init();
    QQmlEngine* js = qml_engine();
    for (QObject* o : {static_cast<QObject*>(m_model), static_cast<QObject*>(m_model->vert_header()),
                       static_cast<QObject*>(m_model->horz_header())})
        QJSEngine::setObjectOwnership(o, QJSEngine::CppOwnership);
    m_wrapper = js->newQObject(m_model);
    m_wrapper.setProperty(QStringLiteral("vert_header"), js->newQObject(m_model->vert_header()));
    m_wrapper.setProperty(QStringLiteral("horz_header"), js->newQObject(m_model->horz_header()));

    // "table" of the engine's wrapper is a read-only property, and assigning
    // one throws. The scripts' "kvr" is therefore an object of its own that
    // inherits every member of the engine's wrapper and has its own "table".
    QJSValue global = js->globalObject();
    QJSValue kvr = js->newObject();
    kvr.setPrototype(global.property(QStringLiteral("kvr")));
    QJSValue descriptor = js->newObject();
    descriptor.setProperty(QStringLiteral("value"), m_wrapper);
    descriptor.setProperty(QStringLiteral("enumerable"), true);
    global.property(QStringLiteral("Object"))
        .property(QStringLiteral("defineProperty"))
        .call({kvr, QStringLiteral("table"), descriptor});
    global.setProperty(QStringLiteral("kvr"), kvr);
}

} // namespace kvr::scr
