#pragma once
// Loading a test shim library into a child process.

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>

// The dynamic loader splits LD_PRELOAD at spaces and colons, so a shim under a
// folder such as "~/Рабочая папка" would not load: the shim goes by its file
// name, and its folder leads LD_LIBRARY_PATH, which is split at colons only.
// The shim is loaded ahead of a sanitizer runtime, which is told to allow it.
inline void preloadShim(QProcessEnvironment& environment, const QString& shim)
{
    const QFileInfo file(shim);
    const QString folders = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       folders.isEmpty() ? file.absolutePath() : file.absolutePath() + u':' + folders);
    environment.insert(QStringLiteral("LD_PRELOAD"), file.fileName());
    environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":verify_asan_link_order=0"));
}
