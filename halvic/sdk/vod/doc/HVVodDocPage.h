/*
 * Gives the kit's shared page and annotation types the names used on the recorded side. They are
 * aliases, not new types, so objects pass between both sides without conversion. The one new class
 * is a parser bound to the recorded dialect.
 */
#pragma once

#include "halvic/sdk/kit/doc/AnnoModel.h"
#include "halvic/sdk/kit/doc/AnnoParseOperation.h"

// The recorded lectures' page and annotation model.
using HVVodAnnoBase = hvkit::AnnoBase;
using HVVodAnnoPoint = hvkit::AnnoPoint;
using HVVodAnnoPointEx = hvkit::AnnoPointEx;
using HVVodAnnoFreePen = hvkit::AnnoFreePen;
using HVVodAnnoFreePenEx = hvkit::AnnoFreePenEx;
using HVVodAnnoCleaner = hvkit::AnnoCleaner;
using HVVodAnnoText = hvkit::AnnoText;
using HVVodAnnoCircle = hvkit::AnnoCircle;
using HVVodAnnoRect = hvkit::AnnoRect;
using HVVodAnnoLine = hvkit::AnnoLine;
using HVVodAnnoLineEx = hvkit::AnnoLineEx;
using HVVodDocPage = hvkit::DocPage;
using HVVodDocument = hvkit::Document;

// Reads the annotation XML of a recorded lecture's current page.
class VodAnnoXMLParseOperation : public hvkit::AnnoParseOperation {
public:
    // Fixes the dialect here, so callers such as VodPlayer::vodDrawAnno() pass just the bytes.
    explicit VodAnnoXMLParseOperation(QByteArray dataToParse)
        : AnnoParseOperation(std::move(dataToParse), hvkit::xml::AnnoDialect::Recorded)
    {
    }
};
