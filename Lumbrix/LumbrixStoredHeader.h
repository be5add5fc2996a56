#pragma once

// Readers of a response header as the class store keeps it: a JSON object
// of field names and values, bytes from the store (and, before it, from the
// provider), so anything else reads as no field.

#include <QByteArray>
#include <QList>
#include <QPair>

// The fields a stored answer is served again with: every field but those of
// the transfer (length, ranges, encoding, connection), cookies and
// cross-origin rules, and none whose name or value could end the head early.
using LumbrixHeaderFields = QList<QPair<QByteArray, QByteArray>>;
LumbrixHeaderFields lumbrixServedFields(const QByteArray& storedHeader);

// The stored "Content-Type" (any case), empty when there is none.
QByteArray lumbrixStoredContentType(const QByteArray& storedHeader);
