/*
 * Builds the package as a folder tree on disk and packs it with the external zip program. The
 * working folder has to be there first; create_xml_structure() then starts the document and
 * relationship texts, and whatever belongs in the body must be appended to them before
 * finalize_document() closes both. That last step writes the remaining parts and ends with the
 * packing. Failures travel upwards as false, with most of them logged where they occur.
 */
#include <kvrd/exports/docx_creator.h>

#include "docx_log.h"
#include "docx_parts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace kvrd::exports {

// The first call makes a folder and remembers its path; later calls keep that path and only make
// sure that a real directory stands there. On true, m_working_folder names an existing directory
// that is not a link.
bool docx_creator::ensure_working_folder()
{
    if (m_working_folder.isEmpty()) {
        // Unique and private: a name fixed in advance could collide with a
        // second writer of the same millisecond, and a folder or link planted
        // under it in the shared temporary folder would redirect the writes.
        create_directory(QDir::tempPath());
        // QTemporaryDir replaces the XXXXXX with random characters, so m_created_ms = 5 gives a
        // name such as docx_5_aBcDeF.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/docx_%1_XXXXXX").arg(m_created_ms));
        if (!folder.isValid())
            return false;
        // The object is local, and its destructor would otherwise delete the folder as soon as
        // this method returns.
        folder.setAutoRemove(false);
        m_working_folder = folder.path();
        return true;
    }
    // A later run writes into the same folder; recreate it privately when it
    // was removed, but never follow something else now standing in its place.
    const QFileInfo info(m_working_folder);
    // exists() is also false for a link whose target is gone; mkdir then fails on the name already
    // taken, and the method returns false. The permissions admit the owner alone.
    if (!info.exists())
        return QDir().mkdir(m_working_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // isDir() follows links, so a link to a directory has to be ruled out separately.
    return info.isDir() && !info.isSymLink();
}

// Replaces the whole file with the text in UTF-8. The folder must already exist, since opening a
// file does not create one.
bool docx_creator::write_file(const QString& path, const QString& text) const
{
    QFile file(path);
    // Opened without the Text flag, so the CR LF line ends of the parts reach the disk unchanged
    // on each platform.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        docx_log("Cannot open file for writing:") << path;
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // The comparison is in bytes, not characters: one Cyrillic letter is one QChar but two bytes.
    // The flush brings out write errors, such as a full disk, that buffering would otherwise hide
    // until after the result was returned.
    return file.write(bytes) == bytes.size() && file.flush();
}

// Starts a document in the existing working folder. The two texts are assigned, not extended, so
// calling it again drops any body content and relations collected so far.
bool docx_creator::create_xml_structure()
{
    docx_log("Creating XML structure...");
    for (const char* folder : {"/_rels", "/word", "/word/_rels", "/word/media", "/word/theme"})
        create_directory(m_working_folder + QLatin1String(folder));
    // The short form of the content types; finalize_document() overwrites it with the full form.
    if (!write_file(m_working_folder + QStringLiteral("/[Content_Types].xml"),
                    docx_parts::content_types(false)))
        return false;
    if (!write_file(m_working_folder + QStringLiteral("/_rels/.rels"), docx_parts::package_relationships()))
        return false;
    m_document_xml = docx_parts::document_head();
    m_rels_xml = docx_parts::relationships_head();
    return true;
}

// This and the four methods after it each write one fixed part. They share one signature so that
// finalize_document() can run them from a table, and they need the folders that
// create_xml_structure() makes.
bool docx_creator::create_styles()
{
    return write_file(m_working_folder + QStringLiteral("/word/styles.xml"), docx_parts::styles());
}

bool docx_creator::create_settings()
{
    return write_file(m_working_folder + QStringLiteral("/word/settings.xml"), docx_parts::settings());
}

bool docx_creator::create_web_settings()
{
    return write_file(m_working_folder + QStringLiteral("/word/webSettings.xml"), docx_parts::web_settings());
}

bool docx_creator::create_font_table()
{
    return write_file(m_working_folder + QStringLiteral("/word/fontTable.xml"), docx_parts::font_table());
}

bool docx_creator::create_theme()
{
    return write_file(m_working_folder + QStringLiteral("/word/theme/theme1.xml"), docx_parts::theme());
}

// Needs the docProps folder, which finalize_document() creates just before. The paragraph counter
// is read here, so it must already have its final value.
bool docx_creator::write_property_parts()
{
    const QString core =
        docx_parts::core_properties(m_title, m_author, m_version, QDateTime::currentDateTimeUtc());
    if (!write_file(m_working_folder + QStringLiteral("/docProps/core.xml"), core)) {
        docx_log("Failed to write docProps/core.xml");
        return false;
    }
    if (!write_file(m_working_folder + QStringLiteral("/docProps/app.xml"),
                    docx_parts::app_properties(m_paragraph_counter))) {
        docx_log("Failed to write docProps/app.xml");
        return false;
    }
    return true;
}

// Closes and writes the document, stopping at the first failure. Call it once for each
// create_xml_structure(): the tails are appended to the member texts, so a second call would close
// the body and the relations twice.
bool docx_creator::finalize_document()
{
    docx_log("Finalizing document...");
    struct step
    {
        // Pointer to a member function, so each step is called on this object and not on a fixed
        // one.
        bool (docx_creator::*write)();
        const char* failure;
    };
    static const step fixed_parts[] = {
        {&docx_creator::create_styles, "Failed to create styles.xml"},
        {&docx_creator::create_theme, "Failed to create theme.xml"},
        {&docx_creator::create_font_table, "Failed to create fontTable.xml"},
        {&docx_creator::create_settings, "Failed to create settings.xml"},
        {&docx_creator::create_web_settings, "Failed to create webSettings.xml"},
    };
    for (const step& s : fixed_parts) {
        if (!(this->*s.write)()) {
            docx_log(s.failure);
            return false;
        }
    }
    // Adds docProps to the folders made at the start; the property parts below are written into
    // it.
    for (const char* folder : {"/_rels", "/docProps", "/word", "/word/_rels", "/word/media", "/word/theme"})
        create_directory(m_working_folder + QLatin1String(folder));
    if (!write_file(m_working_folder + QStringLiteral("/[Content_Types].xml"),
                    docx_parts::content_types(true))) {
        docx_log("Failed to write [Content_Types].xml");
        return false;
    }
    if (!write_file(m_working_folder + QStringLiteral("/_rels/.rels"), docx_parts::package_relationships())) {
        docx_log("Failed to write _rels/.rels");
        return false;
    }
    m_document_xml += docx_parts::document_tail();
    if (!write_file(m_working_folder + QStringLiteral("/word/document.xml"), m_document_xml)) {
        docx_log("Failed to write word/document.xml");
        return false;
    }
    // After this line no image relation can be added, because the root element is closed.
    m_rels_xml += docx_parts::relationships_tail();
    if (!write_file(m_working_folder + QStringLiteral("/word/_rels/document.xml.rels"), m_rels_xml)) {
        docx_log("Failed to write word/_rels/document.xml.rels");
        return false;
    }
    if (!write_property_parts())
        return false;
    // Comes last because zip reads from disk: each part must be written by now.
    return pack();
}

// Runs zip inside the working folder on ".", so the entries get names relative to the package
// root, such as word/document.xml, and not the path of the temporary folder.
bool docx_creator::pack()
{
    // Both paths are made absolute because zip runs in another directory: a relative out.docx
    // would otherwise be created inside the working folder.
    const QString folder = QFileInfo(m_working_folder).absoluteFilePath();
    const QString archive = QFileInfo(m_output_path).absoluteFilePath();
    // zip adds to an archive that already exists, so entries of an earlier output would survive in
    // the new one.
    QFile::remove(archive);

    QProcess zip;
    zip.setWorkingDirectory(folder);
    // Arguments go as a list: no shell sees the paths.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), archive, QStringLiteral(".")});
    // Also false when zip could not be started. The process is then not running, and the kill
    // below is skipped.
    if (!zip.waitForFinished(m_process_wait_ms)) {
        docx_log("Zip process timeout");
        if (zip.state() != QProcess::NotRunning) {
            zip.kill();
            // Gives the killed process up to five seconds to end, so that it is not still running
            // when the QProcess object is destroyed.
            zip.waitForFinished(5000);
        }
        return false;
    }
    // A packer killed by a signal has no exit code of its own: it failed too.
    const int code = zip.exitStatus() == QProcess::NormalExit ? zip.exitCode() : -1;
    if (code != 0) {
        docx_log("Zip exit code:") << code;
        docx_log("Zip output:") << QString::fromLocal8Bit(zip.readAllStandardOutput());
        return false;
    }
    // Created after zip has ended, because QFileInfo may cache what it read about a file. Exit
    // code 0 alone does not count as success: the archive must exist and hold at least one byte.
    const QFileInfo result(archive);
    if (!result.exists()) {
        docx_log("Output file not found:") << archive;
        return false;
    }
    if (result.size() == 0) {
        docx_log("Output file is empty");
        return false;
    }
    docx_log("Document created successfully!");
    docx_log("Output file:") << archive;
    docx_log("File size:") << result.size() << "bytes";
    docx_log("Paragraphs:") << m_paragraph_counter;
    docx_log("Images:") << image_counter;
    docx_log("Tables:") << m_tables.size();
    return true;
}

} // namespace kvrd::exports
