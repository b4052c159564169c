//===- hydrograph/gage_matching.cpp - Gage ids matched to series labels ---===//

#include "hydrograph/gage_matching.h"

#include "util/strings.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::hydrograph::detail {
namespace {

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

unmatched_gage match_gages(const gage_table& GAGE, int NACCT, const series_labels& DIR, int N,
                           gage_index& INDEX, term_table& terms) {
  terms.nterm = 0;
  // N is at most the directory's capacity (the reader stops before a file of
  // more series), so its labels are looked at through one span.
  const auto labels = DIR.elements().first(static_cast<std::size_t>(std::clamp(N, 0, MXHYD)));
  for (int I = 1; I <= NACCT; ++I) {
    for (int J = 1; J <= MXGAGE; ++J) {
      const text<LENGAGE>& gage = GAGE(I, J);
      if (is_blank(gage.view())) {
        INDEX(I, J) = 0;
        continue;
      }
      // Columns 2 to 21 and column 1 always exist in a gage id's field.
      const std::string_view label = gage.view().substr(1, LENLABEL);
      // Of series with the same label the last is taken: the search runs
      // from the last series and stops at the first it finds.
      int match = 0;
      for (std::size_t K = labels.size(); K > 0; --K) {
        if (labels[K - 1].view() == label) {
          match = static_cast<int>(K);
          break;
        }
      }
      if (match == 0) return {gage_fault::no_match, I, J};
      const char sign = gage.view().front();
      if (sign != '+' && sign != '-') return {gage_fault::no_sign, I, J};
      INDEX(I, J) = sign == '+' ? match : -match;
      const int t = terms.nterm + 1;
      terms.idacct(t) = I;
      terms.idgage(t) = J;
      terms.idhyd(t) = match;
      terms.signterm(t) = sign == '+' ? 1.0 : -1.0;
      terms.nterm = t;
    }
  }
  return {};
}

std::vector<near_label> nearest_labels(std::string_view label, const series_labels& DIR, int N) {
  struct candidate {
    std::size_t rank;  ///< 0: equal but for letter case and blanks; else 1 + distance
    int K;
  };
  const std::string_view want = util::significant0(label);
  const std::string want_folded = util::folded(want);
  std::vector<candidate> found;
  for (int K = 1; K <= N; ++K) {
    const std::string_view have = util::significant0(DIR(K).view());
    const bool repeated = std::any_of(found.begin(), found.end(), [&](const candidate& c) {
      return util::significant0(DIR(c.K).view()) == have;
    });
    if (repeated) continue;
    if (util::folded(have) == want_folded) {
      found.push_back({0, K});
      continue;
    }
    const std::size_t d = util::edit_distance(want, have);
    const std::size_t longer = std::max(want.size(), have.size());
    if (d < longer && d <= std::max<std::size_t>(1, longer / 3)) {
      found.push_back({1 + d, K});
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const candidate& a, const candidate& b) { return a.rank < b.rank; });
  std::vector<near_label> nearest;
  for (std::size_t i = 0; i < found.size() && i < MXNEAREST; ++i) {
    nearest.push_back({found[i].K, found[i].rank == 0});
  }
  return nearest;
}

}  // namespace quelbrook::hydrograph::detail
