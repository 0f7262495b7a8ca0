#pragma once
// Qt's plural forms (QCoreApplication::translate with a count) for English,
// without a compiled translation file: the source texts are the plural forms
// ("Skipped %Ln duplicate key bindings."), and this translator answers the
// singular form of each text it knows when the count is 1. Other texts and
// counts fall through to the source text.
#include <QTranslator>
#include <vector>

namespace common {

class EnglishPluralForms final : public QTranslator {
 public:
  struct Text {
    const char* context;
    const char* plural;    // the source text
    const char* singular;  // the form for a count of 1
  };

  explicit EnglishPluralForms(std::vector<Text> texts, QObject* parent = nullptr);

  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return m_texts.empty(); }

 private:
  std::vector<Text> m_texts;
};

}  // namespace common
