/*
 * Plays a recording made of a text header and one raw little-endian file per channel. The
 * constructor parses the header once, opens the data files it can use and passes the description
 * to the info sidecar. Reads then take positions counted in samples: the one-channel get_data()
 * seeks, reads and scales from a single file, and the interleaving one calls it for every channel
 * with the position lock held and merges the columns. Both stop at m_samples, the length of the
 * shortest data file, which keeps the channels aligned.
 */
#include "kvr_hw/player_file_mera.h"

#include "ini_file.h"
#include "windows1251.h"

#include <kvr_core/logger.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvr::hw {

namespace {

// Bytes read per piece, so that a long read needs no large byte buffer.
constexpr quint64 bytes_per_piece = quint64(1) << 20;

double number(const QString& text, double fallback)
{
    if (text.isNull())
        return fallback;
    return text.toDouble();
}

template <typename T>
T little(const char* p)
{
    return qFromLittleEndian<T>(p);
}

} // namespace

player_file_mera::player_file_mera(QObject* parent, QString path) : player_file(parent, path)
{
    read_header();
    // The header is the recording even when it says nothing usable.
    is_open = true;
}

player_file_mera::~player_file_mera()
{
    // The data files have no QObject parent, so nothing else frees or closes them.
    for (channel_file& ch : m_channels)
        delete ch.file;
}

// A section name from the header becomes part of a file name, so a name that could lead out of the
// header's folder is refused: "ch1.dat" passes, "a/b.dat" and "c:x.dat" do not.
bool player_file_mera::is_plain_file_name(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == QChar(0))
            return false;
    return !QDir::isAbsolutePath(name);
}

// The match is exact and case-sensitive: "R4" gives r4 and 4 bytes, "r4" gives false. On false
// both outputs keep their old values.
bool player_file_mera::parse_type(const QString& code, sample_type& type, int& bytes)
{
    static const struct
    {
        const char* code;
        sample_type type;
        int bytes;
    } known[] = {{"I1", sample_type::i1, 1}, {"U1", sample_type::u1, 1}, {"I2", sample_type::i2, 2},
                 {"U2", sample_type::u2, 2}, {"I4", sample_type::i4, 4}, {"I8", sample_type::i8, 8},
                 {"R4", sample_type::r4, 4}, {"R8", sample_type::r8, 8}};
    for (const auto& k : known) {
        if (code == QLatin1String(k.code)) {
            type = k.type;
            bytes = k.bytes;
            return true;
        }
    }
    return false;
}

