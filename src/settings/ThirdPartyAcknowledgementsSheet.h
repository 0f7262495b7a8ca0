#pragma once
// The acknowledgements sheet: the credited software and design work, each
// with its licence and full licence text (selectable), in a scroll area
// between a fixed header and the "Done" row. Return closes it.
#include <QDialog>

#include "settings/ThirdPartyAcknowledgements.h"

class QScrollArea;

namespace settings {

class ThirdPartyAcknowledgementsSheet : public QDialog {
  Q_OBJECT
 public:
  explicit ThirdPartyAcknowledgementsSheet(QWidget* parent = nullptr);
  QScrollArea* scrollArea() const { return m_scroll; }

 private:
  QWidget* acknowledgementSection(const QString& title, const std::vector<ThirdPartyAcknowledgement>& acknowledgements);
  QWidget* acknowledgementView(const ThirdPartyAcknowledgement& acknowledgement);
  QScrollArea* m_scroll;
};

}  // namespace settings
