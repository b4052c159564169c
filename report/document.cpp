//===- report/document.cpp - Head and foot of the impact report -----------===//
//
// The head and the foot are written in the driver's own routine: they open no
// traceback entry of their own, and a failed write is reported at the line
// that called them.
//
#include "report/document.h"

#include "records/status.h"
#include "util/strings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelbrook::report {

void document_head(records::text_out& report, const text<LENVERSION>& VERSION,
                   quelbrook::source_site caller) {
  const std::string_view version = util::significant(VERSION.view());
  std::string head;
  records::require(report.write_record("<html>"), report, caller);
  head.assign("<head><title>Model Version ").append(version).append("</title></head>");
  records::require(report.write_record(head), report, caller);
  records::require(report.write_record("<body bgcolor=\"#FFFFFF\">"), report, caller);
  head.assign("<H1>Impacts Version ").append(version).append("</H1>");
  records::require(report.write_record(head), report, caller);
}

void document_foot(records::text_out& report, quelbrook::source_site caller) {
  records::require(report.write_record("</body>"), report, caller);
  records::require(report.write_record("</html>"), report, caller);
}

}  // namespace quelbrook::report
