#include "http/router.hpp"

#include <algorithm>
#include <stdexcept>

namespace kb::http {
namespace {

// One place in a method's tree. The root stands for the empty text before the first '/'; each
// child consumes one more segment. A trailing slash is the fixed child "" (the empty segment after
// the last '/').
struct Node {
  std::string name;  // parameter or catch-all name, for those children
  bool has_route = false;
  size_t route = 0;
  std::string pattern;  // the registered path, for error texts
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> fixed;  // sorted by segment text
  std::unique_ptr<Node> param;
  std::unique_ptr<Node> catch_all;

  const Node* FindFixed(std::string_view seg) const {
    auto it = std::lower_bound(fixed.begin(), fixed.end(), seg,
                               [](const auto& child, std::string_view s) { return std::string_view(child.first) < s; });
    if (it == fixed.end() || std::string_view(it->first) != seg) return nullptr;
    return it->second.get();
  }
  Node* FindFixed(std::string_view seg) { return const_cast<Node*>(std::as_const(*this).FindFixed(seg)); }

  Node& AddFixed(std::string_view seg) {
    auto it = std::lower_bound(fixed.begin(), fixed.end(), seg,
                               [](const auto& child, std::string_view s) { return std::string_view(child.first) < s; });
    if (it != fixed.end() && std::string_view(it->first) == seg) return *it->second;
    it = fixed.emplace(it, std::string(seg), std::make_unique<Node>());
    return *it->second;
  }

