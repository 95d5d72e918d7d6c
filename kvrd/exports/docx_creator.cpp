#include <kvrd/exports/docx_creator.h>

#include "docx_log.h"
#include "docx_parts.h"
#include "docx_xml.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvrd::exports {

namespace {

// Reads `path` when it is a regular file of at most `cap` bytes. It is opened
// without blocking (a FIFO would wait for a writer) and checked on the open
// handle, so a device, a FIFO or a file that grows past the cap is refused
// without reading it. `error` says why a read was refused.
bool read_plain_file(const QString& path, qint64 cap, QByteArray& bytes, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    // Checked before the open as well, so that a FIFO's writer is never
    // released by an open that then reads nothing.
    struct stat named
    {
    };
    if (::stat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode)) {
        error = QStringLiteral("not a regular file");
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = qt_error_string(errno);
        return false;
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        error = qt_error_string(errno);
    else if (!S_ISREG(status.st_mode))
        error = QStringLiteral("not a regular file");
    else if (status.st_size > cap)
        error = QStringLiteral("larger than %1 bytes").arg(cap);
    if (!error.isEmpty()) {
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    bytes = file.read(cap + 1);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    if (bytes.size() > cap) {
        error = QStringLiteral("larger than %1 bytes").arg(cap);
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace

docx_creator::docx_creator(const QString& output_path, const QString& image_base_folder, QObject* parent)
    : QObject(parent), m_output_path(output_path), m_image_base_folder(image_base_folder),
      m_created_ms(QDateTime::currentMSecsSinceEpoch())
{
    docx_log("docx_creator initialized with:");
    docx_log("  image_counter:") << image_counter;
    docx_log("  relation_counter:") << relation_counter;
}

bool docx_creator::create_from_json(const QJsonObject& description)
{
    docx_log("Starting document creation from JSON...");
    if (!ensure_working_folder()) {
        docx_log("Error creating temp directory");
        return false;
    }
    parse_document_info(description.value(QLatin1String("documentInfo")).toObject());
    parse_base_data(description.value(QLatin1String("baseData")).toObject());
    if (!create_xml_structure()) {
        docx_log("Error creating XML structure");
        return false;
    }
    parse_content(description.value(QLatin1String("content")).toArray());
    if (!finalize_document()) {
        docx_log("Error finalizing document");
        return false;
    }
    docx_log("Document created successfully:") << m_output_path;
    return true;
}

bool docx_creator::create_from_json_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        docx_log("Cannot open JSON file:") << path;
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isNull()) {
        docx_log("Invalid JSON format");
        return false;
    }
    return create_from_json(document.object());
}

bool docx_creator::parse_document_info(const QJsonObject& info)
{
    m_title = info.value(QLatin1String("title")).toString();
    m_author = info.value(QLatin1String("author")).toString();
    m_date = info.value(QLatin1String("date")).toString();
    m_version = info.value(QLatin1String("version")).toString();
    m_placeholders.insert(QStringLiteral("{title}"), m_title);
    m_placeholders.insert(QStringLiteral("{author}"), m_author);
    m_placeholders.insert(QStringLiteral("{date}"), m_date);
    m_placeholders.insert(QStringLiteral("{version}"), m_version);
    return true;
}

bool docx_creator::parse_base_data(const QJsonObject& data)
{
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString value = it.value().toString();
        m_base_data.insert(it.key(), value);
        m_placeholders.insert(u'{' + it.key() + u'}', value);
    }
    return true;
}

QString docx_creator::process_text_placeholders(const QString& text) const
{
    // Every key starts with "{": a text without one is left as it is, which
    // keeps the common case to one scan.
    QString result = text;
    for (auto it = m_placeholders.begin(); it != m_placeholders.end(); ++it) {
        if (!result.contains(u'{'))
            break;
        result.replace(it.key(), it.value());
    }
    return result;
}

namespace {

QStringList strings_of(const QJsonArray& array, const docx_creator& creator)
{
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& value : array)
        list.append(creator.process_text_placeholders(value.toString()));
    return list;
}

QList<QStringList> rows_of(const QJsonArray& array, const docx_creator& creator)
{
    QList<QStringList> rows;
    rows.reserve(array.size());
    for (const QJsonValue& row : array)
        rows.append(strings_of(row.toArray(), creator));
    return rows;
}

} // namespace

