//===- records/binary_records.cpp - Sequential binary records -------------===//
//
// Reading takes the leading length as the authority: the fields are read
// straight into their targets, the surplus and the trailing length are
// skipped (within the buffer or by a seek), and a length that runs past the
// end of the file is found by the skip, not by allocating it. Writing knows
// every field before it starts, so the leading length is written first and
// the record goes out in one pass.
//
#include "records/binary_records.h"

#include "records/in_buffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace quelbrook::records {

// Integers and reals are stored in the host's own byte order.
static_assert(std::endian::native == std::endian::little,
              "binary records need a little-endian host");
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

namespace {

constexpr std::size_t LENGTH_BYTES = 4;  ///< bytes of each length field of a record

}  // namespace

binary_in::binary_in(run_context& ctx) : input_file(ctx) {}
binary_in::~binary_in() = default;
binary_in::binary_in(binary_in&&) noexcept = default;
binary_in& binary_in::operator=(binary_in&&) noexcept = default;

int binary_in::open(std::string_view path) {
  last_length_ = 0;
  unequal_lengths_ = 0;
  return input_file::open(path);
}

void binary_in::open_memory(std::string_view bytes, std::string_view name) {
  last_length_ = 0;
  unequal_lengths_ = 0;
  input_file::open_memory(bytes, name);
}

namespace {

/// The result of one piece of a record: the end of the file inside a record
/// is a cut record.
int within_record(int st) noexcept { return st == IOSTAT_END ? IOSTAT_SHORT : st; }

/// Reads the next record piece by piece into the fields and passes over the
/// rest: the way of every record that is not wholly at hand.
int read_pieces(in_buffer& buf, std::initializer_list<bin_field> fields, std::uint64_t need,
                std::uint32_t& last_length, std::int64_t& unequal, std::string& why) {
  std::array<std::byte, LENGTH_BYTES> head{};
  std::size_t got = 0;
  int st = buf.read_exact(head, got);
  if (st == IOSTAT_END) {
    if (got == 0) return IOSTAT_END;
    why = "the file ends inside the length of a record";
    return IOSTAT_SHORT;
  }
  if (st != IOSTAT_OK) {
    if (st == IOSTAT_IO) why = detail::system_text(buf.error());
    return st;
  }
  std::uint32_t length = 0;
  std::memcpy(&length, head.data(), sizeof length);
  last_length = length;
  const std::uint64_t data_at = buf.position();

  if (need > length) {
    // Pass over the record all the same, so the next read starts after it.
    (void)buf.skip(std::uint64_t{length} + LENGTH_BYTES);
    why = "the record holds " + std::to_string(length) + " bytes, the read needs " +
          std::to_string(need);
    return IOSTAT_SHORT;
  }
  for (const bin_field& f : fields) {
    st = within_record(buf.read_exact(f, got));
    if (st != IOSTAT_OK) break;
  }
  if (st == IOSTAT_OK) st = within_record(buf.skip(length - need));
  if (st == IOSTAT_OK) {
    st = within_record(buf.read_exact(head, got));
    std::uint32_t trailing = 0;
    std::memcpy(&trailing, head.data(), sizeof trailing);
    if (st == IOSTAT_OK && trailing != length) ++unequal;
  }
  if (st == IOSTAT_SHORT) {
    std::uint64_t size = 0;
    if (buf.size_now(size) && size >= data_at && size - data_at < length) {
      why = "the record announces " + std::to_string(length) + " bytes, the file ends after " +
            std::to_string(size - data_at);
    } else if (buf.size_now(size) && size >= data_at) {
      why = "the file ends inside the trailing length of a record, " +
            std::to_string(size - data_at - length) + " of 4 bytes present";
    } else {
      why = "the file ends inside a record";
    }
  }
  if (st == IOSTAT_IO) why = detail::system_text(buf.error());
  return st;
}

/// The whole size (lengths and data) of the framed record at `p` when it
/// lies whole in the `held` bytes from p on and holds at least `need` data
/// bytes, its data length then in `n`; 0 when it does not. A mapped
/// window's bytes are read within its guard.
std::size_t whole_record(const char* p, std::size_t held, std::uint64_t need,
                         std::uint32_t& n) noexcept {
  if (held < LENGTH_BYTES) return 0;
  std::memcpy(&n, p, sizeof n);
  const std::size_t whole = LENGTH_BYTES + std::size_t{n} + LENGTH_BYTES;
  return need > n || held < whole ? 0 : whole;
}

/// True when the trailing length of the framed record at `p`, of `n` data
/// bytes, is its leading one.
bool lengths_agree(const char* p, std::uint32_t n) noexcept {
  return std::memcmp(p, p + LENGTH_BYTES + n, LENGTH_BYTES) == 0;
}

/// What take_record_at_hand() did.
enum class at_hand_result : unsigned char {
  taken,        ///< the record was whole at hand: taken and passed over
  not_at_hand,  ///< nothing was read: the record goes the general way
  file_shrunk,  ///< the file was cut shorter under the reading
};

/// Takes the next record when it is whole at hand in the window or buffer
/// and holds at least `need` data bytes, as nearly every record of a mapped
/// window or a buffer does: calls take(data) with its data bytes, within the
/// source's guard (take copies or reads, and allocates nothing), passes over the
/// record and sets `length`. A record over the end of the window or buffer, a
/// short record or the end of the file is not taken, with nothing read: it
/// goes the general way, which gives the same results.
template <class Take>
at_hand_result take_record_at_hand(in_buffer& buf, std::uint64_t need, std::uint32_t& length,
                                   std::int64_t& unequal, const Take& take) {
  const char* head = buf.at_hand(LENGTH_BYTES);
  if (head == nullptr) return at_hand_result::not_at_hand;
  std::uint32_t n = 0;
  std::size_t total = 0;
  bool same = true;
  auto read = [&]() noexcept {
    const std::size_t whole = whole_record(head, buf.held().size(), need, n);
    if (whole == 0) return;
    // The data first, then the trailing length after them: the bytes are
    // read in the order they lie.
    take(head + LENGTH_BYTES);
    same = lengths_agree(head, n);
    total = whole;
  };
  if (!buf.guarded(read)) return at_hand_result::file_shrunk;
  if (total == 0) return at_hand_result::not_at_hand;
  if (!same) ++unequal;
  buf.consume(total, LENGTH_BYTES + static_cast<std::size_t>(need));
  length = n;
  return at_hand_result::taken;
}

/// Copies the fields out of `data`, back to back.
void copy_fields(std::initializer_list<bin_field> fields, const char* data) noexcept {
  for (const bin_field& f : fields) {
    // A field of no bytes may have no storage to copy into.
    if (!f.empty()) std::memcpy(f.data(), data, f.size());
    data += f.size();
  }
}

std::uint64_t bytes_of(std::initializer_list<bin_field> fields) {
  std::uint64_t need = 0;
  for (const bin_field& f : fields) need += f.size();
  return need;
}

}  // namespace

