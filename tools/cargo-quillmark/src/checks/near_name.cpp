/*
 * Finds the likeliest intended name for a misspelt one: nearest_name first looks for a match that
 * differs only in case, then ranks the candidates by edit_distance.
 */
#include "near_name.hpp"

#include <algorithm>
#include <cctype>

namespace qm::tools {

namespace near_name_detail {
namespace {

// Insertions, deletions, substitutions and swaps of neighbours each cost one.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // The table is stored flat: `d[i * w + j]` is the distance from the first i characters of `a` to
  // the first j of `b`. Row 0 and column 0 are pure insertions or deletions.
  std::size_t w = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * w);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best =
          std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + cost});
      // Lets `nmae` reach `name` at cost 1 instead of two substitutions.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, d[(i - 2) * w + j - 2] + 1);
      }
      d[i * w + j] = best;
    }
  }
  return d[a.size() * w + b.size()];
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace
}  // namespace near_name_detail

std::optional<std::string> nearest_name(std::string_view name,
                                        const std::vector<std::string>& candidates) {
  using namespace near_name_detail;
  for (const std::string& c : candidates) {
    if (equal_ignoring_case(name, c)) return c;
  }
  // Names of up to 5 bytes allow 1 edit, 6 to 8 allow 2.
  std::size_t limit = std::max<std::size_t>(name.size(), 3) / 3;
  std::optional<std::string> best;
  // Starting one above the limit with a strict `<` admits distances up to the limit and keeps the
  // earlier candidate on a tie.
  std::size_t best_distance = limit + 1;
  for (const std::string& c : candidates) {
    std::size_t d = edit_distance(name, c);
    if (d < best_distance) {
      best_distance = d;
      best = c;
    }
  }
  return best;
}

}  // namespace qm::tools
