#include "print.hpp"

namespace qm {
namespace {

bool is_lifetime(const GenericParam& param) { return param.kind == GenericParam::Kind::Lifetime; }

// A lifetime is the `'` punctuation and the identifier after it.
void append_lifetime(const GenericParam& param, Builder& out) {
  out.copy(param.name);
  out.copy(param.name + 1);
}

void append_colon(const GenericParam& param, Builder& out) {
  if (param.colon != kNoIndex) {
    out.copy(param.colon);
  } else {
    out.punct(':');
  }
}

void append_impl_param(const GenericParam& param, Builder& out) {
  out.copy_range(param.attrs);
  switch (param.kind) {
    case GenericParam::Kind::Lifetime:
      append_lifetime(param, out);
      break;
    case GenericParam::Kind::Type:
      out.copy(param.name);
      break;
    case GenericParam::Kind::Const:
      out.copy(param.const_token);
      out.copy(param.name);
      append_colon(param, out);
      out.copy_range(param.const_type);
      return;
  }
  if (!param.bounds.bounds.empty()) {
    append_colon(param, out);
    out.copy_range(param.bounds.range);
  }
}

void append_type_param(const GenericParam& param, Builder& out) {
  if (is_lifetime(param)) {
    append_lifetime(param, out);
  } else {
    out.copy(param.name);
  }
}

// Lifetimes must precede the other parameters, so the list is printed in two
// passes. A parameter keeps the comma that followed it in the input; moving
// the last parameter forward leaves it without one, and a comma of our own
// goes in front of whatever comes after it.
template <typename AppendParam>
void append_reordered(const Generics& generics, Builder& out, AppendParam append_param) {
  if (generics.params.empty()) return;
  if (generics.lt != kNoIndex) {
    out.copy(generics.lt);
  } else {
    out.punct('<');
  }
  bool separated = true;
  constexpr bool kLifetimesFirst[] = {true, false};
  for (const bool lifetimes : kLifetimesFirst) {
    for (const GenericParam& param : generics.params) {
      if (is_lifetime(param) != lifetimes) continue;
      if (!separated) out.punct(',');
      append_param(param, out);
      separated = param.comma != kNoIndex;
      if (separated) out.copy(param.comma);
    }
  }
  if (generics.gt != kNoIndex) {
    out.copy(generics.gt);
  } else {
    out.punct('>');
  }
}

}  // namespace

void append_impl_generics(const Generics& generics, Builder& out) {
  append_reordered(generics, out, append_impl_param);
}

void append_type_generics(const Generics& generics, Builder& out) {
  append_reordered(generics, out, append_type_param);
}

}  // namespace qm