int binary_in::settle(int status) {
  // The end of the file, or a record cut off, where the file is shorter now
  // than the bytes read: another process cut it under the reading.
  if (status == IOSTAT_OK || status == IOSTAT_SHRUNK || !buf_->cut_below_reading()) return status;
  set_detail({});
  return IOSTAT_SHRUNK;
}

int binary_in::read(std::initializer_list<bin_field> fields) {
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  set_detail({});
  const std::uint64_t need = bytes_of(fields);
  const auto copy = [&fields](const char* data) noexcept { copy_fields(fields, data); };
  switch (take_record_at_hand(*buf_, need, last_length_, unequal_lengths_, copy)) {
    case at_hand_result::taken:
      return IOSTAT_OK;
    case at_hand_result::file_shrunk:
      return IOSTAT_SHRUNK;
    case at_hand_result::not_at_hand:
      break;
  }
  return settle(read_pieces(*buf_, fields, need, last_length_, unequal_lengths_, detail_));
}

int binary_in::read_raw(std::initializer_list<bin_field> fields) {
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  set_detail({});
  const std::uint64_t need = bytes_of(fields);
  if (const char* data = buf_->at_hand(static_cast<std::size_t>(need)); data != nullptr) {
    auto copy = [&fields, data]() noexcept { copy_fields(fields, data); };
    if (!buf_->guarded(copy)) return IOSTAT_SHRUNK;
    buf_->consume(static_cast<std::size_t>(need), static_cast<std::size_t>(need));
    return IOSTAT_OK;
  }
  std::uint64_t read = 0;
  for (const bin_field& f : fields) {
    std::size_t got = 0;
    const int st = buf_->read_exact(f, got);
    read += got;
    if (st == IOSTAT_END) {
      if (read == 0) return settle(IOSTAT_END);
      set_detail("the file ends after " + std::to_string(read) + " of the " + std::to_string(need) +
                 " bytes read");
      return settle(IOSTAT_SHORT);
    }
    if (st != IOSTAT_OK) {
      if (st == IOSTAT_IO) set_detail(detail::system_text(buf_->error()));
      return settle(st);
    }
  }
  return IOSTAT_OK;
}

