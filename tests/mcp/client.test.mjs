// Drives `orvane-cli mcp` with the official MCP TypeScript client over stdio,
// against a private temporary configuration.
// Usage: node client.test.mjs <path-to-orvane-cli>   (exit 0 on success)
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { checker, loadSdk, privateHome } from './harness.mjs';

const { Client, StdioClientTransport, LATEST_PROTOCOL_VERSION } = await loadSdk();

const binary = process.argv[2];
if (!binary || !existsSync(binary)) {
  console.error(`usage: node client.test.mjs <path-to-orvane-cli> (got ${binary})`);
  process.exit(2);
}

const { check, fail, finish } = checker();
const { home, env } = privateHome('orvane-mcp-test-');
const defaultConfig = join(home, 'data', 'Orvane', 'config.json');

const transport = new StdioClientTransport({ command: binary, args: ['mcp'], env, stderr: 'inherit' });
const client = new Client({ name: 'orvane-mcp-test', version: '1.0.0' });

// The tool's result object; a failing tool is a result with isError, whose
// structured content is the error envelope.
async function call(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content?.[0]?.text;
  check(result.content?.length === 1 && result.content[0].type === 'text', `${name}: one text content`, result);
  check(JSON.stringify(JSON.parse(text)) === JSON.stringify(result.structuredContent),
    `${name}: text content is the structured content`, text);
  return result;
}
async function ok(name, args) {
  const result = await call(name, args);
  check(result.isError === false, `${name} succeeds`, result.structuredContent);
  return result.structuredContent;
}
async function fails(name, args, code) {
  const result = await call(name, args);
  check(result.isError === true, `${name} fails`, result.structuredContent);
  const envelope = result.structuredContent ?? {};
  check(envelope.ok === false && envelope.type === `mcp.${name}` && envelope.schemaVersion === 1,
    `${name}: failure envelope`, envelope);
  check(envelope.error?.code === code, `${name}: error code ${code}`, envelope.error);
  return envelope.error ?? {};
}
const configText = () => (existsSync(defaultConfig) ? readFileSync(defaultConfig, 'utf8') : null);

