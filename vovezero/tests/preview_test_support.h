#pragma once

// Shared pieces of the preview pipeline's tests: WAV files, a capture of the
// pipeline's log lines, and the builder seam.

#include "../../kvr_hw/tests/wav_bytes.h"
#include "../src/preview/preview_task_p.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <cmath>

namespace preview_test {

// A 32-bit float mono WAV of `frames` frames at 1000 Hz.
inline QByteArray floatWav(int frames)
{
    QByteArray samples;
    for (int i = 0; i < frames; ++i)
        samples += wav_bytes::le(float(std::sin(i * 0.05) * 2.0));
    return wav_bytes::riff({wav_bytes::fmt(3, 1, 1000, 4, 32), wav_bytes::chunk("data", samples)});
}

// Lines that start with "[preview]", from any thread, with their message types.
class LogCapture
{
public:
    LogCapture()
    {
        self() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        self() = nullptr;
    }
    QStringList lines(QtMsgType type = QtInfoMsg)
    {
        const QMutexLocker lock(&mutex_);
        QStringList out;
        for (const auto& [t, text] : lines_)
            if (t == type)
                out << text;
        return out;
    }

private:
    static LogCapture*& self()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        LogCapture* capture = self();
        if (capture && text.startsWith(QLatin1String("[preview]"))) {
            const QMutexLocker lock(&capture->mutex_);
            capture->lines_.append({type, text});
            return;
        }
        if (capture && capture->previous_)
            capture->previous_(type, context, text);
    }

    QMutex mutex_;
    QList<std::pair<QtMsgType, QString>> lines_;
    QtMessageHandler previous_ = nullptr;
};

// Installs builders for one test and puts the real ones back afterwards.
struct BuilderSeam
{
    BuilderSeam(engine::preview::detail::build_function signal,
                engine::preview::detail::build_function spectrum)
        : oldSignal(engine::preview::detail::buildSignal.exchange(signal)),
          oldSpectrum(engine::preview::detail::buildSpectrum.exchange(spectrum))
    {
    }
    ~BuilderSeam()
    {
        engine::preview::detail::buildSignal.store(oldSignal);
        engine::preview::detail::buildSpectrum.store(oldSpectrum);
    }
    engine::preview::detail::build_function oldSignal;
    engine::preview::detail::build_function oldSpectrum;
};

} // namespace preview_test
