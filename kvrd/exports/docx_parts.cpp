/*
 * Supplies the XML text of the package parts. Texts that do not vary are built on first use, kept
 * in function-local statics and returned by reference; the two property parts and the image
 * relations are composed on each call. The document and relationship parts come as a head and a
 * tail, and the caller puts its own content between them. Fixed texts are mostly written with LF
 * and converted by part(), so pieces that do not pass through it must carry their own CR LF.
 * Property values are escaped here, while image_relationship() inserts its arguments as given.
 */
#include "docx_parts.h"

#include "docx_xml.h"

#include <initializer_list>
#include <utility>

namespace kvrd::exports::docx_parts {
namespace {

// Has no line end of its own: builders that finish with part() add LF, the property parts add CR
// LF.
const char* const declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Part texts are built with LF; parts carry CR LF and no final break.
QString part(QString out)
{
    // Removes all trailing breaks and not just one, so "a\nb\n\n" ends up as "a\r\nb". A caller
    // that needs a final break must add it after this call.
    while (out.endsWith(u'\n'))
        out.chop(1);
    // The input must contain bare LF only; an existing CR LF would turn into CR CR LF.
    out.replace(u'\n', QStringLiteral("\r\n"));
    return out;
}

// Overload for the raw string literals: decodes them as UTF-8 and hands them to the version above.
QString part(const char* text)
{
    return part(QString::fromUtf8(text));
}

// The short form describes the package as create_xml_structure() starts it; the full form adds the
// web settings and the two property parts.
QString build_content_types(bool full)
{
    using entry = std::pair<const char*, const char*>;
    // Defaults go by file extension, overrides by part name. Images have no override, so a picture
    // with an extension not listed here would have no content type.
    static const entry defaults[] = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                                     {"xml", "application/xml"},
                                     {"png", "image/png"},
                                     {"jpg", "image/jpeg"},
                                     {"jpeg", "image/jpeg"}};
    // The parts by their content type after "application/vnd.openxmlformats-"; the flag marks the
    // parts of the full form only.
    static const std::pair<entry, bool> overrides[] = {
        {{"/word/document.xml", "officedocument.wordprocessingml.document.main"}, false},
        {{"/word/styles.xml", "officedocument.wordprocessingml.styles"}, false},
        {{"/word/settings.xml", "officedocument.wordprocessingml.settings"}, false},
        {{"/word/webSettings.xml", "officedocument.wordprocessingml.webSettings"}, true},
        {{"/word/fontTable.xml", "officedocument.wordprocessingml.fontTable"}, false},
        {{"/word/theme/theme1.xml", "officedocument.theme"}, false},
        {{"/docProps/core.xml", "package.core-properties"}, true},
        {{"/docProps/app.xml", "officedocument.extended-properties"}, true}};
    // Written with LF throughout; part() converts the line ends at the end of the function.
    QString text =
        QString::fromUtf8(declaration) +
        QStringLiteral("\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n");
    for (const auto& [extension, type] : defaults)
        text += QStringLiteral("  <Default Extension=\"%1\" ContentType=\"%2\"/>\n")
                    .arg(QLatin1String(extension), QLatin1String(type));
    for (const auto& [entry, full_only] : overrides) {
        if (full_only && !full)
            continue;
        // The shared prefix and the +xml suffix are added here: package.core-properties becomes
        // application/vnd.openxmlformats-package.core-properties+xml. A type outside this scheme
        // cannot go into the table.
        text += QStringLiteral(
                    "  <Override PartName=\"%1\" ContentType=\"application/vnd.openxmlformats-%2+xml\"/>\n")
                    .arg(QLatin1String(entry.first), QLatin1String(entry.second));
    }
    text += QStringLiteral("</Types>");
    return part(text);
}

// One relationship line, without its line end.
QString relationship(const QString& id, const QString& type, const QString& target)
{
    // The arguments go into the attributes unescaped, so they must not contain characters such as
    // & or a quote. All three are filled in one pass, so a % in one of them is left alone.
    return QStringLiteral("  <Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>").arg(id, type, target);
}

// Ends with a line break, so the first relation can follow directly. A caller that passes the
// result through part() loses that break and has to add it again.
QString relationships_start()
{
    return QString::fromUtf8(declaration) +
           QStringLiteral(
               "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n");
}

QString build_package_relationships()
{
    // Targets are relative to the package root. These ids belong to _rels/.rels alone and do not
    // clash with an rId1 in the document's own relationships. The types are stored without their
    // common address prefix, which the loop adds.
    static const char* const relations[][3] = {
        {"rId1", "officeDocument/2006/relationships/officeDocument", "word/document.xml"},
        {"rId2", "package/2006/relationships/metadata/core-properties", "docProps/core.xml"},
        {"rId3", "officeDocument/2006/relationships/extended-properties", "docProps/app.xml"}};
    QString text = relationships_start();
    for (const auto& [id, type, target] : relations)
        text += relationship(QLatin1String(id),
                             QStringLiteral("http://schemas.openxmlformats.org/") + QLatin1String(type),
                             QLatin1String(target)) +
                u'\n';
    text += QStringLiteral("</Relationships>");
    return part(text);
}

// A paragraph style of a heading level, bold, with its spacing and size.
QString heading_style(int level, int before, int after, int half_points)
{
    // Spacing is in twentieths of a point and size in half-points: 480 is 24 pt and 32 is 16 pt.
    // Outline levels count from 0, hence level - 1 for %4, which gives 0 for Heading1. Chained arg
    // calls work here because the inserted numbers cannot contain a marker.
    return QStringLiteral(R"(  <w:style w:type="paragraph" w:styleId="Heading%1">
    <w:name w:val="heading %1"/>
    <w:basedOn w:val="Normal"/>
    <w:next w:val="Normal"/>
    <w:qFormat/>
    <w:pPr>
      <w:spacing w:before="%2" w:after="%3"/>
      <w:outlineLvl w:val="%4"/>
    </w:pPr>
    <w:rPr>
      <w:b/>
      <w:sz w:val="%5"/>
      <w:szCs w:val="%5"/>
    </w:rPr>
  </w:style>
)")
        .arg(level)
        .arg(before)
        .arg(after)
        .arg(level - 1)
        .arg(half_points);
}

// Leaves the root element open; styles_tail closes it, and further styles go in between. The
// defaults are 12 pt text (24 half-points) and 10 pt after a paragraph (200 twentieths). The
// heading styles build on Normal, so changes to it reach them where they set no value of their
// own.
const char* const styles_head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:docDefaults>
    <w:rPrDefault>
      <w:rPr>
        <w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:cs="Times New Roman"/>
        <w:sz w:val="24"/>
        <w:szCs w:val="24"/>
        <w:lang w:val="ru-RU"/>
      </w:rPr>
    </w:rPrDefault>
  </w:docDefaults>
  <w:style w:type="paragraph" w:default="1" w:styleId="Normal">
    <w:name w:val="Normal"/>
    <w:qFormat/>
    <w:pPr>
      <w:spacing w:after="200" w:line="240" w:lineRule="auto"/>
    </w:pPr>
  </w:style>
)";

