#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP request as the simulated service received it.
struct Zevaziru_request
{
    QByteArray line; // the request line, without CRLF
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of the first header of that name (case-insensitive).
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};
