// The workspace members that a `cargo quillmark` command checks, and what
// the run is handed of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qm::tools {

struct Options;
struct Workspace;

// The members that cargo would check: the default selection, every member
// with `workspace`, else those that `packages` name, less those that
// `excluded` names. Each is a name, `name@version`, or a glob over the
// names, as cargo reads them. False, with `error` set, for a package or a
// pattern of `packages` that is no member, or a malformed pattern.
bool choose_members(const Workspace& workspace, bool all, const std::vector<std::string>& packages,
                    const std::vector<std::string>& excluded, std::vector<std::size_t>& chosen,
                    std::string& error);

// Enters the workspace root, where cargo runs the compiler, so that paths
// are shown relative to it, and hands `options` the files of the chosen
// members, each with its package, and the problems of the walk over their
// directories. False, with `error` set, when the root cannot be entered.
bool hand_down_members(const Workspace& workspace, const std::vector<std::size_t>& chosen,
                       Options& options, std::string& error);

}  // namespace qm::tools
