#pragma once
// The texts of the package parts other than the document body: the fixed
// parts (constant, byte for byte the same in every run), the frames of the
// document and its relationships, and the two property parts.
// Every part is UTF-8 with CR LF line ends; the fixed parts end without a
// final line break.

#include <QDateTime>
#include <QString>

namespace kvrd::exports::docx_parts {

// `full`: with the overrides of the web settings and the two property parts.
const QString& content_types(bool full);
const QString& package_relationships();
const QString& styles();
const QString& settings();
const QString& web_settings();
const QString& font_table();
const QString& theme();

// Declaration, `w:document` start tag and `w:body` start tag, each line ended.
const QString& document_head();
// The `w:body` and `w:document` end tags, no final line break.
const QString& document_tail();
const QString& relationships_head();
const QString& relationships_tail();
// One image relationship line of the document relationships part.
QString image_relationship(const QString& id, const QString& file_name);
extern const QString image_relationship_type;

// Core properties: title, creator, version and the creation time (W3CDTF, UTC).
QString core_properties(const QString& title, const QString& creator, const QString& version,
                        const QDateTime& created);
// Extended properties: the application name and the paragraph count.
QString app_properties(int paragraphs);

} // namespace kvrd::exports::docx_parts