int binary_in::read_raw_in_place(std::span<std::byte> room, const std::byte*& data) {
  data = nullptr;
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  // Bytes of a buffer are handed out where they lie; those of a mapped
  // window are copied into the room, where a file cut shorter cannot take
  // them away while the caller reads them.
  if (const char* at = buf_->at_hand(room.size()); at != nullptr && buf_->in_place()) {
    buf_->consume(room.size(), room.size());
    data = reinterpret_cast<const std::byte*>(at);
    return IOSTAT_OK;
  }
  const int st = read_raw({bin_field::raw(room)});
  if (st == IOSTAT_OK) data = room.data();
  return st;
}

int binary_in::skip_raw(std::uint64_t n) {
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  set_detail({});
  const int st = buf_->skip(n);
  if (st == IOSTAT_END) set_detail("the file ends inside the bytes passed over");
  if (st == IOSTAT_IO) set_detail(detail::system_text(buf_->error()));
  return settle(st);
}

std::uint64_t binary_in::position() const noexcept { return buf_ ? buf_->position() : 0; }

int binary_in::check() const noexcept {
  if (!buf_) return IOSTAT_NOT_OPEN;
  return buf_->shrunk() || buf_->cut_below_reading() ? IOSTAT_SHRUNK : IOSTAT_OK;
}

bool binary_in::size_now(std::uint64_t& size) const { return buf_ && buf_->size_now(size); }

int binary_in::read_in_place(std::span<std::byte> room, const std::byte*& data) {
  data = nullptr;
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  set_detail({});
  // As read_raw_in_place(): a buffer's bytes where they lie, a mapped
  // window's copied into the room.
  const char* at = nullptr;
  const bool in_place = buf_->in_place();
  const auto take = [&at, in_place, room](const char* bytes) noexcept {
    if (in_place) {
      at = bytes;
    } else if (!room.empty()) {
      std::memcpy(room.data(), bytes, room.size());
    }
  };
  switch (take_record_at_hand(*buf_, room.size(), last_length_, unequal_lengths_, take)) {
    case at_hand_result::taken:
      data = in_place ? reinterpret_cast<const std::byte*>(at) : room.data();
      return IOSTAT_OK;
    case at_hand_result::file_shrunk:
      return IOSTAT_SHRUNK;
    case at_hand_result::not_at_hand:
      break;
  }
  const int st = settle(read_pieces(*buf_, {bin_field::raw(room)}, room.size(), last_length_,
                                    unequal_lengths_, detail_));
  if (st == IOSTAT_OK) data = room.data();
  return st;
}

int binary_in::visit_in_place(std::span<std::byte> room, record_visit visit, const void* arg) {
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  set_detail({});
  // A record whole at hand is visited where it lies, within the guard that
  // take_record_at_hand() sets: a cut met by visit lands there.
  const auto take = [visit, arg](const char* bytes) noexcept {
    visit(reinterpret_cast<const std::byte*>(bytes), arg);
  };
  switch (take_record_at_hand(*buf_, room.size(), last_length_, unequal_lengths_, take)) {
    case at_hand_result::taken:
      return IOSTAT_OK;
    case at_hand_result::file_shrunk:
      return IOSTAT_SHRUNK;
    case at_hand_result::not_at_hand:
      break;
  }
  const int st = settle(read_pieces(*buf_, {bin_field::raw(room)}, room.size(), last_length_,
                                    unequal_lengths_, detail_));
  if (st == IOSTAT_OK) visit(room.data(), arg);
  return st;
}

int binary_in::visit_raw_in_place(std::span<std::byte> room, record_visit visit, const void* arg) {
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  if (const char* at = buf_->at_hand(room.size()); at != nullptr) {
    auto call = [visit, arg, at]() noexcept { visit(reinterpret_cast<const std::byte*>(at), arg); };
    if (!buf_->guarded(call)) return IOSTAT_SHRUNK;
    buf_->consume(room.size(), room.size());
    return IOSTAT_OK;
  }
  const int st = read_raw({bin_field::raw(room)});
  if (st == IOSTAT_OK) visit(room.data(), arg);
  return st;
}

