#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kvr::hw::windows1251 {

// Windows-1251 bytes as text.
QString decode(QByteArrayView bytes);

// XML text in Windows-1251. Characters the code page lacks become numeric
// character references, so that any name survives a trip through a header
// that declares the encoding; this is only valid where the text is character
// data or an attribute value, which is all a generated document holds outside
// its ASCII markup.
QByteArray encode_xml(const QString& text);

} // namespace kvr::hw::windows1251
