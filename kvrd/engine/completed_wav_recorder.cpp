/*
 * Patches the WAV sizes and flushes while the file is still open, then lets the base class finish
 * it and reports the path and result.
 */
#include "completed_wav_recorder.h"

#include <QFile>

namespace kvrd::engine {

completed_wav_recorder::completed_wav_recorder(const std::vector<kvr::analog_data*>& channels,
                                               double prehistory_seconds, QObject* parent)
    : kvr::hw::recorder_wav(channels, prehistory_seconds, parent)
{
}

completed_wav_recorder::~completed_wav_recorder()
{
    completionCallback = nullptr;
}

void completed_wav_recorder::finish_writing(bool final)
{
    QString path;
    bool ok = false;
    QFile* f = file();
    if (f && f->isOpen()) {
        path = f->fileName();
        if (!write_failed()) {
            wirte_sizes();
            flush_values();
            ok = f->flush() && !write_failed();
        }
    }
    kvr::hw::recorder_wav::finish_writing(final);
    if (final && started) {
        // Cleared before the callback runs, so finishing again from inside it, or later, reports
        // nothing until started is set again.
        started = false;
        if (completionCallback)
            completionCallback(path, ok);
    }
}

} // namespace kvrd::engine
