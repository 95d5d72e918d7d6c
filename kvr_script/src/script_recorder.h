#pragma once

#include <kvr_hw/recorder_wav.h>

#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

namespace kvr::scr::detail {

// The WAV recorder that scripts get: the same recorder, whose start requests
// take a relative "dir" under the folder its engine resolves it to instead of
// the process's working directory. A folder the engine cannot resolve (a
// relative one while no base folder is set) refuses the start with a
// "script" error line.
class script_recorder : public kvr::hw::recorder_wav
{
    Q_OBJECT

public:
    // Answers the absolute folder for a folder a script named, or an empty
    // string when it cannot be resolved.
    using resolver = std::function<QString(const QString&)>;

    script_recorder(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds,
                    resolver resolve, QObject* parent = nullptr);

public slots:
    bool start(double time, QString comment, QString dir, QString file_name);
    bool start(const QJsonObject& config);

private:
    resolver m_resolve;
};

} // namespace kvr::scr::detail
