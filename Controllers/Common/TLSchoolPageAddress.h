#pragma once

#include <QString>
#include <QVariantList>

// The addresses of a course's or classroom's page on the school's site, and
// the share items built from them; the course page and the study lists
// share them.
namespace tl_school_page {

// The page path "course/<id>" or "classroom/<id>", the identifier as one
// escaped path segment.
QString pagePath(bool classroom, const QString& identifier);
// The course set's page path "course_set/<id>".
QString courseSetPagePath(const QString& identifier);

// The five share items: the school's page address (the API address without
// its last path component, then the page path), title, description,
// picture address, and the mobile page address ("/mobile/main#/<path>").
QVariantList shareItems(const QString& pagePath, const QString& title, const QString& about,
                        const QString& largePicture);

}  // namespace tl_school_page
