#pragma once

// Capture of live metrics into a new training CSV: while the live measurement
// runs, one row of the chosen metric values (one per classifier parameter) is
// written on the first live tick after the row interval has passed, and
// flushed at once, so an interrupted capture loses no written row.
//
// File format (UTF-8, fields separated by ';', lines ended by '\n', values
// never quoted):
//   header: time;"<name 1>";"<name 2>"...   (quotes inside a name doubled)
//   row:    2025-01-31T12:00:00.250Z;<value 1>;<value 2>...
// The time stamp is UTC with milliseconds; values have up to 17 significant
// digits in the shorter of fixed and exponent notation.
//
// The file is created as a new file (O_CREAT|O_EXCL): an existing file or a
// symbolic link at the path is refused and left untouched. A capture ends by
// stop() (user, row limit, time limit, project change) or fail() (write
// failure, device lost); the rows written stay in the file in every case.
//
// Threads: GUI thread only; the session calls ingest() from the recorder's
// live tick.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

class ClassifierCapture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    // Monotonic milliseconds; only differences are used.
    using Clock = std::function<qint64()>;

    explicit ClassifierCapture(QObject* parent = nullptr);

    bool recording() const { return m_file.isOpen(); }
    int count() const { return m_count; }
    QString filePath() const { return m_filePath; }
    QString status() const { return m_status; }

    // Starts a capture into the new file `file` (path or local file URL):
    // names and sources ({port, metric: "value" | "rms" | "minimum" |
    // "maximum"}) one per parameter, maxPoints rows (0: no limit), maxSeconds
    // (0: no limit) and at least intervalMs between rows. {success: true} or
    // {success: false, error}; a refused start changes nothing.
    Q_INVOKABLE QVariantMap start(const QString& file, const QVariantList& names, const QVariantList& sources,
                                  int maxPoints, int maxSeconds, int intervalMs);
    // Ends a running capture; nothing without one.
    Q_INVOKABLE void stop();
    // The row spacing that `intervalMs` gives: rows wait for the recorder's
    // live tick, so the interval is rounded up to whole ticks (100 ms gives
    // 300 ms, 1000 ms gives 1200 ms); 0 for an interval below 1.
    Q_INVOKABLE int effectiveIntervalMs(int intervalMs) const;
    // Writes a row from the recorder's live channels when the data is fresh,
    // the row interval has passed and every source has a valid number.
    void ingest(const QVariantList& channels, bool fresh);
    // Ends a running capture, keeping its rows, and shows the message.
    void fail(const QString& message);

    // The clock that paces rows (tests); the default is steady.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void changed();

private:
    struct Source
    {
        int port;
        QString metric;
    };

    QString validate(const QVariantList& names, const QVariantList& sources, QStringList& cleanNames,
                     std::vector<Source>& parsed) const;
    bool writeLine(const QByteArray& line);
    QByteArray row(const QVariantList& channels) const;

    QFile m_file;
    QTimer m_timer;
    Clock m_clock;
    qint64 m_clockStart = 0;
    std::vector<Source> m_sources;
    int m_count = 0;
    int m_rowLimit = 0;
    int m_intervalMs = 1000;
    qint64 m_lastRowTime = -1;
    QString m_status;
    QString m_filePath;
};
