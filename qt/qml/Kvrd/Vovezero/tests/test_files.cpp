#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtQml/qqml.h>

namespace {

void registerTestFiles()
{
    qmlRegisterSingletonType<TestFiles>("Kvrd.Vovezero.Testing", 1, 0, "TestFiles",
                                        [](QQmlEngine*, QJSEngine*) -> QObject* { return new TestFiles; });
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerTestFiles)

TestFiles::TestFiles(QObject* parent) : QObject(parent) {}

QString TestFiles::folder() const
{
    return m_folder.path();
}

QVariantMap TestFiles::read(const QString& path) const
{
    const QFileInfo info(path);
    QVariantMap answer{{QStringLiteral("exists"), info.exists()},
                       {QStringLiteral("isFile"), info.isFile()},
                       {QStringLiteral("size"), info.size()}};
    QFile file(path);
    QByteArray bytes;
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    answer.insert(QStringLiteral("text"), QString::fromUtf8(bytes));
    answer.insert(QStringLiteral("byteOrderMark"), bytes.startsWith("\xEF\xBB\xBF"));
    return answer;
}

bool TestFiles::write(const QString& path, const QString& text) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

QStringList TestFiles::files(const QString& folder, const QString& pattern) const
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

QUrl TestFiles::url(const QString& path) const
{
    return QUrl::fromLocalFile(path);
}
