#pragma once

#include "demo/SchoolServer.h"

#include <memory>
#include <string>

namespace demo {

// The school's news articles:
//   GET /api/article_categories -> a bare list: five top-level categories
//       (ids 1-5, "depth" 1, as a number or a text) and one sub-category
//       (id 6, "depth" 2, under category 1)
//   GET /api/articles {categoryId, start, limit (default 10)}
//       -> {"resources": [page], "total": n}, newest first; category 1 holds
//       kCampusArticles articles (ids 101...), category 2 kGuideArticles
//       (ids 201...), the others none. Ids and counters are numbers,
//       pictures the catalogue's posters under the school's address.
class ArticleService {
public:
    static constexpr int kCampusCategory = 1;
    static constexpr int kCampusArticles = 7;
    static constexpr int kGuideCategory = 2;
    static constexpr int kGuideArticles = 2;
    static constexpr int kTopLevelCategories = 5;

    static std::shared_ptr<ArticleService> install(SchoolServer& server);

    explicit ArticleService(const SchoolServer& server) : server_(server) {}

    Reply categories() const;
    Reply articles(const RecordedRequest& request) const;

private:
    const SchoolServer& server_;
};

}  // namespace demo
