// The session's diagnostic script files: the name rules, the contents and
// size limit of a save, saving into the project or a chosen folder with the
// runner's script list, atomic writes, and the builder model read back.
#include "file_size_limit.h"
#include "session_test_support.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/session/project_session.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

using session_test::makeProject;
using session_test::readFile;
using session_test::writeFile;

namespace {

constexpr qsizetype limit = 4194304;

const QString invalidText = QStringLiteral("Имя скрипта содержит недопустимые символы.");
const QString reservedText = QStringLiteral("Это имя зарезервировано операционной системой.");
const QString emptyNameText = QStringLiteral("Введите имя скрипта.");
const QString emptyScriptText = QStringLiteral("Сгенерированный скрипт пуст.");
const QString tooLargeText = QStringLiteral("Размер скрипта превышает допустимые 4 МБ.");
const QString noProjectText = QStringLiteral("Нет открытого проекта.");
const QString chooseText = QStringLiteral("Выберите диагностический JS-файл из папки scripts.");
const QString handWrittenText =
    QStringLiteral("Этот JS-файл не содержит схемы визуального конструктора. Скрипт, написанный вручную "
                   "в редакторе кода, нельзя открыть как схему.");
const QString damagedText = QStringLiteral("В скрипте повреждён блок схемы конструктора.");
const QString noBlocksText = QStringLiteral("В схеме отсутствует список блоков.");
const QString jsonPrefix = QStringLiteral("Не удалось прочитать схему конструктора: ");

QByteArray generated(const QByteArray& modelJson, const QByteArray& code = "function diagnose() {}\n")
{
    return "/* KVRD_BUILDER_MODEL\n" + modelJson + "\nKVRD_BUILDER_MODEL_END */\n" + code;
}

QStringList keysOf(const QVariantMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestDiagnosticScriptFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    int m_folders = 0;

    // A new empty folder below the root.
    QString newFolder()
    {
        const QString path = m_root.filePath(QStringLiteral("f%1").arg(++m_folders));
        return QDir().mkpath(path) ? path : QString();
    }

    // A new project "p" in its own folder, opened in `session`; its file path.
    QString openProject(ProjectSession& session)
    {
        const QString folder = newFolder();
        makeProject(folder, QStringLiteral("p"));
        const QString file = folder + QStringLiteral("/p.kvrd");
        return session.openPath(file) ? file : QString();
    }

private slots:
    void scriptNames_data();
    void scriptNames();
    void scriptContents_data();
    void scriptContents();
    void existingScript();
    void saveIntoProject();
    void projectScriptsFolderBlocked();
    void saveWithoutProject();
    void chosenFolderRefusals_data();
    void chosenFolderRefusals();
    void failedWriteKeepsOldScript_data();
    void failedWriteKeepsOldScript();
    void modelReading_data();
    void modelReading();
    void loadByName_data();
    void loadByName();
    void loadFileRefusals_data();
    void loadFileRefusals();
    void readLimit();
    void growingFileRefusedByCap();
};

// Saved into a chosen folder, which needs no project: the written name, or
// the refusal.
void TestDiagnosticScriptFiles::scriptNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written"); // empty: refused
    QTest::addColumn<QString>("error");

