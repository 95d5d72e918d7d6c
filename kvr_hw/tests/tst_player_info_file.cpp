/*
 * Checks the JSON sidecar kept beside a recording under the recording's path plus ".info": how it
 * loads, what the getters answer for missing or odd data, and how changes reach the disk. The
 * recording itself is never created, since only its path is used. The last argument of a setter
 * decides whether the change is saved at once; tests passing false look at the object in memory,
 * while tests passing true read the file back. The final test lowers a limit of the whole process
 * and has to restore it before it checks anything else.
 */
#include "kvr_hw/player_info_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using kvr::hw::player_info_file;

namespace {

// QVERIFY leaves only this helper when the open fails: the test is marked as failed, but its
// remaining lines still run.
void write_text(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that cannot be opened yields a marker object, so a missing sidecar cannot pass for an
// empty one where a test expects {}.
QJsonObject read_json(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject{{"unreadable", true}};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The "node" value makes this channel its own root: the search looks for "analog_input" in that
// text.
const QJsonObject input_a1{{"name", "A1"},
                           {"node", "kvr::hw::analog_input"},
                           {"unit", "m/s^2"},
                           {"color", 0xff0000},
                           {"sensitivity", 0.01}};

// A filter under an input under... the device: the chain the recorder writes.
const QJsonObject filter_under_input{
    {"name", ""},
    {"node", "kvr::math::iir_filter"},
    {"unit", "g"},
    {"parent", QJsonObject{{"name", "A2"}, {"node", "kvr::hw::analog_input"}, {"sensitivity", 0.1}}}};

// Builds the same document on each call, so tests can compare a saved file with a new copy.
// "recordsModel" stands for data that this class has no setter for here and must carry along.
QJsonObject sidecar_document()
{
    return QJsonObject{{"hw", QJsonObject{{"name", "Generator"},
                                          {"rate", 25600},
                                          {"channels", QJsonArray{input_a1, filter_under_input}}}},
                       {"comment", "bearing 3"},
                       {"recordsModel", QJsonObject{{"tags", QJsonArray{"night"}}}}};
}

} // namespace

class tst_player_info_file : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_record = m_dir.filePath("record.wav");
        // The folder is shared by all tests, so a sidecar left by the previous one would be loaded
        // by the next.
        QFile::remove(m_record + ".info");
    }

    void getters_follow_the_document()
    {
        write_text(m_record + ".info", QJsonDocument(sidecar_document()).toJson());
        player_info_file info(m_record);
        QCOMPARE(info.file_path(), m_record + ".info");
        QCOMPARE(info.channels(), 2);
        QCOMPARE(info.device(), QString("Generator"));
        QCOMPARE(info.comment(), QString("bearing 3"));
        QCOMPARE(info.unit(0), QString("m/s^2"));
        QCOMPARE(info.unit(1), QString("g"));
        QCOMPARE(info.color(0), 0xff0000);
        // The filter channel has no "color" key, and a missing colour reads as 0.
        QCOMPARE(info.color(1), 0);
        QCOMPARE(info.channel(0), QString("A1"));
        // The stored name is empty, so the getter makes one up from the index.
        QCOMPARE(info.channel(1), QString("input 1"));
        // Indexes on either side of the valid range give an empty object, so callers need no check
        // of their own.
        QCOMPARE(info.channel_info(2), QJsonObject());
        QCOMPARE(info.channel_info(-1), QJsonObject());
        QCOMPARE(info.get_root(0), input_a1);
        // Channel 1 is a filter, so the search moves to its "parent" and returns that inner
        // object, not the channel.
        QCOMPARE(info.get_root(1), filter_under_input.value("parent").toObject());
        QCOMPARE(info.get_root(7), QJsonObject());
    }

    void root_search_data()
    {
        QTest::addColumn<QJsonObject>("channel");
        QTest::addColumn<QJsonObject>("root");
        // The class name has a prefix before "analog_input", so this row fails if the match is on
        // the whole name.
        const QJsonObject input{{"node", "kvr::hw::player_analog_input"}, {"gain", 2}};
        // Neither the channel nor its direct parent is an input, so looking up a single level is
        // not enough.
        const QJsonObject two_levels{
            {"node", "kvr::math::moving::rms"},
            {"parent", QJsonObject{{"node", "kvr::math::iir_filter"}, {"parent", input}}}};
        QTest::newRow("input itself") << input << input;
        QTest::newRow("two levels down") << two_levels << input;
        QTest::newRow("no input in the chain")
            << QJsonObject{{"node", "kvr::analog_data"}, {"parent", QJsonObject{{"node", "kvr::math::x"}}}}
            << QJsonObject();
        // The match is case-sensitive.
        QTest::newRow("other case") << QJsonObject{{"node", "Analog_Input"}} << QJsonObject();
    }

