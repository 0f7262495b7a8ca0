#include "cli/MCPCatalogue.h"

namespace cli {
namespace {

QJsonObject prop(const char* type, const char* description) {
  return QJsonObject{{QStringLiteral("type"), QString::fromUtf8(type)},
                     {QStringLiteral("description"), QString::fromUtf8(description)}};
}

QJsonObject enumProp(const QStringList& values, const char* description) {
  QJsonObject p{{QStringLiteral("type"), QStringLiteral("string")},
                {QStringLiteral("enum"), QJsonArray::fromStringList(values)}};
  if (description) p.insert(QStringLiteral("description"), QString::fromUtf8(description));
  return p;
}

QJsonObject configPathProp() {
  return prop("string", "Optional alternate Orvane config.json path. Omit to use the default config.");
}

QJsonObject dryRunProp() { return prop("boolean", "Preview the mutation without writing config.json."); }

QJsonObject holdContinuationProp() {
  QJsonObject p = prop("string",
                       "Hold-leader continuation after action execution. root clears continuation, stay keeps "
                       "the action node, parent keeps its parent, and level:N keeps the first N trigger keys "
                       "(0 through the trigger-key count). Only valid for hold shortcuts.");
  p.insert(QStringLiteral("pattern"), QStringLiteral("^(root|stay|parent|level:[0-9]+)$"));
  return p;
}

const QStringList& leaderKinds() {
  static const QStringList kinds{QStringLiteral("hold"), QStringLiteral("tap")};
  return kinds;
}

struct ActionProperty {
  const char* name;
  const char* type;
  const char* description;
};

// Primary actions first, in the order of the one-action rule.
constexpr ActionProperty kActionProperties[] = {
    {"openApp", "string",
     "Application to open: a desktop entry path, for example /usr/share/applications/firefox.desktop, or an "
     "executable. Provide exactly one action field."},
    {"openUrl", "string", "URL to open. Provide exactly one action field."},
    {"notification", "string", "Notification title to show. Provide exactly one action field."},
    {"keystrokeKey", "string",
     "Main key token for a simulated keystroke, such as p, space, or f12. Provide exactly one action field."},
    {"menu", "string",
     "Menu path for the focused app, such as File > Export... or Window->Minimize. Provide exactly one action "
     "field."},
    {"openFinder", "boolean", "true to open the file manager. Provide exactly one action field."},
    {"openFile", "string", "File path to open. Provide exactly one action field."},
    {"openFolder", "string", "Folder path to open. Provide exactly one action field."},
    {"runAppleScript", "string",
     "AppleScript file path. AppleScript cannot run on Linux: the key binding is saved so the configuration stays "
     "portable, but it will not run on this system. Provide exactly one action field."},
    {"toggleKeyBindingsWindow", "boolean",
     "true to toggle the Orvane Key Bindings window. Provide exactly one action field."},
    {"executeFile", "string", "Executable file path to run. Provide exactly one action field."},
    {"runShellCommand", "string", "Shell command to run. Provide exactly one action field."},
    {"sleep", "boolean", "true to suspend the computer. Provide exactly one action field."},
    {"switchInputMethod", "string", "Input source ID to switch to. Provide exactly one action field."},
    {"openWithApp", "string", "Optional application path for openUrl, openFile, or openFolder."},
    {"notificationClickUrl", "string", "Optional URL opened when a notification action is clicked."},
    {"hideAppIfRunning", "boolean", "For openApp only, hide the app if it is already running."},
    {"switchToPreviousApp", "boolean", "For openApp only, switch back to the previous app after opening."},
    {"keystrokeModifiers", "string",
     "Optional comma-separated modifiers for keystrokeKey: ctrl, alt, shift and super (cmd/command also mean ctrl, "
     "option/opt alt, meta/win super)."},
    {"launchArgumentLines", "string",
     "For openApp only, newline-separated launch argument lines. A single line is one argument, even when it "
     "contains spaces."},
    {"argumentLines", "string",
     "For executeFile only, newline-separated argument lines. A single line is one argument, even when it "
     "contains spaces."},
};
constexpr int kPrimaryActionCount = 14;

// The tool's own properties win over an action property of the same name.
QJsonObject withActionProperties(QJsonObject own) {
  for (const ActionProperty& a : kActionProperties) {
    const QString name = QString::fromUtf8(a.name);
    if (!own.contains(name)) own.insert(name, prop(a.type, a.description));
  }
  return own;
}

QJsonObject requiredOf(const QStringList& names) {
  return QJsonObject{{QStringLiteral("required"), QJsonArray::fromStringList(names)}};
}

// Exactly one primary action: one of them is present, and no two are.
QJsonObject oneActionRule() {
  const QStringList& names = mcpPrimaryActionNames();
  QJsonArray oneOf;
  for (const QString& n : names) oneOf.append(requiredOf({n}));
  QJsonArray pairs;
  for (int a = 0; a < names.size(); ++a)
    for (int b = a + 1; b < names.size(); ++b) pairs.append(requiredOf({names[a], names[b]}));
  return QJsonObject{{QStringLiteral("oneOf"), oneOf},
                     {QStringLiteral("not"), QJsonObject{{QStringLiteral("anyOf"), pairs}}}};
}

const char kActionNote[] =
    "AI key binding writes currently support exactly one released action field. Insert Text and "
    "introspection/debug actions are preserved but not created by the CLI while they remain hidden in the app UI.";

}  // namespace

const QStringList& mcpPrimaryActionNames() {
  static const QStringList names = [] {
    QStringList out;
    for (int i = 0; i < kPrimaryActionCount; ++i) out.append(QString::fromUtf8(kActionProperties[i].name));
    return out;
  }();
  return names;
}

QJsonObject mcpTool(const QString& name, const QString& description, const QJsonObject& inputSchema) {
  return QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("inputSchema"), inputSchema}};
}

