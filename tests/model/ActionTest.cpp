/*
 * Fixes the texts under which action values are stored, the order in which their cases are listed,
 * and how notification clicks compare. Enum texts pass through fromRawValue and rawValue, and kind
 * names through caseFromName and caseName; in both directions unknown text gives nullopt instead
 * of a fallback case. The tests share no state and can run in any order.
 */
#include "model/Action.h"

#include <gtest/gtest.h>

namespace {

using K = Action::Kind;

TEST(Action, RawValuesAndCaseLists) {
  EXPECT_EQ(fromRawValue<K::NotificationClickAction::Kind>("openURL"), K::NotificationClickAction::Kind::openURL);
  EXPECT_EQ(fromRawValue<K::NotificationClickAction::Kind>("OpenURL"), std::nullopt);
  EXPECT_EQ(fromRawValue<K::WindowLayoutKind>("centerThird"), K::WindowLayoutKind::centerThird);
  EXPECT_EQ(rawValue(K::WindowLayoutKind::centerThird), QStringLiteral("centerThird"));
  // Stored text and enumerator name can differ: "replace" reads as replaceCurrentTab, while the
  // enumerator's own name is refused. Renaming an enumerator must therefore leave the stored text
  // as it is.
  EXPECT_EQ(fromRawValue<K::OpenURLBrimbleBehavior>("replace"), K::OpenURLBrimbleBehavior::replaceCurrentTab);
  EXPECT_EQ(fromRawValue<K::OpenURLBrimbleBehavior>("return"), K::OpenURLBrimbleBehavior::returnToCurrentTab);
  EXPECT_EQ(fromRawValue<K::OpenURLBrimbleBehavior>("replaceCurrentTab"), std::nullopt);
  EXPECT_EQ(fromRawValue<K::BrowserTabInfo::Browser>("googleChrome"), K::BrowserTabInfo::Browser::googleChrome);
  EXPECT_EQ(fromRawValue<K::GetLeaderKeyKind>("keyCodeText"), K::GetLeaderKeyKind::keyCodeText);
  EXPECT_EQ(fromRawValue<K::InsertTextInfo::Mode>(""), std::nullopt);

  // The lists are compared element by element, so moving a case fails here even when its spelling
  // stays right.
  QStringList layouts;
  for (auto layout : allCases<K::WindowLayoutKind>()) layouts.append(rawValue(layout));
  EXPECT_EQ(layouts, (QStringList{"leftHalf", "rightHalf", "topHalf", "bottomHalf", "maximize", "center", "leftThird",
                                  "centerThird", "rightThird", "leftTwoThirds", "rightTwoThirds"}));
  QStringList matchKinds;
  for (auto kind : allCases<K::BrowserTabInfo::MatchKind>()) matchKinds.append(rawValue(kind));
  EXPECT_EQ(matchKinds, (QStringList{"exactURL", "urlContains", "titleContains"}));
  EXPECT_EQ(allCases<K::GetFrontmostAppKind>().size(), 3u);

  EXPECT_EQ(K::NotificationClickAction::description(K::NotificationClickAction::Kind::none),
            QStringLiteral("Open Orvane Only"));
  EXPECT_EQ(K::NotificationClickAction::description(K::NotificationClickAction::Kind::openURL),
            QStringLiteral("Open URL"));
  EXPECT_EQ(K::NotificationClickAction::description(K::NotificationClickAction::Kind::showKeyBindingsWindow),
            QStringLiteral("Show Key Bindings Window"));
}

TEST(Action, KindNamesFollowTheCaseOrder) {
  ASSERT_EQ(K::allCaseValues().size(), 27u);
  EXPECT_EQ(K::caseName(K::Case::notification), QStringLiteral("notification"));
  EXPECT_EQ(K::caseName(K::Case::menu), QStringLiteral("menu"));
  EXPECT_EQ(K::caseName(K::Case::toggleInputActivityLogWindow), QStringLiteral("toggleInputActivityLogWindow"));
  // Going to the name and back also catches two cases that share a name, because caseFromName
  // could return just one of them.
  for (auto c : K::allCaseValues()) EXPECT_EQ(K::caseFromName(K::caseName(c)), c);
  EXPECT_EQ(K::caseFromName("OpenApp"), std::nullopt);

  const K kind = K::GetLeaderKey{};
  EXPECT_EQ(kind.kindCase(), K::Case::getLeaderKey);
  EXPECT_EQ(kind.name(), QStringLiteral("getLeaderKey"));
  EXPECT_TRUE(kind.is<K::GetLeaderKey>());
  EXPECT_EQ(kind.getIf<K::Sleep>(), nullptr);
  EXPECT_EQ(K().name(), QStringLiteral("openFinder"));
}

TEST(Action, NotificationClickEqualityIgnoresURLOfOtherKinds) {
  K::NotificationClickAction none = K::NotificationClickAction::none();
  // Writing url directly leaves text on a value whose kind is none; equality must ignore it there,
  // but compare it for openURL.
  none.url = QStringLiteral("stray");
  EXPECT_EQ(none, K::NotificationClickAction::none());
  EXPECT_NE(K::NotificationClickAction::openURL("a"), K::NotificationClickAction::openURL("b"));
  // An openURL with no text still differs from none, so the kind itself takes part in the
  // comparison.
  EXPECT_NE(K::NotificationClickAction::openURL(""), K::NotificationClickAction::none());
}

}  // namespace
