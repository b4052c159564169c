//===- tests/report/document_test.cpp - The report's head and foot --------===//
//
// The head and the foot are written through a real text file around a record
// of their own and read back as bytes, so the CR LF line ends and the order
// of the records are checked with the text.
//

#include "report/document.h"

#include "records/run_context.h"
#include "records/text_files.h"
#include "tests/support/scratch_dir.h"
#include "util/capacities.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quelbrook::report {
namespace {

class document : public testing::scratch_test {
 protected:
  records::run_context ctx;  ///< the run each test makes, afresh
  // The bytes of a report of the head for VERSION, one record and the foot.
  std::string write_document(const text<LENVERSION>& VERSION) {
    records::text_out out(ctx);
    EXPECT_EQ(out.open(path_), 0);
    document_head(out, VERSION);
    EXPECT_EQ(out.write_record("<table border>"), 0);
    document_foot(out);
    EXPECT_EQ(out.close(), 0);
    return slurp(path_);
  }

 private:
  std::string path_ = path("report.htm");
};

// The version is shown up to its last non-blank character; leading and inner
// blanks stay, and an all-blank version shows as one blank.
TEST_F(document, head_and_foot_bytes_for_a_version) {
  struct row {
    const char* version;
    const char* shown;
  };
  for (const row& r : {row{"v1.2", "v1.2"}, row{"6.2r ", "6.2r"}, row{"12345", "12345"},
                       row{" 3.1", " 3.1"}, row{"1 2", "1 2"}, row{"", " "}}) {
    SCOPED_TRACE(r.version);
    const std::string shown = r.shown;
    std::string expected = "<html>\r\n<head><title>Model Version ";
    expected += shown;
    expected += "</title></head>\r\n<body bgcolor=\"#FFFFFF\">\r\n<H1>Impacts Version ";
    expected += shown;
    expected += "</H1>\r\n<table border>\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(write_document(text<LENVERSION>(r.version)), expected);
  }
}

}  // namespace
}  // namespace quelbrook::report
