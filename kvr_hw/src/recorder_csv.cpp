#include "kvr_hw/recorder_csv.h"

#include <kvr_core/analog_data.h>

#include <charconv>

namespace kvr::hw {

namespace {

// "%.6g" without the locale: appends the number to out.
char* put_number(char* out, char* end, double v)
{
    return std::to_chars(out, end, v, std::chars_format::general, 6).ptr;
}

} // namespace

recorder_csv::recorder_csv(const std::vector<kvr::analog_data*>& channels, QObject* parent)
    : recorder(channels, 0.0, QStringLiteral("csv"), parent)
{
}

void recorder_csv::write_header()
{
    QFile* f = file();
    if (!f)
        return;
    m_width = channels().size();
    QString text = QStringLiteral("time;");
    for (const kvr::analog_data* ch : channels())
        text += ch->name() + u';';
    f->write(text.toUtf8());
}

void recorder_csv::write(double value)
{
    QFile* f = file();
    if (!f || m_width == 0)
        return;
    // A line break, a time and two numbers of at most 13 characters each.
    char text[64];
    char* const end = text + sizeof text;
    char* p = text;
    if (m_values % m_width == 0) {
        *p++ = '\n';
        const double r = rate();
        p = put_number(p, end, double(m_values / m_width) / r);
        *p++ = ';';
    }
    p = put_number(p, end, value);
    *p++ = ';';
    f->write(text, p - text);
    ++m_values;
}

} // namespace kvr::hw