void player_file_mera::read_header()
{
    QByteArray text;
    QIODevice* f = file();
    const bool readable = f && f->isOpen() && f->seek(0);
    if (readable)
        text = f->readAll();
    const ini_file ini(windows1251::decode(text));
    const QDir folder = QFileInfo(path()).absoluteDir();

    QString comment;
    QJsonArray list;
    for (const QString& section : ini.sections()) {
        if (section.compare(QLatin1String("MERA"), Qt::CaseInsensitive) == 0) {
            for (const QString& key : ini.keys(section))
                comment += key + QStringLiteral(" = ") + ini.value(section, key) + QStringLiteral("\n");
            continue;
        }
        const double freq = number(ini.value(section, QStringLiteral("Freq")), 0.0);
        // A channel without a usable rate cannot be played beside the others.
        if (!(freq > 0.0) || !std::isfinite(freq))
            continue;
        // The first valid rate becomes the recording's, even when its section is dropped further
        // down for its format or data file. Later sections must agree with it to within 1e-9.
        if (rate == 0.0)
            rate = freq;
        if (!(std::abs(freq - rate) < 1e-9))
            continue;
        const QString format = ini.value(section, QStringLiteral("YFormat"));
        channel_file ch;
        if (!parse_type(format, ch.type, ch.bytes))
            continue;
        const QString name = section + QStringLiteral(".dat");
        if (!is_plain_file_name(name)) {
            const QString line =
                QStringLiteral("channel \"%1\" of %2 skipped: its data file is not a plain file "
                               "name in the header's folder")
                    .arg(section, path());
            qWarning().noquote() << line;
            kvr::logger::warning(QStringLiteral("mera"), line);
            continue;
        }
        auto* data = new QFile(folder.filePath(name));
        if (!data->open(QIODevice::ReadOnly)) {
            // Not yet in m_channels, so the destructor would not reach it.
            delete data;
            continue;
        }
        ch.file = data;
        ch.k0 = number(ini.value(section, QStringLiteral("k0")), 0.0);
        // An absent scale means values as stored, not a channel of zeros.
        ch.k1 = number(ini.value(section, QStringLiteral("k1")), 1.0);
        const quint64 count = quint64(std::max<qint64>(data->size(), 0)) / quint64(ch.bytes);
        // The first channel sets the length and later ones can only lower it, so this test must
        // come before the push_back. A file of 1003 bytes in I2 holds 501 whole values; a second
        // channel with 400 brings m_samples down to 400.
        m_samples = m_channels.empty() ? count : std::min(m_samples, count);
        m_channels.push_back(ch);

        QJsonObject object;
        object.insert(QStringLiteral("name"), section);
        object.insert(QStringLiteral("color"), 255);
        object.insert(QStringLiteral("unit"), ini.value(section, QStringLiteral("YUnits")));
        object.insert(QStringLiteral("format"), format);
        object.insert(QStringLiteral("k0"), ch.k0);
        object.insert(QStringLiteral("k1"), ch.k1);
        object.insert(QStringLiteral("comment"), ini.value(section, QStringLiteral("Comment")));
        object.insert(QStringLiteral("ChanNo"), ini.value(section, QStringLiteral("ChanNo")).toInt());
        // Appended in step with m_channels, so an index means the same channel in the sidecar and
        // in get_data().
        list.append(object);
    }

    channels = int(m_channels.size());
    duration = rate > 0.0 ? double(m_samples) / rate : 0.0;
    m_columns.resize(m_channels.size());

    // The header describes the device and the channels; the ranges and the
    // keys other writers keep in the sidecar stay as they were.
    QJsonObject doc = file_info()->data();
    // Built from nothing, so keys that were stored inside "hw" before are dropped, unlike the
    // other top-level keys.
    QJsonObject hw;
    hw.insert(QStringLiteral("rate"), rate);
    hw.insert(QStringLiteral("channels"), list);
    doc.insert(QStringLiteral("hw"), hw);
    doc.insert(QStringLiteral("comment"), comment);
    // No sidecar is left beside a header that does not exist.
    file_info()->set_data(doc, readable);
}

quint64 player_file_mera::samples() const
{
    return m_samples;
}

// Appends n scaled values; raw must hold n whole values of the channel's type. A U1 byte of 200
// with k1 = 0.5 and k0 = -10 comes out as 90.
void player_file_mera::decode(const channel_file& ch, const char* raw, quint64 n,
                              std::back_insert_iterator<std::vector<double>> out) const
{
    const double k0 = ch.k0;
    const double k1 = ch.k1;
    const auto put = [&](double v) {
        *out++ = v * k1 + k0;
    };
    for (quint64 i = 0; i < n; ++i) {
        const char* p = raw + i * quint64(ch.bytes);
        switch (ch.type) {
        case sample_type::i1:
            put(double(qint8(*p)));
            break;
        case sample_type::u1:
            put(double(quint8(*p)));
            break;
        case sample_type::i2:
            put(double(little<qint16>(p)));
            break;
        case sample_type::u2:
            put(double(little<quint16>(p)));
            break;
        case sample_type::i4:
            put(double(little<qint32>(p)));
            break;
        case sample_type::i8:
            put(double(little<qint64>(p)));
            break;
        case sample_type::r4: {
            const quint32 w = little<quint32>(p);
            float f;
            std::memcpy(&f, &w, sizeof f);
            put(double(f));
            break;
        }
        case sample_type::r8: {
            const quint64 w = little<quint64>(p);
            double d;
            std::memcpy(&d, &w, sizeof d);
            put(d);
            break;
        }
        }
    }
}

