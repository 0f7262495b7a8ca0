// The hint lists kept per configuration: the same lists as a fresh build for
// every application in front, built once for all the applications that admit
// the same application-scoped bindings, and read again after a change.
#include <gtest/gtest.h>

#include "HintTestSupport.h"
#include "HintWindowTestStores.h"
#include "hint/HintListCache.h"

using namespace hinttest;
using namespace hinttest::keys;

namespace {

const QString kMail = QStringLiteral("/usr/share/applications/mail.desktop");
const QString kEditor = QStringLiteral("/usr/share/applications/editor.desktop");
const QString kOther = QStringLiteral("/usr/share/applications/other.desktop");

struct CacheFixture : HintWindowTestStores {
  Rows rows;
  std::unique_ptr<HintListCache> cache;

  CacheFixture() : HintWindowTestStores(std::make_shared<common::ManualClock>()) {
    rows.add(kSpace, {S}, "Scoped, replaced by the next");
    rows.rows.back().applicationScope = ApplicationScope::allBut({kEditor});
    rows.add(kSpace, {S}, "Everywhere, after a scoped row");
    rows.add(kSpace, {A}, "Everywhere");
    rows.add(kSpace, {M}, "Only in mail");
    rows.rows.back().applicationScope = ApplicationScope::only({kMail});
    rows.add(kSpace, {A}, "Later row, everywhere but the editor");  // replaces the first A where listed
    rows.rows.back().applicationScope = ApplicationScope::allBut({kEditor});
    rows.add(kOptionJ, {E}, "Other leader");
    saveBindings(rows.rows);
    HintListCache::Dependencies d;
    d.store = store.get();
    d.runInBackground = [](std::function<void()> work) { work(); };
    cache = std::make_unique<HintListCache>(std::move(d));
    cache->prepareInBackground();
  }

  // "key: hint" of a leader's first level, as the fresh build makes it.
  static QStringList describe(const HintRowList& list) {
    QStringList out;
    for (const auto& row : list) out << QString::number(*row->keyCode()) + ": " + row->hint().value_or(QString());
    return out;
  }
  HintRowList fresh(const std::optional<QString>& app, const LeaderKey& leader) {
    HintListInputs inputs;
    inputs.frontmostAppPath = app;
    return HintListModel::hintList(std::make_shared<const std::vector<FlatKeysAndActionRow>>(store->configuration().bindings()),
                                   leader, inputs);
  }
};

}  // namespace

TEST(HintListCache, ListsMatchAFreshBuildForEveryApplication) {
  CacheFixture f;
  for (const std::optional<QString>& app : {std::optional<QString>(), std::optional(kMail), std::optional(kEditor),
                                            std::optional(kOther)}) {
    SCOPED_TRACE(app.value_or("none").toStdString());
    for (const LeaderKey& leader : {kSpace, kOptionJ}) {
      EXPECT_EQ(CacheFixture::describe(f.cache->lists(app)->leaderList(leader)),
                CacheFixture::describe(f.fresh(app, leader)));
    }
    EXPECT_EQ(f.cache->lists(app)->globalLists().size(), 2u);
  }
  EXPECT_EQ(CacheFixture::describe(f.cache->lists(kMail)->leaderList(kSpace)),
            QStringList({"0: Later row, everywhere but the editor", "46: Only in mail", "1: Everywhere, after a scoped row"}));
  EXPECT_EQ(CacheFixture::describe(f.cache->lists(kEditor)->leaderList(kSpace)),
            QStringList({"0: Everywhere", "1: Everywhere, after a scoped row"}));
}

TEST(HintListCache, BuiltOncePerConfigurationAndAdmittedRows) {
  CacheFixture f;
  const auto none = f.cache->lists(std::nullopt);
  // An application that no scope names admits the same rows as no application
  // in front at all: both share one set of lists; the mail application does not.
  EXPECT_EQ(f.cache->lists(kOther), none);
  EXPECT_EQ(f.cache->lists(std::nullopt), none);
  EXPECT_NE(f.cache->lists(kMail), none);
  const HintRow* first = none->leaderList(kSpace).front().get();
  EXPECT_EQ(f.cache->lists(std::nullopt)->leaderList(kSpace).front().get(), first);

  // A change is read again once it is announced.
  f.rows.add(kSpace, {B}, "New");
  f.saveBindings(f.rows.rows);
  f.cache->prepareInBackground();
  EXPECT_EQ(CacheFixture::describe(f.cache->lists(std::nullopt)->leaderList(kSpace)),
            QStringList({"0: Later row, everywhere but the editor", "11: New", "1: Everywhere, after a scoped row"}));
}