    QTest::newRow("capital suffix") << "Test.JS"
                                    << "Test.js" << QString();
    QTest::newRow("spaces around") << "  a.js  "
                                   << "a.js" << QString();
    QTest::newRow("space before suffix") << "a .js"
                                         << "a.js" << QString();
    QTest::newRow("one suffix removed") << "a.js.js"
                                        << "a.js.js" << QString();
    QTest::newRow("no suffix") << "pump"
                               << "pump.js" << QString();
    QTest::newRow("full stop before suffix") << "a..js" << QString() << invalidText;
    QTest::newRow("suffix alone") << ".js" << QString() << emptyNameText;
    QTest::newRow("empty") << "" << QString() << emptyNameText;
    QTest::newRow("blank") << " \t " << QString() << emptyNameText;
    QTest::newRow("dot") << "." << QString() << invalidText;
    QTest::newRow("dot dot") << ".." << QString() << invalidText;
    QTest::newRow("dot dot with suffix") << "...js" << QString() << invalidText;
    QTest::newRow("hidden") << ".hidden"
                            << ".hidden.js" << QString();
    QTest::newRow("cyrillic") << "Диагностика насоса"
                              << "Диагностика насоса.js" << QString();
    QTest::newRow("inner dots") << "v1.2.pump"
                                << "v1.2.pump.js" << QString();
    for (const QChar c : QStringLiteral("<>:\"/\\|?*")) {
        const QString name = QStringLiteral("a") + c + QStringLiteral("b");
        QTest::addRow("forbidden %s", qPrintable(QString(c))) << name << QString() << invalidText;
    }
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QString() << invalidText;
    QTest::newRow("tab inside") << "a\tb" << QString() << invalidText;
    QTest::newRow("unit separator") << "a\x1f" << QString() << invalidText;
    QTest::newRow("delete is allowed") << "a\x7f"
                                       << "a\x7f.js" << QString();
    QTest::newRow("con") << "con" << QString() << reservedText;
    QTest::newRow("Con.backup") << "Con.backup" << QString() << reservedText;
    QTest::newRow("lpt9") << "lpt9.js" << QString() << reservedText;
    QTest::newRow("aux.v2") << "aux.v2" << QString() << reservedText;
    QTest::newRow("NUL") << "NUL" << QString() << reservedText;
    QTest::newRow("COM10") << "COM10"
                           << "COM10.js" << QString();
    QTest::newRow("CONFIG") << "CONFIG"
                            << "CONFIG.js" << QString();
    QTest::newRow("console") << "console"
                             << "console.js" << QString();
    QTest::newRow("com0") << "com0"
                          << "com0.js" << QString();
    QTest::newRow("characters before reserved") << "con:" << QString() << invalidText;
}

void TestDiagnosticScriptFiles::scriptNames()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, error);

    const QString folder = newFolder();
    ProjectSession session;
    const QVariantMap reply =
        session.saveDiagnosticScriptToFolder(QUrl::fromLocalFile(folder), name, QStringLiteral("x();"));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("success").toBool(), !written.isEmpty());
    QCOMPARE(reply.value("exists"), QVariant(false));
    if (written.isEmpty()) {
        QCOMPARE(keysOf(reply), (QStringList{"error", "exists", "path", "success"}));
        QCOMPARE(reply.value("path").toString(), QString());
        QCOMPARE(entries(folder), QStringList());
        return;
    }
    QCOMPARE(keysOf(reply), (QStringList{"error", "exists", "fileName", "folder", "path", "success"}));
    QCOMPARE(reply.value("fileName").toString(), written);
    QCOMPARE(reply.value("path").toString(), folder + u'/' + written);
    QCOMPARE(reply.value("folder").toUrl(), QUrl::fromLocalFile(folder));
    QCOMPARE(entries(folder), QStringList{written});
    QCOMPARE(readFile(folder + u'/' + written), QByteArray("x();"));
}

// Characters of two, three and four UTF-8 bytes, so that the limit counts
// bytes, not characters.
void TestDiagnosticScriptFiles::scriptContents_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("error"); // empty: written byte for byte

    QTest::newRow("empty") << QString() << emptyScriptText;
    QTest::newRow("spaces and line breaks") << " \n\t\r\n  " << emptyScriptText;
    QTest::newRow("two-byte characters at the limit") << QString(limit / 2, QChar(0x044F)) << QString();
    QTest::newRow("two-byte characters one byte over")
        << QString(limit / 2, QChar(0x044F)) + u'a' << tooLargeText;
    QTest::newRow("three-byte characters at the limit")
        << QString(limit / 3, QChar(0x20AC)) + u'a' << QString();
    QTest::newRow("four-byte characters at the limit")
        << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(limit / 4) << QString();
    QTest::newRow("four-byte characters one byte over")
        << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(limit / 4) + u' ' << tooLargeText;
    QTest::newRow("code with surrounding blanks") << "\n  x();\n" << QString();
}

