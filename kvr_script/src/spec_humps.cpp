/*
 * Finds the humps of a spectrum's base line inside a frequency band. update copies the base line,
 * smooths it again for a number of passes, fixes the band in line numbers and collects the humps
 * between neighbouring local minima. The accessors read what the last update left.
 */
#include "kvr_script/spec_humps.h"

#include "kvr_script/spec.h"
#include "spec_lines.h"

#include <QThread>

#include <algorithm>

namespace kvr::scr {

namespace {

// A QObject cannot have a parent that lives in another thread, so null is passed on in that case.
QObject* parent_here(QObject* spectrum)
{
    return spectrum && spectrum->thread() == QThread::currentThread() ? spectrum : nullptr;
}

} // namespace

// The spectrum pointer is kept even when no parent could be set, so update works either way.
spec_humps::spec_humps(QObject* spectrum, const QJsonObject& args)
    : QObject(parent_here(spectrum)), m_spectrum(qobject_cast<kvr::scr::spec*>(spectrum))
{
    m_left = args.value(QStringLiteral("left")).toDouble(0.0);
    m_right = args.value(QStringLiteral("right")).toDouble(0.0);
    m_color = args.value(QStringLiteral("color")).toInt(0);
    const QJsonObject smoothing = args.value(QStringLiteral("smoothing")).toObject();
    // Without a smoothing object both defaults apply: one pass over a window of three lines.
    m_factor = smoothing.value(QStringLiteral("factor")).toInt(1);
    m_passes = smoothing.value(QStringLiteral("passes")).toInt(1);
}

void spec_humps::update()
{
    m_line.clear();
    m_humps.clear();
    // First 0 and last -1 mark an empty band, which is what an early return leaves behind.
    m_first = 0;
    m_last = -1;
    m_x0 = 0.0;
    m_dx = 0.0;
    if (!m_spectrum)
        return;
    m_spectrum->get_smoothed_line(std::back_inserter(m_line));
    // A negative factor leaves no line, hence no humps.
    for (int pass = 0; pass < m_passes && !m_line.empty(); ++pass) {
        // The average clears its output before reading the input, so it needs a second buffer,
        // swapped in afterwards.
        lines::moving_average(m_line.data(), m_line.size(), m_factor, m_work);
        m_line.swap(m_work);
    }

    const double d = m_spectrum->resolution();
    m_dx = d;
    double lo = 0.0;
    double hi = 0.0;
    if (!lines::band_lines(m_spectrum->size(), d, m_left, m_right, lo, hi))
        return;
    // The band never reaches past the smoothed line.
    hi = std::min(hi, static_cast<double>(m_line.size()) - 1.0);
    m_first = static_cast<int>(std::min(lo, 2147483647.0));
    m_last = hi >= lo ? static_cast<int>(hi) : m_first - 1;
    m_x0 = m_first * d;

    int first = 0;
    lines::find_humps(m_line, d, m_left, m_right, first, [this](const lines::hump& h) {
        m_humps.push_back(hump{h.sum, h.begin, h.end, h.chord, h.excess});
    });
}

spec_humps::hump spec_humps::operator[](int i) const
{
    if (i < 0 || i >= count())
        return {};
    return m_humps[static_cast<std::size_t>(i)];
}

void spec_humps::get_line(std::back_insert_iterator<std::vector<double>> out) const
{
    if (m_last < m_first)
        return;
    const auto b = static_cast<std::size_t>(m_first);
    const auto e = static_cast<std::size_t>(m_last);
    if (e >= m_line.size())
        return;
    // The last line is included, hence the + 1: a band of 20 to 40 copies 21 values.
    std::copy(m_line.begin() + static_cast<std::ptrdiff_t>(b),
              m_line.begin() + static_cast<std::ptrdiff_t>(e) + 1, out);
}

} // namespace kvr::scr
