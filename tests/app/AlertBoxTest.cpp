// The alert box on the offscreen platform: texts from the user's data stay
// plain text, Escape answers with the last button, and an alert that leaves
// the keyboard is not modal (Qt would activate a modal one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "platform/linux/QtAlerts.h"

namespace {

using platform::AlertFocus;
using platform::linux_x11::runAlertBox;

QMessageBox* shownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

TEST(AlertBox, UserTextIsPlainTextAndEscapeAnswersWithTheLastButton) {
  const QString url = "data:text/html,<script>alert(1)</script>";
  for (AlertFocus focus : {AlertFocus::takesKeyboard, AlertFocus::leavesKeyboard}) {
    SCOPED_TRACE(focus == AlertFocus::takesKeyboard ? "takes the keyboard" : "leaves the keyboard");
    struct Seen {
      bool found = false;
      Qt::TextFormat message = Qt::AutoText;
      Qt::TextFormat informative = Qt::AutoText;
      QString informativeText;
      bool onTop = false;
      Qt::WindowModality modality = Qt::NonModal;
    } seen;
    std::function<void()> look = [&] {
      QMessageBox* box = shownBox();
      if (!box) {
        QTimer::singleShot(10, look);
        return;
      }
      seen.found = true;
      auto* message = box->findChild<QLabel*>("qt_msgbox_label");
      auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
      if (message) seen.message = message->textFormat();
      if (informative) {
        seen.informative = informative->textFormat();
        seen.informativeText = informative->text();
      }
      seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      seen.modality = box->windowModality();
      QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    QTimer::singleShot(0, look);
    const int answer = runAlertBox(QMessageBox::Critical, "Invalid <b>URL</b>", url, {"Open", "Cancel"}, focus);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(seen.message, Qt::PlainText);
    EXPECT_EQ(seen.informative, Qt::PlainText);
    EXPECT_EQ(seen.informativeText, url);
    EXPECT_TRUE(seen.onTop);
    EXPECT_EQ(seen.modality, focus == AlertFocus::takesKeyboard ? Qt::ApplicationModal : Qt::NonModal);
  }
}

// The run ending (a termination signal) closes an open alert: the caller
// gets no answer instead of waiting for the user.
TEST(AlertBox, TheEndOfTheRunClosesAnOpenAlert) {
  for (AlertFocus focus : {AlertFocus::takesKeyboard, AlertFocus::leavesKeyboard}) {
    bool wasOpen = false;
    std::function<void()> endWhenOpen = [&] {
      if (!shownBox()) {
        QTimer::singleShot(10, endWhenOpen);
        return;
      }
      wasOpen = true;
      QCoreApplication::exit(0);
    };
    QTimer::singleShot(0, endWhenOpen);
    EXPECT_EQ(runAlertBox(QMessageBox::Information, "m", "i", {"Open Key Bindings", "Cancel"}, focus), -1);
    EXPECT_TRUE(wasOpen);
    // exit() stays in force until the main loop has run; let it run once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
}

// Alerts from anywhere come one at a time, never one inside another's loop;
// one that repeats the open or a waiting alert is dropped.
TEST(AlertBox, AlertsComeOneAtATimeAndRepeatsAreDropped) {
  platform::linux_x11::QtAlerts alerts;
  alerts.showCriticalAlertWithoutFocus("first", "");
  alerts.showCriticalAlertWithoutFocus("first", "");
  alerts.showCriticalAlertWithoutFocus("second", "");
  alerts.showCriticalAlertWithoutFocus("second", "");
  QStringList seen;
  int mostOpen = 0;
  const auto openBoxes = [] {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) boxes << box;
    }
    return boxes;
  };
  std::function<void()> answer = [&] {
    const QList<QMessageBox*> open = openBoxes();
    mostOpen = std::max(mostOpen, static_cast<int>(open.size()));
    if (open.isEmpty()) {
      QTimer::singleShot(10, answer);
      return;
    }
    seen << open.first()->text();
    QCoreApplication::postEvent(open.first(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    if (seen.size() < 2) {
      QTimer::singleShot(10, answer);
      return;
    }
    // After the second, nothing else comes up.
    QTimer::singleShot(0, [&] {
      for (QMessageBox* box : openBoxes()) seen << box->text();
      QCoreApplication::exit(0);
    });
  };
  QTimer::singleShot(0, answer);
  QCoreApplication::exec();
  EXPECT_EQ(mostOpen, 1);
  EXPECT_EQ(seen, (QStringList{"first", "second"}));
}

}  // namespace
