#pragma once
// Starts a built program with pipes on its standard input and output, for
// tests and benchmarks that talk to one process over many messages.
#include <QString>
#include <QStringList>

#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

struct PipedChild {
  pid_t pid = -1;  // -1 when it could not be started
  int input = -1;  // the write end of its standard input
  int output = -1;  // the read end of its standard output
};

// The program runs with this process's environment; the pipes' other ends
// are closed here.
inline PipedChild spawnPiped(const QString& program, const QStringList& arguments) {
  PipedChild child;
  int toChild[2];
  int fromChild[2];
  if (::pipe(toChild) != 0) return child;
  if (::pipe(fromChild) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return child;
  }
  const std::string path = program.toStdString();
  std::vector<std::string> words{path};
  for (const QString& argument : arguments) words.push_back(argument.toStdString());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (spawned != 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return child;
  }
  child.pid = pid;
  child.input = toChild[1];
  child.output = fromChild[0];
  return child;
}

}  // namespace testsupport
