/*
 * Merges channels from one or more recorded files into one stream, with one player per distinct
 * path and one merger source per requested channel. Settings go to all the players, while rate,
 * ranges and play time are read from the first, which stands for the rest. During playback
 * correct_data_flow() suspends and resumes players so that neither the output backlog nor the lead
 * of one file over another grows past half the buffer.
 */
#include "kvr_hw/merger_files.h"

#include "frames.h"
#include "kvr_hw/analog_input.h"
#include "kvr_hw/player.h"

#include <QtDebug>

#include <algorithm>

namespace kvr::hw::merger {

files::files(std::vector<std::pair<QString, int>> entries, quint64 frames, QObject* parent)
    : inputs(frames, parent)
{
    for (const auto& [path, channel] : entries) {
        auto found = std::find_if(m_players.begin(), m_players.end(),
                                  [&path](const player* p) { return p->id() == path; });
        // A path met before reuses its player, so a file is opened once however many of its
        // channels are merged.
        player* p = found == m_players.end() ? nullptr : *found;
        const bool created = p == nullptr;
        if (created) {
            p = new player(this);
            p->start(path, -1.0);
            p->set_parameter(3, 100);
            p->set_target_samples(frames);
        }
        analog_input* input = p->ai(channel);
        if (!input) {
            qDebug() << "merger::files error init: invalid idx" << channel << "for file" << path;
            // A player that earlier entries use stays.
            if (created)
                delete p;
            continue;
        }
        // A new player is recorded only once its channel proved valid. The source count is taken
        // before add_source(), so it is the index of this player's first source: entries (A,0),
        // (A,1), (B,0) give m_first_source 0 and 2.
        if (created) {
            m_players.push_back(p);
            m_first_source.push_back(sources().size());
            connect(p, &QThread::finished, this, &files::playing_finished);
        }
        add_source(input);
    }
    if (!m_players.empty()) {
        const double r = m_players.front()->rate();
        init(r, rounded_frames(r * 100 * 0.1 * 5));
    } else {
        init(0.0, 0);
    }
}

files::~files()
{
    // The players deliver into this merger from their threads: they end first.
    for (player* p : m_players)
        p->stop();
}

void files::start()
{
    if (m_players.empty())
        return;
    const double r = m_players.front()->rate();
    // The merger starts before the players, so it is ready when their data arrives; if it fails,
    // no player is started.
    if (!inputs::start(QStringLiteral("files_merger"), r))
        return;
    // Reset before any player runs, so that an early finish is still counted.
    m_finished = 0;
    for (player* p : m_players) {
        p->purge();
        p->start(p->id(), 0.0);
    }
}

bool files::stop()
{
    // Players stop first, so none still delivers when the merger itself stops.
    for (player* p : m_players)
        p->stop();
    inputs::stop();
    return true;
}

void files::playing_finished()
{
    // The player's thread emits the signal, and the automatic connection queues it, so the count
    // changes in this object's thread.
    ++m_finished;
}

void files::set_target_samples(unsigned long long frames)
{
    set_frames_to_send(frames);
    for (player* p : m_players)
        p->set_target_samples(frames);
}

void files::set_ranges(player_file::frame_ranges::const_iterator first,
                       player_file::frame_ranges::const_iterator last)
{
    for (player* p : m_players)
        p->set_ranges(first, last);
    // Read only after the ranges are set, because they determine the length; the first player's
    // length then becomes the target for the merger and all the players.
    if (!m_players.empty())
        set_target_samples(m_players.front()->play_samples());
}

void files::set_custom_ranges(const QJsonArray& ranges)
{
    for (player* p : m_players)
        p->set_custom_ranges(ranges);
    if (!m_players.empty())
        set_target_samples(m_players.front()->play_samples());
}

QJsonArray files::custom_ranges() const
{
    return m_players.empty() ? QJsonArray() : m_players.front()->custom_ranges();
}

void files::set_play_all(bool value)
{
    for (player* p : m_players)
        p->set_play_all(value);
}

bool files::play_all() const
{
    return !m_players.empty() && m_players.front()->play_all();
}

void files::set_cyclic(bool value)
{
    for (player* p : m_players)
        p->set_cyclic(value);
}

bool files::cyclic() const
{
    return !m_players.empty() && m_players.front()->cyclic();
}

double files::play_time() const
{
    return m_players.empty() ? 0.0 : m_players.front()->play_time();
}

qulonglong files::play_samples() const
{
    return m_players.empty() ? 0 : m_players.front()->play_samples();
}

void files::correct_data_flow(const std::vector<quint64>& received)
{
    const quint64 h = buffer_size() / 2;
    // Too much is waiting to be sent, so every player pauses until the backlog has shrunk.
    if (size_to_send() > h) {
        for (player* p : m_players)
            p->suspend(true);
        return;
    }
    // A single player has no other to run ahead of, so it simply resumes.
    if (m_players.size() < 2) {
        for (player* p : m_players)
            p->suspend(false);
        return;
    }
    // Each player is judged by what its own sources received.
    size_t slowest = 0;
    for (size_t p = 1; p < m_players.size(); ++p)
        if (received[m_first_source[p]] < received[m_first_source[slowest]])
            slowest = p;
    const quint64 least = received[m_first_source[slowest]];
    // With h = 500 and 2000, 1400 and 1600 received, the leads are 600, 0 and 200, so only the
    // first player pauses. The slowest always runs, so the others can be caught up with, and since
    // least is the minimum the unsigned difference cannot wrap.
    for (size_t p = 0; p < m_players.size(); ++p)
        m_players[p]->suspend(p != slowest && received[m_first_source[p]] - least > h);
}

} // namespace kvr::hw::merger