bool docx_creator::parse_content(const QJsonArray& content)
{
    docx_log("=== Parsing content with images ===");
    int images = 0;
    for (const QJsonValue& value : content) {
        if (!value.isObject())
            continue;
        const QJsonObject element = value.toObject();
        const QString type = element.value(QLatin1String("type")).toString();
        if (type == QLatin1String("heading")) {
            m_document_xml +=
                create_heading_xml(process_text_placeholders(element.value(QLatin1String("text")).toString()),
                                   element.value(QLatin1String("level")).toInt(1));
        } else if (type == QLatin1String("paragraph")) {
            m_document_xml += create_paragraph_xml(
                process_text_placeholders(element.value(QLatin1String("text")).toString()),
                QStringLiteral("Normal"));
        } else if (type == QLatin1String("table")) {
            TableData table;
            table.id = element.value(QLatin1String("id")).toString();
            table.title = process_text_placeholders(element.value(QLatin1String("title")).toString());
            if (element.contains(QLatin1String("headers")) && element.contains(QLatin1String("rows"))) {
                table.headers = strings_of(element.value(QLatin1String("headers")).toArray(), *this);
                table.rows = rows_of(element.value(QLatin1String("rows")).toArray(), *this);
            } else if (element.contains(QLatin1String("data"))) {
                table.data = rows_of(element.value(QLatin1String("data")).toArray(), *this);
            }
            m_tables.append(table);
            docx_xml::append_table(m_document_xml, table.title, table.headers, table.rows, table.data);
        } else if (type == QLatin1String("image")) {
            ++images;
            docx_log("\n--- Processing image") << images << "---";
            ImageData image;
            image.id = element.value(QLatin1String("id")).toString();
            image.src = element.value(QLatin1String("src")).toString();
            image.caption = process_text_placeholders(element.value(QLatin1String("caption")).toString());
            image.width = element.value(QLatin1String("width")).toInt(400);
            image.height = element.value(QLatin1String("height")).toInt(300);
            docx_log("Image ID:") << image.id;
            docx_log("Source path:") << image.src;
            image.bytes = load_image(image.src);
            if (image.bytes.isEmpty())
                continue;
            docx_log("Copying image to media folder...");
            const QString file_name = copy_image_to_media(image);
            docx_log("Image copied as:") << file_name;
            if (file_name.isEmpty())
                continue;
            const QString id = add_image_relationship_and_get_id(file_name);
            docx_log("Got relation ID:") << id;
            m_document_xml += create_image_xml(image, id);
        }
    }
    docx_log("=== Finished parsing content ===");
    docx_log("Total images processed:") << images;
    docx_log("Final relation counter:") << relation_counter;
    docx_log("Final image counter:") << image_counter;
    return true;
}

QString docx_creator::escape_xml(const QString& text) const
{
    return docx_xml::escaped(text, true);
}

QString docx_creator::create_heading_xml(const QString& text, int level)
{
    ++m_paragraph_counter;
    QString xml;
    docx_xml::append_heading(xml, text, level);
    const qsizetype opened = xml.count(QLatin1String("<w:p>"));
    if (opened != xml.count(QLatin1String("</w:p>"))) {
        docx_log("CRITICAL: Heading XML generation error!");
        docx_log("Generated XML:") << xml;
    }
    return xml;
}

QString docx_creator::create_paragraph_xml(const QString& text, const QString& style)
{
    ++m_paragraph_counter;
    QString xml;
    docx_xml::append_paragraph(xml, text, style);
    return xml;
}

QString docx_creator::create_empty_paragraph_xml() const
{
    QString xml;
    docx_xml::append_empty_paragraph(xml);
    return xml;
}

QString docx_creator::create_table_xml(const TableData& table) const
{
    QString xml;
    docx_xml::append_table(xml, table.title, table.headers, table.rows, table.data);
    return xml;
}

QString docx_creator::create_image_xml(const ImageData& image, const QString& relation_id) const
{
    docx_log("Creating image XML for:") << image.id;
    docx_log("  Using image counter:") << image_counter;
    docx_log("  Using relation ID:") << relation_id;
    QString xml;
    if (!image.caption.isEmpty())
        docx_xml::append_caption(xml, image.caption);
    docx_xml::append_image(xml, image_counter, relation_id, image.width, image.height);
    return xml;
}

QByteArray docx_creator::load_image(const QString& path) const
{
    docx_log("Attempting to load image from:") << path;
    QStringList candidates{path};
    if (QFileInfo(path).isRelative()) {
        candidates << QFileInfo(path).absoluteFilePath() << m_image_base_folder + u'/' + path
                   << m_image_base_folder + QStringLiteral("/images/") + QFileInfo(path).fileName();
    }
    for (const QString& candidate : candidates) {
        docx_log("Trying path:") << candidate;
        QByteArray bytes;
        QString error;
        if (read_plain_file(candidate, max_image_bytes, bytes, error)) {
            docx_log("SUCCESS! Loaded") << bytes.size() << "bytes from:" << candidate;
            return bytes;
        }
        docx_log("Failed to open:") << candidate << "-" << error;
    }
    docx_log("ERROR: Could not load image from any path");
    return {};
}

QString docx_creator::copy_image_to_media(const ImageData& image)
{
    docx_log("copy_image_to_media called with data size:") << image.bytes.size();
    if (image.bytes.isEmpty()) {
        docx_log("ERROR: Image data is empty!");
        return {};
    }
    QString extension = QStringLiteral("png");
    if (image.bytes.size() > 4 && image.bytes.startsWith("\xFF\xD8"))
        extension = QStringLiteral("jpg");
    ++image_counter;
    const QString name = QStringLiteral("image%1.%2").arg(image_counter).arg(extension);
    const QString path = m_working_folder + QStringLiteral("/word/media/") + name;
    docx_log("Saving image to:") << path;
    docx_log("Image counter now:") << image_counter;
    if (!write_binary_file(path, image.bytes)) {
        docx_log("ERROR: Failed to write image file!");
        --image_counter;
        return {};
    }
    docx_log("Image saved successfully, size:") << image.bytes.size() << "bytes";
    return name;
}

QString docx_creator::add_image_relationship_and_get_id(const QString& file_name)
{
    ++relation_counter;
    const QString id = QStringLiteral("rId") + QString::number(relation_counter);
    m_rels_xml += docx_parts::image_relationship(id, file_name);
    docx_log("Adding relationship:") << id << "->" << file_name;
    return id;
}

bool docx_creator::add_image_relationship(const QString& file_name)
{
    add_image_relationship_and_get_id(file_name);
    docx_log("New relation counter:") << relation_counter;
    return true;
}

bool docx_creator::write_binary_file(const QString& path, const QByteArray& bytes) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        docx_log("Cannot open file for writing:") << path;
        return false;
    }
    return file.write(bytes) == bytes.size() && file.flush();
}

bool docx_creator::create_directory(const QString& path) const
{
    return QDir().mkpath(path);
}

} // namespace kvrd::exports
