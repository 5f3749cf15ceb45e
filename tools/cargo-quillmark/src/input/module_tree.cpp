/*
 * Decides whether a source file belongs to a target by walking the module tree from the target's
 * root until the file turns up. Two methods call each other: `file` lexes a source and hands its
 * tokens to `items`, which finds the `mod` items and calls `file` for the paths they may stand
 * for. A true result passes straight up and stops the walk. Paths are compared in canonical form,
 * so module_tree_holds brings the wanted one into that form first.
 */
#include "module_tree.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <variant>

#include "lex/lex.hpp"

namespace qm::tools {

namespace module_walk {
namespace {

namespace fs = std::filesystem;

class Walk {
 public:
  explicit Walk(fs::path file) : wanted_(std::move(file)) {}

  bool file(const fs::path& path, const fs::path& children) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    // A canonical path is walked once, so modules that lead back to each other, say through links,
    // cannot loop.
    if (ec || !seen_.insert(canonical.string()).second) return false;
    // Compared before opening, so the wanted file itself need not be readable or lex.
    if (canonical == wanted_) return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::variant<qm::LexedSource, qm::LexError> lexed = qm::lex(text);
    if (!std::holds_alternative<qm::LexedSource>(lexed)) return false;
    const qm::TokenBuffer& b = std::get<qm::LexedSource>(lexed).buffer;
    return items(b, 0, static_cast<std::uint32_t>(b.size()), children);
  }

 private:
  bool items(const qm::TokenBuffer& b, std::uint32_t begin, std::uint32_t end,
             const fs::path& dir) {
    // `end` leads past a whole group, so function bodies and other braces are not searched.
    for (std::uint32_t k = begin; k < end; k = b.tokens[k].end) {
      const qm::Token& t = b.tokens[k];
      if (t.kind != qm::TokenKind::Ident || b.text_of(k) != "mod") continue;
      std::uint32_t name = t.end;
      if (name >= end || b.tokens[name].kind != qm::TokenKind::Ident) continue;
      std::string module(b.text_of(name));
      // `mod r#type;` stands for `type.rs`.
      if (module.size() > 2 && module.compare(0, 2, "r#") == 0) module.erase(0, 2);
      std::uint32_t next = b.tokens[name].end;
      if (next >= end) continue;
      const qm::Token& after = b.tokens[next];
      if (after.kind == qm::TokenKind::Punct && b.text_of(next) == ";") {
        // With `dir` as `src`, `mod a;` tries `src/a.rs` and then `src/a/mod.rs`; either has its
        // own modules in `src/a`.
        if (file(dir / (module + ".rs"), dir / module)) return true;
        if (file(dir / module / "mod.rs", dir / module)) return true;
      } else if (after.kind == qm::TokenKind::Group && after.delimiter() == qm::Delimiter::Brace) {
        // `next + 1` is the first token inside the braces. `mod a { mod b; }` looks for
        // `src/a/b.rs`.
        if (items(b, next + 1, after.end, dir / module)) return true;
      }
    }
    return false;
  }

  fs::path wanted_;
  std::set<std::string> seen_;
};

}  // namespace
}  // namespace module_walk

bool module_tree_holds(const std::string& root, const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path wanted = fs::weakly_canonical(file, ec);
  if (ec) return false;
  fs::path top(root);
  // The root's modules lie beside it, not in a directory named after it.
  return module_walk::Walk(wanted).file(top, top.parent_path());
}

}  // namespace qm::tools