// On return count is the number of values appended and pos the place to go on from. True means the
// end was reached in non-cyclic mode; false with a lowered count means a bad channel, a failed
// read or a cyclic read of an empty recording. With 100 samples, pos 90 and count 20, a cyclic
// read takes 90 to 99, wraps, takes 0 to 9 and returns pos 10.
bool player_file_mera::get_data(int channel, std::back_insert_iterator<std::vector<double>> out, quint64& pos,
                                quint64& count, bool cyclic)
{
    if (channel < 0 || channel >= int(m_channels.size())) {
        count = 0;
        return false;
    }
    const channel_file& ch = m_channels[size_t(channel)];
    const quint64 bytes = quint64(ch.bytes);
    const quint64 total = m_samples;
    const quint64 piece = std::max<quint64>(1, bytes_per_piece / bytes);
    quint64 cur = std::min(pos, total);
    quint64 delivered = 0;
    bool ok = ch.file->seek(qint64(cur * bytes));
    while (ok && delivered < count) {
        if (cur >= total) {
            // Without the test for zero, a cyclic read of an empty recording would wrap for ever.
            if (!cyclic || total == 0)
                break;
            cur = 0;
            ok = ch.file->seek(0);
            continue;
        }
        const quint64 n = std::min({count - delivered, total - cur, piece});
        m_raw.resize(qsizetype(n * bytes));
        const qint64 got = ch.file->read(m_raw.data(), qint64(n * bytes));
        if (got < 0) {
            ok = false;
            break;
        }
        // Bytes that do not fill a value are dropped. The next call seeks from pos again, so the
        // file's own position after a short read does not matter.
        const quint64 whole = quint64(got) / bytes;
        decode(ch, m_raw.constData(), whole, out);
        delivered += whole;
        cur += whole;
        // A file that became shorter than it was when opened.
        if (whole < n)
            ok = false;
    }
    count = delivered;
    if (!ok) {
        pos = cur;
        return false;
    }
    const bool at_end = cur >= total;
    // The interleaving overload takes a position at m_samples as the end, even in cyclic mode, so
    // a read that stops exactly there has to report 0 for playback to go on.
    if (at_end && cyclic)
        cur = 0;
    pos = cur;
    return at_end && !cyclic;
}

bool player_file_mera::get_data(double* data, quint64& pos, quint64& count, bool cyclic)
{
    if (m_channels.empty()) {
        count = 0;
        return true;
    }
    if (pos >= m_samples) {
        count = 0;
        return true;
    }
    const QMutexLocker lock(&m_position_lock);
    bool result = false;
    quint64 min_pos = 0;
    quint64 min_count = 0;
    for (size_t i = 0; i < m_channels.size(); ++i) {
        quint64 p = pos;
        quint64 c = count;
        m_columns[i].clear();
        // The call stands left of the ||, so that the remaining channels are still read after one
        // has reported the end.
        result = get_data(int(i), std::back_inserter(m_columns[i]), p, c, cyclic) || result;
        // The channel that delivered least decides for all: if one gives 500 frames and another
        // 480, 480 are returned and pos follows the shorter one.
        min_pos = i == 0 ? p : std::min(min_pos, p);
        min_count = i == 0 ? c : std::min(min_count, c);
    }
    const size_t width = m_channels.size();
    // Value c of frame j lands at j * width + c: with three channels, channel 1 of frame 2 goes to
    // index 7.
    for (quint64 j = 0; j < min_count; ++j)
        for (size_t c = 0; c < width; ++c)
            data[j * width + c] = m_columns[c][j];
    pos = min_pos;
    count = min_count;
    return result;
}

bool player_file_mera::get_data(double*, quint64&, bool, bool&)
{
    return true;
}

} // namespace kvr::hw
