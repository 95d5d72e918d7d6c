#include "kvr_script/plots.h"

namespace kvr::scr {

plots::plots(QObject* parent) : QObject(parent) {}

void plots::set_engine(QQmlEngine* engine)
{
    m_engine = engine;
}

QJsonArray plots::get_state() const
{
    return QJsonArray();
}

void plots::clear() {}

} // namespace kvr::scr
