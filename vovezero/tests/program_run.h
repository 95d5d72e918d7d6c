#pragma once

// One run of the built program (KVRD_VOVEZERO_EXE) with HOME in a new empty
// folder and none of the caller's XDG folders, so that no settings of the
// developer's reach it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

struct ProgramRun
{
    // -1: not ended within the time; -2: ended by a signal.
    int exitCode = -1;
    QString out;
    QString err;
};

// `platform` names the Qt platform of the run; empty: the environment's, or
// offscreen when it names none. `extra` is added to the environment. A run
// that does not end within the time is killed; what it wrote is kept.
inline ProgramRun runProgram(const QStringList& arguments, int timeoutMs, const QString& platform = QString(),
                             const QProcessEnvironment& extra = QProcessEnvironment())
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    if (!platform.isEmpty())
        env.insert("QT_QPA_PLATFORM", platform);
    else if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CACHE_HOME");
    env.insert(extra);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KVRD_VOVEZERO_EXE), arguments);
    ProgramRun result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Whether every line stands in text, in the given order.
inline bool inOrder(const QString& text, const QStringList& lines)
{
    qsizetype at = 0;
    for (const QString& line : lines) {
        const qsizetype found = text.indexOf(line, at);
        if (found < 0)
            return false;
        at = found + line.size();
    }
    return true;
}
