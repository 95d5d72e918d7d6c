#pragma once

// The program's application log, published to the UI as "applicationLog".
//
// - Every Qt message of the process passes a process-wide message handler into
//   the core file logger (kvr::logger), which writes the rotating files below
//   logDirectory.
// - Every line the logger writes comes back through its viewer signal into a
//   bounded pending queue, which the GUI thread drains every 80 ms into the
//   panel's rows (LogStore), shown newest first and filtered by level and search.
// - UI notices enter through writeEvent().
//
// Threads. writeEvent() and the message handler run on any thread; the viewer
// signal is handled in the logger's thread. Both only append to the pending
// queue under its lock. The store, the filters, the counters and the status
// belong to the GUI thread. The handler's state (the active model and the
// handler it replaced) is guarded by one process-wide mutex, so only one
// started LogModel may exist at a time. The destructor shuts the logger down
// for good: the logger cannot start again in the same process.

#include "vovezero/log/log_entry.h"
#include "vovezero/log/log_store.h"

#include <QList>
#include <QMutex>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QUrl>

class LogModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
    Q_PROPERTY(QString levelFilter READ levelFilter WRITE setLevelFilter NOTIFY filterChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(QString logDirectory READ logDirectory CONSTANT)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY statusChanged)

public:
    static constexpr int queueCapacity = 5000;
    static constexpr int discardStep = 500;
    static constexpr int drainBatch = 200;
    static constexpr int drainIntervalMs = 80;
    static constexpr int maxMessageLength = 16384;
    static constexpr int maxSourceLength = 256;

    explicit LogModel(QObject* parent = nullptr);
    ~LogModel() override;

    // Starts the logger and installs the message handler; once.
    void start();

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    QString levelFilter() const { return levelFilter_; }
    void setLevelFilter(const QString& filter);
    int count() const { return rowCount(); }
    int unreadCount() const { return unreadCount_; }
    QString logDirectory() const { return logDirectory_; }
    QString statusMessage() const { return statusMessage_; }
    bool exporting() const { return exporting_; }

    Q_INVOKABLE void writeEvent(const QString& level, const QString& source, const QString& message);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void markRead();
    Q_INVOKABLE bool copyRow(int row);
    Q_INVOKABLE void saveVisible(const QUrl& target);
    Q_INVOKABLE void openFolder();

    // "timestamp\tLEVEL\tsource\tmessage" of a visible row (panel order).
    QString rowText(int row) const;

    // One drain step of the timer: moves up to 200 pending events into the
    // panel. Public so that tests drain without waiting for the timer.
    void drain();

    // Turns one Qt message into an event; called by the message handler.
    void captureQt(QtMsgType type, const QMessageLogContext& context, const QString& message);

    const LogStore& store() const { return store_; }

signals:
    void filterChanged();
    void countChanged();
    void unreadCountChanged();
    void statusChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void enqueue(LogEntry entry);
    void takeViewerLine(const QString& level, const QString& date, const QString& time, const QString& tag,
                        const QString& text);
    void setFilter(QString& field, const QString& value);

    LogStore store_;
    QTimer drainTimer_;
    QMutex queueLock_;
    QList<LogEntry> pending_;
    int dropped_ = 0;
    int unreadCount_ = 0;
    QString searchText_;
    QString levelFilter_ = QStringLiteral("all");
    QString logDirectory_;
    QString statusMessage_;
    bool started_ = false;
    bool loggerReady_ = false;
    bool exporting_ = false;
};
