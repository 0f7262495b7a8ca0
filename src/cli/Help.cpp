// The tool's self-description: usage text, command schema and automation guide.
#include <QFileInfo>

#include "cli/Operations.h"
#include "cli/ShortcutParsing.h"
#include "common/Version.h"

namespace cli {

namespace {

// Each element is one printed line. Adjacent literals with no comma between them join into one
// element, so a long command covers several source rows but prints as a single line; a dropped
// comma would silently merge two commands. The options are typed out here separately from
// kActionArg and editArgs(), so a new action option has to be added to the add line, the update
// line and kActionArg to keep the usage text and the schema in step.
const char* const kUsageLines[] = {
    "Orvane CLI",
    "",
    "Usage:",
    "  orvane-cli [--json] [--format text|json] --version",
    "  orvane-cli schema [--json]",
    "  orvane-cli docs [--json]",
    "  orvane-cli mcp",
    "  orvane-cli config backup --output path [--config path]",
    "  orvane-cli config restore path [--dry-run] [--config path]",
    "  orvane-cli bindings list [--json] [--query text] [--limit n] [--fields id,shortcut,action,enabled,raw] "
    "[--config path]",
    "  orvane-cli bindings add --leader-kind hold|tap --leader-key key [--leader-modifiers modifiers] --trigger-keys "
    "keys (--open-app path|--open-url url|--notification title|--keystroke-key key|--menu path|--open-finder|"
    "--open-file path|--open-folder path|--run-apple-script path|--toggle-key-bindings-window|--execute-file path|"
    "--run-shell-command command|--window-layout layout|--sleep|--switch-input-method id) [--description text] "
    "[--open-with-app path] [--notification-click-url url] [--hide-app-if-running|--switch-to-previous-app] "
    "[--launch-argument-lines text] [--argument-lines text] [--keystroke-modifiers modifiers] [--hold-continuation "
    "root|stay|parent|level:N] [--if-exists error|skip|replace] [--dry-run] [--config path]",
    "  orvane-cli bindings update id [--leader-kind hold|tap --leader-key key [--leader-modifiers modifiers] "
    "--trigger-keys keys] [--open-app path|--open-url url|--notification title|--keystroke-key key|--menu path|"
    "--open-finder|--open-file path|--open-folder path|--run-apple-script path|--toggle-key-bindings-window|"
    "--execute-file path|--run-shell-command command|--window-layout layout|--sleep|--switch-input-method id] "
    "[--description text] [--open-with-app path] [--notification-click-url url] "
    "[--hide-app-if-running|--switch-to-previous-app] [--launch-argument-lines text] [--argument-lines text] "
    "[--keystroke-modifiers modifiers] [--hold-continuation root|stay|parent|level:N] [--dry-run] [--config path]",
    "  orvane-cli bindings enable id [--dry-run] [--config path]",
    "  orvane-cli bindings disable id [--dry-run] [--config path]",
    "  orvane-cli bindings delete id [--dry-run] [--config path]",
    "  orvane-cli bindings conflicts [--leader-kind hold|tap --leader-key key [--leader-modifiers modifiers] "
    "--trigger-keys keys] [--json] [--config path]",
    "  orvane-cli bindings export --output path [--config path]",
    "  orvane-cli bindings import path [--replace] [--dry-run] [--config path]",
    "",
    "Notes:",
    "  Global options may appear before the command, for example: orvane-cli --json bindings list.",
    "  Key binding commands edit Orvane's JSON config. If Orvane is detected running after a default-config "
    "mutation, the CLI tells it to reload the configuration.",
    "  Pass --config only for explicit alternate config-file maintenance.",
    "  Use --json or --format json for structured agent output.",
    "  Use docs --json for structured shortcut fields, examples, and safe automation guidance.",
    "  Use mcp as a stdio MCP server for AI apps that support local MCP configuration.",
};

// The action options as one string of alternatives split by a bar. editArgs() appends it as a
// single args element, which is how the schema shows that these exclude one another, while
// independent options get an element each.
const char* const kActionArg =
    "--open-app path|--open-url url|--notification title|--keystroke-key key|--menu path|--open-finder|--open-file "
    "path|--open-folder path|--run-apple-script path|--toggle-key-bindings-window|--execute-file path|"
    "--run-shell-command command|--window-layout layout|--sleep|--switch-input-method id";

// "ctrl, control, ctl, cmd or command for Ctrl; alt, option or opt for Alt; ..."
QString modifierTokensText() {
  // Built from the same modifierSpellings() table as modifierTokensObject(), so the usage text,
  // the guide and the schema name the same tokens without a second list to maintain.
  QStringList parts;
  for (const ModifierSpelling& spelling : modifierSpellings()) {
    QStringList tokens = spelling.tokens;
    // Takes the last token off a copy, since the table entry is const, so that it can be joined
    // with "or" instead of a comma. A spelling must have at least one token, because takeLast()
    // may not be called on an empty list.
    const QString last = tokens.takeLast();
    // With ctrl, control and ctl as tokens this gives "ctrl, control or ctl"; with a single token
    // nothing is left to join and the token stands alone.
    const QString spelled = tokens.isEmpty() ? last : tokens.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    parts << spelled + QStringLiteral(" for ") + modifierDisplayName(spelling.modifier);
  }
  // Semicolons part the modifiers because commas already part the tokens inside each one.
  return parts.join(QStringLiteral("; "));
}

// {"Ctrl": ["ctrl", ...], ...} for the schema.
QJsonObject modifierTokensObject() {
  // The keys are display names, as in modifierTokensText(). QJsonObject keeps its members sorted
  // by key, so the table's order is lost here but kept in the text form, and two entries with one
  // display name would collapse into the later one.
  QJsonObject object;
  for (const ModifierSpelling& spelling : modifierSpellings()) {
    object.insert(modifierDisplayName(spelling.modifier), QJsonArray::fromStringList(spelling.tokens));
  }
  return object;
}

// Turns literals into a JSON array in the order given, reading them as UTF-8.
QJsonArray texts(std::initializer_list<const char*> items) {
  QJsonArray array;
  for (const char* item : items) array.append(QString::fromUtf8(item));
  return array;
}

// One entry of the command table. The mutating flag tells a client whether the command can change
// the configuration, not whether it writes a file: backup and export are false although they take
// an output path. It describes the command rather than one call, so a command that has --dry-run
// is still marked true.
QJsonObject commandSchema(const char* name, bool mutating, const QJsonArray& args) {
  return QJsonObject{{QStringLiteral("name"), QString::fromUtf8(name)},
                     {QStringLiteral("mutating"), mutating},
                     {QStringLiteral("args"), args}};
}

// The argument list shared by bindings add and bindings update, which differ in two places: update
// starts with the positional id, and add also takes --if-exists. With (false, true) the list is 4
// shortcut options, 1 action choice, 9 details, --if-exists and the 2 closing options, 17 in all;
// (true, false) gives 17 as well, with id in place of --if-exists.
QJsonArray editArgs(bool update, bool add) {
  QJsonArray args;
  if (update) args.append(QStringLiteral("id"));
  for (const char* a : {"--leader-kind hold|tap", "--leader-key key", "--leader-modifiers modifiers",
                        "--trigger-keys keys"}) {
    args.append(QString::fromUtf8(a));
  }
  // One element for the whole action choice, placed between the shortcut options and the details
  // that refine an action.
  args.append(QString::fromUtf8(kActionArg));
  // The values listed for --hold-continuation are the spellings that HoldContinuationOption::parse
  // accepts, so the two have to change together.
  for (const char* a : {"--description text", "--open-with-app path", "--notification-click-url url",
                        "--hide-app-if-running", "--switch-to-previous-app", "--launch-argument-lines text",
                        "--argument-lines text", "--keystroke-modifiers modifiers",
                        "--hold-continuation root|stay|parent|level:N"}) {
    args.append(QString::fromUtf8(a));
  }
  // The three values must match the words that ifExistsPolicy() recognises. Update names its
  // target by id and is not offered this option.
  if (add) args.append(QStringLiteral("--if-exists error|skip|replace"));
  args.append(QStringLiteral("--dry-run"));
  args.append(QStringLiteral("--config path"));
  return args;
}

// Where this tool is installed, for the MCP configuration example.
QString cliPath() {
  // On Linux this link leads to the running executable, so resolving it gives the real installed
  // path even when the tool was started through a symbolic link or by a bare name found in PATH.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  // canonicalFilePath() returns an empty string when the link can't be resolved, for instance
  // where /proc is not mounted. The usual install path then keeps the MCP example from showing an
  // empty command.
  return self.isEmpty() ? QStringLiteral("/usr/bin/orvane-cli") : self;
}

}  // namespace

// Joins the fixed lines and then adds the one generated line. Every line is ended with a newline,
// the last included, so the text can be printed as it is.
QString usageText() {
  QString text;
  for (const char* line : kUsageLines) {
    text += QString::fromUtf8(line);
    text += QLatin1Char('\n');
  }
  // This line continues the Notes section that ends kUsageLines, hence the same two-space indent.
  // It must stay after the loop, and a new section added at the end of the array would take this
  // line into it.
  text += QStringLiteral("  Modifiers (--leader-modifiers, --keystroke-modifiers, comma-separated): ") +
          modifierTokensText() + QStringLiteral(".\n");
  return text;
}

// The two macros must expand to string literals, because QStringLiteral works on a literal at
// compile time; a bare number or a variable would not build. schema() embeds the whole object, so
// the version member there is an object and not a string.
JSONValue versionData() {
  return QJsonObject{{QStringLiteral("name"), QStringLiteral("orvane-cli")},
                     {QStringLiteral("version"), QStringLiteral(ORVANE_VERSION)},
                     {QStringLiteral("build"), QStringLiteral(ORVANE_BUILD)}};
}

// The machine-readable command table. It is written by hand, so a command or option is announced
// to clients just when it is listed here, and docs() takes its own command list from this result.
JSONValue schema() {
  // Shared by the three commands whose schema entry has no arguments beyond the output format.
  const QJsonArray formatArgs = texts({"--json", "--format text|json"});
  QJsonArray commands;
  commands.append(commandSchema("version", false, formatArgs));
  commands.append(commandSchema("schema", false, formatArgs));
  commands.append(commandSchema("docs", false, formatArgs));
  // The usage text gives mcp no options, so this args element describes how the command talks and
  // is not something to pass on the command line.
  commands.append(commandSchema("mcp", false, texts({"stdio JSON-RPC MCP server"})));
  // Marked as not mutating because it copies the configuration to the output path and leaves the
  // configuration itself as it was.
  commands.append(commandSchema("config backup", false,
                                texts({"--output path", "--config path", "--json", "--format text|json"})));
  // Restore writes over the configuration, which makes it mutating. The bare word path is a
  // positional argument, unlike the --output path of backup.
  commands.append(commandSchema("config restore", true,
                                texts({"path", "--dry-run", "--config path", "--json", "--format text|json"})));
  commands.append(commandSchema("bindings list", false,
                                texts({"--config path", "--json", "--format text|json", "--query text", "--limit n",
                                       "--fields id,enabled,shortcut,action,raw"})));
  // The flags are (update, add) in that order, and both are plain bools, so swapping them would
  // compile and hand each command the other's arguments.
  commands.append(commandSchema("bindings add", true, editArgs(false, true)));
  commands.append(commandSchema("bindings update", true, editArgs(true, false)));
  // The entries for enable, disable and delete, like those built by editArgs(), leave out the
  // output format options; a client finds these under globalOptions.
  commands.append(commandSchema("bindings enable", true, texts({"id", "--dry-run", "--config path"})));
  commands.append(commandSchema("bindings disable", true, texts({"id", "--dry-run", "--config path"})));
  commands.append(commandSchema("bindings delete", true, texts({"id", "--dry-run", "--config path"})));
  // The usage text brackets the leader and trigger options as one optional group. This flat list
  // can't express that, so the grouping has to be read from the usage text.
  commands.append(commandSchema("bindings conflicts", false,
                                texts({"--leader-kind hold|tap", "--leader-key key", "--leader-modifiers modifiers",
                                       "--trigger-keys keys", "--config path", "--json", "--format text|json"})));
  commands.append(commandSchema("bindings export", false,
                                texts({"--output path", "--config path", "--json", "--format text|json"})));
  commands.append(commandSchema("bindings import", true,
                                texts({"path", "--replace", "--dry-run", "--config path", "--json", "--format text|json"})));
  // The order of the members here has no effect on the output, since QJsonObject sorts them by
  // key. The schemaVersion number is also written in response() and errorResponse(), so a change
  // of format has to raise it in all three.
  return QJsonObject{
      {QStringLiteral("name"), QStringLiteral("orvane-cli")},
      {QStringLiteral("schemaVersion"), 1},
      {QStringLiteral("version"), versionData()},
      {QStringLiteral("globalOptions"), texts({"--help", "--version", "--json", "--format text|json"})},
      {QStringLiteral("commands"), commands},
      {QStringLiteral("modifierTokens"), modifierTokensObject()},
      {QStringLiteral("errors"), texts({"usage", "unsupported_command", "unsupported_option", "missing_value",
                                        "invalid_value", "invalid_shortcut", "invalid_action", "invalid_config",
                                        "duplicate_key_binding", "key_binding_not_found", "disk_full"})},
  };
}

// The long guide for automation clients. Each section is built as a local value and the sections
// are put together at the end. The executable's path is looked up once and used in three places,
// so the cliPath member and both MCP entries agree.
JSONValue docs() {
  const QString path = cliPath();
  // The writeSupport names follow the options in kActionArg one for one and in the same order, 15
  // of each. The names are action types and not option names, so they can differ: --window-layout
  // stands beside moveResizeWindow, and --keystroke-key beside keystroke. An action added to one
  // list needs its partner in the other.
  const QJsonObject actionCapabilities{
      {QStringLiteral("writeSupport"),
       texts({"openApp", "openUrl", "notification", "keystroke", "menu", "openFinder", "openFile", "openFolder",
              "runAppleScript", "toggleKeyBindingsWindow", "executeFile", "runShellCommand", "moveResizeWindow", "sleep",
              "switchInputMethod"})},
      {QStringLiteral("writeConstraint"),
       QStringLiteral("Add and action-changing update operations require exactly one supported action field.")},
      {QStringLiteral("preservation"),
       QStringLiteral("Key bindings that use other Orvane action types are preserved when listing, exporting, "
                      "importing, enabling, disabling, deleting, or updating shortcut/description fields without "
                      "replacing the action.")},
      {QStringLiteral("keystrokeSyntax"),
       QStringLiteral("Use --keystroke-key with an optional comma-separated --keystroke-modifiers list, for example "
                      "--keystroke-key p --keystroke-modifiers ctrl,shift. Modifiers are ctrl, alt, shift and super.")},
      {QStringLiteral("menuSyntax"),
       QStringLiteral("Use a focused-app menu path separated by > or ->, for example File > Export... or "
                      "Window->Minimize. Menu paths are not prevalidated against the focused app's live menu tree.")},
      {QStringLiteral("windowLayoutSyntax"),
       QStringLiteral("Use --window-layout leftHalf|rightHalf|topHalf|bottomHalf|maximize|center|leftThird|"
                      "centerThird|rightThird|leftTwoThirds|rightTwoThirds.")},
      {QStringLiteral("unsupportedForNewWrites"),
       QStringLiteral("The AI automation surface does not currently create Insert Text or hidden introspection/debug "
                      "actions.")},
  };
  // The examples go from simple to combined: a hold leader, a lone modifier tapped as leader, a
  // key tapped with one modifier, and one with two modifiers and a two-key trigger. The modifiers
  // text comes from the spelling table, while the list of keys is plain prose to be kept up by
  // hand.
  const QJsonObject shortcutSyntax{
      {QStringLiteral("description"),
       QStringLiteral("Use --leader-kind hold|tap, --leader-key, optional --leader-modifiers for tap combo leaders, and "
                      "comma-separated --trigger-keys.")},
      {QStringLiteral("examples"),
       texts({"--leader-kind hold --leader-key z --trigger-keys e",
              "--leader-kind tap --leader-key ctrl --trigger-keys s",
              "--leader-kind tap --leader-key k --leader-modifiers ctrl --trigger-keys e",
              "--leader-kind tap --leader-key k --leader-modifiers ctrl,alt --trigger-keys e,f"})},
      {QStringLiteral("keys"),
       QStringLiteral("Letters, digits, arrows (left, right, up, down), escape, tab, space, enter/return, backspace, "
                      "delete (also forward-delete), insert, home/end, page-up/page-down, common punctuation, and "
                      "f1 through f12.")},
      {QStringLiteral("modifiers"),
       QStringLiteral("Comma-separated, for example ctrl,alt: ") + modifierTokensText() + QLatin1Char('.')},
  };
  // The four values mirror HoldContinuationOption::parse. For the trigger keys f,a the text means
  // that level:0 is root, level:1 continues after f, which is also where parent leads, and level:2
  // is stay. With the single key f the parent is already the root, which is why parent collapses
  // to root there.
  const QJsonObject holdContinuation{
      {QStringLiteral("description"),
       QStringLiteral("Use --hold-continuation only with hold shortcuts. It controls where the active trigger prefix "
                      "continues after the action runs while the leader key is still physically held.")},
      {QStringLiteral("values"),
       QJsonObject{
           {QStringLiteral("root"),
            QStringLiteral("Return to the root binding set and omit holdContinuationIndexAfterAction from JSON.")},
           {QStringLiteral("stay"),
            QStringLiteral("Continue from the action node and write holdContinuationIndexAfterAction as -1.")},
           {QStringLiteral("parent"),
            QStringLiteral("Continue from the parent trigger node and write holdContinuationIndexAfterAction as -2 for "
                           "multi-key triggers; one-key triggers collapse to root.")},
           {QStringLiteral("level:N"),
            QStringLiteral("Continue after the first N trigger keys. N may range from 0 through the trigger-key count; "
                           "level:0 is root and level:<key-count> is stay.")},
       }},
  };
  // Advice in the order a client should follow it: learn the options, check for conflicts,
  // preview, back up, then write. The fifth item is split over two adjacent literals and is still
  // one array element.
  const QJsonArray workflow = texts({
      "Run schema --json or docs --json before assuming command support.",
      "Check bindings conflicts with leader and trigger fields before writing a new or changed shortcut.",
      "Use --dry-run for important add, update, delete, import, or replace operations.",
      "Create a full backup with config backup before high-risk restore or replace operations.",
      "Provide exactly one supported action field when adding a key binding or changing a key binding action. Run "
      "schema --json for the current option list.",
      "Use --config only for explicit alternate config-file maintenance.",
  });
  // A fixed description of what mutating commands report. Nothing is detected or sent while the
  // guide is built, so these values say nothing about whether the app is running now.
  const QJsonObject runtimeSignaling{
      {QStringLiteral("defaultMutationSignal"),
       QStringLiteral("darwin_notification_post_attempted_when_app_detected_running")},
      {QStringLiteral("metadata"), texts({"appDetection", "runningAppDetected", "darwinNotificationPost"})},
      {QStringLiteral("reason"),
       QStringLiteral("The CLI reports app process detection and whether its reload notice was sent only. It does "
                      "not infer whether the app received the notice.")},
  };
  // Kept as one value so that the args beside the command and those inside the pasted example
  // can't drift apart.
  const QJsonArray mcpArgs{QStringLiteral("mcp")};
  // Gives the launch command twice: as separate members for a program to read, and nested as
  // mcpServers, then orvane, then command and args, which is the shape to copy into a client's
  // configuration. It uses the resolved path, so the client doesn't depend on PATH.
  const QJsonObject mcp{
      {QStringLiteral("command"), path},
      {QStringLiteral("args"), mcpArgs},
      {QStringLiteral("configExample"),
       QJsonObject{{QStringLiteral("mcpServers"),
                    QJsonObject{{QStringLiteral("orvane"),
                                 QJsonObject{{QStringLiteral("command"), path}, {QStringLiteral("args"), mcpArgs}}}}}}},
  };
  // Pairs a title with a command line. It captures nothing, so the commands name the bare tool and
  // not the resolved path.
  auto example = [](const char* title, const char* command) {
    return QJsonObject{{QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("command"), QString::fromUtf8(command)}};
  };
  // The commands are written for a shell: the escaped quotes are part of the text, and the tilde
  // in the last paths is left for the shell to expand, so a client that starts the tool directly
  // has to do both itself. They put --json before the command, where global options are allowed,
  // and the import and restore examples use --dry-run so that trying them changes nothing.
  const QJsonArray examples{
      example("List key bindings", "orvane-cli --json bindings list"),
      example("Check a shortcut",
              "orvane-cli --json bindings conflicts --leader-kind tap --leader-key k --leader-modifiers ctrl "
              "--trigger-keys e"),
      example("Add a URL key binding",
              "orvane-cli --json bindings add --leader-kind tap --leader-key k --leader-modifiers ctrl "
              "--trigger-keys e --open-url \"https://mail.example.com\""),
      example("Add a hold branch key binding",
              "orvane-cli --json bindings add --leader-kind hold --leader-key space --trigger-keys f,a --notification "
              "\"Folder A\" --hold-continuation stay"),
      example("Add a shell command key binding",
              "orvane-cli --json bindings add --leader-kind hold --leader-key z --trigger-keys r --run-shell-command "
              "\"x-terminal-emulator\""),
      example("Add an input method key binding",
              "orvane-cli --json bindings add --leader-kind hold --leader-key z --trigger-keys i --switch-input-method "
              "\"us\""),
      example("Preview an import",
              "orvane-cli --json bindings import ~/Desktop/Orvane-Key-Bindings.ovbindings --dry-run"),
      example("Create a full backup", "orvane-cli --json config backup --output ~/Desktop/Orvane-Backup.ovbackup"),
      example("Preview restoring a full backup",
              "orvane-cli --json config restore ~/Desktop/Orvane-Backup.ovbackup --dry-run"),
  };
  // Taken from schema() so that the table exists once. If the member were missing, value() would
  // give Undefined, and QJsonObject doesn't store Undefined; the isArray() test below puts an
  // empty array there instead, so the commands member is present either way.
  const QJsonValue commands = schema().toObject().value(QStringLiteral("commands"));
  return QJsonObject{
      {QStringLiteral("overview"),
       QStringLiteral("orvane-cli manages key bindings by editing Orvane's JSON config. After a successful "
                      "default-config mutation, it detects whether Orvane is running and tells a running instance to "
                      "reload the configuration.")},
      {QStringLiteral("cliPath"), path},
      {QStringLiteral("actionCapabilities"), actionCapabilities},
      {QStringLiteral("shortcutSyntax"), shortcutSyntax},
      {QStringLiteral("holdContinuation"), holdContinuation},
      {QStringLiteral("safeMutationWorkflow"), workflow},
      {QStringLiteral("runtimeSignaling"), runtimeSignaling},
      {QStringLiteral("mcp"), mcp},
      {QStringLiteral("examples"), examples},
      {QStringLiteral("commands"), commands.isArray() ? commands : QJsonValue(QJsonArray())},
  };
}

// The short plain-text guide. Its wording is separate from that of docs(), so a change in the
// advice or the shortcut examples has to be made in both.
QString docsText() {
  // The modifier text replaces %1. Any other percent sign followed by a digit in this literal
  // would be taken as a placeholder too. Unlike usageText(), the result doesn't end with a
  // newline.
  return QStringLiteral(
      "Orvane CLI manages key bindings by editing Orvane's JSON config.\n"
      "AI writes currently support released, user-visible actions such as open app, open URL, notification, "
      "simulated keystroke, menu command, shell command, file manager, file/folder open, sleep, and input-method "
      "switching.\n"
      "Modifiers: %1.\n"
      "\n"
      "Shortcut field examples:\n"
      "  --leader-kind hold --leader-key z --trigger-keys e\n"
      "  --leader-kind tap --leader-key ctrl --trigger-keys s\n"
      "  --leader-kind tap --leader-key k --leader-modifiers ctrl --trigger-keys e\n"
      "  --leader-kind tap --leader-key k --leader-modifiers ctrl,alt --trigger-keys e,f\n"
      "\n"
      "Recommended automation flow:\n"
      "  1. Run schema --json or docs --json.\n"
      "  2. Check bindings conflicts with leader and trigger fields before writing.\n"
      "  3. Provide exactly one supported action when adding or changing an action.\n"
      "  4. Use --dry-run for important changes.\n"
      "  5. Use --config only for explicit alternate config-file maintenance.").arg(modifierTokensText());
}

// The envelope of a successful result. A client tests ok first and then reads data here or error
// in errorResponse(); the type and schemaVersion members are in both, so they can be read before
// knowing the outcome.
JSONValue response(const QString& type, const JSONValue& data) {
  return QJsonObject{{QStringLiteral("ok"), true},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("schemaVersion"), 1},
                     {QStringLiteral("data"), data}};
}

// The failure envelope, with an error object where response() has data. The code is for programs
// to branch on, the message is for people, and retryable carries the error's own answer to whether
// trying again may help.
JSONValue errorResponse(const QString& type, const CLIError& error) {
  return QJsonObject{{QStringLiteral("ok"), false},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("schemaVersion"), 1},
                     {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), error.code()},
                                                           {QStringLiteral("message"), error.errorDescription()},
                                                           {QStringLiteral("retryable"), error.retryable()}}}};
}

}  // namespace cli