void TestDiagnosticScriptFiles::scriptContents()
{
    QFETCH(QString, source);
    QFETCH(QString, error);

    const QString folder = newFolder();
    ProjectSession session;
    const QVariantMap reply =
        session.saveDiagnosticScriptToFolder(QUrl::fromLocalFile(folder), QStringLiteral("s"), source);
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("success").toBool(), error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(entries(folder), QStringList());
        return;
    }
    QCOMPARE(readFile(folder + QStringLiteral("/s.js")), source.toUtf8());
}

void TestDiagnosticScriptFiles::existingScript()
{
    ProjectSession session;
    const QString project = openProject(session);
    QVERIFY(!project.isEmpty());
    const QString path = QFileInfo(project).absolutePath() + QStringLiteral("/scripts/a.js");

    QCOMPARE(session.saveDiagnosticScript(QStringLiteral("a"), QStringLiteral("one")).value("success"),
             QVariant(true));
    QVariantMap reply = session.saveDiagnosticScript(QStringLiteral(" a.JS "), QStringLiteral("two"));
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("exists"), QVariant(true));
    QCOMPARE(reply.value("path").toString(), path);
    QCOMPARE(reply.value("error").toString(), QStringLiteral("Скрипт «a.js» уже существует."));
    QCOMPARE(readFile(path), QByteArray("one"));

    reply = session.saveDiagnosticScript(QStringLiteral("a"), QStringLiteral("two"), true);
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(reply.value("exists"), QVariant(false));
    QCOMPARE(readFile(path), QByteArray("two"));
    QCOMPARE(entries(QFileInfo(path).absolutePath()), QStringList{"a.js"});

    // The same rules into a chosen folder.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    reply = session.saveDiagnosticScriptToFolder(folder, QStringLiteral("a"), QStringLiteral("three"));
    QCOMPARE(reply.value("exists"), QVariant(true));
    QCOMPARE(reply.value("path").toString(), path);
    QCOMPARE(readFile(path), QByteArray("two"));
}

// The folder is created, the reply names the file, and the runner's list
// changes once.
void TestDiagnosticScriptFiles::saveIntoProject()
{
    ProjectSession session;
    const QString project = openProject(session);
    QVERIFY(!project.isEmpty());
    // Opening a project creates the folder; it may be gone since.
    const QString scripts = QFileInfo(project).absolutePath() + QStringLiteral("/scripts");
    QVERIFY(QDir(scripts).removeRecursively());
    QSignalSpy listChanged(session.diagnosticRunner(), &DiagnosticRunner::scriptsChanged);

    const QVariantMap reply = session.saveDiagnosticScript(QStringLiteral("Насос"), QStringLiteral("x();"));
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(reply.value("path").toString(), scripts + QStringLiteral("/Насос.js"));
    QCOMPARE(reply.value("fileName").toString(), QStringLiteral("Насос.js"));
    QCOMPARE(reply.value("folder").toUrl(), QUrl::fromLocalFile(scripts));
    QCOMPARE(listChanged.count(), 1);
    const QVariantList listed = session.diagnosticRunner()->scripts();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().toMap().value("fileName").toString(), QStringLiteral("Насос.js"));

    // A chosen folder that is the project's scripts folder: the list follows.
    QCOMPARE(session
                 .saveDiagnosticScriptToFolder(QUrl::fromLocalFile(scripts), QStringLiteral("b"),
                                               QStringLiteral("y();"))
                 .value("success"),
             QVariant(true));
    QCOMPARE(listChanged.count(), 2);
    QCOMPARE(session.diagnosticRunner()->scripts().size(), 2);

    // A refused save refreshes nothing.
    QCOMPARE(session.saveDiagnosticScript(QStringLiteral("c"), QString()).value("success"), QVariant(false));
    QCOMPARE(listChanged.count(), 2);
}

