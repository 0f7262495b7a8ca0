#pragma once
// The composition root of the desktop app: every service is made here, once,
// on the X11 back-end, and handed to the parts that use it through their
// constructors. main() only checks the session and the single instance first.
#include <QStringList>
#include <memory>
#include <optional>

class QApplication;
namespace common {
class InstanceRegistry;
}

class Application {
 public:
  struct Launch {
    QStringList arguments;  // without the program name
    bool isFirstInstance = true;
    std::optional<QString> launchURL;
  };
  Application(QApplication& app, common::InstanceRegistry& registry, Launch launch);
  ~Application();
  // Runs the launch phases and the event loop; returns the exit status.
  int run();
  // The run is ending (a signal): URL commands still waiting, and any that
  // arrive from now on, are dropped.
  void stopURLCommands();

 private:
  // The preferences written while the app starts are written once, when it
  // has started.
  struct StartWrites;
  std::unique_ptr<StartWrites> m_startWrites;
  struct Parts;
  std::unique_ptr<Parts> p;
};