// Border widths are in eighths of a point, so 4 is half a point. It also carries the end tag of
// the root, so it must stay the last piece.
const char* const styles_tail = R"(  <w:style w:type="table" w:styleId="TableGrid">
    <w:name w:val="Table Grid"/>
    <w:basedOn w:val="Normal"/>
    <w:qFormat/>
    <w:tblPr>
      <w:tblBorders>
        <w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>
        <w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>
        <w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>
        <w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>
        <w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>
        <w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>
      </w:tblBorders>
    </w:tblPr>
  </w:style>
</w:styles>)";

// Heading 1 gets 24 pt before, 12 pt after and 16 pt text; heading 2 gets 12, 6 and 14. Paragraphs
// refer to these styles by the ids Heading1 and Heading2, so a new level needs its own call here.
QString build_styles()
{
    return part(QString::fromUtf8(styles_head) + heading_style(1, 480, 240, 32) +
                heading_style(2, 240, 120, 28) + QString::fromUtf8(styles_tail));
}

// This literal and the next are complete parts with their own declaration, so they need nothing
// but part(). The tab stop of 720 twentieths of a point is half an inch.
const char* const settings_text = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:zoom w:percent="100"/>
  <w:defaultTabStop w:val="720"/>
  <w:characterSpacingControl w:val="doNotCompress"/>
  <w:compat>
    <w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/>
  </w:compat>
</w:settings>)";

const char* const web_settings_text = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:webSettings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:optimizeForBrowser/>
  <w:allowPNG/>
  <w:doNotSaveAsSingleFile/>
</w:webSettings>)";

