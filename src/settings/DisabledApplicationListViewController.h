#pragma once
// The older way to disable one application: a short explanation and a button
// that asks for an application and appends it to the disabled applications at
// once (synchronously, through the configuration store). It appends without
// looking for repeats and leaves the suggestions alone; the
// disabled-applications sheet tidies both when it saves. No screen of the app
// shows it.
#include <QWidget>
#include <functional>
#include <optional>

class ConfigurationStore;
class QPushButton;

namespace settings {

class DisabledApplicationListViewController : public QWidget {
  Q_OBJECT
 public:
  // `chooser` asks for an application (none: cancelled); default: the desktop's chooser.
  explicit DisabledApplicationListViewController(ConfigurationStore& store, QWidget* parent = nullptr,
                                                 std::function<std::optional<QString>()> chooser = {});

  // Asks for an application and appends it; a cancelled chooser changes nothing.
  void chooseApplication();
  // Appends `path` to the store's disabled applications and saves at once.
  static void appendDisabledApplication(ConfigurationStore& store, const QString& path);

  QPushButton* chooseButton() const { return m_choose; }

 private:
  ConfigurationStore& m_store;
  std::function<std::optional<QString>()> m_chooser;
  QPushButton* m_choose;
};

}  // namespace settings
