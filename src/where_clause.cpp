#include "where_clause.hpp"

#include <map>
#include <unordered_map>
#include <utility>

#include "syntax/abort.hpp"
#include "syntax/assert.hpp"

namespace qm {
namespace {

std::size_t count_trait_bounds(const BoundList& list) {
  std::size_t count = 0;
  for (const Bound& bound : list.bounds) {
    if (bound.kind == Bound::Kind::Trait) ++count;
  }
  return count;
}

SynthWherePredicate copy_predicate(const WherePredicate& predicate) {
  SynthWherePredicate copy;
  copy.kind = predicate.kind;
  copy.source = &predicate;
  if (predicate.kind == WherePredicate::Kind::Type) copy.bounded_ident = predicate.plain_ident;
  copy.bounds_empty = predicate.bounds.bounds.empty();
  copy.bounds_end_with_plus = predicate.bounds.trailing_plus;
  copy.input_comma = predicate.comma;
  return copy;
}

// Copies an input predicate whose last punctuation will be followed by the
// appended bound. The input may have that `:` or `+` joint to whatever came
// next there, and a joint `:` before our `::` would fuse into a different
// token, so it is re-made alone with its own span.
void append_predicate_before_bound(const WherePredicate& predicate, Builder& out) {
  std::uint32_t last = kNoIndex;
  char text = 0;
  if (predicate.bounds.trailing_plus && !predicate.bounds.range.empty()) {
    last = predicate.bounds.range.end - 1;
    text = '+';
  } else if (predicate.bounds.bounds.empty() && predicate.colon != kNoIndex) {
    last = predicate.colon;
    text = ':';
  }
  if (last == kNoIndex || last < predicate.range.begin || last >= predicate.range.end) {
    out.copy_range(predicate.range);
    return;
  }
  out.copy_range(predicate.range.begin, last);
  out.punct(text, Spacing::Alone, last);
  out.copy_range(last + 1, predicate.range.end);
}

// Per type parameter name: the declaring identifier (the last declaration's
// when a name repeats) and how many trait bounds were found for it. Only
// whether the count is zero matters.
struct TraitConstraints {
  InputIdent ident = kNoIndex;
  std::size_t trait_bounds = 0;
};
// std::string orders byte by byte, which is the order of the new predicates.
using ConstraintTable = std::map<std::string, TraitConstraints>;

SynthWhereClause new_empty_where_clause() { return SynthWhereClause{}; }

ConstraintTable extract_trait_constraints_from_source(
    const TokenBuffer& input, const SynthWhereClause& where_clause,
    const std::vector<const GenericParam*>& type_params) {
  // Read before any bound is added, while every predicate is still a copy
  // of one of the input's.
  ConstraintTable table;
  for (const GenericParam* param : type_params) {
    // A repeated name is an error the compiler reports; until then the last
    // declaration stands for it.
    table[ident_text(input, param->name)] =
        TraitConstraints{param->name, count_trait_bounds(param->bounds)};
  }
  for (const SynthWherePredicate& predicate : where_clause.predicates) {
    if (predicate.kind != WherePredicate::Kind::Type || predicate.bounded_ident == kNoIndex) {
      continue;
    }
    const auto entry = table.find(ident_text(input, predicate.bounded_ident));
    if (entry == table.end()) continue;
    QM_ASSERT(predicate.source != nullptr);
    entry->second.trait_bounds += count_trait_bounds(predicate.source->bounds);
  }
  return table;
}

SynthWherePredicate new_empty_where_type_predicate(InputIdent ident) {
  SynthWherePredicate predicate;
  predicate.kind = WherePredicate::Kind::Type;
  predicate.bounded_ident = ident;
  return predicate;
}

// Appends `+ ::core::fmt::Display`, or the bound alone after `:` or `+`.
void add_display_constraint_to_type_predicate(SynthWherePredicate& predicate) {
  Builder out(predicate.appended);
  if (!predicate.bounds_empty && !predicate.bounds_end_with_plus) out.punct('+');
  out.append(join_paths({"core", "fmt", "Display"}, false));
  predicate.bounds_empty = false;
  predicate.bounds_end_with_plus = false;
  predicate.display_appended = true;
}

// Appends `predicate`, with a comma after the one before it if that has none.
void append_where_clause_type_predicate(SynthWhereClause& where_clause,
                                        SynthWherePredicate predicate) {
  if (!where_clause.predicates.empty() && !where_clause.predicates.back().has_comma()) {
    where_clause.predicates.back().new_comma = true;
  }
  where_clause.predicates.push_back(std::move(predicate));
}

// Adds the Display bound for every type parameter without a trait bound in
// its declaration or in a predicate on exactly its name, in name order.
void ensure_where_clause_has_display_for_all_unconstrained_members(
    const TokenBuffer& input, SynthWhereClause& where_clause,
    const std::vector<const GenericParam*>& type_params) {
  const ConstraintTable table =
      extract_trait_constraints_from_source(input, where_clause, type_params);
  // The first plain predicate on each name, found in one pass: looking it up
  // per parameter would cost parameters times predicates. Every name in the
  // table is distinct, so a predicate appended below is never looked up.
  std::unordered_map<std::string, std::size_t> first_plain;
  for (std::size_t i = 0; i < where_clause.predicates.size(); ++i) {
    const SynthWherePredicate& predicate = where_clause.predicates[i];
    if (predicate.kind == WherePredicate::Kind::Type && predicate.bounded_ident != kNoIndex) {
      first_plain.emplace(ident_text(input, predicate.bounded_ident), i);
    }
  }
  for (const auto& [name, constraints] : table) {
    if (constraints.trait_bounds != 0) continue;
    const auto found = first_plain.find(name);
    if (found != first_plain.end()) {
      add_display_constraint_to_type_predicate(where_clause.predicates[found->second]);
    } else {
      SynthWherePredicate predicate = new_empty_where_type_predicate(constraints.ident);
      add_display_constraint_to_type_predicate(predicate);
      append_where_clause_type_predicate(where_clause, std::move(predicate));
    }
  }
}

}  // namespace

std::string ident_text(const TokenBuffer& input, InputIdent ident) {
  std::string text(input.text_of(ident));
  const bool raw = (input.tokens[ident].flag & kRawIdent) != 0;
  if (raw && text.rfind("r#", 0) != 0) text.insert(0, "r#");
  return text;
}

SynthWhereClause generate_where_clause(const TokenBuffer& input, const Generics& generics,
                                       const WhereClause* where_clause) {
  SynthWhereClause clause = new_empty_where_clause();
  if (where_clause != nullptr) {
    clause.where_token = where_clause->where_token;
    for (const WherePredicate& predicate : where_clause->predicates) {
      clause.predicates.push_back(copy_predicate(predicate));
    }
  }
  std::vector<const GenericParam*> type_params;
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Type) type_params.push_back(&param);
  }
  ensure_where_clause_has_display_for_all_unconstrained_members(input, clause, type_params);
  return clause;
}

