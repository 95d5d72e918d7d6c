// Import of a training CSV into the project's content-addressed data folder.
#include "csv_test_support.h"
#include "vovezero/classifier/csv_import.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace vovezero::classifier;
using csv_test::writeFile;

namespace {

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// importCsv() takes the project file's path and the source path, returns the stored path relative
// to the project folder, and answers a failure with an empty path plus a text in error. init()
// runs before each test function, so no test depends on files left by another.
class TestClassifierCsvImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_project;

private slots:
    void init()
    {
        // removeRecursively() deletes the temporary directory itself too, so mkpath() has to
        // create it again along with project. Without this clean-up the file that refuses() puts
        // at the data folder's path would block failedCopyLeavesNoTarget().
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path() + "/project"));
        // Only the last suffix is dropped for the folder name: plant.v2.kvrd gives
        // plant.v2.classifier-data. The project file itself is not created here; its path is
        // enough.
        m_project = m_dir.filePath("project/plant.v2.kvrd");
    }

    // The same content twice is stored once under the same relative path; other
    // content gets a copy of its own.
    void storesContentOnce()
    {
        const QByteArray a = "t;a\n0;1\n";
        const QString first = writeFile(m_dir, "first.csv", a);
        const QString again = writeFile(m_dir, "again.csv", a);
        QString error;
        const QString relative = importCsv(m_project, first, error);
        QCOMPARE(error, QString());
        QCOMPARE(relative, "plant.v2.classifier-data/" + sha256(a) + ".csv");
        const QString target = m_dir.filePath("project/" + relative);
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), a);
        copy.close();

        const QDateTime stamp = QFileInfo(target).lastModified();
        QVERIFY(QFile::remove(first)); // the second import must not need the first source
        // The time moves back 100 seconds, because a rewrite right after the first import could
        // otherwise carry almost the same time as the original copy.
        QFile touch(target);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(touch.setFileTime(stamp.addSecs(-100), QFileDevice::FileModificationTime));
        touch.close();
        QCOMPARE(importCsv(m_project, again, error), relative);
        QCOMPARE(QFileInfo(target).lastModified(), stamp.addSecs(-100)); // not copied again

        const QByteArray b(3 * 1048576 + 17, 'x'); // more than one chunk
        const QString other = importCsv(m_project, writeFile(m_dir, "other.csv", b), error);
        QCOMPARE(other, "plant.v2.classifier-data/" + sha256(b) + ".csv");
        QCOMPARE(QFileInfo(m_dir.filePath("project/" + other)).size(), b.size());
        // Three imports of two distinct contents leave two files.
        QCOMPARE(QDir(m_dir.filePath("project/plant.v2.classifier-data")).entryList(QDir::Files).size(), 2);
    }

    void refuses()
    {
        const QString source = writeFile(m_dir, "s.csv", "t;a\n0;1\n");
        QString error;
        QCOMPARE(importCsv(QString(), source, error), QString());
        QVERIFY(error.startsWith(QStringLiteral("Не удалось прочитать CSV: ")));
        QCOMPARE(importCsv(m_project, m_dir.filePath("missing.csv"), error), QString());
        QVERIFY(error.startsWith(QStringLiteral("Не удалось прочитать CSV: ")));
        // A reason has to follow the fixed prefix.
        QVERIFY(error.size() > QStringLiteral("Не удалось прочитать CSV: ").size());

        // A file where the data folder belongs.
        writeFile(m_dir, "project/plant.v2.classifier-data", "in the way");
        QCOMPARE(importCsv(m_project, source, error), QString());
        QCOMPARE(error, QStringLiteral("Не удалось создать каталог обучающих данных."));
    }

    // A copy that cannot be written completely leaves neither the target nor a
    // temporary file.
    void failedCopyLeavesNoTarget()
    {
        const QByteArray content(3 * 1048576, 'y');
        const QString source = writeFile(m_dir, "big.csv", content);
        const QString folder = m_dir.filePath("project/plant.v2.classifier-data");
        // The source is written before the limit applies. The copy needs 3145728 bytes but may
        // reach only 1052672, so writing fails part-way. The lambda returns 0 for the expected
        // refusal, which arrives here as code.
        const int code = csv_test::runWithFileSizeLimit(1048576 + 4096, [&] {
            QString error;
            const QString relative = importCsv(m_project, source, error);
            return relative.isEmpty() && error == QStringLiteral("Не удалось скопировать CSV.") ? 0 : 1;
        });
        QCOMPARE(code, 0);
        // A missing folder would also list as empty, so its existence is checked first; Hidden
        // makes the listing include dot files.
        QVERIFY(QDir(folder).exists());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestClassifierCsvImport)
#include "tst_classifier_csv_import.moc"
