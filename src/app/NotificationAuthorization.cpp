/*
 * Posts user notifications and checks, for rows with notification actions, whether the desktop can
 * show them. A post moves to the thread of m_context, asks the centre for the status, then adds
 * the request, asks quietly for authorization first, or runs the caller's fallback. The check asks
 * for the same status but decides between an explicit request and an alert. Both can end in the
 * denied alert; on the posting path a time stored in the user defaults limits how often it
 * appears.
 */
#include "app/NotificationAuthorization.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QUuid>
#include <atomic>

#include "app/AppTranslation.h"
#include "common/Clock.h"
#include "platform/UserDefaults.h"

namespace {

// Wraps a fallback so that it runs at most once.
std::function<void()> once(std::function<void()> fallback) {
  // An empty fallback becomes a call that does nothing, so the result can be called without a
  // test.
  if (!fallback) return [] {};
  // The flag is shared because the returned function is copied into several callbacks: all copies
  // see the same one, and the exchange lets a single caller win even when two threads arrive
  // together.
  auto done = std::make_shared<std::atomic_bool>(false);
  return [fallback = std::move(fallback), done] {
    if (!done->exchange(true)) fallback();
  };
}
}  // namespace

ActionNotifications::ActionNotifications(Dependencies dependencies)
    : d(std::move(dependencies)), m_context(std::make_unique<QObject>()) {
  if (!d.clock) d.clock = common::Clock::system();
  // A QObject can only be moved from the thread it lives in, which holds here because it was just
  // created on this one. Without a context object it stays on the constructing thread, which then
  // takes the main thread's part.
  if (d.mainThreadContext) m_context->moveToThread(d.mainThreadContext->thread());
}

ActionNotifications::~ActionNotifications() = default;

void ActionNotifications::log(const QString& line) const {
  if (d.log) {
    d.log(line);
  } else {
    qInfo().noquote() << line;
  }
}

