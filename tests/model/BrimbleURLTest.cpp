/*
 * Checks the links built from a web address, a slot name and a tab behavior. The builder appends a
 * marker and a JSON payload in URL-safe base64; the tests cut the payload out again, decode it and
 * compare it with the expected members. Addresses that are not valid http or https give no link.
 * The payload type and the trimming of a tab's fallback address are tested by themselves at the
 * end.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "ModelTestSupport.h"
#include "model/Action.h"

namespace {

using K = Action::Kind;
using Behavior = K::OpenURLBrimbleBehavior;

const QString kMarker = QStringLiteral("###brimble:v1:");

// The payload object carried after the marker, or an empty object.
QJsonObject payloadOf(const QString& text) {
  // The search finds the first marker, which suits these addresses because none of them holds the
  // marker text itself.
  const qsizetype at = text.indexOf(kMarker);
  if (at < 0) return {};
  const QByteArray encoded = text.mid(at + kMarker.size()).toLatin1();
  // Decoding is strict. Without the abort flag Qt skips characters outside the alphabet, and a
  // damaged payload could still decode to something.
  const auto decoded = QByteArray::fromBase64Encoding(
      encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  return QJsonDocument::fromJson(*decoded).object();
}

TEST(BrimbleURL, BuildsTheFragmentForHttpUrls) {
  struct Case {
    QString url;
    QString slot;
    std::optional<Behavior> behavior;
    QString prefix;        // the text before the payload
    QJsonObject payload;   // empty: no payload at all
  };
  const QString docs = QStringLiteral("https://docs.example.com/guide?x=1");
  // The slot is trimmed first. A blank slot with replaceCurrentTab uses the address as the slot; a
  // blank slot with any other choice gives a bare ### and no payload. The behavior member is
  // written for replaceCurrentTab alone: returnToCurrentTab gives the same payload as no behavior.
  // The scheme is matched without regard to case, and the address keeps its own spelling.
  const std::vector<Case> cases = {
      {docs, "Docs", std::nullopt, docs + kMarker, {{"slot", "Docs"}, {"url", docs}}},
      {docs, "Docs", Behavior::returnToCurrentTab, docs + kMarker, {{"slot", "Docs"}, {"url", docs}}},
      {docs, "Docs", Behavior::replaceCurrentTab, docs + kMarker,
       {{"slot", "Docs"}, {"url", docs}, {"behavior", "replace"}}},
      {docs, " \t Docs \n", std::nullopt, docs + kMarker, {{"slot", "Docs"}, {"url", docs}}},
      {docs, "   ", Behavior::replaceCurrentTab, docs + kMarker,
       {{"slot", docs}, {"url", docs}, {"behavior", "replace"}}},
      {docs, "   ", std::nullopt, docs + "###", {}},
      {docs, "", Behavior::returnToCurrentTab, docs + "###", {}},
      // An existing fragment stays; the marker follows it.
      {"https://x.example/a#sec", "S", std::nullopt, "https://x.example/a#sec" + kMarker,
       {{"slot", "S"}, {"url", "https://x.example/a#sec"}}},
      {"HTTPS://x.example/", "S", std::nullopt, "HTTPS://x.example/" + kMarker,
       {{"slot", "S"}, {"url", "HTTPS://x.example/"}}},
      {"Http://x.example", "Ünïcode slot", std::nullopt, "Http://x.example" + kMarker,
       {{"slot", "Ünïcode slot"}, {"url", "Http://x.example"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString() + " / " + c.slot.toStdString());
    const auto text = K::openURLBrimbleURLString(c.url, c.slot, c.behavior);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(c.prefix)) << text->toStdString();
    if (c.payload.isEmpty()) {
      // Nothing may follow the three # signs, so the whole text is compared and not just its
      // start.
      EXPECT_EQ(*text, c.prefix);
    } else {
      EXPECT_EQ(payloadOf(*text), c.payload);
      const QString encoded = text->mid(c.prefix.size());
      // The characters + and / belong to standard base64 and = is its padding; the URL-safe form
      // without padding has none of them.
      EXPECT_FALSE(encoded.contains('+') || encoded.contains('/') || encoded.contains('='));
    }
  }
}

TEST(BrimbleURL, OnlyHttpAndHttpsSchemes) {
  for (const char* url : {"ftp://files.example/x", "file:///tmp/a.html", "mailto:someone@example.com",
                          "docs.example.com/page", "/relative/path", "", "http://[::1", "javascript:alert(1)"}) {
    EXPECT_EQ(K::openURLBrimbleURLString(QString::fromUtf8(url), QStringLiteral("S"), Behavior::replaceCurrentTab),
              std::nullopt)
        << url;
    // The QUrl form must refuse the same list, including texts that QUrl cannot parse and turns
    // into an invalid URL.
    EXPECT_EQ(K::openURLBrimbleURL(QUrl(QString::fromUtf8(url)), QStringLiteral("S"), std::nullopt), std::nullopt)
        << url;
  }
}

TEST(BrimbleURL, PayloadTextNeverHoldsBase64SpecialCharacters) {
  // Slots of every length and with characters whose standard base64 uses + and /.
  QString slot;
  // The slot grows by one character per pass, up to 64. The first three characters take one byte
  // in UTF-8 and the others two, so the payload length passes through every remainder of division
  // by 3, including those where padded base64 would end in =. The index i % 6 stays off the
  // terminating zero of the literal.
  for (int i = 0; i < 64; ++i) {
    slot += QChar(u"?>~ÿ\u00fe\u00ff"[i % 6]);
    const auto text = K::openURLBrimbleURLString(QStringLiteral("https://a.example/?q=%3E"), slot, std::nullopt);
    ASSERT_TRUE(text);
    const QString encoded = text->mid(text->indexOf(kMarker) + kMarker.size());
    EXPECT_FALSE(encoded.contains('+') || encoded.contains('/') || encoded.contains('=')) << encoded.toStdString();
    EXPECT_EQ(payloadOf(*text).value("slot").toString(), slot);
  }
}

TEST(BrimbleURL, URLFormKeepsTheMarkerText) {
  const QUrl url(QStringLiteral("https://docs.example.com/a"));
  const auto asURL = K::openURLBrimbleURL(url, QStringLiteral("Docs"), Behavior::replaceCurrentTab);
  const auto asText = K::openURLBrimbleURLString(url, QStringLiteral("Docs"), Behavior::replaceCurrentTab);
  ASSERT_TRUE(asURL && asText);
  // The fragment starts at the first #, so the other two belong to its text. They must come back
  // as # and not as %23, or the marker could not be found in the URL.
  EXPECT_EQ(asURL->toString(), *asText);
  EXPECT_TRUE(asText->startsWith(QStringLiteral("https://docs.example.com/a###brimble:v1:")));
}

TEST(BrimbleURL, PayloadJSONAndFallbackURL) {
  const K::OpenURLBrimblePayload payload{QStringLiteral("s"), QStringLiteral("https://x/"), Behavior::replaceCurrentTab};
  // QJsonObject keeps its members sorted by name, which fixes the order in this text.
  EXPECT_EQ(modeltest::compact(payload.toJSON()), QByteArray(R"({"behavior":"replace","slot":"s","url":"https://x/"})"));
  // Unknown members such as x are ignored, and a missing behavior decodes to no value. The
  // initializer lists the slot before the address, the reverse of the JSON.
  EXPECT_EQ(K::OpenURLBrimblePayload::fromJSON(common::parseJSON(R"({"url":"u","slot":"s","x":1})")),
            (K::OpenURLBrimblePayload{QStringLiteral("s"), QStringLiteral("u"), std::nullopt}));
  EXPECT_THROW(K::OpenURLBrimblePayload::fromJSON(common::parseJSON(R"({"url":"u"})")), common::DecodingError);
  // An unknown behavior name is an error; it is not treated as missing.
  EXPECT_THROW(K::OpenURLBrimblePayload::fromJSON(common::parseJSON(R"({"url":"u","slot":"s","behavior":"x"})")),
               common::DecodingError);

  K::BrowserTabInfo info;
  EXPECT_EQ(info.normalizedFallbackURL(), std::nullopt);
  info.fallbackURL = QStringLiteral(" \n ");
  // A fallback made of white space alone counts as none; otherwise the surrounding space is
  // trimmed, as the last case shows.
  EXPECT_EQ(info.normalizedFallbackURL(), std::nullopt);
  info.fallbackURL = QStringLiteral(" https://mail.example");
  EXPECT_EQ(info.normalizedFallbackURL(), QStringLiteral("https://mail.example"));
}

}  // namespace