TokenStream join_paths(const std::vector<std::string_view>& name_segments,
                       bool without_leading_colon) {
  if (name_segments.empty()) raise_abort("assertion failed: !name_segments.is_empty()");
  TokenStream path;
  Builder out(path);
  if (!without_leading_colon) out.path_sep(kCallSite, kMixedSite);
  out.ident(name_segments.front());
  for (std::size_t i = 1; i < name_segments.size(); ++i) {
    out.path_sep(kCallSite, kMixedSite);
    out.ident(name_segments[i]);
  }
  return path;
}

void append_tokens(const SynthWhereClause& clause, Builder& out) {
  if (clause.predicates.empty()) return;
  if (clause.where_token != kNoIndex) {
    out.copy(clause.where_token);
  } else {
    out.ident("where");
  }
  for (const SynthWherePredicate& predicate : clause.predicates) {
    if (predicate.source == nullptr) {
      out.copy(predicate.bounded_ident);
      out.punct(':');
    } else if (predicate.display_appended) {
      append_predicate_before_bound(*predicate.source, out);
    } else {
      out.copy_range(predicate.source->range);
    }
    out.append(predicate.appended);
    if (predicate.input_comma != kNoIndex) {
      out.copy(predicate.input_comma);
    } else if (predicate.new_comma) {
      out.punct(',');
    }
  }
}

}  // namespace qm
