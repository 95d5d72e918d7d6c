/*
 * Stores the peaks found in a spectrum as sample indices, the object itself being the list of
 * them. The owning tools object calls update() with the spectrum and the smoothed base when the
 * data, the factor or the level changes. Frequencies and amplitudes are not stored but worked out
 * from the owner when saving.
 */
#include "kvr_script/plot_spec_peaks.h"

#include "kvr_script/plot_spec_tools.h"
#include "spec_lines.h"

#include <QJsonArray>

#include <cmath>

namespace kvr::scr::plot::spec {

peaks::peaks(const QJsonObject& description, QObject* parent)
    : tool(description, parent), m_level(description.value("level").toDouble(0.0))
{
    if (!(m_level > 0.0))
        m_level = 1.0;
    for (const QJsonValue& v : description.value("indices").toArray())
        push_back(v.toInt());
}

void peaks::update(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last,
                   std::vector<double>::const_iterator base_first,
                   std::vector<double>::const_iterator base_last)
{
    // Clearing before the length test makes an empty spectrum drop the old peaks too.
    clear();
    const auto n = static_cast<std::size_t>(last - first);
    const auto base_n = static_cast<std::size_t>(base_last - base_first);
    if (n == 0)
        return;
    lines::find_peaks(&*first, base_n ? &*base_first : nullptr, n, base_n, m_level,
                      [this](std::size_t c) { push_back(static_cast<int>(c)); });
}

QJsonObject peaks::to_json() const
{
    QJsonObject out = tool::to_json();
    out.insert("level", m_level);
    QJsonArray indices;
    for (int p : *this)
        indices.append(p);
    out.insert("indices", indices);
    // The records need the spacing and values of the tools object, so without such a parent only
    // the indices are written. Index 12 with a spacing of 0.5 is saved as frequency 6; amplitude 5
    // over base 2 gives level 3. The constructor reads only the indices back.
    if (const auto* owner = qobject_cast<const tools*>(parent())) {
        QJsonArray records;
        for (int p : *this) {
            const double freq = p * owner->df();
            const double ampl = owner->get_ampl_(freq);
            const double base_value = owner->get_base_(freq);
            records.append(QJsonObject{{"index", p},
                                       {"freq", freq},
                                       {"ampl", ampl},
                                       {"base", base_value},
                                       {"level", ampl - base_value}});
        }
        out.insert("data", records);
    }
    return out;
}

void peaks::set_level(int level)
{
    if (!(std::fabs(level - m_level) > 1e-9))
        return;
    m_level = level;
    emit level_changed();
}

} // namespace kvr::scr::plot::spec
