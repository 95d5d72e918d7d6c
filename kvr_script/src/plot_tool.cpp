/*
 * Provides the colour and visibility shared by the spectrum tools, read from and written to JSON.
 * Setters stay silent when the value is unchanged, so listeners hear only real changes.
 */
#include "kvr_script/plot_tool.h"

namespace kvr::scr::plot {

tool::tool(const QJsonObject& description, QObject* parent)
    : QObject(parent), m_color(description.value("color").toInt(0)),
      m_visible(description.value("visible").toBool(false))
{
}

QJsonObject tool::to_json() const
{
    return QJsonObject{{"color", m_color}, {"visible", m_visible}};
}

void tool::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visible_changed();
}

void tool::set_color(int color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit color_changed();
}

} // namespace kvr::scr::plot
