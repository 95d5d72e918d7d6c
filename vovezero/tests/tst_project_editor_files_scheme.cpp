// ProjectEditor::attachSchemeFile and detachSchemeFile over the editor's
// fixture project: the accepted suffixes, the copy into the media folder
// beside the project file, the conflict reply and the replace, a file that
// already is the media file (one inode under another name), the link on the
// node and its removal, which keeps the file.
#include "project_editor_structure_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace structure_test;

namespace {

const QString nodeText = QStringLiteral("Выберите группу или объект для мнемосхемы.");
const QString formatText =
    QStringLiteral("Неподдерживаемый формат. Выберите GLB, PNG, JPG, JPEG, SVG, BMP или WEBP.");

ino_t inodeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QString mediaFolder(const Fixture& f)
{
    return f.dir.filePath(QStringLiteral("media"));
}

} // namespace

class TestProjectEditorFilesScheme : public QObject
{
    Q_OBJECT

private slots:
    // The stored name keeps the file's letter case; the node shows its scheme
    // whatever the kind of file; the project is changed once.
    void attachCopiesAndLinks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("picture on a group") << "0"
                                            << "Plan.PNG";
        QTest::newRow("model on an object") << "0/0"
                                            << "motor.glb";
        QTest::newRow("jpeg on a top-level object") << "1"
                                                    << "Вид.jpeg";
    }

    void attachCopiesAndLinks()
    {
        QFETCH(QString, key);
        QFETCH(QString, fileName);
        Fixture f;
        QTemporaryDir outside;
        const QString source = outside.filePath(fileName);
        QVERIFY(session_test::writeFile(source, "scheme bytes"));
        ChangeWatch watch(f.session.get());

        const QVariantMap reply = f.editor()->attachSchemeFile(key, QUrl::fromLocalFile(source));
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("fileName").toString(), fileName);
        QCOMPARE(session_test::readFile(QDir(mediaFolder(f)).filePath(fileName)), QByteArray("scheme bytes"));
        QVERIFY(watch.once());
        const auto* node = nodeAtKey(f, key);
        QCOMPARE(node->model3DName, fileName);
        QVERIFY(node->scheme3DActive);
        QCOMPARE(node->itemToJson().value("model3DName").toString(), fileName);
        QVERIFY(node->itemToJson().value("is3DSchemeActive").toBool());
    }

    // Every refusal before the copy: nothing in the media folder, no change.
    void refusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileName"); // created in a scratch folder unless it starts with "!"
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("error");
        QTest::newRow("point node") << "0/0/0"
                                    << "a.png" << false << nodeText;
        QTest::newRow("no node at the key") << "9"
                                            << "a.png" << false << nodeText;
        QTest::newRow("not a local file")
            << "0"
            << "a.png" << true << QStringLiteral("Можно добавить только локальный файл.");
        QTest::newRow("missing") << "0"
                                 << "!absent.png" << false
                                 << QStringLiteral("Выбранный файл недоступен для чтения.");
        QTest::newRow("a folder") << "0"
                                  << "!folder.png" << false
                                  << QStringLiteral("Выбранный файл недоступен для чтения.");
        QTest::newRow("gif") << "0"
                             << "anim.gif" << false << formatText;
        QTest::newRow("no suffix") << "0"
                                   << "scheme" << false << formatText;
        QTest::newRow("trailing dot") << "0"
                                      << "scheme." << false << formatText;
        QTest::newRow("suffix only in the folder") << "0"
                                                   << "png" << false << formatText;
    }

    void refusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, fileName);
        QFETCH(bool, remote);
        QFETCH(QString, error);
        Fixture f;
        QTemporaryDir outside;
        QString path = outside.filePath(fileName);
        if (fileName == QLatin1String("!folder.png")) {
            path = outside.filePath("folder.png");
            QVERIFY(QDir().mkpath(path));
        } else if (!fileName.startsWith(u'!')) {
            QVERIFY(session_test::writeFile(path, "x"));
        }
        const QUrl url =
            remote ? QUrl(QStringLiteral("https://example.invalid/a.png")) : QUrl::fromLocalFile(path);
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());

        const QVariantMap reply = f.editor()->attachSchemeFile(key, url);
        QCOMPARE(errorOf(reply), error);
        QVERIFY(!reply.contains("conflict"));
        QVERIFY(watch.none());
        QCOMPARE(f.editor()->snapshot(), before);
        QVERIFY(QDir(mediaFolder(f)).entryList(QDir::Files).isEmpty());
    }

    // An empty key brings the file in and leaves the project as it was.
    void emptyKeyCopiesOnly()
    {
        Fixture f;
        QTemporaryDir outside;
        QVERIFY(session_test::writeFile(outside.filePath("plan.svg"), "<svg/>"));
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        const QVariantMap reply =
            f.editor()->attachSchemeFile("  ", QUrl::fromLocalFile(outside.filePath("plan.svg")));
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("fileName").toString(), QStringLiteral("plan.svg"));
        QCOMPARE(session_test::readFile(QDir(mediaFolder(f)).filePath("plan.svg")), QByteArray("<svg/>"));
        QVERIFY(watch.none());
        QCOMPARE(f.editor()->snapshot(), before);
    }

    // A name already in the media folder: a conflict that changes nothing,
    // then, with consent, the stored file replaced and linked.
    void conflictThenReplace()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(mediaFolder(f)));
        const QString stored = QDir(mediaFolder(f)).filePath("plan.png");
        QVERIFY(session_test::writeFile(stored, "old"));
        QTemporaryDir outside;
        QVERIFY(session_test::writeFile(outside.filePath("plan.png"), "new"));
        const QUrl source = QUrl::fromLocalFile(outside.filePath("plan.png"));
        ChangeWatch watch(f.session.get());

        const QVariantMap conflict = f.editor()->attachSchemeFile("0", source);
        QCOMPARE(errorOf(conflict), QStringLiteral("Файл с таким именем уже есть в проекте."));
        QVERIFY(conflict.value("conflict").toBool());
        QCOMPARE(conflict.value("fileName").toString(), QStringLiteral("plan.png"));
        QCOMPARE(session_test::readFile(stored), QByteArray("old"));
        QVERIFY(watch.none());
        QVERIFY(nodeAtKey(f, "0")->model3DName.isEmpty());

        const QVariantMap replaced = f.editor()->attachSchemeFile("0", source, true);
        QCOMPARE(errorOf(replaced), QString());
        QVERIFY(!replaced.contains("conflict"));
        QCOMPARE(session_test::readFile(stored), QByteArray("new"));
        QCOMPARE(nodeAtKey(f, "0")->model3DName, QStringLiteral("plan.png"));
        QVERIFY(watch.once());
    }

    // The media file itself, reached through its own path, a roundabout path
    // or another name of the same inode (a hard link from outside, as a
    // case-insensitive volume shows one file under two spellings): linked,
    // no conflict, no copy (the inode stays). A different file whose name
    // differs only in letter case is a file of its own on Linux: a conflict.
    void mediaFileLinkedWithoutCopy()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(mediaFolder(f)));
        const QString stored = QDir(mediaFolder(f)).filePath("plan.png");
        QVERIFY(session_test::writeFile(stored, "stored"));
        const ino_t inode = inodeOf(stored);
        QTemporaryDir outside(f.dir.filePath("outside-XXXXXX"));
        const QString twin = outside.filePath("plan.png");
        QCOMPARE(::link(QFile::encodeName(stored).constData(), QFile::encodeName(twin).constData()), 0);

        const QStringList sources{stored, f.dir.filePath("media/../media/plan.png"), twin};
        for (const QString& source : sources) {
            QVERIFY(QFileInfo::exists(stored));
            const QVariantMap reply = f.editor()->attachSchemeFile("0", QUrl::fromLocalFile(source));
            QVERIFY2(errorOf(reply).isEmpty(), qPrintable(source + ": " + errorOf(reply)));
            QCOMPARE(reply.value("fileName").toString(), QStringLiteral("plan.png"));
            QCOMPARE(inodeOf(stored), inode);
            QCOMPARE(nodeAtKey(f, "0")->model3DName, QStringLiteral("plan.png"));
        }

        QVERIFY(session_test::writeFile(outside.filePath("PLAN.png"), "outside"));
        QVERIFY(session_test::writeFile(QDir(mediaFolder(f)).filePath("PLAN.png"), "upper"));
        const QVariantMap other =
            f.editor()->attachSchemeFile("1", QUrl::fromLocalFile(outside.filePath("PLAN.png")));
        QVERIFY(other.value("conflict").toBool());
        QCOMPARE(session_test::readFile(stored), QByteArray("stored"));
    }

    // A source whose name differs from a media file only in letter case is
    // copied under its own name; the media file stays.
    void caseTwinIsCopied()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(mediaFolder(f)));
        QVERIFY(session_test::writeFile(QDir(mediaFolder(f)).filePath("plan.png"), "lower"));
        QTemporaryDir outside;
        QVERIFY(session_test::writeFile(outside.filePath("Plan.png"), "mixed"));
        QCOMPARE(
            errorOf(f.editor()->attachSchemeFile("0", QUrl::fromLocalFile(outside.filePath("Plan.png")))),
            QString());
        QCOMPARE(session_test::readFile(QDir(mediaFolder(f)).filePath("Plan.png")), QByteArray("mixed"));
        QCOMPARE(session_test::readFile(QDir(mediaFolder(f)).filePath("plan.png")), QByteArray("lower"));
    }

    // Detach clears both fields in one change and leaves the file.
    void detachKeepsFile()
    {
        Fixture f;
        QTemporaryDir outside;
        QVERIFY(session_test::writeFile(outside.filePath("m.glb"), "glb"));
        QCOMPARE(errorOf(f.editor()->attachSchemeFile("0/0", QUrl::fromLocalFile(outside.filePath("m.glb")))),
                 QString());
        ChangeWatch watch(f.session.get());
        QCOMPARE(errorOf(f.editor()->detachSchemeFile("0/0")), QString());
        const auto* node = nodeAtKey(f, "0/0");
        QVERIFY(node->model3DName.isEmpty());
        QVERIFY(!node->scheme3DActive);
        QCOMPARE(watch.changed.size(), 1);
        QVERIFY(QFileInfo::exists(QDir(mediaFolder(f)).filePath("m.glb")));

        for (const char* key : {"0/0/0", "7", ""})
            QCOMPARE(errorOf(f.editor()->detachSchemeFile(key)), nodeText);
        QCOMPARE(watch.changed.size(), 1);
    }

    void noProject()
    {
        ProjectSession session;
        QCOMPARE(errorOf(session.editor()->attachSchemeFile("", QUrl::fromLocalFile("/tmp/x.png"))),
                 QStringLiteral("Нет открытого проекта."));
        QCOMPARE(errorOf(session.editor()->detachSchemeFile("0")), QStringLiteral("Нет открытого проекта."));
    }
};

QTEST_MAIN(TestProjectEditorFilesScheme)
#include "tst_project_editor_files_scheme.moc"
