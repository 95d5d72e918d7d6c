#pragma once

#include <kvrd/kvrd_global.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kvrd::exports {

// Writes a JSON report description as a Word document (WordprocessingML in an
// Open Packaging Conventions zip package).
//
// Input: {"documentInfo": {"title", "author", "date", "version"},
//         "baseData": {key: text, ...},
//         "content": [{"type": "heading", "text", "level"},
//                     {"type": "paragraph", "text"},
//                     {"type": "table", "id", "title", "headers" + "rows" | "data"},
//                     {"type": "image", "id", "src", "caption", "width", "height"}, ...]}
// Every documentInfo and baseData key K is also the placeholder "{K}", replaced
// in heading, paragraph, title, header, cell and caption texts (keys in
// ascending order, each on the result of the previous one).
//
// The description names the files that get embedded: "src" is opened as given
// (absolute paths included) and, when relative, also against the current
// directory, the image base folder and its "images/" sub-folder; the first
// candidate that is a regular file of at most max_image_bytes is copied into
// the package (a FIFO, a device or a larger file is logged and passed over).
//
// A run builds the parts in a private working folder of this object (created
// unique, mode 0700, under the system temporary folder on the first run and
// kept afterwards), then packs it with the external program "zip" found on the
// search path; the caller blocks for up to 30000 ms on it. The working folder
// stays on disk after the run. Counters, tables and placeholders carry over to
// a second run on the same object, which writes into the same folder.
//
// Texts are escaped, and characters that XML 1.0 forbids (C0 controls other
// than tab, LF and CR, lone surrogates, U+FFFE, U+FFFF) are dropped, so every
// part stays well-formed. Log lines are Qt debug messages
// "HH:mm:ss [docx_creator] message values...". Nothing throws.
//
// Threads: one thread at a time; no locks, no threads of its own.
class KVRD_EXPORT docx_creator : public QObject
{
    Q_OBJECT

public:
    struct TableData
    {
        QString id;
        QString title;
        QStringList headers;
        QList<QStringList> rows;
        QList<QStringList> data;
    };

    struct ImageData
    {
        QString id;
        QString src;
        QString caption;
        int width = 400;
        int height = 300;
        QByteArray bytes;
    };

    // The largest image file that is read.
    static constexpr qint64 max_image_bytes = 64 * 1024 * 1024;

    docx_creator(const QString& output_path, const QString& image_base_folder, QObject* parent = nullptr);

    // The whole run; true when the output file was written.
    bool create_from_json(const QJsonObject& description);
    // Reads and parses the file, then runs; a top-level array runs as {}.
    bool create_from_json_file(const QString& path);

    // Steps of the run.
    bool parse_document_info(const QJsonObject& info);
    bool parse_base_data(const QJsonObject& data);
    bool parse_content(const QJsonArray& content);
    QString process_text_placeholders(const QString& text) const;
    QString create_heading_xml(const QString& text, int level);
    QString create_paragraph_xml(const QString& text, const QString& style);
    QString create_table_xml(const TableData& table) const;
    QString create_image_xml(const ImageData& image, const QString& relation_id) const;
    QByteArray load_image(const QString& path) const;
    QString copy_image_to_media(const ImageData& image);
    QString add_image_relationship_and_get_id(const QString& file_name);
    bool write_binary_file(const QString& path, const QByteArray& bytes) const;
    bool create_directory(const QString& path) const;

    // Members the run does not call.
    QString escape_xml(const QString& text) const;
    QString create_empty_paragraph_xml() const;
    bool add_image_relationship(const QString& file_name);

    // Package parts: the set-up step, the file writer and the fixed parts.
    bool create_xml_structure();
    bool write_file(const QString& path, const QString& text) const;
    bool create_styles();
    bool create_settings();
    bool create_web_settings();
    bool create_font_table();
    bool create_theme();

    // Writes the remaining parts and packs the folder; true when the output
    // file exists and is not empty.
    bool finalize_document();

    // Diagnostic checks; no step of the run calls them.
    bool verify_docx_integrity(const QString& docx_path);
    bool validate_xml_file(const QString& path) const;
    bool debug_validate_document_integrity() const;
    void debug_check_xml(const QString& xml) const;
    void debug_check_relationships() const;
    void check_for_unencoded_ampersands() const;
    void debug_document_content() const;
    void debug_all_xml_files() const;

protected:
    // Creates the working folder on the first run, recreates it when it was
    // removed since; false when that fails.
    bool ensure_working_folder();
    bool write_property_parts();
    bool pack();

    QString m_output_path;
    // Empty until the first run has created the folder.
    QString m_working_folder;
    int image_counter = 0;
    int relation_counter = 1;
    int m_paragraph_counter = 0;
    QString m_title;
    QString m_author;
    QString m_date;
    QString m_version;
    QMap<QString, QString> m_base_data;
    QList<TableData> m_tables;
    QMap<QString, QString> m_placeholders;
    QString m_document_xml;
    QString m_rels_xml;
    QString m_image_base_folder;
    // Time given to the packer and to the archive extraction.
    int m_process_wait_ms = 30000;
    // The millisecond of construction, which names the working folder.
    qint64 m_created_ms = 0;
};

} // namespace kvrd::exports
