#pragma once

#include <QHttpServerRequest>
#include <QHttpServerRouterRule>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace kvrd::engine::io::http {

// A route that serves exactly one decoded path, with any method. The
// framework reads a rule's path as a regular expression; the base gets the
// escaped path (so that it compiles whatever the name holds) and the match
// itself is a plain comparison.
class exact_path_rule : public QHttpServerRouterRule
{
public:
    exact_path_rule(const QString& path, RouterHandler handler)
        : QHttpServerRouterRule(QRegularExpression::escape(path), std::move(handler)), path(path)
    {
    }

protected:
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch* match) const override
    {
        Q_UNUSED(match);
        return request.url().path() == path;
    }

private:
    const QString path;
};

} // namespace kvrd::engine::io::http