void TestDiagnosticScriptFiles::projectScriptsFolderBlocked()
{
    ProjectSession session;
    const QString project = openProject(session);
    QVERIFY(!project.isEmpty());
    const QString scripts = QFileInfo(project).absolutePath() + QStringLiteral("/scripts");
    QVERIFY(QDir(scripts).removeRecursively());
    QVERIFY(writeFile(scripts, "not a folder"));

    const QVariantMap reply = session.saveDiagnosticScript(QStringLiteral("a"), QStringLiteral("x();"));
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), QStringLiteral("Не удалось создать папку scripts проекта."));
    QCOMPARE(readFile(scripts), QByteArray("not a folder"));
}

void TestDiagnosticScriptFiles::saveWithoutProject()
{
    ProjectSession session;
    QSignalSpy listChanged(session.diagnosticRunner(), &DiagnosticRunner::scriptsChanged);
    QVariantMap reply = session.saveDiagnosticScript(QStringLiteral("a"), QStringLiteral("x();"));
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("exists"), QVariant(false));
    QCOMPARE(reply.value("path").toString(), QString());
    QCOMPARE(reply.value("error").toString(), noProjectText);

    const QString folder = newFolder();
    reply = session.saveDiagnosticScriptToFolder(QUrl::fromLocalFile(folder), QStringLiteral("a"),
                                                 QStringLiteral("x();"));
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(readFile(folder + QStringLiteral("/a.js")), QByteArray("x();"));
    QCOMPARE(listChanged.count(), 0);
}

void TestDiagnosticScriptFiles::chosenFolderRefusals_data()
{
    QTest::addColumn<QUrl>("folder");
    QTest::addColumn<QString>("error");

    const QString notLocal = QStringLiteral("Выберите локальную папку для сохранения.");
    const QString missing = QStringLiteral("Выбранная папка не существует.");
    QTest::newRow("remote") << QUrl("http://127.0.0.1/scripts") << notLocal;
    QTest::newRow("empty") << QUrl() << notLocal;
    QTest::newRow("relative") << QUrl("scripts") << notLocal;
    QTest::newRow("missing") << QUrl::fromLocalFile(m_root.filePath("missing/deeper")) << missing;
    QTest::newRow("a file") << QUrl::fromLocalFile(m_root.filePath("plain-file")) << missing;
}

void TestDiagnosticScriptFiles::chosenFolderRefusals()
{
    QFETCH(QUrl, folder);
    QFETCH(QString, error);
    QVERIFY(writeFile(m_root.filePath("plain-file"), "x"));

    ProjectSession session;
    const QVariantMap reply =
        session.saveDiagnosticScriptToFolder(folder, QStringLiteral("a"), QStringLiteral("x();"), true);
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), error);
    QVERIFY(!QFileInfo::exists(m_root.filePath("missing")));
    QCOMPARE(readFile(m_root.filePath("plain-file")), QByteArray("x"));
}

// A write that fails while the temporary file is filled (a full disk), or a
// target that cannot be replaced: the old entry stays and no temporary file
// is left behind.
void TestDiagnosticScriptFiles::failedWriteKeepsOldScript_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("size");
    // A small script stays in the file's buffer until the commit; a large
    // one goes to the disk at once.
    QTest::newRow("full disk, buffered tail") << true << 8192;
    QTest::newRow("full disk, direct write") << true << 65536;
    QTest::newRow("folder in the way") << false << 8192;
}

