#pragma once

#include "kvr_hw_global.h"
#include "merger_inputs.h"
#include "player_file.h"

#include <QJsonArray>
#include <QString>

#include <utility>
#include <vector>

namespace kvr::hw {
class player;
} // namespace kvr::hw

namespace kvr::hw::merger {

// Merges channels of several recordings: one playback driver per distinct
// recording, played fast (speed 100), kept in step by suspending the players
// that run more than half a ring ahead of the slowest one. Each entry names a
// recording and one of its channels; entries of one recording share its
// player. The ring holds 50 seconds of frames per source.
class KVR_HW_EXPORT files : public inputs
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray custom_ranges READ custom_ranges WRITE set_custom_ranges)
    Q_PROPERTY(double play_time READ play_time)
    Q_PROPERTY(qulonglong play_samples READ play_samples)
    Q_PROPERTY(bool play_all READ play_all WRITE set_play_all)
    Q_PROPERTY(bool cyclic READ cyclic WRITE set_cyclic)

public:
    // An entry whose channel the recording does not have is skipped.
    files(std::vector<std::pair<QString, int>> entries, quint64 frames, QObject* parent = nullptr);
    ~files() override;

    using inputs::start;

    const std::vector<kvr::hw::player*>& players() const { return m_players; }
    int finished_players() const { return m_finished; }

    void set_target_samples(unsigned long long frames);
    // Every player's ranges; frames to send becomes the first player's play_samples().
    void set_ranges(player_file::frame_ranges::const_iterator first,
                    player_file::frame_ranges::const_iterator last);
    virtual void set_custom_ranges(const QJsonArray& ranges);
    virtual QJsonArray custom_ranges() const;
    virtual void set_play_all(bool value);
    virtual bool play_all() const;
    void set_cyclic(bool value);
    bool cyclic() const;
    double play_time() const;
    qulonglong play_samples() const;

    void correct_data_flow(const std::vector<quint64>& received) override;

public slots:
    // Starts the merger and plays every recording from its first range.
    virtual void start();
    bool stop() override;

private slots:
    void playing_finished();

private:
    std::vector<kvr::hw::player*> m_players;
    // The first source of each player: all sources of one player receive alike.
    std::vector<size_t> m_first_source;
    int m_finished = 0;
};

} // namespace kvr::hw::merger
