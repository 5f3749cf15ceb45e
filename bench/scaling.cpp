// How the derive's time and peak memory grow with the size of its input.
// Every case runs in a process of its own, so that each peak resident size
// belongs to that case alone:
//   scaling              runs every case, prints a Markdown table and fails
//                        when a case grows faster than linearly
//   scaling CASE SIZE    runs one case and prints one result line
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib.h"
#include "syntax/tokens.hpp"

namespace {

class Emitter {
 public:
  void ident(std::string_view text) { push(qm::TokenKind::Ident, 0, text); }
  void punct(char c, qm::Spacing spacing = qm::Spacing::Alone) {
    push(qm::TokenKind::Punct, static_cast<std::uint8_t>(spacing), std::string_view(&c, 1));
  }
  void literal(std::string_view text) { push(qm::TokenKind::Literal, 0, text); }
  void open(qm::Delimiter d) {
    open_.push_back(static_cast<std::uint32_t>(buffer_.tokens.size()));
    push(qm::TokenKind::Group, static_cast<std::uint8_t>(d), {});
  }
  void close() {
    buffer_.tokens[open_.back()].end = static_cast<std::uint32_t>(buffer_.tokens.size());
    open_.pop_back();
  }
  void doc(std::string_view quoted) {
    punct('#');
    open(qm::Delimiter::Bracket);
    ident("doc");
    punct('=');
    literal(quoted);
    close();
  }
  std::size_t size() const { return buffer_.tokens.size(); }
  qm::TokenBuffer& buffer() { return buffer_; }

 private:
  void push(qm::TokenKind kind, std::uint8_t flag, std::string_view text) {
    qm::Token t{};
    t.kind = kind;
    t.flag = flag;
    t.text_begin = static_cast<std::uint32_t>(buffer_.text.size());
    t.text_len = static_cast<std::uint32_t>(text.size());
    t.span = static_cast<std::uint32_t>(buffer_.tokens.size());
    t.end = t.span + 1;
    buffer_.text.append(text);
    buffer_.tokens.push_back(t);
  }

  qm::TokenBuffer buffer_;
  std::vector<std::uint32_t> open_;
};

// A documented struct of named fields, grown until it holds `size` tokens;
// the message names the first few fields.
void struct_of_tokens(Emitter& e, std::size_t size) {
  e.doc("\"Record {f0} and {f1:?}\"");
  e.ident("pub");
  e.ident("struct");
  e.ident("Wide");
  e.open(qm::Delimiter::Brace);
  for (std::size_t i = 0; e.size() < size; ++i) {
    e.ident("f" + std::to_string(i));
    e.punct(':');
    e.ident("u64");
    e.punct(',');
  }
  e.close();
}

void enum_of_variants(Emitter& e, std::size_t variants) {
  e.ident("enum");
  e.ident("Many");
  e.open(qm::Delimiter::Brace);
  for (std::size_t i = 0; i < variants; ++i) {
    e.doc("\" Variant holds {0}\"");
    e.ident("V" + std::to_string(i));
    e.open(qm::Delimiter::Parenthesis);
    e.ident("u8");
    e.close();
    e.punct(',');
  }
  e.close();
}

// One doc comment of `bytes` bytes with a placeholder every 16 bytes.
void struct_with_message(Emitter& e, std::size_t bytes) {
  std::string literal = "\"";
  while (literal.size() + 16 <= bytes) literal += "text text {a} ..";
  literal.append(bytes > literal.size() + 1 ? bytes - literal.size() - 1 : 0, 'x');
  literal += '"';
  e.doc(literal);
  e.ident("struct");
  e.ident("Long");
  e.open(qm::Delimiter::Brace);
  e.ident("a");
  e.punct(':');
  e.ident("u8");
  e.close();
}

// A field type inside `depth` invisible groups, as nested macro fragments
// would hand it over.
void struct_with_nesting(Emitter& e, std::size_t depth) {
  e.doc("\"Deep\"");
  e.ident("struct");
  e.ident("Deep");
  e.open(qm::Delimiter::Brace);
  e.ident("a");
  e.punct(':');
  for (std::size_t i = 0; i < depth; ++i) e.open(qm::Delimiter::None);
  e.ident("u8");
  for (std::size_t i = 0; i < depth; ++i) e.close();
  e.close();
}

// Unbounded type parameters, each with a where predicate of its own, so the
// where clause has as many members to match as there are parameters.
void struct_with_generics(Emitter& e, std::size_t params) {
  e.doc("\"Generic\"");
  e.ident("struct");
  e.ident("Gen");
  e.punct('<');
  for (std::size_t i = 0; i < params; ++i) {
    e.ident("T" + std::to_string(i));
    e.punct(',');
  }
  e.punct('>');
  e.open(qm::Delimiter::Parenthesis);
  e.ident("u8");
  e.close();
  e.ident("where");
  for (std::size_t i = 0; i < params; i += 2) {
    e.ident("T" + std::to_string(i));
    e.punct(':');
    e.ident("Clone");
    e.punct(',');
  }
  e.punct(';');
}

// The enum's message is repeated in every arm, so this output grows with
// the message length times the number of variants.
void prefixed_enum(Emitter& e, std::size_t variants) {
  e.doc("\"" + std::string(1000, 'p') + "\"");
  e.punct('#');
  e.open(qm::Delimiter::Bracket);
  e.ident("prefix_enum_doc_attributes");
  e.close();
  enum_of_variants(e, variants);
}

struct Case {
  const char* name;
  const char* unit;
  void (*build)(Emitter&, std::size_t);
  std::vector<std::size_t> sizes;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"struct", "tokens", struct_of_tokens, {1000, 10000, 100000, 1000000}},
      {"enum", "variants", enum_of_variants, {1000, 10000, 100000}},
      {"message", "bytes", struct_with_message, {1000, 10000, 100000, 1000000}},
      {"generics", "parameters", struct_with_generics, {1000, 10000, 100000}},
      {"nesting", "levels", struct_with_nesting, {100, 1000, 10000, 100000}},
      {"prefixed enum, 1 KB prefix", "variants", prefixed_enum, {100, 1000, 10000}},
  };
  return all;
}

