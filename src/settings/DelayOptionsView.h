#pragma once
// The stack of delay rows (rows 1 to 3, the hint-window row when asked for,
// and row 5 inside the "Advanced" group), and the hint-window row alone.
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "model/FlatKeysAndActionRow.h"

class QToolButton;
namespace platform {
class UserDefaults;
}

namespace settings {

class BoundedDelayControl;
class DelaySettingItemView;
class HintWindowDelayControl;

class HintWindowDelaySettingView : public QWidget {
  Q_OBJECT
 public:
  explicit HintWindowDelaySettingView(std::shared_ptr<platform::UserDefaults> defaults, QWidget* parent = nullptr);
  HintWindowDelayControl* control() const { return m_control; }

 private:
  HintWindowDelayControl* m_control;
};

class DelayOptionsView : public QWidget {
  Q_OBJECT
 public:
  DelayOptionsView(const std::optional<std::vector<FlatKeysAndActionRow>>& bindings, bool showsHintWindowDelay,
                   std::shared_ptr<platform::UserDefaults> defaults, QWidget* parent = nullptr);

  // Rows 1, 2, 3 and 5, in that order.
  const std::vector<DelaySettingItemView*>& items() const { return m_items; }
  const std::vector<BoundedDelayControl*>& controls() const { return m_controls; }
  QToolButton* advancedToggle() const { return m_advanced; }
  QWidget* advancedContent() const { return m_advancedContent; }

 private:
  void setAdvancedExpanded(bool expanded);
  std::shared_ptr<platform::UserDefaults> m_defaults;
  std::vector<DelaySettingItemView*> m_items;
  std::vector<BoundedDelayControl*> m_controls;
  QToolButton* m_advanced;
  QWidget* m_advancedContent;
};

}  // namespace settings
