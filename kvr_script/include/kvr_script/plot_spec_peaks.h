#pragma once

#include "kvr_script/plot_tool.h"

#include <vector>

namespace kvr::scr::plot::spec {

// The peaks of the spectrum tools: ascending line indices of the lines that
// stand at least `level` above the base line.
class KVR_SCRIPT_EXPORT peaks : public kvr::scr::plot::tool, public std::vector<int>
{
    Q_OBJECT
    // The property reads the level truncated and writes whole numbers only.
    Q_PROPERTY(double level READ level WRITE set_level NOTIFY level_changed)

public:
    // "level" of 0 or less becomes 1; "indices" is read but replaced at the next update.
    peaks(const QJsonObject& description, QObject* parent);

    int level() const { return static_cast<int>(m_level); }
    double stored_level() const { return m_level; }
    void update(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last,
                std::vector<double>::const_iterator base_first,
                std::vector<double>::const_iterator base_last);
    QJsonObject to_json() const override;

public slots:
    void set_level(int level);

signals:
    void level_changed();

private:
    double m_level = 1.0;
};

} // namespace kvr::scr::plot::spec
