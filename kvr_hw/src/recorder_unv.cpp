#include "kvr_hw/recorder_unv.h"

#include <kvr_core/analog_data.h>

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cstring>

namespace kvr::hw {

namespace {

constexpr int value_width = 13;
constexpr int values_per_line = 6;
// Six values and a line feed.
constexpr qsizetype line_bytes = value_width * values_per_line + 1;
constexpr qsizetype flush_bytes = 1000 * line_bytes;

// The value as "%13.5e" without the locale. Every double fits 13 columns.
void append_value(QByteArray& out, double v)
{
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 5).ptr;
    const auto n = qsizetype(std::min<std::ptrdiff_t>(end - text, value_width));
    out.append(value_width - n, ' ');
    out.append(text, n);
}

void put_int(QByteArray& out, long long v, int width)
{
    const QByteArray text = QByteArray::number(v);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

void put_text(QByteArray& out, const char* text, int width)
{
    const auto n = qsizetype(std::strlen(text));
    out.append(text, n);
    if (n < width)
        out.append(width - n, ' ');
}

void end_line(QByteArray& out)
{
    out.append('\n');
}

// The "-1" line that opens and closes every dataset.
void put_delimiter(QByteArray& out)
{
    put_int(out, -1, 6);
    end_line(out);
}

// Records 8 to 11: the data characteristics of one axis, its type, label and unit.
void put_axis(QByteArray& out, int type, const char* label, const char* unit)
{
    put_int(out, type, 10);
    for (int i = 0; i < 3; ++i)
        put_int(out, 0, 5);
    out.append(' ');
    put_text(out, label, 20);
    out.append(' ');
    put_text(out, unit, 20);
    end_line(out);
}

// Node 1, direction 1 of an unnamed entity, in record 6 for the response and the reference.
void put_node(QByteArray& out)
{
    out.append(' ');
    put_text(out, "NONE", 10);
    put_int(out, 1, 10);
    put_int(out, 1, 4);
}

// ID line 1: one line of at most 80 characters.
QByteArray id_line(const QString& name)
{
    QString line = name;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    if (line.size() > 80)
        line.truncate(line.at(79).isHighSurrogate() ? 79 : 80);
    return line.toUtf8();
}

} // namespace

recorder_unv::recorder_unv(const std::vector<kvr::analog_data*>& channels, unsigned long long samples,
                           QObject* parent)
    : recorder(channels, 0.0, QStringLiteral("unv"), parent), m_declared(samples)
{
}

recorder_unv::~recorder_unv()
{
    // Finish here, while the collected columns can still be written.
    stop();
    m_stop_on_destruction = false;
}

void recorder_unv::write_header()
{
    QFile* f = file();
    if (!f)
        return;
    m_positions.clear();
    m_buffers.clear();
    m_counts.clear();
    m_values = 0;

    QByteArray out;
    put_delimiter(out);
    put_int(out, 164, 6);
    end_line(out);
    put_int(out, 9, 10);
    out.append("USER_DEFINED");
    end_line(out);
    out.append("  1.00000000000000000D+00  1.00000000000000000D+00  1.00000000000000000D+00");
    end_line(out);
    out.append(" -2.73149999999999977D+02");
    end_line(out);
    put_delimiter(out);

    const QByteArray date =
        QLocale::c().toString(QDateTime::currentDateTime(), "dd-MMM-yy hh:mm:ss").toUtf8();
    const quint64 lines = (m_declared + values_per_line - 1) / values_per_line;
    QByteArray zero_line;
    for (int i = 0; i < values_per_line; ++i)
        append_value(zero_line, 0.0);
    end_line(zero_line);
    qint64 pos = f->pos();
    const auto emit_bytes = [&](const QByteArray& bytes) {
        f->write(bytes);
        pos += bytes.size();
    };
    emit_bytes(out);
    const int step = std::max(1, samples_step());

    for (const kvr::analog_data* ch : channels()) {
        out.clear();
        put_delimiter(out);
        put_int(out, 58, 6);
        end_line(out);
        out.append(id_line(ch->name()));
        end_line(out);
        out.append("Identification line 2");
        end_line(out);
        out.append(date);
        end_line(out);
        out.append("Identification line 4");
        end_line(out);
        out.append("Identification line 5");
        end_line(out);
        // Record 6: time response of node 1, direction 1, against node 1.
        put_int(out, 1, 5);
        put_int(out, 0, 10);
        put_int(out, 1, 5);
        put_int(out, 0, 10);
        put_node(out);
        put_node(out);
        end_line(out);
        // Record 7: real single precision, evenly spaced.
        put_int(out, 2, 10);
        put_int(out, (long long)m_declared, 10);
        put_int(out, 1, 10);
        append_value(out, 0.0);
        append_value(out, double(step) / ch->get_rate());
        append_value(out, 0.0);
        end_line(out);
        // Record 8: the abscissa is time in seconds; record 9 the ordinate;
        // records 10 and 11: no further data characteristics.
        put_axis(out, 17, "X-axis", "s");
        put_axis(out, 0, "4", "V");
        put_axis(out, 0, "NONE", "NONE");
        put_axis(out, 0, "NONE", "NONE");
        emit_bytes(out);

        // The channel's block, overwritten by its values as they come.
        m_positions.push_back(pos);
        for (quint64 l = 0; l < lines; ++l)
            emit_bytes(zero_line);
        out.clear();
        put_delimiter(out);
        emit_bytes(out);

        m_buffers.emplace_back();
        m_buffers.back().reserve(flush_bytes + line_bytes);
        m_counts.push_back(0);
    }
}

void recorder_unv::write(double value)
{
    const size_t width = m_buffers.size();
    if (width == 0)
        return;
    const size_t c = size_t(m_values % width);
    ++m_values;
    if (m_counts[c] >= m_declared)
        return;
    QByteArray& buffer = m_buffers[c];
    append_value(buffer, value);
    if (++m_counts[c] % values_per_line == 0)
        end_line(buffer);
    if (buffer.size() >= flush_bytes)
        flush(c);
}

void recorder_unv::flush(size_t channel)
{
    QFile* f = file();
    QByteArray& buffer = m_buffers[channel];
    if (!f || buffer.isEmpty())
        return;
    if (f->seek(m_positions[channel]))
        f->write(buffer);
    m_positions[channel] += buffer.size();
    buffer.resize(0);
}

void recorder_unv::finish_writing(bool final)
{
    if (file() && file()->isOpen())
        for (size_t c = 0; c < m_buffers.size(); ++c)
            flush(c);
    recorder::finish_writing(final);
}

} // namespace kvr::hw
