#pragma once
// Text forms of the document body: escaping and the XML of each content
// element, appended to a growing text. Lines end in CR LF; an element directly
// in the body is indented by four blanks, nested ones by two more per level.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kvrd::exports::docx_xml {

// Appends the text escaped: "&", "<", ">" and, in the full form, also the
// double quotation mark and the apostrophe. Characters that XML 1.0 forbids
// are dropped in both forms.
void append_escaped(QString& out, QStringView text, bool full);
QString escaped(QStringView text, bool full);

void append_heading(QString& out, QStringView text, int level);
void append_paragraph(QString& out, QStringView text, QStringView style);
void append_empty_paragraph(QString& out);
// Centred italic paragraph of a table title or an image caption.
void append_caption(QString& out, QStringView text);
void append_table(QString& out, QStringView title, const QStringList& headers, const QList<QStringList>& rows,
                  const QList<QStringList>& data);
void append_image(QString& out, int image_number, QStringView relation_id, int width, int height);

} // namespace kvrd::exports::docx_xml