// One font of the font table, described by its PANOSE number, family and
// Unicode and code page signature words.
struct font_entry
{
    // The fields are filled by position and share one type, so the compiler does not notice two
    // swapped values. They are strings because they go into attributes digit for digit: 00000008
    // has to keep its leading zeros.
    const char* name;
    const char* panose;
    const char* family;
    const char* usb0;
    const char* usb1;
    const char* usb2;
    const char* csb0;
};

// Character set, pitch, usb3 and csb1 are fixed in the text, so a font that differs in one of them
// needs a new field. All seven values are filled in a single pass.
QString font(const font_entry& entry)
{
    return QStringLiteral(R"(  <w:font w:name="%1">
    <w:panose1 w:val="%2"/>
    <w:charset w:val="00"/>
    <w:family w:val="%3"/>
    <w:pitch w:val="variable"/>
    <w:sig w:usb0="%4" w:usb1="%5" w:usb2="%6" w:usb3="00000000" w:csb0="%7" w:csb1="00000000"/>
  </w:font>
)")
        .arg(QLatin1String(entry.name), QLatin1String(entry.panose), QLatin1String(entry.family),
             QLatin1String(entry.usb0), QLatin1String(entry.usb1), QLatin1String(entry.usb2),
             QLatin1String(entry.csb0));
}

// Describes the default font of the styles and the Calibri used by the theme. Each font() result
// ends with a line break, so the pieces can be joined directly.
QString build_font_table()
{
    QString text =
        QString::fromUtf8(declaration) +
        QStringLiteral(
            "\n<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n");
    text += font(
        {"Times New Roman", "02020603050405020304", "roman", "20007A87", "80000000", "00000008", "000001FF"});
    text +=
        font({"Calibri", "020F0502020204030204", "swiss", "E00002FF", "4000ACFF", "00000001", "0000019F"});
    text += QStringLiteral("</w:fonts>");
    return part(text);
}

// The theme's colour scheme: two system colours, then the fixed ones.
QString colour_scheme()
{
    // The DrawingML schema prescribes this order of the colours, so the table must not be sorted.
    // lastClr holds the value for a reader that cannot ask the system for the colour.
    static const char* const colours[][2] = {{"dk1", R"(<a:sysClr val="windowText" lastClr="000000"/>)"},
                                             {"lt1", R"(<a:sysClr val="window" lastClr="FFFFFF"/>)"},
                                             {"dk2", R"(<a:srgbClr val="1F497D"/>)"},
                                             {"lt2", R"(<a:srgbClr val="EEECE1"/>)"},
                                             {"accent1", R"(<a:srgbClr val="4F81BD"/>)"},
                                             {"accent2", R"(<a:srgbClr val="C0504D"/>)"},
                                             {"accent3", R"(<a:srgbClr val="9BBB59"/>)"},
                                             {"accent4", R"(<a:srgbClr val="8064A2"/>)"},
                                             {"accent5", R"(<a:srgbClr val="4BACC6"/>)"},
                                             {"accent6", R"(<a:srgbClr val="F79646"/>)"},
                                             {"hlink", R"(<a:srgbClr val="0000FF"/>)"},
                                             {"folHlink", R"(<a:srgbClr val="800080"/>)"}};
    QString text = QStringLiteral("    <a:clrScheme name=\"Office\">\n");
    // The name fills both the start and the end tag through the repeated %1, so the two cannot
    // differ.
    for (const auto& [name, colour] : colours)
        text += QStringLiteral("      <a:%1>\n        %2\n      </a:%1>\n")
                    .arg(QLatin1String(name), QLatin1String(colour));
    return text + QStringLiteral("    </a:clrScheme>\n");
}

// One of the two font collections of the theme; the per-script typefaces
// follow the Latin one.
QString theme_fonts(const char* element, const char* latin)
{
    // Script codes that each get an entry with the same typeface as the Latin text; a script with
    // a typeface of its own would need a second column here.
    static const char* const scripts[] = {"Jpan", "Hang", "Hans", "Hant", "Arab", "Hebr", "Thai", "Ethi",
                                          "Beng", "Gujr", "Khmr", "Knda", "Guru", "Cans", "Cher", "Yiii",
                                          "Tibt", "Thaa", "Deva", "Telu", "Taml", "Syrc", "Orya", "Mlym",
                                          "Laoo", "Sinh", "Mong", "Viet", "Uigh", "Geor"};
    // The Latin, East Asian and complex script elements come first because the schema wants them
    // ahead of the per-script entries.
    QString text = QStringLiteral("      <a:%1>\n        <a:latin typeface=\"%2\"/>\n"
                                  "        <a:ea typeface=\"\"/>\n        <a:cs typeface=\"\"/>\n")
                       .arg(QLatin1String(element), QLatin1String(latin));
    for (const char* script : scripts)
        text += QStringLiteral("        <a:font script=\"%1\" typeface=\"%2\"/>\n")
                    .arg(QLatin1String(script), QLatin1String(latin));
    text += QStringLiteral("      </a:%1>\n").arg(QLatin1String(element));
    return text;
}

