/*
 * Converts between Windows-1251 bytes and QString through one shared QTextCodec. When Qt has no
 * such codec, decode() falls back to Latin-1 and encode_xml() keeps only ASCII as it is.
 */
#include "windows1251.h"

#include <QTextCodec>

namespace kvr::hw::windows1251 {

namespace {

QTextCodec* codec()
{
    // Looked up once, on first use; the result may be null, which both callers check.
    static QTextCodec* const c = QTextCodec::codecForName("windows-1251");
    return c;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QTextCodec* c = codec();
    if (!c)
        return QString::fromLatin1(bytes);
    return c->toUnicode(bytes.data(), int(bytes.size()));
}

QByteArray encode_xml(const QString& text)
{
    QTextCodec* c = codec();
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A surrogate pair is one character and gives one reference: U+1F600 becomes &#128512;,
        // and the extra increment skips its second half.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            escaped += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(ch, text.at(i + 1)));
            ++i;
        } else if (ch.isSurrogate()) {
            // A lone surrogate is no character: the replacement character stands in.
            escaped += QStringLiteral("&#65533;");
        } else if (ch.unicode() < 0x80 || (c && c->canEncode(ch))) {
            escaped += ch;
        } else {
            escaped += QStringLiteral("&#%1;").arg(ch.unicode());
        }
    }
    // Without a codec the loop let only ASCII through, so Latin-1 loses nothing here.
    if (!c)
        return escaped.toLatin1();
    return c->fromUnicode(escaped);
}

} // namespace kvr::hw::windows1251
