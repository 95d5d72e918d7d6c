#pragma once

// The user's change set of the rolling-bearing catalogue:
//   {"version": 1, "added": [record...], "removed": [record...]}
// with records {"id": text, "entry": catalogue entry}. "added" holds entries
// the user added ("user:" + UUID ids, normalised entries), oldest first;
// "removed" holds the entries the user removed with the ids they had, as a
// stack whose last record is the one that restoring brings back. Members that
// the program does not know are kept: every write starts from the set in use.

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vovezero::catalog {

// {"version": 1, "added": [], "removed": []}
QJsonObject defaultChangeSet();

// Whether a change file's object may be used over the shipped entries (with
// their ids): version 1, both arrays, every "added" record a new valid user id
// with an entry in exactly its normalised form, every "removed" record an id
// not removed before whose entry is the known entry of that id (or any
// well-formed entry when the id is a "bundled:" one the shipped file no
// longer has).
bool isAcceptableChangeSet(const QJsonObject& changes, const QJsonArray& shipped,
                           const QStringList& shippedIds);

// The ids of every "removed" record.
QSet<QString> removedIds(const QJsonObject& changes);

// A copy of changes with record appended to its array "added" or "removed".
QJsonObject withRecord(QJsonObject changes, const QString& array, const QString& id,
                       const QJsonObject& entry);

} // namespace vovezero::catalog
