// Where the hint window's texts are looked up: its own texts under the hint
// folder's one context, the starter bindings' descriptions under the store's,
// which defines them. A translator that tags every lookup with its context
// shows a text that went elsewhere.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "HintTestSupport.h"
#include "hint/HintDebugInfo.h"
#include "hint/HintWindowViewState.h"

using namespace hinttest;
using namespace hinttest::keys;

namespace {

class ContextTaggingTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override {
    return QStringLiteral("[%1] %2").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
  }
  bool isEmpty() const override { return false; }
};

class HintTranslation : public ::testing::Test {
 protected:
  HintTranslation() { QCoreApplication::installTranslator(&m_translator); }
  ~HintTranslation() override { QCoreApplication::removeTranslator(&m_translator); }

 private:
  ContextTaggingTranslator m_translator;
};

TEST_F(HintTranslation, HintTextsUseOneContextAndStarterDescriptionsTheStores) {
  HintWindowDebugInfo debug;
  debug.currentApplication = QStringLiteral("Files");
  const std::vector<std::pair<const char*, QString>> texts{
      {"view state", HintViewTexts::ready()},
      {"display model", continuationText(2)},
      {"search legend", hintSearchShortcutEntries().front().title},
      {"debug info", debug.accessibilityLabel()},
  };
  for (const auto& [where, text] : texts) {
    EXPECT_TRUE(text.startsWith(QStringLiteral("[hint] "))) << where << ": " << text.toStdString();
  }

  Rows rows;
  rows.add(kSpace, {D}, "Starter: Open the files").add(kSpace, {F}, "Typed by hand");
  const auto list = HintListModel::hintList(rows.shared(), kSpace, HintListInputs{});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->hint(), "[store] Starter: Open the files");
  EXPECT_EQ(list[1]->hint(), "Typed by hand") << "a description people typed is never translated";
}

}  // namespace