int binary_in::visit_run_in_place(std::size_t bytes, std::size_t max, std::uint64_t holds,
                                  record_visit visit, const void* arg, record_run& run) {
  run = {};
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  set_detail({});
  const std::string_view held = buf_->held();
  const char* const start = held.data();
  const char* const lim = start + held.size();
  const char* p = start;
  std::size_t visited = 0;
  std::size_t longer = 0;
  std::int64_t unequal = 0;
  std::uint32_t last = 0;
  const in_buffer& buf = *buf_;
  // One guard for the whole run: the per-record cost is the lengths' reads
  // and the visit alone.
  auto walk = [&]() noexcept {
    while (visited < max) {
      std::uint32_t n = 0;
      const std::size_t whole = whole_record(p, static_cast<std::size_t>(lim - p), bytes, n);
      if (whole == 0) break;
      visit(reinterpret_cast<const std::byte*>(p + LENGTH_BYTES), arg);
      if (!lengths_agree(p, n)) ++unequal;
      if (n > holds) ++longer;
      last = n;
      p += whole;
      ++visited;
      buf.prefetch_from(p, LENGTH_BYTES + bytes);
    }
  };
  if (!buf_->guarded(walk)) return IOSTAT_SHRUNK;
  if (visited == 0) return IOSTAT_OK;
  buf_->consume(static_cast<std::size_t>(p - start), 0);
  unequal_lengths_ += unequal;
  last_length_ = last;
  run.visited = visited;
  run.longer = longer;
  return IOSTAT_OK;
}

int binary_in::visit_raw_run_in_place(std::size_t bytes, std::size_t max, record_visit visit,
                                      const void* arg, std::size_t& visited) {
  visited = 0;
  if (!buf_) return IOSTAT_NOT_OPEN;
  if (buf_->shrunk()) return IOSTAT_SHRUNK;
  if (bytes == 0) return IOSTAT_OK;
  const std::string_view held = buf_->held();
  const std::size_t count = std::min(max, held.size() / bytes);
  if (count == 0) return IOSTAT_OK;
  const char* const start = held.data();
  const in_buffer& buf = *buf_;
  auto walk = [&]() noexcept {
    const char* p = start;
    for (std::size_t i = 0; i < count; ++i, p += bytes) {
      visit(reinterpret_cast<const std::byte*>(p), arg);
      buf.prefetch_from(p + bytes, bytes);
    }
  };
  if (!buf_->guarded(walk)) return IOSTAT_SHRUNK;
  buf_->consume(count * bytes, 0);
  visited = count;
  return IOSTAT_OK;
}

int binary_in::read_bytes(std::span<std::byte> dst) { return read({bin_field::raw(dst)}); }

binary_out::binary_out(run_context& ctx) : output_file(ctx) {}
binary_out::~binary_out() = default;
binary_out::binary_out(binary_out&&) noexcept = default;
binary_out& binary_out::operator=(binary_out&&) noexcept = default;

int binary_out::write_raw(std::initializer_list<bin_out_field> fields) {
  int st = IOSTAT_OK;
  for (const bin_out_field& f : fields) {
    st = put({reinterpret_cast<const char*>(f.data()), f.size()});
    if (st != IOSTAT_OK) break;
  }
  return st;
}

int binary_out::write(std::initializer_list<bin_out_field> fields) {
  if (!out_) return IOSTAT_NOT_OPEN;
  std::uint64_t total = 0;
  for (const bin_out_field& f : fields) total += f.size();
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    set_detail("a record of " + std::to_string(total) +
               " bytes is longer than a length field holds");
    return IOSTAT_BAD_VALUE;
  }
  const auto length = static_cast<std::uint32_t>(total);
  std::array<char, LENGTH_BYTES> frame{};
  std::memcpy(frame.data(), &length, sizeof length);
  const std::string_view frame_bytes(frame.data(), frame.size());
  int st = put(frame_bytes);
  for (const bin_out_field& f : fields) {
    if (st != IOSTAT_OK) break;
    st = put({reinterpret_cast<const char*>(f.data()), f.size()});
  }
  if (st == IOSTAT_OK) st = put(frame_bytes);
  return st;
}

}  // namespace quelbrook::records
