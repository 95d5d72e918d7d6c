// Project media names: refusal, the search order of the five folders and the
// fallback below "media/".

#include "vovezero/session/project_media_locator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the parent folders first: section 0 to -2 drops the file name, so "/t/media/pump.obj"
// gives "/t/media". The result of mkpath is not looked at, because a folder that could not be made
// shows up as a failed open. True means every byte was accepted.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestProjectMediaLocator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_project;
    QString m_folder;

private slots:
    void initTestCase()
    {
        // The expected URLs are built from this text and compared exactly, so links in the
        // temporary path are resolved once here.
        m_folder = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/проект");
        m_project = m_folder + QStringLiteral("/plant.kvrd");
        QVERIFY(writeFile(m_project, "{}"));
        // Files that share a name differ in length, so the size alone tells which copy was found:
        // 5 bytes for this one, 9 for the one in pictures.
        QVERIFY(writeFile(m_folder + QStringLiteral("/media/pump.obj"), "media"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/pictures/pump.obj"), "pictures!"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/pictures/fan.png"), "png"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/models/3d/sub/gear box.obj"), "gear"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/scripts/qml/assets/models3d/gear box.obj"), "assets"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/Насос №1.png"), "root"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/media/sub/x.png"), "x"));
    }

    void resolves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path"); // below the project folder; empty: refused
        // -1 stands for no file. A name can still have a path then, as in the rows that fall back
        // below media.
        QTest::addColumn<qint64>("size");
        QTest::newRow("media wins over pictures") << "pump.obj"
                                                  << "media/pump.obj" << qint64(5);
        QTest::newRow("pictures") << "fan.png"
                                  << "pictures/fan.png" << qint64(3);
        QTest::newRow("assets before models/3d, spaces")
            << "gear box.obj"
            << "scripts/qml/assets/models3d/gear box.obj" << qint64(6);
        QTest::newRow("models/3d sub-folder") << "sub/gear box.obj"
                                              << "models/3d/sub/gear box.obj" << qint64(4);
        QTest::newRow("project folder, non-ASCII") << "Насос №1.png"
                                                   << "Насос №1.png" << qint64(4);
        QTest::newRow("trimmed") << "  fan.png\t"
                                 << "pictures/fan.png" << qint64(3);
        // Cleaning turns this into "pump.obj", which stays inside the folder, so a ".." part alone
        // is no ground for refusal.
        QTest::newRow("folder part then ..") << "sub/../pump.obj"
                                             << "media/pump.obj" << qint64(5);
        QTest::newRow("dot parts") << "./sub//x.png"
                                   << "media/sub/x.png" << qint64(1);
        QTest::newRow("nowhere: below media") << "missing.obj"
                                              << "media/missing.obj" << qint64(-1);
        // media/sub exists as a folder, yet only files count as found. The URL is therefore the
        // fallback, which happens to be the same path, and the size is -1.
        QTest::newRow("a folder is no file") << "sub"
                                             << "media/sub" << qint64(-1);
        QTest::newRow("empty") << ""
                               << "" << qint64(-1);
        QTest::newRow("blank") << "   "
                               << "" << qint64(-1);
        QTest::newRow("dot") << "."
                             << "" << qint64(-1);
        QTest::newRow("dot dot") << ".."
                                 << "" << qint64(-1);
        // Taken from media/, this name would reach the existing project file, so the refusal
        // cannot come from a file that is not there.
        QTest::newRow("parent") << "../plant.kvrd"
                                << "" << qint64(-1);
        // Cleaning leaves "../plant.kvrd", so the refusal has to be judged on the cleaned name and
        // not on how the name begins.
        QTest::newRow("parent after cleaning") << "sub/../../plant.kvrd"
                                               << "" << qint64(-1);
        // The file exists inside the project and is refused all the same, because the name is
        // absolute. m_folder is already set here, since initTestCase runs before the data
        // functions.
        QTest::newRow("absolute") << m_folder + QStringLiteral("/media/pump.obj") << "" << qint64(-1);
        QTest::newRow("root") << "/"
                              << "" << qint64(-1);
    }

    void resolves()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(qint64, size);
        const QUrl url = ProjectMediaLocator::url(m_project, name);
        // An empty expected path marks a refused name, which must give an empty URL rather than
        // one for the project folder.
        if (path.isEmpty())
            QVERIFY(url.isEmpty());
        else
            QCOMPARE(url, QUrl::fromLocalFile(m_folder + u'/' + path));
        QCOMPARE(ProjectMediaLocator::fileSize(m_project, name), size);
    }

    void noProjectRefusesEverything()
    {
        QVERIFY(ProjectMediaLocator::url(QString(), QStringLiteral("pump.obj")).isEmpty());
        QCOMPARE(ProjectMediaLocator::fileSize(QString(), QStringLiteral("pump.obj")), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestProjectMediaLocator)
#include "tst_project_media_locator.moc"
