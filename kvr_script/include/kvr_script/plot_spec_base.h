#pragma once

#include "kvr_script/plot_tool.h"

#include <QJsonArray>

#include <vector>

namespace kvr::scr::plot::spec {

// The base line of the spectrum tools: the line values smoothed by a centred
// moving average of half width `factor`.
class KVR_SCRIPT_EXPORT base : public kvr::scr::plot::tool, public std::vector<double>
{
    Q_OBJECT
    Q_PROPERTY(int factor READ factor WRITE set_factor NOTIFY factor_changed)

public:
    // "factor" below 1 becomes 1; "data" is read but replaced at the next update.
    base(const QJsonObject& description, QObject* parent);

    int factor() const { return m_factor; }
    QJsonArray data() const;
    // Recomputes the base line from the values; empty for a negative factor.
    void update(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last);
    QJsonObject to_json() const override;

public slots:
    void set_factor(int factor);

signals:
    void factor_changed();

private:
    int m_factor = 1;
};

} // namespace kvr::scr::plot::spec