void TestDiagnosticScriptFiles::failedWriteKeepsOldScript()
{
    QFETCH(bool, fullDisk);
    QFETCH(int, size);
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/keep.js");
    if (fullDisk)
        QVERIFY(writeFile(path, "old();"));
    else
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));

    ProjectSession session;
    QVariantMap reply;
    {
        std::optional<FileSizeLimit> disk;
        if (fullDisk) {
            disk.emplace(4096);
            QVERIFY(disk->ok());
        }
        reply = session.saveDiagnosticScriptToFolder(QUrl::fromLocalFile(folder), QStringLiteral("keep"),
                                                     QString(size, u'x'), true);
    }
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("exists"), QVariant(false));
    QCOMPARE(reply.value("path").toString(), path);
    const QString error = reply.value("error").toString();
    QVERIFY2(error.startsWith(QStringLiteral("Не удалось сохранить скрипт: ")) &&
                 error.size() > QStringLiteral("Не удалось сохранить скрипт: ").size(),
             qPrintable(error));
    QCOMPARE(entries(folder), QStringList{"keep.js"});
    if (fullDisk)
        QCOMPARE(readFile(path), QByteArray("old();"));
    else
        QCOMPARE(entries(path), QStringList{"inner"});
}

void TestDiagnosticScriptFiles::modelReading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error"); // empty: success
    QTest::addColumn<QVariantMap>("model");

    const QVariantMap full{{"schemaVersion", 8},
                           {"blocks", QVariantList{QVariantMap{{"uid", "b1"}}}},
                           {"view", QVariantMap{{"zoom", 1.5}}},
                           {"draft", true}};
    QTest::newRow("generated")
        << generated(
               R"({"schemaVersion": 8, "blocks": [{"uid": "b1"}], "view": {"zoom": 1.5}, "draft": true})")
        << QString() << full;
    QTest::newRow("comment further down, CRLF and blanks")
        << QByteArray("// pump\r\nconst a = 1;\r\n/* KVRD_BUILDER_MODEL\r\n  \t{\"schemaVersion\": 2, "
                      "\"blocks\": []}\r\n\r\nKVRD_BUILDER_MODEL_END */\r\n")
        << QString() << QVariantMap{{"schemaVersion", 2}, {"blocks", QVariantList()}};
    QTest::newRow("first of two comments")
        << generated(R"({"schemaVersion": 3, "blocks": []})") + generated(R"({"schemaVersion": 9})")
        << QString() << QVariantMap{{"schemaVersion", 3}, {"blocks", QVariantList()}};
    QTest::newRow("integral version written with a fraction")
        << generated(R"({"schemaVersion": 4.0, "blocks": []})") << QString()
        << QVariantMap{{"schemaVersion", 4.0}, {"blocks", QVariantList()}};
    QTest::newRow("hand-written") << QByteArray("function diagnose() {}\n") << handWrittenText
                                  << QVariantMap();
    QTest::newRow("begin marker without end")
        << QByteArray("/* KVRD_BUILDER_MODEL\n{\"schemaVersion\": 8, \"blocks\": []}\n*/\n") << damagedText
        << QVariantMap();
    QTest::newRow("end marker only before begin")
        << QByteArray("// KVRD_BUILDER_MODEL_END */\n/* KVRD_BUILDER_MODEL\n{\"schemaVersion\": 8, "
                      "\"blocks\": []}\n")
        << damagedText << QVariantMap();
    QTest::newRow("markers touching")
        << QByteArray("/* KVRD_BUILDER_MODELKVRD_BUILDER_MODEL_END */") << jsonPrefix << QVariantMap();
    QTest::newRow("broken JSON") << generated(R"({"schemaVersion": 8, "blocks": [})") << jsonPrefix
                                 << QVariantMap();
    QTest::newRow("array") << generated(R"([{"schemaVersion": 8, "blocks": []}])") << jsonPrefix
                           << QVariantMap();
    QTest::newRow("number") << generated("8") << jsonPrefix << QVariantMap();
    const QString versionText = QStringLiteral("Версия схемы %1 не поддерживается.");
    QTest::newRow("version 9") << generated(R"({"schemaVersion": 9, "blocks": []})") << versionText.arg(9)
                               << QVariantMap();
    QTest::newRow("version 1") << generated(R"({"schemaVersion": 1, "blocks": []})") << versionText.arg(1)
                               << QVariantMap();
    QTest::newRow("negative version")
        << generated(R"({"schemaVersion": -3, "blocks": []})") << versionText.arg(-3) << QVariantMap();
    QTest::newRow("version as text") << generated(R"({"schemaVersion": "5", "blocks": []})")
                                     << versionText.arg(0) << QVariantMap();
    QTest::newRow("fractional version")
        << generated(R"({"schemaVersion": 7.5, "blocks": []})") << versionText.arg(0) << QVariantMap();
    QTest::newRow("version missing") << generated(R"({"blocks": []})") << versionText.arg(0) << QVariantMap();
    QTest::newRow("blocks an object")
        << generated(R"({"schemaVersion": 8, "blocks": {}})") << noBlocksText << QVariantMap();
    QTest::newRow("blocks missing") << generated(R"({"schemaVersion": 8})") << noBlocksText << QVariantMap();
}

