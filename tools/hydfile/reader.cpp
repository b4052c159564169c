//===- tools/hydfile/reader.cpp - Reading hydrograph files record by record ---===//
//
// The reader walks the record framing itself, byte by byte, so that it can say
// exactly where a file goes wrong and how many bytes of a cut record are there.
// It keeps its own count of the byte offset and the record number. Data bytes
// are read in pieces of bounded size, so a length field far larger than the
// file costs no more memory than the bytes that are present.
//
#include "tools/hydfile/hydfile.h"

#include "util/records/status.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quelbrook::hydfile {

static_assert(std::endian::native == std::endian::little, "hydrograph files are little-endian");

namespace {

constexpr std::size_t LENGTH_BYTES = 4;                ///< bytes of each length field of a record
constexpr std::size_t PIECE = std::size_t{64} * 1024;  ///< most data bytes read in one piece
constexpr std::uint64_t HEADER_BYTES = 8;              ///< series count and time-unit code
constexpr std::uint64_t DIR_LEAD_BYTES = 4;            ///< leading field of the directory record
constexpr std::uint64_t REAL_BYTES = 8;                ///< one 8-byte real

}  // namespace

reader::reader() = default;
reader::~reader() = default;

int reader::open(std::string_view path) {
  name_.assign(path);
  std::error_code ec;
  if (std::filesystem::is_directory(name_, ec)) {
    error_ = name_ + ": cannot open: it is a directory";
    return failed_ = records::IOSTAT_NOT_FOUND;
  }
  auto file = std::make_unique<std::ifstream>(name_, std::ios::binary);
  if (!file->is_open()) {
    error_ = name_ + ": cannot open: " + std::generic_category().message(errno);
    return failed_ = records::IOSTAT_NOT_FOUND;
  }
  in_ = std::move(file);
  return start();
}

int reader::open_memory(std::string_view bytes, std::string_view name) {
  name_.assign(name);
  in_ = std::make_unique<std::istringstream>(std::string(bytes), std::ios::binary);
  return start();
}

std::size_t reader::take(char* dst, std::size_t n) {
  in_->read(dst, static_cast<std::streamsize>(n));
  const auto got = static_cast<std::size_t>(in_->gcount());
  pos_ += got;
  return got;
}

std::string reader::record_name() const {
  if (record_ == 1) return "header record";
  if (record_ == 2) return "directory record";
  return "step record " + std::to_string(record_ - 2);
}

std::string reader::fields_text() const {
  if (record_ == 1) return "the series count and the time-unit code";
  if (record_ == 2) return "the leading field and " + std::to_string(n_) + " labels";
  return "the time and " + std::to_string(n_) + " values";
}

int reader::fail(std::string_view what) {
  error_ = name_ + ": " + std::string(what) + " (record " + std::to_string(record_) +
           ", at byte offset " + std::to_string(record_pos_) + ")";
  return failed_ = records::IOSTAT_SHORT;
}

// Reads the next record: its first `need` data bytes into `data`, the rest of
// its data and its trailing length passed over. -1 when the file ends before
// the record begins.
int reader::frame(std::uint64_t need, std::string& data) {
  ++record_;
  record_pos_ = pos_;
  std::array<char, LENGTH_BYTES> field{};
  std::size_t got = take(field.data(), field.size());
  if (got == 0) return records::IOSTAT_END;
  if (got < LENGTH_BYTES) {
    return fail(record_name() + " cut off: the file ends inside its length field, " +
                std::to_string(got) + " of 4 bytes present");
  }
  std::uint32_t length = 0;
  std::memcpy(&length, field.data(), sizeof length);
  if (length < need) {
    return fail(record_name() + " too short: " + std::to_string(length) + " data bytes, " +
                std::to_string(need) + " needed for " + fields_text());
  }

  data.clear();
  std::uint64_t present = 0;
  while (present < need) {
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(need - present, PIECE));
    const std::size_t old = data.size();
    data.resize(old + piece);
    got = take(data.data() + old, piece);
    data.resize(old + got);
    present += got;
    if (got < piece) break;
  }
  if (present == need && length > need) {
    in_->ignore(static_cast<std::streamsize>(length - need));
    const auto skipped = static_cast<std::uint64_t>(in_->gcount());
    pos_ += skipped;
    present += skipped;
  }
  if (present < length) {
    return fail(record_name() + " cut off: " + std::to_string(length) + " data bytes announced, " +
                std::to_string(present) + " present");
  }
  got = take(field.data(), field.size());
  if (got < LENGTH_BYTES) {
    return fail(record_name() + " cut off: the trailing length is missing, " + std::to_string(got) +
                " of 4 bytes present");
  }
  std::uint32_t trailing = 0;
  std::memcpy(&trailing, field.data(), sizeof trailing);
  if (trailing != length) ++unequal_;
  if (length > need) ++surplus_;
  return 0;
}

int reader::start() {
  failed_ = 0;
  error_.clear();
  labels_.clear();
  n_ = itmuni_ = lead_ = 0;
  record_ = steps_ = surplus_ = unequal_ = 0;
  pos_ = record_pos_ = 0;

  int st = frame(HEADER_BYTES, data_);
  if (st == records::IOSTAT_END) return fail("the file is empty: no header record");
  if (st != 0) return st;
  std::memcpy(&n_, data_.data(), sizeof n_);
  std::memcpy(&itmuni_, data_.data() + sizeof n_, sizeof itmuni_);
  if (n_ < 0) return fail("header record: series count " + std::to_string(n_) + " is negative");

  const std::uint64_t n = static_cast<std::uint64_t>(n_);
  st = frame(DIR_LEAD_BYTES + n * LENLABEL, data_);
  if (st == records::IOSTAT_END) {
    return fail("the file ends after the header record: no directory record");
  }
  if (st != 0) return st;
  std::memcpy(&lead_, data_.data(), sizeof lead_);
  labels_.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    labels_.push_back(data_.substr(DIR_LEAD_BYTES + k * LENLABEL, LENLABEL));
  }
  return 0;
}

int reader::next(double& time, std::vector<double>& values) {
  if (!in_) {
    error_ = name_ + ": not open";
    return records::IOSTAT_NOT_OPEN;
  }
  if (failed_ != 0) return failed_;
  const std::uint64_t n = static_cast<std::uint64_t>(n_);
  const int st = frame(REAL_BYTES + n * REAL_BYTES, data_);
  if (st == records::IOSTAT_END) {
    --record_;
    return st;
  }
  if (st != 0) return st;
  std::memcpy(&time, data_.data(), sizeof time);
  values.resize(n);
  if (n > 0) std::memcpy(values.data(), data_.data() + REAL_BYTES, n * REAL_BYTES);
  ++steps_;
  return 0;
}

int read_hydrograph(std::string_view path, hydrograph& h, std::string& error) {
  reader in;
  h = hydrograph{};
  if (const int st = in.open(path); st != 0) {
    error = in.error();
    return st;
  }
  h.itmuni = in.itmuni();
  h.labels = in.labels();
  double time = 0;
  std::vector<double> row;
  int st = 0;
  while ((st = in.next(time, row)) == 0) {
    h.times.push_back(time);
    h.values.insert(h.values.end(), row.begin(), row.end());
  }
  if (st != records::IOSTAT_END) {
    error = in.error();
    return st;
  }
  error.clear();
  return 0;
}

}  // namespace quelbrook::hydfile
