// The MCP bundle checked the way a desktop client uses it: write it as the
// settings' "Export Connector..." does in a program beside the built tool (the
// helper mcp_bundle_writer runs the export's own code), unpack it with unzip,
// read its manifest, start the server it names with the official MCP client,
// and compare the tools the server lists with the tools the manifest promises.
// Usage: node bundle.test.mjs <path-to-orvane-cli>   (exit 0 on success)
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { checker, loadSdk, privateHome } from './harness.mjs';

const { Client, StdioClientTransport } = await loadSdk();

const binary = process.argv[2];
const writer = binary && join(dirname(binary), 'mcp_bundle_writer');
if (!binary || !existsSync(binary) || !existsSync(writer)) {
  console.error(`usage: node bundle.test.mjs <path-to-orvane-cli>, with mcp_bundle_writer beside it (got ${binary})`);
  process.exit(2);
}

const { check, fail, finish } = checker();
function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (result.error) throw result.error;
  return result;
}
const { home, env } = privateHome('orvane-mcpb-test-');
let client;

try {
  const bundle = join(home, 'Orvane-Connector.mcpb');
  const written = run(writer, [bundle], { env: { ...env, QT_QPA_PLATFORM: 'offscreen' } });
  check(written.status === 0, 'the bundle is written', written.stderr);

  // What an unzip tool sees: one entry, manifest.json, at the root.
  const listing = run('unzip', ['-Z1', bundle]);
  check(listing.status === 0, 'unzip lists the bundle', listing.stderr);
  check(JSON.stringify(listing.stdout.split('\n').filter(Boolean)) === JSON.stringify(['manifest.json']),
    'the bundle holds only manifest.json', listing.stdout);
  const unpacked = join(home, 'unpacked');
  check(run('unzip', ['-q', bundle, '-d', unpacked]).status === 0, 'unzip unpacks the bundle');
  check(JSON.stringify(readdirSync(unpacked)) === JSON.stringify(['manifest.json']), 'unpacked: manifest.json');

  const text = readFileSync(join(unpacked, 'manifest.json'), 'utf8');
  const manifest = JSON.parse(text);
  check(manifest.manifest_version === '0.3', 'manifest version 0.3', manifest.manifest_version);
  check(/^\d+\.\d+\.\d+/.test(manifest.version), 'a three-part version', manifest.version);
  check(manifest.name === 'orvane' && manifest.display_name === 'Orvane' && manifest.author?.name === 'Orvane',
    'names and author', manifest);
  check(manifest.server?.type === 'binary', 'a binary server', manifest.server);
  // The tool beside the program that exported it, which exists.
  const command = manifest.server?.mcp_config?.command;
  check(typeof command === 'string' && existsSync(command) && realpathSync(command) === realpathSync(binary),
    'the server is the orvane-cli beside the exporting program', manifest.server);
  check(manifest.server?.entry_point === command, 'entry point and command agree', manifest.server);
  check(JSON.stringify(manifest.server?.mcp_config?.args) === '["mcp"]', 'started with mcp', manifest.server);
  check(text.includes('\\/'), 'slashes are written escaped');
  check(JSON.stringify(Object.keys(manifest)) === JSON.stringify(Object.keys(manifest).slice().sort()),
    'top-level keys sorted', Object.keys(manifest));

  // Start the server the manifest names, as the client would.
  const transport = new StdioClientTransport({
    command: manifest.server.mcp_config.command,
    args: manifest.server.mcp_config.args,
    env,
    stderr: 'inherit',
  });
  client = new Client({ name: 'orvane-mcpb-test', version: '1.0.0' });
  await client.connect(transport);
  const { tools } = await client.listTools();
  const served = tools.map((tool) => tool.name);
  const promised = (manifest.tools ?? []).map((tool) => tool.name);
  check(promised.length === 11, 'the manifest promises 11 tools', promised);
  check(JSON.stringify(served) === JSON.stringify(promised), 'the server lists the promised tools in order',
    { served, promised });
  check(manifest.tools.every((tool) => typeof tool.description === 'string' && tool.description.length > 0),
    'every tool is described');
  check(!/\ba Orvane\b/.test(text), 'descriptions read "an Orvane"', text.match(/.{20}a Orvane.{20}/));
  const docs = await client.callTool({ name: 'get_docs', arguments: {} });
  check(docs.isError === false, 'a promised tool answers', docs);
} catch (error) {
  fail('unexpected error', error);
} finally {
  if (client) await client.close().catch(() => {});
  rmSync(home, { recursive: true, force: true });
}

finish();
