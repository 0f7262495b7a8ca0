#pragma once
// Whether a change may be written over the configuration the tool read. The
// tool rebuilds the trees from the rows when it writes: node ids are made
// afresh, orders numbered again and leaders filled in, so a file the app
// refuses could come out as one it loads, with whatever the app would have
// refused quietly mended or dropped. Instead, what a change keeps of the file
// must be what the app's loader accepts (the shared configuration rules);
// otherwise nothing is written and the binding at fault is named.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace cli {

struct AppConfiguration;

// What a change takes out of the document it read: nothing, the bindings
// with one id (a deletion), or every binding (an import that replaces them).
struct RemovedBindings {
  bool all = false;
  std::optional<QString> id;
};

// The document that the app's loader reads for `configuration` as the tool
// read it: its trees, or for a document of the older form the flat rows they
// were built from, and the other members the loader checks.
QJsonObject loaderDocument(const AppConfiguration& configuration);
// The same members with `trees` in place of what was read.
QJsonObject loaderDocument(const AppConfiguration& configuration, const QJsonArray& trees);

// Why a change must not be written over the document read as `configuration`:
// the app would refuse what the change keeps of it (the document without the
// removed bindings' entries or rows, and the tree nodes and trees that held
// nothing else). Names the binding and the reason, with its place in the file
// as read; nothing when the app loads it.
std::optional<QString> unloadableReadProblem(const AppConfiguration& configuration,
                                             const RemovedBindings& removed = {});
// Throws CLIError::invalidConfig with that problem.
void requireLoadableRead(const AppConfiguration& configuration, const RemovedBindings& removed = {});

}  // namespace cli
