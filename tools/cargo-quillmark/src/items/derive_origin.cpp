/*
 * Decides whether an item's `Display` derive belongs to quillmark or to another crate, and finds
 * helper attributes placed ahead of that derive. One pass over the tokens records the group each
 * stands in, the imports of `Display` with their scopes, and the `macro_use` crates; `foreign`
 * then walks outward from the item through those scopes. Both queries rely on the last entry of
 * `removed_attrs` being the `#` of the derive that names `Display`, as the walker in
 * find_items.cpp leaves it.
 */
#include "derive_origin.hpp"

#include <algorithm>
#include <string_view>

namespace qm::tools {

namespace derive_origin_detail {
namespace {

using qm::Delimiter;
using qm::TokenBuffer;
using qm::TokenKind;

std::string_view text_at(const TokenBuffer& f, std::uint32_t i) {
  const qm::Token& t = f.tokens[i];
  if (t.text_begin > f.text.size()) return {};
  return std::string_view(f.text).substr(t.text_begin, t.text_len);
}
// A raw identifier never matches, so one spelled like a keyword is not taken for `use`, `extern`
// or `mod`. An index past the end gives false, which lets callers look ahead without a check of
// their own.
bool ident_is(const TokenBuffer& f, std::uint32_t i, std::string_view w) {
  return i < f.size() && f.tokens[i].kind == TokenKind::Ident &&
         f.tokens[i].flag != qm::kRawIdent && text_at(f, i) == w;
}
bool punct_is(const TokenBuffer& f, std::uint32_t i, char c) {
  return i < f.size() && f.tokens[i].kind == TokenKind::Punct && text_at(f, i).size() == 1 &&
         text_at(f, i)[0] == c;
}
// The next sibling: a group's end steps over all its contents. The lower bound of i + 1 keeps the
// loops moving even if a stored end does not lie past its token.
std::uint32_t after(const TokenBuffer& f, std::uint32_t i) {
  return std::max(f.tokens[i].end, i + 1);
}

// A `Display` brought into scope by one `use`, and where that `use` stands.
struct Import {
  std::uint32_t scope;  // the enclosing group, or kNoIndex at file level
  bool ours;            // from quillmark
  bool foreign;         // from another crate, not the standard library's
};

bool is_std_root(std::string_view root) {
  return root == "std" || root == "core" || root == "alloc";
}
bool is_local_root(std::string_view root) {
  return root == "crate" || root == "self" || root == "super" || root == "Self";
}

// `tree` hands a brace group to `list`, which hands each comma-separated part back with the same
// root. In `use other::{fmt, Display}` both parts keep the root `other`, and only the second is
// recorded.
class ImportScanner {
 public:
  ImportScanner(const TokenBuffer& f, std::vector<Import>& out) : f_(f), out_(out) {}

  // The use tree [i, end), whose path so far starts with `root`.
  void tree(std::uint32_t i, std::uint32_t end, std::string_view root, std::uint32_t scope) {
    std::string_view last;
    for (; i < end; i = after(f_, i)) {
      const qm::Token& t = f_.tokens[i];
      if (t.kind == TokenKind::Group && t.delimiter() == Delimiter::Brace) {
        list(i + 1, std::min(after(f_, i), end), root, scope);
        return;
      }
      if (t.kind == TokenKind::Ident) {
        std::string_view w = text_at(f_, i);
        // A rename decides alone: `other::Show as Display` counts, while `other::Display as D`
        // brings in no `Display`.
        if (w == "as") {
          if (i + 1 < end && ident_is(f_, i + 1, "Display")) record(root, scope);
          return;
        }
        if (root.empty()) root = w;
        last = w;
      }
    }
    if (last == "Display") record(root, scope);
  }

  void list(std::uint32_t i, std::uint32_t end, std::string_view root, std::uint32_t scope) {
    std::uint32_t start = i;
    for (; i <= end; i = i < end ? after(f_, i) : i + 1) {
      if (i == end || punct_is(f_, i, ',')) {
        if (start < i) tree(start, i, root, scope);
        start = i + 1;
      }
    }
  }

 private:
  void record(std::string_view root, std::uint32_t scope) {
    // Imports from the standard library or the crate itself set neither flag, so they leave the
    // decision to another import or an outer scope.
    bool ours = root == "quillmark";
    bool foreign = !ours && !root.empty() && !is_std_root(root) && !is_local_root(root);
    out_.push_back(Import{scope, ours, foreign});
  }

