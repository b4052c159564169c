//===- report/document.h - The HTML impact report's document --------------===//
//
// The report file is one HTML document: document_head opens it with the
// title and the heading that show the run's version text, the case tables
// follow (TABLE), and document_foot closes it. One record per line, as the
// tables are written.
//
#pragma once

#include "records/text_files.h"
#include "util/capacities.h"
#include "util/text.h"

#include "records/source_site.h"

namespace quelbrook::report {

/// Writes the document's head to `report`: "<html>", the title "Model
/// Version <version>", the body tag and the heading "Impacts Version
/// <version>", where <version> is VERSION up to its last non-blank character
/// (one blank when VERSION is all blank). A failed write ends the run with
/// the record layer's error report, naming the call at `caller`.
void document_head(records::text_out& report, const text<LENVERSION>& VERSION,
                   quelbrook::source_site caller = quelbrook::source_site::current());

/// Writes the document's foot to `report`: "</body>" and "</html>". A failed
/// write ends the run as document_head's does.
void document_foot(records::text_out& report,
                   quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::report
