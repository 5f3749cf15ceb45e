// The packages that `cargo quillmark` checks, found as cargo finds them:
// the manifest nearest the current directory (or the one given), the
// workspace around it, and the workspace's members.
#pragma once

#include <string>
#include <vector>

#include "manifest.hpp"
#include "sources.hpp"

namespace qm::tools {

struct Workspace {
  std::string root;  // the directory that paths are shown relative to
  Manifest root_manifest;
  // The packages of the workspace, the root's own first when it has one.
  std::vector<Manifest> members;
  // The default selection: the package of the manifest that was found or
  // given, or, for a virtual manifest, its default members (else all).
  std::vector<std::size_t> selected;
};

// `manifest_path` empty: the nearest `Cargo.toml` from the current
// directory upward. False, with `error` set as cargo words it, when there
// is none, or it cannot be read.
bool find_workspace(const std::string& manifest_path, Workspace& out, std::string& error);

// Every `.rs` file of a member's directory, relative to the workspace root:
// sorted, without `target` and hidden directories, and without the
// directories of other packages (those that hold a `Cargo.toml`). The
// walk's problems, such as a directory that cannot be read, are added to
// `problems`.
std::vector<std::string> package_sources(const Workspace& workspace, const Manifest& member,
                                         std::vector<SourceProblem>& problems);

}  // namespace qm::tools
