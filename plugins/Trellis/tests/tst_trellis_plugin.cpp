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
#include <QTranslator>

#include <memory>

// Copies the built library into a temporary folder and checks it from outside: metadata, root
// object, created drivers and embedded translation. initTestCase fills m_dir and m_file, and the
// later tests depend on that copy. Each test makes its own loader object, either a QPluginLoader
// on the file or the program's loader on the folder.
class tst_trellis_plugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metadata();
    void loader_creates_parentless_drivers();
    void deleted_instance_is_made_anew();
    void embedded_catalogue_data();
    void embedded_catalogue();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void tst_trellis_plugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir("hw"));
    m_file = m_dir.filePath("hw/libTrellis.so");
    // QFile::copy neither creates folders nor overwrites a file, so "hw" has to exist by now.
    QVERIFY(QFile::copy(QStringLiteral(TRELLIS_PLUGIN_FILE), m_file));
}

void tst_trellis_plugin::metadata()
{
    QPluginLoader loader(m_file);
    // Qt reads the metadata without running the plug-in's code; the library is only loaded by
    // instance() below.
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value("IID").toString(), QStringLiteral("kavrel.hardware"));
    QCOMPARE(meta.value("className").toString(), QStringLiteral("Trellis"));
    QCOMPARE(meta.value("MetaData").toObject(), (QJsonObject{{"Keys", QJsonArray{"adc"}}}));
    QObject* root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    QVERIFY(root->inherits("Trellis"));
    QVERIFY(root->qt_metacast("kvr::hardware_interface"));
    // qobject_cast looks an interface up by this id string, so the name and the id must both
    // resolve.
    QVERIFY(root->qt_metacast("kavrel.hardware_interface/0.0"));
    QVERIFY(qobject_cast<kvr::hardware_interface*>(root));
    QCOMPARE(root->parent(), nullptr);
    // The counts include inherited members, so equality means that the root object adds no
    // signals, slots or properties to QObject.
    QCOMPARE(root->metaObject()->methodCount(), QObject::staticMetaObject.methodCount());
    QCOMPARE(root->metaObject()->propertyCount(), QObject::staticMetaObject.propertyCount());
}

void tst_trellis_plugin::loader_creates_parentless_drivers()
{
    // Has to precede the construction below. The test also fails if the announced message never
    // appears.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^loading hardware plugins"));
    kvr::hw::hw loader(m_dir.filePath("hw"), nullptr);
    QCOMPARE(loader.adcs(), QStringList{"Trellis"});

    QObject owner;
    // A parent is passed in, yet the driver must come back without one, which leaves the
    // unique_ptr as its sole owner.
    std::unique_ptr<kvr::hw::adc> first(loader.create_adc("Trellis", &owner));
    std::unique_ptr<kvr::hw::adc> second(loader.create_adc("Trellis", &owner));
    QVERIFY(first && second);
    QVERIFY(first.get() != second.get());
    QCOMPARE(first->parent(), nullptr);
    QCOMPARE(second->parent(), nullptr);
    QCOMPARE(first->type(), QStringLiteral("Trellis"));
    QCOMPARE(first->channel_count(), 0);
    QCOMPARE(first->kvr_device()->count_ai(), size_t(0));
    // Each driver is a device of its own.
    QVERIFY(!first->uuid().isNull());
    QVERIFY(first->uuid() != second->uuid());
    QVERIFY(!first->isRunning());
    // Type names are case-sensitive, and an unknown name gives null.
    QCOMPARE(loader.create_adc("trellis", nullptr), nullptr);
}

void tst_trellis_plugin::deleted_instance_is_made_anew()
{
    QPluginLoader loader(m_file);
    auto* plugin = qobject_cast<kvr::hardware_interface*>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->id(), QStringLiteral("Trellis"));
    std::unique_ptr<kvr::hw::adc> driver(plugin->create_adc(nullptr));

    // The drivers are not the plug-in object's children.
    delete loader.instance();
    // `plugin` dangles from here on. The pointer check cannot notice a deleted driver; the call to
    // type() is what uses the object.
    QVERIFY(driver);
    QCOMPARE(driver->type(), QStringLiteral("Trellis"));
    // QPluginLoader creates a new root object when the previous one was deleted.
    QObject* again = loader.instance();
    QVERIFY(again);
    QCOMPARE(qobject_cast<kvr::hardware_interface*>(again)->id(), QStringLiteral("Trellis"));
}

void tst_trellis_plugin::embedded_catalogue_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("russian");

    QTest::newRow("a label") << "Enable DAC" << QString::fromUtf8("Включить ЦАП");
    QTest::newRow("a label with quotes") << "OK output" << QString::fromUtf8("Выход «Норма»");
    QTest::newRow("a choice") << "Harmonic" << QString::fromUtf8("Гармонический сигнал");
    // The placeholder has to survive translation so that a number can still be filled in.
    QTest::newRow("a numbered mode") << "Mode %1" << QString::fromUtf8("Режим %1");
    QTest::newRow("the blocked mode")
        << "Unsupported observed mode (%1)" << QString::fromUtf8("Неподдерживаемый прочитанный режим (%1)");
}

void tst_trellis_plugin::embedded_catalogue()
{
    QFETCH(QString, source);
    QFETCH(QString, russian);

    QPluginLoader loader(m_file);
    // The ":/i18n" resource is registered by loading the library, so this must come before
    // translator.load().
    QVERIFY(loader.load());
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/kvr_Trellis_ru_RU.qm")));
    QCOMPARE(translator.language(), QStringLiteral("ru_RU"));
    // A missing entry gives a null string and so fails the comparison.
    QCOMPARE(translator.translate("Trellis_module_control", source.toUtf8().constData()), russian);
}

QTEST_MAIN(tst_trellis_plugin)
#include "tst_trellis_plugin.moc"
