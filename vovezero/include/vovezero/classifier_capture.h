#pragma once

// Stand-in of the capture of live metrics for classifier training: only what
// the project session uses of it (ingest, stop, fail). A capture runs while
// its output file is open. The capture itself replaces this class and keeps
// the test seam.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class ClassifierCapture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool recording READ recording NOTIFY statusChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    explicit ClassifierCapture(QObject* parent = nullptr);

    bool recording() const { return m_recording; }
    QString status() const { return m_status; }

    // Adds the recorder's live channel values to a running capture.
    void ingest(QList<QVariant> channels, bool receiving);
    // Ends a running capture; nothing without one.
    void stop();
    // Ends a running capture and shows the message.
    void fail(const QString& message);

    // Test seam: a capture runs (its output file is open), and what it was fed.
    void setTestRecording(bool recording);
    int ingestCount() const { return m_ingestCount; }
    QList<QVariant> lastChannels() const { return m_lastChannels; }
    bool lastReceiving() const { return m_lastReceiving; }

signals:
    void statusChanged();

private:
    bool m_recording = false;
    QString m_status;
    int m_vectors = 0;
    int m_ingestCount = 0;
    QList<QVariant> m_lastChannels;
    bool m_lastReceiving = false;
};