void ActionNotifications::onMainThread(std::function<void()> work) {
  // Queued even when called from the main thread itself, so the work runs from the event loop and
  // not inside the caller.
  QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

void ActionNotifications::showNotification(const QString& messageText, const std::optional<QString>& informativeText,
                                           const Action::Kind::NotificationClickAction& clickAction,
                                           std::function<void()> fallback) {
  // The notification centre's D-Bus calls and their answers belong to the
  // main thread: posted from a worker (the store's write queue), the call
  // would go out from a thread without an event loop and its answer be lost.
  if (QThread::currentThread() != m_context->thread()) {
    onMainThread([this, messageText, informativeText, clickAction, fallback = std::move(fallback)]() mutable {
      showNotification(messageText, informativeText, clickAction, std::move(fallback));
    });
    return;
  }
  // Noted before the move, and before once() turns an empty fallback into a callable one:
  // afterwards the two cases could not be told apart, and the denied branch depends on the
  // difference.
  const bool hasFallback = static_cast<bool>(fallback);
  auto fallbackOnce = once(std::move(fallback));
  d.center->authorizationStatus([this, messageText, informativeText, clickAction, fallbackOnce, hasFallback](
                                    platform::NotificationAuthorizationStatus status, int raw) {
    switch (status) {
      case platform::NotificationAuthorizationStatus::authorized:
      case platform::NotificationAuthorizationStatus::provisional:
      case platform::NotificationAuthorizationStatus::ephemeral:
        add(messageText, informativeText, clickAction, fallbackOnce);
        return;
      case platform::NotificationAuthorizationStatus::notDetermined:
        // The message waits in the callback until the answer comes. An error is looked at before
        // the grant, so a failed request is logged with its reason and not as a refusal.
        d.center->requestAuthorization(true, [this, messageText, informativeText, clickAction, fallbackOnce](
                                                 bool granted, std::optional<QString> error) {
          if (error) {
            log(QStringLiteral("Failed to request provisional notification authorization: ") + *error);
            fallbackOnce();
          } else if (!granted) {
            log(QStringLiteral("Provisional notification authorization was not granted."));
            fallbackOnce();
          } else {
            add(messageText, informativeText, clickAction, fallbackOnce);
          }
        });
        return;
      case platform::NotificationAuthorizationStatus::denied: {
        log(QStringLiteral("Cannot show notification because notification authorization is denied."));
        // A fallback shows the message itself: no second alert about the
        // notification service on top of it.
        if (hasFallback) {
          fallbackOnce();
          return;
        }
        const QDateTime now = d.clock->nowDateTime();
        // The time is taken when the denial is learned, not when the queue gets to it. The rest is
        // queued because it reads and writes the stored time and may open a modal alert.
        onMainThread([this, now] { noteRuntimeDeniedExecution(now); });
        return;
      }
      case platform::NotificationAuthorizationStatus::unknown:
        log(QStringLiteral("Cannot show notification because notification authorization status is unknown: ") +
            QString::number(raw));
        // Without a fallback from the caller this does nothing, and the log line is the only
        // trace.
        fallbackOnce();
        return;
    }
  });
}

void ActionNotifications::add(const QString& messageText, const std::optional<QString>& informativeText,
                              const Action::Kind::NotificationClickAction& clickAction,
                              std::function<void()> fallback) {
  platform::UserNotificationRequest request;
  request.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  request.title = messageText;
  request.body = informativeText;
  const auto userInfo = clickAction.notificationUserInfo();
  for (auto it = userInfo.begin(); it != userInfo.end(); ++it) request.userInfo.insert(it.key(), it.value());
  // Authorization does not guarantee the post: a failure here still reaches the caller's fallback,
  // through the same run-once wrapper.
  d.center->add(request, [this, fallback](std::optional<QString> error) {
    if (!error) return;
    log(QStringLiteral("Failed to add notification request: ") + *error);
    fallback();
  });
}

std::vector<FlatKeysAndActionRow> ActionNotifications::notificationRows(const std::vector<FlatKeysAndActionRow>& rows) {
  std::vector<FlatKeysAndActionRow> result;
  for (const auto& row : rows) {
    // A disabled row cannot post anything, so it neither counts nor leads to a question.
    if (!row.enabled) continue;
    if (row.action.kind.is<Action::Kind::Notification>() || row.action.kind.is<Action::Kind::NotificationWithClick>()) {
      result.push_back(row);
    }
  }
  return result;
}

bool ActionNotifications::takePendingExternalChangeCheck() {
  const bool was = m_hasPendingExternalChangeCheck;
  m_hasPendingExternalChangeCheck = false;
  return was;
}

void ActionNotifications::ensureAuthorization(const std::vector<FlatKeysAndActionRow>& rows,
                                              NotificationAuthorizationContext context) {
  // Two enabled notification rows and a disabled one give 2; with 0 the centre is not even asked.
  const int count = static_cast<int>(notificationRows(rows).size());
  if (count == 0) return;
  // No alert opens over another application: the check is only marked as pending. The rows are not
  // kept, so whoever takes the flag up must pass them again. Without isAppActive the app counts as
  // active.
  if (context == NotificationAuthorizationContext::externalConfigChange && d.isAppActive && !d.isAppActive()) {
    m_hasPendingExternalChangeCheck = true;
    return;
  }
  d.center->authorizationStatus([this, count, context](platform::NotificationAuthorizationStatus status, int) {
    onMainThread([this, status, count, context] { decide(status, count, context); });
  });
}

void ActionNotifications::decide(platform::NotificationAuthorizationStatus status, int count,
                                 NotificationAuthorizationContext context) {
  switch (status) {
    case platform::NotificationAuthorizationStatus::notDetermined:
    case platform::NotificationAuthorizationStatus::provisional:
      // A provisional grant is treated like no decision, since only the quiet request was
      // answered. After a save in the editor the request goes out directly; in other contexts the
      // user must first agree to the explanation.
      if (context == NotificationAuthorizationContext::editorSave || confirmExplanation(count, context)) {
        requestExplicitAuthorization();
      }
      return;
    case platform::NotificationAuthorizationStatus::denied:
      showDeniedAlert(
          AppTranslation::tr("Notification actions cannot show notifications until a notification service is running "
                             "on your desktop."));
      return;
    default:
      return;
  }
}

bool ActionNotifications::confirmExplanation(int count, NotificationAuthorizationContext context) {
  // Without a way to ask, the answer is no, and no request follows.
  if (!d.runAlert) return false;
  QString informative;
  if (context == NotificationAuthorizationContext::externalConfigChange) {
    informative = AppTranslation::tr(
        "Key bindings changed outside this window include Notification actions. Orvane checks that "
        "your desktop can show their notifications.");
  } else if (count == 1) {
    informative = AppTranslation::tr(
        "The added key bindings include 1 Notification action. Orvane checks that your desktop can "
        "show its notifications.");
  } else {
    // The number is written the user's way: 1200 becomes "1,200" in an American English locale.
    informative = AppTranslation::tr(
                      "The added key bindings include %1 Notification actions. Orvane checks that your desktop can "
                      "show their notifications.")
                      .arg(QLocale().toString(count));
  }
  // Index 0 is "Continue", so the order of the buttons must match this comparison.
  return d.runAlert(ShellHooks::AlertStyle::informational,
                    AppTranslation::tr("Allow notifications for the new key bindings?"), informative,
                    {AppTranslation::tr("Continue"), AppTranslation::tr("Not Now")}) == 0;
}

void ActionNotifications::requestExplicitAuthorization() {
  // The grant itself is not used here: later posts ask the centre for the status again.
  d.center->requestAuthorization(false, [this](bool, std::optional<QString> error) {
    if (error) log(QStringLiteral("Failed to request notification authorization: ") + *error);
  });
}

void ActionNotifications::showDeniedAlert(const QString& informativeText) {
  // There is no settings page to send the user to: the alert only explains.
  if (d.runAlert) {
    d.runAlert(ShellHooks::AlertStyle::warning, AppTranslation::tr("Notifications Are Turned Off for Orvane"),
               informativeText, {AppTranslation::tr("OK")});
  }
}

void ActionNotifications::noteRuntimeDeniedExecution(const QDateTime& now) {
  // Nothing stored counts as 0, so the first denial shows the alert. With 1000000 stored, a denial
  // at 1086399 stays quiet and one at 1086400 shows it. A clock set back gives a negative
  // difference, which stays quiet too.
  const double last = d.userDefaults->numberValue(kDeniedAlertLastShownKey).value_or(0);
  const double seconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
  if (seconds - last < kMinimumDeniedAlertInterval) return;
  // Stored first, so an alert left open does not bring a second one today.
  d.userDefaults->setNumber(kDeniedAlertLastShownKey, seconds);
  showDeniedAlert(
      AppTranslation::tr("A key binding tried to show a notification, but no notification service is running on your "
                         "desktop."));
}
