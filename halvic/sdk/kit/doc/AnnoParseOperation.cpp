/*
 * Parses one annotation XML text on the calling thread and keeps the resulting model objects. main
 * gives the reader the bytes and a note sink, reports an error to the handler, then converts the
 * records through makeAnno. It empties its input at the end, so an instance is good for a single
 * run.
 */
#include "halvic/sdk/kit/doc/AnnoParseOperation.h"

#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/HalvicKitLog.h"

#include <QDebug>

namespace hvkit {

AnnoParseOperation::AnnoParseOperation(QByteArray dataToParse, xml::AnnoDialect dialect)
    : dataToParse_(std::move(dataToParse)), dialect_(dialect)
{
}

QStringList AnnoParseOperation::elementsToParse() { return {QStringLiteral("p"), QStringLiteral("ep")}; }

QColor AnnoParseOperation::colorFromHexString(const QString& text, bool flag)
{
    return toColor(xml::colorFromHex(text.toStdString(), flag));
}

void AnnoParseOperation::main()
{
    // The live side's notes carry the operation's name and line; the recorded
    // side's are plain.
    const bool live = dialect_ == xml::AnnoDialect::Live;
    const xml::AnnoNoteSink notes = [live](std::string_view note, std::string_view event, int line) {
        const QString text = QString::fromUtf8(note.data(), static_cast<qsizetype>(note.size()));
        if (live)
            log(("-[AnnoXMLParseOperation parser:" + std::string(event) + ":]").c_str(), line, text);
        else
            qInfo().noquote() << text;
    };
    const xml::AnnoParseResult parsed = xml::readAnnotations(
        std::string_view(dataToParse_.constData(), static_cast<size_t>(dataToParse_.size())), dialect_, notes);
    if (parsed.error && errorHandler_)
        errorHandler_(xmlError(*parsed.error));
    // The flag is read only after parsing, so a cancel stops neither the parse nor the error
    // handler; it just leaves the result unset.
    if (!cancelled_) {
        AnnoList list;
        for (const auto& record : parsed.annotations) {
            // Records of a type makeAnno does not know give null and are left out.
            if (auto anno = makeAnno(record))
                list.append(std::move(anno));
        }
        resultAnnoArray_ = std::move(list);
    }
    dataToParse_.clear();
}

}  // namespace hvkit
