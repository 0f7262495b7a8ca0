/*
 * Pins the notification names as literal text and checks how the notification centre delivers. An
 * observation registers for one name on a given centre and receives posts for as long as it lives.
 * Without a context object the callback has run by the time post returns; with one, it runs on the
 * context's thread through the Qt event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QUuid>

#include "store/NotificationNames.h"

namespace {

TEST(NotificationNamesTest, StringsAreExact) {
  using namespace NotificationNames;
  // The texts are spelt out rather than derived from the identifiers, because the last one has a
  // dot that its constant lacks.
  const std::vector<std::pair<QString, const char*>> table = {
      {OrvaneDidStartTyping, "OrvaneDidStartTyping"},
      {OrvaneBecameEnabledAfterTyping, "OrvaneBecameEnabledAfterTyping"},
      {OrvaneBecameEnabled, "OrvaneBecameEnabled"},
      {OrvaneBecameReadyToKey, "OrvaneBecameReadyToKey"},
      {OrvaneBecameNotReadyToKey, "OrvaneBecameNotReadyToKey"},
      {OrvaneDisabledMenuIcon, "OrvaneDisabledMenuIcon"},
      {OrvaneEnabledMenuIcon, "OrvaneEnabledMenuIcon"},
      {OrvaneOpenDeveloperSettings, "OrvaneOpenDeveloperSettings"},
      {OrvaneHideDeveloperSettings, "OrvaneHideDeveloperSettings"},
      {OrvaneReloadSettingsPanes, "OrvaneReloadSettingsPanes"},
      {OrvaneShowKeyBindingRow, "OrvaneShowKeyBindingRow"},
      {OrvaneShowNewKeyBindingPanel, "OrvaneShowNewKeyBindingPanel"},
      {OrvanePreferencesUpdatedKeyAndActionRows, "OrvanePreferencesUpdated.KeyAndActionRows"},
  };
  for (const auto& [constant, text] : table) EXPECT_EQ(constant, QString::fromLatin1(text));
  EXPECT_EQ(std::size(engineStateNames), 7u);
  // Index 6 is the last of the seven entries, so this ties the position as well as the content.
  EXPECT_EQ(engineStateNames[6], OrvaneEnabledMenuIcon);
}

TEST(NotificationNamesTest, CentreDeliversByNameWithTheObject) {
  NotificationCenter center;
  std::vector<QVariant> received;
  int others = 0;
  {
    NotificationObservation rows(NotificationNames::OrvaneShowKeyBindingRow,
                                 [&](const QVariant& object) { received.push_back(object); }, nullptr, center);
    NotificationObservation other(NotificationNames::OrvaneBecameEnabled, [&](const QVariant&) { ++others; }, nullptr,
                                  center);
    const QUuid id = QUuid::createUuid();
    center.post(NotificationNames::OrvaneShowKeyBindingRow, QVariant::fromValue(id));
    // Checked right after post with no event processing, so delivery here has to be synchronous.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].value<QUuid>(), id);
    EXPECT_EQ(others, 0);
  }
  center.post(NotificationNames::OrvaneShowKeyBindingRow);
  EXPECT_EQ(received.size(), 1u) << "a destroyed observation no longer receives";
}

TEST(NotificationNamesTest, ObserversWithAContextRunOnItsThread) {
  NotificationCenter center;
  QObject context;  // lives on the main thread
  Qt::HANDLE ranOn = nullptr;
  NotificationObservation observation(NotificationNames::OrvaneBecameEnabled,
                                      [&](const QVariant&) { ranOn = QThread::currentThreadId(); }, &context, center);
  std::thread poster([&] { center.post(NotificationNames::OrvaneBecameEnabled); });
  // Joining first means the post has finished before ranOn is read, so a null value proves queuing
  // rather than a slow thread.
  poster.join();
  EXPECT_EQ(ranOn, nullptr) << "queued, not run on the posting thread";
  // The queued call runs only when this thread processes its events.
  QCoreApplication::processEvents();
  EXPECT_EQ(ranOn, QThread::currentThreadId());
}

}  // namespace
