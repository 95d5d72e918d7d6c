#pragma once
// Removes user information (name and password) from every URL inside a text,
// so that network error texts, which quote the whole request URL, can reach a
// log line or a signal.

#include <kvrd/kvrd_global.h>

#include <QString>
#include <QUrl>

namespace kvrd::data::sync {

class KVRD_EXPORT url_redactor
{
public:
    static QString redact(const QString& text);
    static QString redact(const QUrl& url);
};

} // namespace kvrd::data::sync
