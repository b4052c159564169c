//===- records/temp_table.h - Temporaries the signal handler removes ------===//
//
// Internal to the record layer. The named temporaries that exist now, for the
// handler of the signals that end a run: one fixed table per process, which
// the runs of the process, in whatever threads, note in and forget from under
// a spin lock, and which the handler reads without one. A slot's name is
// written while the slot is free, and its folder (a descriptor where files
// are named through their folder, 0 elsewhere), which marks it used, is set
// only once the name is whole. A name too long for the table, or one past a
// full table, is removed by the program alone.
//
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace quelbrook::records::detail {

template <class Char, std::size_t NameUnits, std::size_t Slots = 16>
class temp_table {
 public:
  /// Notes `name` in `folder` (0 or more).
  void note(int folder, std::basic_string_view<Char> name) noexcept {
    const held lock(lock_);
    if (name.size() >= NameUnits) return;
    for (slot& s : slots_) {
      if (s.folder.load() >= 0) continue;
      std::copy(name.begin(), name.end(), s.name.begin());
      s.name.at(name.size()) = Char{};
      s.folder.store(folder);
      return;
    }
  }

  /// Forgets `name` in `folder`.
  void forget(int folder, std::basic_string_view<Char> name) noexcept {
    const held lock(lock_);
    for (slot& s : slots_) {
      if (s.folder.load() == folder && name == s.name.data()) s.folder.store(-1);
    }
  }

  /// For the signal handler: remove(folder, name) for every slot in use,
  /// with no lock taken.
  template <class Remove>
  void each_used(Remove remove) const noexcept {
    for (const slot& s : slots_) {
      const int folder = s.folder.load();
      if (folder >= 0) remove(folder, s.name.data());
    }
  }

 private:
  struct slot {
    std::atomic<int> folder{-1};
    std::array<Char, NameUnits> name{};
  };
  /// Holds the lock for its lifetime (a few compares and a copy of a name).
  class held {
   public:
    explicit held(std::atomic_flag& flag) noexcept : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~held() { flag_.clear(std::memory_order_release); }
    held(const held&) = delete;
    held& operator=(const held&) = delete;

   private:
    std::atomic_flag& flag_;
  };

  std::array<slot, Slots> slots_{};
  std::atomic_flag lock_{};
};

}  // namespace quelbrook::records::detail
