#pragma once
// How a key sequence starts: by holding a key, or by tapping a hot key.
#include <QJsonObject>
#include <QString>
#include <compare>
#include <cstddef>
#include <functional>
#include <variant>
#include <vector>

#include "common/JSONDecoder.h"
#include "model/HotKey.h"
#include "model/KeyCodes.h"

struct LeaderKey {
  enum class Kind { hold, tap };

  struct HoldInfo {
    // Whether a short press of the held key alone keeps its ordinary function.
    bool keepsTapFunction = true;
    int keyCode = KeyCodes::space;
    bool operator==(const HoldInfo&) const = default;
    // keepsTapFunction false first, then by key code.
    std::strong_ordering operator<=>(const HoldInfo&) const = default;
  };

  struct TapInfo {
    HotKey hotKey;
    bool operator==(const TapInfo&) const = default;
    std::strong_ordering operator<=>(const TapInfo&) const = default;
  };

  // Hold leaders sort before tap leaders.
  std::variant<HoldInfo, TapInfo> value;

  LeaderKey() : value(HoldInfo{true, 49}) {}  // hold Space, keeping its tap function
  LeaderKey(HoldInfo info) : value(info) {}
  LeaderKey(TapInfo info) : value(info) {}
  static LeaderKey hold(int keyCode, bool keepsTapFunction) { return LeaderKey(HoldInfo{keepsTapFunction, keyCode}); }
  static LeaderKey tap(HotKey hotKey) { return LeaderKey(TapInfo{hotKey}); }

  Kind kind() const { return value.index() == 0 ? Kind::hold : Kind::tap; }
  bool isHold() const { return value.index() == 0; }
  bool isTap() const { return value.index() == 1; }
  const HoldInfo* holdInfo() const { return std::get_if<HoldInfo>(&value); }
  const TapInfo* tapInfo() const { return std::get_if<TapInfo>(&value); }

  // Identity text: "hold:49:1", "tap:49(256)", "tap:(55)".
  QString outlineSectionToken() const;
  // Name shown to the user ("Space", "Ctrl+Space", "Ctrl" for a tapped modifier).
  QString keyDisplayName() const;
  // The name for badges, hint rows and log lines: the same words, which are
  // short already.
  QString keyShortName() const;

  // "Hold as a leader key" / "Tap as a leader key" (localized).
  static QString title(Kind kind);

  // Writes {"hold": {"info": ...}} or {"tap": {"info": {"hotKey": ...}}}; reads
  // the legacy "press" and "keepPressFunction" too.
  QJsonObject toJSON() const;
  static LeaderKey fromJSON(const common::JSONDecoder& decoder);
  static QJsonObject holdInfoToJSON(const HoldInfo& info);
  static HoldInfo holdInfoFromJSON(const common::JSONDecoder& decoder);

  bool operator==(const LeaderKey&) const = default;
  std::strong_ordering operator<=>(const LeaderKey&) const = default;
};

template <>
const std::vector<LeaderKey::Kind>& allCases<LeaderKey::Kind>();

size_t qHash(const LeaderKey& leaderKey, size_t seed = 0);

template <>
struct std::hash<LeaderKey> {
  size_t operator()(const LeaderKey& leaderKey) const { return qHash(leaderKey); }
};
