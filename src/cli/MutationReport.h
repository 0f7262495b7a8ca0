#pragma once
#include <QJsonValue>
#include <QString>
#include <optional>

#include "cli/JSONValue.h"

namespace cli {

// The change report of every changing command; posts the change signal to the
// running app when the rules say so.
JSONValue mutationMetadata(bool dryRun, bool applied, const QString& configPath);
QString mutatingStatus(const QString& word, bool dryRun);
// The runtime note line of the text output, or nothing.
std::optional<QString> mutationRuntimeNote(const QJsonValue& mutation);
bool isDefaultConfigPath(const QString& path);
bool isOrvaneRunning();
bool postExternalConfigChangeNotification();

inline const QString kConfigDidChangeExternally = QStringLiteral("name.tirl.Orvane.configDidChangeExternally");

}  // namespace cli