  const TokenBuffer& f_;
  std::vector<Import>& out_;
};

// For each token, the group it stands in (kNoIndex at file level), and every
// `use` with its scope. Iterative: groups nest as deep as the file does.
struct Scopes {
  std::vector<std::uint32_t> parent;
  std::vector<Import> imports;
  // `#[macro_use] extern crate NAME;`: its derives are seen crate-wide,
  // unless a `use` nearer to the item names another.
  bool macro_use_ours = false;
  bool macro_use_foreign = false;
};

Scopes scan_scopes(const TokenBuffer& f) {
  Scopes s;
  s.parent.assign(f.size(), qm::kNoIndex);
  std::vector<std::uint32_t> open;
  // The index just past the latest run of attributes that holds `#[macro_use]`. In `#[macro_use]
  // #[a] extern crate x;` the first attribute covers tokens 0 to 2 and sets it to 3; the second
  // starts at 3 and moves it to 6, where `extern` stands.
  std::uint32_t macro_use_end = qm::kNoIndex;
  for (std::uint32_t i = 0; i < f.size(); ++i) {
    while (!open.empty() && i >= after(f, open.back())) open.pop_back();
    // Groups that end at or before i have just been popped, so the top of `open` is the innermost
    // group around i. A group is pushed only after this, so its own parent is the one outside it.
    s.parent[i] = open.empty() ? qm::kNoIndex : open.back();
    if (f.tokens[i].kind == TokenKind::Group && after(f, i) > i + 1) open.push_back(i);
    if (punct_is(f, i, '#') && i + 1 < f.size() && f.tokens[i + 1].kind == TokenKind::Group &&
        f.tokens[i + 1].delimiter() == Delimiter::Bracket &&
        (ident_is(f, i + 2, "macro_use") || i == macro_use_end)) {
      // Runs of attributes keep a `#[macro_use]` among them in force.
      macro_use_end = after(f, i + 1);
    }
    if (ident_is(f, i, "extern") && ident_is(f, i + 1, "crate") && i + 2 < f.size() &&
        f.tokens[i + 2].kind == TokenKind::Ident && i == macro_use_end) {
      bool ours = text_at(f, i + 2) == "quillmark";
      s.macro_use_ours = s.macro_use_ours || ours;
      s.macro_use_foreign = s.macro_use_foreign || !ours;
    }
    if (ident_is(f, i, "use")) {
      std::uint32_t end = i + 1;
      std::uint32_t limit = open.empty() ? f.size() : after(f, open.back());
      while (end < limit && !punct_is(f, end, ';')) end = after(f, end);
      ImportScanner(f, s.imports).tree(i + 1, std::min(end, limit), {}, s.parent[i]);
    }
  }
  return s;
}

// A module's body sees no import of the modules around it.
bool is_module_body(const TokenBuffer& f, std::uint32_t group) {
  // In `mod a { }` the brace group sits two tokens after `mod`. The check on `group` keeps the
  // subtraction from wrapping below zero.
  return group >= 2 && f.tokens[group].delimiter() == Delimiter::Brace &&
         ident_is(f, group - 2, "mod");
}

}  // namespace
}  // namespace derive_origin_detail

struct DisplayImports::Scan {
  derive_origin_detail::Scopes scopes;
};

// The file is kept by reference and must outlive this object.
DisplayImports::DisplayImports(const qm::TokenBuffer& file)
    : file_(file), scan_(std::make_unique<Scan>(Scan{derive_origin_detail::scan_scopes(file)})) {}

DisplayImports::~DisplayImports() = default;

bool DisplayImports::foreign(const FoundItem& item) const {
  using namespace derive_origin_detail;
  const qm::TokenBuffer& file = file_;
  const Scopes& scopes = scan_->scopes;
  if (item.removed_attrs.empty()) return false;
  // The derive list that named `Display`: qualified by `quillmark` is ours.
  std::uint32_t bracket = item.removed_attrs.back() + 1;
  if (bracket >= file.size()) return false;
  for (std::uint32_t i = bracket + 1; i < after(file, bracket) && i < file.size(); ++i) {
    if (ident_is(file, i, "quillmark")) {
      std::uint32_t j = i + 3;
      if (punct_is(file, i + 1, ':') && punct_is(file, i + 2, ':') &&
          ident_is(file, j, "Display")) {
        return false;
      }
    }
  }
  std::uint32_t scope = item.first < file.size() ? scopes.parent[item.first] : qm::kNoIndex;
  // At one level a quillmark import beats a foreign one. A level with neither passes the question
  // outward, until file level or a module body, where only the `macro_use` crates are left to ask.
  for (;;) {
    bool ours = false;
    bool foreign = false;
    for (const Import& imp : scopes.imports) {
      if (imp.scope != scope) continue;
      ours = ours || imp.ours;
      foreign = foreign || imp.foreign;
    }
    if (ours) return false;
    if (foreign) return true;
    if (scope == qm::kNoIndex || is_module_body(file, scope)) {
      return !scopes.macro_use_ours && scopes.macro_use_foreign;
    }
    scope = scopes.parent[scope];
  }
}

std::vector<EarlyHelper> helpers_before_derive(const qm::TokenBuffer& file, const FoundItem& item) {
  using namespace derive_origin_detail;
  std::vector<EarlyHelper> out;
  if (item.removed_attrs.empty()) return out;
  std::uint32_t derive_hash = item.removed_attrs.back();
  std::uint32_t bracket = derive_hash + 1;
  if (bracket >= file.size()) return out;
  std::uint32_t display = bracket;
  for (std::uint32_t i = bracket + 1; i < after(file, bracket) && i < file.size(); ++i) {
    if (ident_is(file, i, "Display")) display = i;
  }
  for (std::uint32_t i = item.first; i < derive_hash && i < file.size(); i = after(file, i)) {
    if (!punct_is(file, i, '#') || i + 1 >= file.size()) continue;
    std::uint32_t b = i + 1;
    if (file.tokens[b].kind != TokenKind::Group ||
        file.tokens[b].delimiter() != Delimiter::Bracket) {
      continue;
    }
    std::uint32_t path = b + 1;
    // A path of one segment: the name is alone in the brackets or not followed by `:`, so
    // `quillmark(...)` passes and `quillmark::x` does not.
    bool single =
        path < after(file, b) && (path + 1 == after(file, b) || !punct_is(file, path + 1, ':'));
    if (single &&
        (ident_is(file, path, "ignore_extra_doc_attributes") ||
         ident_is(file, path, "prefix_enum_doc_attributes") || ident_is(file, path, "quillmark"))) {
      out.push_back(EarlyHelper{path, display});
    }
    i = b;
  }
  return out;
}

}  // namespace qm::tools
