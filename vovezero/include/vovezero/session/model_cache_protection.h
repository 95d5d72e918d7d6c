#pragma once

// The prepared-model folders that open scheme views use, shared between the
// project maintenance and every running cache job. A key is a folder path made
// clean and case-folded. `keys` is read and changed only with `mutex` held;
// a cache job decides "unprotected" and moves the folder aside under one lock.

#include <QMutex>
#include <QSet>
#include <QString>

class ModelCacheProtection
{
public:
    // The key of a folder path: cleaned (no "." or "..", no doubled
    // separators), then case-folded.
    static QString key(const QString& path);

    // Adds the folder's key; an empty path is ignored.
    void protect(const QString& path);
    void releaseAll();
    bool isProtected(const QString& path) const;

    QMutex mutex;
    QSet<QString> keys;
};
