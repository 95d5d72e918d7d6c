#pragma once

#include <kvr_hw/recorder_wav.h>

#include <QString>

#include <functional>
#include <vector>

namespace kvr {
class device;
}

namespace kvrd::engine {

// The WAV writer of a point recorder: a recorder_wav that reports the end of
// each accepted start once through a callback, with the file's path and
// whether its sizes were patched and flushed without error. The callback runs
// where the file is finished (the data thread at the time limit, the caller's
// thread on a stop), under the device's input lock: it only posts.
class completed_wav_recorder : public kvr::hw::recorder_wav
{
    Q_OBJECT

public:
    using completion = std::function<void(const QString& path, bool ok)>;

    completed_wav_recorder(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds,
                           QObject* parent = nullptr);
    // Drops the callback first: a recording running now stays on disk,
    // finished, but is never reported.
    ~completed_wav_recorder() override;

    void finish_writing(bool final) override;

    // The device whose input lock guards this writer; null once it is gone.
    kvr::device* recording_device() const { return device(); }
    // False once the writer stopped for good (a channel was deleted, the
    // device's rate changed or the device went away): it would never write.
    bool records() const { return device() != nullptr && !channels().empty(); }

    completion completionCallback;
    bool started = false;
};

} // namespace kvrd::engine