QJsonObject mcpJSONSchema(const QJsonObject& properties, const QStringList& required, const QJsonObject& extra) {
  QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("properties"), properties},
                     {QStringLiteral("required"), QJsonArray::fromStringList(required)},
                     {QStringLiteral("additionalProperties"), false}};
  for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) schema.insert(it.key(), it.value());
  return schema;
}

QJsonArray mcpTools() {
  const QString note = QString::fromUtf8(kActionNote);
  QJsonArray tools;

  tools.append(mcpTool(QStringLiteral("get_docs"), QStringLiteral("Return Orvane CLI and MCP automation guidance."),
                       mcpJSONSchema({}, {})));

  tools.append(mcpTool(
      QStringLiteral("list_key_bindings"), QStringLiteral("List Orvane key bindings."),
      mcpJSONSchema(
          QJsonObject{
              {QStringLiteral("query"), prop("string", "Optional text query matching shortcut, action, or id.")},
              {QStringLiteral("limit"),
               QJsonObject{{QStringLiteral("type"), QJsonArray{QStringLiteral("integer"), QStringLiteral("string")}},
                           {QStringLiteral("description"), QStringLiteral("Maximum number of key bindings to return.")}}},
              {QStringLiteral("fields"),
               QJsonObject{{QStringLiteral("description"),
                            QStringLiteral("Comma-separated string or array using id, enabled, shortcut, action, raw.")}}},
              {QStringLiteral("configPath"), configPathProp()},
          },
          {})));

  tools.append(mcpTool(
      QStringLiteral("add_key_binding"),
      QStringLiteral("Add an Orvane key binding. ") + note +
          QStringLiteral(" Check find_conflicts first unless the user explicitly accepts conflicts."),
      mcpJSONSchema(
          withActionProperties(QJsonObject{
              {QStringLiteral("leaderKind"), enumProp(leaderKinds(), "Leader kind.")},
              {QStringLiteral("leaderKey"),
               prop("string", "Leader key token. For tap leaders this may be a single modifier such as ctrl, or a "
                              "main key paired with leaderModifiers.")},
              {QStringLiteral("leaderModifiers"),
               prop("string", "Optional comma-separated modifiers for tap combo leaders: ctrl, alt, shift and super "
                              "(cmd/command also mean ctrl, option/opt alt, meta/win super). ctrl with leaderKey k "
                              "is Ctrl+K.")},
              {QStringLiteral("triggerKeys"), prop("string", "Comma-separated trigger key tokens, such as e or f,a.")},
              {QStringLiteral("description"), prop("string", "Optional action description.")},
              {QStringLiteral("holdContinuation"), holdContinuationProp()},
              {QStringLiteral("ifExists"),
               enumProp({QStringLiteral("error"), QStringLiteral("skip"), QStringLiteral("replace")}, nullptr)},
              {QStringLiteral("dryRun"), dryRunProp()},
              {QStringLiteral("configPath"), configPathProp()},
          }),
          {QStringLiteral("leaderKind"), QStringLiteral("leaderKey"), QStringLiteral("triggerKeys")},
          oneActionRule())));

  tools.append(mcpTool(
      QStringLiteral("update_key_binding"),
      QStringLiteral("Update an existing key binding by id. ") + note +
          QStringLiteral(" Omit action fields to keep the current action."),
      mcpJSONSchema(
          withActionProperties(QJsonObject{
              {QStringLiteral("id"), prop("string", "Key binding id.")},
              {QStringLiteral("leaderKind"),
               enumProp(leaderKinds(), "Optional replacement leader kind. Use with leaderKey and triggerKeys.")},
              {QStringLiteral("leaderKey"),
               prop("string", "Optional replacement leader key token. Use with leaderKind and triggerKeys.")},
              {QStringLiteral("leaderModifiers"),
               prop("string", "Optional comma-separated modifiers for a replacement tap combo leader.")},
              {QStringLiteral("triggerKeys"), prop("string", "Optional comma-separated replacement trigger key tokens.")},
              {QStringLiteral("description"), prop("string", "Optional replacement action description.")},
              {QStringLiteral("holdContinuation"), holdContinuationProp()},
              {QStringLiteral("dryRun"), dryRunProp()},
              {QStringLiteral("configPath"), configPathProp()},
          }),
          {QStringLiteral("id")})));

  tools.append(mcpTool(QStringLiteral("set_key_binding_enabled"), QStringLiteral("Enable or disable a key binding by id."),
                       mcpJSONSchema(
                           QJsonObject{
                               {QStringLiteral("id"), prop("string", "Key binding id.")},
                               {QStringLiteral("enabled"), prop("boolean", "true to enable, false to disable.")},
                               {QStringLiteral("dryRun"), dryRunProp()},
                               {QStringLiteral("configPath"), configPathProp()},
                           },
                           {QStringLiteral("id"), QStringLiteral("enabled")})));

  tools.append(mcpTool(QStringLiteral("delete_key_binding"), QStringLiteral("Delete a key binding by id."),
                       mcpJSONSchema(
                           QJsonObject{
                               {QStringLiteral("id"), prop("string", "Key binding id.")},
                               {QStringLiteral("dryRun"), dryRunProp()},
                               {QStringLiteral("configPath"), configPathProp()},
                           },
                           {QStringLiteral("id")})));

  tools.append(mcpTool(
      QStringLiteral("find_conflicts"),
      QStringLiteral("Find shortcut conflicts. Pass leaderKind, leaderKey, optional leaderModifiers, and triggerKeys to "
                     "check a candidate; omit them to scan existing key bindings."),
      mcpJSONSchema(
          QJsonObject{
              {QStringLiteral("leaderKind"), enumProp(leaderKinds(), "Candidate leader kind.")},
              {QStringLiteral("leaderKey"), prop("string", "Candidate leader key token.")},
              {QStringLiteral("leaderModifiers"),
               prop("string", "Optional comma-separated modifiers for a candidate tap combo leader.")},
              {QStringLiteral("triggerKeys"), prop("string", "Comma-separated candidate trigger key tokens.")},
              {QStringLiteral("configPath"), configPathProp()},
          },
          {})));

  tools.append(mcpTool(QStringLiteral("export_key_bindings"), QStringLiteral("Export all key bindings to a .ovbindings file."),
                       mcpJSONSchema(
                           QJsonObject{
                               {QStringLiteral("outputPath"), prop("string", "Destination .ovbindings path.")},
                               {QStringLiteral("configPath"), configPathProp()},
                           },
                           {QStringLiteral("outputPath")})));

  tools.append(mcpTool(
      QStringLiteral("import_key_bindings"),
      QStringLiteral("Import key bindings from a .ovbindings, backup, config, or raw JSON file."),
      mcpJSONSchema(
          QJsonObject{
              {QStringLiteral("inputPath"), prop("string", "Input key bindings file path.")},
              {QStringLiteral("replace"),
               prop("boolean", "Replace all current key bindings instead of merging new key bindings.")},
              {QStringLiteral("dryRun"), dryRunProp()},
              {QStringLiteral("configPath"), configPathProp()},
          },
          {QStringLiteral("inputPath")})));

  tools.append(mcpTool(
      QStringLiteral("create_backup"),
      QStringLiteral("Export a full Orvane .ovbackup file including key bindings, disabled applications, and suggested "
                     "disabled applications."),
      mcpJSONSchema(
          QJsonObject{
              {QStringLiteral("outputPath"), prop("string", "Destination .ovbackup path.")},
              {QStringLiteral("configPath"), configPathProp()},
          },
          {QStringLiteral("outputPath")})));

  tools.append(mcpTool(
      QStringLiteral("restore_backup"),
      QStringLiteral("Restore a full Orvane backup, replacing key bindings, disabled applications, and suggested "
                     "disabled applications."),
      mcpJSONSchema(
          QJsonObject{
              {QStringLiteral("inputPath"), prop("string", "Input .ovbackup or legacy AppConfiguration JSON path.")},
              {QStringLiteral("dryRun"), dryRunProp()},
              {QStringLiteral("configPath"), configPathProp()},
          },
          {QStringLiteral("inputPath")})));

  return tools;
}

}  // namespace cli
