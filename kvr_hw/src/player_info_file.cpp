/*
 * Keeps the JSON description of a recording in memory and in a sidecar named after the recording
 * with ".info" added. The constructor loads it, getters read from m_data, and missing keys come
 * out as empty or zero values instead of errors. Nested JSON objects are handed out as copies, so
 * setters change a copy and insert it back level by level. Saving goes through write_json(), which
 * replaces the whole file.
 */
#include "kvr_hw/player_info_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kvr::hw {

namespace {

const QString key_hw = QStringLiteral("hw");
const QString key_channels = QStringLiteral("channels");
const QString key_ranges = QStringLiteral("ranges");
const QString key_left = QStringLiteral("left");
const QString key_right = QStringLiteral("right");

// Ordinary lexicographic order of pairs, with NaN after every number so that a
// NaN in the input cannot break the sort's ordering requirement.
bool value_less(double a, double b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

// The second value counts only when the first ones are equivalent: (1, 5) comes before (1, 7),
// then (2, 0), then (NaN, 1).
bool range_less(const player_info_file::time_range& a, const player_info_file::time_range& b)
{
    if (value_less(a.first, b.first))
        return true;
    if (value_less(b.first, a.first))
        return false;
    return value_less(a.second, b.second);
}

} // namespace

player_info_file::player_info_file(QString recording_path, QObject* parent)
    : QObject(parent), m_path(recording_path + QStringLiteral(".info"))
{
    // A missing, unreadable or malformed sidecar leaves m_data empty and is not reported, so a
    // recording without one still opens.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject())
        m_data = doc.object();
}

QJsonObject player_info_file::hw() const
{
    return m_data.value(key_hw).toObject();
}

int player_info_file::channels() const
{
    return int(hw().value(key_channels).toArray().size());
}

// An index outside the list gives an empty object, from which unit() returns an empty string and
// color() 0.
QJsonObject player_info_file::channel_info(int i) const
{
    const QJsonArray list = hw().value(key_channels).toArray();
    if (i < 0 || i >= list.size())
        return QJsonObject();
    return list.at(i).toObject();
}

QString player_info_file::unit(int i) const
{
    return channel_info(i).value(QStringLiteral("unit")).toString();
}

int player_info_file::color(int i) const
{
    return channel_info(i).value(QStringLiteral("color")).toInt();
}

// Climbs the nested "parent" objects that recorder::get_state() writes, from the channel upwards,
// until a "node" text contains "analog_input". If none does, the missing parent of the last object
// ends the loop and an empty object is returned.
QJsonObject player_info_file::get_root(int i) const
{
    // Iterative, so a deeply nested chain costs no stack.
    QJsonObject object = channel_info(i);
    while (!object.isEmpty()) {
        if (object.value(QStringLiteral("node")).toString().contains(QStringLiteral("analog_input")))
            return object;
        object = object.value(QStringLiteral("parent")).toObject();
    }
    return object;
}

QString player_info_file::device() const
{
    return hw().value(QStringLiteral("name")).toString();
}

QString player_info_file::comment() const
{
    return m_data.value(QStringLiteral("comment")).toString();
}

// An unnamed channel, or an index outside the list, is labelled by its zero-based index, as in
// "input 0" when untranslated.
QString player_info_file::channel(int i) const
{
    const QString name = channel_info(i).value(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        return name;
    return tr("input") + u' ' + QString::number(i);
}

void player_info_file::get_ranges(std::back_insert_iterator<time_ranges> out) const
{
    const QJsonArray list = m_data.value(key_ranges).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject r = v.toObject();
        *out++ = time_range(r.value(key_left).toDouble(), r.value(key_right).toDouble());
    }
}

void player_info_file::set_hw(const QJsonObject& hw, bool save)
{
    m_data.insert(key_hw, hw);
    saved_if(save);
}

// The result of save() is not passed on; m_data keeps the change whether or not the write
// succeeds.
void player_info_file::saved_if(bool save)
{
    if (save)
        this->save();
}

// Replaces an existing entry and never adds one: with an index outside the list the channels stay
// as they are, though the save still takes place. Use append_channel() to add.
void player_info_file::set_channel_info(int i, const QJsonObject& object, bool save)
{
    QJsonObject h = hw();
    QJsonArray list = h.value(key_channels).toArray();
    if (i >= 0 && i < list.size())
        list.replace(i, object);
    h.insert(key_channels, list);
    set_hw(h, save);
}

void player_info_file::set_color(int i, int color, bool save)
{
    QJsonObject object = channel_info(i);
    object.insert(QStringLiteral("color"), color);
    set_channel_info(i, object, save);
}

void player_info_file::set_device(const QString& name, bool save)
{
    QJsonObject h = hw();
    h.insert(QStringLiteral("name"), name);
    set_hw(h, save);
}

void player_info_file::set_comment(const QString& comment, bool save)
{
    m_data.insert(QStringLiteral("comment"), comment);
    saved_if(save);
}

void player_info_file::set_rate(double rate, bool save)
{
    QJsonObject h = hw();
    h.insert(QStringLiteral("rate"), rate);
    set_hw(h, save);
}

void player_info_file::append_channel(const QJsonObject& object, bool save)
{
    QJsonObject h = hw();
    QJsonArray list = h.value(key_channels).toArray();
    list.append(object);
    h.insert(key_channels, list);
    set_hw(h, save);
}

// Sorts the caller's own container in place, then replaces the whole stored list. Duplicates are
// kept, and an empty range stores an empty list.
void player_info_file::set_ranges(time_ranges::iterator first, time_ranges::iterator last, bool save)
{
    std::sort(first, last, range_less);
    QJsonArray list;
    for (auto it = first; it != last; ++it)
        list.append(QJsonObject{{key_left, it->first}, {key_right, it->second}});
    m_data.insert(key_ranges, list);
    saved_if(save);
}

void player_info_file::clear(bool save)
{
    m_data = QJsonObject();
    saved_if(save);
}

// Replaces everything, so a caller that wants to keep other keys starts from a copy of data(), as
// player_file_mera does.
void player_info_file::set_data(const QJsonObject& data, bool save)
{
    m_data = data;
    saved_if(save);
}

bool player_info_file::save()
{
    return write_json(m_path, m_data);
}

// QSaveFile writes to a temporary file and commit() renames it over the target, so a failed write
// leaves the earlier sidecar whole. The directory must exist already; recorder::start() creates it
// first.
bool player_info_file::write_json(const QString& path, const QJsonObject& object)
{
    // Unbuffered, so that a short write shows in the count: Qt 6.4's buffered
    // save file commits a cut file when its last flush fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace kvr::hw
