//===- records/value_list.h - Free-format value lists ---------------------===//
//
// A value-list read fills its items in order from the next record, going on
// into further records until every item has a value; the rest of the last
// record is passed over, and a read with no items passes over one record.
// Values are separated by a comma, blanks or tabs, or a comma with blanks
// around it. Two commas mark a null value (the item keeps what it had), as does
// a comma at the start of the list; a slash ends the read; r*v is r copies of
// v and r* is r null values. Texts are delimited (apostrophes or quotation
// marks, the delimiter doubled inside) or bare; a text is cut or blank-padded
// to its item's width. A value that cannot be read as its item needs is a
// positive status; the end of the file before every item has a value is -1.
// Items filled before a failure keep their new values.
//
#pragma once

#include "records/checks.h"
#include "records/text_files.h"

#include <cstdint>
#include <span>

namespace quelbrook::records {

/// One item of a value list.
struct list_item {
  enum class kind : unsigned char { integer, real, text };
  kind k;
  void* target;
  int width;    ///< text items: the field width
  bool* given;  ///< when not null, set to true once the item receives a value

  static list_item of(std::int32_t& v) noexcept { return {kind::integer, &v, 0, nullptr}; }
  static list_item of(double& v) noexcept { return {kind::real, &v, 0, nullptr}; }
  static list_item of(std::span<char> field) noexcept {
    return {kind::text, field.data(), static_cast<int>(field.size()), nullptr};
  }
  static list_item of(valued<std::int32_t>& v) noexcept {
    return {kind::integer, &v.storage(), 0, &v.flag()};
  }
  static list_item of(valued<double>& v) noexcept {
    return {kind::real, &v.storage(), 0, &v.flag()};
  }
};

/// Reads one value list from the file into the items (see the file comment).
/// On a bad value the file's detail() holds the text that could not be read.
[[nodiscard]] int read_list(text_in& file, std::span<const list_item> items);

}  // namespace quelbrook::records