  bool HasChildren() const { return !fixed.empty() || param || catch_all; }
};

// Some route registered at or below `node`, to name in a conflict message.
std::string_view AnyPattern(const Node& node) {
  if (node.has_route) return node.pattern;
  for (const auto& [seg, child] : node.fixed) {
    if (auto p = AnyPattern(*child); !p.empty()) return p;
  }
  if (node.param) {
    if (auto p = AnyPattern(*node.param); !p.empty()) return p;
  }
  if (node.catch_all) return AnyPattern(*node.catch_all);
  return {};
}

struct Segment {
  enum class Kind { Fixed, Param, CatchAll } kind;
  std::string_view text;  // fixed text, or the name without its ':' / '*'
};

[[noreturn]] void Fail(std::string_view method, std::string_view path, std::string_view why) {
  std::string msg = "route ";
  msg.append(method).append(" ").append(path).append(": ").append(why);
  throw std::logic_error(msg);
}

std::vector<Segment> Parse(std::string_view method, std::string_view path) {
  if (path.empty() || path.front() != '/') Fail(method, path, "path must start with '/'");
  std::vector<Segment> segs;
  std::string_view rest = path.substr(1);
  while (true) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (!segs.empty() && segs.back().kind == Segment::Kind::CatchAll)
      Fail(method, path, "a catch-all must be the last segment");
    if (!seg.empty() && (seg.front() == ':' || seg.front() == '*')) {
      std::string_view name = seg.substr(1);
      if (name.empty()) Fail(method, path, "a parameter or catch-all needs a name");
      if (name.find_first_of(":*") != std::string_view::npos)
        Fail(method, path, "':' and '*' may only start a segment");
      for (const auto& s : segs) {
        if (s.kind != Segment::Kind::Fixed && s.text == name)
          Fail(method, path, "parameter name '" + std::string(name) + "' is used twice");
      }
      segs.push_back({seg.front() == ':' ? Segment::Kind::Param : Segment::Kind::CatchAll, name});
    } else {
      if (seg.find_first_of(":*") != std::string_view::npos)
        Fail(method, path, "':' and '*' may only start a segment");
      if (seg.empty() && !last) Fail(method, path, "empty segment ('//')");
      segs.push_back({Segment::Kind::Fixed, seg});
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  return segs;
}

// Refuses a new route that clashes with what the tree already holds. Read-only, so that a refused
// route leaves the router as it was.
void CheckConflicts(const Node* node, const std::vector<Segment>& segs, std::string_view method,
                    std::string_view path) {
  auto clash = [&](const Node& with, std::string_view why) {
    std::string msg(why);
    if (auto other = AnyPattern(with); !other.empty()) msg.append(" (registered: ").append(other).append(")");
    Fail(method, path, msg);
  };
  for (const Segment& seg : segs) {
    switch (seg.kind) {
      case Segment::Kind::Fixed:
        if (node->catch_all) clash(*node->catch_all, "a catch-all already covers this place");
        node = node->FindFixed(seg.text);
        break;
      case Segment::Kind::Param:
        if (node->catch_all) clash(*node->catch_all, "a catch-all already covers this place");
        if (node->param && node->param->name != seg.text)
          clash(*node->param, "parameter ':" + std::string(seg.text) + "' conflicts with ':" + node->param->name +
                                  "' at the same place");
        node = node->param.get();
        break;
      case Segment::Kind::CatchAll:
        if (node->catch_all) {
          if (node->catch_all->name == seg.text) clash(*node->catch_all, "path is already registered");
          clash(*node->catch_all, "catch-all '*" + std::string(seg.text) + "' conflicts with '*" +
                                      node->catch_all->name + "' at the same place");
        }
        if (node->HasChildren()) clash(*node, "a catch-all cannot share its place with other routes");
        return;
    }
    if (node == nullptr) return;  // a new branch: nothing below can clash
  }
  if (node->has_route) clash(*node, "path is already registered");
}

// Walks the request path below `node`. `rest` is what is left of the path: empty, or starting with
// '/'. With `add_slash` the path is matched as if it ended in one more '/' (a redirect probe, which
// collects no parameters). On success fills `out` (when given) with `depth` + the parameters found
// below, each level writing its own entry while unwinding, so that failed branches cost nothing.
const Node* Match(const Node& node, std::string_view rest, bool add_slash, size_t depth,
                  std::vector<std::pair<std::string, std::string>>* out) {
  if (rest.empty()) {
    if (!add_slash) {
      if (!node.has_route) return nullptr;
      if (out) out->resize(depth);
      return &node;
    }
    rest = "/";
    add_slash = false;
  }
  size_t slash = rest.find('/', 1);
  std::string_view seg = rest.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::string_view after = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

  if (const Node* child = node.FindFixed(seg)) {
    if (const Node* hit = Match(*child, after, add_slash, depth, out)) return hit;
  }
  if (node.param && !seg.empty()) {
    if (const Node* hit = Match(*node.param, after, add_slash, depth + 1, out)) {
      if (out) (*out)[depth] = {node.param->name, std::string(seg)};
      return hit;
    }
  }
  if (node.catch_all && node.catch_all->has_route) {
    if (out) {
      out->resize(depth + 1);
      (*out)[depth] = {node.catch_all->name, std::string(rest)};
    }
    return node.catch_all.get();
  }
  return nullptr;
}

}  // namespace

struct PathRouter::Tree {
  std::string method;
  std::unique_ptr<Node> root;
};

PathRouter::PathRouter() = default;
PathRouter::~PathRouter() = default;
PathRouter::PathRouter(PathRouter&&) noexcept = default;
PathRouter& PathRouter::operator=(PathRouter&&) noexcept = default;

void PathRouter::Add(std::string_view method, std::string_view path, size_t route) {
  if (method.empty()) Fail(method, path, "method is empty");
  std::vector<Segment> segs = Parse(method, path);

  auto tree = std::find_if(trees_.begin(), trees_.end(), [&](const Tree& t) { return t.method == method; });
  if (tree != trees_.end()) CheckConflicts(tree->root.get(), segs, method, path);

  // From here on nothing throws but allocation.
  if (tree == trees_.end()) {
    trees_.push_back({std::string(method), std::make_unique<Node>()});
    tree = trees_.end() - 1;
  }
  Node* node = tree->root.get();
  for (const Segment& seg : segs) {
    switch (seg.kind) {
      case Segment::Kind::Fixed:
        node = &node->AddFixed(seg.text);
        break;
      case Segment::Kind::Param:
        if (!node->param) {
          node->param = std::make_unique<Node>();
          node->param->name = seg.text;
        }
        node = node->param.get();
        break;
      case Segment::Kind::CatchAll:
        node->catch_all = std::make_unique<Node>();
        node->catch_all->name = seg.text;
        node = node->catch_all.get();
        break;
    }
  }
  node->has_route = true;
  node->route = route;
  node->pattern = path;
  ++count_;
}

RouteMatch PathRouter::Find(std::string_view method, std::string_view path) const {
  RouteMatch result;
  if (path.empty() || path.front() != '/') return result;
  auto tree = std::find_if(trees_.begin(), trees_.end(), [&](const Tree& t) { return t.method == method; });
  if (tree == trees_.end()) return result;
  const Node& root = *tree->root;

  if (const Node* hit = Match(root, path, false, 0, &result.params)) {
    result.kind = RouteMatch::Kind::Found;
    result.route = hit->route;
    return result;
  }
  result.params.clear();

  // Nothing matched: offer the same path with its trailing slash toggled, when that one exists.
  if (path.back() == '/') {
    if (path.size() > 1 && Match(root, path.substr(0, path.size() - 1), false, 0, nullptr)) {
      result.kind = RouteMatch::Kind::Redirect;
      result.redirect_to = path.substr(0, path.size() - 1);
    }
  } else if (Match(root, path, true, 0, nullptr)) {
    result.kind = RouteMatch::Kind::Redirect;
    result.redirect_to.reserve(path.size() + 1);
    result.redirect_to.append(path).push_back('/');
  }
  return result;
}

}  // namespace kb::http
