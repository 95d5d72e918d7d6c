/*
 * Keeps the latest channel vector and counts those that arrive while recording and receiving are
 * both on.
 */
#include "vovezero/classifier_capture.h"

ClassifierCapture::ClassifierCapture(QObject* parent) : QObject(parent) {}

void ClassifierCapture::ingest(QList<QVariant> channels, bool receiving)
{
    ++m_ingestCount;
    m_lastChannels = std::move(channels);
    m_lastReceiving = receiving;
    if (m_recording && receiving)
        ++m_vectors;
}

void ClassifierCapture::stop()
{
    if (!m_recording)
        return;
    // The count survives the stop, so the status can report it.
    m_recording = false;
    m_status = QStringLiteral("Запись завершена. Векторов: %1.").arg(m_vectors);
    emit statusChanged();
}

void ClassifierCapture::fail(const QString& message)
{
    m_recording = false;
    m_status = message;
    emit statusChanged();
}

// Either switch value sets the count back to zero.
void ClassifierCapture::setTestRecording(bool recording)
{
    m_recording = recording;
    m_vectors = 0;
    emit statusChanged();
}