    void root_search()
    {
        QFETCH(QJsonObject, channel);
        QFETCH(QJsonObject, root);
        player_info_file info(m_record);
        // Appending to an empty document makes this channel number 0. Nothing is saved, as the
        // search works on the data in memory.
        info.append_channel(channel, false);
        QCOMPARE(info.get_root(0), root);
    }

    void unusable_files_load_empty_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Text cut off in the middle, as opposed to the next row, which is valid JSON of the wrong
        // kind.
        QTest::newRow("not json") << QByteArray("{\"hw\": {\"name\": ");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("empty") << QByteArray();
    }

    void unusable_files_load_empty()
    {
        QFETCH(QByteArray, text);
        write_text(m_record + ".info", text);
        player_info_file info(m_record);
        QCOMPARE(info.data(), QJsonObject());
        QCOMPARE(info.channels(), 0);
        // The made-up name does not need the channel to exist.
        QCOMPARE(info.channel(1), QString("input 1"));
        QCOMPARE(info.color(0), 0);
        QVERIFY(info.device().isEmpty());
        // Saving works after a failed load and replaces the unusable text with an empty object.
        QVERIFY(info.save());
        QFile f(m_record + ".info");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        // object() is empty for unparsable text too, so isObject() is what proves that a real {}
        // was written.
        QVERIFY(doc.isObject());
        QVERIFY(doc.object().isEmpty());
    }

    void missing_file_is_empty_and_not_created()
    {
        player_info_file info(m_record);
        QCOMPARE(info.data(), QJsonObject());
        // Opening alone must not leave a file behind; one appears only on a save.
        QVERIFY(!QFile::exists(m_record + ".info"));
    }

    void ranges_are_sorted_in_place_and_stored()
    {
        player_info_file info(m_record);
        player_info_file::time_ranges ranges{{5, 6}, {1, 2}, {1, 1.5}};
        // The iterators point into the caller's list and the sort works through them, so the
        // caller's own order changes. Equal left ends are ordered by the right end: {1, 1.5} comes
        // before {1, 2}.
        info.set_ranges(ranges.begin(), ranges.end(), true);
        const player_info_file::time_ranges sorted{{1, 1.5}, {1, 2}, {5, 6}};
        QCOMPARE(ranges, sorted);
        const QJsonArray stored{QJsonObject{{"left", 1}, {"right", 1.5}},
                                QJsonObject{{"left", 1}, {"right", 2}},
                                QJsonObject{{"left", 5}, {"right", 6}}};
        QCOMPARE(read_json(m_record + ".info").value("ranges").toArray(), stored);

        player_info_file::time_ranges back;
        // A second object is used so that the ranges come from the file and not from the memory of
        // the first.
        player_info_file(m_record).get_ranges(std::back_inserter(back));
        QCOMPARE(back, sorted);

        // An empty range list is stored as an empty array.
        ranges.clear();
        info.set_ranges(ranges.begin(), ranges.end(), false);
        // A missing key would give an undefined value, which differs from the empty array, so this
        // also checks that the key is written.
        QCOMPARE(info.data().value("ranges"), QJsonValue(QJsonArray()));
    }

    void ranges_with_missing_numbers_read_zero()
    {
        // Three kinds of damage: no right end, no left end, and an entry that is not an object.
        // None is dropped, so the number of ranges stays the same.
        write_text(m_record + ".info", R"({"ranges": [{"left": 2}, {"right": 3}, 7]})");
        player_info_file::time_ranges back;
        player_info_file(m_record).get_ranges(std::back_inserter(back));
        const player_info_file::time_ranges expected{{2, 0}, {0, 3}, {0, 0}};
        QCOMPARE(back, expected);
    }

    void channel_setters()
    {
        write_text(m_record + ".info", QJsonDocument(sidecar_document()).toJson());
        player_info_file info(m_record);
        const QJsonObject before = info.data();

        // With two channels, 5 and -1 are both out of range. Such calls change nothing and add no
        // channel.
        info.set_channel_info(5, QJsonObject{{"name", "X"}}, false);
        info.set_color(-1, 0x00ff00, false);
        QCOMPARE(info.data(), before);

        info.set_color(1, 0x00ff00, false);
        QCOMPARE(info.color(1), 0x00ff00);
        // Setting a colour replaces one key inside the channel; the chain under "parent" must
        // survive, or get_root() would lose the input.
        QCOMPARE(info.channel_info(1).value("parent"), filter_under_input.value("parent"));
        QCOMPARE(info.channel(0), QString("A1"));
    }

    void setters_on_an_empty_document_create_hw()
    {
        player_info_file info(m_record);
        // There is no channel 0 to replace and none is added, but the call still creates "hw" with
        // an empty "channels" array. Only append_channel() adds one.
        info.set_channel_info(0, QJsonObject{{"name", "X"}}, false);
        QCOMPARE(info.data(), (QJsonObject{{"hw", QJsonObject{{"channels", QJsonArray()}}}}));
        info.set_device("Player", false);
        info.set_rate(51200, false);
        info.append_channel(QJsonObject{{"name", "Y"}}, false);
        QCOMPARE(info.device(), QString("Player"));
        QCOMPARE(info.data().value("hw").toObject().value("rate").toDouble(), 51200.0);
        QCOMPARE(info.channel(0), QString("Y"));
        // All changes so far passed false, so the disk is untouched until clear(true) writes an
        // empty object.
        QVERIFY(!QFile::exists(m_record + ".info"));
        info.clear(true);
        QCOMPARE(read_json(m_record + ".info"), QJsonObject());
    }

    void save_keeps_foreign_keys()
    {
        write_text(m_record + ".info", QJsonDocument(sidecar_document()).toJson());
        // The temporary object loads the whole document, changes one key and writes everything
        // back.
        player_info_file(m_record).set_comment("changed", true);
        const QJsonObject saved = read_json(m_record + ".info");
        QCOMPARE(saved.value("comment").toString(), QString("changed"));
        QCOMPARE(saved.value("recordsModel"), sidecar_document().value("recordsModel"));
        QCOMPARE(saved.value("hw"), sidecar_document().value("hw"));
    }

    void save_replaces_the_file_instead_of_rewriting_it()
    {
        // A second name of the old file keeps the old text: the sidecar was
        // replaced by a complete new file, never truncated in place.
        const QString sidecar = m_record + ".info";
        write_text(sidecar, R"({"comment": "old"})");
        const QString other = m_dir.filePath("other-name.info");
        // link() fails if the target name already exists.
        QFile::remove(other);
        // After this both names lead to the same file data. Writing in place would change what
        // both show, while putting a new file under the sidecar's name leaves the other with the
        // old text.
        QCOMPARE(::link(QFile::encodeName(sidecar).constData(), QFile::encodeName(other).constData()), 0);

        player_info_file info(m_record);
        info.set_comment("new", true);
        QCOMPARE(read_json(sidecar).value("comment").toString(), QString("new"));
        QCOMPARE(read_json(other).value("comment").toString(), QString("old"));
    }

    void save_into_a_missing_folder_fails()
    {
        player_info_file info(m_dir.filePath("missing/record.wav"));
        // The failed save inside the setter is not reported, so the explicit save() below is
        // needed to see the result.
        info.set_comment("x", true);
        QVERIFY(!info.save());
        QVERIFY(!QFile::exists(m_dir.filePath("missing")));
    }

    // A disk filling during the save (a file size limit stands in for it):
    // the save fails and the old sidecar stays whole.
    void save_on_a_full_disk_fails_and_keeps_the_old_file()
    {
        const QString sidecar = m_record + ".info";
        const QByteArray old = R"({"comment": "old"})";
        write_text(sidecar, old);
        player_info_file info(m_record);
        // 4096 characters are well over the 1024-byte limit set below. Passing false delays the
        // write until that limit is active.
        info.set_comment(QString(4096, QChar(u'x')), false);
        struct rlimit previous
        {
        };
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // By default the signal for passing the limit ends the process. When it is ignored, the
        // write fails with an error that save() can report.
        const auto handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights.
        small.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = info.save();
        // Limit and handler are restored before the result is checked: a failing QVERIFY leaves
        // the function at once, and the limit would then apply to all later writes of the run.
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, handler);
        QVERIFY(!saved);
        QFile file(sidecar);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so a partly written or reformatted sidecar fails as well.
        QCOMPARE(file.readAll(), old);
    }

private:
    QTemporaryDir m_dir;
    QString m_record;
};

QTEST_GUILESS_MAIN(tst_player_info_file)
#include "tst_player_info_file.moc"