long max_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string one_line(std::string_view s) {
  std::string out(s.substr(0, 60));
  for (char& c : out) {
    if (c == '\n' || c == '|') c = ' ';
  }
  return out;
}

int run_one(const Case& c, std::size_t size) {
  Emitter e;
  c.build(e, size);
  const qm::TokenBuffer& input = e.buffer();
  const long rss_before = max_rss_kb();
  const auto start = std::chrono::steady_clock::now();
  QmOutput* out = qm_derive(reinterpret_cast<const QmRecord*>(input.tokens.data()),
                            input.tokens.size(), input.text.data(), input.text.size());
  std::string outcome;
  if (out->abort_message != nullptr) {
    outcome = "abort: " + one_line(std::string_view(out->abort_message, out->abort_len));
  } else if (out->len == 9 && std::string_view(out->text, out->text_len).find("compile_error") !=
                                  std::string_view::npos) {
    const std::string_view text(out->text, out->text_len);
    outcome = "error: " + one_line(text.substr(text.find('"')));
  } else {
    outcome = "tokens";
  }
  const std::size_t out_len = out->len;
  const std::size_t out_text = out->text_len;
  qm_output_free(out);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu %zu %zu %.3f %ld %ld %s\n", input.tokens.size(), out_len, out_text, ms,
              rss_before, max_rss_kb(), outcome.c_str());
  return 0;
}

struct Row {
  std::size_t size = 0, in_tokens = 0, out_tokens = 0, out_text = 0;
  double ms = 0;
  long rss_before = 0, rss_after = 0;
  std::string outcome;
};

bool run_child(const char* self, std::size_t case_index, std::size_t size, Row& row) {
  const std::string command =
      std::string("'") + self + "' " + std::to_string(case_index) + " " + std::to_string(size);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  if (!read || status != 0) {
    row.outcome = "crashed (status " + std::to_string(status) + ")";
    return false;
  }
  int consumed = 0;
  if (std::sscanf(line, "%zu %zu %zu %lf %ld %ld %n", &row.in_tokens, &row.out_tokens,
                  &row.out_text, &row.ms, &row.rss_before, &row.rss_after, &consumed) < 6) {
    return false;
  }
  row.size = size;
  row.outcome = std::string(line + consumed);
  while (!row.outcome.empty() && row.outcome.back() == '\n') row.outcome.pop_back();
  return true;
}

// Growth by more than three times the growth of the input, between the two
// largest sizes, is what a quadratic step looks like once constant costs
// are out of the way; below a few milliseconds or megabytes it is noise.
bool grows_linearly(const Row& small, const Row& large, std::string& why) {
  const double input = static_cast<double>(large.in_tokens + large.size) /
                       static_cast<double>(small.in_tokens + small.size);
  const double time = large.ms / std::max(small.ms, 1.0);
  const double memory = static_cast<double>(large.rss_after - large.rss_before) /
                        static_cast<double>(std::max(small.rss_after - small.rss_before, 4096L));
  if (large.ms > 5 && time > 3 * input) why = "time";
  if (large.rss_after - large.rss_before > 8192 && memory > 3 * input) {
    why += why.empty() ? "memory" : " and memory";
  }
  return why.empty();
}

int run_all(const char* self) {
  std::printf(
      "| case | size | input tokens | output tokens | output text | time (ms) | "
      "peak RSS (MB) | derive's own peak (MB) | outcome |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::vector<std::string> faster_than_linear;
  bool crashed = false;
  for (std::size_t i = 0; i < cases().size(); ++i) {
    const Case& c = cases()[i];
    std::vector<Row> rows;
    for (std::size_t size : c.sizes) {
      Row row;
      if (!run_child(self, i, size, row)) crashed = true;
      std::printf("| %s | %zu %s | %zu | %zu | %zu | %.1f | %.1f | %.1f | %s |\n", c.name, size,
                  c.unit, row.in_tokens, row.out_tokens, row.out_text, row.ms,
                  row.rss_after / 1024.0, (row.rss_after - row.rss_before) / 1024.0,
                  row.outcome.c_str());
      std::fflush(stdout);
      rows.push_back(row);
    }
    std::string why;
    if (rows.size() >= 2 && !grows_linearly(rows[rows.size() - 2], rows.back(), why)) {
      faster_than_linear.push_back(std::string(c.name) + " (" + why + ")");
    }
  }
  std::printf("\n");
  for (const std::string& name : faster_than_linear) {
    std::printf("grows faster than its input: %s\n", name.c_str());
  }
  if (crashed) std::printf("a case crashed\n");
  if (faster_than_linear.empty() && !crashed) std::printf("every case grows linearly\n");
  return faster_than_linear.empty() && !crashed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    const std::size_t index = std::strtoul(argv[1], nullptr, 10);
    if (index >= cases().size()) return 2;
    return run_one(cases()[index], std::strtoul(argv[2], nullptr, 10));
  }
  // The shell that popen starts has a /proc/self/exe of its own.
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return run_all(n > 0 ? self : argv[0]);
}
