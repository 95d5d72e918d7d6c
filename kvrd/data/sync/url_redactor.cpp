#include "url_redactor.h"

#include <QRegularExpression>

namespace kvrd::data::sync {

QString url_redactor::redact(const QString& text)
{
    // scheme "://" then everything up to the last "@" before the authority ends.
    static const QRegularExpression userInfo(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#\s]*@)"));
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1"));
    return out;
}

QString url_redactor::redact(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString();
}

} // namespace kvrd::data::sync
