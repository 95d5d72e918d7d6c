// The built plug-in file through the program's own loader, from a temporary
// "hw" folder; this test links none of the plug-in's classes.
#include <kvr_hw/adc.h>
#include <kvr_hw/hardware_interface.h>
#include <kvr_hw/hw.h>

#include <kvr_core/device.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_rivulet_plugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metadata();
    void loader_creates_parentless_drivers();
    void deleted_instance_is_made_anew();

private:
    // Removes the folder and the copied plug-in when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_file;
};

// Runs once, before the other tests; if a check here fails, none of them is run.
void tst_rivulet_plugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir("hw"));
    m_file = m_dir.filePath("hw/libRivulet.so");
    QVERIFY(QFile::copy(QStringLiteral(RIVULET_PLUGIN_FILE), m_file));
}

void tst_rivulet_plugin::metadata()
{
    QPluginLoader loader(m_file);
    // Read from the file without loading the library, so these checks hold before instance()
    // creates the root object.
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value("IID").toString(), QStringLiteral("kavrel.hardware"));
    QCOMPARE(meta.value("className").toString(), QStringLiteral("Rivulet"));
    QCOMPARE(meta.value("MetaData").toObject(), (QJsonObject{{"Keys", QJsonArray{"adc"}}}));
    QObject* root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    QVERIFY(root->inherits("Rivulet"));
    // Looks the interface up by its identifier text, which is also what the qobject_cast below
    // relies on.
    QVERIFY(root->qt_metacast("kavrel.hardware_interface/0.0"));
    QVERIFY(qobject_cast<kvr::hardware_interface*>(root));
    QCOMPARE(root->parent(), nullptr);
    // Loading the file registers the port-state icons.
    for (const char* icon : {"channel_ok", "channel_warning", "channel_failed", "channel_undefined"})
        QVERIFY2(QFile::exists(QStringLiteral(":/stream/") + QLatin1String(icon)), icon);
}

void tst_rivulet_plugin::loader_creates_parentless_drivers()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^loading hardware plugins"));
    kvr::hw::hw loader(m_dir.filePath("hw"), nullptr);
    QCOMPARE(loader.adcs(), QStringList{"Rivulet"});

    QObject owner;
    // The text is in quotes because qDebug() prints a QString that way; the line starts with a
    // time such as 12:34:56.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(R"(^\d\d:\d\d:\d\d \[Rivulet\] "Created"$)"));
    std::unique_ptr<kvr::hw::adc> driver(loader.create_adc("Rivulet", &owner));
    QVERIFY(driver);
    // The owner passed in is not taken as parent, so the unique_ptr alone decides when the driver
    // is deleted.
    QCOMPARE(driver->parent(), nullptr);
    QCOMPARE(driver->type(), QStringLiteral("Rivulet"));
    QCOMPARE(driver->channel_count(), 0);
    QJsonObject settings;
    driver->get_settings(settings);
    QCOMPARE(settings.value("0_zevaziru_info").toObject(),
             (QJsonObject{{"value", "IDLE"}, {"label", "Zevaziru info"}}));
    // Registered before the reset, since the destructor writes the line.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(R"(\[Rivulet\] "Deleted"$)"));
    driver.reset();
    // Names are matched by case: "rivulet" finds no plug-in and gives null.
    QCOMPARE(loader.create_adc("rivulet", nullptr), nullptr);
}

// Deletes the plug-in's root object while one of its drivers is alive: the driver must go on
// working, and the loader must supply a new root object.
void tst_rivulet_plugin::deleted_instance_is_made_anew()
{
    QPluginLoader loader(m_file);
    auto* plugin = qobject_cast<kvr::hardware_interface*>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->id(), QStringLiteral("Rivulet"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(R"(\[Rivulet\] "Created"$)"));
    std::unique_ptr<kvr::hw::adc> driver(plugin->create_adc(nullptr));

    // The drivers are not the plug-in object's children.
    delete loader.instance();
    QVERIFY(driver);
    QCOMPARE(driver->type(), QStringLiteral("Rivulet"));
    // QPluginLoader creates the root object again once the earlier one has been deleted.
    QObject* again = loader.instance();
    QVERIFY(again);
    QCOMPARE(qobject_cast<kvr::hardware_interface*>(again)->id(), QStringLiteral("Rivulet"));
    // Expected last because the driver is destroyed when the function's local variables go out of
    // scope.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(R"(\[Rivulet\] "Deleted"$)"));
}

QTEST_MAIN(tst_rivulet_plugin)
#include "tst_rivulet_plugin.moc"