// Read through a local file URL; the reply's keys and values.
void TestDiagnosticScriptFiles::modelReading()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(QVariantMap, model);

    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/scheme.js");
    QVERIFY(writeFile(path, content));
    ProjectSession session;
    const QVariantMap reply = session.loadDiagnosticScriptModelFile(QUrl::fromLocalFile(path));

    if (!error.isEmpty()) {
        QCOMPARE(keysOf(reply), (QStringList{"error", "model", "success"}));
        QCOMPARE(reply.value("success"), QVariant(false));
        QCOMPARE(reply.value("model"), QVariant(QVariantMap()));
        if (error == jsonPrefix)
            QVERIFY2(reply.value("error").toString().startsWith(jsonPrefix),
                     qPrintable(reply.value("error").toString()));
        else
            QCOMPARE(reply.value("error").toString(), error);
        return;
    }
    QCOMPARE(keysOf(reply),
             (QStringList{"error", "fileName", "folder", "model", "path", "source", "success"}));
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(reply.value("fileName").toString(), QStringLiteral("scheme.js"));
    QCOMPARE(reply.value("path").toString(), path);
    QCOMPARE(reply.value("folder").toUrl(), QUrl::fromLocalFile(folder));
    QCOMPARE(reply.value("source").toString(), QString::fromUtf8(content));
    QCOMPARE(QJsonDocument::fromVariant(reply.value("model")), QJsonDocument::fromVariant(model));
}

void TestDiagnosticScriptFiles::loadByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // empty: success
    QTest::addColumn<QString>("fileName");

    QTest::newRow("capital suffix") << "a.JS" << QString() << "a.JS";
    QTest::newRow("spaces around") << "  b.js " << QString() << "b.js";
    QTest::newRow("with a folder") << "sub/a.js" << chooseText << QString();
    QTest::newRow("parent folder") << "../outside.js" << chooseText << QString();
    QTest::newRow("absolute") << m_root.filePath("outside.js") << chooseText << QString();
    QTest::newRow("empty") << "  " << chooseText << QString();
    QTest::newRow("other suffix") << "a.txt" << chooseText << QString();
    QTest::newRow("no suffix") << "a" << chooseText << QString();
    QTest::newRow("missing") << " missing.js " << QStringLiteral("Скрипт не найден: missing.js") << QString();
    QTest::newRow("a folder") << "dir.js" << QStringLiteral("Скрипт не найден: dir.js") << QString();
}

void TestDiagnosticScriptFiles::loadByName()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QFETCH(QString, fileName);

    ProjectSession session;
    const QString project = openProject(session);
    QVERIFY(!project.isEmpty());
    const QString scripts = QFileInfo(project).absolutePath() + QStringLiteral("/scripts");
    const QByteArray script = generated(R"({"schemaVersion": 8, "blocks": []})");
    QVERIFY(QDir().mkpath(scripts + QStringLiteral("/sub")) &&
            QDir().mkpath(scripts + QStringLiteral("/dir.js")));
    QVERIFY(writeFile(scripts + QStringLiteral("/a.JS"), script));
    QVERIFY(writeFile(scripts + QStringLiteral("/b.js"), script));
    QVERIFY(writeFile(scripts + QStringLiteral("/sub/a.js"), script));
    QVERIFY(writeFile(m_root.filePath("outside.js"), script));

    const QVariantMap reply = session.loadDiagnosticScriptModel(name);
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("success").toBool(), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(reply.value("fileName").toString(), fileName);
        QCOMPARE(reply.value("path").toString(), scripts + u'/' + fileName);
        QCOMPARE(reply.value("folder").toUrl(), QUrl::fromLocalFile(scripts));
    }

    ProjectSession closed;
    QCOMPARE(closed.loadDiagnosticScriptModel(name).value("error").toString(), noProjectText);
}

