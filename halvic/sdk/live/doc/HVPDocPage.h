/*
 * Gives the live classroom its own names for the kit's page and annotation types, and a parser
 * fixed to the live dialect. The names are aliases, so objects pass between kit and live code
 * without conversion.
 */
#pragma once

#include "halvic/sdk/kit/doc/AnnoModel.h"
#include "halvic/sdk/kit/doc/AnnoParseOperation.h"

// The live classroom's page and annotation model.
using HVPAnnoBase = hvkit::AnnoBase;
using HVPAnnoPoint = hvkit::AnnoPoint;
using HVPAnnoPointEx = hvkit::AnnoPointEx;
using HVPAnnoFreePen = hvkit::AnnoFreePen;
using HVPAnnoFreePenEx = hvkit::AnnoFreePenEx;
using HVPAnnoCleaner = hvkit::AnnoCleaner;
using HVPAnnoText = hvkit::AnnoText;
using HVPAnnoCircle = hvkit::AnnoCircle;
using HVPAnnoRect = hvkit::AnnoRect;
using HVPAnnoLine = hvkit::AnnoLine;
using HVPAnnoLineEx = hvkit::AnnoLineEx;
using HVPDocPage = hvkit::DocPage;
using HVPDocument = hvkit::Document;

// Reads the annotation XML of the live player's current page.
class AnnoXMLParseOperation : public hvkit::AnnoParseOperation {
public:
    // Takes the bytes by value and moves them on, so a caller can hand over a temporary without a
    // copy.
    explicit AnnoXMLParseOperation(QByteArray dataToParse)
        : AnnoParseOperation(std::move(dataToParse), hvkit::xml::AnnoDialect::Live)
    {
    }
};
