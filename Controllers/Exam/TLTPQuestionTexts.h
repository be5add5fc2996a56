#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/RichText.h"

#include <QString>

#include <memory>
#include <optional>

// Converts the texts of a question (its number and text, its choices).
// Most of them are a few plain words, alone or in one paragraph: such a
// text takes the attributes that converting a stand-in word in the same
// wrapping and options gave (what converting it gives: one run over its
// text), kept for the process, so a page's plain texts cost no conversion.
// Anything else (markup, entities, pictures, runs of white space that HTML
// would fold) is converted, all through one converter. Main thread.
class TLTPQuestionTexts {
public:
    TLTPQuestionTexts();
    ~TLTPQuestionTexts();

    os::AttributedString convert(const QString& html, const os::RichTextOptions& options);

    // The text of HTML that is plain words, without its paragraph; none
    // when it must be converted. `inParagraph` tells the wrapping.
    static std::optional<QString> plainWords(const QString& html, bool* inParagraph);

private:
    os::HTMLConverter& converter();

    std::unique_ptr<os::HTMLConverter> m_converter;
};
