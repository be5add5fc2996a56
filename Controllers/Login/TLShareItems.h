#pragma once

#include "Helpers/NSString+Extensions.h"

#include <QString>
#include <QVariantList>

// The share items as the share panel's tiles use them, and the chat card
// the forward tile sends.
namespace TLShareItems {

// Numeric (&#38; &#x26;) and the common named HTML entities decoded; an
// unknown or unterminated entity stays as written.
inline QString unescapeHtmlEntities(const QString& text) { return NSStringExtensions::unescapeHtmlEntities(text); }

// A copy of `items` with item 1 (title) unescaped and item 2 (summary)
// unescaped, stripped of HTML tags and cut to its first 100 characters (code points).
QVariantList prepared(const QVariantList& items);

// The compact JSON text of the chat card for prepared items: "url" is item
// 4 when there are more than four items, else item 0.
QString chatCardJSON(const QVariantList& preparedItems);

}  // namespace TLShareItems