try {
  await client.connect(transport);
  // The client offers its own newest revision, which is newer than the server's default.
  check(LATEST_PROTOCOL_VERSION !== '2025-06-18', 'client offers a newer protocol revision', LATEST_PROTOCOL_VERSION);
  check(client.getServerVersion()?.name === 'orvane', 'server name', client.getServerVersion());
  check(client.getServerCapabilities()?.tools !== undefined, 'tools capability', client.getServerCapabilities());
  await client.ping();

  const { tools } = await client.listTools();
  check(JSON.stringify(tools.map((t) => t.name)) === JSON.stringify([
    'get_docs', 'list_key_bindings', 'add_key_binding', 'update_key_binding', 'set_key_binding_enabled',
    'delete_key_binding', 'find_conflicts', 'export_key_bindings', 'import_key_bindings', 'create_backup',
    'restore_backup']), 'tool names in order', tools.map((t) => t.name));
  const addTool = tools.find((t) => t.name === 'add_key_binding');
  check(addTool?.inputSchema?.oneOf?.length === 14 && addTool?.inputSchema?.not?.anyOf?.length === 91,
    'add_key_binding carries the one-action rule');

  // Empty configuration.
  const empty = await ok('list_key_bindings');
  check(empty.count === 0 && empty.totalCount === 0 && empty.keyBindings?.length === 0, 'empty list', empty);

  // Add.
  const added = await ok('add_key_binding', {
    leaderKind: 'hold', leaderKey: 'space', triggerKeys: 'o,u', openUrl: 'https://example.com/docs',
  });
  check(added.status === 'added' && typeof added.keyBinding?.id === 'string', 'add reports the binding', added);
  check(added.mutation?.applied === true && added.mutation?.dryRun === false, 'add is applied', added.mutation);
  check(configText() !== null, 'add wrote the default configuration file');
  const bindingId = added.keyBinding?.id;

  const second = await ok('add_key_binding', {
    leaderKind: 'hold', leaderKey: 'space', triggerKeys: 't', runShellCommand: 'echo hi',
  });
  check(second.status === 'added', 'second add', second);

  await fails('add_key_binding', {
    leaderKind: 'hold', leaderKey: 'space', triggerKeys: 'o,u', openUrl: 'https://example.com/other',
  }, 'duplicate_key_binding');
  await fails('add_key_binding', {
    leaderKind: 'hold', leaderKey: 'space', triggerKeys: 'z', openApp: '/usr/share/applications/x.desktop', sleep: true,
  }, 'invalid_action');

  // Dry runs and a mistyped switch leave the file alone.
  const before = configText();
  const preview = await ok('add_key_binding', {
    leaderKind: 'hold', leaderKey: 'space', triggerKeys: 'p', notification: 'Hello', dryRun: true,
  });
  check(preview.status === 'would_add' && preview.mutation?.applied === false, 'dry-run add', preview);
  const mistyped = await fails('add_key_binding', {
    leaderKind: 'hold', leaderKey: 'space', triggerKeys: 'p', notification: 'Hello', dryRun: 'true',
  }, 'invalid_value');
  check(mistyped.message === 'Invalid value for dryRun: "true"', 'mistyped dryRun message', mistyped);
  check(configText() === before, 'dry runs and refused calls leave the file unchanged');

  // List.
  const listed = await ok('list_key_bindings', { query: 'example.com', fields: ['id', 'action'] });
  check(listed.count === 1 && listed.totalCount === 2, 'query filters', listed);
  check(listed.keyBindings?.[0]?.id === bindingId && Object.keys(listed.keyBindings[0]).sort().join() === 'action,id',
    'field selection', listed.keyBindings);
  const limited = await ok('list_key_bindings', { limit: 1 });
  check(limited.count === 1 && limited.totalCount === 2, 'limit', limited);
  await fails('list_key_bindings', { limit: -1 }, 'invalid_value');

  // Update.
  const updated = await ok('update_key_binding', { id: bindingId, runShellCommand: 'echo updated', description: 'Demo' });
  check(updated.status === 'updated' && updated.keyBinding?.id === bindingId, 'update', updated);
  await fails('update_key_binding', { id: 'NO-SUCH-ID', sleep: true }, 'key_binding_not_found');
  await fails('update_key_binding', { sleep: true }, 'missing_value');

  // Enable and disable.
  const disabled = await ok('set_key_binding_enabled', { id: bindingId, enabled: false });
  check(disabled.status === 'disabled' && disabled.keyBinding?.enabled === false, 'disable', disabled);
  const enabled = await ok('set_key_binding_enabled', { id: bindingId, enabled: true, dryRun: true });
  check(enabled.status === 'would_enable', 'dry-run enable', enabled);

  // Conflicts.
  const candidate = await ok('find_conflicts', { leaderKind: 'hold', leaderKey: 'space', triggerKeys: 'o' });
  check(candidate.mode === 'candidate' && typeof candidate.count === 'number' && Array.isArray(candidate.conflicts),
    'candidate conflicts', candidate);
  check(candidate.count >= 1, 'a prefix of an existing binding conflicts', candidate);
  const existing = await ok('find_conflicts');
  check(existing.mode === 'existing' && typeof existing.blockingCount === 'number', 'existing conflicts', existing);
  await fails('find_conflicts', { triggerKeys: 'e' }, 'missing_value');

  // Export.
  const exportPath = join(home, 'exports', 'new', 'set.ovbindings');
  const exported = await ok('export_key_bindings', { outputPath: exportPath });
  check(exported.count === 2 && exported.outputPath === exportPath, 'export', exported);
  const pkg = JSON.parse(readFileSync(exportPath, 'utf8'));
  check(pkg.format === 'name.tirl.Orvane.key-bindings' && pkg.keyBindings?.length === 2, 'export package', pkg);
  await fails('export_key_bindings', { outputPath: 5 }, 'missing_value');

  // Backup of the two bindings, then changes, then restore.
  const backupPath = join(home, 'backups', 'full.ovbackup');
  const backup = await ok('create_backup', { outputPath: backupPath });
  check(backup.outputPath === backupPath && /Z$/.test(backup.exportedAt ?? ''), 'backup', backup);
  check(JSON.parse(readFileSync(backupPath, 'utf8')).format === 'name.tirl.Orvane.backup', 'backup package');

  // Delete.
  const deleted = await ok('delete_key_binding', { id: bindingId });
  check(deleted.status === 'deleted' && deleted.keyBinding?.id === bindingId, 'delete', deleted);
  check((await ok('list_key_bindings')).totalCount === 1, 'one binding left');
  await fails('delete_key_binding', { id: bindingId }, 'key_binding_not_found');

  // Import the exported package: one binding is new, one already exists. A
  // dry run changes nothing and reports the total as it stands, also with replace.
  const importPreview = await ok('import_key_bindings', { inputPath: exportPath, dryRun: true });
  check(importPreview.previousCount === 1 && importPreview.currentCount === 1 && importPreview.mutation?.applied === false
    && (await ok('list_key_bindings')).totalCount === 1,
    'dry-run import', importPreview);
  const replacePreview = await ok('import_key_bindings', { inputPath: exportPath, replace: true, dryRun: true });
  check(replacePreview.previousCount === 1 && replacePreview.currentCount === 1
    && replacePreview.mutation?.applied === false && (await ok('list_key_bindings')).totalCount === 1,
    'dry-run replace import', replacePreview);
  const imported = await ok('import_key_bindings', { inputPath: exportPath });
  check(imported.importedCount === 2 && imported.previousCount === 1 && imported.currentCount === 2,
    'merge import', imported);
  const replaced = await ok('import_key_bindings', { inputPath: exportPath, replace: true });
  check(replaced.previousCount === 2 && replaced.currentCount === 2 && replaced.mutation?.applied === true,
    'replace import', replaced);
  await fails('import_key_bindings', {}, 'missing_value');

  // Restore.
  await ok('delete_key_binding', { id: bindingId });
  const restorePreview = await ok('restore_backup', { inputPath: backupPath, dryRun: true });
  check(restorePreview.status === 'would_restore', 'dry-run restore', restorePreview);
  check((await ok('list_key_bindings')).totalCount === 1, 'dry-run restore changed nothing');
  const restored = await ok('restore_backup', { inputPath: backupPath });
  check(restored.status === 'restored' && restored.mutation?.applied === true, 'restore', restored);
  check(restored.backupExportedAt === backup.exportedAt, 'restore reports the backup time', restored);
  check((await ok('list_key_bindings')).totalCount === 2, 'restore brought both bindings back');

  // Guidance and an unknown tool.
  const docs = await ok('get_docs');
  check(docs !== null && typeof docs === 'object', 'docs', docs);
  const unknown = await fails('no_such_tool', {}, 'unsupported_command');
  check(unknown.message === 'Unsupported command: no_such_tool', 'unknown tool message', unknown);
} catch (error) {
  fail('unexpected error', error);
} finally {
  await client.close().catch(() => {});
  rmSync(home, { recursive: true, force: true });
}

finish();
