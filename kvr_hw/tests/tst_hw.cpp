#include "kvr_hw/adc.h"
#include "kvr_hw/hw.h"

#include <kvr_core/device.h>

#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString built_plugin(const QString& target)
{
    return QStringLiteral(KVR_HW_TEST_PLUGIN_DIR "/lib") + target + QStringLiteral(".so");
}

} // namespace

class tst_hw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registry_lists_every_plugin();
    void duplicate_id_uses_last_file();
    void lookup_is_exact();
    void skipped_files_are_unloaded();
    void missing_folder_is_empty();
    void drivers_outlive_the_loader();

private:
    // Loads the folder, expecting its debug line and the warning about the
    // root object without the driver interface.
    std::unique_ptr<kvr::hw::hw> load(const QString& path);

    QTemporaryDir m_dir;
};

void tst_hw::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    const struct
    {
        const char* target;
        const char* name;
    } copies[] = {
        // Ignoring case, "liba" sorts before "libB"; by code points it would not.
        {"tst_plugin_dup_second", "libB_dup.so"},
        {"tst_plugin_dup_first", "liba_dup.so"},
        {"tst_plugin_single", "libsingle.so"},
        {"tst_plugin_no_driver", "libno_driver.so"},
        {"tst_plugin_other_iid", "libother.so"},
        {"tst_plugin_no_interface", "libno_interface.so"},
        {"tst_plugin_unresolved", "libunresolved.so"},
        {"tst_not_a_plugin", "libplain.so"},
        // A backup copy: a further suffix after the library suffix.
        {"tst_plugin_dup_first", "libzz_dup.so.bak"},
    };
    for (const auto& c : copies)
        QVERIFY2(QFile::copy(built_plugin(c.target), dir.filePath(c.name)), c.name);
    QFile broken(dir.filePath("broken.so"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a shared object\n");
    broken.close();
    // A directory whose name matches is not a file.
    QVERIFY(dir.mkdir("folder.so"));
}

std::unique_ptr<kvr::hw::hw> tst_hw::load(const QString& path)
{
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("loading hardware plugins. path: ") +
                                                QDir(path).absolutePath()));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("without the driver interface.*libno_interface\\.so"));
    return std::make_unique<kvr::hw::hw>(path, nullptr);
}

void tst_hw::registry_lists_every_plugin()
{
    const auto loader = load(m_dir.path());
    // Ascending; the shared id once per plug-in. Files that fail to load, other
    // IIDs, roots without the interface, backups and directories are absent.
    QCOMPARE(loader->adcs(), (QList<QString>{"dup", "dup", "no_driver", "single"}));
}

void tst_hw::duplicate_id_uses_last_file()
{
    const auto loader = load(m_dir.path());
    QObject owner;
    kvr::hw::adc* driver = loader->create_adc("dup", &owner);
    QVERIFY(driver);
    QCOMPARE(driver->type(), QStringLiteral("second"));
    QCOMPARE(driver->parent(), &owner);

    // A second loader over the same folder finds the same plug-ins.
    const auto other = load(m_dir.path());
    QCOMPARE(other->adcs(), loader->adcs());
    std::unique_ptr<kvr::hw::adc> again(other->create_adc("dup", nullptr));
    QVERIFY(again);
    QCOMPARE(again->type(), QStringLiteral("second"));
}

void tst_hw::lookup_is_exact()
{
    const auto loader = load(m_dir.path());
    std::unique_ptr<kvr::hw::adc> single(loader->create_adc("single", nullptr));
    QVERIFY(single);
    QCOMPARE(single->type(), QStringLiteral("single"));
    // A plug-in that leaves the interface's default creates nothing.
    QVERIFY(!loader->create_adc("no_driver", nullptr));
    QVERIFY(!loader->create_adc("Single", nullptr));
    QVERIFY(!loader->create_adc("missing", nullptr));
    QVERIFY(!loader->create_adc(QString(), nullptr));
}

void tst_hw::skipped_files_are_unloaded()
{
    const auto loader = load(m_dir.path());
    const QDir dir(m_dir.path());
    QVERIFY(QPluginLoader(dir.filePath("libsingle.so")).isLoaded());
    QVERIFY(!QPluginLoader(dir.filePath("libother.so")).isLoaded());
    QVERIFY(!QPluginLoader(dir.filePath("libno_interface.so")).isLoaded());
    QVERIFY(!QPluginLoader(dir.filePath("libunresolved.so")).isLoaded());
}

void tst_hw::missing_folder_is_empty()
{
    const QString path = m_dir.filePath("no such folder");
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("loading hardware plugins. path: ") +
                                                QDir(path).absolutePath()));
    kvr::hw::hw loader(path, nullptr);
    QVERIFY(loader.adcs().isEmpty());
    QVERIFY(!loader.create_adc("dup", nullptr));
}

void tst_hw::drivers_outlive_the_loader()
{
    std::unique_ptr<kvr::hw::adc> driver;
    {
        auto loader = load(m_dir.path());
        driver.reset(loader->create_adc("single", nullptr));
    }
    QVERIFY(driver);
    QVERIFY(driver->start("s1", 1000));
    QCOMPARE(driver->id(), QStringLiteral("s1"));
    QCOMPARE(driver->kvr_device()->device_type(), QStringLiteral("single"));
}

QTEST_GUILESS_MAIN(tst_hw)
#include "tst_hw.moc"
