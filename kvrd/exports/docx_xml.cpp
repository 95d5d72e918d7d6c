/*
 * Builds WordprocessingML by plain string appends, with no XML tree or writer behind it, so the
 * calls for one document must come in reading order and each leaves its own elements closed. Body
 * text passes through append_escaped on its way out, while style names and relationship ids are
 * copied as given. Tables are assembled from rows, rows from cells, and cells from two prebuilt
 * frames that are the only state kept between calls. The w and wp prefixes are not declared here,
 * so the surrounding document start tag has to declare them.
 */
#include "docx_xml.h"

namespace kvrd::exports::docx_xml {
namespace {

inline void add(QString& out, QStringView text)
{
    out.append(text);
}

// The image extents in EMU: 9525 per pixel at 96 dots per inch.
inline qint64 emu(int pixels, qint64 fallback)
{
    // Widening before the multiplication matters: in 32 bits the product would overflow above
    // 225457 pixels. The fallback is already in EMU and is taken for zero and negative sizes.
    return pixels > 0 ? qint64(pixels) * 9525 : fallback;
}

// Both attribute texts finish an element that append_sides has begun, hence the leading blank and
// the closing "/>" with its line end. Border sizes count eighths of a point, so 4 is half a point.
constexpr QStringView border_attributes =
    u" w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>\r\n";
// The dxa unit is a twentieth of a point, so 40 is a margin of 2 points.
constexpr QStringView margin_attributes = u" w:w=\"40\" w:type=\"dxa\"/>\r\n";

// Writes one element per side in the sequence the schema prescribes for borders and margins. Keep
// the two inside entries last, because the loop stops at the first of them when they are not
// wanted.
void append_sides(QString& out, QStringView indent, QStringView attributes, bool inside)
{
    for (QStringView side : {u"top", u"left", u"bottom", u"right", u"insideH", u"insideV"}) {
        if (!inside && side.startsWith(u"inside"))
            break;
        add(out, indent);
        add(out, u"<w:");
        add(out, side);
        add(out, attributes);
    }
}

void append_text_run_line(QString& out, QStringView indent, QStringView text, bool full)
{
    add(out, indent);
    // Without xml:space="preserve" a reader may strip blanks at the start and end of the text.
    add(out, u"<w:t xml:space=\"preserve\">");
    append_escaped(out, text, full);
    add(out, u"</w:t>\r\n");
}

// The framing of a table cell before and after its escaped text, built once.
struct cell_frame
{
    QString head;
    QString tail;
};

// Splits the cell at the point where its text goes, so that the head ends right after the opening
// w:t tag and the tail starts with its end tag. The children of w:tcPr have a fixed schema order:
// borders, shading, then margins.
cell_frame make_cell_frame(bool header)
{
    cell_frame frame;
    QString& out = frame.head;
    add(out, u"        <w:tc>\r\n"
             u"          <w:tcPr>\r\n"
             u"            <w:tcBorders>\r\n");
    append_sides(out, u"              ", border_attributes, false);
    add(out, u"            </w:tcBorders>\r\n");
    if (header)
        add(out, u"            <w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"D9D9D9\"/>\r\n");
    add(out, u"            <w:tcMar>\r\n");
    append_sides(out, u"              ", margin_attributes, false);
    add(out, u"            </w:tcMar>\r\n"
             u"          </w:tcPr>\r\n"
             u"          <w:p>\r\n"
             u"            <w:pPr>\r\n");
    add(out, header ? QStringView(u"              <w:jc w:val=\"center\"/>\r\n")
                    : QStringView(u"              <w:jc w:val=\"left\"/>\r\n"));
    add(out, u"            </w:pPr>\r\n"
             u"            <w:r>\r\n");
    if (header)
        add(out, u"              <w:rPr>\r\n"
                 u"                <w:b/>\r\n"
                 u"              </w:rPr>\r\n");
    add(out, u"              <w:t xml:space=\"preserve\">");
    add(frame.tail, u"</w:t>\r\n"
                    u"            </w:r>\r\n"
                    u"          </w:p>\r\n"
                    u"        </w:tc>\r\n");
    return frame;
}

void append_cell(QString& out, QStringView text, bool header)
{
    // Function-local statics are initialised on first use, safely even with several threads. The
    // frames are shared by all later cells, so nothing that depends on a single cell can go into
    // them.
    static const cell_frame header_frame = make_cell_frame(true);
    static const cell_frame body_frame = make_cell_frame(false);
    const cell_frame& frame = header ? header_frame : body_frame;
    out.append(frame.head);
    append_escaped(out, text, false);
    out.append(frame.tail);
}

// Writes exactly as many cells as the list holds; it neither pads nor cuts the row to the column
// count of the grid. The row height of 300 is in twentieths of a point, which makes 15 points.
void append_row(QString& out, const QStringList& cells, bool header)
{
    add(out, u"      <w:tr>\r\n"
             u"        <w:trPr>\r\n"
             u"          <w:trHeight w:val=\"300\"/>\r\n"
             u"        </w:trPr>\r\n");
    for (const QString& cell : cells)
        append_cell(out, cell, header);
    add(out, u"      </w:tr>\r\n");
}

inline bool is_high_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool is_low_surrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

// Copies unchanged stretches in one piece and interrupts them only where a character is replaced
// or dropped. For "a<b" the loop stops at index 1, appends "a" and "&lt;", sets plain to 2, and
// the final append adds "b".
void append_escaped(QString& out, QStringView text, bool full)
{
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype plain = 0; // start of the run not yet appended
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        QStringView replacement;
        bool drop = false;
        // The characters with a replacement all lie below 0x3F, the highest being ">" at 0x3E, and
        // surrogates begin at 0xD800. A new replacement outside that range needs this test changed
        // too, or it is never reached.
        if (c >= 0x3F && c < 0xD800) {
            continue; // the common case: nothing to do
        } else if (c == u'&') {
            replacement = u"&amp;";
        } else if (c == u'<') {
            replacement = u"&lt;";
        } else if (c == u'>') {
            replacement = u"&gt;";
        } else if (full && c == u'"') {
            replacement = u"&quot;";
        } else if (full && c == u'\'') {
            replacement = u"&apos;";
        } else if (c < 0x20) {
            // Tab, line feed and carriage return are the only control characters below 0x20 that
            // XML 1.0 allows.
            drop = c != u'\t' && c != u'\n' && c != u'\r';
        } else if (is_high_surrogate(c)) {
            // Skipping the low half here keeps the next round from seeing it alone and dropping it
            // as unpaired. A high half at the very end of the text has no partner and is dropped.
            if (i + 1 < size && is_low_surrogate(data[i + 1]))
                ++i; // a valid pair stays
            else
                drop = true;
        } else if (is_low_surrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            drop = true;
        }
        // A null view means that no replacement was chosen. Blanks, digits and valid pairs leave
        // here and stay part of the pending stretch.
        if (!drop && replacement.isNull())
            continue;
        out.append(QStringView(data + plain, i - plain));
        if (!drop)
            add(out, replacement);
        // The stretch restarts after the current character, which is what removes a dropped one
        // from the result.
        plain = i + 1;
    }
    // Adds what follows the last change, or the whole text when nothing had to change.
    out.append(QStringView(data + plain, size - plain));
}

QString escaped(QStringView text, bool full)
{
    QString out;
    out.reserve(text.size());
    append_escaped(out, text, full);
    return out;
}

void append_heading(QString& out, QStringView text, int level)
{
    // Levels count from 1, and any value other than 1 or 2 gets the style and size of level 3.
    // Sizes are in half points, so 32, 28 and 26 mean 16, 14 and 13 points.
    const QStringView style = level == 1 ? QStringView(u"Heading1") : level == 2 ? u"Heading2" : u"Heading3";
    const QStringView size = level == 1 ? QStringView(u"32") : level == 2 ? u"28" : u"26";
    add(out, u"    <w:p>\r\n"
             u"      <w:pPr>\r\n"
             u"        <w:pStyle w:val=\"");
    add(out, style);
    add(out, u"\"/>\r\n"
             u"        <w:outlineLvl w:val=\"");
    // Outline levels count from zero: a level 2 heading is written as 1. Unlike the style, this
    // number is not limited to three levels.
    out.append(QString::number(qint64(level) - 1));
    add(out, u"\"/>\r\n"
             u"      </w:pPr>\r\n"
             u"      <w:r>\r\n"
             u"        <w:rPr>\r\n"
             u"          <w:b/>\r\n"
             u"          <w:sz w:val=\"");
    add(out, size);
    add(out, u"\"/>\r\n"
             u"          <w:szCs w:val=\"");
    add(out, size);
    add(out, u"\"/>\r\n"
             u"        </w:rPr>\r\n");
    append_text_run_line(out, u"        ", text, true);
    add(out, u"      </w:r>\r\n"
             u"    </w:p>\r\n");
}

// The style goes into the attribute unescaped, so it must be a plain style id and not free text.
// The run sets its own font and a size of 12 points, which take precedence over those of the
// style.
void append_paragraph(QString& out, QStringView text, QStringView style)
{
    add(out, u"    <w:p>\r\n"
             u"      <w:pPr>\r\n"
             u"        <w:pStyle w:val=\"");
    add(out, style);
    add(out, u"\"/>\r\n"
             u"      </w:pPr>\r\n"
             u"      <w:r>\r\n"
             u"        <w:rPr>\r\n"
             u"          <w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
             u"w:cs=\"Times New Roman\"/>\r\n"
             u"          <w:sz w:val=\"24\"/>\r\n"
             u"          <w:szCs w:val=\"24\"/>\r\n"
             u"        </w:rPr>\r\n");
    append_text_run_line(out, u"        ", text, true);
    add(out, u"      </w:r>\r\n"
             u"    </w:p>\r\n");
}

void append_empty_paragraph(QString& out)
{
    add(out, u"    <w:p>\r\n"
             u"      <w:r>\r\n"
             u"        <w:t></w:t>\r\n"
             u"      </w:r>\r\n"
             u"    </w:p>\r\n");
}

void append_caption(QString& out, QStringView text)
{
    add(out, u"    <w:p>\r\n"
             u"      <w:pPr>\r\n"
             u"        <w:pStyle w:val=\"Normal\"/>\r\n"
             u"        <w:jc w:val=\"center\"/>\r\n"
             u"      </w:pPr>\r\n"
             u"      <w:r>\r\n"
             u"        <w:rPr>\r\n"
             u"          <w:i/>\r\n"
             u"        </w:rPr>\r\n");
    append_text_run_line(out, u"        ", text, false);
    add(out, u"      </w:r>\r\n"
             u"    </w:p>\r\n");
}

// An empty title writes no caption, and empty headers write no header row. The body comes from
// rows, with data used only when rows is empty; the two are never merged.
void append_table(QString& out, QStringView title, const QStringList& headers, const QList<QStringList>& rows,
                  const QList<QStringList>& data)
{
    if (!title.isEmpty())
        append_caption(out, title);
    add(out, u"    <w:tbl>\r\n"
             u"      <w:tblPr>\r\n"
             u"        <w:tblStyle w:val=\"TableGrid\"/>\r\n"
             u"        <w:tblW w:w=\"0\" w:type=\"auto\"/>\r\n"
             u"        <w:tblBorders>\r\n");
    // Only the table level asks for the inside lines, which are the ones drawn between
    // neighbouring cells.
    append_sides(out, u"          ", border_attributes, true);
    add(out, u"        </w:tblBorders>\r\n"
             u"        <w:tblCellMar>\r\n");
    append_sides(out, u"          ", margin_attributes, false);
    add(out, u"        </w:tblCellMar>\r\n"
             u"      </w:tblPr>\r\n"
             u"      <w:tblGrid>\r\n");
    // The grid needs its column count before any row is written, so it is taken from the first
    // source that has content, in the order headers, rows, data. With no headers and a first row
    // of two cells, two grid columns follow.
    const qsizetype columns = !headers.isEmpty() ? headers.size()
                              : !rows.isEmpty()  ? rows.first().size()
                              : !data.isEmpty()  ? data.first().size()
                                                 : 0;
    for (qsizetype i = 0; i < columns; ++i)
        add(out, u"        <w:gridCol w:w=\"2500\"/>\r\n");
    add(out, u"      </w:tblGrid>\r\n");
    if (!headers.isEmpty())
        append_row(out, headers, true);
    for (const QStringList& row : rows.isEmpty() ? data : rows)
        append_row(out, row, false);
    // The empty paragraph separates this table from whatever comes next; Word joins two tables
    // that follow each other directly.
    add(out, u"    </w:tbl>\r\n"
             u"    <w:p>\r\n"
             u"      <w:pPr>\r\n"
             u"        <w:pStyle w:val=\"Normal\"/>\r\n"
             u"      </w:pPr>\r\n"
             u"      <w:r>\r\n"
             u"        <w:t></w:t>\r\n"
             u"      </w:r>\r\n"
             u"    </w:p>\r\n");
}

// The relation id must equal the id of an image relationship in the document's relationships part,
// since that is how the picture is found. The image number serves as the drawing's id, so it
// should differ for each image of a document.
void append_image(QString& out, int image_number, QStringView relation_id, int width, int height)
{
    // Each side falls back on its own, to 400 by 300 pixels' worth of EMU. A width of 200 with a
    // height of 0 gives 1905000 by 2857500.
    const QString cx = QString::number(emu(width, 3810000));
    const QString cy = QString::number(emu(height, 2857500));
    const QString number = QString::number(image_number);
    // This is only the label shown for the drawing; it does not select the image file.
    const QString name = QStringLiteral("image") + number + QStringLiteral(".png");
    // Used for both the space reserved in the line and the size of the picture shape, so the two
    // cannot drift apart. The tag is passed with its opening bracket.
    const auto extent = [&](QStringView indent, QStringView tag) {
        add(out, indent);
        add(out, tag);
        add(out, u" cx=\"");
        add(out, cx);
        add(out, u"\" cy=\"");
        add(out, cy);
        add(out, u"\"/>\r\n");
    };
    add(out, u"    <w:p>\r\n"
             u"      <w:pPr>\r\n"
             u"        <w:pStyle w:val=\"Normal\"/>\r\n"
             u"        <w:jc w:val=\"center\"/>\r\n"
             u"        <w:spacing w:before=\"120\" w:after=\"120\"/>\r\n"
             u"      </w:pPr>\r\n"
             u"      <w:r>\r\n"
             u"        <w:drawing>\r\n"
             u"          <wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">\r\n");
    extent(u"            ", u"<wp:extent");
    add(out, u"            <wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>\r\n"
             u"            <wp:docPr id=\"");
    add(out, number);
    add(out, u"\" name=\"");
    add(out, name);
    add(out,
        u"\"/>\r\n"
        u"            <wp:cNvGraphicFramePr>\r\n"
        u"              <a:graphicFrameLocks "
        u"xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>\r\n"
        u"            </wp:cNvGraphicFramePr>\r\n"
        u"            <a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\r\n"
        u"              <a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">\r\n"
        u"                <pic:pic "
        u"xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">\r\n"
        u"                  <pic:nvPicPr>\r\n"
        u"                    <pic:cNvPr id=\"0\" name=\"");
    add(out, name);
    add(out, u"\"/>\r\n"
             u"                    <pic:cNvPicPr/>\r\n"
             u"                  </pic:nvPicPr>\r\n"
             u"                  <pic:blipFill>\r\n"
             u"                    <a:blip r:embed=\"");
    // The r prefix is declared later in this same start tag, which XML permits because attribute
    // order has no meaning.
    add(out, relation_id);
    add(out, u"\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>\r\n"
             u"                    <a:stretch>\r\n"
             u"                      <a:fillRect/>\r\n"
             u"                    </a:stretch>\r\n"
             u"                  </pic:blipFill>\r\n"
             u"                  <pic:spPr>\r\n"
             u"                    <a:xfrm>\r\n"
             u"                      <a:off x=\"0\" y=\"0\"/>\r\n");
    extent(u"                      ", u"<a:ext");
    add(out, u"                    </a:xfrm>\r\n"
             u"                    <a:prstGeom prst=\"rect\">\r\n"
             u"                      <a:avLst/>\r\n"
             u"                    </a:prstGeom>\r\n"
             u"                  </pic:spPr>\r\n"
             u"                </pic:pic>\r\n"
             u"              </a:graphicData>\r\n"
             u"            </a:graphic>\r\n"
             u"          </wp:inline>\r\n"
             u"        </w:drawing>\r\n"
             u"      </w:r>\r\n"
             u"    </w:p>\r\n");
}

} // namespace kvrd::exports::docx_xml
