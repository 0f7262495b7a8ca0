#pragma once
// Earlier versions kept the key bindings and the disabled applications in the
// user defaults. When neither the configuration file nor a backup can be used,
// the configuration store builds its configuration from those keys. Reading
// never writes, renames or removes a legacy key, so it gives the same rows each
// time (apart from fresh identities). Also here: the legacy in-memory row model.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/Clock.h"
#include "model/Action.h"
#include "model/FlatKeysAndActionRow.h"
#include "store/ConfigurationStore.h"

class PreferencesManager;
namespace platform {
class Workspace;
}

struct LegacyPreferencesMigration {
  // What "::separator::" became in legacy texts. Arguments texts no longer
  // carry it: migrated arguments are put on lines of their own.
  static inline const QString magicalSeparator = QStringLiteral(";jintiantianqihaohao;");
  static inline const QString homeDirectoryPlaceholder = QStringLiteral("{{HomeDirectory}}");
  static inline const QString separatorPlaceholder = QStringLiteral("::separator::");

  // The rows of all legacy key/action entries (QVariantMap each), in order.
  // `workspace` tells the file manager's URL from other file URLs (none when null).
  static std::vector<FlatKeysAndActionRow> flatRows(const std::vector<QVariantMap>& legacyPropertyLists,
                                                    const platform::Workspace* workspace = nullptr);
  // Paths kept, file URLs turned into paths, everything else dropped; order kept.
  static QStringList normalizedDisabledApplicationPaths(const QStringList& values);

  // The action of one legacy URL text, or nothing (after a soft assertion).
  static std::optional<Action> actionFromLegacyURLString(const QString& text, const std::optional<QString>& comment,
                                                         const platform::Workspace* workspace = nullptr);
  // Query items that carry a value, percent-decoded; a later item wins.
  static std::map<QString, QString> queryValuesByName(const QUrl& url);
  // A file URL of the installed application with the identifier "com.apple.finder".
  static bool isFinder(const QUrl& url, const platform::Workspace* workspace);
  // The arguments text of a migrated file action: one argument per line, so
  // arguments that held white space stay whole.
  static QString migratedArgumentsText(const QString& legacyParameters);

 private:
  static std::vector<FlatKeysAndActionRow> flatRows(const QVariantMap& entry, const std::vector<int>& prefixKeys,
                                                    bool ancestorsEnabled, const platform::Workspace* workspace);
  static std::optional<Action> action(const QVariantMap& actionPropertyList, const QString& actionType,
                                      const std::optional<QString>& comment, const platform::Workspace* workspace);
};

// The legacy sources of the configuration store, over a preferences manager.
struct LegacyPreferences {
  using StarterRowsProvider = std::function<std::vector<FlatKeysAndActionRow>()>;

  // The rows for the store's legacy provider: the later flat form when it
  // decodes, else the older tree form when it holds an entry, else the starter
  // bindings (default: those of the installed applications).
  static std::vector<FlatKeysAndActionRow> legacyFlatRowsForMigration(const PreferencesManager& preferences,
                                                                      const StarterRowsProvider& starterRows = {},
                                                                      const platform::Workspace* workspace = nullptr);
  static QStringList legacyDisabledApplications(const PreferencesManager& preferences);
  static std::vector<QVariantMap> legacyKeyAndActionPairPropertyLists(const PreferencesManager& preferences);

  // These sources and the starter bindings, for the configuration store's
  // options. Both objects must outlive the store.
  static ConfigurationStore::LegacySources configurationStoreSources(const PreferencesManager& preferences,
                                                                     std::shared_ptr<platform::Workspace> workspace);
};

// The legacy row model: one key/action entry of the older tree form, with the
// texts and emphasis the hint list showed for it.
class KeyAndActionRow {
 public:
  static inline const QString groupActionType = QStringLiteral("GroupAction");
  static inline const QString urlActionType = QStringLiteral("URLAction");
  static inline const QString keystrokeActionType = QStringLiteral("KeystrokeAction");

  explicit KeyAndActionRow(std::shared_ptr<common::Clock> clock = nullptr);

  // Observable: every change is announced to the listeners.
  std::optional<double> disabled() const { return m_disabled; }
  void setDisabled(std::optional<double> value);
  void addDisabledChangeListener(std::function<void()> listener);

  std::optional<double> keyCodeValue;
  std::optional<QString> actionType;
  std::optional<QString> url;
  double keystrokeCommandModifier = 0;
  double keystrokeShiftModifier = 0;
  double keystrokeOptionModifier = 0;
  double keystrokeControlModifier = 0;
  std::optional<double> keystrokeMainKeyCode;
  std::optional<QString> groupName;
  std::optional<QString> comment;

  // A group's date is the latest of its children's (distant past for a child
  // without one); a group without children has none.
  std::optional<QDateTime> lastUsed() const;
  void setLastUsed(const std::optional<QDateTime>& date);
  // The children of a group; empty for any other row.
  std::vector<std::shared_ptr<KeyAndActionRow>> groupKeyAndActionPairs() const;
  void setGroupKeyAndActionPairs(std::vector<std::shared_ptr<KeyAndActionRow>> rows);

  bool isGroupActionType() const { return actionType == groupActionType; }
  std::optional<QString> detail() const;

  // The hint-row view of this row.
  std::optional<QString> hint() const;
  std::optional<QString> targetApplicationPath() const { return std::nullopt; }
  std::optional<QString> hintAccessorySystemImageName() const { return std::nullopt; }
  std::optional<QString> hintAccessoryHelpText() const { return std::nullopt; }
  std::optional<QString> hintStatusSystemImageName() const { return std::nullopt; }
  std::optional<QString> hintStatusLabel() const { return std::nullopt; }
  std::optional<QString> hintStatusHelpText() const { return std::nullopt; }
  std::optional<QString> hintGroupName() const { return std::nullopt; }
  bool hintCanExecute() const { return !isGroupActionType(); }
  // Recently used rows are dimmed; rows unused for five days are bold.
  bool hintTextFontBold() const;
  // Calibrated white level (alpha 1) of the hint text.
  double hintTextWhite() const;
  QColor hintTextColor() const;
  std::optional<int> keyCode() const;
  std::vector<std::shared_ptr<KeyAndActionRow>> subrows() const { return groupKeyAndActionPairs(); }

  // The earliest date there is, for children without a date.
  static QDateTime distantPast();

 private:
  // Seconds since last use, with the reports the legacy model made on odd values.
  std::optional<double> secondsSinceLastUse() const;

  std::shared_ptr<common::Clock> m_clock;
  std::optional<double> m_disabled;
  std::vector<std::function<void()>> m_disabledListeners;
  std::optional<QDateTime> m_lastUsed;
  std::vector<std::shared_ptr<KeyAndActionRow>> m_groupKeyAndActionPairs;
};
