#pragma once

// The program's reader of stored diagnostic results (table pointResults of
// the project database) and the revision-tracked cache of its record-list
// replies.
//
// readResults() answers one JSON reply: {"ok": true, "data": ...},
// {"ok": false, "errorMessage": text}, or an empty object when cancelled. It
// holds no state: every call adds its own read-only connection
// ("vovezero-read-{uuid}") and removes it on every way out, so calls on any
// number of threads never share a database handle. Every value reaches SQL as
// a bound value.
//
// Threads. readResults() runs on any thread. SummaryReadCache and its
// persistent connection belong to the thread that created it (the GUI
// thread); it has no lock.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace vovezero {

// pairs: object UUID and point UUID alternately (an unpaired last string is
// ignored). pointStates selects the light row form and turns off the tag
// list, the master-value sample and the snapshot merge.
QJsonObject readResults(const QString& databasePath, const QList<QString>& pairs, const QJsonObject& options,
                        bool pointStates, const std::shared_ptr<std::atomic<bool>>& cancelFlag);

// Remembers record-list replies per request while the database stays as it
// was. The revision (never 0 when valid) changes whenever the file is
// replaced, resized or touched, or any other connection commits (SQLite's
// data_version), and every change drops all stored replies, so a reply from
// an older revision is never answered.
class SummaryReadCache
{
public:
    SummaryReadCache();
    ~SummaryReadCache();
    SummaryReadCache(const SummaryReadCache&) = delete;
    SummaryReadCache& operator=(const SummaryReadCache&) = delete;

    // Drops every reply and the connection, forgets the file, and moves to a
    // new revision.
    void clear();
    // 0 when the database is missing or cannot be read.
    unsigned long long revision(const QString& databasePath);
    bool isCurrent(const QString& databasePath, unsigned long long revision);
    // revision becomes revision(databasePath); the stored reply or an empty object.
    QJsonObject lookup(const QString& databasePath, const QList<QString>& pairs, const QJsonObject& options,
                       unsigned long long& revision);
    // Stores a successful reply when the revision is still current and its
    // cost (key bytes + 4 x compact reply bytes) is at most 4194304.
    void remember(const QString& databasePath, const QList<QString>& pairs, const QJsonObject& options,
                  unsigned long long revision, const QJsonObject& response);

    // The same under a key made beforehand, on any thread, by key(); remember
    // takes the reply's compact size in bytes as measured there (a negative
    // size stores nothing).
    static constexpr qsizetype maximumCost = 4194304;
    // The compact JSON text of {"pairs": [...], "options": {...}}.
    static QByteArray key(const QList<QString>& pairs, const QJsonObject& options);
    // Whether a reply under this key could be stored at all.
    static bool mayHold(const QByteArray& key) { return key.size() <= maximumCost; }
    // The compact size of a reply, or -1 when one under this key could not be
    // stored in any case (so nothing is serialised for it).
    static qsizetype replyBytes(const QByteArray& key, const QJsonObject& response);
    QJsonObject lookup(const QString& databasePath, const QByteArray& key, unsigned long long& revision);
    void remember(const QString& databasePath, const QByteArray& key, unsigned long long revision,
                  const QJsonObject& response, qsizetype responseBytes);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace vovezero
