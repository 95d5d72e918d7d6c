/*
 * Holds what the readers of recordings share: the open file, a little-endian stream over it, the
 * info object with channel values and time ranges, and the walk through frame ranges. The iterator
 * form of get_data() cuts a request at range borders and hands each piece to the raw-pointer form,
 * which the format's reader supplies. That reader also has to set channels, rate, duration and
 * data_start, on which the methods here rely.
 */
#include "kvr_hw/player_file.h"

#include "frames.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

#include <algorithm>

namespace kvr::hw {

namespace {

// The vector behind a back-insert iterator (its standard protected member),
// so that frames can be read straight into it.
std::vector<double>& container_of(std::back_insert_iterator<std::vector<double>> it)
{
    struct access : std::back_insert_iterator<std::vector<double>>
    {
        explicit access(std::back_insert_iterator<std::vector<double>> i) : back_insert_iterator(i) {}
        std::vector<double>* get() const { return container; }
    };
    // The temporary copy points to the same vector, so the reference stays good after it is gone.
    return *access(it).get();
}

} // namespace

player_file::player_file(QObject* parent, QString path) : QObject(parent), m_path(path)
{
    m_info = new player_info_file(path, this);
    auto* file = new QFile(path);
    // Kept even if opening fails, so the destructor has a file to close; the stream is created
    // only for an open one.
    m_file = file;
    if (file->open(QIODevice::ReadOnly)) {
        m_stream = new QDataStream(file);
        m_stream->setByteOrder(QDataStream::LittleEndian);
        m_stream->setFloatingPointPrecision(QDataStream::SinglePrecision);
        is_open = true;
    } else {
        qDebug() << "player_file:" << path << file->errorString();
    }
}

player_file::~player_file()
{
    // The stream goes first, since it reads from the file.
    delete m_stream;
    m_file->close();
    delete m_file;
}

quint64 player_file::samples() const
{
    // Needs duration and rate to be set; a reader that counts its frames has its own samples(), as
    // the krec one does.
    return frames_from_seconds(duration, rate);
}

QDateTime player_file::creation_time() const
{
    if (!m_file)
        return QDateTime();
    return QFileInfo(m_path).birthTime();
}

void player_file::seek_to_start()
{
    m_file->seek(qint64(data_start));
}

QString player_file::description() const
{
    return m_info->comment();
}

void player_file::set_ranges(time_ranges::iterator first, time_ranges::iterator last)
{
    m_info->set_ranges(first, last, false);
    m_info->save();
}

void player_file::get_ranges(std::back_insert_iterator<time_ranges> out) const
{
    m_info->get_ranges(out);
}

QJsonObject player_file::root(int channel) const
{
    return m_info->get_root(channel);
}

double player_file::factor(int channel, const QString& key) const
{
    const double v = root(channel).value(key).toDouble();
    // A missing key reads as 0, which is no usable factor, so it becomes 1. offset() does not come
    // through here, as 0 is a valid offset.
    return v == 0.0 ? 1.0 : v;
}

double player_file::reference(int channel) const
{
    return factor(channel, QStringLiteral("reference"));
}

double player_file::sensitivity(int channel) const
{
    return factor(channel, QStringLiteral("sensitivity"));
}

double player_file::gain(int channel) const
{
    return factor(channel, QStringLiteral("gain"));
}

double player_file::offset(int channel) const
{
    return root(channel).value(QStringLiteral("offset")).toDouble();
}

int player_file::color(int channel) const
{
    return root(channel).value(QStringLiteral("color")).toInt();
}

QString player_file::info() const
{
    return tr("rate: ") + QString::number(rate, 'f', 0) + tr(" hz") + QStringLiteral(";\r\n") + tr("time: ") +
           QString::number(duration, 'g', 6) + tr(" sec") + QStringLiteral(";\r\n") + QStringLiteral("\r\n") +
           m_info->comment();
}

void player_file::get_ranges_indices(std::back_insert_iterator<frame_ranges> out) const
{
    // Straight from disk, so that ranges saved a moment ago are seen.
    bool any = false;
    QFile file(m_info->file_path());
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray list =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("ranges")).toArray();
        for (const QJsonValue& v : list) {
            const QJsonObject r = v.toObject();
            const quint64 left = frames_from_seconds(r.value(QStringLiteral("left")).toDouble(), rate);
            const quint64 right = frames_from_seconds(r.value(QStringLiteral("right")).toDouble(), rate);
            // Empty and reversed ranges are skipped; if none is left, the whole recording stands
            // in.
            if (left < right) {
                *out++ = frame_range(left, right);
                any = true;
            }
        }
    }
    if (!any)
        *out++ = frame_range(0, samples());
}

// On entry count is the number of frames wanted, on return the number appended to out; true means
// the end was reached. With ranges 0-100 and 500-600 in a longer file, pos 80 and count 50, it
// reads 20 frames from 80, jumps to 500, reads 30 more and leaves pos at 530.
bool player_file::get_data(frame_ranges::const_iterator first, frame_ranges::const_iterator last,
                           std::back_insert_iterator<std::vector<double>> out, quint64& pos, quint64& count,
                           bool cyclic)
{
    const quint64 width = quint64(std::max(channels, 0));
    if (width == 0 || count == 0) {
        count = 0;
        return true;
    }
    std::vector<double>& target = container_of(out);

    // Ranges that cover no frame (start >= end) take no part in the walk.
    const auto usable = [](const frame_range& r) {
        return r.first < r.second;
    };
    const auto containing = [&](quint64 p) {
        return std::find_if(first, last, [p](const frame_range& r) { return r.first <= p && p < r.second; });
    };
    const quint64 wanted = count;
    quint64 got = 0;
    for (;;) {
        quint64 p = pos;
        auto range = containing(p);
        // Outside the ranges, play goes on at the first listed one that starts later or, when
        // cyclic, back at the first usable one.
        if (range == last) {
            range = std::find_if(first, last, [&](const frame_range& r) { return usable(r) && r.first > p; });
            if (range == last && cyclic)
                range = std::find_if(first, last, usable);
            if (range == last) {
                count = got;
                return true;
            }
            p = range->first;
            range = containing(p);
        }
        quint64 chunk = std::min(wanted - got, range->second - p);
        pos = p;
        const size_t at = target.size();
        // Grown for the full piece so the reader can write straight into it, then cut back to what
        // it delivered.
        target.resize(at + size_t(chunk * width));
        const bool end = get_data(target.data() + at, pos, chunk, cyclic);
        chunk = std::min(chunk, wanted - got);
        target.resize(at + size_t(chunk * width));
        got += chunk;
        // A reader that delivers nothing without reporting the end would make
        // this loop spin for ever: what was read so far is the end.
        if (end || chunk == 0) {
            count = got;
            return true;
        }
        if (got >= wanted) {
            count = got;
            return false;
        }
    }
}

void player_file::purge_buffer()
{
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<char>().swap(m_scratch);
}

} // namespace kvr::hw
