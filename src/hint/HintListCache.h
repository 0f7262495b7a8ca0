#pragma once
// The hint lists of the current configuration, ready before a key asks for
// them. The configuration is read and flattened off the main thread when it
// loads and after every change, together with the lists for the application
// in front at that moment. A key press then only looks its lists up: lists
// are built once per configuration and per set of application-scoped
// bindings that the frontmost application admits, never per key.
#include <QByteArray>
#include <QString>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "hint/HintListModel.h"
#include "model/KeyGroupNames.h"

class ConfigurationStore;

class HintListCache {
 public:
  // The lists of one configuration as one frontmost application sees them.
  // Main thread once handed out (the rows resolve icons lazily).
  class Lists {
   public:
    // The first-level rows of a leader (built on first use).
    const HintRowList& leaderList(const LeaderKey& leaderKey);
    // One root per leader key, for search (built on first use).
    const std::vector<HintLeaderRoot>& globalLists();
    bool hasGlobalLists() const { return m_global.has_value(); }

   private:
    friend class HintListCache;
    std::shared_ptr<const std::vector<FlatKeysAndActionRow>> m_rows;
    std::vector<const FlatKeysAndActionRow*> m_listed;
    std::shared_ptr<const FlatHintContext> m_context;
    std::map<LeaderKey, HintRowList> m_leaderLists;
    std::optional<std::vector<HintLeaderRoot>> m_global;
  };

  struct Dependencies {
    ConfigurationStore* store = nullptr;
    // Everything but the frontmost application's path.
    HintListInputs inputs;
    // Where the configuration is read when it changes; empty: a thread of its
    // own. Tests run it in place.
    std::function<void(std::function<void()>)> runInBackground;
    // The path of the application in front (read in the background).
    std::function<std::optional<QString>()> frontmostAppPath;
  };

  explicit HintListCache(Dependencies dependencies);
  // Waits for a preparation still running: it reads the store.
  ~HintListCache();
  HintListCache(const HintListCache&) = delete;
  HintListCache& operator=(const HintListCache&) = delete;

  // The configuration loaded or changed (any thread): reads it again in the
  // background, with the lists for the application in front built ahead.
  void prepareInBackground();
  // Whether a change makes the next read of the lists read the store again.
  // Without a preparation ever asked for, every read reads the store.
  bool isPrepared() const;

  // Main thread: the lists for the frontmost application. Waits for a
  // preparation that is still running; reads the store itself when none was
  // ever started.
  std::shared_ptr<Lists> lists(const std::optional<QString>& frontmostAppPath);

 private:
  // The configuration as flattened rows, with the rows every application
  // lists apart from those whose application scope decides.
  struct Prepared {
    std::shared_ptr<const std::vector<FlatKeysAndActionRow>> rows;
    std::vector<KeyBindingGroupMetadata> groupMetadata;
    std::vector<const FlatKeysAndActionRow*> everywhere;  // listed whatever is in front
    std::vector<const FlatKeysAndActionRow*> scoped;      // listed depending on the application
    std::shared_ptr<const FlatHintContext> context;
    // Lists built ahead, by the scoped rows' admission (see signature()).
    std::map<QByteArray, std::shared_ptr<Lists>> lists;
  };
  // `buildAhead`: also every leader's lists for that application.
  static std::shared_ptr<Prepared> prepare(ConfigurationStore* store, const HintListInputs& inputs,
                                           const std::optional<QString>& frontmostAppPath, bool buildAhead);
  // Which scoped rows the application admits: lists are equal exactly when this is.
  static QByteArray signature(const Prepared& prepared, const std::optional<QString>& frontmostAppPath);
  static std::shared_ptr<Lists> makeLists(const Prepared& prepared, const std::optional<QString>& frontmostAppPath);

  Dependencies m_d;
  mutable std::mutex m_lock;
  std::shared_future<std::shared_ptr<Prepared>> m_latest;  // guarded by m_lock
  std::vector<std::shared_future<std::shared_ptr<Prepared>>> m_running;  // guarded by m_lock
  // Main thread.
  std::shared_ptr<Prepared> m_current;
};
