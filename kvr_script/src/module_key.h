#pragma once

#include <QByteArray>
#include <QUuid>

namespace kvr::scr::detail {

// The key of ".kvrlib" modules: a fixed identifier of the library, used as its
// 32 lower-case hexadecimal digits. It keeps module text from being read at a
// glance; it is no secret. Modules scrambled under another key do not load.
inline QByteArray module_key()
{
    return QUuid(QStringLiteral("{fb9ebd6f-860c-4c46-91a3-a844207e502d}")).toString(QUuid::Id128).toLatin1();
}

// Byte i of the module combined by exclusive-or with byte i modulo 32 of the
// key text; applying it twice gives the original bytes back.
inline void scramble_module(QByteArray& bytes)
{
    const QByteArray key = module_key();
    char* data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(data[i] ^ key[i % key.size()]);
}

} // namespace kvr::scr::detail