void TestDiagnosticScriptFiles::loadFileRefusals_data()
{
    QTest::addColumn<QUrl>("file");
    QTest::addColumn<QString>("error");

    const QString notLocal = QStringLiteral("Выберите локальный диагностический JS-файл.");
    const QString notScript = QStringLiteral("Выберите существующий диагностический JS-файл.");
    QTest::newRow("remote") << QUrl("http://127.0.0.1/a.js") << notLocal;
    QTest::newRow("empty") << QUrl() << notLocal;
    QTest::newRow("missing") << QUrl::fromLocalFile(m_root.filePath("missing.js")) << notScript;
    QTest::newRow("other suffix") << QUrl::fromLocalFile(m_root.filePath("model.txt")) << notScript;
    QTest::newRow("a folder") << QUrl::fromLocalFile(m_root.filePath("folder.js")) << notScript;
}

void TestDiagnosticScriptFiles::loadFileRefusals()
{
    QFETCH(QUrl, file);
    QFETCH(QString, error);
    QVERIFY(writeFile(m_root.filePath("model.txt"), generated(R"({"schemaVersion": 8, "blocks": []})")));
    QVERIFY(QDir().mkpath(m_root.filePath("folder.js")));

    ProjectSession session;
    const QVariantMap reply = session.loadDiagnosticScriptModelFile(file);
    QCOMPARE(keysOf(reply), (QStringList{"error", "model", "success"}));
    QCOMPARE(reply.value("error").toString(), error);
}

// A file of exactly the limit is read, one byte more is refused; the size
// decides before the content is looked at.
void TestDiagnosticScriptFiles::readLimit()
{
    const QString folder = newFolder();
    const QByteArray head = generated(R"({"schemaVersion": 8, "blocks": []})", "//");
    const QByteArray atLimit = head + QByteArray(limit - head.size(), 'x');
    QCOMPARE(atLimit.size(), limit);
    const QString path = folder + QStringLiteral("/big.js");
    QVERIFY(writeFile(path, atLimit));

    ProjectSession session;
    QVariantMap reply = session.loadDiagnosticScriptModelFile(QUrl::fromLocalFile(path));
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(reply.value("source").toString().size(), limit);

    QVERIFY(writeFile(path, atLimit + 'x'));
    reply = session.loadDiagnosticScriptModelFile(QUrl::fromLocalFile(path));
    QCOMPARE(reply.value("error").toString(), tooLargeText);
    QCOMPARE(reply.value("model"), QVariant(QVariantMap()));
}

// A pipe reports size 0 and so passes the size check; its bytes beyond the
// limit are still refused, as are those of a file that grows after the check.
void TestDiagnosticScriptFiles::growingFileRefusedByCap()
{
    const QString path = newFolder() + QStringLiteral("/pipe.js");
    QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    const QByteArray bytes =
        generated(R"({"schemaVersion": 8, "blocks": []})", "//") + QByteArray(limit, 'x');

    // The writer waits at most 10 s for the reader and stops when the reader
    // has closed its end.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
            fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
    });
    ProjectSession session;
    const QVariantMap reply = session.loadDiagnosticScriptModelPath(path, QStringLiteral("pipe.js"));
    writer.join();
    QCOMPARE(reply.value("error").toString(), tooLargeText);
}

QTEST_MAIN(TestDiagnosticScriptFiles)
#include "tst_diagnostic_script_files.moc"