using colour_change = std::pair<const char*, const char*>;

// One stop of a gradient: the placeholder colour changed by the given
// transforms, in their order.
QString gradient_stop(const char* position, std::initializer_list<colour_change> changes)
{
    // The transforms are written in the order given, and that order matters: each one acts on the
    // result of the one before.
    QString lines;
    for (const auto& [transform, value] : changes)
        lines += QStringLiteral("                <a:%1 val=\"%2\"/>\n")
                     .arg(QLatin1String(transform), QLatin1String(value));
    // Positions are in thousandths of a percent, so 35000 is 35%. The marker %2 starts its own
    // line and each inserted line ends with a break, so no empty line appears.
    return QStringLiteral("            <a:gs pos=\"%1\">\n              <a:schemeClr val=\"phClr\">\n%2"
                          "              </a:schemeClr>\n            </a:gs>\n")
        .arg(QLatin1String(position), lines);
}

// A gradient fill of the given stops, shaded linearly or by a circular path.
QString gradient_fill(const QString& stops, const QString& shade)
{
    // Both arguments must be whole lines ending in a break, since the text after each marker
    // continues at the start of a line. Passing the two together leaves markers inside them
    // untouched.
    return QStringLiteral("        <a:gradFill rotWithShape=\"1\">\n          <a:gsLst>\n%1"
                          "          </a:gsLst>\n%2        </a:gradFill>\n")
        .arg(stops, shade);
}

QString linear_shade(const char* scaled)
{
    // Angles are in 60000ths of a degree: 16200000 is 270 degrees.
    return QStringLiteral("          <a:lin ang=\"16200000\" scaled=\"%1\"/>\n").arg(QLatin1String(scaled));
}

QString circle_shade(const char* left, const char* top, const char* right, const char* bottom)
{
    // The values are insets from the four edges in thousandths of a percent; negative ones lie
    // outside the shape. With 50000 on all sides the rectangle shrinks to the centre. With top
    // -80000 and bottom 180000 both edges meet at -80% of the height, since 100 - 180 = -80, so
    // the focus is above the shape.
    return QStringLiteral("          <a:path path=\"circle\">\n"
                          "            <a:fillToRect l=\"%1\" t=\"%2\" r=\"%3\" b=\"%4\"/>\n"
                          "          </a:path>\n")
        .arg(QLatin1String(left), QLatin1String(top), QLatin1String(right), QLatin1String(bottom));
}

// The placeholder colour as a solid fill, at the indent of the fill lists.
const char* const solid_fill = R"(        <a:solidFill>
          <a:schemeClr val="phClr"/>
        </a:solidFill>
)";

// A solid line of the placeholder colour, `width` in EMU.
QString line_style(const char* width)
{
    // There are 12700 EMU to a point, so a width of 9525 is 0.75 pt.
    return QStringLiteral(R"(        <a:ln w="%1" cap="flat" cmpd="sng" algn="ctr">
          <a:solidFill>
            <a:schemeClr val="phClr"/>
          </a:solidFill>
          <a:prstDash val="solid"/>
        </a:ln>
)")
        .arg(QLatin1String(width));
}

// An effect style of a black outer shadow, followed by `more` lines of the
// same style.
QString shadow_effect(const char* distance, const char* alpha, const char* more = "")
{
    // The direction 5400000 is 90 degrees, straight down, and an alpha of 38000 means 38% opaque.
    // `more` is inserted at the start of a line before the end tag, so it must bring its own
    // indent and final break.
    return QStringLiteral(R"(        <a:effectStyle>
          <a:effectLst>
            <a:outerShdw blurRad="40000" dist="%1" dir="5400000" rotWithShape="0">
              <a:srgbClr val="000000">
                <a:alpha val="%2"/>
              </a:srgbClr>
            </a:outerShdw>
          </a:effectLst>
%3        </a:effectStyle>
)")
        .arg(QLatin1String(distance), QLatin1String(alpha), QLatin1String(more));
}

