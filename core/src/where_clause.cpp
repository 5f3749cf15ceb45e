#include "where_clause.hpp"

#include "syntax/abort.hpp"
#include "syntax/assert.hpp"
#include "syntax/lang.hpp"
#include "syntax/sort.hpp"
#include "syntax/str.hpp"
#include "syntax/vec.hpp"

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
// Distinct names in byte order, each standing for one position of the list
// it was made from: what std::map gave, for one sort.
struct NameTable {
  Vec<Str> names;
  Vec<std::uint32_t> positions;
};

// The table of `names`; a name that repeats stands for its first position,
// or its last when `last_wins`.
NameTable name_table(Vec<Str> names, bool last_wins) {
  Vec<std::uint32_t> order;
  order.resize(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  stable_sort(order, [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  NameTable table;
  for (const std::uint32_t i : order) {
    if (!table.names.empty() && table.names.back() == names[i]) {
      if (last_wins) table.positions.back() = i;
      continue;
    }
    table.names.push_back(qm::move(names[i]));
    table.positions.push_back(i);
  }
  return table;
}

// The entry of `name` in the table, or kNoIndex.
std::uint32_t find_name(const NameTable& table, StrView name) {
  const std::size_t at =
      lower_bound(table.names, name, [](const Str& entry, StrView key) { return entry < key; });
  if (at == table.names.size() || table.names[at] != name) return kNoIndex;
  return static_cast<std::uint32_t>(at);
}

// The parameters by name, with their constraints in the same order; byte
// order of the names is the order of the new predicates.
struct ConstraintTable {
  NameTable params;
  Vec<TraitConstraints> constraints;
};

SynthWhereClause new_empty_where_clause() { return SynthWhereClause{}; }

ConstraintTable extract_trait_constraints_from_source(const TokenBuffer& input,
                                                      const SynthWhereClause& where_clause,
                                                      const Vec<const GenericParam*>& type_params) {
  // Read before any bound is added, while every predicate is still a copy
  // of one of the input's.
  Vec<Str> names;
  names.reserve(type_params.size());
  for (const GenericParam* param : type_params) names.push_back(ident_text(input, param->name));
  ConstraintTable table;
  // A repeated name is an error the compiler reports; until then the last
  // declaration stands for it.
  table.params = name_table(qm::move(names), true);
  for (const std::uint32_t position : table.params.positions) {
    const GenericParam* param = type_params[position];
    table.constraints.push_back(TraitConstraints{param->name, count_trait_bounds(param->bounds)});
  }
  for (const SynthWherePredicate& predicate : where_clause.predicates) {
    if (predicate.kind != WherePredicate::Kind::Type || predicate.bounded_ident == kNoIndex) {
      continue;
    }
    const std::uint32_t entry = find_name(table.params, ident_text(input, predicate.bounded_ident));
    if (entry == kNoIndex) continue;
    QM_ASSERT(predicate.source != nullptr);
    table.constraints[entry].trait_bounds += count_trait_bounds(predicate.source->bounds);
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
  // An array rather than a braced list, whose initializer_list members
  // would be functions of their own in the unit.
  static constexpr StrView kDisplay[] = {"core", "fmt", "Display"};
  Vec<StrView> path;
  for (StrView segment : kDisplay) path.push_back(segment);
  out.append(join_paths(path, false));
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
  where_clause.predicates.push_back(qm::move(predicate));
}

// Adds the Display bound for every type parameter without a trait bound in
// its declaration or in a predicate on exactly its name, in name order.
void ensure_where_clause_has_display_for_all_unconstrained_members(
    const TokenBuffer& input, SynthWhereClause& where_clause,
    const Vec<const GenericParam*>& type_params) {
  const ConstraintTable table =
      extract_trait_constraints_from_source(input, where_clause, type_params);
  // The first plain predicate on each name, found in one pass: looking it up
  // per parameter would cost parameters times predicates. Every name in the
  // table is distinct, so a predicate appended below is never looked up.
  Vec<Str> plain_names;
  Vec<std::uint32_t> plain_predicates;
  for (std::size_t i = 0; i < where_clause.predicates.size(); ++i) {
    const SynthWherePredicate& predicate = where_clause.predicates[i];
    if (predicate.kind == WherePredicate::Kind::Type && predicate.bounded_ident != kNoIndex) {
      plain_names.push_back(ident_text(input, predicate.bounded_ident));
      plain_predicates.push_back(static_cast<std::uint32_t>(i));
    }
  }
  const NameTable first_plain = name_table(qm::move(plain_names), false);
  for (std::size_t entry = 0; entry < table.params.names.size(); ++entry) {
    const TraitConstraints& constraints = table.constraints[entry];
    if (constraints.trait_bounds != 0) continue;
    const std::uint32_t found = find_name(first_plain, table.params.names[entry]);
    if (found != kNoIndex) {
      add_display_constraint_to_type_predicate(
          where_clause.predicates[plain_predicates[first_plain.positions[found]]]);
    } else {
      SynthWherePredicate predicate = new_empty_where_type_predicate(constraints.ident);
      add_display_constraint_to_type_predicate(predicate);
      append_where_clause_type_predicate(where_clause, qm::move(predicate));
    }
  }
}

}  // namespace

Str ident_text(const TokenBuffer& input, InputIdent ident) {
  Str text(input.text_of(ident));
  const bool raw = (input.tokens[ident].flag & kRawIdent) != 0;
  if (raw && !text.starts_with("r#")) text.insert(0, "r#");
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
  Vec<const GenericParam*> type_params;
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Type) type_params.push_back(&param);
  }
  ensure_where_clause_has_display_for_all_unconstrained_members(input, clause, type_params);
  return clause;
}

TokenStream join_paths(const Vec<StrView>& name_segments, bool without_leading_colon) {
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
