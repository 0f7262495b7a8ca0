#pragma once
// One delay row: the title and its control on one line; under them the
// applicability note, the warning (when the row asks for it) and the
// description, in the caption font.
#include <QLabel>
#include <QWidget>
#include <functional>

#include "settings/DelayOptionsDescriptionModel.h"

namespace settings {

// Caption-sized wrapping texts: notes and descriptions in the secondary
// colour, warnings in orange.
class DelayCaptionText : public QLabel {
  Q_OBJECT
 public:
  enum class Kind { applicabilityNote, warning, description };
  DelayCaptionText(Kind kind, const QString& text, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColour();
  Kind m_kind;
};

class DelaySettingItemView : public QWidget {
  Q_OBJECT
 public:
  DelaySettingItemView(const DelayOptionsDescriptionModel::Row& description, QWidget* control,
                       std::function<bool()> showsWarning = {}, QWidget* parent = nullptr);

  // Evaluates showsWarning again.
  void refresh();
  QLabel* titleLabel() const { return m_title; }
  QLabel* noteLabel() const { return m_note; }        // null without a note
  QLabel* warningLabel() const { return m_warning; }  // null without a warning text
  QLabel* descriptionLabel() const { return m_description; }

 private:
  std::function<bool()> m_showsWarning;
  QLabel* m_title;
  QLabel* m_note = nullptr;
  QLabel* m_warning = nullptr;
  QLabel* m_description;
};

}  // namespace settings