// Passed as `more` to shadow_effect(), which places it after the effect list, where the schema
// expects scene3d and then sp3d. The bevel measures 63500 by 25400 EMU, that is 5 by 2 pt.
const char* const bevel_scene = R"(          <a:scene3d>
            <a:camera prst="orthographicFront">
              <a:rot lat="0" lon="0" rev="0"/>
            </a:camera>
            <a:lightRig rig="threePt" dir="t">
              <a:rot lat="0" lon="0" rev="1200000"/>
            </a:lightRig>
          </a:scene3d>
          <a:sp3d>
            <a:bevelT w="63500" h="25400"/>
          </a:sp3d>
)";

// Writes four lists in the order the schema requires: fills, lines, effects and background fills.
// Each list has three entries, the minimum the schema allows, so an entry can be replaced but not
// simply removed. Shapes refer to the entries by position, so reordering them changes which style
// a reference picks.
QString format_scheme()
{
    QString text = QStringLiteral("    <a:fmtScheme name=\"Office\">\n      <a:fillStyleLst>\n");
    text += QLatin1String(solid_fill);
    text += gradient_fill(gradient_stop("0", {{"tint", "50000"}, {"satMod", "300000"}}) +
                              gradient_stop("35000", {{"tint", "37000"}, {"satMod", "300000"}}) +
                              gradient_stop("100000", {{"tint", "15000"}, {"satMod", "350000"}}),
                          linear_shade("1"));
    text += gradient_fill(gradient_stop("0", {{"shade", "51000"}, {"satMod", "130000"}}) +
                              gradient_stop("80000", {{"shade", "93000"}, {"satMod", "130000"}}) +
                              gradient_stop("100000", {{"shade", "94000"}, {"satMod", "135000"}}),
                          linear_shade("0"));
    text += QStringLiteral("      </a:fillStyleLst>\n      <a:lnStyleLst>\n");
    // The three line widths are 0.75, 2 and 3 pt.
    for (const char* width : {"9525", "25400", "38100"})
        text += line_style(width);
    text += QStringLiteral("      </a:lnStyleLst>\n      <a:effectStyleLst>\n");
    text += shadow_effect("20000", "38000");
    text += shadow_effect("23000", "35000");
    // The same shadow as the second effect, with the bevel added.
    text += shadow_effect("23000", "35000", bevel_scene);
    text += QStringLiteral("      </a:effectStyleLst>\n      <a:bgFillStyleLst>\n");
    text += QLatin1String(solid_fill);
    // Background gradient spreading from a point above the shape; the one after it spreads from
    // the centre.
    text += gradient_fill(
        gradient_stop("0", {{"tint", "40000"}, {"satMod", "350000"}}) +
            gradient_stop("40000", {{"tint", "45000"}, {"shade", "99000"}, {"satMod", "350000"}}) +
            gradient_stop("100000", {{"shade", "20000"}, {"satMod", "255000"}}),
        circle_shade("50000", "-80000", "50000", "180000"));
    text += gradient_fill(gradient_stop("0", {{"tint", "80000"}, {"satMod", "300000"}}) +
                              gradient_stop("100000", {{"shade", "30000"}, {"satMod", "200000"}}),
                          circle_shade("50000", "50000", "50000", "50000"));
    text += QStringLiteral("      </a:bgFillStyleLst>\n    </a:fmtScheme>\n");
    return text;
}

// The order of colours, fonts and formats is fixed by the schema. The break after the closing tag
// is removed again by part().
QString build_theme()
{
    QString text =
        QString::fromUtf8(declaration) +
        QStringLiteral("\n<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "name=\"Office Theme\">\n  <a:themeElements>\n");
    text += colour_scheme();
    // Major fonts are the theme's choice for headings, minor fonts its choice for body text. Both
    // blocks come from the same function and differ in element name and typeface.
    text += QStringLiteral("    <a:fontScheme name=\"Office\">\n") +
            theme_fonts("majorFont", "Calibri Light") + theme_fonts("minorFont", "Calibri") +
            QStringLiteral("    </a:fontScheme>\n");
    text += format_scheme();
    text +=
        QStringLiteral("  </a:themeElements>\n  <a:objectDefaults/>\n  <a:extraClrSchemeLst/>\n</a:theme>\n");
    return part(text);
}

// One line of a property part: an element with a text that is already escaped.
QString property_line(const char* name, const QString& text)
{
    // Ends in CR LF because the property parts do not pass through part(). Name and text are
    // filled in one pass, so a title containing "%1" stays as it is. A text that is not escaped
    // beforehand could break the XML.
    return QStringLiteral("  <%1>%2</%1>\r\n").arg(QLatin1String(name), text);
}

} // namespace

