#pragma once

#include "kvrd/kvrd_global.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>

namespace kvrd::data::sync {

// The state of a sync record and of a project's sync container. The names
// are also the texts that views show for a state.
enum syncState
{
    LOCAL = 0,  // in the project only, or built from the project and not compared yet
    REMOTE = 1, // on the server only
    BOTH = 2,   // both sides exist and are equal
    NOT_EQ = 3  // both sides exist and differ, or one side is invalid
};

// One item that synchronisation compares between the open project and the
// server: its local side, its remote side and the state between them.
//
// The two sides are compared by the SHA-256 digests of the bytes that
// localData() and remoteData() give; each kind produces them with one
// serialisation for both sides, so equal content always gives equal bytes.
// A record is created without a parent, deleted through this base by whoever
// created it (normally the project's sync container), and lives in the thread
// of that owner; nothing here locks.
class KVRD_EXPORT r_base : public QObject
{
    Q_OBJECT

public:
    explicit r_base(syncState initial);

    // Takes the element that the server lists for this item as the remote
    // side. A record in REMOTE has no local side and stays REMOTE (the
    // options record's rule for invalid data excepted).
    virtual void setRemoteData(const QJsonValue& element) = 0;
    // The bytes that stand for each side; no side effects.
    virtual QByteArray localData() const = 0;
    virtual QByteArray remoteData() const = 0;
    // Writes the remote side into the project in the states the kind names
    // (never in LOCAL) and emits changed().
    virtual void saveToLocal() = 0;

    // BOTH when the digests of the two sides are equal, NOT_EQ otherwise;
    // emits changed() on every call, also when the state stays. Called by the
    // record kinds from setRemoteData() and saveToLocal().
    void compareValues();

    // Set by the constructor and compareValues(); the kinds' own rules and
    // the sync processes also set it directly.
    syncState state;

signals:
    void changed();
};

} // namespace kvrd::data::sync
