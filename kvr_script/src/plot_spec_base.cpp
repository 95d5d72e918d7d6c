/*
 * Keeps a smoothed copy of the spectrum in the object itself, which is a vector of doubles.
 * Changing the factor only emits a signal; the owning tools object answers it by calling update()
 * with its data.
 */
#include "kvr_script/plot_spec_base.h"

#include "spec_lines.h"

namespace kvr::scr::plot::spec {

base::base(const QJsonObject& description, QObject* parent)
    : tool(description, parent), m_factor(description.value("factor").toInt(0))
{
    if (m_factor < 1)
        m_factor = 1;
    for (const QJsonValue& v : description.value("data").toArray())
        push_back(v.toDouble());
}

QJsonArray base::data() const
{
    QJsonArray out;
    for (double v : *this)
        out.append(v);
    return out;
}

void base::update(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last)
{
    const auto n = static_cast<std::size_t>(last - first);
    // An empty range has no element to dereference, so a null pointer is passed with length 0.
    lines::moving_average(n ? &*first : nullptr, n, m_factor, *this);
}

QJsonObject base::to_json() const
{
    QJsonObject out = tool::to_json();
    out.insert("factor", m_factor);
    out.insert("data", data());
    return out;
}

void base::set_factor(int factor)
{
    if (factor == m_factor)
        return;
    m_factor = factor;
    emit factor_changed();
}

} // namespace kvr::scr::plot::spec