// Shared by the writing of image relations and by the check that counts them. It is initialised at
// program start, so initialisers of globals in other source files must not rely on it.
const QString image_relationship_type =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");

// Both forms are built on the first call, whichever is asked for. The returned reference stays
// valid until the program ends, as do those of the accessors below.
const QString& content_types(bool full)
{
    static const QString first = build_content_types(false);
    static const QString complete = build_content_types(true);
    return full ? complete : first;
}

// The text is built once, on first use; since C++11 the language guarantees that this happens a
// single time even with concurrent first calls. The accessors after this one follow the same
// pattern.
const QString& package_relationships()
{
    static const QString text = build_package_relationships();
    return text;
}

const QString& styles()
{
    static const QString text = build_styles();
    return text;
}

const QString& settings()
{
    static const QString text = part(settings_text);
    return text;
}

const QString& web_settings()
{
    static const QString text = part(web_settings_text);
    return text;
}

const QString& font_table()
{
    static const QString text = build_font_table();
    return text;
}

const QString& theme()
{
    static const QString text = build_theme();
    return text;
}

const QString& document_head()
{
    // The root declares the prefixes for text, relations and pictures, so body content can use w:,
    // r:, wp:, a: and pic: without declaring them. The body is left open for the caller, and the
    // break is added after part() because part() would strip it.
    static const QString text = part(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
            xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"
            xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
            xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
            xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">
  <w:body>)") + QStringLiteral("\r\n");
    return text;
}

const QString& document_tail()
{
    // Carries its CR LF directly, as it does not go through part(). Content before it should end
    // with a line break to keep the end tag on its own line.
    static const QString text = QStringLiteral("  </w:body>\r\n</w:document>");
    return text;
}

const QString& relationships_head()
{
    // part() removes the break at the end of the opening tag, so it is added again here; the first
    // image relation then starts on a new line.
    static const QString text = part(relationships_start()) + QStringLiteral("\r\n");
    return text;
}

// Closes the element opened by relationships_head(), so no relation may follow it.
const QString& relationships_tail()
{
    static const QString text = QStringLiteral("</Relationships>");
    return text;
}

// Expects a bare file name: image1.png becomes the target media/image1.png, which is resolved from
// the word folder and so means word/media/image1.png. The picture in the document has to use the
// same id in its r:embed. The line end is included, so results can simply be appended.
QString image_relationship(const QString& id, const QString& file_name)
{
    return relationship(id, image_relationship_type, QStringLiteral("media/") + file_name) +
           QStringLiteral("\r\n");
}

QString core_properties(const QString& title, const QString& creator, const QString& version,
                        const QDateTime& created)
{
    // Composed on each call, because title, creator, version and time vary. The line ends are
    // written as CR LF at once, so that part() is not needed.
    QString text = QString::fromUtf8(declaration) + QStringLiteral("\r\n");
    text +=
        QStringLiteral("<cp:coreProperties "
                       "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n");
    text += property_line("dc:title", docx_xml::escaped(title, true));
    text += property_line("dc:creator", docx_xml::escaped(creator, true));
    text += property_line("cp:version", docx_xml::escaped(version, true));
    // Built by hand because property_line() cannot write attributes. The conversion to UTC makes
    // the ISO text end in Z: 12:00 in a UTC+3 zone is written as 09:00:00Z.
    text += QStringLiteral("  <dcterms:created xsi:type=\"dcterms:W3CDTF\">") +
            created.toUTC().toString(Qt::ISODate) + QStringLiteral("</dcterms:created>\r\n");
    text += QStringLiteral("</cp:coreProperties>");
    return text;
}

// Composed for each document because the paragraph count changes. The count is written as passed
// in, so the caller must ask for this part after the last paragraph has been added.
QString app_properties(int paragraphs)
{
    QString text = QString::fromUtf8(declaration) + QStringLiteral("\r\n");
    text += QStringLiteral(
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">\r\n");
    text += property_line("Application", docx_xml::escaped(QStringLiteral("kvrd-vovezero"), true));
    // A decimal number contains no character that XML reserves, so it needs no escaping.
    text += property_line("Paragraphs", QString::number(paragraphs));
    text += QStringLiteral("</Properties>");
    return text;
}

} // namespace kvrd::exports::docx_parts
