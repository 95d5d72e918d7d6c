#include "kvrd/data/sync/r_base.h"

#include <QCryptographicHash>

namespace kvrd::data::sync {

r_base::r_base(syncState initial) : state(initial) {}

void r_base::compareValues()
{
    const QByteArray remote = QCryptographicHash::hash(remoteData(), QCryptographicHash::Sha256);
    const QByteArray local = QCryptographicHash::hash(localData(), QCryptographicHash::Sha256);
    state = remote == local ? BOTH : NOT_EQ;
    emit changed();
}

} // namespace kvrd::data::sync
