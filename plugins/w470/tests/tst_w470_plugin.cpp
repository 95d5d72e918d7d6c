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
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_w470_plugin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this first; the other two tests need the copied plug-in in m_file.
    void initTestCase();
    void metadata();
    void loader_passes_the_parent_on();

private:
    // Removes the folder and the copied plug-in when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_file;
};

void tst_w470_plugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir("hw"));
    m_file = m_dir.filePath("hw/libw470.so");
    QVERIFY(QFile::copy(QStringLiteral(W470_PLUGIN_FILE), m_file));
}

void tst_w470_plugin::metadata()
{
    // metaData() is read before instance() is called, so these checks need no plug-in object.
    QPluginLoader loader(m_file);
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value("IID").toString(), QStringLiteral("kavrel.hardware"));
    QCOMPARE(meta.value("className").toString(), QStringLiteral("w470"));
    QCOMPARE(meta.value("MetaData").toObject(), (QJsonObject{{"Keys", QJsonArray{"adc"}}}));
    QObject* root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    QVERIFY(root->inherits("w470"));
    // qt_metacast() answers to the class name and also to the interface's id string, which
    // qobject_cast to the interface relies on below.
    QVERIFY(root->qt_metacast("w470"));
    QVERIFY(root->qt_metacast("kavrel.hardware_interface/0.0"));
    auto* plugin = qobject_cast<kvr::hardware_interface*>(root);
    QVERIFY(plugin);
    QCOMPARE(plugin->id(), QStringLiteral("w470"));
}

void tst_w470_plugin::loader_passes_the_parent_on()
{
    // Registered before the loader is constructed, since the message is expected while it loads.
    // Qt Test fails the test if it does not come.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^loading hardware plugins"));
    kvr::hw::hw loader(m_dir.filePath("hw"), nullptr);
    QCOMPARE(loader.adcs(), QStringList{"w470"});

    auto owner = std::make_unique<QObject>();
    // QPointer turns null when the driver is destroyed, which is how the deletion through the
    // owner is seen below.
    QPointer<kvr::hw::adc> driver = loader.create_adc("w470", owner.get());
    QVERIFY(driver);
    QCOMPARE(driver->parent(), owner.get());
    QCOMPARE(driver->type(), QStringLiteral("w470"));
    QVERIFY(driver->inherits("device_w470"));
    QCOMPARE(driver->channel_count(), 0);
    // The owner takes the driver with it.
    owner.reset();
    QVERIFY(driver.isNull());

    // Without a parent nothing else deletes the driver, so the unique_ptr owns it.
    std::unique_ptr<kvr::hw::adc> orphan(loader.create_adc("w470", nullptr));
    QVERIFY(orphan);
    QCOMPARE(orphan->parent(), nullptr);
    // The name is matched by letter case: "W470" finds no driver and gives null.
    QCOMPARE(loader.create_adc("W470", nullptr), nullptr);
}

QTEST_MAIN(tst_w470_plugin)
#include "tst_w470_plugin.moc"
